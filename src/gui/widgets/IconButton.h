#pragma once

#include <QToolButton>

namespace vantrel {

// A push button that shows an icon and tells its parent when the left mouse button goes down on
// it and when it comes up again. The release is reported wherever the pointer is by then, and
// also when the button is disabled or hidden while held, so that every press has its release.
class IconButton : public QToolButton {
    Q_OBJECT

public:
    IconButton(int id, const QIcon& icon, QWidget* parent = nullptr);

    int Id() const { return m_id; }

signals:
    void PressChanged(int id, bool down);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Release();

    int m_id;
    bool m_held = false;
};

} // namespace vantrel
