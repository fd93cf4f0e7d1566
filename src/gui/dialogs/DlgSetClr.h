#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;

namespace vantrel {

class CSetDisp;
class CSettings;
class ColorSwatch;

// The display settings: the five drawing colours and the size of the display area (display
// record), and two display options (settings). Swatch choices and the restore of the default
// colours only change the dialog; OK stores everything once every field is valid.
class CDlgSetClr : public QDialog {
    Q_OBJECT

public:
    CDlgSetClr(CSetDisp& display, CSettings& settings, QWidget* parent = nullptr);

    void accept() override;
    void RestoreDefaultColors();

private:
    QLineEdit* NewSizeEdit(int id, int32_t value);

    CSetDisp& m_display;
    CSettings& m_settings;
    std::array<ColorSwatch*, 5> m_swatches{};
    QCheckBox* m_startAndDirection = nullptr;
    QCheckBox* m_sequence = nullptr;
    QLineEdit* m_sizeX = nullptr;
    QLineEdit* m_sizeY = nullptr;
};

} // namespace vantrel
