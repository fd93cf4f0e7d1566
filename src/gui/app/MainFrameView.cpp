// The view menu, and what the frame feeds the views with for it: the machine's parameters and
// start point, the knife path's slider.
//
// Every choice is off by default, so that the program looks as it always has; each is saved in
// the display record's own section of setting.ini.
#include "ShellIds.h"
#include "ShellTexts.h"
#include "app/MainFrame.h"
#include "app/MyListView.h"
#include "doc/VantrelDoc.h"
#include "job/PointList.h"
#include "job/RunnerMessages.h"
#include "link/MachineStatus.h"
#include "panel/MyDlgBar.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "view/PathSlider.h"
#include "view/VantrelView.h"

#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

namespace vantrel {

namespace {

using Choice = std::atomic<int32_t> CSetDisp::*;

struct ViewChoice {
    int id;
    const char* text;
    Choice field;
};

// The frame follows the link this often for the views: as often as the control panel does.
constexpr int kWatchPeriodMs = 300;

const ViewChoice kViewChoices[] = {
    {ids::kShowPlacement, QT_TRANSLATE_NOOP("vantrel::CMainFrame", "机台与落位(&T)"), &CSetDisp::ShowPlacement},
    {ids::kShowKnifePath, QT_TRANSLATE_NOOP("vantrel::CMainFrame", "刀路预览(&K)"), &CSetDisp::ShowKnifePath},
    {ids::kShowEstimate, QT_TRANSLATE_NOOP("vantrel::CMainFrame", "时间估算(&E)"), &CSetDisp::ShowEstimate},
    {ids::kShowProgress, QT_TRANSLATE_NOOP("vantrel::CMainFrame", "加工进度(&P)"), &CSetDisp::ShowProgress},
    {ids::kExplainMessages, QT_TRANSLATE_NOOP("vantrel::CMainFrame", "提示处理办法(&M)"), &CSetDisp::ExplainMessages},
    {ids::kShowPageState, QT_TRANSLATE_NOOP("vantrel::CMainFrame", "页面状态(&S)"), &CSetDisp::ShowPageState},
    {ids::kFollowWork, QT_TRANSLATE_NOOP("vantrel::CMainFrame", "跟随加工页(&F)"), &CSetDisp::FollowWork},
};

constexpr texts::Bilingual kCursorAt = {"光标 %1", "Cursor %1"};
// %1 the time left, %2 the clock time it ends at.
constexpr texts::Bilingual kQueueTime = {"队列约\u00A0%1，约\u00A0%2\u00A0完成", "Queue: about %1, done about %2"};
constexpr texts::Bilingual kNextPage = {"%1 %2，还剩 %3 份", "%2 of %1, %3 copies left"};
constexpr texts::Bilingual kNextPageOneCopy = {"%1 %2，还剩 %3 份", "%2 of %1, %3 copy left"};
// The page, the time of one copy, the clock time it ends at; with copies after it, their time too.
constexpr texts::Bilingual kNextPageTime = {"%1，约\u00A0%2，约\u00A0%3\u00A0完成", "%1, about %2, done about %3"};
constexpr texts::Bilingual kNextPageCopiesTime = {"%1：这一份约\u00A0%2，全部约\u00A0%3，约\u00A0%4\u00A0完成",
                                                  "%1: about %2 for this one, %3 for all, done about %4"};
constexpr texts::Bilingual kPlanSaving = {"规划后约\u00A0%1，而不是\u00A0%2", "planned: about %1 instead of %2"};

// The progress of the page under way; %p% is the bar's percentage, %1 the time left.
// %3 (%1 while cutting) the time left, the next one the clock time the page ends at.
constexpr texts::Bilingual kSending = {"发送 %1/%2 块 · %p% · 剩余约\u00A0%3 · %4\u00A0完成",
                                       "Sending block %1 of %2 · %p% · about %3 left · done %4"};
constexpr texts::Bilingual kCutting = {"加工中 · %p% · 剩余约\u00A0%1 · %2\u00A0完成", "Cutting · %p% · about %1 left · done %2"};
constexpr texts::Bilingual kFinished = {"完成 · %p%", "Done · %p%"};
// The machine as the job thread last found it, when it is not cutting: its clock stands still.
constexpr texts::Bilingual kPaused = {"已暂停 · %p%", "Paused · %p%"};
constexpr texts::Bilingual kLinkLost = {"连接中断 · %p%", "Link lost · %p%"};
constexpr texts::Bilingual kMemoryFault = {"故障: 内存错误 · %p%", "Fault: memory error · %p%"};
constexpr texts::Bilingual kStopped = {"已停止 · %p%", "Stopped · %p%"};
constexpr texts::Bilingual kTracing = {"描边中 · %p% · 剩余约 %1", "Tracing the frame · %p% · about %1 left"};
// In place of the idle text while the page is under way.
constexpr texts::Bilingual kWorkingPage = {"正在加工 %1 %2", "Working %2 of %1"};
// Tenths of a percent, so that a long page moves the bar between whole percentages.
constexpr int kProgressSteps = 1000;
constexpr int kProgressBarWidth = 360;

} // namespace

// The fit and the zooms first, each with its key, then what the view shows.
void CMainFrame::CreateViewMenu()
{
    QMenu* view = menuBar()->addMenu(tr("视图(&V)"));
    QAction* fit = NewCommand(ids::kFitToWindow, tr("适合屏幕(&W)"), &CMainFrame::OnFitToWindow);
    fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    SetPrompt(fit, tr("适合屏幕\n适合屏幕"));
    view->addAction(fit);
    for (const int id : {ids::kZoomToPage, ids::kZoomToSelection, ids::kZoomIn, ids::kZoomOut})
        view->addAction(m_plotView->findChild<QAction*>(ids::IdName(id)));
    view->addSeparator();
    for (const ViewChoice& choice : kViewChoices) {
        QAction* action = NewCommand(choice.id, tr(choice.text));
        action->setCheckable(true);
        action->setChecked((m_display.*choice.field).load() != 0);
        const Choice field = choice.field;
        connect(action, &QAction::toggled, this, [this, field](bool on) {
            m_display.*field = on ? 1 : 0;
            ApplyViewChoices();
        });
        view->addAction(action);
    }
}

// The knife path's bar lies along the bottom of the window while the knife path is shown.
void CMainFrame::CreateKnifePathBar()
{
    m_knifePathBar = new QToolBar(tr("刀路预览"), this);
    m_knifePathBar->setObjectName(ids::IdName(ids::kKnifePathBar));
    m_knifePathBar->setMovable(false);
    m_knifePathSlider = new PathSlider(*m_plotView, m_display, m_knifePathBar);
    m_knifePathBar->addWidget(m_knifePathSlider);
    addToolBar(Qt::BottomToolBarArea, m_knifePathBar);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(ids::IdName(ids::kProgressBar));
    m_progressBar->setRange(0, kProgressSteps);
    m_progressBar->setFixedWidth(kProgressBarWidth);
    m_progressBar->hide();
    statusBar()->addPermanentWidget(m_progressBar);


    // Where the cursor stands on the table, in mm, while it is over the plot view.
    m_cursorPosition = new QLabel(this);
    m_cursorPosition->setObjectName(ids::IdName(ids::kCursorPosition));
    statusBar()->addPermanentWidget(m_cursorPosition);
    connect(m_plotView, &CVantrelView::CursorMoved, this, [this](bool inside, double x, double y) {
        m_cursorPosition->setText(inside ? texts::Pick(m_display, kCursorAt).arg(QString::asprintf(texts::kPositionFormat, x, y))
                                         : QString());
    });

    m_automaticWork = new QLabel(this);
    m_automaticWork->setObjectName(ids::IdName(ids::kAutomaticWorkState));
    m_automaticWork->setStyleSheet(QStringLiteral("color: #006000; font-weight: bold"));
    statusBar()->addPermanentWidget(m_automaticWork);
    m_queueTime = new QLabel(this);
    m_queueTime->setObjectName(ids::IdName(ids::kQueueTime));
    statusBar()->addPermanentWidget(m_queueTime);
    m_pageList->SetPageTime([this](const COnePage& page) { return PageTimeText(page); });
    m_plotView->SetPlans(&m_plans);
    connect(&m_plans, &BackgroundPlans::Planned, m_pageList, &CMyListView::Refresh);
    connect(m_pageList, &CMyListView::Refreshed, this, &CMainFrame::UpdateQueueTime);
    m_machineWatch.setInterval(kWatchPeriodMs);
    connect(&m_machineWatch, &QTimer::timeout, this, &CMainFrame::WatchMachine);
    m_machineWatch.start();
}

void CMainFrame::ApplyViewChoices()
{
    m_knifePathBar->setVisible(m_display.ShowKnifePath != 0);
    WatchMachine();
    m_plotView->ViewChoicesChanged();
    m_pageList->Refresh();
}

// The time of one cut of a page, with the settings and the machine's parameters of the moment;
// none before the parameters are read, or while the page's cut plan is being made.
std::optional<PageTime> CMainFrame::PageTimeOf(const COnePage& page)
{
    if (!m_linkState.ParaLoaded)
        return std::nullopt;
    const MachinePara para = m_linkState.MachineParaCopy.Get();
    return PageTimeWith(page, PrepareInputsFor(m_settings, para), para);
}

std::optional<PageTime> CMainFrame::PageTimeWith(const COnePage& page, const PrepareInputs& inputs,
                                                 const MachinePara& para)
{
    if (!m_plans.Known(page, inputs, para))
        return std::nullopt;
    return m_pageTimes.Of(page, inputs, para);
}

// While the cut plan is off: what the suggested plan would make of the page, when it would
// save time; nothing while that plan is being made.
QString CMainFrame::PlanSavingText(const COnePage& page, const PageTime& time)
{
    const MachinePara para = m_linkState.MachineParaCopy.Get();
    PrepareInputs inputs = PrepareInputsFor(m_settings, para);
    if (inputs.plan.Active())
        return QString();
    inputs.plan = kSuggestedPlan;
    const std::optional<PageTime> planned = PageTimeWith(page, inputs, para);
    if (!planned || std::llround(planned->Seconds()) >= std::llround(time.Seconds()))
        return QString();
    return texts::Pick(m_display, kPlanSaving)
        .arg(texts::Duration(m_display, planned->Seconds()), texts::Duration(m_display, time.Seconds()));
}

QString CMainFrame::PageTimeText(const COnePage& page)
{
    const std::optional<PageTime> time = PageTimeOf(page);
    return time ? texts::Duration(m_display, time->Seconds()) : QString();
}

// What is left of the whole list with its copies: of the page under way, what its progress has
// left and its copies after it; of every other page, its copies. A page that cannot be cut as it
// stands adds nothing. None while a page's time is not known.
std::optional<double> CMainFrame::QueueSecondsLeft()
{
    std::vector<PageTime> times;
    std::vector<int> copies;
    const std::optional<size_t> worked = IsJobRunning() ? m_queue.WorkedPage() : std::nullopt;
    double underWay = 0.0;
    for (size_t i = 0; i < m_doc.Pages().size(); ++i) {
        const COnePage& page = m_doc.Pages()[i];
        if (page.m_nCopies <= 0 || page.m_queue.mark.outcome == PageOutcome::Refused)
            continue;
        const std::optional<PageTime> time = PageTimeOf(page);
        if (!time)
            return std::nullopt;
        times.push_back(*time);
        copies.push_back(page.m_nCopies);
        if (worked == i) {
            underWay = m_runner.Progress().secondsLeft;
            --copies.back();
        }
    }
    return underWay + QueueSeconds(times, copies);
}

// In the status bar beside the prompts; while a page runs it counts down.
void CMainFrame::UpdateQueueTime()
{
    const std::optional<double> left =
        m_display.ShowEstimate != 0 && !m_doc.Pages().empty() ? QueueSecondsLeft() : std::nullopt;
    m_queueTime->setVisible(left.has_value());
    if (left)
        m_queueTime->setText(texts::Pick(m_display, kQueueTime)
                                 .arg(texts::Duration(m_display, *left), texts::ClockAfter(*left)));
    // The start dialog's saving is made ready before it is asked for.
    const auto next = std::find_if(m_doc.Pages().begin(), m_doc.Pages().end(),
                                   [](const COnePage& page) { return page.m_nCopies > 0; });
    if (left && next != m_doc.Pages().end())
        if (const std::optional<PageTime> time = PageTimeOf(*next))
            PlanSavingText(*next, *time);
}

// The page a start will cut, the first with copies left as the job runner takes it, named for the
// start dialog while the estimate is shown.
QString CMainFrame::NextPageText()
{
    const auto next = std::find_if(m_doc.Pages().begin(), m_doc.Pages().end(),
                                   [](const COnePage& page) { return page.m_nCopies > 0; });
    if (m_display.ShowEstimate == 0 || next == m_doc.Pages().end())
        return QString();
    const COnePage& page = *next;
    // One pass of arg: a file name holding "%3" stays as it is.
    const QString text = texts::Pick(m_display, page.m_nCopies == 1 ? kNextPageOneCopy : kNextPage)
                             .arg(QString::fromStdString(page.m_strName), QString::asprintf(texts::kPageNumber, page.m_nPageNo),
                                  QString::number(page.m_nCopies));
    const std::optional<PageTime> time = PageTimeOf(page);
    if (!time)
        return text;
    const QString saving = PlanSavingText(page, *time);
    const double one = time->Seconds();
    const double all = one * page.m_nCopies;
    const QString withTime =
        page.m_nCopies == 1
            ? texts::Pick(m_display, kNextPageTime).arg(text, texts::Duration(m_display, one), texts::ClockAfter(one))
            : texts::Pick(m_display, kNextPageCopiesTime)
                  .arg(text, texts::Duration(m_display, one), texts::Duration(m_display, all), texts::ClockAfter(all));
    return saving.isEmpty() ? withTime : withTime + QLatin1Char('\n') + saving;
}

// Whether automatic work is armed follows the setting, which the software settings change.
void CMainFrame::ShowAutomaticWork()
{
    const bool armed = m_settings.AutoStartWork != 0;
    const QString text = texts::Pick(m_display, texts::kAutomaticWorkOn);
    if (m_automaticWork->text() != text)
        m_automaticWork->setText(text);
    m_automaticWork->setVisible(armed);
    m_panel->SetAutomaticWork(armed);
}

// The start point is read when the link comes up while the placement is shown, and whenever the
// operator set it; the views get the parameters and the start point as they are now.
void CMainFrame::WatchMachine()
{
    const bool loaded = m_linkState.ParaLoaded;
    // Read with the parameters, when the link came up or the machine restarted.
    if (const uint32_t reads = m_linkState.SetupReads; loaded && reads != m_setupReads) {
        m_setupReads = reads;
        m_startPoint = m_linkState.StartPoint;
        m_startKnown = true;
    }
    if (loaded && (m_startStale || (!m_startKnown && m_display.ShowPlacement != 0)))
        ReadStartPointNow();
    if (!loaded)
        m_startKnown = false;
    m_knifePathSlider->SetTimesKnown(loaded);
    const MachinePara para = m_linkState.MachineParaCopy.Get();
    m_plotView->SetMachine(para, loaded, m_startPoint);
    m_plotView->SetHead(m_linkState.HeadPos, loaded);
    UpdateProgress();
    ShowAutomaticWork();
    if (IsJobRunning())
        UpdateQueueTime();
    UpdateWorkCommands();
    ShowMachineAdvice();
    // The times change with the parameters.
    if (m_display.ShowEstimate != 0 && (loaded != m_timesLoaded || !(para == m_timesPara)))
        m_pageList->Refresh();
    m_timesLoaded = loaded;
    m_timesPara = para;
}

// On the user-interface thread, as the panel's commands are: one exchange, bounded by the link's
// reply time-out. A failed read leaves the start point as it was, to be asked again. The queue
// checks the pages against the table from the start point read.
void CMainFrame::ReadStartPointNow()
{
    if (IsJobRunning())
        return;
    HeadPosition start;
    if (ReadStartPoint(m_link, start) != kLinkOk)
        return;
    m_startPoint = start;
    m_startKnown = true;
    m_startStale = false;
    m_queue.StartPointRead(start);
}

// While the machine reports its memory error, or the link counts as lost, the panel says what to do
// under the machine's state, when messages are to be explained.
void CMainFrame::ShowMachineAdvice()
{
    const uint8_t state = m_linkState.MachineState;
    const bool english = m_display.IsEnglish();
    std::string advice;
    if (m_display.ExplainMessages != 0 && state == mstate::MemoryError)
        advice = MemoryErrorAdvice(english);
    else if (m_display.ExplainMessages != 0 && state == mstate::NotConnected)
        advice = LinkLostAdvice(m_link.Address(), english);
    m_panel->SetAdvice(QString::fromStdString(advice));
}

// While following the work, the view shows each page as it starts; the operator may show another
// page meanwhile, until the next one starts.
void CMainFrame::FollowWork()
{
    const std::optional<size_t> worked = IsJobRunning() ? m_queue.WorkedPage() : std::nullopt;
    if (m_display.FollowWork == 0 || !worked || worked == m_followed) {
        m_followed = worked;
        return;
    }
    m_followed = worked;
    m_plotView->ShowPage(static_cast<int>(*worked));
}

// While a page is under way and the progress is shown: the status bar's bar, the tray's tip and,
// in the view, the part already cut with the head on it.
void CMainFrame::UpdateProgress()
{
    FollowWork();
    const bool show = m_display.ShowProgress != 0 && IsJobRunning();
    const JobProgress progress = m_runner.Progress();
    m_progressBar->setVisible(show);
    ShowWorkedPage(show);
    if (!show) {
        m_tray.SetProgress(QString());
        if (m_progressShown)
            m_plotView->SetCutProgress({});
        m_progressShown = false;
        return;
    }
    m_progressShown = true;
    const QString left = texts::Duration(m_display, progress.secondsLeft);
    const QString clock = texts::ClockAfter(progress.secondsLeft);
    QString text;
    if (progress.percent >= 100.0)
        text = texts::Pick(m_display, kFinished);
    else if (progress.cutting)
        text = CuttingText(progress, left, clock);
    else
        text = texts::Pick(m_display, kSending).arg(progress.blocksSent).arg(progress.blocks).arg(left, clock);
    m_progressBar->setValue(static_cast<int>(progress.percent * kProgressSteps / 100.0));
    m_progressBar->setFormat(text);
    m_tray.SetProgress(m_progressBar->text());
    const std::optional<size_t> worked = m_queue.WorkedPage();
    m_plotView->SetCutProgress({progress.cutting && worked ? &m_runner.JobPath() : nullptr, worked.value_or(0),
                                progress.start, progress.reached, progress.position, progress.headFollowed});
}

// What the machine does with the page it runs, as the job thread last found it.
QString CMainFrame::CuttingText(const JobProgress& progress, const QString& left, const QString& clock) const
{
    switch (progress.machineState) {
    case mstate::Working:
        return progress.frame ? texts::Pick(m_display, kTracing).arg(left)
                              : texts::Pick(m_display, kCutting).arg(left, clock);
    case mstate::Paused:
        return texts::Pick(m_display, kPaused);
    case mstate::NotConnected:
        return texts::Pick(m_display, kLinkLost);
    case mstate::MemoryError:
        return texts::Pick(m_display, kMemoryFault);
    default:
        return texts::Pick(m_display, kStopped);
    }
}

// The status bar names the page under way where it would say it is idle; a note or a prompt shown
// meanwhile keeps its place, and the page under way comes back when it goes.
void CMainFrame::ShowWorkedPage(bool show)
{
    const std::optional<size_t> worked = m_queue.WorkedPage();
    QString text;
    if (show && worked && *worked < m_doc.Pages().size()) {
        const COnePage& page = m_doc.Pages()[*worked];
        text = texts::Pick(m_display, kWorkingPage)
                   .arg(QString::fromStdString(page.m_strName), QString::asprintf(texts::kPageNumber, page.m_nPageNo));
    }
    if (text == m_workingText)
        return;
    const QString shown = statusBar()->currentMessage();
    const bool ours = shown == m_idleText || shown == m_workingText;
    m_workingText = text;
    if (ours)
        statusBar()->showMessage(text.isEmpty() ? m_idleText : text);
}

} // namespace vantrel
