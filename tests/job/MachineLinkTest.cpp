// The link the programs wire: the settings choose the transport, and it stays chosen until the
// operator chooses again.
#include "TcpSim.h"
#include "UsbStandIn.h"

#include "job/MachineLink.h"
#include "link/LinkState.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

TEST(MachineLink, TheChosenTransportCarriesEveryExchangeUntilTheNextChoice)
{
    sim::usb::Reset();
    TcpSim overNetwork;
    std::string error;
    std::shared_ptr<sim::Machine> overUsb = sim::Machine::Start(FastMachine(), error);
    ASSERT_TRUE(overUsb) << error;
    ASSERT_TRUE(overNetwork.machine->WaitForState(mstate::Ready, kPatience));
    ASSERT_TRUE(overUsb->WaitForState(mstate::Ready, kPatience));
    overUsb->ForceState(mstate::Stopped); // tells the two machines' answers apart
    sim::usb::Plug(overUsb, 0);
    CSettings settings;
    settings.MachineIP = kLoopbackIp;
    settings.ConnectViaNet = 1;
    LinkState state;
    MachineLink machine(state, settings, {.port = overNetwork.Port()});
    // Taken once and used across both calls of Choose, so the reference has to stay good when the
    // transport changes.
    CMyCommu& link = machine.Link();

    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Ready);
    EXPECT_EQ(link.Address(), "127.0.0.1:" + std::to_string(overNetwork.Port()));
    settings.ConnectViaNet = 0;
    // ConnectViaNet is already 0 here, so an answer from the USB machine would read Stopped.
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Ready) << "the setting alone chooses nothing";

    machine.Choose();
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Stopped);
    EXPECT_EQ(link.Address(), kUsbAddress);

    settings.ConnectViaNet = 1;
    machine.Choose();
    ASSERT_EQ(link.Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Ready);
    // The first two queries share one connection and the query after the second Choose opens
    // another; a link kept open across the USB turn would leave the count at 1.
    EXPECT_EQ(overNetwork.server->Connections(), 2) << "the network link chosen again connects afresh";
}

// A port changed by the operator is used from the next exchange on, with a connection of its own.
TEST(MachineLink, ANewPortTakesTheNextExchangeToThatPort)
{
    TcpSim first;
    TcpSim second;
    ASSERT_TRUE(first.machine->WaitForState(mstate::Ready, kPatience));
    ASSERT_TRUE(second.machine->WaitForState(mstate::Ready, kPatience));
    // With both machines Ready, the state read could not tell which port answered.
    second.machine->ForceState(mstate::Stopped);
    CSettings settings;
    settings.MachineIP = kLoopbackIp;
    settings.ConnectViaNet = 1;
    LinkState state;
    MachineLink machine(state, settings, {.port = first.Port()});
    ASSERT_EQ(machine.Link().Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Ready);

    machine.SetPort(second.Port());
    // The address follows SetPort at once, before any exchange and without Choose.
    EXPECT_EQ(machine.Link().Address(), "127.0.0.1:" + std::to_string(second.Port()));
    ASSERT_EQ(machine.Link().Command(cmd::QueryState), kLinkOk);
    EXPECT_EQ(state.MachineState, mstate::Stopped);
    EXPECT_EQ(second.server->Connections(), 1);
}
