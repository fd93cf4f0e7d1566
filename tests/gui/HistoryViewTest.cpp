// The production record's window against a record of its own: filters, totals per day, CSV,
// knife life, and "cut again" through the main frame, into the saved queue.
#include "GuiFixtures.h"
#include "ModalWatcher.h"
#include "app/MainFrame.h"
#include "base/Files.h"
#include "doc/FileHash.h"
#include "job/QueueFile.h"
#include "record/HistoryView.h"
#include "record/KnifeLife.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFile>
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

constexpr int64_t kDayMs = 86'400'000;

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

struct ViewFixture {
    QTemporaryDir dir;
    CSetDisp display;
    Recorder recorder{{.path = dir.filePath(QStringLiteral("vantrel.db")).toStdString()}};
    KnifeLimits limits{};
    std::vector<PageRecord> cutAgain;
    bool fileAtHand = true;
    std::unique_ptr<HistoryView> view;

    ViewFixture()
    {
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        recorder.Record(Start("shirt.plt", RecordOutcome::Done, now - kDayMs));
        recorder.Record(Start("shirt.plt", RecordOutcome::Failed, now - 1000));
        recorder.Record(Start("=trousers.plt", RecordOutcome::Done, now));
        recorder.Record(Start("old.plt", RecordOutcome::Done, now - 90 * kDayMs)); // before the range shown
        recorder.Flush();
        view = std::make_unique<HistoryView>(display, HistoryView::Hooks{
                                                          .recorder = recorder,
                                                          .limits = [this] { return limits; },
                                                          .setLimits = [this](const KnifeLimits& l) { limits = l; },
                                                          .cutAgain =
                                                              [this](const PageRecord& page) {
                                                                  cutAgain.push_back(page);
                                                                  return fileAtHand;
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
    void cutAgainTellsWhenTheFileIsGone();
    void theFrameCutsAgainOnlyTheFileAsItWasCut();
};

void HistoryViewTest::filtersNarrowThePagesAndTotalsGoByDay()
{
    ViewFixture f;
    HistoryView& v = *f.view;
    QCOMPARE(v.Pages().rowCount(), 3);
    QCOMPARE(v.Pages().item(0, 1)->text(), QStringLiteral("=trousers.plt")); // newest first
    QCOMPARE(v.Totals().rowCount(), 2);
    QCOMPARE(v.Totals().item(1, 1)->text(), QStringLiteral("2")); // today: two pages
    v.FileFilter().setText(QStringLiteral("shirt"));
    v.Refresh();
    QCOMPARE(v.Pages().rowCount(), 2);
    v.ResultFilter().setCurrentIndex(2); // failed
    QCOMPARE(v.Pages().rowCount(), 1);
    QCOMPARE(v.Pages().item(0, 12)->text(), QString());
    v.ResultFilter().setCurrentIndex(0);
    v.FileFilter().clear();
    v.From().setDate(QDate::currentDate().addDays(-100));
    QCOMPARE(v.Pages().rowCount(), 4);
    v.To().setDate(QDate::currentDate().addDays(-50));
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
    QCOMPARE(csv.count("\r\n"), 4);
    QVERIFY(csv.startsWith("started,ended,"));
    QVERIFY(csv.contains("\"'=trousers.plt\""));

    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    QVERIFY(!f.view->ExportCsv(f.dir.path())); // a folder
    QCOMPARE(watcher.Seen().size(), 1);
}

void HistoryViewTest::bladeChangedAndLimitsPerTool()
{
    ViewFixture f;
    QTableWidget& knives = f.view->Knives();
    QCOMPARE(knives.item(2, 1)->text(), QStringLiteral("12.00")); // 4 pages x 3 m of full cut
    knives.findChild<QPushButton*>(QStringLiteral("bladeChanged2"))->click();
    QCOMPARE(knives.item(2, 1)->text(), QStringLiteral("0.00"));
    QCOMPARE(knives.item(0, 1)->text(), QStringLiteral("4.00"));
    qobject_cast<QSpinBox*>(knives.cellWidget(1, 2))->setValue(250);
    QCOMPARE(f.limits[1], 250.0);
}

void HistoryViewTest::cutAgainTellsWhenTheFileIsGone()
{
    ViewFixture f;
    f.view->Pages().selectRow(1);
    f.view->CutAgainSelected();
    QCOMPARE(f.cutAgain.size(), size_t{1});
    QVERIFY(f.cutAgain[0].outcome == RecordOutcome::Failed);
    f.fileAtHand = false;
    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    f.view->CutAgainSelected();
    QCOMPARE(watcher.Seen().size(), 1);
    QVERIFY(watcher.Seen()[0].contains(QStringLiteral("shirt.plt")));
}

void HistoryViewTest::theFrameCutsAgainOnlyTheFileAsItWasCut()
{
    DocumentFixture d;
    QTemporaryDir programDir;
    d.settings.MakePathsIn(programDir.path().toStdString());
    d.settings.WriteFontFiles();
    d.settings.MachineIP = PackIPv4(127, 0, 0, 1);
    const QString plot = programDir.filePath(QStringLiteral("two.plt"));
    QFile file(plot);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("IN;SP1;PU0,0;PD1000,0;");
    file.close();
    auto owned = std::make_unique<CMainFrame>(d.doc, d.settings, d.display, 1);
    CMainFrame& frame = *owned;
    PageRecord page = Start("two.plt", RecordOutcome::Done, 0);
    page.filePath = plot.toStdString();
    page.fileHash = Sha256OfFile(page.filePath);
    QVERIFY(frame.CutAgain(page));
    QCOMPARE(d.doc.m_Pages.size(), size_t{1});
    QCOMPARE(d.doc.m_Pages[0].m_nCopies, 1);
    page.pageIndex = 2;
    QVERIFY(!frame.CutAgain(page)); // the file has one page
    page.pageIndex = 1;
    QVERIFY(file.open(QIODevice::Append));
    file.write("PD0,0;");
    file.close();
    QVERIFY(!frame.CutAgain(page)); // changed since it was cut
    QFile::remove(plot);
    QVERIFY(!frame.CutAgain(page));
    QCOMPARE(d.doc.m_Pages.size(), size_t{1});
    owned.reset(); // the queue as it stands is on the disk
    std::vector<uint8_t> bytes;
    QVERIFY(ReadWholeFile(d.settings.ExeDir + "vantrel.queue", kMaxQueueFileBytes, bytes).ok());
    SavedQueue saved;
    QVERIFY(ReadQueue(bytes, saved).ok);
    QCOMPARE(saved.pages.size(), size_t{1});
    QCOMPARE(saved.pages[0].m_strName, std::string("two.plt"));
}

QTEST_MAIN(HistoryViewTest)
#include "HistoryViewTest.moc"
