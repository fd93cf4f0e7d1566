/*
 * Formats recorded page starts for people and programs: as JSON objects, as a fixed-width table
 * and as CSV lines, and reads a local time typed as text. WriteLog drives the first two: it
 * queries the record, passes each row to a LogPrinter and ends it, while the printer gathers
 * output and hands it on in blocks. Times run through PutDateTime, which takes seconds already
 * shifted to the wanted zone. That function and LocalSeconds keep their last result per thread, so
 * they share nothing between threads and work fastest on rows in time order.
 */
#include "record/RecordText.h"

#include "record/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace vantrel {

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerDay = 86400;
constexpr size_t kDateChars = 10; // YYYY-MM-DD
constexpr int kMetresDecimals = 3;
constexpr int kPercentDecimals = 1;
constexpr int kSecondsDecimals = 1;
// The size at which gathered output is handed on, not a limit: the page that crosses it is still
// written whole.
constexpr size_t kOutputBlock = 1 << 16;
// The longest time put in such a buffer is the quoted ISO form, 26 characters. No terminating zero
// is written, so the end pointer gives the length.
constexpr size_t kTimeChars = 32;
constexpr std::string_view kControlShown = "?";

std::string Fixed(double value, int decimals)
{
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

// Rounds down where C++ division rounds towards zero, so times before 1970 fall in the right day:
// -1 second by 86400 gives day -1, not 0. The divisor must be positive.
int64_t FloorDiv(int64_t value, int64_t by)
{
    return value / by - (value % by < 0 ? 1 : 0);
}

// The civil date of a day count since 1970-01-01 (H. Hinnant's civil_from_days): plain
// arithmetic, no library call.
struct CivilDate {
    int64_t year;
    int month; // 1 to 12
    int day;   // 1 to 31
};

CivilDate DateOfDay(int64_t days)
{
    // Counts from 1 March of year 0, so that a leap day falls at the end of its year. Day 0
    // traced: z is 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, and mp 10, which
    // gives 1 January.
    const int64_t z = days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the counted year that began the March before, so they get one
    // year more: 369 + 1600 + 1 is 1970.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Digits of a non-negative number below 10^width, zero-padded.
char* PutDigits(char* out, int value, int width)
{
    // Fills from the right, so 7 in a width of 3 becomes "007". Digits beyond the width would be
    // dropped.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
    return out + width;
}

// Two digits of a number from 0 to 99.
char* PutTwoDigits(char* out, int value)
{
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

// "YYYY-MM-DD?HH:MM:SS" (19 characters) of a second counted from 1970-01-01 00:00, UTC or local;
// years outside 0..9999 are clamped. A log is printed in time order, so the date is worked out
// once a day and kept.
char* PutDateTime(char* out, int64_t seconds, char between)
{
    // INT64_MIN can never be a real day, since a day is a second count divided by 86400; the first
    // call therefore always works out the date.
    thread_local int64_t cachedDay = INT64_MIN;
    thread_local std::array<char, kDateChars> cachedDate{};
    const int64_t day = FloorDiv(seconds, kSecondsPerDay);
    if (day != cachedDay) {
        const CivilDate date = DateOfDay(day);
        char* at = PutDigits(cachedDate.data(), static_cast<int>(std::clamp<int64_t>(date.year, 0, 9999)), 4);
        *at++ = '-';
        at = PutDigits(at, date.month, 2);
        *at++ = '-';
        PutDigits(at, date.day, 2);
        cachedDay = day;
    }
    out = std::copy(cachedDate.begin(), cachedDate.end(), out);
    *out++ = between;
    // Because the day was rounded down, this lies between 0 and 86399 for negative times as well.
    // 3725 gives 01:02:05.
    const auto secondOfDay = static_cast<int>(seconds - day * kSecondsPerDay);
    out = PutTwoDigits(out, secondOfDay / static_cast<int>(kSecondsPerHour));
    *out++ = ':';
    out = PutTwoDigits(out, secondOfDay / 60 % 60);
    *out++ = ':';
    return PutTwoDigits(out, secondOfDay % 60);
}

// The local time of a Unix second, counted as PutDateTime counts. The local offset is looked up
// once per hour, since a log is read in time order and the system's lookup costs far more than
// the formatting.
int64_t LocalSeconds(int64_t seconds)
{
    thread_local int64_t cachedHour = INT64_MIN;
    thread_local long cachedOffset = 0;
    const int64_t hour = FloorDiv(seconds, kSecondsPerHour);
    if (hour != cachedHour) {
        const auto t = static_cast<std::time_t>(seconds);
        std::tm parts{};
        localtime_r(&t, &parts);
        // The offset is in seconds east of UTC, so a zone eight hours ahead gives 28800. The sum
        // returned below is a count for formatting and no longer a Unix time.
        cachedOffset = parts.tm_gmtoff;
        cachedHour = hour;
    }
    return seconds + cachedOffset;
}

// Right-aligned in a column of this width, after the two spaces between columns.
void AppendColumn(std::string& out, double value, int decimals, size_t width)
{
    out += "  ";
    const size_t start = out.size();
    AppendFixed(out, value, decimals);
    // Padding goes in front once the written length is known: "12.345" in a width of 9 gets three
    // spaces. A longer value is kept whole and pushes the rest of its line to the right.
    const size_t written = out.size() - start;
    if (written < width)
        out.insert(start, width - written, ' ');
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ" into out; returns its end.
char* PutIsoTimeUtc(char* out, int64_t unixMs)
{
    // Rounding down keeps the milliseconds between 0 and 999, as PutDigits needs: -1 ms is second
    // -1 with 999 ms left over.
    const int64_t seconds = FloorDiv(unixMs, kMsPerSecond);
    out = PutDateTime(out, seconds, 'T');
    *out++ = '.';
    out = PutDigits(out, static_cast<int>(unixMs - seconds * kMsPerSecond), 3);
    *out++ = 'Z';
    return out;
}

char* PutLocalTime(char* out, int64_t unixMs)
{
    return PutDateTime(out, LocalSeconds(FloorDiv(unixMs, kMsPerSecond)), ' ');
}

// A time as a JSON string: digits and punctuation only, nothing to escape.
void WriteIsoTime(JsonWriter& json, int64_t unixMs)
{
    char text[kTimeChars];
    text[0] = '"';
    char* end = PutIsoTimeUtc(text + 1, unixMs);
    *end++ = '"';
    json.Raw(std::string_view(text, static_cast<size_t>(end - text)));
}

// Quoted; a text that a spreadsheet would take for a formula (a file name from a dropped file may
// be anything) is opened with an apostrophe, so it stays text.
std::string CsvField(std::string_view text)
{
    std::string out = "\"";
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        out += '\'';
    for (const char c : text) {
        // A quote within a quoted CSV field is written twice. Commas and line breaks need nothing
        // more than the quotes around the field.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

bool ParseDigits(std::string_view text, int& out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The end is compared so that a text with something after the number, such as "1x", is
    // refused.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

// Runs without control characters are copied whole.
void AppendSanitised(std::string& out, std::string_view text)
{
    // Start of the run not copied yet. Each control byte becomes one "?", so a line break in a
    // file name cannot split a table line.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast matters where char is signed: bytes from 0x80 up, which make up UTF-8 letters,
        // would be negative and be taken for control characters.
        if (static_cast<unsigned char>(text[i]) >= 0x20 && text[i] != 0x7f)
            continue;
        out.append(text.substr(plain, i - plain));
        out += kControlShown;
        plain = i + 1;
    }
    out.append(text.substr(plain));
}


std::string IsoTimeUtc(int64_t unixMs)
{
    char text[kTimeChars];
    return std::string(text, PutIsoTimeUtc(text, unixMs));
}

std::string LocalTimeText(int64_t unixMs)
{
    char text[kTimeChars];
    return std::string(text, PutLocalTime(text, unixMs));
}

// Takes "YYYY-MM-DD", alone or followed by "THH:MM" or "THH:MM:SS", as local time and returns Unix
// milliseconds. A date alone means its midnight. The text LocalTimeText writes has a space instead
// of the "T" and is not accepted.
std::optional<int64_t> ParseLocalTime(std::string_view text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !ParseDigits(text.substr(0, 4), year) ||
        !ParseDigits(text.substr(5, 2), month) || !ParseDigits(text.substr(8, 2), day))
        return std::nullopt;
    // The length tells the forms apart: 6 characters for "THH:MM", 9 with seconds. It is checked
    // before any character of the clock is indexed.
    const std::string_view clock = text.substr(10);
    if (!clock.empty()) {
        const bool withSeconds = clock.size() == 9;
        if ((clock.size() != 6 && !withSeconds) || clock[0] != 'T' || clock[3] != ':' ||
            !ParseDigits(clock.substr(1, 2), hour) || !ParseDigits(clock.substr(4, 2), minute) ||
            (withSeconds && (clock[6] != ':' || !ParseDigits(clock.substr(7, 2), second))))
            return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value leaves it to mktime to find out whether summer time was in force at that
    // date.
    parts.tm_isdst = -1;
    const std::time_t local = std::mktime(&parts);
    // mktime carries a day that the month lacks into the next month: 30 February 2023 becomes 2
    // March, so the changed day of the month shows the date does not exist.
    if (local == static_cast<std::time_t>(-1) || parts.tm_mday != day)
        return std::nullopt;
    return static_cast<int64_t>(local) * kMsPerSecond;
}

// Writes one object with no line break after it. It reads every field that PageFields::Printed
// stands for, so a field added here has to be filled by that query too. Missing optional values
// are written as null, but the station key is left out altogether when the station is empty.
void WritePageJson(JsonWriter& json, const PageRecord& page, std::string_view station)
{
    json.Raw("{\"id\":");
    json.Int(page.id);
    json.Raw(",\"file\":");
    json.String(page.file);
    json.Raw(",\"hash\":");
    json.String(page.fileHash);
    json.Raw(",\"page\":");
    json.Int(page.pageIndex);
    json.Raw(",\"name\":");
    json.String(page.pageName);
    json.Raw(",\"copiesLeft\":");
    json.Int(page.copiesLeft);
    json.Raw(",\"result\":");
    json.PlainString(OutcomeName(page.outcome));
    json.Raw(",\"code\":");
    json.Int(page.code);
    json.Raw(",\"text\":");
    json.String(page.text);
    json.Raw(",\"started\":");
    WriteIsoTime(json, page.startedMs);
    json.Raw(",\"ended\":");
    WriteIsoTime(json, page.endedMs);
    json.Raw(",\"seconds\":");
    // Three decimals, the same as for metres, show the time down to the millisecond.
    json.Fixed(page.ActualSeconds(), kMetresDecimals);
    json.Raw(",\"estimatedSeconds\":");
    if (page.estimatedSeconds)
        json.Fixed(*page.estimatedSeconds, kMetresDecimals);
    else
        json.Raw("null");
    json.Raw(",\"records\":");
    json.Int(page.records);
    json.Raw(",\"blocks\":");
    json.Int(page.blocks);
    json.Raw(",\"link\":");
    json.String(page.link);
    json.Raw(",\"metres\":{");
    for (size_t tool = 0; tool < kToolCount; ++tool) {
        if (tool > 0)
            json.Raw(",");
        json.PlainString(kToolNames[tool]);
        json.Raw(":");
        json.Fixed(page.metres[tool], kMetresDecimals);
    }
    json.Raw("},\"stop\":");
    // The record decides whether there is a stop at all; a stop without a percentage shows 0.
    if (page.stopRecord) {
        json.Raw("{\"record\":");
        json.Int(*page.stopRecord);
        json.Raw(",\"percent\":");
        json.Fixed(page.stopPercent.value_or(0.0), kPercentDecimals);
        json.Raw("}");
    } else {
        json.Raw("null");
    }
    json.Raw(",\"continues\":");
    if (page.continues)
        json.Int(*page.continues);
    else
        json.Raw("null");
    if (!station.empty()) {
        json.Raw(",\"station\":");
        json.String(station);
    }
    json.Raw("}");
}

std::string LogTableHeader(bool stations)
{
    char line[200];
    // The widths repeat those AppendLogTableLine uses and must change together with them. The
    // whole line is about 100 characters, well within the buffer.
    std::snprintf(line, sizeof line, "%-19s  %8s  %-9s  %9s  %9s  %9s  %9s  %s%s\n", "started", "seconds", "result",
                  "pen m", "halfCut m", "fullCut m", "travel m", stations ? "station  " : "", "file page");
    return line;
}

void AppendLogTableLine(std::string& out, const PageRecord& page, std::string_view station)
{
    char text[kTimeChars];
    out.append(text, PutLocalTime(text, page.startedMs));
    AppendColumn(out, page.ActualSeconds(), kSecondsDecimals, 8);
    out += "  ";
    const std::string_view result = OutcomeName(page.outcome);
    out += result;
    // "cancelled" fills the nine characters exactly. The subtraction is unsigned, so a longer
    // result name needs a wider column here and in the header.
    out.append(9 - result.size(), ' ');
    for (size_t tool = 0; tool < kToolCount; ++tool)
        AppendColumn(out, page.metres[tool], kMetresDecimals, 9);
    out += "  ";
    // An empty station adds no column, so a table whose header was made with stations needs a
    // station on each line.
    if (!station.empty()) {
        AppendSanitised(out, station);
        out += "  ";
    }
    AppendSanitised(out, page.file);
    out += ' ';
    out.append(text, std::to_chars(text, text + sizeof text, page.pageIndex).ptr);
    if (page.outcome != RecordOutcome::Done && !page.text.empty()) {
        out += " (";
        AppendSanitised(out, page.text);
        out += ')';
    }
    out += '\n';
}

// Writes the opening at once into the buffer, not to the output. Add may then be called any number
// of times, and End has to follow, since it closes the JSON and hands on what is still held.
LogPrinter::LogPrinter(bool json, std::string_view key, std::string_view name, bool stations,
                       std::function<void(std::string_view)> write)
    : m_json(json), m_write(std::move(write))
{
    if (json) {
        m_out.Raw("{");
        m_out.Key(key);
        m_out.String(name);
        m_out.Raw(",\"pages\":[");
    } else {
        m_out.Raw(LogTableHeader(stations));
    }
}

void LogPrinter::Add(const PageRecord& page, std::string_view station)
{
    if (m_json) {
        // The separator goes before each page and not after it, so the last page is followed by no
        // comma, which JSON does not allow.
        m_out.Raw(m_first ? "\n" : ",\n");
        WritePageJson(m_out, page, station);
    } else {
        m_line.clear();
        AppendLogTableLine(m_line, page, station);
        m_out.Raw(m_line);
    }
    m_first = false;
    // Tested only after a whole page, so a block never ends in the middle of one. Clearing the
    // buffer keeps memory from growing with the log.
    if (m_out.Size() >= kOutputBlock) {
        m_write(m_out.Text());
        m_out.Clear();
    }
}

void LogPrinter::End()
{
    // With no pages this closes an empty list. In table form the buffer may have just been handed
    // on, and write then gets an empty text.
    if (m_json)
        m_out.Raw("]}\n");
    m_write(m_out.Text());
    m_out.Clear();
}

Result WriteLog(const ProductionRecord& record, const RecordFilter& filter, bool json, std::string_view name,
                const std::function<void(std::string_view)>& write)
{
    LogPrinter printer(json, "db", name, false, write);
    // Only the columns printed are read: a log of the whole record spends most of its time there.
    const Result read = record.Query(
        filter,
        [&](const PageRecord& page) {
            printer.Add(page);
            return true;
        },
        json ? PageFields::Printed : PageFields::Table);
    // Ends the output even when the query failed, so the pages read until then are written and the
    // JSON is closed; the caller learns of the failure from the result alone.
    printer.End();
    return read;
}

// The two headers name the same 19 columns in the order CsvLine writes them; a new column has to
// go into both and into CsvLine.
std::string CsvHeader(bool english)
{
    if (!english)
        return "开始,结束,用时(秒),估计(秒),文件,页,名称,剩余份数,结果,代码,原因,记录数,块数,笔(米),半切(米),全切(米),"
               "空走(米),连接,哈希\r\n";
    return "started,ended,seconds,estimated seconds,file,page,name,copies left,result,code,text,records,blocks,"
           "pen m,half cut m,full cut m,travel m,link,hash\r\n";
}

std::string CsvLine(const PageRecord& page, bool english)
{
    // The results in Chinese, by RecordOutcome.
    static constexpr std::string_view kChineseResults[] = {"完成", "失败", "取消", "拒绝"};
    // The Chinese names are indexed by the outcome's value, so their order must follow the enum. A
    // value past the end falls back to the name OutcomeName gives.
    const auto outcome = static_cast<size_t>(page.outcome);
    const std::string_view result =
        english || outcome >= std::size(kChineseResults) ? OutcomeName(page.outcome) : kChineseResults[outcome];
    std::string line = CsvField(LocalTimeText(page.startedMs)) + ',' + CsvField(LocalTimeText(page.endedMs)) + ',';
    line += Fixed(page.ActualSeconds(), kSecondsDecimals) + ',';
    // No estimate leaves the field empty, which keeps it apart from an estimate of 0.0.
    line += (page.estimatedSeconds ? Fixed(*page.estimatedSeconds, kSecondsDecimals) : std::string()) + ',';
    line += CsvField(page.file) + ',' + std::to_string(page.pageIndex) + ',' + CsvField(page.pageName) + ',';
    line += std::to_string(page.copiesLeft) + ',' + CsvField(result) + ',';
    line += std::to_string(page.code) + ',' + CsvField(page.text) + ',';
    line += std::to_string(page.records) + ',' + std::to_string(page.blocks) + ',';
    for (const double metres : page.metres)
        line += Fixed(metres, kMetresDecimals) + ',';
    line += CsvField(page.link) + ',' + CsvField(page.fileHash) + "\r\n";
    return line;
}

} // namespace vantrel
