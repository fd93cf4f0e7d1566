#pragma once

#include "link/Protocol.h"

#include <cstdint>

// Which machine states allow what: the one home of these rules, for the PC (control panel, start
// dialog, machine settings dialog, job runner) and for the simulated machine alike. Each takes the
// whole status byte unless it says otherwise.
namespace vantrel::rules {

// A new page is taken: the machine is ready, or holds a stopped or finished task it can drop.
// The operator's start of the next page asks for this.
constexpr bool AllowsStart(uint8_t state)
{
    return state == mstate::Ready || state == mstate::Stopped || state == mstate::Finished;
}

// Automatic work starts the next page only on a ready machine.
constexpr bool AllowsAutomaticStart(uint8_t state)
{
    return state == mstate::Ready;
}

// The start dialog offers something: a new page (AllowsStart), or running the held task again
// (AllowsRepeat) or on (AllowsResume).
constexpr bool AllowsStartDialog(uint8_t state)
{
    return AllowsStart(state) || state == mstate::Paused;
}

// Run runs the held task again from its start.
constexpr bool AllowsRepeat(uint8_t state)
{
    return state == mstate::Stopped || state == mstate::Finished;
}

// Run resumes the paused task.
constexpr bool AllowsResume(uint8_t state)
{
    return state == mstate::Paused;
}

constexpr bool AllowsPause(uint8_t state)
{
    return state == mstate::Working;
}

// A working machine is paused first.
constexpr bool AllowsCancel(uint8_t state)
{
    return state == mstate::Paused || state == mstate::Stopped || state == mstate::Finished;
}

// The head moves while a jog button is held.
constexpr bool AllowsJog(uint8_t state)
{
    return state == mstate::Ready || state == mstate::Paused;
}

// Pen, knives and pump are lowered, raised and switched.
constexpr bool AllowsToolChange(uint8_t state)
{
    return state == mstate::Ready || state == mstate::Paused || state == mstate::Stopped ||
           state == mstate::Finished;
}

// The head's position becomes the start point, or the head returns to the origin.
constexpr bool AllowsHeadCommand(uint8_t state)
{
    return state == mstate::Ready;
}

// The machine settings dialog sends the parameter block. It looks at the low four bits only.
inline constexpr uint8_t kParaWriteStateMask = 0x0F;
constexpr bool AllowsParaWrite(uint8_t state)
{
    const uint8_t low = state & kParaWriteStateMask;
    return low == mstate::SeekingOrigin || low == mstate::Ready;
}

// A page sent is still being carried out.
constexpr bool PageRunning(uint8_t state)
{
    return state == mstate::Working || state == mstate::Paused;
}

// The machine answered `now` after `before` because it started again: it boots through
// initialising and seeking the origin, and a page running never ends in either of them, nor in
// ready without first reporting it finished or stopped. (Seeking the origin after ready is the
// return-to-origin command; after a lost link, not connected, the parameters are read anyway.)
constexpr bool Restarted(uint8_t before, uint8_t now)
{
    if (before == mstate::NotConnected || before == now)
        return false;
    if (now == mstate::Initialising)
        return true;
    return PageRunning(before) && (now == mstate::SeekingOrigin || now == mstate::Ready);
}

} // namespace vantrel::rules
