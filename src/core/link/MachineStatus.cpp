#include "link/MachineStatus.h"

#include "link/ByteOrder.h"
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

int StatePoller::Query(CMyCommu& link)
{
    const int r = link.Command(cmd::QueryState);
    if (r == kLinkOk) {
        m_failures = 0;
    } else if (++m_failures >= kFailedQueriesForLoss) {
        ParaLoaded = false;
        MachineState = mstate::NotConnected;
        m_failures = 0;
    }
    return r;
}

int ReadHeadPos(CMyCommu& link)
{
    HeadPosition head;
    if (ReadPosition(link, cmd::ReadHeadPos, head) != kLinkOk)
        return kLinkFailed;
    HeadPos = head;
    return kLinkOk;
}

int ReadStartPoint(CMyCommu& link, HeadPosition& start)
{
    return ReadPosition(link, cmd::ReadStartPoint, start);
}

int ReadMachinePara(CMyCommu& link)
{
    std::array<uint8_t, kParaWireSize> reply;
    if (link.Read(cmd::ReadPara, reply) != kLinkOk)
        return kLinkFailed;
    MachineParaCopy.Set(DecodeMachinePara(std::span(reply).first<kParaSize>()));
    ParaLoaded = true;
    return kLinkOk;
}

int WriteMachinePara(CMyCommu& link, const MachinePara& para)
{
    return link.Write(cmd::WritePara, EncodeMachinePara(para));
}

} // namespace vantrel
