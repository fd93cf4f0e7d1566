#pragma once

#include <QCoreApplication>

#include <optional>

class QLineEdit;
class QWidget;

namespace vantrel {

// Reading the edits of a dialog on OK. Each reader shows the platform's message for a field that
// fails and puts the focus on it; the caller then stores nothing and keeps the dialog open.
class FieldCheck {
    Q_DECLARE_TR_FUNCTIONS(FieldCheck)

public:
    explicit FieldCheck(QWidget& dialog) : m_dialog(dialog) {}

    // A whole number from low to high: text that is no whole number gets the integer message, a
    // number outside the range the range message.
    std::optional<int> Integer(QLineEdit& edit, int low, int high);
    // The same for an unsigned edit, whose empty text gets the positive integer message.
    std::optional<int> Unsigned(QLineEdit& edit, int low, int high);
    // Any number.
    std::optional<double> Number(QLineEdit& edit);
    // A number from low to high.
    std::optional<double> Number(QLineEdit& edit, double low, double high);

private:
    std::optional<int> InRange(QLineEdit& edit, int low, int high, const QString& notANumber);
    void Refuse(QLineEdit& edit, const QString& message);

    QWidget& m_dialog;
};

// An edit for unsigned numbers takes digits alone: a sign or a letter is refused as it is typed.
void MakeUnsigned(QLineEdit& edit);

// A number as an edit shows it: the shortest text that reads back as the same number.
QString NumberText(double value);

} // namespace vantrel
