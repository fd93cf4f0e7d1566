/*
 * Checks the rule functions that decide from the machine's status byte what the program may do
 * next. A table pairs a function with the states it must accept, and one loop compares the two for
 * the 256 values a byte can have. A state left out of a row is thus expected to be refused.
 */
#include "link/MachineRules.h"

#include <gtest/gtest.h>

#include <set>

using namespace vantrel;

// Every rule against every status byte: the states it allows, and no other.
TEST(MachineRules, EachRuleAllowsExactlyItsStates)
{
    using namespace mstate;
    struct Rule {
        const char* name;
        bool (*allows)(uint8_t);
        std::set<int> states;
        // Mask applied to the byte before it is looked up in states. With 0x0F the bytes 0x12 and
        // 0x02 are expected to get the same answer.
        uint8_t bitsLookedAt = 0xFF;
    };
    const Rule kRules[] = {
        {"start", rules::AllowsStart, {Ready, Stopped, Finished}},
        {"automatic start", rules::AllowsAutomaticStart, {Ready}},
        {"start dialog", rules::AllowsStartDialog, {Ready, Paused, Stopped, Finished}},
        {"repeat", rules::AllowsRepeat, {Stopped, Finished}},
        {"resume", rules::AllowsResume, {Paused}},
        {"pause", rules::AllowsPause, {Working}},
        {"cancel", rules::AllowsCancel, {Paused, Stopped, Finished}},
        {"jog", rules::AllowsJog, {Ready, Paused}},
        {"tools", rules::AllowsToolChange, {Ready, Paused, Stopped, Finished}},
        {"start point and origin", rules::AllowsHeadCommand, {Ready}},
        // The parameter dialog looks at the low four bits only.
        {"parameter write", rules::AllowsParaWrite, {SeekingOrigin, Ready}, 0x0F},
        {"page running", rules::PageRunning, {Working, Paused}},
    };
    for (const Rule& rule : kRules) {
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
        // end.
        for (int state = 0; state <= UINT8_MAX; ++state)
            EXPECT_EQ(rule.allows(static_cast<uint8_t>(state)), rule.states.count(state & rule.bitsLookedAt) == 1)
                << rule.name << " in state " << state;
    }
}
