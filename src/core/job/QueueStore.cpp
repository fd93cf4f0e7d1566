#include "job/QueueStore.h"

#include "base/Files.h"
#include "job/DropFolder.h"
#include "job/OwnFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kDamagedSuffix = ".damaged";
constexpr mode_t kLockFileMode = 0644;
// How often WaitWritten asks whether to stop waiting.
constexpr std::chrono::milliseconds kStopCheck{10};
constexpr size_t kClaimHexDigits = 16;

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

bool IsClaimFolderName(std::string_view name)
{
    if (!name.starts_with(kClaimFolderPrefix) || name.size() != kClaimFolderPrefix.size() + kClaimHexDigits)
        return false;
    name.remove_prefix(kClaimFolderPrefix.size());
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The name the lock file keeps, or `named` written into it when it keeps none yet. A name that
// cannot be written is still the one every program on this queue finds: it comes from the path.
std::string ClaimFolderKeptIn(int lock, const std::string& named)
{
    char kept[64] = {};
    const ssize_t got = ::pread(lock, kept, sizeof kept - 1, 0);
    std::string_view text(kept, got > 0 ? static_cast<size_t>(got) : 0);
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    if (IsClaimFolderName(text))
        return std::string(text);
    const std::string line = named + "\n";
    if (::ftruncate(lock, 0) == 0 && ::pwrite(lock, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size()))
        ::fsync(lock);
    return named;
}

} // namespace

std::string ClaimFolderFor(const std::string& queuePath)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(queuePath), error);
    const std::string key = error ? queuePath : real.string();
    char hex[kClaimHexDigits + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(PathHash(key)));
    return std::string(kClaimFolderPrefix) + hex;
}

QueueStore::QueueStore(std::string path) : m_path(std::move(path)), m_writer([this] { WriterLoop(); }) {}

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
    FileDescriptor lock(-1);
    if (Result opened = OpenOwnFile(lockPath, O_RDWR | O_CREAT, lock, nullptr, kLockFileMode); !opened.ok())
        return opened;
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
        return Result::Failure(errno == EWOULDBLOCK
                                           ? "the page queue " + m_path + " is in use by another program"
                                           : lockPath + ": " + ErrnoText(errno));
    m_claimFolder = ClaimFolderKeptIn(lock.Get(), ClaimFolderFor(m_path));
    m_lock = std::move(lock);
    return {};
}

// Only this user's regular file is read. One that is too large or damaged is set aside under
// its own name in its own folder, so the next save makes a new file beside it instead of
// replacing what was there; when it cannot be set aside it stays, and so the queue is not used.
Result QueueStore::Load(SavedQueue& queue)
{
    queue = {};
    OwnFile found;
    if (Result own = FindOwnFile(m_path, found); !own.ok())
        return own;
    if (!found.exists)
        return {};
    if (static_cast<uintmax_t>(found.info.st_size) > kMaxQueueFileBytes)
        return KeepAside(found.path, std::to_string(found.info.st_size) + " bytes, more than a page queue may hold");
    std::string bytes;
    if (Result read = ReadWholeFile(m_path, kMaxQueueFileBytes, bytes, FileOwner::ThisUser); !read.ok())
        return read.code == kFileMissing ? Result{} : read;
    if (bytes.empty())
        return {};
    const QueueReadResult result =
        ReadQueue(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), queue);
    return result.ok ? Result{} : KeepAside(found.path, result.error);
}

Result QueueStore::KeepAside(const std::string& file, const std::string& why)
{
    const std::string aside = file + std::string(kDamagedSuffix);
    if (std::rename(file.c_str(), aside.c_str()) != 0) {
        const int error = errno;
        return Result::Failure(m_path + ": " + why + "; it could not be kept aside as " + aside + " (" +
                               ErrnoText(error) + "), so it is left as it is and not used");
    }
    return Result::Failure(m_path + ": " + why + "; kept as " + aside + "; the queue starts empty", kQueueKeptAside);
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

QueueStore::Written QueueStore::WaitWritten(uint64_t generation, const std::function<bool()>& stop)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_saved >= generation)
            return Written::Saved;
        if (m_tried >= generation)
            return Written::Failed;
        if (stop())
            return Written::Stopped;
        m_changed.wait_for(lock, kStopCheck);
    }
}

bool QueueStore::Failing()
{
    std::lock_guard lock(m_mutex);
    return m_saved < m_tried;
}

void QueueStore::Flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_tried >= m_handedOver; });
}

std::vector<ClaimedFile> QueueStore::TakeReleased()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_released, {});
}

std::vector<StoreEvent> QueueStore::TakeEvents()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_events, {});
}

// A snapshot that failed is tried again after a pause unless a newer one comes first, so that
// the queue is saved by itself once the disk lets it.
void QueueStore::WriterLoop()
{
    std::unique_lock lock(m_mutex);
    std::optional<Snapshot> failed;
    for (;;) {
        const auto ready = [this] { return m_pending || m_ending; };
        if (failed)
            m_changed.wait_for(lock, kSaveRetry, ready);
        else
            m_changed.wait(lock, ready);
        if (!m_pending && (m_ending || !failed))
            return;
        Snapshot snapshot = m_pending ? std::move(*m_pending) : std::move(*failed);
        m_pending.reset();
        failed.reset();
        lock.unlock();
        const bool saved = Write(snapshot);
        lock.lock();
        m_tried = snapshot.generation;
        if (saved)
            m_saved = snapshot.generation;
        else
            failed = std::move(snapshot);
        m_changed.notify_all();
    }
}

// The released files stay listed in the snapshot just written, so removing them now loses
// nothing whenever the program stops; a snapshot that failed removes nothing.
bool QueueStore::Write(Snapshot& snapshot)
{
    const Result result = WriteFileSafely(m_path, WriteQueue(snapshot.entries, snapshot.release), FileOwner::ThisUser);
    if (!result.ok()) {
        Note(StoreEvent::Kind::SaveFailed, "the page queue was not saved: " + result.message);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_saved < m_tried)
            m_events.push_back({StoreEvent::Kind::SavedAgain, "the page queue " + m_path + " is saved again"});
        m_told.clear();
    }
    Remove(snapshot.release);
    return true;
}

void QueueStore::Remove(const std::vector<ClaimedFile>& files)
{
    std::vector<ClaimedFile> removed;
    for (const ClaimedFile& file : files) {
        std::string error;
        if (RemoveClaimed(file.dataDir, m_claimFolder, file.name, error))
            removed.push_back(file);
        else
            Note(StoreEvent::Kind::RemoveFailed, "a claimed file was not removed: " + error);
    }
    std::lock_guard lock(m_mutex);
    m_released.insert(m_released.end(), removed.begin(), removed.end());
}

// The same failure again and again (a full disk, a data folder gone for good) is told once until
// a save gets through.
void QueueStore::Note(StoreEvent::Kind kind, std::string text)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_told.begin(), m_told.end(), text) != m_told.end())
        return;
    m_told.push_back(text);
    m_events.push_back({kind, std::move(text)});
}

} // namespace vantrel
