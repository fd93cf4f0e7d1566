// The room's intake from a drop folder against the real server: files claimed and handed over
// whole with their pages, those without pages rejected with their reason, nothing deleted before
// the room holds it, and each file's result once all its pages have ended.
#include "RoomFixtures.h"

#include "Process.h"
#include "job/DropFolder.h"
#include "room/RoomDropIntake.h"
#include "room/RoomRecord.h"
#include "settings/SettingsStore.h"

#include <filesystem>

using namespace vantrel;
using namespace vantrel::test;
namespace fs = std::filesystem;

namespace {

class RoomDropIntakeTest : public RoomTest {
protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        SetDefaults(m_settings, m_display);
        m_settings.MakePathsIn((m_dir.Path() / "program").string());
        fs::create_directories(m_dir.Path() / "program");
        fs::create_directories(Drops());
        m_settings.WriteFontFiles();
        m_settings.DataDir = Drops().string() + "/";
    }

    fs::path Drops() const { return m_dir.Path() / "drops"; }

    // Looks until the intake has handed over `files` files, or its patience ran out.
    bool LookUntil(RoomDropIntake& intake, size_t files)
    {
        return WaitFor([&] {
            std::vector<std::string> notices;
            const Result looked = intake.Look(notices);
            m_notices.insert(m_notices.end(), notices.begin(), notices.end());
            return looked.ok() && intake.Added() >= files;
        });
    }

    std::vector<std::string> Dropped() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Drops()))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        return names;
    }

    TempDir m_dir;
    CSettings m_settings;
    CSetDisp m_display;
    std::vector<std::string> m_notices;
    DropFolder::Options m_quick = [] {
        DropFolder::Options quick;
        quick.settledAge = std::chrono::milliseconds(0);
        return quick;
    }();
};

} // namespace

TEST_F(RoomDropIntakeTest, FilesGoInWholeAndThoseWithoutPagesAreRejected)
{
    m_dir.Write("drops/two.plt", "IN;SP1;PU0,0;PD4000,0;PG;SP4;PU0,0;PD100,2000;");
    m_dir.Write("drops/letter.txt", "Dear customer, your order is ready.");
    RoomDropIntake intake(m_db, m_settings, m_quick);
    ASSERT_TRUE(LookUntil(intake, 1));
    EXPECT_EQ(Dropped(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(Drops() / "rejected" / "letter.txt"));
    EXPECT_NE(ReadText((Drops() / "rejected" / "reasons.log").string()).find(" letter.txt: no pages"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(Drops() / intake.ClaimFolderName()));

    EXPECT_EQ(AdminValue("SELECT name || ' ' || origin FROM vantrel_room.files"), "two.plt " + Drops().string());
    EXPECT_EQ(AdminValue("SELECT string_agg(page_index || ':' || width || 'x' || height || ':' || tools, ' '"
                         " ORDER BY page_index) FROM vantrel_room.pages"),
              "1:4000x0:1 2:100x2000:4");
    EXPECT_EQ(AdminValue("SELECT encode(bytes, 'escape') FROM vantrel_room.files"),
              "IN;SP1;PU0,0;PD4000,0;PG;SP4;PU0,0;PD100,2000;");
}

// A room that cannot be reached keeps the file claimed; the intake started again after it is back
// finds it in its claim folder and hands it over once.
TEST_F(RoomDropIntakeTest, FileWaitsClaimedWhileTheRoomIsAway)
{
    m_dir.Write("drops/one.plt", "IN;SP1;PU0,0;PD400,0;");
    {
        RoomDropIntake intake(m_db, m_settings, m_quick);
        TheServer().Stop();
        ASSERT_TRUE(WaitFor([&] {
            std::vector<std::string> notices;
            const Result looked = intake.Look(notices);
            return looked.code == kRoomUnreachable && Dropped().empty();
        }));
        const fs::path claimed = fs::directory_iterator(Drops() / intake.ClaimFolderName())->path();
        EXPECT_TRUE(claimed.filename().string().ends_with("one.plt")) << claimed;
    }
    ASSERT_TRUE(TheServer().Start()) << TheServer().Error();
    ASSERT_TRUE(m_db.Open(m_conninfo).ok());
    for (int run = 0; run < 2; ++run) {
        RoomDropIntake intake(m_db, m_settings, m_quick);
        std::vector<std::string> notices;
        ASSERT_TRUE(intake.Look(notices).ok());
        EXPECT_EQ(intake.Added(), run == 0 ? 1u : 0u);
    }
    EXPECT_EQ(AdminValue("SELECT count(*) FROM vantrel_room.files"), "1");
    EXPECT_EQ(AdminValue("SELECT count(*) FROM vantrel_room.pages"), "1");
}

// The result file is written once every page has ended, from the room's record, whichever station
// cut them; not before, and not twice.
TEST_F(RoomDropIntakeTest, ResultFileOnceEveryPageHasEnded)
{
    m_dir.Write("drops/pair.plt", "IN;SP1;PU0,0;PD400,0;PG;PU0,0;PD800,0;");
    RoomDropIntake intake(m_db, m_settings, m_quick);
    ASSERT_TRUE(LookUntil(intake, 1));
    const fs::path result = Drops() / "results" / "pair.plt.result.json";
    for (const std::string station : {"north", "south"}) {
        EXPECT_FALSE(fs::exists(result));
        RoomStation cutter(m_db, Station(station));
        ASSERT_TRUE(cutter.Join().ok());
        std::optional<RoomClaim> claim;
        ASSERT_TRUE(cutter.Claim(claim).ok());
        ASSERT_TRUE(claim);
        PageRecord row;
        row.file = claim->fileName;
        row.fileHash = claim->fileHash;
        row.pageIndex = claim->pageIndex;
        row.pageName = claim->pageName;
        row.startedMs = 1000;
        row.endedMs = 2000;
        row.source = claim->source;
        ASSERT_TRUE(AddRoomRow(m_db, station, row).ok());
        ASSERT_TRUE(cutter.Done(*claim).ok());
        std::vector<std::string> notices;
        ASSERT_TRUE(intake.Look(notices).ok());
    }
    const std::string text = ReadText(result.string());
    EXPECT_NE(text.find("\"allDone\":true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"page\":2"), std::string::npos) << text;
    fs::remove(result);
    std::vector<std::string> notices;
    ASSERT_TRUE(intake.Look(notices).ok());
    EXPECT_FALSE(fs::exists(result));
}
