/*
 * Shows a cutting room's stations and page counts in two tables that renew themselves while the
 * dialog is visible. Showing the dialog starts a timer, and each tick has Refresh send a numbered
 * read to the background. The answer comes back to Show, which fills the tables from one snapshot,
 * or only the status line when the read failed. The constructor's column titles and the cells
 * written in Show must keep the same order.
 */
#include "history/RoomView.h"

#include "history/BackgroundRead.h"
#include "history/HistoryView.h"
#include "model/Geometry.h"
#include "record/PageRecord.h"
#include "room/RoomDatabase.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr int kInitialWidth = 900;
constexpr int kInitialHeight = 480;
constexpr double kMsPerSecond = 1000.0;

} // namespace

RoomView::RoomView(std::string room, QWidget* parent) : QDialog(parent), m_room(std::move(room))
{
    setObjectName(QStringLiteral("RoomView"));
    setWindowTitle(tr("机房"));
    resize(kInitialWidth, kInitialHeight);
    m_stations = NewRecordTable({tr("工位"), tr("状态"), tr("页"), tr("最后联系"), tr("台面(毫米)"), tr("刀具")}, this);
    m_pages = NewRecordTable({tr("等待"), tr("已认领"), tr("切割中"), tr("完成"), tr("失败"), tr("取消"), tr("中断")}, this);
    for (QTableWidget* table : {m_stations, m_pages})
        table->setSelectionMode(QAbstractItemView::NoSelection);
    // The single row is made once here; Show only replaces its cells.
    m_pages->setRowCount(1);
    m_pages->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_pages->setMaximumHeight(m_pages->horizontalHeader()->sizeHint().height() * 3);
    m_status = new QLabel(this);
    auto* close = new QPushButton(tr("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("各工位"), this));
    layout->addWidget(m_stations, 1);
    layout->addWidget(new QLabel(tr("机房的页"), this));
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &RoomView::Refresh);
}

void RoomView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Read at once, since the timer's first tick comes only after a full kRefreshMs.
    Refresh();
    m_timer.start();
}

void RoomView::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QDialog::hideEvent(event);
}

void RoomView::Refresh()
{
    const uint64_t asked = ++m_asked;
    // The read works on its own copy of the connection string and opens a new connection each
    // time, so it touches no member of the dialog.
    ReadInBackground<Read>(
        this,
        [room = m_room] {
            Read read;
            RoomDatabase db;
            read.status = db.Open(room, RoomAccess::ReadOnly);
            if (read.status.ok())
                read.status = ReadRoomStatus(db, read.room);
            return read;
        },
        [this, asked](Read& read) {
            // If read 5 is asked for while read 4 is still out, answer 4 finds m_asked at 5 and is
            // passed over.
            if (asked == m_asked)
                Show(read);
        });
}

void RoomView::Show(const Read& read)
{
    // Failed reads count too, so whoever waits for an answer also sees an error arrive. The tables
    // then keep their last rows.
    ++m_answers;
    if (!read.status.ok()) {
        m_status->setText(QString::fromStdString(read.status.message));
        return;
    }
    // Indexed by the state's number: a new station state needs its text here, at the same
    // position.
    const QString states[] = {tr("空闲"), tr("已认领"), tr("切割中"), tr("已离开")};
    const QString tools[] = {tr("笔"), tr("半切刀"), tr("全切刀")};
    m_stations->setRowCount(static_cast<int>(read.room.stations.size()));
    for (size_t i = 0; i < read.room.stations.size(); ++i) {
        const StationStatus& station = read.room.stations[i];
        QStringList held;
        // One bit per tool: with the bits of tools 0 and 2 set, the cell lists the first and third
        // names.
        for (size_t tool = 0; tool < kWearingToolCount; ++tool)
            if (station.tools & ToolBit(static_cast<Tool>(tool)))
                held << tools[tool];
        const QString page = station.pageId ? tr("%1 第 %2 页").arg(QString::fromStdString(station.fileName))
                                                  .arg(station.pageIndex)
                                            : QString();
        // Being away outranks the recorded state. A last contact 2500 ms ago reads as 2.5 seconds.
        const QStringList cells = {
            QString::fromStdString(station.name),
            station.away ? tr("失联") : states[static_cast<size_t>(station.state)],
            page,
            tr("%1 秒前").arg(static_cast<double>(station.lastSeenMsAgo) / kMsPerSecond, 0, 'f', 1),
            QStringLiteral("%1 × %2").arg(station.tableWidth / kUnitsPerMm).arg(station.tableHeight / kUnitsPerMm),
            held.join(QStringLiteral(", "))};
        for (int column = 0; column < cells.size(); ++column)
            m_stations->setItem(static_cast<int>(i), column, new QTableWidgetItem(cells[column]));
    }
    // The page state's number is the column, so the titles must follow the order of the states.
    for (size_t state = 0; state < kPageStateCount; ++state)
        m_pages->setItem(0, static_cast<int>(state), new QTableWidgetItem(QString::number(read.room.pages[state])));
    m_status->setText(tr("工位数: %1").arg(read.room.stations.size()));
}

} // namespace vantrel
