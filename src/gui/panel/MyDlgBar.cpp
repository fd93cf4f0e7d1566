#include "panel/MyDlgBar.h"

#include "ShellIds.h"
#include "ShellTexts.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "widgets/IconButton.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

constexpr std::chrono::milliseconds kRefreshPeriod{300};
constexpr const char* kPositionFormat = "X %.1fmm  Y %.1fmm";

constexpr texts::Bilingual kNotConnected = {"未连接...", "Disconnected..."};
constexpr std::array<texts::Bilingual, 9> kStateTexts = {{
    {"Init...", "Init..."},
    {"正在寻找原点...", "Seek ZP..."},
    {"准备就绪", "READY"},
    {"工作中...", "Working..."},
    {"暂停中..", "Paused.."},
    {"任务终止.", "Stopped.."},
    {"切割完成 ", "Finished.."},
    {"处理中...", "Processing..."},
    {"内存错误...", "MEM ERROR..."},
}};
constexpr texts::Bilingual kStartPointSet = {"设置起点成功", "Set Start Point OK"};
constexpr texts::Bilingual kStartPointFailed = {"设置起点失败", "Command Failed"};

// A factor of zero from a machine that reports none shows as 0.0, not as infinity.
double ToMm(int32_t pulses, double pulsesPerMm)
{
    return pulsesPerMm == 0.0 ? 0.0 : pulses / pulsesPerMm;
}

QHBoxLayout* CentredRow(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

CMyDlgBar::CMyDlgBar(CMyCommu& link, const LinkState& state, const CSetDisp& display, QWidget* parent)
    : QWidget(parent), m_link(link), m_state(state), m_display(display)
{
    setObjectName(ids::IdName(ids::kControlPanel));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CreateStateGroup());
    layout->addWidget(CreateControlGroup());
    layout->addWidget(CreateHeadGroup());
    layout->addStretch();
    m_timer.setInterval(kRefreshPeriod);
    connect(&m_timer, &QTimer::timeout, this, &CMyDlgBar::Refresh);
    m_timer.start();
    Refresh();
}

QWidget* CMyDlgBar::CreateStateGroup()
{
    auto* group = new QGroupBox(tr("机器状态"), this);
    auto* layout = new QVBoxLayout(group);
    m_stateText = new QLabel(tr("未连接"), group);
    m_stateText->setObjectName(ids::IdName(ids::kStateText));
    m_positionText = new QLabel(tr("位置:"), group);
    m_positionText->setObjectName(ids::IdName(ids::kPositionText));
    layout->addWidget(m_stateText);
    layout->addWidget(m_positionText);
    return group;
}

// Rows of their own, each centred in the group whatever the width of the check boxes' texts:
// the job buttons, the tool boxes two by two, then set start point and return to origin.
QWidget* CMyDlgBar::CreateControlGroup()
{
    auto* group = new QGroupBox(tr("控制"), this);
    auto* layout = new QVBoxLayout(group);
    IconButton* start = NewButton(ids::kStartWork, "start");
    IconButton* pause = NewButton(ids::kPauseWork, "pause");
    IconButton* cancel = NewButton(ids::kCancelWork, "cancel");
    // The prompt shows in the status bar and as the tooltip.
    for (auto [button, prompt] : {std::pair{start, tr("开始工作")}, std::pair{pause, tr("暂停工作")},
                                  std::pair{cancel, tr("取消任务")}}) {
        button->setToolTip(prompt);
        button->setStatusTip(prompt);
    }
    connect(start, &QToolButton::clicked, this, &CMyDlgBar::StartRequested);
    connect(pause, &QToolButton::clicked, this, &CMyDlgBar::PauseRequested);
    connect(cancel, &QToolButton::clicked, this, &CMyDlgBar::CancelRequested);
    m_gated.push_back({start, rules::AllowsStartDialog});
    m_gated.push_back({pause, rules::AllowsPause});
    m_gated.push_back({cancel, rules::AllowsCancel});
    layout->addLayout(CentredRow({start, pause, cancel}));

    auto* boxes = new QGridLayout;
    boxes->addWidget(NewToolBox(ids::kPenBox, tr("落笔"), cmd::PenDown, cmd::PenUp), 0, 0);
    boxes->addWidget(NewToolBox(ids::kFullKnifeBox, tr("全刀"), cmd::FullKnifeDown, cmd::FullKnifeUp), 0, 1);
    boxes->addWidget(NewToolBox(ids::kHalfKnifeBox, tr("半刀"), cmd::HalfKnifeDown, cmd::HalfKnifeUp), 1, 0);
    boxes->addWidget(NewToolBox(ids::kPumpBox, tr("气泵"), cmd::PumpOn, cmd::PumpOff), 1, 1);
    auto* boxRow = new QHBoxLayout;
    boxRow->addStretch();
    boxRow->addLayout(boxes);
    boxRow->addStretch();
    layout->addLayout(boxRow);

    IconButton* startPoint = NewButton(ids::kSetStartPoint, "startpoint");
    IconButton* origin = NewButton(ids::kGoOrigin, "origin");
    startPoint->setToolTip(tr("设置起点"));
    origin->setToolTip(tr("回原点"));
    connect(startPoint, &QToolButton::clicked, this, &CMyDlgBar::OnSetStartPoint);
    // Whether the machine took the command is not reported.
    connect(origin, &QToolButton::clicked, this, [this] { m_link.Command(cmd::GoOrigin); });
    m_gated.push_back({startPoint, rules::AllowsHeadCommand});
    m_gated.push_back({origin, rules::AllowsHeadCommand});
    layout->addLayout(CentredRow({startPoint, origin}));
    return group;
}

// Up above down, left and right beside down, no centre.
QWidget* CMyDlgBar::CreateHeadGroup()
{
    auto* group = new QGroupBox(tr("机头"), this);
    auto* layout = new QGridLayout(group);
    const struct {
        int id;
        const char* icon;
        int row;
        int column;
    } jogs[] = {{ids::kJogUp, "jogup", 0, 1}, {ids::kJogDown, "jogdown", 1, 1},
                {ids::kJogLeft, "jogleft", 1, 0}, {ids::kJogRight, "jogright", 1, 2}};
    for (const auto& jog : jogs) {
        IconButton* button = NewButton(jog.id, jog.icon);
        m_gated.push_back({button, rules::AllowsJog});
        layout->addWidget(button, jog.row, jog.column);
    }
    return group;
}

IconButton* CMyDlgBar::NewButton(int id, const char* icon)
{
    auto* button = new IconButton(id, QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromUtf8(icon))), this);
    connect(button, &IconButton::PressChanged, this, &CMyDlgBar::OnButtonPress);
    return button;
}

// The box shows what the operator asked for; the command's result is not examined.
QCheckBox* CMyDlgBar::NewToolBox(int id, const QString& text, uint8_t onCommand, uint8_t offCommand)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(ids::IdName(id));
    connect(box, &QCheckBox::clicked, this,
            [this, onCommand, offCommand](bool checked) { m_link.Command(checked ? onCommand : offCommand); });
    m_gated.push_back({box, rules::AllowsToolChange});
    return box;
}

// The head moves for exactly as long as a jog button is held down.
void CMyDlgBar::OnButtonPress(int id, bool down)
{
    static constexpr std::array<std::pair<int, uint8_t>, 4> kJogs = {
        {{ids::kJogUp, cmd::JogUp}, {ids::kJogDown, cmd::JogDown}, {ids::kJogLeft, cmd::JogLeft}, {ids::kJogRight, cmd::JogRight}}};
    const auto jog = std::find_if(kJogs.begin(), kJogs.end(), [id](const auto& entry) { return entry.first == id; });
    if (jog == kJogs.end())
        return;
    m_link.Command(down ? jog->second : uint8_t{cmd::JogStop});
}

void CMyDlgBar::OnSetStartPoint()
{
    if (m_link.Command(cmd::SetStartPoint) != kLinkOk) {
        texts::Warn(this, m_display, texts::Pick(m_display, kStartPointFailed));
        return;
    }
    emit StartPointSet();
    emit Note(texts::Pick(m_display, kStartPointSet));
}

void CMyDlgBar::Refresh()
{
    UpdateTexts();
    UpdateEnabling();
}

void CMyDlgBar::UpdateTexts()
{
    texts::Bilingual state = kNotConnected;
    double x = 0.0;
    double y = 0.0;
    if (m_state.ParaLoaded) {
        const uint8_t value = m_state.MachineState;
        if (value < kStateTexts.size())
            state = kStateTexts[value];
        const HeadPosition head = m_state.HeadPos;
        const MachinePara para = m_state.MachineParaCopy.Get();
        x = ToMm(head.x, para.xPulsesPerMm);
        y = ToMm(head.y, para.yPulsesPerMm);
    }
    m_stateText->setText(texts::Pick(m_display, state));
    m_positionText->setText(QString::asprintf(kPositionFormat, x, y));
}

void CMyDlgBar::UpdateEnabling()
{
    const uint8_t state = m_state.MachineState;
    for (const Gated& gated : m_gated)
        gated.control->setEnabled(gated.enabledIn(state));
}

} // namespace vantrel
