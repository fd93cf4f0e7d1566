/*
 * Sets up a push button once, at construction: its object name comes from the id through
 * ids::IdName, its look from one style sheet.
 */
#include "widgets/ShadeButton.h"

#include "ShellIds.h"

namespace vantrel {

namespace {

constexpr int kMinimumHeight = 48;
// Pressed swaps the two gradient stops of the normal state, so the shade turns over.
constexpr const char* kShade =
    "QPushButton { border: 1px solid #6b7b8c; border-radius: 4px; padding: 6px 18px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #c9d3de); }"
    "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #c9d3de, stop:1 #fdfdfd); }"
    "QPushButton:disabled { color: #8a8a8a; background: #e4e4e4; border-color: #b0b0b0; }";

} // namespace

ShadeButton::ShadeButton(int id, const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setObjectName(ids::IdName(id));
    setMinimumHeight(kMinimumHeight);
    setStyleSheet(QString::fromUtf8(kShade));
}

} // namespace vantrel
