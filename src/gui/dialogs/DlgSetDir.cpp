/*
 * Edits the software settings through three tables that pair a widget id with a settings field:
 * whole numbers, compensations and check boxes. The constructor builds the widgets, which register
 * themselves by id in m_edits and m_boxes, then Load fills them from the settings. On OK, accept
 * walks the same tables, gathers the new values in a list and writes them in one final loop. An id
 * in a table must therefore have had its widget created before Load runs. The pen analysis runs
 * beside this and leaves the settings alone.
 */
#include "dialogs/DlgSetDir.h"

#include "ShellIds.h"
#include "dialogs/FieldCheck.h"
#include "dialogs/PenAnalysis.h"
#include "model/Geometry.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

namespace vantrel {

namespace {

using Field = std::atomic<int32_t> CSettings::*;

// One row describes a whole-number setting: the edit's id, the field behind it, the accepted range
// and which reader checks it. A new setting needs a row here and a NewEdit call with the same id
// in the constructor.
struct IntegerField {
    int id;
    Field field;
    int low;
    int high;
    bool isUnsigned;
};

// The unit is a signed edit; the others take digits only.
const IntegerField kIntegerFields[] = {
    {ids::kPltUnit, &CSettings::PLTSCALE, 900, 1100, false},
    {ids::kPageLength, &CSettings::PLTFilePageLen, 0, 3000, true},
    {ids::kFullCutPen, &CSettings::FCPenNumber, 0, 9, true},
    {ids::kHalfCutPen, &CSettings::HCPenNumber, 0, 9, true},
    {ids::kExportScaleX, &CSettings::XPltExportScale, 100, 10000, true},
    {ids::kExportScaleY, &CSettings::YPltExportScale, 100, 10000, true},
};

// The two compensations are kept in plotter units and shown in millimetres.
constexpr double kMmPerUnit = 0.025;
// Upper limit in millimetres as typed. At 0.025 mm per unit, 2.0 mm is 80 units in the stored
// field.
constexpr double kCompensationMax = 2.0;
const std::pair<int, Field> kCompensations[] = {
    {ids::kSharpAngleCompensation, &CSettings::SharpAngleCompensite},
    {ids::kStartEndCompensation, &CSettings::StartEndCompensite},
};

// Check box settings are integers: Load treats any value but 0 as checked, and accept stores 1 or
// 0.
const std::pair<int, Field> kBoxFields[] = {
    {ids::kMoveToLeft, &CSettings::AutoMoveToLeft},       {ids::kMoveToBottom, &CSettings::AutoMoveToBottom},
    {ids::kFindOutline, &CSettings::FindOutline},         {ids::kDeleteAfterOpen, &CSettings::AutoDelPlt},
    {ids::kFirstPageConfirm, &CSettings::FirstPageConfirm}, {ids::kCutUpAtSharpAngle, &CSettings::CutUpAtSA},
};


// The three groups' edits stand in one column: every label column is as wide as the widest.
void AlignLabelColumns(std::initializer_list<QFormLayout*> forms)
{
    // A row added as a single widget, such as a check box, spans both columns and has no label
    // item, so it is passed over and does not widen the label column.
    std::vector<QWidget*> labels;
    for (QFormLayout* form : forms)
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                labels.push_back(item->widget());
    // The widest hint must be known before any width is set, hence the second pass. Hints of 120,
    // 200 and 150 give every label a minimum width of 200.
    int widest = 0;
    for (QWidget* label : labels)
        widest = std::max(widest, label->sizeHint().width());
    for (QWidget* label : labels)
        label->setMinimumWidth(widest);
}

} // namespace

CDlgSetDir::CDlgSetDir(CSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(ids::IdName(ids::kSoftwareDialog));
    setWindowTitle(tr("软件设置"));

    auto* plotting = new QGroupBox(tr("绘图设置"), this);
    auto* plotForm = new QFormLayout(plotting);
    plotForm->addRow(tr("PLT文件单位（公制请填1000，英制请填1016）"), NewEdit(ids::kPltUnit));
    plotForm->addRow(tr("PLT文件分段长度(0~3000mm)(小于100mm不分段)"), NewEdit(ids::kPageLength));
    plotForm->addRow(tr("全刀笔号(0~9)"), NewEdit(ids::kFullCutPen));
    plotForm->addRow(tr("半刀笔号(0~9)"), NewEdit(ids::kHalfCutPen));
    auto* analysis = new QPushButton(tr("plt文件笔号分析"), plotting);
    analysis->setObjectName(ids::IdName(ids::kPenAnalysis));
    // Keeps Enter in one of the edits from opening the file dialog through this button.
    analysis->setAutoDefault(false);
    connect(analysis, &QPushButton::clicked, this, &CDlgSetDir::OnPenAnalysis);
    // The note stands in the label column with the button as its field, so its width also counts
    // when the label columns are aligned.
    plotForm->addRow(new QLabel(tr("(注:半刀，全刀之外的笔号全部识别为笔)"), plotting), analysis);
    plotForm->addRow(NewBox(ids::kMoveToLeft, tr("自动忽略左侧空白(图形平移到左边)")));
    plotForm->addRow(NewBox(ids::kMoveToBottom, tr("自动忽略下边空白(图形平移到下边)")));
    plotForm->addRow(NewBox(ids::kFindOutline, tr("读取绘图文件时自动识别外轮廓")));
    plotForm->addRow(NewBox(ids::kDeleteAfterOpen, tr("手动打开绘图文件后自动删除")));
    plotForm->addRow(NewBox(ids::kFirstPageConfirm, tr("自动工作时第一页也要按面板上的\"确定\"按钮")));

    auto* cutting = new QGroupBox(tr("切割效果"), this);
    auto* cutForm = new QFormLayout(cutting);
    cutForm->addRow(NewBox(ids::kCutUpAtSharpAngle, tr("锐角处抬刀")));
    cutForm->addRow(tr("锐角补偿(0~2.0mm)"), NewEdit(ids::kSharpAngleCompensation));
    cutForm->addRow(tr("起刀、收刀补偿(0~2.0mm)"), NewEdit(ids::kStartEndCompensation));

    auto* other = new QGroupBox(tr("其它"), this);
    auto* otherForm = new QFormLayout(other);
    otherForm->addRow(tr("PLT文件保存X向缩放比例(100~10000 千分数)"), NewEdit(ids::kExportScaleX));
    otherForm->addRow(tr("PLT文件保存Y向缩放比例(100~10000 千分数)"), NewEdit(ids::kExportScaleY));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ids::IdName(ids::kOkButton));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(ids::IdName(ids::kCancelButton));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSetDir::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgSetDir::reject);

    // Alignment looks at the rows present at this moment, so it has to follow the last addRow of
    // the three forms.
    AlignLabelColumns({plotForm, cutForm, otherForm});
    auto* layout = new QVBoxLayout(this);
    // The casts give the braced list a single element type; without them the group boxes and the
    // button box would not deduce to one.
    for (QWidget* part : {static_cast<QWidget*>(plotting), static_cast<QWidget*>(cutting), static_cast<QWidget*>(other),
                          static_cast<QWidget*>(buttons)})
        layout->addWidget(part);
    // Load looks widgets up by id and uses them unchecked, so it can run only after the widgets
    // named in the tables exist.
    Load();
}

QLineEdit* CDlgSetDir::NewEdit(int id)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(ids::IdName(id));
    // The map holds a plain pointer for lookup by id; ownership stays with the Qt parent, which
    // becomes the group box once the edit is added to its form.
    m_edits[id] = edit;
    return edit;
}

QCheckBox* CDlgSetDir::NewBox(int id, const QString& text)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(ids::IdName(id));
    // Registered by id like the edits, so that Load and accept can reach the box from the table.
    m_boxes[id] = box;
    return box;
}

void CDlgSetDir::Load()
{
    // The unit's row is not unsigned, so its edit goes on accepting a sign while the others are
    // limited to digits.
    for (const IntegerField& f : kIntegerFields)
        if (f.isUnsigned)
            MakeUnsigned(*m_edits[f.id]);
    // Stored values are shown as they are, without a range check. One outside its range appears in
    // the edit and is refused on OK until it is corrected.
    for (const IntegerField& f : kIntegerFields)
        m_edits[f.id]->setText(QString::number((m_settings.*f.field).load()));
    // Units become millimetres here: a stored 20 is shown as 0.5.
    for (const auto& [id, field] : kCompensations)
        m_edits[id]->setText(NumberText((m_settings.*field).load() * kMmPerUnit));
    for (const auto& [id, field] : kBoxFields)
        m_boxes[id]->setChecked((m_settings.*field).load() != 0);
}

// Every field is read before anything is stored.
void CDlgSetDir::accept()
{
    FieldCheck check(*this);
    // Holds each checked value with the field it belongs to. A return from one of the checks below
    // drops the list, and the settings stay untouched.
    std::vector<std::pair<Field, int32_t>> values;
    for (const IntegerField& f : kIntegerFields) {
        QLineEdit& edit = *m_edits[f.id];
        // The reader must fit the edit: the unsigned one has its own message for empty text. Both
        // have already told the operator what is wrong when they return nothing.
        const std::optional<int> value = f.isUnsigned ? check.Unsigned(edit, f.low, f.high) : check.Integer(edit, f.low, f.high);
        if (!value)
            return;
        values.emplace_back(f.field, *value);
    }
    for (const auto& [id, field] : kCompensations) {
        const std::optional<double> mm = check.Number(*m_edits[id], 0.0, kCompensationMax);
        if (!mm)
            return;
        // The reverse of the conversion in Load. The field holds whole units, so 0.51 mm, which
        // would be 20.4 units, cannot be kept exactly as typed.
        values.emplace_back(field, TruncToInt(*mm * kUnitsPerMm));
    }
    for (const auto& [id, field] : kBoxFields)
        values.emplace_back(field, m_boxes[id]->isChecked() ? 1 : 0);
    // The one place where this dialog writes settings, reached when every check has passed.
    for (const auto& [field, value] : values)
        m_settings.*field = value;
    QDialog::accept();
}

void CDlgSetDir::OnPenAnalysis()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(tr("HP-GL (*.plt);;所有文件 (*)"));
    dialog.setOption(QFileDialog::ReadOnly, false);
    // Cancel, or an empty selection, ends here; constFirst below needs at least one entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    AnalysePens(dialog.selectedFiles().constFirst());
}

// The analysis speaks the dialog's language: "Find" and the pen selections as the file has them.
void CDlgSetDir::AnalysePens(const QString& path)
{
    // Nothing comes back only when the file could not be opened. A file without pen selections
    // still gives a text, the prefix alone, so the two cases show different messages.
    const std::optional<QString> text = AnalysePenFile(path, tr("找到"));
    QMessageBox::information(this, QString(), text ? *text : tr("文件打开失败!"));
}

} // namespace vantrel
