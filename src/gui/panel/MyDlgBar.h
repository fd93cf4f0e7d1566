#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;

namespace vantrel {

class CMyCommu;
class CSetDisp;
class IconButton;
class LinkState;

// The control panel docked at the right of the main window: the machine's state and head
// position, the job buttons, the jog cross, the tool boxes, set start point and return to origin.
//
// It reads the link state (MachineState, ParaLoaded, HeadPos, the parameter copy) on its own
// 300 ms timer, never from the worker threads that write them, and enables every control from
// the machine state alone. Its only state is what the four tool boxes show: what the operator last
// asked for, never read back from the machine.
class CMyDlgBar : public QWidget {
    Q_OBJECT

public:
    CMyDlgBar(CMyCommu& link, const LinkState& state, const CSetDisp& display, QWidget* parent = nullptr);

    // The timer's tick: the two texts and the enabling, from the link state.
    void Refresh();

signals:
    // The job buttons; the main frame handles them.
    void StartRequested();
    void PauseRequested();
    void CancelRequested();
    // The machine took the head's position as its start point.
    void StartPointSet();
    // A line for the status bar: a routine command went through.
    void Note(const QString& text);

private:
    QWidget* CreateStateGroup();
    QWidget* CreateControlGroup();
    QWidget* CreateHeadGroup();
    IconButton* NewButton(int id, const char* icon);
    QCheckBox* NewToolBox(int id, const QString& text, uint8_t onCommand, uint8_t offCommand);
    void OnButtonPress(int id, bool down);
    void OnSetStartPoint();
    void UpdateTexts();
    void UpdateEnabling();

    struct Gated {
        QWidget* control;
        bool (*enabledIn)(uint8_t state);
    };

    CMyCommu& m_link;
    const LinkState& m_state;
    const CSetDisp& m_display;
    QLabel* m_stateText = nullptr;
    QLabel* m_positionText = nullptr;
    std::vector<Gated> m_gated;
    QTimer m_timer;
};

} // namespace vantrel
