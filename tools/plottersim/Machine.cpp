/*
 * Simulates the plotter-cutter's side of the protocol: frames and data blocks go in, replies come
 * out, and boot, jogging and page runs follow the real clock times a speed factor. Nothing ticks;
 * Advance works out the state for a given moment, and a worker thread sleeps until the next timed
 * event or a notification. A page comes in as announced blocks that build up m_received, then a
 * header copies them into m_held and turns them into a timed path. The state is shared under
 * m_mutex, which the private methods working on it expect to be held once the thread runs.
 */
#include "Machine.h"

#include "PageOutput.h"
#include "base/ByteOrder.h"
#include "link/Frames.h"
#include "link/MachineRules.h"
#include "model/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace vantrel::sim {

namespace {

// The machine's memory holds the largest page the PC sends.
constexpr int kMachineBlocks = (kMaxPagePoints + kRecordsPerBlock - 1) / kRecordsPerBlock;
// The oldest frame goes when this is exceeded, so a long run does not keep growing.
constexpr size_t kFrameLogLimit = 4096;
// Longest stretch of real time the simulation schedules ahead in one step.
constexpr double kLongestWaitSeconds = 3600.0;
// The head moves without telling anyone, so waiting for a position looks again this often.
constexpr std::chrono::milliseconds kWaitStep{2};

const char* CommandName(uint8_t code)
{
    switch (code) {
    case cmd::JogStop: return "JogStop";
    case cmd::JogUp: return "JogUp";
    case cmd::JogDown: return "JogDown";
    case cmd::JogLeft: return "JogLeft";
    case cmd::JogRight: return "JogRight";
    case cmd::PumpOn: return "PumpOn";
    case cmd::PumpOff: return "PumpOff";
    case cmd::PenDown: return "PenDown";
    case cmd::PenUp: return "PenUp";
    case cmd::FullKnifeDown: return "FullKnifeDown";
    case cmd::FullKnifeUp: return "FullKnifeUp";
    case cmd::HalfKnifeDown: return "HalfKnifeDown";
    case cmd::HalfKnifeUp: return "HalfKnifeUp";
    case cmd::SetStartPoint: return "SetStartPoint";
    case cmd::GoOrigin: return "GoOrigin";
    case cmd::Pause: return "Pause";
    case cmd::Run: return "Run";
    case cmd::Cancel: return "Cancel";
    case cmd::QueryState: return "QueryState";
    case cmd::ReadPara: return "ReadPara";
    case cmd::ReadHeadPos: return "ReadHeadPos";
    case cmd::ReadStartPoint: return "ReadStartPoint";
    case cmd::WritePara: return "WritePara";
    case cmd::StartWithConfirm: return "StartWithConfirm";
    case cmd::StartNow: return "StartNow";
    case cmd::BlockIndex: return "BlockIndex";
    default: return "unknown";
    }
}

// Two digits and a space per byte, the last space removed: the bytes 2 and 31 give "02 1f", no
// bytes give an empty string.
std::string Hex(std::span<const uint8_t> bytes)
{
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x ", v);
        s += b;
    }
    if (!s.empty())
        s.pop_back();
    return s;
}

// These codes are answered with data instead of the status byte, which decides both how Dispatch
// replies and how Garble spoils the reply.
bool IsRead(uint8_t code)
{
    return code == cmd::ReadPara || code == cmd::ReadHeadPos || code == cmd::ReadStartPoint;
}

// Little-endian x in bytes 0 to 3 and y in bytes 4 to 7. The resize must come first, since the
// writes go to raw memory.
void PutPosition(std::vector<uint8_t>& out, HeadPosition p)
{
    out.resize(kPositionSize);
    PutLeI32(out.data(), p.x);
    PutLeI32(out.data() + 4, p.y);
}

} // namespace

// Reads count records without checking the size of data; TakePage limits count to the whole
// records received, and that makes this hold.
std::vector<WireRecord> TakenPage::Records() const
{
    std::vector<WireRecord> records;
    records.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        records.push_back(DecodeRecord(data.data() + static_cast<size_t>(k) * kRecordSize));
    return records;
}

std::unique_ptr<Machine> Machine::Start(const MachineConfig& config, std::string& error)
{
    ParaBytes para = EncodeMachinePara(DefaultMachinePara());
    if (!config.paramsFile.empty() && !LoadOrCreateParams(config.paramsFile, para, error))
        return nullptr;
    // Written as a negation so that NaN is rejected too; RealTime divides by this factor.
    if (!(config.speed > 0.0)) {
        error = "the speed factor must be above 0";
        return nullptr;
    }
    return std::unique_ptr<Machine>(new Machine(config, para));
}

Machine::Machine(const MachineConfig& config, const ParaBytes& para)
    : m_config(config), m_paraBytes(para), m_para(DecodeMachinePara(std::span(para).first<kParaSize>()))
{
    // No lock is needed yet, as the thread does not exist. It starts last because Run uses the
    // members and the boot start at once.
    BeginBoot(Clock::now());
    m_thread = std::thread([this] { Run(); });
}

// The flag is set under the lock so that the thread cannot test it and then sleep through the
// notification. The join keeps the members alive until Run has returned.
Machine::~Machine()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

// Wakes for every timed event (boot stages, the end of a motion) and whenever a frame changed
// something, so that a page ends on time even when nobody asks. It also writes the files of the
// pages taken, so that the machine answers the page header at once.
void Machine::Run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        Advance(Clock::now());
        // Wakes callers in WaitFor, since Advance may just have changed the state they wait for.
        m_changed.notify_all();
        // Tested before m_stop, so pages already taken are still written when the machine is being
        // destroyed.
        if (!m_toWrite.empty())
            WritePendingPage(lock);
        else if (m_stop)
            return;
        else if (const auto next = NextEvent())
            m_changed.wait_until(lock, *next);
        else
            m_changed.wait(lock);
    }
}

// Called with the lock held and returns with it held, but writes with it released so that frames
// are answered meanwhile. The page and the parameters are therefore taken out first, as
// WriteParams may replace m_para during the writing.
void Machine::WritePendingPage(std::unique_lock<std::mutex>& lock)
{
    const TakenPage page = std::move(m_toWrite.front());
    m_toWrite.pop_front();
    const MachinePara para = m_para;
    lock.unlock();
    std::string error;
    if (!WritePageFiles(m_config.outDir, page, para, error))
        Log(error);
    lock.lock();
}

// At speed 10, 2 real seconds are 20 machine seconds.
double Machine::MachineSeconds(Clock::duration d) const
{
    return std::chrono::duration<double>(d).count() * m_config.speed;
}

// The inverse of MachineSeconds: 20 machine seconds at speed 10 are 2 real ones. A negative
// remainder becomes 0, so an overdue event is due at once.
Clock::duration Machine::RealTime(double machineSeconds) const
{
    const double real = std::clamp(machineSeconds / m_config.speed, 0.0, kLongestWaitSeconds);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(real));
}

void Machine::BeginBoot(Clock::time_point now)
{
    m_booting = true;
    m_bootStart = now;
    SetState(mstate::Initialising);
}

void Machine::SetState(uint8_t state)
{
    m_state = state;
}

bool Machine::Accepting() const
{
    return rules::AllowsStart(m_state);
}

// Works from stored start times rather than from the previous call, so it makes no difference to
// the result of a motion how often it is called.
void Machine::Advance(Clock::time_point now)
{
    if (m_booting) {
        const double t = MachineSeconds(now - m_bootStart);
        const double boot = std::chrono::duration<double>(m_config.bootTime).count();
        // With the default 3000 ms at speed 1 the machine is Initialising for 1.5 s, SeekingOrigin
        // until 3 s, then Ready with the head at 0,0; at speed 10 the whole boot takes 0.3 s.
        if (t >= boot) {
            m_booting = false;
            m_head = {};
            SetState(mstate::Ready);
        } else {
            SetState(t >= boot / 2 ? mstate::SeekingOrigin : mstate::Initialising);
        }
    }
    if (m_jogDx || m_jogDy)
        m_head = JogPosition(now);
    // A motion without m_runningSince is paused or waiting for confirmation: it keeps its path,
    // but the head stays put.
    if (m_motion == MotionKind::None || !m_runningSince)
        return;
    // A page paused after 4 machine seconds and resumed 2 ago is 6 seconds into its path.
    const double done = m_banked + MachineSeconds(now - *m_runningSince);
    if (done < m_path.Duration()) {
        m_head = m_path.At(done);
        return;
    }
    m_head = m_path.End();
    // Kept aside because StopMotion clears m_motion.
    const MotionKind kind = m_motion;
    StopMotion();
    if (kind == MotionKind::Origin) {
        SetState(mstate::Ready);
    } else if (m_faults.restartAfterPage) {
        // Fires once, and only at the end of a page; a trip to the origin leaves it set. The held
        // page is lost, as in Restart.
        m_faults.restartAfterPage = false;
        m_held.reset();
        BeginBoot(now);
    } else {
        SetState(mstate::Finished);
    }
}

// The earliest moment at which Advance would change the state by itself; with none, Run sleeps
// until notified. Jogging is left out because it ends by command, and reaching the table's edge
// changes no state.
std::optional<Clock::time_point> Machine::NextEvent() const
{
    std::optional<Clock::time_point> next;
    auto consider = [&next](Clock::time_point t) {
        if (!next || t < *next)
            next = t;
    };
    if (m_booting) {
        const double boot = std::chrono::duration<double>(m_config.bootTime).count();
        // The present stage selects its own end: 3000 ms at speed 2 gives events 0.75 s and 1.5 s
        // after the start.
        consider(m_bootStart + RealTime(m_state == mstate::Initialising ? boot / 2 : boot));
    }
    // Counted from the last resume, so the banked part is taken off: a path of 10 s with 4 s
    // banked ends 6 s after it at speed 1.
    if (m_motion != MotionKind::None && m_runningSince)
        consider(*m_runningSince + RealTime(m_path.Duration() - m_banked));
    return next;
}

// The caller builds the path from m_head after Advance has run for the same moment, so it starts
// where a jog has got to. The jog must end here, or Advance would move the head for both.
void Machine::StartMotion(Path path, MotionKind kind, Clock::time_point now)
{
    StopJog(now);
    m_path = std::move(path);
    m_motion = kind;
    m_banked = 0.0;
    m_runningSince = now;
    m_awaitingConfirm = false;
}

// Leaves m_head where it was last placed and keeps m_held, so a stopped page can be run again. The
// caller sets the new state.
void Machine::StopMotion()
{
    m_motion = MotionKind::None;
    m_runningSince.reset();
    m_banked = 0.0;
    m_awaitingConfirm = false;
}

// The held page from its first record, then to the head's stop place.
void Machine::RunHeldPage(Clock::time_point now)
{
    const MotionSpeeds speeds = SpeedsOf(m_para);
    Path path(m_head);
    const std::vector<WireRecord> records = m_held->Records();
    // The complete path is worked out in advance; each wait is added before the move it is
    // reported with.
    RunPage(records, m_held->start, m_head, m_para,
            [&](HeadPosition, HeadPosition to, char tag, double wait, double) {
                path.Wait(wait);
                path.MoveTo(to, tag, speeds);
            });
    // Must be read before the path is moved away in the next step.
    m_pageSeconds = path.Duration();
    StartMotion(std::move(path), MotionKind::Page, now);
    SetState(mstate::Working);
}

void Machine::StartJog(int dx, int dy, Clock::time_point now)
{
    if (!rules::AllowsJog(m_state))
        return;
    // Settles the distance of a jog already under way, so a change of direction continues from
    // where the head is now.
    StopJog(now);
    m_jogDx = dx;
    m_jogDy = dy;
    m_jogFrom = m_head;
    m_jogSince = now;
}

void Machine::StopJog(Clock::time_point now)
{
    // The position is taken before the directions are cleared, because JogPosition reads them.
    // Without a jog this does nothing.
    if (m_jogDx || m_jogDy)
        m_head = JogPosition(now);
    m_jogDx = 0;
    m_jogDy = 0;
}

// The head runs at travel speed and stops at the table's edges.
HeadPosition Machine::JogPosition(Clock::time_point now) const
{
    const MotionSpeeds speeds = SpeedsOf(m_para);
    const double mm = MachineSeconds(now - m_jogSince) * speeds.travel;
    auto along = [mm](int32_t from, int dir, double pulsesPerMm, uint16_t tableMm) {
        // A still axis keeps its exact value; clamping could shift a head that stands beyond the
        // table's limit.
        if (dir == 0)
            return from;
        // The limit is in pulses, like the position. With 50 mm travelled at 40 pulses per mm, a
        // jog from 1000 in direction -1 comes to -1000 and is held at 0.
        const double limit = tableMm * pulsesPerMm;
        return TruncToInt(std::clamp(from + dir * mm * pulsesPerMm, 0.0, limit));
    };
    return {along(m_jogFrom.x, m_jogDx, speeds.pulsesPerMmX, m_para.tableLengthX),
            along(m_jogFrom.y, m_jogDy, speeds.pulsesPerMmY, m_para.tableLengthY)};
}

Reply Machine::HandleFrame(std::span<const uint8_t> frame)
{
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        // The command has to meet the state as it is on arrival, for example a page that ended
        // since the last frame.
        Advance(now);
        m_frameLog.emplace_back(frame.begin(), frame.end());
        if (m_frameLog.size() > kFrameLogLimit)
            m_frameLog.pop_front();
        if (m_config.verbose)
            Log("frame " + Hex(frame) + " (" + CommandName(frame.size() > 1 ? frame[1] : 0xff) + ")");
        reply = Dispatch(frame, now);
        // A dropped reply is neither spoiled nor counted towards garbleEvery.
        if (!reply.drop)
            Garble(reply, frame.size() > 1 && IsRead(frame[1]));
        // Only passed on to the caller, so the lock is not held for the length of the delay.
        reply.delay = m_faults.replyDelay;
    }
    m_changed.notify_all();
    return reply;
}

Reply Machine::Dispatch(std::span<const uint8_t> frame, Clock::time_point now)
{
    Reply reply;
    // The first byte is the length of the whole frame, itself included, so a 4 byte payload needs
    // a 6 there. A frame that fails this is counted and answered with the status byte, but not
    // carried out.
    if (frame.size() < 2 || frame[0] != frame.size()) {
        ++m_protocolErrors;
        Log("malformed frame " + Hex(frame));
        reply.bytes = {m_state};
        return reply;
    }
    const uint8_t code = frame[1];
    const auto payload = frame.subspan(2);
    // Counted before the refusal, so refused reads show in the status as well.
    if (code == cmd::ReadHeadPos)
        ++m_headReads;
    if (code == cmd::ReadHeadPos && m_faults.refuseHeadReads) {
        reply.bytes = {m_state};
        return reply;
    }
    if (IsRead(code) && frame.size() == kReadFrameSize) {
        reply.bytes = ReadData(code);
        // The third byte is the length asked for: 8 bytes of position are cut to x alone when 4
        // are asked, and followed by 4 zeros when 12 are asked.
        reply.bytes.resize(frame[2], 0);
        return reply;
    }
    // Commands with a payload need its exact size. Any other frame must have the plain command
    // length and a code that Command knows, or it counts as a protocol error.
    if (code == cmd::WritePara && payload.size() == kParaWireSize)
        WriteParams(payload);
    else if ((code == cmd::StartNow || code == cmd::StartWithConfirm) && payload.size() == kPageHeaderSize)
        TakePage(code, payload, now, reply);
    else if (code == cmd::BlockIndex && payload.size() == kBlockIndexSize)
        Announce(GetLeI32(payload.data()), reply);
    else if (frame.size() == kCommandFrameSize)
        Command(code, now);
    else {
        ++m_protocolErrors;
        Log("frame not understood: " + Hex(frame));
    }
    // Taken after the command, so the reply already shows the state it led to.
    reply.bytes = {m_state};
    // Changed only after the reply is filled, so this query still answers Finished and the next
    // one Ready.
    if (code == cmd::QueryState && m_state == mstate::Finished && m_config.clearFinished)
        SetState(mstate::Ready);
    return reply;
}

// A command that the state does not allow is ignored without an error; the sender sees only the
// unchanged status byte. The tool switches work in every state.
void Machine::Command(uint8_t code, Clock::time_point now)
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
        if (rules::AllowsHeadCommand(m_state))
            m_start = m_head;
        break;
    case cmd::GoOrigin:
        if (Accepting()) {
            // The target is 0,0. Advance turns SeekingOrigin into Ready when the path ends.
            Path path(m_head);
            path.MoveTo({}, kTagMove, SpeedsOf(m_para));
            StartMotion(std::move(path), MotionKind::Origin, now);
            SetState(mstate::SeekingOrigin);
        }
        break;
    case cmd::Pause:
        if (rules::AllowsPause(m_state)) {
            // Saves the progress before the clock is taken away: a pause 4 s into a page banks 4,
            // and time spent paused does not count.
            m_banked += MachineSeconds(now - *m_runningSince);
            m_runningSince.reset();
            SetState(mstate::Paused);
        }
        break;
    case cmd::Run:
        // Resuming continues the same path from m_banked and also releases a page waiting for
        // confirmation. A repeat builds a new path from where the head now stands, with the start
        // point stored in the page.
        if (rules::AllowsResume(m_state)) {
            m_awaitingConfirm = false;
            m_runningSince = now;
            SetState(mstate::Working);
        } else if (rules::AllowsRepeat(m_state) && m_held) {
            RunHeldPage(now);
        }
        break;
    case cmd::Cancel:
        // Cancelling a running page stops it but keeps it for a repeat; a cancel in a state that
        // allows a repeat then forgets it.
        if (rules::PageRunning(m_state)) {
            StopMotion();
            SetState(mstate::Stopped);
        } else if (rules::AllowsRepeat(m_state)) {
            m_held.reset();
            SetState(mstate::Ready);
        }
        break;
    case cmd::QueryState:
        break;
    default:
        ++m_protocolErrors;
        Log("unknown command " + std::to_string(code));
        break;
    }
}

// Parameters are answered from the stored bytes, not encoded again from m_para. The last choice
// stands for ReadStartPoint, which is right only because Dispatch passes read codes alone.
std::vector<uint8_t> Machine::ReadData(uint8_t code) const
{
    std::vector<uint8_t> data;
    if (code == cmd::ReadPara)
        data.assign(m_paraBytes.begin(), m_paraBytes.end());
    else
        PutPosition(data, code == cmd::ReadHeadPos ? m_head : m_start);
    return data;
}

// The machine stores its parameters only while it is seeking the origin or ready.
void Machine::WriteParams(std::span<const uint8_t> payload)
{
    if (!rules::AllowsParaWrite(m_state))
        return;
    // The bytes and the decoded form change together; Dispatch has already checked the length. If
    // saving fails, that is logged and the new values still apply in memory.
    std::copy(payload.begin(), payload.end(), m_paraBytes.begin());
    m_para = DecodeMachinePara(std::span(m_paraBytes).first<kParaSize>());
    std::string error;
    if (!m_config.paramsFile.empty() && !SaveParams(m_config.paramsFile, m_paraBytes, error))
        Log(error);
}

// Data for a page is taken while the machine is ready or holds a finished or stopped task.
// Announcing block i forgets anything received from block i on, so a block sent again replaces
// the first attempt and announcing block 0 starts a new page.
void Machine::Announce(int32_t index, Reply& reply)
{
    // Set even when the block is refused below, because its data follows on the link anyway. With
    // m_announced at -1 that data is taken and ignored.
    reply.expectBlock = true;
    m_staged.clear();
    m_announced = -1;
    // With dropAtBlock at 5, the first announcement of block 5 or later drops the link, once.
    if (m_faults.dropAtBlock >= 0 && index >= m_faults.dropAtBlock) {
        m_faults.dropAtBlock = -1;
        reply.drop = true;
        return;
    }
    if (!Accepting() || index < 0)
        return;
    if (index > kMachineBlocks) {
        SetState(mstate::MemoryError);
        return;
    }
    // Announcing block 2 keeps blocks 0 and 1. If only those two had come and block 3 were
    // announced, the gap for block 2 would be filled with zeros.
    m_received.resize(static_cast<size_t>(index) * kBlockSize);
    m_announced = index;
}

void Machine::StoreBlock(std::span<const uint8_t> block)
{
    if (m_announced >= kMachineBlocks) {
        SetState(mstate::MemoryError);
    } else {
        m_received.resize(static_cast<size_t>(m_announced) * kBlockSize);
        m_received.insert(m_received.end(), block.begin(), block.end());
    }
    // One announcement covers one block, so further data is ignored until the next announcement.
    m_announced = -1;
}

// Gathers quarters in m_staged and stores them once they make a whole block. Quarters that nothing
// announced are counted and acknowledged, but their data is dropped.
Reply Machine::HandleQuarter(std::span<const uint8_t> quarter)
{
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        Advance(Clock::now());
        ++m_quarters;
        bool refused = false;
        if (m_announced >= 0) {
            // Follows from the bytes gathered so far: with two quarters staged, this one is index
            // 2.
            const int index = static_cast<int>(m_staged.size()) / kQuarterSize;
            if (m_config.verbose)
                Log("block " + std::to_string(m_announced) + " quarter " + std::to_string(index));
            if (m_faults.refuseBlock == m_announced && m_faults.refuseQuarter == index) {
                m_faults.refuseBlock = -1;
                // Quarters already staged are lost with the refused one, so the block has to be
                // announced and sent again from its first quarter.
                m_announced = -1;
                m_staged.clear();
                refused = true;
            } else {
                m_staged.insert(m_staged.end(), quarter.begin(), quarter.end());
                if (m_staged.size() == static_cast<size_t>(kBlockSize)) {
                    StoreBlock(m_staged);
                    m_staged.clear();
                }
            }
        }
        // Two status bytes instead of one mark the refusal. The state is read after storing, so a
        // MemoryError shows in the reply to the block's last quarter.
        reply.bytes.assign(refused ? 2 : 1, m_state);
        reply.delay = m_faults.replyDelay + m_faults.quarterDelay;
    }
    m_changed.notify_all();
    return reply;
}

bool Machine::HandleBlock(std::span<const uint8_t> block)
{
    std::lock_guard lock(m_mutex);
    Advance(Clock::now());
    ++m_blocks;
    if (m_config.verbose)
        Log("block " + std::to_string(m_announced) + " (" + std::to_string(block.size()) + " bytes)");
    // Unannounced data or a wrong size still counts as taken, though nothing is stored; false is
    // kept for the refusal fault.
    if (m_announced < 0 || block.size() != static_cast<size_t>(kBlockSize))
        return true;
    if (m_faults.refuseBlock == m_announced) {
        m_faults.refuseBlock = -1;
        m_announced = -1;
        return false;
    }
    StoreBlock(block);
    return true;
}

void Machine::TakePage(uint8_t code, std::span<const uint8_t> header, Clock::time_point now, Reply& reply)
{
    if (m_faults.dropAtHeader) {
        m_faults.dropAtHeader = false;
        reply.drop = true;
        return;
    }
    if (!Accepting())
        return;
    // Whole records only; a remainder at the end is left out.
    const int32_t available = static_cast<int32_t>(m_received.size() / kRecordSize);
    TakenPage page;
    page.number = ++m_pagesTaken;
    page.startCode = code;
    // A header asking for 500 records when 300 have arrived gets 300, and a negative count becomes
    // 0, so Records stays within the data.
    page.count = std::clamp(GetLeI32(header.data()), 0, available);
    page.largestX = GetLeI32(header.data() + 4);
    page.start = m_start;
    // Copied, so a second header without new blocks takes the same data again.
    page.data = m_received;
    m_held = std::move(page);
    // A copy is queued because m_held must stay for repeats while the thread writes the files.
    if (!m_config.outDir.empty())
        m_toWrite.push_back(*m_held);
    RunHeldPage(now);
    if (code == cmd::StartWithConfirm && !m_config.autoConfirm) {
        // The page is started and its clock stopped in the same moment, so it waits at 0 progress.
        // The flag must be set after RunHeldPage, since StartMotion clears it.
        m_runningSince.reset();
        m_awaitingConfirm = true;
        SetState(mstate::Paused);
    }
}

void Machine::Garble(Reply& reply, bool readReply)
{
    // With garbleEvery at 3, replies 3, 6 and 9 are spoiled. The counter does not run while the
    // fault is off.
    if (m_faults.garbleEvery <= 0 || ++m_frameReplies % m_faults.garbleEvery != 0)
        return;
    if (!readReply) {
        reply.bytes.push_back(m_state);
        return;
    }
    // A delta of -3 turns 8 bytes into 5. One of -10 would leave less than nothing, so the reply
    // becomes 9 bytes, still a wrong length.
    const int size = static_cast<int>(reply.bytes.size()) + m_faults.garbleDelta;
    reply.bytes.resize(static_cast<size_t>(size > 0 ? size : static_cast<int>(reply.bytes.size()) + 1), 0);
}

// Whole blocks in m_received stay and a running page goes on, so a sender can reconnect and
// announce the next block.
void Machine::LinkReset()
{
    std::lock_guard lock(m_mutex);
    m_announced = -1;
    m_staged.clear();
}

// Touches no shared state, so WritePendingPage may call it without the lock.
void Machine::Log(const std::string& line) const
{
    std::fprintf(stderr, "plottersim: %s\n", line.c_str());
}

void Machine::Confirm()
{
    {
        std::lock_guard lock(m_mutex);
        Advance(Clock::now());
        // The flag tells a page waiting for its first start from one stopped by Pause, which this
        // leaves alone.
        if (m_awaitingConfirm && m_state == mstate::Paused) {
            m_awaitingConfirm = false;
            m_runningSince = Clock::now();
            SetState(mstate::Working);
        }
    }
    m_changed.notify_all();
}

void Machine::ForceState(uint8_t state)
{
    {
        std::lock_guard lock(m_mutex);
        StopJog(Clock::now());
        // Motion, jog and boot all end here, or a later Advance would overwrite the forced state.
        // The held page stays.
        StopMotion();
        m_booting = false;
        SetState(state);
    }
    m_changed.notify_all();
}

void Machine::PlaceHead(HeadPosition head)
{
    {
        std::lock_guard lock(m_mutex);
        // While something moves the head, Advance would overwrite the new place. A paused page
        // counts as motion too.
        if (m_motion == MotionKind::None && !m_jogDx && !m_jogDy)
            m_head = head;
    }
    m_changed.notify_all();
}

// Forgets the held page and received blocks and boots again; parameters, counters and pages queued
// for writing stay.
void Machine::Restart()
{
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        StopJog(now);
        StopMotion();
        m_held.reset();
        m_received.clear();
        m_announced = -1;
        m_staged.clear();
        BeginBoot(now);
    }
    m_changed.notify_all();
}

// Replaces the whole set, so faults left out are switched off, and garbleEvery counts from here.
void Machine::SetFaults(const Faults& faults)
{
    std::lock_guard lock(m_mutex);
    m_faults = faults;
    m_frameReplies = 0;
}

Faults Machine::CurrentFaults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

// The caller holds the lock and has run Advance. The values are in the order of the fields of
// Status, so a new field must fit in at the same place.
Status Machine::StatusLocked() const
{
    return {m_state, m_head, m_start, m_tools, m_pagesTaken, m_awaitingConfirm, m_jogDx != 0 || m_jogDy != 0,
            m_pageSeconds, m_headReads};
}

Status Machine::CurrentStatus()
{
    std::lock_guard lock(m_mutex);
    Advance(Clock::now());
    return StatusLocked();
}

MachinePara Machine::Params() const
{
    std::lock_guard lock(m_mutex);
    return m_para;
}

// A full copy, data included; empty before the first page and after the page was cancelled or lost
// in a restart.
std::optional<TakenPage> Machine::LastPage() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

std::vector<std::vector<uint8_t>> Machine::FrameLog() const
{
    std::lock_guard lock(m_mutex);
    return {m_frameLog.begin(), m_frameLog.end()};
}

int Machine::QuartersReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_quarters;
}

int Machine::BlocksReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_blocks;
}

int Machine::ProtocolErrors() const
{
    std::lock_guard lock(m_mutex);
    return m_protocolErrors;
}

void Machine::NoteStrayInput(size_t bytes)
{
    std::lock_guard lock(m_mutex);
    // Every stray byte counts as one error, so 5 bytes add 5, where a malformed frame adds 1.
    m_protocolErrors += static_cast<int>(bytes);
    Log(std::to_string(bytes) + " bytes that start no frame");
}

// Clears the link's counters only; pages taken and head reads go on counting.
void Machine::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_frameLog.clear();
    m_quarters = 0;
    m_blocks = 0;
    m_protocolErrors = 0;
}

// The condition runs with the lock held, so it must not call the machine's public methods, which
// would lock the same mutex again. It is tested before the deadline, so a timeout of 0 still looks
// once. The timeout is in real time, whatever the speed factor.
bool Machine::WaitFor(const std::function<bool(const Status&)>& condition, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const auto deadline = Clock::now() + timeout;
    while (true) {
        Advance(Clock::now());
        if (condition(StatusLocked()))
            return true;
        if (Clock::now() >= deadline)
            return false;
        m_changed.wait_for(lock, kWaitStep);
    }
}

// Looks for exactly this state at the moments WaitFor checks; at a high speed factor a short state
// can pass between two of them.
bool Machine::WaitForState(uint8_t state, std::chrono::milliseconds timeout)
{
    return WaitFor([state](const Status& s) { return s.state == state; }, timeout);
}

} // namespace vantrel::sim
