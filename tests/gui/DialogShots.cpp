// Saves a picture of the control panel and of every dialog, in Chinese or in English, for a
// person to look over for clipped or overlapping text. Run by scripts/screenshot-dialogs.
//   DialogShots OUT_DIR zh|en
#include "ShootNext.h"
#include "SimLink.h"
#include "dialogs/DlgGetInput.h"
#include "dialogs/DlgImportTools.h"
#include "dialogs/DlgMacPara.h"
#include "dialogs/DlgSetClr.h"
#include "dialogs/DlgSetDir.h"
#include "dialogs/DlgStart.h"
#include "job/RunnerMessages.h"
#include "link/MachineStatus.h"
#include "panel/MyDlgBar.h"
#include "history/HistoryView.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

using namespace vantrel;

namespace {

// A record of a few days' work, for the history view's pictures.
void FillRecord(Recorder& recorder)
{
    // Fourteen pages, six hours apart: the one with i = 0 starts 13 * 6 = 78 hours before now, the
    // last one at now. That keeps the whole record inside the seven days that main sets in the
    // view.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    const char* files[] = {"shirt-front.plt", "shirt-back.plt", "sleeve.plt", "collar.plt"};
    for (int i = 0; i < 14; ++i) {
        PageRecord page;
        page.file = page.pageName = files[i % 4];
        page.pageIndex = i % 3 + 1;
        page.startedMs = now - (13 - i) * 6 * 3'600'000LL;
        page.endedMs = page.startedMs + 95'000 + i * 4'000;
        // Outcome, code and text are picked by the same i and have to agree: 5 is the failure with
        // -2, 9 the refusal with 0, and the rest are done with 6 and no text.
        page.outcome = i == 5 ? RecordOutcome::Failed : i == 9 ? RecordOutcome::Refused : RecordOutcome::Done;
        page.code = i == 5 ? -2 : i == 9 ? 0 : 6;
        page.text = i == 9 ? "OutofSize X" : i == 5 ? "Send Command failed -2" : "";
        page.metres = {0.8 + i * 0.1, 1.5, 6.2 + i * 0.3, 3.1};
        page.link = "192.168.1.219:5737";
        // Three seconds under the time taken above, for each page: i = 0 gives 92 against 95.
        page.estimatedSeconds = 92.0 + i * 4;
        recorder.Record(page);
    }
    recorder.Flush();
}

// The widget is only hidden afterwards, so a caller can change it and shoot it again, as main does
// with the panel.
void Shoot(QWidget& widget, const QString& file)
{
    widget.show();
    widget.adjustSize();
    // Lets the pending layout and paint events run, so that the picture shows the widget at its
    // adjusted size.
    QApplication::processEvents();
    widget.grab().save(file);
    widget.hide();
}

} // namespace

// Returns 2 for a wrong number of arguments and 1 when the simulated machine does not answer, in
// which case no picture is written.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Any second argument other than "en" gives the Chinese pictures.
    const bool english = QString::fromLocal8Bit(argv[2]) == QStringLiteral("en");
    QDir().mkpath(out);
    QTranslator catalog;
    // Installed before the first widget is built, since a text translated in a constructor does
    // not change by itself later.
    if (english && catalog.load(QStringLiteral("DLL_EN.qm"), QStringLiteral(VANTREL_PROGRAM_DIR)))
        QApplication::installTranslator(&catalog);

    CSettings settings;
    CSetDisp display;
    // The defaults go in first, so that they cannot overwrite the paths and the language set
    // below.
    SetDefaults(settings, display);
    settings.MakePathsIn(VANTREL_PROGRAM_DIR);
    settings.DataDir = settings.ExeDir + "plot/";
    display.Language = english ? 1 : 0;

    test::SimLink sim;
    // The checks run left to right and stop at the first failure, so nothing is asked of a link
    // that is not ready.
    if (!sim.Ready() || ReadMachinePara(*sim.link, sim.state) != kLinkOk || sim.link->Command(cmd::QueryState) != kLinkOk)
        return 1;
    sim.state.HeadPos = HeadPosition{4020, 1200};
    const QString suffix = english ? QStringLiteral("-en.png") : QStringLiteral("-zh.png");

    CMyDlgBar panel(*sim.link, sim.state, display);
    panel.Refresh();
    Shoot(panel, out + QStringLiteral("/panel") + suffix);
    panel.SetAdvice(QString::fromStdString(LinkLostAdvice("192.168.1.219:5737", english)));
    Shoot(panel, out + QStringLiteral("/panel-advice") + suffix);
    // Set after both panel pictures and before the start dialogs, which share this state.
    sim.state.MachineState = mstate::Finished;
    // The no-break spaces keep a number and its unit on one line when the dialog wraps the text.
    const QString next = english ? QString::fromUtf8("Page 第001页 of shirt-front.plt, 3 copies left: about 1\u00A0min 35\u00A0s "
                                                     "for this one, 4\u00A0min 45\u00A0s for all, done about 14:05")
                                 : QString::fromUtf8("shirt-front.plt 第001页，还剩 3 份：这一份约\u00A01\u00A0分 35\u00A0秒，"
                                                     "全部约\u00A04\u00A0分 45\u00A0秒，约\u00A014:05\u00A0完成");
    CDlgStart start(*sim.link, sim.state, {[] { return false; }, [] {}, [] { return true; }, next});
    Shoot(start, out + QStringLiteral("/start") + suffix);
    // The same dialog with a stopped page: stoppedAt and resumePage are given here and left out
    // above.
    CDlgStart stopped(*sim.link, sim.state,
                      {.jobRunning = [] { return false; },
                       .startPage = [] {},
                       .nextPage = english ? QStringLiteral("marker.plt page 001, 1 copy left")
                                           : QStringLiteral("marker.plt 第001页，还剩 1 份"),
                       .stoppedAt = 41,
                       .resumePage = [] {}});
    Shoot(stopped, out + QStringLiteral("/start-resume") + suffix);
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

    // Declared before the recorder and so destroyed after it: the folder is not removed while the
    // recorder still exists.
    QTemporaryDir recordDir;
    Recorder recorder({.path = recordDir.filePath(QStringLiteral("vantrel.db")).toStdString()});
    FillRecord(recorder);
    // The callbacks stand in for the program: limits are fixed, changes to them are dropped, and
    // cutting again always reports a changed file.
    HistoryView history(display, {.recorder = recorder,
                                  .limits = [] { return KnifeLimits{0.0, 5.0, 2000.0}; },
                                  .setLimits = [](const KnifeLimits&) {},
                                  .cutAgain = [](const PageRecord&, bool) { return CutAgainResult::FileChanged; }});
    history.From().setDate(QDate::currentDate().addDays(-7));
    // Sized by hand and grabbed in the loop below, because Shoot would adjust the size and hide
    // the view.
    history.resize(1250, 520);
    const char* tabs[] = {"/history", "/history-totals", "/history-knives"};
    for (int tab = 0; tab < 3; ++tab) {
        history.findChild<QTabWidget*>()->setCurrentIndex(tab);
        history.show();
        QApplication::processEvents();
        history.grab().save(out + QString::fromUtf8(tabs[tab]) + suffix);
    }
    // Set up before the call that opens the box, because a modal box holds up the caller until it
    // is answered; Cancel is the answer here.
    test::ShootNextModal(out + QStringLiteral("/message-blade-changed") + suffix, QMessageBox::Cancel);
    history.BladeChanged(Tool::HalfCut);
    // CutAgainSelected works on the selection, so a row has to be chosen first.
    history.Pages().selectRow(0);
    test::ShootNextModal(out + QStringLiteral("/message-cut-again") + suffix, QMessageBox::Cancel);
    history.CutAgainSelected();
    return 0;
}
