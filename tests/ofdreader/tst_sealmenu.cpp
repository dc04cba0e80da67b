// The signature menu reached the way the user reaches it: a right click on a placed seal in the
// page view, then "签章验证" or "撤销签章" from the menu; also on a page clipped after signing.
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
#include "OfdTestFixture.h"
#include "fvdocopen.h"
#include "ofdbuilder.h"

#include <fixdoc/fixdocument.h>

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
} // namespace

class TestSealMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rightClickOnSeal_data();
    void rightClickOnSeal();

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
        QCOMPARE(signer->CreateSignature(0, QString(), 1, 1, QStringLiteral("100*100"), QString()), 0);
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

QTEST_MAIN(TestSealMenu)
#include "tst_sealmenu.moc"
