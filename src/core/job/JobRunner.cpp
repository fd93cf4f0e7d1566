// Starting pages and counting what became of them.
#include "job/JobRunner.h"

#include "job/RunnerMessages.h"
#include "job/TimeEstimate.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "link/MachineStatus.h"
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
constexpr std::string_view kLinkLostChinese = "与机器的连接中断超过 %1 秒, 该页中断, 份数未减";
constexpr std::string_view kLinkLostEnglish = "The link to the machine was lost for more than %1 s while the page was "
                                              "worked: it was interrupted and its copy is not counted";
// A resume is made only on the points the page stopped in.
constexpr std::string_view kCannotResumeChinese = "该页现在的准备结果与中断时不同 (页面、设置或机器参数已改变), "
                                                  "不能续切, 只能从头开始";
constexpr std::string_view kCannotResumeEnglish = "The page no longer prepares into the points it stopped in (the "
                                                  "page, the settings or the machine's parameters changed): it "
                                                  "cannot be resumed, only cut again from its start";

HeadPosition Difference(Point from, HeadPosition to)
{
    return {SaturatingAdd(from.x, -int64_t{to.x}), SaturatingAdd(from.y, -int64_t{to.y})};
}

std::string WithNumber(std::string_view text, long long number)
{
    std::string out(text);
    if (const size_t at = out.find("%1"); at != std::string::npos)
        out.replace(at, 2, std::to_string(number));
    return out;
}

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
        StartNextPage(request, false);
}

void JobRunner::ResumePage()
{
    if (!m_jobBusy && rules::AllowsStart(m_state.MachineState))
        StartNextPage(StartRequest::Operator, true);
}

// The page the queue names is started. When the machine's start point cannot be read the start is
// refused like a start with the link down: no message, the list as it was. A resume prepares the
// page as a start does, from the start point the page was begun from. A page that does not fit
// refuses the operator's start; automatic work goes on with the next page that can be cut.
void JobRunner::StartNextPage(StartRequest request, bool resume)
{
    if (!m_state.ParaLoaded)
        return;
    const MachinePara para = m_state.MachineParaCopy.Get();
    std::optional<HeadPosition> start;
    while (const COnePage* page = m_queue.NextPage(request)) {
        if (!start) {
            HeadPosition read;
            if (ReadStartPoint(m_link, read) != kLinkOk)
                return;
            start = read;
            m_queue.StartPointRead(read);
        }
        const std::optional<StopPoint> stop = resume ? page->m_queue.stop : std::nullopt;
        const HeadPosition cutFrom = stop ? HeadPosition{stop->start.x, stop->start.y} : *start;
        const PageFit fit =
            FitOnTable(*page, PrepareInputsFor(m_settings, para), para, cutFrom, m_workPage, m_pointList);
        if (fit.Fits()) {
            StartPage(*page, request, fit, para, *start, stop);
            return;
        }
        m_workPage.RemoveAll();
        m_pointList.clear();
        m_queue.Refuse(*page, fit, request);
        if (request == StartRequest::Operator)
            return;
    }
}

void JobRunner::StartPage(const COnePage& page, StartRequest request, const PageFit& fit, const MachinePara& para,
                          HeadPosition start, const std::optional<StopPoint>& stop)
{
    const HeadPosition cutFrom = stop ? HeadPosition{stop->start.x, stop->start.y} : start;
    if (m_jobThread.joinable())
        m_jobThread.join(); // the last job thread has handled its last call and is ending
    m_wholeList.clear();
    m_resume.reset();
    m_resumedFrom.reset();
    m_wholeDigest = PointsDigest(m_pointList);
    if (stop && !PrepareResume(*stop, start))
        return;
    m_extents = fit.extents;
    m_started = std::chrono::system_clock::now();
    m_estimate = EstimatePoints(m_pointList, para, cutFrom).Seconds();
    // A page that may have been cut in part waits for the operator at the machine.
    if (page.m_queue.mark.outcome == PageOutcome::Interrupted && request == StartRequest::Automatic)
        m_state.ConfirmNextPage = 1;
    m_startSave = m_queue.Started(page, stop.has_value());
    StartJob(JobKind::Page, para, cutFrom);
}

// The rest of the page from the overlap before the stop, the records moved by as much as the start
// point moved since, so that they land where the page was begun.
bool JobRunner::PrepareResume(const StopPoint& stop, HeadPosition start)
{
    if (m_pointList.size() != stop.points || m_wholeDigest != stop.digest) {
        m_workPage.RemoveAll();
        m_pointList.clear();
        m_frame.showMessage(std::string(m_display.IsEnglish() ? kCannotResumeEnglish : kCannotResumeChinese));
        return false;
    }
    const double overlap = static_cast<double>(std::max(0, m_settings.ResumeOverlap.load())) * kUnitsPerMm;
    m_wholeList = std::move(m_pointList);
    ResumeRun run = ResumeFrom(m_wholeList, stop.place, overlap);
    m_pointList = std::move(run.points);
    m_resume = ResumeRun{{}, run.firstMove};
    m_resumedFrom = stop;
    m_shift = Difference(stop.start, start);
    return true;
}

// The job thread is started on the point list as it stands.
void JobRunner::StartJob(JobKind kind, const MachinePara& para, HeadPosition cutFrom)
{
    m_jobKind = kind;
    m_cutFrom = cutFrom;
    if (!m_resume)
        m_shift = {};
    m_jobStop.reset();
    m_jobCarried = {};
    StartProgress(para, cutFrom);
    m_jobBusy = true;
    m_jobEnded = false;
    m_jobThread = std::thread([this] { JobThreadProc(); });
}

// A frame is refused with the page's size against the table, as a start would refuse the page.
bool JobRunner::TraceFrame(const COnePage& page)
{
    if (m_jobBusy || !m_state.ParaLoaded || !rules::AllowsStart(m_state.MachineState) || page.m_Curves.empty())
        return false;
    const MachinePara para = m_state.MachineParaCopy.Get();
    HeadPosition start;
    if (ReadStartPoint(m_link, start) != kLinkOk)
        return false;
    COnePage work;
    std::vector<PlotPoint> points;
    const PageFit fit = FitOnTable(page, PrepareInputsFor(m_settings, para), para, start, work, points);
    if (!fit.Fits()) {
        m_frame.showMessage(WithAdvice(FitText(fit, m_display.IsEnglish()), m_display.ExplainMessages != 0
                                                         ? PageCheckAdvice(fit, m_display.IsEnglish())
                                                         : ""));
        return false;
    }
    if (m_jobThread.joinable())
        m_jobThread.join();
    m_workPage.RemoveAll();
    m_wholeList.clear();
    m_resume.reset();
    m_resumedFrom.reset();
    m_pointList = FrameOf(points);
    m_extents = ComputeExtents(m_pointList);
    m_started = std::chrono::system_clock::now();
    StartJob(JobKind::Frame, para, start);
    return true;
}

// A page that did not end as it should is told here, on the user-interface thread: the job thread
// waits for no one.
void JobRunner::OnPageDone()
{
    if (m_jobKind == JobKind::Page && !m_jobSent) {
        m_queue.NotStarted();
    } else if (m_jobKind == JobKind::Page) {
        if (m_jobResult.outcome != PageOutcome::Done && m_jobResult.outcome != PageOutcome::Cancelled)
            m_frame.showMessage(m_jobResult.text);
        m_queue.Ended(m_jobResult, {.points = m_pointList,
                                    .started = m_started,
                                    .estimatedSeconds = m_estimate,
                                    .carried = m_jobCarried,
                                    .stop = m_jobStop,
                                    .continuesMs = m_resumedFrom ? m_resumedFrom->startedMs : 0});
        if (!m_queue.Empty() && m_settings.AutoStartWork != 0)
            m_state.ConfirmNextPage = 1;
    }
    m_jobBusy = false;
    const std::lock_guard lock(m_progressMutex);
    m_progress.running = false;
}

// The path and its times from the point list as it goes out, so that the head is followed along
// exactly what the machine runs; a resume begins where the head stands.
void JobRunner::StartProgress(const MachinePara& para, HeadPosition start)
{
    const std::optional<HeadPosition> head = m_resume ? std::optional(m_state.HeadPos.load()) : std::nullopt;
    m_jobPath = KnifePathOf(m_pointList, para, start, head);
    m_carried = CarriedOutTracker(m_pointList, start, para.Pulses());
    m_keptAt = std::chrono::steady_clock::now();
    m_keptPlace = {};
    PageTime time;
    time.points = static_cast<int64_t>(m_pointList.size());
    time.blocks = BlockCount(m_pointList.size());
    time.transferSeconds = TransferSeconds(time.blocks);
    time.cutSeconds = m_jobPath.timeline.Seconds();
    m_tracker = ProgressTracker(&m_jobPath, time, start, para.Pulses(), m_jobKind == JobKind::Frame);
    PublishProgress();
}

std::span<const PlotPoint> JobRunner::WholeList() const
{
    return m_resume ? std::span<const PlotPoint>(m_wholeList) : std::span<const PlotPoint>(m_pointList);
}

// Job thread: the further of the place this run came to and the one it was resumed from, on the
// page's whole list; none before anything of the page was carried out.
std::optional<StopPoint> JobRunner::StopNow() const
{
    std::optional<PathPlace> place = m_resumedFrom ? std::optional(m_resumedFrom->place) : std::nullopt;
    if (m_carried.Started())
        if (const std::optional<PathPlace> run = WholePlace(m_resume ? &*m_resume : nullptr, m_carried.Certain()))
            if (!place || IsBefore(WholeList(), *place, *run))
                place = run;
    if (!place)
        return std::nullopt;
    const std::span<const PlotPoint> whole = WholeList();
    return StopPoint{.place = *place,
                     .points = static_cast<uint32_t>(whole.size()),
                     .digest = m_wholeDigest,
                     .start = {m_cutFrom.x, m_cutFrom.y},
                     .startedMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_started.time_since_epoch()).count(),
                     .continuesMs = m_resumedFrom ? m_resumedFrom->startedMs : 0,
                     .permille = PermilleAt(whole, *place),
                     .carried = LengthsUpTo(m_pointList, m_carried.Certain())};
}

// Job thread: the saved queue learns where the page has come, at most every few seconds.
void JobRunner::KeepStopNow()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_jobKind != JobKind::Page || m_carried.Certain() == m_keptPlace || now - m_keptAt < m_pace.stopSaveInterval)
        return;
    if (const std::optional<StopPoint> stop = StopNow()) {
        m_queue.KeepStop(*stop);
        m_keptAt = now;
        m_keptPlace = m_carried.Certain();
    }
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
    case mstate::NotConnected:
        return {PageOutcome::Interrupted, endState,
                WithNumber(chinese ? kLinkLostChinese : kLinkLostEnglish,
                           std::chrono::duration_cast<std::chrono::seconds>(m_pace.linkPatience).count())};
    default:
        return {PageOutcome::Interrupted, endState,
                std::string(chinese ? kInterruptedChinese : kInterruptedEnglish) + std::to_string(endState) +
                    std::string(chinese ? kNotCountedChinese : kNotCountedEnglish)};
    }
}

} // namespace vantrel
