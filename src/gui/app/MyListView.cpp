#include "app/MyListView.h"

#include "ShellIds.h"
#include "ShellTexts.h"
#include "dialogs/DlgGetInput.h"
#include "doc/VantrelDoc.h"
#include "view/VantrelView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <vector>
#include <array>

namespace vantrel {

namespace {

struct Column {
    texts::Bilingual title;
    int width;
};
// The time column, the view menu's, comes last in number but stands before the file name.
constexpr std::array<Column, 6> kColumns = {{
    {texts::kColumnNumber, 80},
    {texts::kColumnCopies, 220},
    {texts::kColumnSize, 220},
    {texts::kColumnName, 600},
    {texts::kColumnState, 400},
    {texts::kColumnTime, 160},
}};
constexpr int kNumberColumn = 0;
constexpr int kCopiesColumn = 1;
constexpr int kSizeColumn = 2;
constexpr int kNameColumn = 3;
// The state column keeps this much when the window is narrow.
constexpr int kStateMinWidth = 160;
constexpr int kStateColumn = 4;
constexpr int kTimeColumn = 5;

constexpr QRgb kTextColour = qRgb(0, 0, 255);
// Between a mark and its reason.
constexpr texts::Bilingual kMarkSeparator = {"：", ": "};
// A page the check against the table marked as one that cannot be cut, as the plot view outlines it.
constexpr QRgb kNotFittingColour = qRgb(255, 0, 0);

texts::Bilingual OutcomeLabel(PageOutcome outcome)
{
    switch (outcome) {
    case PageOutcome::Working: return texts::kMarkWorking;
    case PageOutcome::Failed: return texts::kMarkFailed;
    case PageOutcome::Cancelled: return texts::kMarkCancelled;
    case PageOutcome::Refused: return texts::kMarkRefused;
    case PageOutcome::Interrupted: return texts::kMarkInterrupted;
    case PageOutcome::None:
    case PageOutcome::Done: break;
    }
    return {"", ""};
}

} // namespace

CMyListView::CMyListView(CVantrelDoc& doc, const CSetDisp& display, CVantrelView& view, PageListHooks hooks,
                         QWidget* parent)
    : QTableWidget(parent), m_doc(doc), m_display(display), m_view(view), m_hooks(std::move(hooks)), m_menu(this)
{
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, QColor(kTextColour));
    setPalette(colours);
    SetUpColumns();
    CreateMenu();
}

// The titles follow the language chosen when the list is set up.
void CMyListView::SetUpColumns()
{
    setColumnCount(static_cast<int>(kColumns.size()));
    QStringList titles;
    for (const Column& column : kColumns)
        titles << texts::Pick(m_display, column.title);
    setHorizontalHeaderLabels(titles);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    for (int i = 0; i < columnCount(); ++i)
        setColumnWidth(i, kColumns[static_cast<size_t>(i)].width);
    horizontalHeader()->moveSection(kTimeColumn, kNameColumn);
    // The state column, last, takes the width the others leave (the file name column when the
    // state is not shown); a long state is cut short on its one line and shown whole as the
    // cell's tooltip.
    horizontalHeader()->setSectionResizeMode(kStateColumn, QHeaderView::Stretch);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
}

// The columns keep their own widths, the file name column as wide as its names up to its own.
// Where that leaves the state too little room (a narrow window, a screen scaled up), the other
// columns give up their spare width, down to what their texts and titles need, and then the file
// name column, down to its title.
void CMyListView::FitColumns()
{
    struct Fit {
        int column;
        int width;  // as wide as it may be
        int needed; // as narrow as it may be
    };
    std::vector<Fit> fits;
    const auto add = [&](int column, int width) {
        resizeColumnToContents(column);
        fits.push_back({column, width, std::min(columnWidth(column), width)});
    };
    for (const int column : {kNumberColumn, kCopiesColumn, kSizeColumn, kTimeColumn})
        if (!isColumnHidden(column))
            add(column, kColumns[static_cast<size_t>(column)].width);
    const bool stretch = isColumnHidden(kStateColumn);
    horizontalHeader()->setSectionResizeMode(kNameColumn, stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
    if (!stretch) {
        resizeColumnToContents(kNameColumn);
        const int names = std::min(columnWidth(kNameColumn), kColumns[kNameColumn].width);
        fits.push_back({kNameColumn, names, std::min(names, horizontalHeader()->sectionSizeHint(kNameColumn))});
    }
    // Until it is shown the list has no width of its own to fit: its resize fits it then.
    int excess = isVisible() ? -viewport()->width() + (stretch ? 0 : kStateMinWidth) : INT_MIN / 2;
    for (const Fit& fit : fits)
        excess += fit.width;
    for (const Fit& fit : fits) {
        const int given = std::clamp(excess, 0, fit.width - fit.needed);
        excess -= given;
        setColumnWidth(fit.column, fit.width - given);
    }
}

void CMyListView::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    FitColumns();
}

void CMyListView::CreateMenu()
{
    m_menu.setObjectName(ids::IdName(ids::kPageListMenu));
    m_menu.setTitle(QStringLiteral("RMENU_LIST"));
    const auto add = [this](int id, const QString& text, void (CMyListView::*handler)()) {
        QAction* action = m_menu.addAction(text);
        action->setObjectName(ids::IdName(id));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add(ids::kChangeCopies, tr("修改份数"), &CMyListView::OnChangeCopies);
    add(ids::kDeletePage, tr("删除"), &CMyListView::OnDeletePage);
    add(ids::kClearList, tr("清空"), &CMyListView::OnClearList);
    add(ids::kMoveToFront, tr("移至最前"), &CMyListView::OnMoveToFront);
    m_resume = add(ids::kResumeStopped, QString(), &CMyListView::OnResume);
    m_cutFromStart = add(ids::kCutFromStart, tr("从头开始"), &CMyListView::OnCutFromStart);
    OfferStopped();
}

// The two choices of a page that stopped part way show for such a page alone, and act while a
// start may be made.
void CMyListView::OfferStopped()
{
    const int selected = SelectedIndex();
    const std::vector<COnePage>& pages = m_doc.Pages();
    const COnePage* page =
        selected >= 0 && static_cast<size_t>(selected) < pages.size() ? &pages[static_cast<size_t>(selected)] : nullptr;
    const bool stopped = page != nullptr && page->m_queue.stop.has_value() && m_hooks.resume;
    const bool startable = stopped && m_hooks.canStart && m_hooks.canStart();
    m_resume->setText(tr("从 %1% 处续切").arg(stopped ? page->m_queue.stop->Percent() : 0));
    for (QAction* action : {m_resume, m_cutFromStart}) {
        action->setVisible(stopped);
        action->setEnabled(startable);
    }
}

// The state column follows the view setting at every refresh.
void CMyListView::Refresh()
{
    setColumnHidden(kStateColumn, m_display.ShowPageState == 0);
    setColumnHidden(kTimeColumn, m_display.ShowEstimate == 0);
    clearContents();
    setRowCount(static_cast<int>(m_doc.Pages().size()));
    for (int row = 0; row < rowCount(); ++row)
        SetRow(row);
    FitColumns();
    emit Refreshed();
}

void CMyListView::SetPageTime(PageTimeText pageTime)
{
    m_pageTime = std::move(pageTime);
}

// Sizes are whole millimetres of the page's box, truncated toward zero.
void CMyListView::SetRow(int row)
{
    const COnePage& page = m_doc.Pages()[static_cast<size_t>(row)];
    const int64_t width = (int64_t{page.m_nMaxX} - page.m_nMinX) / kUnitsPerMm;
    const int64_t height = (int64_t{page.m_nMaxY} - page.m_nMinY) / kUnitsPerMm;
    const std::array<QString, kColumns.size()> cells = {
        QString::asprintf("%03d", row + 1),
        QString::number(page.m_nCopies),
        QStringLiteral("%1*%2").arg(width).arg(height),
        QString::fromStdString(page.m_strName) + QString::fromUtf8(texts::kNameSeparator) +
            QString::asprintf(texts::kPageNumber, page.m_nPageNo),
        MarkText(page),
        m_display.ShowEstimate != 0 && m_pageTime ? m_pageTime(page) : QString(),
    };
    const bool fits = page.m_queue.mark.outcome != PageOutcome::Refused;
    for (size_t column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment(Qt::AlignCenter);
        if (column == kStateColumn)
            item->setToolTip(cells[column]);
        if (!fits)
            item->setForeground(QColor(kNotFittingColour));
        setItem(row, static_cast<int>(column), item);
    }
}

QString CMyListView::MarkText(const COnePage& page) const
{
    const PageResult& mark = page.m_queue.mark;
    QString label = texts::Pick(m_display, OutcomeLabel(mark.outcome));
    if (page.m_queue.stop && mark.outcome != PageOutcome::Working)
        label += QStringLiteral(" · ") + texts::Pick(m_display, texts::kStoppedAt).arg(page.m_queue.stop->Percent());
    if (label.isEmpty() || mark.text.empty())
        return label;
    return label + texts::Pick(m_display, kMarkSeparator) + QString::fromStdString(mark.text);
}

int CMyListView::SelectedIndex() const
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    int first = -1;
    for (const QTableWidgetSelectionRange& range : ranges)
        if (first < 0 || range.topRow() < first)
            first = range.topRow();
    return first;
}

// With no selection the plot view shows page 0.
void CMyListView::ShowSelectedPage()
{
    m_view.ShowPage(SelectedIndex());
}

void CMyListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    ShowSelectedPage();
}

void CMyListView::keyReleaseEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat()) {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            ShowSelectedPage();
            setFocus();
        } else if (event->key() == Qt::Key_Delete) {
            OnDeletePage();
        }
    }
    QTableWidget::keyReleaseEvent(event);
}

void CMyListView::contextMenuEvent(QContextMenuEvent* event)
{
    OfferStopped();
    m_menu.popup(event->globalPos());
    event->accept();
}

void CMyListView::OnDeletePage()
{
    const int selected = SelectedIndex();
    if (selected < 0)
        return;
    if (!m_doc.DeletePage(static_cast<size_t>(selected))) {
        texts::Warn(this, m_display, texts::Pick(m_display, texts::kCannotDeleteWorkedPage));
        return;
    }
    if (rowCount() > 0) {
        const int row = std::min(selected, rowCount() - 1);
        selectRow(row);
        m_view.ShowPage(row);
        setFocus();
    }
}

void CMyListView::OnClearList()
{
    if (m_hooks.jobRunning()) {
        texts::Warn(this, m_display, texts::Pick(m_display, texts::kCannotClearWhileWorking));
        return;
    }
    if (!texts::Ask(this, m_display, texts::Pick(m_display, texts::kAskClearList)))
        return;
    m_doc.DeleteAllPages();
    m_view.ShowPage(0);
}

// While a job runs, a page moved to the front goes right behind the page being worked.
void CMyListView::OnMoveToFront()
{
    const int selected = SelectedIndex();
    if (selected > 0)
        m_doc.MoveToFront(static_cast<size_t>(selected));
}

// The count may be changed while a job runs, the head page's included. The list can change
// while the dialog is open (pages cut, dropped, restored), so the page is found again by its
// number afterwards.
void CMyListView::OnChangeCopies()
{
    const int selected = SelectedIndex();
    if (selected < 0)
        return;
    const COnePage& page = m_doc.Pages()[static_cast<size_t>(selected)];
    const uint64_t id = page.m_queue.id;
    const auto copies = CDlgGetInput::Ask(this, texts::Pick(m_display, texts::kInputCopies), page.m_nCopies);
    const std::optional<size_t> index = m_doc.IndexOf(id);
    if (!copies || !index)
        return;
    m_doc.SetCopies(*index, TruncToInt(*copies));
    setFocus();
}

void CMyListView::OnResume()
{
    const int selected = SelectedIndex();
    if (selected >= 0 && m_hooks.resume)
        m_hooks.resume(static_cast<size_t>(selected));
}

void CMyListView::OnCutFromStart()
{
    const int selected = SelectedIndex();
    if (selected >= 0 && m_hooks.cutFromStart)
        m_hooks.cutFromStart(static_cast<size_t>(selected));
}

} // namespace vantrel
