#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

namespace vantrel {

class CSetDisp;

// Hides the main window to the notification area and brings it back on a double click. The
// icon exists only while the window is hidden this way. Where the desktop has no notification
// area the window is minimised instead, so that it can never be lost.
class FrameTray : public QObject {
    Q_OBJECT

public:
    FrameTray(QWidget& frame, const CSetDisp& display, QIcon icon);
    ~FrameTray() override;

    void HideToTray();
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    // A line under the icon's tip, such as the progress of the page under way; empty for none.
    void SetProgress(const QString& text);
    QString ToolTip() const;

private:
    QWidget& m_frame;
    const CSetDisp& m_display;
    QIcon m_icon;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    QString m_progress;
};

} // namespace vantrel
