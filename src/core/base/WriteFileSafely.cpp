#include "base/FileDescriptor.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/SystemError.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// The longest chain of symbolic links followed, as the kernel's own limit.
constexpr int kMaxLinks = 40;
// Room for the temporary file's suffix within the longest file name.
constexpr size_t kTempSuffixRoom = 40;
constexpr int kMaxTempAttempts = 100;
constexpr mode_t kNoWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kModeBits = 07777;

// Temporary files being written, for the signal handler to remove when SIGINT or SIGTERM ends the
// program. A slot is taken with a compare-and-swap and read by the handler only once its path is
// complete, so the handler needs no lock. More writes at once than slots go unguarded.
constexpr int kPendingSlots = 8;
enum SlotState : int { kSlotFree, kSlotFilling, kSlotHeld };
struct PendingSlot {
    std::atomic<int> state{kSlotFree};
    char path[PATH_MAX];
};
PendingSlot g_pending[kPendingSlots];

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM};
struct sigaction g_previous[std::size(kGuardedSignals)];

size_t SignalIndex(int sig)
{
    return sig == kGuardedSignals[0] ? 0 : 1;
}

// Only when the signal is about to end the program are the temporary files removed; a program
// that handles the signal itself goes on, and so do its writes.
extern "C" void RemovePendingThenPassOn(int sig, siginfo_t* info, void* context)
{
    const struct sigaction& previous = g_previous[SignalIndex(sig)];
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL) {
        if (previous.sa_handler != SIG_IGN)
            previous.sa_handler(sig);
        return;
    }
    const int savedErrno = errno;
    for (PendingSlot& slot : g_pending)
        if (slot.state.load(std::memory_order_acquire) == kSlotHeld)
            ::unlink(slot.path);
    ::signal(sig, SIG_DFL);
    ::raise(sig); // delivered, and the program ended, once this handler returns
    errno = savedErrno;
}

// Once per program, at the first write. A signal the program ignores stays ignored.
void GuardSignalsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < std::size(kGuardedSignals); ++i) {
            if (::sigaction(kGuardedSignals[i], nullptr, &g_previous[i]) != 0 ||
                (!(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN))
                continue;
            struct sigaction guard {};
            guard.sa_sigaction = RemovePendingThenPassOn;
            guard.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&guard.sa_mask);
            ::sigaction(kGuardedSignals[i], &guard, nullptr);
        }
    });
}

// A temporary file beside the target, removed unless it was renamed into place.
class TempFile {
public:
    TempFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) { Guard(); }
    ~TempFile()
    {
        if (!m_committed)
            ::unlink(m_path.c_str());
        if (m_slot)
            m_slot->state.store(kSlotFree, std::memory_order_release);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Fd() const { return m_fd.Get(); }
    const std::string& Path() const { return m_path; }
    void Committed() { m_committed = true; }

private:
    void Guard()
    {
        if (m_path.size() >= PATH_MAX)
            return;
        for (PendingSlot& slot : g_pending) {
            int expected = kSlotFree;
            if (slot.state.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire)) {
                std::memcpy(slot.path, m_path.c_str(), m_path.size() + 1);
                slot.state.store(kSlotHeld, std::memory_order_release);
                m_slot = &slot;
                return;
            }
        }
    }

    std::string m_path;
    FileDescriptor m_fd;
    PendingSlot* m_slot = nullptr;
    bool m_committed = false;
};

Result Failure(const std::string& path, const char* step, int error)
{
    return Result::Failure(path + ": cannot " + step + ": " + ErrnoText(error));
}

// Follows symbolic links from `path` to the name of the file they lead to, which may not exist
// yet; `info` then describes that file, and `exists` says whether it does.
Result FollowLinks(const std::string& path, std::string& target, struct stat& info, bool& exists)
{
    target = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (::lstat(target.c_str(), &info) != 0) {
            const int error = errno;
            exists = false;
            return error == ENOENT ? Result{} : Failure(path, "look at", error);
        }
        exists = true;
        if (!S_ISLNK(info.st_mode))
            return {};
        std::error_code error;
        const fs::path link = fs::read_symlink(target, error);
        if (error)
            return Failure(path, "follow the link", error.value());
        target = link.is_absolute() ? link.string() : (fs::path(target).parent_path() / link).string();
    }
    return Failure(path, "follow the link", ELOOP);
}

// Only a regular file that may be written is replaced. A file without any write bit is taken as
// marked read-only also for a user the system would let write it (root).
Result CheckReplaceable(const std::string& path, const std::string& target, const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return Result::Failure(path + ": " + FileKindText(info.st_mode) + ", not a regular file; only a regular file is written",
                               kFileRefused);
    if ((info.st_mode & kNoWriteBits) == 0)
        return Result::Failure(path + ": read-only; left as it is", kFileRefused);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        return Result::Failure(path + ": may not be written (" + ErrnoText(error) + "); left as it is", kFileRefused);
    }
    return {};
}

// "<folder>/.<name>.<pid>-<n>.tmp", made anew with O_EXCL: never a file or link already there. A
// new file is created with 0666 less the umask, as any file the program creates.
Result CreateTemp(const std::string& path, const std::string& target, std::unique_ptr<TempFile>& temp)
{
    static std::atomic<unsigned> counter{0};
    const fs::path where(target);
    const std::string name = where.filename().string().substr(0, NAME_MAX - kTempSuffixRoom);
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        const std::string tempName = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const std::string tempPath = (where.parent_path() / tempName).string();
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp = std::make_unique<TempFile>(tempPath, fd);
            return {};
        }
        if (errno != EEXIST)
            return Failure(path, "create a temporary file beside it", errno);
    }
    return Failure(path, "create a temporary file beside it", EEXIST);
}

// The old file's owner and group go over where the system allows it (always for root, the group
// for a member of it); the mode after them, since a change of owner clears the set-id bits.
Result KeepModeAndOwner(const TempFile& temp, const std::string& path, const struct stat& old)
{
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(temp.Fd(), old.st_uid, old.st_gid) != 0 &&
        ::fchown(temp.Fd(), static_cast<uid_t>(-1), old.st_gid) != 0)
        Log(LogLevel::Info, path + ": the new file belongs to this user; the old one's owner and group could not be kept");
    if (::fchmod(temp.Fd(), old.st_mode & kModeBits) != 0)
        return Failure(path, "give the new file the old one's mode", errno);
    return {};
}

Result WriteAll(const TempFile& temp, const std::string& path, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(temp.Fd(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure(path, "write", errno);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    if (::fsync(temp.Fd()) != 0)
        return Failure(path, "flush to the disk", errno);
    return {};
}

// Best effort: makes the rename itself survive a power cut. The new file is complete whether or
// not this succeeds.
void SyncFolderOf(const std::string& target)
{
    std::string folder = fs::path(target).parent_path().string();
    if (folder.empty())
        folder = ".";
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}

} // namespace

Result WriteFileSafely(const std::string& path, std::string_view bytes, FileOwner owner)
{
    GuardSignalsOnce();
    std::string target;
    struct stat old {};
    bool exists = false;
    if (owner == FileOwner::ThisUser) {
        OwnFile found;
        if (Result own = FindOwnFile(path, found); !own.ok())
            return own;
        target = found.path;
        old = found.info;
        exists = found.exists;
    } else if (Result followed = FollowLinks(path, target, old, exists); !followed.ok()) {
        return followed;
    }
    if (exists)
        if (Result checked = CheckReplaceable(path, target, old); !checked.ok())
            return checked;

    std::unique_ptr<TempFile> temp;
    if (Result created = CreateTemp(path, target, temp); !created.ok())
        return created;
    if (exists)
        if (Result kept = KeepModeAndOwner(*temp, path, old); !kept.ok())
            return kept;
    if (Result written = WriteAll(*temp, path, bytes); !written.ok())
        return written;
    if (::rename(temp->Path().c_str(), target.c_str()) != 0)
        return Failure(path, "put the new file in place", errno);
    temp->Committed();
    SyncFolderOf(target);
    return {};
}

} // namespace vantrel
