/*
 * Passes each log line under one mutex through a level filter to the current sink, or to standard
 * error while no sink is set. The sink runs with that mutex held, which is why RotatingLog needs
 * no lock of its own, and why a sink must not call Log or SetLogSink itself. OpenRotatingLog only
 * builds a sink; nothing reaches its file until the caller installs it with SetLogSink.
 */
#include "base/Log.h"

#include "base/FileDescriptor.h"
#include "base/SystemError.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr const char* kRotatedSuffix = ".1";
constexpr mode_t kLogFileMode = 0644;

struct LogState {
    std::mutex mutex;
    LogSink sink;
    LogLevel least = LogLevel::Info;
};

// Built on the first call, so logging works even from another file's static initialiser.
LogState& State()
{
    static LogState state;
    return state;
}

std::string LocalTime()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local {};
    localtime_r(&seconds, &local);
    // Date and time take 19 characters, and the milliseconds are padded to three digits: 7 ms
    // gives ".007".
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    return text;
}

// Appending only, never following a link, never waiting on a FIFO.
int OpenForAppending(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                  kLogFileMode);
}

class RotatingLog {
public:
    RotatingLog(std::string path, size_t maxBytes, int fd, size_t size)
        : m_path(std::move(path)), m_maxBytes(maxBytes), m_file(std::make_unique<FileDescriptor>(fd)), m_size(size)
    {
    }

    // A line the file does not take goes to standard error instead.
    void Write(LogLevel level, std::string_view text)
    {
        const std::string line = LocalTime() + " " + LevelName(level) + " " + std::string(text) + "\n";
        // With a limit of 100, a file of 80 takes a line of 20, but one of 90 is rotated first. An
        // empty file is never rotated, so a line longer than the limit is still written.
        if (m_size > 0 && m_size + line.size() > m_maxBytes)
            Rotate();
        if (m_file->Get() >= 0 && ::write(m_file->Get(), line.data(), line.size()) == static_cast<ssize_t>(line.size()))
            m_size += line.size();
        else
            std::cerr << line;
    }

private:
    // The rename comes first, so that the open creates a new file under the old name. If that open
    // fails, the negative descriptor makes Write use standard error.
    void Rotate()
    {
        ::rename(m_path.c_str(), (m_path + kRotatedSuffix).c_str());
        m_file = std::make_unique<FileDescriptor>(OpenForAppending(m_path));
        m_size = 0;
    }

    std::string m_path;
    size_t m_maxBytes;
    std::unique_ptr<FileDescriptor> m_file;
    // Starts at the size found on opening, so what earlier runs wrote counts towards the limit.
    size_t m_size;
};

} // namespace

const char* LevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}

void SetLogSink(LogSink sink, LogLevel least)
{
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
    state.least = least;
}

void Log(LogLevel level, std::string_view text)
{
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    if (level < state.least)
        return;
    if (state.sink)
        state.sink(level, text);
    else
        std::cerr << LevelName(level) << ": " << text << '\n';
}

LogSink StderrLogSink(std::string program)
{
    return [program = std::move(program)](LogLevel level, std::string_view text) {
        std::cerr << program << ": " << LevelName(level) << ": " << text << '\n';
    };
}

Result OpenRotatingLog(const std::string& path, size_t maxBytes, LogSink& sink)
{
    const int fd = OpenForAppending(path);
    if (fd < 0) {
        const int error = errno;
        return Result::Failure(path + ": cannot open the log: " + ErrnoText(error));
    }
    struct stat info {};
    // Opening without waiting can still succeed on a FIFO that has a reader, or on a device; the
    // type is settled here. No RotatingLog owns the descriptor yet, so it is closed by hand.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Result::Failure(path + ": not a regular file; no log is kept there");
    }
    // std::function needs a copyable target and RotatingLog is not one; through the shared
    // pointer, all copies of the sink use one descriptor and one size.
    auto log = std::make_shared<RotatingLog>(path, maxBytes, fd, static_cast<size_t>(info.st_size));
    sink = [log](LogLevel level, std::string_view text) { log->Write(level, text); };
    return {};
}

} // namespace vantrel
