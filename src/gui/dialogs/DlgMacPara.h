#pragma once

#include "link/MachinePara.h"

#include <QDialog>

#include <chrono>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel {

class CMyCommu;
class CSetDisp;
class CSettings;
class IpAddressEdit;
class LinkState;

// The machine settings: the PC's copy of the machine's parameter block, and the PC settings
// that go with it (automatic work, the Y margin, the machine's address, the data folder).
//
// Machine values can be edited only once the block has been read. OK stores every value when
// all are valid and sends the block only when the machine is seeking the origin or ready; in
// other states the values wait in the PC copy for a later OK. The data folder chosen here is
// stored at once, whether the dialog ends with OK or Cancel.
class CDlgMacPara : public QDialog {
    Q_OBJECT

public:
    // How long the machine is given after a write before the dialog closes.
    static constexpr std::chrono::milliseconds kWriteSettle{300};

    CDlgMacPara(CMyCommu& link, LinkState& state, CSettings& settings, const CSetDisp& display,
                QWidget* parent = nullptr);

    void accept() override;
    // A folder the operator chose as the data folder: refused, confirmed or taken.
    void TakeChosenFolder(const QString& folder);

private:
    QWidget* CreateBasicGroup();
    QWidget* CreateOtherGroup();
    QWidget* CreateAutoGroup();
    QLineEdit* NewEdit(int id);
    void Load();
    void ShowDataDir();
    void OnChooseDataDir();
    void SendAndClose(const MachinePara& para);

    CMyCommu& m_link;
    LinkState& m_state;
    CSettings& m_settings;
    const CSetDisp& m_display;
    std::map<int, QLineEdit*> m_edits;
    QComboBox* m_headStopPlace = nullptr;
    IpAddressEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QLabel* m_dataDirLink = nullptr;
    QString m_dataDir;
};

} // namespace vantrel
