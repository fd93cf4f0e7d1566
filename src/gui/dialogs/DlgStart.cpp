/*
 * Offers the ways to start work as large buttons and closes once one has been carried out. The
 * constructor reads the machine's state once to enable the buttons; OnStart and OnRun read it
 * again when pressed. Starting or resuming a page goes through the caller's functions in Actions,
 * while repeating and continuing a task send a command over the link. The link and the state are
 * held by reference and must outlive the dialog.
 */
#include "dialogs/DlgStart.h"

#include "ShellIds.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "widgets/ShadeButton.h"

#include <QLabel>
#include <QVBoxLayout>

#include <vector>

namespace vantrel {

namespace {

constexpr int kButtonWidth = 220;
// The next page's text reads in lines of about this many characters.
constexpr int kNextPageChars = 48;

} // namespace

CDlgStart::CDlgStart(CMyCommu& link, const LinkState& state, Actions actions, QWidget* parent)
    : QDialog(parent), m_link(link), m_state(state), m_actions(std::move(actions))
{
    setObjectName(ids::IdName(ids::kStartDialog));
    setWindowTitle(tr("开始"));
    auto* layout = new QVBoxLayout(this);
    if (!m_actions.nextPage.isEmpty()) {
        auto* next = new QLabel(m_actions.nextPage, this);
        next->setObjectName(ids::IdName(ids::kNextPageText));
        next->setWordWrap(true);
        // A wrapping label needs a width to wrap at; taking it from the font's average character
        // keeps the line length about the same in any font size.
        next->setMinimumWidth(next->fontMetrics().averageCharWidth() * kNextPageChars);
        layout->addWidget(next);
    }
    const bool stopped = m_actions.stoppedAt.has_value();
    std::vector<ShadeButton*> buttons;
    // Only %1 is replaced and the percent sign after it stays: 40 reads as "40%". This button must
    // go in first, because the code below reaches it through front().
    if (stopped)
        buttons.push_back(new ShadeButton(ids::kResumeStopped, tr("从 %1% 处续切").arg(*m_actions.stoppedAt), this));
    auto* newFile = new ShadeButton(ids::kStartNewFile, stopped ? tr("从头开始") : tr("开始新文件"), this);
    auto* repeat = new ShadeButton(ids::kRepeatTask, tr("重复前一文件"), this);
    auto* resume = new ShadeButton(ids::kContinueTask, tr("继续"), this);
    buttons.insert(buttons.end(), {newFile, repeat, resume});
    for (ShadeButton* button : buttons) {
        button->setMinimumWidth(kButtonWidth);
        button->setAutoDefault(false);
        layout->addWidget(button);
    }
    // One copy of the state serves all the buttons, so they agree with each other even if the
    // machine changes state meanwhile.
    const uint8_t machineState = m_state.MachineState;
    // pageToStart may be left out, and calling an empty std::function throws, so it is tested
    // before the call.
    const bool startable = rules::AllowsStart(machineState) && (!m_actions.pageToStart || m_actions.pageToStart());
    newFile->setEnabled(startable);
    if (stopped) {
        buttons.front()->setEnabled(startable);
        // resumePage is called without a test, so whoever sets stoppedAt must set resumePage too.
        connect(buttons.front(), &QPushButton::clicked, this, [this] { OnStart(m_actions.resumePage); });
    }
    repeat->setEnabled(rules::AllowsRepeat(machineState));
    resume->setEnabled(rules::AllowsResume(machineState));
    connect(newFile, &QPushButton::clicked, this, [this] { OnStart(m_actions.startPage); });
    connect(repeat, &QPushButton::clicked, this, [this] { OnRun(rules::AllowsRepeat); });
    connect(resume, &QPushButton::clicked, this, [this] { OnRun(rules::AllowsResume); });
}

// The next page from its start, or resumed. A page already being worked is left alone, but the
// dialog still closes.
void CDlgStart::OnStart(const std::function<void()>& start)
{
    if (!rules::AllowsStart(m_state.MachineState))
        return;
    // jobRunning and the start function are called unconditionally here, so the caller has to
    // supply them.
    if (!m_actions.jobRunning())
        start();
    accept();
}

// The machine's answer to Run is not examined: the control panel shows what it does next.
void CDlgStart::OnRun(bool (*allowedIn)(uint8_t state))
{
    // The same rule that enabled the button is passed in as a function, so showing and pressing
    // cannot follow different rules.
    if (!allowedIn(m_state.MachineState))
        return;
    // Repeat and continue send the same command; they differ in the machine states that allow
    // them.
    m_link.Command(cmd::Run);
    accept();
}

} // namespace vantrel
