// The start, software settings, display settings and machine settings dialogs: what each stores,
// what it refuses, and what reaches the simulated machine.
#include "GuiFixtures.h"
#include "ModalWatcher.h"
#include "ShellIds.h"
#include "SimLink.h"
#include "TestFiles.h"
#include "dialogs/DlgGetInput.h"
#include "dialogs/DlgImportTools.h"
#include "dialogs/DlgMacPara.h"
#include "dialogs/DlgSetClr.h"
#include "dialogs/DlgSetDir.h"
#include "dialogs/DlgStart.h"
#include "dialogs/PenAnalysis.h"
#include "link/MachineStatus.h"
#include "widgets/ColorSwatch.h"
#include "widgets/IpAddressEdit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The id must name a QLineEdit inside the dialog. The lookup goes by object name, and findChild
// gives null for a missing or differently typed widget, which is dereferenced here unchecked.
QLineEdit& Edit(QWidget& dialog, int id)
{
    return *dialog.findChild<QLineEdit*>(ids::IdName(id));
}

// click() runs the connected slots before it returns, so a test can check the outcome on the next
// line. A modal box opened by such a slot holds this call until it is closed, which is why tests
// that expect a box create their ModalWatcher first. A disabled button ignores the click.
void Click(QWidget& dialog, int id)
{
    dialog.findChild<QAbstractButton*>(ids::IdName(id))->click();
}

// Builds the expected refusal for an integer out of bounds, so Range(900, 1100) names 900 and
// 1100. The tests compare whole messages, so the wording must match the dialog's to the character.
QString Range(int low, int high)
{
    return QStringLiteral("请输入一个 %1 至 %2 之间的整数。").arg(low).arg(high);
}

// Opens the start dialog on a state chosen by the test. The two actions handed to the dialog
// capture this fixture, so the fixture must stay in place and outlive the dialog.
struct StartFixture {
    SimLink sim;
    int starts = 0;
    bool jobRunning = false;

    std::unique_ptr<CDlgStart> Open(uint8_t state)
    {
        // Set before the dialog is built, so that its buttons come up for this state. A test may
        // write the field again later to act as a machine that has moved on meanwhile.
        sim.state.MachineState = state;
        // The first action reads jobRunning at the moment the dialog asks, and the second counts
        // each start instead of sending a file.
        auto dialog = std::make_unique<CDlgStart>(
            *sim.link, sim.state, CDlgStart::Actions{[this] { return jobRunning; }, [this] { ++starts; }});
        dialog->show();
        return dialog;
    }
};

// Adds a simulated machine and a temporary folder to the default settings. Tests that need the
// machine's parameters call Connect before Open; without it the dialog opens with no parameters
// read.
struct MachineFixture : DocumentFixture {
    SimLink sim;
    TempDir dir;

    // Runs after the base constructor has filled in the defaults, so the paths set here, inside
    // the temporary folder, are the ones that stay.
    MachineFixture() { settings.MakePathsIn((dir.Path() / "program").string()); }

    // The order matters: the link has to be ready before the parameters can be read, and the state
    // is asked for last. The first step to fail ends the chain and gives false.
    bool Connect()
    {
        return sim.Ready() && ReadMachinePara(*sim.link, sim.state) == kLinkOk && sim.link->Command(cmd::QueryState) == kLinkOk;
    }

    std::unique_ptr<CDlgMacPara> Open()
    {
        // Clears what Connect left in the machine's log, so that the log starts afresh with the
        // dialog.
        sim.machine->ClearLog();
        auto dialog = std::make_unique<CDlgMacPara>(*sim.link, sim.state, settings, display);
        dialog->show();
        return dialog;
    }
};

} // namespace

// Qt Test finds the private slots by name and runs them in the order declared. The class has no
// fields; each test builds what it needs locally, so none depends on an earlier one.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // A slot ending in _data fills the table for the test of the same name, which then runs once
    // for each row.
    void startOffersWhatTheStateAllows_data();
    void startOffersWhatTheStateAllows();
    void startActionsTestTheStateAgain();
    void inputTakesOnlyNumbers();

    void softwareSettingsConvertCompensations();
    void softwareSettingsRefuseAndStoreNothing();
    void penAnalysis_data();
    void penAnalysis();
    void penAnalysisReadsOnlyTheStartOfAFile();

    void displayRestoreOnlyOnOk();
    void displaySizeRefused();

    void importToolsStoreTheTablesOnOk();
    void importToolsRefuseABadColour();

    void machineOkWhileWorkingKeepsValuesUnsent();
    void machineOkWhenReadySendsTheBlockAsRead();
    void machineOkWithTheMachineGone();
    void machineRefusesOutOfRange_data();
    void machineRefusesOutOfRange();
    void machineWithoutParametersEditsOnlyPcSettings();
    void unsignedEditsTakeDigitsOnly();
    void dataFolderChoice();
};

void DialogsTest::startOffersWhatTheStateAllows_data()
{
    QTest::addColumn<int>("state");
    // The flags stand in the order in which the test walks the buttons: start a new file, repeat,
    // continue. A stopped machine, for example, allows the first two and not the third.
    QTest::addColumn<QList<bool>>("enabled");
    QTest::newRow("ready") << 2 << QList<bool>{true, false, false};
    QTest::newRow("paused") << 4 << QList<bool>{false, false, true};
    QTest::newRow("stopped") << 5 << QList<bool>{true, true, false};
    QTest::newRow("finished") << 6 << QList<bool>{true, true, false};
    QTest::newRow("working") << 3 << QList<bool>{false, false, false};
}

void DialogsTest::startOffersWhatTheStateAllows()
{
    QFETCH(int, state);
    QFETCH(QList<bool>, enabled);
    StartFixture f;
    auto dialog = f.Open(static_cast<uint8_t>(state));
    QList<bool> seen;
    for (int id : {ids::kStartNewFile, ids::kRepeatTask, ids::kContinueTask})
        seen << dialog->findChild<QWidget*>(ids::IdName(id))->isEnabled();
    QCOMPARE(seen, enabled);
}

// Buttons are enabled from the state at opening, but the machine may change state while the dialog
// is up. Each click is therefore checked against the state or job of that moment. Each block opens
// a dialog of its own, while the simulator and the start count carry over.
void DialogsTest::startActionsTestTheStateAgain()
{
    StartFixture f;
    QVERIFY(f.sim.Ready());
    {
        auto dialog = f.Open(mstate::Paused);
        // The dialog opened on a paused machine, which then finishes. Continuing must now send no
        // command and leave the dialog open.
        f.sim.state.MachineState = mstate::Finished;
        Click(*dialog, ids::kContinueTask);
        QVERIFY(dialog->isVisible());
        QVERIFY(f.sim.Commands().empty());
    }
    {
        auto dialog = f.Open(mstate::Finished);
        Click(*dialog, ids::kRepeatTask);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // A repeat sends the run command to the machine, and nothing else is sent in this test up
        // to here.
        QCOMPARE(f.sim.Commands(), std::vector<uint8_t>{cmd::Run});
    }
    {
        auto dialog = f.Open(mstate::Ready);
        Click(*dialog, ids::kStartNewFile);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The count covers the repeat above as well: it is 1 after both, so the repeat did not go
        // through the start action.
        QCOMPARE(f.starts, 1);
    }
    {
        // A page still being sent: the dialog closes without starting anything.
        f.jobRunning = true;
        auto dialog = f.Open(mstate::Stopped);
        Click(*dialog, ids::kStartNewFile);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Still the 1 from the block before, as the running job kept the action from being called.
        QCOMPARE(f.starts, 1);
    }
}

// A refused text leaves the dialog open, and the same dialog then takes a valid one. The value is
// a double and keeps its fraction: 2.7 comes back as 2.7, neither rounded nor refused.
void DialogsTest::inputTakesOnlyNumbers()
{
    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    CDlgGetInput dialog(QStringLiteral("输入份数"), 3);
    dialog.show();
    Edit(dialog, ids::kInputValue).setText(QStringLiteral("abc"));
    Click(dialog, ids::kOkButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("请输入一个数字。")});
    Edit(dialog, ids::kInputValue).setText(QStringLiteral("2.7"));
    Click(dialog, ids::kOkButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Value(), 2.7);
}

// Shown in millimetres, stored truncated in plotter units.
void DialogsTest::softwareSettingsConvertCompensations()
{
    DocumentFixture f;
    // 20 units show as 0.5 mm, as there are 40 units to the millimetre.
    f.settings.SharpAngleCompensite = 20;
    CDlgSetDir dialog(f.settings);
    QCOMPARE(Edit(dialog, ids::kSharpAngleCompensation).text(), QStringLiteral("0.5"));
    // 0.51 mm x 40 is 20.4 units, which is stored as 20.
    Edit(dialog, ids::kStartEndCompensation).setText(QStringLiteral("0.51"));
    Edit(dialog, ids::kPltUnit).setText(QStringLiteral("1016"));
    dialog.findChild<QCheckBox*>(ids::IdName(ids::kCutUpAtSharpAngle))->setChecked(true);
    Click(dialog, ids::kOkButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.settings.StartEndCompensite.load(), 20);
    // The field left untouched survives the round trip: 20 units became the text 0.5, and 0.5 x 40
    // is 20 again.
    QCOMPARE(f.settings.SharpAngleCompensite.load(), 20);
    QCOMPARE(f.settings.PLTSCALE.load(), 1016);
    QCOMPARE(f.settings.CutUpAtSA.load(), 1);
    CDlgSetDir again(f.settings);
    // A new dialog starts from the stored 20 units, so it shows 0.5 and not the 0.51 that was
    // typed.
    QCOMPARE(Edit(again, ids::kStartEndCompensation).text(), QStringLiteral("0.5"));
}

// Each case puts one bad field next to one good change. That the good change is not stored either
// shows that the fields are checked before the first is written.
void DialogsTest::softwareSettingsRefuseAndStoreNothing()
{
    DocumentFixture f;
    const int pen = f.settings.FCPenNumber;
    // Every case gets its own dialog and watcher, because a refused dialog stays open with the bad
    // text in it. A number out of bounds is answered with the bounds, while text that is no number
    // gets a message of its own.
    for (const auto& [field, text, message] :
         {std::tuple{ids::kPltUnit, "1200", Range(900, 1100)},
          std::tuple{ids::kExportScaleY, "99", Range(100, 10000)},
          std::tuple{ids::kSharpAngleCompensation, "2.1", QStringLiteral("请输入一个 0 至 2 之间的数字。")},
          std::tuple{ids::kStartEndCompensation, "x", QStringLiteral("请输入一个数字。")}}) {
        ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
        CDlgSetDir dialog(f.settings);
        dialog.show();
        // The new pen has to differ from the stored one, or the check that it is unchanged would
        // prove nothing: 9 in general, 8 when 9 is already stored.
        Edit(dialog, ids::kFullCutPen).setText(QString::number(pen == 9 ? 8 : 9));
        Edit(dialog, field).setText(QString::fromUtf8(text));
        Click(dialog, ids::kOkButton);
        QCOMPARE(watcher.Seen(), QStringList{message});
        QVERIFY(dialog.isVisible());
        QCOMPARE(f.settings.FCPenNumber.load(), pen);
    }
}

// Each row pairs plot bytes with the exact text reported. Rows whose last pen matters end in more
// semicolons, because a pen command that begins within the last three bytes is not found.
void DialogsTest::penAnalysis_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("found");
    // SP1 occurs twice but is listed once, at the place where it was first seen.
    QTest::newRow("first seen order") << QByteArray("IN;SP1;PU0,0;PD100,0;SP4;PD100,100;SP1;")
                                      << QStringLiteral("Find  SP1, SP4,");
    QTest::newRow("lower case") << QByteArray("in;sp2;pu;") << QStringLiteral("Find  SP2,");
    QTest::newRow("not a pen") << QByteArray("SPX;SP;;;") << QStringLiteral("Find ");
    // After an S the scan wants a P. The second S breaks that match without starting a new one, so
    // the SP5 inside goes unnoticed.
    QTest::newRow("double S") << QByteArray("SSP5;;;") << QStringLiteral("Find ");
    // Six bytes, with SP3 starting at the fourth, so it lies wholly in the last three.
    QTest::newRow("within the last three bytes") << QByteArray("IN;SP3") << QStringLiteral("Find ");
    // The pen is the one character after SP less the code of '0': '.' is 46 - 48 = -2, '-' is 45 -
    // 48 = -3 and '+' is 43 - 48 = -5. SP10 counts as SP1, since the second digit is not read.
    QTest::newRow("signs and SP10") << QByteArray("SP.;SP-;SP+;SP10;") << QStringLiteral("Find  SP-2, SP-3, SP-5, SP1,");
    // Twelve different pens are present. The list is full after SP9, so the -2 and -3 that '.' and
    // '-' would give are left out.
    QTest::newRow("ten at most") << QByteArray("SP0SP1SP2SP3SP4SP5SP6SP7SP8SP9SP.SP-;;;")
                                 << QStringLiteral("Find  SP0, SP1, SP2, SP3, SP4, SP5, SP6, SP7, SP8, SP9,");
}

void DialogsTest::penAnalysis()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, found);
    QCOMPARE(PenAnalysisText(std::span<const char>(text.constData(), static_cast<size_t>(text.size()))), found);
}

void DialogsTest::penAnalysisReadsOnlyTheStartOfAFile()
{
    TempDir dir;
    // Filler without a pen command. It has to reach beyond kPenAnalysisBytes + 10, because replace
    // throws when its position lies past the end of the string.
    std::string bytes(200000, ';');
    bytes.replace(10, 4, "SP2;");
    // Ten bytes beyond the part that is read, so SP7 must not turn up in the result.
    bytes.replace(kPenAnalysisBytes + 10, 4, "SP7;");
    const QString path = QString::fromStdString(dir.Write("big.plt", bytes));
    // A file that could not be read gives no value; the empty string then fails the comparison
    // instead of the test throwing.
    QCOMPARE(AnalysePenFile(path).value_or(QString()), QStringLiteral("Find  SP2,"));

    // The dialog speaks its own language, Chinese without the English catalog.
    DocumentFixture f;
    CDlgSetDir dialog(f.settings);
    // Two boxes are expected, in this order: the pens found, then the failure to open the missing
    // file.
    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok), ModalWatcher::Press(QMessageBox::Ok)});
    dialog.AnalysePens(path);
    dialog.AnalysePens(QString::fromStdString((dir.Path() / "missing.plt").string()));
    QCOMPARE(watcher.Seen(), (QStringList{QString::fromUtf8("找到 SP2,"), QString::fromUtf8("文件打开失败!")}));
}

void DialogsTest::displayRestoreOnlyOnOk()
{
    DocumentFixture f;
    // Reads the record anew at each call, in the order background, frame, pen, Fc, Hc.
    const auto colors = [&f] {
        return std::vector<int32_t>{f.display.BGColor, f.display.FRColor, f.display.PenColor, f.display.FcColor,
                                    f.display.HcColor};
    };
    // Differs from the default frame colour, so a restore that reached the record too early would
    // show.
    f.display.FRColor = 123;
    {
        CDlgSetClr dialog(f.display, f.settings);
        Click(dialog, ids::kRestoreColors);
        // Restoring changes the swatches in the dialog; the record still holds 123, as the check
        // after Cancel proves.
        QCOMPARE(dialog.findChild<ColorSwatch*>(ids::IdName(ids::kFrameColor))->Color(), 65280);
        Click(dialog, ids::kCancelButton);
        QCOMPARE(f.display.FRColor, 123);
    }
    CDlgSetClr dialog(f.display, f.settings);
    Click(dialog, ids::kRestoreColors);
    // The lowest width accepted; displaySizeRefused tries 499.
    Edit(dialog, ids::kDisplaySizeX).setText(QStringLiteral("500"));
    dialog.findChild<QCheckBox*>(ids::IdName(ids::kShowSequence))->setChecked(true);
    Click(dialog, ids::kOkButton);
    QCOMPARE(colors(), (std::vector<int32_t>{0, 65280, 16711680, 255, 65535}));
    QCOMPARE(f.display.DispSizeX, 500);
    QCOMPARE(f.settings.DisplaySequence.load(), 1);
}

// A row added with a name and a tool, the others kept, empty rows dropped, on OK only.
void DialogsTest::importToolsStoreTheTablesOnOk()
{
    DocumentFixture f;
    CDlgImportTools dialog(f.settings);
    QTableWidget* layers = dialog.LayerTable();
    QCOMPARE(layers->rowCount(), static_cast<int>(DefaultImportTools().dxfLayers.size()));
    // Drops every default row but the first.
    layers->setRowCount(1); // layer 1, full cut
    layers->insertRow(1);
    // The blanks around the name are trimmed on storing, giving "Notch". The table takes ownership
    // of the item.
    layers->setItem(1, 0, new QTableWidgetItem(QStringLiteral(" Notch ")));
    auto* tool = new QComboBox;
    // The caption is left empty because the stored kind comes from the item's data, not from its
    // text. The table takes over the combo box when it is set as the cell's widget.
    tool->addItem(QString(), kKindHalfCut);
    layers->setCellWidget(1, 1, tool);
    layers->insertRow(2);
    // A row without a name, which must leave no entry behind.
    layers->setItem(2, 0, new QTableWidgetItem(QString()));
    layers->setCellWidget(2, 1, new QComboBox);
    dialog.ColorTable()->item(0, 0)->setText(QStringLiteral("#00ff00"));
    dialog.accept();
    QCOMPARE(f.settings.ImportTools.dxfLayers, (std::vector<LayerTool>{{"1", kKindFullCut}, {"Notch", kKindHalfCut}}));
    QCOMPARE(f.settings.ImportTools.svgColors.front().color, RgbColor(0, 255, 0));
    // One colour was edited in place, so the number of entries stays that of the defaults.
    QCOMPARE(f.settings.ImportTools.svgColors.size(), DefaultImportTools().svgColors.size());
}

// Both tables are edited and one colour is bad. Comparing the complete ImportTools with the
// defaults shows that nothing of either table was stored.
void DialogsTest::importToolsRefuseABadColour()
{
    DocumentFixture f;
    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    CDlgImportTools dialog(f.settings);
    dialog.show();
    // A change in the other table, which the bad colour must hold back as well.
    dialog.LayerTable()->setRowCount(0);
    dialog.ColorTable()->item(0, 0)->setText(QStringLiteral("red"));
    dialog.accept();
    QCOMPARE(watcher.Seen().size(), 1);
    QVERIFY(dialog.isVisible());
    QCOMPARE(f.settings.ImportTools, DefaultImportTools());
}

// The restored colours are waiting in the dialog when the width is refused. Neither may reach the
// record: the width stays as it was and the frame colour stays 123.
void DialogsTest::displaySizeRefused()
{
    DocumentFixture f;
    const int32_t width = f.display.DispSizeX;
    f.display.FRColor = 123;
    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    CDlgSetClr dialog(f.display, f.settings);
    dialog.show();
    Click(dialog, ids::kRestoreColors);
    // One below the lower bound of 500.
    Edit(dialog, ids::kDisplaySizeX).setText(QStringLiteral("499"));
    Click(dialog, ids::kOkButton);
    QCOMPARE(watcher.Seen(), QStringList{Range(500, 10000)});
    QVERIFY(dialog.isVisible());
    QCOMPARE(f.display.DispSizeX, width);
    QCOMPARE(f.display.FRColor, 123);
}

// OK on a busy machine still stores everything: machine parameters go to the copy in the shared
// state, and the start position, address and port go to the settings. The difference from a ready
// machine is that no parameter block is written to the link.
void DialogsTest::machineOkWhileWorkingKeepsValuesUnsent()
{
    MachineFixture f;
    QVERIFY(f.Connect());
    // Set after Connect, whose last step asks the machine for its state.
    f.sim.state.MachineState = mstate::Working;
    auto dialog = f.Open();
    Edit(*dialog, ids::kFullKnifeX).setText(QStringLiteral("-15"));
    Edit(*dialog, ids::kYStartPlotPos).setText(QStringLiteral("150"));
    dialog->findChild<QComboBox*>(ids::IdName(ids::kHeadStopPlace))->setCurrentIndex(1);
    IpAddressEdit& address = *dialog->findChild<IpAddressEdit*>(ids::IdName(ids::kMachineIp));
    // Fills the four parts with 10, 0, 0 and 5.
    for (int k = 0; k < 4; ++k)
        address.Field(k).setText(QString::number(k == 0 ? 10 : k == 3 ? 5 : 0));
    QCOMPARE(Edit(*dialog, ids::kMachinePort).text(), QStringLiteral("5737"));
    Edit(*dialog, ids::kMachinePort).setText(QStringLiteral("9100"));
    // No press is prepared, as no box is expected; the empty list below confirms it.
    ModalWatcher watcher;
    Click(*dialog, ids::kOkButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(watcher.Seen().isEmpty());
    QCOMPARE(f.sim.state.MachineParaCopy.Get().fullKnifeOffsetX, int16_t{-15});
    QCOMPARE(f.sim.state.MachineParaCopy.Get().headStopPlace, uint8_t{1});
    QCOMPARE(f.settings.YStartPlotPos.load(), 150);
    // The first part of the address is kept in the lowest byte, so masking with 0xFF gives 10.
    QCOMPARE(f.settings.MachineIP.load() & 0xFF, 10);
    QCOMPARE(f.settings.MachineIP.load(), PackIPv4(10, 0, 0, 5));
    QCOMPARE(f.settings.MachinePort.load(), 9100);
    QVERIFY(f.sim.LastParaWrite().empty());
}

void DialogsTest::machineOkWhenReadySendsTheBlockAsRead()
{
    MachineFixture f;
    QVERIFY(f.Connect());
    MachinePara para = f.sim.state.MachineParaCopy.Get();
    // Recognisable bytes in a part of the block that the dialog offers no edit for here. They must
    // be in the copy before the dialog opens, and must come back in the write unchanged.
    para.unused16 = {0xAB, 0xCD, 0xEF, 0x01};
    f.sim.state.MachineParaCopy.Set(para);
    auto dialog = f.Open();
    Edit(*dialog, ids::kSquareness).setText(QStringLiteral("101"));
    ModalWatcher watcher;
    Click(*dialog, ids::kOkButton);
    // Saving may finish after the click has returned. QTRY_COMPARE keeps the event loop running
    // and tests again until the result is there or its time is up.
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(watcher.Seen().isEmpty());
    const std::vector<uint8_t> payload = f.sim.LastParaWrite();
    QCOMPARE(payload.size(), size_t{kParaWireSize});
    // The unused bytes lie at offsets 16 to 19 of the block as sent.
    QCOMPARE(std::vector<uint8_t>(payload.begin() + 16, payload.begin() + 20), (std::vector<uint8_t>{0xAB, 0xCD, 0xEF, 0x01}));
    // The block ends in four zero bytes from offset 56, which makes it 60 bytes long.
    QCOMPARE(std::vector<uint8_t>(payload.begin() + 56, payload.end()), std::vector<uint8_t>(4, 0));
    QCOMPARE(payload[51], uint8_t{101});
    // The simulated machine took the value from the same block, so both the offset above and its
    // own reading agree on 101.
    QCOMPARE(f.sim.machine->Params().squareness, uint8_t{101});
}

void DialogsTest::machineOkWithTheMachineGone()
{
    MachineFixture f;
    QVERIFY(f.Connect());
    auto dialog = f.Open();
    // The link goes after the dialog has been filled, so the failure comes up on saving and not on
    // opening.
    f.sim.Unplug();
    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    Click(*dialog, ids::kOkButton);
    QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("保存参数失败!")});
    // A failed save is reported once, and the dialog then closes as accepted all the same.
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
}

void DialogsTest::machineRefusesOutOfRange_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("knife offset") << int(ids::kFullKnifeX) << QStringLiteral("2001") << Range(-2000, 2000);
    // 65536 is one more than 16 bits hold and would wrap to 0 if it were narrowed before the
    // check.
    QTest::newRow("paper cut beyond 16 bits") << int(ids::kPaperCutEnd) << QStringLiteral("65536") << Range(0, 65535);
    // Narrowed to 16 unsigned bits, -1 would pass as 65535, so the sign has to be seen first.
    QTest::newRow("head stop negative") << int(ids::kHeadStopY) << QStringLiteral("-1") << Range(0, 65535);
    QTest::newRow("Y margin") << int(ids::kYStartPlotPos) << QStringLiteral("201") << Range(0, 200);
    // The wording follows the kind of field: this one takes fractions and asks for a number, the
    // next asks for an integer, and the unsigned one after it for a positive integer.
    QTest::newRow("pulses") << int(ids::kPulsesPerMmX) << QStringLiteral("forty") << QStringLiteral("请输入一个数字。");
    QTest::newRow("text in an integer field") << int(ids::kFullKnifeX) << QStringLiteral("a") << QStringLiteral("请输入一个整数。");
    QTest::newRow("empty unsigned field") << int(ids::kDrawSpeed) << QString() << QStringLiteral("请输入一个正整数。");
    QTest::newRow("port 0") << int(ids::kMachinePort) << QStringLiteral("0") << Range(1, 65535);
    QTest::newRow("port beyond 16 bits") << int(ids::kMachinePort) << QStringLiteral("65536") << Range(1, 65535);
}

// Before the bad text goes in, three valid changes are made: a setting, a machine parameter and
// the address. All three must be dropped with it, so the dialog has to check every field before it
// stores the first.
void DialogsTest::machineRefusesOutOfRange()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    MachineFixture f;
    QVERIFY(f.Connect());
    const MachinePara before = f.sim.state.MachineParaCopy.Get();
    const int32_t address = f.settings.MachineIP;
    auto dialog = f.Open();
    dialog->findChild<QCheckBox*>(ids::IdName(ids::kAutoStartWork))->setChecked(true);
    Edit(*dialog, ids::kPenPressure).setText(QStringLiteral("55"));
    dialog->findChild<IpAddressEdit*>(ids::IdName(ids::kMachineIp))->Field(0).setText(QStringLiteral("7"));
    // setText bypasses the filter that applies to typed keys, so any text can be put in front of
    // the check made on OK.
    Edit(*dialog, field).setText(text);
    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    Click(*dialog, ids::kOkButton);
    QCOMPARE(watcher.Seen(), QStringList{message});
    QVERIFY(dialog->isVisible());
    QCOMPARE(f.sim.state.MachineParaCopy.Get(), before);
    QCOMPARE(f.settings.AutoStartWork.load(), 0);
    QCOMPARE(f.settings.MachineIP.load(), address);
    QCOMPARE(f.settings.MachinePort.load(), 5737);
    QVERIFY(f.sim.LastParaWrite().empty());
}

// A sign or a letter typed into an unsigned edit is refused as it is typed; a signed edit takes
// any text and leaves it to OK.
void DialogsTest::unsignedEditsTakeDigitsOnly()
{
    MachineFixture f;
    QVERIFY(f.Connect());
    auto machine = f.Open();
    CDlgSetDir software(f.settings);
    CDlgSetClr display(f.display, f.settings);
    // Gives for each edit what is left after typing "-1a2": "12" where the sign and the letter are
    // refused, the full text where OK does the checking. The head stop and the plotter unit are of
    // the second kind, although negative numbers are out of their range.
    const struct {
        QWidget* dialog;
        int id;
        const char* typed;
    } edits[] = {
        {machine.get(), ids::kTableLengthX, "12"},  {machine.get(), ids::kTravelSpeed, "12"},
        {machine.get(), ids::kFullKnifeX, "-1a2"},  {machine.get(), ids::kHeadStopY, "-1a2"},
        {&software, ids::kPageLength, "12"},        {&software, ids::kFullCutPen, "12"},
        {&software, ids::kPltUnit, "-1a2"},         {&display, ids::kDisplaySizeX, "12"},
    };
    for (const auto& e : edits) {
        QLineEdit& edit = Edit(*e.dialog, e.id);
        // The edits open with their stored value, which would otherwise mix with the typed keys.
        edit.clear();
        QTest::keyClicks(&edit, QStringLiteral("-1a2"));
        QCOMPARE(edit.text(), QString::fromUtf8(e.typed));
    }
}

// Connect is left out on purpose, so no parameters have been read and the machine's fields stay
// disabled.
void DialogsTest::machineWithoutParametersEditsOnlyPcSettings()
{
    MachineFixture f;
    auto dialog = f.Open();
    // The Y start position is disabled with the others, although its value is kept in the settings
    // and not in the machine's block.
    for (int id : {ids::kFullKnifeX, ids::kPulsesPerMmY, ids::kHeadStopPlace, ids::kTravelSpeed, ids::kYStartPlotPos})
        QVERIFY2(!dialog->findChild<QWidget*>(ids::IdName(id))->isEnabled(), qPrintable(QString::number(id)));
    for (int id : {ids::kAutoStartWork, ids::kMachineIp, ids::kMachinePort, ids::kChooseDataDir})
        QVERIFY2(dialog->findChild<QWidget*>(ids::IdName(id))->isEnabled(), qPrintable(QString::number(id)));
}

// The program's own folder is refused; a folder of sub-folders only is taken at once; a folder
// with files needs the operator's OK. The setting changes at once, before OK or Cancel.
void DialogsTest::dataFolderChoice()
{
    MachineFixture f;
    const std::filesystem::path onlyFolders = f.dir.Path() / "only-folders";
    std::filesystem::create_directories(onlyFolders / "inner");
    std::filesystem::create_directories(f.dir.Path() / "with-file");
    f.dir.Write("with-file/a.plt", "IN;");
    f.settings.DataDir = (f.dir.Path() / "start").string() + "/";
    const std::string start = f.settings.DataDir;
    auto dialog = f.Open();
    {
        ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
        // Hands over the folder directly, without a chooser. ExeDir ends in a separator, which is
        // cut off here because a chosen folder comes without one.
        dialog->TakeChosenFolder(QString::fromStdString(f.settings.ExeDir).chopped(1));
        QCOMPARE(watcher.Seen(), QStringList{QStringLiteral("非法的临时文件目录")});
        QCOMPARE(f.settings.DataDir, start);
    }
    {
        ModalWatcher watcher;
        dialog->TakeChosenFolder(QString::fromStdString(onlyFolders.string()));
        QVERIFY(watcher.Seen().isEmpty());
        // The separator is added on storing, so file names can be appended to DataDir directly.
        QCOMPARE(f.settings.DataDir, onlyFolders.string() + "/");
    }
    const std::string withFile = (f.dir.Path() / "with-file").string();
    {
        ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Cancel)});
        dialog->TakeChosenFolder(QString::fromStdString(withFile));
        QCOMPARE(watcher.Seen().size(), 1);
        // Cancel in the question keeps the folder taken in the block before.
        QCOMPARE(f.settings.DataDir, onlyFolders.string() + "/");
    }
    ModalWatcher watcher({ModalWatcher::Press(QMessageBox::Ok)});
    dialog->TakeChosenFolder(QString::fromStdString(withFile));
    QCOMPARE(watcher.Seen().size(), 1);
    Click(*dialog, ids::kCancelButton);
    // The dialog was cancelled, yet the folder stays, because it was stored when the question was
    // answered.
    QCOMPARE(f.settings.DataDir, withFile + "/");
}

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
