#include "ShellIds.h"
#include "doc/VantrelDoc.h"
#include "view/VantrelView.h"

#include <QAction>

namespace vantrel {

QAction* CVantrelView::AddCommand(int id, const QString& text, void (CVantrelView::*handler)(),
                                  const QKeySequence& shortcut)
{
    auto* action = new QAction(text, this);
    action->setObjectName(ids::IdName(id));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, handler);
    addAction(action);
    return action;
}

// The menu lists the commands in this order; the shortcuts act while the view has the focus.
// Delete acts on the key's release (keyReleaseEvent), not as a shortcut.
void CVantrelView::CreateCommands()
{
    m_menu.setObjectName(ids::IdName(ids::kPlotViewMenu));
    m_menu.setTitle(tr("视图右键菜单"));
    m_menu.addAction(AddCommand(ids::kOptimiseDirection, tr("优化方向\t(&O)"), &CVantrelView::OnOptimiseDirection,
                                QKeySequence(Qt::Key_O)));
    m_menu.addAction(AddCommand(ids::kReverseSelected, tr("反向\t(&F)"), &CVantrelView::OnReverse, QKeySequence(Qt::Key_F)));
    m_menu.addAction(AddCommand(ids::kConvertToPen, tr("转换成绘图"), &CVantrelView::OnConvertToPen));
    m_menu.addAction(AddCommand(ids::kConvertToFullCut, tr("转换成全刀\t(Ctrl+F)"), &CVantrelView::OnConvertToFullCut,
                                QKeySequence(Qt::CTRL | Qt::Key_F)));
    m_menu.addAction(AddCommand(ids::kConvertToHalfCut, tr("转换成半刀\t(Ctrl+H)"), &CVantrelView::OnConvertToHalfCut,
                                QKeySequence(Qt::CTRL | Qt::Key_H)));
    m_menu.addAction(AddCommand(ids::kDeleteSelected, tr("删除\t(DEL)"), &CVantrelView::OnDeleteSelected));
    m_menu.addAction(AddCommand(ids::kDeletePenCurves, tr("删除所有绘图数据"), &CVantrelView::OnDeletePenCurves));
    m_menu.addAction(AddCommand(ids::kDeleteCutCurves, tr("删除所有切割数据"), &CVantrelView::OnDeleteCutCurves));
    m_menu.addAction(AddCommand(ids::kMoveToCorner, tr("图形平移至左下角"), &CVantrelView::OnMoveToCorner));
    m_menu.addAction(AddCommand(ids::kSmoothCurves, tr("曲线平滑"), &CVantrelView::OnSmooth));
    m_menu.addSeparator();
    auto* cut = new QAction(tr("切割所选"), this);
    cut->setObjectName(ids::IdName(ids::kCutSelected));
    connect(cut, &QAction::triggered, this, &CVantrelView::CutSelectedRequested);
    m_menu.addAction(cut);
    // Splitting at corners is handled, but offered neither in the menu nor by a shortcut.
    AddCommand(ids::kSplitAtCorners, QString(), &CVantrelView::OnSplitAtCorners);
    // The zoom commands, for the window's view menu: their keys act wherever the focus is.
    const struct {
        int id;
        const char* text;
        void (CVantrelView::*handler)();
        QKeySequence key;
    } zooms[] = {
        {ids::kZoomToPage, QT_TR_NOOP("缩放到页面(&G)"), &CVantrelView::ZoomToPage, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {ids::kZoomToSelection, QT_TR_NOOP("缩放到选中(&L)"), &CVantrelView::ZoomToSelection, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {ids::kZoomIn, QT_TR_NOOP("放大(&I)"), &CVantrelView::OnZoomIn, QKeySequence(QKeySequence::ZoomIn)},
        {ids::kZoomOut, QT_TR_NOOP("缩小(&U)"), &CVantrelView::OnZoomOut, QKeySequence(QKeySequence::ZoomOut)},
    };
    for (const auto& zoom : zooms)
        AddCommand(zoom.id, tr(zoom.text), zoom.handler, zoom.key)->setShortcutContext(Qt::WindowShortcut);
}

// A page that changed is drawn again by the document's listener, as after every change of the
// list; the view still redraws when nothing changed.
void CVantrelView::EditCurrentPage(PageEdit edit)
{
    if (CurrentPage() == nullptr || !m_doc.EditPage(static_cast<size_t>(m_nCurPage), edit))
        Redraw();
}

// The only command that redraws only when it changed something.
void CVantrelView::OnOptimiseDirection()
{
    if (CurrentPage() != nullptr)
        m_doc.EditPage(static_cast<size_t>(m_nCurPage), PageEdit::OptimiseDirection);
}

void CVantrelView::OnReverse()
{
    EditCurrentPage(PageEdit::Reverse);
}

void CVantrelView::OnConvertToPen()
{
    EditCurrentPage(PageEdit::ConvertToPen);
}

void CVantrelView::OnConvertToFullCut()
{
    EditCurrentPage(PageEdit::ConvertToFullCut);
}

void CVantrelView::OnConvertToHalfCut()
{
    EditCurrentPage(PageEdit::ConvertToHalfCut);
}

void CVantrelView::OnDeleteSelected()
{
    EditCurrentPage(PageEdit::DeleteSelected);
}

void CVantrelView::OnDeletePenCurves()
{
    EditCurrentPage(PageEdit::DeletePenCurves);
}

void CVantrelView::OnDeleteCutCurves()
{
    EditCurrentPage(PageEdit::DeleteCutCurves);
}

void CVantrelView::OnMoveToCorner()
{
    EditCurrentPage(PageEdit::MoveToCorner);
}

void CVantrelView::OnSmooth()
{
    EditCurrentPage(PageEdit::Smooth);
}

// Works on the head of the list, whatever page is shown.
void CVantrelView::OnSplitAtCorners()
{
    if (!m_doc.EditPage(0, PageEdit::SplitAtCorners))
        Redraw();
}

} // namespace vantrel
