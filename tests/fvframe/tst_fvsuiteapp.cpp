#include "loadtrace.h"
#include "onepagedoc.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The fvsuite program, started as users and scripts start it.
class TestFVSuiteApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void opensFileFromCommandLine_data();
    void opensFileFromCommandLine();
    void keepsRunningUntilClosed();
    void noDisplayIsNoCrash();
    void openingLoadsNoUnusedLibrary_data();
    void openingLoadsNoUnusedLibrary();
    void officeFileThatCannotBeConverted();
    void firstTilesAtStart_data();
    void firstTilesAtStart();

private:
    QProcessEnvironment baseEnvironment(const QString& marker) const;
    QTemporaryDir m_tmp;
};

void TestFVSuiteApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(QFile::exists(FVSUITE_EXE));
}

QProcessEnvironment TestFVSuiteApp::baseEnvironment(const QString& marker) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // What the program sets for itself is left to it.
    env.remove("QT_XCB_GL_INTEGRATION");
    // The test command provides an X display (Xvfb); without one, run offscreen.
    const QString display = qEnvironmentVariable("FV_TEST_DISPLAY");
    if (display.isEmpty()) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display);
    }
    env.insert("FV_PLUGIN_DIR", TEST_PLUGIN_DIR);
    env.insert("FV_DATA_DIR", m_tmp.filePath("data"));
    env.insert("FV_TEST_MARKER", marker);
    return env;
}

void TestFVSuiteApp::opensFileFromCommandLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("file the plug-in reads") << "公文.fvt" << QByteArray("FVTEST body") << 0;
    QTest::newRow("file no plug-in reads") << "other.ofd" << QByteArray("FVTEST body") << 1;
}

void TestFVSuiteApp::opensFileFromCommandLine()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, exitCode);
    const QString file = m_tmp.filePath(name);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    const QString marker = m_tmp.filePath(QString("marker-%1").arg(QTest::currentDataTag()));

    QProcess p;
    QProcessEnvironment env = baseEnvironment(marker);
    env.insert("FV_EXIT_AFTER_OPEN", "1");
    p.setProcessEnvironment(env);
    p.start(FVSUITE_EXE, {file});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);

    QFile m(marker);
    if (exitCode == 0) {
        QVERIFY(m.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(m.readAll()).trimmed(), file);
    } else {
        QVERIFY(!m.exists());
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(file));
    }
}

void TestFVSuiteApp::keepsRunningUntilClosed()
{
    const QString file = m_tmp.filePath("running.fvt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("FVTEST");
    f.close();
    const QString marker = m_tmp.filePath("marker-running");

    QProcess p;
    p.setProcessEnvironment(baseEnvironment(marker));
    p.start(FVSUITE_EXE, {file});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
    QCOMPARE(p.state(), QProcess::Running);

    // The main window is up, on the real display when the test command gave one.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker + ".png"), 30000);
    QFile w(marker + ".window");
    QVERIFY(w.open(QIODevice::ReadOnly));
    const QString window = QString::fromUtf8(w.readAll()).trimmed();
    const QString platform = qEnvironmentVariableIsEmpty("FV_TEST_DISPLAY") ? "offscreen" : "xcb";
    QCOMPARE(window, platform + " visible");
    QImage shot(marker + ".png");
    QVERIFY(!shot.isNull());
    QVERIFY(shot.width() > 200 && shot.height() > 100);
    p.kill();
    QVERIFY(p.waitForFinished(10000));
}

void TestFVSuiteApp::noDisplayIsNoCrash()
{
    QProcess p;
    QProcessEnvironment env = baseEnvironment(m_tmp.filePath("marker-nodisplay"));
    for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(var);
    p.setProcessEnvironment(env);
    p.start(FVSUITE_EXE, QStringList());
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().contains("no display"));
}

void TestFVSuiteApp::openingLoadsNoUnusedLibrary_data()
{
    QTest::addColumn<QString>("kind"); // "ofd" or "pdf": the file opened
    QTest::addColumn<QString>("library");
    QTest::newRow("printing (CUPS)") << "ofd" << "libcups.so";
    QTest::newRow("layout comparison (OpenCV)") << "ofd" << "libopencv_core.so";
    QTest::newRow("signatures and ciphers (OpenSSL)") << "ofd" << "libcrypto.so";
    // Qt loads all of its image plug-ins at once, or none (the SVG one draws ribbon icons).
    QTest::newRow("Qt's image plug-ins (TIFF)") << "ofd" << "imageformats/libqtiff.so";
    QTest::newRow("PDF: signatures and ciphers (OpenSSL)") << "pdf" << "libcrypto.so";
    QTest::newRow("PDF: printing (CUPS)") << "pdf" << "libcups.so";
    // Its one button sits on the annotation tab, built when first opened.
    QTest::newRow("comparison plug-in") << "ofd"
                                        << "libFVOFDCompare.so";
    QTest::newRow("PDF: comparison plug-in") << "pdf"
                                             << "libFVOFDCompare.so";
    // Nothing is drawn with OpenGL: Qt's X11 integration would map Mesa for nothing (on a display).
    QTest::newRow("OpenGL (Mesa)") << "ofd" << "libqxcb-glx-integration.so";
    // Remote documents and uploads: Qt's network library and the Kerberos libraries under it.
    QTest::newRow("remote documents (Qt's network)") << "ofd"
                                                     << "libQt5Network.so";
    QTest::newRow("PDF: remote documents (Qt's network)") << "pdf"
                                                          << "libQt5Network.so";
    QTest::newRow("remote documents (Kerberos)") << "ofd"
                                                 << "libgssapi_krb5.so";
    QTest::newRow("compliance check (XML Patterns)") << "ofd"
                                                     << "libQt5XmlPatterns.so";
}

// A file opened in the real program with the real plug-ins: libraries that only a later command
// needs are not mapped on the way to the first window.
void TestFVSuiteApp::openingLoadsNoUnusedLibrary()
{
    QFETCH(QString, kind);
    QFETCH(QString, library);
    const QByteArray bytes = onePageDocument(kind);
    const QString file = m_tmp.filePath("start." + kind);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const QString trace = m_tmp.filePath(QStringLiteral("loaded-%1").arg(QTest::currentDataTag()).replace(' ', '_'));

    QProcess p;
    QProcessEnvironment env = baseEnvironment(m_tmp.filePath("marker-libraries"));
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_EXIT_AFTER_OPEN", "1");
    fvTraceLoads(env, trace);
    p.setProcessEnvironment(env);
    p.start(FVSUITE_EXE, {file});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);

    const QByteArray loaded = fvTracedLoads(trace);
    QVERIFY2(!loaded.isEmpty(), "no trace of the loaded libraries");
    const QByteArray reader = kind == QLatin1String("pdf") ? "libBTDocFixPdf.so" : "libFVOFDRead.so";
    QVERIFY2(loaded.contains(reader), "the trace lists no reader of the file");
    QVERIFY2(!loaded.contains(library.toLatin1()), qPrintable(library + " was loaded"));
}

// The command-line road waits for an office file's conversion and reports its failure.
void TestFVSuiteApp::officeFileThatCannotBeConverted()
{
    if (!QFileInfo::exists(QStringLiteral(FV_PLUGIN_DIR "/libFVWordRead.so")))
        QSKIP("the office plug-in is not built");
    const QString file = m_tmp.filePath("broken.docx");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 no office document in here");
    f.close();
    QProcess p;
    QProcessEnvironment env = baseEnvironment(m_tmp.filePath("marker-office"));
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_EXIT_AFTER_OPEN", "1");
    p.setProcessEnvironment(env);
    p.start(FVSUITE_EXE, {file});
    QVERIFY(p.waitForFinished(180000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(p.exitCode() != 0, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("文档转换失败")), qPrintable(err));
}

void TestFVSuiteApp::firstTilesAtStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ofd") << "ofd";
    QTest::newRow("pdf") << "pdf";
}

// A file named on the command line: the first page's tiles are asked for as soon as it is read,
// before the window builds its ribbon and before the window is first exposed (the program's
// launch trace gives the order of its steps).
void TestFVSuiteApp::firstTilesAtStart()
{
    if (qEnvironmentVariableIsEmpty("FV_TEST_DISPLAY"))
        QSKIP("needs the test command's X display: an offscreen window is exposed as it is shown");
    QFETCH(QString, kind);
    const QString file = m_tmp.filePath("launch." + kind);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(onePageDocument(kind));
    f.close();

    QProcess p;
    QProcessEnvironment env = baseEnvironment(m_tmp.filePath("marker-launch"));
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_LAUNCH_TRACE", "1");
    p.setProcessEnvironment(env);
    p.start(FVSUITE_EXE, {file});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("first page painted"), 60000);
    p.kill();
    QVERIFY(p.waitForFinished(10000));
    // Lines "launch <ms> <ms since start> <step>", each step once, in the order they happened.
    QStringList order;
    for (const QByteArray& line : err.split('\n'))
        if (line.startsWith("launch "))
            order << QString::fromUtf8(line).section(' ', 3);
    const QString trace = order.join(", ");
    const int tiles = order.indexOf("first tiles asked");
    QVERIFY2(tiles >= 0, qPrintable(trace));
    QVERIFY2(tiles < order.indexOf("ribbon built"), qPrintable(trace));
    QVERIFY2(tiles < order.indexOf("view exposed"), qPrintable(trace));
}

QTEST_GUILESS_MAIN(TestFVSuiteApp)
#include "tst_fvsuiteapp.moc"
