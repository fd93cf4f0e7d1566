#pragma once

#include <QMenu>
#include <QTableWidget>

#include <functional>

namespace vantrel {

class CSetDisp;
class CVantrelDoc;
class CVantrelView;

// Whether a page is being sent to the machine or carried out. The job runner owns the answer;
// the page list and the close guard only ask.
using JobRunningQuery = std::function<bool()>;

// The page list: the document's pages in queue order, one row each, the head (row 1) being the
// page the machine works next or is working now. A click or an arrow key shows the page in the
// plot view; the context menu changes the copies, deletes a page, clears the list or moves a
// page to the front, refusing what would take the worked page away while a job runs.
//
// The rows are rebuilt from the document on every Refresh; the list keeps no page data.
class CMyListView : public QTableWidget {
    Q_OBJECT

public:
    CMyListView(CVantrelDoc& doc, const CSetDisp& display, CVantrelView& view, JobRunningQuery jobRunning,
                QWidget* parent = nullptr);

    void Refresh();
    // The index of the first selected row, or -1.
    int SelectedIndex() const;

    void OnChangeCopies();
    void OnDeletePage();
    void OnClearList();
    void OnMoveToFront();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SetUpColumns();
    void CreateMenu();
    void SetRow(int row);
    void ShowSelectedPage();

    CVantrelDoc& m_doc;
    const CSetDisp& m_display;
    CVantrelView& m_view;
    JobRunningQuery m_jobRunning;
    QMenu m_menu;
};

} // namespace vantrel
