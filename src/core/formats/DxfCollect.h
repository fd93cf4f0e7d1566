#pragma once

#include "formats/DxfEntities.h"

#include <string>
#include <string_view>

namespace vantrel::dxf {

// Reads the groups of an ASCII DXF file into `contents`: LINE, LWPOLYLINE and VERTEX here, every
// other entity through libdxflib. False, with the reason naming the entity and its line, when the
// file is not one we can read safely.
bool Collect(std::string_view bytes, Contents& contents, std::string& error);

// A group's value as a number, read as libdxflib reads it but without a stream or the locale:
// - a real number as its stream conversion takes one after every comma became a point: blanks
//   skipped, then a sign, digits with one point among them, an exponent; 0 when that holds no
//   digit or an exponent no digit; the largest double, with its sign, beyond the range; 0 for an
//   empty value, which the library leaves undefined;
// - an integer as strtol takes one: blanks, a sign, digits; 0 without digits, the limits beyond
//   them.
double ReadReal(std::string_view value);
long long ReadInteger(std::string_view value);

// The text of a TEXT or MTEXT value for the stroke fonts: MTEXT formatting codes taken out ("\P"
// breaks the line), %%d, %%p and %%c as their signs, \U+XXXX as its character, and the whole in
// the fonts' code page (GBK) when it is UTF-8; text that is not UTF-8 is taken to be in that code
// page already.
std::string PlainText(std::string_view value, bool mtext);

} // namespace vantrel::dxf
