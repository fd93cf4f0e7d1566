#include "record/JsonWriter.h"

#include "model/Encoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vantrel {

namespace {

constexpr std::array<int64_t, kMaxDecimals + 1> kPowersOfTen = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};
// Below this the scaled value is within 2^-13 of the exact product, so its rounding is the exact
// one unless it lies this close to a half.
constexpr double kMaxScaled = 1e12;
constexpr double kNearHalf = 1e-3;

constexpr uint64_t kEachByte = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// Some byte of the word is 0. May also flag bytes above one that is, never when none is.
constexpr uint64_t HasZeroByte(uint64_t word)
{
    return (word - kEachByte) & ~word & kHighBits;
}

// Some byte of the word is a control character, a quote, a backslash or not ASCII.
constexpr uint64_t HasSpecialByte(uint64_t word)
{
    return ((word - kEachByte * 0x20) | HasZeroByte(word ^ (kEachByte * '"')) |
            HasZeroByte(word ^ (kEachByte * '\\')) | word) &
           kHighBits;
}

constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (size_t byte = 0x20; byte < 0x80; ++byte)
        plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

// Copies text to out if it is printable ASCII without quote or backslash, as nearly every text is,
// and says whether it was. Eight bytes at a time, since a log prints millions of such bytes.
bool CopyPlainAscii(char* out, std::string_view text)
{
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= text.size(); i += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (HasSpecialByte(word) != 0)
            return false;
        std::memcpy(out + i, &word, sizeof word);
    }
    for (; i < text.size(); ++i) {
        if (!kPlainBytes[static_cast<unsigned char>(text[i])])
            return false;
        out[i] = text[i];
    }
    return true;
}

} // namespace

// The shortest way: the value scaled to an integer. std::to_chars with a precision, which a log of
// 100,000 pages with six numbers each would otherwise spend most of its time in, is asked only when
// the scaled value lies so near a half that its rounding could differ from the exact one, or is
// too large to be scaled.
char* PutFixed(char* out, double value, int decimals)
{
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const auto exact = [&] {
        const auto [end, error] = std::to_chars(out, out + kFixedChars, value, std::chars_format::fixed, decimals);
        return error == std::errc() ? end : out;
    };
    const int64_t unit = kPowersOfTen[static_cast<size_t>(decimals)];
    const double scaled = std::abs(value) * static_cast<double>(unit);
    if (!(scaled < kMaxScaled)) // also not a number
        return exact();
    const auto whole = static_cast<int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::abs(fraction - 0.5) < kNearHalf)
        return exact();
    const int64_t units = whole + (fraction > 0.5 ? 1 : 0);
    if (std::signbit(value))
        *out++ = '-';
    out = std::to_chars(out, out + kFixedChars, units / unit).ptr;
    if (decimals == 0)
        return out;
    *out++ = '.';
    int64_t decimal = units % unit;
    for (int i = decimals - 1; i >= 0; --i, decimal /= 10)
        out[i] = static_cast<char>('0' + decimal % 10);
    return out + decimals;
}

void AppendFixed(std::string& out, double value, int decimals)
{
    char text[kFixedChars];
    out.append(text, PutFixed(text, value, decimals));
}

void JsonWriter::Grow(size_t n)
{
    m_buffer.resize(std::max(2 * m_buffer.size(), m_size + n));
}

// Valid UTF-8, nearly always the case, is escaped in place; anything else is converted first.
void JsonWriter::String(std::string_view text)
{
    char* at = Room(text.size() + 2);
    if (CopyPlainAscii(at + 1, text)) {
        at[0] = '"';
        at[text.size() + 1] = '"';
        m_size += text.size() + 2;
        return;
    }
    if (!IsValidUtf8(text)) {
        const std::string utf8 = AnsiToUtf8(text);
        Escaped(utf8);
        return;
    }
    Escaped(text);
}

void JsonWriter::ByteString(std::string_view bytes)
{
    if (IsValidUtf8(bytes)) {
        String(bytes);
        return;
    }
    Raw("\"");
    size_t valid = 0; // where the valid text not yet written begins
    for (size_t i = 0; i < bytes.size();) {
        if (const size_t length = Utf8SequenceLength(bytes, i); length > 0) {
            i += length;
            continue;
        }
        EscapedBody(bytes.substr(valid, i - valid));
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\udc%02x", static_cast<unsigned char>(bytes[i]));
        Raw(escaped);
        valid = ++i;
    }
    EscapedBody(bytes.substr(valid));
    Raw("\"");
}

void JsonWriter::Escaped(std::string_view utf8)
{
    Raw("\"");
    EscapedBody(utf8);
    Raw("\"");
}

// Runs of characters that need no escape are copied whole.
void JsonWriter::EscapedBody(std::string_view utf8)
{
    size_t plain = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\')
            continue;
        Raw(utf8.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"': Raw("\\\""); break;
        case '\\': Raw("\\\\"); break;
        case '\n': Raw("\\n"); break;
        case '\r': Raw("\\r"); break;
        case '\t': Raw("\\t"); break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            Raw(escaped);
        }
        }
    }
    Raw(utf8.substr(plain));
}

} // namespace vantrel
