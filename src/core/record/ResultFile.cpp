/*
 * Builds the JSON result of a dropped file and puts it in the results folder below the drop
 * folder. WriteResultFile checks the name, opens the folder, then joins ResultFileName and
 * ResultFileText in one write. LastStartOfEachPage is a separate step for the caller: the writer
 * takes the pages as given and drops no earlier start itself.
 */
#include "record/ResultFile.h"

#include "base/FileDescriptor.h"
#include "base/Files.h"
#include "doc/FileHash.h"
#include "job/OwnFolder.h"
#include "model/Encoding.h"
#include "record/JsonWriter.h"
#include "record/RecordText.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr mode_t kResultsFolderMode = 0755;
constexpr size_t kMaxFileNameBytes = 255;
constexpr std::string_view kShortenedMark = "~";
constexpr size_t kNameHashDigits = 16;

// Where a character of UTF-8 begins: not at a continuation byte.
bool StartsCharacter(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The same path with or without a slash at the end of dataDir: /drop and /drop/ both give
// /drop/results.
std::string FolderOf(const ResultFileTarget& target)
{
    std::string folder = target.dataDir;
    if (!folder.ends_with('/'))
        folder += '/';
    return folder + std::string(kResultsFolder);
}

// The data folder and its results folder are opened as the drop folder opens them: neither may be
// a link (the data folder swapped for one after its file was claimed, a link put in place of
// results, would send our writes elsewhere) and both must be ours. results is made if missing.
FileDescriptor OpenResultsFolder(const ResultFileTarget& target, std::string& error)
{
    // With a slash at its end the path would make the system follow a link there, so the slash is
    // taken off first.
    const FileDescriptor dataDir = OpenOwnFolder(AT_FDCWD, WithoutTrailingSlash(target.dataDir), ::geteuid(), error);
    if (dataDir.Get() < 0)
        return FileDescriptor(-1);
    return MakeOwnFolder(dataDir.Get(), std::string(kResultsFolder), kResultsFolderMode, ::geteuid(), error);
}

} // namespace

std::vector<PageRecord> LastStartOfEachPage(std::span<const PageRecord> starts)
{
    // Keyed by page index, so the pages come out in ascending order whatever the order of the
    // starts.
    std::map<int, PageRecord> last;
    for (const PageRecord& start : starts) {
        auto [it, added] = last.try_emplace(start.pageIndex, start);
        // The later startedMs wins and the larger id settles a tie: of ids 4 and 7, both started
        // at 100, 7 stays whichever comes first.
        if (!added && (start.startedMs > it->second.startedMs ||
                       (start.startedMs == it->second.startedMs && start.id >= it->second.id)))
            it->second = start;
    }
    std::vector<PageRecord> pages;
    for (auto& [index, page] : last)
        pages.push_back(std::move(page));
    return pages;
}

std::string ResultFileText(const ResultFileTarget& target, std::span<const PageRecord> pages)
{
    const bool allDone = std::all_of(pages.begin(), pages.end(),
                                     [](const PageRecord& page) { return page.outcome == RecordOutcome::Done; });
    JsonWriter json;
    json.Raw("{\"format\":\"vantrel-result\",\"version\":");
    json.Int(kResultFormatVersion);
    json.Raw(",\"file\":");
    json.ByteString(target.fileName);
    json.Raw(",\"hash\":");
    json.String(target.fileHash);
    json.Raw(",\"allDone\":");
    json.Raw(allDone ? "true" : "false");
    json.Raw(",\"pages\":[");
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            json.Raw(",\n");
        WritePageJson(json, pages[i]);
    }
    json.Raw("]}\n");
    return std::string(json.Text());
}

std::string ResultFileName(std::string_view droppedName)
{
    if (droppedName.size() + kResultFileSuffix.size() <= kMaxFileNameBytes)
        return std::string(droppedName) + std::string(kResultFileSuffix);
    const std::string hash = Sha256OfBytes(droppedName).substr(0, kNameHashDigits);
    // The suffix takes 12 bytes, so 255 - 12 - 1 - 16 leaves 226 for the name. The name has at
    // least 244 here, which keeps droppedName[kept] in range below.
    size_t kept = kMaxFileNameBytes - kResultFileSuffix.size() - kShortenedMark.size() - hash.size();
    // The byte at kept is the first one dropped. If a three-byte character starts at byte 225,
    // byte 226 continues it and kept steps back to 225.
    if (IsValidUtf8(droppedName))
        while (kept > 0 && !StartsCharacter(droppedName[kept]))
            --kept;
    return std::string(droppedName.substr(0, kept)) + std::string(kShortenedMark) + hash +
        std::string(kResultFileSuffix);
}

std::string ResultFilePath(const ResultFileTarget& target)
{
    return FolderOf(target) + "/" + ResultFileName(target.fileName);
}

Result WriteResultFile(const ResultFileTarget& target, std::span<const PageRecord> pages)
{
    // The name becomes one component of a path: a slash or .. would lead out of the results
    // folder, and . names the folder itself.
    if (target.fileName.empty() || target.fileName.find('/') != std::string::npos || target.fileName == "." ||
        target.fileName == "..")
        return Result::Failure("no result file for the name \"" + target.fileName + "\"");
    std::string error;
    const FileDescriptor folder = OpenResultsFolder(target, error);
    if (folder.Get() < 0)
        return Result::Failure(FolderOf(target) + ": no result file is written there: " + error);
    // Written through the folder opened, whatever its path names by now.
    const std::string byDescriptor =
        "/proc/self/fd/" + std::to_string(folder.Get()) + "/" + ResultFileName(target.fileName);
    // folder must stay open until this returns, since the path goes through its descriptor number.
    return WriteFileSafely(byDescriptor, ResultFileText(target, pages));
}

} // namespace vantrel
