#include "record/ResultFile.h"

#include "base/Files.h"
#include "base/SystemError.h"
#include "record/JsonWriter.h"
#include "record/RecordText.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/stat.h>

namespace vantrel {

namespace {

constexpr mode_t kResultsFolderMode = 0755;

std::string FolderOf(const ResultFileTarget& target)
{
    std::string folder = target.dataDir;
    if (!folder.ends_with('/'))
        folder += '/';
    return folder + std::string(kResultsFolderName);
}

// The folder is made if missing; something else of that name (a link someone put there to send
// our writes elsewhere, a file) is refused.
Result EnsureResultsFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), kResultsFolderMode) != 0) {
        const int error = errno;
        if (error != EEXIST)
            return Result::Failure(folder + ": cannot create the results folder: " + ErrnoText(error));
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Result::Failure(folder + ": not a folder, no result file is written there");
    return {};
}

} // namespace

std::vector<PageRecord> LastStartOfEachPage(std::span<const PageRecord> starts)
{
    std::map<int, PageRecord> last;
    for (const PageRecord& start : starts) {
        auto [it, added] = last.try_emplace(start.pageIndex, start);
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
    json.String(target.fileName);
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
    return json.Text();
}

std::string ResultFilePath(const ResultFileTarget& target)
{
    return FolderOf(target) + "/" + target.fileName + std::string(kResultFileSuffix);
}

Result WriteResultFile(const ResultFileTarget& target, std::span<const PageRecord> pages)
{
    if (target.fileName.empty() || target.fileName.find('/') != std::string::npos || target.fileName == "." ||
        target.fileName == "..")
        return Result::Failure("no result file for the name \"" + target.fileName + "\"");
    const std::string folder = FolderOf(target);
    if (Result status = EnsureResultsFolder(folder); !status.ok())
        return status;
    return WriteFileSafely(ResultFilePath(target), ResultFileText(target, pages));
}

} // namespace vantrel
