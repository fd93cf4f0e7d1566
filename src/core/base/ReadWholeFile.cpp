/*
 * Reads a regular file into a string or a byte vector through one template that both public
 * overloads share. The owner decides how the descriptor is obtained: OpenOwnFile for this user's
 * files, OpenAnyones for the rest. Either way the stat data comes from the opened descriptor, and
 * kind and size are checked on it before memory is reserved. Failures come back as a Result, with
 * the buffer emptied.
 */
#include "base/FileDescriptor.h"
#include "base/Files.h"
#include "base/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Takes the errno as a value, so building the message cannot change it. Only ENOENT gets a code of
// its own, which lets callers tell a missing file from other failures.
Result SystemFailure(const std::string& path, const char* step, int error)
{
    return Result::Failure(path + ": cannot " + step + ": " + ErrnoText(error),
                           error == ENOENT ? kFileMissing : kFailed);
}

Result CheckKindAndSize(const std::string& path, const struct stat& info, size_t maxBytes)
{
    if (!S_ISREG(info.st_mode))
        return Result::Failure(path + ": not a regular file but " + std::string(FileKindText(info.st_mode)),
                               kFileRefused);
    // The cap is inclusive: with maxBytes 10, a file of 10 bytes passes and one of 11 is refused.
    if (static_cast<uintmax_t>(info.st_size) > maxBytes)
        return Result::Failure(path + ": " + std::to_string(info.st_size) + " bytes, more than the " +
                                   std::to_string(maxBytes) + " such a file may hold",
                               kFileRefused);
    return {};
}

template <class Bytes>
Result ReadInto(int fd, const std::string& path, size_t size, Bytes& bytes)
{
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return Result::Failure(path + ": not enough memory to read its " + std::to_string(size) + " bytes");
    }
    size_t done = 0;
    // One read may return less than asked for. For size 10, reads of 4 and 6 finish the loop; if
    // the file has shrunk to 7, a read returns 0 and the loop stops with done at 7.
    while (done < size) {
        const ssize_t got = ::read(fd, bytes.data() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SystemFailure(path, "read", errno);
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    // Cuts off the zero bytes left by the first resize when the file ended early.
    bytes.resize(done);
    return {};
}

// The kind is checked before the file is opened, so that opening a device has no effect and a
// FIFO is never waited on, and again on the opened file, in case the name changed in between.
FileDescriptor OpenAnyones(const std::string& path, size_t maxBytes, struct stat& info, Result& result)
{
    // stat follows symbolic links, so a link is judged by the file it leads to.
    if (::stat(path.c_str(), &info) != 0) {
        result = SystemFailure(path, "open", errno);
        return FileDescriptor(-1);
    }
    if (result = CheckKindAndSize(path, info, maxBytes); !result.ok())
        return FileDescriptor(-1);
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    // fstat overwrites the earlier data, so the caller's second check sees the file really opened.
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0)
        result = SystemFailure(path, "open", errno);
    return file;
}

template <class Bytes>
Result ReadWhole(const std::string& path, size_t maxBytes, Bytes& bytes, FileOwner owner)
{
    bytes.clear();
    struct stat info {};
    Result opened;
    FileDescriptor file(-1);
    // OpenOwnFile knows no size cap, so for this branch the check below is the first to apply
    // maxBytes.
    if (owner == FileOwner::ThisUser) {
        OwnFile found;
        opened = OpenOwnFile(path, O_RDONLY, file, &found);
        info = found.info;
    } else {
        file = OpenAnyones(path, maxBytes, info, opened);
    }
    if (!opened.ok())
        return opened;
    Result result = CheckKindAndSize(path, info, maxBytes);
    if (result.ok())
        result = ReadInto(file.Get(), path, static_cast<size_t>(info.st_size), bytes);
    // A read that fails midway leaves a full-sized, partly filled buffer, which must not reach the
    // caller.
    if (!result.ok())
        bytes.clear();
    return result;
}

} // namespace

const char* FileKindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "something else";
}

Result ReadWholeFile(const std::string& path, size_t maxBytes, std::string& bytes, FileOwner owner)
{
    return ReadWhole(path, maxBytes, bytes, owner);
}

Result ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes, FileOwner owner)
{
    return ReadWhole(path, maxBytes, bytes, owner);
}

} // namespace vantrel
