#pragma once

#include "formats/DxfEntities.h"

#include <string>
#include <string_view>

namespace vantrel::dxf {

// Reads the groups of an ASCII DXF file through libdxflib into `contents`. False, with the reason
// naming the entity and its line, when the file is not one we can read safely.
bool Collect(std::string_view bytes, Contents& contents, std::string& error);

// The text of a TEXT or MTEXT value for the stroke fonts: MTEXT formatting codes taken out ("\P"
// breaks the line), %%d, %%p and %%c as their signs, \U+XXXX as its character, and the whole in
// the fonts' code page (GBK) when it is UTF-8; text that is not UTF-8 is taken to be in that code
// page already.
std::string PlainText(std::string_view value, bool mtext);

} // namespace vantrel::dxf
