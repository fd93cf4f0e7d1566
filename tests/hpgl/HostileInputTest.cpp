// Plot files built to exhaust the reader, each of the largest size it takes: every one is read to
// its end with a clear result, doing work in proportion to what it holds, and the memory held at
// once stays within a fixed multiple of its size. A hang shows as the test's time-out.
#include "TestFiles.h"

#include "hpgl/HpglFile.h"
#include "doc/VantrelDoc.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

using namespace vantrel;

// Every allocation of this program passes here, so that the bytes held at once can be measured.
// Sizes are taken from the allocator itself, so a block freed is counted as it was allocated.
namespace {

int64_t g_held = 0;
int64_t g_peak = 0;

} // namespace

void* operator new(size_t n)
{
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p)
        throw std::bad_alloc();
    g_held += static_cast<int64_t>(malloc_usable_size(p));
    g_peak = std::max(g_peak, g_held);
    return p;
}

// The replacement new above takes its memory from malloc, so free is the right partner.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    if (p)
        g_held -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}
#pragma GCC diagnostic pop

namespace {

// The memory an import may hold at once: the reader reserves one int32 per file byte for its
// records, a list of numbers takes a double per number while it is read and its points 8 bytes
// per pair in the pages, the fonts about a megabyte. The longest drawing list, the worst case,
// holds about 11.5 bytes per file byte at its peak.
constexpr int64_t kPeakBytesPerFileByte = 14;
constexpr int64_t kPeakFixedBytes = 4 * 1024 * 1024;

// Fills a file of the largest size with a head, a unit repeated and a tail.
std::string LargestFile(const std::string& head, const std::string& unit, const std::string& tail)
{
    const size_t units = (kHpglMaxFileSize - head.size() - tail.size()) / unit.size();
    std::string bytes = head;
    bytes.reserve(kHpglMaxFileSize);
    for (size_t i = 0; i < units; ++i)
        bytes += unit;
    return bytes + tail;
}

size_t PointCount(const std::vector<COnePage>& pages)
{
    size_t n = 0;
    for (const COnePage& page : pages)
        for (const CCurve& curve : page.m_Curves)
            n += curve.m_pPoints.size();
    return n;
}

class HostileInput : public ::testing::Test {
protected:
    HostileInput()
    {
        SetDefaults(settings, display);
        settings.MakePathsIn(dir.Path().string());
        settings.WriteFontFiles();
    }

    // Imports the bytes as the document does, measuring the most memory held at once.
    int Import(const std::string& bytes, CVantrelDoc& doc)
    {
        const std::string path = dir.Write("hostile.plt", bytes);
        g_peak = g_held;
        const int64_t before = g_held;
        const int result = doc.ImportPltFile(path);
        peak = g_peak - before;
        return result;
    }

    static int64_t Bound(const std::string& bytes)
    {
        return kPeakFixedBytes + kPeakBytesPerFileByte * static_cast<int64_t>(bytes.size());
    }

    test::TempDir dir;
    CSettings settings;
    CSetDisp display;
    int64_t peak = 0;
};

TEST_F(HostileInput, OneNumberFillingTheFile)
{
    const std::string bytes = LargestFile("PD", "9", "");
    CVantrelDoc doc(settings);
    ASSERT_EQ(Import(bytes, doc), kHpglLoaded) << doc.LastImportError();
    EXPECT_TRUE(doc.m_Pages.empty()); // one number is no point
    EXPECT_LE(peak, Bound(bytes));
}

// Four corners of a square over and over: no point repeats its neighbour or lies on a line with
// them, so every pair read stays a point of the one curve.
TEST_F(HostileInput, OneDrawingListFillingTheFile)
{
    const std::string unit = "0,0,9,0,9,9,0,9,";
    const std::string bytes = LargestFile("PD", unit, "0,0;");
    const size_t pairs = (bytes.size() - 3) / unit.size() * 4 + 1;
    CVantrelDoc doc(settings);
    ASSERT_EQ(Import(bytes, doc), kHpglLoaded) << doc.LastImportError();
    ASSERT_EQ(doc.m_Pages.size(), 1u);
    EXPECT_EQ(doc.m_Pages[0].m_Curves.size(), 1u);
    EXPECT_EQ(PointCount(doc.m_Pages), pairs); // the first pair repeats the start and goes
    EXPECT_LE(peak, Bound(bytes));
}

// Each ESC skips the four bytes after it, here four more ESCs; the drawing on both sides stays.
TEST_F(HostileInput, EscapesFillingTheFile)
{
    const std::string bytes = LargestFile("PD1,1", "\x1B\x1B\x1B\x1B\x1B", "PU5,0;PD5,5;");
    CVantrelDoc doc(settings);
    ASSERT_EQ(Import(bytes, doc), kHpglLoaded) << doc.LastImportError();
    ASSERT_EQ(doc.m_Pages.size(), 1u);
    EXPECT_EQ(doc.m_Pages[0].m_Curves.size(), 2u);
    EXPECT_EQ(PointCount(doc.m_Pages), 4u);
    EXPECT_LE(peak, Bound(bytes));
}

// A label is drawn from its first 512 bytes only: after "A" they are line breaks, which draw
// nothing, so the label draws exactly what "A" alone draws.
TEST_F(HostileInput, LabelOfLineBreaksFillingTheFile)
{
    const std::string bytes = LargestFile("PU400,400;LBA", "\r\n", "B\x03;");
    CVantrelDoc doc(settings);
    ASSERT_EQ(Import(bytes, doc), kHpglLoaded) << doc.LastImportError();
    EXPECT_LE(peak, Bound(bytes));

    CVantrelDoc alone(settings);
    ASSERT_EQ(Import("PU400,400;LBA\x03;", alone), kHpglLoaded);
    ASSERT_FALSE(alone.m_Pages.empty());
    ASSERT_EQ(doc.m_Pages.size(), alone.m_Pages.size());
    for (size_t i = 0; i < doc.m_Pages.size(); ++i) {
        ASSERT_EQ(doc.m_Pages[i].m_Curves.size(), alone.m_Pages[i].m_Curves.size());
        for (size_t c = 0; c < doc.m_Pages[i].m_Curves.size(); ++c)
            EXPECT_EQ(doc.m_Pages[i].m_Curves[c].m_pPoints, alone.m_Pages[i].m_Curves[c].m_pPoints);
    }
}

} // namespace
