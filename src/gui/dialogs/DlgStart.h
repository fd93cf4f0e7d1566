#pragma once

#include <QDialog>

#include <functional>
#include <optional>

namespace vantrel {

class CMyCommu;
class LinkState;
class ShadeButton;

// What the operator sees when starting work: start the next page of the list, run the task the
// machine still holds again, or continue a paused task. Only the choices that fit the machine's
// state are offered, and each tests the state again when pressed, since the machine may have
// moved on. Closing the window cancels; the dialog is accepted once an action ran.
//
// When the next page stopped part way, "start new file" becomes "from the start", and beside it
// "resume from N%" cuts what is left of it.
class CDlgStart : public QDialog {
    Q_OBJECT

public:
    struct Actions {
        std::function<bool()> jobRunning; // a page is being sent or carried out
        std::function<void()> startPage;  // the operator's start of the next page, handled at once
        // The list holds a page a start would send; without it the machine state alone decides.
        std::function<bool()> pageToStart = {};
        // The page "start new file" will cut, as the view menu's estimate names it; none when
        // empty.
        QString nextPage = {};
        // Where the next page stopped, in per cent of its path, and the operator's resume of it,
        // handled at once; none when it did not stop part way.
        std::optional<int> stoppedAt = {};
        std::function<void()> resumePage = {};
    };

    CDlgStart(CMyCommu& link, const LinkState& state, Actions actions, QWidget* parent = nullptr);

private:
    void OnStart(const std::function<void()>& start);
    void OnRun(bool (*allowedIn)(uint8_t state));

    CMyCommu& m_link;
    const LinkState& m_state;
    Actions m_actions;
};

} // namespace vantrel
