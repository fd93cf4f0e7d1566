#pragma once

#include "job/PageFeed.h"
#include "record/PageRecord.h"
#include "room/RoomDatabase.h"
#include "room/RoomHeartbeat.h"
#include "room/RoomStation.h"
#include "room/RoomTypes.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A station of the cutting room: the page queue's feed from the room (PageFeed), and the
// station's side of the room's record.
//
// Claims. The station joins the room under its name once its machine's parameters are known,
// with the machine's table (joining again when the table changes), and holds one page at a time.
// It asks for a page when the queue has nothing to start, which the runner asks only of a machine
// ready to start, and in automatic work again as soon as a page it cut is done, so that the next
// is in hand when the machine is ready for it. A page the station's own check refuses at its start
// (its start point, margin or knife offsets put it off the table) goes back to the room for the
// others and is passed over by this station from then on. While a page is held, a heartbeat keeps
// its lease, with where the page has certainly come. A page the room hands back interrupted is cut
// from its start, after its operator confirms at the machine; its stop point stays in the room.
//
// The ends of a page in the room: carried out, the copy is counted (the page is done after its
// last); cancelled on the machine, the page is cancelled; a memory error of the machine, failed;
// a transfer that broke, a machine that stopped otherwise, or the station stopping while it was
// worked, interrupted with its stop point (the next station's operator confirms before it is cut
// again); refused, or removed by the operator before its start, given back as it was.
//
// The record. Every start the station makes, of the room's pages and of its own list's, goes into
// its local production record through its Recorder (knife life and reminders stay the station's,
// as without a room) and into the room's record. A page's row goes to the room before the page's
// end, so that the intake's result file finds it. A row that cannot reach the room is kept and
// handed over before anything else goes there; at the next start the local record's rows from the
// newest the room has of this station on are handed over again, and the room keeps each once.
//
// A room that cannot be reached costs the cutting nothing: the station goes on with the page it
// holds, and what it has to tell the room waits, in order, until the room is back. It claims
// nothing meanwhile.
//
// Lifetime. The feed goes once the runner has stopped, before the queue whose stop point it reads;
// the queue (PageQueue::SetFeed) calls it no more by then.
//
// Threads. The PageFeed calls and Record are made on the user-interface thread and never wait for
// the room: a worker of the feed's own, on its own connection, does everything that reaches the
// room, in the order asked, trying again what the room did not take. `notice` and `recorded` are
// called on the worker's and the heartbeat's threads.
namespace vantrel {

class CSetDisp;
class LinkState;
class Recorder;

struct RoomFeedOptions {
    std::string conninfo;
    std::string station;        // the station's name in the room
    ToolMask tools = kAllTools; // the tools its head carries
    Recorder* record = nullptr; // the local production record; it outlives the feed
    std::function<std::string()> link{};     // the address of the machine's link, for each row
    // Where the page under way has certainly come (PageQueue::RunningStop); any thread.
    std::function<std::optional<StopPoint>()> stopPoint{};
    // What the operator should know about the room (it cannot be reached, it is back, the name is
    // taken, a lease ran out), each told once until it changes.
    std::function<void(const std::string&)> notice{};
    // A row reached the room's record.
    std::function<void()> recorded{};
    // How long a task the room did not take waits before it is tried again.
    std::chrono::milliseconds retry{1000};
};

// A stop point as the room keeps it: the move it reached as the last record, the rest (the place
// on that move, the point list's length and digest, the start point, when the start began and
// what it carried out) as JSON, for a resume.
RoomStopPoint RoomStopOf(const StopPoint& stop);

class RoomFeed final : public PageFeed {
public:
    RoomFeed(const LinkState& state, const CSetDisp& display, RoomFeedOptions options);
    // Gives back what the station holds (a page it started as interrupted, with its stop point)
    // and leaves the room. What the room does not take at the first try is left: its lease runs
    // out, and the rows are handed over at the next start.
    ~RoomFeed() override;
    RoomFeed(const RoomFeed&) = delete;
    RoomFeed& operator=(const RoomFeed&) = delete;

    std::optional<COnePage> Next(StartRequest request) override;
    void Started(const COnePage& page) override;
    void Ended(const PageEnd& end) override;
    void Removed() override;

    // A start of a page of the station's own list (PageQueueOptions::pageEnded): recorded locally
    // and in the room.
    void Record(const PageEnd& end);
    // Returns once everything asked before has been done, given up, or is waiting for the room.
    void Flush();

private:
    using Task = std::function<bool()>; // false: the room did not take it, try again
    struct Table {
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const Table&) const = default;
    };
    struct Fed {
        RoomClaim claim;
        COnePage page;
    };
    enum class End { Done, Failed, Cancelled, Interrupted, Released };

    void Post(Task task);
    void Run();
    void AskForPage();
    void Keep(PageRecord row);
    PageRecord StoppedRow(const std::optional<StopPoint>& stop) const;
    std::string StoppedText() const;
    void EndHeld(End end, std::string text, std::optional<RoomStopPoint> stop);

    // The worker's.
    bool Claim(Table table);
    bool EnsureJoined(Table table);
    void HandOverSinceNewest();
    bool HandOverKept();
    bool EndInRoom(const RoomClaim& claim, End end, const std::string& text, const std::optional<RoomStopPoint>& stop);
    bool PageOfClaim(const RoomClaim& claim, COnePage& page) const;
    void Tell(const Result& status);
    void Heard();

    const LinkState& m_state;
    const CSetDisp& m_display;
    RoomFeedOptions m_options;

    // The user-interface thread's.
    std::optional<RoomClaim> m_held;
    StartRequest m_lastRequest = StartRequest::Automatic;
    int64_t m_startedMs = 0; // when the held page was started, Unix ms
    std::atomic<bool> m_cutting{false}; // the held page was started; read by the heartbeat

    // The worker's.
    RoomDatabase m_db;
    std::unique_ptr<RoomStation> m_station;
    std::unique_ptr<RoomHeartbeat> m_heartbeat;
    Table m_joinedTable;
    std::vector<PageRecord> m_kept;     // rows the room has not taken yet, in order
    std::vector<int64_t> m_passOver;    // pages this station refused

    std::mutex m_tellMutex; // the worker's and the heartbeat's
    bool m_away = false;
    std::string m_told;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    std::optional<Fed> m_ready; // claimed, not yet taken by the queue
    bool m_asking = false;      // a claim is asked for and not answered
    bool m_busy = false;
    bool m_retrying = false;    // the task at the head waits to be tried again
    bool m_ending = false;
    std::thread m_worker;
};

} // namespace vantrel
