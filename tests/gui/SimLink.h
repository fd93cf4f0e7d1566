#pragma once

#include "Machine.h"
#include "TcpServer.h"
#include "link/CMyCommu.h"
#include "link/CMyEth.h"
#include "link/LinkState.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

using namespace std::chrono_literals;

// Bound for waiting on the simulated machine; a pass never comes near it.
inline constexpr std::chrono::milliseconds kSimPatience = 10s;

// The simulated machine on a free loopback port, booted to ready, and the PC's link to it over
// TCP, with a link state of its own.
struct SimLink {
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<sim::TcpServer> server;
    std::string error;
    uint16_t port = 0;
    LinkState state;
    std::unique_ptr<CMyEth> eth;
    std::unique_ptr<CMyCommu> link;

    // speed: how many times faster than a real machine it runs.
    explicit SimLink(double speed = 1000.0)
    {
        sim::MachineConfig config;
        config.speed = speed;
        config.bootTime = 0ms;
        machine = sim::Machine::Start(config, error);
        if (machine)
            server = sim::TcpServer::Start(*machine, "127.0.0.1", 0, error);
        if (server)
            port = server->Port();
        EthOptions options;
        options.port = port;
        options.replyTimeout = 1s;
        eth = std::make_unique<CMyEth>(state, [] { return int32_t{127 | (1 << 24)}; }, options);
        link = std::make_unique<CMyCommu>(*eth);
    }

    bool Ready() const { return server && machine->WaitForState(mstate::Ready, kSimPatience); }

    // The machine goes away: the next exchange fails.
    void Unplug()
    {
        server.reset();
        link->Close();
    }

    // The codes of the command frames received since the log was cleared, state queries left out.
    std::vector<uint8_t> Commands() const
    {
        std::vector<uint8_t> codes;
        for (const auto& frame : machine->FrameLog())
            if (frame.size() == 2 && frame[0] == 2 && frame[1] != cmd::QueryState)
                codes.push_back(frame[1]);
        return codes;
    }

    // The payload of the last parameter write received, empty for none.
    std::vector<uint8_t> LastParaWrite() const
    {
        std::vector<uint8_t> payload;
        for (const auto& frame : machine->FrameLog())
            if (frame.size() > 2 && frame[1] == cmd::WritePara)
                payload.assign(frame.begin() + 2, frame.end());
        return payload;
    }
};

} // namespace vantrel::test
