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

// The claim folder named from the queue saved at queuePath, its links resolved: the same name
// for the same queue at every start, and another for every other queue. A queue's lock keeps
// the name it was first given (QueueStore::Lock).
std::string ClaimFolderFor(const std::string& queuePath);

// Load's failure when the saved queue was damaged or too large and is kept aside: the queue
// starts empty. Any other failure leaves the queue unused.
inline constexpr int kQueueKeptAside = -2;

// What became of the saves, for the owner to tell.
struct StoreEvent {
    enum class Kind {
        SaveFailed,  // a save failed (each failure told once until a save succeeds)
        SavedAgain,  // a save succeeded after failures
        RemoveFailed // a released claimed file could not be removed
    };
    Kind kind;
    std::string text;
};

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
// Every file is this user's own (FileOwner::ThisUser): the queue, its lock and what a damaged
// queue is kept as. A save that fails is tried again every kSaveRetry until one gets through, or
// a newer snapshot takes its place.
//
// Threads. The owner (the user-interface thread) calls Lock, Load, Save, TakeReleased and
// TakeEvents. A writer thread writes the newest snapshot handed over (older ones it had no time
// for are skipped), then removes the claimed files released with it. WaitWritten and Failing may
// be called from any thread.
class QueueStore {
public:
    explicit QueueStore(std::string path);
    // Writes the last snapshot handed over, then ends the writer.
    ~QueueStore();
    QueueStore(const QueueStore&) = delete;
    QueueStore& operator=(const QueueStore&) = delete;

    static constexpr std::chrono::milliseconds kSaveRetry{500};

    enum class Written {
        Saved,
        Failed,
        Stopped
    };

    const std::string& Path() const { return m_path; }
    // The queue's own subfolder of the data folder, known once Lock succeeded: the same for the
    // same queue file at every start and through every path that leads to it, so that a restart
    // finds its claimed files and two queues never share one.
    const std::string& ClaimFolderName() const { return m_claimFolder; }

    // Takes the lock beside the queue (path + ".lock"), held until the store goes: a second
    // program on the same queue fails here, through whatever path it names the queue. The lock
    // file keeps the claim folder's name, which every program on the queue then takes from it.
    Result Lock();
    // Reads the saved queue: no file is an empty queue. A damaged file, or one too large to
    // read, is moved aside to its name + ".damaged" and reported with kQueueKeptAside; the queue
    // then starts empty. A queue that is not this user's regular file, or that cannot be read or
    // kept aside, fails otherwise and is left as it is.
    Result Load(SavedQueue& queue);

    // Hands the list to the writer and returns its number (1, 2, ...). The claimed files in
    // `release` are listed in the snapshot and removed once it is on the disk.
    uint64_t Save(std::vector<QueueEntry> entries, std::vector<ClaimedFile> release);
    // Waits until snapshot `generation` or a later one is on the disk (Saved), or the writer has
    // tried it, or a later one, and failed (Failed), or stop says so (Stopped); stop is asked
    // every few milliseconds.
    Written WaitWritten(uint64_t generation, const std::function<bool()>& stop);
    // The last save failed and none has got through since.
    bool Failing();
    // Waits until the last snapshot handed over has been tried.
    void Flush();
    // The released files removed since the last call.
    std::vector<ClaimedFile> TakeReleased();
    // What happened since the last call, in order.
    std::vector<StoreEvent> TakeEvents();

private:
    struct Snapshot {
        uint64_t generation = 0;
        std::vector<QueueEntry> entries;
        std::vector<ClaimedFile> release;
    };

    void WriterLoop();
    bool Write(Snapshot& snapshot);
    void Remove(const std::vector<ClaimedFile>& files);
    void Note(StoreEvent::Kind kind, std::string text);
    Result KeepAside(const std::string& file, const std::string& why);

    std::string m_path;
    std::string m_claimFolder;
    FileDescriptor m_lock{-1};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Snapshot> m_pending;
    uint64_t m_handedOver = 0;
    uint64_t m_tried = 0; // the last snapshot the writer tried
    uint64_t m_saved = 0; // the last snapshot on the disk
    bool m_ending = false;
    std::vector<ClaimedFile> m_released;
    std::vector<StoreEvent> m_events;
    std::vector<std::string> m_told; // the save failures told since the last save got through
    std::thread m_writer;
};

} // namespace vantrel
