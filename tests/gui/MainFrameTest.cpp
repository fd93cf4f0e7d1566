// The main window driven through its menus, toolbar and file commands on the offscreen platform.
#include "app/MainFrame.h"
#include "ArchiveWriter.h"
#include "GuiFixtures.h"
#include "ModalWatcher.h"
#include "app/MyListView.h"
#include "app/PltFileName.h"
#include "job/QueueFile.h"

#include <QApplication>
#include <QDockWidget>
#include <QEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <fstream>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Gives a test its own temporary program folder and a shown window working on the document,
// settings and display it inherits from DocumentFixture. Members are destroyed in reverse order,
// so the window goes before the folder it saves into, and both go before the inherited objects.
// Keep frame the last member.
struct FrameFixture : DocumentFixture {
    QTemporaryDir programDir;
    std::unique_ptr<CMainFrame> frame;

    FrameFixture()
    {
        // The paths are set before the window is built, so that whatever it reads or saves, the
        // page queue included, lies in this test's own folder.
        settings.MakePathsIn(programDir.path().toStdString());
        settings.WriteFontFiles();
        QDir(programDir.path()).mkdir(QStringLiteral("TestPlt"));
        // Only two of the five plots in the test menu are copied. testPlotReplacesTheList relies
        // on 30x30.plt being there and on 50x50.plt being absent.
        for (const char* name : {"10x10.plt", "30x30.plt"})
            QFile::copy(QStringLiteral(VANTREL_RESOURCES_DIR "/TestPlt/") + name,
                        programDir.filePath(QStringLiteral("TestPlt/")) + name);
        // The window and the test share doc, settings and display: a test can set a field directly
        // and watch the window follow, or trigger a command and read the field.
        frame = std::make_unique<CMainFrame>(doc, settings, display);
        // Tests ask isVisible() of toolbars and docks, which is true only when the top window is
        // shown as well.
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }

    // Looks an action up by its object name, "id" and the number, so 1120 finds "id1120". The
    // search covers the whole object tree, including actions owned by the plot view such as 1112.
    // It gives null for an unknown number, and callers use the result unchecked.
    QAction* Command(int id) { return frame->findChild<QAction*>(QStringLiteral("id%1").arg(id)); }
    // Writes a file into the program folder and returns its full path. The file is closed when the
    // function returns, so the window reads it complete. A failure ends the run with qFatal, since
    // QVERIFY cannot be used in a function that returns a value.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = programDir.filePath(name);
        QFile file(path);
        // Empty content passes: write() returns 0, which equals the size. The archive test starts
        // its huge file that way.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Names in list order with duplicates kept, so a comparison checks order and count as well as
    // names.
    QStringList PageNames() const
    {
        QStringList names;
        for (const COnePage& page : doc.Pages())
            names << QString::fromStdString(page.m_strName);
        return names;
    }
    // The pages of the queue the window saved, with the number of curves of each.
    QStringList Saved() const
    {
        // Reads the file from disk instead of asking the window, so it proves what a later start
        // would find. Callers poll it with QTRY_COMPARE, as the file may lag behind the command
        // that changed the list.
        std::ifstream in(settings.DataHome + "vantrel.queue", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SavedQueue queue;
        ReadQueue(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), queue);
        QStringList pages;
        for (const COnePage& page : queue.pages)
            pages << QStringLiteral("%1:%2").arg(QString::fromStdString(page.m_strName)).arg(page.m_Curves.size());
        return pages;
    }
    // Uses the same "name:curves" form as Saved(), for example "b.plt:1", so that the two can be
    // compared directly.
    QStringList Listed() const
    {
        QStringList pages;
        for (const COnePage& page : doc.Pages())
            pages << QStringLiteral("%1:%2").arg(QString::fromStdString(page.m_strName)).arg(page.m_Curves.size());
        return pages;
    }
};

// A closed square of 400 plotter units a side, 10 mm at 40 units to the mm. It is read as a single
// curve, which is why the undo test expects "a.plt:1".
const QByteArray kSquarePlt = "IN;SP4;PU0,0;PD400,0,400,400,0,400,0,0;PU;";

// One expected menu entry: the texts from the menu bar down to the item, and the number its object
// name must carry.
struct MenuItem {
    QStringList path;
    int id;
};

// Walks down the menus one text at a time, comparing whole texts, "&" and tab parts included. It
// returns null at the first text not found, and also for an empty path. If two entries of one menu
// have the same text, the later one is taken.
QAction* FindItem(QMenuBar& bar, const QStringList& path)
{
    QList<QAction*> actions = bar.actions();
    QAction* found = nullptr;
    for (const QString& text : path) {
        // Cleared for each level; otherwise a text missing in a submenu would return the parent
        // menu's action as if it had been found.
        found = nullptr;
        for (QAction* action : actions)
            if (action->text() == text)
                found = action;
        if (found == nullptr)
            return nullptr;
        // An item without a submenu leaves the current level in place, so a path that goes on past
        // a leaf is searched among that leaf's neighbours.
        if (found->menu() != nullptr)
            actions = found->menu()->actions();
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order declared; a slot ending in _data fills the rows for
// the slot of the same name and is not a test itself. The class has no fields, so tests hand
// nothing on to each other: those that need a window build their own FrameFixture.
class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void windowIsAssembled();
    void menuTreeHasItsTextsAndIds();
    void cursorIsReadInTheStatusBar();
    void checkMarksFollowTheSettings();
    void viewChoicesAreOffUntilChosenAndKeptInTheRecord();
    void toolbarCarriesEightCommandsWithTheirTips();
    void toolbarDeleteReachesTheListOnlyWhileItIsActive();
    void panelJobButtonsPromptInTheStatusBar();
    void testPlotReplacesTheList();
    void addedFileJoinsTheListOrIsReported();
    void ignoredInstructionsShowInTheStatusBar();
    void severalFilesAtOnceNameThoseNotRead();
    void filesDroppedOnTheWindowAreAddedLikeChosenOnes();
    void recentFilesAreOfferedAgainNewestFirst();
    void saveNameGetsThePltEnding_data();
    void saveNameGetsThePltEnding();
    void listIsSavedUnderTheAdjustedName();
    void archiveReplacesTheListOrIsReported();
    void languageChoiceTellsWhenItChanges();
    void otherLanguageValuesReadAsChinese();
    void machineParametersReportTheMissingLink_data();
    void machineParametersReportTheMissingLink();
    void panelIsShownAndHidden();
    void hiddenWindowComesBack();
    void closeAsksOnlyWhileAJobRuns();
    void undoAndRedoReachTheListTheViewAndTheSavedQueue();
    void automaticWorkArmedShowsInTheStatusBarAndThePanel();
};

void MainFrameTest::windowIsAssembled()
{
    FrameFixture f;
    QCOMPARE(f.frame->windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(f.frame->statusBar()->currentMessage(), QString::fromUtf8("就绪"));
    // A plain status bar would be empty after clearMessage(). The window has to put its ready text
    // back once a passing prompt is gone.
    f.frame->statusBar()->showMessage(QStringLiteral("prompt"));
    f.frame->statusBar()->clearMessage();
    QCOMPARE(f.frame->statusBar()->currentMessage(), QString::fromUtf8("就绪"));
    QCOMPARE(f.frame->dockWidgetArea(f.frame->findChild<QDockWidget*>(QStringLiteral("id139"))), Qt::RightDockWidgetArea);
    auto* splitter = f.frame->findChild<QSplitter*>(QStringLiteral("m_mainSplitter"));
    QCOMPARE(splitter->widget(0), static_cast<QWidget*>(&f.frame->PageList()));
    // The page list is the splitter's first widget and starts 200 pixels wide; the plot view is
    // widget(1), which other tests fetch by that index.
    QCOMPARE(splitter->sizes().front(), 200);
}

void MainFrameTest::menuTreeHasItsTextsAndIds()
{
    FrameFixture f;
    // The texts must match exactly, with mnemonics, dots and the tab before "(&S)". The order of
    // this table does not matter, as each path is looked up on its own.
    const QList<MenuItem> items = {
        {{"文件(&F)", "添加文件(&A)..."}, 261},
        {{"文件(&F)", "保存列表(&S)..."}, 262},
        {{"文件(&F)", "打开页面存档(&O)..."}, 57601},
        {{"文件(&F)", "最近的文件(&R)"}, 1143},
        {{"文件(&F)", "退出(&X)"}, 57665},
        {{"测试文件(&T)", "\"10x10.plt\""}, 32701},
        {{"测试文件(&T)", "\"20x20.plt\""}, 32702},
        {{"测试文件(&T)", "\"30x30.plt\""}, 32700},
        {{"测试文件(&T)", "\"40x40.plt\""}, 32703},
        {{"测试文件(&T)", "\"50x50.plt\""}, 32704},
        {{"设置(&S)", "连接方式", "USB"}, 1120},
        {{"设置(&S)", "连接方式", "网线"}, 1121},
        {{"设置(&S)", "软件设置\t(&S)"}, 1101},
        {{"设置(&S)", "显示设置\t(&D)"}, 1100},
        {{"设置(&S)", "参数说明\t(&M)"}, 277},
        {{"视图(&V)", "适合屏幕(&W)"}, 264},
        {{"视图(&V)", "缩放到页面(&G)"}, 1145},
        {{"视图(&V)", "缩放到选中(&L)"}, 1146},
        {{"视图(&V)", "放大(&I)"}, 1147},
        {{"视图(&V)", "缩小(&U)"}, 1148},
        {{"视图(&V)", "跟随加工页(&F)"}, 1144},
        {{"视图(&V)", "机台与落位(&T)"}, 1131},
        {{"视图(&V)", "刀路预览(&K)"}, 1132},
        {{"视图(&V)", "时间估算(&E)"}, 1133},
        {{"视图(&V)", "加工进度(&P)"}, 1134},
        {{"视图(&V)", "提示处理办法(&M)"}, 1135},
        {{"视图(&V)", "页面状态(&S)"}, 1142},
        {{"加工(&W)", "开始工作(&S)..."}, 265},
        {{"加工(&W)", "暂停工作(&P)"}, 266},
        {{"加工(&W)", "取消任务(&C)"}, 267},
        {{"记录(&R)", "生产记录..."}, 1140},
        {{"Language(&L)", "简体中文"}, 1117},
        {{"Language(&L)", "English"}, 1118},
        {{"帮助(&H)", "关于 Vantrel(&A)..."}, 57664},
        {{"编辑(&E)", "撤销(&U)"}, 57643},
        {{"编辑(&E)", "重做(&R)"}, 57644},
    };
    QStringList titles;
    // The order of the menus is checked here because the item table cannot show it: its Edit
    // entries stand last, while Edit is the second menu.
    for (QAction* menu : f.frame->menuBar()->actions())
        titles << menu->text();
    QCOMPARE(titles,
             (QStringList{"文件(&F)", "编辑(&E)", "测试文件(&T)", "设置(&S)", "视图(&V)", "加工(&W)", "记录(&R)",
                          "Language(&L)", "帮助(&H)"}));
    for (const MenuItem& item : items) {
        QAction* action = FindItem(*f.frame->menuBar(), item.path);
        QVERIFY2(action != nullptr, qPrintable(item.path.join(" > ")));
        QCOMPARE(action->objectName(), QStringLiteral("id%1").arg(item.id));
    }
    QAction* tests = FindItem(*f.frame->menuBar(), {"测试文件(&T)"});
    // The numbers do not follow the order on screen: 32700 sits at index 2, between 32702 and
    // 32703. Code that works out a plot from its number must not count upwards from the first
    // entry.
    QCOMPARE(tests->menu()->actions().at(2)->objectName(), QStringLiteral("id32700"));
    // The keys of the file and job commands, which the menus show beside their texts.
    const std::pair<int, QKeySequence> keys[] = {{261, QKeySequence(Qt::CTRL | Qt::Key_I)},
                                                 {262, QKeySequence(Qt::CTRL | Qt::Key_S)},
                                                 {57601, QKeySequence(Qt::CTRL | Qt::Key_O)},
                                                 {265, QKeySequence(Qt::Key_F5)},
                                                 {264, QKeySequence(Qt::CTRL | Qt::Key_0)},
                                                 {1145, QKeySequence(Qt::CTRL | Qt::Key_1)},
                                                 {1146, QKeySequence(Qt::CTRL | Qt::Key_2)},
                                                 {266, QKeySequence(Qt::Key_F6)},
                                                 {267, QKeySequence(Qt::Key_F7)},
                                                 {57643, QKeySequence(Qt::CTRL | Qt::Key_Z)}};
    for (const auto& [id, key] : keys)
        QCOMPARE(f.Command(id)->shortcut(), key);
    // Redo has two key sequences, and shortcut() would return only the first, so the whole list is
    // compared. Its order counts too, as the first one is the primary.
    QCOMPARE(f.Command(57644)->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}));
}

// The status bar reads the cursor over the plot view in mm of the table, as the panel reads the
// head; off the view it says nothing.
void MainFrameTest::cursorIsReadInTheStatusBar()
{
    FrameFixture f;
    QWidget* view = f.frame->findChild<QSplitter*>(QStringLiteral("m_mainSplitter"))->widget(1);
    auto* readout = f.frame->findChild<QLabel*>(QStringLiteral("id1149"));
    const QPoint at(200, 150);
    QTest::mouseMove(view, at);
    // The expected text is worked out with the view's own mapping, so the test holds for any zoom.
    // World units are 40 to the mm: a world x of 1000 reads "X 25.0mm".
    const Point world = f.display.View.MapToWorld({at.x(), at.y()});
    QTRY_COMPARE(readout->text(), QString::fromUtf8("光标 ") + QString::asprintf("X %.1fmm  Y %.1fmm", world.x / 40.0,
                                                                                  world.y / 40.0));
    // The leave event is sent by hand and handled before sendEvent returns, so the next line can
    // check at once, without the waiting the mouse move needed.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    QVERIFY(readout->text().isEmpty());
}

void MainFrameTest::checkMarksFollowTheSettings()
{
    FrameFixture f;
    QVERIFY(f.Command(1120)->isChecked());
    QVERIFY(!f.Command(1121)->isChecked());
    QVERIFY(f.Command(1117)->isChecked());
    // Choosing the network sets ConnectViaNet to 1 and choosing USB sets it back to 0. Both marks
    // are checked each time, because exactly one of the pair may be set.
    f.Command(1121)->trigger();
    QCOMPARE(f.settings.ConnectViaNet.load(), 1);
    QVERIFY(f.Command(1121)->isChecked());
    QVERIFY(!f.Command(1120)->isChecked());
    f.Command(1120)->trigger();
    QCOMPARE(f.settings.ConnectViaNet.load(), 0);
    QVERIFY(f.Command(1120)->isChecked());
    // Triggering a marked item leaves it marked.
    f.Command(1120)->trigger();
    QVERIFY(f.Command(1120)->isChecked());
}

// Every addition of the view menu starts off, as the record has it (the page state column on); choosing one sets the record,
// which is what setting.ini keeps. The knife path brings its slider bar along.
void MainFrameTest::viewChoicesAreOffUntilChosenAndKeptInTheRecord()
{
    FrameFixture f;
    auto* bar = f.frame->findChild<QToolBar*>(QStringLiteral("id1136"));
    QVERIFY(!bar->isVisible());
    // Pointers to the fields let one loop check every number against its own setting, so two
    // commands wired to each other's field would be caught. ShowPageState is left out because it
    // starts on, and the loop expects unchecked items.
    const std::pair<int, std::atomic<int32_t> CSetDisp::*> choices[] = {
        {1131, &CSetDisp::ShowPlacement}, {1132, &CSetDisp::ShowKnifePath}, {1133, &CSetDisp::ShowEstimate},
        {1134, &CSetDisp::ShowProgress},  {1135, &CSetDisp::ExplainMessages}};
    for (const auto& [id, field] : choices) {
        QVERIFY(!f.Command(id)->isChecked());
        // The trigger takes the field from 0 to 1. All five stay on after the loop, which the
        // checks below build on.
        f.Command(id)->trigger();
        QCOMPARE((f.display.*field).load(), 1);
    }
    QVERIFY(bar->isVisible());
    // The page list's state column, shown from the start, goes when chosen off.
    QVERIFY(f.Command(1142)->isChecked());
    f.Command(1142)->trigger();
    QCOMPARE(f.display.ShowPageState.load(), 0);
    // The second trigger of this command: the loop switched it on, this one switches it off, and
    // the slider bar must go with it.
    f.Command(1132)->trigger();
    QCOMPARE(f.display.ShowKnifePath.load(), 0);
    QVERIFY(!bar->isVisible());

    // A window opened again with a choice already made shows it checked. The first goes before:
    // two windows on one program folder would share its saved page queue.
    f.frame.reset();
    CMainFrame second(f.doc, f.settings, f.display);
    // The estimate is still 1 from the loop, while the knife path went to 1 and back to 0. One
    // mark on and one off show that the new window reads the record and not a fixed default.
    QVERIFY(second.findChild<QAction*>(QStringLiteral("id1133"))->isChecked());
    QVERIFY(!second.findChild<QAction*>(QStringLiteral("id1132"))->isChecked());
}

void MainFrameTest::toolbarCarriesEightCommandsWithTheirTips()
{
    FrameFixture f;
    auto* bar = f.frame->findChild<QToolBar*>(QStringLiteral("id128"));
    QStringList ids;
    QStringList tips;
    for (int i = 0; i < bar->actions().size(); ++i) {
        QAction* action = bar->actions().at(i);
        // Commands sit at the even places and separators at the odd ones, so 0 is a command, 1 a
        // separator, 2 a command and so on. A new command needs its separator as well.
        QCOMPARE(action->isSeparator(), i % 2 == 1);
        if (!action->isSeparator()) {
            ids << action->objectName();
            tips << action->toolTip();
            // The icons are compiled in and drawn through the SVG plugin.
            QVERIFY(!action->icon().pixmap(32).isNull());
        }
    }
    QCOMPARE(ids, (QStringList{"id261", "id1102", "id262", "id263", "id264", "id275", "id270", "id57664"}));
    // The two blanks belong to 1102 and 275. QAction falls back to its text when no tip is set, so
    // a blank here means that the action has no text either.
    QCOMPARE(tips, (QStringList{"添加", "", "保存", "设置机器参数", "适合屏幕", "", "隐藏窗口", "关于"}));
    QCOMPARE(f.Command(261)->statusTip(), QString::fromUtf8("添加文件 (HP-GL, DXF, SVG)"));
    QCOMPARE(f.Command(57664)->statusTip(), QString::fromUtf8("显示程序信息，版本号和版权"));
}

// The list is the active view at first; once the plot view has taken the focus the toolbar's
// delete is off and deletes nothing, until the list takes the focus again.
void MainFrameTest::toolbarDeleteReachesTheListOnlyWhileItIsActive()
{
    FrameFixture f;
    f.SetPages({PageOf({CurveMm(kKindPen, {{0, 0}, {5, 5}})}, "a.plt"), PageOf({}, "b.plt")});
    // The pages were put into the document directly, not through a window command, so the list is
    // told to read them again.
    f.frame->PageList().Refresh();
    // Keyboard focus only takes effect in the active window; without this the setFocus() calls
    // below would not switch the active view.
    QApplication::setActiveWindow(f.frame.get());
    QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
    QVERIFY(f.Command(1102)->isEnabled());

    auto* view = f.frame->findChild<QSplitter*>(QStringLiteral("m_mainSplitter"))->widget(1);
    view->setFocus();
    QTRY_VERIFY(!f.Command(1102)->isEnabled());
    // Row 1 is selected before the trigger so that a page is there to delete. That leaves the
    // disabled action, whose trigger() does nothing, as the reason both pages survive.
    f.frame->PageList().selectRow(1);
    f.Command(1102)->trigger();
    QCOMPARE(f.PageNames(), (QStringList{"a.plt", "b.plt"}));

    f.frame->PageList().setFocus();
    QTRY_VERIFY(f.Command(1102)->isEnabled());
    // The same selection and trigger as before, now with the list active: row 1 is b.plt, so only
    // a.plt remains.
    f.frame->PageList().selectRow(1);
    f.Command(1102)->trigger();
    QCOMPARE(f.PageNames(), QStringList{"a.plt"});
}

// Hovering the panel's start, pause and cancel buttons shows their prompts in the status bar.
void MainFrameTest::panelJobButtonsPromptInTheStatusBar()
{
    FrameFixture f;
    for (const auto& [id, prompt] : {std::pair{265, "开始工作"}, std::pair{266, "暂停工作"}, std::pair{267, "取消任务"}}) {
        // The menu action and the panel button share an object name such as "id265". Asking for a
        // QWidget finds the button, as a QAction is not a widget.
        auto* button = f.frame->findChild<QWidget*>(QStringLiteral("id%1").arg(id));
        QEnterEvent enter(QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)), button->mapToGlobal(QPointF(2, 2)));
        // The event is delivered directly because no real pointer moves over the button. The
        // prompt must be up by the time sendEvent returns.
        QApplication::sendEvent(button, &enter);
        QCOMPARE(f.frame->statusBar()->currentMessage(), QString::fromUtf8(prompt));
    }
}

// 32700 is the third item: the 30 cm square. It replaces a list that holds pages only once the
// operator agrees. A missing test plot empties the list and says so.
void MainFrameTest::testPlotReplacesTheList()
{
    FrameFixture f;
    // Two pages, so that the question has to name a count; the case of a single page, worded
    // differently, comes further down.
    f.Add(PageOf({CurveMm(kKindPen, {{0, 0}, {1, 1}})}, "old.plt"));
    f.Add(PageOf({CurveMm(kKindPen, {{0, 0}, {1, 1}})}, "older.plt"));
    {
        // Answers are used in the order given, one for each box: the first trigger is cancelled
        // and the second confirmed. The block ends this watcher before the next one starts.
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Cancel), ModalWatcher::Press(QMessageBox::Ok)});
        f.Command(32700)->trigger();
        QCOMPARE(f.PageNames(), (QStringList{"old.plt", "older.plt"}));
        f.Command(32700)->trigger();
        QCOMPARE(boxes.Seen(), QStringList(2, QString::fromUtf8("测试文件 30x30.plt 将替换列表中的 2 页。是否继续?")));
    }
    QCOMPARE(f.PageNames(), QStringList{"30x30.plt"});
    const COnePage& page = f.doc.Pages()[0];
    // The side is compared in plot units, 300 mm times the units per mm, so a plot read at the
    // wrong scale fails here.
    QCOMPARE(page.m_nMaxX - page.m_nMinX, 300 * kUnitsPerMm);
    QVERIFY(std::any_of(page.m_Curves.begin(), page.m_Curves.end(), [](const CCurve& c) { return c.m_nKind == kKindFullCut; }));
    QVERIFY(std::any_of(page.m_Curves.begin(), page.m_Curves.end(), [](const CCurve& c) { return c.m_nKind == kKindHalfCut; }));
    QCOMPARE(f.frame->PageList().rowCount(), 1);

    // The first OK agrees to the replacement and the second closes the report that 50x50.plt,
    // which the fixture never copied, could not be opened.
    ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok), ModalWatcher::Press(QMessageBox::Ok)});
    f.Command(32704)->trigger();
    QCOMPARE(boxes.Seen(), (QStringList{QString::fromUtf8("测试文件 50x50.plt 将替换列表中的这一页。是否继续?"),
                                        QString::fromUtf8("文件打开失败!")}));
    QVERIFY(f.doc.Pages().empty());
    QCOMPARE(f.frame->PageList().rowCount(), 0);
}

void MainFrameTest::addedFileJoinsTheListOrIsReported()
{
    FrameFixture f;
    f.Add(PageOf({CurveMm(kKindPen, {{0, 0}, {1, 1}})}, "old.plt"));
    {
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
        // "IN;" only initialises the plotter and draws nothing, so the file counts as not opened
        // even though it exists and can be read.
        f.frame->AddChosenFile(f.WriteFile(QStringLiteral("short.plt"), "IN;"));
        QCOMPARE(boxes.Seen(), QStringList{QString::fromUtf8("文件打开失败!")});
    }
    QCOMPARE(f.PageNames(), QStringList{"old.plt"});

    const QString kept = f.WriteFile(QStringLiteral("kept.plt"), kSquarePlt);
    f.frame->AddChosenFile(kept);
    QVERIFY(QFile::exists(kept));
    // With this setting on, the source file is deleted once it has been added. The file before it,
    // added with the setting still off, must stay on disk.
    f.settings.AutoDelPlt = 1;
    const QString removed = f.WriteFile(QStringLiteral("removed.plt"), kSquarePlt);
    f.frame->AddChosenFile(removed);
    QVERIFY(!QFile::exists(removed));
    QCOMPARE(f.PageNames(), (QStringList{"old.plt", "kept.plt", "removed.plt"}));
    QCOMPARE(f.frame->PageList().rowCount(), 3);
}

// A file read whole leaves the bar as it was; one with instructions the reader passes over, or a
// drawing with elements it does not draw, says which, in the chosen language.
void MainFrameTest::ignoredInstructionsShowInTheStatusBar()
{
    FrameFixture f;
    f.frame->AddChosenFile(f.WriteFile(QStringLiteral("clean.plt"), kSquarePlt));
    QCOMPARE(f.frame->statusBar()->currentMessage(), QString::fromUtf8("就绪"));
    // The figures count how often each instruction was passed over and are not its parameters: FT3
    // and FT1 make "FT 2", and the single LT2 makes "LT 1".
    f.frame->AddChosenFile(f.WriteFile(QStringLiteral("fills.plt"), kSquarePlt + "FT3;FT1;LT2;"));
    QCOMPARE(f.frame->statusBar()->currentMessage(), QString::fromUtf8("fills.plt 中有未执行的指令: FT 2, LT 1"));
    f.display.Language = 1;
    f.frame->AddChosenFile(f.WriteFile(QStringLiteral("more.plt"), kSquarePlt + "PM0;"));
    QCOMPARE(f.frame->statusBar()->currentMessage(), QStringLiteral("Instructions not carried out in more.plt: PM 1"));
    // The two text elements are counted as not drawn, but the path beside them is, so the page
    // still joins the list.
    f.frame->AddChosenFile(f.WriteFile(QStringLiteral("words.svg"),
                                       "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>A</text><text>B</text>"
                                       "<path d=\"M0 0L10 0\" stroke=\"red\"/></svg>"));
    QCOMPARE(f.frame->statusBar()->currentMessage(), QStringLiteral("Elements not drawn in words.svg: <text> 2"));
    QCOMPARE(f.PageNames(), (QStringList{"clean.plt", "fills.plt", "more.plt", "words.svg"}));
}

void MainFrameTest::severalFilesAtOnceNameThoseNotRead()
{
    FrameFixture f;
    // Two different failures around one good file: the first holds nothing to draw, the last was
    // never written. Neither may keep the middle one from being added.
    const QStringList paths = {f.WriteFile(QStringLiteral("empty.plt"), "IN;"), f.WriteFile(QStringLiteral("good.plt"), kSquarePlt),
                               f.programDir.filePath(QStringLiteral("gone.dxf"))};
    ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
    f.frame->AddChosenFiles(paths);
    // One box reports all failures together, by file name without folder and in the order given. A
    // box for each file would leave the second one without an answer.
    QCOMPARE(boxes.Seen(), QStringList{QString::fromUtf8("文件打开失败!\nempty.plt\ngone.dxf")});
    QCOMPARE(f.PageNames(), QStringList{"good.plt"});
    QCOMPARE(f.frame->PageList().rowCount(), 1);
}

// A drop of local files goes through the same import as the add command, after the drop has been
// answered; anything that is not a local file is not taken.
void MainFrameTest::filesDroppedOnTheWindowAreAddedLikeChosenOnes()
{
    FrameFixture f;
    const auto dragOf = [](const QList<QUrl>& urls) {
        // Setting the URLs does not tie the data to any owner; the callers put the pointer into a
        // unique_ptr that outlives the events using it.
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    };
    const QList<QUrl> files = {QUrl::fromLocalFile(f.WriteFile(QStringLiteral("a.plt"), kSquarePlt)),
                               QUrl::fromLocalFile(f.WriteFile(QStringLiteral("b.plt"), kSquarePlt))};
    // One local file and one web address: a single URL that is not local is enough to refuse the
    // whole drag, rather than taking just the local part.
    std::unique_ptr<QMimeData> remote(dragOf({files[0], QUrl(QStringLiteral("https://host/c.plt"))}));
    QDragEnterEvent refused(QPoint(300, 300), Qt::CopyAction, remote.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.frame.get(), &refused);
    QVERIFY(!refused.isAccepted());

    std::unique_ptr<QMimeData> local(dragOf(files));
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, local.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.frame.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, local.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.frame.get(), &drop);
    QVERIFY(drop.isAccepted());
    // The drop event returns before the files are imported, so the list has to be waited for; a
    // plain comparison here could run too early.
    QTRY_COMPARE(f.PageNames(), (QStringList{"a.plt", "b.plt"}));
    QCOMPARE(f.frame->PageList().rowCount(), 2);
}

// Files added or opened come first in the File menu, each once; choosing one adds it again, and
// one that is gone leaves the list of recent files.
void MainFrameTest::recentFilesAreOfferedAgainNewestFirst()
{
    FrameFixture f;
    // The submenu and its action are both named "id1143", and the type asked for tells them apart.
    auto* recent = f.frame->findChild<QMenu*>(QStringLiteral("id1143"));
    const auto entries = [&] {
        // The signal is sent by hand because the menu is never opened here, so the entries are
        // read as they would stand when the operator opens it. Separators are skipped, but the
        // closing clear command is counted.
        emit recent->aboutToShow();
        QStringList texts;
        for (QAction* action : recent->actions())
            if (!action->isSeparator())
                texts << action->text();
        return texts;
    };
    QVERIFY(!recent->isEnabled());
    const QString first = f.WriteFile(QStringLiteral("first.plt"), kSquarePlt);
    const QString second = f.WriteFile(QStringLiteral("second.plt"), kSquarePlt);
    f.frame->AddChosenFiles({first, second});
    // Adding the first file again moves it from second place to the top instead of listing it
    // twice.
    f.frame->AddChosenFile(first);
    QCOMPARE(entries(), (QStringList{"&1 first.plt", "&2 second.plt", QString::fromUtf8("清除列表")}));
    QCOMPARE(recent->actions().at(1)->statusTip(), second);

    // Index 1 is the second entry, second.plt. Choosing it adds the page once more and brings the
    // file to the top of the menu.
    recent->actions().at(1)->trigger();
    QCOMPARE(f.PageNames(), (QStringList{"first.plt", "second.plt", "first.plt", "second.plt"}));
    QCOMPARE(entries(), (QStringList{"&1 second.plt", "&2 first.plt", QString::fromUtf8("清除列表")}));
    QFile::remove(first);
    {
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
        // After the reordering index 1 is first.plt, just deleted from disk. Opening it fails with
        // the usual message, and that failure is what takes it off the menu.
        recent->actions().at(1)->trigger();
        QCOMPARE(boxes.Seen(), QStringList{QString::fromUtf8("文件打开失败!")});
    }
    QCOMPARE(entries(), (QStringList{"&1 second.plt", QString::fromUtf8("清除列表")}));
    // The last action is the clear command. It empties the stored list too, and with nothing to
    // offer the menu is disabled again as at the start.
    recent->actions().last()->trigger();
    QVERIFY(f.settings.RecentFiles.empty());
    QVERIFY(!recent->isEnabled());
}

void MainFrameTest::saveNameGetsThePltEnding_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("saved");
    // Each row pairs a chosen name with the name saved. An ending in any mix of case counts and is
    // kept as typed; any other ending stays and gets .plt after it.
    QTest::newRow("no ending") << "/d/list" << "/d/list.plt";
    QTest::newRow("lower case") << "/d/list.plt" << "/d/list.plt";
    QTest::newRow("upper case") << "/d/list.PLT" << "/d/list.PLT";
    QTest::newRow("mixed case") << "a.pLt" << "a.pLt";
    // A name that is nothing but the ending counts as a name without one, so it gets the ending
    // added.
    QTest::newRow("only the ending") << ".plt" << ".plt.plt";
    QTest::newRow("other ending") << "a.hpgl" << "a.hpgl.plt";
    QTest::newRow("no dot") << "a_plt" << "a_plt.plt";
}

void MainFrameTest::saveNameGetsThePltEnding()
{
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    QCOMPARE(WithPltExtension(chosen), saved);
}

void MainFrameTest::listIsSavedUnderTheAdjustedName()
{
    FrameFixture f;
    f.frame->AddChosenFile(f.WriteFile(QStringLiteral("in.plt"), kSquarePlt));
    // The name is given without an ending, and the file must turn up as out.plt, so SaveListAs
    // itself applies the rule tested above.
    f.frame->SaveListAs(f.programDir.filePath(QStringLiteral("out")));
    QVERIFY(QFile(f.programDir.filePath(QStringLiteral("out.plt"))).size() > 0);

    ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
    // The folder "missing" does not exist, so the file cannot be created. Only the start of the
    // message is compared, leaving the rest of its wording free.
    f.frame->SaveListAs(f.programDir.filePath(QStringLiteral("missing/out.plt")));
    QCOMPARE(boxes.Seen().size(), 1);
    QVERIFY(boxes.Seen().front().startsWith(QString::fromUtf8("保存文件失败")));
}

void MainFrameTest::archiveReplacesTheListOrIsReported()
{
    FrameFixture f;
    f.Add(PageOf({CurveMm(kKindPen, {{0, 0}, {1, 1}})}, "old.plt"));
    // A plot file, and a 100 GB file that holds nothing (sparse), which is never read.
    const QString huge = f.WriteFile(QStringLiteral("huge.arc"), QByteArray());
    // 100 shifted left by 30 is 107374182400 bytes, beyond what a 32-bit int holds, hence the
    // qint64.
    QVERIFY(QFile(huge).resize(qint64{100} << 30));
    for (const QString& path : {f.WriteFile(QStringLiteral("not-an-archive"), kSquarePlt), huge}) {
        // The question comes before the file is judged, so even a file that is no archive brings
        // two boxes: the agreement, then the report.
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok), ModalWatcher::Press(QMessageBox::Ok)});
        f.frame->OpenChosenArchive(path);
        QCOMPARE(boxes.Seen().size(), 2);
        QCOMPARE(boxes.Seen().front(), QString::fromUtf8("页面存档 %1 将替换列表中的这一页。是否继续?").arg(QFileInfo(path).fileName()));
        QVERIFY(boxes.Seen().back().startsWith(QString::fromUtf8("不是可以打开的页面存档")));
        // A file that cannot be opened leaves the old page in place although the operator agreed.
        // This differs from a missing test plot, which empties the list.
        QCOMPARE(f.PageNames(), QStringList{"old.plt"});
    }

    ArchiveWriter writer;
    writer.PageList({PageOf({CurveMm(kKindFullCut, {{0, 0}, {5, 5}})}, "archived.plt")});
    const auto& bytes = writer.Data();
    const QString archive = f.WriteFile(QStringLiteral("list.dat"), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                                                static_cast<qsizetype>(bytes.size())));
    {
        // The same archive is offered twice: cancelled, it must change nothing; confirmed, its
        // page takes the place of the old one.
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Cancel), ModalWatcher::Press(QMessageBox::Ok)});
        f.frame->OpenChosenArchive(archive);
        QCOMPARE(f.PageNames(), QStringList{"old.plt"});
        f.frame->OpenChosenArchive(archive);
    }
    QCOMPARE(f.PageNames(), QStringList{"archived.plt"});
    QCOMPARE(f.frame->PageList().rowCount(), 1);
}

void MainFrameTest::languageChoiceTellsWhenItChanges()
{
    FrameFixture f;
    ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok), ModalWatcher::Press(QMessageBox::Ok)});
    f.Command(1118)->trigger();
    QCOMPARE(f.display.Language.load(), 1);
    // English is already chosen, so this trigger must stay silent and keep its mark. Three
    // triggers with two messages seen prove it; each message is in the language just chosen.
    f.Command(1118)->trigger();
    QVERIFY(f.Command(1118)->isChecked());
    f.Command(1117)->trigger();
    QCOMPARE(f.display.Language.load(), 0);
    QCOMPARE(boxes.Seen(), (QStringList{"You Changed the language settings,please restart the Application",
                                        QString::fromUtf8("语言设置改变，重启程序生效")}));
}

// A value other than 0 and 1 from a hand-edited setting.ini is Chinese for the menu as for every
// text: choosing Chinese changes nothing the operator sees and writes it as 0.
void MainFrameTest::otherLanguageValuesReadAsChinese()
{
    FrameFixture f;
    f.display.Language = 7;
    // No answers are prepared, because going from 7 to 0 must not bring up the restart message:
    // both values already read as Chinese.
    ModalWatcher boxes;
    f.Command(1117)->trigger();
    QCOMPARE(f.display.Language.load(), 0);
    QVERIFY(f.Command(1117)->isChecked());
    QVERIFY(!f.Command(1118)->isChecked());
    QVERIFY(boxes.Seen().isEmpty());
}

void MainFrameTest::machineParametersReportTheMissingLink_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("Chinese") << 0 << QString::fromUtf8("没有开机或者没有连接USB电缆，读取参数失败！");
    QTest::newRow("English") << 1 << QStringLiteral("Read Parameter Failed!");
    QTest::newRow("any other value reads as Chinese") << 7 << QString::fromUtf8("没有开机或者没有连接USB电缆，读取参数失败！");
}

void MainFrameTest::machineParametersReportTheMissingLink()
{
    QFETCH(int, language);
    QFETCH(QString, message);
    FrameFixture f;
    // The language is set after the window is built, so the message has to be picked when it is
    // shown.
    f.display.Language = language;
    // The machine settings dialog opens after the message in any case.
    const ModalWatcher::Answer closeDialog = [](QWidget& window) { qobject_cast<QDialog*>(&window)->reject(); };
    ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok), closeDialog});
    // The command first tries to read the parameters from a machine that is not there. The watcher
    // presses OK on the failure message, then rejects the dialog that follows.
    f.Command(263)->trigger();
    QCOMPARE(boxes.Seen(), (QStringList{message, QStringLiteral("机器设置")}));
}

void MainFrameTest::panelIsShownAndHidden()
{
    FrameFixture f;
    auto* panel = f.frame->findChild<QDockWidget*>(QStringLiteral("id139"));
    QVERIFY(panel->isVisible());
    QVERIFY(f.Command(275)->isChecked());
    // The command is a toggle; its mark must agree with the panel's real visibility after each
    // step, both ways.
    f.Command(275)->trigger();
    QVERIFY(!panel->isVisible());
    QVERIFY(!f.Command(275)->isChecked());
    f.Command(275)->trigger();
    QVERIFY(panel->isVisible());
    QVERIFY(f.Command(275)->isChecked());
}

// Without a notification area (as here) the window is minimised instead of hidden.
void MainFrameTest::hiddenWindowComesBack()
{
    FrameFixture f;
    f.Command(270)->trigger();
    QTRY_VERIFY(f.frame->isMinimized() || !f.frame->isVisible());
    f.frame->BringToFront();
    QTRY_VERIFY(f.frame->isVisible() && !f.frame->isMinimized());
    // Hiding the window directly covers the other state BringToFront() must undo, which the
    // command itself does not reach without a notification area.
    f.frame->hide();
    f.frame->BringToFront();
    QVERIFY(f.frame->isVisible());
}

void MainFrameTest::closeAsksOnlyWhileAJobRuns()
{
    FrameFixture f;
    {
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Cancel), ModalWatcher::Press(QMessageBox::Ok)});
        // The question is called directly, as no job runs in this test: Cancel must give false and
        // OK true.
        QVERIFY(!f.frame->ConfirmForcedClose());
        QVERIFY(f.frame->ConfirmForcedClose());
        QCOMPARE(boxes.Seen(), (QStringList(2, QString::fromUtf8("机器正在运行,强行关闭可能造成死机!\n是否继续?"))));
    }
    ModalWatcher boxes;
    QSignalSpy closed(f.frame.get(), &CMainFrame::Closed);
    // With no job running the window closes without asking and emits Closed exactly once.
    QVERIFY(f.frame->close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(boxes.Seen().isEmpty());
}

// Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo, the list's commands and the view's edits alike,
// named in the Edit menu, which both context menus end with; the page a step changed is shown,
// and the saved queue follows every step.
void MainFrameTest::undoAndRedoReachTheListTheViewAndTheSavedQueue()
{
    FrameFixture f;
    QAction* undo = f.Command(57643);
    QAction* redo = f.Command(57644);
    QVERIFY(!undo->isEnabled());
    f.frame->AddChosenFiles(
        {f.WriteFile(QStringLiteral("a.plt"), kSquarePlt), f.WriteFile(QStringLiteral("b.plt"), kSquarePlt)});
    QCOMPARE(undo->text(), QString::fromUtf8("撤销 添加文件(&U)"));
    QVERIFY(f.frame->PageList().ContextMenu().actions().contains(undo));
    auto* view = f.frame->findChild<QSplitter*>(QStringLiteral("m_mainSplitter"))->widget(1);
    QVERIFY(f.Command(1112)->parent() == view);
    // Key sequences reach the shortcuts of the active window only, so the window is activated
    // before any keys are sent.
    QApplication::setActiveWindow(f.frame.get());
    QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
    const auto keys = [&](QKeySequence sequence) { QTest::keySequence(f.frame.get(), sequence); };

    f.frame->PageList().selectRow(0);
    f.frame->PageList().OnDeletePage();
    QCOMPARE(undo->text(), QString::fromUtf8("撤销 删除页面(&U)"));
    QTRY_COMPARE(f.Saved(), QStringList{"b.plt:1"});
    // Clears the cutting data of b.plt, the one page left. The page itself stays with no curves,
    // hence "b.plt:0".
    f.Command(1112)->trigger();
    QCOMPARE(f.Listed(), QStringList{"b.plt:0"});
    QCOMPARE(undo->text(), QString::fromUtf8("撤销 删除所有切割数据(&U)"));
    QTRY_COMPARE(f.Saved(), f.Listed());

    keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(f.Listed(), QStringList{"b.plt:1"});
    QTRY_COMPARE(f.Saved(), f.Listed());
    // The second undo brings back the deleted page at its old place, ahead of b.plt, and selects
    // it, so the operator sees what changed.
    keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(f.Listed(), (QStringList{"a.plt:1", "b.plt:1"}));
    QCOMPARE(f.frame->PageList().SelectedIndex(), 0);
    QTRY_COMPARE(f.Saved(), f.Listed());
    QCOMPARE(redo->text(), QString::fromUtf8("重做 删除页面(&R)"));
    // Each redo key is used once: Ctrl+Y repeats the deletion, then Ctrl+Shift+Z the clearing.
    // After these two nothing is left to redo, so the command must be disabled.
    keys(QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(f.Listed(), QStringList{"b.plt:1"});
    keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QCOMPARE(f.Listed(), QStringList{"b.plt:0"});
    QTRY_COMPARE(f.Saved(), f.Listed());
    QVERIFY(!redo->isEnabled());
}

// The setting as the software settings leave it, in the language of the moment.
void MainFrameTest::automaticWorkArmedShowsInTheStatusBarAndThePanel()
{
    FrameFixture f;
    auto* status = f.frame->findChild<QLabel*>(QStringLiteral("id1161"));
    auto* panel = f.frame->findChild<QLabel*>(QStringLiteral("id1162"));
    // isHidden() tells whether the label itself was hidden, whatever the state of the widgets
    // around it.
    QVERIFY(status->isHidden());
    QCOMPARE(panel->text(), QString::fromUtf8("自动工作: 关"));
    // The field is set directly, with no command to tell the window, so the window has to notice
    // by itself while QTRY_VERIFY runs the event loop. The panel's text is then compared without
    // waiting, so both labels must change together.
    f.settings.AutoStartWork = 1;
    QTRY_VERIFY(!status->isHidden());
    QCOMPARE(status->text(), QString::fromUtf8("自动工作: 开"));
    QCOMPARE(panel->text(), QString::fromUtf8("自动工作: 开"));
    f.display.Language = 1;
    QTRY_COMPARE(status->text(), QStringLiteral("Automatic work: on"));
    QCOMPARE(panel->text(), QStringLiteral("Automatic work: on"));
    f.settings.AutoStartWork = 0;
    // Off is shown differently in the two places: the status bar drops its label, while the panel
    // keeps its own and says off.
    QTRY_VERIFY(status->isHidden());
    QCOMPARE(panel->text(), QStringLiteral("Automatic work: off"));
}

// Creates the application object before the first slot runs, which widgets need. The include after
// it brings in the meta-object code, necessary because the Q_OBJECT class is declared in a source
// file.
QTEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
