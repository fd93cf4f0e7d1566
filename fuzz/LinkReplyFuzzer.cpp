// The machine link's handling of what the machine sends back, on the TCP transport. A fake
// machine on a loopback port answers every frame, and every quarter of a data block, with the
// next reply of a script, while the PC runs exchanges of every kind through the transport and the
// protocol's own functions. An input is
//
//   u8 k, k operation bytes (low 3 bits the exchange, the rest its argument), then the script:
//   replies of u8 n and n bytes, n = 0 dropping the connection instead
//
// When the script runs out the machine drops the connection and refuses new ones. Replies are
// never withheld, but one shorter than its frame expects is waited for until its time-out; the
// script's replies come at once over loopback, so the time-out is short here. The checks hold
// whether an exchange succeeds or fails, so a run slowed past it still decides nothing by timing:
// late replies are a matter for the tests against the simulated machine.
#include "FuzzSupport.h"

#include "base/ByteOrder.h"
#include "link/CMyCommu.h"
#include "link/CMyEth.h"
#include "link/LinkState.h"
#include "link/MachinePara.h"
#include "link/MachineStatus.h"
#include "link/PageTransfer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace vantrel;

namespace {

constexpr int32_t kLoopbackIp = 127 | (1 << 24); // 127.0.0.1, lowest byte first
constexpr uint8_t kDropMark = 0;
constexpr int kBacklog = 4; // the PC makes one connection at a time
constexpr int kOperationBits = 3;
constexpr uint8_t kOperationMask = (1 << kOperationBits) - 1;
// A page of up to 31 * 37 + 1 points spans up to five blocks.
constexpr int kPointsPerArgument = 37;
// At one pulse per plotter unit, x a multiple of 256 puts a zero in the first byte of every
// record, so that the fake machine tells a quarter of a block from a frame by its first byte.
constexpr PulsesPerMm kOnePulsePerUnit{40.0, 40.0};
constexpr int32_t kRecordStride = 256;
constexpr std::chrono::milliseconds kScriptReplyTimeout{250};

enum Operation : uint8_t {
    kQueryState,
    kReadHeadPos,
    kReadStartPoint,
    kReadPara,
    kWritePara,
    kCommand,
    kSendPage,
    kReconnect,
};

void CloseAbortively(int fd)
{
    const linger abort{1, 0}; // a reset, so that no side keeps the connection in TIME_WAIT
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

bool ReceiveExactly(int fd, uint8_t* out, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, out, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

class ScriptedMachine {
public:
    explicit ScriptedMachine(std::span<const uint8_t> script) : m_script(script)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        FUZZ_REQUIRE(m_listener >= 0);
        FUZZ_REQUIRE(::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) == 0);
        FUZZ_REQUIRE(::listen(m_listener, kBacklog) == 0);
        FUZZ_REQUIRE(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }

    ~ScriptedMachine()
    {
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
            if (m_listener >= 0)
                ::shutdown(m_listener, SHUT_RDWR);
            if (m_connection >= 0)
                ::shutdown(m_connection, SHUT_RDWR);
        }
        m_thread.join();
        CloseListener();
    }

    ScriptedMachine(const ScriptedMachine&) = delete;
    ScriptedMachine& operator=(const ScriptedMachine&) = delete;

    uint16_t Port() const { return m_port; }

    std::vector<uint8_t> LastReply() const
    {
        std::lock_guard lock(m_lock);
        return m_lastReply;
    }

private:
    void Serve()
    {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 && errno == EINTR)
                continue;
            if (fd < 0)
                return;
            bool stopping = false;
            {
                std::lock_guard lock(m_lock);
                stopping = m_stopping;
                m_connection = stopping ? -1 : fd;
            }
            const bool scriptLeft = !stopping && ServeConnection(fd);
            {
                std::lock_guard lock(m_lock);
                m_connection = -1;
            }
            CloseAbortively(fd);
            if (!scriptLeft) {
                CloseListener();
                return;
            }
        }
    }

    // False once the script has run out.
    bool ServeConnection(int fd)
    {
        while (ReadRequest(fd)) {
            if (m_script.Rest().empty())
                return false;
            const uint8_t n = m_script.U8();
            if (n == kDropMark)
                return true;
            const std::span<const uint8_t> reply = m_script.Take(n);
            if (reply.empty())
                return false;
            {
                std::lock_guard lock(m_lock);
                m_lastReply.assign(reply.begin(), reply.end());
            }
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        return true;
    }

    // One frame, whose first byte is its length, or one quarter of a block, whose first is 0.
    static bool ReadRequest(int fd)
    {
        std::array<uint8_t, kQuarterSize> request;
        if (!ReceiveExactly(fd, request.data(), 1))
            return false;
        const size_t rest = request[0] == 0 ? kQuarterSize - 1 : std::max<size_t>(request[0], 1) - 1;
        return ReceiveExactly(fd, request.data() + 1, rest);
    }

    void CloseListener()
    {
        std::lock_guard lock(m_lock);
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
    }

    fuzz::InputReader m_script;
    uint16_t m_port = 0;
    mutable std::mutex m_lock;
    int m_listener = -1;
    int m_connection = -1;
    bool m_stopping = false;
    std::vector<uint8_t> m_lastReply;
    std::thread m_thread;
};

HeadPosition PositionIn(const std::vector<uint8_t>& reply)
{
    FUZZ_REQUIRE(reply.size() == kPositionSize);
    return {GetLeI32(reply.data()), GetLeI32(reply.data() + 4)};
}

bool IsExchangeResult(int r)
{
    return r == kLinkOk || r == kLinkFailed;
}

std::vector<PlotPoint> PageOf(int count)
{
    static constexpr char kTags[] = {kTagMove, kTagPen, kTagHalfCut, kTagFullCut};
    std::vector<PlotPoint> points;
    for (int k = 0; k < count; ++k)
        points.push_back({kRecordStride * (k % 64), k, kTags[k % 4]});
    return points;
}

// The status byte of a successful exchange is the reply the machine sent.
void RequireStateFrom(const ScriptedMachine& machine, const LinkState& state)
{
    const std::vector<uint8_t> reply = machine.LastReply();
    FUZZ_REQUIRE(reply.size() == 1 && state.MachineState == reply[0]);
}

class LinkRun {
public:
    explicit LinkRun(std::span<const uint8_t> script)
        : m_machine(script), m_eth(m_state, [] { return kLoopbackIp; },
                {.port = m_machine.Port(), .replyTimeout = kScriptReplyTimeout})
    {
    }

    void Run(uint8_t operation)
    {
        const int argument = operation >> kOperationBits;
        switch (operation & kOperationMask) {
        case kQueryState:
            Command(cmd::QueryState);
            break;
        case kReadHeadPos:
            if (const int r = ReadHeadPos(m_link, m_state); r == kLinkOk)
                FUZZ_REQUIRE(m_state.HeadPos.load() == PositionIn(m_machine.LastReply()));
            else
                FUZZ_REQUIRE(r == kLinkFailed);
            break;
        case kReadStartPoint: {
            HeadPosition start{-1, -1};
            if (const int r = ReadStartPoint(m_link, start); r == kLinkOk)
                FUZZ_REQUIRE(start == PositionIn(m_machine.LastReply()));
            else
                FUZZ_REQUIRE(r == kLinkFailed && start == (HeadPosition{-1, -1}));
            break;
        }
        case kReadPara:
            ReadPara();
            break;
        case kWritePara:
            FUZZ_REQUIRE(IsExchangeResult(WriteMachinePara(m_link, m_state.MachineParaCopy.Get())));
            break;
        case kCommand:
            Command(static_cast<uint8_t>(argument));
            break;
        case kSendPage: {
            const std::vector<PlotPoint> page = PageOf(argument * kPointsPerArgument + 1);
            FUZZ_REQUIRE(IsExchangeResult(m_sender.TransferPoints(page, kOnePulsePerUnit)));
            break;
        }
        case kReconnect:
            m_link.Close();
            break;
        }
    }

private:
    void Command(uint8_t code)
    {
        const int r = m_link.Command(code);
        if (r == kLinkOk)
            RequireStateFrom(m_machine, m_state);
        else
            FUZZ_REQUIRE(r == kLinkFailed || r == kStatusReplyMissing);
    }

    // What was read goes back unchanged when the operator writes the block: every field and the
    // unused bytes, whatever bits the doubles hold.
    void ReadPara()
    {
        const int r = ReadMachinePara(m_link, m_state);
        FUZZ_REQUIRE(IsExchangeResult(r));
        if (r != kLinkOk)
            return;
        FUZZ_REQUIRE(m_state.ParaLoaded);
        const std::vector<uint8_t> reply = m_machine.LastReply();
        FUZZ_REQUIRE(reply.size() == kParaWireSize);
        const auto written = EncodeMachinePara(m_state.MachineParaCopy.Get());
        FUZZ_REQUIRE(std::equal(written.begin(), written.begin() + kParaSize, reply.begin()));
    }

    ScriptedMachine m_machine;
    LinkState m_state;
    CMyEth m_eth;
    CMyCommu m_link{m_eth};
    PageSender m_sender{m_link, m_state, {.announcePause = std::chrono::milliseconds{0}}};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InputReader input({data, size});
    const std::span<const uint8_t> operations = input.Take(input.U8());
    LinkRun run(input.Rest());
    for (const uint8_t operation : operations)
        run.Run(operation);
    return 0;
}
