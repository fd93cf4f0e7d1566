/*
 * Edits an IPv4 address as four number fields in a row, converting to and from one packed 32-bit
 * integer. The fields themselves hold the value; no packed copy is kept.
 */
#include "widgets/IpAddressEdit.h"

#include "ShellIds.h"
#include "settings/Settings.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

namespace vantrel {

namespace {

constexpr int kByteMax = 255;
constexpr int kFieldWidth = 36;

} // namespace

IpAddressEdit::IpAddressEdit(int id, QWidget* parent) : QWidget(parent)
{
    setObjectName(ids::IdName(id));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (size_t k = 0; k < m_fields.size(); ++k) {
        if (k > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        auto* field = new QLineEdit(this);
        // The field owns its validator, which goes when the field does.
        field->setValidator(new QIntValidator(0, kByteMax, field));
        field->setMaxLength(3);
        field->setFixedWidth(kFieldWidth);
        field->setAlignment(Qt::AlignCenter);
        layout->addWidget(field);
        m_fields[k] = field;
    }
    layout->addStretch();
}

void IpAddressEdit::SetAddress(int32_t packed)
{
    const auto bits = static_cast<uint32_t>(packed);
    // Field 0 takes the lowest byte: 0x04030201 fills the fields with 1, 2, 3 and 4.
    for (size_t k = 0; k < m_fields.size(); ++k)
        m_fields[k]->setText(QString::number((bits >> (8 * k)) & 0xFFu));
}

// An empty field counts as 0, as in the platform's address control.
int32_t IpAddressEdit::Address() const
{
    std::array<uint8_t, 4> bytes{};
    // Text that is not a number reads as 0. The cap comes before the narrowing, which would
    // otherwise wrap 300 to 44.
    for (size_t k = 0; k < m_fields.size(); ++k)
        bytes[k] = static_cast<uint8_t>(std::min(m_fields[k]->text().toInt(), kByteMax));
    return PackIPv4(bytes[0], bytes[1], bytes[2], bytes[3]);
}

} // namespace vantrel
