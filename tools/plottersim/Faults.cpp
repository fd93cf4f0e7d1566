/*
 * Keeps one set of faults and answers, each time the simulated machine reaches a point where one
 * may strike, whether it does; a one-shot fault is spent by its yes until Set arms it again.
 */
#include "Faults.h"

namespace vantrel::sim {

void FaultInjector::Set(const Faults& faults)
{
    m_faults = faults;
    m_frameReplies = 0;
}

bool FaultInjector::DropAtBlock(int32_t index)
{
    // Strikes at the block asked for or the first one after it.
    if (m_faults.dropAtBlock < 0 || index < m_faults.dropAtBlock)
        return false;
    m_faults.dropAtBlock = -1;
    return true;
}

bool FaultInjector::DropAtHeader()
{
    const bool drop = m_faults.dropAtHeader;
    m_faults.dropAtHeader = false;
    return drop;
}

bool FaultInjector::RefuseBlock(int32_t block)
{
    if (m_faults.refuseBlock != block)
        return false;
    m_faults.refuseBlock = -1;
    return true;
}

bool FaultInjector::RefuseQuarter(int32_t block, int quarter)
{
    // The quarter is compared first, so that asking about another quarter does not use up the
    // fault.
    return m_faults.refuseQuarter == quarter && RefuseBlock(block);
}

bool FaultInjector::RestartAfterPage()
{
    const bool restart = m_faults.restartAfterPage;
    m_faults.restartAfterPage = false;
    return restart;
}

void FaultInjector::Garble(std::vector<uint8_t>& reply, bool readReply, uint8_t state)
{
    if (m_faults.garbleEvery <= 0 || ++m_frameReplies % m_faults.garbleEvery != 0)
        return;
    if (!readReply) {
        reply.push_back(state);
        return;
    }
    // A 3-byte reply with a delta of -3 would be empty, so it grows to 4 bytes instead.
    const int size = static_cast<int>(reply.size()) + m_faults.garbleDelta;
    reply.resize(static_cast<size_t>(size > 0 ? size : static_cast<int>(reply.size()) + 1), 0);
}

} // namespace vantrel::sim
