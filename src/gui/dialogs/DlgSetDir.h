#pragma once

#include <QDialog>

#include <map>

class QCheckBox;
class QLineEdit;

namespace vantrel {

class CSettings;

// The software settings: how plot files are read, split, prepared, cut and exported. Loaded from
// the settings when it opens, stored on OK only when every field is valid. The pen-number
// analysis lists the pens a plot file selects and changes nothing.
class CDlgSetDir : public QDialog {
    Q_OBJECT

public:
    explicit CDlgSetDir(CSettings& settings, QWidget* parent = nullptr);

    void accept() override;
    // The analysis of one chosen file, shown in a message box.
    void AnalysePens(const QString& path);

private:
    QLineEdit* NewEdit(int id);
    QCheckBox* NewBox(int id, const QString& text);
    void OnPenAnalysis();
    void Load();

    CSettings& m_settings;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QCheckBox*> m_boxes;
};

} // namespace vantrel
