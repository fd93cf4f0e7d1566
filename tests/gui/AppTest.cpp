// Start-up and exit of the whole application: settings, language, data folder, the window, the
// handover to a running first start, and the settings written back at a normal end.
#include "ModalWatcher.h"
#include "app/MainFrame.h"
#include "app/MyListView.h"
#include "app/VantrelApp.h"
#include "base/Log.h"
#include "settings/ImportTools.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMenuBar>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// An instance name of this test run's own, so that a running Vantrel is never disturbed.
QString TestInstanceName()
{
    return QStringLiteral("VantrelTest%1").arg(QCoreApplication::applicationPid());
}

struct AppFixture {
    QTemporaryDir programDir;

    CVantrelApp::Options Options() const { return {programDir.path(), TestInstanceName()}; }

    QString WritePlot(const QString& name)
    {
        const QString path = programDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("IN;SP1;PU0,0;PD400,0,400,400;PU;") < 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    void WriteSettings(const QByteArray& text)
    {
        QFile file(programDir.filePath(QStringLiteral("setting.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QStringList SavedKeys()
    {
        QFile file(programDir.filePath(QStringLiteral("setting.ini")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList keys;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.contains('='))
                keys << QString::fromUtf8(line.left(line.indexOf('=')));
        return keys;
    }

    QString SavedValue(const QString& key)
    {
        QFile file(programDir.filePath(QStringLiteral("setting.ini")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith(key.toUtf8() + '='))
                return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
        return {};
    }
};

QString FirstMenuTitle(CVantrelApp& app)
{
    return app.MainFrame()->menuBar()->actions().front()->text();
}

} // namespace

class AppTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startsAndSavesEverySettingInOrder();
    void englishCatalogServesTheMenus();
    void missingCatalogKeepsTheChineseMenus();
    void logBesideTheSettingsKeepsWhatWasNotShown();
    void settingsFileThatCannotBeUsedIsReported_data();
    void settingsFileThatCannotBeUsedIsReported();
    void laterStartShowsTheFirstWindow();
    void filesOnTheCommandLineJoinTheList();
    void laterStartHandsItsFilesToTheFirst();
    void handoverLines_data();
    void handoverLines();
    void handoverBeyondItsBoundsIsDropped();
    void laterStartWithoutAnswerSaysTheProgramRuns();
    void otherUsersFilesNeverStopTheProgram_data();
    void otherUsersFilesNeverStopTheProgram();

private:
    QTemporaryDir m_runtime; // this run's private runtime folder
};

// The lock and the socket go to a runtime folder of this test run's own, so that a running
// Vantrel is never disturbed.
void AppTest::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void AppTest::startsAndSavesEverySettingInOrder()
{
    AppFixture f;
    {
        CVantrelApp app(f.Options());
        QVERIFY(app.InitInstance());
        QVERIFY(app.MainFrame()->isMaximized());
        QVERIFY(QDir(f.programDir.filePath(QStringLiteral("plot"))).exists());
        QVERIFY(QFile::exists(f.programDir.filePath(QStringLiteral("fon_en.bin"))));
        QCOMPARE(FirstMenuTitle(app), QString::fromUtf8("文件(&F)"));
        app.MainFrame()->findChild<QAction*>(QStringLiteral("id1121"))->trigger();
        QVERIFY(app.MainFrame()->close());
        app.ExitInstance();
    }
    QStringList expected;
    for (const std::string_view section :
         {kSettingsSection, kViewSection, kLinkSection, kResumeSection, kCutPlanSection, kImportToolsSection})
        for (const std::string_view key : SettingKeyNames(section))
            expected << QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    for (size_t i = 1; i <= kMaxRecentFiles; ++i)
        expected << QStringLiteral("File%1").arg(i);
    QCOMPARE(f.SavedKeys(), expected);
    QCOMPARE(f.SavedValue(QStringLiteral("ConnectViaNet")), QStringLiteral("1"));
    QCOMPARE(f.SavedValue(QStringLiteral("MachineIP")), QStringLiteral("-620648256"));
}

void AppTest::englishCatalogServesTheMenus()
{
    AppFixture f;
    f.WriteSettings("[Para]\nLanguage=1\n");
    QVERIFY(QFile::copy(QStringLiteral(VANTREL_PROGRAM_DIR "/DLL_EN.qm"), f.programDir.filePath(QStringLiteral("DLL_EN.qm"))));
    CVantrelApp app(f.Options());
    QVERIFY(app.InitInstance());
    QCOMPARE(FirstMenuTitle(app), QStringLiteral("&File"));
    QCOMPARE(app.MainFrame()->statusBar()->currentMessage(), QStringLiteral("Ready"));
    QCOMPARE(app.MainFrame()->PageList().horizontalHeaderItem(1)->text(), QStringLiteral("Copies"));
}

// The interface stays Chinese, while the texts the program picks by language are English.
void AppTest::missingCatalogKeepsTheChineseMenus()
{
    AppFixture f;
    f.WriteSettings("[Para]\nLanguage=1\n");
    CVantrelApp app(f.Options());
    QVERIFY(app.InitInstance());
    QVERIFY(app.MainFrame()->Note().Box() != nullptr);
    QCOMPARE(app.MainFrame()->Note().Box()->text(),
             QStringLiteral("The English catalog could not be loaded: menus and dialogs stay Chinese."));
    QCOMPARE(FirstMenuTitle(app), QString::fromUtf8("文件(&F)"));
    QCOMPARE(app.MainFrame()->PageList().horizontalHeaderItem(1)->text(), QStringLiteral("Copies"));
}

// A data folder that is gone is replaced without a message, as it always was; the log beside
// setting.ini says so.
void AppTest::logBesideTheSettingsKeepsWhatWasNotShown()
{
    AppFixture f;
    f.WriteSettings("[Para]\nDataDir=/no/such/folder/\n");
    {
        CVantrelApp app(f.Options());
        QVERIFY(app.InitInstance());
    }
    QFile log(f.programDir.filePath(QStringLiteral("vantrel.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY2(text.contains(" info DataDir /no/such/folder/ is missing"), text.constData());
    SetLogSink(nullptr);
}

void AppTest::settingsFileThatCannotBeUsedIsReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("atStart");
    const QString notRead = QString::fromUtf8("设置读取失败, 使用默认设置:\n");
    QTest::newRow("FIFO") << "fifo" << notRead;
    QTest::newRow("read-only") << "read-only" << QString();
}

// A setting.ini that is a FIFO does not hold up the start, and one marked read-only is left as
// it is; the operator is told, at the start in the note that takes no answer (the end signals wait
// while the program starts), at the end in a box.
void AppTest::settingsFileThatCannotBeUsedIsReported()
{
    QFETCH(QString, kind);
    QFETCH(QString, atStart);
    const QString notSaved = QString::fromUtf8("设置保存失败:\n");
    AppFixture f;
    const QString path = f.programDir.filePath(QStringLiteral("setting.ini"));
    const QByteArray old = "[Para]\nFCPenNumber=5\n";
    if (kind == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        f.WriteSettings(old);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
    {
        CVantrelApp app(f.Options());
        QVERIFY(app.InitInstance());
        const QMessageBox* note = app.MainFrame()->Note().Box();
        QCOMPARE(note != nullptr, !atStart.isEmpty());
        if (note)
            QVERIFY2(note->text().startsWith(atStart) && note->text().contains(path), qPrintable(note->text()));
        QVERIFY(app.MainFrame()->close());
        app.ExitInstance();
    }
    QCOMPARE(boxes.Seen().size(), 1);
    QVERIFY2(boxes.Seen()[0].startsWith(notSaved) && boxes.Seen()[0].contains(path), qPrintable(boxes.Seen()[0]));
    if (kind == QStringLiteral("fifo")) {
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }
}

// The later start runs on a thread of its own, since the first answers on this one.
void AppTest::laterStartShowsTheFirstWindow()
{
    AppFixture f;
    CVantrelApp first(f.Options());
    QVERIFY(first.InitInstance());
    first.MainFrame()->hide();

    bool claimed = true;
    bool answered = false;
    std::atomic<bool> done = false;
    std::thread later([&] {
        SingleInstance instance(TestInstanceName());
        claimed = instance.Claim();
        answered = !claimed && instance.AskFirstToShow();
        done = true;
    });
    // The first sends its answer from this thread's event loop, so it keeps running until the
    // later start is through.
    QTRY_VERIFY(done);
    later.join();
    QVERIFY(first.MainFrame()->isVisible());
    QVERIFY(!claimed);
    QVERIFY(answered);
}

// vantrel a.plt missing.plt: the file read joins the list, the one missing is named.
void AppTest::filesOnTheCommandLineJoinTheList()
{
    AppFixture f;
    const QString plot = f.WritePlot(QStringLiteral("a.plt"));
    CVantrelApp::Options options = f.Options();
    options.files = {plot, f.programDir.filePath(QStringLiteral("missing.plt"))};
    ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
    CVantrelApp app(options);
    QVERIFY(app.InitInstance());
    QTRY_COMPARE(boxes.Seen(), QStringList{QString::fromUtf8("文件打开失败!\nmissing.plt")});
    QCOMPARE(app.MainFrame()->PageList().rowCount(), 1);
    QVERIFY(app.MainFrame()->PageList().item(0, 3)->text().startsWith(QStringLiteral("a.plt")));
}

// A later start given files hands them to the first, which adds them, and ends.
void AppTest::laterStartHandsItsFilesToTheFirst()
{
    AppFixture f;
    CVantrelApp first(f.Options());
    QVERIFY(first.InitInstance());
    const QStringList files = {f.WritePlot(QStringLiteral("one.plt")), f.WritePlot(QStringLiteral("two\nlines.plt"))};
    std::atomic<bool> answered = false;
    std::thread later([&] {
        SingleInstance instance(TestInstanceName());
        answered = !instance.Claim() && instance.AskFirstToShow(files);
    });
    QTRY_COMPARE(first.MainFrame()->PageList().rowCount(), 2);
    later.join();
    QVERIFY(answered);
    QVERIFY(first.MainFrame()->PageList().item(1, 3)->text().startsWith(QStringLiteral("two\nlines.plt")));
}

void AppTest::handoverLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("show") << QByteArray("show\n") << int(HandoverLine::Show) << QString();
    QTest::newRow("a file") << QByteArray("open file:///d/a%20b.plt\n") << int(HandoverLine::Open) << "/d/a b.plt";
    QTest::newRow("a line break in the name") << QByteArray("open file:///d/a%0Ab\n") << int(HandoverLine::Open) << "/d/a\nb";
    QTest::newRow("as written") << HandoverRequest({QStringLiteral("/d/x%y.dxf")}).chopped(5) << int(HandoverLine::Open)
                                << "/d/x%y.dxf";
    QTest::newRow("relative") << QByteArray("open a.plt\n") << int(HandoverLine::Refused) << QString();
    QTest::newRow("not a file") << QByteArray("open http://host/a.plt\n") << int(HandoverLine::Refused) << QString();
    QTest::newRow("no line end") << QByteArray("open file:///a.plt") << int(HandoverLine::Refused) << QString();
    QTest::newRow("show with more") << QByteArray("show me\n") << int(HandoverLine::Refused) << QString();
    QTest::newRow("other") << QByteArray("quit\n") << int(HandoverLine::Refused) << QString();
    QTest::newRow("too long") << QByteArray("open file:///") + QByteArray(kMaxHandoverLine, 'a') + "\n"
                              << int(HandoverLine::Refused) << QString();
}

void AppTest::handoverLines()
{
    QFETCH(QByteArray, line);
    QFETCH(int, kind);
    QFETCH(QString, file);
    const HandoverLine read = ReadHandoverLine(line);
    QCOMPARE(int(read.kind), kind);
    QCOMPARE(read.file, file);
}

// A peer that sends more files than allowed, a line without end or a line of its own invention is
// cut off and nothing of its request is carried out.
void AppTest::handoverBeyondItsBoundsIsDropped()
{
    SingleInstance first(TestInstanceName());
    QVERIFY(first.Claim());
    QSignalSpy files(&first, &SingleInstance::FilesRequested);
    QSignalSpy shown(&first, &SingleInstance::ShowRequested);
    const QString socketPath = QDir(m_runtime.path()).filePath(TestInstanceName());
    QByteArray tooMany;
    for (qsizetype i = 0; i <= kMaxHandoverFiles; ++i)
        tooMany += "open file:///f" + QByteArray::number(i) + "\n";
    for (const QByteArray& request : {tooMany + "show\n", QByteArray(kMaxHandoverLine + 10, 'x') + "\nshow\n",
                                      QByteArray("open file:///a\nhello\nshow\n")}) {
        QLocalSocket peer;
        peer.connectToServer(socketPath);
        QVERIFY(peer.waitForConnected(kHandoverTimeoutMs));
        peer.write(request);
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QVERIFY(!peer.canReadLine());
    }
    QCOMPARE(files.count(), 0);
    QCOMPARE(shown.count(), 0);
}

// The lock is held but nobody listens: the first start is there and cannot be reached.
void AppTest::laterStartWithoutAnswerSaysTheProgramRuns()
{
    AppFixture f;
    QLockFile lock(QDir(m_runtime.path()).filePath(TestInstanceName() + QStringLiteral(".lock")));
    QVERIFY(lock.tryLock(0));
    ModalWatcher boxes({ModalWatcher::Press(QMessageBox::Ok)});
    CVantrelApp later(f.Options());
    QVERIFY(!later.InitInstance());
    QCOMPARE(boxes.Seen(), QStringList{"Application running"});
    QVERIFY(later.MainFrame() == nullptr);
}

void AppTest::otherUsersFilesNeverStopTheProgram_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("the old place in the temporary folder") << "old place";
    QTest::newRow("the per-user folder as a link to theirs") << "link";
    QTest::newRow("the per-user folder open to everyone") << "open folder";
}

// Someone else's lock, held, and a socket that would answer "shown", placed where the program
// once looked or where it falls back to without a runtime folder. The program starts and never
// talks to them; without a private folder it runs unguarded.
void AppTest::otherUsersFilesNeverStopTheProgram()
{
    QFETCH(QString, where);
    QTemporaryDir temp;
    QDir tmp(temp.path());
    const QString own = QStringLiteral("vantrel-%1").arg(getuid());
    QString theirs; // the folder holding their lock and socket
    QString name = TestInstanceName();
    if (where == QStringLiteral("old place")) {
        theirs = tmp.path();
        name += QStringLiteral("-%1").arg(getuid());
    } else if (where == QStringLiteral("link")) {
        QVERIFY(tmp.mkdir(QStringLiteral("theirs")));
        theirs = tmp.filePath(QStringLiteral("theirs"));
        QVERIFY(QFile::link(theirs, tmp.filePath(own)));
    } else {
        QVERIFY(tmp.mkdir(own));
        theirs = tmp.filePath(own);
        QVERIFY(QFile::setPermissions(theirs, QFileDevice::Permissions(0x7777)));
    }
    QLockFile lock(QDir(theirs).filePath(name + QStringLiteral(".lock")));
    QVERIFY(lock.tryLock(0));
    QLocalServer server;
    QVERIFY(server.listen(QDir(theirs).filePath(name)));
    connect(&server, &QLocalServer::newConnection, &server, [&server] {
        QLocalSocket* socket = server.nextPendingConnection();
        socket->write("shown\n");
        socket->flush();
    });

    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    if (where != QStringLiteral("old place"))
        qunsetenv("XDG_RUNTIME_DIR");
    {
        AppFixture f;
        ModalWatcher boxes;
        CVantrelApp app(f.Options());
        const bool started = app.InitInstance();
        QCoreApplication::processEvents();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qunsetenv("TMPDIR");
        QVERIFY(started);
        QVERIFY(app.MainFrame() != nullptr);
        QVERIFY(boxes.Seen().isEmpty());
        QVERIFY(!server.hasPendingConnections());
    }
}

QTEST_MAIN(AppTest)
#include "AppTest.moc"
