#pragma once

#include "doc/VantrelDoc.h"
#include "job/KnifePath.h"
#include "job/Placement.h"
#include "view/PlotPainter.h"

#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

namespace vantrel {

class BackgroundPlans;
class CSettings;

// The plot view: shows one page of the list, fitted to the display area, and lets the operator
// zoom at the cursor (wheel), pan (right drag), select curves (click or rectangle, Ctrl or Shift
// to add) and edit the selection through its context menu and shortcuts. The mapping lives in
// the display record, so the document's hit tests use the same numbers. Every edit is the
// document's own operation (CVantrelDoc::EditPage), one command of its history.
//
// Every change draws the whole view into an off-screen image, which the paint event copies in
// one step: the window never shows a half-drawn state.
class CVantrelView : public QWidget {
    Q_OBJECT

public:
    CVantrelView(CVantrelDoc& doc, const CSettings& settings, CSetDisp& display, QWidget* parent = nullptr);

    // Shows the page at index, or page 0 when there is no such page; fits and redraws.
    void ShowPage(int index);
    void FitToWindow();
    void Redraw();
    // Scales by factor and keeps the world point under pt where it was.
    void ZoomAt(QPoint pt, double factor);
    // The shown page, or its selected curves, fill the window; nothing changes without either.
    void ZoomToPage();
    void ZoomToSelection();

    int CurrentPageIndex() const { return m_nCurPage; }
    QMenu& ContextMenu() { return m_menu; }

    // What the view menu adds (the display record's choices) needs the machine: its parameters
    // once read, and its start point (pulses) once known. The frame tells the view when either
    // changes; the view fits and redraws itself when the placement changes.
    void SetMachine(const MachinePara& para, bool paraLoaded, HeadPosition start);
    // Where the machine's head stands (pulses), drawn on the table while the placement is shown;
    // known false while the link is down.
    void SetHead(HeadPosition head, bool known);
    // The view menu's choices changed: fit and redraw.
    void ViewChoicesChanged();
    // Where the knife path's cut plan is made when it is not known yet: without them the view
    // makes it itself, and waits for it.
    void SetPlans(BackgroundPlans* plans);
    // The slider's point of the knife path: the tool is drawn where the path has reached it.
    void SetToolPoint(size_t reached);
    // The page being cut: its path with the start point it was sent from (pulses), and where the
    // head has come along it. Null while no page is cut.
    struct CutProgress {
        const KnifePath* path = nullptr;
        size_t page = 0; // the list's index of the page, drawn over only while it is shown
        HeadPosition start;
        size_t reached = 0;
        Point position; // plotter units of the path
        bool headFollowed = false;

        bool operator==(const CutProgress&) const = default;
    };
    void SetCutProgress(const CutProgress& progress);

    // The knife path of the shown page as the view last drew it (empty when it is not shown).
    const KnifePath& ShownKnifePath() const { return m_knifePath; }
    Placement CurrentPlacement() const;

signals:
    // "Cut selected": the selected curves of the shown page are to be cut as a page of their own.
    void CutSelectedRequested();
    // The shown page's knife path changed: it has this many points now.
    void KnifePathChanged(size_t points);
    // The cursor stands over this point of the table (or of the display area), in mm; left the
    // view when `inside` is false.
    void CursorMoved(bool inside, double xMm, double yMm);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The current page after the index check (page 0 when the index ran past the end), or null
    // when the list is empty.
    const COnePage* CurrentPage();
    void SelectOnRelease(QPoint release, Qt::KeyboardModifiers modifiers);
    void Pan(QPoint to);
    void TellCursor(QPoint pos);
    // The view fits the box (plotter units where the box is drawn) into the window, centred.
    void ZoomToBox(int64_t left, int64_t bottom, int64_t right, int64_t top);
    // The area the view fits and draws its grid in: the table while the placement is shown.
    std::pair<int32_t, int32_t> AreaMm() const;
    // Where each tool's curves of the shown page are drawn and hit.
    ToolMaps PageMaps() const;
    PlotScene MakeScene(const COnePage* page);
    void UpdateKnifePath(const COnePage& page);
    void KeepHeadInSight();
    ViewMap JobMap() const;
    void ForgetKnifePath();
    void TellKnifePath();

    // Commands (VantrelViewCommands.cpp).
    void CreateCommands();
    QAction* AddCommand(int id, const QString& text, void (CVantrelView::*handler)(),
                        const QKeySequence& shortcut = {});
    void OnOptimiseDirection();
    void OnReverse();
    void OnConvertToPen();
    void OnConvertToFullCut();
    void OnConvertToHalfCut();
    void OnDeleteSelected();
    void OnDeletePenCurves();
    void OnDeleteCutCurves();
    void OnMoveToCorner();
    void OnSmooth();
    void OnSplitAtCorners();
    void OnZoomIn();
    void OnZoomOut();
    // The document edits the current page; the view redraws.
    void EditCurrentPage(PageEdit edit);

    CVantrelDoc& m_doc;
    const CSettings& m_settings;
    CSetDisp& m_display;
    PlotPainter m_painter;
    QImage m_image;
    QMenu m_menu;

    MachinePara m_para;
    bool m_paraLoaded = false;
    HeadPosition m_start;
    BackgroundPlans* m_plans = nullptr;
    KnifePath m_knifePath;
    uint64_t m_knifePathDigest = 0;
    bool m_knifePathKnown = false;
    size_t m_toolPoint = 0;
    HeadPosition m_head;
    bool m_headKnown = false;
    CutProgress m_cut;

    int m_nCurPage = 0;
    bool m_bLeftDown = false;
    bool m_bRightDown = false;
    QPoint m_ptLeftDown;
    QPoint m_ptRightDown;
    QPoint m_ptLast;
};

} // namespace vantrel
