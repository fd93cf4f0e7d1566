/*
 * Paints a packed colour over an ordinary push button and lets a click replace it through Qt's
 * colour dialog. The colour is unpacked only to preset the dialog and to paint.
 */
#include "widgets/ColorSwatch.h"

#include "ShellIds.h"
#include "settings/SetDisp.h"
#include "view/PlotPainter.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>

namespace vantrel {

namespace {

constexpr int kSwatchWidth = 60;
constexpr int kSwatchHeight = 22;
constexpr int kInset = 4;

} // namespace

int32_t FromQColor(const QColor& color)
{
    // Alpha is dropped; the three 8-bit channels are kept.
    return RgbColor(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                    static_cast<uint8_t>(color.blue()));
}

ColorSwatch::ColorSwatch(int id, int32_t color, QWidget* parent) : QPushButton(parent), m_color(color)
{
    setObjectName(ids::IdName(id));
    setMinimumSize(kSwatchWidth, kSwatchHeight);
    connect(this, &QPushButton::clicked, this, &ColorSwatch::Choose);
}

void ColorSwatch::SetColor(int32_t color)
{
    m_color = color;
    update();
}

void ColorSwatch::Choose()
{
    // Blocks until the dialog closes; cancelling returns an invalid colour, which leaves m_color
    // unchanged.
    const QColor chosen = QColorDialog::getColor(ToQColor(m_color), this);
    if (chosen.isValid())
        SetColor(FromQColor(chosen));
}

void ColorSwatch::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(ToQColor(m_color));
    // The outline reaches one pixel past the rectangle's width and height, hence the extra 1: at
    // 60 by 22 it covers 52 by 14, leaving 4 pixels all round.
    painter.drawRect(rect().adjusted(kInset, kInset, -kInset - 1, -kInset - 1));
}

} // namespace vantrel
