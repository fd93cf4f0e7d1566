#pragma once

#include "link/MachinePara.h"
#include "link/MachineRules.h"
#include "link/Protocol.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vantrel {

// The PC's copy of the parameter block. The poll thread fills it, the job thread reads it while it
// converts a page and the settings dialog writes it, so it is handed out whole under a lock.
class SharedMachinePara {
public:
    MachinePara Get() const
    {
        std::lock_guard lock(m_mutex);
        return m_para;
    }
    void Set(const MachinePara& para)
    {
        std::lock_guard lock(m_mutex);
        m_para = para;
    }

private:
    mutable std::mutex m_mutex;
    MachinePara m_para;
};

// What the PC knows of the machine and its link. One object lives as long as the link: its owner
// (the main frame, vantrel-cli's session, a test) passes it by reference to the transports, the job
// runner, the control panel and the dialogs, and starts it as at program start.
//
// Each flag has one writer at a time, given the threads' roles, and is read anywhere without a
// lock: MachineState by the transports under their lock and by the thread that counts the link
// lost (the poll thread, or the job thread while a page runs); ParaLoaded and HeadPos by the poll
// thread, or the job thread while a page runs; ConfirmNextPage by the user-interface thread when a
// page is done and by the job thread when it sends a page header.
class LinkState {
public:
    LinkState() = default;
    LinkState(const LinkState&) = delete;
    LinkState& operator=(const LinkState&) = delete;

    // The machine's last status byte. The link counts as lost (NotConnected) until the machine has
    // answered.
    std::atomic<uint8_t> MachineState{mstate::NotConnected};
    // Set once the parameter block has been read since the link came up, and cleared when the
    // machine shows it has restarted: its parameters and start point are then read again.
    std::atomic<bool> ParaLoaded{false};
    // The machine's start point, in pulses, read with the parameter block, and the number of times
    // the two have been read: a new number means a new link or a restarted machine.
    std::atomic<HeadPosition> StartPoint{HeadPosition{}};
    std::atomic<uint32_t> SetupReads{0};
    // The last reported head position, in pulses.
    std::atomic<HeadPosition> HeadPos{HeadPosition{}};
    static_assert(std::atomic<HeadPosition>::is_always_lock_free);
    // The next page header asks for confirmation on the machine's panel. Never saved.
    std::atomic<int32_t> ConfirmNextPage{0};
    SharedMachinePara MachineParaCopy;

    // Every status byte the machine answers goes through here.
    void NoteStatus(uint8_t status)
    {
        if (rules::Restarted(MachineState.exchange(status), status))
            ParaLoaded = false;
    }
};

} // namespace vantrel
