// The main frame's side of the production record: every start the runner ends is recorded by the
// recorder's own thread; its failures and knife reminders come back to this thread queued, never
// waited for; the history view reads the record and puts pages back into the queue.
#include "ShellTexts.h"
#include "app/MainFrame.h"
#include "app/MyListView.h"
#include "base/Log.h"
#include "doc/FileHash.h"
#include "doc/VantrelDoc.h"
#include "history/HistoryView.h"
#include "record/KnifeLife.h"
#include "record/PageEndRecord.h"
#include "room/RoomRows.h"
#include "settings/Settings.h"
#include "view/VantrelView.h"

#include <QFile>
#include <QFileInfo>
#include <QStatusBar>

namespace vantrel {

// The callbacks run on the recorder's thread and only post to this one; a box is shown without
// waiting, so that neither the recorder nor the cutting waits for the operator.
RecorderOptions CMainFrame::RecordOptions()
{
    KnifeLimits limits{};
    if (const Result loaded = LoadKnifeLimits(m_settings.SettingsFilePath(), limits); !loaded.ok())
        Log(LogLevel::Warning, loaded.message + "; no knife-life reminders until the limits are set again");
    m_limits = limits;
    RecorderOptions options;
    options.path = m_settings.DataHome.empty() ? std::string() : RecordPathIn(m_settings.DataHome);
    options.failed = [this](const std::string& error) {
        QMetaObject::invokeMethod(this, [this, error] {
            texts::Post(this, m_display, texts::Pick(m_display, texts::kRecordFailed).arg(QString::fromStdString(error)),
                        true);
        }, Qt::QueuedConnection);
    };
    options.recovered = [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                statusBar()->showMessage(
                    texts::Pick(m_display, texts::kRecordRecovered).arg(QString::fromStdString(text)));
            },
            Qt::QueuedConnection);
    };
    options.remind = [this](Tool tool, double metres, double limit) {
        QMetaObject::invokeMethod(this, [this, tool, metres, limit] {
            const QString text = texts::Pick(m_display, texts::kKnifeReminder)
                                     .arg(texts::Pick(m_display, texts::kWearingToolNames[static_cast<size_t>(tool)]))
                                     .arg(metres, 0, 'f', 1)
                                     .arg(limit, 0, 'f', 0);
            texts::Post(this, m_display, text, false);
            statusBar()->showMessage(text);
        }, Qt::QueuedConnection);
    };
    options.limits = [this] { return CurrentLimits(); };
    options.changed = [this] {
        QMetaObject::invokeMethod(this, [this] {
            if (m_history && m_history->isVisible())
                m_history->Refresh();
        }, Qt::QueuedConnection);
    };
    return options;
}

PageQueueOptions CMainFrame::QueueOptions()
{
    PageQueueOptions options;
    // The drop folder's worker asks as it tells: only the language is shared with it.
    options.dropFolder.english = [&display = m_display] { return display.IsEnglish(); };
    // At a station of a room, every start goes into the room's record as well.
    options.pageEnded = [this](const PageEnd& end) {
        if (m_feed)
            m_feed->Record(end);
        else
            RecordPageEnd(m_recorder, end, m_link.Address());
    };
    options.fileLeft = [this](const ClaimedFile& claim, const PageSource& source) {
        RecordFileLeft(m_recorder, claim, source);
    };
    return options;
}

KnifeLimits CMainFrame::CurrentLimits()
{
    std::lock_guard lock(m_limitsMutex);
    return m_limits;
}

void CMainFrame::SetLimits(const KnifeLimits& limits)
{
    {
        std::lock_guard lock(m_limitsMutex);
        m_limits = limits;
    }
    const Result saved = SaveKnifeLimits(m_settings.SettingsFilePath(), limits);
    if (!saved.ok())
        texts::Warn(this, m_display, texts::Pick(m_display, texts::kSettingsSaveFailed).arg(QString::fromStdString(saved.message)));
}

void CMainFrame::OnProductionRecord()
{
    if (!m_history) {
        m_history = new HistoryView(m_display,
                                    {.recorder = m_recorder,
                                     .limits = [this] { return CurrentLimits(); },
                                     .setLimits = [this](const KnifeLimits& limits) { SetLimits(limits); },
                                     .cutAgain = [this](const PageRecord& page, bool asItIsNow) { return CutAgain(page, asItIsNow); },
                                     .room = m_feed ? m_settings.RoomConnection : std::string()},
                                    this);
        m_history->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_history->Refresh();
    m_history->show();
    m_history->raise();
}

HistoryView* CMainFrame::History()
{
    return m_history;
}

// The file is read again only when its bytes are still those that were cut, unless the operator
// asked for it as it is now. A file that cannot be read counts as gone.
CutAgainResult CMainFrame::CutAgain(const PageRecord& page, bool asItIsNow)
{
    if (const std::optional<int64_t> fileId = RoomFileOfSource(page.source); fileId && m_feed)
        return CutAgainFromRoom(*fileId, page.pageIndex);
    if (page.filePath.empty() || !QFileInfo(QFile::decodeName(page.filePath.c_str())).isFile())
        return CutAgainResult::FileGone;
    if (!asItIsNow && (page.fileHash.empty() || Sha256OfFile(page.filePath) != page.fileHash))
        return CutAgainResult::FileChanged;
    return AddPageAgain(page.filePath, page.pageIndex, std::nullopt);
}

CutAgainResult CMainFrame::AddPageAgain(const std::string& path, int pageIndex, const std::optional<PageSource>& source)
{
    CVantrelDoc read(m_settings);
    if (read.ImportPltFile(path) != 0)
        return CutAgainResult::FileGone;
    for (const COnePage& candidate : read.Pages()) {
        if (candidate.m_nPageNo != pageIndex)
            continue;
        COnePage again = candidate;
        again.m_nCopies = 1;
        if (source)
            again.m_source = *source;
        m_doc.AddPages({std::move(again)}, PageCommandKind::CutAgain);
        m_plotView->ShowPage(0);
        return CutAgainResult::Added;
    }
    return CutAgainResult::PageMissing;
}

} // namespace vantrel
