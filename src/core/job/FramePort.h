#pragma once

#include "hpgl/HpglFile.h"

#include <cstddef>
#include <string>

// How the job runner and the page queue reach the main frame. The frame owns the document, the
// queue, the views and the dialogs; the runner's worker threads never touch them. A worker sends
// the frame one of three window messages and waits until the frame's user-interface thread has
// handled it, and the handlers (JobRunner::OnStartPage and OnPageDone, PageQueue::OnCheckDataDir)
// tell the frame, on that same thread, which views to refresh and what to say.
//
// Nothing the handlers call waits for the operator: a worker is waiting for the handler, and work
// must go on, and the program must end, whatever the operator does. Every call below returns at
// once.
namespace vantrel {

// The window messages and their numbers. The frame's handler of each is named beside it.
inline constexpr int WM_PAGE_DONE = 1126;     // job thread, wParam 1: JobRunner::OnPageDone
inline constexpr int WM_CHECK_DATADIR = 1127; // poll thread, wParam 0: PageQueue::OnCheckDataDir
inline constexpr int WM_START_PAGE = 1128;    // poll thread or start dialog: JobRunner::OnStartPage

inline constexpr int kPageDoneParam = 1;

// WM_START_PAGE's wParam: who asks for the start.
enum class StartRequest : int {
    Automatic = 0, // the poll thread, in automatic work: only a ready machine (state 2) starts
    Operator = 1,  // the start dialog: a ready, stopped or finished machine (2, 5, 6) starts
};

class FramePort {
public:
    virtual ~FramePort() = default;

    // Called by the worker threads. Each runs the runner's handler on the user-interface thread
    // and returns once it has run, as a window message sent to the frame does.
    virtual void startPage(StartRequest request) = 0; // WM_START_PAGE
    virtual void pageDone() = 0;                      // WM_PAGE_DONE
    virtual void checkDataDir() = 0;                  // WM_CHECK_DATADIR

    // A failure the operator must not miss (a page that could not be sent or was not finished, a
    // start refused): shown without waiting for an answer, in a note that stays until the operator
    // closes it (the window), on stderr (the command line), and in the log. User-interface
    // thread, from the handlers.
    virtual void showMessage(const std::string& text) = 0;

    // A note for the operator that needs no answer (a file rejected from the data folder, a page
    // automatic work passes over): the window's status bar, the command line's stderr, the log.
    // User-interface thread, from the handlers.
    virtual void showStatus(const std::string& text) = 0;

    // Called on the user-interface thread from the handlers, after the page list changed.
    virtual void refreshPageList() = 0;     // rebuild the page list view's rows
    virtual void showPage(size_t index) = 0; // the plot view shows this page of the list, drawn anew
    virtual void redrawView() = 0;           // the plot view draws its page again
    // A file was read, and the reader passed over instructions it does not carry out: a line in
    // the status bar says which, and how often.
    virtual void showIgnored(const std::string& fileName, const IgnoredCounts& ignored) = 0;
};

} // namespace vantrel
