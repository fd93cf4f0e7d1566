#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// What the simulated machine carried out of a page and of its resume, read from the page files it
// writes (page-NNNN.json): whether the two runs together cover every stroke of the page, where
// they overlap, and the lengths by tool each carried out. Positions are pulses on the table;
// lengths are measured along the page's records, each a straight move from the one before it (the
// first from the start point).
namespace vantrel::test {

struct SimRecord {
    double x = 0;
    double y = 0;
    char tag = 'M';
};

struct SimPage {
    double startX = 0;
    double startY = 0;
    std::vector<SimRecord> records; // targets on the table: the start point added
    std::optional<int> carriedOut;
    std::optional<std::array<double, 2>> stoppedAt;

    // Where along the records the run ended: whole records carried out, then the way to the head.
    double Reached() const
    {
        const int done = carriedOut.value_or(0);
        if (done >= static_cast<int>(records.size()))
            return Along(records.size());
        double at = Along(static_cast<size_t>(done));
        if (stoppedAt)
            at += std::hypot((*stoppedAt)[0] - From(done).x, (*stoppedAt)[1] - From(done).y);
        return at;
    }
    // The length up to the end of record k - 1 (0 for k = 0).
    double Along(size_t k) const
    {
        double length = 0;
        for (size_t i = 0; i < k && i < records.size(); ++i)
            length += Move(i);
        return length;
    }
    SimRecord From(size_t i) const { return i == 0 ? SimRecord{startX, startY, 'M'} : records[i - 1]; }
    double Move(size_t i) const { return std::hypot(records[i].x - From(i).x, records[i].y - From(i).y); }
    double LongestMove() const
    {
        double longest = 0;
        for (size_t i = 0; i < records.size(); ++i)
            longest = std::max(longest, Move(i));
        return longest;
    }
    // The length of strokes (every tool but a move) between two places along the records.
    double StrokesBetween(double from, double to) const
    {
        double strokes = 0;
        double at = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const double end = at + Move(i);
            if (records[i].tag != 'M')
                strokes += std::max(0.0, std::min(end, to) - std::max(at, from));
            at = end;
        }
        return strokes;
    }
    // The lengths carried out by tool (pen, half cut, full cut, travel), up to `upTo` along the
    // records.
    std::array<double, 4> LengthsUpTo(double upTo) const
    {
        std::array<double, 4> lengths{};
        double at = 0;
        for (size_t i = 0; i < records.size() && at < upTo; ++i) {
            const double part = std::min(Move(i), upTo - at);
            const char tag = records[i].tag;
            lengths[tag == 'P' ? 0 : tag == 'H' ? 1 : tag == 'F' ? 2 : 3] += part;
            at += Move(i);
        }
        return lengths;
    }
};

// The page file once its run has ended; none when it did not within the patience.
inline std::optional<SimPage> ReadEndedSimPage(const std::filesystem::path& file,
                                               std::chrono::milliseconds patience = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string text;
    while (true) {
        std::ifstream in(file);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (text.find("\"carriedOut\"") != std::string::npos && text.ends_with("]}\n"))
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SimPage page;
    const auto number = [&](const char* key, size_t after = 0) {
        const size_t at = text.find(key, after);
        return at == std::string::npos ? std::string::npos : at + std::string_view(key).size();
    };
    long long x = 0;
    long long y = 0;
    std::sscanf(text.c_str() + number("\"startPoint\": ["), "%lld, %lld", &x, &y);
    page.startX = static_cast<double>(x);
    page.startY = static_cast<double>(y);
    int carried = 0;
    std::sscanf(text.c_str() + number("\"carriedOut\": "), "%d", &carried);
    page.carriedOut = carried;
    if (const size_t at = number("\"stoppedAt\": ["); at != std::string::npos) {
        std::sscanf(text.c_str() + at, "%lld, %lld", &x, &y);
        page.stoppedAt = std::array<double, 2>{static_cast<double>(x), static_cast<double>(y)};
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        char tag = 0;
        if (std::sscanf(line.c_str(), "[%lld, %lld, \"%c\"]", &x, &y, &tag) == 3)
            page.records.push_back({page.startX + static_cast<double>(x), page.startY + static_cast<double>(y), tag});
    }
    return page;
}

// A page cut part way, then resumed: the resume enters with a travel move onto the page's path at
// some record j and sends the page's records from j on; between them, the two runs carry out
// every stroke, and cut twice only what lies between the resume's entry and where the first run
// ended. `knownAt` is where the program knew the first run to have come, along the records.
struct ResumeCoverage {
    double firstReached = 0; // where the first run ended, along the records
    double resumedFrom = 0;  // where the resume entered
    double missed = 0;       // strokes in neither run
    double twice = 0;        // strokes in both
};

inline ResumeCoverage CheckResume(const SimPage& first, const SimPage& resume)
{
    ResumeCoverage c;
    c.firstReached = first.Reached();
    EXPECT_GE(resume.records.size(), 1u);
    if (resume.records.empty())
        return c;
    const size_t rest = resume.records.size() - 1;
    EXPECT_LE(rest, first.records.size());
    const size_t j = first.records.size() - rest;
    for (size_t i = 0; i < rest; ++i) {
        const SimRecord& a = resume.records[i + 1];
        const SimRecord& b = first.records[j + i];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.tag == b.tag) << "the resume's record " << i + 1;
    }
    const SimRecord entry = resume.records[0];
    EXPECT_EQ(entry.tag, 'M') << "the resume enters with a travel move";
    const SimRecord from = first.From(j);
    const SimRecord to = j < first.records.size() ? first.records[j] : from;
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    const double onMove = std::hypot(entry.x - from.x, entry.y - from.y);
    // The entry lies on the move into record j: its distances to both ends add up to the move.
    EXPECT_NEAR(onMove + std::hypot(to.x - entry.x, to.y - entry.y), length, 2.0) << "the entry is off the path";
    c.resumedFrom = first.Along(j) + onMove;
    c.missed = first.StrokesBetween(c.firstReached, c.resumedFrom);
    c.twice = first.StrokesBetween(c.resumedFrom, c.firstReached);
    EXPECT_EQ(resume.carriedOut, static_cast<int>(resume.records.size())) << "the resume was finished";
    return c;
}

} // namespace vantrel::test
