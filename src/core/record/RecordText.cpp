#include "record/RecordText.h"

#include "record/JsonWriter.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <algorithm>

namespace vantrel {

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int kMetresDecimals = 3;
constexpr int kSecondsDecimals = 1;
constexpr size_t kOutputBlock = 1 << 16;

void AppendFixed(std::string& out, double value, int decimals)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, error == std::errc() ? end : text);
}

std::string Fixed(double value, int decimals)
{
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

int64_t FloorDiv(int64_t value, int64_t by)
{
    return value / by - (value % by < 0 ? 1 : 0);
}

// Broken-down time of a Unix second; the local offset is looked up once per hour, since a log is
// read in time order and the system's lookup costs far more than the formatting.
// The civil date of a day count since 1970-01-01 (H. Hinnant's days_from_civil, inverted): plain
// arithmetic, a log of 100,000 lines formats its times without a library call each.
std::tm UtcTime(int64_t seconds)
{
    const int64_t days = FloorDiv(seconds, 86400);
    const int64_t secondOfDay = seconds - days * 86400;
    const int64_t z = days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    std::tm parts{};
    parts.tm_year = static_cast<int>(std::clamp<int64_t>(year, -9999, 9999) - 1900);
    parts.tm_mon = static_cast<int>(month - 1);
    parts.tm_mday = static_cast<int>(day);
    parts.tm_hour = static_cast<int>(secondOfDay / 3600);
    parts.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    parts.tm_sec = static_cast<int>(secondOfDay % 60);
    return parts;
}

// Digits of a non-negative number below 10^width, zero-padded.
char* PutDigits(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<char>('0' + value % 10);
    return out + width;
}

// "YYYY-MM-DD?HH:MM:SS" into out (19 characters); years outside 0..9999 are clamped.
char* PutDateTime(char* out, const std::tm& t, char between)
{
    out = PutDigits(out, std::clamp(t.tm_year + 1900, 0, 9999), 4);
    *out++ = '-';
    out = PutDigits(out, t.tm_mon + 1, 2);
    *out++ = '-';
    out = PutDigits(out, t.tm_mday, 2);
    *out++ = between;
    out = PutDigits(out, t.tm_hour, 2);
    *out++ = ':';
    out = PutDigits(out, t.tm_min, 2);
    *out++ = ':';
    return PutDigits(out, t.tm_sec, 2);
}

std::tm LocalTime(int64_t seconds)
{
    thread_local int64_t cachedHour = INT64_MIN;
    thread_local long cachedOffset = 0;
    const int64_t hour = FloorDiv(seconds, kSecondsPerHour);
    if (hour != cachedHour) {
        const auto t = static_cast<std::time_t>(seconds);
        std::tm parts{};
        localtime_r(&t, &parts);
        cachedOffset = parts.tm_gmtoff;
        cachedHour = hour;
    }
    std::tm parts = UtcTime(seconds + cachedOffset);
    parts.tm_gmtoff = cachedOffset;
    return parts;
}

std::string Sanitised(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

// Quoted; a text that a spreadsheet would take for a formula (a file name from a dropped file may
// be anything) is opened with an apostrophe, so it stays text.
std::string CsvField(std::string_view text)
{
    std::string out = "\"";
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        out += '\'';
    for (const char c : text) {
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
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

std::string IsoTimeUtc(int64_t unixMs)
{
    const int64_t seconds = FloorDiv(unixMs, kMsPerSecond);
    char text[32];
    char* end = PutDateTime(text, UtcTime(seconds), 'T');
    *end++ = '.';
    end = PutDigits(end, static_cast<int>(unixMs - seconds * kMsPerSecond), 3);
    *end++ = 'Z';
    return std::string(text, end);
}

std::string LocalTimeText(int64_t unixMs)
{
    char text[32];
    char* end = PutDateTime(text, LocalTime(FloorDiv(unixMs, kMsPerSecond)), ' ');
    return std::string(text, end);
}

std::optional<int64_t> ParseLocalTime(std::string_view text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !ParseDigits(text.substr(0, 4), year) ||
        !ParseDigits(text.substr(5, 2), month) || !ParseDigits(text.substr(8, 2), day))
        return std::nullopt;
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
    parts.tm_isdst = -1;
    const std::time_t local = std::mktime(&parts);
    if (local == static_cast<std::time_t>(-1) || parts.tm_mday != day)
        return std::nullopt;
    return static_cast<int64_t>(local) * kMsPerSecond;
}

void WritePageJson(JsonWriter& json, const PageRecord& page)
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
    json.String(OutcomeName(page.outcome));
    json.Raw(",\"code\":");
    json.Int(page.code);
    json.Raw(",\"text\":");
    json.String(page.text);
    json.Raw(",\"started\":");
    json.String(IsoTimeUtc(page.startedMs));
    json.Raw(",\"ended\":");
    json.String(IsoTimeUtc(page.endedMs));
    json.Raw(",\"seconds\":");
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
        json.Key(kToolNames[tool]);
        json.Fixed(page.metres[tool], kMetresDecimals);
    }
    json.Raw("}}");
}

std::string LogTableHeader()
{
    char line[200];
    std::snprintf(line, sizeof line, "%-19s  %8s  %-9s  %9s  %9s  %9s  %9s  %s\n", "started", "seconds", "result",
                  "pen m", "halfCut m", "fullCut m", "travel m", "file page");
    return line;
}

std::string LogTableLine(const PageRecord& page)
{
    std::string line = LocalTimeText(page.startedMs);
    const auto column = [&line](const std::string& text, size_t width) {
        line += "  ";
        if (text.size() < width)
            line.append(width - text.size(), ' ');
        line += text;
    };
    column(Fixed(page.ActualSeconds(), kSecondsDecimals), 8);
    line += "  ";
    const std::string_view result = OutcomeName(page.outcome);
    line += result;
    line.append(9 - result.size(), ' ');
    for (size_t tool = 0; tool < kToolCount; ++tool)
        column(Fixed(page.metres[tool], kMetresDecimals), 9);
    line += "  " + Sanitised(page.file) + " " + std::to_string(page.pageIndex);
    if (page.outcome != RecordOutcome::Done && !page.text.empty())
        line += " (" + Sanitised(page.text) + ")";
    line += '\n';
    return line;
}

Result WriteLog(const ProductionRecord& record, const RecordFilter& filter, bool json, std::string_view name,
                      const std::function<void(std::string_view)>& write)
{
    JsonWriter out;
    if (json) {
        out.Raw("{\"db\":");
        out.String(name);
        out.Raw(",\"pages\":[");
    } else {
        out.Raw(LogTableHeader());
    }
    bool first = true;
    const Result read = record.Query(filter, [&](const PageRecord& page) {
        if (json) {
            out.Raw(first ? "\n" : ",\n");
            WritePageJson(out, page);
        } else {
            out.Raw(LogTableLine(page));
        }
        first = false;
        if (out.Size() >= kOutputBlock) {
            write(out.Text());
            out.Clear();
        }
        return true;
    });
    if (json)
        out.Raw("]}\n");
    write(out.Text());
    return read;
}

std::string CsvHeader()
{
    return "started,ended,seconds,estimated seconds,file,page,name,copies left,result,code,text,records,blocks,"
           "pen m,half cut m,full cut m,travel m,link,hash\r\n";
}

std::string CsvLine(const PageRecord& page)
{
    std::string line = CsvField(LocalTimeText(page.startedMs)) + ',' + CsvField(LocalTimeText(page.endedMs)) + ',';
    line += Fixed(page.ActualSeconds(), kSecondsDecimals) + ',';
    line += (page.estimatedSeconds ? Fixed(*page.estimatedSeconds, kSecondsDecimals) : std::string()) + ',';
    line += CsvField(page.file) + ',' + std::to_string(page.pageIndex) + ',' + CsvField(page.pageName) + ',';
    line += std::to_string(page.copiesLeft) + ',' + CsvField(OutcomeName(page.outcome)) + ',';
    line += std::to_string(page.code) + ',' + CsvField(page.text) + ',';
    line += std::to_string(page.records) + ',' + std::to_string(page.blocks) + ',';
    for (const double metres : page.metres)
        line += Fixed(metres, kMetresDecimals) + ',';
    line += CsvField(page.link) + ',' + CsvField(page.fileHash) + "\r\n";
    return line;
}

} // namespace vantrel
