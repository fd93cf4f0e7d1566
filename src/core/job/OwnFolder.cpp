/*
 * Opens or makes a folder and hands out its descriptor once the kind and owner of what was opened
 * have been checked. MakeOwnFolder ends in OpenOwnFolder, so a folder that was already there
 * passes the same checks as a new one. Each failure gives a negative descriptor and fills error;
 * success leaves error as it was.
 */
#include "job/OwnFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vantrel {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

} // namespace

std::string WithoutTrailingSlash(std::string path)
{
    // The size test keeps the root: "/data//" becomes "/data", but "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// O_DIRECTORY and O_NOFOLLOW together fail on a symlink, whatever it points at: ELOOP on Linux,
// ENOTDIR when the link's target is not a folder.
FileDescriptor OpenOwnFolder(int dirFd, const std::string& path, uid_t owner, std::string& error)
{
    FileDescriptor folder(::openat(dirFd, path.c_str(), kFolderFlags));
    if (folder.Get() < 0) {
        // errno is copied at once, because building the message below may change it.
        const int code = errno;
        error = code == ELOOP || code == ENOTDIR ? path + " is not a folder (a symlink or a file)"
                                                 : path + ": " + ErrnoText(code);
        return folder;
    }
    struct stat info {};
    // The descriptor is examined, not the path, so the answer is about the very folder that was
    // opened even if the name has since been given to another.
    if (fstat(folder.Get(), &info) != 0) {
        error = path + ": " + ErrnoText(errno);
        return FileDescriptor(-1);
    }
    if (!S_ISDIR(info.st_mode)) {
        error = path + " is not a folder";
        return FileDescriptor(-1);
    }
    if (info.st_uid != owner) {
        error = path + " belongs to user " + std::to_string(info.st_uid) + ", not to user " + std::to_string(owner);
        return FileDescriptor(-1);
    }
    return folder;
}

FileDescriptor MakeOwnFolder(int dirFd, const std::string& name, mode_t mode, uid_t owner, std::string& error)
{
    // EEXIST is no failure here: the open below decides whether what exists will do. The mode
    // applies just to a folder made now, less the bits of the umask.
    if (::mkdirat(dirFd, name.c_str(), mode) != 0 && errno != EEXIST) {
        error = name + ": " + ErrnoText(errno);
        return FileDescriptor(-1);
    }
    return OpenOwnFolder(dirFd, name, owner, error);
}

} // namespace vantrel
