// The main frame as a station of a cutting room ("[Room] Connection=" in setting.ini): its queue
// takes the room's pages one at a time, as vantrel-cli watch --room does (RoomFeed), every start
// goes into the room's record as well as the station's own, the history view lists the room's
// record and the room view shows the room. What the station hears of the room comes to the status
// bar, queued, never waited for.
#include "ShellIds.h"
#include "ShellTexts.h"
#include "app/MainFrame.h"
#include "base/Log.h"
#include "room/RoomConninfo.h"
#include "room/RoomIntake.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QSysInfo>
#include <QTemporaryDir>

namespace vantrel {

void CMainFrame::JoinRoom()
{
    if (m_settings.RoomConnection.empty())
        return;
    RoomConninfo parsed;
    if (const Result read = ParseRoomConninfo(m_settings.RoomConnection, parsed); !read.ok()) {
        // As the window is made, while the end signals wait: the note, not a box.
        Tell(texts::Pick(m_display, texts::kRoomNotUsed).arg(QString::fromStdString(read.message)));
        return;
    }
    const std::string station = m_settings.RoomStation.empty() ? QSysInfo::machineHostName().toStdString()
                                                               : m_settings.RoomStation;
    RoomFeedOptions options{.conninfo = m_settings.RoomConnection, .station = station, .record = &m_recorder};
    options.link = [this] { return m_link.Address(); };
    options.stopPoint = [this] { return m_queue.RunningStop(); };
    options.notice = [this](const std::string& text) {
        Log(LogLevel::Warning, text);
        QMetaObject::invokeMethod(this, [this, text] {
            statusBar()->showMessage(texts::Pick(m_display, texts::kRoomNotice).arg(QString::fromStdString(text)));
        }, Qt::QueuedConnection);
    };
    options.recorded = [this] {
        QMetaObject::invokeMethod(this, [this] {
            if (m_history && m_history->isVisible())
                m_history->Refresh();
        }, Qt::QueuedConnection);
    };
    m_feed = std::make_unique<RoomFeed>(m_linkState, m_display, std::move(options));
    m_queue.SetFeed(m_feed.get());
}

void CMainFrame::OnRoomView()
{
    if (!m_feed)
        return;
    if (!m_roomView) {
        m_roomView = new RoomView(m_settings.RoomConnection, this);
        m_roomView->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_roomView->show();
    m_roomView->raise();
}

// The room keeps every file it was given: the page is read again from the room's copy, which is
// the file as it was cut, and joins this station's own list.
CutAgainResult CMainFrame::CutAgainFromRoom(int64_t fileId, int pageIndex)
{
    RoomDatabase db;
    RoomFileOut file;
    Result read = db.Open(m_settings.RoomConnection, RoomAccess::ReadOnly);
    if (read.ok())
        read = ReadRoomFile(db, fileId, file);
    // Under the name it was dropped with, which a plot file's pages take; only its last part.
    const QTemporaryDir scratch;
    const QString name = QFileInfo(QString::fromStdString(file.name)).fileName();
    const QString path = scratch.filePath(name.isEmpty() || name == QStringLiteral("..") ? QStringLiteral("room-file") : name);
    QFile copy(path);
    if (!read.ok() || !scratch.isValid() || !copy.open(QIODevice::WriteOnly) ||
        copy.write(file.bytes.data(), static_cast<qint64>(file.bytes.size())) != static_cast<qint64>(file.bytes.size()) ||
        !copy.flush()) {
        if (!read.ok())
            statusBar()->showMessage(texts::Pick(m_display, texts::kRoomNotice).arg(QString::fromStdString(read.message)));
        return CutAgainResult::FileGone;
    }
    copy.close();
    return AddPageAgain(QFile::encodeName(path).toStdString(), pageIndex,
                        PageSource{.path = {}, .hash = file.hash, .dropName = file.name});
}

} // namespace vantrel
