#include "ShellIds.h"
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
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

namespace vantrel {

namespace {

constexpr const char* kTestPlotFolder = "TestPlt/";

constexpr texts::Bilingual kSupportedFiles = {"所有支持的文件", "All supported files"};
constexpr texts::Bilingual kAllFiles = {"所有文件 (*)", "All files (*)"};
constexpr texts::Bilingual kOpenArchiveTitle = {"打开页面存档", "Open Page Archive"};
constexpr texts::Bilingual kAddFilesTitle = {"添加文件", "Add Files"};
// %1 the file's name, %2 the count of pages.
constexpr texts::Bilingual kTestPlotReplacesPage = {"测试文件 %1 将替换列表中的这一页。是否继续?",
                                                    "The test plot %1 replaces the page in the list. Go on?"};
constexpr texts::Bilingual kTestPlotReplacesPages = {"测试文件 %1 将替换列表中的 %2 页。是否继续?",
                                                     "The test plot %1 replaces the %2 pages in the list. Go on?"};
constexpr texts::Bilingual kArchiveReplacesPage = {"页面存档 %1 将替换列表中的这一页。是否继续?",
                                                   "The page archive %1 replaces the page in the list. Go on?"};
constexpr texts::Bilingual kArchiveReplacesPages = {"页面存档 %1 将替换列表中的 %2 页。是否继续?",
                                                    "The page archive %1 replaces the %2 pages in the list. Go on?"};
constexpr texts::Bilingual kReplaceButton = {"替换", "Replace"};
constexpr const char* kPltPattern = "*.plt";

QString FromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Adding files offers every format the import door reads that has a file pattern: all of them
// at once first, the dialog's default, then each on its own, HP-GL first.
QString AddFileFilter(const CSetDisp& display)
{
    QStringList patterns;
    QStringList filters;
    for (const PlotFormat& format : PlotFormats()) {
        if (format.pattern.empty())
            continue;
        patterns << FromView(format.pattern);
        filters << FromView(format.name) + QStringLiteral(" (") + FromView(format.pattern) + QLatin1Char(')');
    }
    filters.prepend(texts::Pick(display, kSupportedFiles) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                    QLatin1Char(')'));
    filters << texts::Pick(display, kAllFiles);
    return filters.join(QStringLiteral(";;"));
}

QString SaveListFilter(const CSetDisp& display)
{
    return QStringLiteral("HP-GL (%1);;").arg(QString::fromUtf8(kPltPattern)) + texts::Pick(display, kAllFiles);
}

// The core takes file names as the bytes the file system uses.
std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A file the program was handed names the same file wherever the program runs from.
QString AbsolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// Each local file of a drag, none when anything else is dragged.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}

} // namespace

// Add, save the list, open a page archive, the recent files, and leaving the program. The toolbar
// carries the first two as well.
void CMainFrame::CreateFileMenu()
{
    QMenu* file = menuBar()->addMenu(tr("文件(&F)"));
    QAction* add = NewCommand(ids::kAddFile, tr("添加文件(&A)..."), &CMainFrame::OnAddFile);
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    SetPrompt(add, tr("添加文件 (HP-GL, DXF, SVG)\n添加"));
    QAction* save = NewCommand(ids::kSaveList, tr("保存列表(&S)..."), &CMainFrame::OnSaveList);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SetPrompt(save, tr("保存当前列表到一个plt文件\n保存"));
    QAction* open = NewCommand(ids::kFileOpen, tr("打开页面存档(&O)..."), &CMainFrame::OnOpenArchive);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addActions({add, save, open});
    m_recentMenu = file->addMenu(tr("最近的文件(&R)"));
    m_recentMenu->setObjectName(ids::IdName(ids::kRecentFiles));
    m_recentMenu->menuAction()->setObjectName(ids::IdName(ids::kRecentFiles));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &CMainFrame::FillRecentMenu);
    FillRecentMenu();
    file->addSeparator();
    file->addAction(NewCommand(ids::kAppExit, tr("退出(&X)"), &CMainFrame::close));
}

// Each file as "&1 name", its whole path as the prompt; choosing one adds it again.
void CMainFrame::FillRecentMenu()
{
    m_recentMenu->clear();
    int number = 1;
    for (const std::string& path : m_settings.RecentFiles) {
        const QString file = QFile::decodeName(path.c_str());
        QAction* action = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(QFileInfo(file).fileName()));
        action->setStatusTip(file);
        connect(action, &QAction::triggered, this, [this, file] { AddChosenFiles({file}); });
    }
    m_recentMenu->setEnabled(!m_settings.RecentFiles.empty());
    if (m_settings.RecentFiles.empty())
        return;
    m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(tr("清除列表"));
    connect(clear, &QAction::triggered, this, [this] {
        m_settings.RecentFiles.clear();
        FillRecentMenu();
    });
}

void CMainFrame::OnAddFile()
{
    AddChosenFiles(QFileDialog::getOpenFileNames(this, texts::Pick(m_display, kAddFilesTitle), QString(),
                                                 AddFileFilter(m_display)));
}

void CMainFrame::AddChosenFile(const QString& path)
{
    AddChosenFiles(path.isEmpty() ? QStringList() : QStringList{path});
}

// Every file goes through the import door in turn, however it came (the dialog, a drop on the
// window, the command line, the recent files), and joins the list; the files that could not be
// read leave it as it was and are named in one message. None (cancelled) still refreshes the
// views. AutoDelPlt decides whether a file read is deleted; a file read joins the recent files.
// The files added at once are undone as one.
void CMainFrame::AddChosenFiles(const QStringList& paths)
{
    QStringList failed;
    {
        const CVantrelDoc::CommandGroup group(m_doc, PageCommandKind::AddFiles);
        for (const QString& chosen : paths) {
            const QString path = AbsolutePath(chosen);
            if (m_doc.ImportPltFile(NativePath(path)) != kHpglLoaded) {
                failed << QFileInfo(path).fileName();
                if (!QFileInfo::exists(path))
                    std::erase(m_settings.RecentFiles, NativePath(path));
                continue;
            }
            if (!m_doc.LastImportIgnored().empty())
                showIgnored(NativePath(QFileInfo(path).fileName()), m_doc.LastImportIgnored());
            if (QFile file(path); m_settings.AutoDelPlt != 0 && !file.remove())
                Log(LogLevel::Warning,
                    NativePath(path) + ": read, but not deleted: " + file.errorString().toStdString());
            if (m_settings.AutoDelPlt == 0)
                m_settings.RememberFile(NativePath(path));
        }
    }
    PageListChanged();
    if (failed.isEmpty())
        return;
    QString text = texts::Pick(m_display, texts::kFileOpenFailed);
    if (paths.size() > 1)
        text += QLatin1Char('\n') + failed.join(QLatin1Char('\n'));
    texts::Warn(this, m_display, text);
}

void CMainFrame::OnSaveList()
{
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), QString(), SaveListFilter(m_display));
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
    OpenChosenArchive(QFileDialog::getOpenFileName(this, texts::Pick(m_display, kOpenArchiveTitle)));
}

// The archive replaces the list once the operator agreed to lose the pages it holds; a file that
// is not a page archive leaves the list as it was.
void CMainFrame::OpenChosenArchive(const QString& chosen)
{
    if (chosen.isEmpty())
        return;
    const QString path = AbsolutePath(chosen);
    if (!AgreeToReplace(QFileInfo(path).fileName(), kArchiveReplacesPage, kArchiveReplacesPages))
        return;
    const Result result = m_doc.OpenArchive(NativePath(path));
    if (!result.ok()) {
        texts::Warn(this, m_display, texts::Pick(m_display, texts::kArchiveOpenFailed).arg(QString::fromStdString(result.message)));
        return;
    }
    m_settings.RememberFile(NativePath(path));
    PageListChanged();
}

// True when the list is empty, or the operator agreed to replace its pages with those of the file
// named: `onePage` asks with the name (%1), `pages` with the name and the count (%2).
bool CMainFrame::AgreeToReplace(const QString& name, texts::Bilingual onePage, texts::Bilingual pages)
{
    const size_t count = m_doc.Pages().size();
    if (count == 0)
        return true;
    const QString question = count == 1 ? texts::Pick(m_display, onePage).arg(name)
                                        : texts::Pick(m_display, pages).arg(name).arg(count);
    return texts::Ask(this, m_display, question, kReplaceButton);
}

// The whole list is replaced (but a page being worked, which stays the machine's), once the
// operator agreed to lose the pages it holds. The views follow the emptied list even when the test
// plot cannot be read, and a missing test plot is reported.
void CMainFrame::LoadTestPlot(const QString& fileName)
{
    if (!AgreeToReplace(fileName, kTestPlotReplacesPage, kTestPlotReplacesPages))
        return;
    const std::string path = m_settings.ShareDir + kTestPlotFolder + NativePath(fileName);
    const int read = m_doc.ReplaceWithPltFile(path);
    PageListChanged();
    if (read != kHpglLoaded)
        texts::Warn(this, m_display, texts::Pick(m_display, texts::kFileOpenFailed));
    else if (!m_doc.LastImportIgnored().empty())
        showIgnored(NativePath(fileName), m_doc.LastImportIgnored());
}

// Files dragged from a file manager are added as the add command adds them.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // After the drop has returned to the file manager: the import and its messages must not hold it.
    QMetaObject::invokeMethod(this, [this, files] { AddChosenFiles(files); }, Qt::QueuedConnection);
}

} // namespace vantrel
