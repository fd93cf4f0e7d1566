#pragma once

#include "link/LinkState.h"

namespace vantrel {

class CMyCommu;

// After this many failed state queries in a row the link counts as lost.
inline constexpr int kFailedQueriesForLoss = 3;

// The poll thread's state query. It counts failures in a row: at the third, ParaLoaded is cleared
// (so the parameters are read again once the machine answers), MachineState becomes NotConnected
// and the count starts again; a successful query resets the count.
class StatePoller {
public:
    // The result of the QueryState exchange.
    int Query(CMyCommu& link, LinkState& state);

private:
    int m_failures = 0;
};

// ReadHeadPos; on success the two int32 (X first) become HeadPos. 0 or -1.
int ReadHeadPos(CMyCommu& link, LinkState& state);

// ReadStartPoint into start. 0 or -1; start is left alone on failure.
int ReadStartPoint(CMyCommu& link, HeadPosition& start);

// ReadPara: on success bytes 0-55 become MachineParaCopy (the reserved tail is ignored) and
// ParaLoaded is set. 0, or -1 with both left alone.
int ReadMachinePara(CMyCommu& link, LinkState& state);

// What the poll thread reads when the link comes up and after the machine restarted: ReadPara,
// then ReadStartPoint; once both succeeded the block becomes MachineParaCopy, the start point
// StartPoint, SetupReads counts one more and ParaLoaded is set. 0, or -1 with all left alone.
int ReadMachineSetup(CMyCommu& link, LinkState& state);

// WritePara with the block and four zero bytes. 0 or -1.
int WriteMachinePara(CMyCommu& link, const MachinePara& para);

} // namespace vantrel
