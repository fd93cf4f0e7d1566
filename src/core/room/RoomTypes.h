#pragma once

#include "link/Protocol.h"
#include "record/PageRecord.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the room holds, as plain values: the states of its pages and stations, what a station
// declares when it joins, what a claim hands it, and where an interrupted page stopped.
namespace vantrel {

// How long a claim lasts unless its station renews it. A station that stops renewing (killed,
// powered off, cut off from the server) loses its page within this time.
inline constexpr std::chrono::milliseconds kRoomLease{30000};
// A station renews its lease and its last contact this many times per lease.
inline constexpr int kRenewalsPerLease = 3;

// Values larger than these are refused on the way in and taken as damage on the way out: no text
// this program writes comes near a mebibyte, and no file or page is larger than a page archive
// may be.
inline constexpr size_t kRoomMaxText = size_t{1} << 20;
inline constexpr size_t kRoomMaxBytes = size_t{256} << 20;

// queued: waits for a station. claimed: a station holds it under a lease and has not begun.
// cutting: sent to the machine. done: every copy carried out. failed, cancelled: ended otherwise.
// interrupted: a station lost it while it held it (its lease ran out, or it said so); it waits for
// the next station, with the point where it stopped when that is known.
enum class PageState : uint8_t { Queued, Claimed, Cutting, Done, Failed, Cancelled, Interrupted };
inline constexpr size_t kPageStateCount = 7;
inline constexpr std::array<std::string_view, kPageStateCount> kPageStateNames = {
    "queued", "claimed", "cutting", "done", "failed", "cancelled", "interrupted"};

// idle: joined, holding no page. left: left the room in order. A station not heard from within its
// lease is shown as away, whatever its last state.
enum class StationState : uint8_t { Idle, Claimed, Cutting, Left };
inline constexpr size_t kStationStateCount = 4;
inline constexpr std::array<std::string_view, kStationStateCount> kStationStateNames = {"idle", "claimed", "cutting",
                                                                                       "left"};

std::string_view PageStateName(PageState state);
std::optional<PageState> PageStateFromName(std::string_view name);
std::string_view StationStateName(StationState state);
std::optional<StationState> StationStateFromName(std::string_view name);

// The wearing tools (Tool::Pen, HalfCut, FullCut) as bits: 1 << Tool.
using ToolMask = uint8_t;
inline constexpr ToolMask kAllTools = (1U << kWearingToolCount) - 1;
constexpr ToolMask ToolBit(Tool tool)
{
    return static_cast<ToolMask>(1U << static_cast<unsigned>(tool));
}

// What a station declares when it joins: the largest page its table takes (plotter units) and the
// tools its head carries. It is offered only pages that fit both.
struct StationInfo {
    std::string name;
    int32_t tableWidth = 0;
    int32_t tableHeight = 0;
    ToolMask tools = kAllTools;
    std::chrono::milliseconds lease = kRoomLease;
};

// Where a page stopped: the index of the last point record the machine certainly carried out
// and, when it was read, the head's position. `more` is a JSON object for whatever else a later
// resume needs to know (empty: nothing), kept by the room as it is given.
struct RoomStopPoint {
    int64_t lastRecord = 0;
    std::optional<HeadPosition> head;
    std::string more;

    bool operator==(const RoomStopPoint&) const = default;
};

// One page of a file as the intake adds it.
struct RoomPageIn {
    int pageIndex = 1;           // within its file, from 1
    std::string name;            // as the page list shows it
    std::string geometry;        // the page's box and curves (PageGeometry), handed to the station
    int32_t width = 0;           // the page's extent, plotter units
    int32_t height = 0;
    ToolMask tools = 0;          // the tools its curves need
    int copies = 1;              // at least 1
};

// A file as the intake adds it: its bytes as dropped, its name, and where it came from (the
// intake's drop folder, where its result file goes).
struct RoomFileIn {
    std::string key;    // the intake's own name for this drop: adding a key already there adds nothing
    std::string name;   // the name it was dropped under
    std::string origin; // where it came from
    std::string bytes;
};

// A page a station holds: everything it needs to cut one copy and record it.
struct RoomClaim {
    int64_t pageId = 0;
    int64_t claimId = 0;   // this claim's own number: every call about the page names it
    int64_t fileId = 0;
    std::string fileName;  // as dropped
    std::string fileHash;  // SHA-256 of the file's bytes, hex
    std::string origin;
    std::string source;    // what links the file's pages in the record (PageRecord::source)
    int pageIndex = 1;
    std::string pageName;
    int copies = 1;
    int copiesLeft = 1;    // before this copy
    int32_t width = 0;
    int32_t height = 0;
    ToolMask tools = 0;
    std::string geometry;
    // The page was interrupted before (a station lost it, or said so): a resume may go on from
    // here; the operator confirms before it is cut again.
    bool interrupted = false;
    std::optional<RoomStopPoint> stop;
};

} // namespace vantrel
