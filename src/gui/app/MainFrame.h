#pragma once

#include "ShellTexts.h"
#include "app/FrameTray.h"
#include "app/OperatorNote.h"
#include "history/HistoryView.h"
#include "history/RoomView.h"
#include "job/FramePort.h"
#include "job/JobRunner.h"
#include "job/MachineLink.h"
#include "job/PageQueue.h"
#include "job/TimeEstimate.h"
#include "link/LinkState.h"
#include "record/Recorder.h"
#include "room/RoomFeed.h"
#include "view/BackgroundPlans.h"

#include <QAction>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

class QDockWidget;
class QLabel;
class QProgressBar;
class QToolBar;
class QSplitter;
class QDragEnterEvent;
class QDropEvent;
class QMenu;

namespace vantrel {

class CMyDlgBar;
class CMyListView;
class PathSlider;
class CSetDisp;
class CSettings;
class CVantrelDoc;
class CVantrelView;

// The main window: toolbar, status bar, the control panel docked at the right, and a splitter
// with the page list above the plot view. It handles the menu and toolbar commands that are not
// a view's own, hides to the notification area, and guards its close while a job runs.
//
// Split by concern: window assembly here, menus and toolbar in MainFrameMenus.cpp, file
// commands in MainFrameFiles.cpp, and everything that meets the machine link and the job runner
// in MainFrameJob.cpp.
//
// The frame owns the machine link, its state, the page queue and the job runner, and is their
// FramePort: the runner's worker threads reach the document and the views only through it. The
// runner is declared after the queue so that it goes first, and the frame lets its threads end
// before that (see StopJobRunner). The queue is kept beside setting.ini and restored when the frame
// is created. With "[Room] Connection=" in setting.ini the frame is a station of that cutting room
// (MainFrameRoom.cpp): the room's feed, declared last, goes first, once the runner has stopped.
class CMainFrame : public QMainWindow, private FramePort {
    Q_OBJECT

public:
    // The network link goes to the settings' MachineIP and MachinePort.
    CMainFrame(CVantrelDoc& doc, CSettings& settings, CSetDisp& display, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CMyListView& PageList() { return *m_pageList; }
    const LinkState& Link() const { return m_linkState; }
    const FrameTray& Tray() const { return m_tray; }
    const OperatorNote& Note() const { return m_note; }

    // What the file commands do once their dialog has answered (an empty path: cancelled).
    void AddChosenFile(const QString& path);
    void AddChosenFiles(const QStringList& paths);
    void SaveListAs(const QString& chosen);
    void OpenChosenArchive(const QString& path);
    // The test plot of that name from the TestPlt folder beside the program replaces the list.
    void LoadTestPlot(const QString& fileName);
    // Restores, shows and raises the window: a later start of the program asks for this.
    void BringToFront();

    // Asks whether to close although the machine is working; true to close.
    bool ConfirmForcedClose();
    // A failure the operator must not miss, told without waiting for an answer: the note, the
    // status bar and the log.
    void Tell(const QString& text);
    // Closes without asking, whatever runs: the session ends (SIGTERM, SIGINT). The page queue is
    // saved as it stands, a page being worked marked so that it comes back interrupted.
    void CloseForShutdown();

    // The start dialog's "start new file": the head page starts if the machine allows it.
    void StartNewFile();
    // The production record's window, opened once and shown again.
    void OnProductionRecord();
    // The cutting room's view, the same; only at a station of a room.
    void OnRoomView();
    RoomFeed* Room() { return m_feed.get(); }
    HistoryView* History();
    Recorder& PageRecorder() { return m_recorder; }
    // A recorded page back at the end of the queue, read again from its file: only the file as it
    // was cut, unless asItIsNow.
    CutAgainResult CutAgain(const PageRecord& page, bool asItIsNow = false);

    // Commands 266 and 267 of the control panel.
    void OnPauseWork();
    void OnCancelWork();

signals:
    // The window has closed for good; the application ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateViews();
    void OnFocusChanged(QWidget* now);
    void CreateControlPanel();
    void CreateStatusBar();
    void OnFitToWindow();
    void OnTogglePanel();
    void OnAbout();
    // The page list changed: rebuild the rows and show the head page.
    void PageListChanged();
    void RestoreQueue();

    // MainFrameRoom.cpp
    void JoinRoom();
    CutAgainResult CutAgainFromRoom(int64_t fileId, int pageIndex);

    // MainFrameRecord.cpp
    RecorderOptions RecordOptions();
    PageQueueOptions QueueOptions();
    KnifeLimits CurrentLimits();
    // The page of that number read from the file at `path` joins the list with one copy, with
    // `source` as its source when given.
    CutAgainResult AddPageAgain(const std::string& path, int pageIndex, const std::optional<PageSource>& source);
    void SetLimits(const KnifeLimits& limits);

    // MainFrameMenus.cpp
    void CreateMenus();
    void CreateToolBar();
    QAction* NewCommand(int id, const QString& text);
    template <typename Handler>
    QAction* NewCommand(int id, const QString& text, Handler handler);
    void SetPrompt(QAction* action, const QString& prompt);
    void UpdateCheckMarks();
    void OnLinkUsb();
    void OnLinkNetwork();
    void OnLanguageChinese();
    void OnLanguageEnglish();
    void OnParameterGuide();

    // MainFrameEdit.cpp
    void CreateEditMenu();
    void UpdateUndo();
    void ShowStep(const PageHistory::Step& step);
    QString CommandText(const CommandName& name) const;

    // MainFrameView.cpp
    void CreateViewMenu();
    void CreateKnifePathBar();
    void ApplyViewChoices();
    void WatchMachine();
    void ReadStartPointNow();
    std::optional<PageTime> PageTimeOf(const COnePage& page);
    std::optional<PageTime> PageTimeWith(const COnePage& page, const PrepareInputs& inputs, const MachinePara& para);
    QString PlanSavingText(const COnePage& page, const PageTime& time);
    QString PageTimeText(const COnePage& page);
    std::optional<double> QueueSecondsLeft();
    void UpdateQueueTime();
    void ShowAutomaticWork();
    QString NextPageText();
    void FollowWork();
    void UpdateProgress();
    QString CuttingText(const JobProgress& progress, const QString& left, const QString& clock) const;
    void ShowWorkedPage(bool show);
    void ShowMachineAdvice();

    // MainFrameFiles.cpp
    void CreateFileMenu();
    void FillRecentMenu();
    bool AgreeToReplace(const QString& name, texts::Bilingual onePage, texts::Bilingual pages);
    void OnAddFile();
    void OnSaveList();
    void OnOpenArchive();

    // MainFrameJob.cpp
    bool StartAllowed() const;
    void StartStoppedPage(size_t row, bool resume);
    void OnCutSelected();
    void OnTraceFrame();
    std::optional<size_t> ShownPage() const;
    void CreateWorkMenu();
    void UpdateWorkCommands();
    bool StartOffered(uint8_t state) const;
    bool PageToStart() const;
    void OnStartWork();
    bool IsJobRunning() const;
    bool IsParaLoaded() const;
    void OnMachineParameters();
    void StopJobRunner();
    // FramePort
    void startPage(StartRequest request) override;
    void pageDone() override;
    void checkDataDir() override;
    void showMessage(const std::string& text) override;
    void showStatus(const std::string& text) override;
    void refreshPageList() override;
    void showPage(size_t index) override;
    void redrawView() override;
    void showIgnored(const std::string& fileName, const IgnoredCounts& ignored) override;

    CVantrelDoc& m_doc;
    CSettings& m_settings;
    CSetDisp& m_display;
    QSplitter* m_mainSplitter = nullptr;
    CMyListView* m_pageList = nullptr;
    CVantrelView* m_plotView = nullptr;
    QWidget* m_activeView = nullptr; // the page list or the plot view
    QMetaObject::Connection m_focusWatch;
    QDockWidget* m_controlPanel = nullptr;
    QMenu* m_recentMenu = nullptr;
    std::array<QAction*, 3> m_workCommands{}; // start, pause, cancel
    QToolBar* m_knifePathBar = nullptr;
    PathSlider* m_knifePathSlider = nullptr;
    QTimer m_machineWatch;
    // The machine's start point as last read, in pulses; stale once the operator set another.
    HeadPosition m_startPoint;
    bool m_startKnown = false;
    bool m_startStale = false;
    uint32_t m_setupReads = 0; // LinkState::SetupReads when the start point was taken from it
    PageTimeCache m_pageTimes;
    BackgroundPlans m_plans;
    QLabel* m_queueTime = nullptr;
    QLabel* m_automaticWork = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QLabel* m_cursorPosition = nullptr;
    QProgressBar* m_progressBar = nullptr;
    CMyDlgBar* m_panel = nullptr;
    bool m_progressShown = false;
    std::optional<size_t> m_followed; // the page under way the view was last turned to
    QString m_idleText;    // the status bar's text when it has nothing to say
    QString m_workingText; // what it says of the page under way, while it says it
    // The parameters the list's times were last worked out with.
    MachinePara m_timesPara;
    bool m_timesLoaded = false;
    FrameTray m_tray;
    OperatorNote m_note{*this, m_display};
    bool m_panelShown = true;
    bool m_closingForShutdown = false;
    LinkState m_linkState;
    MachineLink m_machine;
    CMyCommu& m_link; // m_machine's
    std::mutex m_limitsMutex;
    KnifeLimits m_limits{};
    Recorder m_recorder; // before the queue: it records every start the queue tells the end of
    QPointer<HistoryView> m_history;
    QPointer<RoomView> m_roomView;
    PageQueue m_queue;
    JobRunner m_runner;
    std::unique_ptr<RoomFeed> m_feed; // at a station of a cutting room
};

template <typename Handler>
QAction* CMainFrame::NewCommand(int id, const QString& text, Handler handler)
{
    QAction* action = NewCommand(id, text);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

} // namespace vantrel
