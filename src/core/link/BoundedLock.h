#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantrel {

// A lock that can be waited for with a bound, usable with std::unique_lock and std::lock_guard.
// std::timed_mutex would do, but the thread sanitizer of GCC 12 and clang 14 does not see its timed
// lock (pthread_mutex_clocklock) and reports every later unlock as wrong; this one is built from a
// mutex and a condition variable, which it follows.
class BoundedLock {
public:
    void lock()
    {
        std::unique_lock guard(m_mutex);
        m_free.wait(guard, [this] { return !m_held; });
        m_held = true;
    }

    template <class Rep, class Period>
    bool try_lock_for(std::chrono::duration<Rep, Period> bound)
    {
        std::unique_lock guard(m_mutex);
        if (!m_free.wait_for(guard, bound, [this] { return !m_held; }))
            return false;
        m_held = true;
        return true;
    }

    void unlock()
    {
        {
            std::lock_guard guard(m_mutex);
            m_held = false;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_held = false;
};

} // namespace vantrel
