/*
 * Checks OPGSignManager, which numbers the signatures of a package and finds them by page and
 * point, against real OPGComponent packages in a temporary folder. A case creates or opens a root
 * component, wraps it in PageMap so that page numbers lead to component documents, builds the
 * manager on both and calls loadSign() before asking anything. Queries by index use the manager's
 * own numbered list; queries by point take a flag that chooses between the package's signatures
 * (false) and those inside an OFD document (true). The cases share one folder and one seal
 * identifier, set up in initTestCase(), so each package needs its own file name. The last cases
 * check the manager's lifetime inside OPGDocument and packages nested in packages.
 */
#include "OFDComponent.h"
#include "OPGComponent.h"
#include "OPGDocument.h"
#include "OPGSignManager.h"
#include "OPGSignature.h"
#include "OpgSignTestUtil.h"
#include "OpgTestUtil.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"
#include "sealfixture.h"

#include <QTemporaryDir>
#include <QtNumeric>
#include <QtTest>
#include <memory>
#include "samples.h"

using namespace OpgTest;
using namespace OpgSignTest;

namespace {
const QString SampleOfd = fvSample(QStringLiteral("ofd/archive__test-ofda.ofd"));
// The expected message when no signature lies at the point; the other constant is expected when
// the page has no document to sign.
const QString NoSign = QString::fromUtf8("签章不存在！");
const QString Unknown = QString::fromUtf8("未知错误");

// Page units at scale 1 (1/96 inch) from millimetres.
QPointF px(double xmm, double ymm)
{
    // An inch is 25.4 mm or 96 units, so 10 mm gives about 37.8. Tests state positions in
    // millimetres, while the manager takes points in page units.
    return QPointF(xmm * 96 / 25.4, ymm * 96 / 25.4);
}

// Package pages: the pages of the root's OFD and PDF components, one after another.
class PageMap : public OPGSignPageMap {
public:
    // The root is borrowed, so it has to be declared before the map and outlive it.
    explicit PageMap(OPGComponent* root) : root(root) {}

    // The order of the children sets the page numbering. A component without an open document is
    // left out and takes up no page numbers. The list is built anew on each call, so a component
    // added later is counted at once.
    QList<OFDComponent*> documents() const
    {
        QList<OFDComponent*> docs;
        for (AbstractComponent* c : root->childrenComponent()) {
            auto* f = qobject_cast<OFDComponent*>(c);
            if (f && f->getDoc())
                docs.append(f);
        }
        return docs;
    }
    // Pages count from 1 across all documents. With documents of 3 and 2 pages, page 4 fails the
    // first range (1 to 3), first becomes 4, and inner is 4 - 4 + 1 = 1. When no range matches,
    // null is returned and inner keeps its old value.
    vdx_document_s* getFileDocByPageNo(int page, int& inner) override
    {
        int first = 1;
        for (OFDComponent* f : documents()) {
            const int count = vdx_count_pages(f->getDoc());
            if (page >= first && page < first + count) {
                inner = page - first + 1;
                return f->getDoc();
            }
            first += count;
        }
        return nullptr;
    }
    // Has to walk in the same way as getFileDocByPageNo(), or a page's document and its component
    // would disagree.
    AbstractComponent* getComponentByPageNo(int page) override
    {
        int first = 1;
        for (OFDComponent* f : documents()) {
            const int count = vdx_count_pages(f->getDoc());
            if (page >= first && page < first + count)
                return f;
            first += count;
        }
        return nullptr;
    }
    // qobject_cast gives null for a null pointer or another component type, so both end in a null
    // document.
    vdx_document_s* getVdxDoc(AbstractComponent* component) override
    {
        auto* f = qobject_cast<OFDComponent*>(component);
        return f ? f->getDoc() : nullptr;
    }
    // The reverse of getFileDocByPageNo(): with 3 pages in the first document, inner page 1 of the
    // second gives 4 + 1 - 1 = 4.
    int innerPageNoToPageNo(vdx_document_s* doc, int inner) override
    {
        int first = 1;
        for (OFDComponent* f : documents()) {
            if (f->getDoc() == doc)
                return first + inner - 1;
            first += vdx_count_pages(f->getDoc());
        }
        return inner - 1;
    }

private:
    OPGComponent* root;
};
}

class TestOpgSignManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rounding_data();
    void rounding();
    void emptyPackage();
    void unknownComponentIsCountedNeverHit();
    void signAndHitTest();
    void earlierRecordWinsOnOverlap();
    void nativeSignatures_data();
    void nativeSignatures();
    void managerIsReplacedByResetAndReleasedByClose();
    void nestedPackageSignaturesAreListed();

private:
    // A new package with the sample OFD; null when the engine cannot open it.
    bool makePackage(OPGComponent& root, const QString& name);
    // A saved package holding one package signature (on a component it does not have).
    QString signedPackage(const QString& name);

    QTemporaryDir m_dir;
    QByteArray m_seal;
};

// Qt Test runs this before the other cases and skips them when it fails, so they can rely on the
// folder and the seal.
void TestOpgSignManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_seal = sealId();
    QVERIFY(!m_seal.isEmpty());
}

bool TestOpgSignManager::makePackage(OPGComponent& root, const QString& name)
{
    if (!root.createFile(m_dir.filePath(name)))
        return false;
    return root.addComponent("doc", "ofd", SampleOfd) != nullptr;
}

// For 10.4 with width 10.2 the right edge is 20.6, which would round to 21. Rounding the width by
// itself gives 10, so the edge ends up at 20.
void TestOpgSignManager::rounding_data()
{
    QTest::addColumn<QRectF>("mm");
    QTest::addColumn<QRect>("rect");
    // Each field rounded on its own, halves up, as Qt 4 did.
    QTest::newRow("10.4 to 20.6") << QRectF(10.4, 5, 10.2, 5) << QRect(10, 5, 10, 5);
    QTest::newRow("halves up") << QRectF(2.5, 0.5, 3.5, 1.5) << QRect(3, 1, 4, 2);
    // Halves go towards positive infinity, not away from zero: -2.5 becomes -2, while -0.6 is
    // nearer to -1.
    QTest::newRow("negative halves up") << QRectF(-2.5, -0.6, 1, 1) << QRect(-2, -1, 1, 1);
    // Sizes from a package file: kept inside int, corner sums included.
    QTest::newRow("beyond any page") << QRectF(1e30, -1e30, 3e9, 1) << QRect(1000000, -1000000, 1000000, 1);
    // NaN and infinity become 0; infinity is not cut to the limit of 1000000 that large finite
    // values get.
    QTest::newRow("not numbers") << QRectF(qQNaN(), 0, qInf(), 1) << QRect(0, 0, 0, 1);
}

void TestOpgSignManager::rounding()
{
    QFETCH(QRectF, mm);
    QFETCH(QRect, rect);
    QCOMPARE(OPGSignManager::toRect(mm), rect);
}

void TestOpgSignManager::emptyPackage()
{
    OPGComponent root(nullptr);
    QVERIFY(root.createFile(m_dir.filePath("empty.opg")));
    PageMap map(&root);
    OPGSignManager manager(&map, &root);
    manager.loadSign();
    QCOMPARE(manager.signCount(), 0);
    QVERIFY(!manager.getSignInfo(0));
    QVERIFY(!manager.hasSign(1, QPointF(10, 10), false));
    // With no signatures loaded, indexes -1 and 0 both report valid, so a true answer does not
    // prove that a signature exists.
    QVERIFY(manager.getSignValid(-1));
    QVERIFY(manager.getSignValid(0));
    QVERIFY(manager.getSignPixmap(0).isEmpty());
    // Asking by index for a missing signature gives an empty message, whereas verifySignature()
    // below reports the miss in words.
    QCOMPARE(manager.veritySign(0, real()), QString());
    // A page without a component document.
    QCOMPARE(manager.addSignature(1, QRectF(1, 1, 10, 10), real(), m_seal), Unknown);
    // A refused signature leaves no record behind.
    QCOMPARE(manager.signCount(), 0);
    // Nothing at the point is not a verified signature (fixed: the message was empty).
    std::unique_ptr<OPGVerifyResult> r(manager.verifySignature(1, QPointF(5, 5), real(), false));
    // A result object comes back even when nothing was hit. It belongs to the caller, hence the
    // unique_ptr.
    QVERIFY(r);
    QCOMPARE(r->message, NoSign);
    QVERIFY(r->sealData.isEmpty() && r->signValue.isEmpty() && r->company.isEmpty() && r->dateTime.isEmpty());
}

void TestOpgSignManager::unknownComponentIsCountedNeverHit()
{
    const QString file = m_dir.filePath("unknown.opg");
    writeFile(file, makeZip({{"OPG.xml", opgXml("<Components/>")}, {"Doc/data.bin", "hello"}}));
    {
        OPGComponent root(nullptr);
        // openFile() returns zero on success, the opposite sense to createFile() and save(), which
        // return true.
        QVERIFY(!root.openFile(file));
        // The component id is not checked against the package: signing succeeds, shown by the
        // empty message, though no such component exists.
        QCOMPARE(root.addSignature("no-such-component", 1, QRectF(0, 0, 100, 100), real(), m_seal), QString());
        // An empty name saves back to the opened file, which the second root then reads.
        QVERIFY(root.save(""));
    }
    // A second root makes the checks depend on what was stored, not on what the first one held in
    // memory.
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(file));
    PageMap map(&root);
    OPGSignManager manager(&map, &root);
    manager.loadSign();
    QCOMPARE(manager.signCount(), 1);
    OPGCore::FVSignInfo* info = manager.getSignInfo(0);
    QVERIFY(info);
    QCOMPARE(info->company, root.signature()->getAttritute(0, "Company").toString());
    QVERIFY(!info->company.isEmpty());
    // The id leads to no component, so no page or rectangle can be worked out. The three lists
    // stay empty and hit testing has nothing to compare.
    QVERIFY(info->pages.isEmpty() && info->boundaries.isEmpty() && info->clips.isEmpty());
    QVERIFY(!manager.hasSign(1, px(5, 5), false));
    // Validity, seal picture and verification go by index, so they work without a place on a page.
    QVERIFY(manager.getSignValid(0));
    QVERIFY(!manager.getSignPixmap(0).isEmpty());
    QCOMPARE(manager.veritySign(0, real()), QString());
    // Past the end the last package is asked, which has no such signature.
    QVERIFY(!manager.getSignValid(1));
    // Nothing lies at the point, so nothing is deleted, yet the message is empty as it would be
    // after a success. Only the count tells the two apart.
    QCOMPARE(manager.deleteSignature(1, px(5, 5), real()), QString());
    QCOMPARE(manager.signCount(), 1);
}

void TestOpgSignManager::signAndHitTest()
{
    OPGComponent root(nullptr);
    FV_REQUIRE_SAMPLES();
    // An engine that cannot open the sample skips the case instead of failing it.
    if (!makePackage(root, "hit.opg"))
        QSKIP("the fixed-document engine cannot open the sample OFD document");
    PageMap map(&root);
    OPGSignManager manager(&map, &root);
    manager.loadSign();
    QCOMPARE(manager.addSignature(1, QRectF(10.4, 30, 10.2, 20), real(), m_seal), QString());
    QCOMPARE(manager.signCount(), 1);
    OPGCore::FVSignInfo* info = manager.getSignInfo(0);
    // Page numbers are kept as text, counted over the whole package.
    QCOMPARE(info->pages, QList<QString>{"1"});
    QCOMPARE(info->boundaries, QList<QRect>{QRect(10, 30, 10, 20)});
    // No clip was given, and the list still gets a zero rectangle so that it stays in step with
    // pages and boundaries.
    QCOMPARE(info->clips, QList<QRect>{QRect(0, 0, 0, 0)});

    // The results match a point rounded to whole millimetres. A QRect from 10 with width 10 ends
    // at column 19, so 19.4 rounds to 19 and hits, while 19.6 rounds to 20 and misses.
    QVERIFY(manager.hasSign(1, px(19.4, 40), false));
    QVERIFY(!manager.hasSign(1, px(19.6, 40), false));
    QVERIFY(manager.hasSign(1, px(10, 30), false)); // edges included
    QVERIFY(!manager.hasSign(2, px(15, 40), false)); // appearance is on page 1 only
    // getProviderName() takes whole page units. toPoint() moves a coordinate by at most half a
    // unit, about 0.13 mm, which cannot leave the rectangle from here.
    QCOMPARE(manager.getProviderName(1, px(15, 40).toPoint(), false), info->company);
    QVERIFY(manager.getProviderName(1, px(50, 90).toPoint(), false).isEmpty());

    std::unique_ptr<OPGVerifyResult> r(manager.verifySignature(1, px(15, 40), real(), false));
    QVERIFY(r);
    QCOMPARE(r->message, QString());
    QCOMPARE(r->company, info->company);
    QCOMPARE(r->dateTime, info->dateTime);
    QVERIFY(!r->sealData.isEmpty());
    // The value handed out is the one stored in the package for record 0.
    QCOMPARE(r->signValue, root.signature()->getSignData(0));
    QVERIFY(manager.getSignValid(0));
    QVERIFY(manager.getSignPixmap(0).startsWith("\x89PNG"));

    // Engine lookup of OFD-native signatures: the sample has none.
    std::unique_ptr<OPGVerifyResult> n(manager.verifySignature(1, px(60, 90), real(), true));
    QCOMPARE(n->message, NoSign);
    QVERIFY(!manager.hasSign(1, px(60, 90), true));
}

void TestOpgSignManager::earlierRecordWinsOnOverlap()
{
    OPGComponent root(nullptr);
    FV_REQUIRE_SAMPLES();
    if (!makePackage(root, "overlap.opg"))
        QSKIP("the fixed-document engine cannot open the sample OFD document");
    PageMap map(&root);
    OPGSignManager manager(&map, &root);
    manager.loadSign();
    QCOMPARE(manager.addSignature(1, QRectF(10, 10, 20, 20), real(), m_seal), QString());
    // The rectangles cover 10 to 29 and 20 to 39 mm, so the point (25, 25) used below lies in
    // both.
    QCOMPARE(manager.addSignature(1, QRectF(20, 20, 20, 20), real(), m_seal), QString());
    QCOMPARE(manager.signCount(), 2);
    // A failing verification marks only the signature that was hit.
    void* table = recordingTable();
    // Makes one call of the provider table fail with code 10, which the manager is expected to
    // pass on as the component's message for that code.
    recorder().failSlot = 11;
    recorder().failCode = 10;
    std::unique_ptr<OPGVerifyResult> r(manager.verifySignature(1, px(25, 25), table, false));
    QCOMPARE(r->message, componentMessage(10));
    QVERIFY(!manager.getSignValid(0));
    // The second signature also covers the point, but it was not the one verified, so its status
    // is untouched.
    QVERIFY(manager.getSignValid(1));
}

QString TestOpgSignManager::signedPackage(const QString& name)
{
    const QString file = m_dir.filePath(name);
    writeFile(file, makeZip({{"OPG.xml", opgXml("<Components/>")}, {"Doc/data.bin", "hello"}}));
    OPGComponent root(nullptr);
    // The order is open, sign, save, and the first failure ends the chain with an empty string,
    // which callers check. The root goes out of scope on return, so a caller can open the file
    // afresh.
    if (root.openFile(file) || !root.addSignature("no-such-component", 1, QRectF(0, 0, 100, 100), real(), m_seal).isEmpty()
        || !root.save(""))
        return QString();
    return file;
}

// OFD-native signatures of a component document: found only when asked for, with the
// engine's company and date; a value that holds no seal says "获取印章失败！".
void TestOpgSignManager::nativeSignatures_data()
{
    QTest::addColumn<bool>("realValue");
    QTest::newRow("seal signature") << true;
    QTest::newRow("value without a seal") << false;
}

void TestOpgSignManager::nativeSignatures()
{
    QFETCH(bool, realValue);
    OfdBuilder b;
    const int pageId = b.addPage(QString());
    QByteArray ofd;
    if (realValue) {
        // Static, so the fixture is built only when a row first needs it and is kept for later
        // use.
        static SealFixture fixture;
        ofd = fixture.sign(b.build(), SealFixture::Layout::SesV4);
    } else {
        // The stamp has a place, a company and a date, but its value is plain text, so finding it
        // works while extracting a seal does not.
        b.addSignature(pageId, QRectF(30, 40, 40, 40), "not a signed value", QStringLiteral("某单位"),
                       QStringLiteral("2024-01-02 03:04:05"));
        ofd = b.build();
    }
    // Both rows run in the same temporary folder, so each needs its own file names.
    const QString ofdPath = m_dir.filePath(realValue ? "native.ofd" : "noseal.ofd");
    QVERIFY(writeFile(ofdPath, ofd));
    // The engine reads the same OFD on its own, which supplies the expected stamp, company, date
    // and value.
    auto engine = fixdoc::Document::open(ofdPath);
    QVERIFY(engine);
    const QList<fixdoc::Signature> sigs = engine->signatures();
    QCOMPARE(sigs.size(), 1);
    QVERIFY(!sigs.first().stamps.isEmpty());
    // The manager and the engine share one page unit (1/96 inch): the stamp answers at its
    // centre and near each of its corners, and not just outside them.
    const QRectF box = sigs.first().stamps.first().boundary;
    const QPointF at = box.center();
    const QPointF off(1, 1);
    // The misses checked with this point mean something only if it really lies outside the stamp.
    QVERIFY(!box.contains(off));
    // Three units are about 0.8 mm, a small margin beside the box. If one side took the numbers
    // for millimetres, these points would land elsewhere and the checks would fail.
    const QPointF insideCorner = box.topLeft() + QPointF(3, 3);
    const QPointF pastCorner = box.bottomRight() + QPointF(3, 3);
    const QList<QPointF> corners{box.topLeft() + QPointF(2, 2), box.topRight() + QPointF(-2, 2),
                                 box.bottomLeft() + QPointF(2, -2), box.bottomRight() + QPointF(-2, -2)};

    OPGComponent root(nullptr);
    QVERIFY(root.createFile(m_dir.filePath(realValue ? "native.opg" : "noseal.opg")));
    QVERIFY(root.addComponent("doc", "ofd", ofdPath));
    PageMap map(&root);
    OPGSignManager manager(&map, &root);
    manager.loadSign();
    QCOMPARE(manager.signCount(), 0);   // none of the package's own
    QVERIFY(!manager.hasSign(1, at, false));
    // The same point misses without the flag and hits with it: signatures inside a component do
    // not enter the manager's count and have to be asked for.
    QVERIFY(manager.hasSign(1, at, true));
    QVERIFY(!manager.hasSign(1, off, true));
    QVERIFY(manager.hasSign(1, insideCorner, true));
    QVERIFY(!manager.hasSign(1, pastCorner, true));
    // The message carries the coordinates, since the line alone would not say which corner failed.
    for (const QPointF& corner : corners)
        QVERIFY2(manager.hasSign(1, corner, true), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
    QCOMPARE(manager.getProviderName(1, at.toPoint(), true), sigs.first().company);
    QVERIFY(manager.getProviderName(1, at.toPoint(), false).isEmpty());
    std::unique_ptr<OPGVerifyResult> r(manager.verifySignature(1, at, real(), true));
    QVERIFY(r);
    if (realValue) {
        QVERIFY(!sigs.first().company.isEmpty());
        QCOMPARE(r->company, sigs.first().company);
        QCOMPARE(r->dateTime, sigs.first().dateTime);
        QVERIFY(!r->sealData.isEmpty());
        // The value has to equal the engine's value for signature 0, the only one in the document.
        QCOMPARE(r->signValue, engine->signedValue(0));
    } else {
        QCOMPARE(r->message, QString::fromUtf8("获取印章失败！"));
        QVERIFY(r->sealData.isEmpty());
    }
    std::unique_ptr<OPGVerifyResult> none(manager.verifySignature(1, off, real(), true));
    QCOMPARE(none->message, NoSign);
}

// The package document's manager: made when the package opens, replaced (not added to)
// by a reset, released by close; a document opening the saved package again lists the same.
void TestOpgSignManager::managerIsReplacedByResetAndReleasedByClose()
{
    const QString signedFile = signedPackage("reopen-signed.opg");
    QVERIFY(!signedFile.isEmpty());
    {
        // The inner scope destroys the document before the same file is opened again below.
        OPGDocument doc;
        QVERIFY(doc.open(signedFile));
        QVERIFY(doc.signManager());
        QCOMPARE(doc.signManager()->signCount(), 1);
        // The text is copied out before reset(), because a pointer from getSignInfo() belongs to
        // the manager that reset() replaces.
        const QString company = doc.signManager()->getSignInfo(0)->company;
        QVERIFY(!company.isEmpty());
        doc.reset();
        QVERIFY(doc.signManager());
        // One, not two: reading the package again starts a new list instead of adding to the old
        // one.
        QCOMPARE(doc.signManager()->signCount(), 1);
        QCOMPARE(doc.signManager()->getSignInfo(0)->company, company);
        QVERIFY(doc.close());
        QVERIFY(!doc.signManager());
    }
    OPGDocument again;
    QVERIFY(again.open(signedFile));
    QCOMPARE(again.signManager()->signCount(), 1);
}

// A package inside a package: its signatures join the one numbered list.
void TestOpgSignManager::nestedPackageSignaturesAreListed()
{
    const QString inner = signedPackage("nested-inner.opg");
    QVERIFY(!inner.isEmpty());
    const QString outer = m_dir.filePath("nested-outer.opg");
    {
        OPGComponent root(nullptr);
        QVERIFY(root.createFile(outer));
        QVERIFY(root.addComponent("inner", "opg", inner));
        QVERIFY(root.save(""));
    }
    // Opened from disk by a new root, so the inner package has to be found through what was saved.
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(outer));
    PageMap map(&root);
    OPGSignManager manager(&map, &root);
    manager.loadSign();
    // The outer package has no signature of its own, so the one counted comes from the inner
    // package. PageMap lists only the root's OFD children and gives it no page, but listing does
    // not need one.
    QCOMPARE(manager.signCount(), 1);
    QVERIFY(!manager.getSignInfo(0)->company.isEmpty());
    QVERIFY(manager.getSignValid(0));
    QVERIFY(!manager.getSignPixmap(0).isEmpty());
    // Index 0 has to be passed on to the inner package, whose own numbering also starts at 0.
    QCOMPARE(manager.veritySign(0, real()), QString());
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestOpgSignManager)
#include "tst_opgsignmanager.moc"
