/*
 * Builds a small benchmark package from a PackageShape, opens it as a document and compares
 * components, attachments, pages, signatures and outline with the numbers asked for.
 */
#include "ContentComponent.h"
#include "OPGDocument.h"
#include "OPGSignManager.h"
#include "opgbenchpackage.h"

#include <QTemporaryDir>
#include <QtTest>

// The timing package is what its shape says: otherwise the timings measure something else.
class TestOpgBenchPackage : public QObject {
    Q_OBJECT
private slots:
    void shapeIsKept();
};

void TestOpgBenchPackage::shapeIsKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    OpgBench::PackageShape shape;
    shape.ofdComponents = 4;
    shape.pdfComponents = 2;
    shape.pagesPerComponent = 3;
    shape.attachmentsPerComponent = 2;
    shape.signatures = 3;
    shape.componentsPerSection = 3;
    const QString path = dir.filePath("bench.opg");
    QVERIFY(OpgTest::writeFile(path, OpgBench::benchPackage(shape)));

    OPGDocument doc;
    QVERIFY(doc.open(path));
    const QList<ContentComponent*> components = doc.getComponentRoot()->childrenComponent();
    QCOMPARE(components.size(), 6);
    int pdf = 0;
    int attachments = 0;
    for (ContentComponent* c : components) {
        // The comparison adds 1 for a PDF component and 0 for any other.
        pdf += c->type() == ContentComponent::PDF;
        attachments += c->attachedCount();
    }
    QCOMPARE(pdf, 2);
    // Six components with two attachments each.
    QCOMPARE(attachments, 12);
    // 18 component pages and a blank one: the second section would start on the even page 10.
    QCOMPARE(doc.pageCount(), 19);
    // Three components of three pages fill pages 1 to 9; page 10 is the blank one, so the second
    // section starts on 11.
    QVERIFY(doc.isSectionPage(10));
    QCOMPARE(doc.getPageFooter(1), QString("1"));
    QCOMPARE(doc.signManager()->signCount(), 3);
    // Signature 0 names its pages as text, not as numbers.
    QCOMPARE(doc.signManager()->getSignInfo(0)->pages, QList<QString>{"2"});
    // One outline node for each of the six components.
    QVERIFY(doc.getOutlineRoot() && doc.getOutlineRoot()->children.size() == 6);
}

QTEST_MAIN(TestOpgBenchPackage)
#include "tst_opgbenchpackage.moc"
