#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

// Faults on request, and the machine's side of carrying them out. The block and header faults
// fire once and then clear themselves. The network side (TcpServer) carries out those that
// concern the connection.
namespace vantrel::sim {

struct Faults {
    int dropAtBlock = -1;        // drop the link when block N is announced, N blocks in
    bool dropAtHeader = false;   // drop the link at the page header
    bool resetOnDrop = false;    // a dropped TCP link is reset rather than closed in order
    bool downAfterDrop = false;  // TCP: after a drop, connections are refused until this is cleared
    int refuseBlock = -1;        // do not take block K once: over TCP its quarter Q is
    int refuseQuarter = 0;       // mis-acknowledged, over USB its bulk write times out
    int garbleEvery = 0;         // every Nth frame's reply has a wrong length: a status reply
    int garbleDelta = 1;         // two bytes, a read reply this many bytes more (or fewer)
    std::chrono::milliseconds replyDelay{0};  // every reply waits this long
    std::chrono::milliseconds quarterDelay{0}; // and a quarter's acknowledgement this much more
    bool restartAfterPage = false;            // back to initialising when the next page ends
    bool splitReplies = false;  // TCP replies of two bytes or more go out in two segments
    bool silent = false;        // frames are taken and never answered
    bool flood = false;         // TCP: from the next frame on, garbage streams back and nothing is read
    bool refuseHeadReads = false; // head position reads are answered with the status byte alone
};

// The faults in force. Each question about a one-shot fault that answers yes clears that fault.
class FaultInjector {
public:
    void Set(const Faults& faults);
    const Faults& Current() const { return m_faults; }

    bool DropAtBlock(int32_t index);
    bool DropAtHeader();
    // A block sent whole (USB), or one quarter of it (TCP).
    bool RefuseBlock(int32_t block);
    bool RefuseQuarter(int32_t block, int quarter);
    bool RestartAfterPage();
    bool RefuseHeadReads() const { return m_faults.refuseHeadReads; }
    // Every Nth frame reply gets a wrong length; state is the status byte the machine answers.
    void Garble(std::vector<uint8_t>& reply, bool readReply, uint8_t state);

private:
    Faults m_faults;
    int m_frameReplies = 0;
};

} // namespace vantrel::sim
