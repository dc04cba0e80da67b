// Document pairs with known changes, compared by text and by layout over all pages: every real
// change is marked once, at its place, and nothing else is marked.

#include "CentralWidget.h"
#include "CompareRun.h"
#include "FVDocManager.h"
#include "FVDocTextManager.h"
#include "FVDocument.h"
#include "LayoutFixture.h"
#include "TextCompare.h"
#include "fvdocopen.h"
#include "ofdbuilder.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QtTest>
#include <memory>

namespace {

const double kUnitsPerMm = 96 / 25.4;

// A two-page document: page 1 holds `lines` (7.5 mm apart, 5 mm type) and maybe a picture,
// page 2 the same two lines in every document.
struct Doc {
    QStringList lines;
    QSizeF pageMm = QSizeF(210, 297);
    QPointF pictureMm = QPointF(-1, -1); // top-left; negative: none
    double sizeMm = 5;
    double pitchMm = 7.5;
    bool pdf = false; // compared as its PDF export
    bool perGlyph = false;  // every character a text object of its own, as converters write them
    bool laidOut = false;   // each line one code, DeltaX for every glyph
    bool spaceless = false; // so, without its spaces, their widths in the DeltaX before
    QList<int> redLines;    // lines drawn in red
};

} // namespace

Q_DECLARE_METATYPE(Doc)

namespace {

const QStringList kLines{QStringLiteral("The quarterly report was friendly and clear"),
                         QStringLiteral("合同金额为一千二百五十元整"), QStringLiteral("Second paragraph starts here"),
                         QStringLiteral("第三行内容保持不变"), QStringLiteral("Closing words of the page")};

QString lineObject(int id, int index, const QString& text, double sizeMm = 5, double pitchMm = 7.5,
                   const QString& colour = QStringLiteral("0 0 0"))
{
    return QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"15 %2 180 7\" Font=\"1\" Size=\"%4\">"
                          "<ofd:FillColor Value=\"%5\"/><ofd:TextCode X=\"0\" Y=\"%4\">%3</ofd:TextCode>"
                          "</ofd:TextObject>")
        .arg(id)
        .arg(20 + pitchMm * index)
        .arg(text.toHtmlEscaped())
        .arg(sizeMm)
        .arg(colour);
}

// Line `index` with each character in a text object of its own, at the advance of the named
// font (half a size for ASCII); `id` the first object's, moved past the ones written.
QString glyphObjects(int& id, int index, const QString& text, double sizeMm, double pitchMm, const QString& colour)
{
    QString out;
    double x = 15;
    for (const QChar c : text) {
        const double advance = c.unicode() < 128 ? sizeMm / 2 : sizeMm;
        if (!c.isSpace())
            out += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"%2 %3 %4 %5\" Font=\"1\" Size=\"%6\">"
                                  "<ofd:FillColor Value=\"%7\"/><ofd:TextCode X=\"0\" Y=\"%6\">%8</ofd:TextCode>"
                                  "</ofd:TextObject>")
                       .arg(id++)
                       .arg(x)
                       .arg(20 + pitchMm * index)
                       .arg(advance)
                       .arg(sizeMm * 1.25)
                       .arg(sizeMm)
                       .arg(colour)
                       .arg(QString(c).toHtmlEscaped());
        x += advance;
    }
    return out;
}

// Line `index` as one text code, each glyph's DeltaX its advance (half a size for ASCII); without
// `spaces` the spaces are left out and their widths added to the glyph before, as converters of
// PDF text write a run.
QString runObject(int id, int index, const QString& text, double sizeMm, double pitchMm, const QString& colour,
                  bool spaces)
{
    QString kept;
    QList<double> advances;
    for (const QChar c : text) {
        const double advance = c.unicode() < 128 ? sizeMm / 2 : sizeMm;
        if (c.isSpace() && !spaces && !advances.isEmpty()) {
            advances.last() += advance;
        } else if (!c.isSpace() || spaces) {
            kept += c;
            advances << advance;
        }
    }
    QStringList deltas;
    for (int i = 0; i + 1 < advances.size(); ++i)
        deltas << QString::number(advances.at(i), 'f', 4);
    return QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"15 %2 180 7\" Font=\"1\" Size=\"%3\">"
                          "<ofd:FillColor Value=\"%4\"/><ofd:TextCode X=\"0\" Y=\"%3\" DeltaX=\"%5\">%6</ofd:TextCode>"
                          "</ofd:TextObject>")
        .arg(id)
        .arg(20 + pitchMm * index)
        .arg(sizeMm)
        .arg(colour, deltas.join(' '), kept.toHtmlEscaped());
}

QByteArray build(const Doc& doc)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    QString objects;
    int glyphId = 1000;
    for (int i = 0; i < doc.lines.size(); ++i) {
        const QString colour = doc.redLines.contains(i) ? QStringLiteral("255 0 0") : QStringLiteral("0 0 0");
        if (doc.perGlyph)
            objects += glyphObjects(glyphId, i, doc.lines.at(i), doc.sizeMm, doc.pitchMm, colour);
        else if (doc.laidOut || doc.spaceless)
            objects += runObject(100 + i, i, doc.lines.at(i), doc.sizeMm, doc.pitchMm, colour, !doc.spaceless);
        else
            objects += lineObject(100 + i, i, doc.lines.at(i), doc.sizeMm, doc.pitchMm, colour);
    }
    if (doc.pictureMm.x() >= 0) {
        objects += pictureObject(b, 90, doc.pictureMm);
    }
    b.addPage(objects, doc.pageMm);
    b.addPage(lineObject(200, 0, QStringLiteral("Page two stays the same"))
                  + lineObject(201, 1, QStringLiteral("第二页")),
              doc.pageMm);
    return b.build();
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return QDir::current().absoluteFilePath(name);
}

QRectF mmRect(double x, double y, double w, double h)
{
    return QRectF(x * kUnitsPerMm, y * kUnitsPerMm, w * kUnitsPerMm, h * kUnitsPerMm);
}

// Where `needle` (white space ignored) stands on `page` of `doc`, in page units; null if absent.
QRectF textBox(FVDocument* doc, int page, const QString& needle)
{
    const PageChars chars = pageChars(doc->getTextManager()->getPageText(page));
    QString letters;
    QVector<QRectF> rects;
    for (int i = 0; i < chars.text.size(); ++i) {
        if (!chars.text.at(i).isSpace()) {
            letters += chars.text.at(i);
            rects << chars.rects.at(i);
        }
    }
    const QString wanted = QString(needle).remove(' ');
    const int at = letters.indexOf(wanted);
    QRectF box;
    for (int i = at; at >= 0 && i < at + wanted.size(); ++i)
        box |= rects.at(i);
    return box;
}

// An expected change, "p<page>/" optional in front: "l:<text>" or "r:<text>" where that text
// stands on the source or compared page, "mm:x,y,w,h" a place in mm; "+" joins places into one.
struct Region {
    int page = 1;
    QRectF units;
    QString name;
};

Region regionOf(const QString& place, FVDocument* left, FVDocument* right)
{
    Region out;
    out.name = place;
    QString rest = place;
    if (rest.startsWith('p')) {
        out.page = rest.mid(1, rest.indexOf('/') - 1).toInt();
        rest = rest.mid(rest.indexOf('/') + 1);
    }
    for (const QString& part : rest.split('+')) {
        const QString kind = part.section(':', 0, 0), arg = part.section(':', 1);
        QRectF r;
        if (kind == QLatin1String("mm")) {
            const QStringList v = arg.split(',');
            r = mmRect(v.at(0).toDouble(), v.at(1).toDouble(), v.at(2).toDouble(), v.at(3).toDouble());
        } else {
            r = textBox(kind == QLatin1String("l") ? left : right, out.page, arg);
        }
        if (r.isNull())
            qWarning() << "no place for" << part;
        out.units |= r;
    }
    return out;
}

QString show(const _diff_loc& d)
{
    return QString("{%1,%2,%3,%4,%5,%6}").arg(d.page).arg(d.x).arg(d.y).arg(d.w).arg(d.h).arg(d.type);
}

// A record marks a region when it lies within the region widened by `slack` units and touches it;
// `alongOnly`: when it does so along the line, its middle on the region's line (producers give
// glyph boxes of different heights).
bool marks(const _diff_loc& d, const Region& g, double slack, bool alongOnly = false)
{
    const QRectF r(d.x, d.y, qMax(d.w, 1), qMax(d.h, 1));
    if (alongOnly)
        return d.page == g.page && r.left() >= g.units.left() - slack && r.right() <= g.units.right() + slack
               && r.right() > g.units.left() - 2 && r.left() < g.units.right() + 2 && r.center().y() >= g.units.top()
               && r.center().y() <= g.units.bottom();
    return d.page == g.page && g.units.adjusted(-slack, -slack, slack, slack).contains(r)
           && r.intersects(g.units.adjusted(-2, -2, 2, 2));
}

// Empty when every region is marked by exactly one record and every record marks one region.
QString mismatch(const QList<_diff_loc>& records, const QStringList& places, FVDocument* left, FVDocument* right,
                 double slack, bool alongOnly = false)
{
    QList<Region> regions;
    for (const QString& place : places)
        regions << regionOf(place, left, right);
    QStringList out;
    QVector<int> hits(regions.size());
    for (const _diff_loc& d : records) {
        int n = 0;
        for (int i = 0; i < regions.size(); ++i) {
            if (marks(d, regions.at(i), slack, alongOnly)) {
                ++hits[i];
                ++n;
            }
        }
        if (n != 1)
            out << QStringLiteral("record %1 marks %2 regions").arg(show(d)).arg(n);
    }
    for (int i = 0; i < regions.size(); ++i) {
        if (hits.at(i) != 1)
            out << QStringLiteral("%1 marked %2 times").arg(regions.at(i).name).arg(hits.at(i));
    }
    if (out.isEmpty())
        return QString();
    QStringList all;
    for (const _diff_loc& d : records)
        all << show(d);
    return out.join("; ") + "; records " + all.join(' ');
}

} // namespace

class TestCompareChanges : public QObject {
    Q_OBJECT
private slots:
    void pairs_data();
    void pairs();
    void layoutEdits_data();
    void layoutEdits();
    void editsOnAdjacentLines_data();
    void editsOnAdjacentLines();
    void ofdTextAsItsPdfTwin_data();
    void ofdTextAsItsPdfTwin();
};

void TestCompareChanges::pairs_data()
{
    QTest::addColumn<Doc>("source");
    QTest::addColumn<Doc>("compared"); // no lines: the source exported to PDF
    QTest::addColumn<QStringList>("textLeft");
    QTest::addColumn<QStringList>("textRight");
    QTest::addColumn<QStringList>("layoutRight");
    QTest::addColumn<QStringList>("layoutLeft");

    const Doc base{kLines};
    QStringList swapped = kLines;
    swapped.swapItemsAt(0, 3);
    QStringList movedDown = kLines;
    movedDown.move(0, 4);
    QStringList deleted = kLines;
    deleted.removeAt(2);
    QStringList inserted = kLines;
    inserted.insert(2, QStringLiteral("An inserted line of text"));
    QStringList replaced = kLines;
    replaced[0].replace(QStringLiteral("friendly"), QStringLiteral("amicable"));
    QStringList oneChar = kLines;
    oneChar[1].replace(QChar(u'五'), QChar(u'八'));

    QTest::newRow("word replaced") << base << Doc{replaced} << QStringList{"l:friendly"} << QStringList{"r:amicable"}
                                   << QStringList{"l:friendly and clear+r:amicable and clear"} << QStringList{};
    // The lines below move up: by layout each line from the gap down is a change of its own.
    QTest::newRow("line deleted") << base << Doc{deleted} << QStringList{"l:" + kLines[2]}
                                  << QStringList{"r:" + kLines[3]}
                                  << QStringList{"l:" + kLines[2] + "+r:" + kLines[3],
                                                 "l:" + kLines[3] + "+r:" + kLines[4], "l:" + kLines[4]}
                                  << QStringList{};
    QTest::newRow("line inserted") << base << Doc{inserted} << QStringList{"l:" + kLines[2]}
                                   << QStringList{"r:" + inserted[2]}
                                   << QStringList{"l:" + kLines[2] + "+r:" + inserted[2],
                                                  "l:" + kLines[3] + "+r:" + kLines[2],
                                                  "l:" + kLines[4] + "+r:" + kLines[3], "r:" + kLines[4]}
                                   << QStringList{};
    QTest::newRow("lines exchanged") << base << Doc{swapped} << QStringList{"l:" + kLines[0], "l:" + kLines[3]}
                                     << QStringList{"r:" + kLines[3], "r:" + kLines[0]}
                                     << QStringList{"l:" + kLines[0] + "+r:" + kLines[3],
                                                    "l:" + kLines[3] + "+r:" + kLines[0]}
                                     << QStringList{};
    // By text: gone from the top, come at the bottom (its marker on the source stands where the
    // compared page has it: the source has no letter after it). By layout every line changed.
    QTest::newRow("first line moved to the end")
        << base << Doc{movedDown} << QStringList{"l:" + kLines[0], "r:" + kLines[0]}
        << QStringList{"r:" + kLines[1], "r:" + kLines[0]}
        << QStringList{"l:" + kLines[0] + "+r:" + kLines[1], "l:" + kLines[1] + "+r:" + kLines[2],
                       "l:" + kLines[2] + "+r:" + kLines[3], "l:" + kLines[3] + "+r:" + kLines[4],
                       "l:" + kLines[4] + "+r:" + kLines[0]}
        << QStringList{};
    QTest::newRow("picture moved") << Doc{kLines, QSizeF(210, 297), QPointF(20, 80)}
                                   << Doc{kLines, QSizeF(210, 297), QPointF(120, 80)} << QStringList{} << QStringList{}
                                   << QStringList{"mm:20,80,30,20", "mm:120,80,30,20"} << QStringList{};
    // Same place in mm on both pages; what the taller page adds is one area of each page.
    QTest::newRow("taller pages, one character changed")
        << base << Doc{oneChar, QSizeF(210, 330)} << QStringList{QStringLiteral("l:五")}
        << QStringList{QStringLiteral("r:八")}
        << QStringList{QStringLiteral("l:五+r:八"), "mm:0,297,210,33", "p2/mm:0,297,210,33"} << QStringList{};
    QTest::newRow("shorter pages: the part cut off")
        << Doc{kLines, QSizeF(210, 330)} << base << QStringList{} << QStringList{}
        << QStringList{"mm:0,296,210,1", "p2/mm:0,296,210,1"} << QStringList{"mm:0,297,210,33", "p2/mm:0,297,210,33"};
    QTest::newRow("its own PDF export") << base << Doc{} << QStringList{} << QStringList{} << QStringList{}
                                        << QStringList{};
    QTest::newRow("identical") << base << base << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("compared page empty") << base << Doc{{QStringLiteral(" ")}}
                                         << QStringList{"l:" + kLines[0], "l:" + kLines[1], "l:" + kLines[2],
                                                        "l:" + kLines[3], "l:" + kLines[4]}
                                         << QStringList{"l:" + kLines[0]}
                                         << QStringList{"l:" + kLines[0], "l:" + kLines[1], "l:" + kLines[2],
                                                        "l:" + kLines[3], "l:" + kLines[4]}
                                         << QStringList{};
}

void TestCompareChanges::pairs()
{
    QFETCH(Doc, source);
    QFETCH(Doc, compared);
    QFETCH(QStringList, textLeft);
    QFETCH(QStringList, textRight);
    QFETCH(QStringList, layoutRight);
    QFETCH(QStringList, layoutLeft);
    const QString sourcePath = writeFile("source.ofd", build(source));
    QString comparedPath;
    if (compared.lines.isEmpty()) {
        comparedPath = QDir::current().absoluteFilePath("compared.pdf");
        QCOMPARE(FVDocManager::documentConvert(sourcePath, comparedPath, "ofd", "pdf"), 0);
    } else {
        comparedPath = writeFile("compared.ofd", build(compared));
    }
    auto left = fvOpenDocument(sourcePath);
    auto right = fvOpenDocument(comparedPath);
    QCOMPARE(left->getPageCount(), 2);
    QCOMPARE(right->getPageCount(), 2);

    CentralWidget text;
    text.loadDoc(left.get(), right.get());
    compareAllPagesByText(text, 2);
    // Text records stand on the characters themselves.
    QString bad = mismatch(text.leftDiffArea, textLeft, left.get(), right.get(), 1);
    QVERIFY2(bad.isEmpty(), qPrintable("text, source: " + bad));
    bad = mismatch(text.rightDiffArea, textRight, left.get(), right.get(), 1);
    QVERIFY2(bad.isEmpty(), qPrintable("text, compared: " + bad));

    CentralWidget layout;
    layout.loadDoc(left.get(), right.get());
    const std::atomic_bool abort(false);
    QCOMPARE(compareAllPagesByLayout(layout, 2, abort), CompareRunEnd::Complete);
    // Layout records hold the ink grown by 4 pixels; ink may reach past a character's box.
    bad = mismatch(layout.rightDiffArea, layoutRight, left.get(), right.get(), 12);
    QVERIFY2(bad.isEmpty(), qPrintable("layout, compared: " + bad));
    bad = mismatch(layout.leftDiffArea, layoutLeft, left.get(), right.get(), 12);
    QVERIFY2(bad.isEmpty(), qPrintable("layout, source: " + bad));
}

void TestCompareChanges::layoutEdits_data()
{
    QTest::addColumn<Doc>("source");
    QTest::addColumn<Doc>("compared");
    QTest::addColumn<QStringList>("layoutRight");
    QTest::addColumn<bool>("byTextToo"); // the same edits, compared by text, each once on each side

    // Body text, 10.5 pt, a line every 10 mm; one character changed on each line (a narrower or
    // wider one moves the rest of its line).
    const double body = 10.5 * 25.4 / 72;
    const QStringList before{QStringLiteral("合同总价：人民币 1,100.00 元"),
                             QStringLiteral("税率调整系数 3.5 倍"),
                             QStringLiteral("交付数量 8 台"),
                             QStringLiteral("依据第一条执行"),
                             QStringLiteral("设备型号 A-17 型"),
                             QStringLiteral("批次代码 il-1011"),
                             QStringLiteral("订购总数 1000"),
                             QStringLiteral("签约年份 2024 年"),
                             QStringLiteral("签章处：甲方")};
    const QStringList after{QStringLiteral("合同总价：人民币 7,100.00 元"),
                            QStringLiteral("税率调整系数 3,5 倍"),
                            QStringLiteral("交付数量 0 台"),
                            QStringLiteral("依据第二条执行"),
                            QStringLiteral("设备型号 A-71 型"),
                            QStringLiteral("批次代码 il-l011"),
                            QStringLiteral("订购总数 1000."),
                            QStringLiteral("签约年份 2025 年"),
                            QStringLiteral("签章处：乙方")};
    const QStringList edits{QStringLiteral("l:1,100.00 元+r:7,100.00 元"),
                            QStringLiteral("l:3.5+r:3,5"),
                            QStringLiteral("l:数量8台+r:数量0台"),
                            QStringLiteral("l:第一条+r:第二条"),
                            QStringLiteral("l:A-17+r:A-71"),
                            QStringLiteral("l:il-1011+r:il-l011"),
                            QStringLiteral("l:总数1000+r:总数1000."),
                            QStringLiteral("l:2024+r:2025"),
                            QStringLiteral("l:甲方+r:乙方")};
    const Doc amounts{before, QSizeF(210, 297), QPointF(-1, -1), body, 10};
    const Doc amountsEdited{after, QSizeF(210, 297), QPointF(-1, -1), body, 10};
    QTest::newRow("nine one-character edits, OFD") << amounts << amountsEdited << edits << true;
    Doc amountsPdf = amounts, amountsEditedPdf = amountsEdited;
    amountsPdf.pdf = amountsEditedPdf.pdf = true;
    QTest::newRow("nine one-character edits, PDF") << amountsPdf << amountsEditedPdf << edits << true;

    // A changed word is one change, also where the rest of its line moves.
    const QStringList words{QStringLiteral("The quarterly report was friendly and clear"),
                            QStringLiteral("Second paragraph starts here")};
    QStringList wider = words, sameWidth = words;
    wider[0].replace(QStringLiteral("friendly"), QStringLiteral("amicable"));
    sameWidth[0].replace(QStringLiteral("report"), QStringLiteral("resorb"));
    const Doc plain{words, QSizeF(210, 297), QPointF(-1, -1), body, 10};
    Doc plainPdf = plain, widerPdf{wider, QSizeF(210, 297), QPointF(-1, -1), body, 10};
    plainPdf.pdf = widerPdf.pdf = true;
    QTest::newRow("word replaced, rest of line moved, PDF")
        << plainPdf << widerPdf << QStringList{"l:friendly and clear+r:amicable and clear"} << false;
    QTest::newRow("word replaced, rest of line moved, OFD")
        << plain << Doc{wider, QSizeF(210, 297), QPointF(-1, -1), body, 10}
        << QStringList{"l:friendly and clear+r:amicable and clear"} << false;
    QTest::newRow("word of low letters replaced, OFD")
        << plain << Doc{sameWidth, QSizeF(210, 297), QPointF(-1, -1), body, 10}
        << QStringList{"l:report was friendly and clear+r:resorb was friendly and clear"} << false;

    // A page of large type only is compared at the coarsest resolution: a changed stroke is found there too.
    const Doc heading{{QStringLiteral("第一条 总则")}, QSizeF(210, 297), QPointF(-1, -1), 12, 16};
    const Doc headingEdited{{QStringLiteral("第二条 总则")}, QSizeF(210, 297), QPointF(-1, -1), 12, 16};
    QTest::newRow("heading of large type, one stroke added, OFD")
        << heading << headingEdited << QStringList{"l:第一条+r:第二条"} << false;
}

// Small changes in body text, compared by layout over all pages: each is one record at its place;
// by text, one record on each side.
void TestCompareChanges::layoutEdits()
{
    QFETCH(Doc, source);
    QFETCH(Doc, compared);
    QFETCH(QStringList, layoutRight);
    QFETCH(bool, byTextToo);
    const auto save = [](const Doc& doc, const QString& name) {
        const QString ofd = writeFile(name + ".ofd", build(doc));
        if (!doc.pdf || ofd.isEmpty())
            return ofd;
        const QString pdf = QDir::current().absoluteFilePath(name + ".pdf");
        return FVDocManager::documentConvert(ofd, pdf, "ofd", "pdf") == 0 ? pdf : QString();
    };
    const QString sourcePath = save(source, "edits-source");
    const QString comparedPath = save(compared, "edits-compared");
    QVERIFY(!sourcePath.isEmpty() && !comparedPath.isEmpty());
    auto left = fvOpenDocument(sourcePath);
    auto right = fvOpenDocument(comparedPath);
    QVERIFY(left && right);

    CentralWidget layout;
    layout.loadDoc(left.get(), right.get());
    const std::atomic_bool abort(false);
    QCOMPARE(compareAllPagesByLayout(layout, 2, abort), CompareRunEnd::Complete);
    QString bad = mismatch(layout.rightDiffArea, layoutRight, left.get(), right.get(), 12);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QVERIFY(layout.leftDiffArea.isEmpty());
    if (!byTextToo)
        return;

    QStringList sourceSide, comparedSide;
    for (const QString& edit : layoutRight) {
        sourceSide << edit.section('+', 0, 0);
        comparedSide << edit.section('+', 1);
    }
    CentralWidget text;
    text.loadDoc(left.get(), right.get());
    compareAllPagesByText(text, 2);
    bad = mismatch(text.leftDiffArea, sourceSide, left.get(), right.get(), 2);
    QVERIFY2(bad.isEmpty(), qPrintable("text, source: " + bad));
    bad = mismatch(text.rightDiffArea, comparedSide, left.get(), right.get(), 2);
    QVERIFY2(bad.isEmpty(), qPrintable("text, compared: " + bad));
}

namespace {

// Body text, 10.5 pt, lines 5.5 mm apart as a report sets them; each line begins "第1页第N行".
const double kBody = 10.5 * 25.4 / 72;

QStringList numbered(const QStringList& lines)
{
    QStringList out;
    for (int i = 0; i < lines.size(); ++i)
        out << QStringLiteral("第1页第%1行：").arg(i + 1) + lines.at(i);
    return out;
}

// An edit: a line before and after, and where each side is marked: by text on the source and on
// the compared page, by layout on the compared page ("l:" and "r:" places as in `mismatch`).
struct Edit {
    QString before, after, textLeft, textRight, layout;
};

// One-character edits of every kind, a word replaced, a line turned red, on adjacent lines.
const QList<Edit> kEdits{
    {"签章处：甲方", "签章处：丙方", "l:甲", "r:丙", "l:甲+r:丙"},
    {"The remaining balance is due", "The outstanding balance is due", "l:remaining", "r:outstanding",
     "l:remaining balance is due+r:outstanding balance is due"},
    {"编号 A-17 il-1011 有效", "编号 A-71 il-l011 有效", "l:A-17", "r:A-71", "l:A-17+r:A-71"},
    // The second edit of the line above: a narrower letter moves the rest of the line.
    {"", "", "l:il-1011", "r:il-l011", "l:il-1011 有效+r:il-l011 有效"},
    {"合同总价：人民币 1,100.00 元", "合同总价：人民币 7,100.00 元", "l:1,100.00", "r:7,100.00",
     "l:1,100.00 元+r:7,100.00 元"},
    {"依据第一条执行", "依据第二条执行", "l:一", "r:二", "l:一+r:二"},
    {"签约年份 2024 年", "签约年份 2025 年", "l:2024", "r:2025", "l:2024+r:2025"},
    {"税率调整系数 3.5 倍", "税率调整系数 3,5 倍", "l:3.5", "r:3,5", "l:3.5+r:3,5"},
    {"订购总数 1000", "订购总数 1000.", "l:1000", "r:1000.", "l:1000+r:1000."},
    {"未尽事宜由双方协商解决", "末尽事宜由双方协商解决", "l:未", "r:末", "l:未+r:末"},
    {"合计金额 1,250.00 元", "合计金额 1,250.00 元", "", "", "r:第1页第10行：合计金额 1,250.00 元"}, // turned red
    {"本行内容保持不变", "本行内容保持不变", "", "", ""},
};
const int kRedLine = 9; // the line of the red edit, from 0

// The lines of the edited page before and after.
QStringList editLines(bool after)
{
    QStringList out;
    for (const Edit& e : kEdits) {
        if (!e.before.isEmpty())
            out << (after ? e.after : e.before);
    }
    return numbered(out);
}

// 22 adjacent lines, each with its amount changed.
QStringList amountLines(bool after)
{
    QStringList out;
    for (int i = 0; i < 22; ++i)
        out << QStringLiteral("合同金额为 %1 元").arg(after ? 2500 + i : 1500 + i);
    return numbered(out);
}

// The places where `edits` (by `kind`: 1 layout, 2 text) mark `side` ('l' or 'r').
QStringList places(const QList<Edit>& edits, int kind, char side)
{
    QStringList out;
    for (const Edit& e : edits) {
        const QString place = kind == 1 ? (side == 'r' ? e.layout : QString()) : side == 'l' ? e.textLeft : e.textRight;
        if (!place.isEmpty())
            out << place;
    }
    return out;
}

QList<Edit> amountEdits()
{
    QList<Edit> out;
    for (int i = 0; i < 22; ++i) {
        const QString l = QStringLiteral("l:%1行：合同金额为 %2").arg(i + 1).arg(1500 + i);
        const QString r = QStringLiteral("r:%1行：合同金额为 %2").arg(i + 1).arg(2500 + i);
        out << Edit{QString(), QString(), l, r, l + " 元+" + r + " 元"};
    }
    return out;
}

const QStringList kFormats{"OFD", "OFD, one object per character", "OFD, runs without spaces", "PDF"};

// Both documents of a pair written in `format` (one of kFormats); their paths, empty on failure.
QPair<QString, QString> writePair(Doc source, Doc compared, const QString& format)
{
    source.perGlyph = compared.perGlyph = format == kFormats.at(1);
    source.spaceless = compared.spaceless = format == kFormats.at(2);
    source.laidOut = compared.laidOut = true;
    const auto save = [&format](const Doc& doc, const QString& name) {
        const QString ofd = writeFile(name + ".ofd", build(doc));
        if (format != QLatin1String("PDF") || ofd.isEmpty())
            return ofd;
        const QString pdf = QDir::current().absoluteFilePath(name + ".pdf");
        return FVDocManager::documentConvert(ofd, pdf, "ofd", "pdf") == 0 ? pdf : QString();
    };
    const QString tag = QString::number(kFormats.indexOf(format));
    return {save(source, "source-" + tag), save(compared, "compared-" + tag)};
}

} // namespace

Q_DECLARE_METATYPE(QList<Edit>)

void TestCompareChanges::editsOnAdjacentLines_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("kind"); // 1 layout, 2 text
    QTest::addColumn<Doc>("source");
    QTest::addColumn<Doc>("compared");
    QTest::addColumn<QList<Edit>>("edits");
    const QSizeF a4(210, 297);
    const QPointF none(-1, -1);
    Doc edited{editLines(true), a4, none, kBody, 5.5};
    edited.redLines = {kRedLine};
    const Doc plain{editLines(false), a4, none, kBody, 5.5};
    const Doc amounts{amountLines(false), a4, none, kBody, 5.5};
    const Doc amountsChanged{amountLines(true), a4, none, kBody, 5.5};
    for (const QString& format : kFormats) {
        for (int kind : {1, 2}) {
            const QString mode = kind == 1 ? QStringLiteral("layout") : QStringLiteral("text");
            QTest::newRow(qPrintable(QStringLiteral("one-character edits, %1, %2").arg(format, mode)))
                << format << kind << plain << edited << kEdits;
            QTest::newRow(qPrintable(QStringLiteral("22 amounts, %1, %2").arg(format, mode)))
                << format << kind << amounts << amountsChanged << amountEdits();
        }
    }
}

// Edits on adjacent lines of body text, by either kind, in OFD and its PDF twin: each edit is
// one record of its own on its line, over its changed characters only.
void TestCompareChanges::editsOnAdjacentLines()
{
    QFETCH(QString, format);
    QFETCH(int, kind);
    QFETCH(Doc, source);
    QFETCH(Doc, compared);
    QFETCH(QList<Edit>, edits);
    const QPair<QString, QString> paths = writePair(source, compared, format);
    QVERIFY(!paths.first.isEmpty() && !paths.second.isEmpty());
    auto left = fvOpenDocument(paths.first);
    auto right = fvOpenDocument(paths.second);
    QVERIFY(left && right);
    // Places are looked up on the plain OFD of the same text, whichever form is compared.
    const QPair<QString, QString> placePaths = writePair(source, compared, kFormats.at(0));
    auto placesLeft = fvOpenDocument(placePaths.first);
    auto placesRight = fvOpenDocument(placePaths.second);
    QVERIFY(placesLeft && placesRight);
    CentralWidget central;
    central.loadDoc(left.get(), right.get());
    if (kind == 1) {
        const std::atomic_bool abort(false);
        QCOMPARE(compareAllPagesByLayout(central, 2, abort), CompareRunEnd::Complete);
    } else {
        compareAllPagesByText(central, 2);
    }
    // Text records stand on the characters; layout ones hold the ink grown by 4 units.
    const double slack = kind == 1 ? 6 : 3;
    QString bad =
        mismatch(central.leftDiffArea, places(edits, kind, 'l'), placesLeft.get(), placesRight.get(), slack, true);
    QVERIFY2(bad.isEmpty(), qPrintable("source: " + bad));
    bad = mismatch(central.rightDiffArea, places(edits, kind, 'r'), placesLeft.get(), placesRight.get(), slack, true);
    QVERIFY2(bad.isEmpty(), qPrintable("compared: " + bad));
    // One line tall, the ink's growth aside (by text, as tall as the producer's glyph boxes:
    // poppler's may be taller).
    if (kind == 2 && format == QLatin1String("PDF"))
        return;
    for (const _diff_loc& d : central.leftDiffArea + central.rightDiffArea)
        QVERIFY2(d.h <= 1.25 * source.pitchMm * kUnitsPerMm, qPrintable(show(d)));
}

void TestCompareChanges::ofdTextAsItsPdfTwin_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<Doc>("source");
    QTest::addColumn<Doc>("compared");
    const QSizeF a4(210, 297);
    const QPointF none(-1, -1);
    for (const QString& format : kFormats.mid(0, 3)) {
        QTest::newRow(qPrintable("one-character edits, " + format))
            << format << Doc{editLines(false), a4, none, kBody, 5.5} << Doc{editLines(true), a4, none, kBody, 5.5};
        QTest::newRow(qPrintable("22 amounts, " + format))
            << format << Doc{amountLines(false), a4, none, kBody, 5.5} << Doc{amountLines(true), a4, none, kBody, 5.5};
    }
}

// Compared by text, an OFD pair gives the records of its PDF twin: as many, each at the twin's
// place on its line.
void TestCompareChanges::ofdTextAsItsPdfTwin()
{
    QFETCH(QString, format);
    QFETCH(Doc, source);
    QFETCH(Doc, compared);
    QList<_diff_loc> found[2][2]; // [PDF][right]
    for (int pdf : {0, 1}) {
        const QPair<QString, QString> paths = writePair(source, compared, pdf ? QStringLiteral("PDF") : format);
        QVERIFY(!paths.first.isEmpty() && !paths.second.isEmpty());
        auto left = fvOpenDocument(paths.first);
        auto right = fvOpenDocument(paths.second);
        QVERIFY(left && right);
        CentralWidget central;
        central.loadDoc(left.get(), right.get());
        compareAllPagesByText(central, 2);
        found[pdf][0] = central.leftDiffArea;
        found[pdf][1] = central.rightDiffArea;
    }
    for (int side : {0, 1}) {
        const QList<_diff_loc>& ofd = found[0][side];
        const QList<_diff_loc>& pdf = found[1][side];
        QStringList all;
        for (const QList<_diff_loc>* list : {&ofd, &pdf}) {
            QStringList shown;
            for (const _diff_loc& d : *list)
                shown << show(d);
            all << shown.join(' ');
        }
        const QString both = QStringLiteral("OFD %1; PDF %2").arg(all.at(0), all.at(1));
        QVERIFY2(ofd.size() == pdf.size(), qPrintable(both));
        for (int i = 0; i < ofd.size(); ++i) {
            // Producers give glyph boxes of their own heights: the same line, the same characters.
            const QRectF a(ofd.at(i).x, ofd.at(i).y, qMax(1, ofd.at(i).w), qMax(1, ofd.at(i).h));
            const QRectF b(pdf.at(i).x, pdf.at(i).y, qMax(1, pdf.at(i).w), qMax(1, pdf.at(i).h));
            QVERIFY2(qAbs(a.center().x() - b.center().x()) <= 3 && qAbs(a.center().y() - b.center().y()) <= 5
                         && qAbs(a.width() - b.width()) <= 3 && ofd.at(i).type == pdf.at(i).type,
                     qPrintable(QStringLiteral("record %1 differs: %2").arg(i).arg(both)));
        }
    }
}

QTEST_MAIN(TestCompareChanges)
#include "tst_comparechanges.moc"
