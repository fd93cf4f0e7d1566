/*
 * Handlers run one at a time under m_ui, and each one that finishes wakes WaitFor to test its
 * condition again.
 */
#include "job/LockedFrame.h"

#include "job/JobRunner.h"

namespace vantrel {

namespace {

// How often WaitFor looks again without being woken.
constexpr std::chrono::milliseconds kRecheck{2};

} // namespace

template <class F>
void LockedFrame::Handle(F&& handler)
{
    {
        // The mutex is not recursive: a handler must not call startPage, pageDone or Ui on this
        // frame.
        std::lock_guard lock(m_ui);
        handler();
    }
    m_handled.notify_all();
}

void LockedFrame::startPage(StartRequest request)
{
    Handle([this, request] { m_runner->OnStartPage(request); });
}

void LockedFrame::pageDone()
{
    Handle([this] { m_runner->OnPageDone(); });
}

void LockedFrame::checkDataDir()
{
    if (m_options.dropFolder)
        Handle([this] { m_queue->OnCheckDataDir(); });
}

void LockedFrame::showMessage(const std::string& text)
{
    if (m_options.message)
        m_options.message(text);
}

void LockedFrame::showStatus(const std::string& text)
{
    if (m_options.status)
        m_options.status(text);
    else
        showMessage(text);
}

bool LockedFrame::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // Fixed once, so that early wakes do not lengthen the wait; with a timeout of 0 the condition
    // is still tested once.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_ui);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Gives up m_ui while it sleeps, or no handler could run.
        m_handled.wait_for(lock, kRecheck);
    }
    return true;
}

} // namespace vantrel
