#pragma once

#include <QWidget>

#include <vector>

class QLabel;
class QSlider;

namespace vantrel {

class CSetDisp;
class CVantrelView;

// The knife path's slider: it steps through the shown page's knife path stroke by stroke, in the
// order they are cut (a stroke of a thousand points is one step, as one of two is), the view draws
// the tool at the end of the stroke, and the label names the stroke, its tool and, once the
// machine's speeds are known, the moment the stroke ends.
class PathSlider : public QWidget {
    Q_OBJECT

public:
    PathSlider(CVantrelView& view, const CSetDisp& display, QWidget* parent = nullptr);

    // Whether the machine's parameters are known, so that the moments mean something.
    void SetTimesKnown(bool known);
    QSlider& Slider() { return *m_slider; }
    QString LabelText() const;

private:
    void OnPathChanged(size_t points);
    void OnMoved(int value);
    void UpdateLabel();
    // The points the path has reached at the end of the stroke the slider stands on.
    size_t ReachedAt(int value) const;

    CVantrelView& m_view;
    const CSetDisp& m_display;
    QSlider* m_slider = nullptr;
    std::vector<size_t> m_strokeEnds; // points reached at each stroke's end, in cut order
    QLabel* m_label = nullptr;
    bool m_timesKnown = false;
};

} // namespace vantrel
