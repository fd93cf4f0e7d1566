/*
 * Renders one taken page as JSON text and as an SVG drawing and writes both to disk. PageJson
 * lists the records as received; PageSvg replays them from the start point and gathers the strokes
 * by tool. WritePageFiles joins the two: it makes the directory, names the files by page number
 * and stops at the first write that fails.
 */
#include "PageOutput.h"

#include "base/Files.h"

#include <cstdio>
#include <map>

namespace vantrel::sim {

namespace {

// The program's default tool colours: pen blue, half cut yellow, full cut red.
constexpr const char* kBackground = "#000000";
// Also decides what is drawn: PageSvg passes over the strokes of a tag that has no entry here.
const std::map<char, const char*> kToolColours = {
    {kTagPen, "#0000ff"}, {kTagHalfCut, "#ffff00"}, {kTagFullCut, "#ff0000"}};

std::string Mm(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

// Written whole or not at all, so that a file that exists is whole.
bool WriteText(const std::filesystem::path& path, const std::string& text, std::string& error)
{
    const Result written = WriteFileSafely(path.string(), text);
    if (!written.ok())
        error = written.message;
    return written.ok();
}

} // namespace

std::string PageJson(const TakenPage& page)
{
    std::string s = "{\"page\": " + std::to_string(page.number) + ", \"start\": \"" +
                    (page.startCode == cmd::StartWithConfirm ? "StartWithConfirm" : "StartNow") +
                    "\", \"count\": " + std::to_string(page.count) +
                    ", \"largestX\": " + std::to_string(page.largestX) + ", \"startPoint\": [" +
                    std::to_string(page.start.x) + ", " + std::to_string(page.start.y) + "]";
    if (page.carriedOut)
        s += ", \"carriedOut\": " + std::to_string(*page.carriedOut);
    if (page.stoppedAt)
        s += ", \"stoppedAt\": [" + std::to_string(page.stoppedAt->x) + ", " + std::to_string(page.stoppedAt->y) + "]";
    s += ",\n \"records\": [\n";
    const auto records = page.Records();
    for (size_t k = 0; k < records.size(); ++k) {
        const WireRecord& r = records[k];
        s += "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", \"" + std::string(1, r.tag) + "\"]";
        // JSON allows no comma after the last record.
        s += k + 1 < records.size() ? ",\n" : "\n";
    }
    s += "]}\n";
    return s;
}

// Each tool gets one path; a stroke that does not continue the tool's last one starts with a move.
std::string PageSvg(const TakenPage& page, const MachinePara& para)
{
    const MotionSpeeds speeds = SpeedsOf(para);
    const double height = para.tableLengthY;
    auto x = [&](int64_t pulses) { return Mm(static_cast<double>(pulses) / speeds.pulsesPerMmX); };
    // SVG counts y downwards, so y is taken from the table's far edge: at 40 pulses per mm and
    // 1600 mm, 4000 pulses become 1600 - 100 = 1500.
    auto y = [&](int64_t pulses) { return Mm(height - static_cast<double>(pulses) / speeds.pulsesPerMmY); };

    std::map<char, std::string> paths;
    std::map<char, std::pair<int64_t, int64_t>> toolEnd;
    std::pair<int64_t, int64_t> at{page.start.x, page.start.y};
    for (const WireRecord& r : page.Records()) {
        // Records are relative to the start point; the sum is made in 64 bits so that it cannot
        // overflow.
        const std::pair<int64_t, int64_t> to{int64_t{page.start.x} + r.x, int64_t{page.start.y} + r.y};
        if (kToolColours.count(r.tag)) {
            std::string& d = paths[r.tag];
            const auto end = toolEnd.find(r.tag);
            // A pen stroke to B, a half cut to C and a pen stroke to D give the pen path a new M
            // at C, because its last stroke ended at B.
            if (end == toolEnd.end() || end->second != at)
                d += "M" + x(at.first) + " " + y(at.second) + " ";
            d += "L" + x(to.first) + " " + y(to.second) + " ";
            toolEnd[r.tag] = to;
        }
        // Undrawn moves count as well, since the next stroke starts where they end.
        at = to;
    }

    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(para.tableLengthX) +
                    " " + std::to_string(para.tableLengthY) + "\">\n<rect width=\"100%\" height=\"100%\" fill=\"" +
                    kBackground + "\"/>\n";
    for (const auto& [tag, d] : paths)
        s += "<path fill=\"none\" stroke-width=\"0.5\" stroke=\"" + std::string(kToolColours.at(tag)) +
             "\" d=\"" + d + "\"/>\n";
    s += "</svg>\n";
    return s;
}

std::filesystem::path PageFileStem(const std::filesystem::path& dir, int number)
{
    char name[32];
    // Pads to four digits and grows past them: 12 gives page-0012, 12345 gives page-12345.
    std::snprintf(name, sizeof name, "page-%04d", number);
    return dir / name;
}

bool WritePageFiles(const std::filesystem::path& dir, const TakenPage& page, const MachinePara& para,
                    std::string& error)
{
    std::error_code ec;
    // Passing ec keeps this from throwing; if the directory is missing, the write below fails and
    // gives the reason.
    std::filesystem::create_directories(dir, ec);
    const auto stem = PageFileStem(dir, page.number).string();
    return WriteText(stem + ".svg", PageSvg(page, para), error) && WriteText(stem + ".json", PageJson(page), error);
}

} // namespace vantrel::sim
