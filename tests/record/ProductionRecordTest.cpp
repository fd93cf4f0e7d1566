/*
 * Checks the production record against real database files, through the same calls its users make.
 * The fixture gives each test a path in a temporary folder and one closed record, which the test
 * opens, fills with Add and reads back through Query, Totals, Wear or WriteLog. States that Add
 * does not produce, such as an old schema, infinite lengths or a foreign table, are planted with
 * RawSql or written as bytes while the record is closed. Checks that need a full disk or a second
 * writer run in child processes, which report back by their exit code.
 */
#include "RecordFixtures.h"
#include "TestFiles.h"

#include "record/JsonWriter.h"
#include "record/ProductionRecord.h"
#include "record/RecordText.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

namespace vantrel {
namespace {

using test::RawSql;
using test::SamplePage;
using test::InChild;
using test::TempDir;

// Gathers what Query hands over, in its order. A failed read marks the test as failed but still
// returns the pages read so far, so callers check the size before they index.
std::vector<PageRecord> All(const ProductionRecord& db, RecordFilter filter = {})
{
    std::vector<PageRecord> pages;
    const Result read = db.Query(filter, [&](const PageRecord& page) {
        pages.push_back(page);
        return true;
    });
    // EXPECT and not ASSERT: a fatal check returns without a value, which a function returning a
    // vector cannot do.
    EXPECT_TRUE(read.ok()) << read.message;
    return pages;
}

class ProductionRecordTest : public ::testing::Test {
protected:
    std::string Path() const { return (m_dir.Path() / "vantrel.db").string(); }
    // Creates the record when there is no file yet and reopens it after a Close. A failed ASSERT
    // here leaves just this helper; the test itself goes on and fails at its next use of the
    // record.
    void OpenWritable()
    {
        const Result opened = m_db.Open(Path(), ProductionRecord::Mode::ReadWrite);
        ASSERT_TRUE(opened.ok()) << opened.message;
    }

    // Members are destroyed in reverse order, so the record goes before the folder that holds its
    // file. Keep the folder first.
    TempDir m_dir;
    ProductionRecord m_db;
};

// Each way a page can end is stored with everything the page recorded and read back the same.
TEST_F(ProductionRecordTest, EveryOutcomeIsStoredWhole)
{
    OpenWritable();
    EXPECT_EQ(m_db.SchemaVersion(), kRecordSchemaVersion);
    std::vector<PageRecord> written;
    for (const RecordOutcome outcome :
         {RecordOutcome::Done, RecordOutcome::Failed, RecordOutcome::Cancelled, RecordOutcome::Refused}) {
        // Pages are numbered from 1 and start a minute apart: the third, written when two are
        // stored, has index 3 and starts 120'000 ms after the first. Order of adding and order of
        // start agree, so the read-back can be compared by position.
        PageRecord page = SamplePage("a.plt", static_cast<int>(written.size()) + 1, outcome,
                                     1'700'000'000'000 + static_cast<int64_t>(written.size()) * 60'000);
        page.code = outcome == RecordOutcome::Done ? 6 : -2;
        page.text = std::string(OutcomeName(outcome)) + " because";
        if (outcome == RecordOutcome::Refused) {
            // A refused page has zero counts and no estimate. The missing estimate has to come
            // back as missing, not as 0.
            page.records = page.blocks = 0;
            page.metres = {};
            page.estimatedSeconds.reset();
        }
        if (outcome == RecordOutcome::Cancelled) {
            // The other three pages leave the stop point unset, so both a set and an unset one go
            // through the file.
            page.stopRecord = 123;
            page.stopPercent = 41.2;
        }
        ASSERT_TRUE(m_db.Add(page).ok());
        EXPECT_GT(page.id, 0);
        // Copied after Add, because Add writes the new row's id into the page and the comparison
        // below needs it.
        written.push_back(page);
    }
    const std::vector<PageRecord> read = All(m_db);
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const PageRecord& a = written[i];
        const PageRecord& b = read[i];
        EXPECT_EQ(b.id, a.id);
        // Compares for exact equality, doubles included. A field added to the record must go into
        // both lists at the same place, or it is stored unchecked.
        EXPECT_EQ(std::tie(b.file, b.filePath, b.fileHash, b.pageIndex, b.pageName, b.copiesLeft, b.startedMs, b.endedMs,
                           b.outcome, b.code, b.text, b.records, b.blocks, b.metres, b.link, b.estimatedSeconds,
                           b.source, b.stopRecord, b.stopPercent, b.continues),
                  std::tie(a.file, a.filePath, a.fileHash, a.pageIndex, a.pageName, a.copiesLeft, a.startedMs, a.endedMs,
                           a.outcome, a.code, a.text, a.records, a.blocks, a.metres, a.link, a.estimatedSeconds,
                           a.source, a.stopRecord, a.stopPercent, a.continues));
    }
}

// A resumed start names the row of the start it continues, found by the page and when that one
// began: the newest such row, none when it is not in the record; the log prints both.
TEST_F(ProductionRecordTest, AResumedStartNamesTheRowItContinues)
{
    OpenWritable();
    PageRecord stopped = SamplePage("m.plt", 2, RecordOutcome::Cancelled, 1'700'000'000'000);
    stopped.stopRecord = 800;
    stopped.stopPercent = 35.0;
    // Same file and same start as the stopped page, but another page index, and added later. A
    // lookup by start time alone would take this newer row instead of the stopped one.
    PageRecord other = SamplePage("m.plt", 3, RecordOutcome::Done, stopped.startedMs);
    PageRecord resumed = SamplePage("m.plt", 2, RecordOutcome::Done, stopped.startedMs + 60'000);
    resumed.continuesMs = stopped.startedMs;
    PageRecord orphan = SamplePage("m.plt", 2, RecordOutcome::Done, stopped.startedMs + 120'000);
    // No row starts at 5 ms, so the link stays empty and the page is still added without an error.
    orphan.continuesMs = 5;
    // The stopped page goes in first: its row must exist when the resumed one is added, and its id
    // is compared below.
    for (PageRecord* page : {&stopped, &other, &resumed, &orphan})
        ASSERT_TRUE(m_db.Add(*page).ok());
    const std::vector<PageRecord> pages = All(m_db);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[2].continues, stopped.id);
    EXPECT_FALSE(pages[3].continues);
    // Both pages go into one writer just to be searched; the text is not one JSON document. The
    // searched parts include the closing brace, so they also fix that stop and continues come
    // last.
    JsonWriter json;
    WritePageJson(json, pages[0]);
    WritePageJson(json, pages[2]);
    EXPECT_NE(json.Text().find("\"stop\":{\"record\":800,\"percent\":35.0},\"continues\":null}"), std::string::npos)
        << json.Text();
    EXPECT_NE(json.Text().find("\"stop\":null,\"continues\":" + std::to_string(stopped.id) + "}"), std::string::npos)
        << json.Text();
}

TEST_F(ProductionRecordTest, FiltersTakeTextAsTextAndTotalsGoByDay)
{
    OpenWritable();
    constexpr int64_t kDay = 86'400'000;
    // Rounds down to midnight UTC and adds half a day: 1'700'000'000'000 leaves 80'000'000 over a
    // whole day, which gives 1'699'963'200'000. A second later is then still the same day, and
    // kDay later is the next one.
    const int64_t noon = 1'700'000'000'000 - 1'700'000'000'000 % kDay + kDay / 2;
    PageRecord a = SamplePage("shirt_10%.plt", 1, RecordOutcome::Done, noon);
    PageRecord b = SamplePage("shirt_10x.plt", 1, RecordOutcome::Failed, noon + 1000);
    PageRecord c = SamplePage("o'neil.plt", 2, RecordOutcome::Done, noon + kDay);
    for (PageRecord* page : {&a, &b, &c})
        ASSERT_TRUE(m_db.Add(*page).ok());

    RecordFilter byFile;
    // The filter matches part of a name. Taken as a wildcard, the % would let shirt_10x.plt
    // through as well and the count would be 2.
    byFile.file = "10%"; // a pattern character matches only itself
    EXPECT_EQ(All(m_db, byFile).size(), 1u);
    // The quote would end a string literal if the filter were pasted into the SQL text.
    byFile.file = "o'neil";
    EXPECT_EQ(All(m_db, byFile).size(), 1u);
    RecordFilter failed;
    failed.outcome = RecordOutcome::Failed;
    ASSERT_EQ(All(m_db, failed).size(), 1u);
    EXPECT_EQ(All(m_db, failed)[0].file, "shirt_10x.plt");
    RecordFilter since;
    // The lower bound is included and the upper one is not: b starts exactly at fromMs and is
    // kept, while c starts exactly at toMs and drops out, so 2 pages become 1.
    since.fromMs = noon + 1000;
    EXPECT_EQ(All(m_db, since).size(), 2u);
    since.toMs = noon + kDay;
    EXPECT_EQ(All(m_db, since).size(), 1u);
    RecordFilter newest;
    newest.newestFirst = true;
    // The limit has to apply after the ordering; cutting to one row first would give a and not c.
    newest.limit = 1;
    ASSERT_EQ(All(m_db, newest).size(), 1u);
    EXPECT_EQ(All(m_db, newest)[0].id, c.id);

    std::vector<DayTotals> days;
    ASSERT_TRUE(m_db.Totals({}, days).ok());
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].pages, 2);
    EXPECT_EQ(days[0].byOutcome[static_cast<size_t>(RecordOutcome::Done)], 1);
    EXPECT_EQ(days[0].byOutcome[static_cast<size_t>(RecordOutcome::Failed)], 1);
    // A failed page's cutting counts like a finished one's: 3.0 m from each of the two pages.
    EXPECT_DOUBLE_EQ(days[0].metres[static_cast<size_t>(Tool::FullCut)], 6.0);
    EXPECT_DOUBLE_EQ(days[0].seconds, 25.0);
    EXPECT_EQ(days[1].pages, 1);
    // The vector still holds the two days from before; a size of 1 shows that Totals replaces its
    // contents and does not append.
    ASSERT_TRUE(m_db.Totals(failed, days).ok());
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].pages, 1);
}

// The log reads only the columns it prints: what it prints is what the whole records give.
TEST_F(ProductionRecordTest, TheLogPrintsTheWholeRecords)
{
    OpenWritable();
    // The quotes must be escaped in JSON, and the name goes beyond ASCII.
    PageRecord done = SamplePage("a \"quoted\" 图.plt", 1, RecordOutcome::Done);
    // 90'000'000 ms is 25 hours, so the two pages lie on different days.
    PageRecord failed = SamplePage("b.plt", 2, RecordOutcome::Failed, done.startedMs + 90'000'000);
    failed.code = -2;
    failed.copiesLeft = 3;
    failed.text = "Send Command failed -2";
    failed.estimatedSeconds.reset();
    failed.source = "/drop/b.plt\nab";
    for (PageRecord* page : {&done, &failed})
        ASSERT_TRUE(m_db.Add(*page).ok());
    const std::vector<PageRecord> pages = All(m_db);
    ASSERT_EQ(pages.size(), 2u);

    JsonWriter json;
    // The frame round the pages is spelled out by hand, so this fixes WriteLog's output byte for
    // byte: a newline before the first page, a comma and newline before each later one. The name
    // here must equal the one passed to WriteLog.
    json.Raw("{\"db\":\"log\",\"pages\":[");
    std::string table = LogTableHeader();
    for (const PageRecord& page : pages) {
        json.Raw(page.id == pages.front().id ? "\n" : ",\n");
        WritePageJson(json, page);
        AppendLogTableLine(table, page);
    }
    json.Raw("]}\n");
    for (const bool asJson : {true, false}) {
        std::string printed;
        // The output arrives in blocks of any size, so they are joined before comparing.
        ASSERT_TRUE(WriteLog(m_db, {}, asJson, "log", [&printed](std::string_view block) { printed += block; }).ok());
        EXPECT_EQ(printed, asJson ? std::string(json.Text()) : table);
    }
}

TEST_F(ProductionRecordTest, KnifeWearAddsUpUntilTheBladeIsChanged)
{
    OpenWritable();
    PageRecord page = SamplePage();
    ASSERT_TRUE(m_db.Add(page).ok());
    // The page already carries the id from the first Add, yet its metres are added again: 2 x 1.5
    // for the first tool, 2 x 0.25 for the second and 2 x 3.0 for the full cut.
    ASSERT_TRUE(m_db.Add(page).ok());
    std::array<KnifeWear, kWearingToolCount> knives;
    ASSERT_TRUE(m_db.Wear(knives).ok());
    EXPECT_DOUBLE_EQ(knives[0].metres, 3.0);
    EXPECT_DOUBLE_EQ(knives[2].metres, 6.0);
    // Set first so that the check for a cleared reminder below proves something; the flag would
    // otherwise have been false all along.
    ASSERT_TRUE(m_db.MarkReminded(Tool::FullCut).ok());
    ASSERT_TRUE(m_db.BladeChanged(Tool::FullCut, 42).ok());
    ASSERT_TRUE(m_db.Wear(knives).ok());
    EXPECT_DOUBLE_EQ(knives[2].metres, 0.0);
    EXPECT_EQ(knives[2].changedMs, 42);
    EXPECT_FALSE(knives[2].reminded);
    EXPECT_DOUBLE_EQ(knives[1].metres, 0.5); // the other tools keep theirs
}

// A record written by the first version (no estimate, no drop, no knife table) is brought up to
// date: its pages stay, and the knives start from what they had cut.
TEST_F(ProductionRecordTest, MigratesAnOlderSchemaKeepingItsPages)
{
    // Written out literally and not taken from the current schema code: this is the layout old
    // files have, so it must stay as it is when the schema moves on.
    RawSql(Path(),
           "CREATE TABLE schema_version(version INTEGER NOT NULL); INSERT INTO schema_version VALUES(1);"
           "CREATE TABLE pages(id INTEGER PRIMARY KEY, file TEXT NOT NULL, file_path TEXT NOT NULL,"
           " file_hash TEXT NOT NULL, page_index INTEGER NOT NULL, page_name TEXT NOT NULL,"
           " copies_left INTEGER NOT NULL, started_ms INTEGER NOT NULL, ended_ms INTEGER NOT NULL,"
           " result TEXT NOT NULL, code INTEGER NOT NULL, text TEXT NOT NULL, records INTEGER NOT NULL,"
           " blocks INTEGER NOT NULL, pen_m REAL NOT NULL, half_m REAL NOT NULL, full_m REAL NOT NULL,"
           " travel_m REAL NOT NULL, link TEXT NOT NULL);"
           "CREATE INDEX pages_by_start ON pages(started_ms);"
           "INSERT INTO pages VALUES(7, 'old.plt', '/x/old.plt', 'ab', 1, 'old.plt', 0, 1000, 2000, 'done', 6, '',"
           " 10, 1, 1.0, 2.0, 4.0, 8.0, 'USB');");
    // log reads an older record too: it is brought up to date first.
    ASSERT_TRUE(m_db.Open(Path(), ProductionRecord::Mode::ReadOnly).ok());
    EXPECT_EQ(m_db.SchemaVersion(), kRecordSchemaVersion);
    const std::vector<PageRecord> pages = All(m_db);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].id, 7);
    EXPECT_EQ(pages[0].file, "old.plt");
    EXPECT_FALSE(pages[0].estimatedSeconds);
    EXPECT_EQ(pages[0].source, "");
    // Columns the old table lacked read back as unset and not as 0.
    EXPECT_FALSE(pages[0].stopRecord || pages[0].stopPercent || pages[0].continues);
    std::array<KnifeWear, kWearingToolCount> knives;
    ASSERT_TRUE(m_db.Wear(knives).ok());
    // The full_m of the one old row, carried into a knife table that did not exist before.
    EXPECT_DOUBLE_EQ(knives[static_cast<size_t>(Tool::FullCut)].metres, 4.0);
}

// SQLite can create a missing file when it opens it. A read-only open must fail instead, name the
// path and leave the folder empty.
TEST_F(ProductionRecordTest, AReadOnlyOpenOfNothingCreatesNothing)
{
    const Result opened = m_db.Open(Path(), ProductionRecord::Mode::ReadOnly);
    EXPECT_FALSE(opened.ok());
    EXPECT_NE(opened.message.find(Path()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

namespace {

// 0 when a read-only open of `path` reads `pages` pages; otherwise why not (and the message on
// stderr).
int ReadsPages(const std::string& path, size_t pages)
{
    // The result serves as a child's exit code, so each failure has its own small number: 30 when
    // the open failed, 31 when the query failed or the count differs.
    ProductionRecord db;
    const Result opened = db.Open(path, ProductionRecord::Mode::ReadOnly);
    if (!opened.ok()) {
        std::fprintf(stderr, "%s\n", opened.message.c_str());
        return 30;
    }
    size_t read = 0;
    // The comma expression counts the page, then yields true for the callback.
    return db.Query({}, [&](const PageRecord&) { return ++read, true; }).ok() && read == pages ? 0 : 31;
}

// A tmpfs of `bytes` mounted on `folder` in a mount namespace of this child's own; false where
// this machine allows none.
bool MountSmallDisk(const std::string& folder, size_t bytes)
{
    // Root needs just a mount namespace; another user also needs a user namespace, in which it
    // gains the right to mount. Both change the calling process, so call this in a child.
    if (unshare(geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    // Makes every mount private first; with shared propagation the small disk would also appear
    // outside this namespace.
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}

// Fills the file system that holds `folder` to the last byte.
void FillDisk(const std::string& folder)
{
    // Call this only after the small disk is mounted on the folder, or it fills the real one. The
    // flush after each block pushes the data out of the stream's buffer, so a full disk shows as a
    // failed stream and ends the loop.
    std::ofstream fill(folder + "/fill", std::ios::binary);
    const std::string block(4096, 'x');
    while (fill.write(block.data(), static_cast<std::streamsize>(block.size())))
        fill.flush();
}

} // namespace

// A read never makes a record of a file that is not one, reads a record the user may not write,
// and reads a sound record on a full disk; where it cannot (the write-ahead log holds pages it
// would miss), it says the disk is full.
TEST_F(ProductionRecordTest, AReadTakesTheRecordAsItStands)
{
    {
        SCOPED_TRACE("an empty file");
        // SQLite takes an empty file for a valid empty database, so the record has to recognise
        // this case itself.
        std::ofstream(Path(), std::ios::binary).flush();
        const Result opened = m_db.Open(Path(), ProductionRecord::Mode::ReadOnly);
        EXPECT_FALSE(opened.ok());
        EXPECT_NE(opened.message.find("not a production record"), std::string::npos) << opened.message;
        EXPECT_EQ(std::filesystem::file_size(Path()), 0u);
        std::filesystem::remove(Path());
    }
    OpenWritable();
    PageRecord page = test::SamplePage();
    ASSERT_TRUE(m_db.Add(page).ok());
    // Closing the last connection moves the write-ahead log into the main file, so copying that
    // one file below takes the page along.
    m_db.Close();
    EXPECT_EQ(test::AsReaderOnly(Path(), [&] { return ReadsPages(Path(), 1); }), 0) << "a record this user may not write";
    const std::filesystem::path disk = m_dir.Path() / "disk";
    std::filesystem::create_directory(disk);
    // A trial mount in its own child tells a machine without namespaces, which skips the rest,
    // from a failed check. The mount ends with the child, so the folder is empty again for the
    // next one.
    const int mounted = InChild([&] { return MountSmallDisk(disk.string(), 1 << 20) ? 0 : 1; });
    if (mounted != 0)
        GTEST_SKIP() << "no mount namespace here for a small disk";
    EXPECT_EQ(InChild([&] {
                  if (!MountSmallDisk(disk.string(), 1 << 20))
                      return 20;
                  const std::string copy = (disk / "vantrel.db").string();
                  std::filesystem::copy_file(Path(), copy);
                  // Filled after the copy, so no room is left for the side files SQLite puts next
                  // to a database with a write-ahead log.
                  FillDisk(disk.string());
                  return ReadsPages(copy, 1);
              }),
              0)
        << "a sound record on a full disk";
    EXPECT_EQ(InChild([&] {
                  if (!MountSmallDisk(disk.string(), 1 << 20))
                      return 20;
                  const std::string copy = (disk / "vantrel.db").string();
                  {
                      // Copied while a writer holds it: the page is in the write-ahead log only.
                      ProductionRecord writer;
                      PageRecord more = test::SamplePage("more.plt");
                      if (!writer.Open(Path(), ProductionRecord::Mode::ReadWrite).ok() || !writer.Add(more).ok())
                          return 21;
                      std::filesystem::copy_file(Path(), copy);
                      // Both files are copied while the writer is open, since its close would fold
                      // the log into the main file and remove it. The copy's main file then holds
                      // one page and its log the second.
                      std::filesystem::copy_file(Path() + "-wal", copy + "-wal");
                  }
                  FillDisk(disk.string());
                  ProductionRecord db;
                  const Result opened = db.Open(copy, ProductionRecord::Mode::ReadOnly);
                  // Success here would mean that the second page was silently missed, so an open
                  // that works fails the test with 22.
                  return !opened.ok() && opened.message.find("(disk full)") != std::string::npos ? 0 : 22;
              }),
              0)
        << "a record whose log holds pages, on a full disk";
}

// Files that are not a record of ours are refused with a reason and left as they were.
TEST_F(ProductionRecordTest, RefusesDatabasesItDidNotMake)
{
    const std::string kV1Pages = "CREATE TABLE pages(x);";
    // Each case fills either sql or bytes. The damaged header adds its zero byte as a separate
    // string, because a literal converted to std::string stops at the first zero.
    const struct {
        const char* name;
        std::string sql;   // run on a fresh database
        std::string bytes; // or written as the file
    } cases[] = {
        {"newer schema", "CREATE TABLE schema_version(version INTEGER NOT NULL); INSERT INTO schema_version VALUES(99);", ""},
        {"foreign table of our name", kV1Pages, ""},
        {"a view", "CREATE TABLE t(x); CREATE VIEW v AS SELECT * FROM t;", ""},
        {"not a database", "", std::string(4096, 'x')},
        {"damaged header", "", std::string("SQLite format 3") + std::string(1, '\0') + std::string(200, '\xff')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, RawSql would run on the file the previous case left.
        std::filesystem::remove(Path());
        if (!c.sql.empty())
            RawSql(Path(), c.sql);
        else
            std::ofstream(Path(), std::ios::binary) << c.bytes;
        const auto before = std::filesystem::file_size(Path());
        // Opened for writing, the mode that may create tables; an unchanged size afterwards shows
        // that the refusal came before anything was added.
        const Result opened = m_db.Open(Path(), ProductionRecord::Mode::ReadWrite);
        EXPECT_FALSE(opened.ok());
        EXPECT_NE(opened.message.find(Path()), std::string::npos) << opened.message;
        // The same object serves every case, so a refused open must leave it closed for the next.
        EXPECT_FALSE(m_db.IsOpen());
        EXPECT_EQ(std::filesystem::file_size(Path()), before);
    }
}

// Values no page makes (a huge text, lengths that are not numbers) are read as errors or as 0,
// never as a crash or a hang.
TEST_F(ProductionRecordTest, HostileValuesAreBounded)
{
    OpenWritable();
    PageRecord page = SamplePage();
    ASSERT_TRUE(m_db.Add(page).ok());
    // The raw edits are made with the record closed, and it is opened again to read them.
    m_db.Close();
    // 1e999 is beyond a double and becomes infinity, which must read as 0. The copies are 2^63 -
    // 1: they must stop at the largest int, where keeping the low 32 bits would give -1.
    RawSql(Path(), "UPDATE pages SET pen_m = 1e999, half_m = -1e999, copies_left = 9223372036854775807");
    OpenWritable();
    std::vector<PageRecord> pages = All(m_db);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].metres[0], 0.0);
    EXPECT_EQ(pages[0].metres[1], 0.0);
    EXPECT_EQ(pages[0].copiesLeft, std::numeric_limits<int>::max());
    m_db.Close();

    RawSql(Path(), "UPDATE pages SET text = zeroblob(3000000)");
    OpenWritable();
    // Calls Query directly, because All would report the expected error as a test failure.
    const Result read = m_db.Query({}, [](const PageRecord&) { return true; });
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.message.find("too big"), std::string::npos) << read.message;
}

// Two programs write the same record at once: every page of both is there.
TEST_F(ProductionRecordTest, TwoWritersAtOnceBothGetThrough)
{
    constexpr int kPagesEach = 150;
    // Each process opens its own record inside this function: an SQLite connection must not be
    // carried across a fork, so m_db stays closed until both are done.
    const auto writeAll = [this](const char* file) {
        ProductionRecord db;
        if (const Result opened = db.Open(Path(), ProductionRecord::Mode::ReadWrite); !opened.ok()) {
            ADD_FAILURE() << file << ": " << opened.message;
            return false;
        }
        for (int i = 0; i < kPagesEach; ++i) {
            PageRecord page = SamplePage(file, i + 1);
            if (const Result added = db.Add(page); !added.ok()) {
                ADD_FAILURE() << file << ": " << added.message;
                return false;
            }
        }
        return true;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips destructors and the rest of the test program, so the child does not tear down
    // the fixture the parent still uses. Its failures reach the parent through the exit code.
    if (child == 0)
        _exit(writeAll("child.plt") ? 0 : 1);
    // Kept in a variable and checked after waitpid, so that a failure here does not leave the
    // child unwaited.
    const bool parentOk = writeAll("parent.plt");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(parentOk);
    // The exit code means something only after a normal exit; a child killed by a signal must
    // count as failed too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    OpenWritable();
    EXPECT_EQ(All(m_db).size(), 2u * kPagesEach);
    std::array<KnifeWear, kWearingToolCount> knives;
    ASSERT_TRUE(m_db.Wear(knives).ok());
    // 2 x 150 x 3.0 = 900 m. The rows could all be there while one writer's wear had overwritten
    // the other's; this sum would then come out lower.
    EXPECT_DOUBLE_EQ(knives[static_cast<size_t>(Tool::FullCut)].metres, 2 * kPagesEach * 3.0);
}

} // namespace
} // namespace vantrel
