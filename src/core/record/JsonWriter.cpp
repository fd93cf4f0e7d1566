#include "record/JsonWriter.h"

#include "model/Encoding.h"

#include <charconv>
#include <cstdio>

namespace vantrel {

// Valid UTF-8, nearly always the case, is escaped in place; anything else is converted first.
void JsonWriter::String(std::string_view text)
{
    if (!IsValidUtf8(text)) {
        const std::string utf8 = AnsiToUtf8(text);
        Escaped(utf8);
        return;
    }
    Escaped(text);
}

void JsonWriter::Fixed(double value, int decimals)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    m_out.append(text, error == std::errc() ? end : text);
}

void JsonWriter::Escaped(std::string_view utf8)
{
    m_out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                m_out += escaped;
            } else {
                m_out += c;
            }
        }
    }
    m_out += '"';
}

} // namespace vantrel
