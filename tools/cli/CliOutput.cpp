/*
 * Writes the tool's stderr text under one mutex, which also guards the flag saying that a bar
 * holds the current line. WriteLine wipes a shown bar and drops the flag before it prints; DrawBar
 * sets the flag again, and EndBar ends the line only while it is set.
 */
#include "CliOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr std::string_view kProgram = "vantrel-cli";
// Back to the line's start, and the line cleared from there.
constexpr std::string_view kWipeLine = "\r\x1b[K";

std::mutex g_stderr;
bool g_barShown = false; // under g_stderr

// Takes no lock itself, so callers hold g_stderr.
void Put(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void WriteLine(std::string_view line)
{
    const std::lock_guard lock(g_stderr);
    if (g_barShown) {
        Put(kWipeLine);
        g_barShown = false;
    }
    Put(line);
    std::fflush(stderr);
}

} // namespace

void Complain(std::string_view message)
{
    WriteLine(std::string(kProgram).append(": ").append(message).append("\n"));
}

void ProgressLine(std::string_view text)
{
    WriteLine(std::string(text).append("\n"));
}

LogSink CliLogSink()
{
    return [](LogLevel level, std::string_view text) {
        WriteLine(std::string(kProgram).append(": ").append(LevelName(level)).append(": ").append(text).append("\n"));
    };
}

bool StderrTakesABar()
{
    const char* term = std::getenv("TERM");
    return isatty(STDERR_FILENO) == 1 && term && *term && std::string_view(term) != "dumb";
}

void DrawBar(std::string_view text)
{
    const std::lock_guard lock(g_stderr);
    Put("\r");
    Put(text);
    // substr(1) drops the carriage return and keeps the clearing sequence, which then acts from
    // the end of the new text instead of erasing it.
    Put(kWipeLine.substr(1)); // the rest of an older, longer bar
    g_barShown = true;
    std::fflush(stderr);
}

void EndBar()
{
    const std::lock_guard lock(g_stderr);
    if (g_barShown)
        Put("\n");
    g_barShown = false;
    std::fflush(stderr);
}

} // namespace vantrel
