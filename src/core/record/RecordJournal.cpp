/*
 * Turns page rows and blade changes into the journal's tab-separated lines and reads such lines
 * back. JournalText writes the kind of each entry and then its values through the Put helpers,
 * which escape text and choose a form for numbers that reads back unchanged. ReadJournal goes the
 * other way: it checks the header, cuts the text at line breaks, undoes the escapes and hands the
 * fields to ReadPage or ReadBlade by their kind. Writer and reader are tied together by field
 * position alone, so a column moved on one side has to move on the other.
 */
#include "record/RecordJournal.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <type_traits>

namespace vantrel {

namespace {

constexpr std::string_view kHeader = "vantrel-record-journal 1";
constexpr std::string_view kPageKind = "page";
constexpr std::string_view kBladeKind = "blade";
constexpr size_t kPageFields = 24; // the kind and the twenty-three columns
constexpr size_t kBladeFields = 3;
constexpr char kSeparator = '\t';
constexpr char kEscape = '\\';

void PutText(std::string& out, std::string_view text)
{
    // The separator goes before the value, so the kind stands first on its line without one. The
    // escape character is doubled because a name holding a backslash followed by a "t" would
    // otherwise come back as a tab.
    out += kSeparator;
    for (const char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case kEscape:
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
}

template <class Number>
void PutNumber(std::string& out, Number value)
{
    // Without a precision, to_chars writes the shortest digits that read back to the same value,
    // so a length survives the round trip exactly. 32 characters hold any 64-bit integer or double
    // in this form.
    char text[32];
    out += kSeparator;
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Nothing between the separators for none.
template <class Number>
void PutOptional(std::string& out, const std::optional<Number>& value)
{
    // A value that is infinite or not a number is written as none: Parse refuses such a value, and
    // the whole line would be lost with it.
    if (!value || (std::is_floating_point_v<Number> && !std::isfinite(static_cast<double>(*value))))
        out += kSeparator;
    else
        PutNumber(out, *value);
}

void PutPage(std::string& out, const PageRecord& page)
{
    // The order of these calls gives the indexes ReadPage uses: file is field 1, the lengths start
    // at 14, continuesMs is 23. The row's id and its continues are not written; the start time in
    // continuesMs stands for the row that is resumed.
    out += kPageKind;
    PutText(out, page.file);
    PutText(out, page.filePath);
    PutText(out, page.fileHash);
    PutNumber(out, page.pageIndex);
    PutText(out, page.pageName);
    PutNumber(out, page.copiesLeft);
    PutNumber(out, page.startedMs);
    PutNumber(out, page.endedMs);
    PutText(out, OutcomeName(page.outcome));
    PutNumber(out, page.code);
    PutText(out, page.text);
    PutNumber(out, page.records);
    PutNumber(out, page.blocks);
    // A length has no empty form, so one that is not finite becomes 0 to keep the line readable.
    for (const double metres : page.metres)
        PutNumber(out, std::isfinite(metres) ? metres : 0.0);
    PutText(out, page.link);
    PutOptional(out, page.estimatedSeconds);
    PutText(out, page.source);
    PutOptional(out, page.stopRecord);
    PutOptional(out, page.stopPercent);
    PutNumber(out, page.continuesMs);
}

// The fields of one line, unescaped; false when an escape is not one of ours.
bool SplitFields(std::string_view line, std::vector<std::string>& fields)
{
    // Begins with one empty field, so even an empty line has a fields[0] for the caller to look
    // at. Two separators in a row give an empty field between them.
    fields.assign(1, {});
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == kSeparator) {
            fields.emplace_back();
            continue;
        }
        if (c != kEscape) {
            fields.back() += c;
            continue;
        }
        // Moves on to the character after the backslash; a backslash at the very end of the line
        // has none.
        if (++i == line.size())
            return false;
        switch (line[i]) {
        case 't':
            fields.back() += '\t';
            break;
        case 'n':
            fields.back() += '\n';
            break;
        case 'r':
            fields.back() += '\r';
            break;
        case kEscape:
            fields.back() += kEscape;
            break;
        default:
            return false;
        }
    }
    return true;
}

// The whole field as a number, and a finite one.
template <class Number>
bool Parse(const std::string& field, Number& value)
{
    const char* end = field.data() + field.size();
    const auto [at, error] = std::from_chars(field.data(), end, value);
    // from_chars stops at the first character that does not fit, so the end is compared too: "12x"
    // would give 12 but is refused. An empty field is an error.
    if (error != std::errc() || at != end)
        return false;
    // from_chars accepts "inf" and "nan" for floating-point types, so they are turned away here.
    if constexpr (std::is_floating_point_v<Number>)
        return std::isfinite(value);
    return true;
}

template <class Number>
bool ParseOptional(const std::string& field, std::optional<Number>& value)
{
    value.reset();
    if (field.empty())
        return true;
    Number number{};
    if (!Parse(field, number))
        return false;
    value = number;
    return true;
}

bool ReadPage(const std::vector<std::string>& f, PageRecord& page)
{
    // The exact count is checked before any field is indexed. On a later failure the page may be
    // partly filled, and the caller drops it.
    if (f.size() != kPageFields)
        return false;
    const std::optional<RecordOutcome> outcome = OutcomeFromName(f[9]);
    if (!outcome)
        return false;
    page.outcome = *outcome;
    page.file = f[1];
    page.filePath = f[2];
    page.fileHash = f[3];
    page.pageName = f[5];
    page.text = f[11];
    page.link = f[18];
    page.source = f[20];
    bool ok = Parse(f[4], page.pageIndex) && Parse(f[6], page.copiesLeft) && Parse(f[7], page.startedMs) &&
        Parse(f[8], page.endedMs) && Parse(f[10], page.code) && Parse(f[12], page.records) && Parse(f[13], page.blocks);
    for (size_t tool = 0; tool < kToolCount; ++tool)
        ok = ok && Parse(f[14 + tool], page.metres[tool]);
    return ok && ParseOptional(f[19], page.estimatedSeconds) && ParseOptional(f[21], page.stopRecord) &&
           ParseOptional(f[22], page.stopPercent) && Parse(f[23], page.continuesMs);
}

bool ReadBlade(const std::vector<std::string>& f, BladeChange& change)
{
    if (f.size() != kBladeFields)
        return false;
    // Only the names of the wearing tools are tried, and the position of the match is the Tool
    // value.
    for (size_t tool = 0; tool < kWearingToolCount; ++tool)
        if (f[1] == kToolNames[tool]) {
            change.tool = static_cast<Tool>(tool);
            return Parse(f[2], change.atMs);
        }
    return false;
}

} // namespace

std::string JournalText(std::span<const JournalEntry> entries, bool withHeader)
{
    std::string text;
    if (withHeader) {
        text = kHeader;
        text += '\n';
    }
    for (const JournalEntry& entry : entries) {
        if (const PageRecord* page = std::get_if<PageRecord>(&entry)) {
            PutPage(text, *page);
        } else {
            const BladeChange& change = std::get<BladeChange>(entry);
            text += kBladeKind;
            PutText(text, kToolNames[static_cast<size_t>(change.tool)]);
            PutNumber(text, change.atMs);
        }
        text += '\n';
    }
    return text;
}

// A text that does not begin with the header is not a journal: each of its lines counts as
// damaged. The last line counts only when its line break was written.
std::vector<JournalEntry> ReadJournal(std::string_view text, size_t& damaged)
{
    std::vector<JournalEntry> entries;
    damaged = 0;
    // The line break has to follow the header at once, so a header whose number goes on, such as
    // "10" for "1", is not accepted.
    const bool journal = text.starts_with(kHeader) && text.substr(kHeader.size()).starts_with('\n');
    if (journal)
        text.remove_prefix(kHeader.size() + 1);
    std::vector<std::string> fields;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // When no line break is left, end is npos and this takes the rest of the text, which is
        // then counted as damaged.
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Made anew for each line, so that values from a refused line cannot reach the next entry.
        PageRecord page;
        BladeChange change;
        if (!journal || end == std::string_view::npos || !SplitFields(line, fields))
            ++damaged;
        else if (fields[0] == kPageKind && ReadPage(fields, page))
            entries.emplace_back(std::move(page));
        else if (fields[0] == kBladeKind && ReadBlade(fields, change))
            entries.emplace_back(change);
        else
            ++damaged;
    }
    return entries;
}

} // namespace vantrel
