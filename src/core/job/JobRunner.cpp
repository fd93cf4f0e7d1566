// Starting pages and counting what became of them.
#include "job/JobRunner.h"

#include "doc/VantrelDoc.h"
#include "job/RunnerMessages.h"
#include "job/TimeEstimate.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"

#include <algorithm>
#include <string>

namespace vantrel {

namespace {

constexpr std::string_view kSendFailedChinese = "发送命令失败,错误码 ";
constexpr std::string_view kSendFailedEnglish = "Send Command failed ";

// How a page ended when the machine left working and paused in another state than finished.
constexpr std::string_view kCancelledChinese = "已在机器上取消";
constexpr std::string_view kCancelledEnglish = "Cancelled on the machine";
constexpr std::string_view kMemoryErrorChinese = "机器内存错误, 该页未完成, 份数未减";
constexpr std::string_view kMemoryErrorEnglish = "The machine reports a memory error: the page was not finished and "
                                                 "its copy is not counted";
constexpr std::string_view kInterruptedChinese = "机器未报告完成即进入状态 ";
constexpr std::string_view kInterruptedEnglish = "The machine went to state ";
constexpr std::string_view kNotCountedChinese = ", 该页中断, 份数未减";
constexpr std::string_view kNotCountedEnglish = " without reporting the page finished: it was interrupted and its "
                                                "copy is not counted";

} // namespace

JobRunner::JobRunner(CVantrelDoc& doc, CSettings& settings, const CSetDisp& display, CMyCommu& link,
                     LinkState& state, FramePort& frame, JobRunnerOptions options)
    : m_doc(doc), m_settings(settings), m_display(display), m_link(link), m_state(state), m_frame(frame),
      m_pace(options.pace), m_pageEnded(std::move(options.pageEnded)), m_fileLeft(std::move(options.fileLeft)),
      m_sender(link, state,
               {.announcePause = options.pace.announcePause,
                .stopRequested = [this] { return StopRequested(); },
                .blockSent =
                    [this](int sent, int blocks) {
                        m_tracker.BlockSent(sent, blocks);
                        PublishProgress();
                    }}),
      m_store(options.queueFile.empty() ? nullptr : std::make_unique<QueueStore>(options.queueFile)),
      m_importer(std::move(options.dropFolder))
{
}

JobRunner::~JobRunner()
{
    Stop();
}

void JobRunner::OnStartPage(StartRequest request)
{
    if (m_jobBusy)
        return;
    const uint8_t state = m_state.MachineState;
    const bool allowed =
        request == StartRequest::Automatic ? rules::AllowsAutomaticStart(state) : rules::AllowsStart(state);
    if (allowed)
        StartNextPage(request);
}

// The first page with copies left is started. When the machine's start point cannot be read the
// start is refused like a start with the link down: no message, the list as it was. Automatic
// work stops at a page marked too large for the table, without checking it again at every cycle;
// the operator's start checks it again.
int JobRunner::StartNextPage(StartRequest request)
{
    if (!m_state.ParaLoaded)
        return -1;
    NumberPages();
    const auto next = std::find_if(m_doc.m_Pages.begin(), m_doc.m_Pages.end(),
                                   [](const COnePage& page) { return page.m_nCopies > 0; });
    if (next == m_doc.m_Pages.end())
        return -1;
    const auto index = static_cast<size_t>(next - m_doc.m_Pages.begin());
    if (request == StartRequest::Automatic && next->m_queue.mark.outcome == PageOutcome::Refused) {
        TellStop(*next, request, {});
        return -1;
    }
    if (next->m_Curves.empty()) {
        m_doc.DeletePage(index);
        m_frame.refreshPageList();
        m_frame.redrawView();
        SaveQueue();
        return -1;
    }
    const MachinePara para = m_state.MachineParaCopy.Get();
    HeadPosition start;
    if (ReadStartPoint(m_link, start) != kLinkOk)
        return -1;
    m_lastStart = start;
    COnePage& page = m_doc.m_Pages[index];
    const PageFit fit = FitOnTable(page, PrepareInputsFor(m_settings, para), para, start, m_workPage, m_pointList);
    if (!fit.Fits()) {
        Refuse(page, fit, request);
        return -1;
    }
    if (m_jobThread.joinable())
        m_jobThread.join(); // the last job thread has handled its last call and is ending
    m_extents = fit.extents;
    m_started = std::chrono::system_clock::now();
    m_estimate = EstimatePoints(m_pointList, para, start).Seconds();
    // A page that may have been cut in part waits for the operator at the machine.
    if (page.m_queue.mark.outcome == PageOutcome::Interrupted && request == StartRequest::Automatic)
        m_state.ConfirmNextPage = 1;
    page.m_queue.mark = {PageOutcome::Working, 0, {}};
    m_workedId = page.m_queue.id;
    m_frame.refreshPageList();
    SaveQueue();
    m_startGeneration = m_savedGeneration;
    StartProgress(para, start);
    m_jobBusy = true;
    m_jobEnded = false;
    m_jobThread = std::thread([this] { JobThreadProc(); });
    return 0;
}

// Only the page is given up: it stays in the list, marked with its size against the table. The
// message says what to do from this check's own result.
void JobRunner::Refuse(COnePage& page, const PageFit& fit, StartRequest request)
{
    m_workPage.RemoveAll();
    m_pointList.clear();
    const PageResult mark{PageOutcome::Refused, 0, FitText(fit)};
    const bool changed = page.m_queue.mark != mark;
    page.m_queue.mark = mark;
    if (changed)
        m_stoppedAt = 0;
    TellStop(page, request, m_display.ExplainMessages != 0 ? PageCheckAdvice(fit, m_display.IsEnglish()) : "");
    m_frame.redrawView();
    m_frame.refreshPageList();
    if (changed)
        SaveQueue();
}

// Automatic work tells once that it stopped at a page that cannot be cut; the operator's start is
// answered every time. The advice comes only with a check made now: a page marked earlier shows
// its mark.
void JobRunner::TellStop(const COnePage& page, StartRequest request, const std::string& advice)
{
    if (request == StartRequest::Automatic && m_stoppedAt == page.m_queue.id)
        return;
    if (request == StartRequest::Automatic)
        m_stoppedAt = page.m_queue.id;
    EndPage(page, page.m_queue.mark);
    m_frame.showMessage(WithAdvice(page.m_queue.mark.text, advice));
}

void JobRunner::OnPageDone()
{
    if (const std::optional<size_t> index = FindPage(m_workedId))
        CountResult(*index, m_jobResult);
    m_frame.refreshPageList();
    m_frame.showPage(0);
    m_frame.redrawView();
    if (!m_doc.m_Pages.empty() && m_settings.AutoStartWork != 0)
        m_state.ConfirmNextPage = 1;
    m_workedId = 0;
    SaveQueue();
    m_jobBusy = false;
    const std::lock_guard lock(m_progressMutex);
    m_progress.running = false;
}

// The path and its times from the point list as it goes out, so that the head is followed along
// exactly what the machine runs.
void JobRunner::StartProgress(const MachinePara& para, HeadPosition start)
{
    m_jobPath = KnifePathOf(m_pointList, para, start);
    PageTime time;
    time.points = static_cast<int64_t>(m_pointList.size());
    time.blocks = BlockCount(m_pointList.size());
    time.transferSeconds = TransferSeconds(time.blocks);
    time.cutSeconds = m_jobPath.timeline.Seconds();
    m_tracker = ProgressTracker(&m_jobPath, time, start, para.Pulses());
    PublishProgress();
}

void JobRunner::PublishProgress()
{
    const std::lock_guard lock(m_progressMutex);
    m_progress = m_tracker.Now();
}

JobProgress JobRunner::Progress() const
{
    const std::lock_guard lock(m_progressMutex);
    return m_progress;
}

// A copy counts only when the machine reports the page finished; the page leaves the queue when
// no copy is left. Any other end keeps the count and marks the page.
void JobRunner::CountResult(size_t index, const PageResult& result)
{
    COnePage& page = m_doc.m_Pages[index];
    EndPage(page, result);
    if (result.outcome != PageOutcome::Done) {
        page.m_queue.mark = result;
        return;
    }
    page.m_queue.mark = {};
    if (page.m_nCopies > 0)
        --page.m_nCopies;
    if (page.m_nCopies <= 0)
        m_doc.DeletePage(index);
}

// Only the page being worked was sent in this run: a page refused, or found interrupted when the
// queue is restored, ends without points, estimate or a start of its own.
void JobRunner::EndPage(const COnePage& page, const PageResult& result)
{
    if (!m_pageEnded)
        return;
    const auto now = std::chrono::system_clock::now();
    const bool worked = m_workedId != 0 && page.m_queue.id == m_workedId;
    m_pageEnded({.page = page,
                 .points = worked ? std::span<const PlotPoint>(m_pointList) : std::span<const PlotPoint>(),
                 .result = result,
                 .started = worked ? m_started : now,
                 .ended = now,
                 .estimatedSeconds = worked ? m_estimate : std::nullopt});
}

std::optional<size_t> JobRunner::FindPage(uint64_t id) const
{
    if (id == 0)
        return std::nullopt;
    const auto it = std::find_if(m_doc.m_Pages.begin(), m_doc.m_Pages.end(),
                                 [id](const COnePage& page) { return page.m_queue.id == id; });
    if (it == m_doc.m_Pages.end())
        return std::nullopt;
    return static_cast<size_t>(it - m_doc.m_Pages.begin());
}

std::optional<size_t> JobRunner::WorkedPage() const
{
    return m_jobBusy ? FindPage(m_workedId) : std::nullopt;
}

void JobRunner::Pause()
{
    if (rules::AllowsPause(m_state.MachineState))
        m_link.Command(cmd::Pause);
}

void JobRunner::Cancel()
{
    if (rules::AllowsCancel(m_state.MachineState))
        m_link.Command(cmd::Cancel);
}

std::string JobRunner::SendFailedText(int code) const
{
    const bool english = m_display.IsEnglish();
    const std::string text = std::string(english ? kSendFailedEnglish : kSendFailedChinese) + std::to_string(code);
    return WithAdvice(text, m_display.ExplainMessages != 0 ? SendFailedAdvice(code, english) : "");
}

// The page counts as carried out only when the machine says finished (6). Stopped (5) is a
// cancel; any other state (a restart goes through 0 and 1) means the page did not end as it should.
PageResult JobRunner::ResultOf(uint8_t endState) const
{
    const bool chinese = !m_display.IsEnglish();
    switch (endState) {
    case mstate::Finished:
        return {PageOutcome::Done, endState, {}};
    case mstate::Stopped:
        return {PageOutcome::Cancelled, endState, std::string(chinese ? kCancelledChinese : kCancelledEnglish)};
    case mstate::MemoryError:
        return {PageOutcome::Failed, endState, std::string(chinese ? kMemoryErrorChinese : kMemoryErrorEnglish)};
    default:
        return {PageOutcome::Interrupted, endState,
                std::string(chinese ? kInterruptedChinese : kInterruptedEnglish) + std::to_string(endState) +
                    std::string(chinese ? kNotCountedChinese : kNotCountedEnglish)};
    }
}

} // namespace vantrel
