#pragma once

#include "LinkTestSupport.h"
#include "TcpServer.h"
#include "link/CMyEth.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::test {

// The simulated machine on a free loopback port.
struct TcpSim {
    explicit TcpSim(const sim::MachineConfig& config = FastMachine())
    {
        std::string error;
        machine = sim::Machine::Start(config, error);
        if (machine)
            server = sim::TcpServer::Start(*machine, "127.0.0.1", 0, error);
        if (!server)
            ADD_FAILURE() << error;
    }
    uint16_t Port() const { return server ? server->Port() : 0; }

    // Shared, so that the same machine can be plugged into the USB stand-in too.
    std::shared_ptr<sim::Machine> machine;
    std::unique_ptr<sim::TcpServer> server;
};

// The PC's side over TCP: the door over the network link, aimed at the simulator.
class TcpLinkTest : public ::testing::Test {
protected:
    explicit TcpLinkTest(const sim::MachineConfig& config = FastMachine(), EthOptions options = {})
        : sim(config), eth(state, [] { return kLoopbackIp; }, WithPort(options, sim.Port()))
    {
        EXPECT_TRUE(sim.machine->WaitForState(mstate::Ready, kPatience));
    }

    static EthOptions WithPort(EthOptions options, uint16_t port)
    {
        options.port = port;
        return options;
    }

    void SetFaults(auto&& change)
    {
        sim::Faults f = sim.machine->CurrentFaults();
        change(f);
        sim.machine->SetFaults(f);
    }

    TcpSim sim;
    LinkState state;
    CMyEth eth;
    CMyCommu link{eth};
};

} // namespace vantrel::test
