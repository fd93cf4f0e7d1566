#pragma once

#include "link/LinkState.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace vantrel {

// Writes each change of the link to the log as the control panel would show it: the machine
// answering after the link was down, the link lost, a new machine state, the parameter block
// read. Only changes are written, never a poll that found things as they were. Note is called
// after exchanges by whichever thread made them (the poll thread, the job thread); a change is
// written once, by the thread that sees it first.
class LinkChangeLog {
public:
    void Note(const LinkState& state);

private:
    std::atomic<uint8_t> m_machineState{mstate::NotConnected};
    std::atomic<bool> m_paraLoaded{false};
};

// The state's name in the log, with its number: "Ready (2)".
std::string MachineStateLogName(uint8_t state);

} // namespace vantrel
