/*
 * Edits the machine's parameter block together with some settings of the PC. Load copies both into
 * the controls; OK reads them back through FieldCheck, stores them and, when the machine's state
 * allows it, sends the block to the machine. The table kParaFields ties integer fields of the
 * block to their edits and limits, so loading and checking are plain loops. They find the edits in
 * m_edits, which the group builders must have filled before Load runs. The data folder goes its
 * own way: it is checked and stored as soon as it is chosen, without waiting for OK.
 */
#include "dialogs/DlgMacPara.h"

#include "ShellIds.h"
#include "ShellTexts.h"
#include "dialogs/FieldCheck.h"
#include "link/CMyCommu.h"
#include "link/LinkState.h"
#include "link/MachineRules.h"
#include "link/MachineStatus.h"
#include "settings/Settings.h"
#include "widgets/IpAddressEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace vantrel {

namespace {

// One integer field of the parameter block with the values the dialog accepts.
struct ParaField {
    // Key of the edit in m_edits, and the source of its object name.
    int id;
    int low;
    int high;
    // Plain function pointers let fields of different integer types share one table; values travel
    // as int in both directions.
    int (*get)(const MachinePara&);
    void (*set)(MachinePara&, int);
};

// The member is a template argument, so the two lambdas capture nothing and can turn into function
// pointers. The setter casts to the member's own type, which may be narrower than int: the limits
// must stay within that type, or a value would wrap. In an unsigned 16-bit field 65536 would
// become 0.
template <auto Member>
constexpr ParaField Field(int id, int low, int high)
{
    using Value = std::remove_cvref_t<decltype(std::declval<MachinePara&>().*Member)>;
    return {id, low, high, [](const MachinePara& p) { return static_cast<int>(p.*Member); },
            [](MachinePara& p, int v) { p.*Member = static_cast<Value>(v); }};
}

// The paper-cut values and the head stop place are 16-bit fields: anything beyond is refused.
constexpr int kUint16Max = 65535;

// Takes both limits from a named range, so that rows sharing a rule, such as the four speeds,
// cannot drift apart.
template <auto Member>
constexpr ParaField Field(int id, ParaRange range)
{
    return Field<Member>(id, range.low, range.high);
}

// The order is the order of checking in accept, so it decides which of several wrong fields stops
// OK first. A new row also needs a NewEdit call with the same id in one of the groups: without it
// m_edits yields a null pointer, which Load would follow. The two pulse counts are not whole
// numbers and are handled separately.
const ParaField kParaFields[] = {
    Field<&MachinePara::fullKnifeOffsetX>(ids::kFullKnifeX, kKnifeOffsetRange),
    Field<&MachinePara::fullKnifeOffsetY>(ids::kFullKnifeY, kKnifeOffsetRange),
    Field<&MachinePara::halfKnifeOffsetX>(ids::kHalfKnifeX, kKnifeOffsetRange),
    Field<&MachinePara::halfKnifeOffsetY>(ids::kHalfKnifeY, kKnifeOffsetRange),
    Field<&MachinePara::tableLengthX>(ids::kTableLengthX, kTableLengthXRange),
    Field<&MachinePara::tableLengthY>(ids::kTableLengthY, kTableLengthYRange),
    Field<&MachinePara::xOutputPerMetre>(ids::kOutputPerMetreX, kOutputPerMetreRange),
    Field<&MachinePara::yOutputPerMetre>(ids::kOutputPerMetreY, kOutputPerMetreRange),
    Field<&MachinePara::squareness>(ids::kSquareness, kSquarenessRange),
    Field<&MachinePara::penPressure>(ids::kPenPressure, kPressureRange),
    Field<&MachinePara::fullKnifePressure>(ids::kFullKnifePressure, kPressureRange),
    Field<&MachinePara::halfKnifePressure>(ids::kHalfKnifePressure, kPressureRange),
    Field<&MachinePara::fullKnifeDelay>(ids::kFullKnifeDelay, kKnifeDelayRange),
    Field<&MachinePara::halfKnifeDelay>(ids::kHalfKnifeDelay, kKnifeDelayRange),
    Field<&MachinePara::paperCutStartY>(ids::kPaperCutStart, 0, kUint16Max),
    Field<&MachinePara::paperCutEndY>(ids::kPaperCutEnd, 0, kUint16Max),
    Field<&MachinePara::headStopX>(ids::kHeadStopX, 0, kUint16Max),
    Field<&MachinePara::headStopY>(ids::kHeadStopY, 0, kUint16Max),
    Field<&MachinePara::panelLanguage>(ids::kPanelLanguage, kPanelLanguageRange),
    Field<&MachinePara::drawSpeed>(ids::kDrawSpeed, kSpeedRange),
    Field<&MachinePara::fullCutSpeed>(ids::kFullCutSpeed, kSpeedRange),
    Field<&MachinePara::halfCutSpeed>(ids::kHalfCutSpeed, kSpeedRange),
    Field<&MachinePara::travelSpeed>(ids::kTravelSpeed, kSpeedRange),
};

// Edits for unsigned numbers: digits only.
constexpr int kUnsignedEdits[] = {ids::kTableLengthX, ids::kTableLengthY, ids::kPanelLanguage, ids::kDrawSpeed,
                                  ids::kFullCutSpeed,  ids::kHalfCutSpeed,  ids::kTravelSpeed};

// Asked twice for the same id: NewEdit limits what can be typed, and accept picks the matching
// check. Fields that may be negative, such as the knife offsets, have to stay out of the list.
bool IsUnsignedEdit(int id)
{
    return std::find(std::begin(kUnsignedEdits), std::end(kUnsignedEdits), id) != std::end(kUnsignedEdits);
}

// Limits of the Y margin, which is a setting of the PC and not part of the parameter block, hence
// no row in kParaFields.
constexpr int kYStartPlotPosMin = 0;
constexpr int kYStartPlotPosMax = 200;

constexpr texts::Bilingual kStopAtPage = {"图形右下角", "Xmax Ymin of page"};
constexpr texts::Bilingual kStopAtCoordinates = {"指定坐标", "Specified coord"};
constexpr texts::Bilingual kSaveFailed = {"保存参数失败!", "Failed To Save Parameter!"};

constexpr texts::Bilingual kBrowseTitle = {"选择数据目录", "Select the data folder"};
constexpr texts::Bilingual kIllegalFolder = {"非法的临时文件目录", "This folder cannot be the data folder"};
constexpr texts::Bilingual kWarningCaption = {"警告！！！", "Warning!"};
constexpr texts::Bilingual kFolderNotEmpty = {
    "当前设置的目录非空，\n如果设置成自动绘图目录，\n当前目录下的文件将被删除。\n是否继续？",
    "The folder is not empty.\nAs the data folder of automatic work,\nthe files in it will be deleted.\nGo on?"};
// A folder without a file-system path gives a shorter text.
constexpr qsizetype kShortestFolder = 3;

// Gives folders one form, so that length and text can be compared: "/data" becomes "/data/", while
// "/" stays as it is.
QString WithSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

// Link, state, settings and display are used beyond this call and must outlive the dialog.
// m_dataDir starts as a copy of the stored folder and changes only when a new one is accepted.
CDlgMacPara::CDlgMacPara(CMyCommu& link, LinkState& state, CSettings& settings, const CSetDisp& display,
                         QWidget* parent)
    : QDialog(parent), m_link(link), m_state(state), m_settings(settings), m_display(display),
      m_dataDir(QString::fromStdString(settings.DataDir))
{
    setObjectName(ids::IdName(ids::kMachineDialog));
    setWindowTitle(tr("机器设置"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ids::IdName(ids::kOkButton));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(ids::IdName(ids::kCancelButton));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgMacPara::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgMacPara::reject);

    // The tall group on the right spans the left column's two groups and the free space below
    // them, so the automatic-work group keeps its own height.
    auto* layout = new QGridLayout(this);
    layout->addWidget(CreateBasicGroup(), 0, 0);
    layout->addWidget(CreateOtherGroup(), 0, 1, 3, 1);
    layout->addWidget(CreateAutoGroup(), 1, 0);
    layout->setRowStretch(2, 1);
    layout->addWidget(buttons, 3, 0, 1, 2);
    // Comes last because it writes into controls that the three group builders create.
    Load();
}

// Registers the edit under its id, which is how Load and accept reach it. Each id may be used
// once: a second call would replace the first edit in m_edits, and that one would stay on screen
// unfilled and unread.
QLineEdit* CDlgMacPara::NewEdit(int id)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(ids::IdName(id));
    if (IsUnsignedEdit(id))
        MakeUnsigned(*edit);
    m_edits[id] = edit;
    return edit;
}

QWidget* CDlgMacPara::CreateBasicGroup()
{
    auto* group = new QGroupBox(tr("基本参数"), this);
    auto* form = new QFormLayout(group);
    form->addRow(tr("全刀位置X(-2000~2000)(*0.1mm)"), NewEdit(ids::kFullKnifeX));
    form->addRow(tr("全刀位置Y(-2000~2000)(*0.1mm)"), NewEdit(ids::kFullKnifeY));
    form->addRow(tr("半刀位置X(-2000~2000)(*0.1mm)"), NewEdit(ids::kHalfKnifeX));
    form->addRow(tr("半刀位置Y(-2000~2000)(*0.1mm)"), NewEdit(ids::kHalfKnifeY));
    form->addRow(tr("机器X向实际长度(200~8000mm)"), NewEdit(ids::kTableLengthX));
    form->addRow(tr("机器Y向实际长度(200~5000mm)"), NewEdit(ids::kTableLengthY));
    form->addRow(tr("X向1米实际输出(*0.1mm)"), NewEdit(ids::kOutputPerMetreX));
    form->addRow(tr("Y向1米实际输出(*0.1mm)"), NewEdit(ids::kOutputPerMetreY));
    // The label says 0~100 although 0 to 200 is accepted.
    form->addRow(tr("Y向边距调整(0~100mm)"), NewEdit(ids::kYStartPlotPos));
    form->addRow(tr("垂直度校正(50~150)(100)"), NewEdit(ids::kSquareness));
    return group;
}

QWidget* CDlgMacPara::CreateOtherGroup()
{
    auto* group = new QGroupBox(tr("其他参数"), this);
    auto* form = new QFormLayout(group);
    form->addRow(tr("笔压(10~100)"), NewEdit(ids::kPenPressure));
    form->addRow(tr("全刀刀压(10~100)"), NewEdit(ids::kFullKnifePressure));
    form->addRow(tr("半刀刀压(10~100)"), NewEdit(ids::kHalfKnifePressure));
    form->addRow(tr("全刀下刀延时(0~250ms)"), NewEdit(ids::kFullKnifeDelay));
    form->addRow(tr("半刀下刀延时(0~250ms)"), NewEdit(ids::kHalfKnifeDelay));
    form->addRow(tr("裁纸起点Y值(mm)"), NewEdit(ids::kPaperCutStart));
    form->addRow(tr("裁纸终点Y值(mm)"), NewEdit(ids::kPaperCutEnd));

    m_headStopPlace = new QComboBox(group);
    m_headStopPlace->setObjectName(ids::IdName(ids::kHeadStopPlace));
    // The position in this list is the value stored in headStopPlace: 0 for the corner of the
    // page, 1 for the coordinates below. Reordering the items would change what is sent to the
    // machine.
    m_headStopPlace->addItem(texts::Pick(m_display, kStopAtPage));
    m_headStopPlace->addItem(texts::Pick(m_display, kStopAtCoordinates));
    form->addRow(tr("工作完成后，机头停止位置："), m_headStopPlace);
    auto* coordinates = new QHBoxLayout;
    coordinates->addWidget(new QLabel(QStringLiteral("X="), group));
    coordinates->addWidget(NewEdit(ids::kHeadStopX));
    coordinates->addWidget(new QLabel(QStringLiteral("Y="), group));
    coordinates->addWidget(NewEdit(ids::kHeadStopY));
    coordinates->addWidget(new QLabel(QStringLiteral("mm"), group));
    form->addRow(tr("坐标："), coordinates);

    form->addRow(tr("X轴每mm的脉冲数"), NewEdit(ids::kPulsesPerMmX));
    form->addRow(tr("Y轴每mm的脉冲数"), NewEdit(ids::kPulsesPerMmY));
    form->addRow(tr("液晶面板语言(0-中文,1-英文)"), NewEdit(ids::kPanelLanguage));
    m_address = new IpAddressEdit(ids::kMachineIp, group);
    form->addRow(tr("机器仪IP(重启生效)"), m_address);
    // Made by hand and not by NewEdit, which keeps it out of m_edits: the port can then still be
    // changed when no parameter block has been read.
    m_port = new QLineEdit(group);
    m_port->setObjectName(ids::IdName(ids::kMachinePort));
    MakeUnsigned(*m_port);
    form->addRow(tr("机器端口(1~65535)"), m_port);
    form->addRow(tr("绘图速度(1~100cm/s)"), NewEdit(ids::kDrawSpeed));
    form->addRow(tr("全刀切割速度(1~100cm/s)"), NewEdit(ids::kFullCutSpeed));
    form->addRow(tr("半刀切割速度(1~100cm/s)"), NewEdit(ids::kHalfCutSpeed));
    form->addRow(tr("空程速度(1~100cm/s)"), NewEdit(ids::kTravelSpeed));
    return group;
}

QWidget* CDlgMacPara::CreateAutoGroup()
{
    auto* group = new QGroupBox(tr("自动绘图"), this);
    auto* layout = new QVBoxLayout(group);
    m_autoStart = new QCheckBox(tr("数据目录下有文件时自动工作"), group);
    m_autoStart->setObjectName(ids::IdName(ids::kAutoStartWork));
    auto* choose = new QPushButton(tr("数据目录"), group);
    choose->setObjectName(ids::IdName(ids::kChooseDataDir));
    // Keeps Enter from opening the folder choice.
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &CDlgMacPara::OnChooseDataDir);
    m_dataDirLink = new QLabel(group);
    m_dataDirLink->setObjectName(ids::IdName(ids::kDataDirLink));
    // A click on the link is handed to the desktop by the label itself, so no handler is
    // connected.
    m_dataDirLink->setOpenExternalLinks(true);
    m_dataDirLink->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(choose);
    row->addWidget(m_dataDirLink, 1);
    layout->addWidget(m_autoStart);
    layout->addLayout(row);
    return group;
}

// Without a parameter block read from the machine only the PC's own settings can be edited.
void CDlgMacPara::Load()
{
    const MachinePara para = m_state.MachineParaCopy.Get();
    for (const ParaField& f : kParaFields)
        m_edits[f.id]->setText(QString::number(f.get(para)));
    // The pulse counts are doubles, so they bypass the integer table and get their own formatting.
    m_edits[ids::kPulsesPerMmX]->setText(NumberText(para.xPulsesPerMm));
    m_edits[ids::kPulsesPerMmY]->setText(NumberText(para.yPulsesPerMm));
    m_edits[ids::kYStartPlotPos]->setText(QString::number(m_settings.YStartPlotPos.load()));
    m_headStopPlace->setCurrentIndex(para.headStopPlace);
    m_autoStart->setChecked(m_settings.AutoStartWork != 0);
    m_address->SetAddress(m_settings.MachineIP);
    m_port->setText(QString::number(m_settings.MachinePortNumber()));
    ShowDataDir();

    // Switches off everything in m_edits, the Y margin included. The address, the port, automatic
    // work and the folder are held in members of their own and stay open.
    const bool editable = m_state.ParaLoaded;
    for (const auto& [id, edit] : m_edits)
        edit->setEnabled(editable);
    m_headStopPlace->setEnabled(editable);
}

void CDlgMacPara::ShowDataDir()
{
    // Both texts are escaped, so a folder named "a&b" is shown as such and cannot break the
    // markup. They go in with a single arg call, which keeps a percent sign and digit in the
    // folder's name from being taken for a place marker.
    const QString url = QUrl::fromLocalFile(m_dataDir).toString();
    m_dataDirLink->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), m_dataDir.toHtmlEscaped()));
    update();
}

// Every field is read before anything is stored.
void CDlgMacPara::accept()
{
    FieldCheck check(*this);
    // Starts from the current block, so whatever has no control here keeps its value.
    MachinePara para = m_state.MachineParaCopy.Get();
    for (const ParaField& f : kParaFields) {
        QLineEdit& edit = *m_edits[f.id];
        const std::optional<int> value =
            IsUnsignedEdit(f.id) ? check.Unsigned(edit, f.low, f.high) : check.Integer(edit, f.low, f.high);
        // Leaves the dialog open and drops the partly filled local copy; the shared one has not
        // been touched yet.
        if (!value)
            return;
        f.set(para, *value);
    }
    const std::optional<int> margin = check.Integer(*m_edits[ids::kYStartPlotPos], kYStartPlotPosMin, kYStartPlotPosMax);
    if (!margin)
        return;
    // The edit takes digits only, but that still lets 0 or 70000 through, so the range is checked
    // here.
    const std::optional<int> port = check.Integer(*m_port, 1, UINT16_MAX);
    if (!port)
        return;
    // Unlike the integer fields, the pulse counts are checked without limits given here.
    const std::optional<double> pulsesX = check.Number(*m_edits[ids::kPulsesPerMmX]);
    if (!pulsesX)
        return;
    const std::optional<double> pulsesY = check.Number(*m_edits[ids::kPulsesPerMmY]);
    if (!pulsesY)
        return;
    para.xPulsesPerMm = *pulsesX;
    para.yPulsesPerMm = *pulsesY;
    para.headStopPlace = static_cast<uint8_t>(m_headStopPlace->currentIndex());

    // All checks have passed, and from here on nothing returns early, so settings and block are
    // stored together. The shared copy takes the new block even when the machine's state forbids
    // sending it.
    m_settings.AutoStartWork = m_autoStart->isChecked() ? 1 : 0;
    m_settings.YStartPlotPos = *margin;
    m_state.MachineParaCopy.Set(para);
    m_settings.MachineIP = m_address->Address();
    m_settings.MachinePort = *port;
    // When sending is not allowed the dialog closes at once; otherwise SendAndClose closes it
    // later.
    if (rules::AllowsParaWrite(m_state.MachineState))
        SendAndClose(para);
    else
        QDialog::accept();
}

// Success or not, the machine is given its time before the dialog closes.
void CDlgMacPara::SendAndClose(const MachinePara& para)
{
    // A failed write is reported but undoes nothing: the settings and the shared copy keep the new
    // values.
    if (WriteMachinePara(m_link, para) != kLinkOk)
        texts::Warn(this, m_display, texts::Pick(m_display, kSaveFailed));
    // Blocks the controls during the wait, so that a second OK cannot start another write.
    setEnabled(false);
    // Calls the base class on purpose: this class's accept would read the fields and send the
    // block again. With the dialog as context, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(kWriteSettle, this, [this] { QDialog::accept(); });
}

void CDlgMacPara::OnChooseDataDir()
{
    const QString folder = QFileDialog::getExistingDirectory(this, texts::Pick(m_display, kBrowseTitle));
    // A cancelled choice gives an empty string. It has to stop here, as WithSlash would turn it
    // into "/" and the operator would get a warning for cancelling.
    if (!folder.isEmpty())
        TakeChosenFolder(folder);
}

// The job runner deletes the files it finds in the data folder: the program's own folder (and an
// installed copy's own folders) is refused, and a folder that holds files is taken only when the
// operator confirms.
void CDlgMacPara::TakeChosenFolder(const QString& folder)
{
    const QString path = WithSlash(folder);
    // The length counts the closing slash: "/" has 1 character and is refused, "/d" becomes "/d/"
    // with 3 and passes.
    if (m_settings.IsOwnFolder(path.toStdString()) || path.size() < kShortestFolder) {
        texts::Warn(this, m_display, texts::Pick(m_display, kIllegalFolder));
    } else {
        // Hidden and system files count, since they are as much at stake as the others. Subfolders
        // do not: a folder holding nothing else is taken without a question.
        const bool holdsFiles = !QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty();
        if (!holdsFiles || texts::Ask(this, m_display, texts::Pick(m_display, kFolderNotEmpty), texts::kOkButton,
                                      kWarningCaption))
            m_dataDir = path;
    }
    // Reached in every case. After a refusal or a declined question m_dataDir still holds the
    // previous folder, so this writes the old value back. An accepted folder is in the settings
    // from here on, even if the dialog is then cancelled.
    m_settings.DataDir = m_dataDir.toStdString();
    ShowDataDir();
}

} // namespace vantrel
