#include "dialogs/DlgStart.h"

#include "ShellIds.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "widgets/ShadeButton.h"

#include <QLabel>
#include <QVBoxLayout>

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
        next->setMinimumWidth(next->fontMetrics().averageCharWidth() * kNextPageChars);
        layout->addWidget(next);
    }
    auto* newFile = new ShadeButton(ids::kStartNewFile, tr("开始新文件"), this);
    auto* repeat = new ShadeButton(ids::kRepeatTask, tr("重复前一文件"), this);
    auto* resume = new ShadeButton(ids::kContinueTask, tr("继续"), this);
    for (ShadeButton* button : {newFile, repeat, resume}) {
        button->setMinimumWidth(kButtonWidth);
        button->setAutoDefault(false);
        layout->addWidget(button);
    }
    const uint8_t machineState = m_state.MachineState;
    newFile->setEnabled(rules::AllowsStart(machineState) && (!m_actions.pageToStart || m_actions.pageToStart()));
    repeat->setEnabled(rules::AllowsRepeat(machineState));
    resume->setEnabled(rules::AllowsResume(machineState));
    connect(newFile, &QPushButton::clicked, this, &CDlgStart::OnStartNewFile);
    connect(repeat, &QPushButton::clicked, this, [this] { OnRun(rules::AllowsRepeat); });
    connect(resume, &QPushButton::clicked, this, [this] { OnRun(rules::AllowsResume); });
}

// A page already being worked is left alone, but the dialog still closes.
void CDlgStart::OnStartNewFile()
{
    if (!rules::AllowsStart(m_state.MachineState))
        return;
    if (!m_actions.jobRunning())
        m_actions.startPage();
    accept();
}

// The machine's answer to Run is not examined: the control panel shows what it does next.
void CDlgStart::OnRun(bool (*allowedIn)(uint8_t state))
{
    if (!allowedIn(m_state.MachineState))
        return;
    m_link.Command(cmd::Run);
    accept();
}

} // namespace vantrel
