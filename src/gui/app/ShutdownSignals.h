#pragma once

#include <QObject>

class QSocketNotifier;

namespace vantrel {

// SIGTERM and SIGINT (a logout, a shutdown, Ctrl+C in a terminal) end the program the way closing
// its window does, without the question about a running job, so that the page queue and
// setting.ini are saved. The signal handler only writes a byte into a socket pair; the event loop
// reads it and emits Received. One instance, for the life of the program.
class ShutdownSignals : public QObject {
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

signals:
    void Received();

private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vantrel
