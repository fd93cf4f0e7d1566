#include "room/RoomDropIntake.h"

#include "job/OwnFolder.h"
#include "job/QueueStore.h"
#include "model/Curve.h"
#include "room/RoomDatabase.h"
#include "room/RoomIntake.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The intake's claim folder is named as a queue's is, after a path of its own inside the drop
// folder, so that every run of the intake on the folder finds its claims and no queue shares them.
constexpr std::string_view kIntakeName = "/room intake";

int64_t UnixMsNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The claimed file's bytes, read from its descriptor: the bytes its pages were read from.
Result ReadClaimedBytes(int fd, const std::string& name, std::string& bytes)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < 0 || static_cast<uint64_t>(info.st_size) > kRoomMaxBytes)
        return Result::Failure(name + " cannot be read whole, or is larger than the room takes");
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got <= 0)
            return Result::Failure(name + " cannot be read whole");
        done += static_cast<size_t>(got);
    }
    return {};
}

// One drop, whatever its name: the claimed file's name and the moment it was claimed (a rename
// sets its change time), so that the same drop offered twice is added once and a file dropped
// again under the same name is a new drop.
std::string DropKey(const std::string& origin, const ImportedFile& file, const std::string& hash)
{
    struct stat info {};
    fstat(file.file.Get(), &info);
    return origin + "\n" + file.claim.name + "\n" + std::to_string(info.st_ctim.tv_sec) + "." +
           std::to_string(info.st_ctim.tv_nsec) + "\n" + hash;
}

} // namespace

int32_t RoomExtentX(const COnePage& page)
{
    return std::max(0, page.m_nMaxX);
}

int32_t RoomExtentY(const COnePage& page)
{
    return std::max(0, page.m_nMaxY);
}

ToolMask RoomToolsOf(const COnePage& page)
{
    ToolMask tools = 0;
    for (const CCurve& curve : page.m_Curves) {
        if (IsPenGroup(curve.m_nKind))
            tools |= ToolBit(Tool::Pen);
        else if (IsHalfCutTool(curve.m_nKind))
            tools |= ToolBit(Tool::HalfCut);
        else if (IsFullCutTool(curve.m_nKind))
            tools |= ToolBit(Tool::FullCut);
    }
    return tools;
}

RoomDropIntake::RoomDropIntake(RoomDatabase& db, const CSettings& settings, DropFolder::Options options)
    : m_db(db), m_origin(WithoutTrailingSlash(settings.DataDir)),
      m_claimFolder(ClaimFolderFor(m_origin + std::string(kIntakeName))), m_folder(std::move(options))
{
    CopySettings(settings, m_settings);
    m_settings.DataDir = settings.DataDir;
}

Result RoomDropIntake::Look(std::vector<std::string>& notices)
{
    std::vector<ClaimedDrop> drops;
    if (!m_recovered) {
        drops = m_folder.Recover(m_settings.DataDir, m_claimFolder, {}, notices);
        m_recovered = true;
    }
    DropScan scan = m_folder.Scan(m_settings.DataDir, m_claimFolder);
    if (!scan.refusal.empty())
        notices.push_back(scan.refusal);
    std::move(scan.notices.begin(), scan.notices.end(), std::back_inserter(notices));
    std::move(scan.claimed.begin(), scan.claimed.end(), std::back_inserter(drops));
    for (ClaimedDrop& drop : drops)
        if (std::optional<ImportedFile> file = ReadDrop(m_folder, m_settings, m_claimFolder, drop, notices))
            m_waiting.push_back(std::move(*file));
    Result status;
    std::vector<ImportedFile> left;
    for (ImportedFile& file : m_waiting) {
        if (status.ok())
            status = Hand(file, notices);
        if (!file.pages.empty())
            left.push_back(std::move(file));
    }
    m_waiting = std::move(left);
    if (!status.ok())
        return status;
    return WriteResults(notices);
}

// The file's pages are emptied once the room holds them, or once it is rejected: the room refused
// it (too large for it) or its bytes could not be read again. A room that cannot be reached keeps
// it waiting.
Result RoomDropIntake::Hand(ImportedFile& file, std::vector<std::string>& notices)
{
    const auto reject = [&](const std::string& reason) {
        notices.push_back(m_folder.Reject(m_settings.DataDir, m_claimFolder,
                                          {.name = file.name, .claimName = file.claim.name, .file = FileDescriptor(-1), .error = reason},
                                          reason));
        file.pages.clear();
    };
    RoomFileIn in;
    in.name = file.name;
    in.origin = m_origin;
    if (Result read = ReadClaimedBytes(file.file.Get(), file.name, in.bytes); !read.ok()) {
        reject(read.message);
        return {};
    }
    const std::string hash = file.pages.front().m_source.hash;
    in.key = DropKey(m_origin, file, hash);
    std::vector<RoomPageIn> pages;
    for (size_t i = 0; i < file.pages.size(); ++i) {
        COnePage& page = file.pages[i];
        page.CalcBoundingBox();
        pages.push_back({.pageIndex = static_cast<int>(i + 1),
                         .name = page.m_strName,
                         .geometry = *file.geometry[i],
                         .width = RoomExtentX(page),
                         .height = RoomExtentY(page),
                         .tools = RoomToolsOf(page),
                         .copies = std::max(1, page.m_nCopies)});
    }
    int64_t fileId = 0;
    bool added = false;
    if (Result status = AddRoomFile(m_db, in, pages, UnixMsNow(), fileId, added); !status.ok()) {
        if (status.code == kRoomUnreachable)
            return status;
        reject(status.message);
        return {};
    }
    m_added += added ? 1 : 0;
    notices.push_back(file.name + (added ? ": " + std::to_string(pages.size()) +
                                               (pages.size() == 1 ? " page" : " pages") + " into the room as file "
                                         : ": in the room already as file ") +
                      std::to_string(fileId));
    file.pages.clear();
    std::string error;
    if (!RemoveClaimed(m_settings.DataDir, m_claimFolder, file.claim.name, error))
        notices.push_back("the room holds " + file.name + ", but its claimed copy was not removed: " + error);
    return {};
}

Result RoomDropIntake::WriteResults(std::vector<std::string>& notices)
{
    std::vector<EndedRoomFile> ended;
    if (Result status = EndedRoomFiles(m_db, m_origin, ended); !status.ok())
        return status;
    for (const EndedRoomFile& file : ended) {
        if (Result written = WriteRoomResult(m_db, file, UnixMsNow()); !written.ok())
            return written;
        notices.push_back(file.target.fileName + ": every page has ended; its result file is written");
    }
    return {};
}

} // namespace vantrel
