#include "app/MainFrame.h"
#include "app/ShutdownSignals.h"
#include "app/VantrelApp.h"
#include "base/HugePageHeap.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    vantrel::PrepareHugePageHeap(vantrel::kImportHeapBytes);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    // The program ends when its main window closes, not when the last window disappears: hidden
    // in the notification area, the window is gone while the program runs on.
    QApplication::setQuitOnLastWindowClosed(false);

    vantrel::CVantrelApp vantrel;
    if (!vantrel.InitInstance())
        return 0;
    QObject::connect(vantrel.MainFrame(), &vantrel::CMainFrame::Closed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    vantrel::ShutdownSignals endSignals;
    QObject::connect(&endSignals, &vantrel::ShutdownSignals::Received, vantrel.MainFrame(),
                     &vantrel::CMainFrame::CloseForShutdown);
    const int result = QApplication::exec();
    vantrel.ExitInstance();
    return result;
}
