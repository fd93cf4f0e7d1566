#pragma once

#include "record/ProductionRecord.h"
#include "record/KnifeLife.h"
#include "record/Recorder.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace vantrel {

class CSetDisp;

// A table of rows read from a record, as the history and room views show them: read only, one row
// selected at a time, the columns as wide as their contents.
QTableWidget* NewRecordTable(const QStringList& titles, QWidget* parent);

// What became of putting a recorded page back into the queue.
enum class CutAgainResult { Added, FileGone, FileChanged, PageMissing };

// The production record in the window: the recorded starts with filters (date range, file,
// result), the totals per day, export to CSV, "cut again" for a recorded page whose file is still
// at hand, and knife life with "blade changed" and the limit of each tool. At a station of a
// cutting room, the room's record instead, with the station of each start and a filter by station.
//
// It reads the record through a connection of its own, on the user-interface thread (readers
// never wait for the recorder's writes), and the room's off it, the lists following when the room
// has answered; blade changes go through the recorder, in order with the pages it is writing. The
// newest kMaxRows starts are listed; the totals count all.
class HistoryView : public QDialog {
    Q_OBJECT

public:
    struct Hooks {
        Recorder& recorder;
        // The knife limits, and a change of them by the operator (saved by the frame).
        std::function<KnifeLimits()> limits{};
        std::function<void(const KnifeLimits&)> setLimits{};
        // Puts the page of that file (filePath) with that number back into the queue. Only the
        // file as it was recorded is read (its hash), unless asItIsNow.
        std::function<CutAgainResult(const PageRecord&, bool asItIsNow)> cutAgain{};
        // The cutting room's connection: its record is listed, every station's, with a station
        // column and filter (knife life stays this station's own). Empty: no room.
        std::string room{};
    };

    static constexpr int kMaxRows = 10000;

    HistoryView(const CSetDisp& display, Hooks hooks, QWidget* parent = nullptr);

    // Reads the record again with the filters as they are.
    void Refresh();
    // Writes the listed starts as CSV; false (after telling the operator) when it cannot.
    bool ExportCsv(const QString& path);
    void CutAgainSelected();
    void BladeChanged(Tool tool);

    QTableWidget& Pages() { return *m_pages; }
    QTableWidget& Totals() { return *m_totals; }
    QTableWidget& Knives() { return *m_knives; }
    QLineEdit& FileFilter() { return *m_file; }
    QComboBox& ResultFilter() { return *m_result; }
    QComboBox& StationFilter() { return *m_station; }
    // The room's answers taken so far, for whoever waits for one.
    int RoomAnswers() const { return m_roomAnswers; }
    QDateEdit& From() { return *m_from; }
    QDateEdit& To() { return *m_to; }

private:
    QWidget* BuildFilters();
    QWidget* BuildKnives();
    struct RoomRead; // what one read of the room's record brought
    RecordFilter Filter() const;
    void FillPages(const ProductionRecord& record);
    void FillTotals(const ProductionRecord& record);
    void ReadRoom();
    void ShowRoom(RoomRead& read);
    void ShowPages(const std::vector<std::string>& stations);
    void ShowTotals(const std::vector<DayTotals>& days);
    void FillKnives(const ProductionRecord& record);
    // Tools at or past their limit are drawn red.
    void MarkPastLimits();
    void ChooseCsvFile();
    // The result told, and the way on offered: a changed file cut as it is now, a gone one found.
    // The page with the path found when the operator chose one to go on with, else none.
    std::optional<PageRecord> NextTry(const PageRecord& page, CutAgainResult result, bool& asItIsNow);
    void Warn(const QString& text);

    const CSetDisp& m_display;
    Hooks m_hooks;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLineEdit* m_file = nullptr;
    QComboBox* m_result = nullptr;
    QComboBox* m_station = nullptr;
    QTableWidget* m_pages = nullptr;
    QTableWidget* m_totals = nullptr;
    QTableWidget* m_knives = nullptr;
    std::vector<QSpinBox*> m_limits;
    std::array<double, kWearingToolCount> m_metres{}; // each tool's metres since its change, as last read
    QLabel* m_status = nullptr;
    std::vector<PageRecord> m_listed; // the rows of m_pages, in order
    uint64_t m_roomAsked = 0;         // the newest read of the room asked for
    int m_roomAnswers = 0;
};

} // namespace vantrel
