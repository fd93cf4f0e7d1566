#pragma once

#include "CliSession.h"

#include "job/LockedFrame.h"
#include "job/MachineLink.h"
#include "job/PageQueue.h"
#include "link/LinkState.h"
#include "record/Recorder.h"

#include <atomic>
#include <chrono>

namespace vantrel {

class CVantrelDoc;

// How long the machine may take to answer and to become ready for a page.
inline constexpr std::chrono::milliseconds kMachineReadyPatience{60000};

// The machine over TCP at --ip and --port, wired as the program wires it.
struct CliMachine {
    explicit CliMachine(CliSession& session);

    LinkState state;
    // The reason the last connection attempt failed (an errno value), 0 before any failed.
    std::atomic<int> connectError{0};
    MachineLink machine;
    CMyCommu& link; // machine's
};

// Finds the machine --ip or --host names, at --port: fails, naming it, when it has no address.
Result FindMachine(CliSession& session);

// The production record of send and watch: each start is recorded as it ends; a failure to
// record is logged, so told on stderr. Built before the page queue and gone after it, so every
// start the queue tells the end of is recorded.
struct CliRecorder {
    explicit CliRecorder(const CliSession& session);
    // Each start recorded with the address of the link it went over.
    PageQueueOptions QueueOptions(const CMyCommu& link);

    const CliSession& session;
    Recorder recorder;
};

// The frame of send and watch: the runner's messages, notes and progress go to stderr; messages
// are counted, since each one tells of a page that did not go through.
class CliFrame : public LockedFrame {
public:
    CliFrame(const CVantrelDoc& doc, bool dropFolder);

    void pageDone() override;
    void refreshPageList() override;

    int Messages() const { return m_messages; }

private:
    const CVantrelDoc& m_doc;
    std::atomic<int> m_messages{0};
    size_t m_listed = 0;
};

} // namespace vantrel
