#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct IniEntry {
    std::string key;
    std::string value;
};

// An INI text read the way the Windows profile functions read it, so that a file written or
// edited there reads the same here: CR LF or LF line ends, an optional UTF-8 byte order mark,
// spaces and tabs around names, '=' and values, section and key names compared without regard
// to ASCII case, the first matching section and the first matching key winning, lines starting
// with ';' or '#' being comments.
//
// Every line is kept, so that rewriting one section carries the rest of the file over: other
// sections, comments and keys we do not know survive a save unchanged.
class IniText {
public:
    explicit IniText(std::string_view text);

    // The value, without surrounding blanks and without one pair of enclosing quotes (' or ").
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const { return FindHeader(section).has_value(); }

    // The text with the first section named `section` holding `entries` in their order,
    // followed by the section's own lines that set none of those keys; the section is added at
    // the end when missing. Every line ends with "\n". A byte order mark is not written back,
    // unless the first line begins with a second one, which the next read would otherwise take
    // off in its place, reading that line differently.
    std::string Rewrite(std::string_view section, std::span<const IniEntry> entries) const;

private:
    struct Line {
        std::string text;    // as in the file, without its line end
        std::string section; // header lines: the name they open
        std::string key;     // entry lines: the name before '='
        std::string value;   // entry lines: the text after '='
        bool isHeader = false;
        bool isEntry = false;
    };

    static Line ParseLine(std::string_view text);
    std::optional<size_t> FindHeader(std::string_view section) const;

    std::vector<Line> m_lines;
};

// The text to write as a value so that Find gives `value` back: the value itself, or, when the
// reader would trim blanks from its ends or take off its enclosing quotes, the value inside one
// more pair of double quotes. Line breaks cannot be written and are left to the caller.
std::string ProfileText(std::string_view value);

// The integer the Windows profile reader takes from a value: optional blanks and sign, then the
// leading decimal digits, wrapping modulo 2^32 as that reader does (so the unsigned form of an
// address reads back as its signed form); 0 when there are no digits.
int32_t ProfileInt(std::string_view value);

} // namespace vantrel
