#pragma once

#include "settings/SetDisp.h"
#include "settings/Settings.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The settings a command runs with: every setting.ini default, the program's folders (the
// stroke fonts are written beside the tool when missing), then each --set KEY=VALUE in order.
// setting.ini itself is never read, so a run depends on its arguments alone.
struct CliSession {
    CSettings settings;
    CSetDisp display;
    std::vector<std::string> files; // the arguments that are not options
    bool summary = false;
    std::string output; // -o

    // Parses the options common to the commands; false (with the reason on stderr) on a bad one.
    bool Parse(std::span<char*> args);
};

// Prints a message for the operator on stderr.
void Complain(std::string_view message);

} // namespace vantrel
