/*
 * Shows a modal box for one number, started by Ask, whose result is empty unless the overridden
 * accept let a valid number through.
 */
#include "dialogs/DlgGetInput.h"

#include "ShellIds.h"
#include "dialogs/FieldCheck.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

CDlgGetInput::CDlgGetInput(const QString& prompt, double value, QWidget* parent)
    : QDialog(parent), m_value(value), m_edit(new QLineEdit(NumberText(value), this))
{
    setObjectName(ids::IdName(ids::kInputDialog));
    setWindowTitle(tr("输入"));
    auto* label = new QLabel(prompt, this);
    label->setObjectName(ids::IdName(ids::kInputPrompt));
    m_edit->setObjectName(ids::IdName(ids::kInputValue));
    // The old value is selected so that typing replaces it.
    m_edit->selectAll();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ids::IdName(ids::kOkButton));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgGetInput::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
}

void CDlgGetInput::accept()
{
    // Text that is no number leaves the dialog open and m_value as it was.
    const std::optional<double> value = FieldCheck(*this).Number(*m_edit);
    if (!value)
        return;
    m_value = *value;
    QDialog::accept();
}

std::optional<double> CDlgGetInput::Ask(QWidget* parent, const QString& prompt, double value)
{
    CDlgGetInput dialog(prompt, value, parent);
    // Closing the window rejects the dialog, so the starting value is not mistaken for an answer.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Value();
}

} // namespace vantrel
