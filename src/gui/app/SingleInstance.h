#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace vantrel {

inline constexpr const char* kInstanceName = "VantrelMutex";
// How long a later start waits for the first one to answer before it reports it as running.
inline constexpr int kHandoverTimeoutMs = 3000;
// Bounds of what a later start may hand over: files, and the bytes of one line.
inline constexpr qsizetype kMaxHandoverFiles = 1000;
inline constexpr qsizetype kMaxHandoverLine = 16384;

// One line of a later start's request.
struct HandoverLine {
    enum Kind { Open, Show, Refused } kind = Refused;
    QString file; // Open: an absolute path
};
HandoverLine ReadHandoverLine(QByteArrayView line);
// The request of a later start handing over `files` (absolute paths).
QByteArray HandoverRequest(const QStringList& files);

// One program per user. The first start holds a lock file named after the instance name and
// listens on a local socket of the same name; a later start finds the lock taken, hands the files
// it was given to the first one through the socket, asks it to show its window, and ends. A lock
// left by a program that died is recognised by its process id and taken over.
//
// Both live in the user's private runtime folder (settings/RuntimeFolder.h), so another user can
// neither hold the lock nor answer on the socket: nobody else can stop the program or reach it.
// Without such a folder the program runs unguarded, and says so in the log.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& name = QString::fromUtf8(kInstanceName));

    // True when this process is the first, or runs unguarded: it then holds the lock and
    // listens for later starts.
    bool Claim();
    // Asks the first process to add the files and show its window; true once it has answered.
    bool AskFirstToShow(const QStringList& files = {}, int timeoutMs = kHandoverTimeoutMs) const;

signals:
    // A later start handed these files over; ShowRequested follows.
    void FilesRequested(const QStringList& files);
    void ShowRequested();

private:
    void Answer();

    QString m_socketPath; // empty when there is no private folder
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

} // namespace vantrel
