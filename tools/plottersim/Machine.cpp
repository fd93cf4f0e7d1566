/*
 * Puts the model, the protocol, the faults and the probes behind one mutex and gives the model a
 * thread of its own. Callers lock, in most cases bring the model up to the present, act on it, and
 * signal m_changed when the thread may have to plan its next wake-up anew. The thread carries out
 * timed events and writes queued pages, letting go of the lock while it is busy with files.
 * WaitFor sleeps on the same condition variable.
 */
#include "Machine.h"

#include "PageOutput.h"

namespace vantrel::sim {

namespace {

// The head moves without telling anyone, so waiting for a position looks again this often.
constexpr std::chrono::milliseconds kWaitStep{2};

} // namespace

// Checks everything that can fail before the object and its thread exist. On failure the result is
// null and no thread was started.
std::unique_ptr<Machine> Machine::Start(const MachineConfig& config, std::string& error)
{
    ParaBytes para = EncodeMachinePara(DefaultMachinePara());
    if (!config.paramsFile.empty() && !LoadOrCreateParams(config.paramsFile, para, error))
        return nullptr;
    // Written as a negation so that NaN is refused too. The model divides by the speed when it
    // plans waits.
    if (!(config.speed > 0.0)) {
        error = "the speed factor must be above 0";
        return nullptr;
    }
    return std::unique_ptr<Machine>(new Machine(config, para));
}

Machine::Machine(const MachineConfig& config, const ParaBytes& para)
    : m_config(config), m_model(config, para, m_faults, Clock::now()), m_protocol(m_model, m_faults, m_probes, config)
{
    // Started in the body, when all the members that Run uses have been constructed.
    m_thread = std::thread([this] { Run(); });
}

Machine::~Machine()
{
    {
        // m_stop is set under the lock, so the thread cannot check it, miss the change and then go
        // to sleep. The join lasts until the queued pages are written.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

// Wakes for every timed event (boot stages, the end of a motion) and whenever a frame changed
// something, so that a page ends on time even when nobody asks. It also writes the files of the
// pages taken, so that the machine answers the page header at once.
void Machine::Run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_model.Advance(Clock::now());
        m_changed.notify_all();
        // The queue comes before m_stop, so pages still waiting are written before the thread
        // ends. Each pass takes one page and then advances again, since time went by during the
        // writing.
        if (const auto page = m_model.NextPageToWrite())
            WritePage(*page, lock);
        else if (m_stop)
            return;
        else if (const auto next = m_model.NextEvent())
            m_changed.wait_until(lock, *next);
        else
            m_changed.wait(lock);
    }
}

// Called with the lock held and returns with it held. The parameters are copied before unlocking
// because a frame may change them meanwhile; the page is Run's own copy. A failed write is logged
// and not tried again.
void Machine::WritePage(const TakenPage& page, std::unique_lock<std::mutex>& lock)
{
    const MachinePara para = m_model.Params();
    lock.unlock();
    std::string error;
    if (!WritePageFiles(m_config.outDir, page, para, error))
        Log(error);
    lock.lock();
}

Reply Machine::HandleFrame(std::span<const uint8_t> frame)
{
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        // The model catches up first, so the frame meets the state of this moment: a page whose
        // time ran out is finished before a Cancel is looked at.
        m_model.Advance(now);
        reply = m_protocol.HandleFrame(frame, now);
    }
    // Wakes the thread, whose planned wake-up may no longer fit after a command such as Pause or
    // Run.
    m_changed.notify_all();
    return reply;
}

Reply Machine::HandleQuarter(std::span<const uint8_t> quarter)
{
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        m_model.Advance(Clock::now());
        reply = m_protocol.HandleQuarter(quarter);
    }
    m_changed.notify_all();
    return reply;
}

// Storing a block starts no motion, so the thread has nothing to plan anew and is not signalled.
bool Machine::HandleBlock(std::span<const uint8_t> block)
{
    std::lock_guard lock(m_mutex);
    m_model.Advance(Clock::now());
    return m_protocol.HandleBlock(block);
}

void Machine::LinkReset()
{
    std::lock_guard lock(m_mutex);
    m_protocol.LinkReset();
}

void Machine::Confirm()
{
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        m_model.Advance(now);
        m_model.Confirm(now);
    }
    m_changed.notify_all();
}

// The signal matters here: ending a run can queue a page for writing and makes the planned wake-up
// obsolete.
void Machine::ForceState(uint8_t state)
{
    {
        std::lock_guard lock(m_mutex);
        m_model.ForceState(state, Clock::now());
    }
    m_changed.notify_all();
}

void Machine::PlaceHead(HeadPosition head)
{
    {
        std::lock_guard lock(m_mutex);
        m_model.PlaceHead(head);
    }
    m_changed.notify_all();
}

void Machine::Restart()
{
    {
        // Both happen under one lock, so no frame can reach the rebooted model while blocks from
        // before the restart are still there.
        std::lock_guard lock(m_mutex);
        m_model.Restart(Clock::now());
        m_protocol.ForgetPage();
    }
    m_changed.notify_all();
}

void Machine::SetFaults(const Faults& faults)
{
    std::lock_guard lock(m_mutex);
    m_faults.Set(faults);
}

Faults Machine::CurrentFaults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults.Current();
}

// The caller must hold m_mutex, which is not recursive and so cannot be locked again here.
Status Machine::StatusLocked() const
{
    Status status = m_model.CurrentStatus(Clock::now());
    status.headReads = m_probes.HeadReads();
    return status;
}

Status Machine::CurrentStatus()
{
    std::lock_guard lock(m_mutex);
    m_model.Advance(Clock::now());
    return StatusLocked();
}

MachinePara Machine::Params() const
{
    std::lock_guard lock(m_mutex);
    return m_model.Params();
}

// The page is copied under the lock, so the caller's copy is unaffected by later changes. Empty
// when no page is held.
std::optional<TakenPage> Machine::LastPage() const
{
    std::lock_guard lock(m_mutex);
    return m_model.HeldPage();
}

std::vector<std::vector<uint8_t>> Machine::FrameLog() const
{
    std::lock_guard lock(m_mutex);
    return m_probes.FrameLog();
}

int Machine::QuartersReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_probes.Quarters();
}

int Machine::BlocksReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_probes.Blocks();
}

int Machine::ProtocolErrors() const
{
    std::lock_guard lock(m_mutex);
    return m_probes.ProtocolErrors();
}

// The number of bytes is passed on as the number of errors, whereas a bad frame is noted without a
// count.
void Machine::NoteStrayInput(size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_probes.NoteProtocolErrors(static_cast<int>(bytes));
    Log(std::to_string(bytes) + " bytes that start no frame");
}

void Machine::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_probes.ClearLog();
}

// The condition runs with m_mutex held, so it must not call back into Machine. It is tested before
// the deadline, so a timeout of 0 still gets one look.
bool Machine::WaitFor(const std::function<bool(const Status&)>& condition, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const auto deadline = Clock::now() + timeout;
    while (true) {
        m_model.Advance(Clock::now());
        if (condition(StatusLocked()))
            return true;
        if (Clock::now() >= deadline)
            return false;
        // Woken by a signal or after kWaitStep, whichever is first; the return can therefore come
        // slightly after the deadline.
        m_changed.wait_for(lock, kWaitStep);
    }
}

// Looks at single moments, so a state that comes and goes between two looks can be missed.
bool Machine::WaitForState(uint8_t state, std::chrono::milliseconds timeout)
{
    return WaitFor([state](const Status& s) { return s.state == state; }, timeout);
}

} // namespace vantrel::sim
