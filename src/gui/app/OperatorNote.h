#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStringList>

namespace vantrel {

class CSetDisp;

// Failures told to the operator without waiting for an answer: a box that opens beside the work
// and takes no input from the window away, so that neither the workers that told them nor the end
// of the program wait for it. A failure told while it is open is added to it; it keeps the last
// few, newest last, and starts afresh once the operator has closed it.
class OperatorNote {
public:
    OperatorNote(QWidget& parent, const CSetDisp& display) : m_parent(parent), m_display(display) {}

    void Show(const QString& text);
    // The box while it is open, else null.
    QMessageBox* Box() const { return m_box; }

private:
    QWidget& m_parent;
    const CSetDisp& m_display;
    QPointer<QMessageBox> m_box;
    QStringList m_texts;
};

} // namespace vantrel
