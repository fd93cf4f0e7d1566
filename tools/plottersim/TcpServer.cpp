/*
 * Serves the simulated machine to one TCP client at a time, from a thread of its own. Start opens
 * the sockets and the wake pipe; Loop then waits on the pipe, the listener and the client
 * together. Bytes read gather in m_input, ProcessInput cuts them into frames and quarters for the
 * machine, and Answer sends, delays, drops or floods as the reply and the current faults ask. The
 * client's state belongs to the loop's thread without a lock, so other threads go through
 * WakeLoop, and the destructor joins before it cleans up.
 */
#include "TcpServer.h"

#include "base/SystemError.h"
#include "link/Frames.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::sim {

namespace {

constexpr int kBacklog = 4;
constexpr size_t kReceiveChunk = 16384;
// A split reply's second segment follows its first this much later.
constexpr std::chrono::milliseconds kSplitGap{5};
// Garbage goes out in pieces of this size while the machine floods its client.
constexpr size_t kFloodChunk = 4096;
constexpr uint8_t kFloodByte = 0xA5;

bool IsWholeFrame(std::span<const uint8_t> input)
{
    return !input.empty() && input.size() == input[0] && input[0] >= kCommandFrameSize &&
           input[0] <= kFrameBufferSize;
}

} // namespace

std::unique_ptr<TcpServer> TcpServer::Start(Machine& machine, const std::string& address, uint16_t port,
                                             std::string& error)
{
    // An IPv4 or an IPv6 address; the port sits at the same place in both.
    sockaddr_in6 addr{};
    auto& v4 = reinterpret_cast<sockaddr_in&>(addr);
    socklen_t len = sizeof addr;
    if (inet_pton(AF_INET6, address.c_str(), &addr.sin6_addr) == 1) {
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(port);
    } else if (inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        len = sizeof v4;
    } else {
        error = "not an IPv4 or IPv6 address: " + address;
        return nullptr;
    }
    const int fd = ::socket(addr.sin6_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    // getsockname at the end reads back the port the system chose when 0 was asked for.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 || ::listen(fd, kBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Saved before building the text or closing the socket can change errno.
        const int failure = errno;
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ErrnoText(failure);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) {
        const int failure = errno;
        error = "cannot make a pipe: " + ErrnoText(failure);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TcpServer>(new TcpServer(machine, fd, ntohs(addr.sin6_port), wake[0], wake[1]));
}

TcpServer::TcpServer(Machine& machine, int listenFd, uint16_t port, int wakeRead, int wakeWrite)
    : m_machine(machine), m_listen(listenFd), m_port(port), m_wakeRead(wakeRead), m_wakeWrite(wakeWrite)
{
    // Started last, when the members above are set, because Loop reads them at once.
    m_thread = std::thread([this] { Loop(); });
}

TcpServer::~TcpServer()
{
    WakeLoop(kStop);
    m_thread.join();
    DropClient();
    ::close(m_listen);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

void TcpServer::WakeLoop(Wake why)
{
    const char byte = why;
    // A signal can interrupt the write; without the retry CloseClient could wait for ever.
    while (::write(m_wakeWrite, &byte, 1) < 0 && errno == EINTR) {
    }
}

void TcpServer::CloseClient(bool reset)
{
    // The number is taken and the byte written under one lock, so requests reach the pipe in the
    // order of their numbers and each caller waits for its own. Must not be called on the loop's
    // thread, which would wait for itself.
    std::unique_lock lock(m_closeMutex);
    const int asked = ++m_closesAsked;
    WakeLoop(reset ? kReset : kClose);
    m_closed.wait(lock, [&] { return m_closesDone >= asked; });
}

void TcpServer::Loop()
{
    while (true) {
        // POLLOUT is asked for only while flooding; an idle socket is nearly always writable and
        // would keep poll returning at once.
        const short clientEvents = m_flooding ? POLLIN | POLLOUT : POLLIN;
        pollfd fds[3] = {{m_wakeRead, POLLIN, 0}, {m_listen, POLLIN, 0}, {m_client, clientEvents, 0}};
        const nfds_t count = m_client >= 0 ? 3 : 2;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // One event is served a turn, the wake pipe first; poll reports the rest again.
        if (fds[0].revents) {
            // Stays kStop if the read fails, which ends the loop.
            char why = kStop;
            if (::read(m_wakeRead, &why, 1) != 1 || why == kStop)
                return;
            DropClient(why == kReset);
            {
                std::lock_guard lock(m_closeMutex);
                ++m_closesDone;
            }
            m_closed.notify_all();
        } else if (fds[1].revents & POLLIN) {
            AcceptClient();
        } else if (count == 3 && (fds[2].revents & POLLOUT)) {
            SendFlood();
        } else if (count == 3 && fds[2].revents) {
            ReadClient();
        }
    }
}

// Until the fault is cleared; the client's input is read and thrown away meanwhile.
void TcpServer::SendFlood()
{
    m_flooding = m_machine.CurrentFaults().flood;
    if (!m_flooding)
        return;
    static const std::vector<uint8_t> garbage(kFloodChunk, kFloodByte);
    // MSG_DONTWAIT keeps a client that reads nothing from blocking the loop.
    if (::send(m_client, garbage.data(), garbage.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
        errno != EINTR)
        DropClient();
}

// While the link is down after a drop, a connection is taken and reset at once, as a refused one.
void TcpServer::AcceptClient()
{
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // Once the fault is found cleared the link is up again, and stays so until another drop.
    m_down = m_down && m_machine.CurrentFaults().downAfterDrop;
    if (m_down) {
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(fd);
        return;
    }
    // A new connection replaces the old one and starts with no input left over.
    DropClient();
    const int one = 1;
    // Without this the second part of a split reply could be held back until the first is
    // acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_client = fd;
    ++m_connections;
}

// A reset is sent when the socket is closed with a zero linger time.
void TcpServer::DropClient(bool reset)
{
    if (m_client >= 0) {
        if (reset) {
            const linger abort{1, 0};
            setsockopt(m_client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(m_client);
    }
    m_client = -1;
    m_input.clear();
    m_quartersLeft = 0;
    m_flooding = false;
    m_machine.LinkReset();
}

void TcpServer::ReadClient()
{
    uint8_t chunk[kReceiveChunk];
    const ssize_t got = ::recv(m_client, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR)
        return;
    // 0 means that the client closed its end.
    if (got <= 0) {
        DropClient();
        return;
    }
    if (m_flooding)
        return;
    m_input.insert(m_input.end(), chunk, chunk + got);
    ProcessInput();
}

void TcpServer::ProcessInput()
{
    size_t at = 0;
    size_t stray = 0;
    while (at < m_input.size() && !m_flooding) {
        const auto rest = std::span<const uint8_t>(m_input).subspan(at);
        // While quarters are due, the rest of the input counts as a frame only if its first byte
        // equals its whole size; otherwise a full quarter is awaited.
        if (m_quartersLeft > 0 && !IsWholeFrame(rest)) {
            if (rest.size() < static_cast<size_t>(kQuarterSize))
                break;
            const Reply reply = m_machine.HandleQuarter(rest.first(kQuarterSize));
            at += kQuarterSize;
            --m_quartersLeft;
            // DropClient has emptied m_input by now, so at and rest must not be used again.
            if (!Answer(reply))
                return;
            continue;
        }
        const uint8_t length = rest[0];
        // Skips a byte at a time until one could be a frame's length.
        if (length < kCommandFrameSize || length > kFrameBufferSize) {
            ++at;  // not the start of a frame
            ++stray;
            continue;
        }
        if (rest.size() < length)
            break;
        const Reply reply = m_machine.HandleFrame(rest.first(length));
        at += length;
        if (reply.expectBlock)
            m_quartersLeft = kBlockSize / kQuarterSize;
        if (!Answer(reply))
            return;
    }
    if (stray > 0)
        m_machine.NoteStrayInput(stray);
    if (m_flooding) {
        m_input.clear();
        return;
    }
    // An unfinished frame or quarter stays for the next read.
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(at));
}

// False when the link was dropped instead.
bool TcpServer::Answer(const Reply& reply)
{
    const Faults faults = m_machine.CurrentFaults();
    if (reply.drop) {
        DropClient(faults.resetOnDrop);
        m_down = faults.downAfterDrop;
        return false;
    }
    // The reply that starts the flood is itself not sent.
    if (faults.flood) {
        m_flooding = true;
        return true;
    }
    // Sleeps on the loop's thread, so new connections and CloseClient wait as well.
    if (reply.delay.count() > 0)
        std::this_thread::sleep_for(reply.delay);
    if (faults.silent || reply.bytes.empty())
        return true;
    std::span<const uint8_t> bytes(reply.bytes);
    if (faults.splitReplies && bytes.size() > 1) {
        ::send(m_client, bytes.data(), 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(kSplitGap);
        bytes = bytes.subspan(1);
    }
    ::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return true;
}

} // namespace vantrel::sim
