#include "settings/FileIO.h"

#include "base/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr mode_t kNewFileMode = 0644;

// Called right after the failing call, with arguments that allocate nothing, so errno is intact.
Result SystemFailure(const char* step, const std::string& path)
{
    const int error = errno;
    return Result::Failure(std::string("cannot ") + step + " " + path + ": " + ErrnoText(error));
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Best effort: makes the rename itself survive a power cut. The new file is complete whether or
// not this succeeds, so a failure here is not reported.
void SyncFolderOf(const std::string& path)
{
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

Result ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    const std::string temp = path + std::string(kTempFileSuffix);
    ::unlink(temp.c_str()); // a leftover of an interrupted save
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        return SystemFailure("create", temp);

    Result result;
    if (!WriteAll(fd, bytes))
        result = SystemFailure("write", temp);
    else if (::fsync(fd) != 0)
        result = SystemFailure("flush", temp);
    if (::close(fd) != 0 && result.ok())
        result = SystemFailure("close", temp);
    if (result.ok() && ::rename(temp.c_str(), path.c_str()) != 0)
        result = SystemFailure("rename the new file over", path);

    if (!result.ok())
        ::unlink(temp.c_str());
    else
        SyncFolderOf(path);
    return result;
}

} // namespace vantrel
