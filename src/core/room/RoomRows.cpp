/*
 * Turns the row a claim returns into a RoomClaim, and a room file's number into the source text of
 * its pages and back. ReadClaimRow takes its columns by position, so its indexes must follow the
 * order of ROOM_CLAIM_COLUMNS, and it builds the claim's source with RoomSourceOf.
 */
#include "room/RoomRows.h"

#include <charconv>
#include <climits>

namespace vantrel {

namespace {

constexpr std::string_view kSourcePrefix = "room:";

} // namespace

std::string RoomSourceOf(int64_t fileId)
{
    return std::string(kSourcePrefix) + std::to_string(fileId);
}

std::optional<int64_t> RoomFileOfSource(std::string_view source)
{
    if (!source.starts_with(kSourcePrefix))
        return std::nullopt;
    source.remove_prefix(kSourcePrefix.size());
    int64_t id = 0;
    const auto [end, error] = std::from_chars(source.data(), source.data() + source.size(), id);
    // The number must fill the rest of the text: "room:12" gives 12, while "room:", "room:12a" and
    // "room:-3" give nullopt.
    if (error != std::errc() || end != source.data() + source.size() || id < 1)
        return std::nullopt;
    return id;
}

bool ReadClaimRow(const PgResult& rows, int row, RoomClaim& claim)
{
    // Cleared first so that a reused claim keeps nothing old. A bad stop point is found after the
    // main fields are set, so on false the claim may be half filled and must not be used.
    claim = {};
    const auto pageId = rows.Int(row, 0, 1, INT64_MAX);
    const auto claimId = rows.Int(row, 1, 1, INT64_MAX);
    const auto fileId = rows.Int(row, 2, 1, INT64_MAX);
    const auto fileName = rows.Text(row, 3, kRoomMaxText);
    const auto fileHash = rows.Text(row, 4, kRoomMaxText);
    const auto origin = rows.Text(row, 5, kRoomMaxText);
    const auto pageIndex = rows.Int(row, 6, 1, INT_MAX);
    const auto pageName = rows.Text(row, 7, kRoomMaxText);
    const auto copies = rows.Int(row, 8, 1, INT_MAX);
    // The table allows 0 copies left, but a page handed out for cutting has at least one.
    const auto copiesLeft = rows.Int(row, 9, 1, INT_MAX);
    const auto width = rows.Int(row, 10, 0, INT32_MAX);
    const auto height = rows.Int(row, 11, 0, INT32_MAX);
    const auto tools = rows.Int(row, 12, 0, kAllTools);
    const auto interrupted = rows.Bool(row, 13);
    if (!pageId || !claimId || !fileId || !fileName || !fileHash || !origin || !pageIndex || !pageName || !copies ||
        !copiesLeft || *copiesLeft > *copies || !width || !height || !tools || !interrupted)
        return false;
    claim.pageId = *pageId;
    claim.claimId = *claimId;
    claim.fileId = *fileId;
    claim.fileName = *fileName;
    claim.fileHash = *fileHash;
    claim.origin = *origin;
    claim.source = RoomSourceOf(*fileId);
    claim.pageIndex = static_cast<int>(*pageIndex);
    claim.pageName = *pageName;
    claim.copies = static_cast<int>(*copies);
    claim.copiesLeft = static_cast<int>(*copiesLeft);
    claim.width = static_cast<int32_t>(*width);
    claim.height = static_cast<int32_t>(*height);
    claim.tools = static_cast<ToolMask>(*tools);
    claim.interrupted = *interrupted;
    // stop_record decides whether there is a stop point; without it the other stop columns are not
    // looked at.
    if (rows.IsNull(row, 14))
        return true;
    const auto lastRecord = rows.Int(row, 14, 0, INT64_MAX);
    const auto more = rows.IsNull(row, 17) ? std::optional<std::string_view>("") : rows.Text(row, 17, kRoomMaxText);
    if (!lastRecord || !more)
        return false;
    RoomStopPoint stop{.lastRecord = *lastRecord, .head = std::nullopt, .more = std::string(*more)};
    // One coordinate alone also enters here, so a half-written head is not taken for a missing
    // one.
    if (!rows.IsNull(row, 15) || !rows.IsNull(row, 16)) {
        const auto x = rows.Int(row, 15, INT32_MIN, INT32_MAX);
        const auto y = rows.Int(row, 16, INT32_MIN, INT32_MAX);
        if (!x || !y)
            return false;
        stop.head = HeadPosition{static_cast<int32_t>(*x), static_cast<int32_t>(*y)};
    }
    claim.stop = std::move(stop);
    return true;
}

} // namespace vantrel
