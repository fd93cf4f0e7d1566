#pragma once

#include "job/FramePort.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace vantrel {

class JobRunner;
class PageQueue;

// The frame of a program without windows (vantrel-cli) and of the tests. One lock stands for the
// user-interface thread: a worker's call runs the runner's handler on the worker's own thread
// under that lock and returns when it has run, as a window message sent to a frame would. The
// program's own thread does what a user-interface thread does through Ui.
class LockedFrame : public FramePort {
public:
    struct Options {
        // Whether checkDataDir scans the data folder (vantrel-cli send leaves it alone).
        bool dropFolder = true;
        // Where messages go; called on the thread that shows the message, which may hold the
        // lock, so it must not take it.
        std::function<void(const std::string&)> message;
        // Where notes go, under the lock; the messages' way when empty.
        std::function<void(const std::string&)> status;
    };

    explicit LockedFrame(Options options) : m_options(std::move(options)) {}

    // Before the runner's threads start.
    void Attach(JobRunner& runner, PageQueue& queue)
    {
        m_runner = &runner;
        m_queue = &queue;
    }

    void startPage(StartRequest request) override;
    void pageDone() override;
    void checkDataDir() override;
    void showMessage(const std::string& text) override;
    void showStatus(const std::string& text) override;
    void refreshPageList() override {}
    void showPage(size_t) override {}
    void redrawView() override {}
    void showIgnored(const std::string&, const IgnoredCounts&) override {}

    // Runs f as the user-interface thread: under the lock.
    template <class F>
    decltype(auto) Ui(F&& f)
    {
        std::lock_guard lock(m_ui);
        return f();
    }

    // Waits until condition, tested under the lock, holds; false when the time ran out first. The
    // condition is tested again after every handled call and every few milliseconds, since the
    // machine's state changes without a call.
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

private:
    template <class F>
    void Handle(F&& handler);

    Options m_options;
    JobRunner* m_runner = nullptr;
    PageQueue* m_queue = nullptr;
    std::mutex m_ui;
    std::condition_variable m_handled;
};

} // namespace vantrel
