// The Edit menu: undo and redo of the document's commands (doc/PageHistory.h), also at the end of
// the page list's and the plot view's context menus, each named after the command it would carry
// out. The document keeps the history and tells the page queue of every step; the frame only names
// the commands, says when one waits for the page being cut, and shows the page a step changed.
#include "ShellIds.h"
#include "ShellTexts.h"
#include "app/MainFrame.h"
#include "app/MyListView.h"
#include "doc/VantrelDoc.h"
#include "view/VantrelView.h"

#include <QMenuBar>
#include <QStatusBar>

#include <array>

namespace vantrel {

namespace {

// The names of the commands, in the order of PageCommandKind and of PageEdit.
constexpr std::array<const char*, 8> kCommandNames = {
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "添加文件"), QT_TRANSLATE_NOOP("vantrel::CMainFrame", "打开页面存档"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "测试文件"), QT_TRANSLATE_NOOP("vantrel::CMainFrame", "重新切割"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "删除页面"), QT_TRANSLATE_NOOP("vantrel::CMainFrame", "清空列表"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "移至最前"), QT_TRANSLATE_NOOP("vantrel::CMainFrame", "修改份数"),
};
constexpr std::array<const char*, 11> kEditNames = {
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "优化方向"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "反向"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "转换成绘图"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "转换成全刀"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "转换成半刀"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "删除曲线"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "删除所有绘图数据"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "删除所有切割数据"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "图形平移至左下角"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "曲线平滑"),
    QT_TRANSLATE_NOOP("vantrel::CMainFrame", "在拐角处分割"),
};
static_assert(kCommandNames.size() == static_cast<size_t>(PageCommandKind::Edit));
static_assert(kEditNames.size() == static_cast<size_t>(PageEdit::SplitAtCorners) + 1);

constexpr texts::Bilingual kPageInWork = {"正在加工的页不能撤销或重做: 等它加工完再试",
                                          "Undo and redo leave the page being cut as it is: try again once it has "
                                          "been cut"};
// A routine note stays on the status bar this long.
constexpr int kNoteMs = 5000;

} // namespace

QString CMainFrame::CommandText(const CommandName& name) const
{
    const char* text = name.kind == PageCommandKind::Edit ? kEditNames[static_cast<size_t>(name.edit)]
                                                          : kCommandNames[static_cast<size_t>(name.kind)];
    return tr(text);
}

// Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo, wherever the focus is in the window.
void CMainFrame::CreateEditMenu()
{
    QMenu* edit = menuBar()->addMenu(tr("编辑(&E)"));
    m_undo = NewCommand(ids::kEditUndo, tr("撤销(&U)"), [this] { ShowStep(m_doc.Undo()); });
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = NewCommand(ids::kEditRedo, tr("重做(&R)"), [this] { ShowStep(m_doc.Redo()); });
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addActions({m_undo, m_redo});
    for (QMenu* menu : {edit, &m_pageList->ContextMenu(), &m_plotView->ContextMenu()}) {
        if (menu != edit) {
            menu->addSeparator();
            menu->addActions({m_undo, m_redo});
        }
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateUndo);
    }
    // Every change of the list, the queue's own ones too, rebuilds the rows.
    connect(m_pageList, &CMyListView::Refreshed, this, &CMainFrame::UpdateUndo);
    UpdateUndo();
}

// A command that names a page the queue has let go of is dropped as the history is asked.
void CMainFrame::UpdateUndo()
{
    const std::optional<CommandName> undo = m_doc.NextUndo();
    const std::optional<CommandName> redo = m_doc.NextRedo();
    m_undo->setEnabled(undo.has_value());
    m_undo->setText(undo ? tr("撤销 %1(&U)").arg(CommandText(*undo)) : tr("撤销(&U)"));
    m_redo->setEnabled(redo.has_value());
    m_redo->setText(redo ? tr("重做 %1(&R)").arg(CommandText(*redo)) : tr("重做(&R)"));
}

// The page a step changed is shown, and its row chosen; the listener has drawn the view already.
void CMainFrame::ShowStep(const PageHistory::Step& step)
{
    if (step.outcome == PageHistory::Outcome::PageInWork) {
        statusBar()->showMessage(texts::Pick(m_display, kPageInWork), kNoteMs);
        return;
    }
    if (step.outcome != PageHistory::Outcome::Done || !step.change.shown)
        return;
    const std::optional<size_t> index = m_doc.IndexOf(*step.change.shown);
    if (!index)
        return;
    const int row = static_cast<int>(*index);
    m_pageList->selectRow(row);
    if (m_plotView->CurrentPageIndex() != row)
        m_plotView->ShowPage(row);
}

} // namespace vantrel
