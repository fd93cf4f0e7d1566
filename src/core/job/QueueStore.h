#pragma once

#include "base/FileDescriptor.h"
#include "job/QueueFile.h"
#include "base/Result.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {

// The claim folder of the queue saved at queuePath: the same name for the same queue at every
// start, and another for every other queue.
std::string ClaimFolderFor(const std::string& queuePath);

// The saved page queue of one program (the window keeps it beside setting.ini, vantrel-cli watch
// where --queue says) and the drop-folder files it holds in its claim folder.
//
// After any stop, what the next start takes as the queue:
//   - the saved queue, for every page it lists: order, copies, marks and geometry. A page saved
//     as being worked comes back marked interrupted; it is the only page that can be cut twice,
//     since a page is saved as being worked before any byte of it goes to the machine;
//   - a claimed file that the saved queue lists but no page of it is left: its pages were carried
//     out or deleted, and the file is removed;
//   - a claimed file in the queue's claim folder that the saved queue does not list: its pages
//     never reached the saved queue, and it is read again as if it had just been dropped.
// So a claimed file is removed only after a saved queue that still lists it, with no page, is on
// the disk.
//
// Threads. The owner (the user-interface thread) calls Lock, Load, Save, TakeReleased and
// TakeError. A writer thread writes the newest snapshot handed over (older ones it had no time
// for are skipped), then removes the claimed files released with it. WaitWritten may be called
// from any thread.
class QueueStore {
public:
    explicit QueueStore(std::string path);
    // Writes the last snapshot handed over, then ends the writer.
    ~QueueStore();
    QueueStore(const QueueStore&) = delete;
    QueueStore& operator=(const QueueStore&) = delete;

    const std::string& Path() const { return m_path; }
    // The queue's own subfolder of the data folder, the same for the same queue file at every
    // start, so that a restart finds its claimed files and two queues never share one.
    const std::string& ClaimFolderName() const { return m_claimFolder; }

    // Takes the lock beside the queue (path + ".lock"), held until the store goes: a second
    // program on the same queue fails here.
    Result Lock();
    // Reads the saved queue: no file is an empty queue. A damaged file is moved aside to path +
    // ".damaged" and reported; the queue then starts empty.
    Result Load(SavedQueue& queue);

    // Hands the list to the writer and returns its number (1, 2, ...). The claimed files in
    // `release` are listed in the snapshot and removed once it is on the disk.
    uint64_t Save(std::vector<QueueEntry> entries, std::vector<ClaimedFile> release);
    // Waits until snapshot `generation` or a later one has been written (or failed), or stop
    // says so; stop is asked every few milliseconds. False when stopped first.
    bool WaitWritten(uint64_t generation, const std::function<bool()>& stop);
    // Waits until the last snapshot handed over has been written.
    void Flush();
    // The released files removed since the last call.
    std::vector<ClaimedFile> TakeReleased();
    // The last failure to save or to remove a claimed file, once.
    std::optional<std::string> TakeError();

private:
    struct Snapshot {
        uint64_t generation = 0;
        std::vector<QueueEntry> entries;
        std::vector<ClaimedFile> release;
    };

    void WriterLoop();
    void Write(Snapshot& snapshot);
    void Remove(const std::vector<ClaimedFile>& files);
    void NoteError(std::string error);

    std::string m_path;
    std::string m_claimFolder;
    FileDescriptor m_lock{-1};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Snapshot> m_pending;
    uint64_t m_handedOver = 0;
    uint64_t m_written = 0;
    bool m_ending = false;
    std::vector<ClaimedFile> m_released;
    std::optional<std::string> m_error;
    std::string m_lastError;
    std::thread m_writer;
};

} // namespace vantrel
