#include "LinkTestSupport.h"
#include "PageOutput.h"
#include "TestFiles.h"
#include "UsbStandIn.h"
#include "link/CMyEth.h"
#include "link/CMyUSB.h"
#include "link/Frames.h"
#include "link/PageTransfer.h"

#include <gtest/gtest.h>
#include <usb.h>

#include <cerrno>
#include <cstdlib>

using namespace vantrel;
using namespace vantrel::test;
using sim::usb::UsbEvent;

namespace {

// The machine has finished booting when it is handed over, so the first command meets it in Ready.
std::shared_ptr<sim::Machine> ReadyMachine()
{
    std::string error;
    std::shared_ptr<sim::Machine> m = sim::Machine::Start(FastMachine(), error);
    EXPECT_TRUE(m && m->WaitForState(mstate::Ready, kPatience)) << error;
    return m;
}

// What a test expects of one logged call.
struct Call {
    UsbEvent::Kind kind;
    // The zeros fit an open, a release, a close and a claim that succeeds, so for these naming the
    // kind is enough.
    int endpoint = 0;
    int size = 0;
    int timeout = 0;
    int result = 0;
};

void ExpectCalls(const std::vector<UsbEvent>& events, const std::vector<Call>& calls)
{
    // A wrong count leaves this helper before the loop can index past the shorter list; the
    // calling test itself goes on.
    ASSERT_EQ(events.size(), calls.size());
    for (size_t k = 0; k < calls.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(events[k].kind, calls[k].kind);
        EXPECT_EQ(events[k].endpoint, calls[k].endpoint);
        EXPECT_EQ(events[k].size, calls[k].size);
        EXPECT_EQ(events[k].timeout, calls[k].timeout);
        EXPECT_EQ(events[k].result, calls[k].result);
        if (events[k].kind == UsbEvent::Claim || events[k].kind == UsbEvent::Release) {
            EXPECT_EQ(events[k].interface, kUsbInterface);
        }
    }
}

// One bulk transfer as the transport must make it: open, claim, transfer, release, close.
std::vector<Call> Bracketed(Call transfer)
{
    return {{UsbEvent::Open}, {UsbEvent::Claim}, transfer, {UsbEvent::Release}, {UsbEvent::Close}};
}

std::vector<Call> Joined(std::vector<Call> a, const std::vector<Call>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The door over USB; the stand-in's bus starts empty for every test.
class UsbTest : public ::testing::Test {
protected:
    // The bus belongs to the whole process, so machines left by an earlier test must go before
    // this one plugs in its own.
    UsbTest()
    {
        sim::usb::Reset();
    }

    // Plugs the machines in first, as they are when the program starts, unless told otherwise.
    void Connect()
    {
        usb = std::make_unique<CMyUSB>(state);
        link = std::make_unique<CMyCommu>(*usb);
        // Calls made while the transport was set up are dropped, so a test's log begins with its
        // own first transfer.
        sim::usb::TakeEvents();
    }

    // Changes a copy of the current faults and puts it back, so those that change does not touch
    // keep their values.
    void SetFaults(auto&& change)
    {
        sim::Faults f = machine->CurrentFaults();
        change(f);
        machine->SetFaults(f);
    }

    std::shared_ptr<sim::Machine> machine = ReadyMachine();
    // The order matters on destruction, which runs backwards: link goes before the usb it uses,
    // and usb before state.
    LinkState state;
    std::unique_ptr<CMyUSB> usb;
    std::unique_ptr<CMyCommu> link;
};

class UsbOneMachineTest : public UsbTest {
protected:
    // The base constructor has already emptied the bus, so the machine plugged in here stays.
    UsbOneMachineTest()
    {
        sim::usb::Plug(machine, 0);
        Connect();
    }
};

// The read offers the whole reply buffer, but a status reply is one byte, hence the result of 1.
const Call kReplyRead{UsbEvent::BulkRead, kReplyEndpoint, kReplyBufferSize, 1000, 1};

} // namespace

TEST_F(UsbOneMachineTest, EveryTransferOpensAndClosesTheMachine)
{
    ASSERT_EQ(link->Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Ready);
    // One command takes two brackets: the machine is opened for the frame, closed, and opened
    // again for the reply.
    ExpectCalls(sim::usb::TakeEvents(),
                Joined(Bracketed({UsbEvent::BulkWrite, kFrameEndpoint, 2, 50, 2}), Bracketed(kReplyRead)));
}

TEST_F(UsbOneMachineTest, EveryCommandGoesOutAsItsFrameAndTakesItsReply)
{
    const auto para = EncodeMachinePara(machine->Params());
    for (const CommandCase& c : EveryCommand({para.begin(), para.end()})) {
        SCOPED_TRACE(int(c.code));
        // A planted value: a command answered with a status must overwrite it, and a read of data
        // must leave it.
        state.MachineState = 77;
        std::vector<uint8_t> reply;
        ASSERT_EQ(RunCase(*link, c, reply), kLinkOk);
        const auto events = sim::usb::TakeEvents();
        // Calls 0 to 4 bracket the frame, with the write at 2; calls 5 to 9 bracket the reply,
        // with the read at 7.
        ASSERT_EQ(events.size(), 10u);
        EXPECT_EQ(events[2].data, c.frame);
        const bool read = c.kind == Exchange::Read;
        // A read asks for exactly the bytes it expects, the other exchanges for the whole buffer.
        EXPECT_EQ(events[7].size, read ? c.replyLength : kReplyBufferSize);
        EXPECT_EQ(state.MachineState == 77, read);
        if (c.code == cmd::ReadPara) {
            EXPECT_TRUE(std::equal(para.begin(), para.end(), reply.begin()));
        }
    }
}

TEST_F(UsbOneMachineTest, OneByteReadLeavesTheStateAlone)
{
    // A status reply is one byte too, so the length of a reply must not decide whether it is taken
    // as a state.
    state.MachineState = 77;
    uint8_t first = 0;
    ASSERT_EQ(link->Read(cmd::ReadPara, std::span(&first, 1)), kLinkOk);
    EXPECT_EQ(first, EncodeMachinePara(machine->Params())[0]);
    EXPECT_EQ(state.MachineState, 77);
}

TEST_F(UsbOneMachineTest, RepliesOfTheWrongLengthFail)
{
    for (int delta : {-1, +1}) {
        // The eight bytes of a position come back as seven, then as nine; both must be turned
        // down.
        SetFaults([&](sim::Faults& f) { f.garbleEvery = 1, f.garbleDelta = delta; });
        uint8_t pos[kPositionSize];
        EXPECT_EQ(link->Read(cmd::ReadHeadPos, pos), kLinkFailed) << "8 + " << delta << " bytes";
    }
    state.MachineState = 77;
    // The fault of the last pass is still set, so the one-byte status arrives a byte too long.
    EXPECT_EQ(link->Command(cmd::QueryState), kStatusReplyMissing);
    const uint8_t index[4] = {};
    EXPECT_EQ(link->Write(cmd::BlockIndex, index), kLinkFailed);
    EXPECT_EQ(state.MachineState, 77);
}

TEST_F(UsbOneMachineTest, BlockOfAnyLengthGoesWholeToTheBlockEndpoint)
{
    for (int size : {100, kBlockSize}) {
        const std::vector<uint8_t> block(size, 0x33);
        EXPECT_EQ(link->SendBlock(block), size);
        // A block is a single write with no reply read after it, whether it is 100 bytes or full.
        ExpectCalls(sim::usb::TakeEvents(), Bracketed({UsbEvent::BulkWrite, kBlockEndpoint, size, 1000, size}));
    }
}

TEST_F(UsbTest, FirstMachineInBusThenDeviceOrderIsUsed)
{
    // The machine on bus 1 is plugged in first on purpose: the order of plugging must not win over
    // the order of the buses.
    const int later = sim::usb::Plug(ReadyMachine(), 1);
    const int first = sim::usb::Plug(machine, 0);
    const int second = sim::usb::Plug(ReadyMachine(), 0);
    Connect();
    ASSERT_EQ(link->Command(cmd::QueryState), kLinkOk);
    for (const UsbEvent& e : sim::usb::TakeEvents())
        EXPECT_EQ(e.device, first) << "not " << later << " or " << second;
}

TEST_F(UsbTest, AbsentMachineIsLookedForUntilItAppearsAndFoundAgainOncePluggedBackIn)
{
    Connect();
    const int before = sim::usb::FindDevicesCalls();
    EXPECT_EQ(link->Command(cmd::QueryState), kLinkFailed);
    EXPECT_EQ(link->Command(cmd::QueryState), kLinkFailed);
    // Each failed command costs one search of the bus, and the first that succeeds costs one more,
    // giving before + 3 below.
    EXPECT_EQ(sim::usb::FindDevicesCalls(), before + 2);

    const int device = sim::usb::Plug(machine, 0);
    EXPECT_EQ(link->Command(cmd::QueryState), kLinkOk);
    const int found = sim::usb::FindDevicesCalls();
    EXPECT_EQ(found, before + 3);
    // From now on the list stays as it is while the machine answers.
    EXPECT_EQ(link->Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(sim::usb::FindDevicesCalls(), found);

    // Unplugged and plugged in again between two transfers, it is found by the next one, and the
    // list then stays as it is again.
    sim::usb::Unplug(device);
    const int again = sim::usb::Plug(ReadyMachine(), 0);
    EXPECT_EQ(link->Command(cmd::QueryState), kLinkOk);
    // How many searches finding it again took is left open; the count must merely stop growing
    // afterwards.
    const int refound = sim::usb::FindDevicesCalls();
    EXPECT_EQ(link->Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(sim::usb::FindDevicesCalls(), refound);

    // Unplugged, it is looked for at every transfer; plugged in again, the next transfer finds it.
    sim::usb::Unplug(again);
    EXPECT_EQ(link->Command(cmd::QueryState), kLinkFailed);
    EXPECT_EQ(link->Command(cmd::QueryState), kLinkFailed);
    sim::usb::Plug(ReadyMachine(), 0);
    EXPECT_EQ(link->Command(cmd::QueryState), kLinkOk);
}

TEST_F(UsbOneMachineTest, InterfaceThatCannotBeClaimedClosesTheMachineAgain)
{
    // The test plays another user of the device and claims the interface first, calling the
    // library directly.
    struct usb_device* dev = usb_get_busses()->devices;
    usb_dev_handle* other = usb_open(dev);
    ASSERT_EQ(usb_claim_interface(other, kUsbInterface), 0);
    sim::usb::TakeEvents();

    EXPECT_EQ(link->Command(cmd::QueryState), kLinkFailed);
    // The refused claim is followed by the close alone: nothing was claimed, so there is no
    // transfer and no release.
    ExpectCalls(sim::usb::TakeEvents(), {{UsbEvent::Open}, {UsbEvent::Claim, 0, 0, 0, -EBUSY}, {UsbEvent::Close}});

    usb_release_interface(other, kUsbInterface);
    usb_close(other);
    EXPECT_EQ(link->Command(cmd::QueryState), kLinkOk);
}

TEST_F(UsbOneMachineTest, ExchangesFromThreeThreadsNeverInterleave)
{
    const std::vector<uint8_t> block(kBlockSize, 0x11);
    std::vector<std::string> failures;
    // An index write and its block form a pair. If exchanges from other threads cut into one
    // another, replies would reach the wrong caller and fail.
    HammerFromThreeThreads(*link, state, [&] {
        const uint8_t index[4] = {};
        return link->Write(cmd::BlockIndex, index) == kLinkOk && link->SendBlock(block) == kBlockSize;
    }, 150, failures);
    // front() is evaluated only when the expectation fails, and then the list has an entry.
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first " << failures.front();
    EXPECT_EQ(machine->BlocksReceived(), 150);
}

TEST_F(UsbOneMachineTest, PageGoesThroughAndARefusedBlockIsSentAgain)
{
    SetFaults([](sim::Faults& f) { f.refuseBlock = 1; });
    PageSender sender(*link, state, {.announcePause = 0ms});
    const auto points = MakePoints(600);
    ASSERT_EQ(sender.SendPage(points, kOnePulsePerUnit, kSettingOff), kPageOk);
    EXPECT_EQ(machine->LastPage()->Records(), AsRecords(points));
    int refused = 0, blocks = 0;
    for (const UsbEvent& e : sim::usb::TakeEvents()) {
        if (e.kind == UsbEvent::BulkWrite && e.endpoint == kBlockEndpoint) {
            ++blocks;
            refused += e.result == -ETIMEDOUT;
        }
    }
    // The 600 points fill three blocks; the refused one goes out twice, which makes four writes.
    EXPECT_EQ(blocks, 4);
    EXPECT_EQ(refused, 1);
}

TEST_F(UsbTest, ProgramFindsAMachineDescribedInItsEnvironment)
{
    TempDir out;
    const std::string options = "--boot-ms 0 --speed 1000 --out " + out.Path().string();
    // The variable must be set before the Reset() below, as the fixture's own ran without it. It
    // is removed after connecting so that later tests do not get this machine.
    setenv("PLOTTERSIM_USB", options.c_str(), 1);
    sim::usb::Reset();
    Connect();
    unsetenv("PLOTTERSIM_USB");

    ASSERT_EQ(link->Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Ready);
    PageSender sender(*link, state, {.announcePause = 0ms});
    const auto points = MakePoints(5);
    ASSERT_EQ(sender.SendPage(points, kOnePulsePerUnit, kSettingOff), kPageOk);
    EXPECT_EQ(ReadJsonRecords(sim::PageFileStem(out.Path(), 1).string() + ".json"), AsRecords(points));
}
