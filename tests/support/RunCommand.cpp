/*
 * Runs the line through popen and reads the pipe to its end before pclose, so a command with much
 * output does not stall on a full pipe.
 */
#include "RunCommand.h"

#include <cstdio>
#include <sys/wait.h>

namespace vantrel::test {

CommandRun RunCommand(const std::string& commandLine)
{
    CommandRun run;
    FILE* pipe = popen((commandLine + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace vantrel::test
