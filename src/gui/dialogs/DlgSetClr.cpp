/*
 * Edits the display record and two options through widgets that hold working copies. The
 * constructor fills swatches, check boxes and size edits from the two stores, and the restore
 * button repaints the swatches from a fixed table. On OK, accept checks both sizes, then copies
 * the widgets back and closes. The colour table and m_swatches are matched by index, so building,
 * restoring and storing must walk them in the same order.
 */
#include "dialogs/DlgSetClr.h"

#include "ShellIds.h"
#include "dialogs/FieldCheck.h"
#include "settings/SetDisp.h"
#include "settings/Settings.h"
#include "widgets/ColorSwatch.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// One row joins a swatch's id, its label and the colour it is restored to with the record field it
// edits. The member pointer lets one loop read and write five differently named fields.
struct Swatch {
    int id;
    int32_t CSetDisp::*color;
    int32_t restored;
    const char* label;
};

// The restored frame colour is pure green, brighter than the settings' own default.
const std::array<Swatch, 5> kSwatches = {{
    {ids::kBackgroundColor, &CSetDisp::BGColor, RgbColor(0, 0, 0), QT_TRANSLATE_NOOP("vantrel::CDlgSetClr", "背景：")},
    {ids::kFrameColor, &CSetDisp::FRColor, RgbColor(0, 255, 0), QT_TRANSLATE_NOOP("vantrel::CDlgSetClr", "边框：")},
    {ids::kPenColor, &CSetDisp::PenColor, RgbColor(0, 0, 255), QT_TRANSLATE_NOOP("vantrel::CDlgSetClr", "笔：")},
    {ids::kFullCutColor, &CSetDisp::FcColor, RgbColor(255, 0, 0), QT_TRANSLATE_NOOP("vantrel::CDlgSetClr", "全刀：")},
    {ids::kHalfCutColor, &CSetDisp::HcColor, RgbColor(255, 255, 0), QT_TRANSLATE_NOOP("vantrel::CDlgSetClr", "半刀：")},
}};

// Limits of the display area in millimetres, the same for both directions: 499 is refused and 500
// is taken.
constexpr int kSizeMin = 500;
constexpr int kSizeMax = 10000;

} // namespace

CDlgSetClr::CDlgSetClr(CSetDisp& display, CSettings& settings, QWidget* parent)
    : QDialog(parent), m_display(display), m_settings(settings)
{
    setObjectName(ids::IdName(ids::kDisplayDialog));
    setWindowTitle(tr("显示设置"));

    auto* colors = new QGroupBox(tr("颜色设置"), this);
    auto* colorForm = new QFormLayout(colors);
    for (size_t k = 0; k < kSwatches.size(); ++k) {
        // Index k is the link back to the table row: the restore and accept use it to find the
        // swatch again.
        m_swatches[k] = new ColorSwatch(kSwatches[k].id, m_display.*kSwatches[k].color, colors);
        colorForm->addRow(tr(kSwatches[k].label), m_swatches[k]);
    }
    auto* restore = new QPushButton(tr("恢复默认"), colors);
    restore->setObjectName(ids::IdName(ids::kRestoreColors));
    // A push button in a QDialog is auto-default unless told otherwise, so Enter could press it.
    // Switched off, Enter cannot reset the colours by accident.
    restore->setAutoDefault(false);
    connect(restore, &QPushButton::clicked, this, &CDlgSetClr::RestoreDefaultColors);
    colorForm->addRow(restore);

    auto* options = new QGroupBox(tr("相关选项"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    m_startAndDirection = new QCheckBox(tr("显示切割起点和方向"), options);
    m_startAndDirection->setObjectName(ids::IdName(ids::kShowStartAndDirection));
    m_startAndDirection->setChecked(m_settings.DisplayStartAndDir != 0);
    m_sequence = new QCheckBox(tr("显示切割顺序"), options);
    m_sequence->setObjectName(ids::IdName(ids::kShowSequence));
    m_sequence->setChecked(m_settings.DisplaySequence != 0);
    optionsLayout->addWidget(m_startAndDirection);
    optionsLayout->addWidget(m_sequence);

    auto* size = new QGroupBox(tr("显示区大小"), this);
    auto* sizeForm = new QFormLayout(size);
    // NewSizeEdit gives the edit the dialog as parent; addRow then moves it into the group box,
    // which owns it from there on.
    m_sizeX = NewSizeEdit(ids::kDisplaySizeX, m_display.DispSizeX);
    m_sizeY = NewSizeEdit(ids::kDisplaySizeY, m_display.DispSizeY);
    sizeForm->addRow(tr("X向(mm):"), m_sizeX);
    sizeForm->addRow(tr("Y向(mm):"), m_sizeY);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ids::IdName(ids::kOkButton));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(ids::IdName(ids::kCancelButton));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSetClr::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgSetClr::reject);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* part : std::initializer_list<QWidget*>{colors, options, size, buttons})
        layout->addWidget(part);
}

QLineEdit* CDlgSetClr::NewSizeEdit(int id, int32_t value)
{
    auto* edit = new QLineEdit(QString::number(value), this);
    edit->setObjectName(ids::IdName(id));
    // This limits what can be typed, not the range: 20 can still be entered and is refused in
    // accept.
    MakeUnsigned(*edit);
    return edit;
}

void CDlgSetClr::RestoreDefaultColors()
{
    for (size_t k = 0; k < kSwatches.size(); ++k)
        m_swatches[k]->SetColor(kSwatches[k].restored);
}

void CDlgSetClr::accept()
{
    // Both sizes are read before the first assignment. With X 600 and Y 400, Y is refused and the
    // return leaves X, the colours and the options as they were stored.
    FieldCheck check(*this);
    const std::optional<int> sizeX = check.Unsigned(*m_sizeX, kSizeMin, kSizeMax);
    if (!sizeX)
        return;
    const std::optional<int> sizeY = check.Unsigned(*m_sizeY, kSizeMin, kSizeMax);
    if (!sizeY)
        return;
    for (size_t k = 0; k < kSwatches.size(); ++k)
        m_display.*kSwatches[k].color = m_swatches[k]->Color();
    m_settings.DisplayStartAndDir = m_startAndDirection->isChecked() ? 1 : 0;
    m_settings.DisplaySequence = m_sequence->isChecked() ? 1 : 0;
    m_display.DispSizeX = *sizeX;
    m_display.DispSizeY = *sizeY;
    // Closing comes last, so a caller that sees the dialog accepted finds the new values already
    // in both stores.
    QDialog::accept();
}

} // namespace vantrel
