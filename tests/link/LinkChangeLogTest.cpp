/*
 * Feeds a change log a run of link states and compares the lines caught by the log sink with the
 * expected text. The state object is altered in place between calls, so the log has to remember
 * what it saw last; nine notes leave five lines.
 */
#include "link/LinkChangeLog.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;

// A poll that finds things as they were writes nothing; each change is one line.
TEST(LinkChangeLog, WritesEachChangeOnce)
{
    std::vector<std::string> lines;
    SetLogSink([&](LogLevel level, std::string_view text) { lines.push_back(std::string(LevelName(level)) + " " + std::string(text)); },
               LogLevel::Debug);
    LinkState state;
    LinkChangeLog log;
    const auto note = [&](uint8_t machine, bool para) {
        state.MachineState = machine;
        state.ParaLoaded = para;
        log.Note(state);
    };
    note(mstate::NotConnected, false);
    note(mstate::Ready, false);
    note(mstate::Ready, false);
    note(mstate::Ready, true);
    note(mstate::Ready, true);
    note(mstate::Working, true);
    note(42, true);
    // State and parameters drop together here, yet one line is expected: the lost link covers
    // both, and it quotes the last state, 42.
    note(mstate::NotConnected, false);
    note(mstate::NotConnected, false);
    // The sink refers to the local lines, so it is removed before they go.
    SetLogSink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         std::string(LevelName(LogLevel::Info)) + " machine connected: ready (2)",
                         std::string(LevelName(LogLevel::Info)) + " machine parameters loaded",
                         std::string(LevelName(LogLevel::Info)) + " machine state ready (2) -> working (3)",
                         std::string(LevelName(LogLevel::Info)) + " machine state working (3) -> unknown (42)",
                         std::string(LevelName(LogLevel::Warning)) + " machine link lost; it was unknown (42)",
                     }));
}
