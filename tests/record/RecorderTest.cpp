#include "RecordFixtures.h"
#include "TestFiles.h"

#include "Process.h"
#include "model/Encoding.h"
#include "record/Recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::RawSql;
using test::SamplePage;
using test::InChild;
using test::TempDir;

std::vector<PageRecord> Read(const std::string& path, RecordFilter filter = {})
{
    ProductionRecord db;
    std::vector<PageRecord> pages;
    EXPECT_TRUE(db.Open(path, ProductionRecord::Mode::ReadOnly).ok());
    EXPECT_TRUE(db.Query(filter, [&](const PageRecord& page) {
        pages.push_back(page);
        return true;
    }).ok());
    return pages;
}


// Records pages into a broken record; the pages are "cut" all the same and each failure is told
// once. Exit code 0 when something was told and nothing twice.
int RecordIntoBroken(const std::string& path, int pages)
{
    std::vector<std::string> told;
    {
        Recorder recorder({.path = path, .failed = [&told](const std::string& text) { told.push_back(text); }});
        for (int i = 0; i < pages; ++i)
            recorder.Record(SamplePage("x.plt", i + 1));
        recorder.Flush();
    }
    std::sort(told.begin(), told.end());
    const bool twice = std::adjacent_find(told.begin(), told.end()) != told.end();
    return !told.empty() && !twice ? 0 : 10 + static_cast<int>(told.size());
}

class RecorderTest : public ::testing::Test {
protected:
    std::string Path() const { return (m_dir.Path() / "vantrel.db").string(); }
    // A journal of an earlier run, as another program would have left it.
    std::string Journal() const { return Path() + std::string(kRecordJournalSuffix); }
    // The journals beside the record, every program's.
    size_t Journals() const
    {
        size_t journals = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            journals += entry.path().filename().string().starts_with("vantrel.db-pending");
        return journals;
    }
    void RemoveRecord() const
    {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(Path() + suffix);
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            if (entry.path().filename().string().starts_with("vantrel.db-pending"))
                std::filesystem::remove(entry.path());
    }
    TempDir m_dir;
};

TEST_F(RecorderTest, RecordsInOrderAndFlushWaitsForIt)
{
    int changes = 0;
    {
        Recorder recorder({.path = Path(), .changed = [&changes] { ++changes; }});
        for (int i = 1; i <= 20; ++i)
            recorder.Record(SamplePage("a.plt", i));
        recorder.Flush();
        EXPECT_EQ(Read(Path()).size(), 20u);
        recorder.Record(SamplePage("a.plt", 21));
    } // the destructor writes what is queued
    const std::vector<PageRecord> pages = Read(Path());
    ASSERT_EQ(pages.size(), 21u);
    EXPECT_EQ(pages.back().pageIndex, 21);
    EXPECT_EQ(changes, 21);
}

// A damaged, read-only or full database: every page goes on, each failure is told once, and the
// pages the record could not take wait in the journal beside it for a record that can.
TEST_F(RecorderTest, ABrokenRecordIsToldOnceAndStopsNothing)
{
    {
        SCOPED_TRACE("damaged");
        std::ofstream(Path(), std::ios::binary) << std::string(8192, '\x5a');
        EXPECT_EQ(InChild([&] { return RecordIntoBroken(Path(), 5); }), 0);
        std::filesystem::remove(Path());
        Recorder({.path = Path()}).Flush();
        EXPECT_EQ(Read(Path()).size(), 5u) << "the pages kept for the damaged record";
        RemoveRecord();
    }
    {
        SCOPED_TRACE("read-only");
        Recorder({.path = Path()}).Record(SamplePage());
        EXPECT_EQ(test::AsReaderOnly(Path(), [&] { return RecordIntoBroken(Path(), 5); }), 0);
        EXPECT_EQ(Read(Path()).size(), 1u);
    }
    {
        SCOPED_TRACE("full");
        RemoveRecord();
        EXPECT_EQ(InChild([&] {
                      std::signal(SIGXFSZ, SIG_IGN);
                      // room for the journal, and for a record of a few pages
                      const rlimit limit{48 << 10, 48 << 10};
                      setrlimit(RLIMIT_FSIZE, &limit);
                      return RecordIntoBroken(Path(), 150);
                  }),
                  0);
        const size_t fitted = Read(Path()).size();
        EXPECT_GT(fitted, 1u);
        EXPECT_LT(fitted, 150u);
        Recorder({.path = Path()}).Flush();
        EXPECT_EQ(Read(Path()).size(), 150u) << "the pages kept in the journal, recorded at the next start";
        EXPECT_EQ(Journals(), 0u);
    }
}

// Another program holds the record's write lock longer than a try waits: the pages are kept,
// the failure is told once and its end too, and once the lock is free every page is recorded,
// in order, with its metres in the knife life. The next such episode is told again.
TEST_F(RecorderTest, RowsALockedRecordCannotTakeAreKeptAndWrittenOnceItIsFree)
{
    std::vector<std::string> failed, recovered;
    Recorder recorder({.path = Path(),
                       .failed = [&](const std::string& text) { failed.push_back(text); },
                       .recovered = [&](const std::string& text) { recovered.push_back(text); },
                       .busyTimeout = 20ms,
                       .retry = 10ms});
    recorder.Record(SamplePage("first.plt"));
    recorder.Flush();
    for (int episode = 1; episode <= 2; ++episode) {
        SCOPED_TRACE(episode);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        for (int page = 1; page <= 3; ++page)
            recorder.Record(SamplePage("locked.plt", page, RecordOutcome::Done, 1'700'000'000'000 + episode));
        recorder.Flush();
        EXPECT_EQ(Journals(), 1u);
        ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Read(Path()).size() < 1u + 3u * episode && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        recorder.Flush();
        EXPECT_EQ(failed.size(), static_cast<size_t>(episode));
        ASSERT_EQ(recovered.size(), static_cast<size_t>(episode));
        EXPECT_NE(recovered.back().find("the 3 pages kept meanwhile are recorded"), std::string::npos)
            << recovered.back();
    }
    EXPECT_NE(failed[0].find("database is locked"), std::string::npos) << failed[0];
    const std::vector<PageRecord> pages = Read(Path());
    ASSERT_EQ(pages.size(), 7u);
    EXPECT_EQ(pages[1].pageIndex, 1);
    EXPECT_EQ(pages[3].pageIndex, 3);
    EXPECT_EQ(Journals(), 0u);
    ProductionRecord db;
    ASSERT_TRUE(db.Open(Path(), ProductionRecord::Mode::ReadOnly).ok());
    std::array<KnifeWear, kWearingToolCount> knives;
    ASSERT_TRUE(db.Wear(knives).ok());
    EXPECT_DOUBLE_EQ(knives[static_cast<size_t>(Tool::FullCut)].metres, 7 * 3.0);
}

// What one run could not record, the next start records first, once, also when a row had reached
// the record before the run ended; a blade change kept with it comes in its place.
TEST_F(RecorderTest, TheJournalOfAnEarlierRunIsRecordedAtTheNextStart)
{
    Recorder({.path = Path()}).Record(SamplePage("before.plt"));
    const PageRecord recorded = SamplePage("recorded.plt");
    const PageRecord kept = SamplePage("kept.plt", 1, RecordOutcome::Failed);
    const std::vector<JournalEntry> journal = {recorded, BladeChange{Tool::FullCut, 1'800'000'000'000}, kept};
    {
        PageRecord copy = recorded;
        ProductionRecord db;
        ASSERT_TRUE(db.Open(Path(), ProductionRecord::Mode::ReadWrite).ok());
        ASSERT_TRUE(db.Add(copy).ok());
    }
    std::ofstream(Journal()) << JournalText(journal);
    Recorder({.path = Path()}).Flush();
    const std::vector<PageRecord> pages = Read(Path());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1].file, "recorded.plt");
    EXPECT_EQ(pages[2].file, "kept.plt");
    ProductionRecord db;
    ASSERT_TRUE(db.Open(Path(), ProductionRecord::Mode::ReadOnly).ok());
    std::array<KnifeWear, kWearingToolCount> knives;
    ASSERT_TRUE(db.Wear(knives).ok());
    EXPECT_DOUBLE_EQ(knives[static_cast<size_t>(Tool::FullCut)].metres, 3.0) << "only the page after the change";
    EXPECT_EQ(Journals(), 0u);
}

// Another program holds the record's write lock for a moment: the page waits for it off the
// cutting's way and is recorded once the lock is free.
TEST_F(RecorderTest, ALockedRecordIsWaitedFor)
{
    Recorder recorder({.path = Path()});
    recorder.Record(SamplePage("first.plt"));
    recorder.Flush();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    recorder.Record(SamplePage("second.plt"));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    recorder.Flush();
    EXPECT_EQ(Read(Path()).size(), 2u);
}

TEST_F(RecorderTest, RemindsOncePerBladeWhenTheLimitIsPassed)
{
    std::vector<std::pair<Tool, double>> reminders;
    Recorder recorder({.path = Path(),
                       .remind = [&](Tool tool, double metres, double) { reminders.emplace_back(tool, metres); },
                       .limits = [] { return KnifeLimits{0.0, 0.0, 7.0}; }});
    for (int i = 0; i < 5; ++i) // 3 m of full cut each
        recorder.Record(SamplePage());
    recorder.Flush();
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].first, Tool::FullCut);
    EXPECT_DOUBLE_EQ(reminders[0].second, 9.0);
    recorder.BladeChanged(Tool::FullCut, 1);
    for (int i = 0; i < 3; ++i)
        recorder.Record(SamplePage());
    recorder.Flush();
    ASSERT_EQ(reminders.size(), 2u);
    EXPECT_DOUBLE_EQ(reminders[1].second, 9.0);
}

// Two programs on one record, both unable to write it: each keeps its own rows in a journal of
// its own, and a third that starts meanwhile takes over only the journal of the one that ended.
// Once the record is free every row is in it once.
TEST_F(RecorderTest, TwoProgramsKeepTheirOwnRowsAndEachIsRecordedOnce)
{
    Recorder({.path = Path()}).Record(SamplePage("first.plt"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const RecorderOptions options{.path = Path(), .busyTimeout = 20ms, .retry = 10ms};
    auto ended = std::make_unique<Recorder>(options);
    Recorder running(options);
    ended->Record(SamplePage("a.plt", 1));
    ended->Record(SamplePage("a.plt", 2));
    running.Record(SamplePage("b.plt", 1));
    ended.reset();
    running.Flush();
    EXPECT_EQ(Journals(), 2u);
    Recorder started(options);
    started.Flush();
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((Read(Path()).size() < 4 || Journals() > 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    std::multiset<std::string> files;
    for (const PageRecord& page : Read(Path()))
        files.insert(page.file + " " + std::to_string(page.pageIndex));
    EXPECT_EQ(files, (std::multiset<std::string>{"first.plt 1", "a.plt 1", "a.plt 2", "b.plt 1"}));
    EXPECT_EQ(Journals(), 0u);
}

// The result file lists each page's last start, from the record, also when pages were started
// again; without the record it is written from this run's starts.
TEST_F(RecorderTest, WritesTheResultFileOfADrop)
{
    const std::string dropDir = (m_dir.Path() / "drop").string();
    std::filesystem::create_directory(dropDir);
    const ResultFileTarget target{dropDir, "shirt.plt", std::string(64, 'b'), "claim-1"};
    {
        Recorder recorder({.path = Path()});
        PageRecord failed = SamplePage("shirt.plt", 2, RecordOutcome::Failed, 1'000);
        PageRecord first = SamplePage("shirt.plt", 1, RecordOutcome::Done, 2'000);
        PageRecord again = SamplePage("shirt.plt", 2, RecordOutcome::Done, 3'000);
        PageRecord other = SamplePage("other.plt", 1, RecordOutcome::Done, 2'500);
        for (PageRecord* page : {&failed, &first, &again})
            page->source = target.source;
        for (PageRecord* page : {&failed, &first, &other, &again})
            recorder.Record(*page);
        recorder.DropEnded(target);
    }
    std::ifstream in(ResultFilePath(target));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ResultFilePath(target), dropDir + "/results/shirt.plt.result.json");
    EXPECT_NE(text.find("\"file\":\"shirt.plt\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"allDone\":true"), std::string::npos) << text;
    EXPECT_EQ(text.find("other.plt"), std::string::npos);
    EXPECT_EQ(text.find("failed"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2); // two pages, one per line

    // A damaged record: the run's own starts make the file.
    RemoveRecord();
    std::ofstream(Path(), std::ios::binary) << std::string(4096, 'x');
    std::string told;
    {
        Recorder recorder({.path = Path(), .failed = [&](const std::string& error) { told += error; }});
        PageRecord failed = SamplePage("shirt.plt", 1, RecordOutcome::Refused);
        failed.source = target.source;
        recorder.Record(failed);
        recorder.DropEnded(target);
    }
    EXPECT_FALSE(told.empty());
    std::ifstream again(ResultFilePath(target));
    const std::string second((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(second.find("\"allDone\":false"), std::string::npos) << second;
    EXPECT_NE(second.find("\"result\":\"refused\""), std::string::npos) << second;
}

TEST_F(RecorderTest, AResultsFolderThatIsALinkIsRefused)
{
    const std::string dropDir = (m_dir.Path() / "drop").string();
    const std::string elsewhere = (m_dir.Path() / "elsewhere").string();
    std::filesystem::create_directory(dropDir);
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, dropDir + "/results");
    const Result written = WriteResultFile({dropDir, "a.plt", "", ""}, {});
    EXPECT_FALSE(written.ok());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_FALSE(WriteResultFile({dropDir, "../a.plt", "", ""}, {}).ok());
}

// Every dropped name gets a result file: one too long for the suffix gets a shortened name of
// its own, cut between characters, and the result names the file exactly, byte for byte.
TEST(ResultFiles, EveryNameGetsAResultFileThatNamesItExactly)
{
    TempDir dir;
    const std::string drop = (dir.Path() / "drop").string();
    std::filesystem::create_directory(drop);
    std::string chinese;
    while (chinese.size() + 3 <= 249)
        chinese += "图";
    const struct {
        std::string name;
        std::string inJson; // the "file" field
    } cases[] = {
        {"shirt.plt", "\"shirt.plt\""},
        {std::string(250, 'a'), "\"" + std::string(250, 'a') + "\""},
        {std::string(250, 'a') + "b", "\"" + std::string(250, 'a') + "b\""},
        {chinese + ".plt", "\"" + chinese + ".plt\""},
        {"\xff\xfe\xb2.plt", "\"\\udcff\\udcfe\\udcb2.plt\""},
        {"caf\xc3\xa9\xe9.plt", "\"caf\xc3\xa9\\udce9.plt\""},
    };
    std::set<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inJson);
        const ResultFileTarget target{drop, c.name, std::string(64, 'a'), "claim"};
        const Result written = WriteResultFile(target, {});
        ASSERT_TRUE(written.ok()) << written.message;
        const std::string file = ResultFileName(c.name);
        EXPECT_LE(file.size(), 255u);
        EXPECT_TRUE(file.ends_with(".result.json"));
        EXPECT_TRUE(IsValidUtf8(file) || !IsValidUtf8(c.name)) << "cut between characters";
        names.insert(file);
        const std::string text = test::ReadText(ResultFilePath(target));
        EXPECT_NE(text.find(",\"file\":" + c.inJson + ","), std::string::npos) << text;
    }
    EXPECT_EQ(names.size(), std::size(cases));
    EXPECT_EQ(ResultFileName("shirt.plt"), "shirt.plt.result.json");
}

} // namespace
} // namespace vantrel
