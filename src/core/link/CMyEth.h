#pragma once

#include "link/Protocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::chrono::milliseconds kSendTimeout{3000};
// Bounds that the machine's own protocol leaves open: a reply, and a connection attempt.
inline constexpr std::chrono::milliseconds kReplyTimeout{3000};
inline constexpr std::chrono::milliseconds kConnectTimeout{3000};
// The pause after each acknowledged quarter of a data block.
inline constexpr std::chrono::milliseconds kQuarterPause{1};
inline constexpr std::string_view kSocketCreateError = "Winsock create error!\n";

// The settings hold the machine's IPv4 address as an int whose bytes, from the lowest up, are
// the four octets in order. "192.168.1.219" for the bytes 192, 168, 1, 219.
std::string MachineIpText(int32_t machineIp);

struct EthOptions {
    uint16_t port = kMachinePort;
    std::chrono::milliseconds replyTimeout = kReplyTimeout;
    // Shows a message to the operator; called when no socket can be made.
    std::function<void(std::string_view)> showMessage{};
};

// The TCP transport. It connects on demand at the start of an exchange and keeps the connection
// until Close: a link that broke stays broken until then. Each exchange (a frame and its reply,
// or the four quarters of a block) runs whole under the transport's lock.
//
// An exchange ends within one reply time-out of being asked for: the wait for the lock, the
// connection and the wait for the reply all come out of that one bound, so no caller, the
// user-interface thread least of all, waits longer while another thread's exchange hangs. (The
// quarters of a block after the first each get a reply time-out of their own.) A reply that does
// not come in time takes the connection with it: the machine may still answer, and that late
// answer must not be taken for the reply to the next frame.
class LinkState;

class CMyEth {
public:
    // machineIp is read at every connection attempt, so a changed address is used from the next
    // connection on.
    CMyEth(LinkState& state, std::function<int32_t()> machineIp, EthOptions options = {});
    ~CMyEth();
    CMyEth(const CMyEth&) = delete;
    CMyEth& operator=(const CMyEth&) = delete;

    // 0; -1 when the link is unusable or the frame was not sent whole; -2 when the reply was not
    // exactly one byte. The reply byte becomes MachineState.
    int Command(uint8_t code);
    // 0 when exactly reply.size() bytes (1 to 255) arrived, else -1. A one-byte reply also
    // becomes MachineState.
    int Read(uint8_t code, std::span<uint8_t> reply);
    // 0 when the frame went out and a one-byte reply (the new MachineState) came back, else -1.
    int Write(uint8_t code, std::span<const uint8_t> payload);
    // 4096 when all four quarters were acknowledged; -1 otherwise, and for any other length
    // (nothing is sent then).
    int SendBlock(std::span<const uint8_t> block);
    // Drops the connection; the next exchange connects afresh.
    void Close();

private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point Deadline() const { return Clock::now() + m_options.replyTimeout; }
    // The start of every exchange: the transport locked and connected by the deadline, stale
    // input set aside. Owns no lock when either failed.
    std::unique_lock<std::timed_mutex> Begin(Clock::time_point deadline);
    bool Connect(Clock::time_point deadline);
    bool OpenSocket();
    bool ConnectSocket(int32_t machineIp, Clock::time_point deadline);
    void CloseSocket();
    void DiscardStaleInput();
    bool SendWhole(std::span<const uint8_t> bytes);
    int ReceiveOnce(uint8_t* buffer, Clock::time_point deadline);

    LinkState& m_state;
    std::function<int32_t()> m_machineIp;
    EthOptions m_options;
    std::timed_mutex m_lock;
    int m_connected = 0;
    int m_socket = -1;
};

} // namespace vantrel
