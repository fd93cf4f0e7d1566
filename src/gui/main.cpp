#include "app/MainFrame.h"
#include "app/ShutdownSignals.h"
#include "app/VantrelApp.h"
#include "base/HugePageHeap.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <csignal>
#include <pthread.h>

namespace {

// vantrel [FILE...]: the files are added to the list as the add command adds them, by this start
// or by the one already running. Paths are made absolute here, where they were given.
QStringList FilesFromCommandLine(const QApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vantrel, the desktop controller of a flatbed plotter-cutter."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Plot files (HP-GL, DXF, SVG) or page archives to add to the list."),
                                 QStringLiteral("[FILE...]"));
    parser.process(application);
    QStringList files;
    for (const QString& file : parser.positionalArguments())
        files << QFileInfo(file).absoluteFilePath();
    return files;
}

// SIGTERM and SIGINT wait while the program starts: until the window can close itself the way
// these signals ask (ShutdownSignals), one arriving would end the program without saving, through
// whatever handler a file write put in place first.
void HoldEndSignals(int how)
{
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(how, &endSignals, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    // The allocator, for the whole process and before anything allocates much: the heap grown by
    // 32 MB now and at every growth, up to 64 MB of freed memory kept, the heap advised for huge
    // pages. The imports of the user-interface thread take 8-19% less CPU (bench/import); those
    // of the drop folder's worker come from its own arena and are left as they were.
    vantrel::PrepareHugePageHeap(vantrel::kImportHeapBytes);
    // A write past the file size limit fails and is handled where it is made, instead of ending
    // the program.
    std::signal(SIGXFSZ, SIG_IGN);
    HoldEndSignals(SIG_BLOCK);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    // The program ends when its main window closes, not when the last window disappears: hidden
    // in the notification area, the window is gone while the program runs on.
    QApplication::setQuitOnLastWindowClosed(false);

    vantrel::CVantrelApp::Options options;
    options.files = FilesFromCommandLine(application);
    vantrel::CVantrelApp vantrel(std::move(options));
    if (!vantrel.InitInstance())
        return 0;
    QObject::connect(vantrel.MainFrame(), &vantrel::CMainFrame::Closed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    vantrel::ShutdownSignals endSignals;
    bool sessionEnding = false;
    QObject::connect(&endSignals, &vantrel::ShutdownSignals::Received, vantrel.MainFrame(), [&] {
        sessionEnding = true;
        vantrel.MainFrame()->CloseForShutdown();
    });
    HoldEndSignals(SIG_UNBLOCK);
    const int result = QApplication::exec();
    vantrel.ExitInstance(sessionEnding);
    return result;
}
