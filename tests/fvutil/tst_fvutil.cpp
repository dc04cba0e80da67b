#include <QFile>
#include <QtTest>

#include "FVLauncher.h"
#include "FVUtil.h"
#include "FVThemeManager.h"
#include "Log.h"

class TestFVUtil : public QObject
{
    Q_OBJECT
private slots:
    void init() { FVUtil_setScaleFactor(1.0); }

    void scalePlaceholders_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("identity") << 1.0 << "a{width:FV_POINT12px;}" << "a{width:12px;}";
        QTest::newRow("several") << 2.0 << "FV_POINT1 FV_POINT10px FV_POINT0" << "2 20px 0";
        QTest::newRow("no digits kept") << 2.0 << "FV_POINTpx" << "FV_POINTpx";
        QTest::newRow("half rounds") << 1.5 << "FV_POINT3" << "5";
        QTest::newRow("plain text") << 2.0 << "color:red" << "color:red";
    }
    void scalePlaceholders()
    {
        QFETCH(double, factor);
        QFETCH(QString, in);
        QFETCH(QString, out);
        FVUtil_setScaleFactor(factor);
        QCOMPARE(stringScalePixel(in), out);
    }

    void rgbaToColor_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QColor>("color");
        QTest::newRow("argb") << "FFCCCCCC" << QColor(204, 204, 204, 255);
        QTest::newRow("rgb") << "FDFEFF" << QColor(253, 254, 255, 255);
        QTest::newRow("alpha") << "80102030" << QColor(0x10, 0x20, 0x30, 0x80);
        QTest::newRow("seven digits") << "1234567" << QColor();
        QTest::newRow("not hex") << "GGGGGG" << QColor();
        QTest::newRow("with hash") << "#FFFFFF" << QColor();
        QTest::newRow("empty") << "" << QColor();
    }
    void rgbaToColor()
    {
        QFETCH(QString, hex);
        QFETCH(QColor, color);
        const QColor c = FVTool::rgbaToColor(hex);
        QCOMPARE(c.isValid(), color.isValid());
        if (color.isValid())
            QCOMPARE(c.rgba(), color.rgba());
    }

    void openableLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://example.com/a?b=1" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("mail") << "mailto:someone@example.com" << true;
        QTest::newRow("local file") << "file:///tmp/evil.desktop" << false;
        QTest::newRow("plain path") << "/usr/bin/xterm" << false;
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("other scheme") << "smb://host/share" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openableLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(FVLauncher::isOpenableLink(url), openable);
        if (!openable)
            QVERIFY(!FVLauncher::openLink(url));
    }

    void defaultTheme()
    {
        FVTheme* t = FVThemeManager::instance()->theme();
        QVERIFY(t);
        QVERIFY(t->findInt("FVRibbonBar.Height") > 0);
        QCOMPARE(t->findInt("No.Such.Key"), 0);
        QVERIFY(QFile::exists(t->resource("dialog/dialog.qss")));
        QVERIFY(!QFile::exists(t->resource("no/such/picture.png")));
        QVERIFY(!FVThemeManager::instance()->setTheme("no-such-theme"));
        QCOMPARE(FVThemeManager::instance()->theme(), t);
    }

    // Runs before any test moves the log elsewhere: a test run never writes the user's log.
    void logLivesInTheDataFolder()
    {
        const QString data = qEnvironmentVariable("FV_DATA_DIR");
        if (data.isEmpty())
            QSKIP("run without FV_DATA_DIR");
        QCOMPARE(Log::instance()->logFile(), QDir(data).absoluteFilePath("log/fvsuite.log"));
    }

    void logThresholdAndCapture()
    {
        Log* log = Log::instance();
        QList<QPair<int, QString>> seen;
        log->setCaptureHook([&](Log::Severity, int level, const QString& text) { seen.append({level, text}); });
        QTemporaryDir dir;
        log->setLogFile(dir.filePath("x/test.log"));
        log->setThreshold(5);
        log->info(13, QStringLiteral("OfdChildFrame::loadFile: 文件.ofd"));
        log->info(1, QStringLiteral("below threshold"));
        log->debug(10, QStringLiteral("debug off"));
        log->setCaptureHook(nullptr);
        log->setThreshold(0);

        QCOMPARE(seen.size(), 3); // the hook sees every call
        QFile f(dir.filePath("x/test.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(f.readAll());
        QVERIFY(written.contains(QStringLiteral("OfdChildFrame::loadFile: 文件.ofd")));
        QVERIFY(!written.contains("below threshold"));
        QVERIFY(!written.contains("debug off"));
    }
};

QTEST_MAIN(TestFVUtil)
#include "tst_fvutil.moc"
