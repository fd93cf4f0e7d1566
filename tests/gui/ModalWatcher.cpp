/*
 * Polls for the active modal window every few milliseconds and pairs each newly active one with
 * the next queued answer. The timer keeps firing inside a dialog's own event loop, so Check() runs
 * while the code under test is blocked there. Answers and rejections are posted to that loop and
 * run after Check() returns.
 */
#include "ModalWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

namespace vantrel::test {

namespace {

constexpr int kPollMs = 5;

QString Describe(QWidget& window)
{
    if (auto* box = qobject_cast<QMessageBox*>(&window))
        return box->text();
    return window.windowTitle();
}

} // namespace

ModalWatcher::ModalWatcher(std::deque<Answer> answers) : m_answers(std::move(answers))
{
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::Check);
    m_timer.start(kPollMs);
}

ModalWatcher::Answer ModalWatcher::Press(QMessageBox::StandardButton button)
{
    return [button](QWidget& window) {
        if (auto* box = qobject_cast<QMessageBox*>(&window))
            box->button(button)->click();
    };
}

void ModalWatcher::Check()
{
    QWidget* window = QApplication::activeModalWidget();
    // Only the latest window is remembered, so a dialog that is active again after a nested box
    // takes another answer.
    if (window == nullptr || window == m_last)
        return;
    m_last = window;
    if (m_answers.empty()) {
        m_seen << QStringLiteral("unexpected: ") + Describe(*window);
        if (auto* dialog = qobject_cast<QDialog*>(window))
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    m_seen << Describe(*window);
    // Answered from the event loop, not from inside the timer: an answer may open a nested
    // window, which the timer must still see.
    QMetaObject::invokeMethod(
        this, [answer = std::move(m_answers.front()), target = QPointer<QWidget>(window)] {
            // The window may be gone by the time this runs.
            if (target)
                answer(*target);
        },
        Qt::QueuedConnection);
    m_answers.pop_front();
}

} // namespace vantrel::test
