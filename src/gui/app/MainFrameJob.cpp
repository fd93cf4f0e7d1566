// The main frame's side of the machine link and the job runner.
//
// The job runner owns the busy flag (a page is being sent or carried out), starts its poll thread
// when the frame is created and reaches the frame only through FramePort, whose calls the frame
// answers on the user-interface thread and returns from once handled (blocking queued calls).
// The link owns the flag that the machine's parameters have been read and the network transport.
// Neither is linked into the program yet: no page is ever being worked, the parameters are never
// loaded, and there is no network connection to close.
#include "app/MainFrame.h"
#include "app/ShellTexts.h"
#include "view/VantrelView.h"

#include <QMessageBox>

namespace vantrel {

bool CMainFrame::IsJobRunning() const
{
    return false;
}

bool CMainFrame::IsParaLoaded() const
{
    return false;
}

void CMainFrame::CloseNetworkLink() {}

// The machine parameter dialog opens after the message in any case; it comes with the dialogs.
void CMainFrame::OnMachineParameters()
{
    if (!IsParaLoaded())
        QMessageBox::warning(this, QString(), texts::Pick(m_display, texts::kReadParameterFailed));
    m_plotView->Redraw();
}

} // namespace vantrel
