#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <functional>

namespace vantrel::test {

// The modal window the next step opens is saved once it has settled, then answered: a message
// box with `button` (Cancel where it has none, OK), any other dialog closed. For the pictures of
// scripts/screenshot-dialogs.
inline void ShootNextModal(const QString& file, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, file, button] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (window == nullptr)
            return;
        timer->stop();
        timer->deleteLater();
        QTimer::singleShot(300, window, [window, file, button] {
            window->grab().save(file);
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box == nullptr)
                window->reject();
            else if (QAbstractButton* pressed = box->button(button))
                pressed->click();
            else
                box->button(QMessageBox::Ok)->click();
        });
    });
    timer->start(50);
}

} // namespace vantrel::test
