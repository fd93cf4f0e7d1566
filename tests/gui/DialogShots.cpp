// Saves a picture of the control panel and of every dialog, in Chinese or in English, for a
// person to look over for clipped or overlapping text. Run by scripts/screenshot-dialogs.
//   DialogShots OUT_DIR zh|en
#include "SimLink.h"
#include "dialogs/DlgGetInput.h"
#include "dialogs/DlgImportTools.h"
#include "dialogs/DlgMacPara.h"
#include "dialogs/DlgSetClr.h"
#include "dialogs/DlgSetDir.h"
#include "dialogs/DlgStart.h"
#include "link/MachineStatus.h"
#include "panel/MyDlgBar.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QTranslator>

using namespace vantrel;

namespace {

void Shoot(QWidget& widget, const QString& file)
{
    widget.show();
    widget.adjustSize();
    QApplication::processEvents();
    widget.grab().save(file);
    widget.hide();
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

    CSettings settings;
    CSetDisp display;
    SetDefaults(settings, display);
    settings.MakePathsIn(VANTREL_PROGRAM_DIR);
    settings.DataDir = settings.ExeDir + "plot/";
    display.Language = english ? 1 : 0;

    test::SimLink sim;
    if (!sim.Ready() || ReadMachinePara(*sim.link, sim.state) != kLinkOk || sim.link->Command(cmd::QueryState) != kLinkOk)
        return 1;
    sim.state.HeadPos = HeadPosition{4020, 1200};
    const QString suffix = english ? QStringLiteral("-en.png") : QStringLiteral("-zh.png");

    CMyDlgBar panel(*sim.link, sim.state, display);
    panel.Refresh();
    Shoot(panel, out + QStringLiteral("/panel") + suffix);
    sim.state.MachineState = mstate::Finished;
    CDlgStart start(*sim.link, sim.state, {[] { return false; }, [] {}});
    Shoot(start, out + QStringLiteral("/start") + suffix);
    CDlgGetInput input(english ? QStringLiteral("Input Copies") : QStringLiteral("输入份数"), 1);
    Shoot(input, out + QStringLiteral("/input") + suffix);
    CDlgSetDir software(settings);
    Shoot(software, out + QStringLiteral("/software") + suffix);
    CDlgSetClr colours(display, settings);
    Shoot(colours, out + QStringLiteral("/display") + suffix);
    CDlgImportTools tools(settings);
    Shoot(tools, out + QStringLiteral("/import-tools") + suffix);
    CDlgMacPara machine(*sim.link, sim.state, settings, display);
    Shoot(machine, out + QStringLiteral("/machine") + suffix);
    return 0;
}
