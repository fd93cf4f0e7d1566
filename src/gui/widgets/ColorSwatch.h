#pragma once

#include <QPushButton>

#include <cstdint>

namespace vantrel {

// A push button painted in the colour it holds. A click opens the colour chooser preset to that
// colour; a confirmed choice becomes the swatch's colour.
class ColorSwatch : public QPushButton {
    Q_OBJECT

public:
    ColorSwatch(int id, int32_t color, QWidget* parent = nullptr);

    // Colours as the display record keeps them: red in the lowest byte.
    int32_t Color() const { return m_color; }
    void SetColor(int32_t color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Choose();

    int32_t m_color;
};

int32_t FromQColor(const QColor& color);

} // namespace vantrel
