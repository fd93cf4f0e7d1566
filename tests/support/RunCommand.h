#pragma once

#include <string>

namespace vantrel::test {

struct CommandRun {
    int exitCode = -1; // -1 when the command could not run or did not exit normally
    std::string out;   // what it wrote on standard output
};

// Runs a shell command line, standard error discarded, and collects its output and exit code.
CommandRun RunCommand(const std::string& commandLine);

} // namespace vantrel::test
