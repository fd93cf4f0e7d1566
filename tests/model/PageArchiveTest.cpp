/*
 * Feeds page archives, sound and damaged, to ReadPageArchive and ReadPageArchiveFile and compares
 * the resulting page list field by field. The bytes come from ArchiveWriter, whose layout is
 * itself held to a hand-written hex dump, or from small builders that leave one slot open for a
 * wrong tag, count or length. Most reads run under an allocation budget kept in globals that the
 * replaced operator new consults, so the budget must be armed just around the read. Failure tests
 * start from a held list and demand it back unchanged.
 */
#include "model/PageArchive.h"

#include "base/Files.h"

#include "ArchiveWriter.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::ArchiveWriter;
using vantrel::test::WritePageArchive;

// Every allocation of this program passes here, so that a read can be held to a budget: a count
// that escaped its check then fails the test at once instead of exhausting the machine. The
// budget runs out once, as memory that runs out for one large request; what comes after it (the
// message of the failure) is allocated as usual.
namespace {

// Plain globals without a lock: the scheme relies on one thread allocating while a budget is
// armed. Unarmed, operator new ignores the other two.
bool g_budgetArmed = false;
size_t g_budgetLeft = 0;
size_t g_budgetUsed = 0;

} // namespace

void* operator new(size_t n)
{
    if (g_budgetArmed) {
        // Comparing before subtracting keeps the unsigned remainder from wrapping. A request equal
        // to what is left still passes; one byte more throws.
        if (n > g_budgetLeft) {
            g_budgetArmed = false;
            throw std::bad_alloc();
        }
        g_budgetLeft -= n;
        g_budgetUsed += n;
    }
    // malloc may return null for zero bytes, while operator new must return a usable pointer, so a
    // request for 0 asks for 1.
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

// The replacement new above takes its memory from malloc, so free is the right partner.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}

// The sized form has to be replaced together with the plain one, since the compiler may call
// either for the same block. Neither gives bytes back to the budget.
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// What a read may allocate in all, counting every reallocation: a few times the bytes it reads.
constexpr size_t kBudgetPerFileByte = 16;
// The fixed part covers what does not grow with the input, such as error messages and the first
// small buffers: a file of 2 bytes may allocate 65536 + 32 = 65568 bytes.
constexpr size_t kBudgetFixed = 64 * 1024;

// Arms the budget for the length of a scope. Scopes must not nest: an inner one overwrites the
// outer remainder, and its end disarms both.
class AllocationBudget {
public:
    explicit AllocationBudget(size_t bytes)
    {
        g_budgetLeft = bytes;
        g_budgetUsed = 0;
        g_budgetArmed = true;
    }
    // Runs on an exception too, so the allocations of later checks and tests are never charged to
    // a budget left armed. After an exhausted budget the flag is already false.
    ~AllocationBudget() { g_budgetArmed = false; }
    AllocationBudget(const AllocationBudget&) = delete;
    AllocationBudget& operator=(const AllocationBudget&) = delete;
};

// The budget lives only until the return, so the comparisons a test makes afterwards are free. The
// input is already allocated when it is armed and costs nothing either.
Result ReadWithinBudget(const std::vector<uint8_t>& bytes, std::vector<COnePage>& pages)
{
    AllocationBudget budget(kBudgetFixed + kBudgetPerFileByte * bytes.size());
    return ReadPageArchive(bytes, pages);
}

using Points = std::vector<Point>;

CCurve MakeCurve(int kind, Points points)
{
    CCurve c;
    c.m_nKind = kind;
    // The points must be in place before CalcBoundingBox runs. Selection, direction and length
    // keep their defaults, which the round-trip test depends on.
    c.m_pPoints = std::move(points);
    c.CalcBoundingBox();
    return c;
}

void ExpectSamePages(const std::vector<COnePage>& actual, const std::vector<COnePage>& expected)
{
    // The sizes are asserted because the loop indexes both lists by the expected size. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const COnePage& a = actual[i];
        const COnePage& e = expected[i];
        SCOPED_TRACE("page " + std::to_string(i));
        EXPECT_EQ(a.m_strName, e.m_strName);
        EXPECT_EQ(a.m_nPageNo, e.m_nPageNo);
        EXPECT_EQ(a.m_nCopies, e.m_nCopies);
        // Gathering the numbers in a vector makes one failure print them all side by side. Both
        // vectors must list the fields in the same order.
        EXPECT_EQ((std::vector<int32_t>{a.m_nMaxX, a.m_nMinX, a.m_nMaxY, a.m_nMinY, a.m_nPenMaxX, a.m_nPenMaxY,
                                        a.m_nCutMaxX, a.m_nCutMaxY}),
                  (std::vector<int32_t>{e.m_nMaxX, e.m_nMinX, e.m_nMaxY, e.m_nMinY, e.m_nPenMaxX, e.m_nPenMaxY,
                                        e.m_nCutMaxX, e.m_nCutMaxY}));
        ASSERT_EQ(a.m_Curves.size(), e.m_Curves.size());
        for (size_t k = 0; k < e.m_Curves.size(); ++k) {
            const CCurve& ac = a.m_Curves[k];
            const CCurve& ec = e.m_Curves[k];
            SCOPED_TRACE("curve " + std::to_string(k));
            EXPECT_EQ(ac.m_pPoints, ec.m_pPoints);
            EXPECT_EQ((std::vector<int32_t>{ac.m_nKind, ac.m_bSelected, ac.m_nMinX, ac.m_nMaxX, ac.m_nMinY,
                                            ac.m_nMaxY, ac.m_nDirection}),
                      (std::vector<int32_t>{ec.m_nKind, ec.m_bSelected, ec.m_nMinX, ec.m_nMaxX, ec.m_nMinY,
                                            ec.m_nMaxY, ec.m_nDirection}));
            EXPECT_EQ(ac.m_dLength, ec.m_dLength);
        }
    }
}

// What a caller holds before a read; a failed read must leave it exactly so.
std::vector<COnePage> HeldPages()
{
    // Four copies and a selected curve are values that a read does not produce, so a failed read
    // that cleared, replaced or partly reset the list shows up in the comparison.
    COnePage page;
    page.m_strName = "held.plt";
    page.m_nCopies = 4;
    page.m_Curves.push_back(MakeCurve(kKindFullCut, {{1, 2}, {3, 4}}));
    page.m_Curves[0].m_bSelected = 1;
    return {page};
}

// A small archive: two pages and three curves, so that both classes are introduced and then
// referred to.
std::vector<COnePage> SmallList()
{
    COnePage first;
    first.m_strName = "first.plt";
    first.m_nPageNo = 1;
    first.m_Curves.push_back(MakeCurve(kKindFullCut, {{0, 0}, {400, 0}, {400, 300}}));
    first.m_Curves.push_back(MakeCurve(kKindPen, {{-5, 7}}));
    first.CalcBoundingBox();
    first.CalcToolExtents();
    // This page keeps an empty name, so the archive also holds a string of length zero.
    COnePage second;
    second.m_nPageNo = 2;
    // The two ends of the int32_t range show that coordinates pass through all four bytes with
    // their sign. The minimum is written as a subtraction because the literal 2147483648 does not
    // fit an int.
    second.m_Curves.push_back(MakeCurve(kKindHalfCut, {{2147483647, -2147483647 - 1}, {0, 0}}));
    second.CalcBoundingBox();
    return {first, second};
}

std::vector<uint8_t> FromHex(std::string_view hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        // Takes two digits at a time, so spaces may stand only between whole pairs. Adjacent
        // literals join without a gap, and "FDFF" gives 0xFD, 0xFF.
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

} // namespace

TEST(PageArchive, WriterLaysOutObjectsLikeTheFramework)
{
    // Each of the eight extents gets its own value from 1 to 8, so two fields swapped in the
    // layout cannot cancel out.
    COnePage first;
    first.m_nCutMaxX = 1, first.m_nCutMaxY = 2, first.m_nPenMaxX = 3, first.m_nPenMaxY = 4;
    first.m_nMaxX = 5, first.m_nMinX = 6, first.m_nMaxY = 7, first.m_nMinY = 8;
    first.m_strName = "a.plt";
    first.m_nPageNo = 1;
    first.m_Curves.push_back(MakeCurve(kKindFullCut, {{1, 2}, {-3, 4}}));
    // These replace the box that MakeCurve computed. The points alone would give a smallest x of
    // -3, so getting -1 back shows that the stored box is taken over and not computed again.
    first.m_Curves[0].m_nMaxX = 10, first.m_Curves[0].m_nMaxY = 20;
    first.m_Curves[0].m_nMinX = -1, first.m_Curves[0].m_nMinY = -2;
    COnePage second;
    second.m_nPageNo = 2;
    second.m_Curves.push_back(MakeCurve(kKindPen, {{5, 6}}));
    second.m_Curves[0].m_nMaxX = second.m_Curves[0].m_nMaxY = 0;
    second.m_Curves[0].m_nMinX = second.m_Curves[0].m_nMinY = 0;

    // Numbers are little-endian. FFFF introduces a class with schema, name length and name; a
    // later object of that class has only the class number with the top bit set, so 0180 is
    // 0x8001, class 1. Classes and objects share one numbering, which is why the second class is 3
    // and not 2.
    const auto expected = FromHex(
        "0200"
        "FFFF 0100 0800 434F6E6550616765"                                   // COnePage, numbers 1 and 2
        "01000000 02000000 03000000 04000000 05000000 06000000 07000000 08000000"
        "05 612E706C74 01000000 0100"
        "FFFF 0100 0600 434375727665"                                       // CCurve, numbers 3 and 4
        "04 51564F52 04000000 0A000000 14000000 FFFFFFFF FEFFFFFF"
        "0200 01000000 02000000 FDFFFFFF 04000000"
        "0180"                                                              // class 1, number 5
        "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
        "00 02000000 0100"
        "0380"                                                              // class 3, number 6
        "04 51564F52 01000000 00000000 00000000 00000000 00000000"
        "0100 05000000 06000000");
    const std::vector<COnePage> pages = {first, second};
    EXPECT_EQ(WritePageArchive(pages), expected);

    std::vector<COnePage> read;
    // Reads the hand-written bytes and not the writer's output, so writer and reader are each held
    // to the dump and cannot agree on a shared mistake.
    ASSERT_TRUE(ReadWithinBudget(expected, read).ok());
    ExpectSamePages(read, pages);
}

TEST(PageArchive, ReadsBackFieldForFieldWithOneCopyAndNothingSelected)
{
    std::vector<COnePage> stored = SmallList();
    for (COnePage& page : stored) {
        // Copies, selection, direction and length have no slot in the archive. They are set here
        // to show that they do not come back: the expected list is a fresh SmallList with the
        // defaults.
        page.m_nCopies = 3;
        for (CCurve& curve : page.m_Curves) {
            curve.m_bSelected = 1;
            curve.CalcDirection();
            curve.CalcLength();
        }
    }
    const auto bytes = WritePageArchive(stored);

    std::vector<COnePage> expected = SmallList();
    // Starting from a held page shows that a successful read replaces the list and does not append
    // to it.
    std::vector<COnePage> pages = HeldPages();
    const Result result = ReadWithinBudget(bytes, pages);
    ASSERT_TRUE(result.ok()) << result.message;
    ExpectSamePages(pages, expected);
}

TEST(PageArchive, NamesInTheAnsiCodePageComeBackAsUtf8)
{
    struct Case {
        std::string stored;
        std::string read;
    };
    const Case cases[] = {
        {"\xB2\xE2\xCA\xD4.plt", "\xE6\xB5\x8B\xE8\xAF\x95.plt"}, // GBK "测试"
        {"\xE6\xB5\x8B\xE8\xAF\x95.plt", "\xE6\xB5\x8B\xE8\xAF\x95.plt"},
        {"plain.plt", "plain.plt"},
        {"bad\xFF.plt", "bad\xEF\xBF\xBD.plt"},
    };
    for (const Case& tc : cases) {
        COnePage page;
        // The writer stores the bytes of the name as given, so the conversion under test happens
        // on reading.
        page.m_strName = tc.stored;
        std::vector<COnePage> pages;
        ASSERT_TRUE(ReadPageArchive(WritePageArchive({page}), pages).ok());
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].m_strName, tc.read);
    }
}

TEST(PageArchive, StringLengthsCrossEveryPrefixForm)
{
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
    };
    // One byte serves up to 254; 0xFF leads to a 16-bit length up to 65533; 0xFF FFFF leads to 32
    // bits. 65534 already needs the longest form because 0xFFFE in the 16-bit place marks a
    // wide-character string. 70000 is 0x11170, stored as 70 11 01 00.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& tc : cases) {
        ArchiveWriter prefix;
        prefix.String(std::string(tc.length, 'n'));
        // Compares only as many bytes as the expected prefix has; the text behind it is ignored.
        EXPECT_TRUE(std::equal(tc.prefix.begin(), tc.prefix.end(), prefix.Data().begin())) << tc.length;

        COnePage page;
        page.m_strName = std::string(tc.length, 'n');
        std::vector<COnePage> pages;
        const Result result = ReadWithinBudget(WritePageArchive({page}), pages);
        ASSERT_TRUE(result.ok()) << tc.length << ": " << result.message;
        EXPECT_EQ(pages[0].m_strName.size(), tc.length);
    }
}

TEST(PageArchive, LargeListsUseTheCountAndNumberEscapes)
{
    // 70000 pages need the 32-bit count; the class CCurve, introduced after them, takes a number
    // above 32767, so the later curves refer to it through the 32-bit tag.
    constexpr size_t kPages = 70000;
    std::vector<COnePage> stored(kPages);
    for (size_t i = 0; i < kPages; ++i)
        stored[i].m_nPageNo = static_cast<int>(i);
    // 70000 points are also too many for a 16-bit count, so the point list needs the escape as
    // well.
    Points many;
    for (int32_t i = 0; i < 70000; ++i)
        many.push_back({i, -i});
    // Only the last page has curves, so every page number is given out before CCurve gets its own.
    // The first curve introduces the class, the next two refer to it.
    stored.back().m_Curves.push_back(MakeCurve(kKindFullCut, many));
    stored.back().m_Curves.push_back(MakeCurve(kKindPen, {{1, 1}, {2, 2}}));
    stored.back().m_Curves.push_back(MakeCurve(kKindHalfCut, {{3, 3}}));
    const auto bytes = WritePageArchive(stored);

    const uint32_t curveClass = 1 + kPages + 1; // COnePage is 1, each page takes one number
    // The class number is 70002, or 0x11172. The escape 0x7FFF is followed by that number with bit
    // 31 set, 0x80011172, hence the bytes 72 11 01 80. Without this search, the test could pass on
    // a file that never uses the long tag.
    const uint8_t escapedTag[] = {0xFF, 0x7F, static_cast<uint8_t>(curveClass), static_cast<uint8_t>(curveClass >> 8),
                                  static_cast<uint8_t>(curveClass >> 16), 0x80};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(escapedTag), std::end(escapedTag)), bytes.end());

    std::vector<COnePage> pages;
    const Result result = ReadWithinBudget(bytes, pages);
    ASSERT_TRUE(result.ok()) << result.message;
    ExpectSamePages(pages, stored);
}

TEST(PageArchive, ArchiveCutAtAnyByteFailsAndKeepsTheHeldPages)
{
    const auto bytes = WritePageArchive(SmallList());
    for (size_t length = 0; length < bytes.size(); ++length) {
        // A copy of exactly this length, so the bytes behind the cut are gone and the budget
        // shrinks with the file. The loop stops one short of the full size, which would read well.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        std::vector<COnePage> pages = HeldPages();
        const Result result = ReadWithinBudget(cut, pages);
        ASSERT_FALSE(result.ok()) << "cut at " << length;
        EXPECT_NE(result.message.find("at byte"), std::string::npos) << result.message;
        ExpectSamePages(pages, HeldPages());
    }
}

namespace {

// Writes all of a page up to its curve count. The count is only announced: the caller must append
// the curves, or leave them out on purpose.
void PageFields(ArchiveWriter& w, uint32_t curveCount)
{
    for (int i = 0; i < 8; ++i)
        w.I32(i);
    w.String("p.plt");
    w.I32(1);
    w.Count(curveCount);
}

void CurveFields(ArchiveWriter& w, uint32_t pointCount)
{
    w.String("QVOR");
    // The first number is the kind and needs a valid value; the four box fields simply repeat it.
    // As in PageFields, the points are left to the caller.
    for (int i = 0; i < 5; ++i)
        w.I32(kKindFullCut);
    w.Count(pointCount);
}

// One page whose single curve begins with the tag that `tag` writes.
std::vector<uint8_t> CurveSlot(const std::function<void(ArchiveWriter&)>& tag)
{
    ArchiveWriter w;
    w.Count(1);
    w.ObjectTag("COnePage");
    PageFields(w, 1);
    tag(w);
    // What follows the tag is a complete curve with one point at 0, 0, so a failure can only come
    // from the tag.
    CurveFields(w, 1);
    w.I32(0);
    w.I32(0);
    return w.Data();
}

// One page with one curve that announces `announced` points and holds `held`.
std::vector<uint8_t> PointCount(uint32_t announced, int held)
{
    ArchiveWriter w;
    w.Count(1);
    w.ObjectTag("COnePage");
    PageFields(w, 1);
    w.ObjectTag("CCurve");
    CurveFields(w, announced);
    // A point is two 32-bit numbers, hence twice `held` values of 8 bytes per point.
    for (int i = 0; i < 2 * held; ++i)
        w.I32(i);
    return w.Data();
}

// One page whose name begins with the length prefix that `prefix` writes.
std::vector<uint8_t> NamePrefix(const std::function<void(ArchiveWriter&)>& prefix)
{
    ArchiveWriter w;
    w.Count(1);
    w.ObjectTag("COnePage");
    for (int i = 0; i < 8; ++i)
        w.I32(0);
    prefix(w);
    // These 19 bytes are all that follows the prefix, so a greater length runs past the end.
    w.Raw("name and more bytes");
    return w.Data();
}

std::vector<uint8_t> PageSlot(const std::function<void(ArchiveWriter&)>& tag)
{
    ArchiveWriter w;
    w.Count(1);
    tag(w);
    PageFields(w, 0);
    return w.Data();
}

// A sound first page, then the second page's slot.
std::vector<uint8_t> SecondPageSlot(const std::function<void(ArchiveWriter&)>& tag)
{
    ArchiveWriter w;
    w.Count(2);
    // This page uses up number 1 for its class and 2 for itself, which the cases with tags 2 and
    // 0x8002 build on.
    w.Page(COnePage());
    tag(w);
    PageFields(w, 0);
    return w.Data();
}

} // namespace

TEST(PageArchive, DamagedArchivesFailClearlyWithinTheFileSize)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // The inner lambda captures by value because it runs after this call has returned and its
    // parameter is gone.
    const auto longTag = [](uint32_t number) {
        return [number](ArchiveWriter& w) {
            w.U16(0x7FFF);
            w.U32(number);
        };
    };
    const auto tag = [](uint16_t value) { return [value](ArchiveWriter& w) { w.U16(value); }; };
    const auto newClass = [](const char* name, uint16_t schema) {
        return [name, schema](ArchiveWriter& w) { w.ObjectTag(name, schema); };
    };
    // Two bytes follow a count of 4294967295, so the count has to be checked against what is left
    // before room is made for it.
    ArchiveWriter hugePageCount;
    hugePageCount.Count(0xFFFFFFFF);
    hugePageCount.U16(0x8001);
    ArchiveWriter hugeCurveCount;
    hugeCurveCount.Count(1);
    hugeCurveCount.ObjectTag("COnePage");
    PageFields(hugeCurveCount, 0xFFFFFFFF);
    ArchiveWriter hugeClassName;
    hugeClassName.Count(1);
    hugeClassName.U16(0xFFFF);
    hugeClassName.U16(1);
    // Announces a class name of 65535 bytes where 72 follow: the real name and 64 zeros.
    hugeClassName.U16(0xFFFF);
    hugeClassName.Raw("COnePage");
    hugeClassName.Raw(std::string(64, '\0'));

    // In a tag, 0 is a null object, a set top bit names a class, and other small values name an
    // earlier object. 0x8002 fails because number 2 is a page and not a class. The count of 65534
    // with 65533 points held is the closest miss, short by a single point of 8 bytes.
    const std::vector<Case> cases = {
        {"page of another class", PageSlot(newClass("CPage", 1)), "where COnePage"},
        {"curve in a page's place", PageSlot(newClass("CCurve", 1)), "where COnePage"},
        {"new class in a curve's place", CurveSlot(newClass("CCurve2", 1)), "where CCurve"},
        {"page class in a curve's place", CurveSlot(newClass("COnePage", 1)), "where CCurve"},
        {"page schema 2", PageSlot(newClass("COnePage", 2)), "schema"},
        {"curve schema 0", CurveSlot(newClass("CCurve", 0)), "schema"},
        {"null page", PageSlot(tag(0)), "empty object"},
        {"null curve", CurveSlot(tag(0)), "empty object"},
        {"reference to the first page", SecondPageSlot(tag(2)), "reference to object 2"},
        {"long reference to the first page", SecondPageSlot(longTag(2)), "reference to object 2"},
        {"class never introduced", PageSlot(tag(0x8005)), "never introduced"},
        {"long class never introduced", PageSlot(longTag(0x80000009)), "never introduced"},
        {"class number of an object", SecondPageSlot(tag(0x8002)), "never introduced"},
        {"page count 2^32-1", hugePageCount.Data(), "more than"},
        {"curve count 2^32-1", hugeCurveCount.Data(), "more than"},
        {"point count 2^32-1", PointCount(0xFFFFFFFF, 1), "more than"},
        {"point count 65534", PointCount(65534, 65533), "more than"},
        {"name length 2^32-1",
         NamePrefix([](ArchiveWriter& w) {
             w.U8(0xFF);
             w.U16(0xFFFF);
             w.U32(0xFFFFFFFF);
         }),
         "runs past the end"},
        {"wide-character name",
         NamePrefix([](ArchiveWriter& w) {
             w.U8(0xFF);
             w.U16(0xFFFE);
         }),
         "wide-character"},
        {"class name length 65535", hugeClassName.Data(), "class name"},
    };
    for (const Case& tc : cases) {
        std::vector<COnePage> pages = HeldPages();
        const Result result = ReadWithinBudget(tc.bytes, pages);
        EXPECT_FALSE(result.ok()) << tc.what;
        // Matching part of the message ties each failure to its intended cause; a case refused for
        // some other reason fails here.
        EXPECT_NE(result.message.find(tc.error), std::string::npos) << tc.what << ": " << result.message;
        ExpectSamePages(pages, HeldPages());
    }
}

TEST(PageArchive, AClassIntroducedAgainKeepsBothNumbers)
{
    ArchiveWriter w;
    w.Count(4);
    const uint16_t tags[] = {0xFFFF, 0xFFFF, 0x8001, 0x8003}; // classes 1 and 3, then both referred to
    for (const uint16_t tag : tags) {
        w.U16(tag);
        // Written by hand because WritePageArchive introduces a class once and then refers to it.
        // The second introduction takes number 3, as the first page holds 2. Only this tag is
        // followed by schema, name length and name.
        if (tag == 0xFFFF) {
            w.U16(1);
            w.U16(8);
            w.Raw("COnePage");
        }
        PageFields(w, 0);
    }
    std::vector<COnePage> pages;
    const Result result = ReadWithinBudget(w.Data(), pages);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(pages.size(), 4u);
}

// What a file chosen with Ctrl+O may be: only a sound archive within the size cap replaces the
// list, an archive of no pages included; anything else is refused with the file named, and
// nothing is read from what is too large, a FIFO or a folder.
TEST(PageArchive, FilesOfEverySizeAndKind)
{
    const vantrel::test::TempDir dir;
    const auto sound = WritePageArchive(SmallList());
    // The size is passed along because the archive contains zero bytes, at which a plain C string
    // would end.
    const auto text = [](const std::vector<uint8_t>& bytes) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    const auto sparse = [&](const char* name, off_t size) {
        const std::string path = dir.Write(name, "");
        // truncate extends the file without writing data, so on a file system with sparse files
        // even 100 GB takes almost no space. A failure gives an empty path, and the case is
        // skipped.
        return ::truncate(path.c_str(), size) == 0 ? path : std::string();
    };
    ASSERT_EQ(::mkfifo((dir.Path() / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() / "folder");
    struct Case {
        const char* name;
        std::string path; // empty: the file system cannot hold it, skipped
        int code;
        const char* says;
        std::vector<COnePage> read;
    };
    // Two zero bytes are a page count of 0 and thus a whole archive. In 4096 zeros the same count
    // takes 2 bytes and leaves the 4094 of the message. The cap is 268435456 bytes, and the file
    // above it is larger by exactly one.
    const Case cases[] = {
        {"sound", dir.Write("sound.arc", text(sound)), kOk, "", SmallList()},
        {"no pages", dir.Write("empty.arc", std::string(2, '\0')), kOk, "", {}},
        {"a byte after the last page", dir.Write("trailing.arc", text(sound) + "x"), kFailed,
         "1 bytes after the last page", {}},
        {"zeros", dir.Write("zeros.arc", std::string(4096, '\0')), kFailed, "4094 bytes after the last page", {}},
        {"one byte over the cap", sparse("big.arc", static_cast<off_t>(kMaxArchiveBytes) + 1), kFileRefused,
         "268435457 bytes, more than the 268435456", {}},
        {"100 GB", sparse("huge.arc", off_t{100} << 30), kFileRefused, "107374182400 bytes", {}},
        {"missing", (dir.Path() / "missing.arc").string(), kFileMissing, "No such file", {}},
        {"FIFO", (dir.Path() / "fifo").string(), kFileRefused, "a FIFO", {}},
        {"folder", (dir.Path() / "folder").string(), kFileRefused, "a folder", {}},
    };
    ::alarm(20); // a FIFO that blocked would hang the test; it ends instead
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path.empty())
            continue;
        std::vector<COnePage> pages = HeldPages();
        const Result result = ReadPageArchiveFile(c.path, pages);
        EXPECT_EQ(result.code, c.code) << result.message;
        if (result.ok()) {
            // For the archive without pages the expected list is empty, so the held page must be
            // gone.
            ExpectSamePages(pages, c.read);
        } else {
            EXPECT_NE(result.message.find(c.path), std::string::npos) << result.message;
            EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
            ExpectSamePages(pages, HeldPages());
        }
    }
    ::alarm(0);
}

// Memory that runs out part way is reported like damage, and the held list stays.
TEST(PageArchive, RunningOutOfMemoryIsAFailure)
{
    const auto bytes = WritePageArchive(SmallList());
    std::vector<COnePage> pages = HeldPages();
    Result result;
    {
        // Room for one page object, while a list of two needs more however the vector grows, so
        // the read must run out. The block ends before the checks, whose own allocations then do
        // not count.
        AllocationBudget budget(sizeof(COnePage));
        result = ReadPageArchive(bytes, pages);
    }
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.message.find("not enough memory"), std::string::npos) << result.message;
    ExpectSamePages(pages, HeldPages());
}
