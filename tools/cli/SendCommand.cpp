// send: the real job runner against a machine over TCP, the operator's way. Every page of the
// list is started as the start dialog starts it, carried out and counted down (it leaves the list
// once its copies reach 0), until no page has copies left or a page did not go through (failed,
// or cancelled on the machine: the operator stopped it, so it is not started again); every
// start is recorded in the production record (--db). Progress
// on stderr (a bar redrawn in place on a terminal, otherwise a line "NN%" with the time left
// whenever the whole percentage changes), then
//   {"pages":N, "records":R, "blocks":B, "time":SECONDS}
// The exit code is 0 only when every file was read and every page went through.
#include "CliCommands.h"
#include "CliJob.h"

#include "doc/VantrelDoc.h"
#include "job/JobRunner.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "link/MachineStatus.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <mutex>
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
    ProgressReport() : m_terminal(isatty(STDERR_FILENO) == 1) {}

    void Show(const JobProgress& progress)
    {
        const int percent = static_cast<int>(std::floor(progress.percent));
        const std::string what = progress.cutting ? std::string("cutting")
                                                  : "sending block " + std::to_string(progress.blocksSent) + "/" +
                                                        std::to_string(progress.blocks);
        const std::string left = std::to_string(std::lround(progress.secondsLeft)) + " s left";
        if (m_terminal) {
            const int filled = percent * kBarWidth / 100;
            std::fprintf(stderr, "\r[%s%s] %3d%% %s, %s\x1b[K", std::string(static_cast<size_t>(filled), '#').c_str(),
                         std::string(static_cast<size_t>(kBarWidth - filled), '-').c_str(), percent, what.c_str(),
                         left.c_str());
        } else if (percent != m_lastPercent) {
            std::fprintf(stderr, "%d%% %s, %s\n", percent, what.c_str(), left.c_str());
        }
        m_lastPercent = percent;
        std::fflush(stderr);
    }

    // The page is over: the bar's line is ended.
    void End()
    {
        if (m_terminal && m_lastPercent >= 0)
            std::fputc('\n', stderr);
        m_lastPercent = -1;
    }

private:
    bool m_terminal;
    int m_lastPercent = -1;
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
    Sender(CliSession& session, CVantrelDoc& doc)
        : m_doc(doc), m_machine(session), m_frame(doc, false), m_record(session),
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
            if (!m_frame.WaitFor([this] { return ReadyForPage(m_runner, m_machine.state); }, kReadyPatience)) {
                Complain("the machine did not become ready (state " + std::to_string(m_machine.state.MachineState) + ")");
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
            FollowPage();
            if (m_frame.Messages() != messages)
                return false;
            if (const PageResult end = LastEnd(); end.outcome != PageOutcome::Done) {
                Complain(end.text.empty() ? "the page did not go through" : end.text);
                return false;
            }
            ++totals.pages;
        }
        Complain("the machine refused every start");
        return false;
    }

    ~Sender() { m_runner.Stop(); }

private:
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

    void FollowPage()
    {
        ProgressReport report;
        const auto end = std::chrono::steady_clock::now() + kJobPatience;
        while (!m_frame.WaitFor([this] { return !m_runner.IsJobRunning(); }, kProgressPeriod) &&
               std::chrono::steady_clock::now() < end)
            report.Show(m_runner.Progress());
        report.Show(m_runner.Progress());
        report.End();
    }

    enum class Start { Started, ListEmpty, ListChanged, Refused };

    // Under the frame's lock.
    Start StartHeadPage(SendTotals& totals)
    {
        const size_t pages = m_doc.m_Pages.size();
        const auto head = std::find_if(m_doc.m_Pages.begin(), m_doc.m_Pages.end(),
                                       [](const COnePage& page) { return page.m_nCopies > 0; });
        if (head == m_doc.m_Pages.end())
            return Start::ListEmpty;
        const std::string name = head->m_strName + " page " + std::to_string(head->m_nPageNo);
        m_runner.OnStartPage(StartRequest::Operator);
        if (!m_runner.IsJobRunning())
            return m_doc.m_Pages.size() == pages ? Start::Refused : Start::ListChanged;
        const size_t records = m_runner.PointList().size();
        totals.records += static_cast<int64_t>(records);
        totals.blocks += BlockCount(records);
        Complain("sending " + name + ": " + std::to_string(records) + " records");
        return Start::Started;
    }

    CVantrelDoc& m_doc;
    CliMachine m_machine;
    CliFrame m_frame;
    CliRecorder m_record;
    std::mutex m_endMutex;
    PageResult m_lastEnd; // under m_endMutex: written on the job thread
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
    CVantrelDoc doc(session.settings);
    JsonOut ignored;
    const bool allRead = ImportAll(session, doc, ignored);
    session.settings.AutoStartWork = 0; // every start is the operator's
    const auto begin = std::chrono::steady_clock::now();
    SendTotals totals;
    bool allSent = false;
    {
        Sender sender(session, doc);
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
