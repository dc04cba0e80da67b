// The signature menu reached the way the user reaches it: a right click on a placed seal in the
// page view, then "签章验证" or "撤销签章" from the menu; also on a page clipped after signing,
// and in the desktop program with real clicks and keys on the test display.
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVSignVerifyResultDlg.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OESSealStore.h"
#include "OfdChildFrame.h"
#include "OfdSignVerbs.h"
#include "OfdTestFixture.h"
#include "fvdocopen.h"
#include "ofdbuilder.h"
#include "programrun.h"
#include "xinput.h"

#include <fixdoc/fixdocument.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdtest;

namespace {
const double kPx = 96 / 25.4; // page units per millimetre

QByteArray twoPages()
{
    OfdBuilder b;
    for (int i = 0; i < 2; ++i)
        b.addPage(QString(), QSizeF(600 / kPx, 800 / kPx));
    return b.build();
}

int signatureCount(const QString& path)
{
    std::unique_ptr<FVDocument> d = fvOpenDocument(path);
    return d->engine() ? d->engine()->signatures().size() : -1;
}

// The centre of the seal's red ink in a screenshot of the display, and how many pixels it has.
QPoint sealInk(const QImage& shot, int* pixels)
{
    qint64 sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 170 && c.green() < 110 && c.blue() < 110) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    *pixels = n;
    return n ? QPoint(int(sx / n), int(sy / n)) : QPoint();
}

QString screenshot(const QTemporaryDir& tmp, const QString& name)
{
    const QString path = qEnvironmentVariableIsEmpty("FV_SCREENSHOT_DIR")
                             ? tmp.filePath(name)
                             : qEnvironmentVariable("FV_SCREENSHOT_DIR") + "/" + name;
    return fvXRun("import", {"-window", "root", path}) ? path : QString();
}

struct KillOnExit {
    QProcess& p;
    ~KillOnExit()
    {
        p.kill();
        p.waitForFinished(5000);
    }
};
} // namespace

class TestSealMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rightClickOnSeal_data();
    void rightClickOnSeal();
    void programRevokesFromTheMenu();

private:
    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    int m_fileNo = 0;
};

void TestSealMenu::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("FV_DATA_DIR", m_tmp.path().toUtf8());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    QVERIFY(!OES::SealStore::listSeals().isEmpty()); // the demo seal
}

void TestSealMenu::init()
{
    const WindowSetup s = WindowSetup()
                              .serviceMode(false)
                              .set(QStringLiteral("DeleteSignEnable"), true)
                              .set(QStringLiteral("ShowDeleteSign"), true)
                              .set(QStringLiteral("VerifySignEnable"), true)
                              .size(1200, 900);
    m_mw = startWindow(s, m_plugin);
}

void TestSealMenu::cleanup()
{
    FVMessageBox::setServiceMode(true);
    stopWindow(m_plugin, m_mw);
    OES::OESPluginManager::instance()->oesLogOut();
    OES::OESPluginManager::instance()->restoreComponents();
}

void TestSealMenu::rightClickOnSeal_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("clipped"); // the page's left and top 20 mm cut off after signing
    QTest::newRow("verify") << QStringLiteral("签章验证") << false;
    QTest::newRow("verify online") << QStringLiteral("在线验证") << false;
    QTest::newRow("revoke") << QStringLiteral("撤销签章") << false;
    QTest::newRow("revoke on a clipped page") << QStringLiteral("撤销签章") << true;
}

// The suite's own seal, placed by the signing verb and saved, then right-clicked where the page
// view shows it: the menu's entries work without asking for another component.
void TestSealMenu::rightClickOnSeal()
{
    QFETCH(QString, entry);
    QFETCH(bool, clipped);
    const QString path = writeNumberedFile(m_tmp.path(), &m_fileNo, twoPages());
    {
        OfdChildFrame* signer = openOfdWindow(m_plugin, m_mw, path);
        QVERIFY(signer);
        QCOMPARE(signer->signVerbs()->CreateSignature(0, QString(), 1, 1, QStringLiteral("100*100"), QString()), 0);
        QVERIFY(!signer->getDocChanged()); // a local file is saved at once
        signer->close();
        delete signer;
    }
    QPointF origin;
    if (clipped) {
        std::unique_ptr<FVDocument> doc = fvOpenDocument(path);
        QVERIFY(doc->clipPage(1, QRectF(20, 20, 0, 0), QSizeF()));
        QVERIFY(doc->save());
        origin = QPointF(20, 20) * kPx;
    }
    OfdChildFrame* w = openOfdWindow(m_plugin, m_mw, path);
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->signMenu(), 30000);
    const QList<fixdoc::Signature> signs = w->getDoc()->engine()->signatures();
    QCOMPARE(signs.size(), 1);
    FVDocViewScene* view = w->getView();
    const QPointF shown = signs[0].stamps[0].boundary.center() - origin;
    const QPoint at = view->physicalPagePosToclientViewPos(1, shown).toPoint();
    QVERIFY(view->viewport()->rect().contains(at));

    const bool revoke = entry == QStringLiteral("撤销签章");
    FVTestSeams::queueMenuAnswer(entry);
    if (revoke)
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    // One answer more than the road needs: a question about the component would take it.
    FVTestSeams::queueMessageBoxAnswer(revoke ? FVMessageBox::Ok : FVMessageBox::No);
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);

    for (const FVTestSeams::MessageBoxRecord& box : FVTestSeams::messageBoxes())
        QVERIFY2(!box.text.contains(QStringLiteral("签名插件")) && !box.text.contains(QStringLiteral("签章插件")),
                 qPrintable(box.text));
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 1);
    if (revoke) {
        QCOMPARE(w->getDoc()->engine()->signatures().size(), 0);
        QVERIFY(w->getDocChanged());
    } else {
        auto* dlg = w->findChild<FVSignVerifyResultDlg*>();
        QVERIFY(dlg);
        QCOMPARE(dlg->result(0).result, int(FVSignValid));
        delete dlg;
    }
}

// The desktop program: a right click on the seal's ink, "撤销签章" chosen with the keys, the
// question answered, Ctrl+S; the saved file has no signature and a second run shows no seal.
void TestSealMenu::programRevokesFromTheMenu()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    const QString display = qEnvironmentVariable("FV_TEST_DISPLAY");
    if (display.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()
        || QStandardPaths::findExecutable("import").isEmpty())
        QSKIP("needs the test display of scripts/test (FV_TEST_DISPLAY), xdotool and ImageMagick's import");
    const QString token = QStringLiteral("sealapp%1").arg(QCoreApplication::applicationPid());
    const QString path = m_tmp.filePath(token + ".ofd");
    QFile::remove(path);
    QVERIFY(QFile::copy(writeNumberedFile(m_tmp.path(), &m_fileNo, twoPages()), path));
    {
        OfdChildFrame* signer = openOfdWindow(m_plugin, m_mw, path);
        QVERIFY(signer);
        QCOMPARE(signer->signVerbs()->CreateSignature(0, QString(), 1, 1, QStringLiteral("100*100"), QString()), 0);
        signer->close();
        delete signer;
    }
    QCOMPARE(signatureCount(path), 1);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_DATA_DIR", m_tmp.filePath("program-data"));
    fvAskDrawnLines(env);
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(FVSUITE_EXE, {path});
    QVERIFY(app.waitForStarted());
    {
        KillOnExit stop{app};
        const QString main = fvWaitForXWindow(token);
        QVERIFY2(!main.isEmpty(), "the program's window did not show");
        QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
        int ink = 0;
        QPoint seal;
        // The first page is drawn after the window shows.
        fvWaitForPolled(
            [&] {
                seal = sealInk(QImage(screenshot(m_tmp, "seal-before.png")), &ink);
                return ink >= 200;
            },
            30000);
        QVERIFY2(ink >= 200, "no seal on the screen");
        // The menu is a window of its own: one more of the program's windows shows.
        auto windows = [&app] {
            QString ids;
            fvXRun("xdotool", {"search", "--onlyvisible", "--pid", QString::number(app.processId())}, &ids);
            return ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
        };
        const int shown = windows();
        QVERIFY(fvXRun("xdotool", {"mousemove", "--sync", QString::number(seal.x()), QString::number(seal.y()),
                                   "click", "3"}));
        QVERIFY2(fvWaitForPolled([&] { return windows() > shown; }, 15000), "the right click showed no menu");
        QVERIFY(!screenshot(m_tmp, "seal-menu.png").isEmpty());
        QVERIFY(fvXRun("xdotool", {"key", "--delay", "120", "Down", "Down", "Down", "Return"}));
        const QString question = fvWaitForXWindow("^提示");
        QVERIFY2(!question.isEmpty(), "no question before revoking");
        QVERIFY(!screenshot(m_tmp, "seal-question.png").isEmpty());
        QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", question}));
        QVERIFY(fvXRun("xdotool", {"key", "Return"}));
        QVERIFY2(fvWaitForPolled([] { return !fvXWindowShown(QStringLiteral("^提示")); }, 15000),
                 "the question stayed");
        QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
        QVERIFY(fvXRun("xdotool", {"key", "ctrl+s"}));
        QTRY_COMPARE_WITH_TIMEOUT(signatureCount(path), 0, 20000);
    }

    // A second run shows the page without the seal.
    QProcess again;
    again.setProcessEnvironment(env);
    again.start(FVSUITE_EXE, {path});
    QVERIFY(again.waitForStarted());
    KillOnExit stop{again};
    QVERIFY(!fvWaitForXWindow(token).isEmpty());
    QVERIFY2(fvWaitForDrawn(again), "the second run did not draw its page");
    int ink = 0;
    sealInk(QImage(screenshot(m_tmp, "seal-after.png")), &ink);
    QVERIFY2(ink < 50, qPrintable(QStringLiteral("%1 red pixels after revoking").arg(ink)));
#endif
}

QTEST_MAIN(TestSealMenu)
#include "tst_sealmenu.moc"
