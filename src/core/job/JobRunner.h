#pragma once

#include "job/CarriedOut.h"
#include "job/FramePort.h"
#include "job/JobProgress.h"
#include "job/KnifePath.h"
#include "job/PageQueue.h"
#include "job/PointList.h"
#include "link/LinkChangeLog.h"
#include "link/MachineStatus.h"
#include "link/PageTransfer.h"
#include "model/Page.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {

class CMyCommu;
class LinkState;
class CSetDisp;
class CSettings;

// The fixed waits of the poll cycle and of the job thread's completion wait. They pace the
// exchanges with the machine; tests shorten them.
struct JobPace {
    std::chrono::milliseconds pause{100};       // poll start, after the state query, end of a cycle
    std::chrono::milliseconds dataDirPause{50}; // after each data folder scan of the poll thread
    std::chrono::milliseconds queryGap{10};     // job thread, between its exchanges
    std::chrono::milliseconds announcePause = kBlockAnnouncePause;
    // A page whose machine has not answered for this long counts as interrupted: the link is lost
    // for good, and the page keeps where it stopped.
    std::chrono::milliseconds linkPatience{60000};
    // How often the saved queue is brought up to where the page under way has come.
    std::chrono::milliseconds stopSaveInterval{2000};
};

// The job runner: it turns the pages of the queue into motion on the machine, one page at a time,
// always the one the queue names next (PageQueue::NextPage).
//
// Threads. The poll thread keeps the link alive, refreshes the machine state and head position,
// asks the frame to look at the data folder and, in automatic work, to start the next page. The
// job thread exists while one page is being sent and carried out; meanwhile the poll thread makes
// no exchange with the machine (PollExchange), so the two never write the link state together.
// Both reach the frame only through FramePort; the handlers below run on the user-interface
// thread only, as does the queue. IsJobRunning (JobThread) is set by StartNextPage and cleared by
// OnPageDone, both on the user-interface thread, so WorkPage and PointList, written there before
// the job thread starts, are left alone until the job thread is blocked in its last call.
//
// A page goes to the machine only once the queue that marks it as being worked is on the disk
// (PageQueue::WaitSaved); what became of it goes back to the queue (PageQueue::Ended), which
// counts its copies, or, when that save failed, the page goes back unsent (PageQueue::NotStarted).
//
// Stop points. While a page is cut the job thread follows what the machine has certainly carried
// out (CarriedOut.h), keeps it in the saved queue every few seconds (PageQueue::KeepStop), and
// hands the last place to the page's end. The operator resumes such a page (ResumePage): the page
// is prepared again, and only when it gives the same points as when it stopped is the rest sent,
// from the resume overlap before the stop, where the page was begun on the table. A frame
// (TraceFrame) is a job of its own: the head travels around a page's box with every tool up, and
// nothing of the queue changes.
//
// Ending. RequestStop tells the threads to stop at their next exchange or wait; from then on they
// make no call on the frame, and the last of the poll and job threads to end says so through the
// callback given. The runner keeps WorkPage and PointList until both threads have ended: its
// destructor waits for them. The queue outlives the runner.
class JobRunner {
public:
    JobRunner(PageQueue& queue, CSettings& settings, const CSetDisp& display, CMyCommu& link, LinkState& state,
              FramePort& frame, JobPace pace = {});
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts the poll thread; the main frame does this once, when it is created.
    void StartPollThread();
    // Returns at once: true when both threads have ended already. Otherwise whenStopped is called
    // on the thread that ends last, once it has.
    bool RequestStop(std::function<void()> whenStopped = {});
    // Both threads have ended, or never started.
    bool Stopped() const;
    // RequestStop, then waits for both threads. Not to be called on the thread that handles the
    // frame's calls while one may be on its way: a Qt frame first keeps handling events until
    // Stopped(), and only then destroys the runner.
    void Stop();

    // The frame's handlers, user-interface thread only.
    void OnStartPage(StartRequest request);
    void OnPageDone();
    // The operator's resume of the next page from where it stopped (a page that did not stop is
    // started from its start), in the states an operator's start is taken in.
    void ResumePage();
    // The head around the page's box on the table, from the start point, the knife offsets and the
    // margin in, every tool up. The page need not be in the queue. False when it did not start:
    // no link, a job under way, a state that takes no page, or (told) a page that does not fit.
    bool TraceFrame(const COnePage& page);
    // Commands 266 and 267: Pause in state 3; Cancel in states 4, 5 and 6.
    void Pause();
    void Cancel();

    // JobThread is non-null: a page is being sent or carried out.
    bool IsJobRunning() const { return m_jobBusy; }
    const COnePage& WorkPage() const { return m_workPage; }
    // What the job under way sends, or the last one sent: a page, the rest of a resumed one, a
    // frame.
    const std::vector<PlotPoint>& PointList() const { return m_pointList; }
    // The page under way as the machine will run it, from its start point; the same rules as
    // PointList.
    const KnifePath& JobPath() const { return m_jobPath; }
    // How far the page under way has come, or the last page once it is done (running false). Any
    // thread; the job thread publishes after each block and each head read.
    JobProgress Progress() const;
    PageExtents Extents() const { return m_extents; }
    // How the last job ended, what it carried out and where it stopped (none when it finished or
    // carried nothing out): once its thread has ended, whether the runner was stopped or not.
    const PageResult& LastResult() const { return m_jobResult; }
    const ToolLengths& LastCarried() const { return m_jobCarried; }
    const std::optional<StopPoint>& LastStop() const { return m_jobStop; }

private:
    enum class JobKind { Page, Frame };

    void StartNextPage(StartRequest request, bool resume);
    void StartPage(const COnePage& page, StartRequest request, const PageFit& fit, const MachinePara& para,
                   HeadPosition start, const std::optional<StopPoint>& stop);
    bool PrepareResume(const StopPoint& stop, HeadPosition start);
    void StartJob(JobKind kind, const MachinePara& para, HeadPosition cutFrom);
    void StartProgress(const MachinePara& para, HeadPosition start);
    std::span<const PlotPoint> WholeList() const;
    std::optional<StopPoint> StopNow() const;
    void KeepStopNow();
    std::string SendFailedText(int code) const;
    PageResult ResultOf(uint8_t endState) const;

    void JobThreadProc();
    bool HeaderTaken(uint8_t before);
    uint8_t WaitJobEnd();
    // Job thread: the tracker's state, made readable by Progress.
    void PublishProgress();
    void PollThreadProc();
    void PollMachine();
    // Runs one exchange of the poll thread, unless a job thread exists; false when it did not
    // run. The job thread waits for the one in progress before its first exchange, so the two
    // never make exchanges at the same time.
    template <class Exchange>
    bool PollExchange(Exchange exchange);
    bool StopRequested() const { return m_stop; }
    // The last act of each thread: marks it ended and, once both have, calls whenStopped.
    void ThreadEnded(std::atomic<bool>& ended);
    // Waits unless told to stop; false once told.
    bool Wait(std::chrono::milliseconds time);

    PageQueue& m_queue;
    CSettings& m_settings;
    const CSetDisp& m_display;
    CMyCommu& m_link;
    LinkState& m_state;
    FramePort& m_frame;
    JobPace m_pace;

    COnePage m_workPage;                // WorkPage
    std::vector<PlotPoint> m_pointList; // PointList
    PageExtents m_extents;              // PageMaxX, PageMaxY
    KnifePath m_jobPath;                // JobPath
    ProgressTracker m_tracker;          // written by the job thread while it exists
    mutable std::mutex m_progressMutex;
    JobProgress m_progress;             // Progress, under m_progressMutex
    PageSender m_sender;
    StatePoller m_poller;               // counts PollFailures
    LinkChangeLog m_linkLog;

    uint64_t m_startSave = 0;            // the queue's save the job thread waits for before it sends
    bool m_jobSent = false;              // that save got through and the page went out; job thread
    PageResult m_jobResult;              // set by the job thread before its last call
    ToolLengths m_jobCarried{};          // and what it carried out,
    std::optional<StopPoint> m_jobStop;  // and where it stopped
    JobKind m_jobKind = JobKind::Page;
    // A resumed page: the page's whole point list (PointList holds the rest sent), where the rest
    // begins in it, and the stop it was resumed from.
    std::vector<PlotPoint> m_wholeList;
    std::optional<ResumeRun> m_resume;
    std::optional<StopPoint> m_resumedFrom;
    uint64_t m_wholeDigest = 0;
    HeadPosition m_cutFrom;              // the start point the page's records are drawn from
    HeadPosition m_shift;                // added to every record: the start point moved since
    CarriedOutTracker m_carried;         // job thread
    std::chrono::steady_clock::time_point m_keptAt; // job thread: the last KeepStop
    PathPlace m_keptPlace;
    std::chrono::system_clock::time_point m_started; // when the page being worked was started
    std::optional<double> m_estimate;    // its estimated seconds, from the points sent

    std::atomic<bool> m_jobBusy{false};
    std::mutex m_pollExchange;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pollEnded{true};
    std::atomic<bool> m_jobEnded{true};
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    std::function<void()> m_whenStopped;
    std::thread m_pollThread;
    std::thread m_jobThread;
};

} // namespace vantrel
