/*
 * Works out the machine's state and head position from the times handed in; nothing here runs by
 * itself. Commands set up a boot, a jog or a path with its starting time, Advance derives the
 * present from them, and NextEvent says when to look again. Progress along a path is m_banked plus
 * the machine time since m_runningSince, and an empty m_runningSince means standing still. A page
 * goes from TakePage into m_held, is run by RunHeldPage and closed by PageRunEnded; copies for the
 * files wait in m_toWrite.
 */
#include "MachineModel.h"

#include "base/ByteOrder.h"
#include "link/Frames.h"
#include "link/MachineRules.h"
#include "model/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace vantrel::sim {

namespace {

// Longest stretch of real time the simulation schedules ahead in one step.
constexpr double kLongestWaitSeconds = 3600.0;

// The resize has to come first, because the two writes go through a bare pointer: x at offset 0, y
// at offset 4.
void PutPosition(std::vector<uint8_t>& out, HeadPosition p)
{
    out.resize(kPositionSize);
    PutLeI32(out.data(), p.x);
    PutLeI32(out.data() + 4, p.y);
}

} // namespace

void Log(const std::string& line)
{
    std::fprintf(stderr, "plottersim: %s\n", line.c_str());
}

// Needs count to be 0 or more and covered by data, which FrameProtocol::TakePage ensures by
// clamping it. Record k is read at k * kRecordSize, regardless of block bounds.
std::vector<WireRecord> TakenPage::Records() const
{
    std::vector<WireRecord> records;
    records.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        records.push_back(DecodeRecord(data.data() + static_cast<size_t>(k) * kRecordSize));
    return records;
}

// The block is kept whole for ReadPara to return, while only its first kParaSize bytes are decoded
// for use in motion.
MachineModel::MachineModel(const MachineConfig& config, const ParaBytes& para, FaultInjector& faults,
                           Clock::time_point now)
    : m_config(config), m_faults(faults), m_paraBytes(para),
      m_para(DecodeMachinePara(std::span(para).first<kParaSize>()))
{
    BeginBoot(now);
}

// At speed 10, half a second of real time is 5 machine seconds.
double MachineModel::MachineSeconds(Clock::duration d) const
{
    return std::chrono::duration<double>(d).count() * m_config.speed;
}

// The inverse of MachineSeconds, for planning waits: 10 machine seconds at speed 4 take 2.5 real
// ones. An overdue time becomes 0. A very long one is cut to kLongestWaitSeconds, which also keeps
// the cast in range; the thread then wakes early and plans again.
Clock::duration MachineModel::RealTime(double machineSeconds) const
{
    const double real = std::clamp(machineSeconds / m_config.speed, 0.0, kLongestWaitSeconds);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(real));
}

void MachineModel::BeginBoot(Clock::time_point now)
{
    m_booting = true;
    m_bootStart = now;
    SetState(mstate::Initialising);
}

bool MachineModel::Accepting() const
{
    return rules::AllowsStart(m_state);
}

void MachineModel::Advance(Clock::time_point now)
{
    if (m_booting) {
        // The boot is measured in machine time. With the default 3000 ms the state turns to
        // SeekingOrigin at 1.5 and to Ready at 3.0, when the head is put at the origin.
        const double t = MachineSeconds(now - m_bootStart);
        const double boot = std::chrono::duration<double>(m_config.bootTime).count();
        if (t >= boot) {
            m_booting = false;
            m_head = {};
            SetState(mstate::Ready);
        } else {
            SetState(t >= boot / 2 ? mstate::SeekingOrigin : mstate::Initialising);
        }
    }
    // Worked out from the jog's start on every call, so rounding does not add up however often
    // Advance runs.
    if (m_jogDx || m_jogDy)
        m_head = JogPosition(now);
    // A paused path has no m_runningSince, so the head stays where it is.
    if (m_motion == MotionKind::None || !m_runningSince)
        return;
    const double done = m_banked + MachineSeconds(now - *m_runningSince);
    if (done < m_path.Duration())
        m_head = m_path.At(done);
    else
        EndMotion(now);
}

void MachineModel::EndMotion(Clock::time_point now)
{
    m_head = m_path.End();
    const MotionKind kind = m_motion;
    // Must come before StopMotion, which clears the progress that PageRunEnded reads; the kind is
    // saved above for the same reason.
    if (kind == MotionKind::Page)
        PageRunEnded(now, true);
    StopMotion();
    // Tested first, so the restart fault is not consulted when the head has merely gone to the
    // origin.
    if (kind == MotionKind::Origin) {
        SetState(mstate::Ready);
    } else if (m_faults.RestartAfterPage()) {
        // The finished page was already copied to the queue if files are wanted, so dropping it
        // here loses no output.
        m_held.reset();
        BeginBoot(now);
    } else {
        SetState(mstate::Finished);
    }
}

// The earliest of the pending events, or nothing when none is planned. A jog has no event of its
// own: its position is worked out when someone asks.
std::optional<Clock::time_point> MachineModel::NextEvent() const
{
    std::optional<Clock::time_point> next;
    auto consider = [&next](Clock::time_point t) {
        if (!next || t < *next)
            next = t;
    };
    if (m_booting) {
        const double boot = std::chrono::duration<double>(m_config.bootTime).count();
        // The state tells which boot stage is next. With 3000 ms and speed 10 the wake-ups come
        // 0.15 s and 0.3 s after power-on.
        consider(m_bootStart + RealTime(m_state == mstate::Initialising ? boot / 2 : boot));
    }
    if (m_motion != MotionKind::None && m_runningSince)
        consider(*m_runningSince + RealTime(m_path.Duration() - m_banked));
    return next;
}

// Clears m_awaitingConfirm, so whoever wants the page to wait has to set it after this call.
void MachineModel::StartMotion(Path path, MotionKind kind, Clock::time_point now)
{
    StopJog(now);
    m_path = std::move(path);
    m_motion = kind;
    m_banked = 0.0;
    m_runningSince = now;
    m_awaitingConfirm = false;
}

// Does nothing unless a page is under way, so ForceState and Restart can call it in any case. It
// needs the progress and m_held intact, so it comes before StopMotion and before the page is
// dropped.
void MachineModel::PageRunEnded(Clock::time_point now, bool finished)
{
    if (m_motion != MotionKind::Page || !m_held)
        return;
    const double done = m_banked + (m_runningSince ? MachineSeconds(now - *m_runningSince) : 0.0);
    // Counts the records reached by now. With ends at 2, 5 and 9 and 5 seconds done, upper_bound
    // gives 2: a record reached exactly counts. A finished run takes them all without comparing
    // times.
    const auto reached = finished ? m_recordEnds.end() : std::upper_bound(m_recordEnds.begin(), m_recordEnds.end(), done);
    m_held->carriedOut = static_cast<int32_t>(reached - m_recordEnds.begin());
    m_held->stoppedAt = finished ? m_path.End() : m_path.At(done);
    if (!m_config.outDir.empty())
        m_toWrite.push_back(*m_held);
}

void MachineModel::StopMotion()
{
    m_motion = MotionKind::None;
    m_runningSince.reset();
    m_banked = 0.0;
    m_awaitingConfirm = false;
}

// The held page from its first record, then to the head's stop place.
void MachineModel::RunHeldPage(Clock::time_point now)
{
    const std::vector<WireRecord> records = m_held->Records();
    const PageMotion motion(records, m_held->start, m_head, m_para, m_config.motion);
    Path path = PathOf(motion, m_head);
    m_recordEnds.clear();
    double reached = 0.0;
    // A running sum: moves of 2, 3 and 4 seconds give ends at 2, 5 and 9. The order must stay
    // ascending for the search in PageRunEnded.
    for (size_t i = 0; i < records.size(); ++i)
        m_recordEnds.push_back(reached += motion.Move(i).Seconds());
    // Clears the result of an earlier run, so a repeated page does not show it while under way.
    m_held->carriedOut.reset();
    m_held->stoppedAt.reset();
    // Read before the path is moved away in the next statement.
    m_pageSeconds = path.Duration();
    StartMotion(std::move(path), MotionKind::Page, now);
    SetState(mstate::Working);
}

void MachineModel::StartJog(int dx, int dy, Clock::time_point now)
{
    if (!rules::AllowsJog(m_state))
        return;
    // Ends a jog already going on, so a change of direction starts from where the head is now.
    StopJog(now);
    m_jogDx = dx;
    m_jogDy = dy;
    m_jogFrom = m_head;
    m_jogSince = now;
}

void MachineModel::StopJog(Clock::time_point now)
{
    if (m_jogDx || m_jogDy)
        m_head = JogPosition(now);
    m_jogDx = 0;
    m_jogDy = 0;
}

// The head runs at travel speed and stops at the table's edges.
HeadPosition MachineModel::JogPosition(Clock::time_point now) const
{
    const MotionSpeeds speeds = SpeedsOf(m_para);
    const double mm = MachineSeconds(now - m_jogSince) * speeds.travel;
    auto along = [mm](int32_t from, int dir, double pulsesPerMm, uint16_t tableMm) {
        if (dir == 0)
            return from;
        const double limit = tableMm * pulsesPerMm;
        // From 1000 pulses, 30 mm towards 0 at 40 pulses per mm would be -200, which is held at 0.
        // The far limit is the table's size in pulses.
        return TruncToInt(std::clamp(from + dir * mm * pulsesPerMm, 0.0, limit));
    };
    return {along(m_jogFrom.x, m_jogDx, speeds.pulsesPerMmX, m_para.tableLengthX),
            along(m_jogFrom.y, m_jogDy, speeds.pulsesPerMmY, m_para.tableLengthY)};
}

// The result tells whether the code is known, not whether it had an effect: a command that the
// state forbids does nothing and still returns true.
bool MachineModel::Command(uint8_t code, Clock::time_point now)
{
    switch (code) {
    case cmd::JogStop: StopJog(now); break;
    case cmd::JogUp: StartJog(0, 1, now); break;
    case cmd::JogDown: StartJog(0, -1, now); break;
    case cmd::JogLeft: StartJog(-1, 0, now); break;
    case cmd::JogRight: StartJog(1, 0, now); break;
    case cmd::PumpOn: m_tools.pump = true; break;
    case cmd::PumpOff: m_tools.pump = false; break;
    case cmd::PenDown: m_tools.pen = true; break;
    case cmd::PenUp: m_tools.pen = false; break;
    case cmd::FullKnifeDown: m_tools.fullKnife = true; break;
    case cmd::FullKnifeUp: m_tools.fullKnife = false; break;
    case cmd::HalfKnifeDown: m_tools.halfKnife = true; break;
    case cmd::HalfKnifeUp: m_tools.halfKnife = false; break;
    case cmd::SetStartPoint:
        // Counts for pages taken from now on; a held page has its own copy of the start point.
        if (rules::AllowsHeadCommand(m_state))
            m_start = m_head;
        break;
    case cmd::GoOrigin: GoOrigin(now); break;
    case cmd::Pause: Pause(now); break;
    case cmd::Run: RunCommand(now); break;
    case cmd::Cancel: Cancel(now); break;
    case cmd::QueryState: break;
    default: return false;
    }
    return true;
}

// A path with a single move from the head to the origin, from standstill to standstill. EndMotion
// then sets the state to Ready.
void MachineModel::GoOrigin(Clock::time_point now)
{
    if (!Accepting())
        return;
    const MotionSpeeds speeds = SpeedsOf(m_para);
    Path path(m_head);
    path.Add({m_head, {}, kTagMove, 0.0, StopToStop(speeds.Millimetres(m_head, {}), speeds.travel, m_config.motion)});
    StartMotion(std::move(path), MotionKind::Origin, now);
    SetState(mstate::SeekingOrigin);
}

void MachineModel::Pause(Clock::time_point now)
{
    if (!rules::AllowsPause(m_state))
        return;
    // The stretch since the last start goes into the bank: 4 real seconds at speed 2 add 8. With
    // m_runningSince empty, NextEvent no longer plans an end.
    m_banked += MachineSeconds(now - *m_runningSince);
    m_runningSince.reset();
    SetState(mstate::Paused);
}

// Resumes a paused page, or runs the held page again from its start.
void MachineModel::RunCommand(Clock::time_point now)
{
    if (rules::AllowsResume(m_state)) {
        // m_banked is kept, so the path goes on where it stopped. Clearing the flag means Run also
        // does for a page that waits for the operator's confirmation.
        m_awaitingConfirm = false;
        m_runningSince = now;
        SetState(mstate::Working);
    } else if (rules::AllowsRepeat(m_state) && m_held) {
        RunHeldPage(now);
    }
}

// Cancelling a running page records how far it got and keeps it held. In a state that allows a
// repeat, the held page is dropped instead.
void MachineModel::Cancel(Clock::time_point now)
{
    if (rules::PageRunning(m_state)) {
        PageRunEnded(now, false);
        StopMotion();
        SetState(mstate::Stopped);
    } else if (rules::AllowsRepeat(m_state)) {
        m_held.reset();
        SetState(mstate::Ready);
    }
}

// Any code but the first two gives the start point; Dispatch calls this for the three read codes
// only.
std::vector<uint8_t> MachineModel::ReadData(uint8_t code) const
{
    std::vector<uint8_t> data;
    if (code == cmd::ReadPara)
        data.assign(m_paraBytes.begin(), m_paraBytes.end());
    else
        PutPosition(data, code == cmd::ReadHeadPos ? m_head : m_start);
    return data;
}

// The machine stores its parameters only while it is seeking the origin or ready.
void MachineModel::WriteParams(std::span<const uint8_t> payload)
{
    if (!rules::AllowsParaWrite(m_state))
        return;
    // The payload must not be longer than m_paraBytes, as the copy does not check; Dispatch lets
    // through only kParaWireSize bytes. If saving fails, the new values still hold in memory.
    std::copy(payload.begin(), payload.end(), m_paraBytes.begin());
    m_para = DecodeMachinePara(std::span(m_paraBytes).first<kParaSize>());
    std::string error;
    if (!m_config.paramsFile.empty() && !SaveParams(m_config.paramsFile, m_paraBytes, error))
        Log(error);
}

void MachineModel::TakePage(TakenPage page, Clock::time_point now)
{
    // Incremented first, so the first page is number 1.
    page.number = ++m_pagesTaken;
    page.start = m_start;
    m_held = std::move(page);
    // Queued here without a result and again by PageRunEnded with one, so the files of a page are
    // written twice.
    if (!m_config.outDir.empty())
        m_toWrite.push_back(*m_held);
    RunHeldPage(now);
    // The run is set up in full and then held at its start. No machine time has passed, so
    // m_banked is 0 and Confirm begins with the first record.
    if (m_held->startCode == cmd::StartWithConfirm && !m_config.autoConfirm) {
        m_runningSince.reset();
        m_awaitingConfirm = true;
        SetState(mstate::Paused);
    }
}

std::optional<TakenPage> MachineModel::NextPageToWrite()
{
    if (m_toWrite.empty())
        return std::nullopt;
    TakenPage page = std::move(m_toWrite.front());
    m_toWrite.pop_front();
    return page;
}

// An ordinary pause is not ended by this: the flag must be set as well as the state.
void MachineModel::Confirm(Clock::time_point now)
{
    if (m_awaitingConfirm && m_state == mstate::Paused) {
        m_awaitingConfirm = false;
        m_runningSince = now;
        SetState(mstate::Working);
    }
}

void MachineModel::ForceState(uint8_t state, Clock::time_point now)
{
    StopJog(now);
    PageRunEnded(now, false);
    StopMotion();
    // Otherwise the next Advance would overwrite the forced state with a boot stage.
    m_booting = false;
    SetState(state);
}

// The operator moved the head by hand while the machine stood still.
void MachineModel::PlaceHead(HeadPosition head)
{
    // A paused page counts as motion too. Its head position comes from the path, so one set by
    // hand would be lost on resuming.
    if (m_motion == MotionKind::None && !m_jogDx && !m_jogDy)
        m_head = head;
}

void MachineModel::Restart(Clock::time_point now)
{
    StopJog(now);
    // Goes before the reset, because it writes the result into m_held and queues the copy from
    // there.
    PageRunEnded(now, false);
    StopMotion();
    m_held.reset();
    BeginBoot(now);
}

// State and head are those of the last Advance, while the time done is worked out for now, so
// callers advance first. The values follow the field order of Status.
Status MachineModel::CurrentStatus(Clock::time_point now) const
{
    const double done = m_motion != MotionKind::Page ? 0.0
                        : m_banked + (m_runningSince ? MachineSeconds(now - *m_runningSince) : 0.0);
    return {m_state, m_head, m_start, m_tools, m_pagesTaken, m_awaitingConfirm, m_jogDx != 0 || m_jogDy != 0,
            m_pageSeconds, done, 0};
}

} // namespace vantrel::sim
