// The operator's way through a page list without a window, for send and resume.
#include "CliSender.h"

#include "CliCommands.h"

#include "base/SystemError.h"
#include "doc/VantrelDoc.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "record/PageEndRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <pthread.h>

namespace vantrel {

namespace {

using namespace std::chrono_literals;

// A job has no time limit; its end is looked for this often.
constexpr std::chrono::milliseconds kJobPatience = 24h;
// Starts refused without a message (the start point could not be read) before giving up.
constexpr int kMaxRefusedStarts = 20;
// How often the progress is looked at while a page is under way, and the bar's width.
constexpr std::chrono::milliseconds kProgressPeriod = 250ms;
constexpr int kBarWidth = 30;

// The progress of one page on stderr.
class ProgressReport {
public:
    ProgressReport() : m_bar(StderrTakesABar()) {}

    void Show(const JobProgress& progress)
    {
        // Rounded down, so 99.7 shows as 99 and 100 appears only once the progress has reached it.
        const int percent = static_cast<int>(std::floor(progress.percent));
        const std::string what = progress.cutting ? std::string("cutting")
                                                  : "sending block " + std::to_string(progress.blocksSent) + "/" +
                                                        std::to_string(progress.blocks);
        const std::string left = std::to_string(std::lround(progress.secondsLeft)) + " s left";
        char percentText[8];
        std::snprintf(percentText, sizeof percentText, "%3d%%", percent);
        if (m_bar) {
            // At 47 percent this is 47 * 30 / 100 = 14 in whole numbers: 14 '#' and 16 '-'.
            const size_t filled = static_cast<size_t>(percent * kBarWidth / 100);
            DrawBar("[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " + percentText + " " +
                    what + ", " + left);
        } else if (percent != m_lastPercent) {
            // Without a bar, a line goes out only when the whole percent has changed. Looks at
            // 41.2 and 41.9 both floor to 41 and print one line, so a log is not filled every 250
            // ms.
            ProgressLine(std::to_string(percent) + "% " + what + ", " + left);
        }
        m_lastPercent = percent;
    }

    // The page is over: the bar's line is ended.
    void End()
    {
        if (m_bar)
            EndBar();
        m_lastPercent = -1;
    }

private:
    bool m_bar;
    int m_lastPercent = -1;
};

// SendAll waits on this before each start: the machine's parameters are in, the runner has no job
// left, and the machine's state permits a start.
bool ReadyForPage(const JobRunner& runner, const LinkState& link)
{
    return link.ParaLoaded && !runner.IsJobRunning() && rules::AllowsStart(link.MachineState);
}

} // namespace

EndSignals::EndSignals()
{
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    // Threads inherit the mask of the thread that creates them. One created earlier would leave
    // the signals unblocked, and their default action would end the process with the page neither
    // stopped nor recorded.
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
}

int EndSignals::Taken()
{
    if (m_taken == 0) {
        const timespec now{};
        // The zero timeout makes this a poll: with no signal pending it returns -1 at once, stored
        // as 0. A signal that is found is used up by the call, so it is kept in m_taken for later
        // callers.
        const int signal = sigtimedwait(&m_signals, nullptr, &now);
        m_taken = signal > 0 ? signal : 0;
    }
    return m_taken;
}

// Members are built in the order the class declares them, not the order written here. m_queue
// needs m_machine and m_frame, and QueueOptions reads m_record, so these have to stay declared
// before m_queue, and m_runner after it.
Sender::Sender(CliSession& session, CVantrelDoc& doc, EndSignals& signals, Stopped stopped)
    : m_doc(doc), m_signals(signals), m_stopped(stopped), m_saved(!session.queueFile.empty()), m_machine(session),
      m_frame(doc, false), m_record(session),
      m_queue(doc, session.settings, session.display, m_machine.state, m_frame, QueueOptions(session)),
      m_runner(m_queue, session.settings, session.display, m_machine.link, m_machine.state, m_frame)
{
    // The frame is handed to the queue and the runner while they are built, so it can learn of
    // them only now.
    m_frame.Attach(m_runner, m_queue);
}

Sender::~Sender()
{
    // Stop comes before Flush, so that the flush follows the runner's work on the queue. After an
    // interrupted page Stop has already been called once by RecordInterrupted.
    m_runner.Stop();
    m_queue.Flush();
}

bool Sender::Restore()
{
    if (!m_saved)
        return true;
    const Result restored = m_frame.Ui([this] { return m_queue.Restore(); });
    if (!restored.ok())
        Complain(restored.message);
    // The answer is Saved() alone: a restore error is told above, but ends the run only if the
    // queue is not being saved.
    return m_queue.Saved();
}

bool Sender::AddFiles(CliSession& session)
{
    // The import's JSON is dropped, because stdout carries just the totals of SendThrough.
    JsonOut ignored;
    return m_frame.Ui([&] { return ImportAll(session, m_doc, ignored); });
}

// Uses the same test as StartHeadPage, so true means that a start would find a head page.
bool Sender::HasWork()
{
    return m_frame.Ui([this] {
        return std::any_of(m_doc.Pages().begin(), m_doc.Pages().end(),
                           [](const COnePage& page) { return page.m_nCopies > 0; });
    });
}

// Each turn waits for the machine, starts the first page with copies left and follows it to its
// end. The list is searched afresh every turn, so the loop relies on the queue counting copies
// down and ends when none are left.
bool Sender::SendAll(SendTotals& totals)
{
    m_runner.StartPollThread();
    int refused = 0;
    while (refused < kMaxRefusedStarts) {
        // The wait also ends on a signal or a failed connection, so that neither has to sit out
        // the patience. The checks below tell the cases apart, the signal first, which ends the
        // run without a connection complaint.
        if (!m_frame.WaitFor([this] { return ReadyForPage(m_runner, m_machine.state) || Unreachable() || Stopping(); },
                             kMachineReadyPatience)) {
            Complain("the machine at " + m_machine.link.Address() + " did not become ready (state " +
                     std::to_string(m_machine.state.MachineState) + ")");
            return false;
        }
        if (Stopping())
            return false;
        if (Unreachable()) {
            Complain("cannot reach the machine at " + m_machine.link.Address() + ": " +
                     ErrnoText(m_machine.connectError));
            return false;
        }
        // A message raised by the frame during the start or the page ends the run. Comparing the
        // count before and after is how it is noticed.
        const int messages = m_frame.Messages();
        const Start start = m_frame.Ui([&] { return StartHeadPage(totals); });
        if (m_frame.Messages() != messages)
            return false;
        if (start == Start::ListEmpty)
            return true;
        // Counts refusals in a row: any other outcome sets it back to 0. ListChanged therefore
        // goes round again without using up one of the 20 tries.
        refused = start == Start::Refused ? refused + 1 : 0;
        if (start != Start::Started)
            continue;
        const auto began = std::chrono::steady_clock::now();
        if (!FollowPage())
            return false;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        if (m_frame.Messages() != messages)
            return false;
        if (const PageResult end = LastEnd(); end.outcome != PageOutcome::Done) {
            Complain(end.text.empty() ? "the page did not go through" : end.text);
            return false;
        }
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", took.count());
        Complain("sent " + m_sending + " in " + seconds + " s");
        // Counted only for a page that went through, while StartHeadPage adds records and blocks
        // as soon as a page starts. If the third page fails, the totals show 2 pages but the
        // records of 3.
        ++totals.pages;
    }
    Complain("the machine refused every start");
    return false;
}

// The machine refused the connection, or could not be reached, before it ever answered.
bool Sender::Unreachable()
{
    // Once the parameters have loaded this stays true, so a connection lost later is not reported
    // as unreachable; the wait in SendAll then runs into its time limit instead.
    m_reached = m_reached || m_machine.state.ParaLoaded;
    return !m_reached && m_machine.connectError != 0;
}

// The record's hook, the outcome of each page kept for the loop above, and the queue file.
PageQueueOptions Sender::QueueOptions(const CliSession& session)
{
    PageQueueOptions options = m_record.QueueOptions(m_machine.link);
    options.queueFile = session.queueFile;
    // The recorder's hook is moved into the new one before the field is overwritten, so both run:
    // the page is recorded first, then its result is kept for LastEnd.
    options.pageEnded = [this, record = std::move(options.pageEnded)](const PageEnd& end) {
        record(end);
        const std::lock_guard lock(m_endMutex);
        m_lastEnd = end.result;
    };
    return options;
}

PageResult Sender::LastEnd()
{
    const std::lock_guard lock(m_endMutex);
    return m_lastEnd;
}

// False when an end signal stopped the page.
bool Sender::FollowPage()
{
    ProgressReport report;
    const auto end = std::chrono::steady_clock::now() + kJobPatience;
    // WaitFor gives false each time the 250 ms pass with the job still running, and the progress
    // is then shown. It gives true when the job is over or a signal came.
    while (!m_frame.WaitFor([this] { return !m_runner.IsJobRunning() || Stopping(); }, kProgressPeriod) &&
           std::chrono::steady_clock::now() < end)
        report.Show(m_runner.Progress());
    // Read before RecordInterrupted stops the runner, whose message depends on whether the machine
    // was already cutting.
    const JobProgress last = m_runner.Progress();
    report.Show(last);
    report.End();
    // A signal that arrives as the job finishes does not make the page interrupted: it is judged
    // by its result as usual, and SendAll stops at its next turn.
    if (!Stopping() || !m_runner.IsJobRunning())
        return true;
    RecordInterrupted(last);
    return false;
}

// The threads are stopped, so the runner tells no end of the page. A saved queue keeps it as being
// worked, with where the machine had certainly come, and records it when it is restored; otherwise
// it is recorded here, with what was carried out.
void Sender::RecordInterrupted(const JobProgress& progress)
{
    // Stopped first, so that the points, the carried work and the stop point read below no longer
    // change.
    m_runner.Stop();
    const std::string signal = m_signals.Taken() == SIGINT ? "SIGINT" : "SIGTERM";
    const PageResult result{PageOutcome::Interrupted, m_signals.Taken(),
                            "vantrel-cli was stopped by " + signal +
                                (progress.cutting ? " while the machine cut the page; it may go on with it"
                                                  : " while the page went to the machine; nothing was cut")};
    const COnePage& page = m_doc.Pages()[m_startedPage];
    Complain(page.m_strName + " page " + std::to_string(page.m_nPageNo) + ": " + result.text);
    if (m_saved)
        return;
    const std::optional<StopPoint>& stop = m_runner.LastStop();
    RecordPageEnd(m_record.recorder,
                  {.page = page,
                   .points = m_runner.PointList(),
                   .result = result,
                   .started = m_startedAt,
                   .ended = std::chrono::system_clock::now(),
                   .estimatedSeconds = std::nullopt,
                   .carried = m_runner.LastCarried(),
                   .stop = stop ? &*stop : nullptr},
                  m_machine.link.Address());
    m_record.recorder.Flush();
}

// Under the frame's lock.
Sender::Start Sender::StartHeadPage(SendTotals& totals)
{
    // The count before the start tells two failures apart: if no job runs afterwards, an unchanged
    // count means a refusal, a different one that the start altered the list.
    const size_t pages = m_doc.Pages().size();
    const auto head = std::find_if(m_doc.Pages().begin(), m_doc.Pages().end(),
                                   [](const COnePage& page) { return page.m_nCopies > 0; });
    if (head == m_doc.Pages().end())
        return Start::ListEmpty;
    // The name and the percent are taken before the start, since the start may change the list and
    // the page's stop point.
    const std::string name = head->m_strName + " page " + std::to_string(head->m_nPageNo);
    // A page with no stop point starts from its beginning even under resume.
    const bool resume = m_stopped == Stopped::Resume && head->m_queue.stop;
    const int percent = resume ? head->m_queue.stop->Percent() : 0;
    m_startedPage = static_cast<size_t>(head - m_doc.Pages().begin());
    m_startedAt = std::chrono::system_clock::now();
    if (resume)
        m_runner.ResumePage();
    else
        m_runner.OnStartPage(StartRequest::Operator);
    if (!m_runner.IsJobRunning())
        return m_doc.Pages().size() == pages ? Start::Refused : Start::ListChanged;
    const size_t records = m_runner.PointList().size();
    totals.records += static_cast<int64_t>(records);
    totals.blocks += BlockCount(records);
    Complain((resume ? "resuming " + name + " from " + std::to_string(percent) + "%: " : "sending " + name + ": ") +
             std::to_string(records) + " records");
    m_sending = name;
    return Start::Started;
}

namespace {

void PrintTotals(const SendTotals& totals, double seconds)
{
    constexpr int kSecondsDecimals = 3;
    JsonOut json;
    json.BeginObject()
        .Key("pages")
        .Int(totals.pages)
        .Key("records")
        .Int(totals.records)
        .Key("blocks")
        .Int(totals.blocks)
        .Key("time")
        .Fixed(seconds, kSecondsDecimals)
        .EndObject();
    Print(json);
}

} // namespace

int SendThrough(CliSession& session, Sender::Stopped stopped)
{
    if (const Result found = FindMachine(session); !found.ok()) {
        Complain(found.message);
        return kExitFailed;
    }
    // Made before the Sender, whose threads must inherit the blocked signals.
    EndSignals signals;
    CVantrelDoc doc(session.settings);
    session.settings.AutoStartWork = 0; // every start is the operator's
    const auto begin = std::chrono::steady_clock::now();
    SendTotals totals;
    bool allRead = true;
    bool allSent = false;
    {
        // The inner scope destroys the Sender, stopping its threads and flushing the queue, before
        // the totals are printed; the time printed includes that.
        Sender sender(session, doc, signals, stopped);
        if (!sender.Restore())
            return kExitFailed;
        if (stopped == Sender::Stopped::FromTheStart) {
            allRead = sender.AddFiles(session);
        } else if (!sender.HasWork()) {
            Complain("the page queue " + session.queueFile + " holds no page to cut");
            return kExitFailed;
        }
        allSent = sender.SendAll(totals);
    }
    PrintTotals(totals, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    // Pages from the files that could be read are still sent when another file failed, but the
    // exit code is then 1 even if all of them went through.
    return allRead && allSent ? kExitOk : kExitFailed;
}

} // namespace vantrel
