/*
 * Lets one process own a name through a lock file and a local socket beside it. The constructor
 * only works out the paths, so Claim has to follow; if it returns false, AskFirstToShow sends one
 * line to the owner, whose Answer emits ShowRequested and replies. The lock decides who is first,
 * and the socket only carries the request.
 */
#include "app/SingleInstance.h"

#include "base/Log.h"
#include "settings/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

namespace vantrel {

namespace {

// The newline ends a message, so canReadLine on either side tells a whole one from a part.
constexpr const char* kShowRequest = "show\n";
constexpr const char* kShownReply = "shown\n";

} // namespace

SingleInstance::SingleInstance(const QString& name)
{
    std::string folder;
    if (const Result found = FindRuntimeFolder(folder); !found.ok()) {
        Log(LogLevel::Warning, found.message + "; the program runs without guarding against a second start");
        return;
    }
    const QDir runtime(QFile::decodeName(folder.c_str()));
    m_socketPath = runtime.filePath(name);
    m_lock = std::make_unique<QLockFile>(runtime.filePath(name + QStringLiteral(".lock")));
    // The lock is held for the whole run; it goes stale only with its process, never with age.
    m_lock->setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::Answer);
}

bool SingleInstance::Claim()
{
    if (!m_lock)
        return true;
    if (!m_lock->tryLock(0))
        return false;
    // A socket file left by a program that died would refuse the new one.
    QLocalServer::removeServer(m_socketPath);
    // Only the lock holder gets here, so the file removed above belongs to no running owner. A
    // failed listen still leaves this process the first.
    if (!m_server.listen(m_socketPath))
        Log(LogLevel::Warning, "later starts cannot reach this one: " + m_server.errorString().toStdString());
    return true;
}

void SingleInstance::Answer()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            // Directly connected slots run before the reply is written, and disconnectFromServer
            // lets the pending reply go out before it closes.
            if (socket->readLine() == kShowRequest) {
                emit ShowRequested();
                socket->write(kShownReply);
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::AskFirstToShow(int timeoutMs) const
{
    if (m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The timeout applies to each wait: with 3000 ms the connect, the write and one read may take
    // 9 seconds together.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readLine() == kShownReply;
}

} // namespace vantrel
