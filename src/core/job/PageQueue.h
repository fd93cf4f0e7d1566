#pragma once

#include "doc/VantrelDoc.h"
#include "job/DropImporter.h"
#include "job/FramePort.h"
#include "job/PageEnd.h"
#include "job/PageFeed.h"
#include "job/QueueStore.h"
#include "model/Page.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel {

class LinkState;
class CSetDisp;
class CSettings;

struct PageQueueOptions {
    // Where the queue is saved and the claim folder it owns; empty: the queue is not saved and the
    // data folder is not watched (vantrel-cli send).
    std::string queueFile{};
    DropFolder::Options dropFolder{};
    // Called on the user-interface thread at every end of a start: carried out, failed, cancelled,
    // interrupted (also a page found being worked when the queue is restored), or refused as too
    // large. The one place a page's result is known whole; PageEnd says what it holds.
    std::function<void(const PageEnd& end)> pageEnded{};
    // Called on the user-interface thread when no page of a dropped file is left in the queue: its
    // last page was cut, or the operator removed the pages that were left. Every end of its pages
    // has been told through pageEnded before. `source` is that of its pages; empty when they were
    // restored from a queue saved without it, or when the file was released before this run.
    std::function<void(const ClaimedFile& claim, const PageSource& source)> fileLeft{};
};

// What the runner sent of the page it worked, for the page's end.
struct PageRun {
    std::span<const PlotPoint> points;
    std::chrono::system_clock::time_point started;
    std::optional<double> estimatedSeconds;
    ToolLengths carried{};         // what the machine certainly carried out of the points
    std::optional<StopPoint> stop; // where the page stopped, when it ended unfinished (PageEnd)
    int64_t continuesMs = 0;       // the start this one resumed
};

// The page queue: the document's page list as the pages waiting to be cut. It numbers the pages,
// saves the list after every change (QueueStore) and restores it at the next start, takes the
// pages of files dropped into the data folder (DropImporter), checks every page against the table,
// and tells each end of a page and each dropped file that left (PageQueueOptions). With a feed, it
// takes a page from the feed whenever the list has none to start (PageFeed says how that page is
// held).
//
// Threads. The user-interface thread owns the queue, and every call but WaitSaved, KeepStop and
// RunningStop is made there. The drop folder's worker and the queue's writer hand their results back through the
// calls made on this thread; neither touches the list.
//
// Changes. The queue is the document's one listener (PageListListener): after every change of
// the operator's, which the document's own operations make, ListChanged saves the queue, makes the
// geometry of the pages that changed afresh, checks them and the new pages against the table and
// has the page list and the plot view shown again. No caller of the document has to remember any
// of it. The queue's own changes (restored, dropped, fed, counted, marked, an empty head page
// removed) go through the document's queue side, and the queue saves and shows them itself. The
// page being worked is the one the document keeps out of every command's reach (WorkedPageId).
//
// Starting. The runner asks for the page to start (NextPage), and reports what became of it:
// refused as it stands (Refuse), started (Started, then WaitSaved on the job thread before the
// first byte goes to the machine), not sent after all since that save failed (NotStarted), how
// far it has come (KeepStop, from the job thread) and ended (Ended). Nothing else of the queue is
// the runner's.
//
// Saving. A page goes to the machine only once a queue that marks it as being worked is on the
// disk. While the queue cannot be saved no page starts: automatic work waits, told why once (the
// frame's note), and goes on by itself once the store's next try gets through, which is told too;
// the operator's start is answered with the reason.
//
// Stop points. A page that ended unfinished after something of it was carried out for certain
// keeps where it stopped (PageQueueState::stop), saved with it; while a page runs, the saved queue
// is brought up to where it has come every few seconds, so that a killed program knows a point at
// most that far behind. Automatic work never resumes such a page by itself: it stops there and
// says so once. The operator's start cuts it from its start, or resumes it (Started with resume).
//
// Automatic work passes over the pages that wait for the operator, and goes on with the next page
// that can be cut: a page that cannot be cut (too large for the table from the start point, too
// many points) and a page that failed on the machine (its memory error) are kept where they are,
// marked, and each named once in a note that says why and what to do; the production record
// takes one row for each refusal of a page, not one for each time it is passed over. The
// operator's start takes the first page with copies left whatever it waits for, and checks it
// again.
class PageQueue : private PageListListener {
public:
    PageQueue(CVantrelDoc& doc, CSettings& settings, const CSetDisp& display, const LinkState& state, FramePort& frame,
              PageQueueOptions options = {});
    ~PageQueue() override;
    PageQueue(const PageQueue&) = delete;
    PageQueue& operator=(const PageQueue&) = delete;

    // Takes the queue's lock and appends the saved queue to the list, a page saved as being worked
    // marked interrupted. Fails, leaving the queue unsaved and the data folder unwatched, when
    // another program uses the same queue or the queue's files are not this user's own to use; a
    // damaged queue file is reported and set aside with the files it claimed, and the list starts
    // without it. Before the runner's poll thread starts.
    Result Restore();
    // The queue is saved: Restore took its lock.
    bool Saved() const { return m_queueReady; }
    // Where pages come from when the list has none to start (a station of a cutting room); none:
    // the list alone. Set before the runner's poll thread starts; the feed is called until the
    // runner has stopped, and may go then.
    void SetFeed(PageFeed* feed) { m_feed = feed; }
    // Returns once the queue as it stands is on the disk.
    void Flush();

    // The frame's handler of the poll thread's look at the data folder: what the drop folder's
    // worker finished joins the list, and it is asked to look again.
    void OnCheckDataDir();
    // Nothing asked of the drop folder's worker is waiting or in hand.
    bool DropFolderIdle() { return m_importer.Idle(); }

    // The list's index of the page being worked: started and not ended yet.
    std::optional<size_t> WorkedPage() const { return FindPage(m_workedId); }

    // What the runner asks of the queue.
    //
    // The page to start: the fed page when one is held, else the first with copies left (for
    // automatic work the first of those that does not wait for the operator), else what the feed
    // has in hand. None when there is no such page, when that page has no curves (it is removed),
    // while the queue cannot be saved, and when automatic work meets a page stopped part way. The
    // page stays valid until the list changes.
    const COnePage* NextPage(StartRequest request);
    // The checks against the table assume the start point read last.
    void StartPointRead(HeadPosition start) { m_lastStart = start; }
    // The page does not fit: it stays in the list, marked with its size against the table, and
    // automatic work passes over it from now on.
    void Refuse(const COnePage& page, const PageFit& fit, StartRequest request);
    // The page is marked as being worked, and the queue saved; the save's number for WaitSaved.
    // A page started from its start forgets where it stopped before; a resumed one keeps it until
    // it has come further.
    uint64_t Started(const COnePage& page, bool resume = false);
    // Any thread: waits until the save numbered `generation` is on the disk (at once Saved when
    // the queue is not saved), or failed, or stop said so first.
    QueueStore::Written WaitSaved(uint64_t generation, const std::function<bool()>& stop) const;
    // The page started was not sent, since the save that marked it failed: it is as it was.
    void NotStarted();
    // Job thread: the page being worked has come this far; the saved queue is brought up to it.
    void KeepStop(const StopPoint& stop);
    // Any thread: where the page being worked has come as last kept; none before anything of it
    // was carried out for certain.
    std::optional<StopPoint> RunningStop() const;
    // The page being worked ended: its end is told, and a copy counted when it was carried out.
    void Ended(const PageResult& result, const PageRun& run);
    bool Empty() const;

private:
    // PageListListener
    void ListChanged(const PageListChange& change) override;
    uint64_t WorkedPageId() const override { return m_workedId; }

    const COnePage* TakeFed(StartRequest request);
    bool IsFed(const COnePage& page) const { return m_fedId != 0 && page.m_queue.id == m_fedId; }
    void DropFed();
    // Why automatic work passes over the page: its mark, or none.
    static bool WaitsForOperator(const PageResult& mark);
    void TellPassedOver(size_t index);
    std::string Advice(uint64_t id, const PageResult& mark) const;
    void AskToResume(const COnePage& page);
    void KeepClaims(const std::vector<uint64_t>& added);
    void CountResult(size_t index, const PageResult& result, const PageRun& run);
    void EndPage(const COnePage& page, const PageResult& result, const PageRun* run);
    std::optional<size_t> FindPage(uint64_t id) const { return m_doc.IndexOf(id); }
    void Save();
    void HandOver();
    void TellStoreEvents();
    bool SaveBlocksStart(StartRequest request);
    void SetClaimsAside();
    std::optional<FitInputs> CurrentFitInputs();
    void CheckNewPages();
    void TakeDropResults();
    void AddImported(ImportedFile& file);
    void ApplyFit(size_t index, const PageFit& fit);

    CVantrelDoc& m_doc;
    CSettings& m_settings;
    const CSetDisp& m_display;
    const LinkState& m_state;
    FramePort& m_frame;
    std::function<void(const PageEnd&)> m_pageEnded;
    std::function<void(const ClaimedFile&, const PageSource&)> m_fileLeft;
    PageFeed* m_feed = nullptr;

    std::unique_ptr<QueueStore> m_store; // null when the queue is not saved
    bool m_queueReady = false;           // the store holds its lock
    uint64_t m_workedId = 0;                  // the page being worked, 0 for none
    PageResult m_markBeforeStart;             // its mark before it was started
    std::optional<StopPoint> m_stopBeforeStart; // and where it had stopped
    std::string m_saveError;                  // why the queue cannot be saved now
    uint64_t m_fedId = 0;                     // the page from the feed in the list, 0 for none
    std::set<uint64_t> m_fedGone;             // the fed pages that left the list, never to come back
    uint64_t m_stoppedAt = 0;                 // the page stopped part way automatic work met, told once
    // The mark each page waiting for the operator was last told with: told and recorded once.
    std::unordered_map<uint64_t, PageResult> m_told;
    // The last check of each page that does not fit, for the advice that comes with it.
    std::unordered_map<uint64_t, PageFit> m_fits;
    std::map<ClaimedFile, PageSource> m_held; // the claimed files of the pages at the last save
    std::set<ClaimedFile> m_releasing;        // claimed files without pages, until removed
    std::unordered_map<uint64_t, std::shared_ptr<const std::string>> m_geometry; // by page id
    uint64_t m_savedGeneration = 0;
    // What the job thread's KeepStop saves with: the last list handed to the store, the place in
    // it of the page being worked, the claimed files released with it, and the stop it keeps.
    mutable std::mutex m_keptMutex;
    std::vector<QueueEntry> m_lastEntries;
    std::optional<size_t> m_workedEntry;
    std::vector<ClaimedFile> m_lastRelease;
    std::optional<StopPoint> m_runningStop;
    HeadPosition m_lastStart;             // the start point read last, at a start or with the parameters
    uint32_t m_setupSeen = 0;             // LinkState::SetupReads when m_lastStart was taken from it
    std::optional<FitInputs> m_fitInputs; // what the pages in m_checked were checked with
    std::set<uint64_t> m_checked;
    std::optional<std::set<std::string>> m_recover; // claimed names the saved queue lists
    DropImporter m_importer;
};

} // namespace vantrel
