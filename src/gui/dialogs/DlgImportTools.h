#pragma once

#include "settings/ImportTools.h"

#include <QDialog>

class QComboBox;
class QTableWidget;

namespace vantrel {

class CSettings;

// The tools DXF layers and SVG colours are drawn with (settings/ImportTools.h): two tables of
// name and tool, each with the tool of everything the table does not name. Loaded from the
// settings when it opens; OK stores the tables only when every row holds a usable layer name or
// a colour #RRGGBB, and otherwise says which row is wrong and keeps the dialog open.
class CDlgImportTools : public QDialog {
    Q_OBJECT

public:
    explicit CDlgImportTools(CSettings& settings, QWidget* parent = nullptr);

    void accept() override;

    QTableWidget* LayerTable() const { return m_layers; }
    QTableWidget* ColorTable() const { return m_colors; }

private:
    QTableWidget* NewTable(const QString& nameHeader);
    QComboBox* NewToolBox(int tool);
    void AddRow(QTableWidget* table, const QString& name, int tool);
    void RestoreDefaults();
    void Fill(const ImportToolMaps& tools);

    CSettings& m_settings;
    QTableWidget* m_layers = nullptr;
    QTableWidget* m_colors = nullptr;
    QComboBox* m_otherLayers = nullptr;
    QComboBox* m_otherColors = nullptr;
};

} // namespace vantrel
