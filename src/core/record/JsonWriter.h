#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// Appends JSON tokens to a string; the caller places the punctuation. Text is taken as UTF-8 and
// anything that is not becomes valid UTF-8 first, so the output is always well-formed.
class JsonWriter {
public:
    void Raw(std::string_view text) { m_out += text; }
    void Int(int64_t value)
    {
        char text[24];
        m_out.append(text, static_cast<size_t>(std::to_chars(text, text + sizeof text, value).ptr - text));
    }
    // A number with this many decimals.
    void Fixed(double value, int decimals);
    void String(std::string_view text);
    void Key(std::string_view key)
    {
        String(key);
        m_out += ':';
    }
    const std::string& Text() const { return m_out; }
    size_t Size() const { return m_out.size(); }
    // Empties the text and keeps its memory, for a writer that hands its text on in blocks.
    void Clear() { m_out.clear(); }

private:
    void Escaped(std::string_view utf8);

    std::string m_out;
};

} // namespace vantrel
