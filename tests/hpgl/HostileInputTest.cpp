// Plot files built to exhaust the import, each of the largest size the reader takes: every one is
// read to its end or refused with a clear result, doing work in proportion to what it holds, and
// the memory the whole import holds at once (reader, labels, pages, their preparation, outlines
// and the page split) stays within the bound an import has: kImportBytesPerFileByte per file byte
// and kImportFixedBytes. A hang shows as the test's time-out.
#include "TestFiles.h"

#include "hpgl/HpglFile.h"
#include "doc/VantrelDoc.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include "PlotGenerators.h"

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
    // Every step of the import is on: outlines, and a split into 1 m pages.
    HostileInput()
    {
        SetDefaults(settings, display);
        settings.MakePathsIn(dir.Path().string());
        settings.WriteFontFiles();
        settings.FindOutline = 1;
        settings.PLTFilePageLen = kPageLengthMm;
    }

    // Imports the bytes as the document does, measuring the most memory held at once; the test's
    // properties (--gtest_output=xml) give it per file byte, under the name given.
    int Import(const std::string& bytes, CVantrelDoc& doc, const std::string& name = "import")
    {
        const std::string path = dir.Write("hostile.plt", bytes);
        g_peak = g_held;
        const int64_t before = g_held;
        const int result = doc.ImportPltFile(path);
        peak = g_peak - before;
        RecordProperty(name + "Bytes", std::to_string(bytes.size()));
        RecordProperty(name + "PeakBytes", std::to_string(peak));
        RecordProperty(name + "PeakPerFileByte", std::to_string(static_cast<double>(peak) / static_cast<double>(bytes.size())));
        return result;
    }

    static int64_t Bound(const std::string& bytes)
    {
        return static_cast<int64_t>(kImportFixedBytes + kImportBytesPerFileByte * bytes.size());
    }

    static constexpr int32_t kPageLengthMm = 1000;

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
    EXPECT_TRUE(doc.Pages().empty()); // one number is no point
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
    ASSERT_EQ(doc.Pages().size(), 1u);
    EXPECT_EQ(doc.Pages()[0].m_Curves.size(), 1u);
    EXPECT_EQ(PointCount(doc.Pages()), pairs); // the first pair repeats the start and goes
    EXPECT_LE(peak, Bound(bytes));
}

// Each ESC skips the four bytes after it, here four more ESCs; the drawing on both sides stays.
TEST_F(HostileInput, EscapesFillingTheFile)
{
    const std::string bytes = LargestFile("PD1,1", "\x1B\x1B\x1B\x1B\x1B", "PU5,0;PD5,5;");
    CVantrelDoc doc(settings);
    ASSERT_EQ(Import(bytes, doc), kHpglLoaded) << doc.LastImportError();
    ASSERT_EQ(doc.Pages().size(), 1u);
    EXPECT_EQ(doc.Pages()[0].m_Curves.size(), 2u);
    EXPECT_EQ(PointCount(doc.Pages()), 4u);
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
    ASSERT_FALSE(alone.Pages().empty());
    ASSERT_EQ(doc.Pages().size(), alone.Pages().size());
    for (size_t i = 0; i < doc.Pages().size(); ++i) {
        ASSERT_EQ(doc.Pages()[i].m_Curves.size(), alone.Pages()[i].m_Curves.size());
        for (size_t c = 0; c < doc.Pages()[i].m_Curves.size(); ++c)
            EXPECT_EQ(doc.Pages()[i].m_Curves[c].m_pPoints, alone.Pages()[i].m_Curves[c].m_pPoints);
    }
}

// The benchmarks' plot: pen-up moves and runs of pen-down pairs, the plain file of its size.
TEST_F(HostileInput, PlainDrawingFillingTheFile)
{
    const std::string bytes = test::MakePlot(kHpglMaxFileSize);
    CVantrelDoc doc(settings);
    ASSERT_EQ(Import(bytes, doc), kHpglLoaded) << doc.LastImportError();
    EXPECT_GT(PointCount(doc.Pages()), 500000u);
    EXPECT_LE(peak, Bound(bytes));
}

// Drawings that take far more memory than their bytes: each is refused once it would take more
// than an import may, and holds no more than that on the way. A file of the same kind that fits
// is read whole within the bound.
struct DenseCase {
    const char* name;
    std::string head;
    std::string unit;
    int fittingUnits; // as many units as fit, read whole
};

void PrintTo(const DenseCase& c, std::ostream* os)
{
    *os << c.name;
}

class DenseDrawing : public HostileInput, public testing::WithParamInterface<DenseCase> {};

TEST_P(DenseDrawing, IsRefusedBeforeItTakesMoreThanAnImportMay)
{
    const DenseCase& c = GetParam();
    const std::string largest = LargestFile(c.head, c.unit, "");
    CVantrelDoc doc(settings);
    EXPECT_EQ(Import(largest, doc, "refused"), kHpglDrawingTooLarge);
    EXPECT_NE(doc.LastImportError().find("an import may take 16 bytes per file byte and 32 MB"), std::string::npos)
        << doc.LastImportError();
    EXPECT_TRUE(doc.Pages().empty());
    EXPECT_LE(peak, Bound(largest));

    std::string fitting = c.head;
    for (int i = 0; i < c.fittingUnits; ++i)
        fitting += c.unit;
    CVantrelDoc small(settings);
    ASSERT_EQ(Import(fitting, small, "fitting"), kHpglLoaded) << small.LastImportError();
    EXPECT_FALSE(small.Pages().empty());
    EXPECT_LE(peak, Bound(fitting));
}

INSTANTIATE_TEST_SUITE_P(
    HostileInput, DenseDrawing,
    testing::Values(
        // Labels of three letters, each at a place of its own.
        DenseCase{"ShortLabels", "IN;SP1;PR;", "PU200,0;LBAHW\x03;", 5000},
        // Labels that follow one another: every label starts where the last one ended.
        DenseCase{"LabelRun", "IN;SP1;PU0,0;", "LBWM\x03;", 5000},
        // Hanzi of many strokes, one to a label.
        DenseCase{"ChineseLabels", "IN;SP1;PU0,0;", "LB\xD6\xD0\x03;", 5000},
        // Circles of 720 chords, and arcs of 720 chords round their centre.
        DenseCase{"Circles", "IN;SP4;PU5000,5000;", "CI900,.5;", 1000},
        DenseCase{"Arcs", "IN;SP4;PU5000,5000;PD;", "AR100,0,360,.5;", 1000}),
    [](const auto& test) { return std::string(test.param.name); });

// An encoded polyline of one-byte steps draws two units of memory for every byte it holds: read
// whole within the bound.
TEST_F(HostileInput, EncodedPolylineFillingTheFile)
{
    const std::string step = "\xC1\xBF\xBF\xC1"; // (1, 0), then (0, 1): a staircase
    const std::string bytes = LargestFile("IN;PE", step, ";");
    CVantrelDoc doc(settings);
    ASSERT_EQ(Import(bytes, doc), kHpglLoaded) << doc.LastImportError();
    EXPECT_LE(peak, Bound(bytes));
}

} // namespace
