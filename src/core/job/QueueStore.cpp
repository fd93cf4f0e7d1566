/*
 * Keeps the page queue on the disk through a writer thread that the constructor starts. Save
 * leaves a snapshot in m_pending; the writer takes it, writes the file without holding the mutex,
 * removes the released claimed files and then raises m_written, which WaitWritten and Flush watch.
 * The one mutex guards the pending snapshot, the counters, the released list and the errors, while
 * the path and the claim folder's name do not change after construction. Load and Save do not ask
 * whether Lock succeeded, so the caller must take the lock first.
 */
#include "job/QueueStore.h"

#include "base/Files.h"
#include "job/DropFolder.h"
#include "job/OwnFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>

namespace vantrel {

namespace {

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kDamagedSuffix = ".damaged";
constexpr mode_t kLockFileMode = 0644;
// How often WaitWritten asks whether to stop waiting.
constexpr std::chrono::milliseconds kStopCheck{10};

// FNV-1a: the same queue path gives the same claim folder at every start.
uint64_t PathHash(std::string_view text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // Through unsigned char, because plain char may be signed: byte 0xE9 would then flip the
        // upper bits of the hash too, and the folder name would depend on the platform.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

std::string ClaimFolderFor(const std::string& queuePath)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(queuePath, error);
    // Different spellings of one path, such as "a/../q" and "q", give the same folder. The work is
    // on the text alone, so symbolic links are not resolved.
    const std::string key = error ? queuePath : absolute.lexically_normal().string();
    // Sixteen hex digits, padded with zeros, and the terminating zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(PathHash(key)));
    return std::string(kClaimFolderPrefix) + hex;
}

namespace {

// The whole file; no file is an empty queue. A FIFO or anything else not a plain file is refused
// without waiting on it.
Result ReadQueueFile(const std::string& path, std::string& bytes)
{
    Result read = ReadWholeFile(path, kMaxQueueFileBytes, bytes);
    return read.code == kFileMissing ? Result{} : read;
}

// True when the file is gone, now or before.
bool RemoveClaimed(const ClaimedFile& file, const std::string& claimFolder, std::string& error)
{
    // Opens the data folder, then the claim folder inside it, and unlinks relative to that
    // descriptor, so a path changed in the meantime does not lead the removal elsewhere.
    const FileDescriptor data = OpenOwnFolder(AT_FDCWD, WithoutTrailingSlash(file.dataDir), geteuid(), error);
    if (data.Get() < 0)
        return false;
    const FileDescriptor claims = OpenOwnFolder(data.Get(), claimFolder, geteuid(), error);
    if (claims.Get() < 0)
        return false;
    if (::unlinkat(claims.Get(), file.name.c_str(), 0) == 0 || errno == ENOENT)
        return true;
    error = file.name + ": " + ErrnoText(errno);
    return false;
}

} // namespace

// m_writer is the last member, so the thread starts when the mutex, the condition and the counters
// already exist. Moving it up in the class would let WriterLoop use them too early.
QueueStore::QueueStore(std::string path)
    : m_path(std::move(path)), m_claimFolder(ClaimFolderFor(m_path)), m_writer([this] { WriterLoop(); })
{
}

QueueStore::~QueueStore()
{
    {
        // Set under the mutex, so that the writer cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_writer.join();
}

Result QueueStore::Lock()
{
    const std::string lockPath = m_path + std::string(kLockSuffix);
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_CLOEXEC keeps a started program from
    // inheriting the descriptor and with it the lock. What counts is the flock, not the file: one
    // left behind by an ended program keeps nobody out.
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLockFileMode));
    if (lock.Get() < 0)
        return Result::Failure(lockPath + ": " + ErrnoText(errno));
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
        return Result::Failure(errno == EWOULDBLOCK
                                           ? "the page queue " + m_path + " is in use by another program"
                                           : lockPath + ": " + ErrnoText(errno));
    m_lock = std::move(lock);
    return {};
}

Result QueueStore::Load(SavedQueue& queue)
{
    queue = {};
    std::string bytes;
    // A file that cannot be read stays where it is; only one that was read and found damaged is
    // moved aside.
    if (Result read = ReadQueueFile(m_path, bytes); !read.ok())
        return read;
    if (bytes.empty())
        return {};
    const QueueReadResult result =
        ReadQueue(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), queue);
    if (result.ok)
        return {};
    const std::string aside = m_path + std::string(kDamagedSuffix);
    // Moved so that the next save does not overwrite it. An earlier damaged file of that name is
    // replaced.
    const bool moved = std::rename(m_path.c_str(), aside.c_str()) == 0;
    return Result::Failure(m_path + ": " + result.error + (moved ? "; kept as " + aside : "") +
                                   "; the queue starts empty");
}

uint64_t QueueStore::Save(std::vector<QueueEntry> entries, std::vector<ClaimedFile> release)
{
    uint64_t generation = 0;
    std::optional<Snapshot> replaced; // freed outside the lock
    {
        std::lock_guard lock(m_mutex);
        generation = ++m_handedOver;
        // A snapshot the writer has not taken yet is dropped whole, its release list included. A
        // released file must therefore be passed in every Save until TakeReleased returns it.
        replaced = std::exchange(m_pending, Snapshot{generation, std::move(entries), std::move(release)});
    }
    m_changed.notify_all();
    return generation;
}

bool QueueStore::WaitWritten(uint64_t generation, const std::function<bool()>& stop)
{
    std::unique_lock lock(m_mutex);
    while (m_written < generation) {
        // Called with the mutex held, so stop must not call back into the store. Nothing signals a
        // change of its answer, hence the short timed wait.
        if (stop())
            return false;
        m_changed.wait_for(lock, kStopCheck);
    }
    return true;
}

void QueueStore::Flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_written >= m_handedOver; });
}

std::vector<ClaimedFile> QueueStore::TakeReleased()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_released, {});
}

std::optional<std::string> QueueStore::TakeError()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_error, std::nullopt);
}

void QueueStore::WriterLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_ending; });
        // A pending snapshot goes before the end: the thread leaves only when nothing is left to
        // write.
        if (!m_pending)
            return;
        Snapshot snapshot = std::move(*m_pending);
        m_pending.reset();
        // Save can go on during the slow disk work, and NoteError and Remove take this same mutex
        // themselves.
        lock.unlock();
        Write(snapshot);
        lock.lock();
        // Raised after a failed write too, so that nobody waits forever. If 3 and 4 were replaced
        // by 5, it goes straight to 5 and ends the waits for all three.
        m_written = snapshot.generation;
        m_changed.notify_all();
    }
}

// The released files stay listed in the snapshot just written, so removing them now loses
// nothing whenever the program stops; a snapshot that failed removes nothing.
void QueueStore::Write(Snapshot& snapshot)
{
    const Result result = WriteFileSafely(m_path, WriteQueue(snapshot.entries, snapshot.release));
    if (!result.ok()) {
        NoteError("the page queue was not saved: " + result.message);
        return;
    }
    Remove(snapshot.release);
}

void QueueStore::Remove(const std::vector<ClaimedFile>& files)
{
    std::vector<ClaimedFile> removed;
    for (const ClaimedFile& file : files) {
        std::string error;
        if (RemoveClaimed(file, m_claimFolder, error))
            removed.push_back(file);
        else
            NoteError("a claimed file was not removed: " + error);
    }
    // Locked only after the loop, since NoteError takes the same mutex.
    std::lock_guard lock(m_mutex);
    m_released.insert(m_released.end(), removed.begin(), removed.end());
}

// The same failure again and again (a data folder gone for good) is told once.
void QueueStore::NoteError(std::string error)
{
    std::lock_guard lock(m_mutex);
    // Compared with m_lastError, which TakeError does not clear, so a failure already fetched is
    // not told again while it repeats.
    if (error == m_lastError)
        return;
    m_lastError = error;
    m_error = std::move(error);
}

} // namespace vantrel
