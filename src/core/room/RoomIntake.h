#pragma once

#include "base/Result.h"
#include "record/ResultFile.h"
#include "room/RoomTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The intake's side of the room: dropped files go in with their pages, and once every page of a
// file has ended, whichever stations cut them, its result file is written from the room's record
// into the results folder of the drop folder it came from (docs/RESULT-FILES.md).
namespace vantrel {

class RoomDatabase;

// Adds a file and all its pages in one transaction, each page queued with its copies, in the
// order given. A key the room holds already adds nothing (the intake added it before and lost the
// answer): `added` is then false and `fileId` is the file already there.
Result AddRoomFile(RoomDatabase& db, const RoomFileIn& file, std::span<const RoomPageIn> pages, int64_t nowMs,
                   int64_t& fileId, bool& added);

// A file whose pages have all ended: done (every copy), failed or cancelled.
struct EndedRoomFile {
    int64_t fileId = 0;
    ResultFileTarget target; // dataDir is the file's origin
};

// The files from `origin` whose pages have all ended and whose result file is not yet written,
// oldest first.
Result EndedRoomFiles(RoomDatabase& db, std::string_view origin, std::vector<EndedRoomFile>& files);

// A file as the room holds it, for cutting a page of it again.
struct RoomFileOut {
    std::string name;   // as dropped
    std::string hash;   // SHA-256 of the bytes, hex
    std::string origin;
    std::string bytes;
};

// Reads a file back; fails when the room has no such file, or its bytes no longer match its hash.
Result ReadRoomFile(RoomDatabase& db, int64_t fileId, RoomFileOut& file);

// Writes the file's result file from the room's record, each page's last start (a page never
// started is not in it), then marks the file's result as written so it is not listed again.
Result WriteRoomResult(RoomDatabase& db, const EndedRoomFile& file, int64_t nowMs);

} // namespace vantrel
