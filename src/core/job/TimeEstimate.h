#pragma once

#include "link/MachinePara.h"
#include "link/PointRecord.h"
#include "link/Protocol.h"
#include "model/CutPath.h"
#include "model/Page.h"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

// How long a page takes, from the start to the moment the program sees it done. Every constant
// of the estimate is here; the machine's own motion is link/MachineMotion.h.
//
// The transfer: the start point is read, then each block is announced, the machine's 80 ms
// announcement pause is waited, and the block goes out as four quarters, each answered and
// followed by the transport's 1 ms pause; the end mark is followed by one more announcement
// pause, then the page header goes. Each exchange is one round trip, and each pause sleeps a
// little longer than asked.
//
// The cut: the machine's run of the records from its start point (the head is taken to stand
// there) to its stop place, by the machine's motion model, and then half a cycle of the job
// thread's state queries until the program notices the end.
//
// Left out: the operator's confirmation on the machine's panel, and the time between pages of a
// queue.
namespace vantrel {

// Measured, not assumed: the page transfer benchmark (bench/link, link_bench: exchange_ms and
// pause_overshoot_ms) sends 256 blocks to the simulated machine over TCP with the protocol's own
// pauses. One exchange, frame out and reply in, costs what the transfer takes beyond its sleeps,
// over the exchanges it makes; a pause sleeps this much beyond its length.
inline constexpr double kExchangeSeconds = 0.000155;
inline constexpr double kPauseOvershootSeconds = 0.000094;
// Quarters per block over TCP, each an exchange followed by the transport's pause.
inline constexpr int kQuartersPerBlock = 4;

struct PageTime {
    int64_t points = 0;
    int64_t blocks = 0;
    double transferSeconds = 0.0;
    double cutSeconds = 0.0;
    double travelMetres = 0.0; // with the tools raised, the move to the stop place included
    double cutMetres = 0.0;    // drawn and cut

    double Seconds() const { return transferSeconds + cutSeconds; }
};

// The transfer of a page of this many blocks: start point read to page header.
double TransferSeconds(int64_t blocks);
// The transfer still to come once `sent` of `blocks` blocks have gone out.
double TransferSecondsLeft(int64_t blocks, int64_t sent);

// The machine's run of a page from its start point (pulses on the table), with the time at which
// each point is reached. The head is taken to stand at the start point, or at `head` (pulses on
// the table) when given: a resume begins where the head stopped.
class CutTimeline {
public:
    CutTimeline() = default;
    CutTimeline(std::span<const PlotPoint> points, const MachinePara& para, HeadPosition start = {},
                std::optional<HeadPosition> head = std::nullopt);

    // The machine seconds at which the head has reached point i.
    double ReachedAt(size_t i) const { return m_reached[i]; }
    size_t Size() const { return m_reached.size(); }
    // The run, the move to the stop place included.
    double RunSeconds() const { return m_runSeconds; }
    // The run and the wait until the program notices its end.
    double Seconds() const;

private:
    std::vector<double> m_reached;
    double m_runSeconds = 0.0;
};

PageTime EstimatePoints(std::span<const PlotPoint> points, const MachinePara& para, HeadPosition start = {});

// A page of the list as a start would send it: copied, prepared, planned, flattened and
// estimated. The page itself is left alone. A page without curves is never sent and takes no
// time.
PageTime EstimatePage(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para);

// The time of every copy still to cut of every page; a count below 1 adds nothing.
double QueueSeconds(std::span<const PageTime> pages, std::span<const int> copies);

// The times of pages already estimated, known again by their digest (KnifePath.h), so that a
// list refreshed again and again prepares only the pages that changed.
class PageTimeCache {
public:
    PageTime Of(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para);

private:
    // More entries than a list holds: beyond it the cache starts again.
    static constexpr size_t kMostEntries = 4096;
    std::unordered_map<uint64_t, PageTime> m_times;
};

} // namespace vantrel
