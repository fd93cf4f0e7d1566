#pragma once

#include <QApplication>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>

// A read of the cutting room's server for a window, off the user-interface thread: a server that
// answers slowly, or not at all until the connection gives up, never freezes the window.
namespace vantrel {

// Runs `read` on a thread of the pool, then `show` with its result on the user-interface thread,
// unless `window` has gone by then.
template <class Result>
void ReadInBackground(QObject* window, std::function<Result()> read, std::function<void(Result&)> show)
{
    QThreadPool::globalInstance()->start([guard = QPointer<QObject>(window), read = std::move(read),
                                          show = std::move(show)]() mutable {
        auto result = std::make_shared<Result>(read());
        QMetaObject::invokeMethod(
            qApp,
            [guard, result, show = std::move(show)] {
                if (guard)
                    show(*result);
            },
            Qt::QueuedConnection);
    });
}

} // namespace vantrel
