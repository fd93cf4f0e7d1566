#pragma once

#include "link/MachinePara.h"
#include "link/Protocol.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The link's state shared by the whole program. Each flag has one writer at a time, given the
// threads' roles (the transports under their lock, the poll thread, the job thread), and is read
// anywhere without a lock.
namespace vantrel {

// The machine's last status byte. The transports store every one-byte status reply here; the
// link counts as lost (NotConnected) until the machine has answered.
inline std::atomic<uint8_t> MachineState{mstate::NotConnected};

// Set once the parameter block has been read since the link came up.
inline std::atomic<bool> ParaLoaded{false};

// The last reported head position, in pulses.
inline std::atomic<HeadPosition> HeadPos{HeadPosition{}};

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

inline SharedMachinePara MachineParaCopy;

} // namespace vantrel
