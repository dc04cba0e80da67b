/*
 * Exercises the image reader, the style sheet scaler, the colour parser, the link filter, the
 * default theme and the log, mostly through tables of rows. The tests share one process, so the
 * scale factor, the log and the mapped plug-ins outlive the test that changes them. Qt Test runs
 * the slots in the order they are declared, and two places depend on it. The plug-in check
 * precedes whatever else reads or writes an image, and the check of the log's default path
 * precedes the test that redirects the log.
 */
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "FVLauncher.h"
#include "FVUtil.h"
#include "FVThemeManager.h"
#include "Log.h"

// The image plug-ins mapped into this process, from /proc/self/maps.
static QByteArray mappedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // An unreadable list gives the same text each time, so the check for no change would pass, but
    // the later check that Qt's own reading changes the list would then fail.
    if (!maps.open(QIODevice::ReadOnly))
        return QByteArray("unreadable");
    QByteArray found;
    // Files under /proc report a size of zero, so the text is read whole and split, not looped
    // over until atEnd().
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            found += line.mid(line.lastIndexOf(' ')) + '\n';
    return found;
}

class TestFVUtil : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test and each data row, which undoes the factor that scalePlaceholders()
    // leaves set.
    void init() { FVUtil_setScaleFactor(1.0); }

    // First, while no image has been read in this process.
    void readImageLoadsNoPlugin()
    {
        // A shipped icon: writing one here would make Qt load the writers' plug-ins first.
        const QString icon = QStringLiteral(FV_SOURCE_DIR "/resources/themes/default/panel/outline.png");
        // Compared with a snapshot, not with an empty list, because application start-up may
        // already have mapped a plug-in.
        const QByteArray before = mappedImagePlugins();
        const QImage read = FVUtil_readImage(icon);
        QCOMPARE(read.size(), QSize(48, 48));
        // Nor does a picture that is not there (a theme without it).
        QVERIFY(FVUtil_readImage(icon + QStringLiteral(".missing")).isNull());
        QVERIFY(FVUtil_readImage(QString()).isNull());
        QCOMPARE(mappedImagePlugins(), before);
        // Qt's own road loads them: the check above would see it.
        QVERIFY(!QImage(icon).isNull());
        QVERIFY(mappedImagePlugins() != before);
    }

    void readImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("readable");
        QTest::newRow("suffix names the format") << "a.png" << QByteArray("PNG") << true;
        QTest::newRow("upper-case suffix") << "b.PNG" << QByteArray("PNG") << true;
        // PNG bytes under a .jpg name: the content has to decide, not the suffix.
        QTest::newRow("suffix names another format") << "c.jpg" << QByteArray("PNG") << true;
        QTest::newRow("no suffix") << "d" << QByteArray("BMP") << true;
        QTest::newRow("not an image") << "e.png" << QByteArray() << false;
        QTest::newRow("missing file") << "" << QByteArray() << false;
    }

    void readImage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        const QString path = dir.filePath(name.isEmpty() ? QStringLiteral("missing.png") : name);
        QImage blue(5, 4, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        // Format and name together choose the file: a format writes a picture, a name alone writes
        // plain text, and neither leaves the path without a file.
        if (!format.isEmpty()) {
            QVERIFY(blue.save(path, format.constData()));
        } else if (!name.isEmpty()) {
            // f closes at the end of this block, which flushes the text before the path is read.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("no image here");
        }
        const QImage read = FVUtil_readImage(path);
        QCOMPARE(!read.isNull(), readable);
        // PNG and BMP are lossless, so the colour can be compared exactly; a lossy format would
        // need a tolerance.
        if (readable)
            QCOMPARE(read.pixelColor(2, 2), QColor(Qt::blue));
    }

    void scalePlaceholders_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("identity") << 1.0 << "a{width:FV_POINT12px;}" << "a{width:12px;}";
        // The whole run of digits is the number: at factor 2, FV_POINT10px becomes 20px, with the
        // unit kept.
        QTest::newRow("several") << 2.0 << "FV_POINT1 FV_POINT10px FV_POINT0" << "2 20px 0";
        QTest::newRow("no digits kept") << 2.0 << "FV_POINTpx" << "FV_POINTpx";
        // 3 * 1.5 = 4.5 gives 5, where truncation would give 4.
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
        // Eight digits start with alpha: 80 is the alpha, then 10, 20 and 30 are red, green and
        // blue. Six digits mean opaque.
        QTest::newRow("alpha") << "80102030" << QColor(0x10, 0x20, 0x30, 0x80);
        // An invalid QColor() as the expected value means that the text must be refused.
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
        // rgba() returns a number for an invalid colour too, so only valid colours are compared by
        // value.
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
        QTest::newRow("space in the path") << "https://example.com/annual report.pdf" << true;
        QTest::newRow("space in the host") << "https://exam ple.com/a" << false;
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
        // Only refused links are passed to openLink(), so the test never asks it to open an
        // accepted address.
        if (!openable)
            QVERIFY(!FVLauncher::openLink(url));
    }

    void defaultTheme()
    {
        FVTheme* t = FVThemeManager::instance()->theme();
        QVERIFY(t);
        QVERIFY(t->findInt("FVRibbonBar.Height") > 0);
        // A missing key gives 0, so the positive height above shows that its key was found.
        QCOMPARE(t->findInt("No.Such.Key"), 0);
        QVERIFY(QFile::exists(t->resource("dialog/dialog.qss")));
        QVERIFY(!QFile::exists(t->resource("no/such/picture.png")));
        QVERIFY(!FVThemeManager::instance()->setTheme("no-such-theme"));
        // Compares pointers: a refused name must leave the same theme object current.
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
        // The folder x does not exist yet; opening the file below succeeds only if the log has
        // created it.
        log->setLogFile(dir.filePath("x/test.log"));
        log->setThreshold(5);
        log->info(13, QStringLiteral("OfdChildFrame::loadFile: 文件.ofd"));
        log->info(1, QStringLiteral("below threshold"));
        // Level 10 is above the threshold of 5, so the threshold alone does not explain why this
        // line stays out of the file.
        log->debug(10, QStringLiteral("debug off"));
        // The hook refers to the local list, so it must be cleared before this function returns.
        // No check may come earlier, because a failing one returns at once and leaves the hook
        // set.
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
