#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace vantrel {

class CSetDisp;
class CVantrelView;

// The knife path's slider: it scrubs through the order of the shown page's knife path, the view
// draws the tool where the path has come by then, and the label names the point, the tool and,
// once the machine's speeds are known, the moment of the cut.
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

    CVantrelView& m_view;
    const CSetDisp& m_display;
    QSlider* m_slider = nullptr;
    QLabel* m_label = nullptr;
    bool m_timesKnown = false;
};

} // namespace vantrel
