// The main window against the simulated machine on loopback: a test plot goes from the menu
// through the job runner to the machine, the page list counts its copies down, and the window
// closes cleanly while the machine still holds a page.
#include "GuiFixtures.h"
#include "Machine.h"
#include "ModalWatcher.h"
#include "PlotGenerators.h"
#include "ShellTexts.h"
#include "TcpServer.h"
#include "app/MainFrame.h"
#include "app/MyListView.h"
#include "view/VantrelView.h"
#include "job/CarriedOut.h"
#include "job/KnifePath.h"
#include "job/PointList.h"
#include "job/RunnerMessages.h"
#include "job/TimeEstimate.h"
#include "link/CMyEth.h"
#include "link/LinkState.h"
#include "link/PointRecord.h"
#include "link/Protocol.h"
#include "plan/CutPlan.h"
#include "record/ProductionRecord.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace vantrel;
using namespace vantrel::test;
using namespace std::chrono_literals;

namespace {

// Bound for every wait on the machine or the runner; a pass never comes near it.
constexpr int kPatienceMs = 10000;
constexpr int kTestPlot10 = 32701;
constexpr int kCopiesColumn = 1;
// The longest the window's event loop may go without running while a dropped file is imported,
// and what a machine shared with other builds may add to it: an import on the window's thread
// would hold it for seconds.
constexpr qint64 kDropImportPauseMs = 100;
constexpr qint64 kLoadedMachineSlackMs = 400;
constexpr int kGoOriginButton = 255;

// The window of a program whose network link goes to the simulated machine, on a free port.
struct RoadFixture : DocumentFixture {
    QTemporaryDir programDir;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<sim::TcpServer> server;
    std::unique_ptr<CMainFrame> frame;

    // speed: the simulated machine's, against real time.
    explicit RoadFixture(double speed = 1000.0)
    {
        settings.MakePathsIn(programDir.path().toStdString());
        settings.WriteFontFiles();
        if (const Result dataDir = settings.EnsureDataDir(); !dataDir.ok())
            qFatal("%s", dataDir.message.c_str());
        QDir(programDir.path()).mkdir(QStringLiteral("TestPlt"));
        QFile::copy(QStringLiteral(VANTREL_RESOURCES_DIR "/TestPlt/10x10.plt"),
                    programDir.filePath(QStringLiteral("TestPlt/10x10.plt")));
        settings.ConnectViaNet = 1;
        settings.MachineIP = PackIPv4(127, 0, 0, 1);

        sim::MachineConfig config;
        config.speed = speed;
        config.bootTime = 0ms;
        std::string error;
        machine = sim::Machine::Start(config, error);
        if (machine)
            server = sim::TcpServer::Start(*machine, "127.0.0.1", 0, error);
        if (!server)
            qFatal("the simulated machine does not start: %s", error.c_str());
        settings.MachinePort = server->Port();
        frame = std::make_unique<CMainFrame>(doc, settings, display);
        frame->show();
    }

    // The poll thread has read the parameters and found the machine ready.
    bool LinkUp()
    {
        const LinkState& link = frame->Link();
        return QTest::qWaitFor([&] { return link.ParaLoaded && link.MachineState == mstate::Ready; }, kPatienceMs);
    }
    QAction* Command(int id) { return frame->findChild<QAction*>(QStringLiteral("id%1").arg(id)); }
    QString Copies()
    {
        const QTableWidgetItem* item = frame->PageList().item(0, kCopiesColumn);
        return item ? item->text() : QString();
    }
    bool MachineHoldsPage() { return machine->CurrentStatus().awaitingConfirm; }

    // The head page's points as a start prepares them now, from the machine's start point.
    std::vector<PlotPoint> HeadPagePoints(const COnePage& page)
    {
        const MachinePara para = frame->Link().MachineParaCopy.Get();
        COnePage work;
        std::vector<PlotPoint> points;
        FitOnTable(page, PrepareInputsFor(settings, para), para, machine->CurrentStatus().start, work, points);
        return points;
    }

    // The page at this row as if a start had stopped half way through it: its stop point, with the
    // place at the start of its middle move.
    ResumeRun StopHalfWay(size_t row)
    {
        const std::vector<PlotPoint> points = HeadPagePoints(doc.Pages()[row]);
        StopPoint stop;
        stop.place = {static_cast<uint32_t>(points.size() / 2), {points[points.size() / 2 - 1].x,
                                                                  points[points.size() / 2 - 1].y}};
        stop.points = static_cast<uint32_t>(points.size());
        stop.digest = PointsDigest(points);
        stop.permille = PermilleAt(points, stop.place);
        doc.QueueState(row).stop = stop;
        doc.QueueState(row).mark = {PageOutcome::Cancelled, mstate::Stopped, "cancelled"};
        frame->PageList().Refresh();
        return ResumeFrom(points, stop.place, settings.ResumeOverlap * kUnitsPerMm);
    }
};

// The longest time the window's event loop went without running a timer that asks every 10 ms.
class Heartbeat {
public:
    Heartbeat()
    {
        m_since.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestMs = std::max(m_longestMs, m_since.restart());
            ++m_ticks;
        });
        m_timer.start(10);
    }
    qint64 LongestMs() const { return m_longestMs; }
    // The timer has run this often; two more runs take in the pause just past.
    int Ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longestMs = 0;
    int m_ticks = 0;
};

// Whether the machine has received a frame of code later after one of code earlier.
bool ReceivedAfter(const sim::Machine& machine, uint8_t earlier, uint8_t later)
{
    const auto log = machine.FrameLog();
    const auto first = std::find_if(log.begin(), log.end(), [earlier](const auto& frame) { return frame[1] == earlier; });
    return std::any_of(first, log.end(), [later](const auto& frame) { return frame[1] == later; });
}

} // namespace

class JobRoadTest : public QObject {
    Q_OBJECT

private slots:
    void testPlotIsCutAndItsCopiesCountDown();
    void closeWhileAJobRunsAsksAndEndsTheRunner();
    void startIsOfferedOnlyWhenItWouldDoSomething();
    void theViewTurnsToEachPageAsItStarts();
    void lateRepliesHoldTheWindowNoLongerThanOneTimeout();
    void dropFolderImportKeepsTheWindowResponsive();
    void estimateTimesEachPageTheQueueAndTheNextCut();
    void queueTimeCountsDownDuringTheCut();
    void progressShowsInTheStatusBarAndTheTrayWhileAPageIsUnderWay();
    void panelSaysWhatToDoAboutAMemoryError();
    void aFailedPageIsToldInANoteAndAutomaticWorkGoesOn();
    void aStoppedPageIsResumedOrCutFromItsStart();
    void cutSelectedSendsTheSelectedCurvesAlone();
    void theFrameButtonSendsThePageOutline();
    void undoLeavesThePageBeingCutAlone();
};

// The page is sent again at every start until its copies are cut; then it leaves the list.
void JobRoadTest::testPlotIsCutAndItsCopiesCountDown()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    f.Command(kTestPlot10)->trigger();
    QCOMPARE(f.frame->PageList().rowCount(), 1);
    f.frame->PageList().selectRow(0);
    ModalWatcher input({[](QWidget& w) {
        w.findChild<QLineEdit*>(QStringLiteral("id568"))->setText(QStringLiteral("2"));
        w.findChild<QAbstractButton*>(QStringLiteral("id1"))->click();
    }});
    f.frame->PageList().OnChangeCopies();
    QCOMPARE(f.Copies(), QStringLiteral("2"));

    f.frame->StartNewFile();
    QTRY_COMPARE_WITH_TIMEOUT(f.Copies(), QStringLiteral("1"), kPatienceMs);
    f.frame->StartNewFile();
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().rowCount(), 0, kPatienceMs);
    QCOMPARE(f.machine->CurrentStatus().pagesTaken, 2);
    const std::optional<sim::TakenPage> page = f.machine->LastPage();
    QVERIFY(page.has_value());
    QCOMPARE(page->startCode, uint8_t{cmd::StartNow});
    // The full-cut square, the half-cut square and the pen label all reached the machine.
    QString tags;
    for (const WireRecord& record : page->Records())
        if (!tags.contains(QLatin1Char(record.tag)))
            tags += QLatin1Char(record.tag);
    for (const char tag : {kTagPen, kTagHalfCut, kTagFullCut})
        QVERIFY2(tags.contains(QLatin1Char(tag)), qPrintable(tags));
    QCOMPARE(input.Seen().size(), 1);

    // The window recorded both starts beside setting.ini, each with its lengths by tool.
    f.frame->PageRecorder().Flush();
    ProductionRecord record;
    QVERIFY(record.Open(RecordPathIn(f.settings.ExeDir), ProductionRecord::Mode::ReadOnly).ok());
    std::vector<PageRecord> starts;
    QVERIFY(record.Query({}, [&starts](const PageRecord& start) {
        starts.push_back(start);
        return true;
    }).ok());
    QCOMPARE(starts.size(), size_t{2});
    QCOMPARE(starts[0].file, std::string("10x10.plt"));
    QCOMPARE(starts[0].copiesLeft, 1);
    QCOMPARE(starts[1].copiesLeft, 0);
    QVERIFY(starts[1].outcome == RecordOutcome::Done);
    QCOMPARE(starts[1].fileHash.size(), size_t{64});
    QCOMPARE(starts[1].link, "127.0.0.1:" + std::to_string(f.server->Port()));
    for (const double metres : starts[1].metres)
        QVERIFY(metres > 0.0);
}

// The panel's button and the menu's command alike: not with an empty list, nor for a page marked
// as too large for the table, nor while a page is under way and the machine only holds it.
void JobRoadTest::startIsOfferedOnlyWhenItWouldDoSomething()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    auto* button = f.frame->findChild<QAbstractButton*>(QStringLiteral("id265"));
    QAction* command = f.Command(265);
    const auto offered = [&](bool on) {
        return QTest::qWaitFor([&] { return button->isEnabled() == on && command->isEnabled() == on; }, kPatienceMs);
    };
    QVERIFY(offered(false));
    f.Command(kTestPlot10)->trigger();
    QVERIFY(offered(true));
    // A page 3 m wide at the head, which the table check marks as not fitting.
    f.Add(PageOf({CurveMm(kKindPen, {{0, 0}, {3000, 0}})}, "wide.plt"));
    QVERIFY(f.doc.MoveToFront(1));
    f.frame->PageList().Refresh();
    QVERIFY(offered(false));
    QCOMPARE(f.doc.Pages().front().m_queue.mark.outcome, PageOutcome::Refused);
    f.frame->PageList().selectRow(0);
    f.frame->PageList().OnDeletePage();
    QCOMPARE(f.doc.Pages().size(), size_t{1});
    QVERIFY(offered(true));
    QVERIFY(f.Command(266)->shortcut() == QKeySequence(Qt::Key_F6));

    // Held for confirmation the page is under way: the dialog offers to continue, not a new page.
    f.settings.FirstPageConfirm = 1;
    f.frame->StartNewFile();
    QTRY_VERIFY_WITH_TIMEOUT(f.MachineHoldsPage(), kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->Link().MachineState.load(), uint8_t{mstate::Paused}, kPatienceMs);
    bool newFile = true;
    bool resume = false;
    ModalWatcher dialog({[&](QWidget& window) {
        newFile = window.findChild<QAbstractButton*>(QStringLiteral("id1015"))->isEnabled();
        resume = window.findChild<QAbstractButton*>(QStringLiteral("id1017"))->isEnabled();
        qobject_cast<QDialog*>(&window)->reject();
    }});
    QVERIFY(offered(true));
    button->click();
    QVERIFY(!newFile);
    QVERIFY(resume);
    f.machine->Confirm();
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().rowCount(), 0, kPatienceMs);
}

// Following the work (the default), the view turns to the page that starts; the
// operator may look at another meanwhile. Not following, the view stays where it was.
void JobRoadTest::theViewTurnsToEachPageAsItStarts()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    const QString plot = f.programDir.filePath(QStringLiteral("TestPlt/10x10.plt"));
    f.frame->AddChosenFiles({plot, plot});
    auto* view = qobject_cast<CVantrelView*>(f.frame->findChild<QSplitter*>(QStringLiteral("m_mainSplitter"))->widget(1));
    f.settings.FirstPageConfirm = 1;
    view->ShowPage(1);
    f.frame->StartNewFile();
    QTRY_VERIFY_WITH_TIMEOUT(f.MachineHoldsPage(), kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->CurrentPageIndex(), 0, kPatienceMs);
    view->ShowPage(1);
    QTest::qWait(700); // two rounds of the window's watch: it does not turn the view back
    QCOMPARE(view->CurrentPageIndex(), 1);
    f.machine->Confirm();
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().rowCount(), 1, kPatienceMs);

    f.Command(1144)->trigger();
    QCOMPARE(f.display.FollowWork.load(), 0);
    f.frame->AddChosenFile(plot);
    view->ShowPage(1);
    f.frame->StartNewFile();
    QTRY_VERIFY_WITH_TIMEOUT(f.MachineHoldsPage(), kPatienceMs);
    QTest::qWait(700);
    QCOMPARE(view->CurrentPageIndex(), 1);
    f.machine->Confirm();
}

// With the first page to be confirmed on the machine's panel, the machine holds the page and the
// job goes on until the test confirms it. Closing then asks; Cancel leaves the job running, OK
// ends the runner's threads although the job thread is still waiting for the machine and the
// poll thread keeps calling the window.
void JobRoadTest::closeWhileAJobRunsAsksAndEndsTheRunner()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    f.settings.FirstPageConfirm = 1;
    f.Command(kTestPlot10)->trigger();
    f.doc.SetCopies(0, 3);
    QSignalSpy closed(f.frame.get(), &CMainFrame::Closed);

    f.frame->StartNewFile();
    QTRY_VERIFY_WITH_TIMEOUT(f.MachineHoldsPage(), kPatienceMs);
    {
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Cancel)});
        QVERIFY(!f.frame->close());
        QCOMPARE(boxes.Seen(), QStringList{QString::fromUtf8("机器正在运行,强行关闭可能造成死机!\n是否继续?")});
    }
    f.machine->Confirm();
    QTRY_COMPARE_WITH_TIMEOUT(f.Copies(), QStringLiteral("2"), kPatienceMs);

    f.frame->StartNewFile();
    QTRY_VERIFY_WITH_TIMEOUT(f.MachineHoldsPage(), kPatienceMs);
    {
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
        QVERIFY(f.frame->close());
        QCOMPARE(boxes.Seen().size(), 1);
    }
    QCOMPARE(closed.count(), 1);
    // The page the machine still holds is carried out without the program: no count reaches the
    // list, and the window goes without waiting for anything.
    f.machine->Confirm();
    QVERIFY(f.machine->WaitFor([](const sim::Status& s) { return s.state == mstate::Finished; }, 10s));
    f.frame.reset();
    QCOMPARE(f.doc.Pages().front().m_nCopies, 2);
    QCOMPARE(f.machine->CurrentStatus().pagesTaken, 2);
}

// Every reply comes after the time-out. The automatic start reads the start point on the window's
// thread, and a panel button pressed while the poll thread waits for a reply waits for the link:
// neither holds the window longer than one reply time-out. Once replies are in time the page goes
// out.
void JobRoadTest::lateRepliesHoldTheWindowNoLongerThanOneTimeout()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    f.Command(kTestPlot10)->trigger();
    sim::Faults faults = f.machine->CurrentFaults();
    faults.replyDelay = kReplyTimeout + 500ms;
    f.machine->SetFaults(faults);
    f.machine->ClearLog();
    const Heartbeat heartbeat;
    f.settings.AutoStartWork = 1;

    // The poll thread's head position read after the start shows it waiting for its reply.
    QVERIFY(QTest::qWaitFor([&] { return ReceivedAfter(*f.machine, cmd::ReadStartPoint, cmd::ReadHeadPos); },
                            2 * kPatienceMs));
    f.frame->findChild<QAbstractButton*>(QStringLiteral("id%1").arg(kGoOriginButton))->click();
    QCOMPARE(f.machine->CurrentStatus().pagesTaken, 0);

    faults.replyDelay = 0ms;
    f.machine->SetFaults(faults);
    QTRY_COMPARE_WITH_TIMEOUT(f.machine->CurrentStatus().pagesTaken, 1, kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().rowCount(), 0, kPatienceMs);
    QVERIFY2(heartbeat.LongestMs() < (kReplyTimeout + 500ms).count(), qPrintable(QString::number(heartbeat.LongestMs())));
    qInfo("longest wait of the window's thread: %lld ms", heartbeat.LongestMs());
}

// An 8 MB plot file dropped into the data folder is claimed and read on the drop folder's worker;
// the window's thread only takes the pages in, saves the queue and draws the first page.
void JobRoadTest::dropFolderImportKeepsTheWindowResponsive()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    const std::string plot = test::MakePlot(kHpglMaxFileSize);
    const QString data = QString::fromStdString(f.settings.DataDir);
    {
        QFile file(data + QStringLiteral(".large.plt.part"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(plot.data(), static_cast<qint64>(plot.size()));
    }
    const Heartbeat heartbeat;
    QVERIFY(QFile::rename(data + QStringLiteral(".large.plt.part"), data + QStringLiteral("large.plt")));
    QTRY_VERIFY_WITH_TIMEOUT(f.frame->PageList().rowCount() > 0, 6 * kPatienceMs);
    const int ticks = heartbeat.Ticks();
    QTRY_VERIFY(heartbeat.Ticks() >= ticks + 2);
    QVERIFY(!QFile::exists(data + QStringLiteral("large.plt")));
    qInfo("longest wait of the window's thread while an 8 MB file was imported: %lld ms", heartbeat.LongestMs());
    QVERIFY2(heartbeat.LongestMs() < kDropImportPauseMs + kLoadedMachineSlackMs,
             qPrintable(QString::number(heartbeat.LongestMs())));
}

// Once the parameters are read, the list gives each page's time as the estimate works it out, the
// status bar the queue's with its copies, and the start dialog names the page it will cut, and
// while planning is off what the plan would save; planned, the list and the dialog follow the plan.
void JobRoadTest::estimateTimesEachPageTheQueueAndTheNextCut()
{
    RoadFixture f;
    f.Command(kTestPlot10)->trigger();
    f.Command(1133)->trigger();
    QVERIFY(f.LinkUp());
    // Squares at both ends of the table, one after another: in the file's order the head crosses
    // it each time.
    COnePage page = f.doc.Pages().front();
    page.m_nCopies = 3;
    for (int k = 0; k < 6; ++k) {
        const int32_t x = (k % 2) * 80000 + k * 400;
        CCurve& square = page.m_Curves.emplace_back();
        square.m_nKind = kKindFullCut;
        square.m_pPoints = {{x, 0}, {x + 2000, 0}, {x + 2000, 2000}, {x, 2000}, {x, 0}};
    }
    page.CalcBoundingBox();
    f.SetPages({page});
    f.frame->PageList().Refresh();
    const MachinePara para = f.frame->Link().MachineParaCopy.Get();
    const PageTime time = EstimatePage(f.doc.Pages().front(), PrepareInputsFor(f.settings, para), para);
    QVERIFY(time.Seconds() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().item(0, 5)->text(), texts::Duration(f.display, time.Seconds()),
                              kPatienceMs);
    auto* queue = f.frame->findChild<QLabel*>(QStringLiteral("id1139"));
    const QRegularExpression clock(QStringLiteral("(\\d\\d-\\d\\d )?\\d\\d:\\d\\d"));
    const QString total = QString::fromUtf8("队列约\u00A0") + texts::Duration(f.display, 3 * time.Seconds()) +
                          QString::fromUtf8("，约\u00A0%1\u00A0完成");
    QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(total.arg(clock.pattern()))).match(queue->text()).hasMatch());
    // A page that cannot be cut as it stands adds nothing.
    f.Add(f.doc.Pages().front());
    f.doc.QueueState(1).mark = {PageOutcome::Refused, 0, "OutofSize X"};
    f.frame->PageList().Refresh();
    QVERIFY(queue->text().startsWith(total.left(total.indexOf(QChar(u'，')))));

    auto* start = f.frame->findChild<QAbstractButton*>(QStringLiteral("id265"));
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kPatienceMs);
    const auto startDialogSays = [start] {
        QString named;
        ModalWatcher dialog({[&named](QWidget& window) {
            named = window.findChild<QLabel*>(QStringLiteral("id1019"))->text();
            qobject_cast<QDialog*>(&window)->reject();
        }});
        start->click();
        return named;
    };
    // While planning is off, the dialog also says what the plan would make of the page, once the
    // plan it would follow is made.
    PrepareInputs suggested = PrepareInputsFor(f.settings, para);
    suggested.plan = kSuggestedPlan;
    QTRY_VERIFY_WITH_TIMEOUT(plan::CutOrderCache::Shared().Find(PageDigest(f.doc.Pages().front(), suggested, para)),
                             kPatienceMs);
    const PageTime planned = EstimatePage(f.doc.Pages().front(), suggested, para);
    QVERIFY(std::llround(planned.Seconds()) < std::llround(time.Seconds()));
    // The copy a start cuts and all copies left, with the clock time they end at.
    const auto says = [&](double seconds) {
        return QString::fromUtf8("10x10.plt 第001页，还剩 3 份：这一份约\u00A0") + texts::Duration(f.display, seconds) +
               QString::fromUtf8("，全部约\u00A0") + texts::Duration(f.display, 3 * seconds) +
               QString::fromUtf8("，约\u00A0") + clock.pattern() + QString::fromUtf8("\u00A0完成");
    };
    const auto matches = [](const QString& pattern, const QString& text) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
    };
    const QString unplanned = startDialogSays();
    QVERIFY2(matches(says(time.Seconds()) + QString::fromUtf8("\n规划后约\u00A0") +
                         QRegularExpression::escape(texts::Duration(f.display, planned.Seconds())) +
                         QString::fromUtf8("，而不是\u00A0") + QRegularExpression::escape(texts::Duration(f.display, time.Seconds())),
                     unplanned),
             qPrintable(unplanned));

    // Planned, the list and the dialog give the plan's time, and nothing more.
    f.settings.Order = 1;
    f.settings.Grouping = kGroupFaster;
    f.settings.Simplify = 25;
    f.frame->PageList().Refresh();
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().item(0, 5)->text(), texts::Duration(f.display, planned.Seconds()),
                              kPatienceMs);
    const QString plannedText = startDialogSays();
    QVERIFY2(matches(says(planned.Seconds()), plannedText), qPrintable(plannedText));
}

// The queue's time counts down while the page is cut (a machine four times its real speed).
void JobRoadTest::queueTimeCountsDownDuringTheCut()
{
    RoadFixture f(4.0);
    f.Command(1133)->trigger();
    QVERIFY(f.LinkUp());
    f.Command(kTestPlot10)->trigger();
    f.doc.SetCopies(0, 2);
    f.frame->PageList().Refresh();
    auto* queue = f.frame->findChild<QLabel*>(QStringLiteral("id1139"));
    QTRY_VERIFY_WITH_TIMEOUT(queue->isVisible(), kPatienceMs);
    const QString before = queue->text().left(queue->text().indexOf(QChar(u'，')));
    f.frame->StartNewFile();
    QTRY_VERIFY_WITH_TIMEOUT(f.machine->CurrentStatus().state == mstate::Working, kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(!queue->text().startsWith(before), kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.Copies(), QStringLiteral("1"), kPatienceMs);
}

// With the progress shown, a page held on the machine's panel for confirmation is under way, the
// machine paused: the status bar's bar and the tray's tip say so and how far it has come; once it
// is done both are cleared.
void JobRoadTest::progressShowsInTheStatusBarAndTheTrayWhileAPageIsUnderWay()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    f.Command(1134)->trigger();
    f.settings.FirstPageConfirm = 1;
    f.Command(kTestPlot10)->trigger();
    auto* bar = f.frame->findChild<QProgressBar*>(QStringLiteral("id1138"));
    QVERIFY(bar->isHidden());

    f.frame->StartNewFile();
    QTRY_VERIFY_WITH_TIMEOUT(f.machine->CurrentStatus().awaitingConfirm, kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(bar->text().startsWith(QString::fromUtf8("已暂停 · ")), kPatienceMs);
    QVERIFY(!bar->isHidden());
    QCOMPARE(f.frame->Tray().ToolTip(), texts::Pick(f.display, texts::kTrayTip) + QLatin1Char('\n') + bar->text());
    // A menu's prompt comes and goes; the page under way comes back, not the idle text.
    const QString working = QString::fromUtf8("正在加工 10x10.plt 第001页");
    QCOMPARE(f.frame->statusBar()->currentMessage(), working);
    f.frame->statusBar()->showMessage(QStringLiteral("prompt"));
    f.frame->statusBar()->clearMessage();
    QCOMPARE(f.frame->statusBar()->currentMessage(), working);

    f.machine->Confirm();
    QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), kPatienceMs);
    QCOMPARE(f.frame->Tray().ToolTip(), texts::Pick(f.display, texts::kTrayTip));
    QCOMPARE(f.frame->statusBar()->currentMessage(), QString::fromUtf8("就绪"));
}

// Only while messages are explained, and only while the machine reports the error; the whole text,
// wrapped under the machine's state.
void JobRoadTest::panelSaysWhatToDoAboutAMemoryError()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    auto* advice = f.frame->findChild<QLabel*>(QStringLiteral("id1141"));
    f.machine->ForceState(mstate::MemoryError);
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->Link().MachineState.load(), uint8_t{mstate::MemoryError}, kPatienceMs);
    QVERIFY(advice->isHidden());
    f.Command(1135)->trigger();
    QCOMPARE(advice->text(), QString::fromStdString(MemoryErrorAdvice(false)));
    QVERIFY(!advice->isHidden());
    QVERIFY(advice->wordWrap());
    QVERIFY(f.frame->findChild<QWidget*>(QStringLiteral("id139"))->isAncestorOf(advice));
    f.machine->ForceState(mstate::Ready);
    QTRY_VERIFY_WITH_TIMEOUT(advice->isHidden(), kPatienceMs);
}

// The link dropped at the page header: the failure is told in a note that waits for nobody and in
// the status bar, no window becomes modal, and automatic work sends the page again, to be
// confirmed on the machine's panel. A second failure joins the note still open.
void JobRoadTest::aFailedPageIsToldInANoteAndAutomaticWorkGoesOn()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    f.Command(kTestPlot10)->trigger();
    f.doc.SetCopies(0, 2);
    sim::Faults faults = f.machine->CurrentFaults();
    faults.dropAtHeader = true;
    f.machine->SetFaults(faults);
    const ModalWatcher noBox;
    bool modal = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { modal = modal || QApplication::activeModalWidget() != nullptr; });
    watch.start(10);
    f.settings.AutoStartWork = 1;

    const QString failed = QString::fromUtf8("发送命令失败,错误码 -3");
    QTRY_VERIFY_WITH_TIMEOUT(f.frame->Note().Box() != nullptr, kPatienceMs);
    QMessageBox* note = f.frame->Note().Box();
    QVERIFY(note->isVisible());
    QVERIFY(note->text().startsWith(failed));
    QVERIFY(!note->isModal());
    QVERIFY(f.frame->statusBar()->currentMessage().startsWith(failed));
    QTRY_VERIFY_WITH_TIMEOUT(f.MachineHoldsPage(), kPatienceMs);
    f.machine->Confirm();
    QTRY_COMPARE_WITH_TIMEOUT(f.Copies(), QStringLiteral("1"), kPatienceMs);

    // The machine's operator clears the finished page: automatic work starts the next copy.
    f.machine->SetFaults(faults);
    f.machine->ForceState(mstate::Ready);
    QTRY_VERIFY_WITH_TIMEOUT(note->text().count(failed) == 2, kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(f.MachineHoldsPage(), kPatienceMs);
    f.machine->Confirm();
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().rowCount(), 0, kPatienceMs);
    QVERIFY(!modal);
    QVERIFY(noBox.Seen().isEmpty());
}

// Undoing the test plot would take the page being cut from the list: the undo waits, and says so in
// the status bar. Once the page is cut and has left the list, nothing is left to undo.
void JobRoadTest::undoLeavesThePageBeingCutAlone()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    f.settings.FirstPageConfirm = 1;
    f.Command(kTestPlot10)->trigger();
    QAction* undo = f.Command(57643);
    QVERIFY(undo->isEnabled());
    f.frame->StartNewFile();
    QTRY_VERIFY_WITH_TIMEOUT(f.MachineHoldsPage(), kPatienceMs);
    undo->trigger();
    QCOMPARE(f.frame->PageList().rowCount(), 1);
    QCOMPARE(f.frame->statusBar()->currentMessage(), QString::fromUtf8("正在加工的页不能撤销或重做: 等它加工完再试"));
    f.machine->Confirm();
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().rowCount(), 0, kPatienceMs);
    QVERIFY(!undo->isEnabled());
}

QTEST_MAIN(JobRoadTest)
#include "JobRoadTest.moc"

// A page that stopped part way: the start dialog offers to resume it, and the rest alone goes to
// the machine; the page list offers the same, and to cut it again from its start, the whole page.
void JobRoadTest::aStoppedPageIsResumedOrCutFromItsStart()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    f.Command(kTestPlot10)->trigger();
    const ResumeRun rest = f.StopHalfWay(0);
    const int percent = f.doc.Pages()[0].m_queue.stop->Percent();
    QVERIFY(f.frame->PageList().item(0, 4)->text().contains(QString::fromUtf8("停于 %1%").arg(percent)));

    QString fromTheStart;
    ModalWatcher dialog({[&](QWidget& window) {
        fromTheStart = window.findChild<QAbstractButton*>(QStringLiteral("id1015"))->text();
        auto* resume = window.findChild<QAbstractButton*>(QStringLiteral("id1160"));
        QCOMPARE(resume->text(), QString::fromUtf8("从 %1% 处续切").arg(percent));
        resume->click();
    }});
    auto* start = f.frame->findChild<QAbstractButton*>(QStringLiteral("id265"));
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kPatienceMs);
    start->click();
    QCOMPARE(fromTheStart, QString::fromUtf8("从头开始"));
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().rowCount(), 0, kPatienceMs);
    QCOMPARE(f.machine->LastPage()->count, static_cast<int32_t>(rest.points.size()));

    f.Command(kTestPlot10)->trigger();
    f.doc.AddPages({f.doc.Pages()[0]}, PageCommandKind::AddFiles);
    QTRY_VERIFY_WITH_TIMEOUT(f.frame->Link().MachineState == mstate::Finished ||
                                 f.frame->Link().MachineState == mstate::Ready,
                             kPatienceMs);
    f.StopHalfWay(1);
    const size_t whole = f.HeadPagePoints(f.doc.Pages()[1]).size();
    f.frame->PageList().selectRow(1);
    QMenu& menu = *f.frame->PageList().findChild<QMenu*>(QStringLiteral("id151"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10));
    QApplication::sendEvent(f.frame->PageList().viewport(), &event);
    QTRY_VERIFY(menu.isVisible());
    QAction* cutFromStart = menu.findChild<QAction*>(QStringLiteral("id1161"));
    QVERIFY(cutFromStart->isVisible() && cutFromStart->isEnabled());
    menu.hide();
    cutFromStart->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().rowCount(), 1, kPatienceMs);
    QCOMPARE(f.machine->LastPage()->count, static_cast<int32_t>(whole));
    QVERIFY2(!f.doc.Pages()[0].m_queue.stop, "the page left is the other one");
}

// The plot view's selected curves are cut as a page of their own: the machine gets their points
// alone, and the page they came from stays in the list as it was.
void JobRoadTest::cutSelectedSendsTheSelectedCurvesAlone()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    f.Command(kTestPlot10)->trigger();
    const size_t curves = f.doc.Pages()[0].m_Curves.size();
    QVERIFY(curves > 1);
    // The middle of the first curve's first stroke, clicked.
    const std::vector<Point>& first = f.doc.Pages()[0].m_Curves[0].m_pPoints;
    const Point on = f.display.View.MapToScreen({first[0].x / 2 + first[1].x / 2, first[0].y / 2 + first[1].y / 2});
    f.doc.ToggleCurveAt(0, ToolMaps::Same(f.display.View), on);
    const COnePage piece = f.doc.Pages()[0].CopyOfSelected();
    QVERIFY(!piece.m_Curves.empty() && piece.m_Curves.size() < curves);
    const size_t expected = f.HeadPagePoints(piece).size();
    f.frame->findChild<QAction*>(QStringLiteral("id1162"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.machine->CurrentStatus().pagesTaken, 1, kPatienceMs);
    QCOMPARE(f.machine->LastPage()->count, static_cast<int32_t>(expected));
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->PageList().rowCount(), 1, kPatienceMs);
    QCOMPARE(f.doc.Pages()[0].m_Curves.size(), curves);
    QCOMPARE(f.doc.Pages()[0].m_nCopies, 1);
}

// The panel's frame button sends the head around the shown page with every tool up; the list is
// left as it was.
void JobRoadTest::theFrameButtonSendsThePageOutline()
{
    RoadFixture f;
    QVERIFY(f.LinkUp());
    f.Command(kTestPlot10)->trigger();
    auto* frameButton = f.frame->findChild<QAbstractButton*>(QStringLiteral("id1163"));
    QTRY_VERIFY_WITH_TIMEOUT(frameButton->isEnabled(), kPatienceMs);
    frameButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.machine->CurrentStatus().pagesTaken, 1, kPatienceMs);
    const std::vector<WireRecord> records = f.machine->LastPage()->Records();
    QCOMPARE(records.size(), size_t{5});
    for (const WireRecord& record : records)
        QCOMPARE(record.tag, kTagMove);
    QCOMPARE(f.frame->PageList().rowCount(), 1);
    QCOMPARE(f.doc.Pages()[0].m_nCopies, 1);
}
