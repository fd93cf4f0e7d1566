// Saves pictures of the main window with what the view menu adds, in Chinese or in English, for a
// person to look over for clipped or overlapping text. Run by scripts/screenshot-dialogs.
//   WindowShots OUT_DIR zh|en
#include "ShellIds.h"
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
#include <QSlider>
#include <QHeaderView>
#include <QScrollBar>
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

    test::SimLink sim;
    if (!sim.Ready())
        return 1;
    // The head by hand at 300 mm, 200 mm, taken as the start point.
    sim.machine->PlaceHead({300 * 40, 200 * 40});
    if (sim.link->Command(cmd::SetStartPoint) != kLinkOk)
        return 1;

    CSettings settings;
    CSetDisp display;
    SetDefaults(settings, display);
    settings.MakePathsIn(VANTREL_PROGRAM_DIR);
    settings.WriteFontFiles();
    settings.DataDir = settings.ExeDir + "plot/";
    settings.ConnectViaNet = 1;
    settings.MachineIP = PackIPv4(127, 0, 0, 1);
    display.Language = english ? 1 : 0;
    CVantrelDoc doc(settings);
    CMainFrame frame(doc, settings, display, sim.port);
    frame.resize(kWindowWidth, kWindowHeight);
    frame.show();
    if (!WaitUntil([&] { return frame.Link().ParaLoaded && frame.Link().MachineState == mstate::Ready; }))
        return 1;
    frame.LoadTestPlot(QStringLiteral("50x50.plt"));

    Settle();
    qInfo("header %d viewport %d range %d", frame.PageList().horizontalHeader()->length(), frame.PageList().viewport()->width(), frame.PageList().horizontalScrollBar()->maximum());
    Choose(frame, ids::kShowPlacement, true);
    Shoot(frame, out + QStringLiteral("/window-placement") + suffix);
    Choose(frame, ids::kShowKnifePath, true);
    auto* slider = frame.findChild<QSlider*>(ids::IdName(ids::kKnifePathSlider));
    WaitUntil([&] { return slider->maximum() > 0; });
    slider->setValue(slider->maximum() * 2 / 3);
    Shoot(frame, out + QStringLiteral("/window-knifepath") + suffix);
    Choose(frame, ids::kShowPlacement, false);
    Shoot(frame, out + QStringLiteral("/window-knifepath-unplaced") + suffix);
    return 0;
}
