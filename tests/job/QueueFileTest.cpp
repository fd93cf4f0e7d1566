// The saved page queue: its file read back as written, damage refused whole, and the store that
// writes it, holds its lock and removes claimed files only once they are no longer needed.
#include "job/QueueFile.h"
#include "job/QueueStore.h"

#include "TestFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

// The name, the mark and the claim are the parameters because these are what the sample pages
// vary. The curves are the same for every page, one of two points and one of three, and
// ExpectSamePage tells them apart by that count.
COnePage Page(const std::string& name, int copies, PageResult mark, ClaimedFile claim)
{
    COnePage page;
    page.m_strName = name;
    page.m_nPageNo = 3;
    page.m_nCopies = copies;
    page.m_queue.mark = std::move(mark);
    page.m_queue.claim = std::move(claim);
    CCurve& pen = page.m_Curves.emplace_back();
    // A negative coordinate and the largest 32-bit value must both survive the file, so a format
    // that lost the sign or narrowed the number would fail here.
    pen.m_pPoints = {{-5, 7}, {100, INT32_MAX}};
    CCurve& cut = page.m_Curves.emplace_back();
    cut.m_nKind = kKindFullCut;
    cut.m_pPoints = {{1, 2}, {3, 4}, {5, -6}};
    // The box and the tool extents are worked out before the page is written, because
    // ExpectSamePage compares them with what was read. They come from the points, so both calls
    // must follow the last change to the curves.
    page.CalcBoundingBox();
    page.CalcToolExtents();
    return page;
}

std::vector<COnePage> SamplePages()
{
    const ClaimedFile a{"/data/", "0001-a.plt"};
    std::vector<COnePage> pages = {Page("a.plt", 2, {}, a),
                                   Page("图.plt", 1, {PageOutcome::Failed, -2, "发送命令失败,错误码 -2"}, a),
                                   Page("test", 0, {PageOutcome::Working, 0, {}}, {})};
    pages[0].m_source = pages[1].m_source = {"/data/.claimed-1/0001-a.plt", std::string(64, 'a'), "a.plt"};
    pages[2].m_source = {"/home/op/test.plt", std::string(64, 'b'), {}};
    pages[1].m_queue.stop = StopPoint{.place = {3, {2, -1}},
                                      .points = 5,
                                      .digest = 0x8877665544332211,
                                      .start = {-40, 1 << 30},
                                      .startedMs = 1700000000123,
                                      .continuesMs = 1699999999000,
                                      .permille = 412,
                                      .carried = {0.0, 1.5, 1e9, 7.25}};
    return pages;
}

// A queue as saved before pages kept their stop point (version 2) or their source (version 1):
// one claimed file and one page of it without curves.
std::string OldQueue(uint32_t version)
{
    std::string bytes("VTQUEUE\x1A", 8);
    const auto u32 = [&bytes](uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>(v >> shift & 0xFF);
    };
    const auto string = [&](std::string_view s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes += s;
    };
    u32(version);
    u32(1); // claimed files
    string("/data/");
    string("0001-a.plt");
    u32(1); // pages
    string("a.plt");
    u32(3);        // page number
    u32(2);        // copies
    bytes += '\0'; // not started
    u32(0);        // code
    string("");    // text
    u32(1);        // the claimed file
    if (version == 2) {
        string("/data/.claimed-1/0001-a.plt");
        string("");
        string("a.plt");
    }
    for (int i = 0; i < 9; ++i)
        u32(0); // box, no curves
    return bytes;
}

// The file with its checksum made right for what it holds now.
std::string Sealed(std::string bytes)
{
    const auto* body = reinterpret_cast<const Bytef*>(bytes.data() + 16);
    const uint32_t checksum = static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), body, bytes.size() - 16));
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(12 + i)] = static_cast<char>(checksum >> (8 * i) & 0xFF);
    return bytes;
}

// The span only views the string, which must outlive it. A temporary passed within a ReadQueue
// call lasts until that call has returned.
std::span<const uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void ExpectSamePage(const COnePage& read, const COnePage& written)
{
    EXPECT_EQ(read.m_strName, written.m_strName);
    EXPECT_EQ(read.m_nPageNo, written.m_nPageNo);
    EXPECT_EQ(read.m_nCopies, written.m_nCopies);
    EXPECT_EQ(read.m_queue.mark, written.m_queue.mark);
    EXPECT_EQ(read.m_queue.claim, written.m_queue.claim);
    EXPECT_EQ(read.m_queue.stop, written.m_queue.stop);
    EXPECT_EQ(std::tie(read.m_source.path, read.m_source.hash, read.m_source.dropName),
              std::tie(written.m_source.path, written.m_source.hash, written.m_source.dropName));
    EXPECT_EQ(std::tie(read.m_nMinX, read.m_nMaxX, read.m_nMinY, read.m_nMaxY, read.m_nCutMaxX, read.m_nPenMaxY),
              std::tie(written.m_nMinX, written.m_nMaxX, written.m_nMinY, written.m_nMaxY, written.m_nCutMaxX,
                       written.m_nPenMaxY));
    ASSERT_EQ(read.m_Curves.size(), written.m_Curves.size());
    for (size_t i = 0; i < read.m_Curves.size(); ++i) {
        EXPECT_EQ(read.m_Curves[i].m_nKind, written.m_Curves[i].m_nKind);
        EXPECT_EQ(read.m_Curves[i].m_pPoints, written.m_Curves[i].m_pPoints);
        EXPECT_EQ(read.m_Curves[i].m_nMaxY, written.m_Curves[i].m_pPoints.size() == 2 ? INT32_MAX : 4);
    }
}

} // namespace

// What is written reads back whole, each page with its source and stop point; a queue saved
// before pages kept them is read with them empty.
TEST(QueueFile, ReadsBackWhatWasWritten)
{
    const std::vector<COnePage> pages = SamplePages();
    const ClaimedFile a = pages[0].m_queue.claim;
    const ClaimedFile done{"/data/", "0002-b.plt"};
    COnePage withoutSource;
    withoutSource.m_strName = "a.plt";
    withoutSource.m_nPageNo = 3;
    withoutSource.m_nCopies = 2;
    withoutSource.m_queue.claim = a;
    COnePage withoutStop = withoutSource;
    withoutStop.m_source = {"/data/.claimed-1/0001-a.plt", "", "a.plt"};
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<COnePage> pages;
        std::vector<ClaimedFile> claims;
    };
    for (const Case& c : {Case{"pages and a released file", WriteQueue(pages, {done}), pages, {a, done}},
                          Case{"version 2", OldQueue(2), {withoutStop}, {a}},
                          Case{"version 1", OldQueue(1), {withoutSource}, {a}},
                          Case{"an empty queue", WriteQueue(std::vector<COnePage>{}, {}), {}, {}}}) {
        SCOPED_TRACE(c.what);
        SavedQueue queue;
        const QueueReadResult read = ReadQueue(Bytes(c.bytes), queue);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(queue.claims, c.claims);
        ASSERT_EQ(queue.pages.size(), c.pages.size());
        for (size_t i = 0; i < c.pages.size(); ++i)
            ExpectSamePage(queue.pages[i], c.pages[i]);
    }
}

// Every cut short of the whole file, every byte changed and every kind of damage is refused, and
// nothing of it kept.
TEST(QueueFile, DamageIsRefusedWhole)
{
    const std::string whole = WriteQueue(SamplePages(), {});
    SavedQueue queue;
    for (size_t n = 0; n < whole.size(); ++n) {
        const QueueReadResult result = ReadQueue(Bytes(whole.substr(0, n)), queue);
        ASSERT_FALSE(result.ok) << n;
        EXPECT_TRUE(queue.pages.empty() && queue.claims.empty());
    }
    for (size_t at = 0; at < whole.size(); ++at)
        for (const char flip : {'\x01', '\x80'}) {
            std::string copy = whole;
            copy[at] = static_cast<char>(copy[at] ^ flip);
            const QueueReadResult result = ReadQueue(Bytes(copy), queue);
            ASSERT_FALSE(result.ok) << "byte " << at;
            EXPECT_TRUE(at < 16 || result.error.find("checksum does not match") != std::string::npos) << result.error;
            EXPECT_TRUE(queue.pages.empty() && queue.claims.empty());
        }
    // Damage the checksum cannot tell, in a file sealed again after it.
    const auto damaged = [&](size_t at, std::string bytes) {
        std::string copy = whole;
        copy.replace(at, bytes.size(), bytes);
        return ReadQueue(Bytes(Sealed(copy)), queue);
    };
    // Magic, version and checksum, the claimed file ("/data/", "0001-a.plt"), the page count,
    // then the first page's name "a.plt", page number, copies, mark (outcome, code, empty text).
    const size_t claimIndexAt = 16 + 4 + (4 + 6) + (4 + 10) + 4 + (4 + 5) + 4 + 4 + (1 + 4 + 4);
    // The second page's stop point: its flag, then move, x, y and the point count before the digest.
    const size_t stopAt = whole.find(std::string("\x11\x22\x33\x44\x55\x66\x77\x88", 8)) - 1 - 4 * 4;
    struct Case {
        std::string what;
        QueueReadResult result;
    };
    for (const Case& c : {Case{"not a page queue", damaged(0, "VTQUEUE2")},
                          Case{"version 4 is not known", damaged(8, std::string("\4\0\0\0", 4))},
                          Case{"claimed files do not fit", damaged(16, "\xFF\xFF\xFF\x7F")},
                          Case{"refers to claimed file 7 of 1", damaged(claimIndexAt, std::string("\7\0\0\0", 4))},
                          Case{"stop flag is 2", damaged(stopAt, "\2")},
                          Case{"lies past its 5 points", damaged(stopAt + 1, std::string("\6\0\0\0", 4))},
                          Case{"1 bytes after the last page", ReadQueue(Bytes(Sealed(whole + "x")), queue)}}) {
        EXPECT_FALSE(c.result.ok);
        EXPECT_NE(c.result.error.find(c.what), std::string::npos) << c.result.error;
    }
}

// A page's geometry alone, as a cutting room hands it to a station: read back into the page's
// curves and box; a cut short, a count too large or a byte after the last curve is refused and the
// page left as it was.
TEST(QueueFile, PageGeometryReadsBackAndRefusesDamage)
{
    const COnePage sample = SamplePages()[0];
    const std::string whole = PageGeometry(sample);
    COnePage read;
    read.m_strName = "kept";
    ASSERT_TRUE(ReadPageGeometry(Bytes(whole), read).ok);
    EXPECT_EQ(read.m_strName, "kept");
    COnePage expected = sample;
    expected.m_strName = "kept";
    expected.m_nPageNo = read.m_nPageNo;
    expected.m_nCopies = read.m_nCopies;
    expected.m_queue = read.m_queue;
    expected.m_source = read.m_source;
    ExpectSamePage(read, expected);

    std::string tooMany = whole;
    tooMany.replace(8 * 4, 4, "\xFF\xFF\xFF\x7F");
    for (const std::string& damaged : {whole.substr(0, whole.size() - 1), tooMany, whole + "x"}) {
        COnePage page;
        page.m_Curves.resize(1);
        const QueueReadResult result = ReadPageGeometry(Bytes(damaged), page);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.starts_with("damaged page geometry at byte ")) << result.error;
        EXPECT_EQ(page.m_Curves.size(), 1u);
    }
}

class QueueStoreTest : public ::testing::Test {
protected:
    std::string Path() const { return (dir.Path() / "vantrel.queue").string(); }
    test::TempDir dir;
};

TEST_F(QueueStoreTest, SecondProgramOnTheSameQueueIsRefused)
{
    QueueStore first(Path());
    ASSERT_TRUE(first.Lock().ok());
    QueueStore second(Path());
    const Result refused = second.Lock();
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.message.find("in use by another program"), std::string::npos) << refused.message;
    EXPECT_EQ(first.ClaimFolderName(), ClaimFolderFor(Path()));
    EXPECT_NE(ClaimFolderFor(Path() + "2"), first.ClaimFolderName());
}

TEST_F(QueueStoreTest, DamagedQueueIsSetAsideAndTheQueueStartsEmpty)
{
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before Load opens it. The magic is right, so the refusal has to come from what follows it.
    std::ofstream(Path()) << "VTQUEUE\x1A garbage";
    QueueStore store(Path());
    SavedQueue queue;
    const Result load = store.Load(queue);
    EXPECT_FALSE(load.ok());
    EXPECT_NE(load.message.find("kept as " + Path() + ".damaged"), std::string::npos) << load.message;
    EXPECT_TRUE(fs::exists(Path() + ".damaged"));
    EXPECT_FALSE(fs::exists(Path()));
    // With the damaged file moved away there is no queue file left, and loading then counts as
    // success with no pages.
    EXPECT_TRUE(store.Load(queue).ok());
    EXPECT_TRUE(queue.pages.empty());
}

// A released claimed file goes only after the snapshot that lists it is on the disk.
TEST_F(QueueStoreTest, SavedQueueIsWrittenAndReleasedFilesRemovedAfterIt)
{
    QueueStore store(Path());
    ASSERT_TRUE(store.Lock().ok());
    const fs::path data = dir.Path() / "data";
    fs::create_directories(data / store.ClaimFolderName());
    const std::string claimed = dir.Write("data/" + store.ClaimFolderName() + "/0001-a.plt", "IN;");
    const ClaimedFile released{data.string() + "/", "0001-a.plt"};
    const std::vector<COnePage> pages = SamplePages();
    std::vector<QueueEntry> entries;
    for (const COnePage& page : pages)
        entries.push_back(EntryOf(page));
    const uint64_t generation = store.Save(entries, {released});
    EXPECT_EQ(store.WaitWritten(generation, [] { return false; }), QueueStore::Written::Saved);
    EXPECT_FALSE(fs::exists(claimed));
    EXPECT_EQ(store.TakeReleased(), std::vector<ClaimedFile>{released});
    SavedQueue queue;
    ASSERT_TRUE(store.Load(queue).ok());
    EXPECT_EQ(queue.pages.size(), pages.size());
    EXPECT_EQ(queue.claims.back(), released);
    EXPECT_TRUE(store.TakeEvents().empty());
}
