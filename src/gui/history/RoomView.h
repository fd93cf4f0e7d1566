#pragma once

#include "room/RoomStatus.h"

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <string>

class QLabel;
class QTableWidget;

namespace vantrel {

// The cutting room at a glance, as vantrel-cli room status shows it: every station with its
// state, the page it holds and its last contact, and the room's pages by state. It reads the room
// through a read-only connection of its own, off the user-interface thread, when it is shown and
// every kRefreshMs while it stays open.
class RoomView : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 2000;

    // `room`: the room's connection, as setting.ini gives it.
    RoomView(std::string room, QWidget* parent = nullptr);

    // Reads the room again; the tables follow once it has answered.
    void Refresh();
    // The answers taken so far, for whoever waits for one.
    int Answers() const { return m_answers; }

    QTableWidget& Stations() { return *m_stations; }
    QTableWidget& Pages() { return *m_pages; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Read {
        Result status;
        RoomStatus room;
    };
    void Show(const Read& read);

    std::string m_room;
    QTableWidget* m_stations = nullptr;
    QTableWidget* m_pages = nullptr;
    QLabel* m_status = nullptr;
    QTimer m_timer;
    uint64_t m_asked = 0; // the newest read asked for; older answers are dropped
    int m_answers = 0;
};

} // namespace vantrel
