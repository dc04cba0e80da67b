// Open and render options of the engine: documents and versions of a package,
// annotation types left out of a render, text direction, JBIG2 globals, raw copies.
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"

#include <QtTest>

using namespace fixdoc;

namespace {

const double kMm = 96 / 25.4;

QString textPage(const QString& text)
{
    return QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 10 100 10\" Font=\"3\" Size=\"5\">"
                          "<ofd:TextCode X=\"0\" Y=\"5\">%1</ofd:TextCode></ofd:TextObject>").arg(text);
}

struct Built {
    OfdBuilder b;
    explicit Built(const QString& text, int pages = 1)
    {
        b.addFont(3, QStringLiteral("宋体"));
        for (int i = 0; i < pages; ++i)
            b.addPage(textPage(text));
    }
};

// Two documents with two versions each; the second marks version 2 current.
QByteArray twoBodiesTwoVersions()
{
    static QByteArray bytes;
    if (!bytes.isEmpty())
        return bytes;
    Built d0(QStringLiteral("DOC0 BASE")), d0v1(QStringLiteral("DOC0 V1")), d0v2(QStringLiteral("DOC0 V2"), 2);
    Built d1(QStringLiteral("DOC1 BASE")), d1v1(QStringLiteral("DOC1 V1")), d1v2(QStringLiteral("DOC1 V2"), 3);
    OfdBuilder::Body b0, b1;
    b0.doc = &d0.b;
    b0.versions = {qMakePair(1, &d0v1.b), qMakePair(2, &d0v2.b)};
    b1.doc = &d1.b;
    b1.versions = {qMakePair(1, &d1v1.b), qMakePair(2, &d1v2.b)};
    b1.current = 2;
    bytes = OfdBuilder::multiDocument({b0, b1});
    return bytes;
}

} // namespace

class TestFixDocOptions : public QObject {
    Q_OBJECT
private slots:
    void bodiesAndVersions_data();
    void bodiesAndVersions();
};

void TestFixDocOptions::bodiesAndVersions_data()
{
    QTest::addColumn<int>("docIndex");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("text");   // empty: refused
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("shownVersion");
    QTest::newRow("first, own root") << 0 << -1 << "DOC0 BASE" << 1 << -1;
    QTest::newRow("first, version 1") << 0 << 1 << "DOC0 V1" << 1 << 1;
    QTest::newRow("first, version 2") << 0 << 2 << "DOC0 V2" << 2 << 2;
    QTest::newRow("second, current version") << 1 << -1 << "DOC1 V2" << 3 << 2;
    QTest::newRow("second, version 1") << 1 << 1 << "DOC1 V1" << 1 << 1;
    QTest::newRow("no such document") << 2 << -1 << "" << 0 << 0;
    QTest::newRow("negative document") << -1 << -1 << "" << 0 << 0;
    QTest::newRow("no such version") << 0 << 7 << "" << 0 << 0;
}

void TestFixDocOptions::bodiesAndVersions()
{
    QFETCH(int, docIndex);
    QFETCH(int, version);
    QFETCH(QString, text);
    QFETCH(int, pages);
    QFETCH(int, shownVersion);
    OpenOptions o;
    o.docIndex = docIndex;
    o.version = version;
    QString err;
    auto doc = Document::openData(twoBodiesTwoVersions(), QStringLiteral("m.ofd"), o, &err);
    if (text.isEmpty()) {
        QVERIFY(!doc);
        QVERIFY(!err.isEmpty());
        return;
    }
    QVERIFY2(doc, qPrintable(err));
    QCOMPARE(doc->docBodyCount(), 2);
    QCOMPARE(doc->docIndex(), docIndex);
    QCOMPARE(doc->docVersion(), shownVersion);
    QCOMPARE(doc->pageCount(), pages);
    QCOMPARE(doc->pageString(pages), text);
    const QImage img = doc->render(pages, 1.0);
    QVERIFY(!img.isNull());
    // The text's ink sits where the chosen document puts it.
    int ink = 0;
    for (int y = int(10 * kMm); y < int(20 * kMm); ++y)
        for (int x = int(10 * kMm); x < int(60 * kMm); ++x)
            ink += qGray(img.pixel(x, y)) < 128;
    QVERIFY(ink > 20);
    // A change is saved into the chosen document's files, the others stay as they were.
    Annotation a;
    a.page = 1;
    a.type = QStringLiteral("Highlight");
    a.boundary = QRectF(10, 10, 20, 20);
    QVERIFY(doc->addAnnotation(a) > 0);
    const QByteArray saved = doc->content(&err);
    QVERIFY2(!saved.isEmpty(), qPrintable(err));
    auto again = Document::openData(saved, QStringLiteral("m.ofd"), o, &err);
    QVERIFY2(again, qPrintable(err));
    QCOMPARE(again->annotations(1).size(), 1);
    OpenOptions other;
    other.docIndex = 1 - docIndex;
    auto sibling = Document::openData(saved, QStringLiteral("m.ofd"), other, &err);
    QVERIFY2(sibling, qPrintable(err));
    QVERIFY(sibling->annotations(1).isEmpty());
}

QTEST_MAIN(TestFixDocOptions)
#include "tst_fixdoc_options.moc"
