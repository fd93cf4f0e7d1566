// send: the real job runner against a machine over TCP, the operator's way. Every page of the
// list is started as the start dialog starts it, carried out and counted down (it leaves the list
// once its copies reach 0), until no page has copies left or a page did not go through (failed,
// or cancelled on the machine: the operator stopped it, so it is not started again); every
// start is recorded in the production record (--db). Progress on stderr (a bar redrawn in place
// on a terminal that moves the cursor, otherwise a line "NN%" with the time left whenever the
// whole percentage changes), and once a page is done "sent NAME page N in S s": from the job
// thread's start to the moment the runner saw the page done. Then
//   {"pages":N, "records":R, "blocks":B, "time":SECONDS}
// A machine that refuses the connection or cannot be reached before it was ever reached ends the
// send at once. SIGINT or SIGTERM stops it: the page under way is recorded as interrupted, with
// what the machine had cut of it as far as the head was followed, and the totals are printed.
// The exit code is 0 only when every file was read and every page went through.
#include "CliCommands.h"
#include "CliJob.h"

#include "doc/VantrelDoc.h"
#include "job/JobRunner.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "link/MachineStatus.h"
#include "base/SystemError.h"
#include "record/PageEndRecord.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace vantrel {

namespace {

using namespace std::chrono_literals;

// How long the machine may take to answer and to become ready for a page.
constexpr std::chrono::milliseconds kReadyPatience = 60s;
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
        const int percent = static_cast<int>(std::floor(progress.percent));
        const std::string what = progress.cutting ? std::string("cutting")
                                                  : "sending block " + std::to_string(progress.blocksSent) + "/" +
                                                        std::to_string(progress.blocks);
        const std::string left = std::to_string(std::lround(progress.secondsLeft)) + " s left";
        char percentText[8];
        std::snprintf(percentText, sizeof percentText, "%3d%%", percent);
        if (m_bar) {
            const size_t filled = static_cast<size_t>(percent * kBarWidth / 100);
            DrawBar("[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " + percentText + " " +
                    what + ", " + left);
        } else if (percent != m_lastPercent) {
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

// SIGINT and SIGTERM, blocked in every thread (so before any starts) and taken when looked for.
class EndSignals {
public:
    EndSignals()
    {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    }

    // The end signal that came, or 0; once one came, always that one.
    int Taken()
    {
        if (m_taken == 0) {
            const timespec now{};
            const int signal = sigtimedwait(&m_signals, nullptr, &now);
            m_taken = signal > 0 ? signal : 0;
        }
        return m_taken;
    }

private:
    sigset_t m_signals;
    std::atomic<int> m_taken{0};
};

struct SendTotals {
    int64_t pages = 0;
    int64_t records = 0;
    int64_t blocks = 0;
};

bool ReadyForPage(const JobRunner& runner, const LinkState& link)
{
    return link.ParaLoaded && !runner.IsJobRunning() && rules::AllowsStart(link.MachineState);
}

class Sender {
public:
    Sender(CliSession& session, CVantrelDoc& doc, EndSignals& signals)
        : m_doc(doc), m_signals(signals), m_machine(session), m_frame(doc, false), m_record(session),
          m_queue(doc, session.settings, session.display, m_machine.state, m_frame, QueueOptions()),
          m_runner(m_queue, session.settings, session.display, m_machine.link, m_machine.state, m_frame)
    {
        m_frame.Attach(m_runner, m_queue);
    }

    // True when every page went through.
    bool SendAll(SendTotals& totals)
    {
        m_runner.StartPollThread();
        int refused = 0;
        while (refused < kMaxRefusedStarts) {
            if (!m_frame.WaitFor([this] { return ReadyForPage(m_runner, m_machine.state) || Unreachable() || Stopping(); },
                                 kReadyPatience)) {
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
            const int messages = m_frame.Messages();
            const Start start = m_frame.Ui([&] { return StartHeadPage(totals); });
            if (m_frame.Messages() != messages)
                return false;
            if (start == Start::ListEmpty)
                return true;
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
            ++totals.pages;
        }
        Complain("the machine refused every start");
        return false;
    }

    ~Sender() { m_runner.Stop(); }

private:
    bool Stopping() { return m_signals.Taken() != 0; }

    // The machine refused the connection, or could not be reached, before it ever answered.
    bool Unreachable()
    {
        m_reached = m_reached || m_machine.state.ParaLoaded;
        return !m_reached && m_machine.connectError != 0;
    }

    // The record's hook, and the outcome of each page kept for the loop above.
    PageQueueOptions QueueOptions()
    {
        PageQueueOptions options = m_record.QueueOptions(m_machine.link);
        options.pageEnded = [this, record = std::move(options.pageEnded)](const PageEnd& end) {
            record(end);
            const std::lock_guard lock(m_endMutex);
            m_lastEnd = end.result;
        };
        return options;
    }

    PageResult LastEnd()
    {
        const std::lock_guard lock(m_endMutex);
        return m_lastEnd;
    }

    // False when an end signal stopped the page.
    bool FollowPage()
    {
        ProgressReport report;
        const auto end = std::chrono::steady_clock::now() + kJobPatience;
        while (!m_frame.WaitFor([this] { return !m_runner.IsJobRunning() || Stopping(); }, kProgressPeriod) &&
               std::chrono::steady_clock::now() < end)
            report.Show(m_runner.Progress());
        const JobProgress last = m_runner.Progress();
        report.Show(last);
        report.End();
        if (!Stopping() || !m_runner.IsJobRunning())
            return true;
        RecordInterrupted(last);
        return false;
    }

    // The threads are stopped, so the runner tells no end of the page: it is recorded here, with
    // the points the head has passed as what was cut.
    void RecordInterrupted(const JobProgress& progress)
    {
        m_runner.Stop();
        const std::string signal = m_signals.Taken() == SIGINT ? "SIGINT" : "SIGTERM";
        const PageResult result{PageOutcome::Interrupted, m_signals.Taken(),
                                "vantrel-cli was stopped by " + signal +
                                    (progress.cutting ? " while the machine cut the page; it may go on with it"
                                                      : " while the page went to the machine; nothing was cut")};
        const std::vector<PlotPoint>& points = m_runner.PointList();
        const size_t cut = progress.cutting ? std::min(progress.reached, points.size()) : 0;
        const COnePage& page = m_doc.Pages()[m_startedPage];
        RecordPageEnd(m_record.recorder,
                      {.page = page,
                       .points = std::span(points).first(cut),
                       .result = result,
                       .started = m_startedAt,
                       .ended = std::chrono::system_clock::now(),
                       .estimatedSeconds = std::nullopt},
                      m_machine.link.Address());
        m_record.recorder.Flush();
        Complain(page.m_strName + " page " + std::to_string(page.m_nPageNo) + ": " + result.text);
    }

    enum class Start { Started, ListEmpty, ListChanged, Refused };

    // Under the frame's lock.
    Start StartHeadPage(SendTotals& totals)
    {
        const size_t pages = m_doc.Pages().size();
        const auto head = std::find_if(m_doc.Pages().begin(), m_doc.Pages().end(),
                                       [](const COnePage& page) { return page.m_nCopies > 0; });
        if (head == m_doc.Pages().end())
            return Start::ListEmpty;
        const std::string name = head->m_strName + " page " + std::to_string(head->m_nPageNo);
        m_startedPage = static_cast<size_t>(head - m_doc.Pages().begin());
        m_startedAt = std::chrono::system_clock::now();
        m_runner.OnStartPage(StartRequest::Operator);
        if (!m_runner.IsJobRunning())
            return m_doc.Pages().size() == pages ? Start::Refused : Start::ListChanged;
        const size_t records = m_runner.PointList().size();
        totals.records += static_cast<int64_t>(records);
        totals.blocks += BlockCount(records);
        Complain("sending " + name + ": " + std::to_string(records) + " records");
        m_sending = name;
        return Start::Started;
    }

    CVantrelDoc& m_doc;
    EndSignals& m_signals;
    bool m_reached = false; // the machine answered once
    size_t m_startedPage = 0; // the list's page last started, and when
    std::chrono::system_clock::time_point m_startedAt;
    CliMachine m_machine;
    CliFrame m_frame;
    CliRecorder m_record;
    std::mutex m_endMutex;
    PageResult m_lastEnd; // under m_endMutex: written on the job thread
    std::string m_sending; // the page under way, as its lines name it
    PageQueue m_queue;
    JobRunner m_runner;
};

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

int RunSend(CliSession& session)
{
    if (const Result found = FindMachine(session); !found.ok()) {
        Complain(found.message);
        return kExitFailed;
    }
    EndSignals signals;
    CVantrelDoc doc(session.settings);
    JsonOut ignored;
    const bool allRead = ImportAll(session, doc, ignored);
    session.settings.AutoStartWork = 0; // every start is the operator's
    const auto begin = std::chrono::steady_clock::now();
    SendTotals totals;
    bool allSent = false;
    {
        Sender sender(session, doc, signals);
        allSent = sender.SendAll(totals);
    }
    PrintTotals(totals, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    return allRead && allSent ? kExitOk : kExitFailed;
}

} // namespace

void AddSendCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command =
        AddCommand(cli, session, "send", "carry every page of the files out on the machine", RunSend);
    AddSettingOption(command, session);
    AddMachineOptions(command, session);
    AddRecordOption(command, session);
    AddPlotFiles(command, session);
}

} // namespace vantrel
