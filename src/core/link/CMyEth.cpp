#include "link/CMyEth.h"

#include "link/Frames.h"
#include "link/LinkState.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace vantrel {

namespace {

timeval ToTimeval(std::chrono::milliseconds ms)
{
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

std::array<uint8_t, 4> Octets(int32_t machineIp)
{
    const auto v = static_cast<uint32_t>(machineIp);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Milliseconds left until the deadline, for poll: never negative, rounded up so that a wait never
// ends before its deadline.
int MillisLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits until the socket has the event asked for or the deadline has passed; false at once when
// `ended` is readable: the exchanges have been ended.
bool WaitFor(int fd, short event, std::chrono::steady_clock::time_point deadline, int ended)
{
    std::array<pollfd, 2> p{{{fd, event, 0}, {ended, POLLIN, 0}}};
    int r;
    do {
        r = poll(p.data(), ended >= 0 ? 2 : 1, MillisLeft(deadline));
    } while (r < 0 && errno == EINTR);
    return r > 0 && p[1].revents == 0;
}

// Waits for a non-blocking connect to finish by the deadline: 0, or why it failed.
int FinishConnect(int fd, std::chrono::steady_clock::time_point deadline, int ended)
{
    if (!WaitFor(fd, POLLOUT, deadline, ended))
        return ETIMEDOUT;
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        return errno;
    return error;
}

// The IPv4 address MachineIP holds.
SocketAddress MachineIpAddress(int32_t machineIp, uint16_t port)
{
    SocketAddress peer;
    auto& addr = reinterpret_cast<sockaddr_in&>(peer.address);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    const auto octets = Octets(machineIp);
    std::memcpy(&addr.sin_addr.s_addr, octets.data(), octets.size());
    peer.length = sizeof addr;
    return peer;
}

} // namespace

std::string MachineIpText(int32_t machineIp)
{
    const auto o = Octets(machineIp);
    return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." +
           std::to_string(o[3]);
}

CMyEth::CMyEth(LinkState& state, std::function<int32_t()> machineIp, EthOptions options)
    : m_state(state), m_machineIp(std::move(machineIp)), m_options(std::move(options)), m_port(m_options.port),
      m_ended(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CMyEth::~CMyEth()
{
    std::lock_guard lock(m_lock);
    CloseSocket();
}

// The event stays readable: every wait from now on ends at once.
void CMyEth::EndExchanges()
{
    m_endRequested = true;
    if (m_ended.Get() >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_ended.Get(), &one, sizeof one);
    }
}

std::string CMyEth::Address() const
{
    if (m_options.peer)
        return m_options.peer->text;
    return MachineIpText(m_machineIp()) + ":" + std::to_string(m_port.load());
}

void CMyEth::Close()
{
    std::unique_lock lock(m_lock, m_options.lockTimeout);
    if (lock)
        CloseSocket();
    else
        m_closeRequested = true;
}

void CMyEth::CloseSocket()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_connected = 0;
    m_blockAnnounced = false;
}

bool CMyEth::OpenSocket()
{
    const int family = m_options.peer ? m_options.peer->address.ss_family : AF_INET;
    m_socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        if (m_options.showMessage)
            m_options.showMessage(kSocketCreateError);
        return false;
    }
    const timeval send = ToTimeval(kSendTimeout);
    const int one = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
    // Frames are tiny and each waits for its reply: nothing is gained by holding them back.
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

int CMyEth::ConnectSocket(Clock::time_point deadline)
{
    const SocketAddress peer = m_options.peer ? *m_options.peer : MachineIpAddress(m_machineIp(), m_port.load());
    const int flags = fcntl(m_socket, F_GETFL);
    fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&peer.address), peer.length) != 0)
        error = errno == EINPROGRESS ? FinishConnect(m_socket, deadline, m_ended.Get()) : errno;
    fcntl(m_socket, F_SETFL, flags);
    return error;
}

// A failed attempt closes its socket, so the next attempt starts from a fresh one.
bool CMyEth::Connect()
{
    if (m_socket < 0 && !OpenSocket())
        return false;
    if (const int error = ConnectSocket(Clock::now() + kConnectTimeout); error != 0) {
        CloseSocket();
        if (m_options.connectFailed)
            m_options.connectFailed(error);
        return false;
    }
    m_connected = 1;
    return true;
}

// A reply that came after its exchange had given up would otherwise be taken as the answer to the
// next frame. False when the connection turned out to be gone: ended, reset, or streaming.
bool CMyEth::DiscardStaleInput()
{
    std::array<uint8_t, kReplyBufferSize> scrap;
    for (size_t discarded = 0; discarded <= kStaleInputLimit;) {
        const ssize_t got = ::recv(m_socket, scrap.data(), scrap.size(), MSG_DONTWAIT);
        if (got > 0)
            discarded += static_cast<size_t>(got);
        else if (got < 0 && errno == EINTR)
            continue;
        else
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return false;
}

std::unique_lock<BoundedLock> CMyEth::Begin(Connection connection)
{
    std::unique_lock lock(m_lock, m_options.lockTimeout);
    if (!lock)
        return lock;
    if (m_endRequested) {
        CloseSocket();
        lock.unlock();
        return lock;
    }
    if (m_closeRequested.exchange(false) || (m_connected && !DiscardStaleInput()))
        CloseSocket();
    if (!m_connected && (connection == Connection::MustBeOpen || !Connect()))
        lock.unlock();
    return lock;
}

bool CMyEth::SendWhole(std::span<const uint8_t> bytes)
{
    ssize_t sent;
    do {
        sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent == static_cast<ssize_t>(bytes.size()))
        return true;
    CloseSocket();
    return false;
}

// The reply is gathered until it has the expected length, more came at once, or its time is up:
// a reply may arrive in several segments. Its time runs from the moment the bytes have been sent.
// -1 when they could not be sent; otherwise the bytes gathered, fewer than expected when the
// connection ended or nothing more came in time (the connection is closed then).
int CMyEth::Exchange(std::span<const uint8_t> bytes, ReplyBuffer& reply, size_t expected)
{
    if (!SendWhole(bytes))
        return -1;
    const auto deadline = Clock::now() + m_options.replyTimeout;
    size_t have = 0;
    while (have < expected) {
        if (!WaitFor(m_socket, POLLIN, deadline, m_ended.Get())) {
            CloseSocket();
            break;
        }
        ssize_t got;
        do {
            got = ::recv(m_socket, reply.data() + have, reply.size() - have, MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0) {
            CloseSocket();
            break;
        }
        have += static_cast<size_t>(got);
    }
    return static_cast<int>(have);
}

int CMyEth::Command(uint8_t code)
{
    const auto lock = Begin(Connection::MayOpen);
    if (!lock)
        return kLinkFailed;
    ReplyBuffer reply;
    const int got = Exchange(CommandFrame(code).View(), reply, 1);
    if (got < 0)
        return kLinkFailed;
    if (got != 1)
        return kStatusReplyMissing;
    m_state.NoteStatus(reply[0]);
    return kLinkOk;
}

int CMyEth::Read(uint8_t code, std::span<uint8_t> out)
{
    if (out.empty() || out.size() > UINT8_MAX)
        return kLinkFailed;
    const auto lock = Begin(Connection::MayOpen);
    if (!lock)
        return kLinkFailed;
    ReplyBuffer reply;
    if (Exchange(ReadFrame(code, static_cast<uint8_t>(out.size())).View(), reply, out.size()) !=
        static_cast<int>(out.size()))
        return kLinkFailed;
    std::copy_n(reply.begin(), out.size(), out.begin());
    if (out.size() == 1)
        m_state.NoteStatus(reply[0]);
    return kLinkOk;
}

int CMyEth::Write(uint8_t code, std::span<const uint8_t> payload, Connection connection)
{
    const auto frame = WriteFrame(code, payload);
    if (!frame)
        return kLinkFailed;
    const auto lock = Begin(connection);
    if (!lock)
        return kLinkFailed;
    ReplyBuffer reply;
    if (Exchange(frame->View(), reply, 1) != 1)
        return kLinkFailed;
    m_state.NoteStatus(reply[0]);
    if (code == cmd::BlockIndex)
        m_blockAnnounced = true;
    return kLinkOk;
}

// Each quarter's acknowledgement has a reply time-out of its own.
int CMyEth::SendBlock(std::span<const uint8_t> block)
{
    if (block.size() != static_cast<size_t>(kBlockSize))
        return kLinkFailed;
    const auto lock = Begin(Connection::MustBeOpen);
    if (!lock || !std::exchange(m_blockAnnounced, false))
        return kLinkFailed;
    ReplyBuffer reply;
    for (size_t at = 0; at < block.size(); at += kQuarterSize) {
        if (Exchange(block.subspan(at, kQuarterSize), reply, 1) != 1)
            return kLinkFailed;
        m_state.NoteStatus(reply[0]);
        std::this_thread::sleep_for(kQuarterPause);
    }
    return kBlockSize;
}

} // namespace vantrel
