// The window at a station of a cutting room, against a PostgreSQL server of the test's own: it
// takes the room's pages as vantrel-cli watch --room does and records them in the room with its
// name; the history view lists the room's record with a station column and filter; the room view
// shows every station and the room's pages by state.
#include "GuiFixtures.h"
#include "Machine.h"
#include "PostgresServer.h"
#include "ShellIds.h"
#include "TcpServer.h"
#include "app/MainFrame.h"
#include "history/HistoryView.h"
#include "history/RoomView.h"
#include "job/QueueFile.h"
#include "link/LinkState.h"
#include "room/RoomDatabase.h"
#include "room/RoomIntake.h"
#include "room/RoomRecord.h"
#include "room/RoomStation.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;
using namespace std::chrono_literals;

namespace {

constexpr int kPatienceMs = 20000;
// Columns count from zero, so this is the fourteenth.
constexpr int kStationColumn = 13;

// A room of its own on the test program's one server, with a file of `pages` pen lines.
struct RoomFixture {
    // Declared before `db`, which is opened on it and is destroyed first.
    PostgresServer::Database database = TheServer().NewRoomDatabase();
    RoomDatabase db;

    // With no pages the room stays without a file, which is enough for a test that needs only
    // record rows. A failure ends the whole program through qFatal, so no test goes on with half a
    // room.
    explicit RoomFixture(int pages = 0)
    {
        if (!db.Open(database.conninfo).ok())
            qFatal("the room does not open");
        if (pages == 0)
            return;
        std::vector<RoomPageIn> in;
        for (int i = 1; i <= pages; ++i) {
            COnePage page;
            CCurve& line = page.m_Curves.emplace_back();
            line.m_nKind = kKindPen;
            // Each line is longer than the last: three pages give 400, 800 and 1200 units, which
            // is 10, 20 and 30 mm.
            line.m_pPoints = {{0, 0}, {400 * i, 0}};
            page.CalcBoundingBox();
            in.push_back({i, "line " + std::to_string(i), PageGeometry(page), 400 * i, 0, ToolBit(Tool::Pen), 1});
        }
        int64_t id = 0;
        bool added = false;
        if (!AddRoomFile(db, {"lines", "lines.plt", "/drops", "IN;"}, in, 1, id, added).ok())
            qFatal("the room takes no file");
    }

    // A start recorded by `station`, a minute long, ending now.
    void Row(const std::string& station, const std::string& file)
    {
        PageRecord page;
        page.file = page.pageName = file;
        page.pageIndex = 1;
        // The end is read from the clock first and the start is reckoned back from it, so the row
        // is exactly 60 s long.
        page.endedMs = QDateTime::currentMSecsSinceEpoch();
        page.startedMs = page.endedMs - 60'000;
        page.metres = {1.0, 0.0, 2.0, 3.0};
        if (!AddRoomRow(db, station, page).ok())
            qFatal("the room takes no row");
    }
};

} // namespace

// Each slot builds a RoomFixture of its own, so no rows, pages or stations pass from one test to
// the next. Only the first runs a simulated machine and the main window; the other two write to
// the room directly and look at one view.
class RoomWindowTest : public QObject {
    Q_OBJECT

private slots:
    void theWindowCutsTheRoomsPagesAndRecordsThemThere();
    void historyListsTheRoomsRecordByStation();
    void roomViewShowsEveryStationAndThePages();
};

// "[Room] Connection=" makes the window a station: in automatic work it takes the room's pages one
// at a time, each recorded in the room under the station's name and in its own record.
void RoomWindowTest::theWindowCutsTheRoomsPagesAndRecordsThemThere()
{
    RoomFixture room(3);
    DocumentFixture f;
    QTemporaryDir programDir;
    // The paths come first: the fonts and the data folder made below belong in the temporary
    // folder.
    f.settings.MakePathsIn(programDir.path().toStdString());
    f.settings.WriteFontFiles();
    QVERIFY(f.settings.EnsureDataDir().ok());
    f.settings.ConnectViaNet = 1;
    f.settings.MachineIP = PackIPv4(127, 0, 0, 1);
    // Nothing in this test presses a start button; this setting alone sets the window to work.
    f.settings.AutoStartWork = 1;
    f.settings.RoomConnection = room.database.conninfo;
    f.settings.RoomStation = "bench 3";
    sim::MachineConfig config;
    // A thousand times the speed of a real machine, so the three short lines are cut well within
    // kPatienceMs.
    config.speed = 1000.0;
    config.bootTime = 0ms;
    config.autoConfirm = true;
    config.clearFinished = true;
    std::string error;
    auto machine = sim::Machine::Start(config, error);
    QVERIFY(machine);
    // Port 0 lets the system pick a free one, which is read back for the settings below.
    auto server = sim::TcpServer::Start(*machine, "127.0.0.1", 0, error);
    QVERIFY(server);
    {
        f.settings.MachinePort = server->Port();
        // The frame lives only in this block, and the port has to be set before it is built. Its
        // end at the closing brace is what the last check of the test looks at.
        CMainFrame frame(f.doc, f.settings, f.display);
        frame.show();
        QVERIFY(frame.findChild<QAction*>(ids::IdName(ids::kRoomView))->isEnabled());
        // Three waits in turn, since the machine can have a page before the room's tables say so:
        // pages taken, then rows recorded, then pages done. qWaitFor handles events meanwhile,
        // which keeps the window working.
        QVERIFY(QTest::qWaitFor([&] { return machine->CurrentStatus().pagesTaken == 3; }, kPatienceMs));
        QVERIFY(QTest::qWaitFor(
            [&] { return TheServer().AdminValue(room.database.name, "SELECT count(*) FROM vantrel_room.record") == "3"; },
            kPatienceMs));
        // DISTINCT joins the different names into one text, so a row under a second name would
        // show as an addition after a comma.
        QCOMPARE(TheServer().AdminValue(room.database.name,
                                        "SELECT string_agg(DISTINCT station, ',') FROM vantrel_room.record"),
                 std::string("bench 3"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return TheServer().AdminValue(room.database.name,
                                              "SELECT count(*) FROM vantrel_room.pages WHERE state = 'done'") == "3";
            },
            kPatienceMs));
        // Pages taken from the room do not stay behind in the document's own list.
        QVERIFY(f.doc.Pages().empty());
    }
    // PostgreSQL writes a false boolean as "f". The row of the station is still there, only marked
    // as not present, and it is the only one because nobody else joined this room.
    QCOMPARE(TheServer().AdminValue(room.database.name, "SELECT present FROM vantrel_room.stations"),
             std::string("f"));
}

void RoomWindowTest::historyListsTheRoomsRecordByStation()
{
    RoomFixture room;
    room.Row("north", "shirt.plt");
    room.Row("south", "skirt.plt");
    room.Row("north", "coat.plt");
    // These two only join and never claim a page, so the table size of 1 by 1 plays no part.
    RoomStation north(room.db, {.name = "north", .tableWidth = 1, .tableHeight = 1});
    RoomStation south(room.db, {.name = "south", .tableWidth = 1, .tableHeight = 1});
    QVERIFY(north.Join().ok() && south.Join().ok());
    QTemporaryDir dir;
    CSetDisp display;
    Recorder recorder({.path = dir.filePath(QStringLiteral("vantrel.db")).toStdString()});
    HistoryView view(display, {.recorder = recorder, .room = room.database.conninfo});
    // The rows arrive while events are handled, so this check waits for them; those below read the
    // filled table at once.
    QTRY_COMPARE_WITH_TIMEOUT(view.Pages().rowCount(), 3, kPatienceMs);
    QVERIFY(!view.Pages().isColumnHidden(kStationColumn));
    // coat.plt was recorded last and stands in the first row: newest first.
    QCOMPARE(view.Pages().item(0, 1)->text(), QStringLiteral("coat.plt"));
    QCOMPARE(view.Pages().item(0, kStationColumn)->text(), QStringLiteral("north"));
    QCOMPARE(view.Totals().item(0, 1)->text(), QStringLiteral("3"));
    // The two station names and one entry more.
    QCOMPARE(view.StationFilter().count(), 3);

    // Noted before the filter changes, so that the wait below needs a further answer and does not
    // pass on the one that brought all three rows.
    const int answers = view.RoomAnswers();
    view.StationFilter().setCurrentIndex(view.StationFilter().findText(QStringLiteral("south")));
    view.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(view.RoomAnswers() > answers, kPatienceMs);
    QCOMPARE(view.Pages().rowCount(), 1);
    QCOMPARE(view.Pages().item(0, 1)->text(), QStringLiteral("skirt.plt"));
    QCOMPARE(view.Totals().item(0, 1)->text(), QStringLiteral("1"));
    // The new answer must leave the chosen station as it was.
    QCOMPARE(view.StationFilter().currentText(), QStringLiteral("south"));

    // Without a room, neither the column nor the filter.
    HistoryView local(display, {.recorder = recorder});
    QVERIFY(local.Pages().isColumnHidden(kStationColumn));
    // This view is never shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the filter would appear if the view were shown.
    QVERIFY(!local.StationFilter().isVisibleTo(&local));
}

void RoomWindowTest::roomViewShowsEveryStationAndThePages()
{
    RoomFixture room(2);
    RoomStation north(room.db, {.name = "north", .tableWidth = 40000, .tableHeight = 40000});
    RoomStation idle(room.db, {.name = "idle", .tableWidth = 4000, .tableHeight = 4000});
    QVERIFY(north.Join().ok() && idle.Join().ok());
    std::optional<RoomClaim> claim;
    // Only north claims, so of the two pages one is cutting and one stays queued, and the other
    // station has nothing to do.
    QVERIFY(north.Claim(claim).ok() && claim);
    QVERIFY(north.StartCutting(*claim).ok());
    RoomView view(room.database.conninfo);
    view.show();
    QTRY_VERIFY_WITH_TIMEOUT(view.Answers() > 0, kPatienceMs);
    QTableWidget& stations = view.Stations();
    QCOMPARE(stations.rowCount(), 2);
    // The rows go by name: idle comes before north although north joined first.
    QCOMPARE(stations.item(0, 0)->text(), QStringLiteral("idle"));
    QCOMPARE(stations.item(0, 1)->text(), QString::fromUtf8("空闲"));
    // Sizes are shown in millimetres at 40 units each: 4000 / 40 = 100.
    QCOMPARE(stations.item(0, 4)->text(), QString::fromUtf8("100 × 100"));
    QCOMPARE(stations.item(1, 1)->text(), QString::fromUtf8("切割中"));
    QCOMPARE(stations.item(1, 2)->text(), QString::fromUtf8("lines.plt 第 1 页"));
    QCOMPARE(view.Pages().item(0, 0)->text(), QStringLiteral("1")); // queued
    QCOMPARE(view.Pages().item(0, 2)->text(), QStringLiteral("1")); // cutting

    // Noted before the page is finished. No Refresh is called here, so a higher count can only
    // come from the view's own reading.
    const int answers = view.Answers();
    QVERIFY(north.Done(*claim).ok());
    QTRY_VERIFY_WITH_TIMEOUT(view.Answers() > answers, kPatienceMs); // it reads again by itself
    // The cell is waited for as well, since the next answer counted may have been read before the
    // page was done.
    QTRY_COMPARE_WITH_TIMEOUT(view.Pages().item(0, 3)->text(), QStringLiteral("1"), kPatienceMs); // done
}

// Makes the application object that widgets need and runs the private slots in the order they are
// declared.
QTEST_MAIN(RoomWindowTest)
#include "RoomWindowTest.moc"
