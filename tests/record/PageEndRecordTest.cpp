// How the runner's end of a page becomes its record: the runner tells the end before it counts
// the copy, and a dropped page is filed under the name it was dropped under.
#include "record/PageEndRecord.h"

#include "job/QueueFile.h"
#include "link/CMyUSB.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantrel {
namespace {

PageRecord RecordOf(const COnePage& page, const PageResult& result)
{
    const auto now = std::chrono::system_clock::now();
    return RecordOfPageEnd(
        {.page = page, .points = {}, .result = result, .started = now, .ended = now, .estimatedSeconds = std::nullopt},
        std::string(kUsbAddress));
}

TEST(PageEndRecordTest, EachOutcomeIsRecordedWithTheCopiesLeftAfterIt)
{
    struct Case {
        PageOutcome outcome;
        RecordOutcome recorded;
        int copiesLeft;
    };
    const Case cases[] = {
        {PageOutcome::Done, RecordOutcome::Done, 1},
        {PageOutcome::Failed, RecordOutcome::Failed, 2},
        {PageOutcome::Cancelled, RecordOutcome::Cancelled, 2},
        {PageOutcome::Interrupted, RecordOutcome::Failed, 2},
        {PageOutcome::Refused, RecordOutcome::Refused, 2},
    };
    COnePage page;
    page.m_nCopies = 2;
    for (const Case& c : cases) {
        const PageRecord record = RecordOf(page, {c.outcome, 5, "why"});
        EXPECT_EQ(record.outcome, c.recorded) << static_cast<int>(c.outcome);
        EXPECT_EQ(record.copiesLeft, c.copiesLeft) << static_cast<int>(c.outcome);
        EXPECT_EQ(record.code, 5);
        EXPECT_EQ(record.text, "why");
    }
    page.m_nCopies = 0; // a page whose last copy the operator set to none
    EXPECT_EQ(RecordOf(page, {PageOutcome::Done, 6, {}}).copiesLeft, 0);
}

// The claimed file is where "cut again" reads it; the dropped name and the hash link the pages of
// one drop, also once the page is restored from the saved queue. A page restored from a queue
// saved without sources keeps only its claim.
TEST(PageEndRecordTest, ADroppedPageIsFiledUnderItsDroppedName)
{
    COnePage dropped;
    dropped.m_strName = "shirt.plt";
    dropped.m_queue.claim = {"/data/", "17-shirt.plt"};
    dropped.m_source = {.path = "/data/.claims/17-shirt.plt", .hash = "ab12", .dropName = "shirt.plt"};
    const PageRecord fromDrop = RecordOf(dropped, {PageOutcome::Done, 6, {}});
    EXPECT_EQ(fromDrop.file, "shirt.plt");
    EXPECT_EQ(fromDrop.filePath, "/data/.claims/17-shirt.plt");
    EXPECT_EQ(fromDrop.fileHash, "ab12");
    EXPECT_EQ(fromDrop.source, "/data/shirt.plt\nab12");

    COnePage opened;
    opened.m_strName = "page";
    opened.m_source = {.path = "/home/op/shirt.plt", .hash = "ab12", .dropName = {}};
    const PageRecord fromOpen = RecordOf(opened, {PageOutcome::Done, 6, {}});
    EXPECT_EQ(fromOpen.file, "shirt.plt");
    EXPECT_EQ(fromOpen.source, "");

    const std::string saved = WriteQueue(std::vector<COnePage>{dropped}, {});
    SavedQueue restored;
    ASSERT_TRUE(ReadQueue({reinterpret_cast<const uint8_t*>(saved.data()), saved.size()}, restored).ok);
    ASSERT_EQ(restored.pages.size(), 1u);
    const PageRecord fromRestore = RecordOf(restored.pages[0], {PageOutcome::Interrupted, 0, "stopped"});
    EXPECT_EQ(std::tie(fromRestore.file, fromRestore.fileHash, fromRestore.source),
              std::tie(fromDrop.file, fromDrop.fileHash, fromDrop.source));

    COnePage withoutSource;
    withoutSource.m_strName = "shirt.plt";
    withoutSource.m_queue.claim = dropped.m_queue.claim;
    const PageRecord fromOldQueue = RecordOf(withoutSource, {PageOutcome::Interrupted, 0, "stopped"});
    EXPECT_EQ(fromOldQueue.file, "shirt.plt");
    EXPECT_EQ(fromOldQueue.source, "");
}

} // namespace
} // namespace vantrel
