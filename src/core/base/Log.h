#pragma once

#include "base/Result.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The log: what the program would otherwise drop without a word (a font file not written, a
// folder not used, a link state that changed), for whoever looks after the machine. What the
// operator must see still goes to the window or the command's own output.
//
// Each program sets once, at its start, where the lines go: vantrel-cli to standard error, the
// window to a file beside setting.ini. Until then, lines go to standard error. Log may be called
// from any thread; lines are handed to the sink one at a time, whole.
namespace vantrel {

enum class LogLevel { Debug, Info, Warning, Error };

using LogSink = std::function<void(LogLevel level, std::string_view text)>;

// Lines below `least` are dropped; a null sink means standard error.
void SetLogSink(LogSink sink, LogLevel least = LogLevel::Info);
void Log(LogLevel level, std::string_view text);

const char* LevelName(LogLevel level);

// "<program>: <level>: <text>" on standard error.
LogSink StderrLogSink(std::string program);

// Appends "<local time> <level> <text>" lines to the file at `path`. When the next line would take
// the file past `maxBytes`, it becomes `path` + ".1" (replacing the one before) and a new file is
// begun, so the log never holds more than twice `maxBytes`. The file must be a regular file or
// missing; a link, a FIFO or a device is refused without blocking.
Result OpenRotatingLog(const std::string& path, size_t maxBytes, LogSink& sink);

} // namespace vantrel
