/*
 * Gathers failure texts into one non-modal warning box, built for the first text and refilled
 * while it exists.
 */
#include "app/OperatorNote.h"

#include "ShellIds.h"
#include "ShellTexts.h"

#include <QAbstractButton>

namespace vantrel {

namespace {

// A box that grew past this many failures would hide the newest.
constexpr qsizetype kKeptTexts = 5;

} // namespace

void OperatorNote::Show(const QString& text)
{
    m_texts.append(text);
    // With five texts kept, a sixth drops the oldest.
    while (m_texts.size() > kKeptTexts)
        m_texts.removeFirst();
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::Warning, texts::Pick(m_display, texts::kPromptCaption), QString(),
                                QMessageBox::Ok, &m_parent);
        m_box->setObjectName(ids::IdName(ids::kOperatorNote));
        m_box->setWindowModality(Qt::NonModal);
        // Deletion nulls the QPointer m_box, which is what makes a later Show build a new box.
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->button(QMessageBox::Ok)->setText(texts::Pick(m_display, texts::kOkButton));
        QObject::connect(m_box, &QMessageBox::finished, m_box, [this] { m_texts.clear(); });
    }
    // The whole text is set anew, so dropped entries vanish from an open box too.
    m_box->setText(m_texts.join(QStringLiteral("\n\n")));
    m_box->show();
}

} // namespace vantrel
