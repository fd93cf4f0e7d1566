// Saves pictures of the cutting room's windows, in Chinese or in English, for a person to look over
// for clipped or overlapping text: the room view and the history view at a station of a room,
// against a PostgreSQL server of its own with three stations at work. Run by
// scripts/screenshot-dialogs.
//   RoomShots OUT_DIR zh|en
#include "PostgresServer.h"
#include "history/HistoryView.h"
#include "history/RoomView.h"
#include "job/QueueFile.h"
#include "room/RoomDatabase.h"
#include "room/RoomIntake.h"
#include "room/RoomRecord.h"
#include "room/RoomStation.h"
#include "settings/SetDisp.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTranslator>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Settled measures this from its start, so each of the two views gets ten seconds of its own
// before the program gives up with 1.
constexpr int kPatienceMs = 10000;

// Waits until `answered` holds and at least 700 ms have passed since the call. An answer at 200 ms
// is still held back to 700 ms, so the window can lay itself out and paint; one at 3 s ends the
// wait at once. False means it did not come in kPatienceMs.
bool Settled(const std::function<bool()>& answered)
{
    QElapsedTimer timer;
    timer.start();
    while (!answered() || timer.elapsed() < 700) {
        if (timer.elapsed() > kPatienceMs)
            return false;
        // main never enters app.exec(), so events are handled only here: without this call nothing
        // queued for this thread would run.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Three stations: one cutting, one with a page claimed, one that left; pages waiting, done and
// interrupted; a day of starts in the record.
bool MakeRoom(RoomDatabase& db)
{
    std::vector<RoomPageIn> pages;
    for (int i = 1; i <= 6; ++i) {
        COnePage page;
        CCurve& line = page.m_Curves.emplace_back();
        line.m_nKind = kKindFullCut;
        line.m_pPoints = {{0, 0}, {4000 * i, 2000}};
        page.CalcBoundingBox();
        // The size is given beside the geometry and has to match the line drawn above: page 6 is
        // 24000 by 2000.
        pages.push_back({i, "衬衫 " + std::to_string(i), PageGeometry(page), 4000 * i, 2000, ToolBit(Tool::FullCut), 1});
    }
    int64_t id = 0;
    bool added = false;
    if (!AddRoomFile(db, {"shirts", "衬衫-前片.plt", "/srv/drops", "IN;"}, pages, 1, id, added).ok())
        return false;
    RoomStation north(db, {.name = "cutter-north", .tableWidth = 100000, .tableHeight = 64000});
    RoomStation south(db, {.name = "cutter-south", .tableWidth = 100000, .tableHeight = 64000});
    RoomStation small(db, {.name = "sample-table", .tableWidth = 40000, .tableHeight = 40000, .tools = 1});
    std::optional<RoomClaim> claim;
    // Each step hangs on `ok`, so the first failure skips the rest. A claim can succeed and still
    // bring no page, hence the test of `claim` before it is dereferenced.
    bool ok = north.Join().ok() && south.Join().ok() && small.Join().ok();
    ok = ok && north.Claim(claim).ok() && claim && north.Done(*claim).ok();
    ok = ok && north.Claim(claim).ok() && claim && north.Interrupt(*claim, RoomStopPoint{120, {}, {}}).ok();
    // North's last step, so that it is still cutting when the picture is taken. The four claims
    // leave at least two of the six pages untouched.
    ok = ok && north.Claim(claim).ok() && claim && north.StartCutting(*claim).ok();
    ok = ok && south.Claim(claim).ok() && claim;
    ok = ok && small.Leave().ok();
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 5 && ok; ++i) {
        PageRecord row;
        row.file = "衬衫-前片.plt";
        row.pageName = row.file;
        row.pageIndex = i % 3 + 1;
        // Starts lie 10, 20, up to 50 minutes back and last 140 s each, so no two overlap and the
        // newest ended 460 s ago.
        row.startedMs = now - (i + 1) * 600'000;
        row.endedMs = row.startedMs + 140'000;
        row.outcome = i == 3 ? RecordOutcome::Failed : RecordOutcome::Done;
        row.text = i == 3 ? "the station stopped while the page was worked" : "";
        row.metres = {0.0, 1.2, 8.4 + i, 3.1};
        // The digit follows the parity of `i`, as the station name below does, so each station
        // keeps one link text.
        row.link = "192.168.1.21" + std::to_string(i % 2) + ":5737";
        row.estimatedSeconds = 150.0;
        ok = AddRoomRow(db, i % 2 == 0 ? "cutter-north" : "cutter-south", row).ok();
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QApplication has already taken out the options Qt itself knows, so only the program's own
    // arguments are counted.
    if (argc != 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const bool english = QString::fromLocal8Bit(argv[2]) == QStringLiteral("en");
    QDir().mkpath(out);
    QTranslator catalog;
    if (english && catalog.load(QStringLiteral("DLL_EN.qm"), QStringLiteral(VANTREL_PROGRAM_DIR)))
        QApplication::installTranslator(&catalog);
    const QString suffix = english ? QStringLiteral("-en.png") : QStringLiteral("-zh.png");

    const PostgresServer::Database database = TheServer().NewRoomDatabase();
    RoomDatabase db;
    // The room is filled before a view opens, so the first answer already has everything to show.
    if (!db.Open(database.conninfo).ok() || !MakeRoom(db))
        return 1;
    CSetDisp display;
    display.Language = english ? 1 : 0;

    RoomView room(database.conninfo);
    room.show();
    if (!Settled([&] { return room.Answers() > 0; }))
        return 1;
    room.grab().save(out + QStringLiteral("/room-view") + suffix);

    // Declared before the recorder and so destroyed after it: the folder goes only when the
    // database in it is no longer in use.
    QTemporaryDir dir;
    Recorder recorder({.path = dir.filePath(QStringLiteral("vantrel.db")).toStdString()});
    HistoryView history(display, {.recorder = recorder, .room = database.conninfo});
    history.show();
    if (!Settled([&] { return history.RoomAnswers() > 0; }))
        return 1;
    history.grab().save(out + QStringLiteral("/history-room") + suffix);
    return 0;
}
