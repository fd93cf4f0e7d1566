/*
 * Runs the TCP transport against a simulated machine and checks both ends of each exchange: the
 * code returned and the state stored for the caller, against the frames, quarters and connections
 * the machine counted. The fixtures differ only in the time-outs given to the link. The first
 * exchange opens the connection and later ones share it until it is closed or given up. Page data
 * has a fixed order: announce a block index, send the block, write an end index, then the page
 * header.
 */
#include "TcpSim.h"

#include "link/Frames.h"
#include "link/MachinePara.h"

#include <atomic>
#include <thread>

using namespace vantrel;
using namespace vantrel::test;

namespace {

class EthTest : public TcpLinkTest {};

// The reply timeout is shortened so that a late or lost reply costs the test little.
class EthShortTimeoutTest : public TcpLinkTest {
protected:
    EthShortTimeoutTest() : TcpLinkTest(FastMachine(), {.replyTimeout = 100ms}) {}
};

// Three threads queue for the transport's lock; on a loaded machine one may wait longer than the
// real bound, which is not what the test is about.
class EthHammerTest : public TcpLinkTest {
protected:
    EthHammerTest() : TcpLinkTest(FastMachine(), {.lockTimeout = 30s}) {}
};

} // namespace

TEST_F(EthTest, EveryCommandGoesOutAsItsFrameAndTakesItsReply)
{
    const auto para = EncodeMachinePara(sim.machine->Params());
    for (const CommandCase& c : EveryCommand({para.begin(), para.end()})) {
        SCOPED_TRACE(int(c.code));
        // The planted 77 shows whether an exchange stored a state: commands and writes must
        // replace it with one no higher than MemoryError, a read must leave it alone.
        state.MachineState = 77;
        std::vector<uint8_t> reply;
        ASSERT_EQ(RunCase(link, c, reply), kLinkOk);
        EXPECT_EQ(sim.machine->FrameLog().back(), c.frame);
        if (c.kind != Exchange::Read) {
            EXPECT_LE(state.MachineState, mstate::MemoryError);
        } else {
            EXPECT_EQ(state.MachineState, 77);
        }
        if (c.code == cmd::ReadPara) {
            EXPECT_TRUE(std::equal(para.begin(), para.end(), reply.begin()));
        }
    }
}

TEST_F(EthTest, OneByteReadBecomesTheState)
{
    sim.machine->ForceState(mstate::Stopped);
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    uint8_t first = 0;
    // A reply of one byte counts as a state whatever was asked for, so the first parameter byte
    // lands both in the buffer and in MachineState.
    ASSERT_EQ(link.Read(cmd::ReadPara, std::span(&first, 1)), kLinkOk);
    EXPECT_EQ(first, EncodeMachinePara(sim.machine->Params())[0]);
    EXPECT_EQ(state.MachineState, first);
}

TEST_F(EthTest, RepliesOfTheWrongLengthFail)
{
    for (int delta : {-1, +1}) {
        SetFaults([&](sim::Faults& f) { f.garbleEvery = 1, f.garbleDelta = delta; });
        uint8_t pos[kPositionSize];
        EXPECT_EQ(link.Read(cmd::ReadHeadPos, pos), kLinkFailed) << "8 + " << delta << " bytes";
    }
    // The last fault, one byte too many, is still in force: one-byte acknowledgements now arrive
    // as two and must not be stored as a state.
    state.MachineState = 77;
    EXPECT_EQ(link.Command(cmd::QueryState), kStatusReplyMissing);
    const uint8_t index[4] = {};
    EXPECT_EQ(link.Write(cmd::BlockIndex, index), kLinkFailed);
    EXPECT_EQ(state.MachineState, 77);
}

TEST_F(EthTest, BlockOfAnotherLengthIsRefusedBeforeTheLink)
{
    const std::vector<uint8_t> block(kBlockSize - 1);
    EXPECT_EQ(link.SendBlock(block), kLinkFailed);
    // No connection at all shows that the length is checked before the link is opened.
    EXPECT_EQ(sim.server->Connections(), 0);
    EXPECT_EQ(sim.machine->QuartersReceived(), 0);
}

TEST_F(EthTest, BlockStopsAtAnUnacknowledgedQuarter)
{
    const uint8_t index[4] = {};
    ASSERT_EQ(link.Write(cmd::BlockIndex, index), kLinkOk);
    // Both numbers count from 0: the second quarter of the first block is refused.
    SetFaults([](sim::Faults& f) { f.refuseBlock = 0, f.refuseQuarter = 1; });
    state.MachineState = 77;
    const std::vector<uint8_t> block(kBlockSize, 0x5A);
    EXPECT_EQ(link.SendBlock(block), kLinkFailed);
    EXPECT_EQ(state.MachineState, mstate::Ready);  // the first quarter's acknowledgement
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    // The refused quarter counts as received, so 2 means that the third and fourth were never
    // sent.
    EXPECT_EQ(sim.machine->QuartersReceived(), 2);
}

TEST_F(EthTest, AcknowledgedBlockGoesInFourQuarters)
{
    const uint8_t index[4] = {};
    ASSERT_EQ(link.Write(cmd::BlockIndex, index), kLinkOk);
    std::vector<uint8_t> block(kBlockSize);
    // The pattern repeats only after 256 bytes (k = 9 gives 279 - 256 = 23), so a lost or shifted
    // byte shows in the comparison.
    for (size_t k = 0; k < block.size(); ++k)
        block[k] = static_cast<uint8_t>(k * 31);
    EXPECT_EQ(link.SendBlock(block), kBlockSize);
    EXPECT_EQ(sim.machine->QuartersReceived(), 4);
    // Index 1, lowest byte first, follows the single block 0 and ends the data; no block is sent
    // for it.
    const uint8_t end[4] = {1, 0, 0, 0};
    const uint8_t header[8] = {};
    ASSERT_EQ(link.Write(cmd::BlockIndex, end), kLinkOk);
    ASSERT_EQ(link.Write(cmd::StartNow, header), kLinkOk);
    EXPECT_EQ(sim.machine->LastPage()->data, block);
}

TEST(EthAddress, SettingsValueNamesTheOctetsFromTheLowestByteUp)
{
    // A last octet of 128 or more makes the value negative: 219 * 2^24 + 1 * 2^16 + 168 * 2^8 +
    // 192 = 3674319040, less 2^32 is -620648256.
    EXPECT_EQ(MachineIpText(-620648256), "192.168.1.219");
    EXPECT_EQ(MachineIpText(kLoopbackIp), "127.0.0.1");
    EXPECT_EQ(MachineIpText(10 | 5 << 24), "10.0.0.5");
}

TEST_F(EthTest, FailedConnectionIsTriedAgainWithTheAddressOfTheMoment)
{
    std::atomic<int32_t> address = 127 | (2 << 24);  // 127.0.0.2: nobody listens there
    // The transport is given a function, not a value, so the change made below reaches it without
    // a new object.
    CMyEth moving(state, [&] { return address.load(); }, {.port = sim.Port()});
    EXPECT_EQ(moving.Command(cmd::QueryState), kLinkFailed);
    EXPECT_EQ(moving.Command(cmd::QueryState), kLinkFailed);
    address = kLoopbackIp;
    EXPECT_EQ(moving.Command(cmd::QueryState), kLinkOk);
}

TEST_F(EthTest, CloseMakesTheNextExchangeConnectAfresh)
{
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(sim.server->Connections(), 1);
    eth.Close();
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(sim.server->Connections(), 2);
}

TEST_F(EthHammerTest, ExchangesFromThreeThreadsNeverInterleave)
{
    const std::vector<uint8_t> block(kBlockSize, 0x11);
    std::vector<std::string> failures;
    HammerFromThreeThreads(link, state, [&] {
        const uint8_t index[4] = {};
        return link.Write(cmd::BlockIndex, index) == kLinkOk && link.SendBlock(block) == kBlockSize;
    }, 150, failures);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first " << failures.front();
    // The first byte of a frame is its whole length, itself included; bytes mixed in from another
    // thread would break the match.
    for (const auto& frame : sim.machine->FrameLog())
        ASSERT_TRUE(frame.size() >= 2 && frame[0] == frame.size());
    EXPECT_EQ(sim.machine->QuartersReceived(), 150 * 4);
}

TEST_F(EthShortTimeoutTest, LateReplyFailsLikeAMissingOneAndNeverAnswersALaterFrame)
{
    // Three times the reply time-out of 100 ms, so both exchanges below give up before their
    // answers are sent.
    SetFaults([](sim::Faults& f) { f.replyDelay = 300ms; });
    EXPECT_EQ(link.Command(cmd::QueryState), kStatusReplyMissing);
    uint8_t pos[kPositionSize];
    EXPECT_EQ(link.Read(cmd::ReadHeadPos, pos), kLinkFailed);
    SetFaults([](sim::Faults& f) { f.replyDelay = 0ms; });
    // Once the machine has sent its late replies (it takes the second connection only then), they
    // have gone with the connections given up: the very next exchanges are in step on a new one.
    const auto patience = std::chrono::steady_clock::now() + kPatience;
    while (sim.server->Connections() < 2 && std::chrono::steady_clock::now() < patience)
        std::this_thread::sleep_for(1ms);
    // A state the late replies could not carry: reading Finished below proves that the answer
    // belongs to the new query.
    sim.machine->ForceState(mstate::Finished);
    EXPECT_EQ(link.Read(cmd::ReadHeadPos, pos), kLinkOk);
    EXPECT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Finished);
}

