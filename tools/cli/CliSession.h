#pragma once

#include "link/MachinePara.h"
#include "link/Protocol.h"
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

// The parameters prepare and estimate assume for a machine they do not ask: 40 pulses per mm,
// exact one-metre output, an 8000 x 5000 mm table, no knife offsets, no squareness correction,
// every speed 50 cm/s and both knife-down delays 20 ms.
MachinePara CliMachinePara();

// The settings a command runs with: every setting.ini default, the program's folders (the
// stroke fonts are written beside the tool when missing), then each --set KEY=VALUE in order.
// setting.ini itself is never read, so a run depends on its arguments alone.
struct CliSession {
    CSettings settings;
    CSetDisp display;
    std::vector<std::string> files; // the arguments that are not options
    bool summary = false;
    bool help = false; // -h or --help: print the commands and do nothing else
    std::string output; // -o
    // prepare and estimate: the machine's parameters (--para NAME=VALUE); prepare also takes the
    // page (--page) and the machine's start point (--start X,Y).
    MachinePara para = CliMachinePara();
    size_t page = 0;
    HeadPosition start;
    // send and watch: the machine's address (--ip, which also sets MachineIP) and port (--port).
    bool haveIp = false;
    uint16_t port = kMachinePort;
    // watch: where the page queue is kept (--queue).
    std::string queueFile;
    // The production record (--db), by default "vantrel.db" in the tool's folder, where
    // setting.ini would be; log's --json, --since and --file.
    std::string db;
    bool json = false;
    std::string since;
    std::string file;

    // Parses the options common to the commands; false (with the reason on stderr) on a bad one.
    bool Parse(std::span<char*> args);

private:
    bool ParseOption(std::string_view option, std::string_view value);
};

bool IsHelpOption(std::string_view arg);

// Prints a message for the operator on stderr.
void Complain(std::string_view message);

} // namespace vantrel
