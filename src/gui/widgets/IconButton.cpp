/*
 * Turns the left button's press and release into paired PressChanged signals. m_held joins the
 * two: a press sets it, and whichever of mouse release, disabling or hiding comes first clears it
 * through Release.
 */
#include "widgets/IconButton.h"

#include "ShellIds.h"

#include <QMouseEvent>

namespace vantrel {

namespace {

constexpr int kIconSize = 32;

} // namespace

IconButton::IconButton(int id, const QIcon& icon, QWidget* parent) : QToolButton(parent), m_id(id)
{
    setObjectName(ids::IdName(id));
    setIcon(icon);
    setIconSize(QSize(kIconSize, kIconSize));
    setAutoRaise(false);
}

void IconButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_held) {
        // Set before the signal, so that a slot which disables or hides the button at once still
        // gets its release.
        m_held = true;
        emit PressChanged(m_id, true);
    }
    QToolButton::mousePressEvent(event);
}

void IconButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Release();
    QToolButton::mouseReleaseEvent(event);
}

// A disabled or hidden widget gets no more mouse events: the release is reported now.
void IconButton::changeEvent(QEvent* event)
{
    // EnabledChange also arrives on enabling, which must not end a press.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        Release();
    QToolButton::changeEvent(event);
}

void IconButton::hideEvent(QHideEvent* event)
{
    Release();
    QToolButton::hideEvent(event);
}

void IconButton::Release()
{
    if (!m_held)
        return;
    // Cleared before the signal, so a slot that hides the button cannot cause a second release.
    m_held = false;
    emit PressChanged(m_id, false);
}

} // namespace vantrel
