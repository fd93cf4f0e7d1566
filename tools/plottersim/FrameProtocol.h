#pragma once

#include "Faults.h"
#include "MachineModel.h"
#include "Probes.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

// The machine's side of the command protocol: frames taken apart and answered, block
// announcements, the quarters and USB blocks of a page put together in the machine's memory, the
// page header that hands the page to the machine. It keeps no lock; Machine holds one around
// every call.
namespace vantrel::sim {

// The machine's answer to one frame or quarter.
struct Reply {
    std::vector<uint8_t> bytes;
    bool drop = false;         // the link goes down instead of answering
    bool expectBlock = false;  // a data block follows (it was announced)
    std::chrono::milliseconds delay{0};
};

class FrameProtocol {
public:
    FrameProtocol(MachineModel& model, FaultInjector& faults, Probes& probes, const MachineConfig& config);

    Reply HandleFrame(std::span<const uint8_t> frame, Clock::time_point now);
    Reply HandleQuarter(std::span<const uint8_t> quarter);
    // A data block over USB; false when the machine did not take it (a refusal fault).
    bool HandleBlock(std::span<const uint8_t> block);
    // The link went down or was replaced: a block half received is forgotten.
    void LinkReset();
    // The machine restarted: the page being received is gone too.
    void ForgetPage();

private:
    Reply Dispatch(std::span<const uint8_t> frame, Clock::time_point now);
    void Announce(int32_t index, Reply& reply);
    void StoreBlock(std::span<const uint8_t> block);
    void TakePage(uint8_t code, std::span<const uint8_t> header, Clock::time_point now, Reply& reply);
    void ProtocolError(const std::string& what);

    MachineModel& m_model;
    FaultInjector& m_faults;
    Probes& m_probes;
    bool m_verbose;
    bool m_clearFinished;

    std::vector<uint8_t> m_received;   // the blocks of the page being received
    int m_announced = -1;              // the block the next data is for, -1 for none
    std::vector<uint8_t> m_staged;     // quarters of the announced block so far
};

} // namespace vantrel::sim
