#pragma once

#include "Faults.h"
#include "FrameProtocol.h"
#include "MachineModel.h"
#include "Probes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The simulated plotter-cutter: the firmware's side of the command protocol, independent of the
// transport that carries it (TCP server or libusb stand-in). It puts the parts together behind one
// lock: the machine model (MachineModel.h), the frame protocol (FrameProtocol.h), the faults on
// request (Faults.h) and what tests look at (Probes.h). Its own thread carries out the timed
// events and writes the pages taken.
namespace vantrel::sim {

class Machine {
public:
    // The machine, powered on: it boots through initialising and seeking the origin to ready.
    // Null, with the reason, when its parameter file cannot be read or made.
    static std::unique_ptr<Machine> Start(const MachineConfig& config, std::string& error);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Protocol side.
    Reply HandleFrame(std::span<const uint8_t> frame);
    Reply HandleQuarter(std::span<const uint8_t> quarter);
    // A data block over USB; false when the machine did not take it (a refusal fault).
    bool HandleBlock(std::span<const uint8_t> block);
    // The link went down or was replaced: a block half received is forgotten.
    void LinkReset();

    // Operator and test side.
    void Confirm();
    void ForceState(uint8_t state);
    // The operator moved the head by hand while the machine stood still.
    void PlaceHead(HeadPosition head);
    void Restart();
    void SetFaults(const Faults& faults);
    Faults CurrentFaults() const;
    Status CurrentStatus();
    MachinePara Params() const;
    std::optional<TakenPage> LastPage() const;
    // Frames received, oldest first (the latest few thousand), and the quarters and USB blocks.
    std::vector<std::vector<uint8_t>> FrameLog() const;
    int QuartersReceived() const;
    int BlocksReceived() const;
    // Input that broke the protocol: bytes that start no frame, frames of a wrong length or with
    // an unknown command. Raw block data sent without its announcement shows up here.
    int ProtocolErrors() const;
    void NoteStrayInput(size_t bytes);
    void ClearLog();
    // Waits until the condition holds or the time is up; true when it holds.
    bool WaitFor(const std::function<bool(const Status&)>& condition, std::chrono::milliseconds timeout);
    bool WaitForState(uint8_t state, std::chrono::milliseconds timeout);

private:
    Machine(const MachineConfig& config, const ParaBytes& para);
    void Run();
    void WritePage(const TakenPage& page, std::unique_lock<std::mutex>& lock);
    Status StatusLocked() const;

    MachineConfig m_config;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stop = false;

    FaultInjector m_faults;
    MachineModel m_model;
    Probes m_probes;
    FrameProtocol m_protocol;

    std::thread m_thread;
};

} // namespace vantrel::sim
