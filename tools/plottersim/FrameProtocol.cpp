/*
 * Takes command frames and page data apart, turns them into calls on the machine model and builds
 * the answers. A page arrives in steps: Announce names a block, its data follows as quarters or as
 * one whole block, StoreBlock adds it to m_received, and a start frame makes TakePage hand a copy
 * of those bytes to the model. m_announced ties the steps together: data that comes while it is -1
 * is ignored. The fault injector is consulted along the way and can refuse data, garble a reply or
 * drop the link.
 */
#include "FrameProtocol.h"

#include "base/ByteOrder.h"
#include "link/Frames.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vantrel::sim {

namespace {

// The machine's memory holds the largest page the PC sends.
constexpr int kMachineBlocks = (kMaxPagePoints + kRecordsPerBlock - 1) / kRecordsPerBlock;

// Used for the verbose log only. Dispatch and MachineModel::Command decide what a code does, so a
// name lacking here changes no behaviour.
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

// Bytes 5 and 10 give "05 0a": each byte adds two digits and a space, and the last space is taken
// off. An empty span gives an empty string.
std::string Hex(std::span<const uint8_t> bytes)
{
    std::string s;
    // Two digits, a space and the terminating zero fill these four chars exactly.
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x ", v);
        s += b;
    }
    if (!s.empty())
        s.pop_back();
    return s;
}

bool IsRead(uint8_t code)
{
    return code == cmd::ReadPara || code == cmd::ReadHeadPos || code == cmd::ReadStartPoint;
}

} // namespace

FrameProtocol::FrameProtocol(MachineModel& model, FaultInjector& faults, Probes& probes, const MachineConfig& config)
    : m_model(model), m_faults(faults), m_probes(probes), m_verbose(config.verbose),
      m_clearFinished(config.clearFinished)
{
}

// The frame is noted before it is checked, so malformed ones are recorded too. Faults touch the
// reply after Dispatch, when the command has already taken effect.
Reply FrameProtocol::HandleFrame(std::span<const uint8_t> frame, Clock::time_point now)
{
    m_probes.NoteFrame(frame);
    if (m_verbose)
        Log("frame " + Hex(frame) + " (" + CommandName(frame.size() > 1 ? frame[1] : 0xff) + ")");
    Reply reply = Dispatch(frame, now);
    if (!reply.drop)
        m_faults.Garble(reply.bytes, frame.size() > 1 && IsRead(frame[1]), m_model.State());
    reply.delay = m_faults.Current().replyDelay;
    return reply;
}

void FrameProtocol::ProtocolError(const std::string& what)
{
    m_probes.NoteProtocolErrors();
    Log(what);
}

Reply FrameProtocol::Dispatch(std::span<const uint8_t> frame, Clock::time_point now)
{
    Reply reply;
    // The first byte gives the length of the whole frame, itself included. Testing for two bytes
    // first makes frame[0], frame[1] and subspan(2) valid.
    if (frame.size() < 2 || frame[0] != frame.size()) {
        ProtocolError("malformed frame " + Hex(frame));
        reply.bytes = {m_model.State()};
        return reply;
    }
    const uint8_t code = frame[1];
    const auto payload = frame.subspan(2);
    // Counted ahead of the refusal below, so refused head reads count as well.
    if (code == cmd::ReadHeadPos)
        m_probes.NoteHeadRead();
    if (code == cmd::ReadHeadPos && m_faults.RefuseHeadReads()) {
        reply.bytes = {m_model.State()};
        return reply;
    }
    // frame[2] is the number of bytes asked for: the data is cut to it or filled up with zeros. A
    // read code in a frame of another size goes on to the branches below.
    if (IsRead(code) && frame.size() == kReadFrameSize) {
        reply.bytes = m_model.ReadData(code);
        reply.bytes.resize(frame[2], 0);
        return reply;
    }
    // Code and payload size must match together, so the handlers can read fixed offsets without
    // checking again.
    if (code == cmd::WritePara && payload.size() == kParaWireSize)
        m_model.WriteParams(payload);
    else if ((code == cmd::StartNow || code == cmd::StartWithConfirm) && payload.size() == kPageHeaderSize)
        TakePage(code, payload, now, reply);
    else if (code == cmd::BlockIndex && payload.size() == kBlockIndexSize)
        Announce(GetLeI32(payload.data()), reply);
    else if (frame.size() == kCommandFrameSize) {
        if (!m_model.Command(code, now))
            ProtocolError("unknown command " + std::to_string(code));
    } else
        ProtocolError("frame not understood: " + Hex(frame));
    // Read after the command ran, so the answer shows its effect: a Pause that worked is answered
    // with Paused, one the model ignored with the old state.
    reply.bytes = {m_model.State()};
    // The reply already holds Finished, so the PC is told once and the next query finds Ready.
    if (code == cmd::QueryState && m_model.State() == mstate::Finished && m_clearFinished)
        m_model.SetState(mstate::Ready);
    return reply;
}

// Data for a page is taken while the machine is ready or holds a finished or stopped task.
// Announcing block i forgets anything received from block i on, so a block sent again replaces
// the first attempt and announcing block 0 starts a new page.
void FrameProtocol::Announce(int32_t index, Reply& reply)
{
    // Set ahead of the checks, so the reply says that data follows even when the machine will
    // ignore it. An early return below leaves m_announced at -1, which is what makes it ignored.
    reply.expectBlock = true;
    m_staged.clear();
    m_announced = -1;
    if (m_faults.DropAtBlock(index)) {
        reply.drop = true;
        return;
    }
    if (!m_model.Accepting() || index < 0)
        return;
    if (index > kMachineBlocks) {
        m_model.SetState(mstate::MemoryError);
        return;
    }
    // Cuts the page back to the blocks before this one: for index 2, blocks 0 and 1 stay. If fewer
    // have arrived, resize fills the gap with zeros.
    m_received.resize(static_cast<size_t>(index) * kBlockSize);
    m_announced = index;
}

// Needs m_announced at 0 or above. The announcement is used up whether or not the block fits, so
// the next block needs its own.
void FrameProtocol::StoreBlock(std::span<const uint8_t> block)
{
    if (m_announced >= kMachineBlocks) {
        m_model.SetState(mstate::MemoryError);
    } else {
        m_received.resize(static_cast<size_t>(m_announced) * kBlockSize);
        m_received.insert(m_received.end(), block.begin(), block.end());
    }
    m_announced = -1;
}

Reply FrameProtocol::HandleQuarter(std::span<const uint8_t> quarter)
{
    Reply reply;
    m_probes.NoteQuarter();
    bool refused = false;
    if (m_announced >= 0) {
        // The quarter's number comes from the bytes staged so far: with two quarters staged, this
        // one is index 2.
        const int index = static_cast<int>(m_staged.size()) / kQuarterSize;
        if (m_verbose)
            Log("block " + std::to_string(m_announced) + " quarter " + std::to_string(index));
        if (m_faults.RefuseQuarter(m_announced, index)) {
            // A refusal withdraws the whole block: it has to be announced again and sent from its
            // first quarter.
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
    // Two state bytes mean the quarter was refused, one that it was not. The state is read after
    // StoreBlock, so a memory error shows in the answer to the quarter that completed the block.
    reply.bytes.assign(refused ? 2 : 1, m_model.State());
    reply.delay = m_faults.Current().replyDelay + m_faults.Current().quarterDelay;
    return reply;
}

bool FrameProtocol::HandleBlock(std::span<const uint8_t> block)
{
    m_probes.NoteBlock();
    if (m_verbose)
        Log("block " + std::to_string(m_announced) + " (" + std::to_string(block.size()) + " bytes)");
    // An unannounced block or one of the wrong size is dropped but still reported as taken; false
    // is kept for the refusal fault. A wrong size leaves the announcement standing.
    if (m_announced < 0 || block.size() != static_cast<size_t>(kBlockSize))
        return true;
    if (m_faults.RefuseBlock(m_announced)) {
        m_announced = -1;
        return false;
    }
    StoreBlock(block);
    return true;
}

void FrameProtocol::TakePage(uint8_t code, std::span<const uint8_t> header, Clock::time_point now, Reply& reply)
{
    if (m_faults.DropAtHeader()) {
        reply.drop = true;
        return;
    }
    if (!m_model.Accepting())
        return;
    const int32_t available = static_cast<int32_t>(m_received.size() / kRecordSize);
    TakenPage page;
    page.startCode = code;
    // The count is held to the records that really arrived, so decoding stays inside the data: a
    // header asking for 100 with room for 60 gives 60, a negative one gives 0.
    page.count = std::clamp(GetLeI32(header.data()), 0, available);
    page.largestX = GetLeI32(header.data() + 4);
    // A copy: m_received stays, so another header without new announcements takes the same blocks
    // again.
    page.data = m_received;
    m_model.TakePage(std::move(page), now);
}

// Blocks already stored stay in m_received, so a page can go on over a new link.
void FrameProtocol::LinkReset()
{
    m_announced = -1;
    m_staged.clear();
}

void FrameProtocol::ForgetPage()
{
    m_received.clear();
    LinkReset();
}

} // namespace vantrel::sim
