/*
 * Turns single exchanges on the link into updates of the shared LinkState. Each read decodes its
 * reply into a local and touches the state only after the exchange has succeeded, so a failed read
 * leaves the earlier values standing. The poller clears ParaLoaded when the link is lost, and
 * either parameter read sets it again.
 */
#include "link/MachineStatus.h"

#include "base/ByteOrder.h"
#include "link/CMyCommu.h"

#include <array>

namespace vantrel {

namespace {

int ReadPosition(CMyCommu& link, uint8_t code, HeadPosition& out)
{
    std::array<uint8_t, kPositionSize> reply;
    if (link.Read(code, reply) != kLinkOk)
        return kLinkFailed;
    out = {GetLeI32(reply.data()), GetLeI32(reply.data() + 4)};
    return kLinkOk;
}

} // namespace

int StatePoller::Query(CMyCommu& link, LinkState& state)
{
    const int r = link.Command(cmd::QueryState);
    if (r == kLinkOk) {
        // Only an unbroken run counts: two failures, a success and one more failure leave the
        // count at 1, not 3.
        m_failures = 0;
    } else if (++m_failures >= kFailedQueriesForLoss) {
        state.ParaLoaded = false;
        state.MachineState = mstate::NotConnected;
        m_failures = 0;
    }
    return r;
}

int ReadHeadPos(CMyCommu& link, LinkState& state)
{
    HeadPosition head;
    if (ReadPosition(link, cmd::ReadHeadPos, head) != kLinkOk)
        return kLinkFailed;
    state.HeadPos = head;
    return kLinkOk;
}

int ReadStartPoint(CMyCommu& link, HeadPosition& start)
{
    return ReadPosition(link, cmd::ReadStartPoint, start);
}

int ReadMachinePara(CMyCommu& link, LinkState& state)
{
    std::array<uint8_t, kParaWireSize> reply;
    if (link.Read(cmd::ReadPara, reply) != kLinkOk)
        return kLinkFailed;
    state.MachineParaCopy.Set(DecodeMachinePara(std::span(reply).first<kParaSize>()));
    state.ParaLoaded = true;
    return kLinkOk;
}

int ReadMachineSetup(CMyCommu& link, LinkState& state)
{
    std::array<uint8_t, kParaWireSize> reply;
    HeadPosition start;
    // A failed ReadPara skips the second exchange, and nothing is stored until both replies are
    // in, so block and start point change together.
    if (link.Read(cmd::ReadPara, reply) != kLinkOk || ReadStartPoint(link, start) != kLinkOk)
        return kLinkFailed;
    state.MachineParaCopy.Set(DecodeMachinePara(std::span(reply).first<kParaSize>()));
    state.StartPoint = start;
    ++state.SetupReads;
    state.ParaLoaded = true;
    return kLinkOk;
}

int WriteMachinePara(CMyCommu& link, const MachinePara& para)
{
    return link.Write(cmd::WritePara, EncodeMachinePara(para));
}

} // namespace vantrel
