#pragma once

#include "link/PointRecord.h"
#include "model/Page.h"

#include <chrono>
#include <optional>
#include <span>

namespace vantrel {

// What the page queue tells, once per end of a start (PageQueueOptions::pageEnded): on the
// user-interface thread, before the page's copies are counted. The references hold for the call
// only.
struct PageEnd {
    const COnePage& page;              // the list's page as it ended, its dropped file in m_queue.claim
    std::span<const PlotPoint> points; // what was sent; empty when nothing was sent in this run
    const PageResult& result;          // how it ended: outcome, code and the operator's text
    std::chrono::system_clock::time_point started; // the end itself when nothing was sent
    std::chrono::system_clock::time_point ended;
    std::optional<double> estimatedSeconds; // the estimate made at the start; none when nothing was sent
    // What this start certainly carried out, plotter units by tool: all of it when the page was
    // finished, up to where it stopped otherwise.
    ToolLengths carried{};
    // Where it stopped, when it ended unfinished having carried something out; null otherwise.
    const StopPoint* stop = nullptr;
    // When the start this one resumed began (Unix ms); 0 when it began at the page's start.
    int64_t continuesMs = 0;
};

} // namespace vantrel
