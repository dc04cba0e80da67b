/*
 * Drives the document engine through its C++ interface and the C-style vdx functions, checking
 * what it opens, draws, reads as text, edits and saves. Many tests build a package in memory with
 * OfdBuilder, open it, and compare the result with figures worked out by hand, with a second
 * document, or with glyphs painted by Qt itself. Others read sample files and begin with
 * FV_REQUIRE_SAMPLES. OFD XML gives lengths in millimetres while the engine answers in pixels at
 * 96 to the inch, so the factor 96 / 25.4 recurs throughout. Library loading is process-wide,
 * which is why the test of it has to stay the first slot.
 */
#include "convertfixtures.h"
#include "fixdoc/fixdocument.h"
#include "fixdoc/packageparts.h"
#include "ofdbuilder.h"
#include "pngbytes.h"
#include "vdx.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QTextCodec>
#include <QXmlStreamReader>
#include <QtTest>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <future>
#include <thread>
#include <unistd.h>

#include "fulldisk.h"
#include "samples.h"

using namespace fixdoc;

// Names are relative to the ofd folder of the samples. deletedPageTakesItsParts passes paths that
// already begin with "ofd/" because it hands them to fvCopySample directly; inside that test a
// fetched variable called sample hides this function.
static QString sample(const QString& name)
{
    return fvSample(QStringLiteral("ofd/") + name);
}

// A file that cannot be opened and a file without content both give an empty array. The font tests
// rely on this: an empty program means the font is not installed, and they skip or leave out the
// checks that need it.
static QByteArray readFile(const QString& path)
{
    // readAll reads to the end rather than trusting a reported size, so this also works for
    // /proc/self/maps, whose size is reported as 0.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the pixels darker than near-white: gray 239 counts, 240 does not, so antialiased edges
// are ink and faint tints are not. Alpha is ignored, so a transparent black pixel would count as
// ink. A null image gives 0, which makes a "more than n" check fail as it should.
static int inkPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        // The cast holds for 32-bit formats, one QRgb to a pixel. The renders passed in are
        // Format_RGB32, as samples() asserts.
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(line[x]) < 240)
                ++n;
    }
    return n;
}

static QByteArray png(const QColor& c, int w = 4, int h = 4) { return plainPng(c, w, h); }

// Entries of a zip as stored: raw name -> flags, method, CRC, sizes and compressed bytes.
struct RawEntry { quint16 flags = 0, method = 0; quint32 crc = 0, usize = 0; QByteArray data; };
// Walks a zip's central directory by hand, so that saveCopiesEntriesRaw can compare the compressed
// bytes, flags and checksums themselves rather than what a zip library makes of them. It expects a
// whole archive whose offsets are right. Without an end record it returns an empty map, and of two
// entries with the same raw name the later one stays.
static QMap<QByteArray, RawEntry> rawEntries(const QByteArray& z)
{
    // Reads little-endian values byte by byte, so the host's byte order does not matter: the bytes
    // 34 12 give 0x1234. The uchar casts keep a byte of 0x80 or more from being sign-extended over
    // the other half.
    auto u16 = [&](int at) { return quint16(uchar(z[at]) | uchar(z[at + 1]) << 8); };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    QMap<QByteArray, RawEntry> out;
    // The end record follows the entries and the directory, and an entry's data may happen to hold
    // the same four bytes, hence the search from the back.
    const int eocd = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0)
        return out;
    // In the end record the directory's offset is at byte 16 and the number of entries at byte 10.
    // The loop below ends at that count, or sooner where a record does not start with the
    // directory signature.
    int at = int(u32(eocd + 16));
    for (int i = 0; i < u16(eocd + 10) && z.mid(at, 4) == QByteArray("PK\x01\x02", 4); ++i) {
        RawEntry e;
        e.flags = u16(at + 8);
        e.method = u16(at + 10);
        e.crc = u32(at + 16);
        e.usize = u32(at + 24);
        const int csize = int(u32(at + 20)), nlen = u16(at + 28), local = int(u32(at + 42));
        // The data starts after the local header, whose name and extra field lengths are read from
        // the header itself, as its extra field may differ from the directory's. With the name
        // "OFD.xml" and no extra field that is 30 + 7 = 37 bytes past the header. The compressed
        // size comes from the directory, because a local header may leave it at zero.
        e.data = z.mid(local + 30 + u16(local + 26) + u16(local + 28), csize);
        out.insert(z.mid(at + 46, nlen), e);
        // A directory record is 46 fixed bytes followed by name, extra field and comment. For
        // "OFD.xml" with neither of the last two, the next record is 53 bytes on.
        at += 46 + nlen + u16(at + 30) + u16(at + 32);
    }
    return out;
}

// A 30 by 30 mm square in the object's own coordinates. Most rows place it with Boundary "10 10 30
// 30", so it covers 10 to 40 mm on the page: the point 25,25 lies in it and 45,45 does not.
static const char* kSquare = "<ofd:AbbreviatedData>M 0 0 L 30 0 L 30 30 L 0 30 C</ofd:AbbreviatedData>";

// Whether a shared object whose file name starts with `stem` is mapped into this process.
static bool libraryLoaded(const QByteArray& stem)
{
    // The slash in front ties the stem to the start of a path component, so "libcrypto" matches
    // /usr/lib/libcrypto.so.3 but not a name that merely contains it. Where /proc does not exist
    // the text is empty and the answer is false.
    const QByteArray maps = readFile(QStringLiteral("/proc/self/maps"));
    return maps.contains("/" + stem);
}

// Qt Test pairs a slot with the one of the same name ending in _data: that one runs first and adds
// rows, and the test then runs once for each row, fetching the columns by name. The names and
// types in QFETCH therefore have to match those given to addColumn.
class TestFixDoc : public QObject {
    Q_OBJECT
private slots:
    void pdfLibrariesLoadWithTheFirstPdf();   // first: before any other test opens a PDF
    void samples_data();
    void samples();
    void navigation();
    void referenceImages_data();
    void referenceImages();
    void objects_data();
    void objects();
    void textAndSearch();
    void symbolFontText_data();
    void symbolFontText();
    void actionsFontsMedia();
    void textDirections_data();
    void textDirections();
    void renderRegionAndRotation();
    void badInput_data();
    void badInput();
    void pageListForms_data();
    void pageListForms();
    void documentInOtherEncodings_data();
    void documentInOtherEncodings();
    void partsWithAByteOrderMark_data();
    void partsWithAByteOrderMark();
    void partNamesAsStored_data();
    void partNamesAsStored();
    void pageSizeFromTheHead_data();
    void pageSizeFromTheHead();
    void damagedPartsRefused_data();
    void damagedPartsRefused();
    void rawPartsRoundTrip();
    void rawPartsRefused_data();
    void rawPartsRefused();
    void saveUnchanged_data();
    void saveUnchanged();
    void saveWithAnnotation();
    void saveCopiesEntriesRaw();
    void saveFailsCleanly();
    void removedAttachmentLeavesSharedFiles_data();
    void removedAttachmentLeavesSharedFiles();
    void saveFailingPartWayKeepsTheFile_data();
    void saveFailingPartWayKeepsTheFile();
    void editsSurviveSave();
    void deletedPageTakesItsParts_data();
    void deletedPageTakesItsParts();
    void deletedPageTakesItsGotos_data();
    void deletedPageTakesItsGotos();
    void vdxInterface();
    void vdxSignatures();
    void sealDocumentWithoutItsSeals();
    void glyphsWithoutCharacters_data();
    void glyphsWithoutCharacters();
    void concurrentRendering();
    void concurrentFirstRenders();
    void threadsShareFontLookups();
    void bareCffProgram();
    void fontsOutliveTheThreadThatMetThemFirst();
    void advancesFollowTheFont_data();
    void advancesFollowTheFont();
    void standardFontsDrawInMetricFaces_data();
    void standardFontsDrawInMetricFaces();
    void hanTextDrawsInSimplifiedChineseFaces_data();
    void hanTextDrawsInSimplifiedChineseFaces();
    void pdfHanFontsWithoutProgramDrawInTheirCollectionsForms_data();
    void pdfHanFontsWithoutProgramDrawInTheirCollectionsForms();
    void outlinesFollowTheFont_data();
    void outlinesFollowTheFont();
    void pdfAndImages();
};

// hasText set to false only means that text is not demanded of the file; samples() does not check
// that it is absent. The pages column is compared exactly and also bounds the loop over the pages.
void TestFixDoc::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("hasText");
    QTest::newRow("ofda") << "archive__test-ofda.ofd" << 1 << true;
    QTest::newRow("ano") << "converter__ano.ofd" << 3 << true;
    QTest::newRow("seals") << "converter__h.ofd" << 5 << false;
    QTest::newRow("signout") << "converter__signout.ofd" << 1 << true;
    QTest::newRow("integrity") << "crypto__hello-integrity.ofd" << 2 << true;
    QTest::newRow("watermark") << "layout__AddWatermarkAnnot.ofd" << 6 << true;
    QTest::newRow("bookmarks") << "layout__Page5.ofd" << 5 << false;
    QTest::newRow("attachment") << "reader__AddAttachment.ofd" << 1 << true;
    QTest::newRow("chineseDir") << "reader__chineseDir.ofd" << 1 << true;
}

void TestFixDoc::samples()
{
    QFETCH(QString, file);
    QFETCH(int, pages);
    QFETCH(bool, hasText);
    FV_REQUIRE_SAMPLES();
    QString err;
    auto doc = Document::open(sample(file), &err);
    QVERIFY2(doc, qPrintable(err));
    QCOMPARE(doc->format(), Format::Ofd);
    QCOMPARE(doc->pageCount(), pages);
    for (int p = 1; p <= pages; ++p) {
        const QSizeF size = doc->pageSize(p);
        // All sample pages are A4: 210 mm * 96 / 25.4 = 793.7 px and 297 mm gives 1122.5 px. The
        // tolerance of one pixel leaves room for rounding in the file's own page area.
        QVERIFY(qAbs(size.width() - 793.7) < 1 && qAbs(size.height() - 1122.5) < 1);
        QString why;
        QImage img = doc->render(p, 0.5, 0, QRectF(), RenderRequest(), &why);
        QVERIFY2(!img.isNull(), qPrintable(why));
        QCOMPARE(img.format(), QImage::Format_RGB32);
        // Half of 793.7 is 396.85 and half of 1122.5 is 561.3, rounded to whole pixels: 397 by
        // 561. A change from rounding to cutting off would show here as 396.
        QCOMPARE(img.size(), QSize(397, 561));
        QVERIFY2(inkPixels(img) > 20, qPrintable(QStringLiteral("page %1 is blank").arg(p)));
        const QList<TextChar> chars = doc->pageText(p);
        if (hasText)
            QVERIFY(!chars.isEmpty());
        // A character only has to touch the page enlarged by 5 px on each side, because glyph
        // boxes may overhang its edge. A run placed with a wrong unit or transformation lands far
        // outside and fails.
        for (const TextChar& c : chars)
            QVERIFY(QRectF(0, 0, size.width(), size.height()).adjusted(-5, -5, 5, 5).intersects(c.rect));
    }
}

// Reads one kind of navigation data after another, each from a sample that has it: bookmarks,
// seals, attachments, custom tags, link annotations and document information. The counts are those
// of the sample files, so replacing a sample means counting again.
void TestFixDoc::navigation()
{
    FV_REQUIRE_SAMPLES();
    auto page5 = Document::open(sample("layout__Page5.ofd"));
    QVERIFY(page5);
    const QList<Bookmark> marks = page5->bookmarks();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks[0].name, QStringLiteral("新建书签"));
    QCOMPARE(marks[0].page, 1);

    auto seals = Document::open(sample("converter__h.ofd"));
    QVERIFY(seals);
    const QList<Signature> signs = seals->signatures();
    QCOMPARE(signs.size(), 2);
    QCOMPARE(signs[0].stamps.size(), 5);   // the riding seal crosses every page
    QCOMPARE(signs[0].company, QStringLiteral("ofdrw"));
    QVERIFY(!seals->sealImage(0).isNull());
    QVERIFY(!seals->sealData(0).isEmpty());
    // pageForId takes the ID that the XML gives the page, here 21, and returns its 1-based number.
    // IDs and page numbers are unrelated, so one may not stand in for the other.
    QCOMPARE(seals->pageForId(21), 2);

    auto att = Document::open(sample("reader__AddAttachment.ofd"));
    QCOMPARE(att->attachments().size(), 1);
    // FF D8 are the first two bytes of a JPEG file. Finding them shows that the attachment's own
    // bytes came back, already decompressed, and not the list entry or the zip data.
    QVERIFY(att->attachmentData(0).startsWith("\xFF\xD8"));

    auto tags = Document::open(sample("converter__signout.ofd"));
    QCOMPARE(tags->customTags().size(), 1);
    QVERIFY(tags->customTagData(0).contains("LogicalStructure"));
    QCOMPARE(tags->annotations(1).size(), 4);

    auto ano = Document::open(sample("converter__ano.ofd"));
    // Counts the Link annotations over all pages: the comparison below yields a bool, which adds 0
    // or 1 to the total.
    int links = 0;
    for (int p = 1; p <= ano->pageCount(); ++p)
        for (const Annotation& a : ano->annotations(p))
            links += a.type == QLatin1String("Link");
    QCOMPARE(links, 53);
    QCOMPARE(ano->docInfo().author, QStringLiteral("whzeng"));
}

// File and page together name the stored picture, so a row added here also needs a new reference
// file, which the environment variable in referenceImages() can write.
void TestFixDoc::referenceImages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::newRow("signout") << "converter__signout.ofd" << 1;
    QTest::newRow("ano-2") << "converter__ano.ofd" << 2;
    QTest::newRow("seals-1") << "converter__h.ofd" << 1;
    QTest::newRow("watermark-1") << "layout__AddWatermarkAnnot.ofd" << 1;
}

void TestFixDoc::referenceImages()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    FV_REQUIRE_SAMPLES();
    auto doc = Document::open(sample(file));
    QVERIFY(doc);
    const QImage img = doc->render(page, 0.5);
    // baseName() ends at the first dot, so converter__signout.ofd with page 1 is compared with
    // converter__signout-1.png in the source tree.
    const QString ref = QStringLiteral(FV_SOURCE_DIR "/tests/fixdoc/data/%1-%2.png").arg(QFileInfo(file).baseName()).arg(page);
    // With this variable set the render replaces the stored reference before it is loaded, so such
    // a run compares the picture with itself. Look at the written images before keeping them, and
    // run again without the variable for a real comparison.
    if (qEnvironmentVariableIsSet("FIXDOC_WRITE_REFERENCES"))
        img.save(ref);
    const QImage expected = QImage(ref).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!expected.isNull(), qPrintable(ref));
    QCOMPARE(img.size(), expected.size());
    // Two measures work together. The mean difference finds a slight change spread over the page,
    // while the count of bad pixels finds a small area that changed a lot and would vanish in the
    // mean.
    qint64 sum = 0;
    int bad = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb a = img.pixel(x, y), b = expected.pixel(x, y);
            // The differences of the three channels are added, so a pixel scores between 0 and
            // 765. One that is off by 32 in every channel scores 96 and is not yet bad; 97 is.
            const int d = qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
            sum += d;
            bad += d > 96;
        }
    // For a page of 397 by 561 there are 222717 pixels, so up to 2227 may be bad and the sum has
    // to stay below 668151. The slack is for antialiasing and font rasterizing, which differ a
    // little between machines.
    const double pixels = double(img.width()) * img.height();
    QVERIFY2(sum / pixels < 3.0 && bad / pixels < 0.01, qPrintable(QStringLiteral("mean %1 bad %2").arg(sum / pixels).arg(bad)));
}

// One row for each drawing feature. inside and outside are points on a 100 by 100 mm page, in
// millimetres. expected is the colour at the first point; the second has to stay white. Where
// possible the outside point lies where a wrong implementation would paint, so that a row fails
// both when too little and when too much is drawn.
void TestFixDoc::objects_data()
{
    QTest::addColumn<QString>("objects");
    QTest::addColumn<QString>("resources");
    QTest::addColumn<QPointF>("inside");
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<QPointF>("outside");
    const QString sq = QString::fromLatin1(kSquare);
    QTest::newRow("path fill") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"255 0 0\"/>" + sq + "</ofd:PathObject>"
                               << "" << QPointF(25, 25) << QColor(255, 0, 0) << QPointF(45, 45);
    // The line runs at y = 15 in the object, 25 mm on the page, and is 4 mm wide, so it covers 23
    // to 27 mm. The outside point at y = 35 is within the boundary but off the line. Neither Fill
    // nor Stroke nor a colour is given, so the row also checks their defaults.
    QTest::newRow("path stroke, default colour") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" LineWidth=\"4\"><ofd:AbbreviatedData>M 0 15 L 30 15</ofd:AbbreviatedData></ofd:PathObject>"
                                                 << "" << QPointF(25, 25) << QColor(0, 0, 0) << QPointF(25, 35);
    // Two half circles of radius 15 make a full circle around 25,25 on the page. The point 11,11
    // is in the corner of the boundary, 14 mm away in both directions and so 19.8 mm from the
    // centre: white unless the arcs were drawn as straight edges or a box.
    QTest::newRow("arc and curves") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"0 0 255\"/><ofd:AbbreviatedData>M 0 15 A 15 15 0 1 1 30 15 A 15 15 0 1 1 0 15 C</ofd:AbbreviatedData></ofd:PathObject>"
                                    << "" << QPointF(25, 25) << QColor(0, 0, 255) << QPointF(11, 11);
    // The inner square covers 20 to 30 mm on the page and runs in the same direction as the outer
    // one. The non-zero rule would therefore fill it, and only the even-odd rule leaves 25,25
    // white while 12,12 in the ring is red.
    QTest::newRow("even-odd rule") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\" Rule=\"Even-Odd\"><ofd:FillColor Value=\"255 0 0\"/><ofd:AbbreviatedData>M 0 0 L 30 0 L 30 30 L 0 30 C M 10 10 L 20 10 L 20 20 L 10 20 C</ofd:AbbreviatedData></ofd:PathObject>"
                                   << "" << QPointF(12, 12) << QColor(255, 0, 0) << QPointF(25, 25);
    QTest::newRow("gray") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor ColorSpace=\"5\" Value=\"128\"/>" + sq + "</ofd:PathObject>"
                          << "<ofd:ColorSpaces><ofd:ColorSpace ID=\"5\" Type=\"GRAY\"/></ofd:ColorSpaces>" << QPointF(25, 25) << QColor(128, 128, 128) << QPointF(45, 45);
    // No cyan, full magenta and yellow and no black is red. The component order and the 0 to 255
    // range both have to be right for this colour to come out.
    QTest::newRow("cmyk") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor ColorSpace=\"5\" Value=\"0 255 255 0\"/>" + sq + "</ofd:PathObject>"
                          << "<ofd:ColorSpaces><ofd:ColorSpace ID=\"5\" Type=\"CMYK\"/></ofd:ColorSpaces>" << QPointF(25, 25) << QColor(255, 0, 0) << QPointF(45, 45);
    // Red at 128 of 255 over white: the green and blue channels keep 255 * (1 - 128 / 255) = 127,
    // and red stays 255.
    QTest::newRow("alpha") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\" Alpha=\"128\"><ofd:FillColor Value=\"255 0 0\"/>" + sq + "</ofd:PathObject>"
                           << "" << QPointF(25, 25) << QColor(255, 127, 127) << QPointF(45, 45);
    // The path is a unit square that the CTM enlarges to 30 mm. At 35,35 there is red only if the
    // CTM is applied; without it the square would end at 11 mm.
    QTest::newRow("ctm") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" CTM=\"30 0 0 30 0 0\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"255 0 0\"/><ofd:AbbreviatedData>M 0 0 L 1 0 L 1 1 L 0 1 C</ofd:AbbreviatedData></ofd:PathObject>"
                         << "" << QPointF(35, 35) << QColor(255, 0, 0) << QPointF(45, 45);
    // The clip is given in the object's coordinates, so it leaves 10 to 20 mm on the page. 30,30
    // lies in the filled square but outside the clip and has to be white.
    QTest::newRow("clip") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\"><ofd:Clips><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 10 10\"><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips><ofd:FillColor Value=\"255 0 0\"/>" + sq + "</ofd:PathObject>"
                          << "" << QPointF(15, 15) << QColor(255, 0, 0) << QPointF(30, 30);
    // Picture 60 is the blue one that objects() adds to the package for every row. An image fills
    // the unit square, which the CTM here stretches to 30 by 30 mm.
    QTest::newRow("image") << "<ofd:ImageObject ID=\"1\" Boundary=\"10 10 30 30\" CTM=\"30 0 0 30 0 0\" ResourceID=\"60\"/>"
                           << "" << QPointF(25, 25) << QColor(0, 0, 255) << QPointF(45, 45);
    QTest::newRow("composite") << "<ofd:CompositeObject ID=\"1\" Boundary=\"10 10 30 30\" ResourceID=\"70\"/>"
                               << "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"70\" Width=\"30\" Height=\"30\"><ofd:Content><ofd:PathObject ID=\"71\" Boundary=\"0 0 30 30\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"0 255 0\"/>" + sq + "</ofd:PathObject></ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>"
                               << QPointF(25, 25) << QColor(0, 255, 0) << QPointF(45, 45);
    QTest::newRow("page block") << "<ofd:PageBlock ID=\"2\"><ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"255 0 0\"/>" + sq + "</ofd:PathObject></ofd:PageBlock>"
                                << "" << QPointF(25, 25) << QColor(255, 0, 0) << QPointF(45, 45);
    // The object names parameter 81, which sets only a line width and refers to 80 by Relative.
    // The green fill can come from nowhere else than the parameter one step up that chain.
    QTest::newRow("draw param inherited") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\" DrawParam=\"81\">" + sq + "</ofd:PathObject>"
                                          << "<ofd:DrawParams><ofd:DrawParam ID=\"80\"><ofd:FillColor Value=\"0 255 0\"/></ofd:DrawParam><ofd:DrawParam ID=\"81\" Relative=\"80\" LineWidth=\"1\"/></ofd:DrawParams>"
                                          << QPointF(25, 25) << QColor(0, 255, 0) << QPointF(45, 45);
    // Both ends of the shading are red, so the colour at the sample point does not depend on how
    // positions along the axis are interpolated. The row checks that a shading paints at all and
    // stays within the path.
    QTest::newRow("axial shading") << "<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor><ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"30 0\"><ofd:Segment Position=\"0\"><ofd:Color Value=\"255 0 0\"/></ofd:Segment><ofd:Segment Position=\"1\"><ofd:Color Value=\"255 0 0\"/></ofd:Segment></ofd:AxialShd></ofd:FillColor>" + sq + "</ofd:PathObject>"
                                   << "" << QPointF(25, 25) << QColor(255, 0, 0) << QPointF(45, 45);
    QTest::newRow("unprefixed elements") << "<PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\" Stroke=\"false\"><FillColor Value=\"255 0 0\"/><AbbreviatedData>M 0 0 L 30 0 L 30 30 L 0 30 C</AbbreviatedData></PathObject>"
                                         << "" << QPointF(25, 25) << QColor(255, 0, 0) << QPointF(45, 45);
}

// Builds a page from the row's XML, draws it at 96 pixels to the inch and looks at two pixels.
void TestFixDoc::objects()
{
    QFETCH(QString, objects);
    QFETCH(QString, resources);
    QFETCH(QPointF, inside);
    QFETCH(QColor, expected);
    QFETCH(QPointF, outside);
    OfdBuilder b;
    b.addImage(60, png(Qt::blue));
    b.addResourceXml(resources);
    b.addPage(objects, QSizeF(100, 100));
    QString err;
    auto doc = Document::openData(b.build(), "t.ofd", &err);
    QVERIFY2(doc, qPrintable(err));
    const double scale = 1.0;
    QImage img = doc->render(1, scale);
    QVERIFY(!img.isNull());
    // Turns millimetres on the page into a pixel, cutting off the fraction: 25 mm * 96 / 25.4 =
    // 94.49 gives pixel 94. The factor leaves out the render scale, so it is right only as long as
    // scale is 1.0.
    auto at = [&](QPointF mm) { return QColor(img.pixel(int(mm.x() * 96 / 25.4), int(mm.y() * 96 / 25.4))); };
    const QColor got = at(inside);
    // A channel may be off by up to 11, for blending and colour conversion that round differently.
    // The outside point gets no such slack: nothing at all may be drawn there.
    QVERIFY2(qAbs(got.red() - expected.red()) < 12 && qAbs(got.green() - expected.green()) < 12
                 && qAbs(got.blue() - expected.blue()) < 12,
             qPrintable(got.name()));
    QCOMPARE(at(outside), QColor(Qt::white));
}

// Checks text from four objects on one page: a Chinese run in a font without a program, a Latin
// run in an embedded font, a run whose glyphs are replaced by index, and a run that names a font
// the document does not define.
void TestFixDoc::textAndSearch()
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    // Empty where DejaVu is not installed. The text checks still run then, and the ones that look
    // at its drawn glyphs are left out at the end.
    const QByteArray dejavu = readFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    b.addFont(4, QStringLiteral("DejaVu Sans"), dejavu);
    b.addFont(5, QStringLiteral("Missing"));
    b.setEntry(QStringLiteral("Doc_0/Res/font_5.ttf"), QByteArray());
    // "g 3 5" in DeltaX stands for three advances of 5 mm. Object 12 draws glyphs 43 and 44 but
    // its text remains "AB": what is drawn and what is copied come from different places. Object
    // 13 names font 99, which nothing defines.
    b.addPage(QStringLiteral(
        "<ofd:TextObject ID=\"10\" Boundary=\"10 20 100 10\" Font=\"3\" Size=\"5\"><ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 3 5\">中文测试</ofd:TextCode></ofd:TextObject>"
        "<ofd:TextObject ID=\"11\" Boundary=\"10 40 100 10\" Font=\"4\" Size=\"5\"><ofd:FillColor Value=\"255 0 0\"/><ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"3 3 3 3\">Hello</ofd:TextCode></ofd:TextObject>"
        "<ofd:TextObject ID=\"12\" Boundary=\"10 60 100 10\" Font=\"4\" Size=\"5\"><ofd:CGTransform CodePosition=\"0\" CodeCount=\"2\" GlyphCount=\"2\"><ofd:Glyphs>43 44</ofd:Glyphs></ofd:CGTransform><ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"4\">AB</ofd:TextCode></ofd:TextObject>"
        "<ofd:TextObject ID=\"13\" Boundary=\"10 80 100 10\" Font=\"99\" Size=\"5\"><ofd:TextCode X=\"0\" Y=\"5\">no font</ofd:TextCode></ofd:TextObject>"),
        QSizeF(120, 100));
    auto doc = Document::openData(b.build(), "t.ofd");
    QVERIFY(doc);
    // Each object stands on a line of its own, 20 mm below the one before, so the page text has
    // four lines separated by line feeds.
    QCOMPARE(doc->pageString(1), QStringLiteral("中文测试\nHello\nAB\nno font"));
    const QList<TextChar> chars = doc->pageText(1);
    // Positions come from X and DeltaX: 5 mm apart for the first run.
    const double mm = 96 / 25.4;
    // The second character stands 5 mm, or 18.9 px, after the first, as DeltaX says and whatever
    // the font's own advance is. The first one starts at the boundary's 10 mm plus X = 0.
    QVERIFY(qAbs(chars[1].rect.left() - chars[0].rect.left() - 5 * mm) < 0.5);
    QVERIFY(qAbs(chars[0].rect.left() - 10 * mm) < 0.5);
    // The line feeds of pageString are not among the characters of pageText: the four Chinese
    // characters have the indices 0 to 3 and "H" follows as number 4.
    QCOMPARE(chars[4].text, QStringLiteral("H"));
    QVERIFY(qAbs(chars[5].rect.left() - chars[4].rect.left() - 3 * mm) < 0.5);
    // Without a third argument the search ignores case, so "hello" finds "Hello". A hit is a list
    // of rectangles, one here because the match stays on one line, and it has to cover the middle
    // of the third letter, index 6.
    const auto hits = doc->search(1, QStringLiteral("hello"));
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits[0].size(), 1);
    QVERIFY(hits[0][0].contains(chars[6].rect.center()));
    QCOMPARE(doc->search(1, QStringLiteral("hello"), Qt::CaseSensitive).size(), 0);
    QImage img = doc->render(1, 1.0);
    QVERIFY(inkPixels(img.copy(QRect(int(10 * mm), int(20 * mm), int(40 * mm), int(10 * mm)))) > 30);
    // The run with the undefined font still has to leave ink: a missing font is replaced, not
    // skipped.
    QVERIFY(inkPixels(img.copy(QRect(int(10 * mm), int(80 * mm), int(40 * mm), int(10 * mm)))) > 30);
    if (!dejavu.isEmpty()) {
        const QImage hello = img.copy(QRect(int(10 * mm), int(40 * mm), int(20 * mm), int(8 * mm)));
        // Looks for one pixel that is strongly red, which tells the fill colour from black text.
        // Antialiased edges are pinkish, so the limits of 200 and 60 call for the solid core of a
        // stem.
        bool red = false;
        for (int y = 0; y < hello.height() && !red; ++y)
            for (int x = 0; x < hello.width() && !red; ++x)
                red = qRed(hello.pixel(x, y)) > 200 && qGreen(hello.pixel(x, y)) < 60;
        QVERIFY(red);
        QVERIFY(inkPixels(img.copy(QRect(int(10 * mm), int(60 * mm), int(20 * mm), int(8 * mm)))) > 20);
    }
}

// code is what the file holds, text what reading it gives. In the first row U+F0B7 and U+F020
// become a bullet and a space, while the needle leaves the space out, so that row also shows that
// a search passes over white space in the page's text.
void TestFixDoc::symbolFontText_data()
{
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");   // the page's text, as copied and compared
    QTest::addColumn<QString>("needle"); // what a search for it types
    // Word writes list bullets as the symbol font's own codes moved to U+F0xx.
    QTest::newRow("Symbol bullet") << QStringLiteral("Symbol") << QString() << QStringLiteral("\uF0B7\uF020")
                                   << QStringLiteral("• 第一条") << QStringLiteral("•第一");
    // The font's name alone says nothing here; its family, in lower case, marks it as the symbol
    // font.
    QTest::newRow("Symbol named by family")
        << QStringLiteral("SymbolFace") << QStringLiteral("symbol") << QStringLiteral("\uF0B7")
        << QStringLiteral("•第一条") << QStringLiteral("•");
    QTest::newRow("Symbol Greek and signs")
        << QStringLiteral("Symbol") << QString() << QStringLiteral("\uF061\uF062\uF0B3\uF0A7")
        << QStringLiteral("αβ≥♣第一条") << QStringLiteral("αβ≥♣");
    // Seven codes in one run, each with a picture of its own. A search for the second shows that
    // hits are found by the converted characters, not by the codes in the file.
    QTest::newRow("Wingdings bullets") << QStringLiteral("Wingdings") << QString()
                                       << QStringLiteral("\uF0A7\uF0D8\uF0FC\uF06C\uF071\uF076\uF06E")
                                       << QStringLiteral("▪➢✓●❑❖■第一条") << QStringLiteral("➢");
    // Codes without a standard character of their own stay as written.
    QTest::newRow("Symbol unmapped piece") << QStringLiteral("Symbol") << QString() << QStringLiteral("\uF0F4")
                                           << QStringLiteral("\uF0F4第一条") << QStringLiteral("\uF0F4");
    // U+F04A stays as it is even though the font is Wingdings: a code is replaced only where a
    // standard character for it is known.
    QTest::newRow("Wingdings unmapped") << QStringLiteral("Wingdings") << QString() << QStringLiteral("\uF04A")
                                        << QStringLiteral("\uF04A第一条") << QStringLiteral("\uF04A");
    // Another symbol font's codes mean other pictures: not read as Wingdings'.
    QTest::newRow("Wingdings 2") << QStringLiteral("Wingdings 2") << QString() << QStringLiteral("\uF0A7")
                                 << QStringLiteral("\uF0A7第一条") << QStringLiteral("\uF0A7");
    // The same code as in the bullet row but in an ordinary text font, where it is a private
    // character and has to be left alone.
    QTest::newRow("text font") << QStringLiteral("宋体") << QString() << QStringLiteral("\uF0B7")
                               << QStringLiteral("\uF0B7第一条") << QStringLiteral("\uF0B7");
}

// Opens a page with the row's codes and checks four readers of it: the page text, the search, the
// page objects and the drawing. The first two give standard characters, while the objects keep the
// codes.
void TestFixDoc::symbolFontText()
{
    QFETCH(QString, fontName);
    QFETCH(QString, family);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, needle);
    // Makes a page with the given characters in the symbol font at 10 to 20 mm, followed by
    // Chinese text in another font from 20 mm on. One advance of 1 mm is needed between
    // neighbours: seven characters get "g 6 1", and a single one still gets "g 1 1", since a
    // repeat count of 0 would say nothing.
    auto page = [&](const QString& symbols) {
        OfdBuilder b;
        b.addFont(3, QStringLiteral("宋体"));
        b.addFont(5, fontName, QByteArray(), family);
        b.addPage(
            QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 20 10 10\" Font=\"5\" Size=\"5\"><ofd:TextCode "
                           "X=\"0\" Y=\"5\" DeltaX=\"g %1 1\">%2</ofd:TextCode></ofd:TextObject>"
                           "<ofd:TextObject ID=\"11\" Boundary=\"20 20 40 10\" Font=\"3\" Size=\"5\"><ofd:TextCode "
                           "X=\"0\" Y=\"5\" DeltaX=\"g 2 5\">第一条</ofd:TextCode></ofd:TextObject>")
                .arg(qMax(1, symbols.size() - 1))
                .arg(symbols),
            QSizeF(100, 50));
        return Document::openData(b.build(), "t.ofd");
    };
    auto doc = page(code);
    QVERIFY(doc);
    // What copying the page (the view's selection reads pageText) and the compare engine get.
    QCOMPARE(doc->pageString(1), text);
    QString chars;
    for (const TextChar& c : doc->pageText(1))
        chars += c.text;
    QCOMPARE(chars, text);
    const auto hits = doc->search(1, needle, Qt::CaseSensitive);
    QCOMPARE(hits.size(), 1);
    // The Chinese text begins at 20 mm, so a hit that starts to the left of it starts in the
    // symbol run.
    QVERIFY(hits[0][0].left() < 20 * 96 / 25.4); // on the symbol font's characters
    // The file keeps what it says: the page's objects, which edits write back, hold the codes as written.
    const QList<PageObject> objects = doc->pageObjects(1);
    // Two objects, the symbol run first, as in the XML. If its text came back converted, an edit
    // that writes objects back would change the file.
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects[0].text(), code);
    // Without the font the stand-in draws what the font would show, not a missing-glyph box.
    if (QFontDatabase().families().contains(fontName, Qt::CaseInsensitive)) {
        // With the real font installed both kinds of character need not look alike, so the
        // comparison of drawings below would prove nothing.
        qInfo("%s is installed: its own glyphs are drawn", qPrintable(fontName));
        return;
    }
    // Each code becomes exactly one character, so the first code.size() characters of the expected
    // text are the symbols. A page that holds them directly has to draw pixel for pixel like the
    // page that holds the codes.
    auto shown = page(text.left(code.size()));
    QVERIFY(shown);
    QCOMPARE(doc->render(1, 2.0), shown->render(1, 2.0));
}

// Reads the document's actions, fonts and media from a handmade package, then counts embedded
// fonts in a sample.
void TestFixDoc::actionsFontsMedia()
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addFont(4, QStringLiteral("DejaVu Sans"), QByteArray("font program"));
    b.addResourceXml(QStringLiteral("<ofd:MultiMedias><ofd:MultiMedia ID=\"7\" Type=\"Video\" Format=\"mp4\"><ofd:MediaFile>clip.mp4</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>"));
    b.addPage(QString());
    // addPage returns the ID of the new page. The Goto below names this ID, and the engine has to
    // turn it into page number 2.
    const int second = b.addPage(QString());
    b.addDocumentXml(QStringLiteral(
        "<ofd:Actions><ofd:Action Event=\"DO\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"%1\" Left=\"10\" Top=\"20\" Zoom=\"1.5\"/></ofd:Goto></ofd:Action>"
        "<ofd:Action Event=\"CLICK\"><ofd:URI URI=\"https://example.com/\"/></ofd:Action></ofd:Actions>").arg(second));
    auto doc = Document::openData(b.build(), "t.ofd");
    QVERIFY(doc);
    const QList<DocAction> acts = doc->documentActions();
    QCOMPARE(acts.size(), 2);
    QCOMPARE(acts[0].event, QStringLiteral("DO"));
    QCOMPARE(acts[0].type, QStringLiteral("Goto"));
    QCOMPARE(acts[0].page, 2);
    QCOMPARE(acts[0].destType, QStringLiteral("XYZ"));
    // Left is 10 mm in the file and comes back as 37.8 px. Zoom has no unit and is passed through
    // as 1.5.
    QVERIFY(qAbs(acts[0].pos.x() - 10 * 96 / 25.4) < 0.01);
    QCOMPARE(acts[0].zoom, 1.5);
    QCOMPARE(acts[1].type, QStringLiteral("URI"));
    QCOMPARE(acts[1].uri, QStringLiteral("https://example.com/"));
    const QList<FontResource> fonts = doc->fontResources();
    QCOMPARE(fonts.size(), 2);
    QCOMPARE(fonts[0].name, QStringLiteral("宋体"));
    // A font without a program has an empty file name, which is how callers tell it from an
    // embedded one. The other font's name leads through partData to the very bytes that were
    // added, although they are no real font: listing does not parse them.
    QVERIFY(fonts[0].file.isEmpty());
    QCOMPARE(doc->partData(fonts[1].file), QByteArray("font program"));
    const QList<MediaResource> media = doc->mediaResources();
    QCOMPARE(media.size(), 1);
    QCOMPARE(media[0].id, 7);
    QCOMPARE(media[0].type, QStringLiteral("Video"));
    // The name ends with what MediaFile says and may have a folder in front. The test puts no
    // clip.mp4 into the package, so media are listed from the XML without a look at the data.
    QVERIFY(media[0].file.endsWith(QLatin1String("clip.mp4")));

    FV_REQUIRE_SAMPLES();
    auto converted = Document::open(sample("converter__ano.ofd"));
    QVERIFY(converted);
    // Counts the fonts that name a program and whose program has bytes. A name that resolved to
    // the wrong folder would give empty data and lower the count.
    int embedded = 0;
    for (const FontResource& f : converted->fontResources())
        embedded += !f.file.isEmpty() && !converted->partData(f.file).isEmpty();
    QCOMPARE(embedded, 8);
}

// direction is the angle in which the text runs: 0 to the right, 90 down the page, 180 to the
// left. In the turned rows the CTM "0 1 -1 0 10 0" maps x,y to 10 - y,x: the start at 0,8 goes to
// 2,0 and an advance of 10 mm to the right becomes one of 10 mm downwards, so the direction is 90
// without any ReadDirection.
void TestFixDoc::textDirections_data()
{
    QTest::addColumn<QString>("objects");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("direction");
    // Two top-to-bottom columns: the right one is read first.
    QTest::newRow("vertical") << QStringLiteral(
        "<ofd:TextObject ID=\"10\" Boundary=\"20 10 10 80\" Font=\"3\" Size=\"8\" ReadDirection=\"90\"><ofd:TextCode X=\"0\" Y=\"8\" DeltaY=\"g 3 10\">第二列字</ofd:TextCode></ofd:TextObject>"
        "<ofd:TextObject ID=\"11\" Boundary=\"60 10 10 80\" Font=\"3\" Size=\"8\" ReadDirection=\"90\"><ofd:TextCode X=\"0\" Y=\"8\" DeltaY=\"g 3 10\">竖排文字</ofd:TextCode></ofd:TextObject>")
        << QStringLiteral("竖排文字\n第二列字") << QStringLiteral("排文") << 90;
    // Latin turned a quarter, running down the page.
    QTest::newRow("turned glyphs") << QStringLiteral(
        "<ofd:TextObject ID=\"10\" Boundary=\"40 10 10 80\" Font=\"4\" Size=\"8\" ReadDirection=\"90\" CharDirection=\"90\"><ofd:TextCode X=\"2\" Y=\"0\" DeltaY=\"g 4 6\">WORDS</ofd:TextCode></ofd:TextObject>")
        << QStringLiteral("WORDS") << QStringLiteral("ord") << 90;
    // The first character stands at 10 + 60 = 70 mm and the negative advances put the others at
    // 60, 50 and 40. The text still reads in the order of the file, not in the order of x.
    QTest::newRow("right to left") << QStringLiteral(
        "<ofd:TextObject ID=\"10\" Boundary=\"10 10 80 10\" Font=\"3\" Size=\"8\" ReadDirection=\"180\"><ofd:TextCode X=\"60\" Y=\"8\" DeltaX=\"g 3 -10\">从右向左</ofd:TextCode></ofd:TextObject>")
        << QStringLiteral("从右向左") << QStringLiteral("右向") << 180;
    // The object's own transformation turns horizontal text into a column.
    QTest::newRow("turned object") << QStringLiteral(
        "<ofd:TextObject ID=\"10\" Boundary=\"40 10 10 80\" CTM=\"0 1 -1 0 10 0\" Font=\"3\" Size=\"8\"><ofd:TextCode X=\"0\" Y=\"8\" DeltaX=\"g 3 10\">旋转文字</ofd:TextCode></ofd:TextObject>")
        << QStringLiteral("旋转文字") << QStringLiteral("转文") << 90;
    // White space in what the user typed is ignored, the ideographic space (U+3000) too.
    QTest::newRow("ideographic space in the needle") << QStringLiteral(
        "<ofd:TextObject ID=\"10\" Boundary=\"40 10 10 80\" CTM=\"0 1 -1 0 10 0\" Font=\"3\" Size=\"8\"><ofd:TextCode X=\"0\" Y=\"8\" DeltaX=\"g 3 10\">旋转文字</ofd:TextCode></ofd:TextObject>")
        << QStringLiteral("旋转文字") << QStringLiteral("转\u3000文") << 90;
}

// Checks order, direction and search for one page, then whether the hit's rectangle fits the
// glyphs as they are drawn.
void TestFixDoc::textDirections()
{
    QFETCH(QString, objects);
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(int, direction);
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addFont(4, QStringLiteral("DejaVu Sans"), readFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    b.addPage(objects, QSizeF(100, 100));
    auto doc = Document::openData(b.build(), "t.ofd");
    QVERIFY(doc);
    QCOMPARE(doc->pageString(1), text);
    QCOMPARE(doc->pageText(1).first().direction, direction);
    const auto hits = doc->search(1, needle);
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits[0].size(), 1);
    const QRectF r = hits[0][0];
    // The hit covers the ink of its glyphs: none of it lies beside the rectangle.
    const QImage img = doc->render(1, 1.0);
    const bool alongY = direction == 90 || direction == 270;
    // Takes 3 px off both ends of the hit along the reading direction, so that the neighbours' ink
    // stays out. The band made from it next reaches 30 px to either side across that direction:
    // glyphs that lie beside the rectangle are in the band but not in the hit.
    const QRectF inner = alongY ? r.adjusted(0, 3, 0, -3) : r.adjusted(3, 0, -3, 0);
    const QRect band = (alongY ? inner.adjusted(-30, 0, 30, 0) : inner.adjusted(0, -30, 0, 30)).toAlignedRect();
    const int inside = inkPixels(img.copy(r.adjusted(-1, -1, 1, 1).toAlignedRect().intersected(band)));
    // Without this a blank page would pass, since 0 equals 0 in the comparison that follows.
    QVERIFY(inside > 20);
    QCOMPARE(inkPixels(img.copy(band)), inside);
    // Along the reading direction the hit spans two characters, not one or the whole run.
    const double mm = 96 / 25.4;
    const double extent = alongY ? r.height() : r.width();
    // For the Chinese rows two characters of 8 mm at a distance of 10 mm span about 18 mm; one
    // would be 8 and the whole run of four 38. The message gives the extent in millimetres.
    QVERIFY2(extent > 8 * mm && extent < 22 * mm, qPrintable(QString::number(extent / mm)));
}

// The page is 100 by 50 mm with a red rectangle in its top left quarter, which is enough to tell
// apart a wrong region, a wrong rotation and a wrong scale.
void TestFixDoc::renderRegionAndRotation()
{
    OfdBuilder b;
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"1\" Boundary=\"0 0 50 25\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"255 0 0\"/><ofd:AbbreviatedData>M 0 0 L 50 0 L 50 25 L 0 25 C</ofd:AbbreviatedData></ofd:PathObject>"),
              QSizeF(100, 50));
    auto doc = Document::openData(b.build(), "t.ofd");
    const QSizeF ps = doc->pageSize(1);
    QImage full = doc->render(1, 2.0);
    // The size is the page's in pixels times the scale, rounded: 100 mm at scale 2 is 755.9, so
    // 756 px wide.
    QCOMPARE(full.size(), QSize(qRound(ps.width() * 2), qRound(ps.height() * 2)));
    // The top-left quarter is red; the region to its right is white.
    QImage region = doc->render(1, 1.0, 0, QRectF(ps.width() / 2, 0, ps.width() / 2, ps.height() / 2));
    // A region is given in page units before scaling, and the image has the region's size, not the
    // page's. That no ink is found shows that the drawing is shifted by the region's origin;
    // otherwise the red corner would appear.
    QCOMPARE(region.size(), QSize(qRound(ps.width() / 2), qRound(ps.height() / 2)));
    QCOMPARE(inkPixels(region), 0);
    // At 90 degrees width and height change places and the page turns clockwise: its top left
    // corner, the red one, goes to the top right.
    QImage rotated = doc->render(1, 1.0, 90);
    QCOMPARE(rotated.size(), QSize(qRound(ps.height()), qRound(ps.width())));
    QCOMPARE(QColor(rotated.pixel(rotated.width() - 5, 5)), QColor(Qt::red));
    QCOMPARE(QColor(rotated.pixel(5, 5)), QColor(Qt::white));
    QString why;
    // A scale that would need an impossibly large image is refused with a reason instead of being
    // attempted. A scale that is not a number and a page number past the end give a null image
    // too.
    QVERIFY(doc->render(1, 1e9, 0, QRectF(), RenderRequest(), &why).isNull());
    QVERIFY(!why.isEmpty());
    QVERIFY(doc->render(1, std::nan("")).isNull());
    QVERIFY(doc->render(2, 1.0).isNull());
}

// data is a whole package, opens whether a document comes of it, renders whether its first page
// can be drawn. Damage to the package, OFD.xml or Document.xml prevents opening; damage to a page
// is found only when that page is drawn; odd values inside a readable page do not stop it from
// drawing.
void TestFixDoc::badInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("renders");
    // A valid object that goes into nearly all pages, so that a failure comes from the damage
    // described by the row and not from an empty page.
    const QString rect = QStringLiteral("<ofd:PathObject ID=\"1\" Boundary=\"10 10 30 30\" Fill=\"true\"><ofd:FillColor Value=\"255 0 0\"/>%1</ofd:PathObject>").arg(QLatin1String(kSquare));
    OfdBuilder good;
    good.addPage(rect);
    const QByteArray ok = good.build();
    QTest::newRow("empty") << QByteArray() << false << false;
    QTest::newRow("not a zip") << QByteArray("this is not an OFD file at all") << false << false;
    // Half the bytes are missing, and with them the directory at the end, without which no part
    // can be found.
    QTest::newRow("truncated zip") << ok.left(ok.size() / 2) << false << false;
    QTest::newRow("zip header only") << QByteArray("PK\x03\x04") + QByteArray(40, 'x') << false << false;
    OfdBuilder noOfd;
    noOfd.addPage(rect);
    noOfd.removeEntry("OFD.xml");
    QTest::newRow("missing OFD.xml") << noOfd.build() << false << false;
    OfdBuilder noDoc;
    noDoc.addPage(rect);
    noDoc.removeEntry("Doc_0/Document.xml");
    QTest::newRow("missing Document.xml") << noDoc.build() << false << false;
    OfdBuilder brokenOfd;
    brokenOfd.addPage(rect);
    brokenOfd.setEntry("OFD.xml", "<ofd:OFD><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>");
    QTest::newRow("broken OFD.xml") << brokenOfd.build() << false << false;
    OfdBuilder brokenDoc;
    brokenDoc.addPage(rect);
    // The Page element is never closed, so the end tag of Pages does not match. The single quotes
    // are legal and not what is wrong here.
    brokenDoc.setEntry("Doc_0/Document.xml", "<Document><Pages><Page ID='1' BaseLoc='x'></Pages>");
    QTest::newRow("broken Document.xml") << brokenDoc.build() << false << false;
    OfdBuilder noPages;
    QTest::newRow("no pages") << noPages.build() << false << false;
    OfdBuilder nowhere;
    nowhere.addPage(rect);
    // Document.xml still lists the page, so the document opens and counts it. The missing part is
    // noticed when its content is needed.
    nowhere.removeEntry("Doc_0/Pages/Page_0/Content.xml");
    QTest::newRow("page points nowhere") << nowhere.build() << true << false;
    OfdBuilder brokenPage;
    brokenPage.addPage(rect);
    brokenPage.setEntry("Doc_0/Pages/Page_0/Content.xml", "<ofd:Page><ofd:Content><ofd:Layer>");
    QTest::newRow("broken page XML") << brokenPage.build() << true << false;
    OfdBuilder huge;
    // The page area is far beyond any image. The row expects a picture all the same, so the engine
    // has to hold the size within bounds before it allocates.
    huge.addPage(rect, QSizeF(1e30, 1e30));
    QTest::newRow("huge page") << huge.build() << true << true;
    OfdBuilder nan;
    // Not-a-number, infinite and enormous values in positions, matrix, line width and path, curve
    // commands with too few numbers, and a DeltaX that asks for almost a hundred million advances
    // for one character. The valid rectangle between them is to be drawn regardless.
    nan.addPage(QStringLiteral("<ofd:PathObject ID=\"1\" Boundary=\"NaN 10 inf 30\" CTM=\"nan 0 0 1e308 0 0\" LineWidth=\"1e300\"><ofd:AbbreviatedData>M 0 0 L 1e300 nan A 1 1 0 1 1 -inf 5 Q 1 2 C B</ofd:AbbreviatedData></ofd:PathObject>")
                + rect + QStringLiteral("<ofd:TextObject ID=\"2\" Boundary=\"0 0 10 10\" Font=\"1\" Size=\"NaN\"><ofd:TextCode X=\"nan\" DeltaX=\"g 99999999 1\">x</ofd:TextCode></ofd:TextObject>"));
    QTest::newRow("absurd numbers") << nan.build() << true << true;
    OfdBuilder noImage;
    // Picture 60 has no bytes and picture 61 is not defined at all; the font file is plain text.
    // None of this is a reason to give up the page.
    noImage.addImage(60, QByteArray());
    noImage.addFont(3, QStringLiteral("宋体"));
    noImage.setEntry("Doc_0/Res/font_3.ttf", "not a font");
    noImage.addPage(rect + QStringLiteral("<ofd:ImageObject ID=\"2\" Boundary=\"0 0 10 10\" CTM=\"10 0 0 10 0 0\" ResourceID=\"60\"/>"
                                          "<ofd:ImageObject ID=\"3\" Boundary=\"0 0 10 10\" CTM=\"10 0 0 10 0 0\" ResourceID=\"61\"/>"));
    QTest::newRow("missing image") << noImage.build() << true << true;
    OfdBuilder badFont;
    // The second byte is zero, so the length of 11 has to be given: 4 bytes and the 7 letters of
    // "garbage". Built from the pointer alone, the array would end after the first byte.
    badFont.addFont(3, QStringLiteral("Broken"), QByteArray("\x01\x00\x04\x02garbage", 11));
    badFont.addPage(rect + QStringLiteral("<ofd:TextObject ID=\"2\" Boundary=\"0 0 50 10\" Font=\"3\" Size=\"5\"><ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" GlyphCount=\"1\"><ofd:Glyphs>7</ofd:Glyphs></ofd:CGTransform><ofd:TextCode X=\"0\" Y=\"5\">字</ofd:TextCode></ofd:TextObject>"));
    QTest::newRow("broken font program") << badFont.build() << true << true;
    OfdBuilder farCff;
    // A bare CFF program whose name index claims an offset of 4 GB.
    farCff.addFont(3, QStringLiteral("Far"),
                   QByteArray::fromHex("01000404"
                                       "000104"
                                       "00000001"
                                       "ffffffff")
                       + QByteArray(8, 'x'));
    farCff.addPage(rect
                   + QStringLiteral("<ofd:TextObject ID=\"2\" Boundary=\"0 0 50 10\" Font=\"3\" "
                                    "Size=\"5\"><ofd:TextCode X=\"0\" Y=\"5\">AB</ofd:TextCode></ofd:TextObject>"));
    QTest::newRow("font program offsets far out") << farCff.build() << true << true;
    OfdBuilder farGlyphs;
    // CodePosition is the largest 32-bit signed integer, so position plus count, 2147483647 + 2,
    // no longer fits an int. A range check that adds before it compares would wrap to a negative
    // number and let the cluster through.
    farGlyphs.addPage(
        rect
        + QStringLiteral(
            "<ofd:TextObject ID=\"2\" Boundary=\"0 0 50 10\" Font=\"3\" Size=\"5\"><ofd:CGTransform "
            "CodePosition=\"2147483647\" CodeCount=\"2\"><ofd:Glyphs>1 2</ofd:Glyphs></ofd:CGTransform><ofd:TextCode "
            "X=\"0\" Y=\"5\">AB</ofd:TextCode></ofd:TextObject>"));
    QTest::newRow("glyph cluster far out") << farGlyphs.build() << true << true;
    // Ten groups of 100000 advances make a million for each of 200 codes, 200 million in all for
    // 200 characters. The work has to follow the text, not the numbers in DeltaX.
    OfdBuilder farDeltas;
    // Each code names a million advances for its one character.
    farDeltas.addPage(rect
                      + QStringLiteral("<ofd:TextObject ID=\"2\" Boundary=\"0 0 50 10\" Size=\"5\">%1</ofd:TextObject>")
                            .arg(QStringLiteral("<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"%1\">A</ofd:TextCode>")
                                     .arg(QStringLiteral("g 100000 1 ").repeated(10))
                                     .repeated(200)));
    QTest::newRow("advances far past the text") << farDeltas.build() << true << true;
    // 1200 blocks are opened inside one another and none is closed. The page has to fail with a
    // reason; following the blocks down by recursion must not run out of stack first.
    QString deep;
    for (int i = 0; i < 1200; ++i)
        deep += QStringLiteral("<ofd:PageBlock>");
    OfdBuilder nested;
    nested.addPage(rect + deep);
    QTest::newRow("deep nesting") << nested.build() << true << false;
    // Unit 70 contains itself, and the draw parameters 80 and 81 each name the other as their
    // base. The page refers to both loops, and has to be drawn to its end.
    OfdBuilder loop;
    loop.addResourceXml(QStringLiteral("<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"70\" Width=\"1\" Height=\"1\"><ofd:Content><ofd:CompositeObject ID=\"71\" Boundary=\"0 0 1 1\" ResourceID=\"70\"/></ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>"
                                       "<ofd:DrawParams><ofd:DrawParam ID=\"80\" Relative=\"81\"/><ofd:DrawParam ID=\"81\" Relative=\"80\"/></ofd:DrawParams>"));
    loop.addPage(rect + QStringLiteral("<ofd:CompositeObject ID=\"72\" Boundary=\"0 0 1 1\" ResourceID=\"70\" DrawParam=\"80\"/>"));
    QTest::newRow("reference loops") << loop.build() << true << true;
    // A unit that draws itself several times, and a chain of units each drawing the next
    // several times: billions of objects from a few kilobytes, drawn up to a bound.
    auto fanOut = [&](int units, int copies, bool last) {
        // Builds units with the IDs 100, 101 and so on, each drawing the next one copies times.
        QString xml;
        for (int u = 0; u < units; ++u) {
            // With last set, the final unit points back to 100 and closes a ring: fanOut(1, 4,
            // true) is a single unit that draws itself four times. Without it the final unit names
            // an ID that does not exist, so the chain ends there: with 30 units of 4 copies, unit
            // 129 would be reached 4^29 times, some 2.9 * 10^17.
            const int next = last && u + 1 == units ? 100 : 101 + u;
            xml += QStringLiteral("<ofd:CompositeGraphicUnit ID=\"%1\" Width=\"1\" "
                                  "Height=\"1\"><ofd:Content>%2</ofd:Content></ofd:CompositeGraphicUnit>")
                       .arg(100 + u)
                       .arg(QStringLiteral("<ofd:CompositeObject ID=\"9\" Boundary=\"0 0 1 1\" ResourceID=\"%1\"/>")
                                .arg(next)
                                .repeated(copies));
        }
        OfdBuilder b;
        b.addResourceXml(QStringLiteral("<ofd:CompositeGraphicUnits>%1</ofd:CompositeGraphicUnits>").arg(xml));
        b.addPage(rect + QStringLiteral("<ofd:CompositeObject ID=\"8\" Boundary=\"0 0 10 10\" ResourceID=\"100\"/>"));
        return b.build();
    };
    QTest::newRow("unit draws itself") << fanOut(1, 4, true) << true << true;
    QTest::newRow("units multiply") << fanOut(30, 4, false) << true << true;
    // The bound holds for the whole render, not per annotation: 100 stamps each drawing
    // 160000 lines from units.
    OfdBuilder stamps;
    // Unit 90 draws unit 91 400 times and that draws 400 of these lines, which makes the 160000 of
    // one stamp and 16 million for the page's 100.
    const QString line = QStringLiteral("<ofd:PathObject ID=\"9\" Boundary=\"0 0 1 1\"><ofd:AbbreviatedData>M 0 0 L 1 1"
                                        "</ofd:AbbreviatedData></ofd:PathObject>");
    stamps.addResourceXml(
        QStringLiteral(
            "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"90\" Width=\"1\" Height=\"1\"><ofd:Content>%1"
            "</ofd:Content></ofd:CompositeGraphicUnit><ofd:CompositeGraphicUnit ID=\"91\" Width=\"1\" "
            "Height=\"1\"><ofd:Content>%2</ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>")
            .arg(QStringLiteral("<ofd:CompositeObject ID=\"9\" Boundary=\"0 0 1 1\" ResourceID=\"91\"/>").repeated(400),
                 line.repeated(400)));
    // The ID of the page, by which addPageAnnots attaches the stamps to it.
    const int stampPage = stamps.addPage(rect);
    stamps.addPageAnnots({{stampPage, QStringLiteral("<ofd:Annot ID=\"5\" Type=\"Stamp\"><ofd:Appearance "
                                                     "Boundary=\"10 10 20 20\"><ofd:CompositeObject ID=\"6\" "
                                                     "Boundary=\"0 0 20 20\" ResourceID=\"90\"/></ofd:Appearance>"
                                                     "</ofd:Annot>")
                                          .repeated(100)}});
    QTest::newRow("stamps full of units") << stamps.build() << true << true;
    // Each unit scales the next by 10^7: the innermost objects land past any int, then at infinity.
    OfdBuilder scaledUp;
    // Thirty units, the first 29 of which draw the next at 10^7 times its size. After two steps
    // the factor is 10^14, past a 32-bit int; after 29 it is 10^203, past what a float holds. The
    // last unit has a path, text and an image, so that each kind of drawing meets such
    // coordinates.
    QString scaled;
    for (int u = 0; u < 30; ++u)
        scaled += QStringLiteral("<ofd:CompositeGraphicUnit ID=\"%1\" Width=\"1\" Height=\"1\"><ofd:Content>%2"
                                 "</ofd:Content></ofd:CompositeGraphicUnit>")
                      .arg(100 + u)
                      .arg(u < 29 ? QStringLiteral("<ofd:CompositeObject ID=\"9\" Boundary=\"0 0 1 1\" "
                                                   "CTM=\"10000000 0 0 10000000 0 0\" ResourceID=\"%1\"/>")
                                        .arg(101 + u)
                                  : rect
                                        + QStringLiteral(
                                            "<ofd:TextObject ID=\"9\" Boundary=\"0 0 10 10\" Size=\"5\">"
                                            "<ofd:TextCode X=\"0\" Y=\"5\">AB</ofd:TextCode></ofd:TextObject>"
                                            "<ofd:ImageObject ID=\"8\" Boundary=\"0 0 1 1\" ResourceID=\"60\"/>"));
    scaledUp.addImage(60, png(Qt::red));
    scaledUp.addResourceXml(QStringLiteral("<ofd:CompositeGraphicUnits>%1</ofd:CompositeGraphicUnits>").arg(scaled));
    scaledUp.addPage(QStringLiteral("<ofd:CompositeObject ID=\"7\" Boundary=\"10 10 30 30\" ResourceID=\"100\"/>"));
    OfdBuilder sameRes;
    // 1000 fonts in the document's resource file, which the page then names 2000 times. Read
    // afresh each time, that would be two million font entries.
    QString fonts;
    for (int f = 0; f < 1000; ++f)
        fonts += QStringLiteral("<ofd:Font ID=\"%1\" FontName=\"F%1\"/>").arg(2000 + f);
    sameRes.addResourceXml(QStringLiteral("<ofd:Fonts>%1</ofd:Fonts>").arg(fonts));
    // The document's resource file, named 2000 times as the page's.
    sameRes.addRawPage(QStringLiteral("<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area>%1"
                                      "<ofd:Content><ofd:Layer ID=\"3\">%2</ofd:Layer></ofd:Content>")
                           .arg(QStringLiteral("<ofd:PageRes>../../PublicRes.xml</ofd:PageRes>").repeated(2000), rect));
    QTest::newRow("resource file named again and again") << sameRes.build() << true << true;
    // 1000 template IDs, all in one file of 800 lines, each named by the page.
    OfdBuilder sameTpl;
    QString refs;
    const QString lines = QStringLiteral("<ofd:PathObject ID=\"9\" Boundary=\"0 0 200 200\"><ofd:AbbreviatedData>M 0 0 "
                                         "L 200 100</ofd:AbbreviatedData></ofd:PathObject>")
                              .repeated(800);
    // Only the first template gets the 800 lines; the others start out empty and are pointed to
    // the first one's file below. Drawn for each of the 1000 references, they would come to 800000
    // lines.
    for (int id = 1; id <= 1000; ++id) {
        sameTpl.addTemplate(id, id == 1 ? lines : QString());
        refs += QStringLiteral("<ofd:Template TemplateID=\"%1\"/>").arg(id);
    }
    sameTpl.addRawPage(QStringLiteral("<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area>%1"
                                      "<ofd:Content><ofd:Layer ID=\"3\">%2</ofd:Layer></ofd:Content>")
                           .arg(refs, rect));
    // Document.xml is taken from the builder after all templates and the page have been added,
    // changed as text and set back as an entry of its own. Parts added later than this would not
    // be in the text that was changed.
    QMap<QString, QByteArray> tplParts = sameTpl.entries();
    QString tplDoc = QString::fromUtf8(tplParts.value(QStringLiteral("Doc_0/Document.xml")));
    // Gives all 1000 template entries the same BaseLoc while their IDs stay different, so a check
    // by ID alone would not notice that they are one file.
    tplDoc.replace(QRegularExpression(QStringLiteral("Tpls/Tpl_[0-9]+/")), QStringLiteral("Tpls/Tpl_1/"));
    sameTpl.setEntry(QStringLiteral("Doc_0/Document.xml"), tplDoc.toUtf8());
    QTest::newRow("templates sharing one file") << sameTpl.build() << true << true;
    QTest::newRow("units scale to infinity") << scaledUp.build() << true << true;
    OfdBuilder tricks;
    tricks.addPage(rect);
    // A part whose name climbs out of the package. It is not needed by the document, and its
    // presence must not keep the document from opening.
    tricks.setEntry("../../outside.xml", "<x/>");
    // A byte-order mark stands before the declaration and again inside the DocRoot text, the path
    // begins with a slash and has "." and ".." steps, and the elements have no prefix. All of it
    // has to come down to Doc_0/Document.xml.
    tricks.setEntry("OFD.xml", QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?><OFD><DocBody><DocRoot>\xEF\xBB\xBF/Doc_0/../Doc_0/./Document.xml</DocRoot></DocBody></OFD>"));
    QTest::newRow("odd paths and BOM") << tricks.build() << true << true;
}

// In a directory record the checksum is at byte 16 and the uncompressed size at byte 24. Field 0
// is the record's signature and is never changed; the test takes it to mean an undamaged package.
void TestFixDoc::damagedPartsRefused_data()
{
    QTest::addColumn<int>("field");    // offset in the directory record, 0 for none
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<bool>("readable");
    QTest::newRow("intact") << 0 << qint64(0) << true;
    QTest::newRow("checksum wrong") << 16 << qint64(1) << false;
    QTest::newRow("size declared smaller") << 24 << qint64(-10) << false;
    // Whole bytes with the right checksum read, as ever, through the slower path.
    QTest::newRow("size declared larger") << 24 << qint64(10) << true;
}

// A part whose bytes are not what its directory record promises is refused, not half read.
void TestFixDoc::damagedPartsRefused()
{
    QFETCH(int, field);
    QFETCH(qint64, delta);
    QFETCH(bool, readable);
    // 400 similar lines, so that the part is really compressed and its stored and real sizes
    // differ clearly.
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += "line " + QByteArray::number(i) + " of a part that deflates well\n";
    OfdBuilder b;
    b.addPage(QString());
    b.setEntry(QStringLiteral("Doc_0/extra.txt"), text);
    QByteArray zip = b.build();
    if (field) {
        int rec = -1;
        // The signature may also occur by chance in compressed data, so a record counts only if
        // the part's 15-byte name follows its 46 fixed bytes.
        for (int i = zip.indexOf(QByteArray("PK\x01\x02", 4)); i >= 0; i = zip.indexOf(QByteArray("PK\x01\x02", 4), i + 4))
            if (zip.mid(i + 46, 15) == "Doc_0/extra.txt")
                rec = i;
        QVERIFY(rec >= 0);
        uchar* f = reinterpret_cast<uchar*>(zip.data() + rec + field);
        // Adds delta in 64 bits, so that a negative one works on an unsigned field, and writes the
        // result back in the zip's little-endian order. Only the directory is changed; the local
        // header keeps the true values, so the two disagree.
        qToLittleEndian<quint32>(quint32(qint64(qFromLittleEndian<quint32>(f)) + delta), f);
    }
    auto doc = Document::openData(zip, QStringLiteral("d.ofd"));
    QVERIFY(doc);
    // A refused part reads as empty. Returning the bytes that could be read would pass off a
    // damaged part as a whole one.
    QCOMPARE(doc->partData(QStringLiteral("Doc_0/extra.txt")), readable ? text : QByteArray());
    QVERIFY(!doc->render(1, 0.2).isNull());   // the rest of the package still reads
}

// Opens the row's data, draws the page small and reads its text. Where a row expects failure, a
// reason has to come with it, as that is what the user is shown.
void TestFixDoc::badInput()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, opens);
    QFETCH(bool, renders);
    QString err;
    auto doc = Document::openData(data, "bad.ofd", &err);
    QCOMPARE(bool(doc), opens);
    if (!doc) {
        QVERIFY(!err.isEmpty());
        return;
    }
    QString why;
    QImage img = doc->render(1, 0.25, 0, QRectF(), RenderRequest(), &why);
    QCOMPARE(!img.isNull(), renders);
    if (!renders)
        QVERIFY(!why.isEmpty());
    // The result does not matter here: reading text from a page that may not have loaded has to
    // return instead of crashing or running on.
    doc->pageText(1);
}

// Each row replaces the page list of Document.xml with another way to write it. order gives the
// pages that have to be found, by the order in which the test added them; an empty order means
// that the document must be refused.
void TestFixDoc::pageListForms_data()
{
    QTest::addColumn<QString>("pagesXml");   // replaces the list; %1, %2: the two pages' IDs
    QTest::addColumn<QList<int>>("order");   // the pages found, by builder index; empty: refused
    const QString p0 = QStringLiteral("Pages/Page_0/Content.xml"), p1 = QStringLiteral("Pages/Page_1/Content.xml");
    // Puts the path in but leaves the ID open: the first argument is the text "%1" itself, and the
    // two-argument form of arg does not look again at what it inserted. pageListForms() fills in
    // the real ID later.
    const QString a = QStringLiteral("<ofd:Page ID=\"%1\" BaseLoc=\"%2\"/>").arg(QStringLiteral("%1"), p0);
    const QString b = QStringLiteral("<ofd:Page ID=\"%2\" BaseLoc=\"%1\"/>").arg(p1, QStringLiteral("%2"));
    QTest::newRow("as written") << "<ofd:Pages>" + a + b + "</ofd:Pages>" << QList<int>{0, 1};
    // The second page comes first, and its attributes stand in another order with single quotes
    // and spaces around the equals sign. The other entry's path is absolute, beginning at the root
    // of the package.
    QTest::newRow("spaces, quotes, order, unknown attribute")
        << "<ofd:Pages >\n  <ofd:Page BaseLoc='" + p1 + "'\n ID = '%2' Extra=\"x\" />\r\n\t"
               "<ofd:Page ID=\"%1\" BaseLoc=\"/Doc_0/" + p0 + "\"/>\n</ofd:Pages >"
        << QList<int>{1, 0};
    QTest::newRow("unprefixed list") << QStringLiteral("<Pages><Page ID=\"%1\" BaseLoc=\"%3\"/><Page ID=\"%2\" BaseLoc=\"%4\"/></Pages>")
                                              .arg(QStringLiteral("%1"), QStringLiteral("%2"), p0, p1)
                                     << QList<int>{0, 1};
    // &#46; is a full stop written as a character reference, so the path is right only after the
    // reference has been resolved.
    QTest::newRow("character reference") << "<ofd:Pages>" + QString(a).replace(".xml", "&#46;xml") + b + "</ofd:Pages>"
                                         << QList<int>{0, 1};
    QTest::newRow("entry with an end tag") << "<ofd:Pages>" + QString(a).replace("/>", "></ofd:Page>") + b + "</ofd:Pages>"
                                           << QList<int>{0, 1};
    // The entry inside the comment must not count as a page, or the second page would be listed
    // twice.
    QTest::newRow("comment among entries") << "<ofd:Pages><!-- " + b + " -->" + a + b + "</ofd:Pages>"
                                           << QList<int>{0, 1};
    // A search for the first "<ofd:Pages>" in the text would land in the comment and find the
    // wrong page. Only the real list, with the first page alone, may be used.
    QTest::newRow("a list in an earlier comment") << "<!--<ofd:Pages>" + b + "</ofd:Pages>--><ofd:Pages>" + a + "</ofd:Pages>"
                                                  << QList<int>{0};
    QTest::newRow("other element among entries") << "<ofd:Pages>" + a + "<ofd:Other/>" + b + "</ofd:Pages>" << QList<int>{0, 1};
    QTest::newRow("entries in the default namespace")
        << "<ofd:Pages>" + QString(a + b).replace("ofd:Page ", "Page xmlns=\"http://www.ofdspec.org/2016\" ") + "</ofd:Pages>"
        << QList<int>{0, 1};
    // XML does not allow an attribute twice in one element, so the document is refused rather than
    // read with one of the two values.
    QTest::newRow("repeated attribute") << "<ofd:Pages>" + QString(a).replace("ID=", "ID=\"%1\" ID=") + b + "</ofd:Pages>"
                                        << QList<int>();
    QTest::newRow("prefixed attribute") << "<ofd:Pages>" + QString(a).replace("ID=", "ofd:ID=") + b + "</ofd:Pages>"
                                        << QList<int>{0, 1};
    // Neither the list nor what follows it is well formed without the end tag, so the document
    // must not open with the pages read so far.
    QTest::newRow("list not closed") << "<ofd:Pages>" + a + b << QList<int>();
    // Values are read eight bytes at a time: padding moves each value's end across a word.
    for (int pad = 1; pad <= 9; pad += 4)
        QTest::newRow(qPrintable(QStringLiteral("IDs padded by %1").arg(pad)))
            << "<ofd:Pages>" + QString(a).replace("%1", "%1" + QString(pad, ' '))
                   + QString(b).replace("\"%2", "\"" + QString(pad + 1, ' ') + "%2") + "</ofd:Pages>"
            << QList<int>{0, 1};
    QTest::newRow("Chinese text in an unknown attribute")
        << "<ofd:Pages>" + QString(a).replace("/>", " Note=\"第一页\"/>") + b + "</ofd:Pages>" << QList<int>{0, 1};
    // A tab in an attribute counts as white space, and around a number it is ignored, as the
    // padded rows do with spaces.
    QTest::newRow("tab in a value") << "<ofd:Pages>" + a + QString(b).replace("ID=\"", "ID=\"\t") + "</ofd:Pages>"
                                    << QList<int>{0, 1};
    // A bare "<" is not allowed in an attribute value. A reader that only looks for the closing
    // quote would miss this.
    QTest::newRow("'<' in a value") << "<ofd:Pages>" + a + QString(b).replace("ID=\"", "ID=\"<") + "</ofd:Pages>"
                                    << QList<int>();
}

// Long documents have their page list read on its own, before the rest of Document.xml: every
// form a producer may write gives the pages the XML parser finds, and edits still write them.
void TestFixDoc::pageListForms()
{
    QFETCH(QString, pagesXml);
    QFETCH(QList<int>, order);
    OfdBuilder b;
    // The two pages differ in size, so pages in the wrong order show in the size as well as in the
    // ID.
    const QList<QSizeF> sizes{QSizeF(100, 100), QSizeF(200, 150)};
    // Inside braces the calls are evaluated from left to right, so ids[0] belongs to the page that
    // was added first.
    const QList<qint64> ids{b.addPage(QString(), sizes[0]), b.addPage(QString(), sizes[1])};
    QList<QPair<QString, QByteArray>> entries = OfdBuilder::unzip(b.build());
    for (auto& e : entries) {
        if (e.first != QLatin1String("Doc_0/Document.xml"))
            continue;
        // The dot does not match a line break in this pattern, so it depends on the builder
        // writing the list on one line. Without a match the text would stay as it was.
        static const QRegularExpression list(QStringLiteral("<ofd:Pages>.*</ofd:Pages>"));
        // arg fills the lowest number first: %1 with the first page's ID wherever it occurs, then
        // %2 with the second's.
        e.second = QString::fromUtf8(e.second).replace(list, pagesXml.arg(ids[0]).arg(ids[1])).toUtf8();
    }
    // The same package without the change. Its pages are in the order they were added, so order[i]
    // + 1 is the number under which a page is found there.
    auto reference = Document::openData(b.build(), "ref.ofd");
    QVERIFY(reference);
    QString err;
    auto doc = Document::openData(OfdBuilder::zip(entries), "list.ofd", &err);
    QCOMPARE(bool(doc), !order.isEmpty());
    if (!doc) {
        QVERIFY(!err.isEmpty());
        return;
    }
    QCOMPARE(doc->pageCount(), order.size());
    for (int i = 0; i < order.size(); ++i) {
        // Number to ID and ID to number have to be inverses of each other for the pages of the
        // row's list.
        QCOMPARE(doc->pageId(i + 1), ids[order[i]]);
        QCOMPARE(doc->pageForId(ids[order[i]]), i + 1);
        QCOMPARE(doc->pageSize(i + 1), reference->pageSize(order[i] + 1));
    }
    // An edit writes the whole list back, read again from the file as it was opened.
    QVERIFY(doc->insertBlankPage(order.size() + 1, QSizeF(50, 60)));
    // content() gives the bytes of the document as edited. Opening them anew shows what was
    // written and not what the edited document still has in memory.
    auto saved = Document::openData(doc->content(), "saved.ofd");
    QVERIFY(saved);
    QCOMPARE(saved->pageCount(), order.size() + 1);
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(saved->pageId(i + 1), ids[order[i]]);
    // The new page has been given an ID by which it can be found as the last page. An ID no page
    // has gives 0, which is no valid page number as they start at 1.
    QCOMPARE(doc->pageForId(doc->pageId(order.size() + 1)), order.size() + 1);
    QCOMPARE(doc->pageForId(-1), 0);
}

void TestFixDoc::documentInOtherEncodings_data()
{
    QTest::addColumn<QByteArray>("codec");  // of the whole Document.xml
    QTest::addColumn<QString>("tail");      // written before the document's end tag
    // A comment among the entries sends the list to the XML parser.
    QTest::newRow("GB18030") << QByteArray("GB18030") << QStringLiteral("<ofd:Extra>第一页 𠀀</ofd:Extra>");
    // The last character of the GB18030 row lies outside the 16-bit plane and takes four bytes
    // there. GBK has no code for it, so this row goes without.
    QTest::newRow("GBK") << QByteArray("GBK") << QStringLiteral("<ofd:Extra>第一页</ofd:Extra>");
    // Read past the list before the byte that is not ASCII turns up: each page is listed once.
    QTest::newRow("ASCII with a Latin byte after the list") << QByteArray("US-ASCII") << QStringLiteral("<ofd:Extra>é</ofd:Extra>");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QStringLiteral("<ofd:Extra>第一页</ofd:Extra>");
}

// Document.xml and pages in any encoding the reader took before open with all pages, each once,
// in their own sizes.
void TestFixDoc::documentInOtherEncodings()
{
    QFETCH(QByteArray, codec);
    QFETCH(QString, tail);
    OfdBuilder b;
    // Different sizes again, as the sizes are read from the start of the page parts and would be
    // lost or mixed up if their encoding were not understood.
    const QList<qint64> ids{b.addPage(QString(), QSizeF(100, 100)), b.addPage(QString(), QSizeF(200, 150))};
    QList<QPair<QString, QByteArray>> entries = OfdBuilder::unzip(b.build());
    for (auto& e : entries) {
        QString xml = QString::fromUtf8(e.second);
        xml.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"%1\"").arg(QString::fromLatin1(codec)));
        // Only the page contents and Document.xml are written in the other encoding. The remaining
        // parts keep their original bytes and their UTF-8 declaration, because the changed text is
        // dropped for them.
        if (e.first.endsWith(QLatin1String("/Content.xml")))  // page sizes are read from their head
            e.second = QTextCodec::codecForName(codec)->fromUnicode(xml);
        if (e.first != QLatin1String("Doc_0/Document.xml"))
            continue;
        xml.replace(QStringLiteral("<ofd:Pages>"), QStringLiteral("<ofd:Pages><!-- 页 -->"));
        xml.replace(QStringLiteral("</ofd:Document>"), tail + QStringLiteral("</ofd:Document>"));
        // Every character outside ASCII is written as one Latin byte where the codec is ASCII.
        e.second = codec == "US-ASCII" ? xml.toLatin1() : QTextCodec::codecForName(codec)->fromUnicode(xml);
    }
    QString err;
    auto doc = Document::openData(OfdBuilder::zip(entries), "encoded.ofd", &err);
    QVERIFY2(doc, qPrintable(err));
    QCOMPARE(doc->pageCount(), 2);
    QCOMPARE(doc->pageId(1), ids[0]);
    QCOMPARE(doc->pageId(2), ids[1]);
    // A package left in UTF-8, from which the expected sizes are taken instead of being computed
    // here.
    auto reference = Document::openData(b.build(), "ref.ofd");
    QCOMPARE(doc->pageSize(1), reference->pageSize(1));
    QCOMPARE(doc->pageSize(2), reference->pageSize(2));
}

// `xml` in `form` ("UTF-16BE", "UTF-16LE" or "UTF-8") behind its byte-order mark, its
// declaration naming the encoding.
static QByteArray withByteOrderMark(QString xml, const QByteArray& form)
{
    // UTF-8 needs no other declaration, only the three bytes of its mark in front.
    if (form == "UTF-8")
        return "\xEF\xBB\xBF" + xml.toUtf8();
    // The declaration says UTF-16 without an order for both forms, so the mark is the only thing
    // that tells a reader which byte comes first.
    xml.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
    // The mark is added as a character and goes through the same loop as the rest, which turns it
    // into FE FF for big-endian and FF FE for little-endian.
    xml.prepend(QChar(0xFEFF));
    QByteArray out;
    for (const QChar c : qAsConst(xml)) {
        // Splits a 16-bit unit into its bytes: 中, U+4E2D, is written 4E 2D in big-endian and 2D 4E
        // in little-endian order. Characters beyond 16 bits need nothing special, as the two
        // halves of a surrogate pair are units of their own.
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xff);
        out.append(form == "UTF-16BE" ? hi : lo).append(form == "UTF-16BE" ? lo : hi);
    }
    return out;
}

void TestFixDoc::partsWithAByteOrderMark_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QStringList>("parts"); // written in that form, the others left in UTF-8
    const QStringList doc{QStringLiteral("Doc_0/Document.xml")};
    const QStringList content{QStringLiteral("Doc_0/Pages/Page_0/Content.xml")};
    const QStringList all{QStringLiteral("OFD.xml"), doc.first(), content.first(),
                          QStringLiteral("Doc_0/PublicRes.xml")};
    // Three forms with three sets of parts make nine rows. The sets matter because Document.xml
    // and page contents are read by different code, and a package may mix encodings.
    for (const char* form : {"UTF-16BE", "UTF-16LE", "UTF-8"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, document").arg(form))) << QByteArray(form) << doc;
        QTest::newRow(qPrintable(QStringLiteral("%1, page").arg(form))) << QByteArray(form) << content;
        QTest::newRow(qPrintable(QStringLiteral("%1, every part").arg(form))) << QByteArray(form) << all;
    }
}

// A package whose XML parts are UTF-16 (either byte order) or UTF-8, each behind its
// byte-order mark, opens from its file with its pages, their sizes, text and drawing.
void TestFixDoc::partsWithAByteOrderMark()
{
    QFETCH(QByteArray, form);
    QFETCH(QStringList, parts);
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"10\" Boundary=\"10 10 40 40\" Fill=\"true\">"
                             "<ofd:FillColor Value=\"0 0 0\"/><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 L 0 40 C"
                             "</ofd:AbbreviatedData></ofd:PathObject>"
                             "<ofd:TextObject ID=\"11\" Boundary=\"10 60 80 10\" Font=\"3\" Size=\"5\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 3 5\">中文测试</ofd:TextCode></ofd:TextObject>"),
              QSizeF(100, 120));
    b.addPage(QString(), QSizeF(200, 150));
    const QByteArray plain = b.build();
    QList<QPair<QString, QByteArray>> entries = OfdBuilder::unzip(plain);
    int written = 0;
    for (auto& e : entries)
        if (parts.contains(e.first)) {
            e.second = withByteOrderMark(QString::fromUtf8(e.second), form);
            ++written;
        }
    // Guards the test itself: had a part been renamed in the builder, fewer would be rewritten and
    // the row would pass without checking anything.
    QCOMPARE(written, parts.size());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marked.ofd"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(OfdBuilder::zip(entries)) > 0);
    // The bytes have to be on disk before the document opens the path by itself; until the file is
    // closed, they may still be in the buffer.
    f.close();

    QString err;
    auto doc = Document::open(path, &err);
    QVERIFY2(doc, qPrintable(err));
    auto reference = Document::openData(plain, "plain.ofd");
    QVERIFY(reference);
    QCOMPARE(doc->pageCount(), 2);
    QCOMPARE(doc->pageSize(1), reference->pageSize(1));
    QCOMPARE(doc->pageSize(2), reference->pageSize(2));
    QCOMPARE(doc->pageString(1), QStringLiteral("中文测试"));
    const QImage page = doc->render(1, 1.0);
    QVERIFY(!page.isNull());
    // The black square of 40 mm alone covers about 151 by 151 pixels, so 1000 is far below what
    // has to be there and far above what the text alone would need to hide a missing square.
    QVERIFY2(inkPixels(page) > 1000, "page 1 drew nothing");
    // Both documents hold the same page, so the pictures have to be equal to the pixel. Encoding
    // is no reason for any difference.
    QCOMPARE(page, reference->render(1, 1.0));
}

// Part names with their uncompressed bytes. Comparing two such maps compares two packages whatever
// the order of their parts and however they are compressed.
static QMap<QString, QByteArray> parts(const Document& d)
{
    QMap<QString, QByteArray> m;
    for (const QString& n : d.partNames())
        m.insert(n, d.partData(n));
    return m;
}

void TestFixDoc::partNamesAsStored_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QStringList>("names");   // the parts expected, in stored order
    QTest::addColumn<QByteArrayList>("data"); // and their bytes
    OfdBuilder b;
    b.addPage(QString(), QSizeF(100, 100));
    b.addPage(QString(), QSizeF(200, 150));
    const QList<QPair<QString, QByteArray>> built = OfdBuilder::unzip(b.build());
    // Renames the built parts (stored name -> expected name), adds `extra` parts after them.
    auto row = [&built](const char* name, const QMap<QString, QString>& renames,
                        const QList<QPair<QString, QByteArray>>& extra, const QByteArray& after = QByteArray()) {
        QList<QPair<QString, QByteArray>> stored;
        QStringList names;
        QByteArrayList data;
        // A built part is stored under its new name if renames has one, and expected under the
        // original name in either case. Its bytes are those of the original.
        for (const auto& e : built) {
            stored << qMakePair(renames.value(e.first, e.first), e.second);
            names << e.first;
            data << e.second;
        }
        for (const auto& e : extra) {
            stored << e;
            // Works out the expected name by the same rules the engine has to follow: backslashes
            // become slashes, then dot steps and doubled slashes go.
            const QString n = QDir::cleanPath(QString(e.first).replace(QLatin1Char('\\'), QLatin1Char('/')));
            // A name that ends with a slash is a folder and not a part. A name that is already in
            // the list is a repetition, of which the first one counts, so its data is not expected
            // either.
            if (!e.first.endsWith(QLatin1Char('/')) && !names.contains(n)) {
                names << n;
                data << e.second;
            }
        }
        QTest::newRow(name) << OfdBuilder::zip(stored) + after << names << data;
    };
    const QString page0 = QStringLiteral("Doc_0/Pages/Page_0/Content.xml");
    const QString page1 = QStringLiteral("Doc_0/Pages/Page_1/Content.xml");
    row("as built", {}, {});
    row("separators and dot parts", {{page0, QStringLiteral("Doc_0\\Pages\\.\\Page_0\\Content.xml")},
                                      {page1, QStringLiteral("./Doc_0/Pages/x/../Page_1//Content.xml")}}, {});
    // Names are checked eight bytes at a time: dot parts and doubled separators past the first eight.
    row("dot parts further in", {{page1, QStringLiteral("Doc_0/Pages/x/../Page_1//Content.xml")}},
        {{QStringLiteral("Doc_0/Pages/.notes/a.xml"), "a"}, {QStringLiteral("Doc_0/Res/..b.xml"), "b"}});
    // Two folders, a second part under the name of the second page, and a part with a Chinese
    // name. If the repetition won, the second page would lose its content.
    row("folders and a repeated name", {}, {{QStringLiteral("Doc_0/"), QByteArray()},
                                            {QStringLiteral("Doc_0/Attachs/"), QByteArray()},
                                            {page1, "<not the page/>"},
                                            {QStringLiteral("Doc_0/Attachs/说明.txt"), "说明"}});
    // The number in each part is different, so a mix-up between neighbouring entries would show in
    // the data. Their number makes the package large enough for reading the directory in bulk to
    // matter.
    QList<QPair<QString, QByteArray>> many;
    for (int i = 0; i < 1200; ++i)
        many << qMakePair(QStringLiteral("Doc_0/Res/r%1.xml").arg(i), QByteArray::number(i * 7919));
    row("thousands of parts", {}, many);
    // Bytes after the end record: minizip's own walk of the directory lists the parts.
    row("bytes after the zip, thousands of parts", {}, many, QByteArray(300, 'x'));
}

// Parts are found under their tidied names whatever form the package stores them in: folders
// and repeated names left out (the first wins), and every part reads back its own bytes.
void TestFixDoc::partNamesAsStored()
{
    QFETCH(QByteArray, package);
    QFETCH(QStringList, names);
    QFETCH(QByteArrayList, data);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.ofd"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(package) == package.size());
    f.close();
    QString err;
    // The file comes first because the first pass spoils it: right after opening it is overwritten
    // with as many "x". The second pass opens the bytes in memory and does not need it.
    for (const bool fromFile : {true, false}) {
        auto doc = fromFile ? Document::open(path, &err) : Document::openData(package, "names.ofd", &err);
        QVERIFY2(doc, qPrintable(err));
        // Whichever road reads the parts, it reads them as the file was opened.
        if (fromFile) {
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(package.size(), 'x')) == package.size());
            f.close();
        }
        QCOMPARE(doc->pageCount(), 2);
        // 200 by 150 mm in pixels, 755.9 by 566.9. It is the second page because the repeated name
        // in one of the rows is that page's.
        QCOMPARE(doc->pageSize(2), QSizeF(200, 150) * 96 / 25.4);
        QCOMPARE(doc->partNames(), names);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(doc->partData(names[i]), data[i]);
        // The name in capitals is no stored name, so the exact look-up fails and the one that
        // ignores case has to find it.
        QCOMPARE(doc->partData(names.last().toUpper()), data.last());   // any case, as a last resort
        QVERIFY(doc->partData(QStringLiteral("Doc_0/none.xml")).isEmpty());
        const QString outPath = dir.filePath(QStringLiteral("saved.ofd"));
        QVERIFY2(doc->saveAs(outPath, &err), qPrintable(err));
        auto saved = Document::open(outPath, &err);
        QVERIFY2(saved, qPrintable(err));
        QCOMPARE(saved->partNames(), names);
        // The saved package is compared with the document that wrote it, part by part, after the
        // names. By then the file the document came from holds nothing but "x" in the first pass.
        QCOMPARE(parts(*saved), parts(*doc));
    }
}

// before and after are lengths of comments placed around the page's area, and area tells whether
// it is kept at all. The row names give the limits they are meant to cross: 1500 bytes lie beyond
// the first kilobyte and 20000 beyond 16.
void TestFixDoc::pageSizeFromTheHead_data()
{
    QTest::addColumn<int>("before");   // bytes of comment before the page's area
    QTest::addColumn<int>("after");    // and after it
    QTest::addColumn<bool>("area");    // whether the page has its own area
    QTest::newRow("area first") << 0 << 0 << true;
    QTest::newRow("long page, area first") << 0 << 60000 << true;
    QTest::newRow("area past the first kilobyte") << 1500 << 60000 << true;
    QTest::newRow("area past 16 KB") << 20000 << 60000 << true;
    QTest::newRow("no area, long page") << 0 << 60000 << false;
    QTest::newRow("no area, short page") << 0 << 0 << false;
}

// Page sizes come from the head of each page part where it tells them, and always match what
// the whole page gives once it is loaded.
void TestFixDoc::pageSizeFromTheHead()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, area);
    OfdBuilder b;
    b.addPage(QString(), QSizeF(123, 77));
    b.addPage(QString(), QSizeF(50, 60));
    QList<QPair<QString, QByteArray>> entries = OfdBuilder::unzip(b.build());
    for (auto& e : entries) {
        if (e.first != QLatin1String("Doc_0/Pages/Page_0/Content.xml"))
            continue;
        QString xml = QString::fromUtf8(e.second);
        static const QRegularExpression areaElement(QStringLiteral("<ofd:Area>.*</ofd:Area>"));
        const QRegularExpressionMatch m = areaElement.match(xml);
        QVERIFY(m.hasMatch());
        const QString comment = QStringLiteral("<!--%1-->");
        // Replaces the area by up to three pieces: a comment of "b", the area itself, a comment of
        // "a". With both lengths 0 and area true the part stays as it was.
        xml.replace(m.capturedStart(), m.capturedLength(),
                    (before ? comment.arg(QString(before, QLatin1Char('b'))) : QString()) + (area ? m.captured() : QString())
                        + (after ? comment.arg(QString(after, QLatin1Char('a'))) : QString()));
        e.second = xml.toUtf8();
    }
    const QByteArray package = OfdBuilder::zip(entries);
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("head.ofd")));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(package) == package.size());
    f.close();
    for (const bool fromFile : {true, false}) {
        auto doc = fromFile ? Document::open(f.fileName()) : Document::openData(package, "head.ofd");
        QVERIFY(doc);
        // Asked before anything has been drawn, so the size has to come from a partial read or
        // from the document. After the render it is asked again and has to be the same.
        const QSizeF fromHead = doc->pageSize(1);
        if (area)
            QCOMPARE(fromHead, QSizeF(123, 77) * 96 / 25.4);
        // The second page is left as built. It shows that the size of one page is not carried over
        // to the next.
        QCOMPARE(doc->pageSize(2), QSizeF(50, 60) * 96 / 25.4);
        QVERIFY(!doc->render(1, 0.1).isNull());   // the whole page loaded and kept
        QCOMPARE(doc->pageSize(1), fromHead);
    }
}

// The same nine files as in samples_data(). A new sample needs a row in both lists to be both read
// and saved.
void TestFixDoc::saveUnchanged_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("ofda") << "archive__test-ofda.ofd";
    QTest::newRow("ano") << "converter__ano.ofd";
    QTest::newRow("seals") << "converter__h.ofd";
    QTest::newRow("signout") << "converter__signout.ofd";
    QTest::newRow("integrity") << "crypto__hello-integrity.ofd";
    QTest::newRow("watermark") << "layout__AddWatermarkAnnot.ofd";
    QTest::newRow("bookmarks") << "layout__Page5.ofd";
    QTest::newRow("attachment") << "reader__AddAttachment.ofd";
    QTest::newRow("chineseDir") << "reader__chineseDir.ofd";
}

// Saved as another file without a change, every sample reads back the same: parts (so what
// its signatures protect), pages, and what the panels list.
void TestFixDoc::saveUnchanged()
{
    QFETCH(QString, file);
    FV_REQUIRE_SAMPLES();
    QTemporaryDir dir;
    // The sample is opened where it is and saved into the temporary folder, so the sample itself
    // is not written to.
    auto doc = Document::open(sample(file));
    QVERIFY(doc);
    const QString out = dir.filePath(file);
    QString err;
    QVERIFY2(doc->saveAs(out, &err), qPrintable(err));
    auto again = Document::open(out, &err);
    QVERIFY2(again, qPrintable(err));
    QCOMPARE(again->pageCount(), doc->pageCount());
    // Equal parts imply that digests in the signatures still match. The checks that follow make
    // sure that the new file is also understood in the same way.
    QCOMPARE(parts(*again), parts(*doc));
    for (int p = 1; p <= doc->pageCount(); ++p) {
        QCOMPARE(again->render(p, 0.3), doc->render(p, 0.3));
        QCOMPARE(again->pageString(p), doc->pageString(p));
        QCOMPARE(again->annotations(p).size(), doc->annotations(p).size());
    }
    QCOMPARE(again->bookmarks().size(), doc->bookmarks().size());
    QCOMPARE(again->attachments().size(), doc->attachments().size());
    QCOMPARE(again->customTags().size(), doc->customTags().size());
    QCOMPARE(again->fontResources().size(), doc->fontResources().size());
    QCOMPARE(again->signatures().size(), doc->signatures().size());
}

// Adds one annotation to a copy of a sample, saves it over the copy, and looks at exactly which
// parts changed.
void TestFixDoc::saveWithAnnotation()
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("ano.ofd");
    FV_REQUIRE_SAMPLES();
    QVERIFY(QFile::copy(sample("layout__AddWatermarkAnnot.ofd"), copy));
    auto doc = Document::open(copy);
    QVERIFY(doc);
    // Taken before the edit, both the parts and the picture of page 2, to compare with what the
    // saved file gives.
    const QMap<QString, QByteArray> before = parts(*doc);
    const QImage plain = doc->render(2, 0.3);
    Annotation a;
    a.page = 2;
    a.type = QStringLiteral("Highlight");
    a.creator = QStringLiteral("tester");
    a.boundary = QRectF(100, 100, 200, 100);
    a.appearanceXml = QStringLiteral("<ofd:PathObject ID=\"0\" Boundary=\"0 0 50 25\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"255 255 0\"/><ofd:AbbreviatedData>M 0 0 L 50 0 L 50 25 L 0 25 C</ofd:AbbreviatedData></ofd:PathObject>");
    // addAnnotation returns the new annotation's ID, which is greater than 0. The 0 in the
    // appearance XML above is only a place for an ID.
    QVERIFY(doc->addAnnotation(a) > 0);
    QVERIFY(doc->isModified());
    QString err;
    QVERIFY2(doc->save(&err), qPrintable(err));
    auto again = Document::open(copy);
    QVERIFY(again);
    QCOMPARE(again->annotations(2).size(), 1);
    QCOMPARE(again->annotations(2)[0].creator, QStringLiteral("tester"));
    QVERIFY(again->render(2, 0.3) != plain);
    const QMap<QString, QByteArray> after = parts(*again);
    // A part that is new has no bytes in before, so it differs from its new content and is listed
    // too.
    QStringList changed;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        if (before.value(it.key()) != it.value())
            changed << it.key();
    changed.sort();
    // The annotation list, the document and the annotation file of page 2, which has the folder
    // Page_1 because folders count from 0. Any other name here would mean that the save rewrote
    // something it was not asked to, which would break signatures over it.
    QCOMPARE(changed, QStringList({"Doc_0/Annotations.xml", "Doc_0/Document.xml", "Doc_0/Pages/Page_1/Annotation.xml"}));
    for (const QString& k : before.keys())
        QVERIFY(after.contains(k));
    // The watermark on page 1 was there before and has to survive the rewriting of the annotation
    // list.
    QCOMPARE(again->annotations(1).size(), 1);
}

void TestFixDoc::saveCopiesEntriesRaw()
{
    // A package written with GBK names and fast compression, one entry stored.
    OfdBuilder b;
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"10\" Boundary=\"0 0 30 30\">%1</ofd:PathObject>").arg(kSquare));
    QMap<QString, QByteArray> entries = b.entries();
    // Two thousand equal letters that are stored uncompressed: had the save compressed this part
    // again, its size would have shrunk to a few bytes. Its name is Chinese, so its bytes depend
    // on the encoding of names.
    entries.insert(QStringLiteral("Doc_0/Attachs/附件说明.txt"), QByteArray(2000, 'a'));
    QByteArray source;
    {
        // The block ends the life of the zip and its buffer before source is used, so that
        // everything has been written into it.
        QBuffer buf(&source);
        buf.open(QIODevice::WriteOnly);
        QuaZip z(&buf);
        // Has to be set before the entries are written, as it decides the bytes of their names in
        // the archive.
        z.setFileNameCodec("GBK");
        QVERIFY(z.open(QuaZip::mdCreate));
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            QuaZipFile f(&z);
            const bool store = it.key().endsWith(QLatin1String(".txt"));
            // Compressed at level 1, or stored with method 0 for the text file. Level 1 gives
            // other bytes than the usual level, so a part that was unpacked and packed again would
            // be recognized.
            QVERIFY(f.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key()), nullptr, 0, store ? 0 : Z_DEFLATED, 1));
            f.write(it.value());
            f.close();
        }
        z.close();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("raw.ofd");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(source) == source.size());
    out.close();
    auto doc = Document::open(path);
    QVERIFY(doc);
    Annotation a;
    a.page = 1;
    a.type = QStringLiteral("Highlight");
    a.boundary = QRectF(10, 10, 50, 20);
    QVERIFY(doc->addAnnotation(a) > 0);
    QString err;
    QVERIFY2(doc->save(&err), qPrintable(err));
    // The save wrote over the file itself and left no temporary file next to it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"raw.ofd"});

    const QMap<QByteArray, RawEntry> before = rawEntries(source), after = rawEntries(readFile(path));
    // The name as it stands in the archive. rawEntries() does not decode names, so it has to be
    // looked up by its GBK bytes.
    const QByteArray gbkName = QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("Doc_0/Attachs/附件说明.txt"));
    QVERIFY(before.contains(gbkName));
    QVERIFY(after.contains(gbkName));
    // Bit 0x800 of a zip entry's flags says that the name is UTF-8. Set on a name that was copied
    // in GBK, it would make other programs show garbage.
    QVERIFY(!(after[gbkName].flags & 0x800));
    int copied = 0;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        QVERIFY2(after.contains(it.key()), it.key().constData());
        // The one old part that has to change, since it now refers to the annotation list. The
        // annotation parts are new and not in before.
        if (it.key() == "Doc_0/Document.xml")
            continue;
        const RawEntry& o = it.value();
        const RawEntry& n = after[it.key()];
        QVERIFY2(n.data == o.data && n.method == o.method && n.crc == o.crc && n.usize == o.usize,
                 it.key().constData());
        ++copied;
    }
    // Makes sure the loop compared something: with the document left out, at least OFD.xml, the
    // resources, the page and the text file remain.
    QVERIFY(copied >= 4);
    auto again = Document::open(path);
    QVERIFY(again);
    QCOMPARE(again->annotations(1).size(), 1);
    QCOMPARE(again->partData(QStringLiteral("Doc_0/Attachs/附件说明.txt")), QByteArray(2000, 'a'));
}

// Tries two saves that cannot work and checks that the opened file and its folder stay as they
// were.
void TestFixDoc::saveFailsCleanly()
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("doc.ofd");
    FV_REQUIRE_SAMPLES();
    QVERIFY(QFile::copy(sample("reader__chineseDir.ofd"), copy));
    const QByteArray original = readFile(copy);
    auto doc = Document::open(copy);
    QVERIFY(doc);
    // Makes the document differ from its file, so that a save would have something to write.
    doc->setBookmarks({Bookmark{QStringLiteral("b"), 1, QStringLiteral("XYZ"), QPointF(1, 2), QPointF(), 0}});
    QString err;
    // A target whose folder is a file cannot be written.
    QVERIFY(!doc->saveAs(copy + "/inside.ofd", &err));
    QVERIFY(!err.isEmpty());
    // The administrator may write to a folder whatever its permissions say, so for that user the
    // save would succeed and the check is left out.
    if (geteuid() != 0) {
        // Read and execute without write: the file can still be reached, but no new file can be
        // made in the folder. The rights are given back before the next check, since the temporary
        // folder could not be removed without them.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(!doc->save(&err));
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QCOMPARE(readFile(copy), original);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList("doc.ofd"));
}

// An attachment's file goes with it, unless the document still names that file elsewhere:
// producers store attachments among the resources, where a page picture may use the same file.
// Some give the location relative to the document rather than to the list.
void TestFixDoc::removedAttachmentLeavesSharedFiles_data()
{
    QTest::addColumn<QString>("sampleName"); // empty: the handmade document
    QTest::addColumn<QString>("loc");        // the first attachment's FileLoc (handmade)
    QTest::addColumn<QString>("listedFile"); // the second attachment's FileLoc (handmade), if any
    QTest::addColumn<QString>("file");       // the first attachment's file
    QTest::addColumn<bool>("kept");
    QTest::newRow("sample, file used by nothing else")
        << "reader__AddAttachment.ofd" << QString() << QString() << "Doc_0/Res/eg_tulip.jpg" << false;
    QTest::newRow("file is a page picture")
        << QString() << "/Doc_0/Res/image_7.png" << QString() << "Doc_0/Res/image_7.png" << true;
    QTest::newRow("file of another attachment") << QString() << "/Doc_0/Res/note.txt"
                                                << "/Doc_0/Res/note.txt"
                                                << "Doc_0/Res/note.txt" << true;
    QTest::newRow("file of no one else") << QString() << "/Doc_0/Res/note.txt"
                                         << "/Doc_0/Res/image_7.png"
                                         << "Doc_0/Res/note.txt" << false;
    // The attachment list lies in Doc_0/Attachs, so relative to the list the path would be
    // Doc_0/Attachs/Res/note.txt, which does not exist. Taken relative to the document's folder it
    // is Doc_0/Res/note.txt, and the removal has to find it there just as reading does.
    QTest::newRow("location relative to the document")
        << QString() << "Res/note.txt" << QString() << "Doc_0/Res/note.txt" << false;
}

void TestFixDoc::removedAttachmentLeavesSharedFiles()
{
    QFETCH(QString, sampleName);
    QFETCH(QString, loc);
    QFETCH(QString, listedFile);
    QFETCH(QString, file);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath("att.ofd");
    if (!sampleName.isEmpty()) {
        FV_REQUIRE_SAMPLES();
        QVERIFY(!fvCopySample("ofd/" + sampleName, path).isEmpty());
    } else {
        OfdBuilder b;
        b.addImage(7, png(Qt::red, 8, 8));
        b.addPage(QStringLiteral("<ofd:ImageObject ID=\"10\" ResourceID=\"7\" Boundary=\"10 10 40 40\" "
                                 "CTM=\"40 0 0 40 0 0\"/>"));
        b.addDocumentXml(QStringLiteral("<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"));
        // The number is filled in by its own call first; the two-argument call then sets name and
        // location in one go, so neither is searched for placeholders left by the other.
        const QString entry = QStringLiteral("<ofd:Attachment ID=\"a%1\" Name=\"%2\"><ofd:FileLoc>%3</ofd:FileLoc>"
                                             "</ofd:Attachment>");
        QString list = entry.arg(1).arg("first", loc);
        if (!listedFile.isEmpty())
            list += entry.arg(2).arg("second", listedFile);
        b.setEntry(QStringLiteral("Doc_0/Attachs/Attachments.xml"),
                   QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Attachments "
                                  "xmlns:ofd=\"http://www.ofdspec.org/2016\">%1</ofd:Attachments>")
                       .arg(list)
                       .toUtf8());
        // The file is in the package in all handmade rows, also in the one where the first
        // attachment is the picture.
        b.setEntry(QStringLiteral("Doc_0/Res/note.txt"), "note");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(b.build()) > 0);
    }
    auto doc = Document::open(path);
    QVERIFY(doc);
    const int before = doc->attachments().size();
    const QByteArray data = doc->partData(file);
    QVERIFY(!data.isEmpty());
    // Establishes that the attachment leads to the file the row names. Otherwise the question of
    // whether that file is kept would be about another one.
    QCOMPARE(doc->attachmentData(0), data);
    const QImage page = doc->render(1, 0.5);
    QVERIFY(doc->removeAttachment(0));
    QString err;
    QVERIFY2(doc->save(&err), qPrintable(err));

    auto again = Document::open(path, &err);
    QVERIFY2(again, qPrintable(err));
    QCOMPARE(again->attachments().size(), before - 1);
    QCOMPARE(again->partData(file), kept ? data : QByteArray());
    QCOMPARE(again->partNames().contains(file), kept);
    // The page is drawn from the saved file and has to look as before the removal. This is what
    // goes wrong if a picture that is also an attachment is deleted.
    QCOMPARE(again->render(1, 0.5), page);
    // An attachment that stays has to keep its data, also when it shares its file with the one
    // removed.
    for (int i = 0; i < again->attachments().size(); ++i)
        QVERIFY(!again->attachmentData(i).isEmpty());
}

// A save that fails while its new file is being written (a part that cannot be read, a disk that
// fills up) leaves the file the document was opened from, and reads its parts from, as it was,
// and nothing beside it; the reason names what failed.
void TestFixDoc::saveFailingPartWayKeepsTheFile_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("unreadable part") << false;
    QTest::newRow("full disk") << true;
}

void TestFixDoc::saveFailingPartWayKeepsTheFile()
{
    QFETCH(bool, fullDisk);
    // Noise hardly compresses, so the picture makes up most of the package, and a disk with room
    // for half of it fills up while the new file is being written.
    QImage noise(64, 64, QImage::Format_RGB32);
    // A fixed start value gives the same noise in each run. The multiplication is meant to wrap
    // around in 32 bits, which is well defined for unsigned numbers.
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, seed = seed * 1664525u + 1013904223u);
    QByteArray picture;
    QBuffer pb(&picture);
    QVERIFY(pb.open(QIODevice::WriteOnly) && noise.save(&pb, "PNG"));
    OfdBuilder b;
    b.addImage(5, picture);
    b.addPage(QStringLiteral("<ofd:ImageObject ID=\"10\" Boundary=\"0 0 10 10\" CTM=\"10 0 0 10 0 0\" "
                             "ResourceID=\"5\"/>"));
    QByteArray ofd = b.build();
    if (!fullDisk) {
        // The picture's entry claims to be encrypted, so it is not copied as it is, and its checksum
        // is wrong, so it cannot be read either; entries before it are written before the save meets it.
        const QByteArray name = "Doc_0/Res/image_5.png";
        int patched = 0;
        // The name stands before the data in the local header and again in the directory, and
        // might turn up elsewhere as well. Only places with the right signature the right distance
        // before them are changed.
        for (int at = ofd.indexOf(name); at >= 0; at = ofd.indexOf(name, at + 1)) {
            // The flags of a local header or of a central directory record; the checksum follows 8 bytes on.
            const int flags = at >= 30 && ofd.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4)   ? at - 30 + 6
                              : at >= 46 && ofd.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4) ? at - 46 + 8
                                                                                               : -1;
            if (flags >= 0) {
                // Bit 0 of the flags marks an entry as encrypted. One changed byte is enough to
                // make the checksum wrong.
                ofd[flags] = char(ofd[flags] | 1);
                ofd[flags + 8] = char(ofd[flags + 8] ^ 0x5a);
                ++patched;
            }
        }
        // One local header and one directory record. Changing only one of them would leave the
        // result to whichever the reader trusts.
        QCOMPARE(patched, 2);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.ofd");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(ofd) == ofd.size());
    f.close();
    auto doc = Document::open(path);
    QVERIFY(doc);
    doc->setBookmarks({Bookmark{QStringLiteral("b"), 1, QStringLiteral("XYZ"), QPointF(1, 2), QPointF(), 0}});
    QString err;
    if (fullDisk) {
        // The save runs with room for only half of the package's size. ran tells whether that
        // could be arranged, ok what the save returned.
        const FullDiskResult r = saveOnFullDisk(ofd.size() / 2, [&](QString* e) { return doc->save(e); });
        QVERIFY(r.ran);
        QVERIFY(!r.ok);
        err = r.error;
        // The message has to begin with the engine's words for "saving failed" and go on with the
        // cause, so that a user can tell a full disk from a damaged document.
        QVERIFY2(err.startsWith(QStringLiteral("保存失败"))
                     && err.contains(QLatin1String("large"), Qt::CaseInsensitive),
                 qPrintable(err));
    } else {
        QVERIFY(!doc->save(&err));
        // The document's own reason, not a failed write.
        QVERIFY2(err.contains(QLatin1String("image_5.png")) && !err.startsWith(QStringLiteral("保存失败")),
                 qPrintable(err));
    }
    QCOMPARE(readFile(path), ofd);
    // Hidden files are listed as well, because a temporary file may have a name that begins with a
    // dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList("doc.ofd"));
    // The document still has the edit after the failed save, so that the user can try again
    // elsewhere.
    QCOMPARE(doc->bookmarks().size(), 1);
    if (fullDisk) { // with room again the same document saves over its file and reads back
        QVERIFY2(doc->save(&err), qPrintable(err));
        auto again = Document::open(path);
        QVERIFY(again);
        QCOMPARE(again->bookmarks().size(), 1);
        QCOMPARE(again->partData(QStringLiteral("Doc_0/Res/image_5.png")), picture);
    }
}

// Makes edits of many kinds, moves and deletes pages after them, and reads all of it back from the
// bytes of the edited document.
void TestFixDoc::editsSurviveSave()
{
    OfdBuilder b;
    b.addPage(QString());
    b.addPage(QString());
    b.addPage(QString());
    auto doc = Document::openData(b.build(), "t.ofd");
    // Kept as IDs because the numbers change with the moves below.
    const qint64 id1 = doc->pageId(1), id3 = doc->pageId(3);
    OutlineItem child{QStringLiteral("子"), true, 3, QPointF(10, 20), {}};
    doc->setOutline({OutlineItem{QStringLiteral("第一章"), false, 2, QPointF(), {child}}});
    doc->setBookmarks({Bookmark{QStringLiteral("书签"), 3, QStringLiteral("XYZ"), QPointF(5, 6), QPointF(), 0}});
    Permissions p;
    p.printable = false;
    p.copies = 2;
    doc->setPermissions(p);
    DocInfo info = doc->docInfo();
    info.title = QStringLiteral("标题");
    info.keywords = QStringList({"a", "b"});
    doc->setDocInfo(info);
    // The name tries to climb out of the package. It has to be kept as the name to show, while the
    // part that holds the data gets a name without "..", as the loop at the end checks.
    QVERIFY(doc->addAttachment(QStringLiteral("../../evil name.txt"), "payload"));
    // Moving page 3 to the front gives the order 3, 1, 2. Deleting the second then takes the
    // original page 1, which leaves 3, 2. So id3 is page 1 and id1 no longer leads anywhere.
    QVERIFY(doc->movePage(3, 1));
    QVERIFY(doc->deletePage(2));
    auto again = Document::openData(doc->content(), "t.ofd");
    QVERIFY(again);
    QCOMPARE(again->pageCount(), 2);
    QCOMPARE(again->pageId(1), id3);
    QCOMPARE(again->pageForId(id1), 0);
    const QList<OutlineItem> o = again->outline();
    QCOMPARE(o.size(), 1);
    QCOMPARE(o[0].title, QStringLiteral("第一章"));
    QCOMPARE(o[0].expanded, false);
    // This entry was set to page 3, which is now page 1. Targets follow the page and not the
    // number.
    QCOMPARE(o[0].children[0].page, 1);
    QVERIFY(qAbs(o[0].children[0].pos.y() - 20) < 0.01);
    QCOMPARE(again->bookmarks()[0].name, QStringLiteral("书签"));
    QCOMPARE(again->permissions().printable, false);
    QCOMPARE(again->permissions().copies, 2);
    QCOMPARE(again->docInfo().title, QStringLiteral("标题"));
    QCOMPARE(again->docInfo().keywords, QStringList({"a", "b"}));
    QCOMPARE(again->attachments().size(), 1);
    QCOMPARE(again->attachments()[0].name, QStringLiteral("../../evil name.txt"));
    QCOMPARE(again->attachmentData(0), QByteArray("payload"));
    // Counts the page contents in the package by name, one for each page that is left.
    int pageParts = 0;
    for (const QString& n : again->partNames()) {
        QVERIFY2(!n.contains(".."), qPrintable(n));
        pageParts += n.contains(QLatin1String("Pages/Page_")) && n.endsWith(QLatin1String("Content.xml"));
    }
    // The deleted page's content went with it: no part that the document never names.
    QCOMPARE(pageParts, 2);
}

void TestFixDoc::deletedPageTakesItsParts_data()
{
    // A document built here (`sample` empty), three pages each with an annotation file of its own:
    // "shared annots": the last page's entry names the second page's file too;
    // "page res": the second page's resource files, one of them and a picture shared with the last page.
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("built");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("gone");
    // Page_1 belongs to the second page, as the folders count from 0.
    const QString content = QStringLiteral("Doc_0/Pages/Page_1/Content.xml");
    const QString annots = QStringLiteral("Doc_0/Annots/Page_1/Annotation.xml");
    QTest::newRow("own annots") << QString() << QString() << 2 << QStringList({content, annots});
    // Only the content goes. The annotation file of the deleted page is also the last page's and
    // has to stay.
    QTest::newRow("shared annots") << QString() << QStringLiteral("shared annots") << 2 << QStringList({content});
    // Common.xml with its picture and shared.png are not in the list although they lie in the
    // deleted page's folder: the last page uses them. What counts is who names a part, not where
    // it is.
    QTest::newRow("page res") << QString() << QStringLiteral("page res") << 2
                              << QStringList({content, annots, QStringLiteral("Doc_0/Pages/Page_1/PageRes.xml"),
                                              QStringLiteral("Doc_0/Pages/Page_1/Res/own.png")});
    QTest::newRow("converter__ano") << QStringLiteral("ofd/converter__ano.ofd") << QString() << 2
                                    << QStringList({content, QStringLiteral("Doc_0/Pages/Page_1/Annotation.xml")});
    QTest::newRow("watermark") << QStringLiteral("ofd/layout__AddWatermarkAnnot.ofd") << QString() << 3
                               << QStringList({QStringLiteral("Doc_0/Pages/Page_2/Content.xml"),
                                               QStringLiteral("Doc_0/Pages/Page_2/Annotation.xml")});
}

// Deleting a page takes the parts only it used out of the saved file; the other pages keep
// theirs and draw as before.
void TestFixDoc::deletedPageTakesItsParts()
{
    // Fills path with a package, built here or copied from the samples, notes how the other pages
    // look, deletes the page, saves, and compares.
    QFETCH(QString, sample);
    QFETCH(QString, built);
    QFETCH(int, page);
    QFETCH(QStringList, gone);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.ofd"));
    if (sample.isEmpty()) {
        OfdBuilder b;
        const bool pageRes = built == QLatin1String("page res");
        // Page 2 draws picture 500 of its own resources, page 3 picture 502 of the resources both name.
        const QString res[] = {
            QString(), QStringLiteral("<ofd:PageRes>PageRes.xml</ofd:PageRes><ofd:PageRes>Common.xml</ofd:PageRes>"),
            QStringLiteral("<ofd:PageRes>PageRes.xml</ofd:PageRes>"
                           "<ofd:PageRes>../Page_1/Common.xml</ofd:PageRes>")};
        QList<QPair<int, QString>> annots;
        for (int i = 0; i < 3; ++i) {
            // The second page gets the picture from its own resources, the others the common one.
            // Whether it is put into the page at all is decided below, so the first page has none
            // in any row.
            const QString picture =
                QStringLiteral("<ofd:ImageObject ID=\"20\" ResourceID=\"%1\" Boundary=\"0 0 210 297\" "
                               "CTM=\"210 0 0 297 0 0\"/>")
                    .arg(i == 1 ? 500 : 502);
            // addRawPage is used because the page's resource references belong before the content
            // element, where addPage has no place for them. The ID it returns links the annotation
            // to the page.
            const int id = b.addRawPage(
                (pageRes ? res[i] : QString())
                + QStringLiteral(
                      "<ofd:Content><ofd:Layer ID=\"%1\">%2<ofd:PathObject ID=\"%3\" Boundary=\"10 10 50 50\">"
                      "<ofd:AbbreviatedData>M 0 0 L 50 50</ofd:AbbreviatedData></ofd:PathObject>"
                      "</ofd:Layer></ofd:Content>")
                      .arg(30 + i)
                      .arg(pageRes && i > 0 ? picture : QString())
                      .arg(10 + i));
            annots << qMakePair(id,
                                QStringLiteral("<ofd:Annot ID=\"%1\" Type=\"Highlight\"><ofd:Appearance "
                                               "Boundary=\"20 20 40 10\"><ofd:PathObject ID=\"%2\" Boundary=\"0 0 "
                                               "40 10\"><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 10 C"
                                               "</ofd:AbbreviatedData></ofd:PathObject></ofd:Appearance></ofd:Annot>")
                                    .arg(100 + 2 * i)
                                    .arg(101 + 2 * i));
        }
        b.addPageAnnots(annots);
        const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        const QString ns = QStringLiteral("xmlns:ofd=\"http://www.ofdspec.org/2016\"");
        if (built == QLatin1String("shared annots")) {
            // The last page's entry names the second page's file; its own file is then unused.
            QString list;
            // qMin(i, 1) gives 0, 1, 1: the first page keeps its own file and the last one is
            // pointed to that of the second.
            for (int i = 0; i < 3; ++i)
                list += QStringLiteral("<ofd:Page PageID=\"%1\"><ofd:FileLoc>Page_%2/Annotation.xml</ofd:FileLoc>"
                                       "</ofd:Page>")
                            .arg(annots[i].first)
                            .arg(qMin(i, 1));
            b.setEntry(QStringLiteral("Doc_0/Annots/Annotations.xml"),
                       (head + QStringLiteral("<ofd:Annotations %1>%2</ofd:Annotations>").arg(ns, list)).toUtf8());
            b.removeEntry(QStringLiteral("Doc_0/Annots/Page_2/Annotation.xml"));
        }
        if (pageRes) {
            auto media = [&](int id, const QString& file) {
                return QStringLiteral("<ofd:MultiMedia ID=\"%1\" Type=\"Image\" Format=\"PNG\"><ofd:MediaFile>%2"
                                      "</ofd:MediaFile></ofd:MultiMedia>")
                    .arg(id)
                    .arg(file);
            };
            auto resFile = [&](const QString& medias) {
                return (head
                        + QStringLiteral("<ofd:Res %1 BaseLoc=\"Res\"><ofd:MultiMedias>%2</ofd:MultiMedias>"
                                         "</ofd:Res>")
                              .arg(ns, medias))
                    .toUtf8();
            };
            // The second page's own list names own.png, which nobody else uses, and shared.png,
            // which the third page's list names too, by an absolute path and under another ID. The
            // first has to go with the page and the second has to stay.
            b.setEntry(QStringLiteral("Doc_0/Pages/Page_1/PageRes.xml"),
                       resFile(media(500, QStringLiteral("own.png")) + media(501, QStringLiteral("shared.png"))));
            b.setEntry(QStringLiteral("Doc_0/Pages/Page_1/Common.xml"),
                       resFile(media(502, QStringLiteral("common.png"))));
            b.setEntry(QStringLiteral("Doc_0/Pages/Page_2/PageRes.xml"),
                       resFile(media(503, QStringLiteral("/Doc_0/Pages/Page_1/Res/shared.png"))));
            for (const QString& png : {QStringLiteral("own"), QStringLiteral("shared"), QStringLiteral("common")})
                b.setEntry(QStringLiteral("Doc_0/Pages/Page_1/Res/%1.png").arg(png), plainPng(Qt::blue, 4, 4));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(b.build()) > 0);
    } else {
        FV_REQUIRE_SAMPLES();
        QVERIFY(!fvCopySample(sample, path).isEmpty());
    }
    auto doc = Document::open(path);
    QVERIFY(doc);
    const int pages = doc->pageCount();
    const qint64 deletedId = doc->pageId(page);
    // Page numbers shift with the deletion, so results are kept in order: kept[0] belongs to the
    // first page that stays.
    QList<QList<qint64>> kept; // annotation IDs of the pages that stay, in order
    QList<QImage> looks;
    for (int p = 1; p <= pages; ++p) {
        if (p == page)
            continue;
        QList<qint64> ids;
        for (const Annotation& a : doc->annotations(p))
            ids << a.id;
        kept << ids;
        looks << doc->render(p, 0.25);
    }
    // Without annotations on the page to delete, the checks of the annotation files would be about
    // nothing.
    QVERIFY(!doc->annotations(page).isEmpty());
    const QStringList before = doc->partNames();
    QVERIFY(doc->deletePage(page));
    QString err;
    QVERIFY2(doc->save(&err), qPrintable(err));

    auto again = Document::open(path);
    QVERIFY(again);
    QCOMPARE(again->pageCount(), pages - 1);
    QCOMPARE(again->pageForId(deletedId), 0);
    QStringList removed;
    const QStringList after = again->partNames();
    // Everything that was in the package before and is not any more. Parts that appear new are not
    // looked at here.
    for (const QString& n : before)
        if (!after.contains(n))
            removed << n;
    removed.sort();
    gone.sort();
    // Compared as a whole, so a part that should have gone and did not fails the row, as does one
    // that was taken too many.
    QCOMPARE(removed, gone);
    // The list of annotation files names the deleted page no more.
    const QRegularExpression entry(QStringLiteral("PageID=\"%1\"").arg(deletedId));
    for (const QString& n : after)
        if (n.endsWith(QLatin1String("Annotations.xml")))
            QVERIFY2(!QString::fromUtf8(again->partData(n)).contains(entry), qPrintable(n));
    // Page p of the new document is the one noted as number p - 1. Annotation IDs and the picture
    // have to be the same as before the deletion.
    for (int p = 1; p <= again->pageCount(); ++p) {
        QList<qint64> ids;
        for (const Annotation& a : again->annotations(p))
            ids << a.id;
        QCOMPARE(ids, kept[p - 1]);
        QString why;
        const QImage img = again->render(p, 0.25, 0, QRectF(), RenderRequest(), &why);
        QVERIFY2(!img.isNull(), qPrintable(QStringLiteral("page %1: %2").arg(p).arg(why)));
        QVERIFY2(img == looks[p - 1], qPrintable(QStringLiteral("page %1 draws otherwise").arg(p)));
    }
}

// The outline read as "title>page" or "title@uri", children in brackets.
static QString outlineText(const QList<OutlineItem>& items)
{
    // Turns an outline into one short line, so that a whole tree can be compared and read in a
    // failure message. C with two children becomes "C>2[C1>3 C2>2]".
    QStringList r;
    for (const OutlineItem& it : items) {
        QString s = it.title;
        // An entry without a target in the document has no positive page number and shows its
        // title only. One that has both a page and an address shows both, as "E>2@u".
        if (it.page > 0)
            s += QStringLiteral(">%1").arg(it.page);
        if (!it.uri.isEmpty())
            s += QLatin1Char('@') + it.uri;
        if (!it.children.isEmpty())
            s += QLatin1Char('[') + outlineText(it.children) + QLatin1Char(']');
        r << s;
    }
    return r.join(QLatin1Char(' '));
}

// Bookmarks as "name>page", and every page's annotations as "page:id>target@uri ..." joined by " | ".
static QString gotosText(const Document& doc)
{
    // Puts the targets of bookmarks and annotations of the whole document into one line, such as
    // "m2>2 m3>3 / 1:100>2 101>3 102 | 2:105>3". An annotation without actions shows as its bare
    // ID, and a page without annotations as its number and a colon.
    QStringList marks;
    for (const Bookmark& m : doc.bookmarks())
        marks << QStringLiteral("%1>%2").arg(m.name).arg(m.page);
    QStringList pages;
    for (int p = 1; p <= doc.pageCount(); ++p) {
        QStringList annots;
        for (const Annotation& a : doc.annotations(p)) {
            QString s = QString::number(a.id);
            for (const DocAction& act : a.actions)
                s += act.type == QLatin1String("Goto") ? QStringLiteral(">%1").arg(act.page)
                                                       : QLatin1Char('@') + act.uri;
            annots << s;
        }
        pages << QStringLiteral("%1:%2").arg(p).arg(annots.join(QLatin1Char(' ')));
    }
    return marks.join(QLatin1Char(' ')) + QStringLiteral(" / ") + pages.join(QStringLiteral(" | "));
}

// The actions of each page's objects as "page:id>target#bookmark@uri~sound", read from the
// saved content parts (`paths` by page ID): no typed read carries them.
static QString objectGotosText(Document& doc, const QHash<qint64, QString>& paths)
{
    // Each PathObject begins an item with its ID, and the actions that follow are appended to it
    // until the next one begins. "3:22>2@u~" is object 22 on page 3 with a jump to page 2, an
    // address and a sound.
    QStringList pages;
    for (int p = 1; p <= doc.pageCount(); ++p) {
        // Looked up by ID because the paths were noted when the pages were made: after a deletion
        // page 2 may lie in the folder Page_2. Partial names of the package never enter into it.
        QXmlStreamReader r(doc.partData(paths.value(doc.pageId(p))));
        QStringList objects;
        bool inGoto = false;
        // readNext() returns Invalid at the first error in the XML, which ends the loop just as
        // the end of the document does. What was read up to there is still reported.
        while (r.readNext() != QXmlStreamReader::Invalid && !r.atEnd()) {
            // inGoto is true between the start and end of a Goto, so a Dest or Bookmark element in
            // some other place is not taken for its target.
            if (r.isEndElement() && r.name() == QLatin1String("Goto"))
                inGoto = false;
            if (!r.isStartElement())
                continue;
            const auto a = r.attributes();
            if (r.name() == QLatin1String("PathObject"))
                objects << a.value(QLatin1String("ID")).toString();
            else if (objects.isEmpty())
                continue;
            else if (r.name() == QLatin1String("Goto"))
                inGoto = true;
            else if (inGoto && r.name() == QLatin1String("Dest"))
                objects.last() +=
                    QStringLiteral(">%1").arg(doc.pageForId(a.value(QLatin1String("PageID")).toLongLong()));
            else if (inGoto && r.name() == QLatin1String("Bookmark"))
                objects.last() += QLatin1Char('#') + a.value(QLatin1String("Name"));
            else if (r.name() == QLatin1String("URI"))
                objects.last() += QLatin1Char('@') + a.value(QLatin1String("URI"));
            else if (r.name() == QLatin1String("Sound"))
                objects.last() += QLatin1Char('~');
        }
        pages << QStringLiteral("%1:%2").arg(p).arg(objects.join(QLatin1Char(' ')));
    }
    return pages.join(QStringLiteral(" | "));
}

// The document's own actions as "event>page", "event#bookmark" or "event@uri".
static QString documentActionsText(const Document& doc)
{
    // The document's actions in file order, such as "DO>3" for opening at page 3. A document
    // without actions gives an empty string.
    QStringList r;
    for (const DocAction& a : doc.documentActions())
        r << a.event + (a.type == QLatin1String("Goto") ? QStringLiteral(">%1").arg(a.page) : QLatin1Char('@') + a.uri);
    return r.join(QLatin1Char(' '));
}

void TestFixDoc::deletedPageTakesItsGotos_data()
{
    // Four pages. Outline: A>1, B>2, C>2 with C1>3 and C2>2, D>4, E>2 then a web address.
    // Bookmarks m2>2, m3>3. Page 1: links 100>2 and 101>3, highlight 102; page 2: link 105>3,
    // its only annotation; page 3: link 103>2 and a web address; page 4: link 104>4.
    // Page objects: 20>2 on page 1, 21#m3 on page 2, 22>2 with a web address and a sound on
    // page 3, 23>3 then #m2 on page 4. The document opens at page 3.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("outline");
    QTest::addColumn<QString>("gotos");
    QTest::addColumn<QString>("objects");
    QTest::addColumn<QString>("open");
    // B led only to page 2 and goes. C led there too but still has a child to another page, so it
    // stays without a target, while C2 goes. E keeps its web address. Targets behind the deleted
    // page move up by one: D from 4 to 3 and m3 from 3 to 2. Object 20 loses its only action but
    // remains.
    QTest::newRow("second page") << 2 << "A>1 C[C1>2] D>3 E@u"
                                 << "m3>2 / 1:101>2 102 | 2:103@u | 3:104>3"
                                 << "1:20 | 2:22@u~ | 3:23>2"
                                 << "DO>2";
    // Page 2 loses link 105, its only annotation, and object 21 loses its jump to bookmark m3,
    // which went with the page. Object 23 keeps the jump to m2. The document opened at the deleted
    // page, so that action goes as well.
    QTest::newRow("third page") << 3 << "A>1 B>2 C>2[C2>2] D>3 E>2"
                                << "m2>2 / 1:100>2 102 | 2: | 3:104>3"
                                << "1:20>2 | 2:21 | 3:23#m2"
                                << "";
    // Nothing before the last page moves, so the numbers stay. Only what led to page 4 goes, which
    // is the entry D and the link on the page itself.
    QTest::newRow("last page") << 4 << "A>1 B>2 C>2[C1>3 C2>2] E>2"
                               << "m2>2 m3>3 / 1:100>2 101>3 102 | 2:105>3 | 3:103>2@u"
                               << "1:20>2 | 2:21#m3 | 3:22>2@u~"
                               << "DO>3";
}

// Deleting a page takes the outline entries, bookmarks and links that only led to it; those to
// the other pages follow them to their new numbers, in the document and in the saved file.
void TestFixDoc::deletedPageTakesItsGotos()
{
    QFETCH(int, page);
    QFETCH(QString, outline);
    QFETCH(QString, gotos);
    QFETCH(QString, objects);
    QFETCH(QString, open);
    OfdBuilder b;
    // The builder numbers each page and then its layer from 1001; the objects' actions name the pages.
    const QList<int> ids = {1001, 1003, 1005, 1007};
    // An action that jumps to page p of the original document. The page's ID is what goes into the
    // file, so the number is only for reading the test.
    const auto go = [&](int p, const QString& event = QStringLiteral("CLICK")) {
        return QStringLiteral("<ofd:Action Event=\"%2\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"%1\" Left=\"0\" "
                              "Top=\"0\"/></ofd:Goto></ofd:Action>")
            .arg(ids[p - 1])
            .arg(event);
    };
    const auto toMark = [](const QString& name) {
        return QStringLiteral("<ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Bookmark Name=\"%1\"/></ofd:Goto>"
                              "</ofd:Action>")
            .arg(name);
    };
    const QString web = QStringLiteral("<ofd:Action Event=\"CLICK\"><ofd:URI URI=\"u\"/></ofd:Action>");
    const QString sound = QStringLiteral("<ofd:Action Event=\"CLICK\"><ofd:Sound ResourceID=\"7\"/></ofd:Action>");
    // One entry for each page's object: a jump to page 2, a jump to a bookmark, a jump with two
    // other actions beside it, and two jumps with different fates.
    const QStringList objectActions = {go(2), toMark(QStringLiteral("m3")), go(2) + web + sound,
                                       go(3) + toMark(QStringLiteral("m2"))};
    QHash<qint64, QString> paths;
    for (int i = 0; i < 4; ++i) {
        const int id = b.addPage(
            QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"10 10 50 50\"><ofd:Actions>%3</ofd:Actions>%2"
                           "</ofd:PathObject>")
                .arg(20 + i)
                .arg(QLatin1String(kSquare), objectActions[i]));
        // The actions were written with IDs assumed above, before the pages existed. If the
        // builder numbered differently, they would lead nowhere, and the test stops here instead
        // of failing in a puzzling way.
        QCOMPARE(id, ids[i]);
        paths.insert(id, QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i));
    }
    // A template's object leads to the second and third pages: the file check below sees to it.
    b.addTemplate(900, QStringLiteral("<ofd:PathObject ID=\"901\" Boundary=\"0 0 10 10\"><ofd:Actions>%1</ofd:Actions>"
                                      "%2</ofd:PathObject>")
                           .arg(go(2) + go(3), QLatin1String(kSquare)));
    const auto entry = [](const QString& title, const QString& actions, const QString& children = QString()) {
        return QStringLiteral("<ofd:OutlineElem Title=\"%1\"><ofd:Actions>%2</ofd:Actions>%3</ofd:OutlineElem>")
            .arg(title, actions, children);
    };
    const auto mark = [&](const QString& name, int p) {
        return QStringLiteral("<ofd:Bookmark Name=\"%1\"><ofd:Dest Type=\"XYZ\" PageID=\"%2\" Left=\"0\" Top=\"0\"/>"
                              "</ofd:Bookmark>")
            .arg(name)
            .arg(ids[p - 1]);
    };
    // The outline is nested as the comment at the rows describes, C1 and C2 inside C. The order of
    // outlines, actions and bookmarks is that in which they are read back below.
    b.addDocumentXml(QStringLiteral("<ofd:Outlines>") + entry("A", go(1)) + entry("B", go(2))
                     + entry("C", go(2), entry("C1", go(3)) + entry("C2", go(2))) + entry("D", go(4))
                     + entry("E", go(2) + web) + QStringLiteral("</ofd:Outlines><ofd:Actions>") + go(3, "DO")
                     + QStringLiteral("</ofd:Actions><ofd:Bookmarks>") + mark("m2", 2) + mark("m3", 3)
                     + QStringLiteral("</ofd:Bookmarks>"));
    // A link whose action hangs on the object inside the appearance, not on the annotation. The
    // object gets the ID of the link plus 100, which keeps it apart from those of the pages.
    const auto link = [](int id, const QString& actions) {
        return QStringLiteral("<ofd:Annot ID=\"%1\" Type=\"Link\"><ofd:Appearance Boundary=\"10 10 40 10\">"
                              "<ofd:PathObject ID=\"%2\" Boundary=\"0 0 40 10\"><ofd:Actions>%3</ofd:Actions>"
                              "<ofd:AbbreviatedData>M 0 0 L 40 0 L 40 10 L 0 10 C</ofd:AbbreviatedData>"
                              "</ofd:PathObject></ofd:Appearance></ofd:Annot>")
            .arg(id)
            .arg(id + 100)
            .arg(actions);
    };
    const QString highlight = QStringLiteral("<ofd:Annot ID=\"102\" Type=\"Highlight\"><ofd:Appearance "
                                             "Boundary=\"20 20 40 10\"/></ofd:Annot>");
    b.addPageAnnots({{ids[0], link(100, go(2)) + link(101, go(3)) + highlight},
                     {ids[1], link(105, go(3))},
                     {ids[2], link(103, go(2) + web)},
                     {ids[3], link(104, go(4))}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.ofd"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(b.build()) > 0);
    }
    auto doc = Document::open(path);
    QVERIFY(doc);
    // The four texts before the deletion. They show that the helpers read the handmade document as
    // intended, so a difference afterwards comes from the deletion.
    QCOMPARE(outlineText(doc->outline()), QStringLiteral("A>1 B>2 C>2[C1>3 C2>2] D>4 E>2"));
    QCOMPARE(gotosText(*doc), QStringLiteral("m2>2 m3>3 / 1:100>2 101>3 102 | 2:105>3 | 3:103>2@u | 4:104>4"));
    QCOMPARE(objectGotosText(*doc, paths), QStringLiteral("1:20>2 | 2:21#m3 | 3:22>2@u~ | 4:23>3#m2"));
    QCOMPARE(documentActionsText(*doc), QStringLiteral("DO>3"));
    QVERIFY(doc->deletePage(page));
    // First the open document is checked, which a viewer goes on showing, then the same four texts
    // from the saved file.
    QCOMPARE(outlineText(doc->outline()), outline);
    QCOMPARE(gotosText(*doc), gotos);
    QCOMPARE(objectGotosText(*doc, paths), objects);
    QCOMPARE(documentActionsText(*doc), open);
    QString err;
    QVERIFY2(doc->save(&err), qPrintable(err));

    auto again = Document::open(path);
    QVERIFY(again);
    QCOMPARE(outlineText(again->outline()), outline);
    QCOMPARE(gotosText(*again), gotos);
    QCOMPARE(objectGotosText(*again, paths), objects);
    QCOMPARE(documentActionsText(*again), open);
    // The objects whose actions went stay, and the pages still draw them.
    for (int p = 1; p <= again->pageCount(); ++p)
        QCOMPARE(again->pageObjects(p).size(), 1);
    // Nothing in the saved file names the deleted page any more, nor a bookmark it took.
    const QRegularExpression named(QStringLiteral("PageID=\"%1\"").arg(ids[page - 1]));
    // The bookmarks are named after the pages they lead to, so deleting page 2 takes m2. For page
    // 4 there is none and the pattern finds nothing anyway.
    const QRegularExpression marked(QStringLiteral("Bookmark Name=\"m%1\"").arg(page));
    // A page's annotation file that lost its last link goes: the format wants one annotation.
    const QRegularExpression pageAnnot(QStringLiteral("<(\\w+:)?PageAnnot[\\s>]"));
    // Does not match PageAnnot, because "Annot" has to follow the bracket or the prefix directly.
    // The check below therefore asks that a page's annotation file has at least one annotation in
    // it.
    const QRegularExpression annot(QStringLiteral("<(\\w+:)?Annot[\\s>]"));
    // Goes through all XML parts and not just those read above, so it also covers the template,
    // whose object leads to pages 2 and 3.
    for (const QString& n : again->partNames())
        if (n.endsWith(QLatin1String(".xml"))) {
            const QString text = QString::fromUtf8(again->partData(n));
            QVERIFY2(!text.contains(named), qPrintable(n));
            QVERIFY2(!text.contains(marked), qPrintable(n));
            QVERIFY2(!text.contains(pageAnnot) || text.contains(annot), qPrintable(n));
        }
}

// Goes through the C interface in the order a program would: make a document, append its bytes,
// open it, use pages and outline, close it. Functions that return int give 0 for success, and
// those that return a pointer give null for failure.
void TestFixDoc::vdxInterface()
{
    FV_REQUIRE_SAMPLES();
    const QByteArray bytes = readFile(sample("converter__ano.ofd"));
    vdx_document_s* doc = nullptr;
    QCOMPARE(vdx_document_url_init(&doc), 0);
    QCOMPARE(vdx_document_url_append_data(doc, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()), 0);
    QCOMPARE(vdx_document_url_open(doc, "组件.ofd"), 0);
    QCOMPARE(vdx_document_url_download_finished(doc), 0);
    QCOMPARE(vdx_count_pages(doc), 3);
    // Filled with -1 so that a value the function did not write is noticed. The sample's 793.7 by
    // 1122.5 px come back as the whole numbers 794 and 1123.
    int box[4] = {-1, -1, -1, -1};
    QCOMPARE(vdx_document_get_page_box(doc, 1, 0, box), 0);
    QCOMPARE(box[0], 0);
    QCOMPARE(box[2], 794);
    QCOMPARE(box[3], 1123);
    QVERIFY(vdx_document_get_page_box(doc, 9, 0, box) != 0);
    // Page numbers start at 1, so 0 and, in a document of three pages, 4 are refused.
    QVERIFY(!vdx_load_page(doc, 0));
    QVERIFY(!vdx_load_page(doc, 4));
    fz_page_s* page = vdx_load_page(doc, 2);
    QVERIFY(page);
    vdx_pixmap_s* pm = nullptr;
    // An area of 300 by 200 page units at 1.5 times its size makes a pixmap of 450 by 300.
    QCOMPARE(vdx_page_get_custom_pixmap(page, 100, 50, 300, 200, 1.5f, 0, &pm), 0);
    QCOMPARE(vdx_pixmap_get_width(pm), 450);
    QCOMPARE(vdx_pixmap_get_height(pm), 300);
    QCOMPARE(vdx_pixmap_get_depth(pm), 4);
    // Packed RGB32 rows: the same bytes as the engine's own render of that clip.
    auto own = Document::openData(bytes, "x.ofd");
    // The same region and scale through the C++ interface. A row of 450 pixels is 1800 bytes, a
    // multiple of four, so the image has no padding and both pictures can be compared as one block
    // of memory.
    const QImage expected = own->render(2, 1.5, 0, QRectF(100, 50, 300, 200));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(vdx_pixmap_get_data(pm)), 450 * 300 * 4),
             QByteArray(reinterpret_cast<const char*>(expected.constBits()), 450 * 300 * 4));
    vdx_drop_pixmap(doc, pm);
    // An area without width or height is an error, not an empty pixmap.
    QVERIFY(vdx_page_get_custom_pixmap(page, 0, 0, 0, 0, 1, 0, &pm) != 0);
    vdx_drop_page(page);
    // Printing at 50 percent: half of 793.7, rounded to 397.
    pm = vdx_print_get_page_pixmap(doc, 1, 0, nullptr, 263, 0, 0, 50, 0, 0);
    QVERIFY(pm);
    QCOMPARE(vdx_pixmap_get_width(pm), 397);
    vdx_drop_pixmap(doc, pm);
    QVERIFY(!vdx_outline_root(doc));
    // IDs and numbers in both directions. In this sample page 2 happens to have the ID 2, which is
    // why an ID that no page has is tried as well; it gives 0 or less.
    QCOMPARE(vdx_pageno_2_pageid(doc, 2), 2LL);
    QCOMPARE(vdx_pageid_2_pageno(doc, 3), 3);
    QVERIFY(vdx_pageid_2_pageno(doc, 77) <= 0);
    QVERIFY(!vdx_get_sign(doc, 1, 10, 10));
    unsigned char* content = nullptr;
    // A document that was not changed gives back the very bytes it was opened from, and not a
    // package written anew.
    QCOMPARE(vdx_document_url_get_content(doc, &content), long(bytes.size()));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(content), bytes.size()), bytes);
    vdx_close_document(doc);
    // Closing a null document has to be harmless, so that callers can clean up without asking.
    vdx_close_document(nullptr);

    // Outline from a document that has one; and a failed open.
    OfdBuilder b;
    const int p1 = b.addPage(QString());
    const int p2 = b.addPage(QString());
    // The target is at 25.4 and 50.8 mm, which is one and two inches and so 96 and 192 px below.
    // The first entry has a child and a brother without any action.
    b.addDocumentXml(QStringLiteral("<ofd:Outlines><ofd:OutlineElem Title=\"一\"><ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"%1\" Left=\"25.4\" Top=\"50.8\"/></ofd:Goto></ofd:Action></ofd:Actions>"
                                    "<ofd:OutlineElem Title=\"一.1\"/></ofd:OutlineElem><ofd:OutlineElem Title=\"二\"/></ofd:Outlines>").arg(p2));
    Q_UNUSED(p1);
    const QByteArray ob = b.build();
    QCOMPARE(vdx_document_url_init(&doc), 0);
    vdx_document_url_append_data(doc, reinterpret_cast<const unsigned char*>(ob.constData()), ob.size());
    QCOMPARE(vdx_document_url_open(doc, "a.ofd"), 0);
    fz_outline_s* root = vdx_outline_root(doc);
    QVERIFY(root);
    QCOMPARE(QString::fromUtf8(vdx_outline_get_title(root)), QStringLiteral("一"));
    int ip = 0, x = 0, y = 0;
    QCOMPARE(vdx_outline_get_pos(doc, root, &ip, &x, &y), 0);
    QCOMPARE(ip, 2);
    QCOMPARE(x, 96);
    QCOMPARE(y, 192);
    QCOMPARE(QString::fromUtf8(vdx_outline_get_title(vdx_outline_down(root))), QStringLiteral("一.1"));
    // An entry without an action has no position, and that is reported as an error and not as page
    // 0.
    QVERIFY(vdx_outline_get_pos(doc, vdx_outline_down(root), &ip, &x, &y) != 0);
    QCOMPARE(QString::fromUtf8(vdx_outline_get_title(vdx_outline_next(root))), QStringLiteral("二"));
    QVERIFY(!vdx_outline_next(vdx_outline_next(root)));
    vdx_close_document(doc);

    QCOMPARE(vdx_document_url_init(&doc), 0);
    vdx_document_url_append_data(doc, reinterpret_cast<const unsigned char*>("junk"), 4);
    // After a failed open the document still exists: it can be asked for its pages, has none, and
    // has to be closed like any other.
    QVERIFY(vdx_document_url_open(doc, "a.ofd") != 0);
    QCOMPARE(vdx_count_pages(doc), 0);
    vdx_close_document(doc);
}

namespace {
// What fakeVerify returns. vdxSignatures sets it before it calls vdx_verify: 0 stands for a valid
// seal and anything else for an error code.
int g_verifyResult = 0;
// Stands in for the hash function of a seal library, with SHA-256. The length is set also when out
// is null, so a caller can ask for the size of 32 bytes first and fetch the hash with a second
// call.
int fakeHash(const unsigned char* data, int len, const char*, int, unsigned char* out, int* outLen)
{
    const QByteArray h = QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(data), len), QCryptographicHash::Sha256);
    if (out)
        memcpy(out, h.constData(), size_t(h.size()));
    *outLen = h.size();
    return 0;
}
// Ignores the seal, the data and the signature, so that the test decides the outcome through
// g_verifyResult.
int fakeVerify(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, const char*, int,
               const char*, int, const unsigned char*, int, int)
{
    return g_verifyResult;
}
// Gives a text the way fakeHash gives a hash: length first, bytes on request. The length is 8,
// without the closing zero, and no zero is written, so the caller has to end the string itself.
int fakeMessage(int, char* out, int* len)
{
    static const char text[] = "bad seal";
    if (out)
        memcpy(out, text, sizeof text - 1);
    *len = sizeof text - 1;
    return 0;
}
}

void TestFixDoc::glyphsWithoutCharacters_data()
{
    QTest::addColumn<QString>("clusters");
    QTest::addColumn<int>("inkedMm"); // the last 4 mm cell from the object's left that has ink
    // Three glyphs but a single DeltaX of 4 mm: ink in the cell at 8 mm shows that the advance is
    // used again for the glyphs that follow.
    QTest::newRow("one glyph per code")
        << "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"3\"><ofd:Glyphs>43 44 45</ofd:Glyphs></ofd:CGTransform>"
        << 8;
    // Each cluster names its own position, so the second glyph has to be placed at code 1 although
    // the text has no characters at all.
    QTest::newRow("clusters one by one")
        << "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\"><ofd:Glyphs>43</ofd:Glyphs></ofd:CGTransform>"
           "<ofd:CGTransform CodePosition=\"1\" CodeCount=\"1\"><ofd:Glyphs>44</ofd:Glyphs></ofd:CGTransform>"
        << 4;
    // Cells past the text only carry glyphs: these clusters name 300000 of them.
    QTest::newRow("codes far past the glyphs")
        << "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"100000\"><ofd:Glyphs>43</ofd:Glyphs></ofd:CGTransform>"
           "<ofd:CGTransform CodePosition=\"200000\" CodeCount=\"100000\"/>"
        << 0;
}

// Producers may write glyphs with an empty text: the clusters place them along the run.
void TestFixDoc::glyphsWithoutCharacters()
{
    QFETCH(QString, clusters);
    QFETCH(int, inkedMm);
    const QByteArray dejavu = readFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (dejavu.isEmpty())
        QSKIP("DejaVuSans.ttf is not installed");
    OfdBuilder b;
    b.addFont(4, QStringLiteral("DejaVu Sans"), dejavu);
    QString objects;
    // Fifty equal objects on top of one another. The picture is that of one, but work that grew
    // with the counts in the clusters would be multiplied: in the last row 50 times 300000 cells.
    for (int i = 0; i < 50; ++i)
        objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"10 10 100 10\" Font=\"4\" Size=\"5\">%2"
                                  "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"4\"></ofd:TextCode></ofd:TextObject>")
                       .arg(i + 10)
                       .arg(clusters);
    b.addPage(objects, QSizeF(120, 30));
    auto doc = Document::openData(b.build(), "g.ofd");
    QVERIFY(doc);
    const QImage img = doc->render(1, 1.0);
    const double mm = 96 / 25.4;
    // Looks at cells of 4 mm from the object's left edge, up to one past the last inked one. For 8
    // the cells 0, 4 and 8 need ink and 12 must have none, so a glyph too many fails as well as
    // one that is missing.
    for (int cell = 0; cell <= inkedMm + 4; cell += 4)
        QCOMPARE(inkPixels(img.copy(QRect(int((10 + cell) * mm), int(10 * mm), int(4 * mm), int(6 * mm)))) > 5,
                 cell <= inkedMm);
}

// A seal picture may be an OFD document, whose own seals could hold a further document,
// as deep as the file is long: its picture shows its content only.
void TestFixDoc::sealDocumentWithoutItsSeals()
{
    // The inner document, used as a seal picture: a green square in its top left and a blue seal
    // of its own over the whole page of 40 by 40 mm.
    OfdBuilder seal;
    const int sealPage =
        seal.addPage(QStringLiteral("<ofd:PathObject ID=\"1\" Boundary=\"0 0 20 20\" Fill=\"true\" "
                                    "Stroke=\"false\"><ofd:FillColor Value=\"0 255 0\"/>%1</ofd:PathObject>")
                         .arg(QLatin1String(kSquare)),
                     QSizeF(40, 40));
    seal.addSignature(sealPage, QRectF(0, 0, 40, 40), OfdBuilder::sealDer(png(Qt::blue, 8, 8)), QStringLiteral("内"),
                      QStringLiteral("2024-01-01"));
    OfdBuilder b;
    const int pid = b.addPage(QString());
    // The outer document carries a seal whose picture is the inner document as a package. Only one
    // level is built, which is enough to see whether the inner seal is drawn.
    b.addSignature(pid, QRectF(20, 20, 40, 40), OfdBuilder::sealDer(seal.build()), QStringLiteral("外"),
                   QStringLiteral("2024-01-02"));
    auto doc = Document::openData(b.build(), "s.ofd");
    QVERIFY(doc);
    const QImage img = doc->sealImage(0);
    QVERIFY(!img.isNull());
    // A quarter of the way in, at 10 mm, there is green. The blue seal would cover it if it were
    // drawn.
    QCOMPARE(QColor(img.pixel(img.width() / 4, img.height() / 4)), QColor(Qt::green));
    // At 35 mm the inner page is empty, and the seal has to be transparent there: neither blue
    // from the inner seal nor white from a page background, which would hide the text beneath a
    // stamp.
    QCOMPARE(qAlpha(img.pixel(img.width() * 7 / 8, img.height() * 7 / 8)), 0);
}

// Checks how a seal is drawn, found and read through the C interface, then how its verification
// answers to a good seal, a bad one and a changed part.
void TestFixDoc::vdxSignatures()
{
    OfdBuilder b;
    const int pid = b.addPage(QString());
    b.addSignature(pid, QRectF(20, 20, 40, 40), OfdBuilder::sealDer(png(Qt::red, 16, 16)),
                   QStringLiteral("测试公司"), QStringLiteral("2024-01-02 03:04:05"));
    const QByteArray bytes = b.build();
    auto own = Document::openData(bytes, "s.ofd");
    QVERIFY(own);
    const QImage img = own->render(1, 1.0);
    // The seal covers 20 to 60 mm in both directions. Its middle at 40 mm is pixel 151, the same
    // point the calls below use to find it.
    QCOMPARE(QColor(img.pixel(int(40 * 96 / 25.4), int(40 * 96 / 25.4))), QColor(Qt::red));
    // Content alone leaves the seal out.
    QCOMPARE(own->render(1, 1.0, 0, QRectF(), RenderContent).pixel(151, 151), qRgb(255, 255, 255));

    vdx_document_s* doc = nullptr;
    vdx_document_url_init(&doc);
    vdx_document_url_append_data(doc, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    QCOMPARE(vdx_document_url_open(doc, "s.ofd"), 0);
    QVERIFY(!vdx_get_sign(doc, 1, 10, 10));
    vdx_sign_s* sign = vdx_get_sign(doc, 1, 151, 151);
    QVERIFY(sign);
    QCOMPARE(QString::fromUtf8(vdx_sign_get_company(doc, sign)), QStringLiteral("测试公司"));
    QCOMPARE(QString::fromUtf8(vdx_sign_get_dosign_date(doc, sign)), QStringLiteral("2024-01-02 03:04:05"));
    long long len = 0;
    // The first call passes no buffer and gets the length; the second fills a buffer of that size.
    // The extra byte leaves room for a closing zero.
    QCOMPARE(vdx_get_doc_sign_value_dat_content(doc, sign, &len, nullptr), 0);
    QByteArray buf(int(len) + 1, '\0');
    QCOMPARE(vdx_get_doc_sign_value_dat_content(doc, sign, &len, buf.data()), 0);
    QCOMPARE(buf.left(int(len)), OfdBuilder::sealDer(png(Qt::red, 16, 16)));
    // Only the length is asked for here: the signed data exists and is not empty.
    QCOMPARE(vdx_get_doc_sign_data(doc, sign, &len, nullptr), 0);
    QVERIFY(len > 0);

    // The functions of a seal library by position: hash in 8, verification in 11, error text in
    // 13. The others stay null.
    void* table[15] = {};
    table[8] = reinterpret_cast<void*>(&fakeHash);
    table[11] = reinterpret_cast<void*>(&fakeVerify);
    table[13] = reinterpret_cast<void*>(&fakeMessage);
    // Without a table nothing can be verified, and that has to count as failure and never as a
    // valid seal.
    QVERIFY(vdx_verify(doc, nullptr, sign, 0) != 0);
    g_verifyResult = 0;
    QCOMPARE(vdx_verify(doc, table, sign, 0), 0);
    g_verifyResult = 9;
    // The callback's error has to come out as some code other than 0. It is kept because the
    // message is fetched by it.
    const int code = vdx_verify(doc, table, sign, 0);
    QVERIFY(code != 0);
    // The text comes from fakeMessage and may be wrapped in more words. It belongs to the caller,
    // who gives it back with vdx_free.
    char* msg = vdx_get_error_msg(doc, code);
    QVERIFY(QString::fromUtf8(msg).contains("bad seal"));
    vdx_free(msg);
    vdx_close_document(doc);

    // A changed part after signing is reported.
    OfdBuilder tampered = b;
    QMap<QString, QByteArray> e = b.entries();
    QByteArray page = e.value("Doc_0/Pages/Page_0/Content.xml");
    // A comment changes the bytes of the page but nothing that is drawn. The signature's digest
    // covers the bytes, so even this has to be noticed.
    page.replace("</ofd:Page>", "<!-- changed --></ofd:Page>");
    QList<QPair<QString, QByteArray>> list;
    for (auto it = e.constBegin(); it != e.constEnd(); ++it)
        list << qMakePair(it.key(), it.key().endsWith("Page_0/Content.xml") ? page : it.value());
    const QByteArray bad = OfdBuilder::zip(list);
    vdx_document_url_init(&doc);
    vdx_document_url_append_data(doc, reinterpret_cast<const unsigned char*>(bad.constData()), bad.size());
    QCOMPARE(vdx_document_url_open(doc, "s.ofd"), 0);
    sign = vdx_get_sign(doc, 1, 151, 151);
    // The callback accepts the seal, so the failure expected next has to come from comparing the
    // digests of the parts.
    g_verifyResult = 0;
    QVERIFY(vdx_verify(doc, table, sign, 0) != 0);
    vdx_close_document(doc);

    // The sample's seals: pictures are found inside the signed values.
    FV_REQUIRE_SAMPLES();
    auto h = Document::open(sample("converter__h.ofd"));
    QVERIFY(h);
    // The same page with and without its seals. If the picture could not be found in the signed
    // value, both would be equal.
    const QImage seals = h->render(1, 0.5);
    const QImage bare = h->render(1, 0.5, 0, QRectF(), RenderContent);
    QVERIFY(seals != bare);
}

// Four threads and this one draw the same page of one document at the same time. It has been drawn
// once before, so this is about reading what is already cached; concurrentFirstRenders() covers
// the first time.
void TestFixDoc::concurrentRendering()
{
    FV_REQUIRE_SAMPLES();
    auto doc = Document::open(sample("converter__ano.ofd"));
    QVERIFY(doc);
    const QImage serial = doc->render(2, 0.4);
    QList<QFuture<QImage>> jobs;
    for (int i = 0; i < 4; ++i)
        jobs << QtConcurrent::run([&doc]() { return doc->render(2, 0.4); });
    const QImage mine = doc->render(2, 0.4);
    QCOMPARE(mine, serial);
    for (auto& j : jobs)
        QCOMPARE(j.result(), serial);
}

// Threads that meet a document's glyphs at the same time, before any thread has drawn them,
// draw what one thread alone draws: small glyphs through masks, large ones as outlines.
void TestFixDoc::concurrentFirstRenders()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    QString text;
    for (int line = 0; line < 6; ++line)
        text += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"5 %2 200 40\" Font=\"1\" Size=\"%3\">"
                               "<ofd:TextCode X=\"0\" Y=\"%3\">汉字排版ABCgj%4</ofd:TextCode></ofd:TextObject>")
                    .arg(100 + line).arg(5 + line * 45).arg(line % 2 ? 4 : 32).arg(line);
    b.addPage(text);
    const QByteArray ofd = b.build();
    // A new document for each round, because glyphs are new to it only once. Several rounds give
    // the threads more chances to collide.
    for (int round = 0; round < 3; ++round) {
        auto fresh = Document::openData(ofd, "together.ofd");
        QVERIFY(fresh);
        QList<QFuture<QImage>> jobs;
        for (int i = 0; i < 4; ++i)
            jobs << QtConcurrent::run([&fresh]() { return fresh->render(1, 1.0); });
        // A second document from the same bytes, drawn by this thread alone, so that the expected
        // picture does not come from the document the threads share.
        auto alone = Document::openData(ofd, "alone.ofd");
        const QImage serial = alone->render(1, 1.0);
        QVERIFY(inkPixels(serial) > 1000);
        for (auto& j : jobs)
            QCOMPARE(j.result(), serial);
    }
}

// NimbusSans's font program, or empty where the URW fonts are not installed.
static QByteArray urwSansProgram()
{
    return readFile(QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"));
}

// A document in the embedded font `program`, a page for each entry of `pages`, a line of text
// for each of its strings, the lines' sizes (mm) taken from `sizes` in turn.
static QByteArray embeddedFontDocument(const QByteArray& program, const QList<QStringList>& pages,
                                       const QList<int>& sizes)
{
    // Starts a page for each list of strings. With the sizes 14 and 5 the lines take turns: 14, 5,
    // 14, 5.
    OfdBuilder b;
    b.addFont(1, QStringLiteral("NimbusSans"), program);
    for (const QStringList& lines : pages) {
        QString text;
        // The size is also the Y of the text, so the baseline lies one size below the top of the
        // object. The string itself is put in last, so a percent sign in it is not taken for a
        // placeholder.
        for (int line = 0; line < lines.size(); ++line)
            text += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"5 %2 200 30\" Font=\"1\" Size=\"%3\">"
                                   "<ofd:TextCode X=\"0\" Y=\"%3\">%4</ofd:TextCode></ofd:TextObject>")
                        .arg(100 + line)
                        .arg(5 + line * 35)
                        .arg(sizes[line % sizes.size()])
                        .arg(lines[line]);
        b.addPage(text);
    }
    return b.build();
}

// A bare CFF program, as producers embed Type1C fonts, draws as the OpenType font it came from.
void TestFixDoc::bareCffProgram()
{
    const QByteArray otf = urwSansProgram();
    if (otf.isEmpty())
        QSKIP("the URW base fonts are not installed");
    // Takes the CFF table out of the OpenType file, which leaves the outlines without the tables
    // that map characters and give widths in the usual way. The engine has to get these from the
    // CFF program itself.
    const QByteArray cff = convfix::cffTable(otf);
    QVERIFY(!cff.isEmpty());
    const QList<QStringList> pages{{QStringLiteral("Bare CFF glyphs, hamburgefonts")}};
    auto whole = Document::openData(embeddedFontDocument(otf, pages, {8}), "otf.ofd");
    auto bare = Document::openData(embeddedFontDocument(cff, pages, {8}), "cff.ofd");
    QVERIFY(whole && bare);
    const QImage a = whole->render(1, 1.0), b = bare->render(1, 1.0);
    QVERIFY(inkPixels(a) > 500);
    QCOMPARE(b.size(), a.size());
    // Counts pixels that differ by more than a quarter of the gray range. Fewer than one for every
    // twenty inked ones are allowed: the two go different ways to the same outlines, so edges may
    // round differently.
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64;
    QVERIFY2(differ < inkPixels(a) / 20, qPrintable(QString::number(differ)));
}

// Render threads share what they look up in a font (glyphs for characters, advances, outlines),
// and a thread loads the font only for what no thread has looked up yet. Threads that meet a
// font for the first time together, each on a page of its own with characters of its own and
// some the embedded font lacks (drawn from a system font), draw what one thread alone draws.
void TestFixDoc::threadsShareFontLookups()
{
    const QByteArray program = urwSansProgram();
    if (program.isEmpty())
        QSKIP("the URW base fonts are not installed");
    // Latin letters, digits, signs and some Chinese, which the font does not have and which
    // therefore come from a system font.
    const QStringList lines{QStringLiteral("Quick brown fox 汉字"), QStringLiteral("jumps over 12345"),
                            QStringLiteral("LAZY DOGS 排版 %@#"), QStringLiteral("Wizards vex jocks")};
    QList<QStringList> pages;
    // Page 1 has the lines in the order 0, 1, 2, 3, page 2 has 1, 2, 3, 0 with each string twice,
    // and so on. So the threads begin with different characters and meet the same ones at
    // different times.
    for (int page = 0; page < 4; ++page) {
        QStringList text;
        for (int line = 0; line < 4; ++line)
            text << lines[(page + line) % 4].repeated(page + 1);
        pages << text;
    }
    // Bytes after the font program change its digest, not its glyphs: a font no thread has met.
    for (int round = 0; round < 3; ++round) {
        // The endings "a" and "b" make two fonts of one program. If both documents had the same,
        // the one drawn alone could profit from what the threads looked up, and a wrong entry
        // would show in both.
        auto together = Document::openData(embeddedFontDocument(program + QByteArray(16 + round, 'a'), pages, {14, 5}),
                                           "together.ofd");
        auto alone = Document::openData(embeddedFontDocument(program + QByteArray(16 + round, 'b'), pages, {14, 5}),
                                        "alone.ofd");
        QVERIFY(together && alone);
        QList<QFuture<QImage>> jobs;
        for (int page = 1; page <= 4; ++page)
            jobs << QtConcurrent::run([&together, page]() { return together->render(page, 1.5); });
        // Waits for all threads before the comparison pictures are drawn, so that those really
        // come from a single thread at work.
        for (auto& j : jobs)
            j.waitForFinished();
        for (int page = 1; page <= 4; ++page) {
            const QImage serial = alone->render(page, 1.5);
            QVERIFY(inkPixels(serial) > 1000);
            QCOMPARE(jobs[page - 1].result(), serial);
        }
    }
}

// A font the threads share is not the first thread's to take along when it ends: the fonts of
// a thread pool's expired thread still draw the characters met after it.
void TestFixDoc::fontsOutliveTheThreadThatMetThemFirst()
{
    const QByteArray program = urwSansProgram();
    if (program.isEmpty())
        QSKIP("the URW base fonts are not installed");
    const QList<QStringList> pages{{QStringLiteral("abc")}, {QStringLiteral("XYZ 789 wxyz")},
                                   {QStringLiteral("Hamburgefonstiv")}};
    // Again two endings, so that the comparison document shares nothing with the one under test.
    auto doc = Document::openData(embeddedFontDocument(program + "ended", pages, {12}), "ended.ofd");
    auto alone = Document::openData(embeddedFontDocument(program + "alone", pages, {12}), "alone.ofd");
    QVERIFY(doc && alone);
    // The first thread loads the font and ends while this one still draws with it.
    QImage first;
    // Two signals in opposite directions: drawn tells this thread that the other has finished its
    // page, and mayEnd keeps the other alive until this one has drawn too.
    std::promise<void> drawn, mayEnd;
    std::thread early([&] {
        first = doc->render(1, 2.0);
        drawn.set_value();
        mayEnd.get_future().wait();
    });
    drawn.get_future().wait();
    // Drawn while the thread that loaded the font is still there.
    const QImage again = doc->render(1, 2.0);
    mayEnd.set_value();
    early.join();
    // By now that thread has ended and whatever it owned is gone. The page has characters that
    // were not drawn before, so the font itself is needed and not just what was remembered of it.
    const QImage later = doc->render(3, 2.0);   // glyphs no thread met before
    QCOMPARE(first, alone->render(1, 2.0));
    QCOMPARE(again, first);
    QCOMPARE(later, alone->render(3, 2.0));
    QVERIFY(inkPixels(later) > 500);
}

// The installed `family` in a style as Qt's own text uses it, unhinted at 100 pixels per em.
static QRawFont qtSystemFont(const QString& family, bool bold, bool italic)
{
    // Qt gives some other family if the one asked for is not installed, so callers compare
    // familyName() before they rely on the result.
    QFont f(family);
    f.setPixelSize(100);
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Without merging, a character the font lacks gives glyph 0 and is not quietly taken from
    // another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    QRawFont raw = QRawFont::fromFont(f);
    // Sets the size once more on the raw font itself. At 100 pixels per em an advance divided by
    // 100 is in em.
    raw.setPixelSize(100);
    return raw;
}

void TestFixDoc::advancesFollowTheFont_data()
{
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("programFile");
    QTest::addColumn<QString>("systemFamily"); // the installed family a font without program is drawn in
    QTest::newRow("embedded program") << QStringLiteral("NimbusSans")
                                      << QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf")
                                      << QString();
    QTest::newRow("embedded bold program")
        << QStringLiteral("NimbusRoman") << QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf")
        << QString();
    QTest::newRow("system font") << QStringLiteral("黑体") << QString() << QStringLiteral("Noto Sans CJK SC");
    QTest::newRow("installed family") << QStringLiteral("DejaVu Sans Mono") << QString()
                                      << QStringLiteral("DejaVu Sans Mono");
    QTest::newRow("installed family, other case")
        << QStringLiteral("dejavu sans mono") << QString() << QStringLiteral("DejaVu Sans Mono");
    // Not installed: its metric-compatible face, not the alias fontconfig would pick by itself.
    QTest::newRow("family only aliased") << QStringLiteral("Times New Roman") << QString()
                                         << QStringLiteral("Nimbus Roman");
    QTest::newRow("unknown sans family") << QStringLiteral("Arial") << QString() << QStringLiteral("Nimbus Sans");
    QTest::newRow("unknown family") << QStringLiteral("SomeUnknownFace") << QString()
                                    << QStringLiteral("Noto Serif CJK SC");
}

// Text without DeltaX advances by the font's own advances, to the 1/64 pixel FreeType gives them
// unhinted at the glyphs' reference size, whether read from the font's tables or from its glyphs.
// A font without program is the installed family it names, else one of two stand-ins.
void TestFixDoc::advancesFollowTheFont()
{
    // Sets up the same font twice, once through Qt as raw and once in a document, and compares the
    // distance between neighbouring characters.
    QFETCH(QString, fontName);
    QFETCH(QString, programFile);
    QFETCH(QString, systemFamily);
    QByteArray program;
    QRawFont raw;
    if (!programFile.isEmpty()) {
        program = readFile(programFile);
        if (program.isEmpty())
            QSKIP("the URW base fonts are not installed");
        raw.loadFromData(program, 100, QFont::PreferNoHinting);
    } else {
        QProcess list; // fontconfig's listing: only the families it really has
        list.start(QStringLiteral("fc-list"), {QStringLiteral("-q"), fontName});
        if (!list.waitForFinished() || (list.exitCode() == 0) != (fontName.toLower() == systemFamily.toLower()))
            QSKIP(qPrintable(fontName + QStringLiteral(" is installed here otherwise than this row expects")));
        raw = qtSystemFont(systemFamily, false, false);
        // Qt may name the foundry after the family: "Nimbus Sans [urw]".
        if (!raw.familyName().startsWith(systemFamily))
            QSKIP(qPrintable(systemFamily + QStringLiteral(" is not installed")));
    }
    QVERIFY(raw.isValid());
    // ASCII only, so that a character is one code unit and one glyph, and character i of the page
    // belongs to letter i of the string.
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog; 0123456789 WAVY jiggly (fill) ?!");
    OfdBuilder b;
    b.addFont(1, fontName, program);
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"0 10 600 20\" Font=\"1\" Size=\"7\">"
                             "<ofd:TextCode X=\"0\" Y=\"7\">%1</ofd:TextCode></ofd:TextObject>")
                  .arg(line),
              QSizeF(620, 60));
    auto doc = Document::openData(b.build(), "advances.ofd");
    QVERIFY(doc);
    const QList<TextChar> chars = doc->pageText(1);
    // Spaces count as characters as well. Without that the indices below would shift.
    QCOMPARE(chars.size(), line.size());
    const double pxPerMm = 96 / 25.4;
    // The distance to the next character is measured, so the last one, which has none, is left
    // out.
    for (int i = 0; i + 1 < line.size(); ++i) {
        const QVector<QPointF> adv = raw.advancesForGlyphIndexes(raw.glyphIndexesForString(line.mid(i, 1)));
        QCOMPARE(adv.size(), 1);
        // From pixels at 100 per em to the text's 7 mm: an advance of 50 is half an em, so 3.5 mm
        // or 13.23 px.
        const double expected = adv[0].x() / 100 * 7 * pxPerMm;
        const double got = chars[i + 1].rect.left() - chars[i].rect.left();
        QVERIFY2(qAbs(got - expected) < 1e-6,
                 qPrintable(QStringLiteral("'%1': %2 px, the font says %3").arg(line[i]).arg(got).arg(expected)));
    }
}

void TestFixDoc::standardFontsDrawInMetricFaces_data()
{
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("face"); // the metric-compatible face its Latin letters come from
    QTest::newRow("Courier") << QStringLiteral("Courier") << QStringLiteral("Nimbus Mono PS");
    QTest::newRow("Courier-Bold") << QStringLiteral("Courier-Bold") << QStringLiteral("Nimbus Mono PS");
    QTest::newRow("CourierNew") << QStringLiteral("CourierNew") << QStringLiteral("Nimbus Mono PS");
    QTest::newRow("Courier New") << QStringLiteral("Courier New") << QStringLiteral("Nimbus Mono PS");
    QTest::newRow("Helvetica") << QStringLiteral("Helvetica") << QStringLiteral("Nimbus Sans");
    QTest::newRow("Arial") << QStringLiteral("Arial") << QStringLiteral("Nimbus Sans");
    QTest::newRow("Times-Roman") << QStringLiteral("Times-Roman") << QStringLiteral("Nimbus Roman");
    QTest::newRow("TimesNewRoman") << QStringLiteral("TimesNewRoman") << QStringLiteral("Nimbus Roman");
    QTest::newRow("Symbol") << QStringLiteral("Symbol") << QStringLiteral("Standard Symbols PS");
    QTest::newRow("ZapfDingbats") << QStringLiteral("ZapfDingbats") << QStringLiteral("D050000L");
}

// A standard PDF font (or its usual alias) that no program comes with sets its Latin letters in
// the installed metric-compatible face, so Courier stays monospaced (a style in the name aside);
// Chinese in it still comes from a Chinese face.
void TestFixDoc::standardFontsDrawInMetricFaces()
{
    QFETCH(QString, fontName);
    QFETCH(QString, face);
    // The face whose advances are expected, loaded through Qt. A missing one gives another family,
    // which the check below turns into a skip.
    const QRawFont raw = qtSystemFont(face, false, false);
    // Qt names the foundry after the family: "Nimbus Sans [urw]".
    if (!raw.familyName().startsWith(face))
        QSKIP(qPrintable(face + QStringLiteral(" is not installed (fonts-urw-base35)")));
    // Symbol and ZapfDingbats faces map these codes to their own glyphs, as the PDF fonts do.
    const QString latin = QStringLiteral("il.WMm0");
    OfdBuilder b;
    b.addFont(1, fontName);
    // The page itself holds only three Chinese characters. The Latin letters are not drawn but
    // measured through textMetrics, which needs a page and the font's ID.
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"0 0 100 30\" Font=\"1\" Size=\"8\">"
                             "<ofd:TextCode X=\"2\" Y=\"20\">\u4e00\u4e00\u4e00</ofd:TextCode></ofd:TextObject>"),
              QSizeF(100, 30));
    auto doc = Document::openData(b.build(), "standard.ofd");
    QVERIFY(doc);
    QCOMPARE(doc->fontResources().size(), 1);
    const qint64 id = doc->fontResources().first().id;
    // The advances are in em, one for each character, and are therefore compared with Qt's values
    // divided by 100.
    const TextMetrics m = doc->textMetrics(1, id, latin);
    QCOMPARE(m.advances.size(), latin.size());
    const QVector<quint32> glyphs = raw.glyphIndexesForString(latin);
    const QVector<QPointF> adv = raw.advancesForGlyphIndexes(glyphs);
    for (int i = 0; i < latin.size(); ++i) {
        // Glyph 0 is the one for missing characters. Its advance would be a meaningless number to
        // compare with.
        QVERIFY2(glyphs[i] != 0, qPrintable(face + QStringLiteral(" lacks ") + latin[i]));
        QVERIFY2(qAbs(m.advances[i] - adv[i].x() / 100) < 1e-3, qPrintable(QStringLiteral("'%1': %2 em, %3 has %4 em")
                                                                               .arg(latin[i])
                                                                               .arg(m.advances[i])
                                                                               .arg(face)
                                                                               .arg(adv[i].x() / 100)));
    }
    // The string mixes the narrowest and the widest letters, so equal advances mean a monospaced
    // face.
    if (face == QLatin1String("Nimbus Mono PS"))
        for (int i = 1; i < latin.size(); ++i)
            QCOMPARE(m.advances[i], m.advances[0]);
    // "\u4e00" is a flat stroke in a Chinese face; a face without it draws boxes as tall as the line.
    const TextMetrics han = doc->textMetrics(1, id, QStringLiteral("\u4e00"));
    QCOMPARE(han.advances.size(), 1);
    // A Chinese character is one em wide, a missing-glyph box of a Latin face usually is not.
    QVERIFY2(qAbs(han.advances[0] - 1.0) < 0.01, qPrintable(QString::number(han.advances[0])));
    const QImage page = doc->render(1, 4.0).convertToFormat(QImage::Format_RGB32);
    // Starts empty and grows with each dark pixel into the rectangle around all the ink.
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    // Three strokes side by side, 8 mm each, are about 363 px wide at this scale and only a few
    // high. Boxes of the text's height would be near 121 px, and four times that is more than the
    // width.
    QVERIFY2(ink.width() > 20 && ink.height() * 4 < ink.width(),
             qPrintable(QStringLiteral("ink %1x%2").arg(ink.width()).arg(ink.height())));
}

void TestFixDoc::hanTextDrawsInSimplifiedChineseFaces_data()
{
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("style"); // "Serif" or "Sans": the Noto CJK faces the text is drawn in
    QTest::newRow("unknown family") << QStringLiteral("SomeUnknownFace") << QStringLiteral("Serif");
    QTest::newRow("宋体") << QStringLiteral("宋体") << QStringLiteral("Serif");
    QTest::newRow("黑体") << QStringLiteral("黑体") << QStringLiteral("Sans");
    QTest::newRow("standard PDF font") << QStringLiteral("Courier") << QStringLiteral("Serif");
}

// Han text in a font that is not installed, in a document that names no language, draws in the
// Simplified Chinese forms (骨 and 直 differ from the Japanese ones), Latin fonts' too.
void TestFixDoc::hanTextDrawsInSimplifiedChineseFaces()
{
    // Draws two characters whose Chinese and Japanese forms differ, then measures whether the page
    // is nearer to one face or to the other.
    QFETCH(QString, fontName);
    QFETCH(QString, style);
    const double scale = 2;
    const double px = scale * 96 / 25.4; // pixels per mm
    const double size = 15;              // mm
    const QString text = QStringLiteral("骨直");
    // The text as Qt draws it in one face, at the same place and size.
    auto drawn = [&](const QString& family, const QSize& pixels) {
        QImage img(pixels, QImage::Format_RGB32);
        img.fill(Qt::white);
        QRawFont raw = qtSystemFont(family, false, false);
        // Another family was substituted, so there is nothing to compare with; the null image
        // leads to the skip below.
        if (!raw.familyName().startsWith(family))
            return QImage();
        raw.setPixelSize(size * px);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The place the page gives the text: X = 2 and Y = 15 mm in an object that begins at the
        // page's corner.
        QPointF pen(2 * px, 15 * px);
        const QVector<quint32> glyphs = raw.glyphIndexesForString(text);
        const QVector<QPointF> adv = raw.advancesForGlyphIndexes(glyphs);
        for (int i = 0; i < glyphs.size(); ++i) {
            p.fillPath(raw.pathForGlyph(glyphs[i]).translated(pen), Qt::black);
            pen += adv[i];
        }
        return img;
    };
    OfdBuilder b;
    b.addFont(1, fontName);
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"0 0 40 20\" Font=\"1\" Size=\"15\">"
                             "<ofd:TextCode X=\"2\" Y=\"15\">%1</ofd:TextCode></ofd:TextObject>")
                  .arg(text),
              QSizeF(40, 20));
    auto doc = Document::openData(b.build(), "han.ofd");
    QVERIFY(doc);
    const QImage page = doc->render(1, scale).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!page.isNull());
    const QImage sc = drawn(QStringLiteral("Noto %1 CJK SC").arg(style), page.size());
    const QImage jp = drawn(QStringLiteral("Noto %1 CJK JP").arg(style), page.size());
    if (sc.isNull() || jp.isNull())
        QSKIP("the Noto CJK faces are not installed (fonts-noto-cjk)");
    auto difference = [&](const QImage& other) {
        qint64 sum = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                sum += qAbs(qGray(page.pixel(x, y)) - qGray(other.pixel(x, y)));
        return sum;
    };
    const qint64 toSc = difference(sc), toJp = difference(jp);
    // The page need not equal Qt's picture, as the edges are smoothed differently. It has to be at
    // least three times nearer to the Chinese forms than to the Japanese, which a mere difference
    // in smoothing cannot bring about.
    QVERIFY2(toSc * 3 < toJp,
             qPrintable(QStringLiteral("%1 from the SC forms, %2 from the JP ones").arg(toSc).arg(toJp)));
}

// A row names the font's encoding and character collection, the codes of the two characters in it,
// the way the page is drawn and the face it has to resemble. The same characters have different
// codes in each collection, so the codes alone do not tell the forms.
void TestFixDoc::pdfHanFontsWithoutProgramDrawInTheirCollectionsForms_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("ordering");
    QTest::addColumn<QByteArray>("codes"); // 骨直 in the encoding, as a PDF string
    QTest::addColumn<QString>("road");     // "view", "print" or "OFD": the page render, its print, its conversion
    QTest::addColumn<QString>("forms");    // the Noto CJK face whose forms the page shows
    QTest::addColumn<QString>("notForms"); // the one it must not show
    // CIDs of 骨 and 直 in each character collection.
    const QByteArray gb1 = "<072011B0>", cns1 = "<09F6065C>", japan1 = "<080E0BDA>";
    for (const char* road : {"view", "print", "OFD"}) {
        QTest::addRow("Identity-H, Adobe-GB1, %s", road)
            << QByteArray("Identity-H") << QByteArray("GB1") << gb1 << road << "SC"
            << "JP";
    }
    // An OFD names the font, not its forms: the converted page is drawn in the Chinese ones.
    for (const char* road : {"view", "print"})
        QTest::addRow("Identity-H, Adobe-Japan1, %s", road)
            << QByteArray("Identity-H") << QByteArray("Japan1") << japan1 << road << "JP"
            << "SC";
    // The codes of this encoding are the characters' Unicode values, U+9AA8 and U+76F4, so the
    // collection is needed for the choice of forms only.
    QTest::newRow("UniGB-UCS2-H") << QByteArray("UniGB-UCS2-H") << QByteArray("GB1") << QByteArray("<9AA876F4>")
                                  << "view"
                                  << "SC"
                                  << "JP";
    QTest::newRow("Identity-H, Adobe-CNS1") << QByteArray("Identity-H") << QByteArray("CNS1") << cns1 << "view"
                                            << "TC"
                                            << "SC";
    // Codes that name no collection's characters, read through the font's ToUnicode map.
    QTest::newRow("Identity-H, Adobe-Identity")
        << QByteArray("Identity-H") << QByteArray("Identity") << QByteArray("<00010002>") << "view"
        << "SC"
        << "JP";
}

// A PDF's CJK font without its program draws in the forms of the character collection it names,
// not in those of the first face of the installed collection file (the Japanese one): on the
// page view, in print and in the PDF converted to OFD.
void TestFixDoc::pdfHanFontsWithoutProgramDrawInTheirCollectionsForms()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, ordering);
    QFETCH(QByteArray, codes);
    QFETCH(QString, road);
    QFETCH(QString, forms);
    QFETCH(QString, notForms);
    const double scale = 3;           // the scale the engine prints PDF pages at: no resampling
    // A point is 1/72 inch and the engine works with 96 pixels to the inch, so at scale 3 a point
    // is 4 pixels.
    const double k = scale * 96 / 72; // pixels per point
    const double size = 36;           // points
    const QByteArray content = "BT /F 36 Tf 6 18 Td " + codes + " Tj ET";
    const QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
                                 "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                 "2 beginbfchar <0001> <9AA8> <0002> <76F4> endbfchar "
                                 "endcmap CMapName currentdict /CMap defineresource pop end end";
    // The objects are numbered from 1 in the order of this list: 4 is the text, 5 the font, 6 its
    // descendant, 7 the descriptor and 8 the ToUnicode map. References such as "5 0 R" depend on
    // it, so a new object belongs at the end. The descriptor names no font file, which is what
    // makes the engine choose a face.
    const QByteArray pdf = handMadePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 90 60] /Resources << /Font << /F 5 0 R >> >> /Contents 4 0 R >>",
         "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /" + encoding + " /DescendantFonts [6 0 R]"
             + (ordering == "Identity" ? " /ToUnicode 8 0 R" : "") + " >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun /CIDSystemInfo << /Registry (Adobe) /Ordering ("
             + ordering + ") /Supplement 2 >> /DW 1000 /FontDescriptor 7 0 R >>",
         "<< /Type /FontDescriptor /FontName /SimSun /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
         "/Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>",
         "<< /Length " + QByteArray::number(toUnicode.size()) + " >>\nstream\n" + toUnicode + "\nendstream"});
    // 骨直 as Qt draws them in one face, at the same place and size.
    auto drawn = [&](const QString& family, const QSize& pixels) {
        QImage img(pixels, QImage::Format_RGB32);
        img.fill(Qt::white);
        QRawFont raw = qtSystemFont(family, false, false);
        if (!raw.familyName().startsWith(family))
            return QImage();
        raw.setPixelSize(size * k);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // PDF counts y from the bottom of the page and the painter from the top: 18 of 60 points
        // up is 42 down, or 168 px.
        QPointF pen(6 * k, (60 - 18) * k);
        const QVector<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("骨直"));
        const QVector<QPointF> adv = raw.advancesForGlyphIndexes(glyphs);
        for (int i = 0; i < glyphs.size(); ++i) {
            p.fillPath(raw.pathForGlyph(glyphs[i]).translated(pen), Qt::black);
            pen += adv[i];
        }
        return img;
    };
    auto doc = Document::openData(pdf, "han.pdf");
    QVERIFY(doc);
    QString why;
    QImage page;
    if (road == QLatin1String("print")) {
        // As a print job paints a page: the engine's paint, in page units.
        page = QImage((doc->pageSize(1) * scale).toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        p.scale(scale, scale);
        QVERIFY2(doc->paint(&p, 1, RenderRequest(), &why), qPrintable(why));
    } else if (road == QLatin1String("OFD")) {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("han.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
        file.close();
        auto source = Document::open(file.fileName(), &why);
        QVERIFY2(source, qPrintable(why));
        // The conversion is saved and opened again before it is drawn, so the picture comes from
        // what the OFD file says and not from the PDF still in memory.
        auto converted = Document::convertToOfd(*source, {1}, {}, nullptr, &why);
        QVERIFY2(converted, qPrintable(why));
        const QString saved = dir.filePath(QStringLiteral("han.ofd"));
        QVERIFY2(converted->saveAs(saved, &why), qPrintable(why));
        auto ofd = Document::open(saved, &why);
        QVERIFY2(ofd, qPrintable(why));
        page = ofd->render(1, scale, 0, QRectF(), RenderRequest(), &why);
    } else {
        page = doc->render(1, scale, 0, QRectF(), RenderRequest(), &why);
    }
    QVERIFY2(!page.isNull(), qPrintable(why));
    page = page.convertToFormat(QImage::Format_RGB32);
    // Both comparison pictures get the size of the page actually drawn, so that the pixel loops
    // below fit whichever way it came about.
    const QImage want = drawn(QStringLiteral("Noto Serif CJK %1").arg(forms), page.size());
    const QImage other = drawn(QStringLiteral("Noto Serif CJK %1").arg(notForms), page.size());
    if (want.isNull() || other.isNull())
        QSKIP("the Noto CJK faces are not installed (fonts-noto-cjk)");
    auto difference = [&](const QImage& ref) {
        qint64 sum = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                sum += qAbs(qGray(page.pixel(x, y)) - qGray(ref.pixel(x, y)));
        return sum;
    };
    const qint64 toWant = difference(want), toOther = difference(other);
    // The same measure as in hanTextDrawsInSimplifiedChineseFaces(): nearer by a factor of three,
    // not equal.
    QVERIFY2(toWant * 3 < toOther, qPrintable(QStringLiteral("%1 from the %2 forms, %3 from the %4 ones")
                                                  .arg(toWant)
                                                  .arg(forms)
                                                  .arg(toOther)
                                                  .arg(notForms)));
}

// Two embedded programs, one of each outline format, and system fonts in four styles. Bold and
// italic apply to the system fonts only; an embedded program is drawn as it is.
void TestFixDoc::outlinesFollowTheFont_data()
{
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("programFile");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("embedded CFF program") << QStringLiteral("NimbusRoman")
                                          << QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf")
                                          << false << false;
    QTest::newRow("embedded TrueType program") << QStringLiteral("DejaVuSans")
                                               << QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
                                               << false << false;
    QTest::newRow("system font") << QStringLiteral("宋体") << QString() << false << false;
    QTest::newRow("system font, bold") << QStringLiteral("黑体") << QString() << true << false;
    QTest::newRow("system font, italic") << QStringLiteral("宋体") << QString() << false << true;
    QTest::newRow("system font, bold italic") << QStringLiteral("黑体") << QString() << true << true;
}

// Glyphs are drawn in the outlines Qt's own text gives the same font: the same face for a
// system family and style (slanted where the family has no italic), the same curves.
void TestFixDoc::outlinesFollowTheFont()
{
    // Paints the text a second time with Qt's outlines, at the places the engine gives for its
    // characters, and counts the pixels that differ.
    QFETCH(QString, fontName);
    QFETCH(QString, programFile);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QByteArray program;
    QRawFont raw;
    OfdBuilder b;
    if (!programFile.isEmpty()) {
        program = readFile(programFile);
        if (program.isEmpty())
            QSKIP("the font program is not installed (fonts-urw-base35, fonts-dejavu-core)");
        raw.loadFromData(program, 100, QFont::PreferNoHinting);
        b.addFont(1, fontName, program);
    } else {
        // The sans serif face for a name with 黑 in it, otherwise the one with serifs. The document
        // gets the same style through its font entry.
        raw = qtSystemFont(fontName.contains(QStringLiteral("黑")) ? QStringLiteral("Noto Sans CJK SC")
                                                                  : QStringLiteral("Noto Serif CJK SC"),
                           bold, italic);
        b.addSystemFont(1, fontName, bold, italic);
    }
    QVERIFY(raw.isValid());
    // Characters an embedded program lacks are drawn in a stand-in font: only the system fonts get CJK.
    const QString line = QStringLiteral("Quick fox, WAVY jigs (\u00a0) 09") + (program.isEmpty() ? QStringLiteral(" 中文字体") : QString());
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"0 10 200 20\" Font=\"1\" Size=\"7\">"
                             "<ofd:TextCode X=\"0\" Y=\"7\">%1</ofd:TextCode></ofd:TextObject>")
                  .arg(line),
              QSizeF(200, 30));
    auto doc = Document::openData(b.build(), "outlines.ofd");
    QVERIFY(doc);
    const double scale = 3, pxPerMm = 96 / 25.4 * scale;
    // Asks for glyphs to be drawn as outlines, also where small text would go through masks.
    // Otherwise the way of drawing would be compared along with the shape.
    const QImage drawn = doc->render(1, scale, 0, QRectF(), RenderDefault | RenderGlyphOutlines)
                             .convertToFormat(QImage::Format_RGB32);
    QImage expected(drawn.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    const QList<TextChar> chars = doc->pageText(1);
    QCOMPARE(chars.size(), line.size());
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < line.size(); ++i) {
            const QVector<quint32> g = raw.glyphIndexesForString(line.mid(i, 1));
            QCOMPARE(g.size(), 1);
            QTransform t;
            // The horizontal place is taken from the engine's own character boxes, so this test
            // says nothing about advances. The baseline is at 10 mm for the object plus 7 for the
            // text, 17 in all.
            t.translate(chars[i].rect.left() * scale, 17 * pxPerMm);
            // The outline is that of a font at 100 px and is brought to 7 mm.
            t.scale(7 * pxPerMm / 100, 7 * pxPerMm / 100);
            p.fillPath(t.map(raw.pathForGlyph(g[0])), Qt::black);
        }
    }
    int ink = 0, apart = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            // Ink is counted in the expected picture, so that a page on which nothing was drawn
            // differs by all of it.
            ink += qGray(expected.pixel(x, y)) < 128;
            apart += qAbs(qGray(drawn.pixel(x, y)) - qGray(expected.pixel(x, y))) > 64;
        }
    QVERIFY(ink > 3000);
    // Fewer than one pixel in 200 inked ones may be off, ten times stricter than in
    // bareCffProgram().
    QVERIFY2(apart * 200 < ink, qPrintable(QStringLiteral("%1 of %2 pixels apart").arg(apart).arg(ink)));
}

// A program that shows OFD pages does not load poppler and what it pulls in, nor libcrypto
// before a signature is checked; the first PDF opened brings poppler in and renders.
void TestFixDoc::pdfLibrariesLoadWithTheFirstPdf()
{
    QVERIFY(!libraryLoaded("libpoppler"));
    // Something else in the process may have brought libcrypto in before, such as a platform
    // plugin. What is checked is therefore that drawing an OFD page does not change the answer.
    const bool cryptoAtStart = libraryLoaded("libcrypto");
    OfdBuilder b;
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"10\" Boundary=\"10 10 30 30\" Fill=\"true\">%1</ofd:PathObject>")
                  .arg(QLatin1String(kSquare)));
    QString err;
    auto ofd = Document::openData(b.build(), "t.ofd", &err);
    QVERIFY2(ofd, qPrintable(err));
    QVERIFY(inkPixels(ofd->render(1, 1.0)) > 100);
    QVERIFY(!libraryLoaded("libpoppler"));
    QCOMPARE(libraryLoaded("libcrypto"), cryptoAtStart);

    QByteArray pdf;
    {
        // The block makes sure that painter, writer and buffer end in this order; the PDF is
        // complete only when the painter has ended.
        QBuffer buf(&pdf);
        buf.open(QIODevice::WriteOnly);
        QPdfWriter w(&buf);
        QPainter p(&w);
        p.fillRect(QRect(0, 0, 2000, 2000), Qt::black);
    }
    auto doc = Document::openData(pdf, "x.pdf", &err);
    QVERIFY2(doc, qPrintable(err));
    // Shows that the check above can fail at all: once it is needed, the library is found under
    // this name.
    QVERIFY(libraryLoaded("libpoppler"));
    QVERIFY(inkPixels(doc->render(1, 0.5)) > 100);
}

// Paints an OFD page into a PDF and reads that as a document, then does the same with text, with a
// broken PDF and with a picture.
void TestFixDoc::pdfAndImages()
{
    FV_REQUIRE_SAMPLES();
    auto ofd = Document::open(sample("reader__chineseDir.ofd"));
    QVERIFY(ofd);
    QByteArray pdf;
    {
        QBuffer buf(&pdf);
        buf.open(QIODevice::WriteOnly);
        QPdfWriter w(&buf);
        // At 96 dots per inch the writer's units are the engine's page units, so paint() fills the
        // page without scaling.
        w.setResolution(96);
        // The writer wants points: 793.7 px * 72 / 96 = 595.3. Together with margins of zero this
        // gives a page of the same size as the original.
        w.setPageSize(QPageSize(QSizeF(ofd->pageSize(1).width() * 72 / 96, ofd->pageSize(1).height() * 72 / 96), QPageSize::Point));
        w.setPageMargins(QMarginsF());
        QPainter p(&w);
        QVERIFY(ofd->paint(&p, 1));
    }
    QString err;
    auto doc = Document::openData(pdf, "x.pdf", &err);
    QVERIFY2(doc, qPrintable(err));
    QCOMPARE(doc->format(), Format::Pdf);
    QCOMPARE(doc->pageCount(), 1);
    // The size goes through points and back, and a PDF may keep it in whole points, so it may be
    // off by less than 2 px.
    QVERIFY(qAbs(doc->pageSize(1).width() - ofd->pageSize(1).width()) < 2);
    QVERIFY(inkPixels(doc->render(1, 0.5)) > 20);
    QByteArray textPdf;
    {
        QBuffer buf(&textPdf);
        buf.open(QIODevice::WriteOnly);
        QPdfWriter w(&buf);
        QPainter p(&w);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        p.drawText(QPointF(500, 500), QStringLiteral("Hello PDF"));
    }
    auto withText = Document::openData(textPdf, "t.pdf");
    QVERIFY(withText);
    // Only part of the text is asked for, since how spaces come back depends on the way the PDF
    // places its glyphs.
    QVERIFY(withText->pageString(1).contains(QStringLiteral("Hello")));
    QCOMPARE(withText->search(1, QStringLiteral("pdf")).size(), 1);
    // The beginning says PDF, so the format is recognized, but there is nothing behind it to open.
    // The result has to be null.
    QVERIFY(!Document::openData("%PDF-1.4 broken", "x.pdf", &err));

    auto image = Document::openData(png(Qt::blue, 96, 48), "x.png", &err);
    QVERIFY2(image, qPrintable(err));
    QCOMPARE(image->format(), Format::Image);
    QCOMPARE(image->pageCount(), 1);
    // A picture is a document of one page that is as large as the picture in pixels. At twice the
    // size it is 192 by 96, and 100,50 lies within.
    QCOMPARE(image->pageSize(1).toSize(), QSize(96, 48));
    QCOMPARE(QColor(image->render(1, 2.0).pixel(100, 50)), QColor(Qt::blue));
}

// The compliance check's raw parts: stored order and bytes kept, each XML part typed by its
// root element, a malformed one left untyped, and written back unchanged.
void TestFixDoc::rawPartsRoundTrip()
{
    const QList<QPair<QString, QByteArray>> entries = {
        {QStringLiteral("OFD.xml"), "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"/>"},
        {QStringLiteral("Doc_0/Document.xml"), "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"></ofd:Document>"},
        {QStringLiteral("Doc_0/Pages/Page_0/Content.xml"), "<ofd:Page><ofd:Content>"},      // unclosed
        {QStringLiteral("Doc_0/Res/undeclared.xml"), "<x:Res><x:Fonts/></x:Res>"},         // prefix never declared
        {QStringLiteral("Doc_0/Res/pic.png"), QByteArray("\x89PNG\r\n", 6)},
        {QStringLiteral("Doc_0/名称.xml"), "<Attachments/>"}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("raw.ofd"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(OfdBuilder::zip(entries));
    f.close();

    QList<fixdoc::PackagePart> parts;
    QString error;
    QVERIFY2(fixdoc::readPackageParts(path, &parts, &error), qPrintable(error));
    QCOMPARE(parts.size(), entries.size());
    // In the order of the parts: the unclosed page and the PNG have no root, while the one with an
    // undeclared prefix is still known as Res, because only the part after the colon counts.
    const QStringList roots = {"OFD", "Document", "", "Res", "", "Attachments"};
    for (int i = 0; i < parts.size(); ++i) {
        QCOMPARE(parts[i].name, entries[i].first);
        QCOMPARE(parts[i].data, entries[i].second);
        QCOMPARE(parts[i].rootElement, roots[i]);
    }
    const QByteArray written = fixdoc::packagePartsBytes(parts, &error);
    QVERIFY2(!written.isEmpty(), qPrintable(error));
    // Compared as lists, so the order of the parts has to be kept and not just their names and
    // bytes.
    QCOMPARE(OfdBuilder::unzip(written), entries);
}

// The second row is a sound zip that only lacks OFD.xml, so it has to be refused for what it
// contains and not for its form.
void TestFixDoc::rawPartsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a zip") << QByteArray("%PDF-1.7 not a package");
    QTest::newRow("no OFD.xml") << OfdBuilder::zip({{QStringLiteral("Doc_0/Document.xml"), "<Document/>"}});
    QTest::newRow("empty file") << QByteArray();
}

void TestFixDoc::rawPartsRefused()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.ofd"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QList<fixdoc::PackagePart> parts;
    QString error;
    QVERIFY(!fixdoc::readPackageParts(path, &parts, &error));
    // After a failure the list is empty, so a caller that overlooks the result does not go on with
    // half a package.
    QVERIFY(parts.isEmpty());
    QVERIFY(!error.isEmpty());
}

// Creates the application object that fonts and painting need before any test runs. The moc output
// is included after it because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestFixDoc)
#include "tst_fixdoc.moc"
