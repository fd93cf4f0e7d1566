// Starting pages and counting what became of them.
#include "job/JobRunner.h"

#include "job/RunnerMessages.h"
#include "job/TimeEstimate.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"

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

JobRunner::JobRunner(PageQueue& queue, CSettings& settings, const CSetDisp& display, CMyCommu& link,
                     LinkState& state, FramePort& frame, JobPace pace)
    : m_queue(queue), m_settings(settings), m_display(display), m_link(link), m_state(state), m_frame(frame),
      m_pace(pace),
      m_sender(link, state,
               {.announcePause = pace.announcePause,
                .stopRequested = [this] { return StopRequested(); },
                .blockSent =
                    [this](int sent, int blocks) {
                        m_tracker.BlockSent(sent, blocks);
                        PublishProgress();
                    }})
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

// The page the queue names is started. When the machine's start point cannot be read the start is
// refused like a start with the link down: no message, the list as it was.
void JobRunner::StartNextPage(StartRequest request)
{
    if (!m_state.ParaLoaded)
        return;
    COnePage* page = m_queue.NextPage(request);
    if (page == nullptr)
        return;
    const MachinePara para = m_state.MachineParaCopy.Get();
    HeadPosition start;
    if (ReadStartPoint(m_link, start) != kLinkOk)
        return;
    m_queue.StartPointRead(start);
    const PageFit fit = FitOnTable(*page, PrepareInputsFor(m_settings, para), para, start, m_workPage, m_pointList);
    if (!fit.Fits()) {
        m_workPage.RemoveAll();
        m_pointList.clear();
        m_queue.Refuse(*page, fit, request);
        return;
    }
    if (m_jobThread.joinable())
        m_jobThread.join(); // the last job thread has handled its last call and is ending
    m_extents = fit.extents;
    m_started = std::chrono::system_clock::now();
    m_estimate = EstimatePoints(m_pointList, para, start).Seconds();
    // A page that may have been cut in part waits for the operator at the machine.
    if (page->m_queue.mark.outcome == PageOutcome::Interrupted && request == StartRequest::Automatic)
        m_state.ConfirmNextPage = 1;
    m_startSave = m_queue.Started(*page);
    StartProgress(para, start);
    m_jobBusy = true;
    m_jobEnded = false;
    m_jobThread = std::thread([this] { JobThreadProc(); });
}

void JobRunner::OnPageDone()
{
    m_queue.Ended(m_jobResult, {.points = m_pointList, .started = m_started, .estimatedSeconds = m_estimate});
    if (!m_queue.Empty() && m_settings.AutoStartWork != 0)
        m_state.ConfirmNextPage = 1;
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
