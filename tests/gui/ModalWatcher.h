#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

namespace vantrel::test {

// Answers the modal windows that the code under test opens, in the order they open, so that a
// test can drive a command that waits for the operator. Each window is handed to the next
// answer; a window with no answer left is recorded as unexpected and rejected. The texts of the
// message boxes seen are kept for the test to check.
class ModalWatcher : public QObject {
public:
    using Answer = std::function<void(QWidget&)>;

    explicit ModalWatcher(std::deque<Answer> answers = {});

    static Answer Press(QMessageBox::StandardButton button);

    // Message box texts (or window titles of other dialogs), in the order seen; unexpected ones
    // start with "unexpected: ".
    const QStringList& Seen() const { return m_seen; }

private:
    void Check();

    std::deque<Answer> m_answers;
    QStringList m_seen;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

} // namespace vantrel::test
