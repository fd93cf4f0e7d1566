#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>

#include <unistd.h>

namespace vantrel {

namespace {

constexpr const char* kShowRequest = "show\n";
constexpr const char* kShownReply = "shown\n";

// Per user, as the name of a session's mutex is per session.
QString SessionName(const QString& name)
{
    return name + QLatin1Char('-') + QString::number(getuid());
}

} // namespace

SingleInstance::SingleInstance(const QString& name)
    : m_name(SessionName(name)), m_lock(QDir::temp().filePath(m_name + QStringLiteral(".lock")))
{
    // The lock is held for the whole run; it goes stale only with its process, never with age.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::Answer);
}

bool SingleInstance::Claim()
{
    if (!m_lock.tryLock(0))
        return false;
    // A socket file left by a program that died would refuse the new one.
    QLocalServer::removeServer(m_name);
    m_server.listen(m_name);
    return true;
}

void SingleInstance::Answer()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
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
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readLine() == kShownReply;
}

} // namespace vantrel
