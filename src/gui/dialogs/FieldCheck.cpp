/*
 * Reads numbers from line edits for dialogs that check their input on OK. A reader returns the
 * value, or shows a message, puts the focus back in the field and returns nothing, so the caller
 * only has to stop. Integer and Unsigned share one parser and range check and differ just in the
 * message for unreadable text.
 */
#include "dialogs/FieldCheck.h"

#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpressionValidator>

#include <cmath>

namespace vantrel {

std::optional<int> FieldCheck::Integer(QLineEdit& edit, int low, int high)
{
    return InRange(edit, low, high, tr("请输入一个整数。"));
}

std::optional<int> FieldCheck::Unsigned(QLineEdit& edit, int low, int high)
{
    return InRange(edit, low, high, tr("请输入一个正整数。"));
}

std::optional<int> FieldCheck::InRange(QLineEdit& edit, int low, int high, const QString& notANumber)
{
    bool ok = false;
    // Parsing in 64 bits lets 3000000000 reach the range test and get the range message; the cast
    // below fits because both bounds are ints.
    const qlonglong value = edit.text().trimmed().toLongLong(&ok);
    if (!ok) {
        Refuse(edit, notANumber);
        return std::nullopt;
    }
    if (value < low || value > high) {
        Refuse(edit, tr("请输入一个 %1 至 %2 之间的整数。").arg(low).arg(high));
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<double> FieldCheck::Number(QLineEdit& edit)
{
    bool ok = false;
    const double value = edit.text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        Refuse(edit, tr("请输入一个数字。"));
        return std::nullopt;
    }
    return value;
}

std::optional<double> FieldCheck::Number(QLineEdit& edit, double low, double high)
{
    // A missing value has already been reported, so it passes through without a second message.
    const std::optional<double> value = Number(edit);
    if (value && (*value < low || *value > high)) {
        Refuse(edit, tr("请输入一个 %1 至 %2 之间的数字。").arg(NumberText(low), NumberText(high)));
        return std::nullopt;
    }
    return value;
}

void FieldCheck::Refuse(QLineEdit& edit, const QString& message)
{
    QMessageBox::warning(&m_dialog, m_dialog.windowTitle(), message);
    edit.setFocus();
    edit.selectAll();
}

void MakeUnsigned(QLineEdit& edit)
{
    // The edit is made the validator's parent because setValidator takes no ownership. The pattern
    // also matches empty text, which the parser refuses on OK.
    edit.setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &edit));
}

QString NumberText(double value)
{
    // Gives the fewest digits that read back as the same double, so 2.0 becomes "2" and 0.5 stays
    // "0.5".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace vantrel
