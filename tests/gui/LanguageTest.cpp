// Every text the window shows is in the language chosen: the English catalog holds no Chinese and
// its Chinese sources no English beyond names; the texts the program picks by language keep to
// their own; and the window, its panel and its dialogs, walked in each language, show nothing of
// the other language's script.
#include "GuiFixtures.h"
#include "ModalWatcher.h"
#include "app/AboutBox.h"
#include "app/MainFrame.h"
#include "app/VantrelApp.h"
#include "dialogs/DlgGetInput.h"
#include "dialogs/DlgImportTools.h"
#include "dialogs/DlgMacPara.h"
#include "dialogs/DlgSetClr.h"
#include "dialogs/DlgSetDir.h"
#include "dialogs/DlgStart.h"
#include "history/HistoryView.h"
#include "job/MachineLink.h"
#include "link/LinkState.h"
#include "panel/MyDlgBar.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Han characters, CJK punctuation and full-width forms.
bool HasChinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
    });
}

// Words a Chinese text may hold: the names of formats, links and the program, units, keys, and
// the language menu's own names ("Language", "English", each language named in itself). A single
// letter is a key or an axis ("(&F)", "X向").
const QStringList kNames = {"HP-GL", "DXF", "SVG", "PLT", "plt", "CSV", "csv", "USB", "IP", "Vantrel", "mm", "cm", "ms",
                            "Xmm", "Ymm", "Ctrl", "DEL", "RRGGBB", "Language", "English"};

// The words of Latin letters a Chinese text holds that are not names: placeholders and printf's
// conversions do not count.
QStringList StrayEnglish(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("%(\\d+\\$)?[-.\\d]*(ll)?[sdfu]|%\\d|%p%")));
    QStringList stray;
    QRegularExpressionMatchIterator words = QRegularExpression(QStringLiteral("[A-Za-z][A-Za-z-]*")).globalMatch(text);
    while (words.hasNext()) {
        const QString word = words.next().captured();
        if (word.size() > 1 && !kNames.contains(word))
            stray << word;
    }
    return stray;
}

// A C++ string literal's text: the escapes our sources use.
QString Unescape(const QString& literal)
{
    QString text;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal[i] != QLatin1Char('\\') || i + 1 == literal.size()) {
            text += literal[i];
            continue;
        }
        const QChar next = literal[++i];
        if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('u') && i + 4 < literal.size()) {
            text += QChar(literal.mid(i + 1, 4).toUShort(nullptr, 16));
            i += 4;
        } else
            text += next;
    }
    return text;
}

// Every pair of texts the sources pick by language: Bilingual and JobText constants, alone or
// in tables, as (Chinese, English).
QList<std::pair<QString, QString>> PickedTexts()
{
    static const QString literal = QStringLiteral("(?:\\s*\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+");
    const QRegularExpression pair(QStringLiteral("\\{(%1),(%1)\\}").arg(literal));
    const QRegularExpression declaration(
        QStringLiteral("(?:Bilingual|JobText)(?:, \\d+>)?\\s+\\w+(?:\\[\\])?\\s*=\\s*\\{(\\{?(?:[^;])*?)\\};"));
    const QRegularExpression part(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    const auto join = [&](const QString& parts) {
        QString text;
        for (QRegularExpressionMatchIterator it = part.globalMatch(parts); it.hasNext();)
            text += Unescape(it.next().captured(1));
        return text;
    };
    QList<std::pair<QString, QString>> texts;
    for (const char* folder : {"/src/gui", "/src/core/job"}) {
        QDirIterator files(QStringLiteral(VANTREL_SOURCE_DIR) + QLatin1String(folder), {"*.h", "*.cpp"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(file.fileName()));
            const QString source = QString::fromUtf8(file.readAll());
            for (QRegularExpressionMatchIterator d = declaration.globalMatch(source); d.hasNext();) {
                const QString body = QLatin1Char('{') + d.next().captured(1) + QLatin1Char('}');
                for (QRegularExpressionMatchIterator p = pair.globalMatch(body); p.hasNext();) {
                    const QRegularExpressionMatch m = p.next();
                    texts.append({join(m.captured(1)), join(m.captured(2))});
                }
            }
        }
    }
    return texts;
}

// What a window shows in words: its title, its widgets' texts and tips, its menus' actions, the
// texts of its links without their markup. A context menu's own title is never shown.
QStringList TextsOf(QWidget& window)
{
    QStringList texts = {window.windowTitle()};
    for (QAction* action : window.findChildren<QAction*>())
        if (action->menu() == nullptr || !action->associatedObjects().isEmpty())
            texts << action->text() << action->toolTip() << action->statusTip();
    for (QLabel* label : window.findChildren<QLabel*>())
        texts << QString(label->text()).remove(QRegularExpression(QStringLiteral("<[^>]*>"))) << label->toolTip();
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        texts << button->text() << button->toolTip();
    for (QGroupBox* group : window.findChildren<QGroupBox*>())
        texts << group->title();
    for (QComboBox* box : window.findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    for (QTableWidget* table : window.findChildren<QTableWidget*>())
        for (int i = 0; i < table->columnCount(); ++i)
            if (QTableWidgetItem* item = table->horizontalHeaderItem(i))
                texts << item->text();
    if (auto* frame = qobject_cast<QMainWindow*>(&window))
        for (QAction* menu : frame->menuBar()->actions())
            texts << menu->text();
    texts.removeAll(QString());
    return texts;
}

// In English: no Chinese but the language menu's own name of Chinese; in Chinese: no English but
// names.
QStringList OtherLanguage(const QStringList& texts, bool english)
{
    QStringList found;
    for (const QString& text : texts)
        if (english ? HasChinese(text) && text != QString::fromUtf8("简体中文") : !StrayEnglish(text).isEmpty())
            found << text;
    return found;
}

} // namespace

class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    void catalogHoldsOneLanguageEach();
    void pickedTextsKeepToTheirLanguage();
    void windowShowsOneLanguage_data();
    void windowShowsOneLanguage();

private:
    QTemporaryDir m_runtime;
};

void LanguageTest::catalogHoldsOneLanguageEach()
{
    QFile catalog(QStringLiteral(VANTREL_RESOURCES_DIR "/translations/DLL_EN.ts"));
    QVERIFY(catalog.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&catalog);
    QString source;
    int messages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
            QVERIFY2(StrayEnglish(source).isEmpty(), qPrintable(source));
        } else if (xml.name() == QLatin1String("translation")) {
            const QString english = xml.readElementText();
            QVERIFY2(!HasChinese(english), qPrintable(source + QStringLiteral(" -> ") + english));
            ++messages;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(messages > 200);
}

void LanguageTest::pickedTextsKeepToTheirLanguage()
{
    const QList<std::pair<QString, QString>> texts = PickedTexts();
    QVERIFY(texts.size() > 100);
    for (const auto& [chinese, english] : texts) {
        QVERIFY2(StrayEnglish(chinese).isEmpty(), qPrintable(chinese));
        QVERIFY2(!HasChinese(english), qPrintable(english));
    }
}

void LanguageTest::windowShowsOneLanguage_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
}

// The program as it starts, in each language with its catalog, then the panel in every machine
// state and each dialog.
void LanguageTest::windowShowsOneLanguage()
{
    QFETCH(bool, english);
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QTemporaryDir programDir;
    QFile settings(programDir.filePath(QStringLiteral("setting.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(english ? "[Para]\nLanguage=1\n" : "[Para]\nLanguage=0\n");
    settings.close();
    QVERIFY(QFile::copy(QStringLiteral(VANTREL_PROGRAM_DIR "/DLL_EN.qm"), programDir.filePath(QStringLiteral("DLL_EN.qm"))));
    CVantrelApp app({programDir.path(), QStringLiteral("VantrelLanguageTest%1").arg(QCoreApplication::applicationPid())});
    QVERIFY(app.InitInstance());
    QStringList shown = TextsOf(*app.MainFrame());

    DocumentFixture f;
    f.display.Language = english ? kLanguageEnglish : kLanguageChinese;
    f.settings.MakePathsIn(programDir.path().toStdString());
    LinkState state;
    MachineLink machine(state, f.settings, {.port = 1});
    CMyDlgBar panel(machine.Link(), state, f.display);
    state.ParaLoaded = true;
    for (const uint8_t machineState : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255}) {
        state.MachineState = machineState;
        panel.Refresh();
        shown << TextsOf(panel);
    }
    CDlgMacPara machineDialog(machine.Link(), state, f.settings, f.display);
    CDlgSetDir software(f.settings);
    CDlgSetClr colours(f.display, f.settings);
    CDlgImportTools tools(f.settings);
    CDlgStart start(machine.Link(), state, {[] { return false; }, [] {}});
    CDlgGetInput input(QStringLiteral("?"), 1);
    for (QWidget* dialog : std::initializer_list<QWidget*>{&machineDialog, &software, &colours, &tools, &start, &input})
        shown << TextsOf(*dialog);
    QTemporaryDir recordDir;
    Recorder recorder({.path = recordDir.filePath(QStringLiteral("vantrel.db")).toStdString()});
    recorder.Record({});
    recorder.Flush();
    HistoryView history(f.display, {.recorder = recorder});
    shown << TextsOf(history);
    ModalWatcher about({[&shown](QWidget& box) {
        shown << TextsOf(box);
        qobject_cast<QDialog*>(&box)->accept();
    }});
    ShowAboutBox(app.MainFrame());

    const QStringList other = OtherLanguage(shown, english);
    QVERIFY2(other.isEmpty(), qPrintable(other.join(QStringLiteral(" | "))));
    app.MainFrame()->close();
}

QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
