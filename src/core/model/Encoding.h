#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

bool IsValidUtf8(std::string_view text);
// Length of the UTF-8 sequence at text[i], or 0 when it is not a valid (shortest-form,
// non-surrogate) sequence.
size_t Utf8SequenceLength(std::string_view text, size_t i);

// Text from Windows files arrives in the ANSI code page, GBK for our users. Valid UTF-8 is kept
// as it is; anything else is decoded as GBK, each undecodable byte becoming U+FFFD.
std::string AnsiToUtf8(std::string_view text);

} // namespace vantrel
