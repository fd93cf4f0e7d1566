#pragma once

#include "base/Result.h"
#include "room/RoomDatabase.h"
#include "room/RoomStation.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Keeps a station's lease while its machine works: a thread of its own, on a connection of its
// own, renews the claim it is given (with the newest stop point) and the station's last contact
// kRenewalsPerLease times per lease, so neither a busy job thread nor a server that answers slowly
// can cost the station its page, and the heartbeat costs the cutting nothing.
//
// The owner (the station's thread) says which claim is held and hands over progress, or lets the
// thread ask for it (HeartbeatOptions::stopPoint); the thread reports a lost lease and failures
// through the callbacks, on its own thread. A server that cannot
// be reached is tried again at every beat.
namespace vantrel {

struct HeartbeatOptions {
    std::string conninfo;
    // The claim held was found no longer the station's.
    std::function<void(int64_t pageId)> leaseLost{};
    // A beat failed (the server is away, the station was replaced); told each time.
    std::function<void(const Result&)> failed{};
    // A beat renewed the station's last contact (and its claim, when it holds one).
    std::function<void()> beat{};
    // Asked before each beat that renews a claim, on the heartbeat's thread: the newest point the
    // page certainly reached, when the owner knows one. Its answer replaces what Progress gave.
    std::function<std::optional<RoomStopPoint>()> stopPoint{};
};

class RoomHeartbeat {
public:
    // Beats for `joined` (a joined station), every lease / kRenewalsPerLease.
    RoomHeartbeat(const RoomStation& joined, HeartbeatOptions options);
    // Ends the thread, after the beat in hand (a server that does not answer holds it for the
    // connection's or the statement's time limit at most); the lease is not renewed any more.
    ~RoomHeartbeat();
    RoomHeartbeat(const RoomHeartbeat&) = delete;
    RoomHeartbeat& operator=(const RoomHeartbeat&) = delete;

    // From now on the beats renew this claim, with no stop point until one is given.
    void Hold(const RoomClaim& claim);
    // The newest point the page certainly reached, for the next beat.
    void Progress(const RoomStopPoint& stop);
    // No page is held any more.
    void Drop();

    // The beats made that renewed a claim, for whoever waits for one.
    uint64_t Renewals() const { return m_renewals; }

private:
    struct Held {
        int64_t pageId = 0;
        int64_t claimId = 0;
    };

    void Run();
    void Beat(const std::optional<Held>& held, const std::optional<RoomStopPoint>& stop);

    HeartbeatOptions m_options;
    RoomDatabase m_db;       // the thread's only
    RoomStation m_station;   // on m_db; the thread's only
    std::chrono::milliseconds m_every;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Held> m_held;
    std::optional<RoomStopPoint> m_stop;
    bool m_stopping = false;
    std::atomic<uint64_t> m_renewals{0};
    std::thread m_thread;
};

} // namespace vantrel
