// The TCP transport against a machine that misbehaves on the wire: it drops or resets the
// connection, floods it, falls silent, splits its replies, or answers block quarters so late that
// other exchanges queue behind them. Every exchange ends within its bounds whatever the peer
// does, and the link works again by itself once the peer behaves.
#include "TcpSim.h"

#include "link/MachinePara.h"

#include <functional>
#include <optional>
#include <thread>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Short bounds, so that a fault costs the test little.
constexpr auto kShortReply = 300ms;
constexpr auto kShortLock = 100ms;
// What an exchange may take beyond its lock wait and its reply time-out on a loaded machine:
// a connection on loopback, and scheduling. A peer that held an exchange would take far longer.
constexpr auto kSlack = 2s;
constexpr auto kExchangeBound = kShortLock + kShortReply + kSlack;

class HostilePeerTest : public TcpLinkTest {
public:
    void CloseClient(bool reset) { sim.server->CloseClient(reset); }

protected:
    HostilePeerTest() : TcpLinkTest(FastMachine(), {.replyTimeout = kShortReply, .lockTimeout = kShortLock}) {}

    // A head position read, timed.
    int TimedRead(std::chrono::steady_clock::duration& took)
    {
        const auto start = std::chrono::steady_clock::now();
        uint8_t pos[kPositionSize];
        const int r = link.Read(cmd::ReadHeadPos, pos);
        took = std::chrono::steady_clock::now() - start;
        return r;
    }

    // Until the machine has a quarter of the block being sent, the sender has ended, or patience
    // runs out.
    void WaitForFirstQuarter(const std::function<bool()>& senderEnded)
    {
        const auto patience = std::chrono::steady_clock::now() + kPatience;
        while (sim.machine->QuartersReceived() == 0 && !senderEnded() && std::chrono::steady_clock::now() < patience)
            std::this_thread::sleep_for(1ms);
    }
};

struct PeerCase {
    const char* name;
    std::function<void(HostilePeerTest&, sim::Faults&)> fault;
    std::optional<bool> worksDuringFault; // empty: either, depending on when the peer acts
};

} // namespace

class HostilePeerTable : public HostilePeerTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(HostilePeerTable, ExchangesEndInTimeAndTheLinkComesBackAlone)
{
    const PeerCase& c = GetParam();
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    SetFaults([&](sim::Faults& f) { c.fault(*this, f); });
    std::chrono::steady_clock::duration took{};
    const int during = TimedRead(took);
    EXPECT_LT(took, kExchangeBound);
    if (c.worksDuringFault) {
        EXPECT_EQ(during == kLinkOk, *c.worksDuringFault);
    }

    SetFaults([](sim::Faults& f) { f = {}; });
    // A flood may still have a piece on its way that the next exchange takes for its reply.
    int result = kLinkFailed;
    for (int attempt = 0; attempt < 3 && result != kLinkOk; ++attempt) {
        result = TimedRead(took);
        EXPECT_LT(took, kExchangeBound);
    }
    EXPECT_EQ(result, kLinkOk);
    sim.machine->ForceState(mstate::Finished);
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Finished);
}

INSTANTIATE_TEST_SUITE_P(
    Peer, HostilePeerTable,
    ::testing::Values(
        PeerCase{"ClosesWhileIdle", [](HostilePeerTest& test, sim::Faults&) { test.CloseClient(false); }, {}},
        PeerCase{"ResetsWhileIdle", [](HostilePeerTest& test, sim::Faults&) { test.CloseClient(true); }, {}},
        PeerCase{"Floods", [](HostilePeerTest&, sim::Faults& f) { f.flood = true; }, false},
        PeerCase{"FallsSilent", [](HostilePeerTest&, sim::Faults& f) { f.silent = true; }, false},
        PeerCase{"SplitsReplies", [](HostilePeerTest&, sim::Faults& f) { f.splitReplies = true; }, true}),
    [](const ::testing::TestParamInfo<PeerCase>& row) { return std::string(row.param.name); });

// A reply in two segments is gathered whole, the 60-byte parameter block as well.
TEST_F(HostilePeerTest, SplitParameterBlockIsReadWhole)
{
    SetFaults([](sim::Faults& f) { f.splitReplies = true; });
    std::array<uint8_t, kParaWireSize> block;
    ASSERT_EQ(link.Read(cmd::ReadPara, block), kLinkOk);
    const auto expected = EncodeMachinePara(sim.machine->Params());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin()));
}

// A connection the machine dropped is replaced by the next exchange; the one that found it gone
// fails.
TEST_F(HostilePeerTest, DroppedConnectionIsReplacedByTheNextExchange)
{
    SetFaults([](sim::Faults& f) { f.dropAtBlock = 0; });
    const uint8_t index[kBlockIndexSize] = {};
    EXPECT_EQ(link.Write(cmd::BlockIndex, index), kLinkFailed);
    EXPECT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(sim.server->Connections(), 2);
}

// A block goes out only on the connection that carried its announcement, and the page header
// only on an open one: neither connects.
TEST_F(HostilePeerTest, BlockAndHeaderNeverOpenAConnection)
{
    const uint8_t index[kBlockIndexSize] = {};
    const std::vector<uint8_t> block(kBlockSize, 0x11);
    const uint8_t header[kPageHeaderSize] = {};
    ASSERT_EQ(link.Write(cmd::BlockIndex, index), kLinkOk);
    sim.server->CloseClient(false);
    EXPECT_EQ(link.SendBlock(block), kLinkFailed);
    EXPECT_EQ(link.Write(cmd::StartNow, header, Connection::MustBeOpen), kLinkFailed);
    EXPECT_EQ(sim.server->Connections(), 1);

    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(link.SendBlock(block), kLinkFailed) << "a new connection has seen no announcement";
    ASSERT_EQ(link.Write(cmd::BlockIndex, index), kLinkOk);
    EXPECT_EQ(link.SendBlock(block), kBlockSize);
    EXPECT_EQ(link.SendBlock(block), kLinkFailed) << "each block needs its own announcement";
    EXPECT_EQ(sim.machine->QuartersReceived(), 4);
    EXPECT_EQ(sim.machine->ProtocolErrors(), 0);
}

// Quarters answered late hold the link for a long block; an exchange asked for meanwhile waits
// for the lock only so long, fails without touching the connection, and the block arrives whole on
// the connection that carried its announcement.
TEST_F(HostilePeerTest, LateQuartersKeepTheirConnectionWhileOthersWait)
{
    SetFaults([](sim::Faults& f) { f.quarterDelay = kShortReply / 2; });
    const uint8_t index[kBlockIndexSize] = {};
    ASSERT_EQ(link.Write(cmd::BlockIndex, index), kLinkOk);
    const std::vector<uint8_t> block(kBlockSize, 0x22);
    int sent = 0;
    std::atomic<bool> done{false};
    std::thread sending([&] {
        sent = link.SendBlock(block);
        done = true;
    });
    // The block holds the link once its first quarter is in; an exchange before that would come
    // between the announcement and its block.
    WaitForFirstQuarter([&] { return done.load(); });
    int competing = 0;
    while (!done) {
        std::chrono::steady_clock::duration took{};
        TimedRead(took);
        EXPECT_LT(took, kExchangeBound);
        ++competing;
    }
    sending.join();
    EXPECT_EQ(sent, kBlockSize);
    EXPECT_GT(competing, 0);
    EXPECT_EQ(sim.server->Connections(), 1);
    EXPECT_EQ(sim.machine->QuartersReceived(), 4);
    EXPECT_EQ(sim.machine->ProtocolErrors(), 0);
}

// Close waits for a busy link no longer than the lock bound; the connection then goes as the next
// exchange begins.
TEST_F(HostilePeerTest, CloseOfABusyLinkWaitsOnlyForTheLock)
{
    SetFaults([](sim::Faults& f) { f.quarterDelay = kShortReply / 2; });
    const uint8_t index[kBlockIndexSize] = {};
    ASSERT_EQ(link.Write(cmd::BlockIndex, index), kLinkOk);
    const std::vector<uint8_t> block(kBlockSize, 0x33);
    std::thread sending([&] { EXPECT_EQ(link.SendBlock(block), kBlockSize); });
    WaitForFirstQuarter([] { return false; });
    const auto start = std::chrono::steady_clock::now();
    eth.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kShortLock + kSlack);
    sending.join();
    SetFaults([](sim::Faults& f) { f = {}; });
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(sim.server->Connections(), 2);
}
