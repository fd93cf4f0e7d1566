/*
 * Builds the main window's menu bar and tool bar and handles the link, language and parameter
 * guide commands. Commands are actions named after their numeric id, and that name is how the tool
 * bar and the check marks find them again. The menus therefore have to be built before the tool
 * bar, which reuses some of their actions, and both before the check marks are first updated. The
 * link and language handlers write the choice into the settings or the display record, then set
 * the marks from what is stored there.
 */
#include "ShellIds.h"
#include "ShellTexts.h"
#include "app/MainFrame.h"
#include "app/MyListView.h"
#include "dialogs/DlgImportTools.h"
#include "dialogs/DlgSetClr.h"
#include "dialogs/DlgSetDir.h"
#include "settings/Settings.h"
#include "view/VantrelView.h"

#include <QDesktopServices>
#include <QMenuBar>
#include <QToolBar>
#include <QUrl>

namespace vantrel {

namespace {

constexpr const char* kParameterGuideFile = "平板喷切参数说明.pdf";
constexpr int kToolBarIconSize = 32;

// The file name serves twice: in quotes as the menu text, and bare as what LoadTestPlot is given.
struct TestPlot {
    int id;
    const char* fileName;
};
constexpr TestPlot kTestPlots[] = {
    {ids::kTestPlot10, "10x10.plt"}, {ids::kTestPlot20, "20x20.plt"}, {ids::kTestPlot30, "30x30.plt"},
    {ids::kTestPlot40, "40x40.plt"}, {ids::kTestPlot50, "50x50.plt"},
};

// The icons are Qt resources, so "add" becomes ":/icons/add.svg" and no file on disk is looked up.
QIcon ToolIcon(const char* name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromUtf8(name)));
}

} // namespace

// The window is the parent, so it deletes the action and findChild can reach it. An id should be
// made only once: findChild returns a single match, and a second action of the same name could be
// missed by the check marks.
QAction* CMainFrame::NewCommand(int id, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setObjectName(ids::IdName(id));
    return action;
}

// A command's prompt is the status-bar text, a line break, then the tooltip.
void CMainFrame::SetPrompt(QAction* action, const QString& prompt)
{
    // Without a line break indexOf gives -1; left(-1) and mid(0) then both return the whole text,
    // so it serves as status text and tooltip alike.
    const qsizetype lineBreak = prompt.indexOf(QLatin1Char('\n'));
    action->setStatusTip(prompt.left(lineBreak));
    action->setToolTip(prompt.mid(lineBreak + 1));
}

void CMainFrame::CreateMenus()
{
    // The order of these calls is the order of the menus on the bar.
    CreateFileMenu();
    CreateEditMenu();

    QMenu* tests = menuBar()->addMenu(tr("测试文件(&T)"));
    for (const TestPlot& plot : kTestPlots) {
        const QString name = QString::fromUtf8(plot.fileName);
        QAction* action = tests->addAction(QLatin1Char('"') + name + QLatin1Char('"'));
        action->setObjectName(ids::IdName(plot.id));
        // The name is captured by value because the action outlives the loop.
        connect(action, &QAction::triggered, this, [this, name] { LoadTestPlot(name); });
    }

    QMenu* settings = menuBar()->addMenu(tr("设置(&S)"));
    QMenu* link = settings->addMenu(tr("连接方式"));
    link->addAction(NewCommand(ids::kLinkUsb, QStringLiteral("USB"), &CMainFrame::OnLinkUsb));
    link->addAction(NewCommand(ids::kLinkNetwork, tr("网线"), &CMainFrame::OnLinkNetwork));
    settings->addAction(NewCommand(ids::kSoftwareSettings, tr("软件设置\t(&S)"), [this] {
        CDlgSetDir dialog(m_settings, this);
        // What the view menu shows follows the settings the preparation reads.
        if (dialog.exec() == QDialog::Accepted)
            ApplyViewChoices();
    }));
    // The window is repainted however the dialog closed.
    settings->addAction(NewCommand(ids::kDisplaySettings, tr("显示设置\t(&D)"), [this] {
        CDlgSetClr dialog(m_display, m_settings, this);
        dialog.exec();
        m_plotView->Redraw();
    }));
    settings->addAction(NewCommand(ids::kImportTools, tr("导入刀具\t(&I)"), [this] {
        CDlgImportTools dialog(m_settings, this);
        dialog.exec();
    }));
    settings->addAction(NewCommand(ids::kParameterGuide, tr("参数说明\t(&M)"), &CMainFrame::OnParameterGuide));

    // Takes the zoom actions from the plot view, which must exist by now.
    CreateViewMenu();
    CreateWorkMenu();
    QMenu* record = menuBar()->addMenu(tr("记录(&R)"));
    record->addAction(NewCommand(ids::kProductionRecord, tr("生产记录..."), &CMainFrame::OnProductionRecord));
    QAction* room = NewCommand(ids::kRoomView, tr("机房..."), &CMainFrame::OnRoomView);
    // Read once, here: the feed has to be set before the menus are built for the entry to start
    // enabled.
    room->setEnabled(m_feed != nullptr);
    record->addAction(room);

    QMenu* language = menuBar()->addMenu(tr("Language(&L)"));
    language->addAction(NewCommand(ids::kLanguageChinese, QStringLiteral("简体中文"), &CMainFrame::OnLanguageChinese));
    language->addAction(NewCommand(ids::kLanguageEnglish, QStringLiteral("English"), &CMainFrame::OnLanguageEnglish));

    QMenu* help = menuBar()->addMenu(tr("帮助(&H)"));
    QAction* about = NewCommand(ids::kAppAbout, tr("关于 Vantrel(&A)..."), &CMainFrame::OnAbout);
    SetPrompt(about, tr("显示程序信息，版本号和版权\n关于"));
    help->addAction(about);

    // The marks are set afresh at each opening, so a setting changed elsewhere shows correctly.
    // This also looks up the panel button, which CreateToolBar makes.
    for (QMenu* menu : {settings, link, language})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCheckMarks);
    for (const int id : {ids::kLinkUsb, ids::kLinkNetwork, ids::kLanguageChinese, ids::kLanguageEnglish})
        findChild<QAction*>(ids::IdName(id))->setCheckable(true);
}

// Buttons are separated from each other; 1102 and 275 have no prompt.
void CMainFrame::CreateToolBar()
{
    QToolBar* bar = addToolBar(tr("工具栏"));
    bar->setObjectName(ids::IdName(ids::kMainFrame));
    bar->setIconSize(QSize(kToolBarIconSize, kToolBarIconSize));
    bar->setMovable(false);
    const auto add = [bar](QAction* action, const char* icon) {
        // No separator goes before the first button, so eight buttons get seven separators.
        if (!bar->actions().isEmpty())
            bar->addSeparator();
        // The icon belongs to the action itself, so an action taken from a menu carries it there
        // too.
        action->setIcon(ToolIcon(icon));
        bar->addAction(action);
        return action;
    };
    // findChild gives null for a command not yet made, and add uses the pointer unchecked.
    add(findChild<QAction*>(ids::IdName(ids::kAddFile)), "add");
    // The page list deletes its selected page, while it is the active view.
    QAction* remove = add(NewCommand(ids::kDeletePage, QString()), "delete");
    connect(remove, &QAction::triggered, this, [this] {
        if (m_activeView == m_pageList)
            m_pageList->OnDeletePage();
    });
    add(findChild<QAction*>(ids::IdName(ids::kSaveList)), "save");
    SetPrompt(add(NewCommand(ids::kMachineParameters, QString(), &CMainFrame::OnMachineParameters), "machine"),
              tr("设置机器参数\n设置机器参数"));
    add(findChild<QAction*>(ids::IdName(ids::kFitToWindow)), "fit");
    add(NewCommand(ids::kTogglePanel, QString(), &CMainFrame::OnTogglePanel), "panel")->setCheckable(true);
    SetPrompt(add(NewCommand(ids::kHideToTray, QString(), [this] { m_tray.HideToTray(); }), "tray"),
              tr("隐藏窗口\n隐藏窗口"));
    add(findChild<QAction*>(ids::IdName(ids::kAppAbout)), "about");
}

// Qt flips a checkable action when it is clicked, and these are in no exclusive group. Clicking
// USB while it is already chosen would clear its mark; setting every mark from the stored values
// puts it back.
void CMainFrame::UpdateCheckMarks()
{
    const auto check = [this](int id, bool on) { findChild<QAction*>(ids::IdName(id))->setChecked(on); };
    check(ids::kLinkUsb, m_settings.ConnectViaNet == 0);
    // Any value but 0 counts as network, so exactly one of the two is marked, even for a 2.
    check(ids::kLinkNetwork, m_settings.ConnectViaNet != 0);
    check(ids::kLanguageChinese, !m_display.IsEnglish());
    check(ids::kLanguageEnglish, m_display.IsEnglish());
    check(ids::kTogglePanel, m_panelShown);
}

// Neither choice is refused while a job runs.
void CMainFrame::OnLinkUsb()
{
    m_settings.ConnectViaNet = 0;
    m_machine.Choose();
    UpdateCheckMarks();
}

// The next exchange connects afresh, with the address set now.
void CMainFrame::OnLinkNetwork()
{
    m_settings.ConnectViaNet = 1;
    m_machine.Choose();
    UpdateCheckMarks();
}

// The menus change at the next start; the texts the program picks by language change at once.
// A Language value other than 0 and 1 already reads as Chinese: choosing Chinese then only
// writes it as 0.
void CMainFrame::OnLanguageChinese()
{
    // Taken before the assignment, which would hide the change. From 1 the notice appears; from 5,
    // which already reads as Chinese, 0 is stored silently.
    const bool changed = m_display.IsEnglish();
    m_display.Language = kLanguageChinese;
    UpdateCheckMarks();
    if (changed)
        texts::Inform(this, m_display, QString::fromUtf8(texts::kChineseChosen));
}

void CMainFrame::OnLanguageEnglish()
{
    const bool changed = !m_display.IsEnglish();
    m_display.Language = kLanguageEnglish;
    UpdateCheckMarks();
    if (changed)
        texts::Inform(this, m_display, QString::fromUtf8(texts::kEnglishChosen));
}

// What the desktop does with the document is not reported.
void CMainFrame::OnParameterGuide()
{
    // The two parts are joined without a separator, so ShareDir has to end with one.
    const QString path = QString::fromStdString(m_settings.ShareDir) + QString::fromUtf8(kParameterGuideFile);
    // fromLocalFile keeps characters such as # in the path from being read as URL syntax.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace vantrel
