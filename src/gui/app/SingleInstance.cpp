#include "app/SingleInstance.h"

#include "base/Log.h"
#include "settings/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace vantrel {

namespace {

constexpr const char* kShowRequest = "show\n";
constexpr const char* kShownReply = "shown\n";
constexpr QByteArrayView kOpenPrefix = "open ";

} // namespace

// The request, line by line: "open " and a file's URL, percent-encoded (so that no name can break
// a line), for each file; then "show". Anything else, a line longer than kMaxHandoverLine or more
// than kMaxHandoverFiles files ends the request unheard.
HandoverLine ReadHandoverLine(QByteArrayView line)
{
    if (line == kShowRequest)
        return {HandoverLine::Show, {}};
    if (!line.startsWith(kOpenPrefix) || !line.endsWith('\n') || line.size() > kMaxHandoverLine)
        return {HandoverLine::Refused, {}};
    const QUrl url = QUrl::fromEncoded(line.sliced(kOpenPrefix.size()).chopped(1).toByteArray(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !QDir::isAbsolutePath(url.toLocalFile()))
        return {HandoverLine::Refused, {}};
    return {HandoverLine::Open, url.toLocalFile()};
}

QByteArray HandoverRequest(const QStringList& files)
{
    QByteArray request;
    for (const QString& file : files)
        request += kOpenPrefix.toByteArray() + QUrl::fromLocalFile(QDir::cleanPath(file)).toEncoded() + '\n';
    return request + kShowRequest;
}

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

// Only the user's own programs reach the socket. Even so a request is bounded: in its lines, its
// files, and its time.
void SingleInstance::Answer()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kHandoverTimeoutMs, socket, [socket] { socket->abort(); });
        auto files = std::make_shared<QStringList>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, files] {
            while (socket->canReadLine() || socket->bytesAvailable() > kMaxHandoverLine) {
                const HandoverLine line = ReadHandoverLine(socket->readLine(kMaxHandoverLine + 1));
                if (line.kind == HandoverLine::Refused || files->size() >= kMaxHandoverFiles) {
                    socket->abort();
                    return;
                }
                if (line.kind == HandoverLine::Open) {
                    *files << line.file;
                    continue;
                }
                if (!files->isEmpty())
                    emit FilesRequested(*files);
                emit ShowRequested();
                socket->write(kShownReply);
                socket->disconnectFromServer();
                return;
            }
        });
    }
}

bool SingleInstance::AskFirstToShow(const QStringList& files, int timeoutMs) const
{
    if (m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(HandoverRequest(files));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readLine() == kShownReply;
}

} // namespace vantrel
