// The files of the production record as an outside input: only this user's own record is opened,
// never through another user's link nor a FIFO, and a record of one page stays small; the
// journal that keeps rows for it reads back what it wrote and nothing of a damaged line.
#include "RecordFixtures.h"
#include "TestFiles.h"

#include "record/ProductionRecord.h"
#include "record/RecordJournal.h"
#include "record/Recorder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::SamplePage;
using test::TempDir;

constexpr uid_t kOtherUser = 65534;
// A regression that opens a FIFO for reading would wait for ever; the test ends instead.
constexpr unsigned kBlockedSeconds = 20;

std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path& path = entry.path();
        if (entry.is_symlink()) {
            files[path.string()] = "-> " + fs::read_symlink(path).string();
        } else if (entry.is_regular_file()) {
            std::ifstream in(path, std::ios::binary);
            files[path.string()] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            files[path.string()] = "";
        }
    }
    return files;
}

void Others(const fs::path& path)
{
    ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

// What another user put where the record is looked for is neither read nor written, nor is a
// FIFO waited on; nothing in the folder changes, nothing is made.
TEST(RecordFiles, ARecordThatIsNotThisUsersOwnIsNeitherReadNorWritten)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const fs::path& shared, const fs::path& victim)> plant;
        const char* says;
    };
    const Case cases[] = {
        {"a FIFO", false, [](const fs::path& shared, const fs::path&) { ::mkfifo((shared / "b.db").c_str(), 0600); },
         "a FIFO"},
        {"our own link in a folder everyone may change", false,
         [](const fs::path& shared, const fs::path& victim) {
             fs::permissions(shared, fs::perms::all);
             fs::create_symlink(victim, shared / "b.db");
         },
         "in a folder other users may change"},
        {"another user's dangling link", true,
         [](const fs::path& shared, const fs::path& victim) {
             fs::create_symlink(victim.parent_path() / "notes.txt", shared / "b.db");
             Others(shared / "b.db");
         },
         "a link another user made"},
        {"another user's link to an empty file of ours", true,
         [](const fs::path& shared, const fs::path& victim) {
             fs::resize_file(victim, 0);
             fs::create_symlink(victim, shared / "b.db");
             Others(shared / "b.db");
         },
         "a link another user made"},
        {"a record another user made", true,
         [](const fs::path& shared, const fs::path&) {
             {
                 ProductionRecord forged;
                 ASSERT_TRUE(forged.Open((shared / "b.db").string(), ProductionRecord::Mode::ReadWrite).ok());
                 PageRecord page = SamplePage("forged.plt");
                 ASSERT_TRUE(forged.Add(page).ok());
             }
             Others(shared / "b.db");
         },
         "belongs to user 65534"},
        {"another user's write-ahead log beside our record", true,
         [](const fs::path& shared, const fs::path&) {
             {
                 ProductionRecord ours;
                 ASSERT_TRUE(ours.Open((shared / "b.db").string(), ProductionRecord::Mode::ReadWrite).ok());
             }
             std::ofstream(shared / "b.db-wal") << "forged pages";
             Others(shared / "b.db-wal");
         },
         "b.db-wal belongs to user 65534"},
    };
    ::alarm(kBlockedSeconds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            std::cout << "only root makes files of another user: " << c.name << " not tried\n";
            continue;
        }
        TempDir dir;
        const fs::path shared = dir.Path() / "shared";
        fs::create_directory(shared);
        const fs::path victim = dir.Write("victim.odt", "the victim's own work");
        c.plant(shared, victim);
        const auto before = Snapshot(dir.Path());
        for (const ProductionRecord::Mode mode :
             {ProductionRecord::Mode::ReadOnly, ProductionRecord::Mode::ReadWrite}) {
            ProductionRecord record;
            const Result opened = record.Open((shared / "b.db").string(), mode);
            EXPECT_FALSE(opened.ok());
            EXPECT_NE(opened.message.find(c.says), std::string::npos) << opened.message;
        }
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
    ::alarm(0);
}

// A record of one page takes tens of KB, its log included, while it is open and once closed.
TEST(RecordFiles, ARecordOfOnePageStaysSmall)
{
    TempDir dir;
    const std::string path = (dir.Path() / "vantrel.db").string();
    const auto bytes = [&] {
        uintmax_t total = 0;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            total += entry.file_size();
        return total;
    };
    {
        Recorder recorder({.path = path});
        recorder.Record(SamplePage());
        recorder.Flush();
        EXPECT_LT(bytes(), 128u << 10) << "the record, its write-ahead log and its index";
    }
    EXPECT_LT(bytes(), 32u << 10);
}

// Whatever a row holds comes back as it was written; a line cut short, a field out of place or a
// file that is no journal yields nothing of that line, and the lines around it are read.
TEST(RecordJournal, ReadsBackWhatItWroteAndNothingOfADamagedLine)
{
    PageRecord odd = SamplePage("tab\there\nnew line\\back\rslash 图.plt", 7, RecordOutcome::Cancelled);
    odd.estimatedSeconds.reset();
    odd.metres = {0.1, 1e300, 5e-324, 2.0};
    odd.source = "/drop/x.plt\n" + std::string(64, 'c');
    odd.stopRecord = 1234;
    odd.stopPercent = 41.5;
    odd.continuesMs = 1'699'999'000'000;
    const std::vector<JournalEntry> entries = {SamplePage(), BladeChange{Tool::HalfCut, -5}, odd};
    const std::string text = JournalText(entries);
    size_t damaged = 1;
    const std::vector<JournalEntry> back = ReadJournal(text, damaged);
    EXPECT_EQ(damaged, 0u);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(std::get<BladeChange>(back[1]), (BladeChange{Tool::HalfCut, -5}));
    const PageRecord& page = std::get<PageRecord>(back[2]);
    EXPECT_EQ(page.file, odd.file);
    EXPECT_EQ(page.source, odd.source);
    EXPECT_EQ(page.outcome, RecordOutcome::Cancelled);
    EXPECT_EQ(page.metres, odd.metres);
    EXPECT_FALSE(page.estimatedSeconds);
    EXPECT_EQ(page.stopRecord, 1234);
    EXPECT_EQ(page.stopPercent, 41.5);
    EXPECT_EQ(page.continuesMs, 1'699'999'000'000);
    EXPECT_FALSE(std::get<PageRecord>(back[0]).stopRecord);
    EXPECT_EQ(JournalText(back), text);

    const std::string header = text.substr(0, text.find('\n') + 1);
    const std::string good = text.substr(header.size(), text.find('\n', header.size()) + 1 - header.size());
    const struct {
        const char* name;
        std::string line;
    } damage[] = {
        {"cut short", good.substr(0, good.size() / 2) + "\n"},
        {"a field too many", good.substr(0, good.size() - 1) + "\tx\n"},
        {"a count that is no number", "blade\tpen\t12x\n"},
        {"a tool that wears no blade", "blade\ttravel\t12\n"},
        {"a length that is no finite number", "page" + std::string(13, '\t') + "1\t1\tnan\t0\t0\t0\t\t\t\t\t\t0\n"},
        {"an escape of no meaning", "blade\tp\\en\t12\n"},
        {"an unknown kind", "knife\tpen\t12\n"},
        {"binary", std::string("\0\xff\x80\n", 4)},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.name);
        const std::vector<JournalEntry> read = ReadJournal(header + good + d.line + good, damaged);
        EXPECT_EQ(read.size(), 2u);
        EXPECT_EQ(damaged, 1u);
    }
    EXPECT_EQ(ReadJournal(header + good + good.substr(0, 10), damaged).size(), 1u) << "the last line unfinished";
    EXPECT_EQ(damaged, 1u);
    EXPECT_TRUE(ReadJournal(good + good, damaged).empty()) << "no header: not a journal";
    EXPECT_EQ(damaged, 2u);
}

} // namespace
} // namespace vantrel
