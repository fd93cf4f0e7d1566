#include "app/VantrelApp.h"

#include "ShellTexts.h"
#include "app/MainFrame.h"
#include "base/Log.h"
#include "doc/VantrelDoc.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMessageBox>

#include <csignal>

namespace vantrel {

namespace {

constexpr const char* kEnglishCatalog = "DLL_EN.qm";
// Qt's own dialog buttons in Chinese, when the Qt translations are installed.
constexpr const char* kQtChineseCatalog = "qtbase_zh_CN";
// The log file and the one before it together stay under 2 MB.
constexpr size_t kMaxLogFileBytes = 1 << 20;

} // namespace

CVantrelApp::CVantrelApp() : CVantrelApp(Options{}) {}

CVantrelApp::CVantrelApp(Options options) : m_options(std::move(options)), m_instance(m_options.instanceName) {}

CVantrelApp::~CVantrelApp() = default;

bool CVantrelApp::InitInstance()
{
    if (!InitSockets())
        return false;
    if (!m_instance.Claim()) {
        if (!m_instance.AskFirstToShow(m_options.files))
            QMessageBox::information(nullptr, QString(), QString::fromUtf8(texts::kApplicationRunning));
        return false;
    }
    LoadSettings();
    LoadLanguageResources();
    EnsureDataDir();
    m_doc = std::make_unique<CVantrelDoc>(m_settings);
    m_frame = std::make_unique<CMainFrame>(*m_doc, m_settings, m_display);
    QObject::connect(&m_instance, &SingleInstance::ShowRequested, m_frame.get(), &CMainFrame::BringToFront);
    // Queued: the later start waits for its answer, not for the import and its messages.
    QObject::connect(&m_instance, &SingleInstance::FilesRequested, m_frame.get(), &CMainFrame::AddChosenFiles,
                     Qt::QueuedConnection);
    m_frame->showMaximized();
    m_running = true;
    for (const QString& note : m_startNotes)
        m_frame->Tell(note);
    // From the event loop, where an end signal is heard: a file that cannot be read is told in a box.
    if (!m_options.files.isEmpty())
        QMetaObject::invokeMethod(
            m_frame.get(), [frame = m_frame.get(), files = m_options.files] { frame->AddChosenFiles(files); },
            Qt::QueuedConnection);
    return true;
}

// A connection the machine dropped must end in an error on the next write, not end the program.
bool CVantrelApp::InitSockets()
{
    if (std::signal(SIGPIPE, SIG_IGN) != SIG_ERR)
        return true;
    texts::Warn(nullptr, m_display, QCoreApplication::translate("CVantrelApp", "通信端口初始化失败。"));
    return false;
}

// A setting.ini that exists but cannot be read is reported: it would be overwritten at exit.
void CVantrelApp::LoadSettings()
{
    std::optional<std::string> folder;
    if (m_options.programDir)
        folder = m_options.programDir->toStdString();
    const Result result = vantrel::LoadSettings(m_settings, m_display, folder);
    OpenLog();
    if (!result.ok())
        m_startNotes << texts::Pick(m_display, texts::kSettingsReadFailed).arg(QString::fromStdString(result.message));
}

// Until the program's folder is known, lines go to standard error, and stay there when the log
// file cannot be opened.
void CVantrelApp::OpenLog()
{
    LogSink sink;
    if (const Result opened = OpenRotatingLog(m_settings.LogFilePath(), kMaxLogFileBytes, sink); !opened.ok()) {
        Log(LogLevel::Warning, opened.message);
        return;
    }
    SetLogSink(std::move(sink));
}

// The English catalog is chosen once, for the whole run. Without it the interface stays
// Chinese while Language stays 1, so the texts the program picks by language are English.
void CVantrelApp::LoadLanguageResources()
{
    if (m_display.IsEnglish()) {
        if (m_english.load(QString::fromUtf8(kEnglishCatalog), QString::fromStdString(m_settings.ShareDir)))
            QCoreApplication::installTranslator(&m_english);
        else
            m_startNotes << texts::Pick(m_display, texts::kEnglishCatalogFailed);
    } else {
        if (m_qtChinese.load(QString::fromUtf8(kQtChineseCatalog), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&m_qtChinese);
        else
            Log(LogLevel::Info, std::string(kQtChineseCatalog).append(" not found: Qt's own buttons stay English"));
    }
}

void CVantrelApp::EnsureDataDir()
{
    const Result result = m_settings.EnsureDataDir();
    if (!result.ok())
        m_startNotes << texts::Pick(m_display, texts::kDataDirFailed).arg(QString::fromStdString(result.message));
}

void CVantrelApp::ExitInstance(bool sessionEnding)
{
    if (!m_running)
        return;
    const Result result = SaveSettings(m_settings, m_display);
    if (result.ok())
        return;
    const QString text = texts::Pick(m_display, texts::kSettingsSaveFailed).arg(QString::fromStdString(result.message));
    Log(LogLevel::Error, text.toStdString());
    if (!sessionEnding)
        texts::Warn(nullptr, m_display, text);
}

} // namespace vantrel
