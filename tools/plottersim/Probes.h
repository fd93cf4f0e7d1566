#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

// What tests look at besides the machine's state: the frames as they came in, the quarters and
// USB blocks, the head reads, and input that broke the protocol.
namespace vantrel::sim {

class Probes {
public:
    // Keeps the latest few thousand frames.
    void NoteFrame(std::span<const uint8_t> frame);
    void NoteQuarter() { ++m_quarters; }
    void NoteBlock() { ++m_blocks; }
    void NoteHeadRead() { ++m_headReads; }
    void NoteProtocolErrors(int count = 1) { m_protocolErrors += count; }

    std::vector<std::vector<uint8_t>> FrameLog() const { return {m_frameLog.begin(), m_frameLog.end()}; }
    int Quarters() const { return m_quarters; }
    int Blocks() const { return m_blocks; }
    int ProtocolErrors() const { return m_protocolErrors; }
    // Counted since the machine started: clearing the log leaves it.
    int HeadReads() const { return m_headReads; }
    void ClearLog();

private:
    std::deque<std::vector<uint8_t>> m_frameLog;
    int m_quarters = 0;
    int m_blocks = 0;
    int m_protocolErrors = 0;
    int m_headReads = 0;
};

} // namespace vantrel::sim
