// Saves pictures of the main window with what the view menu adds, in Chinese or in English, for a
// person to look over for clipped or overlapping text. Run by scripts/screenshot-dialogs.
//   WindowShots OUT_DIR zh|en
#include "ShellIds.h"
#include "ShootNext.h"
#include "SimLink.h"
#include "app/MainFrame.h"
#include "app/MyListView.h"
#include "doc/VantrelDoc.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace vantrel;

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 900;
constexpr int kPatienceMs = 10000;

bool WaitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > kPatienceMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void Settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 700)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Shoot(QWidget& window, const QString& file)
{
    Settle();
    window.grab().save(file);
}

// A menu opened at the top left of the screen, saved and closed.
void ShootMenu(QMenu& menu, const QString& file)
{
    menu.popup(QPoint(0, 0));
    Settle();
    menu.grab().save(file);
    menu.hide();
}

void Choose(CMainFrame& frame, int id, bool on)
{
    QAction* action = frame.findChild<QAction*>(ids::IdName(id));
    if (action->isChecked() != on)
        action->trigger();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const bool english = QString::fromLocal8Bit(argv[2]) == QStringLiteral("en");
    QDir().mkpath(out);
    QTranslator catalog;
    if (english && catalog.load(QStringLiteral("DLL_EN.qm"), QStringLiteral(VANTREL_PROGRAM_DIR)))
        QApplication::installTranslator(&catalog);
    const QString suffix = english ? QStringLiteral("-en.png") : QStringLiteral("-zh.png");

    // At real speed, so that a page is under way long enough to be seen.
    test::SimLink sim(1.0);
    if (!sim.Ready())
        return 1;
    // The head by hand at 300 mm, 200 mm, taken as the start point.
    sim.machine->PlaceHead({300 * 40, 200 * 40});
    if (sim.link->Command(cmd::SetStartPoint) != kLinkOk)
        return 1;

    // A folder of its own for the settings, the saved queue and the drop folder, so that a
    // queue left by another run, or held by a running program, never stops the pictures.
    QTemporaryDir programDir;
    const QDir program(programDir.path());
    program.mkdir(QStringLiteral("TestPlt"));
    program.mkdir(QStringLiteral("plot"));
    QFile::copy(QStringLiteral(VANTREL_PROGRAM_DIR "TestPlt/50x50.plt"), program.filePath(QStringLiteral("TestPlt/50x50.plt")));
    CSettings settings;
    CSetDisp display;
    SetDefaults(settings, display);
    settings.MakePathsIn(programDir.path().toStdString());
    settings.WriteFontFiles();
    settings.DataDir = settings.ExeDir + "plot/";
    settings.ConnectViaNet = 1;
    settings.MachineIP = PackIPv4(127, 0, 0, 1);
    display.Language = english ? 1 : 0;
    CVantrelDoc doc(settings);
    settings.MachinePort = sim.port;
    CMainFrame frame(doc, settings, display);
    frame.resize(kWindowWidth, kWindowHeight);
    frame.show();
    if (!WaitUntil([&] { return frame.Link().ParaLoaded && frame.Link().MachineState == mstate::Ready; }))
        return 1;
    frame.LoadTestPlot(QStringLiteral("50x50.plt"));
    // The File, View and Work menus with their keys.
    // The menu bar: file, edit, test files, settings, view, work...
    const QList<QAction*> menus = frame.menuBar()->actions();
    ShootMenu(*menus.at(0)->menu(), out + QStringLiteral("/menu-file") + suffix);
    ShootMenu(*menus.at(4)->menu(), out + QStringLiteral("/menu-view") + suffix);
    ShootMenu(*menus.at(5)->menu(), out + QStringLiteral("/menu-work") + suffix);

    // The table with the head drawn on it, the cursor read in the status bar.
    Choose(frame, ids::kShowPlacement, true);
    auto* view = frame.findChild<QSplitter*>(QStringLiteral("m_mainSplitter"))->widget(1);
    QTest::mouseMove(view, QPoint(300, 250));
    Shoot(frame, out + QStringLiteral("/window-placement") + suffix);
    // Zoomed to the page: the running numbers grow with it.
    frame.findChild<QAction*>(ids::IdName(ids::kZoomToPage))->trigger();
    Shoot(frame, out + QStringLiteral("/window-zoom-page") + suffix);
    frame.findChild<QAction*>(ids::IdName(ids::kFitToWindow))->trigger();
    // A test plot asked for while the list holds a page.
    test::ShootNextModal(out + QStringLiteral("/message-test-plot") + suffix, QMessageBox::Cancel);
    frame.LoadTestPlot(QStringLiteral("50x50.plt"));
    WaitUntil([] { return QApplication::activeModalWidget() == nullptr; });
    Choose(frame, ids::kShowKnifePath, true);
    auto* slider = frame.findChild<QSlider*>(ids::IdName(ids::kKnifePathSlider));
    WaitUntil([&] { return slider->maximum() > 0; });
    slider->setValue(slider->maximum() * 2 / 3);
    Shoot(frame, out + QStringLiteral("/window-knifepath") + suffix);
    Choose(frame, ids::kShowPlacement, false);
    Shoot(frame, out + QStringLiteral("/window-knifepath-unplaced") + suffix);

    // A page under way, half cut; before, the start dialog with three copies to cut.
    Choose(frame, ids::kShowPlacement, true);
    Choose(frame, ids::kShowKnifePath, false);
    Choose(frame, ids::kShowProgress, true);
    Choose(frame, ids::kShowEstimate, true);
    Choose(frame, ids::kExplainMessages, true);
    doc.SetCopies(0, 3);
    Settle();
    test::ShootNextModal(out + QStringLiteral("/start-copies") + suffix);
    frame.findChild<QAction*>(ids::IdName(ids::kStartWork))->trigger();
    WaitUntil([] { return QApplication::activeModalWidget() == nullptr; });
    auto* bar = frame.findChild<QProgressBar*>(ids::IdName(ids::kProgressBar));
    frame.StartNewFile();
    if (!WaitUntil([&] { return bar->isVisible() && bar->value() >= bar->maximum() / 2; }))
        return 1;
    Shoot(frame, out + QStringLiteral("/window-progress") + suffix);
    // Paused: the progress says so and its clock stands still. Cancelled, the page keeps where it
    // stopped, and the machine drops the task it held.
    frame.OnPauseWork();
    if (!WaitUntil([&] { return frame.Link().MachineState == mstate::Paused && bar->text().contains(QLatin1Char('%')) &&
                                !bar->text().contains(english ? QStringLiteral("Cutting") : QString::fromUtf8("加工中")); }))
        return 1;
    Shoot(frame, out + QStringLiteral("/window-progress-paused") + suffix);
    frame.OnCancelWork();
    if (!WaitUntil([&] { return bar->isHidden() && frame.Link().MachineState == mstate::Stopped; }))
        return 1;
    Shoot(frame, out + QStringLiteral("/window-stopped") + suffix);
    frame.OnCancelWork();
    if (!WaitUntil([&] { return frame.Link().MachineState == mstate::Finished || frame.Link().MachineState == mstate::Ready; }))
        return 1;

    // A page 3 m wide at the head of the list: it does not fit on the table.
    COnePage wide;
    wide.m_strName = "wide.plt";
    wide.m_nPageNo = 1;
    CCurve& line = wide.m_Curves.emplace_back();
    line.m_pPoints = {{0, 0}, {3000 * 40, 0}};
    line.CalcBoundingBox();
    wide.CalcBoundingBox();
    doc.AddPages({std::move(wide)}, PageCommandKind::AddFiles);
    doc.MoveToFront(doc.Pages().size() - 1);
    WaitUntil(
        [&] { return frame.Link().MachineState == mstate::Ready || frame.Link().MachineState == mstate::Finished; });
    frame.StartNewFile();
    WaitUntil([&] { return frame.Note().Box() != nullptr; });
    if (QMessageBox* note = frame.Note().Box()) {
        Shoot(*note, out + QStringLiteral("/message-table-check") + suffix);
        note->accept();
    }

    // The Edit menu, and the two context menus ending with the same undo and redo.
    QAction* undo = frame.findChild<QAction*>(ids::IdName(ids::kEditUndo));
    for (QAction* menu : frame.menuBar()->actions())
        if (menu->menu() != nullptr && menu->menu()->actions().contains(undo))
            ShootMenu(*menu->menu(), out + QStringLiteral("/menu-edit") + suffix);
    ShootMenu(frame.PageList().ContextMenu(), out + QStringLiteral("/menu-page-list") + suffix);
    ShootMenu(*frame.findChild<QMenu*>(ids::IdName(ids::kPlotViewMenu)),
              out + QStringLiteral("/menu-plot-view") + suffix);

    // Automatic work armed: the wide page is set aside, named in the status bar, and the next page
    // is cut (the page stopped part way, which automatic work would stop at, removed first).
    while (doc.Pages().size() > 1)
        doc.DeletePage(1);
    doc.ImportPltFile(settings.ShareDir + "TestPlt/50x50.plt");
    sim.machine->ForceState(mstate::Ready);
    settings.AutoStartWork = 1;
    const QString waits = english ? QStringLiteral("Automatic work waits") : QString::fromUtf8("自动工作等待");
    if (!WaitUntil([&] { return frame.statusBar()->currentMessage().startsWith(waits) && bar->isVisible(); }))
        return 1;
    Shoot(frame, out + QStringLiteral("/window-automatic-work") + suffix);
    settings.AutoStartWork = 0;
    WaitUntil([&] { return bar->isHidden(); });

    sim.machine->ForceState(mstate::MemoryError);
    WaitUntil([&] { return frame.Link().MachineState == mstate::MemoryError; });
    Shoot(frame, out + QStringLiteral("/window-memory-error") + suffix);
    sim.Unplug();
    WaitUntil([&] { return frame.Link().MachineState == mstate::NotConnected; });
    Shoot(frame, out + QStringLiteral("/window-link-lost") + suffix);
    return 0;
}
