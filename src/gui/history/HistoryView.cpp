/*
 * Shows recorded pages, daily totals and knife wear, and lets the operator export the listed pages
 * or cut one again. Refresh is the centre: a change of filter and a confirmed blade change lead to
 * it, and it refills the tables from the station's own record or, when a room is configured, asks
 * the room's database on a pool thread. The pages shown are kept in m_listed in row order, and
 * both the export and "cut again" work from that list. A room answer arrives later through
 * ShowRoom, and a counter drops answers that a newer request has overtaken. Knife wear always
 * comes from the local record. Limits, cutting again and the recorder are reached through the
 * hooks given at construction.
 */
#include "history/HistoryView.h"

#include "ShellTexts.h"
#include "history/BackgroundRead.h"
#include "record/RecordText.h"
#include "room/RoomDatabase.h"
#include "room/RoomRecord.h"
#include "room/RoomStatus.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The list opens from this many days back up to and including today, so it covers 31 calendar
// days.
constexpr int kDefaultDays = 30;
constexpr int kInitialWidth = 1100;
constexpr int kInitialHeight = 600;
constexpr int kMetresDecimals = 2;
constexpr int kSecondsPerHour = 3600;
// Logical index of the station column, the last of the fourteen. The header shows it second, but
// cells are still written under index 13.
constexpr int kStationColumn = 13;
// A tool at or past its limit, as the reminder counts it.
constexpr QRgb kPastLimitColour = qRgb(200, 0, 0);
constexpr texts::Bilingual kPastLimit = {"已超过提醒上限", "Past its limit"};
// %1 the tool's name.
constexpr texts::Bilingual kAskPenChanged = {"确认已换笔? 换笔后已走的米数从 0 重新计算。",
                                             "Was the pen changed? Its metres count again from 0."};
constexpr texts::Bilingual kAskBladeChanged = {"确认%1已换刀片? 换刀后已走的米数从 0 重新计算。",
                                               "Was the blade of the %1 changed? Its metres count again from 0."};
// "Cut again" when the file is not as it was cut; %1 the file, %2 the page number.
constexpr texts::Bilingual kCutAgainChanged = {"文件自切割以来已更改:\n%1\n按它现在的内容切割?",
                                               "The file changed since it was cut:\n%1\nCut it as it is now?"};
constexpr texts::Bilingual kCutAgainGone = {"文件已不在原处:\n%1\n找到它就可以再切割。",
                                            "The file is no longer where it was:\n%1\nFind it to cut it again."};
// The Chinese text names the page before the file. QString::arg fills the lowest-numbered marker
// first, so the arguments are file, then page, in both languages.
constexpr texts::Bilingual kCutAgainNoPage = {"文件中没有第 %2 页:\n%1", "The file has no page %2:\n%1"};
constexpr texts::Bilingual kCutAsItIsNow = {"按现在的内容切割", "Cut it as it is now"};
constexpr texts::Bilingual kFindFile = {"查找文件...", "Find the file..."};
// The export's proposed name; %1 the day.
constexpr texts::Bilingual kCsvFileName = {"生产记录-%1.csv", "production-record-%1.csv"};

// First moment of the day in local time, as milliseconds since the epoch. startOfDay also copes
// with days on which a clock change skips midnight.
int64_t LocalMidnightMs(const QDate& date)
{
    return date.startOfDay().toMSecsSinceEpoch();
}

QString Metres(double metres)
{
    return QString::number(metres, 'f', kMetresDecimals);
}

QString Seconds(double seconds)
{
    return QString::number(seconds, 'f', 1);
}

// The table takes ownership of each item and deletes the one it replaces. The row must already
// exist, so callers set the row count first.
void SetRow(QTableWidget& table, int row, const QStringList& cells)
{
    for (int column = 0; column < cells.size(); ++column)
        table.setItem(row, column, new QTableWidgetItem(cells[column]));
}

} // namespace

// Makes an empty, read-only table with one column per title, where a click selects a whole row.
// Callers add the rows.
QTableWidget* NewRecordTable(const QStringList& titles, QWidget* parent)
{
    auto* table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    table->setHorizontalHeaderLabels(titles);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

HistoryView::HistoryView(const CSetDisp& display, Hooks hooks, QWidget* parent)
    : QDialog(parent), m_display(display), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("HistoryView"));
    setWindowTitle(tr("生产记录"));
    resize(kInitialWidth, kInitialHeight);
    auto* tabs = new QTabWidget(this);
    // The order of these titles is the order of the cells in ShowPages; a column added here needs
    // its cell there, and kStationColumn must keep pointing at the station.
    m_pages = NewRecordTable({tr("开始"), tr("文件"), tr("页"), tr("结果"), tr("剩余份数"), tr("笔(米)"), tr("半切(米)"),
                        tr("全切(米)"), tr("空走(米)"), tr("用时(秒)"), tr("估计(秒)"), tr("连接"), tr("原因"), tr("工位")},
                       tabs);
    // The station, when there is one, right after the start.
    m_pages->setColumnHidden(kStationColumn, m_hooks.room.empty());
    // Moves the column on screen only. Logical indexes stay as they are, so filling the table
    // needs no change.
    m_pages->horizontalHeader()->moveSection(kStationColumn, 1);
    // The titles follow the cells of ShowTotals: day, pages, one count per outcome, one length per
    // kind of travel, then hours.
    m_totals = NewRecordTable({tr("日期"), tr("页数"), tr("完成"), tr("失败"), tr("取消"), tr("拒绝"), tr("笔(米)"),
                         tr("半切(米)"), tr("全切(米)"), tr("空走(米)"), tr("用时(小时)")},
                        tabs);
    tabs->addTab(m_pages, tr("页面"));
    tabs->addTab(m_totals, tr("每日合计"));
    tabs->addTab(BuildKnives(), tr("刀具寿命"));

    auto* exportCsv = new QPushButton(tr("导出CSV..."), this);
    auto* cutAgain = new QPushButton(tr("重新切割"), this);
    auto* close = new QPushButton(tr("关闭"), this);
    connect(exportCsv, &QPushButton::clicked, this, &HistoryView::ChooseCsvFile);
    connect(cutAgain, &QPushButton::clicked, this, &HistoryView::CutAgainSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    m_status = new QLabel(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(exportCsv);
    buttons->addWidget(cutAgain);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildFilters());
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);
    // Runs last because it reads the filter widgets and writes to the tables, the knife limits and
    // the status label, which must all exist by now.
    Refresh();
}

QWidget* HistoryView::BuildFilters()
{
    auto* row = new QWidget(this);
    const QDate today = QDate::currentDate();
    // The dates are set in the constructors, before dateChanged is connected, so filling them in
    // does not start a refresh while the window is half built.
    m_from = new QDateEdit(today.addDays(-kDefaultDays), row);
    m_to = new QDateEdit(today, row);
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        connect(edit, &QDateEdit::dateChanged, this, &HistoryView::Refresh);
    }
    m_file = new QLineEdit(row);
    m_file->setPlaceholderText(tr("文件名中的文字"));
    // editingFinished comes on Enter or when the edit loses focus, so the record is not read again
    // for each letter typed.
    connect(m_file, &QLineEdit::editingFinished, this, &HistoryView::Refresh);
    m_result = new QComboBox(row);
    // The entries after the first stand in the order of RecordOutcome's values, which Filter
    // relies on. They are added before the connection, since adding the first one changes the
    // current index.
    m_result->addItems({tr("全部"), tr("完成"), tr("失败"), tr("取消"), tr("拒绝")});
    connect(m_result, &QComboBox::currentIndexChanged, this, &HistoryView::Refresh);
    m_station = new QComboBox(row);
    m_station->setObjectName(QStringLiteral("stationFilter"));
    m_station->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_station->addItem(tr("全部"));
    // activated is sent for a choice by the operator, not when code changes the list. ShowRoom
    // refills this box after each read, and with currentIndexChanged that would start another read
    // without end.
    connect(m_station, &QComboBox::activated, this, &HistoryView::Refresh);
    auto* station = new QLabel(tr("工位"), row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("从"), row));
    layout->addWidget(m_from);
    layout->addWidget(new QLabel(tr("到"), row));
    layout->addWidget(m_to);
    layout->addWidget(new QLabel(tr("文件"), row));
    layout->addWidget(m_file, 1);
    layout->addWidget(new QLabel(tr("结果"), row));
    layout->addWidget(m_result);
    layout->addWidget(station);
    layout->addWidget(m_station);
    station->setVisible(!m_hooks.room.empty());
    m_station->setVisible(!m_hooks.room.empty());
    return row;
}

QWidget* HistoryView::BuildKnives()
{
    auto* page = new QWidget(this);
    m_knives = NewRecordTable({tr("刀具"), tr("换刀后已走(米)"), tr("提醒上限(米, 0 = 不提醒)"), tr("上次换刀"), QString()}, page);
    m_knives->setRowCount(static_cast<int>(kWearingToolCount));
    m_knives->setSelectionMode(QAbstractItemView::NoSelection);
    m_knives->horizontalHeader()->setStretchLastSection(false);
    const QString names[] = {tr("笔"), tr("半切刀"), tr("全切刀")};
    // Without a limits hook the limits are all 0, which means no reminder.
    const KnifeLimits limits = m_hooks.limits ? m_hooks.limits() : KnifeLimits{};
    for (size_t tool = 0; tool < kWearingToolCount; ++tool) {
        const int row = static_cast<int>(tool);
        m_knives->setItem(row, 0, new QTableWidgetItem(names[tool]));
        auto* limit = new QSpinBox(m_knives);
        limit->setRange(0, kMaxKnifeLimit);
        // Set before the signal is connected, so showing the stored limit does not write it back.
        limit->setValue(static_cast<int>(limits[tool]));
        connect(limit, &QSpinBox::valueChanged, this, [this] {
            // The hook takes the limits as a whole set, so a change in one box gathers the values
            // of all of them.
            KnifeLimits changed{};
            for (size_t t = 0; t < kWearingToolCount; ++t)
                changed[t] = m_limits[t]->value();
            if (m_hooks.setLimits)
                m_hooks.setLimits(changed);
            // Recolours from the metres last read, without opening the record again.
            MarkPastLimits();
        });
        // Pushed in tool order, so the index into m_limits is the tool's number.
        m_limits.push_back(limit);
        m_knives->setCellWidget(row, 2, limit);
        // A pen has no blade: it is changed whole.
        auto* changed = new QPushButton(tool == static_cast<size_t>(Tool::Pen) ? tr("已换笔") : tr("更换刀片"), m_knives);
        changed->setObjectName(QStringLiteral("bladeChanged%1").arg(row));
        // The tool is captured by value, because the loop variable is gone by the time the button
        // is pressed.
        connect(changed, &QPushButton::clicked, this, [this, tool] { BladeChanged(static_cast<Tool>(tool)); });
        m_knives->setCellWidget(row, 4, changed);
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_knives);
    return page;
}

// Turns the filter widgets into a query filter. The end is midnight after the chosen last day, so
// that day is covered: with 2 March in both edits, the span runs from 0:00 on 2 March to 0:00 on 3
// March.
RecordFilter HistoryView::Filter() const
{
    RecordFilter filter;
    filter.fromMs = LocalMidnightMs(m_from->date());
    filter.toMs = LocalMidnightMs(m_to->date().addDays(1));
    filter.file = m_file->text().toStdString();
    // Entry 0 means all results and leaves the outcome unset. The others are shifted by one: entry
    // 2, failed, becomes outcome 1.
    if (m_result->currentIndex() > 0)
        filter.outcome = static_cast<RecordOutcome>(m_result->currentIndex() - 1);
    return filter;
}

// The knives are this station's own, from its own record, whether or not it is in a room.
void HistoryView::Refresh()
{
    // In a room the lists are filled later by the answer, and the code below then only serves the
    // knives.
    if (!m_hooks.room.empty())
        ReadRoom();
    ProductionRecord record;
    const Result opened = record.Open(m_hooks.recorder.Path(), ProductionRecord::Mode::ReadOnly);
    // Cleared before the open is checked, so a record that cannot be opened shows empty lists
    // beside its message, not the rows of an earlier filter. m_listed is emptied together with its
    // table to keep rows and entries matched.
    if (m_hooks.room.empty()) {
        m_listed.clear();
        m_pages->setRowCount(0);
        m_totals->setRowCount(0);
        if (!opened.ok()) {
            m_status->setText(QString::fromStdString(opened.message));
            return;
        }
        FillPages(record);
        FillTotals(record);
    }
    if (opened.ok())
        FillKnives(record);
}

// Appends to m_listed, which Refresh has emptied just before. The order and row limit are set on
// this copy of the filter alone; FillTotals asks for its own, so the totals are not cut off at
// kMaxRows.
void HistoryView::FillPages(const ProductionRecord& record)
{
    RecordFilter filter = Filter();
    filter.newestFirst = true;
    filter.limit = kMaxRows;
    const Result read = record.Query(filter, [this](const PageRecord& page) {
        m_listed.push_back(page);
        return true;
    });
    // No station names are passed, so the station column, hidden outside a room, stays blank.
    ShowPages({});
    m_status->setText(read.ok() ? tr("%1 页").arg(m_listed.size()) : QString::fromStdString(read.message));
}

// Writes m_listed into the table so that row i is entry i. CutAgainSelected turns the selected row
// back into a record by that rule, so the table must not be reordered on its own.
void HistoryView::ShowPages(const std::vector<std::string>& stations)
{
    const QString results[] = {tr("完成"), tr("失败"), tr("取消"), tr("拒绝")};
    m_pages->setRowCount(static_cast<int>(m_listed.size()));
    for (size_t i = 0; i < m_listed.size(); ++i) {
        const PageRecord& page = m_listed[i];
        // One cell per title, in logical column order. The outcome serves as index into results,
        // so those names must stand in the order of its values. A page without an estimate gets an
        // empty cell.
        SetRow(*m_pages, static_cast<int>(i),
               {QString::fromStdString(LocalTimeText(page.startedMs)), QString::fromStdString(page.file),
                QString::number(page.pageIndex), results[static_cast<size_t>(page.outcome)],
                QString::number(page.copiesLeft), Metres(page.metres[0]), Metres(page.metres[1]),
                Metres(page.metres[2]), Metres(page.metres[3]), Seconds(page.ActualSeconds()),
                page.estimatedSeconds ? Seconds(*page.estimatedSeconds) : QString(), QString::fromStdString(page.link),
                QString::fromStdString(page.text),
                i < stations.size() ? QString::fromStdString(stations[i]) : QString()});
    }
}

// Carries a room's answer from the pool thread to the user interface. stations runs parallel to
// pages: entry i names the station that worked page i.
struct HistoryView::RoomRead {
    Result status;
    std::vector<PageRecord> pages;
    std::vector<std::string> stations; // of each page
    std::vector<DayTotals> days;
    std::vector<std::string> names;    // every station of the room
};

// The filters as they stand when the read is asked for; the lists follow its answer, unless a
// newer read was asked for meanwhile.
void HistoryView::ReadRoom()
{
    // The widgets are read here, on the user-interface thread, because Qt widgets may not be
    // touched from the pool thread. The first entry of the box, all stations, gives an empty name.
    RoomRecordFilter filter{.record = Filter(),
                            .station = m_station->currentIndex() > 0 ? m_station->currentText().toStdString()
                                                                     : std::string()};
    // Numbers the request. If request 1 is still running when request 2 is asked for, the counter
    // stands at 2 and the answer to 1 is dropped when it arrives.
    const uint64_t asked = ++m_roomAsked;
    m_status->setText(tr("正在读取机房的记录..."));
    ReadInBackground<RoomRead>(
        this,
        [room = m_hooks.room, filter]() mutable {
            // This part runs on the pool thread and uses copies of the room and the filter, never
            // the window, which may close meanwhile. The database is opened and closed within the
            // read.
            RoomRead read;
            RoomDatabase db;
            RoomStatus status;
            read.status = db.Open(room, RoomAccess::ReadOnly);
            // Each step runs only if the one before it succeeded, so the status keeps the first
            // failure and its message. What was read up to then is still handed over.
            if (read.status.ok())
                read.status = RoomTotalsByDay(db, filter, read.days);
            if (read.status.ok())
                read.status = ReadRoomStatus(db, status);
            for (const StationStatus& station : status.stations)
                read.names.push_back(station.name);
            // Set after the totals have been read, so that the row limit applies to the page list
            // and not to the daily sums.
            filter.record.newestFirst = true;
            filter.record.limit = kMaxRows;
            if (read.status.ok())
                read.status = QueryRoomRecord(db, filter, [&](const RoomRow& row) {
                    read.pages.push_back(row.page);
                    read.stations.push_back(row.station);
                    return true;
                });
            return read;
        },
        [this, asked](RoomRead& read) {
            // Using this is allowed here: ReadInBackground calls the function on the
            // user-interface thread, and only while the window still exists.
            if (asked == m_roomAsked)
                ShowRoom(read);
        });
}

void HistoryView::ShowRoom(RoomRead& read)
{
    ++m_roomAnswers;
    // Refilling the box loses the choice, so its text is kept and looked up again afterwards.
    const QString chosen = m_station->currentIndex() > 0 ? m_station->currentText() : QString();
    m_station->clear();
    m_station->addItem(tr("全部"));
    for (const std::string& name : read.names)
        m_station->addItem(QString::fromStdString(name));
    // findText gives -1 for a station that is no longer listed or for an empty choice; max turns
    // that into entry 0, all stations.
    m_station->setCurrentIndex(std::max(0, m_station->findText(chosen)));
    // Must come before ShowPages, which draws from m_listed. The station names are passed
    // separately, in the same order.
    m_listed = std::move(read.pages);
    ShowPages(read.stations);
    ShowTotals(read.days);
    m_status->setText(read.status.ok() ? tr("%1 页").arg(m_listed.size())
                                       : QString::fromStdString(read.status.message));
}

// When the totals cannot be read, the table stays empty, as Refresh left it.
void HistoryView::FillTotals(const ProductionRecord& record)
{
    std::vector<DayTotals> days;
    if (record.Totals(Filter(), days).ok())
        ShowTotals(days);
}

void HistoryView::ShowTotals(const std::vector<DayTotals>& days)
{
    m_totals->setRowCount(static_cast<int>(days.size()));
    for (size_t i = 0; i < days.size(); ++i) {
        const DayTotals& day = days[i];
        QStringList cells = {QString::fromStdString(day.day), QString::number(day.pages)};
        for (const int64_t count : day.byOutcome)
            cells << QString::number(count);
        for (const double metres : day.metres)
            cells << Metres(metres);
        // Seconds are shown as hours: 7200 becomes 2.00.
        cells << QString::number(day.seconds / kSecondsPerHour, 'f', kMetresDecimals);
        SetRow(*m_totals, static_cast<int>(i), cells);
    }
}

// Updates the two columns that come from the record; names, limits and buttons were placed once by
// BuildKnives. If the wear cannot be read, the figures shown before remain.
void HistoryView::FillKnives(const ProductionRecord& record)
{
    std::array<KnifeWear, kWearingToolCount> knives;
    if (!record.Wear(knives).ok())
        return;
    for (size_t tool = 0; tool < kWearingToolCount; ++tool) {
        const int row = static_cast<int>(tool);
        m_knives->setItem(row, 1, new QTableWidgetItem(Metres(knives[tool].metres)));
        // A change time of 0 stands for a blade that was never changed.
        m_knives->setItem(row, 3, new QTableWidgetItem(knives[tool].changedMs == 0
                                                           ? tr("从未")
                                                           : QString::fromStdString(LocalTimeText(knives[tool].changedMs))));
        // Keeps the unrounded metres, so that a changed limit can be compared without reading the
        // record again.
        m_metres[tool] = knives[tool].metres;
    }
    MarkPastLimits();
}

void HistoryView::MarkPastLimits()
{
    for (size_t tool = 0; tool < kWearingToolCount; ++tool) {
        const int limit = m_limits[tool]->value();
        // A limit of 0 switches the mark off. With a limit of 500, a tool is marked at 500 metres
        // but not at 499.99, in step with the reminder.
        const bool past = limit > 0 && m_metres[tool] >= limit;
        // Columns 2 and 4 hold a spin box and a button instead of items. Columns 1 and 3 have no
        // item until the wear has been read once, hence the test.
        for (const int column : {0, 1, 3}) {
            if (QTableWidgetItem* item = m_knives->item(static_cast<int>(tool), column)) {
                // A default brush hands the colour back to the table's own style, which removes
                // the mark when the limit is raised or the metres start again.
                item->setForeground(past ? QBrush(QColor(kPastLimitColour)) : QBrush());
                item->setToolTip(past ? texts::Pick(m_display, kPastLimit) : QString());
            }
        }
    }
}

// Writes the pages as listed, with their filter, order and row limit, and asks no database again.
// Returns false after a warning that names the file and the system's reason.
bool HistoryView::ExportCsv(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Warn(texts::Pick(m_display, texts::kCsvExportFailed).arg(path + QStringLiteral(": ") + file.errorString()));
        return false;
    }
    // One choice of language for header and lines, so that the file is not mixed.
    const bool english = m_display.IsEnglish();
    std::string text = CsvHeader(english);
    for (const PageRecord& page : m_listed)
        text += CsvLine(page, english);
    // QFile buffers what it is given, so a full disk may show up only when the buffer is flushed;
    // both the count and the flush are checked.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.flush()) {
        Warn(texts::Pick(m_display, texts::kCsvExportFailed).arg(path + QStringLiteral(": ") + file.errorString()));
        return false;
    }
    return true;
}

// The dialog proposes a file of the day in the home folder and adds ".csv" to a name without it,
// before it asks whether to replace a file of that name.
void HistoryView::ChooseCsvFile()
{
    const QString name = texts::Pick(m_display, kCsvFileName).arg(QDate::currentDate().toString(Qt::ISODate));
    QFileDialog dialog(this, tr("导出CSV"), QDir::home().filePath(name), QStringLiteral("CSV (*.csv)"));
    dialog.setObjectName(QStringLiteral("csvFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ExportCsv(dialog.selectedFiles().constFirst());
}

// Tries to put the selected page back to be cut, asking the operator between attempts. A file that
// was moved and also edited takes three: gone, then found but changed, then added as it is now.
void HistoryView::CutAgainSelected()
{
    const int row = m_pages->currentRow();
    // The current row is -1 when nothing is selected. The upper bound protects the index into
    // m_listed.
    if (row < 0 || row >= static_cast<int>(m_listed.size()) || !m_hooks.cutAgain)
        return;
    // A copy, because a room answer can replace m_listed while the file dialog is open, and
    // because NextTry may give the page another path.
    std::optional<PageRecord> page = m_listed[static_cast<size_t>(row)];
    bool asItIsNow = false;
    while (page) {
        const CutAgainResult result = m_hooks.cutAgain(*page, asItIsNow);
        if (result == CutAgainResult::Added)
            return;
        page = NextTry(*page, result, asItIsNow);
    }
}

// Decides how to go on after a failed attempt: it returns the page to try next, or nothing to give
// up. asItIsNow is also an output and stays set for later attempts once the operator has agreed.
std::optional<PageRecord> HistoryView::NextTry(const PageRecord& page, CutAgainResult result, bool& asItIsNow)
{
    const QString file = QString::fromStdString(page.filePath.empty() ? page.file : page.filePath);
    switch (result) {
    case CutAgainResult::FileChanged:
        // If the operator has already agreed and the file is still reported as changed, it gives
        // up; asking again could go on for ever.
        if (asItIsNow || !texts::Ask(this, m_display, texts::Pick(m_display, kCutAgainChanged).arg(file), kCutAsItIsNow))
            return std::nullopt;
        asItIsNow = true;
        return page;
    case CutAgainResult::FileGone: {
        if (!texts::Ask(this, m_display, texts::Pick(m_display, kCutAgainGone).arg(file), kFindFile))
            return std::nullopt;
        // Opens in the folder where the file used to be. Cancel gives an empty name and ends the
        // attempts.
        const QString found = QFileDialog::getOpenFileName(this, QString(), QFileInfo(file).path());
        if (found.isEmpty())
            return std::nullopt;
        // Only the path differs from the recorded page, so the next attempt still asks for the
        // same page number.
        PageRecord located = page;
        // The path is stored as the bytes the file system uses for names, not as display text.
        located.filePath = QFile::encodeName(found).toStdString();
        return located;
    }
    case CutAgainResult::PageMissing:
        Warn(texts::Pick(m_display, kCutAgainNoPage).arg(file).arg(page.pageIndex));
        return std::nullopt;
    // CutAgainSelected returns before it gets here with this value; the case keeps the switch
    // complete.
    case CutAgainResult::Added:
        break;
    }
    return std::nullopt;
}

// The metres travelled start again from 0 only once the operator confirmed the change.
void HistoryView::BladeChanged(Tool tool)
{
    // The pen has a question of its own without a marker; for the two knives the tool's name is
    // filled in.
    const QString question = tool == Tool::Pen ? texts::Pick(m_display, kAskPenChanged)
                                               : texts::Pick(m_display, kAskBladeChanged)
                                                     .arg(texts::Pick(m_display, texts::kWearingToolNames[static_cast<size_t>(tool)]));
    if (!texts::Ask(this, m_display, question))
        return;
    m_hooks.recorder.BladeChanged(tool, QDateTime::currentMSecsSinceEpoch());
    // Refresh opens the record anew from its path, so the change is flushed first; otherwise the
    // old metres could appear again.
    m_hooks.recorder.Flush();
    Refresh();
}

void HistoryView::Warn(const QString& text)
{
    texts::Warn(this, m_display, text);
}

} // namespace vantrel
