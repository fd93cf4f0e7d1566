// The main frame's side of the machine link, the page queue and the job runner.
//
// The job runner owns the busy flag (a page is being sent or carried out) and reaches the frame
// only through FramePort. Its worker threads call startPage, pageDone and checkDataDir; each call
// runs the runner's or the queue's handler on the user-interface thread and returns once it has
// run, as a window message sent to the frame does. Nothing a handler does waits for the operator:
// failures go to a note that takes no answer, the status bar and the log. The user-interface
// thread never waits for a worker, except when the frame goes: then it keeps answering their
// calls until both have ended.
#include "ShellTexts.h"
#include "app/MainFrame.h"
#include "app/MyListView.h"
#include "base/Log.h"
#include "ShellIds.h"
#include "dialogs/DlgMacPara.h"
#include "dialogs/DlgStart.h"
#include "doc/VantrelDoc.h"
#include "link/MachineRules.h"
#include "link/LinkState.h"
#include "settings/Settings.h"
#include "view/VantrelView.h"

#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <climits>

namespace vantrel {

namespace {

// Runs handler on the frame's thread and returns once it has run.
template <class Handler>
void RunOnFrameThread(QObject* frame, Handler handler)
{
    QMetaObject::invokeMethod(frame, std::move(handler), Qt::BlockingQueuedConnection);
}

} // namespace

bool CMainFrame::IsJobRunning() const
{
    return m_runner.IsJobRunning();
}

bool CMainFrame::IsParaLoaded() const
{
    return m_linkState.ParaLoaded;
}

// The machine parameter dialog opens after the message in any case.
void CMainFrame::OnMachineParameters()
{
    if (!IsParaLoaded())
        texts::Warn(this, m_display, texts::Pick(m_display, texts::kReadParameterFailed));
    const uint16_t port = m_settings.MachinePortNumber();
    CDlgMacPara dialog(m_link, m_linkState, m_settings, m_display, this);
    dialog.exec();
    if (m_settings.MachinePortNumber() != port)
        m_machine.SetPort(m_settings.MachinePortNumber());
    m_plotView->Redraw();
}

// Start, pause and cancel, as the panel's buttons have them, with keys shown in the menu, and
// enabled as the buttons are.
void CMainFrame::CreateWorkMenu()
{
    QMenu* work = menuBar()->addMenu(tr("加工(&W)"));
    QAction* start = NewCommand(ids::kStartWork, tr("开始工作(&S)..."), &CMainFrame::OnStartWork);
    start->setShortcut(QKeySequence(Qt::Key_F5));
    QAction* pause = NewCommand(ids::kPauseWork, tr("暂停工作(&P)"), &CMainFrame::OnPauseWork);
    pause->setShortcut(QKeySequence(Qt::Key_F6));
    QAction* cancel = NewCommand(ids::kCancelWork, tr("取消任务(&C)"), &CMainFrame::OnCancelWork);
    cancel->setShortcut(QKeySequence(Qt::Key_F7));
    work->addActions({start, pause, cancel});
    m_workCommands = {start, pause, cancel};
    UpdateWorkCommands();
}

void CMainFrame::UpdateWorkCommands()
{
    const uint8_t state = m_linkState.MachineState;
    m_workCommands[0]->setEnabled(StartOffered(state));
    m_workCommands[1]->setEnabled(rules::AllowsPause(state));
    m_workCommands[2]->setEnabled(rules::AllowsCancel(state));
}

// The start dialog offers something: the next page, or the task the machine holds or paused.
bool CMainFrame::StartOffered(uint8_t state) const
{
    return (rules::AllowsStart(state) && PageToStart()) || rules::AllowsRepeat(state) || rules::AllowsResume(state);
}

// A start would send a page: none is under way, and the first page with copies left is not one
// the check against the table marked as too large. The marks follow the start point as it is read.
bool CMainFrame::PageToStart() const
{
    if (IsJobRunning())
        return false;
    const std::vector<COnePage>& pages = m_doc.Pages();
    const auto next = std::find_if(pages.begin(), pages.end(), [](const COnePage& page) { return page.m_nCopies > 0; });
    return next != pages.end() && next->m_queue.mark.outcome != PageOutcome::Refused;
}

// A next page that stopped part way is offered to be resumed.
void CMainFrame::OnStartWork()
{
    const std::vector<COnePage>& pages = m_doc.Pages();
    const auto next = std::find_if(pages.begin(), pages.end(), [](const COnePage& page) { return page.m_nCopies > 0; });
    std::optional<int> stoppedAt;
    if (next != pages.end() && next->m_queue.stop)
        stoppedAt = next->m_queue.stop->Percent();
    CDlgStart dialog(m_link, m_linkState,
                     {.jobRunning = [this] { return IsJobRunning(); },
                      .startPage = [this] { StartNewFile(); },
                      .pageToStart = [this] { return PageToStart(); },
                      .nextPage = NextPageText(),
                      .stoppedAt = stoppedAt,
                      .resumePage = [this] { m_runner.ResumePage(); }},
                     this);
    dialog.exec();
}

void CMainFrame::StartNewFile()
{
    m_runner.OnStartPage(StartRequest::Operator);
}

// The operator's start may be made: no page under way, and a machine that takes one.
bool CMainFrame::StartAllowed() const
{
    return !IsJobRunning() && IsParaLoaded() && rules::AllowsStart(m_linkState.MachineState);
}

// The page list's choice for a page that stopped part way: it goes first in the list, then is
// resumed or cut from its start.
void CMainFrame::StartStoppedPage(size_t row, bool resume)
{
    if (!StartAllowed() || row >= m_doc.Pages().size())
        return;
    m_doc.MoveToFront(row);
    if (resume)
        m_runner.ResumePage();
    else
        m_runner.OnStartPage(StartRequest::Operator);
}

// The plot view's selected curves as a page of their own, first in the queue behind a page under
// way (one command: cut again, to the front), and started at once when the machine takes it;
// otherwise it waits there, and says so. The view stays on the page they came from.
void CMainFrame::OnCutSelected()
{
    const std::optional<size_t> shown = ShownPage();
    if (!shown)
        return;
    const uint64_t from = m_doc.Pages()[*shown].m_queue.id;
    COnePage piece = m_doc.Pages()[*shown].CopyOfSelected();
    if (piece.m_Curves.empty())
        return;
    {
        const CVantrelDoc::CommandGroup group(m_doc, PageCommandKind::CutAgain);
        m_doc.AddPages({std::move(piece)}, PageCommandKind::CutAgain);
        m_doc.MoveToFront(m_doc.Pages().size() - 1);
    }
    if (const std::optional<size_t> index = m_doc.IndexOf(from))
        m_plotView->ShowPage(static_cast<int>(*index));
    if (StartAllowed())
        m_runner.OnStartPage(StartRequest::Operator);
    else
        statusBar()->showMessage(texts::Pick(m_display, texts::kSelectedWaitFirst));
}

// The frame of the page the plot view shows.
void CMainFrame::OnTraceFrame()
{
    if (const std::optional<size_t> shown = ShownPage())
        m_runner.TraceFrame(m_doc.Pages()[*shown]);
}

// The list's page the plot view shows: page 0 for an index past the end, as the view shows it.
std::optional<size_t> CMainFrame::ShownPage() const
{
    const size_t pages = m_doc.Pages().size();
    if (pages == 0)
        return std::nullopt;
    const int shown = m_plotView->CurrentPageIndex();
    return shown >= 0 && static_cast<size_t>(shown) < pages ? static_cast<size_t>(shown) : 0;
}

void CMainFrame::OnPauseWork()
{
    m_runner.Pause();
}

void CMainFrame::OnCancelWork()
{
    m_runner.Cancel();
}

// A worker may be waiting for this thread to handle its call, and the runner must not go before
// the worker has returned: the calls are answered until both threads have ended, which they do at
// their next exchange or wait, and the last of them ends the wait. The page being worked is
// abandoned; the machine keeps what it has.
void CMainFrame::StopJobRunner()
{
    QEventLoop loop;
    if (!m_runner.RequestStop([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); }))
        loop.exec();
}

void CMainFrame::startPage(StartRequest request)
{
    RunOnFrameThread(this, [this, request] { m_runner.OnStartPage(request); });
}

void CMainFrame::pageDone()
{
    RunOnFrameThread(this, [this] { m_runner.OnPageDone(); });
}

void CMainFrame::checkDataDir()
{
    RunOnFrameThread(this, [this] { m_queue.OnCheckDataDir(); });
}

// A link that cannot make a socket tells from the thread that tried: the note is posted to this
// one, and that thread goes on at once.
void CMainFrame::showMessage(const std::string& text)
{
    const QString message = QString::fromStdString(text);
    if (QThread::currentThread() == thread())
        Tell(message);
    else
        QMetaObject::invokeMethod(
            this, [this, message] { Tell(message); }, Qt::QueuedConnection);
}

void CMainFrame::Tell(const QString& text)
{
    Log(LogLevel::Warning, text.toStdString());
    m_note.Show(text);
    statusBar()->showMessage(text.section(QLatin1Char('\n'), 0, 0));
}

// The next note replaces this one on the status bar, so each goes to the log as well.
void CMainFrame::showStatus(const std::string& text)
{
    statusBar()->showMessage(QString::fromStdString(text));
    Log(LogLevel::Warning, text);
}

// A queue that another program holds is neither restored nor saved, and the data folder is left
// alone; a damaged one is set aside and the list starts without it.
void CMainFrame::RestoreQueue()
{
    const Result result = m_queue.Restore();
    if (result.ok())
        return;
    const texts::Bilingual text = m_queue.Saved() ? texts::kQueueNotRestored : texts::kQueueInUse;
    Tell(texts::Pick(m_display, text).arg(QString::fromStdString(result.message)));
}

void CMainFrame::refreshPageList()
{
    m_pageList->Refresh();
}

// An index past the views' range shows page 0, as any index past the end does.
void CMainFrame::showPage(size_t index)
{
    m_plotView->ShowPage(index <= INT_MAX ? static_cast<int>(index) : -1);
}

void CMainFrame::redrawView()
{
    m_plotView->Redraw();
}

// One line until the next message takes the bar: "FT 3, LT 1" for a plot file, "<text> 2" for a
// drawing, whose counts are of elements by their tag.
void CMainFrame::showIgnored(const std::string& fileName, const IgnoredCounts& ignored)
{
    QStringList counts;
    for (const auto& [name, count] : ignored)
        counts << QStringLiteral("%1 %2").arg(QString::fromStdString(name)).arg(count);
    const bool elements = !ignored.empty() && ignored.begin()->first.starts_with('<');
    statusBar()->showMessage(texts::Pick(m_display, elements ? texts::kElementsIgnored : texts::kInstructionsIgnored)
                                 .arg(QString::fromLocal8Bit(fileName.c_str()), counts.join(QStringLiteral(", "))));
}

} // namespace vantrel
