/*
 * Checks text for well-formed UTF-8 and converts other text from GBK. Utf8SequenceLength judges
 * one sequence, IsValidUtf8 steps through the text by the lengths it returns, and AnsiToUtf8 runs
 * that check first, so iconv sees only text that failed it. No state is kept between calls.
 */
#include "model/Encoding.h"

#include <cerrno>
#include <iconv.h>

namespace vantrel {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace

// The caller must keep i below text.size(), as the lead byte is read unchecked.
size_t Utf8SequenceLength(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        // After E0 the second byte starts at A0, so the overlong E0 80 80 gives 0; after ED it
        // ends at 9F, which shuts out surrogates.
        lo = lead == 0xE0 ? 0xA0 : 0x80;
        hi = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        lo = lead == 0xF0 ? 0x90 : 0x80;
        hi = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (i + len > text.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (size_t k = 2; k < len; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return len;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t len = Utf8SequenceLength(text, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string AnsiToUtf8(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    iconv_t cd = iconv_open("UTF-8", "GBK");
    // With no converter, ASCII is kept and each byte from 0x80 up becomes its own U+FFFD.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::string ascii;
        for (char c : text)
            ascii += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : std::string(kReplacement);
        return ascii;
    }
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        // E2BIG only means the 256-byte buffer filled up: in and inLeft have already advanced, so
        // the next pass converts the rest.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or incomplete sequence: replace its first byte and go on after it.
            out += kReplacement;
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace vantrel
