#pragma once

#include "Machine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::sim {

class TcpServer;

struct SimOptions {
    MachineConfig machine;
    Faults faults;
    std::string bind = "127.0.0.1";
    uint16_t port = kMachinePort;
};

// The program's flags (see Usage). False, with the reason, on a flag it does not know or a bad
// value.
bool ParseOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error);
std::string Usage();

// The same flags from one string split at white space, as the libusb stand-in takes them from
// its environment.
std::vector<std::string> SplitWords(std::string_view text);

// One line of the control input, for example "confirm", "state 8" or "refuse-block 2:1". Returns
// the answer to print; sets quit on "quit". "close-link" and "reset-link" go to the server.
std::string ApplyControl(Machine& machine, TcpServer& server, std::string_view line, bool& quit);

} // namespace vantrel::sim
