/*
 * Builds message boxes whose button texts are picked from the display settings at each call, and
 * turns seconds into a clock time. The blocking boxes share one helper that returns the pressed
 * button. The box that must not block is created on its own and opened without waiting.
 */
#include "ShellTexts.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QMessageBox>

namespace vantrel::texts {

namespace {

int Show(QWidget* parent, const CSetDisp& display, QMessageBox::Icon icon, const QString& caption, const QString& text,
         QMessageBox::StandardButtons buttons, Bilingual confirm)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    // Used without a null check, so `buttons` must always include Ok; Cancel is optional.
    box.button(QMessageBox::Ok)->setText(Pick(display, confirm));
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
        cancel->setText(Pick(display, kCancelButton));
    return box.exec();
}

} // namespace

QString ClockAfter(double seconds)
{
    const QDateTime now = QDateTime::currentDateTime();
    // NaN, infinite and negative times count as zero; the cap at 1e9 keeps the rounding in range.
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? std::llround(std::min(seconds, 1e9)) : 0;
    const QDateTime end = now.addSecs(whole);
    // At 23:50, 1200 seconds end at 00:10 tomorrow, so the date is shown.
    return end.toString(end.date() == now.date() ? QStringLiteral("HH:mm") : QStringLiteral("MM-dd HH:mm"));
}

void Warn(QWidget* parent, const CSetDisp& display, const QString& text)
{
    Show(parent, display, QMessageBox::Warning, QString(), text, QMessageBox::Ok, kOkButton);
}

void Inform(QWidget* parent, const CSetDisp& display, const QString& text)
{
    Show(parent, display, QMessageBox::Information, QString(), text, QMessageBox::Ok, kOkButton);
}

void Post(QWidget* parent, const CSetDisp& display, const QString& text, bool warning)
{
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, QString(), text,
                                QMessageBox::Ok, parent);
    box->button(QMessageBox::Ok)->setText(Pick(display, kOkButton));
    // Nothing keeps the pointer after the return, so the box deletes itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool Ask(QWidget* parent, const CSetDisp& display, const QString& text, Bilingual confirm, Bilingual caption)
{
    return Show(parent, display, QMessageBox::Warning, Pick(display, caption), text,
                QMessageBox::Ok | QMessageBox::Cancel, confirm) == QMessageBox::Ok;
}

} // namespace vantrel::texts
