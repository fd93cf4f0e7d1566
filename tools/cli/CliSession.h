#pragma once

#include "CliOutput.h"

#include "link/MachinePara.h"
#include "link/Protocol.h"
#include "link/SocketAddress.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "StdinCopy.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The exit codes of every command: the work was done; the work failed (what could be done is
// still printed); the command line was wrong (nothing was done).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The parameters prepare and estimate assume for a machine they do not ask: 40 pulses per mm,
// exact one-metre output, an 8000 x 5000 mm table, no knife offsets, no squareness correction,
// every speed 50 cm/s and both knife-down delays 20 ms.
MachinePara CliMachinePara();

// "-" among the files: standard input; as -o: standard output.
inline constexpr std::string_view kStandardStream = "-";

struct CliSession;
using CliRun = int (*)(CliSession& session);

// What one run of vantrel-cli works with: every setting.ini default, the program's folders, then
// what the command line set (each --set KEY=VALUE in order, and the options of the command).
// setting.ini itself is never read, so a run depends on its arguments alone.
struct CliSession {
    CliSession();

    CSettings settings;
    CSetDisp display;
    CliRun run = nullptr; // the command the line named
    std::vector<std::string> files; // the plot files, in order; "-" is standard input
    StdinCopy stdinCopy;
    bool summary = false;
    std::string output; // -o
    // prepare and estimate: the machine's parameters (--para NAME=VALUE); prepare also takes the
    // page (--page) and the machine's start point (--start X,Y).
    MachinePara para = CliMachinePara();
    size_t page = 0;
    HeadPosition start;
    // send and watch: the machine (--ip or --host: a name, an IPv4 address, which also sets
    // MachineIP, or an IPv6 address), its port, and the address it was found at.
    std::string host;
    uint16_t port = kMachinePort;
    SocketAddress peer;
    // watch, send and resume: where the page queue is kept (--queue).
    std::string queueFile;
    // The cutting room (--room: a libpq connection string, URI or service name, never with a
    // password), the station's name in it (--station) and the intake's drop folder (--dir).
    std::string room;
    std::string station;
    std::string dir;
    // The production record (--db), by default "vantrel.db" in the tool's folder, where
    // setting.ini would be; log's --json, --since and --file.
    std::string db;
    bool json = false;
    std::string since;
    std::string file;
};

} // namespace vantrel
