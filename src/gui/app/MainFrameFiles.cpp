#include "ShellTexts.h"
#include "app/MainFrame.h"
#include "app/MyListView.h"
#include "app/PltFileName.h"
#include "base/Log.h"
#include "doc/ImportDoor.h"
#include "doc/VantrelDoc.h"
#include "hpgl/HpglFile.h"
#include "settings/Settings.h"
#include "view/VantrelView.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace vantrel {

namespace {

constexpr const char* kPltFilter = "HP-GL(*.plt);;All file(*.*)";
constexpr const char* kAllFilesFilter = "All file(*.*)";
constexpr const char* kTestPlotFolder = "TestPlt/";

QString FromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Adding a file offers every format the import door reads that has a file pattern, HP-GL first as
// the dialog's default.
QString AddFileFilter()
{
    QStringList filters;
    for (const PlotFormat& format : PlotFormats())
        if (!format.pattern.empty())
            filters << FromView(format.name) + '(' + FromView(format.pattern) + ')';
    filters << QString::fromUtf8(kAllFilesFilter);
    return filters.join(QStringLiteral(";;"));
}

// The core takes file names as the bytes the file system uses.
std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

void CMainFrame::OnAddFile()
{
    AddChosenFile(QFileDialog::getOpenFileName(this, QString(), QString(), AddFileFilter()));
}

// A file that cannot be read leaves the list as it was. Cancelling still refreshes the views.
// Every failure is reported, a rejected file stays, and AutoDelPlt decides whether a file read is
// deleted.
void CMainFrame::AddChosenFile(const QString& path)
{
    if (!path.isEmpty()) {
        if (m_doc.ImportPltFile(NativePath(path)) != kHpglLoaded) {
            texts::Warn(this, m_display, texts::Pick(m_display, texts::kFileOpenFailed));
            return;
        }
        if (!m_doc.LastImportIgnored().empty())
            showIgnored(NativePath(QFileInfo(path).fileName()), m_doc.LastImportIgnored());
        if (QFile file(path); m_settings.AutoDelPlt != 0 && !file.remove())
            Log(LogLevel::Warning, NativePath(path) + ": read, but not deleted: " + file.errorString().toStdString());
        m_queue.ListChanged();
    }
    PageListChanged();
}

void CMainFrame::OnSaveList()
{
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), QString(), QString::fromUtf8(kPltFilter));
    if (!chosen.isEmpty())
        SaveListAs(chosen);
}

void CMainFrame::SaveListAs(const QString& chosen)
{
    const Result result = m_doc.ExportPlt(NativePath(WithPltExtension(chosen)));
    if (!result.ok())
        texts::Warn(this, m_display, texts::Pick(m_display, texts::kSaveListFailed).arg(QString::fromStdString(result.message)));
}

void CMainFrame::OnOpenArchive()
{
    OpenChosenArchive(QFileDialog::getOpenFileName(this));
}

// A file that is not a page archive leaves the list as it was.
void CMainFrame::OpenChosenArchive(const QString& path)
{
    if (path.isEmpty())
        return;
    const Result result = m_doc.OpenArchive(NativePath(path));
    if (!result.ok()) {
        texts::Warn(this, m_display, texts::Pick(m_display, texts::kArchiveOpenFailed).arg(QString::fromStdString(result.message)));
        return;
    }
    m_queue.ListChanged();
    PageListChanged();
}

// The whole list is replaced, whether or not a job runs, once the operator agreed to lose the
// pages it holds; the queue reads the file and refreshes the views. They follow the emptied list
// even when the test plot cannot be read, and a missing test plot is reported.
void CMainFrame::LoadTestPlot(const QString& fileName)
{
    const size_t pages = m_doc.m_Pages.size();
    if (pages > 0) {
        const QString question = pages == 1 ? texts::Pick(m_display, texts::kTestPlotReplacesPage).arg(fileName)
                                            : texts::Pick(m_display, texts::kTestPlotReplacesPages).arg(fileName).arg(pages);
        if (!texts::Ask(this, m_display, question, texts::kReplaceButton))
            return;
    }
    m_doc.DeleteAllPages();
    const std::string path = m_settings.ShareDir + kTestPlotFolder + NativePath(fileName);
    if (m_queue.AddFile(path).load == kHpglLoaded)
        return;
    m_queue.ListChanged();
    PageListChanged();
    texts::Warn(this, m_display, texts::Pick(m_display, texts::kFileOpenFailed));
}

} // namespace vantrel
