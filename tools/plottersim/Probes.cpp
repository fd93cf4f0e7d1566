/*
 * Bounds the log of received frames and resets it with its counters.
 */
#include "Probes.h"

namespace vantrel::sim {

namespace {

constexpr size_t kFrameLogLimit = 4096;

} // namespace

void Probes::NoteFrame(std::span<const uint8_t> frame)
{
    // Copied, since a span does not own its bytes.
    m_frameLog.emplace_back(frame.begin(), frame.end());
    if (m_frameLog.size() > kFrameLogLimit)
        m_frameLog.pop_front();
}

void Probes::ClearLog()
{
    m_frameLog.clear();
    m_quarters = 0;
    m_blocks = 0;
    m_protocolErrors = 0;
}

} // namespace vantrel::sim
