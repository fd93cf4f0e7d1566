/*
 * Turns the current link state into log lines by swapping it into remembered values and comparing
 * what comes back, so no lock is needed between the threads that call Note.
 */
#include "link/LinkChangeLog.h"

#include "base/Log.h"

#include <iterator>

namespace vantrel {

std::string MachineStateLogName(uint8_t state)
{
    // The status byte is the index, so the order is fixed: 2 gives "ready (2)", while 9 matches no
    // entry.
    static constexpr const char* kNames[] = {"initialising", "seeking the origin", "ready", "working", "paused",
                                              "stopped", "finished", "processing", "memory error"};
    const char* name = state < std::size(kNames) ? kNames[state]
                       : state == mstate::NotConnected ? "not connected"
                                                       : "unknown";
    return std::string(name) + " (" + std::to_string(state) + ")";
}

void LinkChangeLog::Note(const LinkState& state)
{
    const uint8_t now = state.MachineState;
    // The exchange is atomic, so of two threads bringing the same new state only one gets the old
    // value back.
    if (const uint8_t before = m_machineState.exchange(now); before != now) {
        if (now == mstate::NotConnected)
            Log(LogLevel::Warning, "machine link lost; it was " + MachineStateLogName(before));
        else if (before == mstate::NotConnected)
            Log(LogLevel::Info, "machine connected: " + MachineStateLogName(now));
        else
            Log(LogLevel::Info, "machine state " + MachineStateLogName(before) + " -> " + MachineStateLogName(now));
    }
    const bool loaded = state.ParaLoaded;
    // A drop to false is stored silently, which lets the next load be logged again.
    if (m_paraLoaded.exchange(loaded) != loaded && loaded)
        Log(LogLevel::Info, "machine parameters loaded");
}

} // namespace vantrel
