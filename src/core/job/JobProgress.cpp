#include "job/JobProgress.h"

#include "job/Placement.h"

#include <algorithm>

namespace vantrel {

namespace {

// A head further than this from every move ahead is not on the path (2 mm, plotter units).
constexpr double kHeadTolerance = 2.0 * kUnitsPerMm;
// Until the end is seen the page is never shown done, however late the machine is.
constexpr double kMostBeforeEnd = 0.99;

} // namespace

void PauseClock::Answered(uint8_t state, Clock::time_point now)
{
    if (state == mstate::Paused && m_runningSince) {
        m_banked += std::chrono::duration<double>(now - *m_runningSince).count();
        m_runningSince.reset();
    } else if (state != mstate::Paused && !m_runningSince) {
        m_runningSince = now;
    }
}

double PauseClock::Seconds(Clock::time_point now) const
{
    return m_banked + (m_runningSince ? std::chrono::duration<double>(now - *m_runningSince).count() : 0.0);
}

ProgressTracker::ProgressTracker(const KnifePath* path, PageTime time, HeadPosition start, PulsesPerMm scale,
                                 bool frame)
    : m_path(path), m_time(time), m_start(start), m_scale(scale)
{
    m_now.running = true;
    m_now.frame = frame;
    m_now.start = start;
    m_now.blocks = static_cast<int>(time.blocks);
    SetDone(0.0);
}

void ProgressTracker::BlockSent(int sent, int blocks)
{
    m_now.blocksSent = sent;
    m_now.blocks = blocks;
    SetDone(m_time.transferSeconds - TransferSecondsLeft(blocks, sent));
}

void ProgressTracker::CutStarted()
{
    m_now.cutting = true;
    m_now.machineState = mstate::Working;
    m_now.blocksSent = m_now.blocks;
    SetDone(m_time.transferSeconds);
}

// The head is looked for along the moves ahead of the last place found; the machine's time is
// only the hint between places the path passes twice.
void ProgressTracker::HeadRead(HeadPosition head, double elapsed)
{
    if (m_path == nullptr) {
        TimePassed(elapsed);
        return;
    }
    const Point at{PulsesToUnits(head.x - m_start.x, m_scale.x), PulsesToUnits(head.y - m_start.y, m_scale.y)};
    const double expected = std::max(elapsed, m_done - m_time.transferSeconds);
    const PathFollow follow = FollowHead(*m_path, at, m_now.reached, expected, kHeadTolerance);
    if (!follow.found) {
        TimePassed(elapsed);
        return;
    }
    m_now.headFollowed = true;
    m_now.reached = follow.reached;
    m_now.position = follow.position;
    SetDone(m_time.transferSeconds + follow.seconds);
}

void ProgressTracker::TimePassed(double elapsed)
{
    m_now.headFollowed = false;
    SetDone(m_time.transferSeconds + std::clamp(elapsed, 0.0, m_time.cutSeconds));
}

void ProgressTracker::Finished()
{
    m_now.cutting = true;
    m_now.blocksSent = m_now.blocks;
    if (m_path != nullptr)
        m_now.reached = m_path->points.size();
    m_done = m_time.Seconds();
    m_now.percent = 100.0;
    m_now.secondsLeft = 0.0;
}

// Never backwards, and short of 100% until Finished.
void ProgressTracker::SetDone(double seconds)
{
    const double total = m_time.Seconds();
    m_done = std::clamp(std::max(seconds, m_done), 0.0, total * kMostBeforeEnd);
    m_now.percent = total > 0.0 ? 100.0 * m_done / total : 0.0;
    m_now.secondsLeft = total - m_done;
}

} // namespace vantrel
