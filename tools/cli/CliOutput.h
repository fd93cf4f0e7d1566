#pragma once

#include "base/Log.h"

#include <string_view>

// Standard error of vantrel-cli, shared by the messages of every thread and the progress bar of
// send: a message never lands on the bar's line (the bar is wiped first and drawn again at its
// next update), and each line goes out whole.
namespace vantrel {

// Prints a message for the operator on stderr.
void Complain(std::string_view message);
// A line of progress on stderr, as it stands.
void ProgressLine(std::string_view text);
// The core's log lines, "vantrel-cli: <level>: <text>", the same way.
LogSink CliLogSink();

// A bar redrawn in place needs a terminal that moves the cursor: stderr is a terminal and TERM is
// set and not "dumb".
bool StderrTakesABar();
// Draws the bar's text over the line it holds.
void DrawBar(std::string_view text);
// Ends the bar's line, so that it stays as last drawn.
void EndBar();

} // namespace vantrel
