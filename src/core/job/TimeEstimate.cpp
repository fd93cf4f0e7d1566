/*
 * Estimates how long pages take by adding up the exchanges and pauses of the transfer and the
 * modelled motion of the machine. Points become wire records in pulses, PageMotion plans the moves
 * over them, and half a query cycle is added for noticing the end. A page is first prepared and
 * flattened as for sending, which is the costly part, so the cache keeps results by digest. The
 * timeline follows the same path but also keeps the moment each point is reached.
 */
#include "job/TimeEstimate.h"

#include "job/JobRunner.h"
#include "job/KnifePath.h"
#include "job/PointList.h"
#include "link/CMyEth.h"
#include "link/MachineMotion.h"

#include <algorithm>
#include <chrono>

namespace vantrel {

namespace {

constexpr double kMmPerMetre = 1000.0;

// A pause as the threads sleep it.
double Pause(std::chrono::duration<double> d)
{
    return d.count() + kPauseOvershootSeconds;
}

// Announcement, pause, the quarters with their pauses.
double BlockSeconds()
{
    // With pauses of 80 ms and 1 ms this is five exchanges (0.775 ms), 84 ms of sleep and five
    // overshoots (0.47 ms): about 85.2 ms a block.
    return kExchangeSeconds + Pause(kBlockAnnouncePause) + kQuartersPerBlock * (kExchangeSeconds + Pause(kQuarterPause));
}

// The start point read before the first block; the end mark with its pause and the header after
// the last.
double TransferOverheadSeconds()
{
    return kExchangeSeconds + (kExchangeSeconds + Pause(kBlockAnnouncePause)) + kExchangeSeconds;
}

// The job thread asks the state, waits, reads the head, waits twice: the end falls anywhere in
// that cycle.
double EndNoticedSeconds()
{
    const JobPace pace;
    return (2 * kExchangeSeconds + Pause(pace.pause) + 2 * Pause(pace.queryGap)) / 2;
}

std::vector<WireRecord> RecordsOf(std::span<const PlotPoint> points, const MachinePara& para)
{
    // One record per point, in the same order: CutTimeline relies on this to use a point's index
    // for its move.
    const PulsesPerMm scale = para.Pulses();
    std::vector<WireRecord> records;
    records.reserve(points.size());
    for (const PlotPoint& p : points)
        records.push_back({ToPulses(p.x, scale.x), ToPulses(p.y, scale.y), p.tag});
    return records;
}

} // namespace

double TransferSeconds(int64_t blocks)
{
    return TransferOverheadSeconds() + static_cast<double>(blocks) * BlockSeconds();
}

double TransferSecondsLeft(int64_t blocks, int64_t sent)
{
    // A count past the end leaves nothing rather than a negative time. `blocks` must not be
    // negative, since std::clamp needs its lower bound not above its upper one.
    const int64_t left = std::clamp<int64_t>(blocks - sent, 0, blocks);
    // The overhead counts in full until the last block is out: 4 of 10 sent leaves six blocks plus
    // the overhead, 10 of 10 leaves 0.
    return static_cast<double>(left) * BlockSeconds() + (sent < blocks ? TransferOverheadSeconds() : 0.0);
}

CutTimeline::CutTimeline(std::span<const PlotPoint> points, const MachinePara& para, HeadPosition start,
                         std::optional<HeadPosition> head)
{
    const std::vector<WireRecord> records = RecordsOf(points, para);
    const PageMotion motion(records, start, head.value_or(start), para);
    m_reached.reserve(points.size());
    double clock = 0.0;
    for (size_t i = 0; i < records.size(); ++i) {
        clock += motion.Move(i).Seconds();
        m_reached.push_back(clock);
    }
    // Taken from the whole motion, not from the clock, because the move to the stop place belongs
    // to no point.
    m_runSeconds = motion.Seconds();
}

double CutTimeline::Seconds() const
{
    return m_runSeconds + EndNoticedSeconds();
}

PageTime EstimatePoints(std::span<const PlotPoint> points, const MachinePara& para, HeadPosition start)
{
    PageTime time;
    time.points = static_cast<int64_t>(points.size());
    time.blocks = BlockCount(points.size());
    time.transferSeconds = TransferSeconds(time.blocks);
    const std::vector<WireRecord> records = RecordsOf(points, para);
    const PageMotion motion(records, start, start, para);
    time.cutSeconds = motion.Seconds() + EndNoticedSeconds();
    // Runs over the planned moves rather than the records, so the move to the stop place counts as
    // travel.
    for (size_t i = 0; i < motion.Moves(); ++i) {
        const PlannedMove move = motion.Move(i);
        (move.tag == kTagMove ? time.travelMetres : time.cutMetres) += move.profile.length / kMmPerMetre;
    }
    return time;
}

PageTime EstimatePage(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para)
{
    if (page.m_Curves.empty())
        return {};
    COnePage work;
    const CurveOrder order = ReadyToSend(page, inputs, para, work);
    std::vector<PlotPoint> points;
    FlattenPage(work, para, points, order);
    return EstimatePoints(points, para);
}

double QueueSeconds(std::span<const PageTime> pages, std::span<const int> copies)
{
    double total = 0.0;
    // Entries without a partner in the other list are ignored.
    for (size_t i = 0; i < pages.size() && i < copies.size(); ++i)
        if (copies[i] > 0)
            total += pages[i].Seconds() * copies[i];
    return total;
}

PageTime PageTimeCache::Of(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para)
{
    const uint64_t digest = PageDigest(page, inputs, para);
    if (const auto known = m_times.find(digest); known != m_times.end())
        return known->second;
    if (m_times.size() >= kMostEntries)
        m_times.clear();
    // The estimate is evaluated before the entry is made, so an exception from it leaves no zero
    // time in the cache.
    return m_times[digest] = EstimatePage(page, inputs, para);
}

} // namespace vantrel
