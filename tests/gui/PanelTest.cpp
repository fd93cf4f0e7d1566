// The control panel against the simulated machine: the state and position texts in both
// languages, the jog buttons' press and release, the tool boxes, set start point, and the
// enabling of every control by the machine state.
#include "ModalWatcher.h"
#include "ShellIds.h"
#include "SimLink.h"
#include "link/MachineMotion.h"
#include "link/MachineStatus.h"
#include "panel/MyDlgBar.h"
#include "settings/SetDisp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Enabled() reports in this order, and the test data is compared as whole vectors, so expected ids
// must be listed in the same order.
const std::vector<int> kAllControls = {265, 266, 267, 268, 255, 271, 272, 273, 274, 210, 211, 212, 213};

struct PanelFixture {
    // Stands before the panel, which is built on its link and state, so it also outlives the
    // panel.
    SimLink sim;
    CSetDisp display;
    std::unique_ptr<CMyDlgBar> panel;

    explicit PanelFixture(int language = 0)
    {
        display.Language = language;
        panel = std::make_unique<CMyDlgBar>(*sim.link, sim.state, display);
        panel->show();
    }

    // The id must belong to a label of the panel, as the result of the lookup is used unchecked.
    QString Text(int id) const { return panel->findChild<QLabel*>(ids::IdName(id))->text(); }
    QWidget* Control(int id) const { return panel->findChild<QWidget*>(ids::IdName(id)); }

    std::vector<int> Enabled() const
    {
        std::vector<int> enabled;
        for (int id : kAllControls)
            if (Control(id)->isEnabled())
                enabled.push_back(id);
        return enabled;
    }

    // The link up as the poll thread leaves it: parameters read, state known.
    bool Connect()
    {
        // The order counts: the link must be ready before the parameters can be read, and a
        // failure of either ends the connection attempt here.
        if (!sim.Ready() || ReadMachinePara(*sim.link, sim.state) != kLinkOk)
            return false;
        const bool queried = sim.link->Command(cmd::QueryState) == kLinkOk;
        // Drops the traffic of connecting, so that sim.Commands() later holds only what the test
        // itself caused. The refresh after it brings the controls in line with the state just
        // queried.
        sim.machine->ClearLog();
        panel->Refresh();
        return queried;
    }
};

} // namespace

class PanelTest : public QObject {
    Q_OBJECT

private slots:
    void statesReadInTheCurrentLanguage_data();
    void statesReadInTheCurrentLanguage();
    void positionInMillimetres();
    void linkLossShowsNotConnectedAndDisablesAll();
    void enablingFollowsTheState_data();
    void enablingFollowsTheState();
    void jogRunsWhileHeld();
    void jogStepStopsAfterTheStepsTime();
    void arrowKeysJogWhileThePanelHasTheFocus();
    void toolBoxesSendTheirCommands();
    void setStartPointNotesSuccessAndWarnsOfFailure();
};

void PanelTest::statesReadInTheCurrentLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("initialising, in Chinese too") << 0 << 0 << QStringLiteral("初始化...");
    QTest::newRow("ready") << 0 << 2 << QStringLiteral("准备就绪");
    QTest::newRow("READY") << 1 << 2 << QStringLiteral("READY");
    QTest::newRow("finished keeps its space") << 0 << 6 << QStringLiteral("切割完成 ");
    QTest::newRow("stopped in English") << 1 << 5 << QStringLiteral("Stopped..");
    QTest::newRow("unlisted value") << 0 << 9 << QStringLiteral("未连接...");
    QTest::newRow("unlisted value in English") << 1 << 9 << QStringLiteral("Disconnected...");
}

void PanelTest::statesReadInTheCurrentLanguage()
{
    QFETCH(int, language);
    QFETCH(int, state);
    QFETCH(QString, text);
    PanelFixture f(language);
    QVERIFY(f.Connect());
    // Overwrites the state that Connect() queried. The value only reaches the label through the
    // refresh that follows.
    f.sim.state.MachineState = static_cast<uint8_t>(state);
    f.panel->Refresh();
    QCOMPARE(f.Text(ids::kStateText), text);
}

// The machine's factors are 40 pulses per mm; the panel's own timer picks the change up.
void PanelTest::positionInMillimetres()
{
    PanelFixture f;
    QVERIFY(f.Connect());
    // 4020 / 40 gives 100.5 and -80 / 40 gives -2.0, so both a fraction and a sign are covered,
    // with one decimal shown even when it is zero.
    f.sim.state.HeadPos = HeadPosition{4020, -80};
    QTRY_COMPARE(f.Text(ids::kPositionText), QStringLiteral("X 100.5mm  Y -2.0mm"));
    QCOMPARE(f.Text(ids::kStateText), QStringLiteral("准备就绪"));
}

void PanelTest::linkLossShowsNotConnectedAndDisablesAll()
{
    for (int language : {0, 1}) {
        PanelFixture f(language);
        QVERIFY(f.Connect());
        // The head is left away from zero on purpose for the check below: after the loss the text
        // must read 0.0 although HeadPos still holds 400.
        f.sim.state.HeadPos = HeadPosition{400, 400};
        // Without this the final check would also pass on a panel that never enabled anything.
        QVERIFY(!f.Enabled().empty());
        f.sim.state.ParaLoaded = false;
        f.sim.state.MachineState = mstate::NotConnected;
        f.panel->Refresh();
        QCOMPARE(f.Text(ids::kStateText), language == 0 ? QStringLiteral("未连接...") : QStringLiteral("Disconnected..."));
        QCOMPARE(f.Text(ids::kPositionText), QStringLiteral("X 0.0mm  Y 0.0mm"));
        QVERIFY(f.Enabled().empty());
    }
}

// Each row names all the enabled controls, so one enabled too many fails as well as one missing.
// While working, 266 alone is left; while seeking the origin, nothing is.
void PanelTest::enablingFollowsTheState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<std::vector<int>>("enabled");
    QTest::newRow("ready") << 2 << std::vector<int>{265, 268, 255, 271, 272, 273, 274, 210, 211, 212, 213};
    QTest::newRow("working") << 3 << std::vector<int>{266};
    QTest::newRow("paused") << 4 << std::vector<int>{265, 267, 271, 272, 273, 274, 210, 211, 212, 213};
    QTest::newRow("finished") << 6 << std::vector<int>{265, 267, 210, 211, 212, 213};
    QTest::newRow("seeking the origin") << 1 << std::vector<int>{};
}

// The state alone decides, whether the parameters are loaded or not.
void PanelTest::enablingFollowsTheState()
{
    QFETCH(int, state);
    QFETCH(std::vector<int>, enabled);
    // Connect() is left out, so the state set next is the only thing this test gives the panel to
    // go by.
    PanelFixture f;
    f.sim.state.MachineState = static_cast<uint8_t>(state);
    f.panel->Refresh();
    QCOMPARE(f.Enabled(), enabled);
}

// One jog command on the press and one JogStop on the release, also when the pointer has left
// the button by then or the button is disabled while held.
void PanelTest::jogRunsWhileHeld()
{
    PanelFixture f;
    QVERIFY(f.Connect());
    QWidget* up = f.Control(ids::kJogUp);
    QTest::mousePress(up, Qt::LeftButton);
    // Waits until the machine really jogs, so the stop that follows is proved to end a movement.
    QVERIFY(f.sim.machine->WaitFor([](const sim::Status& s) { return s.jogging; }, kSimPatience));
    QTest::mouseRelease(up, Qt::LeftButton);
    QCOMPARE(f.sim.Commands(), (std::vector<uint8_t>{cmd::JogUp, cmd::JogStop}));
    QVERIFY(!f.sim.machine->CurrentStatus().jogging);

    f.sim.machine->ClearLog();
    QWidget* left = f.Control(ids::kJogLeft);
    QTest::mousePress(left, Qt::LeftButton);
    // A release outside the button gives no click in Qt, so the stop must hang on the release and
    // not on a click.
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(-50, -50));
    // This press is never released. The change to Working disables the button in the refresh
    // below, and that alone must bring the last JogStop.
    QTest::mousePress(f.Control(ids::kJogRight), Qt::LeftButton);
    f.sim.state.MachineState = mstate::Working;
    f.panel->Refresh();
    QCOMPARE(f.sim.Commands(), (std::vector<uint8_t>{cmd::JogLeft, cmd::JogStop, cmd::JogRight, cmd::JogStop}));
}

// A 10 mm step at the machine's travel speed: the jog goes out on the press, the stop not before
// the step's time has passed since, whatever the release; a press during the step is passed over.
void PanelTest::jogStepStopsAfterTheStepsTime()
{
    PanelFixture f;
    QVERIFY(f.Connect());
    f.panel->findChild<QComboBox*>(ids::IdName(ids::kJogStep))->setCurrentIndex(3);
    const auto stepMs = std::llround(JogStepSeconds(f.sim.state.MachineParaCopy.Get(), 10.0) * 1000.0);
    QVERIFY(stepMs > 0);
    QElapsedTimer since;
    since.start();
    QTest::mouseClick(f.Control(ids::kJogRight), Qt::LeftButton);
    QTest::mouseClick(f.Control(ids::kJogUp), Qt::LeftButton);
    QCOMPARE(f.sim.Commands(), std::vector<uint8_t>{cmd::JogRight});
    QTRY_COMPARE(f.sim.Commands(), (std::vector<uint8_t>{cmd::JogRight, cmd::JogStop}));
    QVERIFY(since.elapsed() >= stepMs);
}

// Press and release of an arrow key are those of its button; repeats add nothing, a key with Ctrl
// is not a jog, and a key still held when the focus leaves stops its jog.
void PanelTest::arrowKeysJogWhileThePanelHasTheFocus()
{
    PanelFixture f;
    QVERIFY(f.Connect());
    QWidget* box = f.Control(ids::kPenBox);
    QTest::keyPress(box, Qt::Key_Left);
    QTest::keyPress(box, Qt::Key_Left, Qt::NoModifier, -1);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(box, &repeat);
    QTest::keyRelease(box, Qt::Key_Left);
    QTest::keyClick(box, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(f.sim.Commands(), (std::vector<uint8_t>{cmd::JogLeft, cmd::JogStop}));

    f.sim.machine->ClearLog();
    QTest::keyPress(f.panel.get(), Qt::Key_Down);
    QFocusEvent away(QEvent::FocusOut);
    QApplication::sendEvent(f.panel.get(), &away);
    QTest::keyRelease(f.panel.get(), Qt::Key_Down);
    QCOMPARE(f.sim.Commands(), (std::vector<uint8_t>{cmd::JogDown, cmd::JogStop}));
}

void PanelTest::toolBoxesSendTheirCommands()
{
    PanelFixture f;
    QVERIFY(f.Connect());
    auto* pen = f.panel->findChild<QCheckBox*>(ids::IdName(ids::kPenBox));
    // Each click toggles the box, and each toggle sends one command: checked lowers the pen,
    // unchecked raises it. The machine's status is read without waiting, so the command must be
    // through when click() returns.
    pen->click();
    QVERIFY(pen->isChecked());
    QVERIFY(f.sim.machine->CurrentStatus().tools.pen);
    pen->click();
    QCOMPARE(f.sim.Commands(), (std::vector<uint8_t>{cmd::PenDown, cmd::PenUp}));
    QVERIFY(!f.sim.machine->CurrentStatus().tools.pen);

    f.sim.machine->ClearLog();
    // Each box is switched on once, so the log must hold the three commands in the order of this
    // loop.
    for (int id : {ids::kFullKnifeBox, ids::kHalfKnifeBox, ids::kPumpBox})
        f.panel->findChild<QCheckBox*>(ids::IdName(id))->click();
    QCOMPARE(f.sim.Commands(), (std::vector<uint8_t>{cmd::FullKnifeDown, cmd::HalfKnifeDown, cmd::PumpOn}));
}

// A routine success is a line for the status bar, not a box to close; a failure is a box.
void PanelTest::setStartPointNotesSuccessAndWarnsOfFailure()
{
    PanelFixture f(1);
    QVERIFY(f.Connect());
    {
        ModalWatcher watcher;
        QSignalSpy notes(f.panel.get(), &CMyDlgBar::Note);
        f.panel->findChild<QToolButton*>(ids::IdName(ids::kSetStartPoint))->click();
        QCOMPARE(notes.count(), 1);
        QCOMPARE(notes.at(0).at(0).toString(), QStringLiteral("Set Start Point OK"));
        QVERIFY(watcher.Seen().isEmpty());
    }
    QCOMPARE(f.sim.Commands(), std::vector<uint8_t>{cmd::SetStartPoint});
    f.sim.Unplug();
    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    f.panel->findChild<QToolButton*>(ids::IdName(ids::kSetStartPoint))->click();
    QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("Command Failed")});
}

QTEST_MAIN(PanelTest)
#include "PanelTest.moc"
