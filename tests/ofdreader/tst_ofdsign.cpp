// Signing in the OFD window: the signing verbs, cross-page seals, the signature list, the seal
// tools and "应用签名", the signature menu and revoking; real SM2 signatures read back from disk.
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVSignVerifyResultDlg.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OESFunctionTable.h"
#include "OESPluginManager.h"
#include "OESSealStore.h"
#include "OfdChildFrame.h"
#include "OfdSignVerbs.h"
#include "OfdTestFixture.h"
#include "fvdocopen.h"
#include "ofdbuilder.h"
#include "pngbytes.h"
#include "samples.h"
#include "sealfixture.h"
#include "settle.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QDomDocument>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

using namespace ofdtest;

namespace {

// The factor is 96 / 25.4 = 3.7795, that is 96 units to the inch. Sizes handed to the builder are
// divided by it; positions read back from signatures are compared in page units.
const double kPx = 96 / 25.4; // page units per millimetre

// A document of `pages` pages of 600 x 800 page units.
QByteArray pagesOfd(int pages)
{
    OfdBuilder b;
    // The size is passed in millimetres: 600 / 3.7795 = 158.75 and 800 / 3.7795 = 211.67. The
    // expected positions in the data tables rest on the resulting 600 x 800 units.
    for (int i = 0; i < pages; ++i)
        b.addPage(QString(), QSizeF(600 / kPx, 800 / kPx));
    return b.build();
}

// Opens the path as a new document, so the answer shows what has been written to disk and not what
// a window holds in memory. A document without an engine gives an empty list, so a count of 0
// alone does not prove that the file could be read.
QList<fixdoc::Signature> signaturesOf(const QString& path)
{
    std::unique_ptr<FVDocument> d = fvOpenDocument(path);
    return d->engine() ? d->engine()->signatures() : QList<fixdoc::Signature>();
}

// A file that cannot be opened reads as an empty array. Tests compare the bytes before and after a
// verb to prove that the file was or was not rewritten.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of one element in every <Item> of a parsed list.
QStringList itemTexts(const QString& xml, const QString& element)
{
    QDomDocument dom;
    QStringList out;
    // Unparsable text gives one marker entry instead of an empty list, so a broken answer cannot
    // pass for a list without items and the failed comparison shows the reason.
    if (!dom.setContent(xml))
        return {QStringLiteral("<not XML>")};
    // Items are found at any depth below the root. An item lacking the element adds an empty
    // string, so position i in the result stays the i-th item.
    const QDomNodeList items = dom.documentElement().elementsByTagName(QStringLiteral("Item"));
    for (int i = 0; i < items.size(); ++i)
        out << items.at(i).firstChildElement(element).text();
    return out;
}

// A component like the suite's own that gives the seal's and the signer's names in GBK, as
// older components do.
int gbkSignatureInfo(const unsigned char* data, int len, char* b1, int* l1, char* b2, int* l2, char* b3, int* l3,
                     char* b4, int* l4, char* b5, int* l5, char* b6, int* l6, char* b7, int* l7, char* b8, int* l8,
                     char* b9, int* l9, char* b10, int* l10, char* b11, int* l11)
{
    // The suite's own function does the real work on the caller's buffers; afterwards two of the
    // eleven texts, the fifth and the tenth, are re-encoded in place.
    const int rc = FVOES_functionTable()->getSignatureInfo(data, len, b1, l1, b2, l2, b3, l3, b4, l4, b5, l5, b6, l6,
                                                           b7, l7, b8, l8, b9, l9, b10, l10, b11, l11);
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    for (auto [buf, l, size] : {std::make_tuple(b5, l5, 256), std::make_tuple(b10, l10, 256)}) {
        // After a failure the buffers hold nothing to convert, and a caller may pass null for a
        // text it does not want.
        if (rc != 0 || !buf)
            continue;
        // The reported length is capped at the 256 bytes assumed for the buffer, so the conversion
        // does not read past it.
        const QByteArray text = gbk->fromUnicode(QString::fromUtf8(buf, qMin(*l, size)));
        // The GBK text is shorter than the UTF-8 it replaces: four Chinese characters take 8 bytes
        // instead of 12. Without clearing, the last 4 old bytes would stay behind the new text.
        std::memset(buf, 0, size_t(size));
        // At most 255 bytes are copied, which leaves the last byte of the cleared buffer as the
        // terminating zero.
        std::memcpy(buf, text.constData(), size_t(qMin(int(text.size()), size - 1)));
        *l = text.size();
    }
    return rc;
}

OES_FunctionTable* gbkComponent()
{
    // The table is static because callers receive a pointer to it and keep using it after this
    // function returns. The lambda fills it once, on the first call.
    static OES_FunctionTable table = [] {
        // Works on a copy, so the suite's own table keeps its UTF-8 function and every other entry
        // behaves as in the real component.
        OES_FunctionTable t = *FVOES_functionTable();
        t.getSignatureInfo = gbkSignatureInfo;
        return t;
    }();
    return &table;
}

} // namespace

// Message boxes answer from the test's queue, not as in service mode, while it lives.
struct ScriptedBoxes {
    ScriptedBoxes() { FVMessageBox::setServiceMode(false); }
    // Restoring in the destructor matters because a failed QCOMPARE or QVERIFY returns from the
    // test function at once; a plain call at the end would then be skipped.
    ~ScriptedBoxes() { FVMessageBox::setServiceMode(true); }
};

// Each test function, and each row of a data-driven one, runs between init() and cleanup() with a
// main window of its own. The temporary folder, the file counter and the seal store live on across
// tests, so a test that creates a seal deletes it again; otherwise the seal positions and counts
// later tests rely on would shift.
class TestOfdSign : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signSampleAndReadBack();
    void verbPlacement_data();
    void verbPlacement();
    void verbRefusals_data();
    void verbRefusals();
    void passwordLastsOneVerb();
    void straddleGeometry_data();
    void straddleGeometry();
    void sampleRidingSealGeometry();
    void signatureList();
    void destroySignature();
    void sealToolsFromRibbonAndVerb();
    void sealToolPlacesWithTheMouse();
    void applySignature_data();
    void applySignature();
    void signatureMenu();
    void revokeFromMenu();
    void managerTextsShown();
    void stampWithPictureBecomesSignature();
    void gbkComponentNames();
    void noComponent();

private:
    QString writeFile(const QByteArray& bytes);
    OfdChildFrame* openWindow(const QString& path);
    // Gives the position in the store's list, which is what the verbs take as their seal argument,
    // or -1 if no seal has the name.
    static int sealIndexNamed(const QString& name);

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    // Not reset between tests, so each written document gets a number of its own and no test picks
    // up the file of an earlier one.
    int m_fileNo = 0;
};

void TestOfdSign::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // Set before the first use of the seal store and the main window, so that whatever reads the
    // variable already finds the temporary folder.
    qputenv("FV_DATA_DIR", m_tmp.path().toUtf8());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    // Most tests sign with seal 0 and an empty password, and several expect it to be named 测试印章.
    // An empty store is reported here once instead of as a row of unclear failures.
    QVERIFY(!OES::SealStore::listSeals().isEmpty()); // the demo seal
}

void TestOfdSign::init()
{
    // Revoking is enabled and shown by default; destroySignature() and signatureMenu() replace
    // these settings to test the other cases. Service mode is on, so a test that needs to answer
    // questions has to switch it off itself.
    const WindowSetup s = WindowSetup()
                              .serviceMode(true)
                              .set(QStringLiteral("DeleteSignEnable"), true)
                              .set(QStringLiteral("ShowDeleteSign"), true)
                              .size(1200, 900);
    m_mw = startWindow(s, m_plugin);
}

void TestOfdSign::cleanup()
{
    // Qt Test calls this after a failed test too. The window goes first; then the login is dropped
    // and the regular components return, which gbkComponentNames() and noComponent() replace and
    // do not put back themselves.
    stopWindow(m_plugin, m_mw);
    OES::OESPluginManager::instance()->oesLogOut();
    OES::OESPluginManager::instance()->restoreComponents();
}

QString TestOfdSign::writeFile(const QByteArray& bytes)
{
    return writeNumberedFile(m_tmp.path(), &m_fileNo, bytes);
}

OfdChildFrame* TestOfdSign::openWindow(const QString& path)
{
    return openOfdWindow(m_plugin, m_mw, path);
}

int TestOfdSign::sealIndexNamed(const QString& name)
{
    const QList<OES::SealEntry> seals = OES::SealStore::listSeals();
    // The first match wins, which managerTextsShown() needs for two seals of one name. The result
    // is a position and not an id: creating or deleting seals can move it, so it is looked up
    // after the seal is made.
    for (int i = 0; i < seals.size(); ++i)
        if (seals[i].name == name)
            return i;
    return -1;
}

// A real signature on the sample, saved; reopened it is valid, after one changed byte of a
// page's content it is not.
void TestOfdSign::signSampleAndReadBack()
{
    FV_REQUIRE_SAMPLES();
    const QString path = writeFile(readAll(fvSample(QStringLiteral("ofd/layout__Page5.ofd"))));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    // Read after the window has opened the file, so that a difference later comes from signing and
    // not from opening.
    const QByteArray before = readAll(path);
    // The arguments are seal 0, no password, page 2, mode 2 and the position. Mode 2 counts in
    // percent of the page, so 50*50 puts the seal's centre in the middle.
    QCOMPARE(w->dynamicCall(QStringLiteral("CreateSignature"), {0, QString(), 2, 2, QStringLiteral("50*50"), QString()})
                 .toInt(),
             0);
    // The verb writes the file itself: the document counts as unmodified and the bytes on disk are
    // new, without a call to save().
    QVERIFY(!w->getDocChanged());
    QVERIFY(readAll(path) != before);
    // The first window is closed and deleted before the path is opened again, so the list below is
    // built from the saved file and not from its state.
    w->close();
    delete w;

    OfdChildFrame* again = openWindow(path);
    QVERIFY(again);
    const QString list = again->dynamicCall(QStringLiteral("SignatureItem"), {-1}).toString();
    QCOMPARE(itemTexts(list, QStringLiteral("SignatureName")), QStringList{QStringLiteral("测试印章")});
    QCOMPARE(itemTexts(list, QStringLiteral("SignatureResult")), QStringList{QStringLiteral("True")});
    again->close();
    delete again;

    // One byte of page 1's content changed, the package otherwise as it was.
    QMap<QString, QByteArray> entries = SealFixture::unzip(readAll(path));
    QString content;
    // Looks the entry up by the parts of its path instead of a fixed name, because the folders
    // above the page differ between packages. The check after the loop stops the test if nothing
    // matched.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it.key().contains(QLatin1String("Page_0")) && it.key().endsWith(QLatin1String("Content.xml")))
            content = it.key();
    QVERIFY(!content.isEmpty());
    QByteArray& bytes = entries[content];
    // The last "</" begins the closing tag of the root element. A space in front of it leaves the
    // XML well formed and adds nothing to draw, so only the check of the signed data can notice
    // the change.
    const int at = bytes.lastIndexOf("</");
    // lastIndexOf() answers -1 when nothing is found, and inserting there would leave the content
    // unusable for the test.
    QVERIFY(at > 0);
    bytes.insert(at, ' ');
    // The changed package becomes a new file; the validly signed one stays as it is.
    const QString tampered = writeFile(SealFixture::zip(entries));
    OfdChildFrame* third = openWindow(tampered);
    QVERIFY(third);
    QCOMPARE(itemTexts(third->dynamicCall(QStringLiteral("SignatureItem"), {-1}).toString(),
                       QStringLiteral("SignatureResult")),
             QStringList{QStringLiteral("False")});
    // The same damage has to show in both ways of checking: the list verb above and the result
    // dialog of the batch check, which is found as a child of the window.
    third->triggeredBatchVerify();
    auto* dlg = third->findChild<FVSignVerifyResultDlg*>();
    QVERIFY(dlg);
    // Only "not valid" is required, because the exact failure code is not what this test is about.
    QVERIFY(dlg->result(0).result != FVSignValid);
    dlg->close();
}

// CreateSignature takes seal, password, page, mode, position and a further text. The two series
// verbs put the first and last page in front and have no single page; FastSeriesSignature ends
// with a flag, where 1 makes the position the seal's top-left corner and 0 its centre.
void TestOfdSign::verbPlacement_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QPointF>("point"); // where the given point lands on the seal
    QTest::addColumn<bool>("corner");   // the point is the top-left corner, else the centre

    // Mode 2 is percent: 50% of 600 is 300 and 50% of 800 is 400.
    QTest::newRow("percent centres") << "CreateSignature" << QVariantList{0, QString(), 1, 2, "50*50", ""}
                                     << QList<int>{1} << QPointF(300, 400) << false;
    // Mode 1 takes page units as they are, so 150*220 is expected at exactly that point.
    QTest::newRow("absolute") << "CreateSignature" << QVariantList{0, QString(), 3, 1, "150*220", "a"} << QList<int>{3}
                              << QPointF(150, 220) << false;
    // Both ends of the range are signed: pages 2 to 5 give four stamps, all in one signature.
    QTest::newRow("series 2-5") << "SeriesSignature" << QVariantList{2, 5, 0, QString(), 1, "200*300", ""}
                                << QList<int>{2, 3, 4, 5} << QPointF(200, 300) << false;
    QTest::newRow("fast corner") << "FastSeriesSignature" << QVariantList{1, 2, 0, QString(), 1, "40*60", "", 1}
                                 << QList<int>{1, 2} << QPointF(40, 60) << true;
    // A range whose ends are equal is one page. Here 10% of 600 is 60 and 90% of 800 is 720; two
    // different percentages would also expose swapped axes.
    QTest::newRow("fast centre") << "FastSeriesSignature" << QVariantList{6, 6, 0, QString(), 2, "10*90", "", 0}
                                 << QList<int>{6} << QPointF(60, 720) << false;
}

void TestOfdSign::verbPlacement()
{
    QFETCH(QString, verb);
    QFETCH(QVariantList, args);
    QFETCH(QList<int>, pages);
    QFETCH(QPointF, point);
    QFETCH(bool, corner);
    // Six pages, so that the highest page in the table, 6, is the last one and still accepted.
    const QString path = writeFile(pagesOfd(6));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    const QVariant r = w->dynamicCall(verb, args);
    // The verbs report success in two ways, some with true and others with 0, so the type of the
    // answer decides how it is read.
    QVERIFY(r.type() == QVariant::Bool ? r.toBool() : r.toInt() == 0);
    QVERIFY(FVTestSeams::messageBoxes().isEmpty());

    const QList<fixdoc::Signature> signs = signaturesOf(path);
    // A series is a single signature with one stamp for each page, not one signature per page.
    QCOMPARE(signs.size(), 1);
    QList<int> got;
    for (const fixdoc::SignatureStamp& st : signs[0].stamps) {
        got << st.page;
        // The stored boundary is the seal's whole rectangle, so the row's flag decides which of
        // its points is compared. One unit of tolerance, about 0.26 mm, absorbs the rounding
        // between units and millimetres.
        const QPointF p = corner ? st.boundary.topLeft() : st.boundary.center();
        QVERIFY2(qAbs(p.x() - point.x()) <= 1 && qAbs(p.y() - point.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }
    // Comparing the whole list also fixes the number of stamps and their ascending page order.
    QCOMPARE(got, pages);
}

// The setup column names a state to create before the call, and an empty message means that the
// verb must refuse without a box. The page numbers count on the three-page document of
// verbRefusals().
void TestOfdSign::verbRefusals_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");

    // Arguments that would succeed on their own, so that in the rows using them the setup is the
    // one reason for the refusal.
    const QVariantList ok{0, QString(), 1, 1, "100*100", ""};
    QTest::newRow("page 0") << "CreateSignature" << QVariantList{0, QString(), 0, 1, "100*100", ""} << ""
                            << "";
    // Page 4 of 3 is the first number past the end.
    QTest::newRow("past the end") << "CreateSignature" << QVariantList{0, QString(), 4, 1, "100*100", ""} << ""
                                  << "";
    QTest::newRow("one part") << "CreateSignature" << QVariantList{0, QString(), 1, 1, "50", ""} << ""
                              << "";
    QTest::newRow("three parts") << "CreateSignature" << QVariantList{0, QString(), 1, 1, "5*5*5", ""} << ""
                                 << "";
    QTest::newRow("mode 3") << "CreateSignature" << QVariantList{0, QString(), 1, 3, "50*50", ""} << ""
                            << "";
    QTest::newRow("unknown seal") << "CreateSignature" << QVariantList{99, QString(), 1, 1, "50*50", ""} << ""
                                  << "";
    // Pages 2 and 3 exist and 4 does not. The series is refused as a whole instead of signing the
    // part that would fit.
    QTest::newRow("series past the end") << "SeriesSignature" << QVariantList{2, 4, 0, QString(), 1, "5*5", ""} << ""
                                         << "";
    QTest::newRow("series mode 3") << "SeriesSignature" << QVariantList{1, 2, 0, QString(), 3, "5*5", ""} << ""
                                   << "";
    QTest::newRow("no signing right") << "CreateSignature" << ok << "noSignRight"
                                      << "";
    QTest::newRow("no edit right") << "FastSeriesSignature" << QVariantList{1, 1, 0, QString(), 1, "5*5", "", 1}
                                   << "noEditRight"
                                   << "";
    QTest::newRow("changed") << "CreateSignature" << ok << "changed"
                             << "文档已经修改，请先保存然后签章";
    // The cross-page verb has a different argument order: seal, password, position, mode, a
    // further number, the shares and a text. It has to give the same message as the single seal.
    QTest::newRow("straddle changed") << "CreateStraddleSignature" << QVariantList{0, QString(), "5*5", 2, 1, "20", ""}
                                      << "changed"
                                      << "文档已经修改，请先保存然后签章";
    QTest::newRow("picture does not load") << "CreateSignature" << ok << "badPicture"
                                           << "";
}

// Each refusal answers -1 / false and leaves the file as it was.
void TestOfdSign::verbRefusals()
{
    QFETCH(QString, verb);
    QFETCH(QVariantList, args);
    QFETCH(QString, setup);
    QFETCH(QString, message);
    const QString path = writeFile(pagesOfd(3));
    // Taken before the window opens, so the comparison at the end covers opening as well as the
    // refused verb.
    const QByteArray before = readAll(path);
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    if (setup == QLatin1String("noSignRight"))
        w->getDoc()->setDocProperty(QStringLiteral("PermsSignature"), false);
    if (setup == QLatin1String("noEditRight"))
        w->getDoc()->setDocProperty(QStringLiteral("PermsEdit"), false);
    // Marks the document as modified without touching its content, which is enough for the verbs
    // to ask for saving first.
    if (setup == QLatin1String("changed"))
        w->getDoc()->changeDocStatus(true);
    if (setup == QLatin1String("badPicture")) {
        QString id;
        // The seal is created with a good picture and damaged afterwards, so that the failure
        // arises while signing and not while the seal is made.
        QCOMPARE(OES::SealStore::createSeal(QStringLiteral("坏图章"), OES::SealStore::demoPicture("x"), 30, 30, &id),
                 0);
        QFile pic(OES::SealStore::folder() + id + QStringLiteral("/picture.png"));
        // Opening for writing alone truncates the file, so nothing of the real picture is left
        // behind the text.
        QVERIFY(pic.open(QIODevice::WriteOnly));
        pic.write("not a picture");
        pic.close();
        // The row's seal 0 is replaced by the damaged one, whose position is known only now that
        // it exists.
        args[0] = sealIndexNamed(QStringLiteral("坏图章"));
    }
    // Remembered because the expected value differs: true in the rows that set the document as
    // changed, false elsewhere. A refusal must leave the flag as it found it.
    const bool keepChanged = w->getDocChanged();
    const QVariant r = w->dynamicCall(verb, args);
    QVERIFY(r.type() == QVariant::Bool ? !r.toBool() : r.toInt() == -1);
    // Checks the open document as well as the file: a signature added in memory and not rolled
    // back would leave the bytes on disk unchanged.
    QCOMPARE(w->getDoc()->engine()->signatures().size(), 0);
    QCOMPARE(w->getDocChanged(), keepChanged);
    QCOMPARE(readAll(path), before);
    if (message.isEmpty()) {
        QVERIFY(FVTestSeams::messageBoxes().isEmpty());
    } else {
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
        QCOMPARE(FVTestSeams::lastMessageBox().text, message);
    }
    // The position in args[0] is still right, since no seal was added or removed after it was
    // looked up.
    if (setup == QLatin1String("badPicture"))
        QCOMPARE(OES::SealStore::deleteSeal(OES::SealStore::listSeals().at(args[0].toInt()).id), 0);
    QVERIFY(!OES::SealStore::hasPassword());
}

// The password given to a verb serves that verb only: the next call without it cannot use the key.
void TestOfdSign::passwordLastsOneVerb()
{
    // The password is set before the seal is created, so that the seal's key is protected with it,
    // and cleared right after, so that the calls below depend only on what they are given.
    OES::SealStore::setPassword(QStringLiteral("s3cret"));
    QString id;
    QCOMPARE(OES::SealStore::createSeal(QStringLiteral("加密章"), OES::SealStore::demoPicture("x"), 30, 30, &id), 0);
    OES::SealStore::clearPassword();
    const int index = sealIndexNamed(QStringLiteral("加密章"));
    const QString path = writeFile(pagesOfd(3));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    // Every call uses the same seal, mode and position. Only the password and the page vary, so a
    // different result can come from nothing else.
    const auto sign = [&](const QString& pw, int page) {
        return w
            ->dynamicCall(QStringLiteral("CreateSignature"), {index, pw, page, 1, QStringLiteral("100*100"), QString()})
            .toInt();
    };
    // A wrong password is tested first: it must fail and must not stay behind for the next call
    // either.
    QCOMPARE(sign(QStringLiteral("wrong"), 1), -1);
    QVERIFY(!OES::SealStore::hasPassword());
    // Drops what the refused call left recorded before the successful one.
    FVTestSeams::reset();
    QCOMPARE(sign(QStringLiteral("s3cret"), 1), 0);
    QVERIFY(!OES::SealStore::hasPassword());
    // The call right before succeeded with this seal, so a failure here shows that the password
    // did not outlive its verb. The count of 1 below confirms that page 2 was not signed.
    QCOMPARE(sign(QString(), 2), -1);
    QCOMPARE(signaturesOf(path).size(), 1);
    // The cross-page verb logs out as well.
    QCOMPARE(w->dynamicCall(
                  QStringLiteral("CreateStraddleSignature"),
                  {index, QStringLiteral("s3cret"), QStringLiteral("10*100"), 2, 1, QStringLiteral("40"), QString()})
                 .toInt(),
             0);
    QVERIFY(!OES::SealStore::hasPassword());
    QCOMPARE(OES::SealStore::deleteSeal(id), 0);
}

// Modes 0 and 1 take a list with a share for each page, mode 2 takes the first page's share and
// divides the rest evenly. With 20 on five pages, the other four get 80 / 4 = 20 each.
void TestOfdSign::straddleGeometry_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("shares");
    QTest::addColumn<QList<double>>("slices"); // empty: refused
    QTest::addColumn<QString>("message");

    QTest::newRow("5 pages first 20") << 5 << 2 << "20" << QList<double>{0.2, 0.2, 0.2, 0.2, 0.2} << "";
    QTest::newRow("2 pages 50,50") << 2 << 0 << "50,50" << QList<double>{0.5, 0.5} << "";
    QTest::newRow("3 pages 30,30,40") << 3 << 1 << "30,30,40" << QList<double>{0.3, 0.3, 0.4} << "";
    // A single page shows the whole seal and its given share of 20 has no effect.
    QTest::newRow("1 page") << 1 << 2 << "20" << QList<double>{1.0} << "";
    // The shares add up to 100, so the number of pages is the only thing wrong with them.
    QTest::newRow("more shares than pages") << 2 << 0 << "30,30,40" << QList<double>{} << "骑缝章比例数多于文档页数";
    QTest::newRow("2 percent") << 3 << 2 << "2" << QList<double>{} << "印章显示比例必须在3%至97%区间！";
    // The limits themselves are allowed: 3 leaves 97 for the second page, and both lie on the edge
    // of the range.
    QTest::newRow("3 percent") << 2 << 2 << "3" << QList<double>{0.03, 0.97} << "";
    // 98 + 2 is 100, so the sum is right and the range check has to refuse it. The next row is the
    // opposite case: both shares are in range and add up to 90.
    QTest::newRow("98 in a list") << 2 << 0 << "98,2" << QList<double>{} << "印章显示比例必须在3%至97%区间！";
    QTest::newRow("50,40") << 2 << 0 << "50,40" << QList<double>{} << "所有比例之和不是100%！";
    // An empty list counts as a sum of 0 and gets the message about the sum, whereas mode 2 has a
    // message of its own for an empty share.
    QTest::newRow("empty list") << 2 << 0 << "" << QList<double>{} << "所有比例之和不是100%！";
    QTest::newRow("empty first") << 2 << 2 << "" << QList<double>{} << "请设置首页占比！";
}

// Each page shows the slice of its share at its right edge, at one height on every page; the
// slices follow each other and together make the whole seal. Read back after save and reopen.
void TestOfdSign::straddleGeometry()
{
    QFETCH(int, pages);
    QFETCH(int, mode);
    QFETCH(QString, shares);
    QFETCH(QList<double>, slices);
    QFETCH(QString, message);
    const QString path = writeFile(pagesOfd(pages));
    const QByteArray before = readAll(path);
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    const int r = w->dynamicCall(QStringLiteral("CreateStraddleSignature"),
                                 {0, QString(), QStringLiteral("0*300"), mode, 1, shares, QString()})
                      .toInt();
    if (!message.isEmpty()) {
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
        QCOMPARE(FVTestSeams::lastMessageBox().text, message);
    }
    // A refused row ends here: the answer is -1, the file keeps its bytes and the open document
    // has no signature.
    if (slices.isEmpty()) {
        QCOMPARE(r, -1);
        QCOMPARE(readAll(path), before);
        QCOMPARE(w->getDoc()->engine()->signatures().size(), 0);
        return;
    }
    QCOMPARE(r, 0);
    const QList<fixdoc::Signature> signs = signaturesOf(path);
    QCOMPARE(signs.size(), 1);
    const QList<fixdoc::SignatureStamp> stamps = signs[0].stamps;
    // Besides checking the count, this keeps slices[i] in the loop below within the list.
    QCOMPARE(stamps.size(), slices.size());
    // Each page stores the boundary of the whole seal, and the clip alone decides which part
    // shows. The width of the first page therefore serves as the reference for all slices.
    const double sealWidth = stamps[0].boundary.width();
    double offset = 0;
    for (int i = 0; i < stamps.size(); ++i) {
        const fixdoc::SignatureStamp& st = stamps[i];
        QCOMPARE(st.page, i + 1);
        // An empty clip means that nothing is cut off, so the whole boundary counts as the slice.
        // The clip is relative to the boundary's top-left corner.
        const QRectF clip = st.clip.isEmpty() ? QRectF(QPointF(0, 0), st.boundary.size()) : st.clip;
        QVERIFY2(qAbs(clip.width() - slices[i] * sealWidth) < 0.5, qPrintable(QString::number(clip.width())));
        // The offset is the sum of the slices so far. With shares of 30, 30 and 40 and a seal 100
        // wide, the clips start at 0, 30 and 60.
        QVERIFY(qAbs(clip.x() - offset) < 0.5);                               // contiguous
        // The visible part ends at the page's right edge, so the boundary moves left from page to
        // page. For a seal 100 wide split 50,50 it starts at 550 on page 1 and at 500 on page 2,
        // where the clip starts at 50.
        QVERIFY(qAbs(st.boundary.x() + clip.x() + clip.width() - 600) < 0.5); // at the right edge
        QVERIFY(qAbs(st.boundary.y() - stamps[0].boundary.y()) < 0.01);       // one height
        QCOMPARE(st.boundary.width(), sealWidth);
        offset += clip.width();
    }
    // Catches a gap at the end: slices that follow each other could still stop short of the full
    // width.
    QVERIFY(qAbs(offset - sealWidth) < 0.5); // the whole seal
}

// Another producer's riding seal follows the same rules.
void TestOfdSign::sampleRidingSealGeometry()
{
    FV_REQUIRE_SAMPLES();
    const QList<fixdoc::Signature> signs = signaturesOf(fvSample(QStringLiteral("ofd/converter__h.ofd")));
    const fixdoc::Signature* riding = nullptr;
    // A riding seal is recognised by having more than one stamp. The pointer refers into signs,
    // which therefore has to stay alive and unchanged until the end of the test.
    for (const fixdoc::Signature& s : signs)
        if (s.stamps.size() > 1)
            riding = &s;
    QVERIFY(riding);
    // Opened a second time for the page sizes, since a stamp holds only its page number and
    // rectangles.
    std::unique_ptr<FVDocument> d = fvOpenDocument(fvSample(QStringLiteral("ofd/converter__h.ofd")));
    double offset = 0;
    const double width = riding->stamps[0].boundary.width();
    for (const fixdoc::SignatureStamp& st : riding->stamps) {
        // Every page must show a part here, so an empty clip, which would stand for the whole
        // seal, is an error.
        QVERIFY(!st.clip.isEmpty());
        QVERIFY(qAbs(st.clip.x() - offset) < 0.5);
        // The right edge is taken from each page's own width, because a document that was not
        // built by this test need not have pages of 600 units.
        QVERIFY(qAbs(st.boundary.x() + st.clip.right() - d->getPageSizeF(st.page).width()) < 1);
        QVERIFY(qAbs(st.boundary.y() - riding->stamps[0].boundary.y()) < 0.5);
        offset += st.clip.width();
    }
    QVERIFY(qAbs(offset - width) < 1);
}

// The list is XML in every case: empty, all, by seal, with a name that needs escaping.
void TestOfdSign::signatureList()
{
    const QString path = writeFile(pagesOfd(2));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    // The exact text is compared: a document without signatures still gives the XML header and an
    // empty root element, not an empty string.
    QCOMPARE(w->signVerbs()->SignatureItem(-1),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Signature_OFD>\n"
                            "</Signature_OFD>\n"));
    QString id;
    // The name holds both characters that XML text cannot contain unescaped. The list only parses,
    // and gives the name back unchanged, if they were escaped.
    QCOMPARE(OES::SealStore::createSeal(QStringLiteral("A<&B"), OES::SealStore::demoPicture("A"), 30, 30, &id), 0);
    const int other = sealIndexNamed(QStringLiteral("A<&B"));
    QCOMPARE(w->signVerbs()->CreateSignature(0, QString(), 1, 1, QStringLiteral("100*100"), QString()), 0);
    QCOMPARE(w->signVerbs()->CreateSignature(other, QString(), 2, 1, QStringLiteral("100*100"), QString()), 0);

    const QString all = w->signVerbs()->SignatureItem(-1);
    // The order is the order of signing. The two different seals make the filters below tell one
    // from the other.
    QCOMPARE(itemTexts(all, QStringLiteral("SignatureName")),
             (QStringList{QStringLiteral("测试印章"), QStringLiteral("A<&B")}));
    QCOMPARE(itemTexts(all, QStringLiteral("SignatureResult")),
             (QStringList{QStringLiteral("True"), QStringLiteral("True")}));
    // The serial number is the id of the seal in the store.
    QCOMPARE(itemTexts(all, QStringLiteral("SignatureSN")).at(1), id);
    QCOMPARE(itemTexts(all, QStringLiteral("SignatureApp")).at(0), QStringLiteral("Folvane办公套件"));
    QCOMPARE(itemTexts(w->signVerbs()->SignatureItem(other), QStringLiteral("SignatureName")),
             QStringList{QStringLiteral("A<&B")});
    // Seal 0 is an ordinary filter value and must not be taken for "all", which is -1.
    QCOMPARE(itemTexts(w->signVerbs()->SignatureItem(0), QStringLiteral("SignatureName")),
             QStringList{QStringLiteral("测试印章")});
    // A position without a seal gives an empty string instead of a list with no items.
    QCOMPARE(w->signVerbs()->SignatureItem(99), QString());
    QCOMPARE(OES::SealStore::deleteSeal(id), 0);
}

void TestOfdSign::destroySignature()
{
    // A frame in which no document was opened: the verb has to answer false without relying on
    // one.
    auto* empty = new OfdChildFrame(m_mw, false);
    QCOMPARE(empty->signVerbs()->DestroySignature(), false);
    delete empty;

    const QString path = writeFile(pagesOfd(2));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    QCOMPARE(w->signVerbs()->CreateSignature(0, QString(), 1, 1, QStringLiteral("100*100"), QString()), 0);
    QCOMPARE(w->signVerbs()->CreateSignature(0, QString(), 2, 1, QStringLiteral("100*100"), QString()), 0);

    QVariantMap settings = baseSettings();
    settings.insert(QStringLiteral("DeleteSignEnable"), false);
    // The setting is changed while the window is open, so the verb has to look it up at each call
    // for both halves of this test to pass.
    FVMainWindow::setTestSettings(settings);
    QCOMPARE(w->dynamicCall(QStringLiteral("DestroySignature"), {}).toBool(), false);
    // With revoking switched off, the refusal leaves both signatures in place.
    QCOMPARE(w->getDoc()->engine()->signatures().size(), 2);

    settings.insert(QStringLiteral("DeleteSignEnable"), true);
    FVMainWindow::setTestSettings(settings);
    QCOMPARE(w->dynamicCall(QStringLiteral("DestroySignature"), {}).toBool(), true);
    QCOMPARE(w->getDoc()->engine()->signatures().size(), 0);
    // Signing writes the file at once, but removing signatures changes only the open document.
    // Without this save the file would still hold both.
    QVERIFY(w->save());
    QCOMPARE(signaturesOf(path).size(), 0);
}

// The chooser arms the seal tools; cancelled it changes nothing; the tool's end logs out.
void TestOfdSign::sealToolsFromRibbonAndVerb()
{
    ScriptedBoxes scripted; // the questions before a seal is saved take the queued answers
    OfdChildFrame* w = openWindow(writeFile(pagesOfd(3)));
    QVERIFY(w);
    FVDocViewScene* view = w->getView();

    // A dialog result of 0 stands for cancel and 1 for accept. The verb still answers true after a
    // cancel: it reports that the dialog was shown, not that a seal was chosen.
    FVTestSeams::queueDialogResult(0);
    QCOMPARE(w->dynamicCall(QStringLiteral("ShowSignDlg"), {1}).toBool(), true);
    QCOMPARE(w->toolMode(), 0);
    QVERIFY(!isChecked(w, QStringLiteral("stamp_button_sign")));

    // A chosen seal is saved at once when placed: the user agrees before the tool is armed.
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    QCOMPARE(w->dynamicCall(QStringLiteral("ShowSignDlg"), {1}).toBool(), true);
    QVERIFY(FVTestSeams::lastMessageBox().text.startsWith(QStringLiteral("盖章会立即写入文件")));
    // Answering No to the question leaves the view without a tool and the ribbon button unchecked,
    // just like a cancelled chooser.
    QCOMPARE(view->tool(), 0);
    QVERIFY(!isChecked(w, QStringLiteral("stamp_button_sign")));

    FVTestSeams::queueDialogResult(1);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    QCOMPARE(w->dynamicCall(QStringLiteral("ShowSignDlg"), {1}).toBool(), true);
    // The view and the frame number their tools separately: a single seal is 4 in the view and 5
    // in the frame, while the cross-page seal is 6 in both.
    QCOMPARE(view->tool(), 4);
    QCOMPARE(w->toolMode(), 5);
    QVERIFY(isChecked(w, QStringLiteral("stamp_button_sign")));
    QVERIFY(!isChecked(w, QStringLiteral("stamp_button_cross_page_sign")));

    // A cancelled chooser leaves the armed tool alone.
    FVTestSeams::queueDialogResult(0);
    w->triggeredCrossSignStamp();
    QCOMPARE(w->toolMode(), 5);

    FVTestSeams::queueDialogResult(1);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    // The argument selects the action: 1 the single seal, 0 the cross-page seal and 2, used
    // further down, the check of the signatures. Arming one tool releases the button of the other.
    QCOMPARE(w->dynamicCall(QStringLiteral("ShowSignDlg"), {0}).toBool(), true);
    QVERIFY(FVTestSeams::lastMessageBox().text.startsWith(QStringLiteral("加盖骑缝章会立即写入文件")));
    QCOMPARE(view->tool(), 6);
    QCOMPARE(w->toolMode(), 6);
    QVERIFY(isChecked(w, QStringLiteral("stamp_button_cross_page_sign")));
    QVERIFY(!isChecked(w, QStringLiteral("stamp_button_sign")));

    // Plays the part of a user who entered a password in the chooser, so that the check after the
    // tool has ended has something to find cleared.
    OES::OESPluginManager::instance()->setPassword(QStringLiteral("x"));
    // Sends the view's signal directly instead of placing a seal. The frame has to answer it by
    // disarming both tool states and dropping the password.
    emit view->SignFinished();
    QCOMPARE(w->toolMode(), 0);
    QCOMPARE(view->tool(), 0);
    QVERIFY(!OES::SealStore::hasPassword());

    FVMessageBox::setServiceMode(true); // what follows is told, not asked
    QCOMPARE(w->dynamicCall(QStringLiteral("ShowSignDlg"), {3}).toBool(), false);
    QCOMPARE(w->dynamicCall(QStringLiteral("ShowSignDlg"), {-1}).toBool(), false);
    // The count covers the No and the two Yes answers above, so it also shows that the arguments 3
    // and -1 were refused without a box.
    QCOMPARE(FVTestSeams::messageBoxes().size(), 3); // the three questions before placing
    QCOMPARE(w->dynamicCall(QStringLiteral("ShowSignDlg"), {2}).toBool(), true);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("该文档没有可用签章！"));

    // A changed document is refused before the chooser.
    FVTestSeams::reset();
    w->getDoc()->changeDocStatus(true);
    w->triggeredSignStamp();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("文档已经修改，请先保存然后签章"));
    QVERIFY(FVTestSeams::dialogs().isEmpty());
    QCOMPARE(w->toolMode(), 0);
}

// A click with the armed tool signs the page under the pointer and saves a local document.
void TestOfdSign::sealToolPlacesWithTheMouse()
{
    ScriptedBoxes scripted; // the questions before a seal is saved take the queued answers
    const QString path = writeFile(pagesOfd(3));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    // The page position below is converted with the view's layout, so it would be wrong if it were
    // computed before the layout is done.
    fvSettle(); // the view lays out its pages
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    w->triggeredSignStamp();
    QCOMPARE(view->tool(), 4);
    // The conversion runs from units on page 1 to pixels in the viewport. Rounding to a whole
    // pixel is the reason for the tolerance of 2 units on the seal's centre.
    const QPoint click = view->physicalPagePosToclientViewPos(1, QPointF(200, 200)).toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, click);
    // The tool serves for one seal: it is disarmed after the click, so a second click would not
    // sign again.
    QCOMPARE(w->toolMode(), 0);
    const QList<fixdoc::Signature> signs = signaturesOf(path);
    QCOMPARE(signs.size(), 1);
    QCOMPARE(signs[0].stamps.size(), 1);
    QCOMPARE(signs[0].stamps[0].page, 1);
    const QPointF centre = signs[0].stamps[0].boundary.center(); // under the pointer
    QVERIFY2(qAbs(centre.x() - 200) < 2 && qAbs(centre.y() - 200) < 2,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    QVERIFY(!w->getDocChanged());
    // An empty answer means no complaint. It works on the bytes from disk, apart from the window
    // that made the signature.
    QVERIFY(SealFixture::independentCheck(readAll(path), 0).isEmpty());
}

// The page is the one set as the context point's page, while the stamp itself is on page 1 in
// every row. With two pages, 0 and 3 are the nearest numbers outside the document.
void TestOfdSign::applySignature_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("sealId"); // "demo": the demo seal's
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("placed");

    QTest::newRow("page 0") << 0 << "demo"
                            << "" << false;
    QTest::newRow("past the end") << 3 << "demo"
                                  << "" << false;
    QTest::newRow("unknown seal") << 1 << "FV0000"
                                  << "未找到指定印章，应用签名失败" << false;
    // The stamp names the demo seal here as well; applySignature() damages the stored seal before
    // the action runs.
    QTest::newRow("manager refuses") << 1 << "refuse"
                                     << "" << false;
    QTest::newRow("signed") << 1 << "demo"
                            << "" << true;
}

// "应用签名": the stamp's seal placed where the stamp was; the stamp stays when nothing is signed.
void TestOfdSign::applySignature()
{
    ScriptedBoxes scripted; // the questions before a seal is saved take the queued answers
    QFETCH(int, page);
    QFETCH(QString, sealId);
    QFETCH(QString, message);
    QFETCH(bool, placed);
    const QString path = writeFile(pagesOfd(2));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    QString id = sealId;
    if (sealId == QLatin1String("demo") || sealId == QLatin1String("refuse"))
        id = OES::SealStore::listSeals().first().id;
    // The picture comes from the demo seal in every row, so the stamp of the unknown seal is
    // complete and only its id leads nowhere.
    const QString demo = OES::SealStore::listSeals().first().id;
    // The half units and the negative top test how the position is adjusted: a stamp at 10.5, -0.5
    // is expected to give a signature at 11, 0.
    QVERIFY(doc->getAnnotManager()->addStampAnnot(1, QRectF(10.5, -0.5, 80, 80), OES::SealStore::sealImage(demo), id));
    // Saved first, so that the document counts as unmodified and the stamp is in the file. The
    // reopened document can then show that it was removed there too.
    QVERIFY(w->save());
    // The point 40, 30 lies within the stamp, which reaches from 10.5 to 90.5 across and from -0.5
    // to 79.5 down.
    w->setContextPoint(page, QPointF(40, 30));
    const auto annots = [&] { return doc->getAnnotManager()->getPageAnnots(1).size(); };
    const int before = annots();
    // A damaged signed seal in the store: the component refuses to sign with it.
    QFile der(OES::SealStore::folder() + id + QStringLiteral("/seal.der"));
    // Holds the seal's original bytes while its file is cut in half. It stays empty in the other
    // rows, which is how the code further down knows whether there is anything to restore.
    QByteArray kept;
    if (sealId == QLatin1String("refuse")) {
        QVERIFY(der.open(QIODevice::ReadOnly));
        kept = der.readAll();
        der.close();
        QVERIFY(der.open(QIODevice::WriteOnly));
        der.write(kept.left(kept.size() / 2));
        der.close();
    }
    // Queued in every row, though the rows with a page outside the document must not ask; the
    // number of boxes is checked below.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    if (sealId == QLatin1String("refuse"))
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok); // the refusal told
    w->onUsedSignMenuEvent();
    // Restored before the first check, because a failed check leaves the function and would hand
    // the damaged demo seal to the tests that follow.
    if (!kept.isEmpty()) {
        QVERIFY(der.open(QIODevice::WriteOnly));
        der.write(kept);
        der.close();
    }
    if (message.isEmpty() && sealId != QLatin1String("refuse")) {
        // At most the question before the file is written, asked only when a seal can be placed.
        QCOMPARE(FVTestSeams::messageBoxes().size(), placed ? 1 : 0);
        if (placed)
            QVERIFY(FVTestSeams::lastMessageBox().text.startsWith(QStringLiteral("应用签名会立即写入文件")));
    }
    else if (!message.isEmpty())
        QCOMPARE(FVTestSeams::lastMessageBox().text, message);
    const QList<fixdoc::Signature> signs = signaturesOf(path);
    QCOMPARE(signs.size(), placed ? 1 : 0);
    // The stamp disappears only together with a successful signature. In every other row the page
    // keeps the annotation.
    QCOMPARE(annots(), placed ? before - 1 : before);
    if (placed) {
        const QPointF at = signs[0].stamps[0].boundary.topLeft(); // stored in millimetres
        QVERIFY2(qAbs(at.x() - 11) < 0.01 && qAbs(at.y()) < 0.01,
                 qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        QVERIFY(!w->getDocChanged());
        std::unique_ptr<FVDocument> reopened = fvOpenDocument(path);
        QCOMPARE(reopened->getAnnotManager()->getPageAnnots(1).size(), before - 1);
        // The stamp has to be removed as part of what is signed: changing the page after signing
        // could break the signature just made.
        QCOMPARE(reopened->getSignatureManager()->verifySign(0, nullptr), int(FVSignValid));
    }
}

// The menu's entries follow the settings; a click beside the pages shows none.
void TestOfdSign::signatureMenu()
{
    const QString path = writeFile(pagesOfd(2));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    // The context menus come with the window's delayed set-up.
    QTRY_VERIFY_WITH_TIMEOUT(w->signMenu(), 30000);
    FVDocViewScene* view = w->getView();
    // The menu handler takes global screen coordinates, so the page position goes through the
    // viewport first and to the screen from there.
    const QPoint onPage =
        view->viewport()->mapToGlobal(view->physicalPagePosToclientViewPos(1, QPointF(100, 100)).toPoint());

    struct Row {
        bool show, revoke, verify;
    };
    for (const Row& r : {Row{true, true, true}, Row{false, true, true}, Row{true, false, false}}) {
        QVariantMap settings = baseSettings();
        settings.insert(QStringLiteral("ShowDeleteSign"), r.show);
        settings.insert(QStringLiteral("DeleteSignEnable"), r.revoke);
        settings.insert(QStringLiteral("VerifySignEnable"), r.verify);
        FVMainWindow::setTestSettings(settings);
        // The empty answer closes the menu without a choice, so that only its state is tested.
        FVTestSeams::queueMenuAnswer(QString());
        w->onRightSignMenu(onPage, QStringLiteral("Brantel"), true);
        // The answer has been used up, which proves that the menu really opened.
        QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);
        QCOMPARE(w->revokeSignAction()->isVisible(), r.show);
        // Qt disables a hidden action.
        QCOMPARE(w->revokeSignAction()->isEnabled(), r.revoke && r.show);
        // The first two entries follow the verify setting, independently of the two settings for
        // revoking.
        QCOMPARE(w->signMenu()->actions().at(0)->isEnabled(), r.verify);
        QCOMPARE(w->signMenu()->actions().at(1)->isEnabled(), r.verify);
        QCOMPARE(w->contextPage(), 1);
        // Opening the menu records the page and the point that later actions use. The tolerance
        // covers the way through whole pixels.
        QVERIFY(qAbs(w->contextPoint().x() - 100) < 1.5 && qAbs(w->contextPoint().y() - 100) < 1.5);
    }
    FVTestSeams::reset();
    FVTestSeams::queueMenuAnswer(QString());
    // The pixel 1, 1 is in the margin beside the pages.
    w->onRightSignMenu(view->viewport()->mapToGlobal(QPoint(1, 1)), QStringLiteral("Brantel"), true);
    QVERIFY(w->contextPage() <= 0);
    // The queued answer is still there, so no menu was opened.
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 1);
}

// Verify and revoke from the menu; a signature of an unknown component asks once for the
// default one, remembered in Config.ini only after Yes.
void TestOfdSign::revokeFromMenu()
{
    const QString path = writeFile(pagesOfd(2));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->signMenu(), 30000);
    QCOMPARE(w->signVerbs()->CreateSignature(0, QString(), 1, 1, QStringLiteral("100*100"), QString()), 0);
    FVDocViewScene* view = w->getView();
    const QPoint onSeal =
        view->viewport()->mapToGlobal(view->physicalPagePosToclientViewPos(1, QPointF(100, 100)).toPoint());
    // The file is removed and written anew, so that no remembered answer is in it. The unrelated
    // key gives it content, and the comparison below would notice a rewrite.
    const QString config = FVGlobalManager::instance()->configData(QStringLiteral("Config.ini"));
    QFile::remove(config);
    {
        QSettings s(config, QSettings::IniFormat);
        s.setValue(QStringLiteral("Other/key"), 1);
    }
    // Read after the block, because the QSettings object writes its values to disk at the latest
    // when it is destroyed.
    const QByteArray configBefore = readAll(config);
    // Every box below takes a scripted answer.
    FVMessageBox::setServiceMode(false);

    // Unknown component, answer No with the box ticked: nothing verified, Config.ini unchanged.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No, 1);
    FVTestSeams::queueMenuAnswer(QStringLiteral("签章验证"));
    w->onRightSignMenu(onSeal, QStringLiteral("NoSuchProvider"), true);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("没有找到匹配签名插件，是否用默认签名插件进行处理？"));
    QVERIFY(!w->findChild<FVSignVerifyResultDlg*>());
    QCOMPARE(readAll(config), configBefore);

    // Yes, ticked: verified with the default component and remembered.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes, 1);
    FVTestSeams::queueMenuAnswer(QStringLiteral("签章验证"));
    w->onRightSignMenu(onSeal, QStringLiteral("NoSuchProvider"), true);
    auto* dlg = w->findChild<FVSignVerifyResultDlg*>();
    QVERIFY(dlg);
    QCOMPARE(dlg->result(0).result, int(FVSignValid));
    // Deleted so that the search after the next check cannot find this dialog again.
    delete dlg;
    // Read through a new QSettings object from the same path, so the value comes from what the
    // window stored there.
    QCOMPARE(QSettings(config, QSettings::IniFormat).value(QStringLiteral("Folvane/sign/vertifySign")).toBool(), true);

    // Remembered: no question the next time.
    const int boxes = FVTestSeams::messageBoxes().size();
    FVTestSeams::queueMenuAnswer(QStringLiteral("签章验证"));
    w->onRightSignMenu(onSeal, QStringLiteral("NoSuchProvider"), true);
    QCOMPARE(FVTestSeams::messageBoxes().size(), boxes);
    QVERIFY(w->findChild<FVSignVerifyResultDlg*>());

    // Revoking needs the signature's own component.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    FVTestSeams::queueMenuAnswer(QStringLiteral("撤销签章"));
    w->onRightSignMenu(onSeal, QStringLiteral("NoSuchProvider"), true);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("没有找到对应的签章插件，无法删除该印章！"));
    QCOMPARE(w->getDoc()->engine()->signatures().size(), 1);

    // No: kept. Yes: removed, the document modified, gone after save and reopen.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    FVTestSeams::queueMenuAnswer(QStringLiteral("撤销签章"));
    // The seal's real provider is named here, so the own component is found and the answer to the
    // question alone decides.
    w->onRightSignMenu(onSeal, QString::fromLatin1(OES::SealStore::providerName()), true);
    QCOMPARE(w->getDoc()->engine()->signatures().size(), 1);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    FVTestSeams::queueMenuAnswer(QStringLiteral("撤销签章"));
    w->onRightSignMenu(onSeal, QString::fromLatin1(OES::SealStore::providerName()), true);
    QCOMPARE(w->getDoc()->engine()->signatures().size(), 0);
    QVERIFY(w->getDocChanged());
    // The open document has lost its signature while the file still holds it, until the save
    // below.
    QCOMPARE(signaturesOf(path).size(), 1);
    // No answer is left over, so every question queued for was really asked.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    FVMessageBox::setServiceMode(true);
    QVERIFY(w->save());
    QCOMPARE(signaturesOf(path).size(), 0);
}

// The manager's failure texts reach the user; a seal named twice reports its first position.
void TestOfdSign::managerTextsShown()
{
    OfdChildFrame* w = openWindow(writeFile(pagesOfd(1)));
    QVERIFY(w);
    FVDocSignatureManager* sm = w->getDoc()->getSignatureManager();
    // The signals are sent by hand, so the test covers just the way from the manager to the
    // message box and needs no certificate that has really failed.
    emit sm->addSignatureFail(QStringLiteral("签章失败：证书过期"));
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("签章失败：证书过期"));
    emit sm->veritySignatureFail(QStringLiteral("签章不存在！"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("签章不存在！"));

    QString a, b;
    QCOMPARE(OES::SealStore::createSeal(QStringLiteral("同名章"), OES::SealStore::demoPicture("1"), 30, 30, &a), 0);
    QCOMPARE(OES::SealStore::createSeal(QStringLiteral("同名章"), OES::SealStore::demoPicture("2"), 30, 30, &b), 0);
    // The components and their seal list are loaded after both seals exist, because the name is
    // looked up in the loaded list.
    OES::OESPluginManager::instance()->loadOES();
    OES::OESPluginManager::instance()->loadSealList(nullptr);
    QStringList lines;
    Log::instance()->setDebugEnabled(true);
    // The hook writes into a local list, so it is removed before the check below, which may leave
    // the function early; otherwise later log lines would go to a list that no longer exists.
    Log::instance()->setCaptureHook([&](Log::Severity, int, const QString& text) { lines << text; });
    w->onVeritySignatureSuccess(QStringLiteral("同名章"), true);
    Log::instance()->setCaptureHook(nullptr);
    // The position found is visible only in the log. The trailing 1 is the true passed to the
    // handler.
    QVERIFY2(
        lines.join('\n').contains(QStringLiteral("OnModSignature: %1 1").arg(sealIndexNamed(QStringLiteral("同名章")))),
        qPrintable(lines.join('\n')));
    QCOMPARE(OES::SealStore::deleteSeal(a), 0);
    QCOMPARE(OES::SealStore::deleteSeal(b), 0);
}

// A name stamp placed with "应用签名" ticked signs at once, also with unsaved changes: its
// picture becomes a seal (made once), the signature takes the stamp's place.
void TestOfdSign::stampWithPictureBecomesSignature()
{
    ScriptedBoxes scripted; // the questions before a seal is saved take the queued answers
    const QString path = writeFile(pagesOfd(1));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    QImage picture(120, 60, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QByteArray png = pngBytes(picture);
    const int seals = OES::SealStore::listSeals().size();
    // The second round uses the same picture and must find the seal made in the first, which is
    // why the store ends up with one more seal and the document with two signatures.
    for (int round = 0; round < 2; ++round) {
        // The seal id is empty, so the stamp names no seal in the store and its picture has to
        // supply one.
        void* stamp = doc->getAnnotManager()->addStampAnnot(1, QRectF(50.5, 60, 120, 60), png, QString());
        QVERIFY(stamp);
        QVERIFY(w->getDocChanged());
        stMakeSealData data;
        data.image = QPixmap::fromImage(picture);
        data.fromImage = true;
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
        // Sends the signal of the view with the page, the middle of the stamp, the stamp and its
        // picture. 50.5 + 60 is 110.5 and 60 + 30 is 90.
        emit w->getView()->startUseSign(1, QPoint(110, 90), stamp, data);
        QCOMPARE(doc->getAnnotManager()->getPageAnnots(1).size(), 0);
        QCOMPARE(doc->engine()->signatures().size(), round + 1);
        const QPointF at = doc->engine()->signatures().last().stamps.first().boundary.topLeft();
        // The left edge is rounded to a whole unit, 50.5 becoming 51; the top of 60 stays.
        QVERIFY2(qAbs(at.x() - 51) < 0.01 && qAbs(at.y() - 60) < 0.01, qPrintable(QString::number(at.x())));
    }
    QCOMPARE(OES::SealStore::listSeals().size(), seals + 1);
    QVERIFY(!w->getDocChanged());
    std::unique_ptr<FVDocument> reopened = fvOpenDocument(path);
    // Index 1 is the second signature, the one added to a file that was already signed.
    QCOMPARE(reopened->getSignatureManager()->verifySign(1, nullptr), int(FVSignValid));
    // The seal made from the picture is the last in the list, since it was added after all the
    // others.
    QCOMPARE(OES::SealStore::deleteSeal(OES::SealStore::listSeals().last().id), 0);
}

// Names from a component that writes GBK read right in the list and in the seal-index match.
void TestOfdSign::gbkComponentNames()
{
    // The replacement component uses this codec without asking whether it exists, so its absence
    // is reported here.
    QVERIFY(QTextCodec::codecForName("GBK"));
    OfdChildFrame* w = openWindow(writeFile(pagesOfd(1)));
    QVERIFY(w);
    QCOMPARE(w->signVerbs()->CreateSignature(0, QString(), 1, 1, QStringLiteral("100*100"), QString()), 0);
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    // Replaced only after signing: the signature is made by the regular component and merely read
    // through the one that writes GBK.
    pm->useComponents({gbkComponent()});
    const QString list = w->signVerbs()->SignatureItem(-1);
    QCOMPARE(itemTexts(list, QStringLiteral("SignatureName")), QStringList{QStringLiteral("测试印章")});
    QCOMPARE(itemTexts(list, QStringLiteral("SignatureUser")), QStringList{QStringLiteral("测试印章")});
    QCOMPARE(itemTexts(list, QStringLiteral("SignatureResult")), QStringList{QStringLiteral("True")});

    const QByteArray gbkName = QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("测试印章"));
    // If both encodings gave the same bytes, the test would pass without any conversion, so the
    // name has to differ.
    QVERIFY(gbkName != QStringLiteral("测试印章").toUtf8());
    // The name stands at positions 1 and 2 behind a different one at 0. The expected answer 1
    // shows both that the GBK bytes were matched and that the first match counts.
    pm->currentOES()->sealList = {stSealInfo{"A", "other"}, stSealInfo{"B", gbkName.toStdString()},
                                  stSealInfo{"C", gbkName.toStdString()}};
    QStringList lines;
    Log::instance()->setDebugEnabled(true);
    Log::instance()->setCaptureHook([&](Log::Severity, int, const QString& text) { lines << text; });
    w->onVeritySignatureSuccess(QStringLiteral("测试印章"), false);
    // Removed before the check for the same reason as in managerTextsShown(): the hook refers to
    // the local list.
    Log::instance()->setCaptureHook(nullptr);
    QVERIFY2(lines.join('\n').contains(QStringLiteral("OnModSignature: 1 0")), qPrintable(lines.join('\n')));
}

// Without a usable seal component: placing says so, the automatic check says so, the batch is silent.
void TestOfdSign::noComponent()
{
    const QString path = writeFile(pagesOfd(1));
    OfdChildFrame* w = openWindow(path);
    QVERIFY(w);
    // The window is opened with the components in place and loses them afterwards, so the actions
    // have to notice their absence at the time of the call.
    OES::OESPluginManager::instance()->useComponents({});
    w->triggeredSignStamp();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("签章插件没有安装或安装失败！"));
    QCOMPARE(w->toolMode(), 0);
    // The missing component is reported before the chooser opens.
    QVERIFY(FVTestSeams::dialogs().isEmpty());
    w->autoVerifySign();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("加载签章库失败！"));
    // Boxes have been shown already, so silence is proved by a count that does not grow.
    const int boxes = FVTestSeams::messageBoxes().size();
    w->triggeredBatchVerify();
    QCOMPARE(FVTestSeams::messageBoxes().size(), boxes);
    QCOMPARE(w->signVerbs()->CreateSignature(0, QString(), 1, 1, QStringLiteral("100*100"), QString()), -1);
    QCOMPARE(signaturesOf(path).size(), 0);
}

// Supplies main() with an application object, which the windows need. The generated moc code is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestOfdSign)
#include "tst_ofdsign.moc"
