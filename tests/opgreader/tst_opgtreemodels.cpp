/*
 * Checks the four tree models that present an opened OPG package: components, attachments, outline
 * and signatures. Before each test function a package is written to a temporary folder, opened and
 * given two attachments. The tests build models on that document and flatten them into indented
 * text to compare whole trees at once. Edits go to the document first and reach the model
 * afterwards, through a row call, a reset or the page view's signal. Models without a document,
 * and one whose package is closed under it, are covered too.
 */
#include "ContentComponent.h"
#include "FVSignTime.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "OPGDocument.h"
#include "OPGSignManager.h"
#include "OPGTreeModels.h"
#include "OpgReaderTestUtil.h"
#include "OpgSignTestUtil.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace OpgTest;
using namespace OpgDocTest;
using namespace OpgReaderTest;

namespace {

// Stands in for the page view: announces a placed signature.
class SignalingView : public QObject {
    Q_OBJECT
signals:
    // Has no body here: moc generates it, and a test emits it by hand to make the signature model
    // reset.
    void addSignatureSuccess(QString name);
};

// Every row under parent, depth first, as "<indent><display text>".
QStringList rows(const QAbstractItemModel& m, const QModelIndex& parent = QModelIndex(), int depth = 0)
{
    // A leaf has no rows, so its call returns an empty list and the recursion ends. Two spaces are
    // added per level, so memo.txt at depth 2 in the attachment tree becomes "    memo.txt".
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        out << QString(depth * 2, QLatin1Char(' ')) + i.data().toString();
        out << rows(m, i, depth + 1);
    }
    return out;
}

// QIcon has no equality operator, so icons are rendered at a fixed 16 by 16 and compared by
// pixels. themeImage must use the same size, as images of different sizes never match.
QImage iconImage(const QVariant& v) { return v.value<QIcon>().pixmap(16, 16).toImage(); }

QImage themeImage(const QString& name)
{
    return QIcon(FVThemeManager::instance()->theme()->resource(name)).pixmap(16, 16).toImage();
}

} // namespace

// Qt Test finds the private slots by name and runs init and cleanup around each test function, and
// around each data row of attachmentEditsFollow. Edits made to the document by one test therefore
// do not reach the next.
class TestOpgTreeModels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void modelsPassTheTester();
    void componentTree();
    void attachmentTree();
    void attachmentEditsFollow_data();
    void attachmentEditsFollow();
    void outlineFileEntries();
    void signatureRows();
    void noDocumentIsEmpty();
    void signaturesFollowThePageView();

private:
    // Lives as long as the test object, so files written by one test stay there for later ones.
    // Being declared before m_doc, it is destroyed after it.
    QTemporaryDir m_dir;
    std::unique_ptr<OPGDocument> m_doc;
};

void TestOpgTreeModels::initTestCase() { QVERIFY(m_dir.isValid()); }

// Three components (one a nested package with its own attached component), two attachments
// added in reverse name order, two signatures, one of them on pages 3 and 5.
void TestOpgTreeModels::init()
{
    // The attachment entry pairs the name shown in the tree with the stored path. Paths inside
    // components start with a slash, while the package's entry names do not.
    const QByteArray inner = makePackage(component("c", "Inner doc", "/Component/c.ofd", {"memo.txt=/Attachs/m.txt"}),
                                         {{"Component/c.ofd", makeOfd(1)}, {"Attachs/m.txt", "memo"}});
    QList<Signature> signs;
    // Page numbers here count within the signature's own component, and the two times use
    // different formats on purpose of coverage: one full date and time, one bare date.
    signs << Signature{"甲单位", "2024-03-05 08:09:10", "a", {3, 5}, QRect(10, 20, 30, 30)}
          << Signature{"乙单位", "20240102", "b", {1}, QRect(5, 5, 20, 20)};
    // Component a has five pages, so the single page of b is page 6 of the whole package; the
    // signature texts rely on this. The upper-case suffix of a.OFD must still give the ofd icon.
    Entries files{{"Component/a.OFD", makeOfd(5, outlineElem("第一章", 2, 0, 0, outlineElem("第一节", 3)))},
                  {"Component/b.ofd", makeOfd(1)},
                  {"Component/n.opg", inner}};
    files << signatureFiles(signs);
    const QString path = m_dir.filePath("tree.opg");
    QVERIFY(writeFile(path, makePackage(component("a", "Report.V2.draft", "/Component/a.OFD")
                                            + component("b", "b", "/Component/b.ofd")
                                            + nestedPackage("n", "Inner", "/Component/n.opg"),
                                        files, signaturesElement())));
    m_doc.reset(new OPGDocument);
    QVERIFY(m_doc->open(path));
    // value(0) yields null on an empty list instead of asserting, so a package that opened without
    // components fails the check below rather than crashing.
    ContentComponent* a = m_doc->getComponentRoot()->childrenComponent().value(0);
    QVERIFY(a);
    QVERIFY(writeFile(m_dir.filePath("zeta.txt"), "z"));
    QVERIFY(writeFile(m_dir.filePath("alpha.png"), "a"));
    QVERIFY(a->addAttachedFile(m_dir.filePath("zeta.txt")));
    QVERIFY(a->addAttachedFile(m_dir.filePath("alpha.png")));
}

void TestOpgTreeModels::cleanup() { m_doc.reset(); }

void TestOpgTreeModels::modelsPassTheTester()
{
    SignalingView view;
    OPGComponentModel components(m_doc.get());
    OPGOutlineModel outline(m_doc.get());
    OPGAttachedModel attached(m_doc.get());
    OPGSignatureModel signatures(m_doc.get(), &view);
    QList<QAbstractItemModel*> models{&components, &outline, &attached, &signatures};
    for (QAbstractItemModel* m : models) {
        // This tester lasts for one pass only and checks the model as first built. The testers t1
        // to t4 stay attached through the edits below.
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(m->rowCount() > 0);
        // QAbstractItemModel's own headerData would answer 1 for section 0, so an invalid value
        // shows that the models suppress it.
        QVERIFY(!m->headerData(0, Qt::Horizontal).isValid());
    }
    // Resets and row edits under the tester's eye.
    QAbstractItemModelTester t1(&attached, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester t2(&signatures, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester t3(&outline, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester t4(&components, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ContentComponent* b = m_doc->getComponentRoot()->childrenComponent().value(1);
    QVERIFY(b->addAttachedFile(m_dir.filePath("zeta.txt")));
    // The model is told after the document has changed, and gets the component's row, here b at
    // row 1. Deletion below takes the attachment's own index instead, with the component as its
    // parent.
    attached.addAttachedFile(attached.index(1, 0));
    QVERIFY(b->delAttachedFile(0));
    attached.delAttachedFile(attached.index(0, 0, attached.index(1, 0)));
    attached.reset();
    signatures.reset();
    outline.reset();
    components.reset();
    emit view.addSignatureSuccess("s");
}

void TestOpgTreeModels::componentTree()
{
    OPGComponentModel m(m_doc.get());
    QCOMPARE(rows(m), QStringList({"Report.V2.draft", "b", "Inner", "  Inner doc"}));
    QCOMPARE(iconImage(m.index(0, 0).data(Qt::DecorationRole)), themeImage("ofd.png"));
    QCOMPARE(iconImage(m.index(2, 0).data(Qt::DecorationRole)), themeImage("opg.png"));
    // Top-level rows keep the order of the root's children, so row 2 must return the very same
    // component object, not an equal one.
    QCOMPARE(m.component(m.index(2, 0)), m_doc->getComponentRoot()->childrenComponent().value(2));
    // Past the last row there is no index, and no data.
    QVERIFY(!m.index(3, 0).isValid());
    // The trees have a single column, so column 1 is out of range even for an existing row.
    QVERIFY(!m.index(0, 1).isValid());
    QVERIFY(!m.index(-1, 0).isValid());
    // A row cut short in a narrow panel shows its whole text as its tooltip.
    QCOMPARE(m.index(0, 0).data(Qt::ToolTipRole), m.index(0, 0).data(Qt::DisplayRole));
}

void TestOpgTreeModels::attachmentTree()
{
    OPGAttachedModel m(m_doc.get());
    // Attachments in name order whatever order they came in; a nested package's row shows its
    // components with their attachments.
    QCOMPARE(rows(m), QStringList({"Report.V2.draft", "  alpha.png", "  zeta.txt", "b", "Inner", "  Inner doc",
                                   "    memo.txt"}));
    QCOMPARE(iconImage(m.index(1, 0).data(Qt::DecorationRole)), themeImage("ofd.png"));
    QVERIFY(!m.index(0, 0, m.index(0, 0)).data(Qt::DecorationRole).isValid());
    OPGAttachedModel::OPGAttachedItem* item = m.item(m.index(1, 0, m.index(0, 0)));
    QVERIFY(item && !item->isComponent);
    // zeta.txt was added first yet has index 1, so the component itself keeps its attachments in
    // name order. Tree rows and attachment indexes therefore agree, which the deletions in
    // attachmentEditsFollow depend on.
    QCOMPARE(item->component->attachedName(1), QString("zeta.txt"));
}

void TestOpgTreeModels::attachmentEditsFollow_data()
{
    QTest::addColumn<int>("componentRow");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    // Component b starts without attachments, so this inserts the first child under a row that had
    // none.
    QTest::newRow("first of a component") << 1 << "x.txt"
                                          << QStringList({"Report.V2.draft", "  alpha.png", "  zeta.txt", "b",
                                                          "  x.txt", "Inner", "  Inner doc", "    memo.txt"});
    // The new name sorts between alpha.png and zeta.txt, so the row must go in at position 1 and
    // not at the end.
    QTest::newRow("between two") << 0 << "m.doc"
                                 << QStringList({"Report.V2.draft", "  alpha.png", "  m.doc", "  zeta.txt", "b",
                                                 "Inner", "  Inner doc", "    memo.txt"});
}

void TestOpgTreeModels::attachmentEditsFollow()
{
    QFETCH(int, componentRow);
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    OPGAttachedModel m(m_doc.get());
    // Set up before the edit so that it sees the signal. A count of 1 below proves a single row
    // insertion, as a model reset would not emit rowsInserted.
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    ContentComponent* c = m.item(m.index(componentRow, 0))->component;
    QVERIFY(writeFile(m_dir.filePath(file), "data"));
    QVERIFY(c->addAttachedFile(m_dir.filePath(file)));
    m.addAttachedFile(m.index(componentRow, 0));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(rows(m), expected);

    // Deleting every attachment of the component, one row at a time, leaves a bare row.
    while (c->attachedCount() > 0) {
        // Later attachments move up after each deletion, so index 0 is always the next one. For
        // component 0 that means three passes: alpha.png, m.doc, zeta.txt. The model index is
        // fetched anew each time because the removed row's index is no longer usable.
        QVERIFY(c->delAttachedFile(0));
        m.delAttachedFile(m.index(0, 0, m.index(componentRow, 0)));
    }
    QCOMPARE(m.rowCount(m.index(componentRow, 0)), 0);
    // Built from the document as it now stands, it shows whether the model edited step by step has
    // drifted from the real contents.
    OPGAttachedModel fresh(m_doc.get());
    QCOMPARE(rows(m), rows(fresh));

    // An attachment refused inside a nested package leaves its rows alone (nothing to show).
    const QModelIndex nested = m.index(2, 0);
    ContentComponent* inner = m.item(m.index(0, 0, nested))->component;
    QCOMPARE(inner->name(), QStringLiteral("Inner doc"));
    QVERIFY(!inner->addAttachedFile(m_dir.filePath(file)));
    QCOMPARE(rows(m), rows(fresh));
}

void TestOpgTreeModels::outlineFileEntries()
{
    OPGOutlineModel m(m_doc.get());
    // The file entry is cut at the first dot, so "Report.V2.draft" reads "Report", while the
    // component tree shows the full name. A component without an outline, such as b, has just its
    // file entry.
    QCOMPARE(rows(m), QStringList({"Report", "  第一章", "    第一节", "b", "Inner", "  Inner doc"}));
    QCOMPARE(iconImage(m.index(0, 0).data(Qt::DecorationRole)), themeImage("ofd.png"));
    QVERIFY(!m.index(0, 0, m.index(0, 0)).data(Qt::DecorationRole).isValid());

    // A catalogue change resets the document: the model reads the new outline after its reset.
    ContentComponent::CatalogSetting setting;
    // Without the file name row the chapters move up one level, so "第一章" becomes the first row and
    // loses its indent.
    setting.includeFileName = false;
    setting.title = "目录";
    m_doc->getComponentRoot()->childrenComponent().value(0)->setCatalogSetting(setting);
    m.reset();
    QCOMPARE(rows(m).first(), QString("第一章"));
}

void TestOpgTreeModels::signatureRows()
{
    OPGSignatureModel m(m_doc.get());
    // Pages are shown as numbers in the whole package: 3 and 5 of component a stay as they are,
    // while page 1 of b becomes 5 + 1 = 6.
    QCOMPARE(rows(m),
             QStringList({"签章厂商：甲单位",
                          "  签章范围：位于第3,5页\n\n签章时间：" + formatSignTime("2024-03-05 08:09:10"),
                          "签章厂商：乙单位", "  签章范围：位于第6页\n\n签章时间：" + formatSignTime("20240102")}));
    // Both sides go through the same scaling, so the check holds at any display scale. The detail
    // row is taller than the vendor row above it, 40 against 25 before scaling.
    QCOMPARE(m.index(0, 0).data(Qt::SizeHintRole).toSize(), QSize(FVUtil_scalePixel(50), FVUtil_scalePixel(25)));
    QCOMPARE(m.index(0, 0, m.index(0, 0)).data(Qt::SizeHintRole).toSize(),
             QSize(FVUtil_scalePixel(50), FVUtil_scalePixel(40)));
    QVERIFY(!m.index(0, 0).data(Qt::DecorationRole).isValid());
    QVERIFY(m.item(m.index(1, 0))->isSignature);
    QCOMPARE(m.item(m.index(1, 0))->index, 1);
}

void TestOpgTreeModels::noDocumentIsEmpty()
{
    OPGComponentModel components(nullptr);
    OPGOutlineModel outline(nullptr);
    OPGAttachedModel attached(nullptr);
    OPGSignatureModel signatures(nullptr);
    for (QAbstractItemModel* m : QList<QAbstractItemModel*>{&components, &outline, &attached, &signatures}) {
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(!m->index(0, 0).isValid());
    }
    // With no document there is no valid index to pass, so both calls must accept an invalid one
    // and change nothing.
    attached.addAttachedFile(QModelIndex());
    attached.delAttachedFile(QModelIndex());
    QCOMPARE(attached.rowCount(), 0);

    // A package closed under open models: the rows still answer, without data.
    OPGSignatureModel kept(m_doc.get());
    // The model gets no reset here, so it is asked for data while the document behind it is
    // already closed.
    m_doc->close();
    QVERIFY(!kept.index(0, 0).data().isValid());
}

void TestOpgTreeModels::signaturesFollowThePageView()
{
    SignalingView view;
    OPGSignatureModel m(m_doc.get(), &view);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    // What the page view does on a click with a seal: sign, then report the seal's name.
    const QByteArray seal = OpgSignTest::sealId();
    QVERIFY(!seal.isEmpty());
    // The page is counted from 1 over the whole package, so 6 is the page of component b. The call
    // returns a string, and an empty one means the signing succeeded.
    QCOMPARE(m_doc->signManager()->addSignature(6, QRectF(2, 2, 10, 10), OpgSignTest::real(), seal), QString());
    // Signing alone leaves the model at its two old rows; the third appears only after the view's
    // signal.
    QCOMPARE(m.rowCount(), 2);
    emit view.addSignatureSuccess(QStringLiteral("测试印章"));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m.rowCount(), 3);
    QVERIFY(m.index(2, 0).data().toString().startsWith("签章厂商："));
    QVERIFY(m.index(0, 0, m.index(2, 0)).data().toString().startsWith("签章范围：位于第6页"));
}

// Supplies the main function with a GUI application object, which the pixmaps in iconImage and
// themeImage need. The moc output is included after it because the Q_OBJECT classes are declared
// in a source file, not a header.
QTEST_MAIN(TestOpgTreeModels)
#include "tst_opgtreemodels.moc"
