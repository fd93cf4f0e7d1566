/*
 * Spools standard input into a private temporary file, in chunks and up to a fixed limit. Make
 * creates the folder, then the file, and notes each in a member as soon as it exists. The
 * destructor goes by those members, so it also clears up after a Make that failed half way.
 */
#include "StdinCopy.h"

#include "base/FileDescriptor.h"
#include "base/SystemError.h"
#include "formats/Drawing.h"
#include "hpgl/HpglFile.h"
#include "model/PageArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace vantrel {

namespace {

constexpr size_t kCopyChunk = 1 << 16;
// No format reads more than a page archive may hold: past that the copy stops, and the door then
// refuses what it got as too long.
constexpr size_t kMaxCopyBytes = kMaxArchiveBytes + 1;
static_assert(kMaxArchiveBytes >= kHpglMaxFileSize && kMaxArchiveBytes >= kMaxDxfFileBytes &&
              kMaxArchiveBytes >= kMaxDrawingFileBytes);

// write may take fewer bytes than asked, so the rest is offered again until nothing is left; a
// call interrupted by a signal is repeated.
bool WriteAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

StdinCopy::~StdinCopy()
{
    // The file goes first, because rmdir removes only an empty folder.
    if (!m_path.empty())
        unlink(m_path.c_str());
    if (!m_folder.empty())
        rmdir(m_folder.c_str());
}

Result StdinCopy::Make()
{
    // Standard input can be consumed only once, so a later call must not read again.
    if (!m_path.empty())
        return {};
    const char* tmp = std::getenv("TMPDIR");
    // A relative or empty TMPDIR gives way to /tmp. mkdtemp replaces the six X in place, so folder
    // then holds the real name.
    std::string folder = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vantrel-cli-XXXXXX";
    if (!mkdtemp(folder.data()))
        return Result::Failure("standard input: cannot make a folder for its copy in " + folder + ": " +
                               ErrnoText(errno));
    m_folder = folder;
    const std::string path = folder + "/stdin";
    const FileDescriptor out(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.Get() < 0)
        return Result::Failure("standard input: cannot make its copy " + path + ": " + ErrnoText(errno));
    m_path = path;
    std::vector<char> chunk(kCopyChunk);
    for (size_t copied = 0; copied < kMaxCopyBytes;) {
        // The smaller of the chunk and what is left of the limit is asked for, so the copy never
        // exceeds kMaxCopyBytes.
        const ssize_t n = read(STDIN_FILENO, chunk.data(), std::min(chunk.size(), kMaxCopyBytes - copied));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Result::Failure(std::string("standard input: ") + ErrnoText(errno));
        if (n == 0)
            return {};
        if (!WriteAll(out.Get(), chunk.data(), static_cast<size_t>(n)))
            return Result::Failure("standard input: cannot copy it to " + path + ": " + ErrnoText(errno));
        copied += static_cast<size_t>(n);
    }
    return {};
}

} // namespace vantrel
