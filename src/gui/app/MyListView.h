#pragma once

#include <QMenu>
#include <QTableWidget>

#include <functional>
#include <optional>

namespace vantrel {

class COnePage;
class CSetDisp;
class CVantrelDoc;
class CVantrelView;

// What the page list asks the job runner, which owns the answer.
struct PageListHooks {
    std::function<bool()> jobRunning; // a page is being sent or carried out
    // A page that stopped part way: whether a start may be made now, and the operator's resume of
    // the page at this row, or its cut from the start, each made with the page first in the list.
    std::function<bool()> canStart = {};
    std::function<void(size_t row)> resume = {};
    std::function<void(size_t row)> cutFromStart = {};
};
// The text of a page's time for the time column; empty when it is not known.
using PageTimeText = std::function<QString(const COnePage&)>;

// The page list: the document's pages in queue order, one row each, the head (row 1) being the
// page the machine works next or is working now. A click or an arrow key shows the page in the
// plot view; the context menu changes the copies, deletes a page, clears the list or moves a
// page to the front, refusing what would take the worked page away while a job runs; for a page
// that stopped part way it also resumes it or cuts it from its start. A last column, shown unless
// the view setting ShowPageState is 0, tells what became of a page's last start (being worked,
// failed, cancelled, interrupted, too large for the table) with the reason and, for a page that
// stopped part way, how far it had come.
//
// The rows are rebuilt from the document on every Refresh; the list keeps no page data. Its
// commands are the document's own operations, whose listener has the rows rebuilt and the queue
// saved; the document refuses to take away the page being worked.
class CMyListView : public QTableWidget {
    Q_OBJECT

public:
    CMyListView(CVantrelDoc& doc, const CSetDisp& display, CVantrelView& view, PageListHooks hooks,
                QWidget* parent = nullptr);

    void Refresh();
    // The time column, shown while the display record asks for the estimate, takes its texts here.
    void SetPageTime(PageTimeText pageTime);
    // The index of the first selected row, or -1.
    int SelectedIndex() const;
    QMenu& ContextMenu() { return m_menu; }

    void OnChangeCopies();
    void OnDeletePage();
    void OnClearList();
    void OnMoveToFront();
    void OnResume();
    void OnCutFromStart();

signals:
    // The rows were built again from the document.
    void Refreshed();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetUpColumns();
    void CreateMenu();
    void SetRow(int row);
    void FitColumns();
    void ShowSelectedPage();
    QString MarkText(const COnePage& page) const;
    void OfferStopped();

    CVantrelDoc& m_doc;
    const CSetDisp& m_display;
    CVantrelView& m_view;
    PageListHooks m_hooks;
    PageTimeText m_pageTime;
    QMenu m_menu;
    QAction* m_resume = nullptr;
    QAction* m_cutFromStart = nullptr;
};

} // namespace vantrel
