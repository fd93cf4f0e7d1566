// The bodies of the poll thread and the job thread, and how they end.
#include "job/JobRunner.h"

#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "settings/Settings.h"

#include <chrono>

namespace vantrel {

void JobRunner::StartPollThread()
{
    if (m_pollThread.joinable())
        return;
    m_pollEnded = false;
    m_pollThread = std::thread([this] { PollThreadProc(); });
}

// An exchange the threads are waiting in ends now, so that they end within moments whatever the
// machine does.
bool JobRunner::RequestStop(std::function<void()> whenStopped)
{
    m_link.EndExchanges();
    bool stopped = false;
    {
        std::lock_guard lock(m_stopMutex);
        m_stop = true;
        stopped = Stopped();
        if (!stopped)
            m_whenStopped = std::move(whenStopped);
    }
    m_stopSignal.notify_all();
    return stopped;
}

void JobRunner::ThreadEnded(std::atomic<bool>& ended)
{
    std::function<void()> whenStopped;
    {
        std::lock_guard lock(m_stopMutex);
        ended = true;
        if (Stopped())
            whenStopped = std::move(m_whenStopped);
    }
    if (whenStopped)
        whenStopped();
}

bool JobRunner::Stopped() const
{
    return m_pollEnded && m_jobEnded;
}

void JobRunner::Stop()
{
    RequestStop();
    if (m_pollThread.joinable())
        m_pollThread.join();
    if (m_jobThread.joinable())
        m_jobThread.join();
}

bool JobRunner::Wait(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_stopMutex);
    return !m_stopSignal.wait_for(lock, time, [this] { return m_stop.load(); });
}

// Nothing goes to the machine before the queue that marks the page as being worked is on the
// disk; when that save fails the page is not sent, and the queue, which tells why, takes it back.
// The result goes to OnPageDone, which tells a failed transfer and a page the machine did not
// finish, and counts a copy only for a page carried out, with what was carried out and where it
// stopped. A program told to stop keeps where the page has come in the saved queue.
void JobRunner::JobThreadProc()
{
    { // a poll exchange in progress ends before the first exchange of the page
        const std::lock_guard pollExchangeDone(m_pollExchange);
    }
    const bool frame = m_jobKind == JobKind::Frame;
    m_jobSent = frame ||
        m_queue.WaitSaved(m_startSave, [this] { return StopRequested(); }) == QueueStore::Written::Saved;
    PageResult result;
    if (m_jobSent) {
        const uint8_t before = m_state.MachineState;
        const PulsesPerMm scale = m_state.MachineParaCopy.Get().Pulses();
        int sent = frame ? m_sender.SendMoves(m_pointList, scale)
                         : m_sender.SendPage(m_pointList, scale, m_settings.FirstPageConfirm, m_shift);
        if (sent == kPageHeaderFailed && HeaderTaken(before))
            sent = kPageOk;
        if (sent != kPageOk)
            result = {PageOutcome::Failed, sent, SendFailedText(sent)};
        else if (!StopRequested())
            result = ResultOf(WaitJobEnd());
        if (result.outcome == PageOutcome::Done) {
            m_tracker.Finished();
            m_carried.Finished();
        }
        PublishProgress();
    }
    m_jobCarried = LengthsUpTo(m_pointList, m_carried.Certain());
    if (result.outcome != PageOutcome::Done && !frame && m_jobSent)
        m_jobStop = StopNow();
    if (StopRequested() && m_jobStop)
        m_queue.KeepStop(*m_jobStop);
    m_jobResult = result;
    if (!StopRequested())
        m_frame.pageDone();
    ThreadEnded(m_jobEnded);
}

// A header whose reply was lost may still have started the page: the machine then no longer shows
// the state the page was started from. Such a page is followed as sent, so that it is neither
// counted as failed nor sent a second time.
bool JobRunner::HeaderTaken(uint8_t before)
{
    for (int query = 0; query < kFailedQueriesForLoss && !StopRequested(); ++query) {
        if (m_link.Command(cmd::QueryState) != kLinkOk)
            continue;
        const uint8_t now = m_state.MachineState;
        return rules::PageRunning(now) || (now == mstate::Finished && before != mstate::Finished);
    }
    return false;
}

// The page runs while the machine answers working (3) or paused (4); the state it answers then
// tells how the page ended. A lost link keeps the thread asking; after three failed queries in a
// row the link counts as lost, as the poll thread counts it: the state shown becomes "not
// connected" until the machine answers again. The progress says so from the first failed query.
// A machine that has not answered for the link's patience has ended the page as far as the
// program can know: it counts as interrupted where it certainly came.
//
// The head reads between the queries follow the page for its progress and for what it carried
// out. The first read that fails ends them for this page: a machine that does not answer them
// costs the page no reply time-outs, and the progress goes on by the estimate's time, which
// stands still while the machine is paused.
uint8_t JobRunner::WaitJobEnd()
{
    m_tracker.CutStarted();
    PublishProgress();
    PauseClock clock;
    bool readHead = true;
    int failures = 0;
    std::optional<std::chrono::steady_clock::time_point> silentSince;
    while (!StopRequested()) {
        if (m_link.Command(cmd::QueryState) == kLinkOk) {
            failures = 0;
            silentSince.reset();
            m_linkLog.Note(m_state);
            const uint8_t state = m_state.MachineState;
            clock.Answered(state);
            m_carried.Answered(state);
            m_tracker.Answered(state);
            KeepStopNow();
            if (!rules::PageRunning(state))
                return state;
            if (!Wait(m_pace.pause))
                break;
            readHead = readHead && ReadHeadPos(m_link, m_state) == kLinkOk;
            if (readHead) {
                m_tracker.HeadRead(m_state.HeadPos, clock.Seconds());
                m_carried.HeadRead(m_state.HeadPos);
            } else {
                m_tracker.TimePassed(clock.Seconds());
            }
            PublishProgress();
            Wait(m_pace.queryGap);
        } else {
            const auto now = std::chrono::steady_clock::now();
            silentSince = silentSince.value_or(now);
            m_tracker.QueryFailed();
            PublishProgress();
            if (++failures >= kFailedQueriesForLoss) {
                m_state.MachineState = mstate::NotConnected;
                failures = 0;
                m_linkLog.Note(m_state);
            }
            if (now - *silentSince >= m_pace.linkPatience)
                return mstate::NotConnected;
        }
        Wait(m_pace.queryGap);
    }
    return m_state.MachineState;
}

template <class Exchange>
bool JobRunner::PollExchange(Exchange exchange)
{
    const std::lock_guard lock(m_pollExchange);
    if (m_jobBusy || StopRequested())
        return false;
    exchange();
    m_linkLog.Note(m_state);
    return true;
}

void JobRunner::PollThreadProc()
{
    Wait(m_pace.pause);
    while (!StopRequested()) {
        if (m_jobBusy) {
            m_frame.checkDataDir();
            Wait(m_pace.dataDirPause);
        } else if (!m_state.ParaLoaded) {
            PollExchange([this] { ReadMachineSetup(m_link, m_state); });
        } else {
            PollMachine();
        }
        Wait(m_pace.pause);
    }
    ThreadEnded(m_pollEnded);
}

// The third failed query in a row counts as the link lost: the parameters are read again once the
// machine answers. A page started in this cycle leaves the rest of its exchanges out.
void JobRunner::PollMachine()
{
    if (!PollExchange([this] { m_poller.Query(m_link, m_state); }))
        return;
    if (m_settings.AutoStartWork != 0 && !StopRequested())
        m_frame.startPage(StartRequest::Automatic);
    if (!Wait(m_pace.pause))
        return;
    PollExchange([this] { ReadHeadPos(m_link, m_state); });
    if (StopRequested())
        return;
    m_frame.checkDataDir();
    Wait(m_pace.dataDirPause);
}

} // namespace vantrel
