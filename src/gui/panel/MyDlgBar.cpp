#include "panel/MyDlgBar.h"

#include "ShellIds.h"
#include "ShellTexts.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineMotion.h"
#include "link/MachineRules.h"
#include "widgets/IconButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel {

namespace {

constexpr std::chrono::milliseconds kRefreshPeriod{300};

constexpr texts::Bilingual kNotConnected = {"未连接...", "Disconnected..."};
constexpr std::array<texts::Bilingual, 9> kStateTexts = {{
    {"初始化...", "Init..."},
    {"正在寻找原点...", "Seek ZP..."},
    {"准备就绪", "READY"},
    {"工作中...", "Working..."},
    {"暂停中..", "Paused.."},
    {"任务终止.", "Stopped.."},
    {"切割完成 ", "Finished.."},
    {"处理中...", "Processing..."},
    {"内存错误...", "MEM ERROR..."},
}};
// The jog steps offered, in mm; 0 moves the head as long as the button is held.
constexpr std::array<double, 4> kJogSteps = {0.0, 0.1, 1.0, 10.0};

struct JogKey {
    int key;
    int button;
};
constexpr std::array<JogKey, 4> kJogKeys = {
    {{Qt::Key_Up, ids::kJogUp}, {Qt::Key_Down, ids::kJogDown}, {Qt::Key_Left, ids::kJogLeft}, {Qt::Key_Right, ids::kJogRight}}};

constexpr texts::Bilingual kStartPointSet = {"设置起点成功", "Set Start Point OK"};
constexpr texts::Bilingual kStartPointFailed = {"设置起点失败", "Command Failed"};

// A factor of zero from a machine that reports none shows as 0.0, not as infinity.
double ToMm(int32_t pulses, double pulsesPerMm)
{
    // The division is done in floating point, so fractions of a millimetre survive: 1010 pulses at
    // 40 per mm give 25.25.
    return pulsesPerMm == 0.0 ? 0.0 : pulses / pulsesPerMm;
}

// The equal stretches at both ends keep the widgets in the middle. The row is returned without a
// parent; the caller must add it to a layout, which then owns it.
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

CMyDlgBar::CMyDlgBar(CMyCommu& link, const LinkState& state, const CSetDisp& display,
                     std::function<bool(uint8_t state)> startOffered, QWidget* parent)
    : QWidget(parent), m_link(link), m_state(state), m_display(display), m_startOffered(std::move(startOffered))
{
    setObjectName(ids::IdName(ids::kControlPanel));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CreateStateGroup());
    layout->addWidget(CreateControlGroup());
    layout->addWidget(CreateHeadGroup());
    layout->addStretch();
    // Arrow keys jog wherever the focus is within the panel; a click on the panel gives it.
    setFocusPolicy(Qt::ClickFocus);
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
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
    m_advice = new QLabel(group);
    m_advice->setObjectName(ids::IdName(ids::kMachineAdvice));
    m_advice->setStyleSheet(QStringLiteral("color: #c00000"));
    m_advice->setWordWrap(true);
    // Wrapped to the panel's width, never widening it.
    m_advice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_advice->hide();
    m_automaticWork = new QLabel(texts::Pick(m_display, texts::kAutomaticWorkOff), group);
    m_automaticWork->setObjectName(ids::IdName(ids::kPanelAutomaticWork));
    layout->addWidget(m_stateText);
    layout->addWidget(m_positionText);
    layout->addWidget(m_automaticWork);
    layout->addWidget(m_advice);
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
    m_gated.push_back({start, m_startOffered ? m_startOffered : rules::AllowsStartDialog});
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
    IconButton* frame = NewButton(ids::kTraceFrame, "frame");
    startPoint->setToolTip(tr("设置起点"));
    origin->setToolTip(tr("回原点"));
    frame->setToolTip(tr("描边: 机头抬起所有刀具沿当前页外框走一圈"));
    frame->setStatusTip(frame->toolTip());
    connect(frame, &QToolButton::clicked, this, &CMyDlgBar::FrameRequested);
    // The machine takes the frame as it takes a page.
    m_gated.push_back({frame, rules::AllowsStart});
    connect(startPoint, &QToolButton::clicked, this, &CMyDlgBar::OnSetStartPoint);
    // Whether the machine took the command is not reported.
    connect(origin, &QToolButton::clicked, this, [this] { m_link.Command(cmd::GoOrigin); });
    m_gated.push_back({startPoint, rules::AllowsHeadCommand});
    m_gated.push_back({origin, rules::AllowsHeadCommand});
    layout->addLayout(CentredRow({startPoint, origin, frame}));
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
    m_jogStep = new QComboBox(group);
    m_jogStep->setObjectName(ids::IdName(ids::kJogStep));
    m_jogStep->addItem(tr("按住移动"));
    for (size_t i = 1; i < kJogSteps.size(); ++i)
        m_jogStep->addItem(QStringLiteral("%1 mm").arg(kJogSteps[i]));
    m_jogStep->setToolTip(tr("每按一次机头移动的距离; 面板有焦点时方向键也可点动"));
    layout->addWidget(m_jogStep, 2, 0, 1, 3);
    return group;
}

// Connects PressChanged for every button, not just the jog ones; OnButtonPress drops the ids it
// does not know. The icon comes from the program's resources, so "pause" loads
// ":/icons/pause.svg".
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
    // The signal is clicked, not toggled, so a command goes out only when the operator uses the
    // box; setting the check mark from code would send nothing.
    connect(box, &QCheckBox::clicked, this,
            [this, onCommand, offCommand](bool checked) { m_link.Command(checked ? onCommand : offCommand); });
    m_gated.push_back({box, rules::AllowsToolChange});
    return box;
}

// The head moves for exactly as long as a jog button is held down, or one step per press.
void CMyDlgBar::OnButtonPress(int id, bool down)
{
    static constexpr std::array<std::pair<int, uint8_t>, 4> kJogs = {
        {{ids::kJogUp, cmd::JogUp}, {ids::kJogDown, cmd::JogDown}, {ids::kJogLeft, cmd::JogLeft}, {ids::kJogRight, cmd::JogRight}}};
    const auto jog = std::find_if(kJogs.begin(), kJogs.end(), [id](const auto& entry) { return entry.first == id; });
    if (jog == kJogs.end())
        return;
    if (m_jogStep->currentIndex() > 0) {
        if (down)
            StepJog(jog->second);
        return;
    }
    m_link.Command(down ? jog->second : uint8_t{cmd::JogStop});
}

// The stop goes out the step's time after the jog went out, measured from before the jog's
// exchange: both take the same way to the machine. A press during a step is passed over.
void CMyDlgBar::StepJog(uint8_t command)
{
    if (m_stepping)
        return;
    const double mm = kJogSteps[static_cast<size_t>(m_jogStep->currentIndex())];
    const double seconds = JogStepSeconds(m_state.MachineParaCopy.Get(), mm);
    QElapsedTimer sent;
    sent.start();
    if (m_link.Command(command) != kLinkOk)
        return;
    m_stepping = true;
    const auto left = std::max<qint64>(0, std::llround(seconds * 1000.0) - sent.elapsed());
    QTimer::singleShot(std::chrono::milliseconds(left), Qt::PreciseTimer, this, [this] {
        m_link.Command(cmd::JogStop);
        m_stepping = false;
    });
}

// An arrow key is its jog button: pressed, released, its repeats passed over, while the button is
// enabled. A key held while the focus leaves the panel would never be seen released: its jog stops
// then.
bool CMyDlgBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && m_heldKey != 0) {
        OnButtonPress(m_heldKey, false);
        m_heldKey = 0;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto jog = std::find_if(kJogKeys.begin(), kJogKeys.end(), [key](const JogKey& k) { return k.key == key->key(); });
    if (jog == kJogKeys.end() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    const auto* button = findChild<QWidget*>(ids::IdName(jog->button));
    const bool press = event->type() == QEvent::KeyPress;
    if (key->isAutoRepeat() || (press && (button == nullptr || !button->isEnabled() || m_heldKey != 0)))
        return true;
    if (!press && m_heldKey != jog->button)
        return true;
    m_heldKey = press ? jog->button : 0;
    OnButtonPress(jog->button, press);
    return true;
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

void CMyDlgBar::SetAdvice(const QString& text)
{
    if (text != m_advice->text())
        m_advice->setText(text);
    m_advice->setVisible(!text.isEmpty());
}

// Armed, it stands out as the status bar's does.
void CMyDlgBar::SetAutomaticWork(bool armed)
{
    const QString text = texts::Pick(m_display, armed ? texts::kAutomaticWorkOn : texts::kAutomaticWorkOff);
    if (text == m_automaticWork->text())
        return;
    m_automaticWork->setText(text);
    m_automaticWork->setStyleSheet(armed ? QStringLiteral("color: #006000; font-weight: bold") : QString());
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
    m_positionText->setText(QString::asprintf(texts::kPositionFormat, x, y));
}

void CMyDlgBar::UpdateEnabling()
{
    // Read once before the loop, so that all controls in one pass are judged by the same state
    // even if it changes in between.
    const uint8_t state = m_state.MachineState;
    for (const Gated& gated : m_gated)
        gated.control->setEnabled(gated.enabledIn(state));
}

} // namespace vantrel
