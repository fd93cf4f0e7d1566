#pragma once

#include "CliJob.h"
#include "CliSession.h"

#include "job/JobRunner.h"
#include "job/PageQueue.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>

// The operator's way through a page list without a window, for send and resume: every page with
// copies left is started as the start dialog starts it, carried out and counted down, until no
// page has copies left or a page did not go through. With a queue file the list is the saved
// queue, restored first and saved as it changes, so a page stopped part way stays there with where
// it stopped.
namespace vantrel {

// SIGINT and SIGTERM, blocked in every thread (so before any starts) and taken when looked for.
class EndSignals {
public:
    EndSignals();
    // The end signal that came, or 0; once one came, always that one.
    int Taken();

private:
    sigset_t m_signals;
    std::atomic<int> m_taken{0};
};

struct SendTotals {
    int64_t pages = 0;
    int64_t records = 0;
    int64_t blocks = 0;
};

class Sender {
public:
    // How a page that stopped part way is started: from its start (send), or from where it stopped
    // (resume).
    enum class Stopped { FromTheStart, Resume };

    Sender(CliSession& session, CVantrelDoc& doc, EndSignals& signals, Stopped stopped);
    ~Sender();

    // The saved queue of --queue is restored: false, told, when it cannot be (another program
    // holds it). Without a queue file there is nothing to restore.
    bool Restore();
    // The plot files of the command line join the end of the list; true when every file was read.
    bool AddFiles(CliSession& session);
    // True when every page went through.
    bool SendAll(SendTotals& totals);
    // The list holds a page with copies left.
    bool HasWork();

private:
    enum class Start { Started, ListEmpty, ListChanged, Refused };

    bool Stopping() { return m_signals.Taken() != 0; }
    bool Unreachable();
    PageQueueOptions QueueOptions(const CliSession& session);
    PageResult LastEnd();
    bool FollowPage();
    void RecordInterrupted(const JobProgress& progress);
    Start StartHeadPage(SendTotals& totals);

    CVantrelDoc& m_doc;
    EndSignals& m_signals;
    const Stopped m_stopped;
    const bool m_saved;       // the list is a saved queue
    bool m_reached = false;   // the machine answered once
    size_t m_startedPage = 0; // the list's page last started, and when
    std::chrono::system_clock::time_point m_startedAt;
    CliMachine m_machine;
    CliFrame m_frame;
    CliRecorder m_record;
    std::mutex m_endMutex;
    PageResult m_lastEnd;  // under m_endMutex: written on the job thread
    std::string m_sending; // the page under way, as its lines name it
    PageQueue m_queue;
    JobRunner m_runner;
};

// The whole of send (the files join the list, each page from its start) or of resume (the list of
// the saved queue alone, which must hold a page to cut, each stopped page resumed): then the
// totals, {"pages":N, "records":R, "blocks":B, "time":SECONDS} on stdout, and the exit code.
int SendThrough(CliSession& session, Sender::Stopped stopped);

} // namespace vantrel
