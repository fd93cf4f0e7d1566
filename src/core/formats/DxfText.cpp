// Text values of TEXT and MTEXT entities made plain for the stroke fonts.
#include "formats/DxfCollect.h"

#include "model/Encoding.h"

#include <cerrno>
#include <charconv>
#include <iconv.h>

namespace vantrel::dxf {

namespace {

constexpr std::string_view kFontCodePage = "GBK";
constexpr char kUnconvertible = '?';
constexpr std::size_t kUnicodeEscapeDigits = 4; // \U+XXXX

// Three bytes are enough because four hex digits end at FFFF. 2300 becomes E2 8C 80.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// %%d degree, %%p plus-minus, %%c diameter, %%% percent; %%u and %%o (underline, overline) go.
std::size_t ControlCode(std::string_view rest, std::string& out)
{
    // Returns the number of bytes used; 0 means no code was found and nothing was appended, so the
    // caller can try the next reading.
    if (rest.size() < 3 || rest[0] != '%' || rest[1] != '%')
        return 0;
    // Setting bit 0x20 makes a letter lower-case, so %%D works like %%d; '%' has that bit already
    // and stays itself.
    switch (rest[2] | 0x20) {
    case 'd': out += "\u00B0"; return 3;
    case 'p': out += "\u00B1"; return 3;
    case 'c': out += "\u2300"; return 3;
    case 'u': case 'o': return 3;
    case '%': out += '%'; return 3;
    default: return 0;
    }
}

// \U+XXXX anywhere; in MTEXT also the formatting codes.
std::size_t Escape(std::string_view rest, bool mtext, std::string& out)
{
    if (rest.size() < 2 || rest[0] != '\\')
        return 0;
    const char code = rest[1];
    if ((code == 'U' || code == 'u') && rest.size() >= 3 + kUnicodeEscapeDigits && rest[2] == '+') {
        uint32_t c = 0;
        const char* first = rest.data() + 3;
        const auto [ptr, ec] = std::from_chars(first, first + kUnicodeEscapeDigits, c, 16);
        // from_chars stops at the first character that is not a hex digit. Without the test of
        // ptr, "\U+12G4" would be taken as 12; instead its backslash stays as text.
        if (ec == std::errc() && ptr == first + kUnicodeEscapeDigits) {
            AppendUtf8(out, c);
            return 3 + kUnicodeEscapeDigits;
        }
        return 0;
    }
    if (!mtext)
        return 0;
    // Case matters here: "\P" breaks the line, while "\p" carries a value up to ';'.
    switch (code) {
    case 'P': out += '\n'; return 2;
    case '~': out += ' '; return 2;
    case '\\': case '{': case '}': out += code; return 2;
    case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': return 2;
    case 'S': { // stacked text a^b or a/b or a#b, up to ';'
        const std::size_t end = rest.find(';');
        if (end == std::string_view::npos)
            return 0;
        // "\S1^2;" gives "1/2" and uses 6 bytes, the ';' included.
        for (const char c : rest.substr(2, end - 2))
            out += c == '^' || c == '#' ? '/' : c;
        return end + 1;
    }
    case 'A': case 'C': case 'c': case 'F': case 'f': case 'H': case 'h': case 'Q': case 'q': case 'T': case 't':
    case 'W': case 'w': case 'p': { // a value up to ';'
        const std::size_t end = rest.find(';');
        // A value without its ';' takes the rest of the text with it, whereas an unfinished "\S"
        // above is kept as text.
        return end == std::string_view::npos ? rest.size() : end + 1;
    }
    default:
        return 0;
    }
}

std::string ToFontCodePage(const std::string& utf8)
{
    iconv_t cd = iconv_open(std::string(kFontCodePage).c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return utf8;
    // GBK needs at most two bytes for a character, so twice the input is room enough, replacements
    // included.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        // iconv moves the pointers past what it has converted, so after a failure the loop goes on
        // from the character that stopped it.
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A character the code page lacks: one '?' for its UTF-8 bytes.
        std::size_t skip = 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character; skipping them leaves one '?' for
        // a three-byte character and not three.
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
            ++skip;
        in += skip;
        inLeft -= skip;
        *o++ = kUnconvertible;
        --outLeft;
    }
    iconv_close(cd);
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

} // namespace

// Each round takes a control code, else an escape, else one byte as it is. In MTEXT
// "{\H2.5;%%p3}\Pok" becomes a plus-minus sign and "3", then "ok" on a new line.
std::string PlainText(std::string_view value, bool mtext)
{
    std::string plain;
    while (!value.empty()) {
        std::size_t used = ControlCode(value, plain);
        if (!used)
            used = Escape(value, mtext, plain);
        if (!used) {
            // Bare braces only group formatting in MTEXT and are dropped; "\{" has been taken by
            // Escape before and keeps its brace.
            if (!mtext || (value[0] != '{' && value[0] != '}'))
                plain += value[0];
            used = 1;
        }
        value.remove_prefix(used);
    }
    return IsValidUtf8(plain) ? ToFontCodePage(plain) : plain;
}

} // namespace vantrel::dxf
