#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantrel {

// A file has to have stood unchanged this long before it is read.
inline constexpr std::chrono::milliseconds kSettledFileAge{1000};

// The data folder as a drop folder. On Linux nothing stops another program from writing a file
// while we read it, so a file is offered for import only once it looks complete: a regular file
// whose size and modification time are the same as at the previous scan and at least
// kSettledFileAge old. A writer that renames a finished file into the folder therefore sees it
// taken at the second scan that finds it. Anything that is not a regular file (folders, links,
// pipes) is left alone.
class DropFolder {
public:
    using Clock = std::function<std::filesystem::file_time_type()>;

    // now tells the time that modification times are compared with; the file system's clock
    // unless a test gives its own.
    explicit DropFolder(Clock now = {}, std::chrono::milliseconds settledAge = kSettledFileAge);

    // The complete files of the folder, by name, leaving out those held back. A folder that
    // cannot be listed has none.
    std::vector<std::filesystem::path> CompleteFiles(const std::filesystem::path& folder);

    // The file stays in the folder although it was read (it could not be deleted): it is not
    // offered again while it stays as it is, so its pages are not added twice.
    void HoldBack(const std::filesystem::path& file);

    // True the first time a file's failure is to be reported; false again until the file has
    // left the folder or changed.
    bool FirstReport(const std::filesystem::path& file);

private:
    struct Seen {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        bool heldBack = false;
        bool reported = false;
    };

    bool Settled(const Seen& now, const Seen* before) const;

    Clock m_now;
    std::chrono::milliseconds m_settledAge;
    std::map<std::string, Seen> m_seen; // by full path, as at the last scan
};

} // namespace vantrel
