#pragma once

#include "job/KnifePath.h"
#include "job/TimeEstimate.h"
#include "model/Geometry.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

// How far the page under way has come, as the job thread finds it: while the page travels, the
// blocks the machine took; while it is cut, where the head stands on the page's knife path. The
// percentage and the time left are of the whole page (transfer and cut) by the time estimate, so
// they only grow from the first block to the end of the cut.
namespace vantrel {

struct JobProgress {
    bool running = false;       // a page is being sent or cut
    bool cutting = false;       // the transfer is through and the machine runs the page
    int blocksSent = 0;
    int blocks = 0;
    size_t reached = 0;         // points of the knife path the head has passed
    Point position;             // where the head stands on the path, plotter units from the start point
    HeadPosition start;         // the page's start point on the table, pulses
    bool headFollowed = false;  // the head was found on the path; false before, or once a read failed
    double percent = 0.0;
    double secondsLeft = 0.0;
    // The machine as the job thread last found it while the page ran: working or paused,
    // NotConnected from the first query that failed until one is answered again, and once the
    // page has ended the state it ended in.
    uint8_t machineState = mstate::Ready;
    bool frame = false; // the head traces a page's frame; nothing is cut
};

// The machine seconds of a run so far: the real time since the cut started, the pauses left out.
// The clock stops when the machine answers paused and runs again at the next other answer.
class PauseClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit PauseClock(Clock::time_point now = Clock::now()) : m_runningSince(now) {}
    void Answered(uint8_t state, Clock::time_point now = Clock::now());
    double Seconds(Clock::time_point now = Clock::now()) const;

private:
    double m_banked = 0.0;
    std::optional<Clock::time_point> m_runningSince;
};

// Follows one page: made on the user-interface thread at the start, then fed by the job thread
// alone. Readers get copies of Now() through the runner.
class ProgressTracker {
public:
    ProgressTracker() = default;
    ProgressTracker(const KnifePath* path, PageTime time, HeadPosition start, PulsesPerMm scale, bool frame = false);

    void BlockSent(int sent, int blocks);
    // The transfer is through: the machine starts its run now.
    void CutStarted();
    // The head read on the table (pulses), `elapsed` machine seconds after the cut started.
    void HeadRead(HeadPosition head, double elapsed);
    // The time passes without a head read (none made, or one failed).
    void TimePassed(double elapsed);
    // A state query was answered, or failed.
    void Answered(uint8_t state) { m_now.machineState = state; }
    void QueryFailed() { m_now.machineState = mstate::NotConnected; }
    void Finished();

    const JobProgress& Now() const { return m_now; }

private:
    void SetDone(double seconds);

    const KnifePath* m_path = nullptr;
    PageTime m_time;
    HeadPosition m_start;
    PulsesPerMm m_scale;
    JobProgress m_now;
    double m_done = 0.0; // seconds of the estimate behind us
};

} // namespace vantrel
