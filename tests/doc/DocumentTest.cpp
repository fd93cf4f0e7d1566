/*
 * Checks what a document does with its page list: cutting the last page to a length, preparing
 * pages, addressing them by index, and selecting curves by click or rectangle. Hand-made curves go
 * either straight to SplitLastPage and PreparePageList or through AddPage into the fixture's doc,
 * and results are read from the pages or from the text Describe makes of them. SplitStepByStep is
 * a slow model of the split, and random pages must come out of both the same.
 */
#include "HpglTestSupport.h"
#include "TestFiles.h"

#include "doc/VantrelDoc.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <random>

using namespace vantrel;
using vantrel::test::Describe;

namespace {

CCurve Line(int32_t x0, int32_t x1, int kind = kKindPen)
{
    CCurve c;
    c.m_nKind = kind;
    c.m_pPoints = {{x0, 0}, {x1, 0}};
    return c;
}

COnePage Page(std::vector<CCurve> curves, std::string name = "a.plt")
{
    COnePage page;
    page.m_strName = std::move(name);
    page.m_nPageNo = 1;
    page.m_Curves = std::move(curves);
    return page;
}

// Members are built in the order they are declared, so doc must stay below the settings it is
// given.
class DocumentTest : public ::testing::Test {
protected:
    DocumentTest()
    {
        SetDefaults(settings, display);
        settings.MakePathsIn(dir.Path().string()); // the stroke fonts the import needs
        settings.WriteFontFiles();
    }

    void AddPage(std::vector<CCurve> curves, std::string name = "a.plt")
    {
        doc.AddPages({Page(std::move(curves), std::move(name))}, PageCommandKind::AddFiles);
    }

    CSettings settings;
    CSetDisp display;
    CVantrelDoc doc{settings};
    test::TempDir dir;
};

// The split read literally: one round at a time, each moving the curves within the length
// to a new piece, kept when it caught a curve, then shifting the rest.
void SplitStepByStep(std::vector<COnePage>& pages, int32_t length)
{
    int n = 1;
    for (;;) {
        // Taken anew each round, because the insert below can move the vector's elements and leave
        // an older reference dangling.
        COnePage& q = pages.back();
        q.CalcBoundingBox();
        // Past this point at least one curve reaches beyond the length, so q cannot run empty. The
        // length must be positive, or the shifts would not bring that curve nearer and the loop
        // would not end.
        if (q.m_nMaxX <= length) {
            q.m_nPageNo = n;
            return;
        }
        COnePage p;
        p.m_strName = q.m_strName;
        for (size_t i = 0; i < q.m_Curves.size();) {
            const auto& pts = q.m_Curves[i].m_pPoints;
            // A point exactly on the length still counts as within; a curve with one point beyond
            // it stays whole in q.
            if (std::all_of(pts.begin(), pts.end(), [&](Point pt) { return pt.x <= length; })) {
                p.m_Curves.emplace_back().CopyFrom(q.m_Curves[i]);
                q.m_Curves.erase(q.m_Curves.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        p.CalcBoundingBox();
        // Offset takes its argument off the coordinates: with length 4000 a line at 4500..5500
        // goes to 500..1500.
        for (CCurve& c : q.m_Curves)
            c.Offset(length, 0);
        if (!p.m_Curves.empty()) {
            p.m_nPageNo = n++;
            pages.insert(pages.end() - 1, std::move(p));
        }
    }
}

} // namespace

TEST_F(DocumentTest, SplitLastPageCutsIntoNumberedPieces)
{
    // Round one keeps 0..1000 and shifts the rest to 500..1500 and 5000..6000; round two keeps the
    // first of these, and the last line, now at 1000..2000, fits and stays as page 3.
    std::vector<COnePage> pages{Page({Line(0, 1000), Line(4500, 5500), Line(9000, 10000)})};
    SplitLastPage(pages, 4000);
    EXPECT_EQ(Describe(pages), "#1 k1:0,0 1000,0 | #2 k1:500,0 1500,0 | #3 k1:1000,0 2000,0");

    // A round that catches no curve makes no page: a single line longer than two lengths is one.
    pages = {Page({Line(0, 9000)})};
    // Two shifts by 4000 take 0..9000 to -4000..5000 and then to -8000..1000, which fits and is
    // still page 1.
    SplitLastPage(pages, 4000);
    EXPECT_EQ(Describe(pages), "#1 k1:-8000,0 1000,0");

    // One stray coordinate far out: two pages, not a million.
    pages = {Page({Line(0, 1000), Line(999'999'000, 1'000'000'000)})};
    // The far line needs 249999 shifts: 1000000000 - 249999 * 4000 = 4000, so its end lands just
    // on the length.
    SplitLastPage(pages, 4000);
    EXPECT_EQ(Describe(pages), "#1 k1:0,0 1000,0 | #2 k1:3000,0 4000,0");
}

TEST_F(DocumentTest, SplitLastPageMatchesTheRoundByRoundSplit)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coord(-3000, 30000);
    for (int round = 0; round < 200; ++round) {
        std::vector<COnePage> expected(2);
        expected[0].m_strName = "first";
        expected[1].m_strName = "last";
        for (int i = 0; i < 30; ++i) {
            CCurve& c = expected[1].m_Curves.emplace_back();
            c.m_nKind = i % 3 == 0 ? kKindFullCut : kKindPen;
            c.m_bSelected = i % 2;
            for (int k = 0; k < 1 + i % 4; ++k)
                c.m_pPoints.push_back({coord(rng), coord(rng)});
        }
        std::vector<COnePage> pages = expected;
        const int32_t length = 1000 + round * 37;
        SplitLastPage(pages, length);
        SplitStepByStep(expected, length);
        ASSERT_EQ(Describe(pages), Describe(expected)) << "length " << length;
        // The texts agreed, so both lists can be walked by the sizes of expected. Extents and
        // selection are compared apart.
        for (size_t p = 0; p < expected.size(); ++p) {
            EXPECT_EQ(pages[p].m_nMaxX, expected[p].m_nMaxX);
            EXPECT_EQ(pages[p].m_nMinY, expected[p].m_nMinY);
            for (size_t c = 0; c < expected[p].m_Curves.size(); ++c)
                EXPECT_EQ(pages[p].m_Curves[c].m_bSelected, expected[p].m_Curves[c].m_bSelected);
        }
    }
}

TEST_F(DocumentTest, ImportSplitsByPageLengthAboveOneHundredMillimetres)
{
    const std::string file =
        dir.Write("wide.plt", "IN;SP1;PU0,0;PD4041,0;PG;SP1;PU0,0;PD1000,0;PU5000,0;PD6000,0;PU9000,0;PD9500,0;");
    struct Case {
        int pageLength;
        size_t pages;
    };
    // At HP-GL's 40 units per millimetre, 101 mm is 4040 units. The last page's three lines then
    // fall into three pieces, which with the page before PG makes 4; that page is 4041 wide and
    // still stays whole.
    for (const Case c : {Case{0, 2}, Case{100, 2}, Case{101, 4}}) {
        settings.PLTFilePageLen = c.pageLength;
        // Imports add to the list, so the pages of the case before must go first.
        doc.DeleteAllPages();
        ASSERT_EQ(doc.ImportPltFile(file), 0);
        EXPECT_EQ(doc.Pages().size(), c.pages) << "page length " << c.pageLength;
    }
    // Only the part after the last page break is split, numbered from 1 again.
    EXPECT_EQ(doc.Pages()[0].m_nPageNo, 1);
    EXPECT_EQ(doc.Pages()[1].m_nPageNo, 1);
    EXPECT_EQ(doc.Pages()[3].m_nPageNo, 3);
}

TEST_F(DocumentTest, PreparePagesMovesToTheCornerAndDropsEmptyPages)
{
    // Three equal points draw nothing, so the curve goes and its page with it. The box, from
    // 5000,3000 to 9000,6000, ends up from 0,0 to 4000,3000.
    CCurve dot;
    dot.m_pPoints = {{7, 7}, {7, 7}, {7, 7}};
    CCurve box;
    box.m_pPoints = {{5000, 3000}, {9000, 3000}, {9000, 6000}};
    std::vector<COnePage> pages{Page({box}), Page({dot})};
    PreparePageList(pages, settings);
    ASSERT_EQ(pages.size(), 1u);
    const COnePage& page = pages[0];
    EXPECT_EQ(page.m_nMinX, 0);
    EXPECT_EQ(page.m_nMinY, 0);
    EXPECT_EQ(page.m_nMaxX, 4000);
    EXPECT_EQ(page.m_nMaxY, 3000);
    EXPECT_EQ(page.m_nPenMaxX, 4000);
    EXPECT_EQ(page.m_Curves[0].m_pPoints.front(), (Point{0, 0}));
}

TEST_F(DocumentTest, PageListOperationsIgnoreIndexesPastTheEnd)
{
    AddPage({Line(0, 10)}, "a");
    AddPage({Line(0, 10)}, "b");
    AddPage({Line(0, 10)}, "c");
    EXPECT_FALSE(doc.DeletePage(3));
    doc.ClearSelection(3);
    doc.ToggleCurveAt(3, ToolMaps::Same(ViewMap{}), {0, 0});
    doc.SelectInRect(3, ToolMaps::Same(ViewMap{}), {0, 0, 100, 100}, true);
    EXPECT_FALSE(doc.MoveToFront(3));
    EXPECT_FALSE(doc.EditPage(3, PageEdit::Reverse));
    EXPECT_TRUE(doc.MoveToFront(2));
    ASSERT_EQ(doc.Pages().size(), 3u);
    EXPECT_EQ(doc.Pages()[0].m_strName, "c");
    EXPECT_EQ(doc.Pages()[1].m_strName, "a");
    doc.DeletePage(1);
    EXPECT_EQ(doc.Pages()[1].m_strName, "b");
}

TEST_F(DocumentTest, ClickPrefersPenCurvesThenHalfThenFullCut)
{
    // The three lines lie on each other with the pen last, so taking the first hit in list order
    // would select the full cut.
    AddPage({Line(0, 1000, kKindFullCut), Line(0, 1000, kKindHalfCut), Line(0, 1000, kKindPen)});
    const ViewMap map{0.1, 0, 0, 400};
    const Point onLine = map.MapToScreen({500, 0});
    doc.ToggleCurveAt(0, ToolMaps::Same(map), onLine);
    EXPECT_EQ(doc.Pages()[0].m_Curves[2].m_bSelected, 1);
    EXPECT_EQ(doc.Pages()[0].m_Curves[0].m_bSelected + doc.Pages()[0].m_Curves[1].m_bSelected, 0);
    doc.ToggleCurveAt(0, ToolMaps::Same(map), onLine);
    EXPECT_EQ(doc.Pages()[0].m_Curves[2].m_bSelected, 0);
}

TEST_F(DocumentTest, RectangleCatchesInsideCurvesAndCrossingOnesWhenAsked)
{
    const ViewMap map{1.0, 0, 0, 1000};
    CCurve inside = Line(100, 200);
    CCurve crossing = Line(100, 900);
    CCurve shortCrossing;
    shortCrossing.m_pPoints = {{298, 0}, {302, 0}};
    // std::ref lets the loop change the three curves themselves; a plain braced list would hold
    // copies.
    for (CCurve& c : {std::ref(inside), std::ref(crossing), std::ref(shortCrossing)})
        for (Point& p : c.m_pPoints)
            p.y = 500;
    AddPage({inside, crossing, shortCrossing});
    // World (50..300, 400..600) on the screen.
    const Point a = map.MapToScreen({50, 600});
    const Point b = map.MapToScreen({300, 400});
    const ScreenRect rect{a.x, a.y, b.x, b.y};

    doc.SelectInRect(0, ToolMaps::Same(map), rect, false);
    EXPECT_EQ(doc.Pages()[0].m_Curves[0].m_bSelected, 1);
    EXPECT_EQ(doc.Pages()[0].m_Curves[1].m_bSelected, 0);
    doc.SelectInRect(0, ToolMaps::Same(map), rect, true);
    EXPECT_EQ(doc.Pages()[0].m_Curves[1].m_bSelected, 1);
    EXPECT_EQ(doc.Pages()[0].m_Curves[2].m_bSelected, 0) << "segments under 5 units are not tested";
}

// In the placement view each tool's curves are drawn moved by their own shift, and are hit where
// they are drawn: the full cut 300 units to the right, the pen 300 units up.
TEST_F(DocumentTest, EachToolIsHitWhereItsMapDrawsIt)
{
    AddPage({Line(0, 1000, kKindFullCut), Line(0, 1000, kKindPen)});
    const ViewMap map{0.1, 0, 0, 400};
    const ToolMaps maps{map.Shifted({0, 300}), map, map.Shifted({300, 0})};
    // The full cut runs 0..1000 but is drawn at 300..1300, so a click at 1200 can hit it only
    // through its own map.
    doc.ToggleCurveAt(0, maps, map.MapToScreen({1200, 0}));
    EXPECT_EQ(doc.Pages()[0].m_Curves[0].m_bSelected, 1);
    doc.ToggleCurveAt(0, maps, map.MapToScreen({500, 300}));
    EXPECT_EQ(doc.Pages()[0].m_Curves[1].m_bSelected, 1);

    // Both clicks left their curve selected, which would hide what the rectangle does.
    doc.ClearSelection(0);
    // A rectangle over world x 1100..1400 around y 0 holds the full cut's drawn end and crosses
    // it; the pen, drawn at y 300, is nowhere near.
    const Point a = map.MapToScreen({1100, 50});
    const Point b = map.MapToScreen({1400, -50});
    doc.SelectInRect(0, maps, ScreenRect{a.x, a.y, b.x, b.y}, true);
    EXPECT_EQ(doc.Pages()[0].m_Curves[0].m_bSelected, 1);
    EXPECT_EQ(doc.Pages()[0].m_Curves[1].m_bSelected, 0);
}

TEST_F(DocumentTest, ADamagedArchiveLeavesTheListAsItWas)
{
    AddPage({Line(0, 10)}, "kept");
    // The length is given because the bytes contain a zero, at which a string made from the
    // literal alone would end.
    const Result result = doc.OpenArchive(dir.Write("bad.arc", std::string("\x01\x00\xff\xff", 4)));
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.message.empty());
    ASSERT_EQ(doc.Pages().size(), 1u);
    EXPECT_EQ(doc.Pages()[0].m_strName, "kept");
}
