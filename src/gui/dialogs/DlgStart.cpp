#include "dialogs/DlgStart.h"

#include "ShellIds.h"
#include "dialogs/DialogIds.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "widgets/ShadeButton.h"

#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int kButtonWidth = 220;

} // namespace

CDlgStart::CDlgStart(CMyCommu& link, const LinkState& state, Actions actions, QWidget* parent)
    : QDialog(parent), m_link(link), m_state(state), m_actions(std::move(actions))
{
    using namespace mstate;
    setObjectName(ids::IdName(ids::kStartDialog));
    setWindowTitle(tr("开始"));
    auto* layout = new QVBoxLayout(this);
    auto* newFile = new ShadeButton(ids::kStartNewFile, tr("开始新文件"), this);
    auto* repeat = new ShadeButton(ids::kRepeatTask, tr("重复前一文件"), this);
    auto* resume = new ShadeButton(ids::kContinueTask, tr("继续"), this);
    for (ShadeButton* button : {newFile, repeat, resume}) {
        button->setMinimumWidth(kButtonWidth);
        button->setAutoDefault(false);
        layout->addWidget(button);
    }
    newFile->setEnabled(StateIn({Ready, Stopped, Finished}));
    repeat->setEnabled(StateIn({Stopped, Finished}));
    resume->setEnabled(StateIn({Paused}));
    connect(newFile, &QPushButton::clicked, this, &CDlgStart::OnStartNewFile);
    connect(repeat, &QPushButton::clicked, this, [this] { OnRun({Stopped, Finished}); });
    connect(resume, &QPushButton::clicked, this, [this] { OnRun({Paused}); });
}

// A page already being worked is left alone, but the dialog still closes.
void CDlgStart::OnStartNewFile()
{
    using namespace mstate;
    if (!StateIn({Ready, Stopped, Finished}))
        return;
    if (!m_actions.jobRunning())
        m_actions.startPage();
    accept();
}

// The machine's answer to Run is not examined: the control panel shows what it does next.
void CDlgStart::OnRun(std::initializer_list<uint8_t> states)
{
    if (!StateIn(states))
        return;
    m_link.Command(cmd::Run);
    accept();
}

bool CDlgStart::StateIn(std::initializer_list<uint8_t> states) const
{
    return std::find(states.begin(), states.end(), m_state.MachineState.load()) != states.end();
}

} // namespace vantrel
