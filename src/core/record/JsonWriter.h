#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace vantrel {

// Room enough for any double with up to kMaxDecimals decimals: every digit of the largest, a sign
// and a point.
inline constexpr int kMaxDecimals = 9;
inline constexpr size_t kFixedChars = std::numeric_limits<double>::max_exponent10 + 1 + 2 + kMaxDecimals;

// The value with this many decimals (clamped to 0 to kMaxDecimals), exactly as std::to_chars
// writes it, into out (kFixedChars at least); returns its end.
char* PutFixed(char* out, double value, int decimals);
void AppendFixed(std::string& out, double value, int decimals);

// Appends JSON tokens to a text; the caller places the punctuation. Text is taken as UTF-8 and
// anything that is not becomes valid UTF-8 first, so the output is always well-formed. The text
// is kept in a buffer of its own that grows by doubling, so that the millions of small pieces of
// a long log cost a copy each.
class JsonWriter {
public:
    void Raw(std::string_view text) { Append(text.data(), text.size()); }
    void Int(int64_t value)
    {
        constexpr size_t kIntChars = 24;
        char* at = Room(kIntChars);
        m_size += static_cast<size_t>(std::to_chars(at, at + kIntChars, value).ptr - at);
    }
    // A number with this many decimals (0 to kMaxDecimals).
    void Fixed(double value, int decimals)
    {
        char* at = Room(kFixedChars);
        m_size += static_cast<size_t>(PutFixed(at, value, decimals) - at);
    }
    void String(std::string_view text);
    // Bytes that must come back exactly, such as a file's name: valid UTF-8 as String writes it,
    // each byte outside it as the lone surrogate \udc80 to \udcff (as Python's os.fsdecode
    // reads a name), so that the bytes can be had back whatever they were.
    void ByteString(std::string_view bytes);
    // A text known to need no escape, such as a name of this program's own.
    void PlainString(std::string_view text)
    {
        Append("\"", 1);
        Append(text.data(), text.size());
        Append("\"", 1);
    }
    void Key(std::string_view key)
    {
        String(key);
        Append(":", 1);
    }
    std::string_view Text() const { return {m_buffer.data(), m_size}; }
    size_t Size() const { return m_size; }
    // Empties the text and keeps its memory, for a writer that hands its text on in blocks.
    void Clear() { m_size = 0; }

private:
    // Room for n more characters after the text; returns where they go. Small enough to be
    // inlined at each of the many appends, the rare growth apart.
    char* Room(size_t n)
    {
        if (m_buffer.size() - m_size < n)
            Grow(n);
        return m_buffer.data() + m_size;
    }
    void Grow(size_t n);
    void Append(const char* text, size_t n)
    {
        if (n == 0) // an empty view may have no address
            return;
        std::memcpy(Room(n), text, n);
        m_size += n;
    }
    void Escaped(std::string_view utf8);
    void EscapedBody(std::string_view utf8);

    std::string m_buffer; // the text, then room
    size_t m_size = 0;    // of the text
};

} // namespace vantrel
