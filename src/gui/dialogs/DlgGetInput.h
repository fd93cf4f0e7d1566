#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;

namespace vantrel {

// Asks for one number under a prompt given by the caller. OK takes the number only when the
// text is one; closing the window cancels (there is no Cancel button).
class CDlgGetInput : public QDialog {
    Q_OBJECT

public:
    CDlgGetInput(const QString& prompt, double value, QWidget* parent = nullptr);

    double Value() const { return m_value; }
    void accept() override;

    // The number entered, or nothing when the dialog was closed.
    static std::optional<double> Ask(QWidget* parent, const QString& prompt, double value);

private:
    double m_value;
    QLineEdit* m_edit;
};

} // namespace vantrel
