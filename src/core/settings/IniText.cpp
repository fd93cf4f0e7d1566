/*
 * Splits an INI text into lines, classes each as header, entry or neither, and answers lookups and
 * section rewrites from that list. The constructor does all the parsing. Find and Rewrite both go
 * through FindHeader and SameName, so they agree on which section and which keys are meant. Each
 * line keeps its full text beside the trimmed parts, which lets Rewrite copy the lines it does not
 * replace.
 */
#include "settings/IniText.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view Unquote(std::string_view s)
{
    // The size test keeps a lone quote from counting as its own pair.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

} // namespace

IniText::IniText(std::string_view text)
{
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    while (!text.empty()) {
        // A final '\n' adds no empty line: "a\n" gives one line, "a\n\n" two.
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        m_lines.push_back(ParseLine(line));
    }
}

IniText::Line IniText::ParseLine(std::string_view text)
{
    Line line;
    line.text = text;
    const std::string_view body = Trim(text);
    // Headers are tested first, so "[a]=b" is a header. Without a ']' find returns npos and the
    // rest of the line is the name: "[Para" opens Para.
    if (body.starts_with('[')) {
        line.isHeader = true;
        const std::string_view name = body.substr(1);
        line.section = Trim(name.substr(0, name.find(']')));
    } else if (const size_t eq = body.find('='); eq != std::string_view::npos && !body.starts_with(';') &&
                                                 !body.starts_with('#')) {
        line.isEntry = true;
        // The first '=' splits, so "a=b=c" has the key a and the value "b=c". Quotes stay in the
        // value until Find takes them off.
        line.key = Trim(body.substr(0, eq));
        line.value = Trim(body.substr(eq + 1));
    }
    return line;
}

std::optional<size_t> IniText::FindHeader(std::string_view section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].isHeader && SameName(m_lines[i].section, section))
            return i;
    return std::nullopt;
}

std::optional<std::string> IniText::Find(std::string_view section, std::string_view key) const
{
    const auto header = FindHeader(section);
    if (!header)
        return std::nullopt;
    for (size_t i = *header + 1; i < m_lines.size() && !m_lines[i].isHeader; ++i)
        if (m_lines[i].isEntry && SameName(m_lines[i].key, key))
            return std::string(Unquote(m_lines[i].value));
    return std::nullopt;
}

std::string IniText::Rewrite(std::string_view section, std::span<const IniEntry> entries) const
{
    // Matches every line that sets one of the new keys, duplicates included, so no old value is
    // left behind in the section.
    const auto owned = [&](const Line& line) {
        return line.isEntry && std::any_of(entries.begin(), entries.end(),
                                           [&](const IniEntry& e) { return SameName(e.key, line.key); });
    };
    const auto header = FindHeader(section);
    // With no such section this is the line count: the first loop then copies everything, and the
    // two loops after the new entries find nothing left.
    const size_t sectionAt = header.value_or(m_lines.size());

    const bool secondMark = !m_lines.empty() && m_lines.front().text.starts_with(kUtf8Bom);
    std::string out(secondMark ? kUtf8Bom : std::string_view{});
    // Lines go back with "\n". A text that itself ends in '\r' ("[Para\r\r\n" in the file) needs
    // "\r\n", or the next read would take its '\r' for part of the line end.
    const auto keep = [&out](const Line& line) {
        out += line.text;
        out += line.text.ends_with('\r') ? "\r\n" : "\n";
    };
    for (size_t i = 0; i < sectionAt; ++i)
        keep(m_lines[i]);
    out += '[' + std::string(section) + "]\n";
    for (const IniEntry& e : entries)
        out += e.key + '=' + e.value + '\n';
    size_t i = sectionAt + 1;
    for (; i < m_lines.size() && !m_lines[i].isHeader; ++i)
        if (!owned(m_lines[i]))
            keep(m_lines[i]);
    for (; i < m_lines.size(); ++i)
        keep(m_lines[i]);
    return out;
}

std::string ProfileText(std::string_view value)
{
    // Trimming and unquoting can only shorten a text, so equal sizes mean the reader would change
    // nothing. The value 'a' in single quotes is written as "'a'" and loses only the outer pair
    // when read.
    if (Trim(value).size() == value.size() && Unquote(value).size() == value.size())
        return std::string(value);
    return '"' + std::string(value) + '"';
}

int32_t ProfileInt(std::string_view value)
{
    value = Trim(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    // Unsigned arithmetic makes the wrap well defined: "4294967295" gives -1, and "-5" becomes 0 -
    // 5 modulo 2^32, which is -5 again.
    uint32_t magnitude = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            break;
        magnitude = magnitude * 10u + static_cast<uint32_t>(c - '0');
    }
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

} // namespace vantrel
