/*
 * Swaps the window for a tray icon and back. Hiding creates the icon, and a double click destroys
 * it and shows the window again. The progress text outlives the icon, so each new icon starts with
 * the latest one.
 */
#include "app/FrameTray.h"

#include "ShellTexts.h"

#include <QWidget>

namespace vantrel {

FrameTray::FrameTray(QWidget& frame, const CSetDisp& display, QIcon icon)
    : m_frame(frame), m_display(display), m_icon(std::move(icon))
{
}

FrameTray::~FrameTray() = default;

void FrameTray::HideToTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_frame.showMinimized();
        return;
    }
    // A repeated hide keeps the existing icon and its connection.
    if (!m_trayIcon) {
        m_trayIcon = std::make_unique<QSystemTrayIcon>(m_icon);
        m_trayIcon->setToolTip(ToolTip());
        // Queued: the handler destroys the icon, which must not happen inside its own signal.
        connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, &FrameTray::OnActivated, Qt::QueuedConnection);
        m_trayIcon->show();
    }
    m_frame.hide();
}

void FrameTray::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::DoubleClick)
        return;
    m_trayIcon.reset();
    m_frame.show();
    m_frame.raise();
    m_frame.activateWindow();
}

void FrameTray::SetProgress(const QString& text)
{
    if (text == m_progress)
        return;
    // Stored even without an icon, for the tip of the next one.
    m_progress = text;
    if (m_trayIcon)
        m_trayIcon->setToolTip(ToolTip());
}

QString FrameTray::ToolTip() const
{
    // The language is read at each build, so a changed setting shows once the tip is next set.
    const QString tip = texts::Pick(m_display, texts::kTrayTip);
    return m_progress.isEmpty() ? tip : tip + QLatin1Char('\n') + m_progress;
}

} // namespace vantrel
