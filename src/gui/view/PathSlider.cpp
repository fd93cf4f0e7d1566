/*
 * Turns slider positions into points of the view's knife path. A new path makes OnPathChanged
 * rebuild the list of stroke ends, which sets the slider's range; a move of the slider looks its
 * stroke up there through ReachedAt and hands the point count to the view. Both routes end in
 * UpdateLabel, which reads the path from the view again.
 */
#include "view/PathSlider.h"

#include "ShellIds.h"
#include "ShellTexts.h"
#include "view/VantrelView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>

namespace vantrel {

namespace {

constexpr texts::Bilingual kStrokeOf = {"第 %1 笔，共 %2 笔", "Stroke %1 of %2"};
constexpr texts::Bilingual kMomentOf = {"%1 / %2", "%1 of %2"};
constexpr texts::Bilingual kTravel = {"空程", "travel"};
constexpr texts::Bilingual kPen = {"笔", "pen"};
constexpr texts::Bilingual kHalfCut = {"半刀", "half cut"};
constexpr texts::Bilingual kFullCut = {"全刀", "full cut"};
constexpr texts::Bilingual kNoPath = {"没有刀路", "No knife path"};
constexpr const char* kSeparator = "  ·  ";
constexpr int kLabelWidthChars = 44;

texts::Bilingual ToolName(char tag)
{
    switch (tag) {
    case kTagPen:
        return kPen;
    case kTagHalfCut:
        return kHalfCut;
    case kTagFullCut:
        return kFullCut;
    default:
        return kTravel;
    }
}

} // namespace

PathSlider::PathSlider(CVantrelView& view, const CSetDisp& display, QWidget* parent)
    : QWidget(parent), m_view(view), m_display(display)
{
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(ids::IdName(ids::kKnifePathSlider));
    m_slider->setRange(0, 0);
    m_label = new QLabel(this);
    // Room for a typical text, so that the slider beside it keeps its length while shorter labels
    // change.
    m_label->setMinimumWidth(m_label->fontMetrics().averageCharWidth() * kLabelWidthChars);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_label);
    connect(m_slider, &QSlider::valueChanged, this, &PathSlider::OnMoved);
    connect(&m_view, &CVantrelView::KnifePathChanged, this, &PathSlider::OnPathChanged);
    UpdateLabel();
}

void PathSlider::SetTimesKnown(bool known)
{
    m_timesKnown = known;
    UpdateLabel();
}

// A new path is shown whole: the slider goes to its end. Each stroke ends before the next move.
void PathSlider::OnPathChanged(size_t points)
{
    const std::vector<PlotPoint>& path = m_view.ShownKnifePath().points;
    m_strokeEnds.clear();
    // Counting from 1 keeps the opening move from ending a stroke. With the tags move, cut, cut,
    // move, cut the ends are 3 and 5: the second move closes the first stroke and the path's end
    // closes the last.
    for (size_t i = 1; i <= path.size() && i <= points; ++i)
        if (i == path.size() || path[i].tag == kTagMove)
            m_strokeEnds.push_back(i);
    const int last = static_cast<int>(std::min<size_t>(m_strokeEnds.size(), INT32_MAX));
    // Without the blocker, setRange and setValue could each call OnMoved halfway through the
    // change. The tool point and label are therefore updated by hand below, which also covers a
    // new path with the same number of strokes.
    const QSignalBlocker quiet(m_slider);
    m_slider->setRange(0, last);
    m_slider->setValue(last);
    m_view.SetToolPoint(ReachedAt(last));
    UpdateLabel();
}

// Values count strokes from 1, and 0 means nothing is reached yet. With ends 3 and 5, value 2
// gives 5; larger values stay at the last end.
size_t PathSlider::ReachedAt(int value) const
{
    return value <= 0 || m_strokeEnds.empty() ? 0 : m_strokeEnds[std::min(static_cast<size_t>(value), m_strokeEnds.size()) - 1];
}

void PathSlider::OnMoved(int value)
{
    m_view.SetToolPoint(ReachedAt(value));
    UpdateLabel();
}

QString PathSlider::LabelText() const
{
    return m_label->text();
}

void PathSlider::UpdateLabel()
{
    const KnifePath& path = m_view.ShownKnifePath();
    const size_t points = path.points.size();
    if (points == 0) {
        m_label->setText(texts::Pick(m_display, kNoPath));
        return;
    }
    // At position 0 the label already names stroke 1. The inner max keeps the upper bound from
    // falling below the lower one when the range is empty.
    const int stroke = std::clamp(m_slider->value(), 1, std::max(m_slider->maximum(), 1));
    // Kept between 1 and the path's length, so that reached - 1 is a valid index: the stroke's
    // last point, whose tag names the tool.
    const size_t reached = std::clamp<size_t>(ReachedAt(stroke), 1, points);
    QString text = texts::Pick(m_display, kStrokeOf).arg(stroke).arg(m_strokeEnds.size()) +
                   QString::fromUtf8(kSeparator) + texts::Pick(m_display, ToolName(path.points[reached - 1].tag));
    if (m_timesKnown)
        text += QString::fromUtf8(kSeparator) +
                texts::Pick(m_display, kMomentOf)
                    .arg(texts::Duration(m_display, path.timeline.ReachedAt(reached - 1)),
                         texts::Duration(m_display, path.Seconds()));
    m_label->setText(text);
}

} // namespace vantrel
