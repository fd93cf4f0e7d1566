#pragma once

#include "Faults.h"
#include "Motion.h"
#include "ParamFile.h"
#include "link/PointRecord.h"
#include "link/Protocol.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The simulated machine itself, apart from how frames reach it: its state, its boot, the
// parameter block, the tools, the page it holds and the head's motion in machine time. It keeps
// no lock; Machine holds one around every call.
namespace vantrel::sim {

using Clock = std::chrono::steady_clock;

struct MachineConfig {
    std::filesystem::path paramsFile;  // empty: the defaults, kept in memory only
    std::filesystem::path outDir;      // empty: pages are not written out
    // Machine time runs this many times faster than real time: motion, boot.
    double speed = 1.0;
    // How fast the head gets up to speed and takes corners.
    MotionLimits motion;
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
    // Once the page's run has ended: the records it carried out whole, all of them when finished,
    // and where the head stood then (pulses on the table).
    std::optional<int32_t> carriedOut;
    std::optional<HeadPosition> stoppedAt;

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
    double pageDone = 0.0;     // machine time of the page under way's run so far; 0 when none runs
    int headReads = 0;         // head position reads asked for since the machine started
};

// The simulator's messages, on stderr.
void Log(const std::string& line);

class MachineModel {
public:
    // Powered on at now: it boots through initialising and seeking the origin to ready.
    MachineModel(const MachineConfig& config, const ParaBytes& para, FaultInjector& faults, Clock::time_point now);

    // Brings state and head up to now.
    void Advance(Clock::time_point now);
    // The next moment something happens by itself: a boot stage, the end of a motion.
    std::optional<Clock::time_point> NextEvent() const;

    uint8_t State() const { return m_state; }
    void SetState(uint8_t state) { m_state = state; }
    // The machine takes data and a page header.
    bool Accepting() const;
    // One plain command; false for a code the machine does not know.
    bool Command(uint8_t code, Clock::time_point now);
    // The reply data of a read command.
    std::vector<uint8_t> ReadData(uint8_t code) const;
    void WriteParams(std::span<const uint8_t> payload);
    // The page becomes the task the machine holds and runs from its first record.
    void TakePage(TakenPage page, Clock::time_point now);

    void Confirm(Clock::time_point now);
    void ForceState(uint8_t state, Clock::time_point now);
    void PlaceHead(HeadPosition head);
    void Restart(Clock::time_point now);

    // Status with the head reads left at 0 (the protocol counts them).
    Status CurrentStatus(Clock::time_point now) const;
    MachinePara Params() const { return m_para; }
    const std::optional<TakenPage>& HeldPage() const { return m_held; }
    // Pages taken whose files are not written yet, oldest first.
    std::optional<TakenPage> NextPageToWrite();

private:
    enum class MotionKind { None, Page, Origin };

    double MachineSeconds(Clock::duration d) const;
    Clock::duration RealTime(double machineSeconds) const;
    void BeginBoot(Clock::time_point now);
    void EndMotion(Clock::time_point now);

    void StartMotion(Path path, MotionKind kind, Clock::time_point now);
    void StopMotion();
    // The held page's run ends now, finished or not: its files are written again with what it
    // carried out.
    void PageRunEnded(Clock::time_point now, bool finished);
    void RunHeldPage(Clock::time_point now);
    void GoOrigin(Clock::time_point now);
    void Pause(Clock::time_point now);
    void RunCommand(Clock::time_point now);
    void Cancel(Clock::time_point now);
    void StartJog(int dx, int dy, Clock::time_point now);
    void StopJog(Clock::time_point now);
    HeadPosition JogPosition(Clock::time_point now) const;

    MachineConfig m_config;
    FaultInjector& m_faults;

    ParaBytes m_paraBytes;
    MachinePara m_para;
    uint8_t m_state = mstate::Initialising;
    bool m_booting = false;
    Clock::time_point m_bootStart;
    HeadPosition m_head;
    HeadPosition m_start;
    Tools m_tools;

    std::optional<TakenPage> m_held;   // the task the machine holds: run, repeated, cancelled
    std::deque<TakenPage> m_toWrite;   // pages taken whose files are not written yet
    int m_pagesTaken = 0;
    Path m_path;
    std::vector<double> m_recordEnds;  // machine seconds of m_path at which each record is reached
    double m_pageSeconds = 0.0;
    MotionKind m_motion = MotionKind::None;
    double m_banked = 0.0;             // machine seconds of m_path done before m_runningSince
    std::optional<Clock::time_point> m_runningSince;
    bool m_awaitingConfirm = false;

    int m_jogDx = 0;
    int m_jogDy = 0;
    HeadPosition m_jogFrom;
    Clock::time_point m_jogSince;
};

} // namespace vantrel::sim
