#pragma once

#include <QPushButton>

namespace vantrel {

// A large push button drawn with a vertical shade, for dialogs that offer a few big choices.
class ShadeButton : public QPushButton {
    Q_OBJECT

public:
    ShadeButton(int id, const QString& text, QWidget* parent = nullptr);
};

} // namespace vantrel
