#pragma once

#include "app/SingleInstance.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <optional>

namespace vantrel {

class CMainFrame;
class CVantrelDoc;

// The application: starts the program as the only one of the session, reads the settings,
// chooses the interface language, makes sure of the data folder, and builds the document and
// the main window; at a normal end it writes the settings back.
class CVantrelApp {
public:
    struct Options {
        // The program's folder; by default the folder of the running program.
        std::optional<QString> programDir;
        QString instanceName = QString::fromUtf8(kInstanceName);
        // Files to add, from the command line: by this start, or by the first one it hands over to.
        QStringList files = {};
    };

    CVantrelApp();
    explicit CVantrelApp(Options options);
    ~CVantrelApp();

    // False when the program is not to run: a later start that handed its files over to the
    // first, or the sockets could not be set up.
    bool InitInstance();
    // Writes the settings; only after InitInstance succeeded. A session that ends (SIGTERM) is
    // not held by a box: a failure goes to the log alone.
    void ExitInstance(bool sessionEnding = false);

    CMainFrame* MainFrame() { return m_frame.get(); }

private:
    bool InitSockets();
    void LoadSettings();
    void OpenLog();
    void LoadLanguageResources();
    void EnsureDataDir();

    Options m_options;
    SingleInstance m_instance;
    CSettings m_settings;
    CSetDisp m_display;
    QTranslator m_english;
    QTranslator m_qtChinese;
    std::unique_ptr<CVantrelDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_running = false;
    // What the start has to tell: shown once the window is there, in its note that takes no
    // answer, since the end signals wait while the program starts.
    QStringList m_startNotes;
};

} // namespace vantrel
