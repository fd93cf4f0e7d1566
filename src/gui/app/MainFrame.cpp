#include "app/MainFrame.h"

#include "ShellIds.h"
#include "ShellTexts.h"
#include "app/AboutBox.h"
#include "app/MyListView.h"
#include "dialogs/DlgStart.h"
#include "panel/MyDlgBar.h"
#include "settings/Settings.h"
#include "view/VantrelView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QSplitter>
#include <QStatusBar>

namespace vantrel {

namespace {

constexpr const char* kTitle = "Vantrel";
constexpr const char* kProgramIcon = ":/icons/vantrel.svg";
constexpr int kInitialWidth = 800;
constexpr int kInitialHeight = 600;
constexpr int kPageListHeight = 200;
// The panel is 133 dialog units wide, about 233 pixels in the usual dialog font.
constexpr int kControlPanelWidth = 233;
// A note of a routine command stays on the status bar this long.
constexpr int kNoteMs = 5000;
// The saved page queue, beside setting.ini.
constexpr std::string_view kQueueFileName = "vantrel.queue";

// A program folder is known once the settings are loaded; without one the queue is not kept.
PageQueueOptions WithQueue(const CSettings& settings, PageQueueOptions options)
{
    if (!settings.DataHome.empty())
        options.queueFile = settings.DataHome + std::string(kQueueFileName);
    return options;
}

} // namespace

CMainFrame::CMainFrame(CVantrelDoc& doc, CSettings& settings, CSetDisp& display, QWidget* parent)
    : QMainWindow(parent), m_doc(doc), m_settings(settings), m_display(display), m_tray(*this, display, QIcon(kProgramIcon)),
      m_machine(m_linkState, settings,
                {.port = settings.MachinePortNumber(), .showMessage = [this](std::string_view text) { showMessage(std::string(text)); }}),
      m_link(m_machine.Link()),
      m_recorder(RecordOptions()),
      m_queue(doc, settings, display, m_linkState, *this, WithQueue(settings, QueueOptions())),
      m_runner(m_queue, settings, display, m_link, m_linkState, *this)
{
    setObjectName(QString::fromUtf8(kTitle));
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowIcon(QIcon(kProgramIcon));
    resize(kInitialWidth, kInitialHeight);
    setAcceptDrops(true);
    CreateViews();
    JoinRoom();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateControlPanel();
    CreateKnifePathBar();
    UpdateCheckMarks();
    ApplyViewChoices();
    RestoreQueue();
    m_runner.StartPollThread();
}

// The views go with the window's children, after this: focus changes on the way must not reach
// them.
CMainFrame::~CMainFrame()
{
    disconnect(m_focusWatch);
    StopJobRunner();
    m_plotView->SetPlans(nullptr); // the plans go before the view, one of the window's children
}

// The list keeps its height when the window grows; the plot view takes the rest.
void CMainFrame::CreateViews()
{
    m_mainSplitter = new QSplitter(Qt::Vertical, this);
    m_mainSplitter->setObjectName(QStringLiteral("m_mainSplitter"));
    m_mainSplitter->setChildrenCollapsible(false);
    m_plotView = new CVantrelView(m_doc, m_settings, m_display);
    m_pageList = new CMyListView(m_doc, m_display, *m_plotView,
                                 {.jobRunning = [this] { return IsJobRunning(); },
                                  .canStart = [this] { return StartAllowed(); },
                                  .resume = [this](size_t row) { StartStoppedPage(row, true); },
                                  .cutFromStart = [this](size_t row) { StartStoppedPage(row, false); }});
    connect(m_plotView, &CVantrelView::CutSelectedRequested, this, &CMainFrame::OnCutSelected);
    m_mainSplitter->addWidget(m_pageList);
    m_mainSplitter->addWidget(m_plotView);
    m_mainSplitter->setStretchFactor(0, 0);
    m_mainSplitter->setStretchFactor(1, 1);
    m_mainSplitter->setSizes({kPageListHeight, height() - kPageListHeight});
    setCentralWidget(m_mainSplitter);
    m_activeView = m_pageList;
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

// The view that last took the focus is the active one; the panel, the toolbar and the dialogs
// leave it as it was. Commands that belong to one view reach it only while it is active.
void CMainFrame::OnFocusChanged(QWidget* now)
{
    for (QWidget* view : {static_cast<QWidget*>(m_pageList), static_cast<QWidget*>(m_plotView)})
        if (now != nullptr && (now == view || view->isAncestorOf(now)))
            m_activeView = view;
    if (QAction* remove = findChild<QAction*>(ids::IdName(ids::kDeletePage)))
        remove->setEnabled(m_activeView == m_pageList);
}

// The single pane shows the idle text whenever no command prompt is shown, or the page under way
// while one is.
void CMainFrame::CreateStatusBar()
{
    m_idleText = tr("就绪");
    QStatusBar* bar = statusBar();
    // A line longer than the pane is read whole as the bar's tooltip.
    connect(bar, &QStatusBar::messageChanged, this, [this, bar](const QString& message) {
        bar->setToolTip(message);
        if (message.isEmpty())
            bar->showMessage(m_workingText.isEmpty() ? m_idleText : m_workingText);
    });
    bar->showMessage(m_idleText);
}

// The panel's job buttons come to the frame: start opens the start dialog, pause and cancel go
// to the job runner.
void CMainFrame::CreateControlPanel()
{
    m_controlPanel = new QDockWidget(this);
    m_controlPanel->setObjectName(ids::IdName(ids::kControlPanel));
    m_controlPanel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // No title: the panel is part of the window, as a dialog bar is.
    auto* noTitle = new QWidget(m_controlPanel);
    noTitle->setFixedSize(0, 0);
    m_controlPanel->setTitleBarWidget(noTitle);
    auto* panel = m_panel = new CMyDlgBar(m_link, m_linkState, m_display, [this](uint8_t state) { return StartOffered(state); },
                                m_controlPanel);
    panel->setMinimumWidth(kControlPanelWidth);
    connect(panel, &CMyDlgBar::StartRequested, this, &CMainFrame::OnStartWork);
    connect(panel, &CMyDlgBar::PauseRequested, this, &CMainFrame::OnPauseWork);
    connect(panel, &CMyDlgBar::CancelRequested, this, &CMainFrame::OnCancelWork);
    connect(panel, &CMyDlgBar::StartPointSet, this, [this] { m_startStale = true; });
    connect(panel, &CMyDlgBar::FrameRequested, this, &CMainFrame::OnTraceFrame);
    connect(panel, &CMyDlgBar::Note, this, [this](const QString& text) { statusBar()->showMessage(text, kNoteMs); });
    m_controlPanel->setWidget(panel);
    addDockWidget(Qt::RightDockWidgetArea, m_controlPanel);
}

void CMainFrame::PageListChanged()
{
    m_pageList->Refresh();
    m_plotView->ShowPage(0);
}

void CMainFrame::OnFitToWindow()
{
    m_plotView->FitToWindow();
    m_plotView->Redraw();
}

void CMainFrame::OnTogglePanel()
{
    m_panelShown = !m_panelShown;
    m_controlPanel->setVisible(m_panelShown);
    UpdateCheckMarks();
}

void CMainFrame::OnAbout()
{
    ShowAboutBox(this);
}

void CMainFrame::BringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool CMainFrame::ConfirmForcedClose()
{
    return texts::Ask(this, m_display, texts::Pick(m_display, texts::kForcedCloseQuestion));
}

void CMainFrame::CloseForShutdown()
{
    if (m_closingForShutdown)
        return;
    m_closingForShutdown = true;
    close();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (IsJobRunning() && !m_closingForShutdown && !ConfirmForcedClose()) {
        event->ignore();
        return;
    }
    StopJobRunner();
    m_queue.Flush();
    event->accept();
    emit Closed();
}

} // namespace vantrel
