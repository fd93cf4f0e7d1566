/*
 * Takes dropped files into the room's database and brings their results back out. AddRoomFile
 * checks a file, then inserts it and its pages in one transaction. Once its pages have ended,
 * EndedRoomFiles lists it with a target whose source is built from the file's id, and
 * WriteRoomResult uses that source to collect the file's starts from the record, writes the result
 * file and sets result_ms, which takes the file off the list. ReadRoomFile stands apart and gives
 * back the stored bytes after checking their hash.
 */
#include "room/RoomIntake.h"

#include "doc/FileHash.h"
#include "room/RoomDatabase.h"
#include "room/RoomRecord.h"
#include "room/RoomRows.h"

#include <climits>
#include <set>

namespace vantrel {

namespace {

// A key already there gives no row back instead of an error, which is how AddRoomFile tells a
// repeated file from a new one.
constexpr const char* kAddFile =
    "INSERT INTO vantrel_room.files(intake_key, name, origin, hash, bytes, added_ms) VALUES($1, $2, $3, $4, $5::bytea, $6)"
    " ON CONFLICT (intake_key) DO NOTHING RETURNING id";
constexpr const char* kFileOfKey = "SELECT id FROM vantrel_room.files WHERE intake_key = $1";
// $8 fills both copies and copies_left, so a page ordered with 3 copies starts with 3 to go.
constexpr const char* kAddPage =
    "INSERT INTO vantrel_room.pages(file_id, page_index, name, geometry, width, height, tools, copies, copies_left)"
    " VALUES($1, $2, $3, $4::bytea, $5, $6, $7, $8, $8)";

// A page has ended when it is done, failed or cancelled; a page with copies to go is queued
// again after each copy, so done means every copy.
constexpr const char* kEndedFiles =
    "SELECT f.id, f.name, f.hash FROM vantrel_room.files f WHERE f.origin = $1 AND f.result_ms IS NULL"
    " AND NOT EXISTS (SELECT 1 FROM vantrel_room.pages p WHERE p.file_id = f.id"
    "  AND p.state NOT IN ('done', 'failed', 'cancelled'))"
    " ORDER BY f.id";
constexpr const char* kReadFile = "SELECT name, hash, origin, bytes FROM vantrel_room.files WHERE id = $1";
constexpr const char* kResultWritten = "UPDATE vantrel_room.files SET result_ms = $2 WHERE id = $1";

// Runs before the transaction, so a refused file sends nothing to the server. The name is cut to
// 200 bytes in the message because its length may be the very reason for the refusal.
Result CheckFile(const RoomDatabase& db, const RoomFileIn& file, std::span<const RoomPageIn> pages)
{
    const auto refuse = [&](const std::string& why) {
        return Result::Failure(db.Name() + ": the file \"" + file.name.substr(0, 200) + "\" is not added: " + why);
    };
    if (file.key.empty() || file.name.empty())
        return refuse("it needs a key and a name");
    if (file.key.size() > kRoomMaxText || file.name.size() > kRoomMaxText || file.origin.size() > kRoomMaxText)
        return refuse("its key, name or origin is longer than the room takes");
    if (file.bytes.size() > kRoomMaxBytes)
        return refuse("it is larger than the room takes");
    // kEndedFiles looks for files with no unfinished page, so a file without pages would count as
    // ended at once.
    if (pages.empty())
        return refuse("it has no pages");
    std::set<int> indexes;
    for (const RoomPageIn& page : pages) {
        // insert().second is false for a number seen before: pages 1, 2, 2 are refused at the
        // third. Gaps and any order pass, so 3, 1 is accepted.
        if (page.pageIndex < 1 || !indexes.insert(page.pageIndex).second)
            return refuse("page numbers start at 1 and differ: " + std::to_string(page.pageIndex));
        // Any tool bit outside kAllTools refuses the page; a page with no tool bits or a zero size
        // passes.
        if (page.copies < 1 || page.width < 0 || page.height < 0 || (page.tools & ~kAllTools) != 0)
            return refuse("page " + std::to_string(page.pageIndex) + " has no copies, a negative size or unknown tools");
        if (page.name.size() > kRoomMaxText || page.geometry.size() > kRoomMaxBytes)
            return refuse("page " + std::to_string(page.pageIndex) + " is larger than the room takes");
    }
    return {};
}

} // namespace

Result AddRoomFile(RoomDatabase& db, const RoomFileIn& file, std::span<const RoomPageIn> pages, int64_t nowMs,
                   int64_t& fileId, bool& added)
{
    // Cleared first, so a refused file leaves the caller with 0 and false rather than old values.
    fileId = 0;
    added = false;
    if (Result checked = CheckFile(db, file, pages); !checked.ok())
        return checked;
    const std::string hash = Sha256OfBytes(file.bytes);
    return db.Transaction([&] {
        PgParams params;
        params.Text(file.key).Text(file.name).Text(file.origin).Text(hash).Bytes(file.bytes).Int(nowMs);
        PgResult inserted;
        Result status = db.Exec(kAddFile, std::move(params), inserted, "cannot add the file");
        // The key was there before: only its id is looked up, the pages given now are not
        // inserted, and `added` stays false.
        if (status.ok() && inserted.Rows() == 0) {
            PgParams key;
            key.Text(file.key);
            PgResult existing;
            status = db.Exec(kFileOfKey, std::move(key), existing, "cannot find the file added before");
            fileId = existing.Int(0, 0, 1, INT64_MAX).value_or(0);
            return status;
        }
        if (!status.ok())
            return status;
        fileId = inserted.Int(0, 0, 1, INT64_MAX).value_or(0);
        for (const RoomPageIn& page : pages) {
            PgParams row;
            row.Int(fileId).Int(page.pageIndex).Text(page.name).Bytes(page.geometry).Int(page.width).Int(page.height);
            row.Int(page.tools).Int(page.copies);
            // The failure goes back through Transaction, so that a file is not left in the room
            // with only some of its pages.
            if (status = db.Exec(kAddPage, std::move(row), "cannot add the file's pages"); !status.ok())
                return status;
        }
        added = true;
        return status;
    });
}

Result EndedRoomFiles(RoomDatabase& db, std::string_view origin, std::vector<EndedRoomFile>& files)
{
    files.clear();
    PgParams params;
    params.Text(origin);
    PgResult rows;
    if (Result status = db.Exec(kEndedFiles, std::move(params), rows, "cannot read the files that ended");
        !status.ok())
        return status;
    for (int row = 0; row < rows.Rows(); ++row) {
        const auto id = rows.Int(row, 0, 1, INT64_MAX);
        const auto name = rows.Text(row, 1, kRoomMaxText);
        const auto hash = rows.Text(row, 2, kRoomMaxText);
        // One unreadable row fails the whole call. The rows before it are already in `files`, so
        // the list counts only when the result is ok.
        if (!id || !name || !hash)
            return Result::Failure(db.Name() + ": the room holds a damaged file row");
        files.push_back({*id, {std::string(origin), std::string(*name), std::string(*hash), RoomSourceOf(*id)}});
    }
    return {};
}

Result ReadRoomFile(RoomDatabase& db, int64_t fileId, RoomFileOut& file)
{
    file = {};
    PgParams params;
    params.Int(fileId);
    PgResult rows;
    if (Result status = db.ExecBinary(kReadFile, std::move(params), rows, "cannot read the file"); !status.ok())
        return status;
    if (rows.Rows() == 0)
        return Result::Failure(db.Name() + ": the room holds no file " + std::to_string(fileId));
    // A binary answer: the texts are their bytes, as they are.
    const auto name = rows.Bytes(0, 0, kRoomMaxText);
    const auto hash = rows.Bytes(0, 1, kRoomMaxText);
    const auto origin = rows.Bytes(0, 2, kRoomMaxText);
    const auto bytes = rows.Bytes(0, 3, kRoomMaxBytes);
    // The hash is computed again from the bytes read and compared with the stored one, so bytes
    // changed since AddRoomFile are reported and `file` stays empty.
    if (!name || !hash || !origin || !bytes || Sha256OfBytes(*bytes) != *hash)
        return Result::Failure(db.Name() + ": the room's file " + std::to_string(fileId) + " is damaged");
    file = {std::string(*name), std::string(*hash), std::string(*origin), std::string(*bytes)};
    return {};
}

// The result file is written before the row is marked. If the marking fails, the file is still
// listed by EndedRoomFiles and its result is written again later; the other way round, a failed
// write would leave a file marked with no result.
Result WriteRoomResult(RoomDatabase& db, const EndedRoomFile& file, int64_t nowMs)
{
    RoomRecordFilter filter;
    filter.record.source = file.target.source;
    std::vector<PageRecord> starts;
    Result status = QueryRoomRecord(db, filter, [&](const RoomRow& row) {
        // Returning true asks for the next row: all starts are needed before the last one of each
        // page can be picked.
        starts.push_back(row.page);
        return true;
    });
    if (status.ok())
        status = WriteResultFile(file.target, LastStartOfEachPage(starts));
    if (!status.ok())
        return status;
    PgParams params;
    params.Int(file.fileId).Int(nowMs);
    return db.Exec(kResultWritten, std::move(params), "cannot mark the file's result as written");
}

} // namespace vantrel
