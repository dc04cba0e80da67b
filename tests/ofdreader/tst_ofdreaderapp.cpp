// The desktop program's road: the frame loads the OFD plug-in from the plug-in folder and opens
// real-world OFD files into OFD windows with their first page, ribbon and page count.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include "samples.h"

class TestOfdReaderApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void opensSamplesInFrame_data();
    void opensSamplesInFrame();
    void programOpensSamples_data();
    void programOpensSamples();

private:
    void addSampleRows();
    QTemporaryDir m_tmp;
};

void TestOfdReaderApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(QFile::exists(QStringLiteral(FV_PLUGIN_DIR "/libFVOFDRead.so")));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    // Boxes answer themselves: a failure must show up as a failed open, not a hang.
    FVMessageBox::setServiceMode(true);
}

void TestOfdReaderApp::addSampleRows()
{
    QTest::addColumn<QString>("file");
    const QFileInfoList files = QDir(fvSample(QStringLiteral("ofd")))
                                    .entryInfoList({QStringLiteral("*.ofd")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files)
        QTest::newRow(qPrintable(f.fileName())) << f.absoluteFilePath();
}

void TestOfdReaderApp::opensSamplesInFrame_data()
{
    FV_REQUIRE_SAMPLES();
    addSampleRows();
}

// Counts pixels that differ from the page background around them.
static int inkPixels(const QImage& img)
{
    int ink = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (qGray(img.pixel(x, y)) < 160)
                ++ink;
    return ink;
}

void TestOfdReaderApp::opensSamplesInFrame()
{
    QFETCH(QString, file);
    FVFrame frame(nullptr, false);
    frame.resize(1280, 900);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(frame.openFileByPath(file));

    auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    QVERIFY(w);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), QStringLiteral("OfdChildFrame"));
    FVDocument* doc = w->getDoc();
    QVERIFY(doc);
    const int pages = doc->getPageCount();
    QVERIFY(pages > 0);
    FVDocViewScene* view = w->getView();
    QVERIFY(view);
    QCOMPARE(view->getDoc(), doc);
    QCOMPARE(view->curPageNo(), 1);

    FVRibbonBar* bar = w->ribbonBar();
    QVERIFY2(bar, "no ribbon");
    QVERIFY(bar->isVisible());
    auto* count = bar->findChild<FVRibbonControl*>(QStringLiteral("ribbon_button_zongyeshu"));
    QVERIFY(count);
    QCOMPARE(count->widgetProperty(QStringLiteral("text"), false).toString(), QStringLiteral("共%1页").arg(pages));

    // The first page is drawn once its tiles have been rendered.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    QTest::qWait(50);
    const QImage shot = frame.grab().toImage();
    const QImage page = view->grab().toImage();
    QVERIFY2(inkPixels(page) > 0, "the page view shows nothing");
    const QString dir = qEnvironmentVariable("FV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        shot.save(dir + '/' + QFileInfo(file).completeBaseName() + ".png");
}

void TestOfdReaderApp::programOpensSamples_data()
{
    FV_REQUIRE_SAMPLES();
    addSampleRows();
}

void TestOfdReaderApp::programOpensSamples()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    QFETCH(QString, file);
    const QString data = m_tmp.filePath(QFileInfo(file).completeBaseName());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString display = qEnvironmentVariable("FV_TEST_DISPLAY");
    if (display.isEmpty()) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display);
    }
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_DATA_DIR", data);
    env.insert("FV_EXIT_AFTER_OPEN", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(FVSUITE_EXE, {file});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // The OFD window took the document and set itself up.
    QFile log(data + "/log/fvsuite.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains("OfdChildFrame::loadCloudFile"));
    QVERIFY(text.contains("OfdChildFrame::updateRibbons 65535"));
#endif
}

QTEST_MAIN(TestOfdReaderApp)
#include "tst_ofdreaderapp.moc"
