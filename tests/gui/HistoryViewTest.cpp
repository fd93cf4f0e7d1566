// The production record's window against a record of its own: filters, totals per day, CSV,
// knife life, and "cut again" through the main frame, into the saved queue.
#include "GuiFixtures.h"
#include "ModalWatcher.h"
#include "app/MainFrame.h"
#include "base/Files.h"
#include "doc/FileHash.h"
#include "job/QueueFile.h"
#include "history/HistoryView.h"
#include "record/KnifeLife.h"

#include <QComboBox>
#include <deque>
#include <QDateEdit>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// 24 x 60 x 60 x 1000 milliseconds.
constexpr int64_t kDayMs = 86'400'000;

// Makes the record of one page that took a minute. The four tools get different lengths, 1 to 4
// metres, so a total taken from the wrong tool shows at once: four such pages give 4, 8, 12 and
// 16.
PageRecord Start(const std::string& file, RecordOutcome outcome, int64_t startedMs)
{
    PageRecord page;
    page.file = page.pageName = file;
    page.pageIndex = 1;
    page.startedMs = startedMs;
    page.endedMs = startedMs + 60'000;
    page.outcome = outcome;
    page.metres = {1.0, 2.0, 3.0, 4.0};
    page.link = "USB";
    return page;
}

// A view over a record of four pages. The order of the members matters: the folder comes before
// the recorder whose database lies in it, and the view comes last so that it is destroyed first.
// The hooks capture this fixture, so it must not be copied or moved.
struct ViewFixture {
    QTemporaryDir dir;
    CSetDisp display;
    Recorder recorder{{.path = dir.filePath(QStringLiteral("vantrel.db")).toStdString()}};
    KnifeLimits limits{};
    std::vector<std::pair<PageRecord, bool>> cutAgain; // each try, and whether as the file is now
    std::deque<CutAgainResult> results;               // the frame's answers, Added when none is left
    std::unique_ptr<HistoryView> view;

    ViewFixture()
    {
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        recorder.Record(Start("shirt.plt", RecordOutcome::Done, now - kDayMs));
        recorder.Record(Start("shirt.plt", RecordOutcome::Failed, now - 1000));
        recorder.Record(Start("=trousers.plt", RecordOutcome::Done, now));
        recorder.Record(Start("old.plt", RecordOutcome::Done, now - 90 * kDayMs)); // before the range shown
        // Has the four pages written before the view is built and reads them.
        recorder.Flush();
        view = std::make_unique<HistoryView>(display, HistoryView::Hooks{
                                                          .recorder = recorder,
                                                          .limits = [this] { return limits; },
                                                          .setLimits = [this](const KnifeLimits& l) { limits = l; },
                                                          .cutAgain =
                                                              [this](const PageRecord& page, bool asItIsNow) {
                                                                  // The try is noted before the answer is chosen, so
                                                                  // the list also holds the tries that were turned
                                                                  // down.
                                                                  cutAgain.emplace_back(page, asItIsNow);
                                                                  // Answers are used up from the front. A test
                                                                  // therefore scripts only the refusals, and the try
                                                                  // after the last of them succeeds.
                                                                  if (results.empty())
                                                                      return CutAgainResult::Added;
                                                                  const CutAgainResult next = results.front();
                                                                  results.pop_front();
                                                                  return next;
                                                              }});
    }
};

} // namespace

class HistoryViewTest : public QObject {
    Q_OBJECT

private slots:
    void filtersNarrowThePagesAndTotalsGoByDay();
    void exportsTheListedPagesAsCsv();
    void bladeChangedAndLimitsPerTool();
    void cutAgainSaysWhyAndOffersAWayOn();
    void theFrameCutsAgainOnlyTheFileAsItWasCut();
};

void HistoryViewTest::filtersNarrowThePagesAndTotalsGoByDay()
{
    ViewFixture f;
    HistoryView& v = *f.view;
    // Three of the four records: old.plt is 90 days back, outside the range the view opens with.
    QCOMPARE(v.Pages().rowCount(), 3);
    QCOMPARE(v.Pages().item(0, 1)->text(), QStringLiteral("=trousers.plt")); // newest first
    QCOMPARE(v.Totals().rowCount(), 2);
    // The totals run from the oldest day to the newest, the reverse of the page list, so today is
    // the second row.
    QCOMPARE(v.Totals().item(1, 1)->text(), QStringLiteral("2")); // today: two pages
    v.FileFilter().setText(QStringLiteral("shirt"));
    // Called here because the text of the file filter has just been set from code; the result and
    // date filters below take effect without it.
    v.Refresh();
    QCOMPARE(v.Pages().rowCount(), 2);
    v.ResultFilter().setCurrentIndex(2); // failed
    QCOMPARE(v.Pages().rowCount(), 1);
    QCOMPARE(v.Pages().item(0, 12)->text(), QString());
    v.ResultFilter().setCurrentIndex(0);
    v.FileFilter().clear();
    // 100 days back takes in the page of 90 days ago, and with the other filters cleared all four
    // are listed.
    v.From().setDate(QDate::currentDate().addDays(-100));
    QCOMPARE(v.Pages().rowCount(), 4);
    v.To().setDate(QDate::currentDate().addDays(-50));
    // Between 100 and 50 days ago there is only old.plt.
    QCOMPARE(v.Pages().rowCount(), 1);
}

void HistoryViewTest::exportsTheListedPagesAsCsv()
{
    ViewFixture f;
    const QString path = f.dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(f.view->ExportCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The header and the three pages listed, each closed by a carriage return and line feed. The
    // page outside the range is not exported.
    QCOMPARE(csv.count("\r\n"), 4);
    // In the window's language: its header and its results.
    QVERIFY(csv.startsWith(QByteArray("开始,结束,")));
    QVERIFY(csv.contains(QByteArray(",\"完成\",")));
    // A leading '=' would make a spreadsheet read the name as a formula, so an apostrophe is put
    // in front of it.
    QVERIFY(csv.contains("\"'=trousers.plt\""));

    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    // A folder cannot be opened as a file, so the export gives false and tells the operator in one
    // box.
    QVERIFY(!f.view->ExportCsv(f.dir.path())); // a folder
    QCOMPARE(watcher.Seen().size(), 1);

    // The dialog proposes a name of the day and gives a name typed without it the ".csv".
    QString proposed;
    // Runs while the chooser is open, as the click below returns only after it has closed. The
    // proposed name must be read before another is selected.
    ModalWatcher dialog({[&](QWidget& window) {
        auto& chooser = *qobject_cast<QFileDialog*>(&window);
        proposed = QFileInfo(chooser.selectedFiles().value(0)).fileName();
        chooser.selectFile(f.dir.filePath(QStringLiteral("week")));
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(&chooser, "accept");
    }});
    // Finds the button by its Chinese caption, so the test depends on that text.
    for (QPushButton* button : f.view->findChildren<QPushButton*>())
        if (button->text() == QString::fromUtf8("导出CSV..."))
            button->click();
    QCOMPARE(proposed, QString::fromUtf8("生产记录-") + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".csv"));
    QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("week.csv"))));
}

// A tool at its limit is marked; its metres start again only once the change is confirmed. The
// pen is changed whole, not its blade.
void HistoryViewTest::bladeChangedAndLimitsPerTool()
{
    ViewFixture f;
    QTableWidget& knives = f.view->Knives();
    // Takes the red of the metres cell as the mark and reads it at each call, so the same row can
    // be tested before and after a change.
    const auto marked = [&](int row) { return knives.item(row, 1)->foreground().color() == QColor(200, 0, 0); };
    QCOMPARE(knives.item(2, 1)->text(), QStringLiteral("12.00")); // 4 pages x 3 m of full cut
    QVERIFY(!marked(2));
    // The limit equals the 12 metres run, so the mark comes on reaching the limit, not on passing
    // it.
    qobject_cast<QSpinBox*>(knives.cellWidget(2, 2))->setValue(12);
    // The new limit arrives through the hook as soon as the box changes.
    QCOMPARE(f.limits[2], 12.0);
    QVERIFY(marked(2));
    // Pen row 0 has run 4 metres, but no limit was set for it in this test.
    QVERIFY(!marked(0));
    QCOMPARE(knives.findChild<QPushButton*>(QStringLiteral("bladeChanged0"))->text(), QString::fromUtf8("已换笔"));
    {
        // The first click is cancelled and must leave the 12 metres; the second is confirmed and
        // sets them to zero. Both ask the same question.
        ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Cancel), ModalWatcher::Press(QMessageBox::Ok)});
        knives.findChild<QPushButton*>(QStringLiteral("bladeChanged2"))->click();
        QCOMPARE(knives.item(2, 1)->text(), QStringLiteral("12.00"));
        knives.findChild<QPushButton*>(QStringLiteral("bladeChanged2"))->click();
        QCOMPARE(watcher.Seen(), QStringList(2, QString::fromUtf8("确认全切刀已换刀片? 换刀后已走的米数从 0 重新计算。")));
    }
    QCOMPARE(knives.item(2, 1)->text(), QStringLiteral("0.00"));
    QVERIFY(!marked(2));
    // Changing the blade of row 2 leaves the other tools alone: 4 pages x 1 m for row 0.
    QCOMPARE(knives.item(0, 1)->text(), QStringLiteral("4.00"));
}

// A changed file may be cut as it is now; a gone one found elsewhere, and then it must still be the
// file as it was cut, or the operator agrees to cut it as it is.
void HistoryViewTest::cutAgainSaysWhyAndOffersAWayOn()
{
    ViewFixture f;
    // Second row with the newest first, which is the failed shirt.plt. The selection serves all
    // the tries in this test.
    f.view->Pages().selectRow(1);
    f.view->CutAgainSelected();
    QCOMPARE(f.cutAgain.size(), size_t{1});
    QVERIFY(f.cutAgain[0].first.outcome == RecordOutcome::Failed);

    f.cutAgain.clear();
    // One scripted refusal; the second try finds the list empty and is answered with Added.
    f.results = {CutAgainResult::FileChanged};
    {
        ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
        f.view->CutAgainSelected();
        QCOMPARE(watcher.Seen(), QStringList{QString::fromUtf8("文件自切割以来已更改:\nshirt.plt\n按它现在的内容切割?")});
    }
    QCOMPARE(f.cutAgain.size(), size_t{2});
    // The first try asks for the file as it was cut, the second, after the operator's OK, for the
    // file as it is now.
    QVERIFY(!f.cutAgain[0].second && f.cutAgain[1].second);

    f.cutAgain.clear();
    // The file is gone, another is pointed out, and that one turns out to differ from what was
    // cut.
    f.results = {CutAgainResult::FileGone, CutAgainResult::FileChanged};
    const QString found = f.dir.filePath(QStringLiteral("moved.plt"));
    // The chooser needs a file that exists; an empty one will do, since the answers are scripted.
    QFile(found).open(QIODevice::WriteOnly);
    {
        ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok),
                              [&](QWidget& window) {
                                  auto& chooser = *qobject_cast<QFileDialog*>(&window);
                                  // fileNameEdit is the object name Qt gives the name field of its
                                  // own file dialog.
                                  chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(found);
                                  QMetaObject::invokeMethod(&chooser, "accept");
                              },
                              ModalWatcher::Press(QMessageBox::Cancel)});
        f.view->CutAgainSelected();
        QCOMPARE(watcher.Seen().size(), 3);
        QCOMPARE(watcher.Seen()[0], QString::fromUtf8("文件已不在原处:\nshirt.plt\n找到它就可以再切割。"));
        QVERIFY(watcher.Seen()[2].contains(QStringLiteral("moved.plt")));
    }
    // Cancel in the third window ends it: there is no third try.
    QCOMPARE(f.cutAgain.size(), size_t{2});
    // The second try carries the path of the file found, and still asks for it as it was cut.
    QCOMPARE(QString::fromStdString(f.cutAgain[1].first.filePath), found);
    QVERIFY(!f.cutAgain[1].second);

    // For a missing page there is no way on, so one message is shown and no question follows.
    f.results = {CutAgainResult::PageMissing};
    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    f.view->CutAgainSelected();
    QCOMPARE(watcher.Seen(), QStringList{QString::fromUtf8("文件中没有第 1 页:\nshirt.plt")});
}

// Runs the real frame on a real plot file and changes one thing at a time: the page number, the
// contents, then the file itself. The record keeps the hash of the first contents throughout.
void HistoryViewTest::theFrameCutsAgainOnlyTheFileAsItWasCut()
{
    DocumentFixture d;
    QTemporaryDir programDir;
    d.settings.MakePathsIn(programDir.path().toStdString());
    d.settings.WriteFontFiles();
    // This computer's own address, with port 1 set below, keeps the frame from reaching a machine
    // on the network.
    d.settings.MachineIP = PackIPv4(127, 0, 0, 1);
    const QString plot = programDir.filePath(QStringLiteral("two.plt"));
    QFile file(plot);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("IN;SP1;PU0,0;PD1000,0;");
    file.close();
    d.settings.MachinePort = 1;
    auto owned = std::make_unique<CMainFrame>(d.doc, d.settings, d.display);
    // Refers to the object held by owned, so it must not be used after the reset further down.
    CMainFrame& frame = *owned;
    PageRecord page = Start("two.plt", RecordOutcome::Done, 0);
    page.filePath = plot.toStdString();
    // Taken before the file is altered, so the record stands for the contents as they were cut.
    page.fileHash = Sha256OfFile(page.filePath);
    QCOMPARE(frame.CutAgain(page), CutAgainResult::Added);
    QCOMPARE(d.doc.Pages().size(), size_t{1});
    QCOMPARE(d.doc.Pages()[0].m_nCopies, 1);
    // The file has one page, so the second does not exist, although the contents still match.
    page.pageIndex = 2;
    QCOMPARE(frame.CutAgain(page), CutAgainResult::PageMissing);
    page.pageIndex = 1;
    // The added command changes the hash, while page 1 is still there.
    QVERIFY(file.open(QIODevice::Append));
    file.write("PD0,0;");
    file.close();
    QCOMPARE(frame.CutAgain(page), CutAgainResult::FileChanged);
    QCOMPARE(frame.CutAgain(page, true), CutAgainResult::Added);
    QFile::remove(plot);
    // Agreeing to the current contents does not help when there is no file to read.
    QCOMPARE(frame.CutAgain(page, true), CutAgainResult::FileGone);
    // One page for each of the two tries answered with Added; the three refusals left the list
    // alone.
    QCOMPARE(d.doc.Pages().size(), size_t{2});
    // The frame has to be destroyed before the queue file is read below.
    owned.reset(); // the queue as it stands is on the disk
    std::vector<uint8_t> bytes;
    QVERIFY(ReadWholeFile(d.settings.ExeDir + "vantrel.queue", kMaxQueueFileBytes, bytes).ok());
    SavedQueue saved;
    QVERIFY(ReadQueue(bytes, saved).ok);
    QCOMPARE(saved.pages.size(), size_t{2});
    QCOMPARE(saved.pages[1].m_strName, std::string("two.plt"));
}

QTEST_MAIN(HistoryViewTest)
#include "HistoryViewTest.moc"
