#pragma once

#include "Machine.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/PointRecord.h"
#include "link/Protocol.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

// Shared by the TCP and the USB tests of the machine link.
namespace vantrel::test {

using namespace std::chrono_literals;

// Bound for waiting on the simulated machine; a pass never comes near it.
inline constexpr std::chrono::milliseconds kPatience = 10s;

// The bytes 127, 0, 0, 1 from the lowest up, as the settings hold an address.
inline constexpr int32_t kLoopbackIp = 127 | (1 << 24);

inline sim::MachineConfig FastMachine()
{
    sim::MachineConfig config;
    config.speed = 1000.0;
    config.bootTime = 0ms;
    return config;
}

// n points with both signs and every tool letter, each curve starting with a move.
inline std::vector<PlotPoint> MakePoints(int n)
{
    static constexpr char kTags[] = {kTagPen, kTagHalfCut, kTagFullCut};
    std::vector<PlotPoint> points;
    for (int k = 0; k < n; ++k)
        points.push_back({k * 7 - 900, 50000 - k * 3, k % 5 == 0 ? kTagMove : kTags[(k / 5) % 3]});
    return points;
}

// FirstPageConfirm off.
inline const std::atomic<int32_t> kSettingOff{0};

// At 40 pulses per mm a plotter unit is one pulse, so records read back as the points.
inline constexpr PulsesPerMm kOnePulsePerUnit{40.0, 40.0};

inline std::vector<WireRecord> AsRecords(const std::vector<PlotPoint>& points)
{
    std::vector<WireRecord> records;
    for (const PlotPoint& p : points)
        records.push_back({p.x, p.y, p.tag});
    return records;
}

// The records of a page file the simulated machine wrote, one "[x, y, "T"]" a line. The machine
// writes its files after it has answered; each appears whole.
inline std::vector<WireRecord> ReadJsonRecords(const std::filesystem::path& file)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    std::ifstream in(file);
    std::vector<WireRecord> records;
    std::string line;
    while (std::getline(in, line)) {
        WireRecord r;
        if (std::sscanf(line.c_str(), "[%d, %d, \"%c\"]", &r.x, &r.y, &r.tag) == 3)
            records.push_back(r);
    }
    return records;
}

enum class Exchange { Command, Read, Write };

// One exchange of every kind the PC makes, with the frame the machine must receive.
struct CommandCase {
    uint8_t code;
    Exchange kind;
    std::vector<uint8_t> payload;  // Write
    int replyLength;               // Read
    std::vector<uint8_t> frame;
};

inline std::vector<CommandCase> EveryCommand(const std::vector<uint8_t>& paraBlock)
{
    std::vector<CommandCase> cases;
    // Jogs first and JogStop after them, GoOrigin and the page headers last: the machine acts on
    // them, and each exchange here must find it able to answer.
    for (int n : {1, 2, 3, 4, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 58}) {
        const auto code = static_cast<uint8_t>(n);
        cases.push_back({code, Exchange::Command, {}, 0, {2, code}});
    }
    cases.push_back({32, Exchange::Read, {}, 60, {3, 32, 60}});
    cases.push_back({33, Exchange::Read, {}, 8, {3, 33, 8}});
    cases.push_back({34, Exchange::Read, {}, 8, {3, 34, 8}});
    std::vector<uint8_t> writePara = {62, 50};
    writePara.insert(writePara.end(), paraBlock.begin(), paraBlock.end());
    cases.push_back({50, Exchange::Write, paraBlock, 0, writePara});
    cases.push_back({53, Exchange::Write, {0, 0, 0, 0}, 0, {6, 53, 0, 0, 0, 0}});
    const std::vector<uint8_t> header = {0, 0, 0, 0, 0x10, 0x27, 0, 0};
    std::vector<uint8_t> startNow = {10, 52}, startConfirm = {10, 51};
    startNow.insert(startNow.end(), header.begin(), header.end());
    startConfirm.insert(startConfirm.end(), header.begin(), header.end());
    cases.push_back({52, Exchange::Write, header, 0, startNow});
    cases.push_back({51, Exchange::Write, header, 0, startConfirm});
    cases.push_back({14, Exchange::Command, {}, 0, {2, 14}});
    return cases;
}

inline int RunCase(CMyCommu& link, const CommandCase& c, std::vector<uint8_t>& reply)
{
    reply.assign(static_cast<size_t>(c.replyLength), 0xEE);
    switch (c.kind) {
    case Exchange::Command:
        return link.Command(c.code);
    case Exchange::Read:
        return link.Read(c.code, reply);
    case Exchange::Write:
        return link.Write(c.code, c.payload);
    }
    return -99;
}

// Three threads at once, each with its own kind of exchange, many times over. Without the
// transport's lock their bytes would mix on the link and replies would go to the wrong caller.
template <class Block>
void HammerFromThreeThreads(CMyCommu& link, const LinkState& state, Block sendBlock, int rounds, std::vector<std::string>& failures)
{
    std::mutex failed;
    auto note = [&](const std::string& what) {
        std::lock_guard lock(failed);
        failures.push_back(what);
    };
    std::latch start(3);
    std::thread reader([&] {
        start.arrive_and_wait();
        for (int k = 0; k < rounds; ++k) {
            uint8_t pos[kPositionSize];
            if (link.Read(cmd::ReadHeadPos, pos) != kLinkOk)
                note("ReadHeadPos");
        }
    });
    std::thread poller([&] {
        start.arrive_and_wait();
        for (int k = 0; k < rounds; ++k)
            if (link.Command(cmd::QueryState) != kLinkOk || state.MachineState != mstate::Ready)
                note("QueryState");
    });
    std::thread sender([&] {
        start.arrive_and_wait();
        for (int k = 0; k < rounds; ++k)
            if (!sendBlock())
                note("block");
    });
    reader.join();
    poller.join();
    sender.join();
}

} // namespace vantrel::test
