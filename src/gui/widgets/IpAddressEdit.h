#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

class QLineEdit;

namespace vantrel {

// An IPv4 address in four fields of 0 to 255. Its value is the int the settings keep: the first
// field in the lowest byte.
class IpAddressEdit : public QWidget {
    Q_OBJECT

public:
    explicit IpAddressEdit(int id, QWidget* parent = nullptr);

    void SetAddress(int32_t packed);
    int32_t Address() const;
    QLineEdit& Field(int index) { return *m_fields[static_cast<size_t>(index)]; }

private:
    std::array<QLineEdit*, 4> m_fields{};
};

} // namespace vantrel
