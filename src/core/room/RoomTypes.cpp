/*
 * Translates page and station states to their stored names and back, through the name tables that
 * both directions share.
 */
#include "room/RoomTypes.h"

#include <algorithm>

namespace vantrel {

namespace {

template <typename State, size_t count>
std::optional<State> FromName(const std::array<std::string_view, count>& names, std::string_view name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return std::nullopt;
    // The position found is the enumerator's value, so each table must keep its enum's order:
    // "cutting" at index 2 becomes PageState::Cutting.
    return static_cast<State>(found - names.begin());
}

} // namespace

std::string_view PageStateName(PageState state)
{
    return kPageStateNames[static_cast<size_t>(state)];
}

std::optional<PageState> PageStateFromName(std::string_view name)
{
    return FromName<PageState>(kPageStateNames, name);
}

std::string_view StationStateName(StationState state)
{
    return kStationStateNames[static_cast<size_t>(state)];
}

std::optional<StationState> StationStateFromName(std::string_view name)
{
    return FromName<StationState>(kStationStateNames, name);
}

} // namespace vantrel
