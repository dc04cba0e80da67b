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

// ---- JBIG2 streams (embedded format) -----------------------------------------------

QByteArray be32(quint32 v)
{
    QByteArray r(4, '\0');
    for (int i = 0; i < 4; ++i)
        r[i] = char(v >> (24 - 8 * i));
    return r;
}

// A segment header and data; `refs` are referred-to segment numbers (all below 256).
QByteArray segment(quint32 number, int type, int page, const QList<int>& refs, const QByteArray& data)
{
    QByteArray r = be32(number);
    r += char(type);
    r += char(refs.size() << 5);
    for (int ref : refs)
        r += char(ref);
    r += char(page);
    return r + be32(quint32(data.size())) + data;
}

// MMR (T.6) bits given as a '0'/'1' text, ended by EOFB and padded to bytes.
QByteArray mmr(QString bits)
{
    bits += QStringLiteral("000000000001000000000001");
    while (bits.size() % 8)
        bits += QLatin1Char('0');
    QByteArray r;
    for (int i = 0; i < bits.size(); i += 8)
        r += char(bits.mid(i, 8).toInt(nullptr, 2));
    return r;
}

// Global segments: a pattern dictionary of two 4x4 patterns, white and black.
QByteArray jbig2GlobalSegments()
{
    // Collective bitmap 8x4: each row white 4, black 4. Row 1 in horizontal mode
    // (001, white 4 = 1011, black 4 = 011), rows 2-4 repeat it (V0 V0).
    const QByteArray dict = QByteArray("\x01\x04\x04", 3) + be32(1) + mmr(QStringLiteral("0011011011" "11" "11" "11"));
    return segment(1, 16, 0, {}, dict);
}

// An 8x4 page: a halftone region of two grid cells showing the patterns 0 and 1, so the
// right half is black. The patterns exist only in the global segments.
QByteArray jbig2Page()
{
    const QByteArray info = be32(8) + be32(4) + be32(0) + be32(0) + QByteArray(1, '\0') + QByteArray(2, '\0');
    QByteArray region = be32(8) + be32(4) + be32(0) + be32(0) + QByteArray(1, '\0');
    region += char(0x01);                                   // MMR, no skip, OR, white default
    region += be32(2) + be32(1) + be32(0) + be32(0);        // grid 2x1 at 0,0
    region += QByteArray("\x04\x00\x00\x00", 4);            // step 4 px (x256) along x
    region += mmr(QStringLiteral("010" "1"));               // gray values 0 1: VL1, V0
    return segment(2, 48, 1, {}, info) + segment(3, 22, 1, {1}, region);
}

} // namespace

class TestFixDocOptions : public QObject {
    Q_OBJECT
private slots:
    void bodiesAndVersions_data();
    void bodiesAndVersions();
    void jbig2Globals_data();
    void jbig2Globals();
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

void TestFixDocOptions::jbig2Globals_data()
{
    QTest::addColumn<QString>("globalAttr");   // on the image's MultiMedia
    QTest::addColumn<bool>("withGlobals");
    QTest::addColumn<bool>("black");
    QTest::newRow("the only global resource") << "" << true << true;
    QTest::newRow("named by ID") << "71" << true << true;
    QTest::newRow("no global resource") << "" << false << false;
}

void TestFixDocOptions::jbig2Globals()
{
    QFETCH(QString, globalAttr);
    QFETCH(bool, withGlobals);
    QFETCH(bool, black);
    OfdBuilder b;
    b.addImage(70, jbig2Page(), QStringLiteral("JBIG2"));
    if (withGlobals)
        b.addImage(71, jbig2GlobalSegments(), QStringLiteral("JBIG2_GLOBAL"));
    b.addPage(QStringLiteral("<ofd:ImageObject ID=\"1\" Boundary=\"0 0 80 40\" CTM=\"80 0 0 40 0 0\" ResourceID=\"70\"/>"),
              QSizeF(80, 40));
    QMap<QString, QByteArray> e = b.entries();
    if (!globalAttr.isEmpty()) {
        QByteArray res = e.value(QStringLiteral("Doc_0/PublicRes.xml"));
        res.replace("<ofd:MultiMedia ID=\"70\"", "<ofd:MultiMedia ID=\"70\" JBIG2Global=\"" + globalAttr.toLatin1() + "\"");
        b.setEntry(QStringLiteral("Doc_0/PublicRes.xml"), res);
    }
    auto doc = Document::openData(b.build(), QStringLiteral("j.ofd"));
    QVERIFY(doc);
    const QImage img = doc->render(1, 1.0);
    QVERIFY(!img.isNull());
    // The right half shows pattern 1 (black), the left half pattern 0 (white).
    QCOMPARE(qGray(img.pixel(int(60 * kMm), int(20 * kMm))) < 64, black);
    QVERIFY(qGray(img.pixel(int(20 * kMm), int(20 * kMm))) > 192);
}

QTEST_MAIN(TestFixDocOptions)
#include "tst_fixdoc_options.moc"
