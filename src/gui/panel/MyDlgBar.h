#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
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
// the machine state (the start button also from what the start dialog would offer). Its state is
// what the four tool boxes show (what the operator last asked for, never read back from the
// machine) and the jog step.
//
// Jogging. A jog button, or an arrow key while the panel has the keyboard focus, moves the head
// while it is held, or by one step per press: the machine has no command for a distance, so a
// step is a jog stopped after the time the machine's travel speed takes for it.
class CMyDlgBar : public QWidget {
    Q_OBJECT

public:
    // startOffered: whether the start dialog offers anything in this machine state; without it the
    // start button follows the state alone.
    CMyDlgBar(CMyCommu& link, const LinkState& state, const CSetDisp& display,
              std::function<bool(uint8_t state)> startOffered = {}, QWidget* parent = nullptr);

    // The timer's tick: the two texts and the enabling, from the link state.
    void Refresh();
    // What to do about the machine's state, under it, wrapped to the panel's width; none when empty.
    void SetAdvice(const QString& text);
    // Whether automatic work is armed, under the position.
    void SetAutomaticWork(bool armed);

signals:
    // The job buttons; the main frame handles them.
    void StartRequested();
    void PauseRequested();
    void CancelRequested();
    // The machine took the head's position as its start point.
    void StartPointSet();
    // The head is to go around the shown page's outline.
    void FrameRequested();
    // A line for the status bar: a routine command went through.
    void Note(const QString& text);

private:
    QWidget* CreateStateGroup();
    QWidget* CreateControlGroup();
    QWidget* CreateHeadGroup();
    IconButton* NewButton(int id, const char* icon);
    QCheckBox* NewToolBox(int id, const QString& text, uint8_t onCommand, uint8_t offCommand);
    void OnButtonPress(int id, bool down);
    void StepJog(uint8_t command);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnSetStartPoint();
    void UpdateTexts();
    void UpdateEnabling();

    struct Gated {
        QWidget* control;
        std::function<bool(uint8_t state)> enabledIn;
    };

    CMyCommu& m_link;
    const LinkState& m_state;
    const CSetDisp& m_display;
    std::function<bool(uint8_t state)> m_startOffered;
    QLabel* m_stateText = nullptr;
    QLabel* m_positionText = nullptr;
    QLabel* m_advice = nullptr;
    QLabel* m_automaticWork = nullptr;
    QComboBox* m_jogStep = nullptr;
    bool m_stepping = false; // a step's jog is under way
    int m_heldKey = 0;       // the jog button whose arrow key is held, 0 for none
    std::vector<Gated> m_gated;
    QTimer m_timer;
};

} // namespace vantrel
