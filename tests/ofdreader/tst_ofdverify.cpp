// The OFD window verifies signatures on opening and as a batch with the result dialog;
// documents from other producers included.
#include "FVDocManager.h"
#include "FVDocSignatureManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVSignVerifyResultDlg.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "samples.h"
#include "sealfixture.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace ofdtest;

// Opens signed and unsigned documents in a fresh main window per test and compares what the
// signature check finds with what the user is shown. init() starts the window with checking on
// opening switched on, so the states read from the signature manager straight after openWindow
// come from that check. triggeredBatchVerify then runs the check the user asks for, and the tests
// read its verdicts, summary and details from the result dialog's child widgets by object name.
// Each document is first written to the shared temporary directory.
class TestOfdVerify : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sampleOnOpeningAndInBatch();
    void digitalSignatureWithoutStamp();
    void signingTimesShown_data();
    void signingTimesShown();
    void documentWithoutSignatures();

private:
    QString writeFile(const QByteArray& bytes);
    OfdChildFrame* openWindow(const QString& path);
    FVSignVerifyResultDlg* resultDialog(OfdChildFrame* w) const;
    QStringList verdictColumn(FVSignVerifyResultDlg* dlg) const;

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    // Not reset between tests, as they all write into the same directory.
    int m_fileNo = 0;
};

// The data directory is redirected here, before init() starts the first window, so the window's
// files land in the temporary directory.
void TestOfdVerify::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("FV_DATA_DIR", m_tmp.path().toUtf8());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

// startWindow returns the window and fills in m_plugin, which nothing else here assigns;
// openWindow needs both.
void TestOfdVerify::init()
{
    m_mw = startWindow(WindowSetup().serviceMode(true).set(QStringLiteral("CheckSignOnOpen"), true), m_plugin);
}

void TestOfdVerify::cleanup() { stopWindow(m_plugin, m_mw); }

QString TestOfdVerify::writeFile(const QByteArray& bytes)
{
    return writeNumberedFile(m_tmp.path(), &m_fileNo, bytes);
}

OfdChildFrame* TestOfdVerify::openWindow(const QString& path)
{
    return openOfdWindow(m_plugin, m_mw, path);
}

// Takes the last match, so that a dialog closed earlier but not yet deleted is not picked when a
// newer one follows it. Null means no dialog exists, which the tests use to show that opening a
// document raises none.
FVSignVerifyResultDlg* TestOfdVerify::resultDialog(OfdChildFrame* w) const
{
    const QList<FVSignVerifyResultDlg*> all = w->findChildren<FVSignVerifyResultDlg*>();
    return all.isEmpty() ? nullptr : all.last();
}

// Column 1 holds the verdict, one row per signature. Without a table the list is empty, so the
// caller's comparison fails instead of dereferencing null.
QStringList TestOfdVerify::verdictColumn(FVSignVerifyResultDlg* dlg) const
{
    QStringList out;
    auto* table = dlg->findChild<QTreeWidget*>(QStringLiteral("resultTable"));
    for (int i = 0; table && i < table->topLevelItemCount(); ++i)
        out << table->topLevelItem(i)->text(1);
    return out;
}

// The riding seal reads as changed after signing (the second signature rewrote the
// signature list it protects), the second one as valid: silently on opening, shown in batch.
void TestOfdVerify::sampleOnOpeningAndInBatch()
{
    FV_REQUIRE_SAMPLES();
    QFile f(fvSample(QStringLiteral("ofd/converter__h.ofd")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Opens a copy, so nothing done in the window can reach the sample itself.
    OfdChildFrame* w = openWindow(writeFile(f.readAll()));
    QVERIFY(w);
    FVDocSignatureManager* m = w->getDoc()->getSignatureManager();
    // Read before the batch runs, so these states prove that the check on opening took place.
    QCOMPARE(m->getSignInfo(0).verifyState, int(FVSignModified));
    QCOMPARE(m->getSignInfo(1).verifyState, int(FVSignValid));
    QVERIFY(FVTestSeams::messageBoxes().isEmpty());
    QVERIFY(!resultDialog(w));

    w->triggeredBatchVerify();
    FVSignVerifyResultDlg* dlg = resultDialog(w);
    QVERIFY(dlg);
    QVERIFY(dlg->isVisible());
    QCOMPARE(verdictColumn(dlg), (QStringList{QStringLiteral("文档已被修改"), QStringLiteral("有效")}));
    // Changed documents are counted apart from invalid signatures: 2 in all, 1 valid, 0 invalid, 1
    // changed after signing.
    QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("summary"))->text(),
             QStringLiteral("共2个签章，1个有效，0个无效，1个签章后文档已被修改"));
    // The reason also names the entry in the package whose content no longer matches, here the
    // signature list.
    QCOMPARE(dlg->result(0).text6, QStringLiteral("文档已被修改：/Doc_0/Signs/Signatures.xml"));
    dlg->close();
}

// A digital signature has no stamp on a page; the batch still finds and judges it.
void TestOfdVerify::digitalSignatureWithoutStamp()
{
    SealFixture pki;
    QByteArray ofd = pki.sign(ofdBytes(2), SealFixture::Layout::CmsDetached);
    // Signs the result of the first call, so index 0 is the detached digital signature and index 1
    // the seal with the unknown algorithm.
    ofd = pki.sign(ofd, SealFixture::Layout::SesV4, SealFixture::Variant::UnknownAlgorithm);
    OfdChildFrame* w = openWindow(writeFile(ofd));
    QVERIFY(w);
    QCOMPARE(w->getDoc()->getSignatureManager()->getSignInfo(0).verifyState, int(FVSignValid));
    QCOMPARE(w->getDoc()->getSignatureManager()->getSignInfo(1).verifyState, int(FVSignUnverifiable));
    w->triggeredBatchVerify();
    FVSignVerifyResultDlg* dlg = resultDialog(w);
    QVERIFY(dlg);
    QCOMPARE(verdictColumn(dlg), (QStringList{QStringLiteral("有效"), QStringLiteral("无法验证")}));
    // A signature that cannot be judged gets its own count and is not added to the invalid ones.
    QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("summary"))->text(),
             QStringLiteral("共2个签章，1个有效，0个无效，1个无法验证"));
    dlg->close();
}

void TestOfdVerify::signingTimesShown_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("documentTime"); // as shown: local time, as people read it
    QTest::addColumn<QString>("signedTime"); // the extra line; empty: none shown
    QTest::addColumn<QString>("message");
    using V = SealFixture::Variant;
    // The document's time written in UTC ("...Z") is shown in local time.
    const auto local = [](const char* utc) {
        QDateTime t = QDateTime::fromString(QString::fromLatin1(utc), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // setTimeSpec only relabels the time as UTC without moving it; toLocalTime then does the
        // shift. On a machine at UTC+8, 05:06:06 becomes 13:06:06. The expected text thus follows
        // the time zone of the machine running the test.
        t.setTimeSpec(Qt::UTC);
        return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    };
    // The document's time is given literally and not through local(), as it must read the same in
    // any time zone.
    QTest::newRow("same time") << int(V::Normal) << "有效" << "2025-03-04 05:06:07" << "" << "签章有效，文档未被修改";
    // The two times differ by one second, 05:06:06 against 05:06:07, and the signature still
    // counts as valid.
    QTest::newRow("with milliseconds") << int(V::TimeWithMilliseconds) << "有效" << local("2025-03-04 05:06:06")
                                       << "2025-03-04 05:06:07 UTC" << "签章有效，文档未被修改";
    // Exactly eight hours apart, 13:06:07 against 05:06:07. This is accepted too, but both times
    // are shown.
    QTest::newRow("8 hours off") << int(V::TimeZoneSlip) << "有效" << local("2025-03-04 13:06:07")
                                 << "2025-03-04 05:06:07 UTC" << "签章有效，文档未被修改";
    // 05:11:07 against 05:06:07 is 300 seconds, which makes the signature invalid with a message
    // of its own.
    QTest::newRow("5 minutes off") << int(V::TimeOffFiveMinutes) << "无效" << local("2025-03-04 05:11:07")
                                   << "2025-03-04 05:06:07 UTC" << "签章时间与签名不符";
}

// The result shows what the time check compared whenever the two times are written differently.
void TestOfdVerify::signingTimesShown()
{
    QFETCH(int, variant);
    QFETCH(QString, verdict);
    QFETCH(QString, documentTime);
    QFETCH(QString, signedTime);
    QFETCH(QString, message);
    SealFixture pki;
    OfdChildFrame* w = openWindow(
        writeFile(pki.sign(ofdBytes(1), SealFixture::Layout::SesV4, SealFixture::Variant(variant))));
    QVERIFY(w);
    w->triggeredBatchVerify();
    FVSignVerifyResultDlg* dlg = resultDialog(w);
    QVERIFY(dlg);
    QCOMPARE(verdictColumn(dlg), QStringList{verdict});
    const QString details = dlg->findChild<QLabel*>(QStringLiteral("sealText"))->text();
    QVERIFY2(details.contains(QStringLiteral("签章时间：") + documentTime), qPrintable(details));
    // The second time line must be present exactly when the row expects one, so an extra line
    // fails as well as a missing one.
    QCOMPARE(details.contains(QStringLiteral("签名时间：")), !signedTime.isEmpty());
    if (!signedTime.isEmpty())
        QVERIFY2(details.contains(QStringLiteral("签名时间：") + signedTime), qPrintable(details));
    const QString shown = dlg->findChild<QLabel*>(QStringLiteral("signMsg"))->text();
    QVERIFY2(shown.contains(message), qPrintable(shown));
    dlg->close();
}

// With nothing to verify, opening stays silent, but a batch the user asked for answers with a
// message box and creates no result dialog.
void TestOfdVerify::documentWithoutSignatures()
{
    OfdChildFrame* w = openWindow(writeFile(ofdBytes(1)));
    QVERIFY(w);
    QVERIFY(FVTestSeams::messageBoxes().isEmpty()); // the check on opening says nothing
    w->triggeredBatchVerify();
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("该文档没有可用签章！"));
    QVERIFY(!resultDialog(w));
}

QTEST_MAIN(TestOfdVerify)
#include "tst_ofdverify.moc"
