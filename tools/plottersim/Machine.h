#pragma once

#include "Motion.h"
#include "ParamFile.h"
#include "link/PointRecord.h"
#include "link/Protocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The simulated plotter-cutter: the firmware's side of the command protocol, independent of the
// transport that carries it (TCP server or libusb stand-in).
namespace vantrel::sim {

using Clock = std::chrono::steady_clock;

struct MachineConfig {
    std::filesystem::path paramsFile;  // empty: the defaults, kept in memory only
    std::filesystem::path outDir;      // empty: pages are not written out
    // Machine time runs this many times faster than real time: motion, boot.
    double speed = 1.0;
    // Machine time from power-on to ready, half initialising and half seeking the origin.
    std::chrono::milliseconds bootTime{3000};
    // StartWithConfirm starts at once, as if the operator had confirmed on the panel.
    bool autoConfirm = false;
    // The operator clears each finished page on the panel as soon as the PC has seen it finished:
    // after the first state query answered "finished" the machine is ready for the next page (it
    // still holds the page finished, as LastPage shows).
    bool clearFinished = false;
    // Every frame received is logged on stderr.
    bool verbose = false;
};

// Faults on request. The block and header faults fire once and then clear themselves. The
// network side (TcpServer) carries out those that concern the connection.
struct Faults {
    int dropAtBlock = -1;        // drop the link when block N is announced, N blocks in
    bool dropAtHeader = false;   // drop the link at the page header
    bool resetOnDrop = false;    // a dropped TCP link is reset rather than closed in order
    int refuseBlock = -1;        // do not take block K once: over TCP its quarter Q is
    int refuseQuarter = 0;       // mis-acknowledged, over USB its bulk write times out
    int garbleEvery = 0;         // every Nth frame's reply has a wrong length: a status reply
    int garbleDelta = 1;         // two bytes, a read reply this many bytes more (or fewer)
    std::chrono::milliseconds replyDelay{0};  // every reply waits this long
    std::chrono::milliseconds quarterDelay{0}; // and a quarter's acknowledgement this much more
    bool restartAfterPage = false;            // back to initialising when the next page ends
    bool splitReplies = false;  // TCP replies of two bytes or more go out in two segments
    bool silent = false;        // frames are taken and never answered
    bool flood = false;         // TCP: from the next frame on, garbage streams back and nothing is read
    bool refuseHeadReads = false; // head position reads are answered with the status byte alone
};

// The machine's answer to one frame or quarter.
struct Reply {
    std::vector<uint8_t> bytes;
    bool drop = false;         // the link goes down instead of answering
    bool expectBlock = false;  // a data block follows (it was announced)
    std::chrono::milliseconds delay{0};
};

struct Tools {
    bool pump = false;
    bool pen = false;
    bool fullKnife = false;
    bool halfKnife = false;
};

// A page as the machine took it with its header.
struct TakenPage {
    int number = 0;            // 1, 2, ... since the machine started
    uint8_t startCode = 0;     // StartNow or StartWithConfirm
    int32_t count = 0;         // records in the header
    int32_t largestX = 0;      // largest x in the header
    HeadPosition start;        // the start point the page is drawn from
    std::vector<uint8_t> data; // every block as received, whole

    std::vector<WireRecord> Records() const;
};

struct Status {
    uint8_t state = mstate::Initialising;
    HeadPosition head;
    HeadPosition start;
    Tools tools;
    int pagesTaken = 0;
    bool awaitingConfirm = false;
    bool jogging = false;
    double pageSeconds = 0.0;  // machine time of the last page's run, to its stop place
    int headReads = 0;         // head position reads asked for since the machine started
};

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
    enum class MotionKind { None, Page, Origin };

    Machine(const MachineConfig& config, const ParaBytes& para);
    void Run();
    void Advance(Clock::time_point now);
    std::optional<Clock::time_point> NextEvent() const;
    double MachineSeconds(Clock::duration d) const;
    Clock::duration RealTime(double machineSeconds) const;

    Reply Dispatch(std::span<const uint8_t> frame, Clock::time_point now);
    void Command(uint8_t code, Clock::time_point now);
    std::vector<uint8_t> ReadData(uint8_t code) const;
    void WriteParams(std::span<const uint8_t> payload);
    void Announce(int32_t index, Reply& reply);
    void StoreBlock(std::span<const uint8_t> block);
    void TakePage(uint8_t code, std::span<const uint8_t> header, Clock::time_point now, Reply& reply);
    void WritePendingPage(std::unique_lock<std::mutex>& lock);
    void Garble(Reply& reply, bool readReply);
    Status StatusLocked() const;
    void Log(const std::string& line) const;

    void StartMotion(Path path, MotionKind kind, Clock::time_point now);
    void StopMotion();
    void RunHeldPage(Clock::time_point now);
    void StartJog(int dx, int dy, Clock::time_point now);
    void StopJog(Clock::time_point now);
    HeadPosition JogPosition(Clock::time_point now) const;
    void BeginBoot(Clock::time_point now);
    void SetState(uint8_t state);
    bool Accepting() const;

    MachineConfig m_config;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stop = false;

    ParaBytes m_paraBytes;
    MachinePara m_para;
    Faults m_faults;
    uint8_t m_state = mstate::Initialising;
    bool m_booting = false;
    Clock::time_point m_bootStart;
    HeadPosition m_head;
    HeadPosition m_start;
    Tools m_tools;

    std::vector<uint8_t> m_received;   // the blocks of the page being received
    int m_announced = -1;              // the block the next data is for, -1 for none
    std::vector<uint8_t> m_staged;     // quarters of the announced block so far

    std::optional<TakenPage> m_held;   // the task the machine holds: run, repeated, cancelled
    std::deque<TakenPage> m_toWrite;   // pages taken whose files are not written yet
    int m_pagesTaken = 0;
    Path m_path;
    double m_pageSeconds = 0.0;
    int m_headReads = 0;
    MotionKind m_motion = MotionKind::None;
    double m_banked = 0.0;             // machine seconds of m_path done before m_runningSince
    std::optional<Clock::time_point> m_runningSince;
    bool m_awaitingConfirm = false;

    int m_jogDx = 0;
    int m_jogDy = 0;
    HeadPosition m_jogFrom;
    Clock::time_point m_jogSince;

    std::deque<std::vector<uint8_t>> m_frameLog;
    int m_quarters = 0;
    int m_blocks = 0;
    int m_protocolErrors = 0;
    int m_frameReplies = 0;

    std::thread m_thread;
};

} // namespace vantrel::sim
