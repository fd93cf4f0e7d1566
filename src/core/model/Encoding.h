#pragma once

#include <string>
#include <string_view>

namespace vantrel {

bool IsValidUtf8(std::string_view text);

// Text from Windows files arrives in the ANSI code page, GBK for our users. Valid UTF-8 is kept
// as it is; anything else is decoded as GBK, each undecodable byte becoming U+FFFD.
std::string AnsiToUtf8(std::string_view text);

} // namespace vantrel
