#pragma once

#include "base/FileDescriptor.h"
#include "link/BoundedLock.h"
#include "link/Frames.h"
#include "link/Protocol.h"
#include "link/SocketAddress.h"
#include "link/Transport.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::chrono::milliseconds kSendTimeout{3000};
// Bounds that the machine's own protocol leaves open: a reply, counted from the moment its frame
// has been sent, and a connection attempt.
inline constexpr std::chrono::milliseconds kReplyTimeout{3000};
inline constexpr std::chrono::milliseconds kConnectTimeout{3000};
// How long an exchange waits for another thread's exchange to end. A healthy machine answers a
// frame in a few milliseconds, a whole block in a few more; an exchange that waits longer fails
// without touching the connection, and the user-interface thread is never held much beyond one
// reply time-out.
inline constexpr std::chrono::milliseconds kLockTimeout{250};
// Input waiting before a frame is sent is a late reply, set aside. More than this is a peer that
// streams: the connection is given up.
inline constexpr std::size_t kStaleInputLimit = 65536;
// The pause after each acknowledged quarter of a data block.
inline constexpr std::chrono::milliseconds kQuarterPause{1};
inline constexpr std::string_view kSocketCreateError = "Winsock create error!\n";

// The settings hold the machine's IPv4 address as an int whose bytes, from the lowest up, are
// the four octets in order. "192.168.1.219" for the bytes 192, 168, 1, 219.
std::string MachineIpText(int32_t machineIp);

class LinkState;

struct EthOptions {
    uint16_t port = kMachinePort;
    std::chrono::milliseconds replyTimeout = kReplyTimeout;
    std::chrono::milliseconds lockTimeout = kLockTimeout;
    // Shows a message to the operator; called when no socket can be made.
    std::function<void(std::string_view)> showMessage{};
    // The machine reached by name or IPv6: the address connected to instead of MachineIP.
    std::optional<SocketAddress> peer{};
    // Told of every connection attempt that failed, with its reason (an errno value, ETIMEDOUT
    // when the machine did not answer in time); called under the transport's lock.
    std::function<void(int error)> connectFailed{};
};

// The TCP transport. Each exchange (a frame and its reply, or the four quarters of a block) runs
// whole under the transport's lock.
//
// Connection. An exchange connects when no connection is open, and any sign that the connection
// is gone closes it: a failed send, the end of the stream, a reset, a reply that does not come in
// time (the machine may still answer, and that late answer must not be taken for the reply to
// the next frame) or a peer that streams. The next exchange then connects afresh, so a machine
// that dropped the link, restarted or took another client is found again without the operator.
//
// Blocks. A data block, and a page header written with Connection::MustBeOpen, never open a
// connection: the machine must have seen the block's announcement, or the page's blocks, on the
// same connection. A block goes out only on a connection that has carried a BlockIndex since the
// last block; otherwise SendBlock fails without sending, and the sender announces it again.
//
// Time. The lock is waited for at most lockTimeout; an exchange that does not get it fails
// without touching the connection. A connection attempt has kConnectTimeout, and each reply
// replyTimeout from the moment its frame (or quarter) has been sent. A reply is gathered until it
// has the length the frame asks for or its time is up, whatever the peer sends meanwhile; the
// length rules then judge it.
class CMyEth final : public Transport {
public:
    // machineIp is read at every connection attempt, so a changed address is used from the next
    // connection on.
    CMyEth(LinkState& state, std::function<int32_t()> machineIp, EthOptions options = {});
    ~CMyEth() override;
    CMyEth(const CMyEth&) = delete;
    CMyEth& operator=(const CMyEth&) = delete;

    // 0; -1 when the link is unusable or the frame was not sent whole; -2 when the reply was not
    // exactly one byte. The reply byte becomes MachineState.
    int Command(uint8_t code) override;
    // 0 when exactly reply.size() bytes (1 to 255) arrived, else -1. A one-byte reply also
    // becomes MachineState.
    int Read(uint8_t code, std::span<uint8_t> reply) override;
    // 0 when the frame went out and a one-byte reply (the new MachineState) came back, else -1.
    int Write(uint8_t code, std::span<const uint8_t> payload, Connection connection = Connection::MayOpen) override;
    // 4096 when all four quarters were acknowledged; -1 otherwise, and for any other length or a
    // block not announced on the open connection (nothing is sent then).
    int SendBlock(std::span<const uint8_t> block) override;
    // Drops the connection; the next exchange connects afresh. Waits at most lockTimeout for an
    // exchange in progress; after that the connection is dropped as the next exchange begins.
    void Close() override;
    // Any thread: the exchange in progress fails at its next wait, and every later one at once.
    void EndExchanges() override;
    // "a.b.c.d:port", the address as it stands now.
    std::string Address() const override;
    // The port of every connection from the next one on; the connection open now is kept.
    void SetPort(uint16_t port) { m_port = port; }

private:
    using Clock = std::chrono::steady_clock;
    using ReplyBuffer = std::array<uint8_t, kReplyBufferSize>;

    // The start of every exchange: the transport locked, stale input set aside and, when allowed,
    // connected. Owns no lock when it failed.
    std::unique_lock<BoundedLock> Begin(Connection connection);
    bool Connect();
    bool OpenSocket();
    // 0, or why the connection failed (an errno value).
    int ConnectSocket(Clock::time_point deadline);
    void CloseSocket();
    bool DiscardStaleInput();
    bool SendWhole(std::span<const uint8_t> bytes);
    // Sends the bytes and gathers the reply: the number of bytes gathered, or -1 when the send
    // failed or nothing came in time.
    int Exchange(std::span<const uint8_t> bytes, ReplyBuffer& reply, size_t expected);

    LinkState& m_state;
    std::function<int32_t()> m_machineIp;
    EthOptions m_options;
    BoundedLock m_lock;
    std::atomic<bool> m_closeRequested{false};
    int m_connected = 0;
    int m_socket = -1;
    std::atomic<uint16_t> m_port;
    std::atomic<bool> m_endRequested{false};
    FileDescriptor m_ended; // readable once the exchanges have been ended
    // A BlockIndex went out on this connection since the last block.
    bool m_blockAnnounced = false;
};

} // namespace vantrel
