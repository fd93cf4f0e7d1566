// The bodies of the poll thread and the job thread, and how they end.
#include "job/JobRunner.h"

#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "settings/Settings.h"

namespace vantrel {

void JobRunner::StartPollThread()
{
    if (m_pollThread.joinable())
        return;
    m_pollEnded = false;
    m_pollThread = std::thread([this] { PollThreadProc(); });
}

bool JobRunner::RequestStop(std::function<void()> whenStopped)
{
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

// A failed transfer is reported, and then reported done like a page carried out.
void JobRunner::JobThreadProc()
{
    { // a poll exchange in progress ends before the first exchange of the page
        const std::lock_guard pollExchangeDone(m_pollExchange);
    }
    const int result =
        m_sender.SendPage(m_pointList, m_state.MachineParaCopy.Get().Pulses(), m_settings.FirstPageConfirm);
    if (!StopRequested()) {
        if (result != kPageOk)
            m_frame.showMessage(SendFailedText(result));
        else
            WaitJobEnd();
    }
    if (!StopRequested())
        m_frame.pageDone();
    ThreadEnded(m_jobEnded);
}

// The page runs while the machine answers working (3) or paused (4). A lost link keeps the thread
// asking; after three failed queries in a row the link counts as lost, as the poll thread counts
// it: the state shown becomes "not connected" until the machine answers again.
void JobRunner::WaitJobEnd()
{
    int failures = 0;
    while (!StopRequested()) {
        if (m_link.Command(cmd::QueryState) == kLinkOk) {
            failures = 0;
            if (!rules::PageRunning(m_state.MachineState))
                return;
            if (!Wait(m_pace.pause))
                return;
            ReadHeadPos(m_link, m_state);
            Wait(m_pace.queryGap);
        } else if (++failures >= kFailedQueriesForLoss) {
            m_state.MachineState = mstate::NotConnected;
            failures = 0;
        }
        Wait(m_pace.queryGap);
    }
}

template <class Exchange>
bool JobRunner::PollExchange(Exchange exchange)
{
    const std::lock_guard lock(m_pollExchange);
    if (m_jobBusy || StopRequested())
        return false;
    exchange();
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
            PollExchange([this] { ReadMachinePara(m_link, m_state); });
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
