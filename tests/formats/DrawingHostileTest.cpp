// Drawings built to exhaust the DXF and SVG readers, most of the largest size they take: each is
// read with a clear result, and the memory held at once stays within the bound of plot files (a
// fixed multiple of the file's size), or, for a small file that multiplies itself through block
// inserts, within what the drawing's point limit allows. A hang shows as the test's time-out.
#include "TestFiles.h"

#include "doc/ImportDoor.h"
#include "doc/VantrelDoc.h"
#include "formats/Drawing.h"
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

namespace {

int64_t g_held = 0;
int64_t g_peak = 0;

} // namespace

// libdxflib and libxml2 allocate with new and malloc of their own; libxml2's mallocs are not
// counted here, its tree being a few times the file at most (libxml2's own limits).
void* operator new(size_t n)
{
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p)
        throw std::bad_alloc();
    g_held += static_cast<int64_t>(malloc_usable_size(p));
    g_peak = std::max(g_peak, g_held);
    return p;
}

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

// The bound of plot files (tests/hpgl/HostileInputTest.cpp).
constexpr int64_t kPeakBytesPerFileByte = 14;
constexpr int64_t kPeakFixedBytes = 4 * 1024 * 1024;
// A drawing at its point limit: 8 bytes a point in its page, as much again while a curve grows.
constexpr int64_t kPeakBytesPerPoint = 24;


std::string LargestFile(const std::string& head, const std::string& unit, const std::string& tail,
                        size_t cap = kMaxDrawingFileBytes)
{
    const size_t units = (cap - head.size() - tail.size()) / unit.size();
    std::string bytes = head;
    bytes.reserve(cap);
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

class DrawingHostile : public ::testing::Test {
protected:
    DrawingHostile()
    {
        SetDefaults(settings, display);
        settings.MakePathsIn(dir.Path().string());
        settings.WriteFontFiles();
    }

    int Import(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.Write(name, bytes);
        g_peak = g_held;
        const int64_t before = g_held;
        const int result = doc.ImportPltFile(path);
        peak = g_peak - before;
        RecordProperty("peakBytes", std::to_string(peak));
        RecordProperty("fileBytes", std::to_string(bytes.size()));
        return result;
    }

    static int64_t Bound(const std::string& bytes)
    {
        return kPeakFixedBytes + kPeakBytesPerFileByte * static_cast<int64_t>(bytes.size());
    }
    // The bound of a whole import, which a DXF up to its own cap keeps (hpgl/HpglFile.h).
    static int64_t ImportBound(const std::string& bytes)
    {
        return static_cast<int64_t>(kImportFixedBytes + kImportBytesPerFileByte * bytes.size());
    }

    test::TempDir dir;
    CSettings settings;
    CSetDisp display;
    CVantrelDoc doc{settings};
    int64_t peak = 0;
};

// The corners of a square over and over, so that no vertex is dropped as collinear.
TEST_F(DrawingHostile, DxfPolylineFillingTheFile)
{
    const std::string unit = " 10\n0\n 20\n0\n 10\n9\n 20\n0\n 10\n9\n 20\n9\n 10\n0\n 20\n9\n";
    const std::string head = "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n  8\n1\n 90\n";
    const std::string tail = "  0\nENDSEC\n  0\nEOF\n";
    const size_t vertices = (kMaxDxfFileBytes - head.size() - tail.size() - 16) / unit.size() * 4;
    const std::string bytes = LargestFile(head + std::to_string(vertices) + "\n 70\n0\n", unit, tail, kMaxDxfFileBytes);
    ASSERT_EQ(Import("poly.dxf", bytes), kImportLoaded) << doc.LastImportError();
    EXPECT_EQ(PointCount(doc.Pages()), vertices);
    EXPECT_LE(peak, ImportBound(bytes));
}

// The entity that holds the most for its bytes: a LINE of one-digit coordinates, 14.5 bytes a
// file byte.
TEST_F(DrawingHostile, DxfLinesFillingTheFile)
{
    const std::string unit = "0\nLINE\n8\n1\n10\n0\n20\n0\n11\n9\n21\n9\n";
    const std::string bytes = LargestFile("0\nSECTION\n2\nENTITIES\n", unit, "0\nENDSEC\n0\nEOF\n", kMaxDxfFileBytes);
    ASSERT_EQ(Import("lines.dxf", bytes), kImportLoaded) << doc.LastImportError();
    EXPECT_LE(peak, ImportBound(bytes));
}

TEST_F(DrawingHostile, DxfOverTheCapIsRefusedUnread)
{
    const std::string bytes = LargestFile("0\nSECTION\n2\nENTITIES\n", "999\nx\n", "0\nENDSEC\n0\nEOF\n",
                                          kMaxDxfFileBytes + 8);
    EXPECT_EQ(Import("large.dxf", bytes), kHpglBadSize) << doc.LastImportError();
    EXPECT_LE(peak, kPeakFixedBytes);
}

// A count as high as the file allows makes libdxflib allocate for it; a second one would exceed
// what the file holds and is refused.
TEST_F(DrawingHostile, DxfCountsAsHighAsTheFileAllows)
{
    const std::string unit = "  0\nLWPOLYLINE\n 90\n1000000\n";
    const std::string bytes = LargestFile("  0\nSECTION\n  2\nENTITIES\n", unit, "  0\nENDSEC\n  0\nEOF\n", kMaxDxfFileBytes);
    EXPECT_EQ(Import("counts.dxf", bytes), kImportRefused);
    EXPECT_NE(doc.LastImportError().find("more than the file holds"), std::string::npos) << doc.LastImportError();
    EXPECT_LE(peak, ImportBound(bytes));
}

// Blocks of large circles inserted in arrays inserted in arrays: a file of a few hundred bytes
// that would make hundreds of millions of points stops at the drawing's point limit.
TEST_F(DrawingHostile, DxfInsertsMultiplyingASmallFile)
{
    const std::string bytes =
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nC\n10\n0\n20\n0\n0\nCIRCLE\n8\n1\n10\n0\n20\n0\n40\n1000\n0\nENDBLK\n"
        "0\nBLOCK\n2\nR\n10\n0\n20\n0\n0\nINSERT\n8\n0\n2\nC\n70\n100\n71\n100\n44\n10\n45\n10\n0\nENDBLK\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n1\n2\nR\n70\n100\n71\n100\n44\n1000\n45\n1000\n0\nENDSEC\n0\nEOF\n";
    EXPECT_EQ(Import("inserts.dxf", bytes), kImportRefused);
    EXPECT_NE(doc.LastImportError().find("points"), std::string::npos) << doc.LastImportError();
    EXPECT_TRUE(doc.Pages().empty());
    EXPECT_LE(peak, kPeakFixedBytes + kPeakBytesPerPoint * static_cast<int64_t>(kMaxDrawingPoints));
}

TEST_F(DrawingHostile, SvgPathFillingTheFile)
{
    const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\"><path stroke=\"red\" d=\"M0 0";
    const std::string unit = "L9 0 9 9 0 9 0 0";
    const std::string tail = "\"/></svg>";
    const std::string bytes = LargestFile(head, unit, tail);
    ASSERT_EQ(Import("path.svg", bytes), kImportLoaded) << doc.LastImportError();
    EXPECT_EQ(PointCount(doc.Pages()), (bytes.size() - head.size() - tail.size()) / unit.size() * 4 + 1);
    EXPECT_LE(peak, Bound(bytes));
}

// Entities that expand to gigabytes: libxml2 refuses to expand them past its limits.
TEST_F(DrawingHostile, SvgEntityExpansion)
{
    std::string entities = "<!ENTITY a0 \"0 0 1 1 \">";
    for (int i = 1; i < 12; ++i)
        entities += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
            std::string ten;
            for (int k = 0; k < 10; ++k)
                ten += "&a" + std::to_string(i - 1) + ";";
            return ten;
        }() + "\">";
    const std::string bytes = "<?xml version=\"1.0\"?><!DOCTYPE svg [" + entities + "]>"
                              "<svg xmlns=\"http://www.w3.org/2000/svg\"><polyline stroke=\"red\" points=\"&a11;\"/></svg>";
    const int result = Import("laughs.svg", bytes);
    EXPECT_TRUE(result == kImportRefused || result == kImportLoaded) << result;
    EXPECT_LE(peak, kPeakFixedBytes + kPeakBytesPerPoint * static_cast<int64_t>(kMaxDrawingPoints));
}

} // namespace
