#pragma once

#include "model/Curve.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// What became of a page's last start. The page list shows it beside the page, the saved queue
// keeps it, and a page's end is reported with it.
enum class PageOutcome : uint8_t {
    None = 0,        // not started yet, or carried out with copies still to cut
    Working = 1,     // being sent or carried out now
    Done = 2,        // carried out: one copy fewer to cut
    Failed = 3,      // not sent (code -2 or -3), or the machine failed while it worked
    Cancelled = 4,   // stopped on the machine
    Refused = 5,     // does not fit the table or has too many points; nothing was sent
    Interrupted = 6, // the program or the machine stopped while it was worked
};

struct PageResult {
    PageOutcome outcome = PageOutcome::None;
    int code = 0;     // the send's failure code, or the machine state the page ended in
    std::string text; // the reason, as the operator is told it

    bool operator==(const PageResult&) const = default;
};

// The drop-folder file a page came from: its name in the claim folder of the data folder. The
// file is kept until the last page read from it has left the queue.
struct ClaimedFile {
    std::string dataDir; // the data folder, as DataDir names it
    std::string name;    // the file's name in the claim folder

    bool empty() const { return name.empty(); }
    bool operator==(const ClaimedFile&) const = default;
    auto operator<=>(const ClaimedFile&) const = default;
};

// A place on the path a page goes to the machine as: on the move into point `move` of its point
// list (from the point before it; the first move comes from the start point), at `at`, plotter
// units in the page's frame (the start point is 0, 0).
struct PathPlace {
    uint32_t move = 0;
    Point at;

    bool operator==(const PathPlace&) const = default;
};

// Lengths along a path by what the head does on them, plotter units, in this order: pen, half
// cut, full cut, travel.
using ToolLengths = std::array<double, 4>;

// How far a start of a page certainly came before it ended unfinished: where a resume continues
// from, and what tells that the page is still prepared into the same points.
struct StopPoint {
    PathPlace place;         // carried out up to here, in the page's whole point list
    uint32_t points = 0;     // that list: its length and digest (PointsDigest)
    uint64_t digest = 0;
    Point start;             // the machine's start point the page was cut from, pulses
    int64_t startedMs = 0;   // Unix ms of the start that came this far
    int64_t continuesMs = 0; // Unix ms of the start that one resumed; 0 when it began at the start
    int32_t permille = 0;    // of the page's path, by length
    ToolLengths carried{};   // what that start carried out, plotter units

    // The whole per cent of the path, rounded down: never more than certain.
    int Percent() const { return permille / 10; }
    bool operator==(const StopPoint&) const = default;
};

// Where a page stands in the queue: plain data that travels with the page through every move
// and copy of the list. The job runner writes it; the page list shows it; the saved queue keeps
// it. CopyFrom leaves it alone.
struct PageQueueState {
    uint64_t id = 0;   // one number per page for the run; 0 until the queue numbers it
    PageResult mark;   // what became of its last start
    ClaimedFile claim; // empty when the page came from elsewhere
    // Where its last start stopped, when that start ended unfinished having carried something out
    // for certain; none once a start finished it, or began it again from its start.
    std::optional<StopPoint> stop;
};

// The file a page was read from, for the production record and for cutting it again later.
// Plain data that travels with the page; CopyFrom leaves it alone.
struct PageSource {
    std::string path;     // as it was read (a dropped file: where it is claimed); empty when unknown
    std::string hash;     // SHA-256 of the file's bytes, lower-case hex; empty when unknown
    std::string dropName; // the name a dropped file was dropped under; empty when it came otherwise
};

// One page of a plot: the curves the machine works in one run, in page order. The box and the
// per-tool extents are caches, right after the operation that computes them and after the two
// edge moves, stale after any other change.
class COnePage {
public:
    std::vector<CCurve> m_Curves;
    std::string m_strName; // UTF-8
    int m_nPageNo = 0;
    int32_t m_nMaxX = 0;
    int32_t m_nMinX = 0;
    int32_t m_nMaxY = 0;
    int32_t m_nMinY = 0;
    int32_t m_nPenMaxX = 0;
    int32_t m_nPenMaxY = 0;
    int32_t m_nCutMaxX = 0;
    int32_t m_nCutMaxY = 0;
    int m_nCopies = 1;
    PageQueueState m_queue;
    PageSource m_source;

    void RemoveAll() { m_Curves.clear(); }
    // A page of its own with copies of the selected curves, unselected, where they lie: the name,
    // number, source and box of this page, so that the preparation cuts them as it would within
    // it (the squareness correction reads the box). One copy, no place in the queue yet.
    COnePage CopyOfSelected() const;
    // Takes the name and box of src and appends copies of its curves; the page's own curves
    // stay, so callers empty the page first.
    void CopyFrom(const COnePage& src);

    void CalcBoundingBox();
    void CalcToolExtents();

    void MoveToLeft();
    void MoveToBottom();
    void RaiseBy(int32_t d);

    // Cut curves (kind > 1) and pen curves in two groups, order kept within each; penFirst
    // non-zero puts the pen curves first.
    void GroupByKind(int penFirst);
    void DeleteSelected();
    void DeletePenCurves();
    void DeleteCutCurves();

    // Every curve longer than 800 units, pen and cut alike, gets its gentle bends chamfered
    // (CutPath.cpp); the preparation does the same as one of its steps.
    void Smooth();

    void RemoveDegenerate();
    void RemoveCollinearPoints();
    void JoinCuts();

    // The operator's edits on the selected curves, and outline detection (PageEditing.cpp).
    void ConvertSelected(int kind);
    void ReverseSelected();
    bool OptimiseDirection();
    void FindOutlines();
    void SplitSelectedAtCorners(double limit);
};

} // namespace vantrel
