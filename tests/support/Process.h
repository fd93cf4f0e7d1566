#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrel::test {

// A program a test starts and ends: its standard output and error go to a file, its environment
// is the test's with some variables set. Run as `user` when given (by root: the tests that need
// another user run it as a numeric uid). A program still running when the object goes is killed.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::string& logFile,
            const std::vector<std::pair<std::string, std::string>>& environment = {},
            std::optional<uid_t> user = std::nullopt);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal) const;
    // Waits at most `patience` for the program to end: its exit code, or nullopt when a signal
    // ended it or it was still running (it is then killed).
    std::optional<int> WaitExit(std::chrono::milliseconds patience);
    // The program ended by itself or by a signal.
    bool Ended();

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// A file's whole text; empty when it cannot be read.
std::string ReadText(const std::string& path);

} // namespace vantrel::test
