#pragma once

#include "base/Result.h"
#include "room/RoomTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The room at a glance: every station with its state, its page and its last contact, and the
// pages by state. Read without writing anything, so any role that may read the room may see it.
namespace vantrel {

class RoomDatabase;

struct StationStatus {
    std::string name;
    StationState state = StationState::Idle; // claimed or cutting while it holds a live claim
    bool away = false;                        // present but not heard from within its lease
    int32_t tableWidth = 0;
    int32_t tableHeight = 0;
    ToolMask tools = 0;
    int64_t lastSeenMsAgo = 0;                // by the server's clock
    std::optional<int64_t> pageId;            // the page it holds
    std::string fileName;
    int pageIndex = 0;
    std::string pageName;
};

struct RoomStatus {
    std::vector<StationStatus> stations;     // by name
    std::array<int64_t, kPageStateCount> pages{}; // by PageState; a claim whose lease ran out counts as interrupted
};

Result ReadRoomStatus(RoomDatabase& db, RoomStatus& status);

} // namespace vantrel
