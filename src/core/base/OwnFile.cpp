#include "base/FileDescriptor.h"
#include "base/Files.h"
#include "base/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// The longest chain of symbolic links followed, as the kernel's own limit.
constexpr int kMaxLinks = 40;
constexpr mode_t kOthersMayWrite = S_IWGRP | S_IWOTH;
constexpr uid_t kRoot = 0;

std::string FolderOf(const std::string& path)
{
    const std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string BelongsText(const std::string& path, uid_t owner)
{
    return path + " belongs to user " + std::to_string(owner) + ", not to this user (" + std::to_string(::geteuid()) +
        ")";
}

// Nobody but this user (and root) can change what a name in the folder stands for: the folder is
// this user's or root's, and others may not write in it, or only where the sticky bit keeps them
// to their own names.
bool FolderIsClosed(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != ::geteuid() && info.st_uid != kRoot)
        return false;
    return (info.st_mode & kOthersMayWrite) == 0 || (info.st_mode & S_ISVTX) != 0;
}

// A link is followed only when nobody else can have made it or made it point elsewhere.
Result CheckLink(const std::string& path, const std::string& link, const struct stat& info)
{
    if (info.st_uid != ::geteuid())
        return Result::Failure(path + ": the link " + link + " belongs to user " + std::to_string(info.st_uid) +
                                   "; a link another user made is not followed",
                               kFileRefused);
    if (!FolderIsClosed(FolderOf(link)))
        return Result::Failure(
            path + ": the link " + link + " is in a folder other users may change; it is not followed", kFileRefused);
    return {};
}

Result CheckFound(const std::string& path, const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return Result::Failure(path + ": not a regular file but " + std::string(FileKindText(info.st_mode)),
                               kFileRefused);
    if (info.st_uid != ::geteuid())
        return Result::Failure(BelongsText(path, info.st_uid), kFileRefused);
    return {};
}

} // namespace

Result FindOwnFile(const std::string& path, OwnFile& found)
{
    found = {path, false, {}};
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (::lstat(found.path.c_str(), &found.info) != 0) {
            const int error = errno;
            if (error == ENOENT)
                return {};
            return Result::Failure(path + ": cannot look at it: " + ErrnoText(error));
        }
        if (!S_ISLNK(found.info.st_mode)) {
            found.exists = true;
            return CheckFound(path, found.info);
        }
        if (Result trusted = CheckLink(path, found.path, found.info); !trusted.ok())
            return trusted;
        std::error_code error;
        const fs::path link = fs::read_symlink(found.path, error);
        if (error)
            return Result::Failure(path + ": cannot follow the link: " + error.message());
        found.path = link.is_absolute() ? link.string() : (fs::path(found.path).parent_path() / link).string();
    }
    return Result::Failure(path + ": cannot follow the link: " + ErrnoText(ELOOP), kFileRefused);
}

// The name found is opened without following a link and without waiting: whatever took its place
// since it was looked at is judged by the descriptor.
Result OpenOwnFile(const std::string& path, int flags, FileDescriptor& file, OwnFile* opened, mode_t newFileMode)
{
    OwnFile found;
    if (Result checked = FindOwnFile(path, found); !checked.ok())
        return checked;
    if (!found.exists && (flags & O_CREAT) == 0)
        return Result::Failure(path + ": cannot open it: " + ErrnoText(ENOENT), kFileMissing);
    FileDescriptor fd(::open(found.path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, newFileMode));
    if (fd.Get() < 0) {
        const int error = errno;
        return Result::Failure(path + ": cannot open it: " + ErrnoText(error),
                               error == ELOOP        ? kFileRefused
                                   : error == ENOENT ? kFileMissing
                                                     : kFailed);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return Result::Failure(path + ": cannot look at it: " + ErrnoText(errno));
    if (Result checked = CheckFound(path, info); !checked.ok())
        return checked;
    if (found.exists && (info.st_dev != found.info.st_dev || info.st_ino != found.info.st_ino))
        return Result::Failure(path + ": changed while it was opened", kFileRefused);
    // Reads and writes of a regular file wait for the disk as they always do.
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    if (opened)
        *opened = {found.path, true, info};
    file = std::move(fd);
    return {};
}

} // namespace vantrel
