/*
 * Runs the loop that renews a station's claim in the background. Hold, Progress and Drop just
 * change m_held and m_stop under m_mutex, so they return without talking to the server. Run copies
 * both after each interval and passes the copies to Beat, which opens the connection if needed,
 * reports contact or renews the claim, and tells the outcome through the callbacks.
 */
#include "room/RoomHeartbeat.h"

#include <algorithm>

namespace vantrel {

namespace {

// Keeps a very short or zero lease from turning Run's timed wait into a busy loop.
constexpr std::chrono::milliseconds kShortestBeat{10};

} // namespace

RoomHeartbeat::RoomHeartbeat(const RoomStation& joined, HeartbeatOptions options) :
    m_options(std::move(options)),
    m_station(m_db, joined),
    m_every(std::max(kShortestBeat, joined.Info().lease / kRenewalsPerLease))
{
    // Started last, since Run uses the mutex, the station and the interval at once.
    m_thread = std::thread([this] { Run(); });
}

RoomHeartbeat::~RoomHeartbeat()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void RoomHeartbeat::Hold(const RoomClaim& claim)
{
    std::lock_guard lock(m_mutex);
    m_held = Held{claim.pageId, claim.claimId};
    m_stop.reset();
}

void RoomHeartbeat::Progress(const RoomStopPoint& stop)
{
    std::lock_guard lock(m_mutex);
    m_stop = stop;
}

void RoomHeartbeat::Drop()
{
    std::lock_guard lock(m_mutex);
    m_held.reset();
    m_stop.reset();
}

void RoomHeartbeat::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, m_every, [this] { return m_stopping; })) {
        const std::optional<Held> held = m_held;
        std::optional<RoomStopPoint> stop = m_stop;
        // Beat locks m_mutex itself when a lease is lost, and a slow server must not block Hold,
        // Progress or Drop.
        lock.unlock();
        if (held && m_options.stopPoint)
            if (std::optional<RoomStopPoint> asked = m_options.stopPoint())
                stop = std::move(asked);
        Beat(held, stop);
        lock.lock();
    }
}

void RoomHeartbeat::Beat(const std::optional<Held>& held, const std::optional<RoomStopPoint>& stop)
{
    if (!m_db.IsOpen()) {
        if (Result opened = m_db.Open(m_options.conninfo); !opened.ok()) {
            if (m_options.failed)
                m_options.failed(opened);
            return;
        }
    }
    if (!held) {
        const Result seen = m_station.Heartbeat();
        if (!seen.ok() && m_options.failed)
            m_options.failed(seen);
        else if (seen.ok() && m_options.beat)
            m_options.beat();
        return;
    }
    RoomClaim claim;
    claim.pageId = held->pageId;
    claim.claimId = held->claimId;
    const Result renewed = m_station.Renew(claim, stop);
    if (renewed.ok()) {
        ++m_renewals;
        if (m_options.beat)
            m_options.beat();
        return;
    }
    if (renewed.code == kRoomLeaseLost) {
        {
            std::lock_guard lock(m_mutex);
            // The owner may have called Hold with a new claim during the renewal; that one must
            // stay.
            if (m_held && m_held->claimId == held->claimId)
                m_held.reset();
        }
        if (m_options.leaseLost)
            m_options.leaseLost(held->pageId);
    } else if (m_options.failed) {
        m_options.failed(renewed);
    }
}

} // namespace vantrel
