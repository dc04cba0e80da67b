// Layout comparison: rendered pages compared in grey, areas grown, merged and recorded.

#include "CentralWidget.h"
#include "LayoutCompare.h"
#include "LayoutFixture.h"
#include "fvdocopen.h"
#include "pngbytes.h"
#include "sealfixture.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <algorithm>
#include <QtTest>
#include <memory>

// Checks how two versions of a page are compared as pictures, at three levels: the merging of
// boxes alone, the comparison of two images in memory, and the whole path from OFD files through
// the document engine into the workspace widget. Boxes of known place and grey are drawn or
// written, the pages compared, and the records found are matched as text. Image tests read the
// return value and the list they pass in. Workspace tests load both documents, compare a page by
// its number, counted from 1, and read the widget's area lists, page marks and mode. Files go to
// the current folder under fixed names, so later rows overwrite those of earlier ones.
Q_DECLARE_METATYPE(QList<UnitBox>)

namespace {

// Turns records into one string in the order page, x, y, w, h, type, so that a failed comparison
// prints both lists in readable form. An empty list gives an empty string, which is what rows
// without a change expect.
QString show(const QList<_diff_loc>& list)
{
    QStringList out;
    for (const _diff_loc& d : list)
        out << QString("{%1,%2,%3,%4,%5,%6}").arg(d.page).arg(d.x).arg(d.y).arg(d.w).arg(d.h).arg(d.type);
    return out.join(' ');
}

// Pixels for the images drawn in memory, page units for the documents. The same expected numbers
// serve both, as a page is rendered at one pixel per unit.
const QSize kPage(200, 120);

// A workspace over two documents of box pages, written in the test's folder.
struct Pair {
    // The widget is handed plain pointers while the documents are owned here. Members are
    // destroyed in reverse order, so `w` must stay declared after them to go first.
    std::unique_ptr<FVDocument> left, right;
    CentralWidget w;

    // Writes both files, opens them and loads them into the widget; each inner list is one page,
    // and an empty one is a blank page. Callers wrap it in QVERIFY, as the comparisons mean
    // nothing if it fails.
    bool open(const QList<QList<UnitBox>>& leftPages, const QList<QList<UnitBox>>& rightPages,
              const QSize& leftSize = kPage, const QSize& rightSize = kPage)
    {
        const QString l = QDir::current().absoluteFilePath("left.ofd");
        const QString r = QDir::current().absoluteFilePath("right.ofd");
        if (!writeBoxesOfd(l, leftPages, leftSize) || !writeBoxesOfd(r, rightPages, rightSize))
            return false;
        left = fvOpenDocument(l);
        right = fvOpenDocument(r);
        w.loadDoc(left.get(), right.get());
        // A page lost in writing or reading would shift the numbers the tests compare by, so the
        // counts have to match the lists given.
        return left->getPageCount() == leftPages.size() && right->getPageCount() == rightPages.size();
    }
};

} // namespace

class TestLayoutCompare : public QObject {
    Q_OBJECT
private slots:
    void areas_data();
    void areas();
    void imageFormats_data();
    void imageFormats();
    void renderedPages_data();
    void renderedPages();
    void otherSizes_data();
    void otherSizes();
    void placement_data();
    void placement();
    void antialiasedText();
    void mergeManyBoxes();
    void pageOnlyOnce();
    void pagesBeyondTheShorterDocument();
    void pageThatCannotRenderStaysUnmarked();
    void movedObject_data();
    void movedObject();
};

void TestLayoutCompare::areas_data()
{
    // A column of this type needs the metatype declared at the top of the file.
    QTest::addColumn<QList<UnitBox>>("boxes");
    QTest::addColumn<QString>("records");
    // Every side is grown by 4: x 50 - 4 = 46, y 60 - 4 = 56, width 20 + 8 = 28, height 10 + 8 =
    // 18. The last number is the record's type, 4 in every record expected here.
    QTest::newRow("black box") << QList<UnitBox>{{QRect(50, 60, 20, 10), 0}} << "{1,46,56,28,18,4}";
    // A change of one pixel by one is dropped even at full contrast.
    QTest::newRow("single pixel") << QList<UnitBox>{{QRect(80, 80, 1, 1), 0}} << "";
    // White is 255, so 155 differs by exactly 100 and is still no change; the next row, one level
    // darker, is the first to count.
    QTest::newRow("grey 155: difference of 100") << QList<UnitBox>{{QRect(50, 60, 20, 10), 155}} << "";
    QTest::newRow("grey 154: difference of 101") << QList<UnitBox>{{QRect(50, 60, 20, 10), 154}} << "{1,46,56,28,18,4}";
    // Grown, the boxes span x 16 to 34 and 33 to 51, so they share one unit and unite to 16 to 51,
    // a width of 35.
    QTest::newRow("grown boxes overlap") << QList<UnitBox>{{QRect(20, 40, 10, 10), 0}, {QRect(37, 40, 10, 10), 0}}
                                         << "{1,16,36,35,18,4}";
    // Words of one line (1.2 of their height apart), lines of one block (0.6 of it) are one change.
    QTest::newRow("grown boxes touch") << QList<UnitBox>{{QRect(20, 40, 10, 10), 0}, {QRect(38, 40, 10, 10), 0}}
                                       << "{1,16,36,36,18,4}";
    // Distances are taken between grown boxes: 34 to 44 is a gap of 10, within 1.2 x 18 = 21.6.
    // Between the boxes as drawn, the gap of 18 would exceed 1.2 x 10 = 12.
    QTest::newRow("a word gap apart") << QList<UnitBox>{{QRect(20, 40, 10, 10), 0}, {QRect(48, 40, 10, 10), 0}}
                                      << "{1,16,36,46,18,4}";
    // Grown, the first box ends at y 54 and the second begins there. The union keeps the wider
    // box's width of 48 and runs from 36 to 72.
    QTest::newRow("a line below") << QList<UnitBox>{{QRect(20, 40, 40, 10), 0}, {QRect(20, 58, 30, 10), 0}}
                                  << "{1,16,36,48,36,4}";
    // Both gaps lie just past the limits for a grown height of 18: across 60 - 34 = 26 against
    // 21.6, down 66 - 54 = 12 against 10.8.
    QTest::newRow("apart by more than 1.2 of their height across, 0.6 down")
        << QList<UnitBox>{{QRect(20, 40, 10, 10), 0}, {QRect(64, 40, 10, 10), 0}, {QRect(20, 70, 10, 10), 0}}
        << "{1,16,36,18,18,4} {1,60,36,18,18,4} {1,16,66,18,18,4}";
    // Height alone would join these, since 1.2 x 68 = 81.6 is far more than the gap of 32. They
    // must stay apart, so the reach is also bounded for tall boxes.
    QTest::newRow("large boxes 32 units apart on a line")
        << QList<UnitBox>{{QRect(10, 10, 60, 60), 0}, {QRect(110, 10, 60, 60), 0}}
        << "{1,6,6,68,68,4} {1,106,6,68,68,4}";
    // Growing is not clipped to the page, so a record may start at negative coordinates.
    QTest::newRow("top-left corner") << QList<UnitBox>{{QRect(0, 0, 10, 10), 0}} << "{1,-4,-4,18,18,4}";
    // C overlaps A; B overlaps only A and C united: one area after the passes.
    QTest::newRow("chain") << QList<UnitBox>{{QRect(20, 20, 10, 10), 0},
                                             {QRect(42, 4, 10, 10), 0},
                                             {QRect(36, 34, 10, 10), 0}}
                           << "{1,16,0,40,48,4}";
    QTest::newRow("ordered by top") << QList<UnitBox>{{QRect(20, 80, 10, 10), 0}, {QRect(120, 20, 10, 10), 0}}
                                    << "{1,116,16,18,18,4} {1,16,76,18,18,4}";
}

// Boxes on the compared page only, against a white source.
void TestLayoutCompare::areas()
{
    QFETCH(QList<UnitBox>, boxes);
    QFETCH(QString, records);
    QList<_diff_loc> found;
    QVERIFY(diffPageImages(1, boxesImage(kPage, {}), boxesImage(kPage, boxes), &found));
    // The order is checked before the list is sorted again below, which would hide a wrong one.
    QVERIFY(std::is_sorted(found.begin(), found.end(), sort_loc));
    // Records of equal top keep no defined order.
    std::sort(found.begin(), found.end(), [](const _diff_loc& a, const _diff_loc& b) {
        return std::make_pair(a.y, a.x) < std::make_pair(b.y, b.x);
    });
    QCOMPARE(show(found), records);
}

void TestLayoutCompare::imageFormats_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("compared");
    QTest::newRow("RGB32") << int(QImage::Format_RGB32) << true;
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32) << true;
    QTest::newRow("RGB888") << int(QImage::Format_RGB888) << true;
    QTest::newRow("one channel is its own grey") << int(QImage::Format_Grayscale8) << true;
    // Such a format must be refused with false and an empty list, which is different from true
    // with an empty list, meaning that the pages are equal.
    QTest::newRow("a format the library cannot read") << int(QImage::Format_RGB16) << false;
}

void TestLayoutCompare::imageFormats()
{
    QFETCH(int, format);
    QFETCH(bool, compared);
    const QList<UnitBox> boxes{{QRect(50, 60, 20, 10), 0}};
    const auto f = QImage::Format(format);
    QList<_diff_loc> found;
    QCOMPARE(diffPageImages(1, boxesImage(kPage, {}, f), boxesImage(kPage, boxes, f), &found), compared);
    QCOMPARE(show(found), compared ? QString("{1,46,56,28,18,4}") : QString());
}

void TestLayoutCompare::renderedPages_data()
{
    QTest::addColumn<QList<UnitBox>>("boxes");
    QTest::addColumn<QString>("records");
    QTest::newRow("black box") << QList<UnitBox>{{QRect(50, 60, 20, 10), 0}} << "{2,46,56,28,18,4}";
    QTest::newRow("grey 155") << QList<UnitBox>{{QRect(50, 60, 20, 10), 155}} << "";
    QTest::newRow("grey 154") << QList<UnitBox>{{QRect(50, 60, 20, 10), 154}} << "{2,46,56,28,18,4}";
    QTest::newRow("same pages") << QList<UnitBox>{} << "";
}

// Through the workspace: the engine's renderings at one pixel per page unit.
void TestLayoutCompare::renderedPages()
{
    QFETCH(QList<UnitBox>, boxes);
    QFETCH(QString, records);
    Pair p;
    // The first page is blank in both documents and the second carries the boxes, so the records
    // must name page 2.
    QVERIFY(p.open({{}, {}}, {{}, boxes}));
    p.w.compareCurrentImage(2);
    QCOMPARE(show(p.w.rightDiffArea), records);
    QVERIFY(p.w.leftDiffArea.isEmpty());
    // The mark is set even when nothing differs, as in the rows without records: it says that the
    // page was compared, not that it changed.
    QCOMPARE(p.w.comparedPages.value(2), quint8(1));
    QCOMPARE(p.w.compareMode, 1);
}

void TestLayoutCompare::otherSizes_data()
{
    // Sizes are in page units. `records` are the areas on the compared page and `sourceRecords`
    // those on the source page, which has areas of its own only where it is the larger one.
    QTest::addColumn<QSize>("sourceSize");
    QTest::addColumn<QSize>("comparedSize");
    QTest::addColumn<QList<UnitBox>>("comparedBoxes");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("sourceRecords");
    // Pages meet at their top-left corners: the part beyond the smaller page is one area, and a
    // change on the common part stays where it is.
    QTest::newRow("taller source") << QSize(200, 240) << kPage << QList<UnitBox>{{QRect(50, 60, 20, 10), 0}}
                                   << "{1,46,56,28,18,4} {1,0,119,200,1,4}"
                                   << "{1,0,120,200,120,4}";
    // The surplus of 210 - 200 = 10 units is recorded on the source page. The compared page has no
    // such place, so it gets a strip one unit wide along its last column, x 199. Neither area is
    // grown by 4.
    QTest::newRow("wider source, equal heights") << QSize(210, 120) << kPage << QList<UnitBox>{} << "{1,199,0,1,120,4}"
                                                 << "{1,200,0,10,120,4}";
    QTest::newRow("taller compared") << kPage << QSize(200, 240) << QList<UnitBox>{{QRect(50, 60, 20, 10), 0}}
                                     << "{1,46,56,28,18,4} {1,0,120,200,120,4}"
                                     << "";
    // The two strips do not overlap: the right one stops at the common height of 120, while the
    // bottom one takes the full width of 240.
    QTest::newRow("taller and wider compared")
        << kPage << QSize(240, 160) << QList<UnitBox>{} << "{1,200,0,40,120,4} {1,0,120,240,40,4}"
        << "";
    // A difference of 2 units in width and height counts as rounding, so neither page gets a
    // strip.
    QTest::newRow("two units apart: the same size") << QSize(202, 122) << kPage << QList<UnitBox>{} << ""
                                                    << "";
}

void TestLayoutCompare::otherSizes()
{
    QFETCH(QSize, sourceSize);
    QFETCH(QSize, comparedSize);
    QFETCH(QList<UnitBox>, comparedBoxes);
    QFETCH(QString, records);
    QFETCH(QString, sourceRecords);
    Pair p;
    QVERIFY(p.open({{}}, {comparedBoxes}, sourceSize, comparedSize));
    p.w.compareCurrentImage(1);
    QCOMPARE(show(p.w.rightDiffArea), records);
    QCOMPARE(show(p.w.leftDiffArea), sourceRecords);
    QCOMPARE(p.w.comparedPages.value(1), quint8(1));
}

void TestLayoutCompare::placement_data()
{
    // Says how many image pixels make one page unit. The tolerance for misplacement follows it, so
    // the same pair of images can be a change at one scale and none at another.
    QTest::addColumn<double>("pixelsPerUnit");
    QTest::addColumn<QList<UnitBox>>("sourceBoxes");
    QTest::addColumn<QList<UnitBox>>("comparedBoxes");
    QTest::addColumn<bool>("changed");
    const QList<UnitBox> box{{QRect(50, 60, 20, 10), 0}};
    // A shift by one leaves a column one pixel wide at full contrast on either side of the box.
    // The tolerance has to absorb these although 255 is far above the grey threshold.
    QTest::newRow("a pixel to the right") << 1.0 << box << QList<UnitBox>{{QRect(51, 60, 20, 10), 0}} << false;
    QTest::newRow("a pixel up and left") << 1.0 << box << QList<UnitBox>{{QRect(49, 59, 20, 10), 0}} << false;
    QTest::newRow("an edge a pixel wider") << 1.0 << box << QList<UnitBox>{{QRect(50, 60, 21, 10), 0}} << false;
    QTest::newRow("three pixels at 96 dpi") << 1.0 << box << QList<UnitBox>{{QRect(53, 60, 20, 10), 0}} << true;
    QTest::newRow("two pixels at 96 dpi") << 1.0 << box << QList<UnitBox>{{QRect(52, 60, 20, 10), 0}} << true;
    // The images are those of the row before, but at two pixels per unit the shift is a single
    // unit and is tolerated.
    QTest::newRow("two pixels at 192 dpi") << 2.0 << box << QList<UnitBox>{{QRect(52, 60, 20, 10), 0}} << false;
    // The box stays in place and 200 - 99 = 101 just passes the threshold, so tolerance for
    // placement must not swallow a plain change of shade.
    QTest::newRow("darker by 101 levels")
        << 1.0 << QList<UnitBox>{{QRect(50, 60, 20, 10), 200}} << QList<UnitBox>{{QRect(50, 60, 20, 10), 99}} << true;
}

// Anti-aliasing and placement a pixel off, as two producers render one page, are no change.
void TestLayoutCompare::placement()
{
    QFETCH(double, pixelsPerUnit);
    QFETCH(QList<UnitBox>, sourceBoxes);
    QFETCH(QList<UnitBox>, comparedBoxes);
    QFETCH(bool, changed);
    QList<_diff_loc> found;
    QVERIFY(diffPageImages(1, boxesImage(kPage, sourceBoxes), boxesImage(kPage, comparedBoxes), &found, nullptr,
                           pixelsPerUnit));
    // Holds when an unchanged row finds nothing or a changed row finds something; where the areas
    // lie is not checked here.
    QVERIFY2(found.isEmpty() != changed, qPrintable(show(found)));
}

void TestLayoutCompare::antialiasedText()
{
    // Draws the same line `dx` pixels further right. Half a pixel changes the grey of many glyph
    // edges without moving any stroke by a whole pixel.
    const auto line = [](double dx) {
        QImage image(kPage, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font;
        font.setPixelSize(14);
        p.setFont(font);
        p.drawText(QPointF(20 + dx, 60.4), QStringLiteral("Placed a fraction apart 0123"));
        return image;
    };
    QList<_diff_loc> found;
    QVERIFY(diffPageImages(1, line(0), line(0.5), &found));
    QVERIFY2(found.isEmpty(), qPrintable(show(found)));
}

// Merging many boxes: a dense field becomes one area, a sparse one stays box by box.
void TestLayoutCompare::mergeManyBoxes()
{
    // Dense boxes are 2 wide at a step of 3, leaving gaps of 1; sparse ones are 10 wide at a step
    // of 40, leaving gaps of 30. That makes 90,000 and 10,000 boxes, so a merge that compares
    // every pair would be slow here.
    QList<QRect> dense, sparse;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            dense << QRect(x * 3, y * 3, 2, 2);
            if (x < 100 && y < 100)
                sparse << QRect(x * 40, y * 40, 10, 10);
        }
    }
    // The last dense box starts at 299 x 3 = 897 and is 2 wide, so the union reaches 899 both
    // ways.
    QCOMPARE(mergeNearBoxes(dense, 16), QList<QRect>{QRect(0, 0, 899, 899)});
    const QList<QRect> apart = mergeNearBoxes(sparse, 16);
    QCOMPARE(apart.size(), sparse.size());
    // With the size unchanged, the first and last boxes show that the sparse ones keep their
    // extent and their order, row by row.
    QCOMPARE(apart.first(), QRect(0, 0, 10, 10));
    QCOMPARE(apart.last(), QRect(3960, 3960, 10, 10));
}

void TestLayoutCompare::pageOnlyOnce()
{
    Pair p;
    QVERIFY(p.open({{}}, {{{QRect(50, 60, 20, 10), 0}}}));
    p.w.compareCurrentImage(1);
    p.w.compareCurrentImage(1);
    // A second run that ignored the page mark would add the same record again and give 2.
    QCOMPARE(p.w.rightDiffArea.size(), 1);
    // A page compared by text is not compared again by layout until the results are cleared.
    p.w.clearCompareResult();
    // The pages hold a box and no text, so the text comparison finds nothing but still marks the
    // page. If the layout comparison ran after it, the box would appear in the list.
    p.w.compareCurrentText(1);
    p.w.compareCurrentImage(1);
    QVERIFY(p.w.rightDiffArea.isEmpty());
    QCOMPARE(p.w.compareMode, 2);
}

void TestLayoutCompare::pagesBeyondTheShorterDocument()
{
    Pair p;
    QVERIFY(p.open({{}, {}, {}}, {{}, {}, {}, {}, {{QRect(50, 60, 20, 10), 0}}}));
    // Page 0 lies before the first page, 4 and 5 exist in the compared document alone, and 6 in
    // neither. The box on page 5 would show up if that page were compared after all.
    for (int page : {0, 4, 5, 6})
        p.w.compareCurrentImage(page);
    QVERIFY(p.w.rightDiffArea.isEmpty());
    // Such pages must leave no mark and no mode, so the workspace looks as if no comparison had
    // been asked for.
    QVERIFY(p.w.comparedPages.isEmpty());
    QCOMPARE(p.w.compareMode, 0);
}

void TestLayoutCompare::pageThatCannotRenderStaysUnmarked()
{
    OfdBuilder b;
    b.setEntry(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"), OfdBuilder::tooDeepContent());
    // Given the same size as the blank page on the left, so that a difference in size plays no
    // part in the result.
    b.addPage(QString(), QSizeF(unitsToMm(200), unitsToMm(120)));
    QFile f("broken.ofd");
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(b.build()) > 0);
    // Closing writes out what is still buffered; the document is opened by its path further down.
    f.close();
    Pair p;
    QVERIFY(p.open({{}}, {{}}));
    auto broken = fvOpenDocument(QDir::current().absoluteFilePath("broken.ofd"));
    // The caller owns the returned image. Null means the page cannot be rendered, which this test
    // depends on, so it is skipped if an image comes back.
    std::unique_ptr<QImage> image(broken->getThumbnail(1, 1.0f));
    if (image)
        QSKIP("the engine renders this page after all; nothing to test");
    p.w.loadDoc(p.left.get(), broken.get());
    p.w.compareCurrentImage(1);
    // Without a mark the page is not taken for compared and equal, and a later comparison is not
    // turned away.
    QVERIFY(p.w.comparedPages.isEmpty());
    QCOMPARE(p.w.compareMode, 0);
}

namespace {

// A picture of 20 x 15 mm whose left edge is at `leftMm`, on a page of 200 x 120 mm.
QByteArray pictureOfd(double leftMm)
{
    OfdBuilder b;
    // Each channel lies between 30 and 120, so the grey differs from white by at least 135, well
    // above the threshold of 100.
    b.addImage(5, plainPng(QColor(30, 60, 120), 80, 60));
    b.addPage(QStringLiteral("<ofd:ImageObject ID=\"10\" Boundary=\"%1 30 20 15\" CTM=\"20 0 0 15 0 0\" "
                             "ResourceID=\"5\"/>")
                  .arg(leftMm),
              QSizeF(200, 120));
    return b.build();
}

// A line of text on a page of 200 x 120 mm, sealed with a 40 x 40 mm stamp whose left edge is at
// `leftMm`: the signer puts the stamp at 20 mm, a stamp elsewhere is placed there afterwards.
QByteArray sealedOfd(double leftMm)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"20 90 150 12\" Font=\"1\" Size=\"8\">"
                             "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"8\">盖章页</ofd:TextCode>"
                             "</ofd:TextObject>"),
              QSizeF(200, 120));
    // Built once and shared by both seal rows.
    static const SealFixture signer;
    QMap<QString, QByteArray> entries = SealFixture::unzip(signer.sign(b.build(), SealFixture::Layout::SesV4));
    const QString signature = QStringLiteral("Doc_0/Signs/Sign_0/Signature.xml");
    // Edits the stamp's place in the signed package without signing again, so the page content is
    // the same in both files. For 20 mm the new text equals the old one and nothing changes.
    entries[signature].replace("Boundary=\"20 20 40 40\"",
                               QStringLiteral("Boundary=\"%1 20 40 40\"").arg(leftMm).toLatin1());
    return SealFixture::zip(entries);
}

// Returns the absolute path, or an empty string if there are no bytes, the file does not open or
// the write falls short. The file is closed on return, before the caller opens it.
QString writeOfd(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return QDir::current().absoluteFilePath(name);
}

} // namespace

void TestLayoutCompare::movedObject_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The old place must lie to the left of the new one, as the test pairs records with places
    // after sorting by x.
    QTest::addColumn<QRectF>("oldPlace"); // mm
    QTest::addColumn<QRectF>("newPlace");
    QTest::newRow("picture") << pictureOfd(10) << pictureOfd(70) << QRectF(10, 30, 20, 15) << QRectF(70, 30, 20, 15);
    QTest::newRow("seal") << sealedOfd(20) << sealedOfd(80) << QRectF(20, 20, 40, 40) << QRectF(80, 20, 40, 40);
}

// An object moved 60 mm: its old and its new box, each at 96 dpi grown by 4; no text differs.
void TestLayoutCompare::movedObject()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QRectF, oldPlace);
    QFETCH(QRectF, newPlace);
    auto left = fvOpenDocument(writeOfd("before.ofd", before));
    auto right = fvOpenDocument(writeOfd("after.ofd", after));
    QCOMPARE(left->getPageCount(), 1);
    QCOMPARE(right->getPageCount(), 1);
    CentralWidget w;
    w.loadDoc(left.get(), right.get());
    w.compareCurrentImage(1);
    QList<_diff_loc> found = w.rightDiffArea;
    // Both places are recorded on the compared page, where the object vanished and where it
    // appeared. They are far enough apart not to be merged: even the seal's grown boxes leave
    // about 67 pixels between them.
    QCOMPARE(found.size(), 2);
    std::sort(found.begin(), found.end(), [](const _diff_loc& a, const _diff_loc& b) { return a.x < b.x; });
    // Pixels per millimetre at 96 dpi, about 3.78. The picture at 10 mm starts at 37.8 - 4 = 33.8
    // and is 75.6 + 8 = 83.6 wide.
    const double px = 96 / 25.4;
    for (int i = 0; i < 2; ++i) {
        const QRectF mm = i ? newPlace : oldPlace;
        const QRectF box(mm.x() * px - 4, mm.y() * px - 4, mm.width() * px + 8, mm.height() * px + 8);
        const _diff_loc& r = found.at(i);
        // Two pixels of slack on each value allow for rounding to whole pixels and soft edges.
        QVERIFY2(qAbs(r.x - box.x()) <= 2 && qAbs(r.y - box.y()) <= 2 && qAbs(r.w - box.width()) <= 2
                     && qAbs(r.h - box.height()) <= 2,
                 qPrintable(show(found)));
    }
    // A fresh widget is needed, because `w` has marked page 1 as compared and would not compare it
    // again by text.
    CentralWidget text;
    text.loadDoc(left.get(), right.get());
    text.compareCurrentText(1);
    QVERIFY(text.leftDiffArea.isEmpty() && text.rightDiffArea.isEmpty());
}

// Supplies main with the application object that widgets and fonts need. The moc output is
// included below because the class with Q_OBJECT is declared in a source file, not a header.
QTEST_MAIN(TestLayoutCompare)
#include "tst_layoutcompare.moc"
