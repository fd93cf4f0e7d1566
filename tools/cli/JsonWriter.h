#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// Appends JSON tokens to a string; the caller places the punctuation. Text is taken as UTF-8 and
// anything that is not becomes valid UTF-8 first, so the output is always well-formed.
class JsonWriter {
public:
    void Raw(std::string_view text) { m_out += text; }
    void Int(int64_t value) { m_out += std::to_string(value); }
    void String(std::string_view text);
    void Key(std::string_view key)
    {
        String(key);
        m_out += ':';
    }
    const std::string& Text() const { return m_out; }

private:
    std::string m_out;
};

} // namespace vantrel
