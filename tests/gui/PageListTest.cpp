// The page list driven through its real widget: columns and cell texts, showing a page, and the
// context commands with their refusals while a job runs.
#include "GuiFixtures.h"
#include "ModalWatcher.h"
#include "app/MyListView.h"
#include "dialogs/DlgGetInput.h"
#include "view/VantrelView.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The content is a single diagonal pen curve, the same for each page, so tests tell pages apart by
// name alone.
COnePage NamedPage(const char* name, int copies = 1)
{
    COnePage page = PageOf({CurveMm(kKindPen, {{0, 0}, {10, 10}})}, name);
    page.m_nCopies = copies;
    return page;
}

// While jobRunning, the page at index `worked` is being worked (none when it is past the end).
// The fixture is the document's listener, as the page queue is in the program: it counts the
// changes and has the rows rebuilt.
struct ListFixture : DocumentFixture, PageListListener {
    bool jobRunning = false;
    // At its default the first page is the worked one as soon as jobRunning is set.
    size_t worked = 0;
    // Counts the calls of the changed hook, so a refused or cancelled command must leave it as it
    // was.
    int changes = 0;
    // Declared before the list that is built on it, so it is destroyed after the list.
    CVantrelView view{doc, settings, display};
    std::unique_ptr<CMyListView> list;

    explicit ListFixture(int language = 0)
    {
        display.Language = language;
        list = std::make_unique<CMyListView>(doc, display, view,
                                             PageListHooks{.jobRunning = [this] { return jobRunning; }});
        doc.SetListener(this);
        SetPages({NamedPage("a.plt"), NamedPage("b.plt"), NamedPage("c.plt")});
        changes = 0;
    }
    ~ListFixture() override { doc.SetListener(nullptr); }

    void ListChanged(const PageListChange&) override
    {
        ++changes;
        list->Refresh();
        view.Redraw();
    }
    uint64_t WorkedPageId() const override
    {
        return jobRunning && worked < doc.Pages().size() ? doc.Pages()[worked].m_queue.id : 0;
    }

    QStringList Names() const
    {
        QStringList names;
        for (const COnePage& page : doc.Pages())
            names << QString::fromStdString(page.m_strName);
        return names;
    }
};

// Both widgets are looked up by object name and must exist in the window. The click runs its
// handlers before it returns, so a message box that the dialog opens over bad text is shown while
// this call is still on the stack.
void TypeAndAccept(QWidget& window, const QString& text)
{
    window.findChild<QLineEdit*>(QStringLiteral("id568"))->setText(text);
    window.findChild<QAbstractButton*>(QStringLiteral("id1"))->click();
}

} // namespace

class PageListTest : public QObject {
    Q_OBJECT

private slots:
    void columnTitlesFollowTheLanguage_data();
    void columnTitlesFollowTheLanguage();
    void cellsShowNumberCopiesSizeAndOrigin();
    void stateShowsWhatBecameOfThePage();
    void aPageThatCannotBeCutIsRedInEveryColumn();
    void clickShowsTheSelectedPage();
    void deleteRefusesTheWorkedPageOnly();
    void deletingTheLastRowSelectsTheNewLastRow();
    void clearAsksAndIsRefusedWhileWorking();
    void moveToFrontGoesBehindTheWorkedPage_data();
    void moveToFrontGoesBehindTheWorkedPage();
    void copiesTakeTheWholePartOfANumber();
    void timeColumnShowsWhatItIsGiven();
};

// Titles are listed by logical column number, which is not the order on screen: the time column is
// last here but is moved further left in the header.
void PageListTest::columnTitlesFollowTheLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("Chinese") << 0
                             << QStringList{"序号", "份数", "幅面(Xmm*Ymm)", "原始文件名---页号", "状态", "预计时间"};
    QTest::newRow("English") << 1
                             << QStringList{"No.", "Copies", "Size(Xmm*Ymm)", "File Name---Page No.", "State", "Time"};
}

void PageListTest::columnTitlesFollowTheLanguage()
{
    QFETCH(int, language);
    QFETCH(QStringList, titles);
    ListFixture f(language);
    QStringList shown;
    for (int i = 0; i < f.list->columnCount(); ++i)
        shown << f.list->horizontalHeaderItem(i)->text();
    QCOMPARE(shown, titles);
    QCOMPARE(f.list->columnWidth(0), 80);
    QCOMPARE(f.list->columnWidth(2), 220);
    // The file name fills what the others leave, the state column standing after it: no scroll
    // bar in a window narrower than the five columns of their first widths (1520 pixels). The
    // time column, the view menu's, stands before it and only while the estimate is shown.
    QVERIFY(f.list->isColumnHidden(5));
    f.list->resize(1100, 200);
    f.list->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.list.get()));
    QTRY_COMPARE(f.list->horizontalHeader()->length(), f.list->viewport()->width());
    QCOMPARE(f.list->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(f.list->horizontalHeader()->visualIndex(5), 3);
    QCOMPARE(f.list->horizontalHeader()->visualIndex(4), 5);

    // Narrower than the columns' own widths with the time shown (as a window at 1.5 times its
    // scale): the others give up their spare width, each still as wide as its title and texts, and
    // the state keeps its room without a scroll bar.
    f.display.ShowEstimate = 1;
    f.list->Refresh();
    f.list->resize(760, 200);
    QTRY_COMPARE(f.list->horizontalScrollBar()->maximum(), 0);
    QHeaderView& header = *f.list->horizontalHeader();
    QVERIFY(header.sectionSize(4) >= 160);
    for (const int column : {0, 1, 2, 3, 5})
        QVERIFY2(header.sectionSize(column) >= header.sectionSizeHint(column), qPrintable(QString::number(column)));
    f.list->resize(1600, 200);
    QTRY_COMPARE(f.list->columnWidth(2), 220);
}

// A page just under 1235 mm wide and under 1 mm high shows 1234*0; the 1000th row shows 1000.
void PageListTest::cellsShowNumberCopiesSizeAndOrigin()
{
    ListFixture f(1);
    COnePage wide = NamedPage("wide.plt", 7);
    wide.m_nPageNo = 12;
    wide.m_nMinX = -10;
    wide.m_nMaxX = 1235 * kUnitsPerMm - 11;
    wide.m_nMinY = 5;
    wide.m_nMaxY = 5 + kUnitsPerMm - 1;
    std::vector<COnePage> pages(999, NamedPage("x.plt"));
    pages.insert(pages.begin(), wide);
    f.SetPages(std::move(pages));
    QCOMPARE(f.list->rowCount(), 1000);
    QCOMPARE(f.list->item(0, 0)->text(), QStringLiteral("001"));
    QCOMPARE(f.list->item(0, 1)->text(), QStringLiteral("7"));
    QCOMPARE(f.list->item(0, 2)->text(), QStringLiteral("1234*0"));
    QCOMPARE(f.list->item(0, 3)->text(), QString::fromUtf8("wide.plt---第012页"));
    QCOMPARE(f.list->item(999, 0)->text(), QStringLiteral("1000"));
    QCOMPARE(f.list->item(0, 4)->text(), QString());
}

// What became of a page's last start, with the reason, in the language of the moment; the view
// setting hides the column.
void PageListTest::stateShowsWhatBecameOfThePage()
{
    ListFixture f;
    f.doc.QueueState(0).mark = {PageOutcome::Working, 0, {}};
    f.doc.QueueState(1).mark = {PageOutcome::Refused, 0, "X 向超出机台：从起点 (0, 0) 起需要 3000*10 mm"};
    f.doc.QueueState(2).mark = {PageOutcome::Failed, -2, "发送命令失败,错误码 -2"};
    f.list->Refresh();
    QCOMPARE(f.list->item(0, 4)->text(), QString::fromUtf8("加工中"));
    QCOMPARE(f.list->item(1, 4)->text(),
             QString::fromUtf8("无法加工：X 向超出机台：从起点 (0, 0) 起需要 3000*10 mm"));
    QCOMPARE(f.list->item(2, 4)->text(), QString::fromUtf8("失败：发送命令失败,错误码 -2"));
    f.display.Language = 1;
    f.doc.QueueState(2).mark = {PageOutcome::Interrupted, 0, "The program stopped"};
    f.list->Refresh();
    QCOMPARE(f.list->item(0, 4)->text(), QStringLiteral("Being worked"));
    QCOMPARE(f.list->item(2, 4)->text(), QStringLiteral("Interrupted: The program stopped"));
    QVERIFY(!f.list->isColumnHidden(4));
    f.display.ShowPageState = 0;
    f.list->Refresh();
    QVERIFY(f.list->isColumnHidden(4));
}

// Red follows the mark of the check against the table alone, with the state column hidden too.
void PageListTest::aPageThatCannotBeCutIsRedInEveryColumn()
{
    ListFixture f;
    f.display.ShowPageState = 0;
    f.display.ShowEstimate = 1;
    f.doc.QueueState(1).mark = {PageOutcome::Refused, 0, "OutofSize X: 3000*10 mm from (0, 0) on a 2500*1600 mm table"};
    f.doc.QueueState(2).mark = {PageOutcome::Failed, -2, "发送命令失败,错误码 -2"};
    f.list->Refresh();
    const auto redColumns = [&](int row) {
        int red = 0;
        for (int column = 0; column < f.list->columnCount(); ++column)
            red += f.list->item(row, column)->foreground().color() == QColor(Qt::red) ? 1 : 0;
        return red;
    };
    QCOMPARE(redColumns(0), 0);
    QCOMPARE(redColumns(1), f.list->columnCount());
    QCOMPARE(redColumns(2), 0);
    f.doc.QueueState(1).mark = {};
    f.list->Refresh();
    QCOMPARE(redColumns(1), 0);
}

void PageListTest::clickShowsTheSelectedPage()
{
    ListFixture f;
    f.list->resize(800, 200);
    f.list->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.list.get()));
    // The rectangle is in viewport coordinates and needs a laid out window. The click goes to the
    // viewport for the same reason, as that is where an item view receives the mouse.
    const QRect third = f.list->visualRect(f.list->model()->index(2, 0));
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(f.list->SelectedIndex(), 2);
    QCOMPARE(f.view.CurrentPageIndex(), 2);

    // The keyboard must move the shown page as well: from row 2 up to row 1. The result is read
    // only after the release, so either key event may bring it about.
    QTest::keyPress(f.list.get(), Qt::Key_Up);
    QTest::keyRelease(f.list.get(), Qt::Key_Up);
    QCOMPARE(f.view.CurrentPageIndex(), 1);
}

void PageListTest::deleteRefusesTheWorkedPageOnly()
{
    ListFixture f;
    f.jobRunning = true;
    f.list->selectRow(0);
    {
        // The watcher must exist before the command, which does not return until its box is
        // closed. The block ends its life there, so the next step starts with no answers left
        // over.
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
        f.list->OnDeletePage();
        QCOMPARE(boxes.Seen(), QStringList{QString::fromUtf8("不能删除正在加工的页！")});
    }
    QCOMPARE(f.Names(), (QStringList{"a.plt", "b.plt", "c.plt"}));
    QCOMPARE(f.changes, 0);

    f.list->selectRow(1);
    // No watcher stands by here, so this deletion has to go through without a box even though a
    // job is running.
    f.list->OnDeletePage();
    QCOMPARE(f.Names(), (QStringList{"a.plt", "c.plt"}));
    // The selection stays at the same row number, which now holds c.plt, the page that followed
    // the deleted one.
    QCOMPARE(f.list->SelectedIndex(), 1);
    QCOMPARE(f.changes, 1);

    // The worked page is refused wherever it stands, and only it.
    f.worked = 1;
    // Now c.plt in row 1 is the worked page, and a.plt can go from row 0, the very row that was
    // refused above.
    f.list->selectRow(0);
    f.list->OnDeletePage();
    QCOMPARE(f.Names(), (QStringList{"c.plt"}));
}

void PageListTest::deletingTheLastRowSelectsTheNewLastRow()
{
    ListFixture f;
    f.list->selectRow(2);
    f.list->OnDeletePage();
    QCOMPARE(f.list->SelectedIndex(), 1);
    QCOMPARE(f.view.CurrentPageIndex(), 1);
    QVERIFY(f.doc.DeletePage(1));
    f.list->selectRow(0);
    f.list->OnDeletePage();
    QCOMPARE(f.list->rowCount(), 0);
    QCOMPARE(f.list->SelectedIndex(), -1);
}

void PageListTest::clearAsksAndIsRefusedWhileWorking()
{
    ListFixture f(1);
    f.jobRunning = true;
    {
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
        f.list->OnClearList();
        QCOMPARE(boxes.Seen(), QStringList{"Can not remove file while working!"});
    }
    QCOMPARE(f.doc.Pages().size(), size_t{3});

    f.jobRunning = false;
    {
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Cancel)});
        f.list->OnClearList();
        QCOMPARE(boxes.Seen(), QStringList{"Clear the list?"});
    }
    QCOMPARE(f.doc.Pages().size(), size_t{3});
    {
        ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
        f.list->OnClearList();
    }
    QVERIFY(f.doc.Pages().empty());
    QCOMPARE(f.list->rowCount(), 0);
    QCOMPARE(f.changes, 1);
}

// With a job running, page 0 is the worked one, so the third page lands at index 1 instead of 0.
// The pages it passes keep their order among themselves.
void PageListTest::moveToFrontGoesBehindTheWorkedPage_data()
{
    QTest::addColumn<bool>("jobRunning");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("idle, third row") << false << 2 << QStringList{"c.plt", "a.plt", "b.plt"};
    QTest::newRow("working, third row") << true << 2 << QStringList{"a.plt", "c.plt", "b.plt"};
    QTest::newRow("first row stays") << false << 0 << QStringList{"a.plt", "b.plt", "c.plt"};
}

void PageListTest::moveToFrontGoesBehindTheWorkedPage()
{
    QFETCH(bool, jobRunning);
    QFETCH(int, row);
    QFETCH(QStringList, names);
    ListFixture f;
    f.jobRunning = jobRunning;
    f.list->selectRow(row);
    f.list->OnMoveToFront();
    QCOMPARE(f.Names(), names);
    // The test does not refresh the list itself, so the command must have rewritten the cells
    // after the move.
    QCOMPARE(f.list->item(0, 3)->text(), names.front() + QString::fromUtf8("---第001页"));
}

// Text that is not a number keeps the dialog open; 2.7 copies are 2.
void PageListTest::copiesTakeTheWholePartOfANumber()
{
    ListFixture f(1);
    f.jobRunning = true;
    f.list->selectRow(0);
    ModalWatcher windows({
        [](QWidget& w) {
            QCOMPARE(w.findChild<QLabel*>(QStringLiteral("id1224"))->text(), QStringLiteral("Input Copies"));
            TypeAndAccept(w, QStringLiteral("two"));
        },
        ModalWatcher::Press(QMessageBox::Ok),
        [](QWidget& w) { TypeAndAccept(w, QStringLiteral("2.7")); },
    });
    f.list->OnChangeCopies();
    QCOMPARE(windows.Seen().size(), 3);
    QCOMPARE(f.doc.Pages()[0].m_nCopies, 2);
    QCOMPARE(f.list->item(0, 1)->text(), QStringLiteral("2"));
    QCOMPARE(f.changes, 1);
}

void PageListTest::timeColumnShowsWhatItIsGiven()
{
    ListFixture f;
    f.list->SetPageTime([](const COnePage& page) { return QString::fromStdString(page.m_strName + " time"); });
    f.list->Refresh();
    QVERIFY(f.list->isColumnHidden(5));
    // A time source alone fills nothing: the cell stays empty while the estimate is switched off.
    QCOMPARE(f.list->item(1, 5)->text(), QString());
    f.display.ShowEstimate = 1;
    f.list->Refresh();
    QVERIFY(!f.list->isColumnHidden(5));
    QCOMPARE(f.list->item(1, 5)->text(), QStringLiteral("b.plt time"));
}

QTEST_MAIN(PageListTest)
#include "PageListTest.moc"
