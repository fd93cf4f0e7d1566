/*
 * Feeds the page queue from the room: the queue's calls change what is held and post tasks, and
 * one worker runs those tasks in order against the database. A page is claimed by the worker into
 * m_ready, moves to m_held at a later Next, and leaves through EndHeld, whose task tells the room.
 * m_mutex guards the task line, m_ready and the flags that go with them. m_held belongs to the
 * calling thread, and m_station, m_kept and m_passOver to the worker, so a task carries its own
 * copy of the claim. Rows are posted before the end they belong to, and that order must stay.
 */
#include "room/RoomFeed.h"

#include "job/QueueFile.h"
#include "link/LinkState.h"
#include "model/Geometry.h"
#include "record/JsonWriter.h"
#include "record/PageEndRecord.h"
#include "record/PathLengths.h"
#include "record/ProductionRecord.h"
#include "record/Recorder.h"
#include "room/RoomRecord.h"
#include "settings/SetDisp.h"

#include <chrono>
#include <cstdio>

namespace vantrel {

namespace {

constexpr std::string_view kInterruptedBeforeChinese = "该页在另一次加工中被中断, 可能已部分切割";
constexpr std::string_view kInterruptedBeforeEnglish = "This page was interrupted while it was worked before: it "
                                                       "may be cut in part";
constexpr int kCarriedDecimals = 1; // plotter units
// A double, so that the tenth survives: 625 permille becomes 62.5 percent.
constexpr double kPermillePerPercent = 10.0;
constexpr std::string_view kDamagedGeometry = "the room's geometry of this page cannot be read";
constexpr std::string_view kStationStoppedChinese = "工位在加工该页时停止, 可能已部分切割";
constexpr std::string_view kStationStoppedEnglish = "The station stopped while this page was worked: it may be cut "
                                                    "in part";

// Wall-clock rather than steady time, because start times are compared across runs of the program
// in HandOverSinceNewest.
int64_t UnixMsNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// A stop on move 12 at (300, 40) gives lastRecord 12 and a text that begins
// {"move":12,"at":[300,40]. The move stands in both places.
RoomStopPoint RoomStopOf(const StopPoint& stop)
{
    // Sixteen hex digits for 64 bits, and the closing zero.
    char digest[17];
    // Padded to full width, so 0xab ends in ab after fourteen zeros. It is written as a string
    // because JSON readers that hold numbers as doubles are exact only up to 2^53.
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(stop.digest));
    JsonWriter json;
    json.Raw("{\"move\":");
    json.Int(stop.place.move);
    json.Raw(",\"at\":[");
    json.Int(stop.place.at.x);
    json.Raw(",");
    json.Int(stop.place.at.y);
    json.Raw("],\"points\":");
    json.Int(stop.points);
    json.Raw(",\"digest\":");
    json.PlainString(digest);
    json.Raw(",\"start\":[");
    json.Int(stop.start.x);
    json.Raw(",");
    json.Int(stop.start.y);
    json.Raw("],\"startedMs\":");
    json.Int(stop.startedMs);
    json.Raw(",\"continuesMs\":");
    json.Int(stop.continuesMs);
    json.Raw(",\"permille\":");
    json.Int(stop.permille);
    json.Raw(",\"carried\":[");
    for (size_t tool = 0; tool < stop.carried.size(); ++tool) {
        json.Raw(tool == 0 ? "" : ",");
        json.Fixed(stop.carried[tool], kCarriedDecimals);
    }
    json.Raw("]}");
    return {.lastRecord = stop.place.move, .head = std::nullopt, .more = std::string(json.Text())};
}

// The worker starts inside the initializer list and uses the mutex, the task line and the flags at
// once. m_worker is therefore declared last in the class; a member declared after it would not yet
// exist when Run begins.
RoomFeed::RoomFeed(const LinkState& state, const CSetDisp& display, RoomFeedOptions options)
    : m_state(state), m_display(display), m_options(std::move(options)), m_worker([this] { Run(); })
{
}

// The page held goes back first, then the station leaves; anything the room does not take now is
// given up at once, so that a room away holds the end for one try only.
RoomFeed::~RoomFeed()
{
    std::optional<Fed> ready;
    {
        std::lock_guard lock(m_mutex);
        ready = std::move(m_ready);
        m_ready.reset();
    }
    if (ready) {
        const RoomClaim claim = ready->claim;
        Post([this, claim] { return EndInRoom(claim, End::Released, {}, std::nullopt); });
    }
    // A page already started may be partly cut, so it goes back as interrupted, with a row of its
    // own, even when no stop point is known. One not started is simply released.
    if (m_held && m_cutting) {
        const std::optional<StopPoint> stop = m_options.stopPoint ? m_options.stopPoint() : std::nullopt;
        Keep(StoppedRow(stop));
        EndHeld(End::Interrupted, StoppedText(), stop ? std::optional(RoomStopOf(*stop)) : std::nullopt);
    } else if (m_held) {
        EndHeld(End::Released, {}, std::nullopt);
    }
    // Posted after the ends above, so the station leaves once they have been tried. The heartbeat
    // goes first because it works on *m_station.
    Post([this] {
        m_heartbeat.reset();
        if (m_station)
            Tell(m_station->Leave());
        return true;
    });
    {
        // Set after the last post: Run returns only when it is ending and the line is empty, so
        // the tasks above still get their turn.
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void RoomFeed::Post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

// A task the room did not take waits at the head of the line, so that what follows it (a page's
// end after its row, a claim after an end) keeps its order. Once the feed is ending, a task is
// tried once, and after the first the room did not take the rest are given up.
void RoomFeed::Run()
{
    std::unique_lock lock(m_mutex);
    bool givenUp = false;
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
        // The wait ends with an empty line only when the feed is ending.
        if (m_tasks.empty())
            return;
        // A copy, because the task stays at the head of the line until it is done and may have to
        // run again.
        Task task = m_tasks.front();
        m_busy = true;
        // The lock is not held while the task talks to the room, so Post and Next do not wait for
        // the database.
        lock.unlock();
        const bool done = givenUp || task();
        lock.lock();
        m_busy = false;
        // With three tasks left at the end and the first not taken, that one is popped and givenUp
        // is set; the other two are then popped without being run.
        if (done || m_ending) {
            givenUp = givenUp || (!done && m_ending);
            m_tasks.pop_front();
        } else {
            m_retrying = true;
            m_idle.notify_all();
            // A new post wakes this wait but does not end it, as the predicate looks at m_ending
            // alone; the end of the feed cuts the pause short.
            m_wake.wait_for(lock, m_options.retry, [this] { return m_ending; });
            m_retrying = false;
        }
        if (m_tasks.empty())
            m_idle.notify_all();
    }
}

void RoomFeed::Flush()
{
    std::unique_lock lock(m_mutex);
    // Without m_retrying, a room that stays away would hold the caller here until it came back.
    m_idle.wait(lock, [this] { return (m_tasks.empty() && !m_busy) || m_retrying; });
}

std::optional<COnePage> RoomFeed::Next(StartRequest request)
{
    // Ended reads this to decide whether to ask for the next page ahead of time.
    m_lastRequest = request;
    std::optional<Fed> ready;
    {
        std::lock_guard lock(m_mutex);
        ready = std::move(m_ready);
        // Moving out of an optional leaves it engaged; without the reset AskForPage would still
        // see a page waiting and ask for no other.
        m_ready.reset();
    }
    if (ready) {
        m_held = std::move(ready->claim);
        m_cutting = false;
        return std::move(ready->page);
    }
    // The answer comes later: this call returns nothing, and a following Next picks the page up
    // from m_ready.
    if (!m_held)
        AskForPage();
    return std::nullopt;
}

// One claim at a time, with the table of the machine as its parameters stand.
void RoomFeed::AskForPage()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_asking || m_ready)
            return;
        // Stays set until Claim has an answer, good or bad, so repeated calls of Next do not pile
        // up claims.
        m_asking = true;
    }
    const MachinePara para = m_state.MachineParaCopy.Get();
    // The product is made in 64 bits, so a large table length does not overflow before it is
    // brought into the range of Table.
    const Table table{SaturatingAdd(0, int64_t{para.tableLengthX} * kUnitsPerMm),
                      SaturatingAdd(0, int64_t{para.tableLengthY} * kUnitsPerMm)};
    Post([this, table] { return Claim(table); });
}

void RoomFeed::Started(const COnePage&)
{
    if (!m_held)
        return;
    m_cutting = true;
    m_startedMs = UnixMsNow();
    // Copied, since m_held may be reset before the worker gets to the task.
    const RoomClaim claim = *m_held;
    Post([this, claim] {
        if (m_station)
            if (const Result status = m_station->StartCutting(claim); !status.ok())
                Tell(status);
        return true;
    });
}

// The row first, then the end. A transfer that broke (a negative code) stopped the page partway;
// the machine's own failure (its memory) ends it.
void RoomFeed::Ended(const PageEnd& end)
{
    // Everything below reads the claim, and EndHeld needs one.
    if (!m_held)
        return;
    PageRecord row = RecordOfPageEnd(end, m_options.link ? m_options.link() : std::string());
    row.source = m_held->source;
    Keep(std::move(row));
    const std::optional<RoomStopPoint> stop = end.stop ? std::optional(RoomStopOf(*end.stop)) : std::nullopt;
    const PageResult& result = end.result;
    switch (result.outcome) {
    case PageOutcome::Done:
        // The end is posted before the next claim, so the room hears that this page is done before
        // it is asked for another.
        EndHeld(End::Done, {}, std::nullopt);
        if (m_lastRequest == StartRequest::Automatic)
            AskForPage();
        return;
    case PageOutcome::Cancelled:
        EndHeld(End::Cancelled, result.text, std::nullopt);
        return;
    case PageOutcome::Failed:
        // Code -3 gives Interrupted and code 5 gives Failed; EndInRoom passes the stop point on
        // for Interrupted alone.
        EndHeld(result.code < 0 ? End::Interrupted : End::Failed, result.text, stop);
        return;
    case PageOutcome::Refused: {
        const int64_t page = m_held->pageId;
        // m_passOver is the worker's, so it is changed in a task. Posted ahead of the release, it
        // is in place before any later claim could be offered the same page.
        Post([this, page] {
            m_passOver.push_back(page);
            return true;
        });
        EndHeld(End::Released, {}, std::nullopt);
        return;
    }
    case PageOutcome::None:
    case PageOutcome::Working:
    case PageOutcome::Interrupted:
        break;
    }
    // An outcome that does not say how the page ended counts as interrupted.
    EndHeld(End::Interrupted, result.text, stop);
}

void RoomFeed::Removed()
{
    // No row is kept here, as no start was made.
    if (m_held)
        EndHeld(End::Released, {}, std::nullopt);
}

void RoomFeed::Record(const PageEnd& end)
{
    Keep(RecordOfPageEnd(end, m_options.link ? m_options.link() : std::string()));
}

std::string RoomFeed::StoppedText() const
{
    return std::string(m_display.IsEnglish() ? kStationStoppedEnglish : kStationStoppedChinese);
}

// The start the station stopped in, as the queue records a page it finds interrupted at its next
// start: what became of it is not known, so it failed.
PageRecord RoomFeed::StoppedRow(const std::optional<StopPoint>& stop) const
{
    // Needs m_held, so it must be called before EndHeld clears it.
    PageRecord row;
    row.file = m_held->fileName;
    row.fileHash = m_held->fileHash;
    row.pageIndex = m_held->pageIndex;
    row.pageName = m_held->pageName;
    row.copiesLeft = m_held->copiesLeft;
    row.startedMs = m_startedMs;
    row.endedMs = UnixMsNow();
    row.outcome = RecordOutcome::Failed;
    row.text = StoppedText();
    if (stop) {
        row.metres = MetresOf(stop->carried);
        row.stopRecord = stop->place.move;
        row.stopPercent = stop->permille / kPermillePerPercent;
    }
    row.link = m_options.link ? m_options.link() : std::string();
    row.source = m_held->source;
    return row;
}

void RoomFeed::Keep(PageRecord row)
{
    // The local record comes first: m_kept lives in memory, and rows lost with it are found again
    // through the local record at a later join.
    if (m_options.record)
        m_options.record->Record(row);
    Post([this, row = std::move(row)] {
        m_kept.push_back(row);
        HandOverKept();
        // True even when the hand-over failed: the row already waits in m_kept, and running this
        // task again would add it twice.
        return true;
    });
}

void RoomFeed::EndHeld(End end, std::string text, std::optional<RoomStopPoint> stop)
{
    const RoomClaim claim = *m_held;
    // Cleared at once, not when the room answers, so Next may ask for another page while the end
    // still waits in line.
    m_held.reset();
    m_cutting = false;
    Post([this, claim, end, text = std::move(text), stop = std::move(stop)] {
        return EndInRoom(claim, end, text, stop);
    });
}

// A claim the room did not answer is not tried again: the queue asks again at its next look.
bool RoomFeed::Claim(Table table)
{
    std::optional<Fed> fed;
    // Rows still kept must reach the room before a new page is claimed.
    if (EnsureJoined(table) && HandOverKept()) {
        std::optional<RoomClaim> claim;
        if (const Result status = m_station->Claim(claim, m_passOver); !status.ok()) {
            Tell(status);
        } else if (claim) {
            Heard();
            fed.emplace();
            // The page is read before the claim is moved, since PageOfClaim needs its geometry and
            // names.
            if (PageOfClaim(*claim, fed->page)) {
                fed->claim = std::move(*claim);
                // The lease is kept from here on, while the page still waits in m_ready.
                m_heartbeat->Hold(fed->claim);
            } else {
                Tell(m_station->Failed(*claim, kDamagedGeometry));
                fed.reset();
            }
        }
    }
    // Both change under one lock; if m_asking fell first, AskForPage could find neither flag nor
    // page and claim a second one.
    std::lock_guard lock(m_mutex);
    m_ready = std::move(fed);
    m_asking = false;
    return true;
}

// Nothing is held when the table changes: a claim is asked for only then.
bool RoomFeed::EnsureJoined(Table table)
{
    if (!m_db.IsOpen())
        if (const Result opened = m_db.Open(m_options.conninfo); !opened.ok() && !m_db.IsOpen()) {
            Tell(opened);
            return false;
        }
    if (m_station && m_joinedTable == table)
        return true;
    if (m_station) {
        // The heartbeat refers to *m_station and must be gone before the station is.
        m_heartbeat.reset();
        Tell(m_station->Leave());
        m_station.reset();
    }
    // Held locally until Join succeeds, so a refused join leaves m_station empty and the next
    // claim tries again.
    auto station = std::make_unique<RoomStation>(
        m_db, StationInfo{.name = m_options.station, .tableWidth = table.width, .tableHeight = table.height,
                          .tools = m_options.tools});
    if (const Result joined = station->Join(); !joined.ok()) {
        Tell(joined);
        return false;
    }
    Heard();
    m_station = std::move(station);
    m_joinedTable = table;
    m_heartbeat = std::make_unique<RoomHeartbeat>(
        *m_station,
        HeartbeatOptions{.conninfo = m_options.conninfo,
                         .leaseLost =
                             [this](int64_t page) {
                                 Tell(Result::Failure(m_db.Name() + ": the lease of page " + std::to_string(page) +
                                                      " ran out: the room hands it to another station"));
                             },
                         .failed = [this](const Result& status) { Tell(status); },
                         .beat = [this] { Heard(); },
                         .stopPoint = [this]() -> std::optional<RoomStopPoint> {
                             // A page held but not yet started has no stop point; m_cutting is
                             // atomic because this runs on the heartbeat's thread.
                             if (!m_cutting || !m_options.stopPoint)
                                 return std::nullopt;
                             const std::optional<StopPoint> stop = m_options.stopPoint();
                             return stop ? std::optional(RoomStopOf(*stop)) : std::nullopt;
                         }});
    HandOverSinceNewest();
    return true;
}

// The room's rows of one station reach it in the order they were made, so the rows the room
// lacks after a stop are those from its newest on.
void RoomFeed::HandOverSinceNewest()
{
    if (!m_options.record)
        return;
    RoomRecordFilter newest;
    newest.station = m_options.station;
    newest.record.newestFirst = true;
    newest.record.limit = 1;
    std::optional<int64_t> since;
    if (const Result read = QueryRoomRecord(m_db, newest,
                                            [&](const RoomRow& row) {
                                                since = row.page.startedMs;
                                                return false;
                                            });
        !read.ok()) {
        Tell(read);
        return;
    }
    ProductionRecord local;
    // Without a row of this station in the room there is no point to start from, and nothing is
    // handed over. If its newest row started at 5000, local rows of 4000, 5000 and 6000 give the
    // last two.
    if (!since || !local.Open(m_options.record->Path(), ProductionRecord::Mode::ReadOnly).ok())
        return;
    RecordFilter filter;
    filter.fromMs = since;
    std::vector<PageRecord> rows;
    if (const Result read = local.Query(filter,
                                        [&](const PageRecord& page) {
                                            rows.push_back(page);
                                            return true;
                                        });
        !read.ok())
        Tell(read);
    // In front, because they are to reach the room before the rows kept since.
    m_kept.insert(m_kept.begin(), rows.begin(), rows.end());
    HandOverKept();
}

bool RoomFeed::HandOverKept()
{
    if (m_kept.empty())
        return true;
    size_t added = 0;
    // On failure m_kept stays whole and is offered again in the same order.
    if (const Result status = HandOverRows(m_db, m_options.station, m_kept, added); !status.ok()) {
        Tell(status);
        return false;
    }
    Heard();
    m_kept.clear();
    if (m_options.recorded)
        m_options.recorded();
    return true;
}

// The room is told only once what the station kept has reached it. A claim no longer the
// station's, or an answer the room refuses, ends the matter: the heartbeat lets it go.
bool RoomFeed::EndInRoom(const RoomClaim& claim, End end, const std::string& text,
                         const std::optional<RoomStopPoint>& stop)
{
    if (!m_station)
        return true;
    // False leaves this end at the head of the line, so the rows are tried again before it.
    if (!HandOverKept())
        return false;
    Result status;
    switch (end) {
    case End::Done:
        status = m_station->Done(claim);
        break;
    case End::Failed:
        status = m_station->Failed(claim, text);
        break;
    case End::Cancelled:
        status = m_station->Cancelled(claim, text);
        break;
    case End::Interrupted:
        status = m_station->Interrupt(claim, stop);
        break;
    case End::Released:
        status = m_station->Release(claim);
        break;
    }
    // Only an unreachable room causes another try, and the heartbeat goes on holding the page
    // meanwhile.
    if (status.code == kRoomUnreachable) {
        Tell(status);
        return false;
    }
    if (status.ok())
        Heard();
    else
        Tell(status);
    if (m_heartbeat)
        m_heartbeat->Drop();
    return true;
}

bool RoomFeed::PageOfClaim(const RoomClaim& claim, COnePage& page) const
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(claim.geometry.data());
    // A page without curves counts as unreadable too, and Claim reports it to the room as failed.
    if (!ReadPageGeometry({bytes, claim.geometry.size()}, page).ok || page.m_Curves.empty())
        return false;
    page.m_strName = claim.pageName;
    page.m_nPageNo = claim.pageIndex;
    page.m_nCopies = claim.copiesLeft;
    page.m_source = {.path = {}, .hash = claim.fileHash, .dropName = claim.fileName};
    if (claim.interrupted)
        page.m_queue.mark = {PageOutcome::Interrupted, 0,
                             std::string(m_display.IsEnglish() ? kInterruptedBeforeEnglish
                                                               : kInterruptedBeforeChinese)};
    return true;
}

// A room away is told when it goes and when it is back; any other trouble each time it changes.
void RoomFeed::Tell(const Result& status)
{
    if (status.ok() || !m_options.notice)
        return;
    std::string text;
    {
        std::lock_guard lock(m_tellMutex);
        if (status.code == kRoomUnreachable) {
            if (m_away)
                return;
            m_away = true;
            text = status.message + "; the station goes on with the page it holds and keeps what it has to tell the "
                                    "room until it is back";
        } else {
            // Messages A, A, B, A give three notices. Heard clears m_told, so the same trouble is
            // told again after a success.
            if (status.message == m_told)
                return;
            text = status.message;
        }
        m_told = status.message;
    }
    // Called with m_tellMutex released, so a slow notice does not hold up the other thread.
    m_options.notice(text);
}

void RoomFeed::Heard()
{
    {
        std::lock_guard lock(m_tellMutex);
        // Any answer from the room clears the last trouble, but the operator is told only on the
        // change from away to back.
        m_told.clear();
        if (!m_away)
            return;
        m_away = false;
    }
    if (m_options.notice)
        m_options.notice(m_db.Name() + ": the room is reached again");
}

} // namespace vantrel
