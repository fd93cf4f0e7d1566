/*
 * Writes text as a quoted JSON string, converting it to UTF-8 before escaping quotes, backslashes
 * and control characters.
 */
#include "JsonWriter.h"

#include "model/Encoding.h"

#include <cstdio>

namespace vantrel {

void JsonWriter::String(std::string_view text)
{
    const std::string utf8 = AnsiToUtf8(text);
    m_out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        default:
            // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed
            // and be escaped too.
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
