// The document managers over real engine documents: add, list, remove, and what
// survives a save and reopen.
#include "FVDocAnnotManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocBookmarkManager.h"
#include "FVDocComplianceCheck_Ofd.h"
#include "FVDocCustomTagManager.h"
#include "FVDocEncryptManager.h"
#include "FVDocManager.h"
#include "FVDocObjectManager_Ofd.h"
#include "FVDocOutlineManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocTextManager.h"
#include "FVDocWatermarkManager.h"
#include "FVComputerInfo.h"
#include "FVDocument.h"
#include "FVDocument_Ofd.h"
#include "FVDocument_Pdf.h"
#include "fvdocopen.h"
#include "OESFunctionTable.h"
#include "OESSealStore.h"
#include "hostilepdfs.h"
#include "ofdbuilder.h"
#include "peakmemory.h"
#include "savedparts.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QXmlStreamReader>
#include <memory>
#include "samples.h"

namespace {

// Follows the next links from the given node and appends one UTF-16 unit for each, so a null chain
// gives an empty string. The cast to ushort keeps only the low 16 bits of charCode, which is
// enough for the characters in these fixtures. The chain is only read here; a search hit passed in
// must still be released with FVDocTextManager::freeChain by the test that got it.
QString chainText(const FVTextInfo* c)
{
    QString s;
    for (; c; c = c->next)
        s += QChar(ushort(c->charCode));
    return s;
}

// Many tests depend on details of this package. Page 1 holds the text object with ID 10 first and
// the path with ID 11 second, so they are groups 0 and 1 in objects(), and customTags() links to
// ID 10. The word 乙方 stands once on each page, which is why textAndSearch() expects two hits.
// Change the text, the IDs or the order and those tests change with it.
QByteArray fixture()
{
    // Coordinates in the package are millimetres, while the managers work in pixels at 96 to the
    // inch. The text box at 10, 20 with size 100 by 10 therefore covers about x 38 to 416 and y 76
    // to 113 on the view, which is the range to use when picking a point to hit.
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    // The DeltaX value "g 7 5" means the advance 5 repeated 7 times: eight characters need seven
    // steps between them.
    const QString text = QStringLiteral(
        "<ofd:TextObject ID=\"10\" Boundary=\"10 20 100 10\" Font=\"3\" Size=\"5\">"
        "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 7 5\">合同编号甲方乙方</ofd:TextCode></ofd:TextObject>"
        "<ofd:PathObject ID=\"11\" Boundary=\"10 60 50 20\"><ofd:AbbreviatedData>M 0 0 L 50 20</ofd:AbbreviatedData></ofd:PathObject>");
    b.addPage(text);
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"20\" Boundary=\"10 20 100 10\" Font=\"3\" Size=\"5\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 3 5\">第二页乙方</ofd:TextCode></ofd:TextObject>"));
    // The tag tree is reached in two steps: Document.xml names Tags/CustomTags.xml, and that list
    // names Tag_0.xml beside it. The second file's root element, Contract with its one child
    // Number, is what customTags() and complianceCheck() read and change.
    b.addDocumentXml(QStringLiteral("<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>"));
    b.setEntry(QStringLiteral("Doc_0/Tags/CustomTags.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:CustomTags xmlns:ofd=\"http://www.ofdspec.org/2016\">"
               "<ofd:CustomTag NameSpace=\"urn:test\"><ofd:FileLoc>Tag_0.xml</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>");
    b.setEntry(QStringLiteral("Doc_0/Tags/Tag_0.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Contract><Number/></Contract>");
    return b.build();
}

// Two documents with two versions each, every page holding one text object "<name>".
QByteArray bodiesAndVersions(int secondCurrent = -1)
{
    // The colour "0 0 128" and the title given here are checked again later:
    // objectEditsLandInTheOpenedBody() expects the fill colour QColor(0, 0, 128) after an edit,
    // and documentListsFromTheEngine() expects the title from docTitle(1). That test also passes 2
    // as secondCurrent and reads 2 back as the default version of the second document.
    return ofdTwoBodiesWithVersions(
        secondCurrent, QStringLiteral("0 0 128"),
        QStringLiteral("<ofd:DocInfo><ofd:DocID>b</ofd:DocID><ofd:Title>第二份</ofd:Title></ofd:DocInfo>"));
}

// A document whose outline, bookmarks, annotations and tags hold what the model does not
// show: other destination types, an address, numbers with more digits than a pixel.
QByteArray storedNavigation()
{
    // saveKeepsWhatWasNotChanged() counts on what is stored here: two bookmarks and one top-level
    // outline entry before its change, so it expects three and two after adding one of either
    // kind.
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    const int page = b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 20 100 10\" Font=\"3\" Size=\"5\">"
                                              "<ofd:TextCode X=\"0\" Y=\"5\">甲方</ofd:TextCode></ofd:TextObject>"));
    b.addPage(QString());
    addStoredNavigation(b, page);
    return b.build();
}

// Bytes this process has read from files so far (Linux's count, pread included); -1 unknown.
qint64 bytesRead()
{
    // The count covers the whole process, all its threads included, so only the difference between
    // two calls means something. Reading this file adds a little to the count itself, which is
    // negligible beside the megabytes that searchDocOfMovedContents() measures.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

// QtTest runs the private slots one after another, and a slot named like a test with _data added
// supplies its rows. The tests share only the temporary folder and the file counter, so each
// builds its own files. Most follow one pattern: an inner block opens a document, edits it through
// a manager and saves, and its end destroys the document, so the second open reads what really
// reached the file. Tests that go through FVDocManager::instance() must instead close by the same
// name they opened.
class TestManagers : public QObject
{
    Q_OBJECT

private:
    // Holds every file the tests write and is removed together with the test object.
    QTemporaryDir m_dir;
    // Raised before each use and never reset, so files written by different tests and rows never
    // share a name: the first fixture is doc1.ofd, and the next file gets number 2 whatever its
    // kind.
    int m_n = 0;

    QString writeFixture(const QByteArray& bytes = fixture())
    {
        const QString path = m_dir.filePath(QStringLiteral("doc%1.ofd").arg(++m_n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // The file object is destroyed on return, which flushes and closes it, so the caller can
        // open the path at once.
        return path;
    }
    QString copySample(const QString& name)
    {
        // The number goes in front of the name so that the suffix stays at the end and the same
        // sample can be copied again for another row.
        const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_n).arg(name));
        QFile::copy(fvSample(QStringLiteral("ofd/") + name), path);
        // QFile::copy carries over the permissions of its source, so the copy of a read-only
        // sample could not be written by save() without this.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    std::unique_ptr<FVDocument> open(const QString& path) { return fvOpenDocument(path); }

    // A one-page PDF of text, colours and a see-through fill, as Qt writes it.
    QString writePdfFixture()
    {
        const QString path = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(++m_n));
        QPdfWriter w(path);
        // At 72 units to the inch one painter unit is one point, so the coordinates below spread
        // over the page. At the writer's default of 1200 the same numbers would crowd into a
        // corner.
        w.setResolution(72);
        QPainter p(&w);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 16));
        p.drawText(QPointF(40, 60), QStringLiteral("Export 导出 gjy"));
        p.fillRect(QRectF(40, 100, 200, 80), QColor(200, 40, 90));
        // This fill overlaps the first one from x 120 to 240 and y 140 to 180. With alpha 120 of
        // 255 both colours mix there, so the picture has pixels that come only from blending. The
        // different red, green and blue values make a swapped channel show.
        p.fillRect(QRectF(120, 140, 200, 80), QColor(20, 120, 220, 120));
        // Ending the painter completes the PDF. On failure the empty path makes the caller's
        // attempt to open the file fail, so the test stops there instead of comparing a broken
        // page.
        return p.end() ? path : QString();
    }

private slots:
    // Pages written out as pictures, by the export and by the conversion, carry the very pixels
    // the engine renders for the view (a JPEG the very bytes): no channel swapped, no line shifted.
    void pagesWrittenAsPictures_data()
    {
        // The source column also serves as the source format passed to documentConvert, so its
        // values must be names that function knows.
        QTest::addColumn<QString>("source"); // "ofd" or "pdf"
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("convert"); // documentConvert rather than exportPages
        QTest::newRow("OFD to PNG") << "ofd" << "png" << false;
        QTest::newRow("OFD to JPEG") << "ofd" << "jpg" << false;
        QTest::newRow("PDF to PNG") << "pdf" << "png" << false;
        QTest::newRow("PDF to BMP") << "pdf" << "bmp" << false;
        QTest::newRow("PDF to TIFF") << "pdf" << "tif" << false;
        QTest::newRow("PDF to JPEG") << "pdf" << "jpg" << false;
        QTest::newRow("PDF converted to TIFF") << "pdf" << "tiff" << true;
        QTest::newRow("OFD converted to PNG") << "ofd" << "png" << true;
    }
    void pagesWrittenAsPictures()
    {
        QFETCH(QString, source);
        QFETCH(QString, suffix);
        QFETCH(bool, convert);
        const QString src = source == QLatin1String("pdf") ? writePdfFixture() : writeFixture();
        auto engine = fixdoc::Document::open(src);
        QVERIFY(engine);
        // The export names its result after the page number, so two rows with the same suffix
        // would write the same file name. A folder for each row keeps a result from being mistaken
        // for that of an earlier one.
        const QString folder = m_dir.filePath(QStringLiteral("out%1").arg(++m_n));
        QVERIFY(QDir().mkpath(folder));
        QString written;
        double scale = 0;
        if (convert) {
            // The conversion writes to exactly the name it is given, unlike the export below.
            written = folder + QStringLiteral("/page.") + suffix;
            QCOMPARE(FVDocManager::documentConvert(src, written, source, suffix, 1, QStringLiteral("1")), 0);
            // Scale 1 stands for 96 dots per inch. The conversion is given no resolution and is
            // expected to use 150, so the page must be rendered at 150 / 96 = 1.5625 to compare
            // pixel for pixel.
            scale = 150.0 / 96;
        } else {
            // Only the folder and the suffix of the name passed in show up in the result: for page
            // 1 "x.png" becomes "1.png". The resolution passed is 120, which makes the matching
            // scale 120 / 96 = 1.25.
            QCOMPARE(FVDocManager::exportPages(*engine, {1}, folder + QStringLiteral("/x.") + suffix, 120, {}), 0);
            written = folder + QStringLiteral("/1.") + suffix;
            scale = 120.0 / 96;
        }
        const QImage view = engine->render(1, scale);
        QVERIFY(!view.isNull());
        QFile f(written);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // JPEG loses detail, so decoded pixels would not equal the rendered ones. Encoding the
        // view with the same Qt writer at its default quality must give the same bytes instead,
        // which also pins the quality the export uses.
        if (suffix == QLatin1String("jpg")) {
            QByteArray expected;
            QBuffer buf(&expected);
            buf.open(QIODevice::WriteOnly);
            QVERIFY(view.save(&buf, "jpeg"));
            QVERIFY(bytes == expected);
            return;
        }
        // QImage treats images of different formats as unequal even when they show the same
        // picture, so the decoded file is brought to RGB32, the format the comparison with the
        // view needs.
        const QImage back = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(back.size(), view.size());
        // Two blank pictures would also be equal. Comparing the view with a white sheet of the
        // same size first proves that the page has something on it.
        QImage paper(view.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QVERIFY(view != paper);
        QVERIFY(back == view);
    }

    // What a finished conversion tells the user, in the words it shows.
    void conversionReportText_data()
    {
        QTest::addColumn<QList<int>>("pictures");
        QTest::addColumn<bool>("signedSource");
        QTest::addColumn<QString>("text");
        const QString pictures = QStringLiteral("以下页面以图片形式转换：第 %1 页");
        const QString dropped = QStringLiteral("原文档的签名不会被转换");
        QTest::newRow("nothing to say") << QList<int>() << false << QString();
        QTest::newRow("two pages") << QList<int>{3, 5} << false << pictures.arg(QStringLiteral("3、5"));
        // Page numbers are sorted and repeats dropped before they are shown: 5, 3, 5 reads as 3
        // and 5.
        QTest::newRow("unordered, twice") << QList<int>{5, 3, 5} << false << pictures.arg(QStringLiteral("3、5"));
        // Three neighbours are joined to a range, two are not: 1, 2, 3 becomes "1-3", while 7 and
        // 8 stay apart, and 10 stands alone.
        QTest::newRow("runs") << QList<int>{1, 2, 3, 7, 8, 10} << false
                              << pictures.arg(QStringLiteral("1-3、7、8、10"));
        QTest::newRow("signed") << QList<int>() << true << dropped;
        // When both messages apply, the picture pages come first and the signature sentence
        // follows on a line of its own.
        QTest::newRow("both") << QList<int>{2} << true << pictures.arg(2) + QLatin1Char('\n') + dropped;
        // Negative page numbers stand for pages that came with their text only.
        QTest::newRow("text only") << QList<int>{4, -6, -7} << false
                                   << pictures.arg(4) + QLatin1Char('\n')
                                          + QStringLiteral("以下页面过于复杂，只转换了其中的文字：第 6、7 页");
        QList<int> every;
        QStringList first;
        // Odd numbers from 1 to 59 give 30 pages with no neighbours, so no range can shorten the
        // list. The text is expected to name the first 20, which are 1 to 39, and then the total
        // of 30.
        for (int p = 1; p <= 60; p += 2) {
            every << p;
            if (first.size() < 20)
                first << QString::number(p);
        }
        QTest::newRow("a long list is cut")
            << every << false
            << QStringLiteral("以下页面以图片形式转换：第 %1 页等，共 30 页").arg(first.join(QStringLiteral("、")));
    }
    void conversionReportText()
    {
        QFETCH(QList<int>, pictures);
        QFETCH(bool, signedSource);
        QFETCH(QString, text);
        fixdoc::ConvertReport report;
        // One column feeds two lists of the report by its sign: 4 goes to picturePages, while -6
        // goes to blankPages as 6. The numbers are added in row order, so sorting is left to
        // reportText.
        for (int p : pictures)
            (p > 0 ? report.picturePages : report.blankPages) << qAbs(p);
        report.signaturesDropped = signedSource;
        QCOMPARE(FVDocManager::reportText(report), text);
    }

    // A conversion into OFD asks after every page; stopped, it leaves nothing behind, and run
    // through it writes the whole document.
    void conversionIntoOfdStops()
    {
        const QString src = m_dir.filePath(QStringLiteral("three%1.pdf").arg(++m_n));
        {
            // The block ends the life of the painter and the writer, so the PDF is complete on
            // disk before the conversion opens it.
            QPdfWriter w(src);
            QPainter p(&w);
            for (int i = 1; i <= 3; ++i) {
                if (i > 1)
                    w.newPage();
                p.setFont(QFont(QStringLiteral("DejaVu Sans"), 16));
                // The writer keeps its default 1200 units to the inch here, so 400, 600 is a third
                // of an inch in and half an inch down. A single arg() call fills both places
                // marked %1.
                p.drawText(QPointF(400, 600), QStringLiteral("page%1 第%1页").arg(i));
            }
            QVERIFY(p.end());
        }
        const QString folder = m_dir.filePath(QStringLiteral("out%1").arg(++m_n));
        QVERIFY(QDir().mkpath(folder));
        const QString dst = folder + QStringLiteral("/three.ofd");
        QList<QPair<int, int>> asked;
        fixdoc::ConvertReport report;
        // A page number the source does not have, put in as a marker. The second run uses the same
        // report and must no longer hold 99, which proves that a conversion clears what an earlier
        // one left.
        report.picturePages << 99;
        const int stopped = FVDocManager::documentConvertWithReport(
            src, dst, QStringLiteral("ofd"), QStringLiteral("*"),
            [&asked](int done, int total) {
                asked << qMakePair(done, total);
                // Returning false asks the conversion to stop. After page 1 the answer is true and
                // after page 2 it is false, so the last question recorded must be 2 of 3, and page
                // 3 is never asked about.
                return done < 2;
            },
            &report);
        // 6 is the result for a conversion the caller stopped, as against 0 for success; the
        // report's cancelled flag must agree with it.
        QCOMPARE(stopped, 6);
        QVERIFY(report.cancelled);
        QCOMPARE(asked.last(), qMakePair(2, 3));
        // Hidden entries are listed as well, so a temporary file with a leading dot would also
        // fail the check. The folder must be as empty as it was before the run.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        asked.clear();
        // The second run also covers a target format in capitals and a page range. With pages 2-3
        // the total counts the chosen pages, not those of the source, so the last question is 2 of
        // 2.
        QCOMPARE(FVDocManager::documentConvertWithReport(
                     src, dst, QStringLiteral("OFD"), QStringLiteral("2-3"),
                     [&asked](int done, int total) {
                         asked << qMakePair(done, total);
                         return true;
                     },
                     &report),
                 0);
        QVERIFY(!report.cancelled);
        QVERIFY(!report.picturePages.contains(99));
        QCOMPARE(asked.last(), qMakePair(2, 2));
        auto out = fixdoc::Document::open(dst);
        QVERIFY(out);
        QCOMPARE(out->pageCount(), 2);
        // Only the finished document may remain, with no temporary file beside it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("three.ofd")});
    }

    void annotations_data()
    {
        // One row for each kind of mark; the body below uses the same rectangle and points for all
        // of them, so the expected hits do not depend on the type.
        QTest::addColumn<int>("type");
        QTest::newRow("pen") << int(ANNOT_PEN);
        QTest::newRow("circle") << int(ANNOT_CIRCLE);
        QTest::newRow("arrow") << int(ANNOT_ARROW);
        QTest::newRow("highlight") << int(ANNOT_HIGHLIGHT);
        QTest::newRow("strike-out") << int(ANNOT_STRIKEOUT);
        QTest::newRow("revision") << int(ANNOT_REVISE_DELETION);
        QTest::newRow("print mask") << int(ANNOT_PRINT_MASK);
    }
    void annotations()
    {
        QFETCH(int, type);
        const QString path = writeFixture();
        {
            auto doc = open(path);
            FVDocAnnotManager* m = doc->getAnnotManager();
            QVERIFY(m);
            // The manager keeps the address and not a copy, as the comparison with &pen below
            // shows, so this object must stay alive until addAnnot has used it.
            stAnnotation pen;
            pen.author = QStringLiteral("张三");
            pen.penColor = QColor(0, 0, 255);
            pen.lineWidth = 3;
            m->setAnnotationArg(&pen);
            QCOMPARE(m->getAnnotationArg(), &pen);
            // The spy must exist before the call it watches. The signal is expected once, with the
            // page number first and the type second.
            QSignalSpy added(m, &FVDocAnnotManager::addAnnotSuccess);
            void* h = m->addAnnot(2, type, QRectF(100, 100, 80, 40), {QPointF(100, 100), QPointF(180, 140)});
            QVERIFY(h);
            QCOMPARE(added.count(), 1);
            QCOMPARE(added.first().value(0).toInt(), 2);
            QCOMPARE(added.first().value(1).toInt(), type);
            QVERIFY(doc->isDocModifyed());
            // Either colour is enough, because one type may carry a border colour and another only
            // a fill.
            QCOMPARE(m->getAnnotProperty(h, ANNOT_PROP_BORDER_COLOR).value<QColor>().isValid()
                         || m->getAnnotProperty(h, ANNOT_PROP_FILL_COLOR).value<QColor>().isValid(),
                     true);
            QVERIFY(m->setAnnotProperty(h, ANNOT_PROP_NOTE, QStringLiteral("请核对")));
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        FVDocAnnotManager* m = doc->getAnnotManager();
        // The numbered list behind annotCount and getAnnotInfo is refreshed before it is read, so
        // that index 0 stands for the annotation stored in the file.
        m->refreshAnnotList();
        QCOMPARE(m->annotCount(), 1);
        const stAnnotMark mark = m->getAnnotInfo(0);
        QCOMPARE(mark.type, type);
        QCOMPARE(mark.pageNo, 2);
        QCOMPARE(mark.creator, QStringLiteral("张三"));
        QCOMPARE(mark.note, QStringLiteral("请核对"));
        QVERIFY(mark.handle);
        // 140, 120 is the middle of the rectangle placed at 100, 100 with size 80 by 40, and it
        // also lies halfway along the line between the two points. The same point therefore hits
        // an area and a stroke.
        QVERIFY(m->getAnnotProperty(mark.handle, ANNOT_PROP_RECT).toRectF().contains(QPointF(140, 120)));
        stAnnotMark hit;
        QVERIFY(m->getAnnotAtPos(QPointF(140, 120), 2, &hit));
        QCOMPARE(hit.handle, mark.handle);
        QSignalSpy removed(m, &FVDocAnnotManager::deleteAnnotSuccess);
        QVERIFY(m->deleteAnnot(mark.handle));
        QCOMPARE(removed.count(), 1);
        QVERIFY(!m->deleteAnnot(mark.handle)); // stale handle
        QCOMPARE(m->getPageAnnots(2).size(), 0);
    }

    void annotationPropertiesSurviveReopen_data()
    {
        // Each value differs from what the annotation has when it is made, so a property that was
        // silently not stored cannot pass by chance. The line width, for example, goes from 3 to
        // 5.
        QTest::addColumn<int>("prop");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("line width") << int(ANNOT_PROP_LINE_WIDTH) << QVariant(5.0);
        QTest::newRow("border colour") << int(ANNOT_PROP_BORDER_COLOR) << QVariant(QColor(0, 160, 0));
        QTest::newRow("fill colour") << int(ANNOT_PROP_FILL_COLOR) << QVariant(QColor(250, 200, 0));
        QTest::newRow("opacity") << int(ANNOT_PROP_OPACITY) << QVariant(77);
    }

    void annotationPropertiesSurviveReopen()
    {
        QFETCH(int, prop);
        QFETCH(QVariant, value);
        const QString path = writeFixture();
        // A row changes one of these properties but compares all four after the reopen, so writing
        // one must not disturb the other three.
        const int props[] = {ANNOT_PROP_LINE_WIDTH, ANNOT_PROP_BORDER_COLOR, ANNOT_PROP_FILL_COLOR, ANNOT_PROP_OPACITY};
        QMap<int, QVariant> before;
        {
            auto doc = open(path);
            FVDocAnnotManager* m = doc->getAnnotManager();
            stAnnotation pen;
            pen.penColor = QColor(0, 0, 255);
            pen.lineWidth = 3;
            m->setAnnotationArg(&pen);
            void* h = m->addAnnot(1, ANNOT_CIRCLE, QRectF(100, 100, 80, 40));
            QVERIFY(h);
            // The values are read before the change. They are the expected ones for the three
            // properties the row leaves alone.
            for (int p : props)
                before[p] = m->getAnnotProperty(h, p);
            QCOMPARE(before[ANNOT_PROP_LINE_WIDTH].toDouble(), 3.0);
            QVERIFY(m->setAnnotProperty(h, prop, value));
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        FVDocAnnotManager* m = doc->getAnnotManager();
        m->refreshAnnotList();
        void* h = m->getAnnotInfo(0).handle;
        QVERIFY(h);
        for (int p : props) {
            const QVariant got = m->getAnnotProperty(h, p);
            const QVariant want = p == prop ? value : before[p];
            // The width is a floating-point number that passes through the file's text, so a
            // difference below 0.001 is accepted. Colours and opacity must come back exactly.
            if (p == ANNOT_PROP_LINE_WIDTH)
                QVERIFY2(qAbs(got.toDouble() - want.toDouble()) < 1e-3, qPrintable(QString::number(got.toDouble())));
            else
                QCOMPARE(got, want);
        }
    }

    // What the view paints comes from the manager's page cache: read once, then refreshed by
    // the document's change signals (edits made straight on the engine announce themselves so).
    void annotationCacheFollowsChanges()
    {
        auto doc = open(writeFixture());
        FVDocAnnotManager* m = doc->getAnnotManager();
        // This first read matters: it puts an empty list for page 2 into the cache, which the
        // check after addAnnotation then finds still in use.
        QCOMPARE(m->getPageAnnots(2).size(), 0);
        fixdoc::Annotation a;
        a.page = 2;
        a.type = QStringLiteral("Path");
        a.boundary = QRectF(100, 100, 50, 50);
        a.appearance.strokeColor = QColor(255, 0, 0);
        // A new painter path starts at 0, 0, so this is the diagonal of the 50 by 50 boundary. On
        // the page it runs from 100, 100 to 150, 150 and passes through 120, 120, the point tested
        // below.
        QPainterPath line;
        line.lineTo(50, 50);
        a.appearance.paths = {line};
        // Going to the engine directly bypasses the manager, so nothing tells the cache yet.
        QVERIFY(doc->engine()->addAnnotation(a));
        QCOMPARE(m->getPageAnnots(2).size(), 0); // not read again before a change is announced
        doc->changeDocStatus(true);
        QCOMPARE(m->getPageAnnots(2).size(), 1);
        stAnnotMark hit;
        QVERIFY(m->getAnnotAtPos(QPointF(120, 120), 2, &hit));
        // A hidden annotation can no longer be hit, though it is still stored: it is counted again
        // on page 1 after the page before it is deleted.
        m->setAnnotVisible(hit.handle, false);
        QVERIFY(!m->getAnnotAtPos(QPointF(120, 120), 2, &hit));
        // Pages move under the cache: the annotation's page 2 becomes page 1.
        QVERIFY(doc->deletePage(1));
        QCOMPARE(m->getPageAnnots(1).size(), 1);
        QCOMPARE(m->getPageAnnots(2).size(), 0);
    }

    // A click on a link follows it whichever way the file says where: the format's own Goto and
    // URI actions (nested in a block, as other writers put them), links made in our windows, or
    // the parameters our earlier versions wrote.
    void linksOfEachForm_data()
    {
        // The Action's content, %1 page 2's ID; empty: made here; "FV.LinkText": the parameters.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("page");
        QTest::addColumn<QPointF>("pos"); // mm
        QTest::addColumn<QString>("uri");
        QTest::newRow("go to") << "<ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"%1\" Left=\"10\" Top=\"20\"/></ofd:Goto>"
                               << int(FVDocActionManager::GotoPage) << 2 << QPointF(10, 20) << QString();
        QTest::newRow("address") << "<ofd:URI URI=\"https://example.com/z\"/>" << int(FVDocActionManager::Uri) << 0
                                 << QPointF() << "https://example.com/z";
        // The page ID belongs to no page of the fixture, so the link leads nowhere and
        // linkActionAt must return false instead of an action with a made-up page.
        QTest::newRow("page not there") << "<ofd:Goto><ofd:Dest Type=\"Fit\" PageID=\"987654\"/></ofd:Goto>"
                                        << int(FVDocActionManager::None) << 0 << QPointF() << QString();
        QTest::newRow("ours") << QString() << int(FVDocActionManager::GotoPage) << 2 << QPointF() << QString();
        QTest::newRow("earlier versions'")
            << "FV.LinkText" << int(FVDocActionManager::GotoPage) << 2 << QPointF() << QString();
    }
    void linksOfEachForm()
    {
        QFETCH(QString, action);
        QFETCH(int, type);
        QFETCH(int, page);
        QFETCH(QPointF, pos);
        QFETCH(QString, uri);
        auto doc = open(writeFixture());
        FVDocAnnotManager* m = doc->getAnnotManager();
        const QRectF area(100, 100, 80, 40);
        if (action.isEmpty()) {
            // The last two arguments carry the target, here the page number as text. The rectangle
            // is passed by its two corners, which gives the same area as in the other branches, so
            // one test point serves all rows.
            m->addLinkAnnot({area.topLeft().toPoint(), area.bottomRight().toPoint()}, 1, 0, QStringLiteral("2"),
                            QString());
        } else if (action == QLatin1String("FV.LinkText")) {
            fixdoc::Annotation a;
            a.page = 1;
            a.type = QStringLiteral("Link");
            a.boundary = area;
            a.parameters = {{"FV.AnnotType", "17"}, {"FV.LinkKind", "0"}, {"FV.LinkText", "2"}};
            // The annotation is put in through the engine and then announced with changeDocStatus,
            // because the manager reads its pages again only when a change is signalled. The
            // branch below needs the same step.
            QVERIFY(doc->engine()->addAnnotation(a));
            doc->changeDocStatus(true);
        } else {
            fixdoc::Annotation a;
            a.page = 1;
            a.type = QStringLiteral("Link");
            a.boundary = area;
            // The action sits on a path inside a page block and not on the annotation itself, so
            // finding it needs a search through nested objects.
            a.appearanceXml =
                QStringLiteral("<ofd:PageBlock ID=\"90001\"><ofd:PathObject ID=\"90002\" Boundary=\"0 0 20 10\" "
                               "Stroke=\"false\"><ofd:Actions><ofd:Action Event=\"CLICK\">%1</ofd:Action>"
                               "</ofd:Actions><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 10 L 0 10 C"
                               "</ofd:AbbreviatedData></ofd:PathObject></ofd:PageBlock>")
                    .arg(QString(action).replace(QStringLiteral("%1"), QString::number(doc->engine()->pageId(2))));
            QVERIFY(doc->engine()->addAnnotation(a));
            doc->changeDocStatus(true);
        }
        FVDocActionManager::ActionInfo act;
        const bool found = m->linkActionAt(area.center(), 1, &act);
        QCOMPARE(found, type != FVDocActionManager::None);
        if (!found)
            return;
        QCOMPARE(act.type, type);
        QCOMPARE(act.page, page);
        QCOMPARE(act.uri, uri);
        // The row gives millimetres and the action returns pixels: at 96 / 25.4 to the millimetre,
        // 10 and 20 become about 37.80 and 75.59. Rows without a place expect 0, 0.
        const QPointF px = pos * (96.0 / 25.4);
        QVERIFY2(qAbs(act.pos.x() - px.x()) < 0.01 && qAbs(act.pos.y() - px.y()) < 0.01,
                 qPrintable(QStringLiteral("%1 %2").arg(act.pos.x()).arg(act.pos.y())));
    }

    // Follows one page through adding and removing, where each count depends on the steps before
    // it. Four annotations are added: handwriting, a mask, a print area and a revision. Removing
    // the revision and the print area leaves two, the click removes the mask, and the last call
    // clears the handwriting.
    void annotationLookupAndBulkRemoval()
    {
        auto doc = open(writeFixture());
        FVDocAnnotManager* m = doc->getAnnotManager();
        stAnnotMark none;
        QVERIFY(!m->getAnnotAtPos(QPointF(10, 10), 1, &none));
        // A miss leaves the caller's record untouched.
        QVERIFY(none.creator.isEmpty());
        QVERIFY(!m->addAnnot(9, ANNOT_PEN, QRectF(0, 0, 10, 10))); // no such page
        // A path is a move to 10, 10 and a curve with two control points and the end 40, 10. The
        // result counts what was added, so the text with a letter in place of a number gives 0 and
        // adds nothing to the counts below.
        QCOMPARE(m->addHandWritingAnnot(QStringLiteral("M 10 10 B 20 20 30 20 40 10 "), QRectF(), 1), 1);
        QCOMPARE(m->addHandWritingAnnot(QStringLiteral("M 10 x"), QRectF(), 1), 0);
        m->addRectMask(1, QRectF(50, 50, 30, 30), ANNOT_RECT_MASK);
        m->addRectMask(1, QRectF(300, 300, 100, 100), ANNOT_PRINT_AREA);
        m->addAnnot(1, ANNOT_REVISE_INSERTION, QRectF(200, 200, 20, 20));
        QCOMPARE(m->getPrintArea(1).size(), 1);
        QCOMPARE(m->getPrintAreas().keys(), QList<int>{1});
        // Page 0 stands for the whole document in this call and in removeAllAnnots below.
        QVERIFY(m->removeAllRevisions(0));
        m->clearPrintArea();
        QVERIFY(m->getPrintAreas().isEmpty());
        QCOMPARE(m->getPageAnnots(1).size(), 2);
        // 60, 60 lies inside the mask, which reaches from 50 to 80 both ways, and outside the
        // handwriting, which ends at x 40.
        QVERIFY(m->deleteAnnotAtPos(QPointF(60, 60), 1));
        QVERIFY(m->removeAllAnnots(0));
        QCOMPARE(m->getPageAnnots(1).size(), 0);
    }

    // Names are the key of the bookmark list, so both creating and renaming must refuse a name
    // already in use. The test then checks that a refused call left no trace: after the save there
    // are exactly the two bookmarks that were accepted.
    void bookmarks()
    {
        const QString path = writeFixture();
        {
            auto doc = open(path);
            FVDocBookmarkManager* m = doc->getBookMarkManager();
            // Index -1 appends, so this bookmark keeps index 0 and the next one gets index 1,
            // which the checks after the reopen rely on.
            QVERIFY(m->createBookmark(-1, 1, QStringLiteral("首页"), QPoint(10, 20)));
            FVDocBookmark* b = m->createBookmark(-1, 2, QStringLiteral("第二页"), QPoint(0, 0));
            QVERIFY(b);
            QVERIFY(!m->createBookmark(-1, 2, QStringLiteral("第二页"), QPoint())); // duplicate
            // The fixture has two pages, so page 7 is refused.
            QVERIFY(!m->createBookmark(-1, 7, QStringLiteral("越界"), QPoint()));
            QVERIFY(!b->rename(QStringLiteral("首页")));
            QVERIFY(b->rename(QStringLiteral("乙方")));
            QVERIFY(b->resetPosition(2, QPoint(30, 40)));
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        FVDocBookmarkManager* m = doc->getBookMarkManager();
        QCOMPARE(m->getBookmarkCount(), 2);
        QCOMPARE(m->getBookmark(1)->getName(), QStringLiteral("乙方"));
        QCOMPARE(m->getBookmark(1)->pageNo(), 2);
        QCOMPARE(m->getBookmark(1)->pagePos(), QPoint(30, 40));
        QVERIFY(m->getBookmarkByName(QStringLiteral("首页")));
        QVERIFY(m->removeBookmark(0));
        QVERIFY(!m->removeBookmark(5));
        QCOMPARE(m->getBookmarkCount(), 1);
    }

    // Builds the outline out of order to exercise the insert calls: the third chapter goes after
    // the first, then the second goes before the third. Removing the third leaves the first and
    // second as children 0 and 1.
    void outline()
    {
        const QString path = writeFixture();
        {
            auto doc = open(path);
            FVDocOutline* root = doc->getOutlineManager()->getOutlineRoot();
            QVERIFY(root);
            FVDocOutline* a = root->addChild(QStringLiteral("第一章"));
            QVERIFY(a);
            FVDocOutline* c = a->insertAfter(QStringLiteral("第三章"));
            QVERIFY(c->insertBefore(QStringLiteral("第二章")));
            FVDocOutline* sub = a->addChild(QStringLiteral("1.1"));
            sub->setLink(2, QPointF(5, 6));
            // The root has no parent and so no siblings; asking for one gives null.
            QVERIFY(!root->insertBefore(QStringLiteral("根前")));
            // The pointer is not used again after this, since the entry it stands for is gone.
            c->remove();
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        FVDocOutline* root = doc->getOutlineManager()->getOutlineRoot();
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(1)->getName(), QStringLiteral("第二章"));
        QCOMPARE(root->child(1)->getIndex(), 1);
        FVDocOutline* sub = root->child(0)->child(0);
        QVERIFY(sub);
        QCOMPARE(sub->linkPageNo(), 2);
        // A link set on an outline entry is also visible through the action manager, as one action
        // with the same page. An entry without a link has an empty list.
        const QList<FVDocActionManager::ActionInfo> acts = doc->getActionManager()->getActions(sub);
        QCOMPARE(acts.size(), 1);
        QCOMPARE(acts[0].page, 2);
        QVERIFY(doc->getActionManager()->getActions(root->child(1)).isEmpty());
    }

    // An attachment is identified by its index, which is valid only until the list changes: after
    // the single one is deleted, deleting index 0 again must fail.
    void attachments()
    {
        const QString path = writeFixture();
        const QString src = m_dir.filePath(QStringLiteral("说明.txt"));
        {
            // The block closes the file, so its bytes are on disk before addAttachment reads it.
            QFile f(src);
            f.open(QIODevice::WriteOnly);
            f.write("attachment body");
        }
        {
            auto doc = open(path);
            FVDocAttachedManager* m = doc->getAttachedManager();
            QCOMPARE(m->attachmentCount(), 0);
            QVERIFY(m->addAttachment(src));
            QVERIFY(!m->addAttachment(m_dir.filePath(QStringLiteral("missing.txt"))));
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        FVDocAttachedManager* m = doc->getAttachedManager();
        QCOMPARE(m->attachmentCount(), 1);
        QCOMPARE(m->attachmentInfo(0).fileName, QStringLiteral("说明.txt"));
        // The manager gives the path of a file holding the attachment's content, which can be read
        // without calling saveAttachment first.
        const QString copy = m->attachmentFilePath(0);
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("attachment body"));
        const QString out = m_dir.filePath(QStringLiteral("out.txt"));
        m->saveAttachment(0, out);
        QVERIFY(QFile::exists(out));
        QVERIFY(m->deleteAttachment(0));
        QVERIFY(!m->deleteAttachment(0));
        QCOMPARE(m->attachmentCount(), 0);
    }

    // Checks the tag tree as XML that the user edits: the tags are elements, so their names must
    // be valid element names, and linking a tag to a page object makes the text of that object
    // readable through the tag.
    void customTags()
    {
        const QString path = writeFixture();
        {
            auto doc = open(path);
            FVDocCustomTag* root = doc->getCustomTagManager()->getCustomTagRoot();
            QVERIFY(root);
            QCOMPARE(root->getName(), QStringLiteral("Contract"));
            QCOMPARE(root->childCount(), 1);
            // Number was the only child, so the new tag becomes child 1 of the root.
            FVDocCustomTag* party = root->child(0)->insertAfter(QStringLiteral("Party"));
            QVERIFY(party);
            // An XML element name cannot hold spaces, so this child is refused.
            QVERIFY(!root->addChild(QStringLiteral("not a name")));
            party->setLinkObject(1, 10, false);
            QCOMPARE(party->linkPageNo(), 1);
            QCOMPARE(chainText(party->linkTextInfo()), QStringLiteral("合同编号甲方乙方"));
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        FVDocCustomTagManager* m = doc->getCustomTagManager();
        FVDocCustomTag* root = m->getCustomTagRoot();
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(1)->getName(), QStringLiteral("Party"));
        QCOMPARE(root->child(1)->linkPageNo(), 1);
        const QString exported = m_dir.filePath(QStringLiteral("tags.xml"));
        // The export is taken while there are two children. Removing one and importing the file
        // must bring the count from 1 back to 2, so the import really replaces the tree. An import
        // that fails must leave the present tree as it is.
        m->exportCustomTag(exported);
        root->child(1)->remove();
        // The root is asked for again each time, so the count comes from the tree the manager
        // holds now and not from a pointer fetched before the import.
        QCOMPARE(m->getCustomTagRoot()->childCount(), 1);
        QVERIFY(m->importCustomTag(exported));
        QCOMPARE(m->getCustomTagRoot()->childCount(), 2);
        QVERIFY(!m->importCustomTag(m_dir.filePath(QStringLiteral("none.xml"))));
        QCOMPARE(m->getCustomTagRoot()->childCount(), 2);
    }

    void textAndSearch()
    {
        auto doc = open(writeFixture());
        FVDocTextManager* m = doc->getTextManager();
        // Page text is read again and again here without being freed, while the chains returned by
        // the searches below belong to the caller and must go through freeChain.
        QCOMPARE(chainText(m->getPageText(1)), QStringLiteral("合同编号甲方乙方"));
        QCOMPARE(m->getPageText(1)->objectId, 10);
        QVERIFY(m->getPageText(1)->rect.width() > 0);
        QVERIFY(chainText(m->wholeText()).endsWith(QStringLiteral("第二页乙方")));
        FVTextInfo* hit = m->searchPage(QStringLiteral("乙方"), 2, 0, false, 0);
        QCOMPARE(chainText(hit), QStringLiteral("乙方"));
        QCOMPARE(hit->pageNo, qint64(2));
        FVDocTextManager::freeChain(hit);
        QVERIFY(!m->searchPage(QStringLiteral("丙方"), 1, 0, false, 0));
        const QList<FVTextInfo*> all = m->searchDoc(QStringLiteral("乙方"), 0, 0);
        QCOMPARE(all.size(), 2);
        // Each hit is a chain of characters by itself, and matchLink joins the first node of one
        // hit to the first node of the next. Freeing goes chain by chain, so the loop below visits
        // each hit once.
        QCOMPARE(all[0]->matchLink, all[1]);
        for (FVTextInfo* c : all)
            FVDocTextManager::freeChain(c);
    }

    // The whole-document search reads pages ahead on several threads: its hits still come in page
    // order, chained, and with the places a one-page search gives, far past the pages read ahead.
    void searchDocInPageOrder_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("PDF") << "pdf";
        QTest::newRow("OFD") << "ofd";
    }
    void searchDocInPageOrder()
    {
        QFETCH(QString, format);
        const int pages = 40;
        // This list is also the expected result: searchDoc must return hits on pages 3, 17, 17 and
        // 40 in that order. The last page is included so that a search that stops early is
        // noticed.
        const QList<int> wordOn{3, 17, 17, 40}; // page 17 twice
        // Page 17 gets the word twice because it is listed twice: 第17页合同合同. Other pages carry only
        // their number.
        auto textOf = [&](int page) {
            QString t = QStringLiteral("第%1页").arg(page);
            for (int p : wordOn)
                if (p == page)
                    t += QStringLiteral("合同");
            return t;
        };
        QString path;
        if (format == QLatin1String("pdf")) {
            path = m_dir.filePath(QStringLiteral("pages%1.pdf").arg(++m_n));
            QPdfWriter w(path);
            w.setResolution(72);
            QPainter p(&w);
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 16));
            for (int page = 1; page <= pages; ++page) {
                if (page > 1)
                    w.newPage();
                p.drawText(QPointF(40, 60), textOf(page));
            }
            QVERIFY(p.end());
        } else {
            OfdBuilder b;
            b.addFont(3, QStringLiteral("宋体"));
            for (int page = 1; page <= pages; ++page)
                b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 20 150 20\" Font=\"3\" Size=\"10\">"
                                         "<ofd:TextCode X=\"0\" Y=\"10\" DeltaX=\"g %2 10\">%3</ofd:TextCode>"
                                         "</ofd:TextObject>")
                              .arg(100 + page)
                              .arg(textOf(page).size() - 1)
                              .arg(textOf(page)));
            path = writeFixture(b.build());
        }
        auto doc = open(path);
        QVERIFY(doc);
        QCOMPARE(doc->getPageCount(), pages);
        FVDocTextManager* m = doc->getTextManager();
        const QList<FVTextInfo*> hits = m->searchDoc(QStringLiteral("合同"), 0, 0);
        QList<int> onPages;
        for (FVTextInfo* h : hits)
            onPages << int(h->pageNo);
        QCOMPARE(onPages, wordOn);
        for (int i = 0; i + 1 < hits.size(); ++i)
            QCOMPARE(hits[i]->matchLink, hits[i + 1]);
        // Index 2 is left out on purpose: searchPage returns the first hit of its page, and for
        // page 17 that is hits[1], not hits[2].
        for (int i : {0, 1, 3}) {
            FVTextInfo* one = m->searchPage(QStringLiteral("合同"), wordOn[i], 0, false, 0);
            QVERIFY(one);
            QCOMPARE(chainText(hits[i]), QStringLiteral("合同"));
            // The word has two characters, so the places of both nodes are compared with those of
            // the one-page search.
            QCOMPARE(hits[i]->rect, one->rect);
            QCOMPARE(hits[i]->next->rect, one->next->rect);
            FVDocTextManager::freeChain(one);
        }
        for (FVTextInfo* c : hits)
            FVDocTextManager::freeChain(c);
    }

    // A PDF whose cross-reference table claims 600,000 objects (24 MB in poppler): the search
    // reads its pages without a copy of that table for each page in flight.
    void searchDocOfSparseTable()
    {
        const QString path = m_dir.filePath(QStringLiteral("sparse%1.pdf").arg(++m_n));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(hostile::sparseTablePdf(8, 600000)) > 0);
        f.close();
        auto doc = open(path);
        QVERIFY(doc);
        // Measured after the document is open, so the memory taken by opening it is not counted
        // and only the growth during the search is.
        const qint64 before = fvPeakResidentFromNowKb();
        const QList<FVTextInfo*> hits = doc->getTextManager()->searchDoc(QStringLiteral("Hostile"), 0, 0);
        const qint64 grew = fvPeakResidentKb() - before;
        QCOMPARE(hits.size(), 1);
        QCOMPARE(int(hits[0]->pageNo), 8);
        for (FVTextInfo* c : hits)
            FVDocTextManager::freeChain(c);
        // The limit is 8 MB, a third of the 24 MB that a single extra copy of the table would
        // take. The check for a value above 0 keeps an unknown measurement from passing.
        QVERIFY2(before > 0 && grew < 8 * 1024, qPrintable(QStringLiteral("peak grew %1 kB").arg(grew)));
    }

    // A PDF whose content streams poppler finds only by rebuilding its cross-reference table, a
    // scan of the whole file: the search reads every page without such a scan for each of them.
    void searchDocOfMovedContents()
    {
        const int pages = 40;
        const QString path = m_dir.filePath(QStringLiteral("moved%1.pdf").arg(++m_n));
        QFile f(path);
        // The second argument is 2 << 20, or 2097152. The file has to be large for repeated scans
        // to stand out against ordinary reading.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(hostile::movedContentsPdf(pages, 2 << 20)) > 0);
        f.close();
        auto doc = open(path);
        QVERIFY(doc);
        const qint64 before = bytesRead();
        const QList<FVTextInfo*> hits = doc->getTextManager()->searchDoc(QStringLiteral("Hostile"), 0, 0);
        const qint64 read = bytesRead() - before;
        QCOMPARE(hits.size(), 1);
        QCOMPARE(int(hits[0]->pageNo), pages);
        for (FVTextInfo* c : hits)
            FVDocTextManager::freeChain(c);
        // The first reads at once may each scan the file; the others find the pages without.
        QVERIFY2(before >= 0 && read < 10 * f.size(),
                 qPrintable(QStringLiteral("read %1 times the file").arg(double(read) / f.size())));
    }

    void sampleSearch()
    {
        FV_REQUIRE_SAMPLES();
        // The first sample with text on its pages: search finds a word taken from it.
        QString word;
        // Declared outside the loop so that the document the word came from is still open when the
        // loop ends.
        std::unique_ptr<FVDocument> doc;
        for (const QString& name : {QStringLiteral("crypto__hello-integrity.ofd"), QStringLiteral("converter__h.ofd"),
                                    QStringLiteral("reader__chineseDir.ofd"), QStringLiteral("converter__ano.ofd")}) {
            doc = open(copySample(name));
            for (int p = 1; p <= doc->getPageCount() && word.isEmpty(); ++p) {
                const QString t = chainText(doc->getTextManager()->getPageText(p)).simplified();
                if (t.size() >= 4)
                    word = t.mid(t.size() / 2, 2);
            }
            if (!word.isEmpty())
                break;
        }
        QVERIFY(!word.trimmed().isEmpty());
        const QList<FVTextInfo*> hits = doc->getTextManager()->searchDoc(word, 0, 0);
        QVERIFY(!hits.isEmpty());
        for (FVTextInfo* c : hits) {
            // Compared in lower case, so a hit that differs from the word only in its capitals is
            // accepted.
            QCOMPARE(chainText(c).toLower(), word.toLower());
            FVDocTextManager::freeChain(c);
        }
    }

    // The second argument of addWatermark chooses the kind. Kind 0 is stored in the document, kind
    // 1 is painted over the view and kind 2 is for printing. The last two live only in the
    // manager, so after both are cleared and the file is saved, only kind 0 is found again.
    void watermarks()
    {
        const QString path = writeFixture();
        stWatermarkParam p;
        p.text = QStringLiteral("内部资料");
        p.size = 40;
        p.opacity = 0.5f;
        p.angle = 45;
        p.pages = QStringLiteral("all");
        {
            auto doc = open(path);
            FVDocWatermarkManager* m = doc->getWatermarkManager();
            // A watermark without content is refused.
            stWatermarkParam empty;
            QVERIFY(!m->addWatermark(empty, 0));
            QVERIFY(m->addWatermark(p, 0));
            QVERIFY(m->addWatermark(p, 1));
            QVERIFY(m->addWatermark(p, 2));
            QCOMPARE(m->watermarks(1).size(), 1);
            // Display watermarks are painted over the page.
            QImage img(200, 200, QImage::Format_ARGB32);
            img.fill(Qt::white);
            {
                QPainter painter(&img);
                // With a scale of 0.2 the 200 pixel image shows an area of 1000 by 1000 page
                // units, enough for the mark to fall inside it. The painter's block ends before
                // the pixels are read.
                painter.scale(0.2, 0.2); // the painter maps page units
                m->drawWatermarks(&painter, 1, false);
            }
            bool painted = false;
            for (int y = 0; y < img.height() && !painted; ++y)
                for (int x = 0; x < img.width() && !painted; ++x)
                    painted = img.pixel(x, y) != qRgb(255, 255, 255);
            QVERIFY(painted);
            m->clearRunningWatermark();
            m->clearPrintWatermark();
            QVERIFY(m->watermarks(1).isEmpty() && m->watermarks(2).isEmpty());
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        int marks = 0;
        for (int page = 1; page <= 2; ++page)
            for (const auto& a : doc->engine()->annotations(page))
                marks += a.type == QLatin1String("Watermark");
        // One mark on each of the two pages, since the page choice was "all".
        QCOMPARE(marks, 2);
        QCOMPARE(doc->getAnnotManager()->getPageAnnots(1).size(), 0); // not listed as annotations
        QVERIFY(doc->getWatermarkManager()->deleteWatermark());
        QVERIFY(doc->engine()->annotations(1).isEmpty());
    }

    void watermarkPages_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("applies");
        QTest::newRow("odd") << "odd" << 3 << true;
        QTest::newRow("even") << "even" << 3 << false;
        QTest::newRow("list") << "1,3-4" << 4 << true;
        QTest::newRow("not in list") << "1,3-4" << 2 << false;
        // The document has five pages in this test, so page 6 is refused even by "all": the upper
        // limit comes before the choice of pages.
        QTest::newRow("past end") << "all" << 6 << false;
    }
    void watermarkPages()
    {
        QFETCH(QString, pages);
        QFETCH(int, page);
        QFETCH(bool, applies);
        stWatermarkParam p;
        p.pages = pages;
        QCOMPARE(FVDocWatermarkManager::appliesTo(p, page, 5), applies);
    }

    // The two rows run the same steps with different kinds of key, so the shared checks below hold
    // for both.
    void encryption_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("password") << int(FVDocEncryptManager::Password);
        QTest::newRow("machine") << int(FVDocEncryptManager::Machine);
    }
    // Encrypting writes the file at once: no save() is called, and yet the file on disk is
    // encrypted afterwards. The first half asks the manager of the open document, the second half
    // works on the stored bytes through the static functions, as a program opening the file afresh
    // would.
    void encryption()
    {
        QFETCH(int, mode);
        const QString path = writeFixture();
        const QString user = FVDocEncryptManager::userName();
        QCOMPARE(user, QStringLiteral("admin"));
        {
            auto doc = open(path);
            FVDocEncryptManager* m = doc->getEncryptManager();
            QVERIFY(!m->isEncrypted());
            QVERIFY(!m->removeEncrypt(user));
            QVERIFY(!m->encryptByPassword(user, QString())); // no empty password
            if (mode == FVDocEncryptManager::Password)
                QVERIFY(m->encryptByPassword(user, QStringLiteral("s3cret")));
            else
                QVERIFY(m->bindMachine(user, QString()));
            QVERIFY(m->isEncrypted());
            // Unlocking the file it wrote: the wrong secret is refused.
            const QString secret = mode == FVDocEncryptManager::Password ? QStringLiteral("s3cret")
                                                                          : FVComputerInfo::instance()->getMachineCodeMd5();
            if (mode == FVDocEncryptManager::Password) {
                QCOMPARE(m->unlockByPassword(user, QStringLiteral("wrong")), 0);
                // The right secret given to the wrong kind of unlock is refused as well: the kind
                // of protection is part of the check, not only the key.
                QCOMPARE(m->unlockByMachine(user, secret), 0);
                QCOMPARE(m->unlockByPassword(user, secret), 1);
            } else {
                QCOMPARE(m->isBoundToMachine(user), 1);
                QCOMPARE(m->unlockByMachine(user, QStringLiteral("0123")), 0);
                QCOMPARE(m->unlockByMachine(user, secret), 1);
            }
            QVERIFY(m->plainData().size() > 0);
        }
        QVERIFY(FVDocEncryptManager::isEncryptedFile(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray stored = f.readAll();
        // The name of a package's main entry can normally be read in the bytes of the file. Its
        // absence shows that the list of parts is hidden too, not only their content.
        QVERIFY(!stored.contains("OFD.xml"));

        QByteArray plain;
        const QString key = mode == FVDocEncryptManager::Password ? QStringLiteral("s3cret")
                                                                   : FVComputerInfo::instance()->getMachineCodeMd5();
        QVERIFY(!FVDocEncryptManager::decryptData(stored, user, QStringLiteral("wrong"), &plain));
        // The key alone is not enough; the user name must match the one used for encrypting.
        QVERIFY(!FVDocEncryptManager::decryptData(stored, QStringLiteral("other"), key, &plain));
        int got = 0;
        // The last argument receives the kind of protection found, which must be the one this row
        // used.
        QVERIFY(FVDocEncryptManager::decryptData(stored, user, key, &plain, &got));
        QCOMPARE(got, mode);
        auto reopened = fixdoc::Document::openData(plain, QStringLiteral("x.ofd"));
        QVERIFY(reopened);
        QCOMPARE(reopened->pageCount(), 2);
        // Tampered bytes never decrypt.
        QByteArray bad = stored;
        // In a ZIP file an entry's name stands right before its data. The name has 13 characters,
        // and 20 more bytes lead into the encrypted content, so the single bit flipped below is in
        // the data and not in the ZIP headers.
        const int at = bad.indexOf("Encrypted.dat") + 13 + 20; // inside the stored ciphertext
        bad[at] = char(bad[at] ^ 1);
        QVERIFY(!FVDocEncryptManager::decryptData(bad, user, key, &plain));
    }

    // Removing the protection writes the plain file back at once, so the last check opens it from
    // disk with no save() in between. Only the user who encrypted it may do so, and a refused
    // attempt leaves the protection in place.
    void encryptionRemove()
    {
        const QString path = writeFixture();
        auto doc = open(path);
        FVDocEncryptManager* m = doc->getEncryptManager();
        const QString user = FVDocEncryptManager::userName();
        QVERIFY(m->encryptByPassword(user, QStringLiteral("pw")));
        // A file protected by a password is not bound to a machine, so the answer is 0.
        QCOMPARE(m->isBoundToMachine(user), 0);
        QVERIFY(!m->removeEncrypt(QStringLiteral("someone")));
        QVERIFY(m->removeEncrypt(user));
        QVERIFY(!m->isEncrypted());
        QVERIFY(!FVDocEncryptManager::isEncryptedFile(path));
        QVERIFY(fixdoc::Document::open(path));
    }

    void sampleSignatures()
    {
        FV_REQUIRE_SAMPLES();
        auto doc = open(copySample(QStringLiteral("converter__h.ofd")));
        FVDocSignatureManager* m = doc->getSignatureManager();
        QCOMPARE(m->signCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const FVSignatureInfo info = m->getSignInfo(i);
            QVERIFY(!info.company.isEmpty());
            QVERIFY(!info.pages.isEmpty());
            // State 2 is what the list shows before anything has been verified. batchVerifySigns
            // below changes it.
            QCOMPARE(info.verifyState, 2);
            QVERIFY(!doc->engine()->sealImage(i).isNull());
        }
        // Made by another producer: the second signature rewrote Signatures.xml, which the
        // first one protects, so the first reads as changed after signing.
        QVector<stOESinterface*> none;
        // The caller owns the records the batch puts here and deletes them after reading.
        QVector<stVerifySignData*> results;
        m->batchVerifySigns(QString(), none, results);
        QCOMPARE(results.size(), 2);
        for (stVerifySignData* r : results)
            QVERIFY(r->signDataLen > 0);
        QCOMPARE(results[0]->result, int(FVSignModified));
        QCOMPARE(results[0]->text6, QStringLiteral("文档已被修改：/Doc_0/Signs/Signatures.xml"));
        QCOMPARE(results[1]->result, int(FVSignValid));
        QVERIFY(results[1]->text6.isEmpty());
        qDeleteAll(results);
        // The batch does more than fill its results: the outcome is also kept in the signature
        // list, where the window reads it.
        QCOMPARE(m->getSignInfo(0).verifyState, int(FVSignModified));
        QCOMPARE(m->getSignInfo(1).verifyState, int(FVSignValid));
        const FVSignatureInfo first = m->getSignInfo(0);
        QSignalSpy verified(m, &FVDocSignatureManager::veritySignatureSuccess);
        // The pages field is a list such as "1,2", so the first part gives a page carrying the
        // seal. Two units in from the seal's corner is a point inside it. The returned record
        // belongs to the caller, and a point with no seal gives null.
        std::unique_ptr<stVerifySignData> r(m->verifySignAt(first.pages.section(',', 0, 0).toInt(),
                                                            QPoint(first.posX + 2, first.posY + 2), nullptr, false));
        QVERIFY(r);
        QCOMPARE(verified.count(), 1);
        QVERIFY(!m->verifySignAt(1, QPoint(-50, -50), nullptr, false));
    }

    void builtSignatureFailsWhenTampered()
    {
        OfdBuilder b;
        b.addPage(QStringLiteral("<ofd:PathObject ID=\"5\" Boundary=\"0 0 10 10\"><ofd:AbbreviatedData>M 0 0 L 10 10</ofd:AbbreviatedData></ofd:PathObject>"));
        // The signature value is plain text and not a signature structure, so the signature is
        // listed with its company and date but there is nothing to check it against.
        b.addSignature(1, QRectF(20, 20, 40, 40), QByteArray("not a seal signature"), QStringLiteral("测试单位"),
                       QStringLiteral("2024-01-02 03:04:05"));
        auto doc = open(writeFixture(b.build()));
        FVDocSignatureManager* m = doc->getSignatureManager();
        QCOMPARE(m->signCount(), 1);
        QCOMPARE(m->getSignInfo(0).company, QStringLiteral("测试单位"));
        // A value no layout reads cannot be verified: neither valid nor invalid.
        QString message;
        QCOMPARE(m->verifySign(0, nullptr, &message), int(FVSignUnverifiable));
        QVERIFY(!message.isEmpty());
        QSignalSpy failed(m, &FVDocSignatureManager::addSignatureFail);
        // A record with no component and no seal filled in cannot sign. The call must return
        // false, announce the failure once and leave the count as it was.
        stSignature rec;
        QVERIFY(!m->addSignature(1, QPointF(50, 50), &rec, false));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(m->signCount(), 1);
    }

    // Signing with the suite's own component: listed and valid after a save, invalid
    // once protected content changes, gone after deletion.
    void signSaveVerifyDelete()
    {
        QTemporaryDir data;
        // Points the seal store at an empty temporary folder, so the test does not touch the
        // user's own data. It must be set before the store is first asked for a seal in the next
        // line.
        qputenv("FV_DATA_DIR", data.path().toUtf8());
        stSeal* seal = OES::SealStore::getSealAt(0);
        QVERIFY(seal);
        // Both halves are needed: the function table says which component signs, and fillFromSeal
        // copies or points the record to the seal's data. The seal is therefore freed only at the
        // end of the test.
        auto fill = [seal](stSignature* r) {
            r->funcTable = FVOES_functionTable();
            OES::fillFromSeal(r, seal);
        };
        const QString path = writeFixture();
        {
            auto doc = open(path);
            FVDocSignatureManager* m = doc->getSignatureManager();
            QCOMPARE(m->signCount(), 0);
            QSignalSpy added(m, &FVDocSignatureManager::addSignatureSuccess);
            QSignalSpy failed(m, &FVDocSignatureManager::addSignatureFail);
            stNormalSignature normal;
            fill(&normal);
            QVERIFY(m->addSignature(2, QPointF(100, 200), &normal, false));
            QCOMPARE(added.count(), 1);
            QCOMPARE(added.first().first().toString(), QString::fromStdString(seal->sealName));
            stStraddleSignature straddle;
            fill(&straddle);
            // The straddling signature is placed with page 0 and covers the whole document: after
            // the reopen its pages read "1,2".
            QVERIFY(m->addSignature(0, QPointF(0, 300), &straddle, true));
            // A seal picture that does not load: refused, nothing placed.
            stNormalSignature broken;
            fill(&broken);
            QByteArray junk("not a picture");
            // The record only points at the bytes, so the array must stay alive until addSignature
            // returns.
            broken.sealImage = reinterpret_cast<unsigned char*>(junk.data());
            broken.sealImageLen = junk.size();
            QVERIFY(!m->addSignature(1, QPointF(10, 10), &broken, false));
            QCOMPARE(failed.count(), 1);
            QCOMPARE(m->signCount(), 2);
            QVERIFY(doc->save());
        }
        {
            auto doc = open(path);
            FVDocSignatureManager* m = doc->getSignatureManager();
            QCOMPARE(m->signCount(), 2);
            QCOMPARE(m->getSignInfo(0).pages, QStringLiteral("2"));
            QCOMPARE(m->getSignInfo(1).pages, QStringLiteral("1,2"));
            QVERIFY(!m->getSignInfo(0).company.isEmpty());
            QVector<stOESinterface*> none;
            m->verifyAllSigns(none);
            QCOMPARE(m->getSignInfo(0).verifyState, 1);
            QCOMPARE(m->getSignInfo(1).verifyState, 1);
            QVERIFY(!doc->engine()->sealImage(0).isNull());

            // Delete the one on page 2 at its place.
            QSignalSpy deleted(m, &FVDocSignatureManager::deleteSignatureSuccess);
            // 110, 210 is ten units from the place given when signing, and so inside the seal. The
            // function returns an error text, and an empty one means success. The straddling
            // signature must remain.
            QVERIFY(m->deleteSignAt(2, QPoint(110, 210), nullptr).isEmpty());
            QCOMPARE(deleted.count(), 1);
            QCOMPARE(m->signCount(), 1);
            QVERIFY(doc->save());
        }
        {
            auto doc = open(path);
            FVDocSignatureManager* m = doc->getSignatureManager();
            QCOMPARE(m->signCount(), 1);
            QString message;
            QCOMPARE(m->verifySign(0, nullptr, &message), 1);
            const QString page = QStringLiteral("Doc_0/Pages/Page_0/Content.xml");
            QByteArray content = doc->engine()->partData(page);
            // One character of the contract word is swapped for another of the same length, so the
            // page is still well-formed and only its digest can give the change away.
            content.replace("合同", "合约");
            QVERIFY(doc->engine()->setPartData(page, content));
            // Not saved yet: the file still holds what was signed. Once saved, it does not.
            QCOMPARE(m->verifySign(0, nullptr, &message), 1);
            QVERIFY(doc->save());
            QCOMPARE(m->verifySign(0, nullptr, &message), int(FVSignModified));
            QCOMPARE(message, QStringLiteral("文档已被修改：/") + page);
            QVector<stOESinterface*> none;
            m->deleteAllSigns(none);
            QCOMPARE(m->signCount(), 0);
            QVERIFY(doc->save());
        }
        QCOMPARE(open(path)->getSignatureManager()->signCount(), 0);
        OES::freeSeal(seal);
    }

    // Objects of a page are addressed by their position in it, so every insertion and removal
    // shifts the numbers that follow. The path at index 1 is deleted after a text block was added
    // at the end, which makes the new block index 1.
    void objects()
    {
        const QString path = writeFixture();
        {
            auto doc = open(path);
            // The document hands out the manager by its general type. The cast gives null for a
            // document that is not OFD, so it is checked before use.
            auto* m = qobject_cast<FVDocObjectManager_Ofd*>(doc->getObjectManager());
            QVERIFY(m);
            QCOMPARE(m->getGroupCount(1), 2);
            QCOMPARE(m->getGroupType(1, 0), 0);
            QCOMPARE(m->getGroupType(1, 1), 2);
            // The text box starts at 10, 20 millimetres, about 38, 76 in pixels, so 50, 80 is just
            // inside it.
            QVERIFY(m->getGroupRect(1, 0).contains(QPointF(50, 80)));
            const auto runs = m->getText(1, 0);
            QCOMPARE(runs.size(), 1);
            QCOMPARE(runs[0].first.text, QStringLiteral("合同编号甲方乙方"));
            QCOMPARE(chainText(runs[0].second), QStringLiteral("合同编号甲方乙方"));
            // Each run comes with a character chain that belongs to the caller; the font data
            // beside it needs no release.
            FVDocTextManager::freeChain(runs[0].second);
            void* obj = m->getObject(1, 1);
            QVERIFY(obj);
            m->setObjectProperty(obj, FVDocObjectManager_Ofd::Alpha, 0.5);
            // Opacity is stored as a whole number from 0 to 255. Half of 255 is 127.5, which is
            // rounded to 128, so 128 / 255 is read back and not exactly 0.5.
            QCOMPARE(m->getObjectProperty(obj, FVDocObjectManager_Ofd::Alpha).toFloat(), 128 / 255.0f);
            FVDocObjectManager_Ofd::FontInfo run;
            run.text = QStringLiteral("新增文字");
            run.rect = QRectF(40, 400, 200, 30);
            run.font.setPointSizeF(12);
            m->createTextBlock(1, run);
            QCOMPARE(m->getGroupCount(1), 3);
            m->deleteGroup(1, 1);
            QCOMPARE(m->getGroupCount(1), 2);
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        auto* m = qobject_cast<FVDocObjectManager_Ofd*>(doc->getObjectManager());
        QCOMPARE(m->getGroupCount(1), 2);
        QVERIFY(doc->engine()->pageString(1).contains(QStringLiteral("新增文字")));
        FVDocObjectManager_Ofd::FontInfo run;
        run.text = QStringLiteral("改写");
        m->setGroupVisible(1, 0, false);
        // The new content replaces all the text of the group, even while the group is hidden, so
        // the old word must be gone from the page.
        m->setGroupContent(1, 0, {run});
        QVERIFY(doc->engine()->pageString(1).contains(QStringLiteral("改写")));
        QVERIFY(!doc->engine()->pageString(1).contains(QStringLiteral("合同")));
    }

    void objectEditsLandInTheOpenedBody_data()
    {
        // The query is added to the file name after a question mark and chooses which document of
        // the package, and which version of it, is opened. Without one the first document is
        // shown.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first body") << "" << "甲";
        QTest::newRow("second body") << "docIndex=1" << "乙";
        QTest::newRow("second body, version 1") << "docIndex=1&docVersion=1" << "乙一";
        QTest::newRow("first body, version 2") << "docIndex=0&docVersion=2" << "甲二";
    }

    void objectEditsLandInTheOpenedBody()
    {
        QFETCH(QString, query);
        QFETCH(QString, shown);
        const QString path = writeFixture(bodiesAndVersions());
        // The parts are kept as they were before the edit, so that the package can be compared
        // part by part afterwards.
        const QMap<QString, QByteArray> before = fvPackageParts(path);
        const QString name = query.isEmpty() ? path : path + QLatin1Char('?') + query;
        QString root;
        {
            int st = 6;
            FVDocument* doc = FVDocManager::instance()->open(name, st);
            QVERIFY(doc);
            // Copied out here, because the document is closed before the comparison needs it.
            root = doc->engine()->docRootPath();
            auto* m = qobject_cast<FVDocObjectManager_Ofd*>(doc->getObjectManager());
            QVERIFY(m);
            const auto runs = m->getText(1, 0);
            // value(0) gives an empty run if the list is empty, so a failure shows as a wrong text
            // and not as a crash.
            QCOMPARE(runs.value(0).first.text, shown);
            QCOMPARE(runs.value(0).first.font.family(), QStringLiteral("宋体"));
            FVDocTextManager::freeChain(runs.value(0).second);
            FVDocObjectManager_Ofd::FontInfo run;
            run.text = shown + QStringLiteral("改");
            m->setGroupContent(1, 0, {run});
            m->setGroupRect(1, 0, QRectF(5, 5, 300, 40));
            QVERIFY(doc->save());
            // The instance knows open documents by the name they were opened with, so the query
            // has to be part of the name here too.
            FVDocManager::instance()->close(name);
        }
        const QMap<QString, QByteArray> after = fvPackageParts(path);
        QCOMPARE(after.keys(), before.keys());
        const QStringList changed = fvChangedParts(before, after);
        // Only the shown document's page changed; every other body and version is as it was.
        QCOMPARE(changed.size(), 1);
        // The last piece of the root path is the document's main file; cutting it leaves the
        // folder, as in Doc_1/Document.xml to Doc_1. The slash added behind it keeps Doc_1 from
        // matching a folder such as Doc_10.
        QVERIFY2(changed[0].startsWith(root.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/')), qPrintable(changed[0]));
        QVERIFY(after.value(changed[0]).contains((shown + QStringLiteral("改")).toUtf8()));

        // The text kept its font, size and colour.
        int st = 6;
        FVDocument* doc = FVDocManager::instance()->open(name, st);
        QVERIFY(doc);
        // Taken as a copy, so it can still be read after the document is closed.
        const fixdoc::PageObject o = doc->engine()->pageObjects(1).value(0);
        FVDocManager::instance()->close(name);
        QCOMPARE(o.fontFamily, QStringLiteral("宋体"));
        QCOMPARE(o.fontSize, 10.0);
        QCOMPARE(o.fillColor, QColor(0, 0, 128));
        QCOMPARE(o.text(), shown + QStringLiteral("改"));
    }

    // The properties dialog's font list of a PDF: the fonts its pages use, as written.
    void pdfFontsFromTheEngine()
    {
        const QString path = m_dir.filePath(QStringLiteral("fonts.pdf"));
        {
            QPdfWriter w(path);
            QPainter p(&w);
            QFont font(QStringLiteral("Noto Serif CJK SC"));
            font.setPointSize(12);
            p.setFont(font);
            p.drawText(QPointF(200, 400), QStringLiteral("合同编号"));
        }
        int st = 6;
        auto* pdf = qobject_cast<FVDocument_Pdf*>(FVDocManager::instance()->open(path, st));
        QVERIFY(pdf);
        QCOMPARE(st, 0);
        const QList<FVFontInfo> fonts = pdf->getFontInfo();
        QCOMPARE(fonts.size(), 1);
        // The name written into the PDF is not exactly the family name asked for, so only a part
        // of it is compared. A missing font on the test machine would show here as another name.
        QVERIFY2(fonts[0].name.contains(QStringLiteral("Noto")), qPrintable(fonts[0].name));
        QVERIFY(!fonts[0].fontType.isEmpty());
        QCOMPARE(fonts[0].encoding, QStringLiteral("Embedded"));
        QVERIFY(!fonts[0].substituted);
        FVDocManager::instance()->close(path);
    }

    // A PDF with a user password comes back locked, for the password question.
    void lockedPdfOpensLocked()
    {
        FV_REQUIRE_SAMPLES();
        const QString path = fvCopySample(QStringLiteral("pdf/locked__user.pdf"), m_dir.filePath(QStringLiteral("locked.pdf")));
        QVERIFY(!path.isEmpty());
        int st = 6;
        FVDocument* doc = FVDocManager::instance()->open(path, st);
        QVERIFY(doc);
        // Status 5 means that a password is needed. The document is returned all the same, so a
        // pointer that is not null does not mean that the pages can be read; callers have to look
        // at the status.
        QCOMPARE(st, 5);
        FVDocManager::instance()->close(path);
        const QString open = fvCopySample(QStringLiteral("pdf/outline__Page6.pdf"), m_dir.filePath(QStringLiteral("open.pdf")));
        // The counterpart without a password: the same variable still holds 5, so reading 0 shows
        // that open() sets the status on success too.
        QVERIFY(FVDocManager::instance()->open(open, st));
        QCOMPARE(st, 0);
        FVDocManager::instance()->close(open);
    }

    void documentListsFromTheEngine()
    {
        OfdBuilder b;
        b.addFont(3, QStringLiteral("宋体"));
        // No machine has this font or its family, so the list must mark it as substituted.
        b.addFont(4, QStringLiteral("NoSuchFontAnywhere"), QByteArray(), QStringLiteral("NoSuchFamily"));
        // A template without a stated layer counts as background, and so does one in the Body
        // layer. With one in the foreground this gives two and one in the checks below.
        b.addTemplate(50, QString());
        b.addTemplate(51, QString(), QStringLiteral("Foreground"));
        b.addTemplate(52, QString(), QStringLiteral("Body"));
        b.addPage(QString());
        int st = 6;
        const QString single = writeFixture(b.build());
        auto* ofd = qobject_cast<FVDocument_Ofd*>(FVDocManager::instance()->open(single, st));
        QVERIFY(ofd);
        const QList<FVFontInfo> fonts = ofd->getFontInfo();
        QCOMPARE(fonts.size(), 2);
        QCOMPARE(fonts[0].text0, QStringLiteral("3"));
        QCOMPARE(fonts[0].name, QStringLiteral("宋体"));
        QCOMPARE(fonts[0].encoding, QStringLiteral("unicode"));
        QVERIFY(fonts[1].substituted);
        QCOMPARE(ofd->getBackgroundTemplateCount(), 2);
        QCOMPARE(ofd->getForegroundTemplateCount(), 1);
        FVDocManager::instance()->close(single);

        const QString multi = writeFixture(bodiesAndVersions(2));
        FVDocument* m = FVDocManager::instance()->open(multi, st);
        auto* mo = qobject_cast<FVDocument_Ofd*>(m);
        QVERIFY(mo);
        QCOMPARE(mo->docCount(), 2);
        QCOMPARE(mo->versionList(1), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(mo->defaultVersion(0), 0);
        QCOMPARE(mo->defaultVersion(1), 2);
        QCOMPARE(mo->docTitle(1), QStringLiteral("第二份"));
        // An index past the last document gives an empty list.
        QVERIFY(mo->versionList(5).isEmpty());
        FVDocManager::instance()->close(multi);
    }

    void remoteLocationsTheProgramCannotFetch()
    {
        // An ftp address is remote everywhere: never taken for a local file name.
        int st = 0;
        QVERIFY(!FVDocManager::instance()->open(QStringLiteral("ftp://host/a.ofd"), st));
        QCOMPARE(st, 1);
    }

    void textEditsKeepOrSetTheFont()
    {
        const QString path = writeFixture();
        {
            auto doc = open(path);
            auto* m = qobject_cast<FVDocObjectManager_Ofd*>(doc->getObjectManager());
            auto runs = m->getText(1, 0);
            FVDocTextManager::freeChain(runs[0].second);
            // Starting from the run that was read keeps the fields the test does not set, so only
            // the family, weight, size, colour and text differ.
            FVDocObjectManager_Ofd::FontInfo run = runs[0].first;
            QCOMPARE(run.font.family(), QStringLiteral("宋体"));
            run.text = QStringLiteral("加粗的红字");
            run.font.setFamily(QStringLiteral("黑体"));
            run.font.setBold(true);
            run.font.setPointSizeF(18);
            run.color = QColor(255, 0, 0);
            m->setGroupContent(1, 0, {run});
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        auto* m = qobject_cast<FVDocObjectManager_Ofd*>(doc->getObjectManager());
        const auto runs = m->getText(1, 0);
        FVDocTextManager::freeChain(runs[0].second);
        const FVDocObjectManager_Ofd::FontInfo got = runs[0].first;
        QCOMPARE(got.text, QStringLiteral("加粗的红字"));
        QCOMPARE(got.font.family(), QStringLiteral("黑体"));
        QVERIFY(got.font.bold());
        // The size is converted between points and the file's unit on the way out and back, so a
        // tiny rounding difference is allowed.
        QVERIFY(qAbs(got.font.pointSizeF() - 18) < 1e-6);
        QCOMPARE(got.color, QColor(255, 0, 0));
    }

    // One change through the document model, then a save: every other part stays byte-equal,
    // and in the document's own part every element the change did not touch keeps its
    // stored attributes and digits.
    void saveKeepsWhatWasNotChanged_data()
    {
        QTest::addColumn<QString>("sample");   // empty: the document built in code
        QTest::addColumn<QString>("change");   // what is changed: the element holding it
        QStringList docs{QString()};
        // The empty name stands for the document built in code and always comes first. The name
        // "-" is added only when there are no samples, so that the table shows rows for them that
        // FV_REQUIRE_SAMPLES() then handles.
        docs += fvHaveSamples() ? QDir(fvSample(QStringLiteral("ofd"))).entryList({QStringLiteral("*.ofd")}, QDir::Files)
                                : QStringList{QStringLiteral("-")};
        for (const QString& d : qAsConst(docs))
            for (const char* change : {"Bookmarks", "Outlines", "DocInfo"})
                QTest::addRow("%s %s", d.isEmpty() ? "built" : qPrintable(d), change) << d << QString::fromLatin1(change);
    }
    void saveKeepsWhatWasNotChanged()
    {
        QFETCH(QString, sample);
        QFETCH(QString, change);
        if (sample == QLatin1String("-"))
            FV_REQUIRE_SAMPLES();
        const QString path = sample.isEmpty() ? writeFixture(storedNavigation()) : copySample(sample);
        const QMap<QString, QByteArray> before = fvPackageParts(path);
        QVERIFY(!before.isEmpty());
        {
            auto doc = open(path);
            if (change == QLatin1String("Outlines"))
                QVERIFY(doc->getOutlineManager()->getOutlineRoot()->addChild(QStringLiteral("新目录")));
            else if (change == QLatin1String("Bookmarks"))
                QVERIFY(doc->getBookMarkManager()->createBookmark(-1, 1, QStringLiteral("新书签"), QPoint(10, 20)));
            else
                doc->setDocProperty(QStringLiteral("Title"), QStringLiteral("新标题"));
            QVERIFY(doc->save());
        }
        const QMap<QString, QByteArray> after = fvPackageParts(path);
        // A change may rewrite a part but must neither add nor drop one, so the lists of names are
        // compared before the contents.
        QCOMPARE(after.keys(), before.keys());
        const QStringList changed = fvChangedParts(before, after);
        QCOMPARE(changed.size(), 1);
        // Title and other document information are kept in OFD.xml at the top of the package,
        // while outline and bookmarks are in the document's own Document.xml.
        const QString part = change == QLatin1String("DocInfo") ? QStringLiteral("OFD.xml") : QStringLiteral("Document.xml");
        QVERIFY2(changed[0].endsWith(part), qPrintable(changed.join(QLatin1Char(' '))));
        const QList<QPair<QString, QString>> kept = fvStoredElements(after.value(changed[0]));
        for (const auto& e : fvStoredElements(before.value(changed[0])))
            if (e.first != change && e.first != QLatin1String("DocBody"))
                QVERIFY2(kept.contains(e), qPrintable(e.second));
        // The exact counts are known only for the document built in code, so samples end here.
        if (!sample.isEmpty())
            return;
        // What the model shows of the untouched entries reads back as stored.
        auto doc = open(path);
        QCOMPARE(doc->getBookMarkManager()->getBookmarkCount(), change == QLatin1String("Bookmarks") ? 3 : 2);
        QCOMPARE(doc->getOutlineManager()->getOutlineRoot()->childCount(), change == QLatin1String("Outlines") ? 2 : 1);
    }

    void complianceCheck()
    {
        const QString path = writeFixture();
        FVDocComplianceCheck_Ofd c;
        QVERIFY(!c.openDoc(m_dir.filePath(QStringLiteral("missing.ofd"))));
        QVERIFY(c.openDoc(path));
        QStringList seen;
        // The check takes a plain function pointer, so the lambda captures nothing and receives
        // the list through the last argument. It is called for each part checked, with the type of
        // its root and its path, and returns 0 in each case.
        c.schemaCheck(
            [](const unsigned char*, unsigned int, const char* type, const char* part, void* user) {
                static_cast<QStringList*>(user)->append(QString::fromUtf8(part) + QLatin1Char('=') + QString::fromUtf8(type));
                return 0;
            },
            &seen);
        QVERIFY(seen.contains(QStringLiteral("/OFD.xml=OFD")));
        QVERIFY(seen.contains(QStringLiteral("/Doc_0/Document.xml=Document")));
        const QByteArray changed = c.getXmlFileStream(QStringLiteral("/Doc_0/Tags/Tag_0.xml")).replace("Number", "Code");
        // The change is held by the checker until saveAs writes it. The new file is then opened
        // with the engine, which shows that the edit arrived in a package that can still be read.
        c.changeXmlFile(QStringLiteral("/Doc_0/Tags/Tag_0.xml"), changed);
        const QString out = m_dir.filePath(QStringLiteral("checked.ofd"));
        QVERIFY(c.saveAs(out));
        auto doc = fixdoc::Document::open(out);
        QVERIFY(doc);
        QVERIFY(doc->customTagData(0).contains("Code"));
    }
};

// Supplies main() with the application object that the fonts and painting in these tests need. The
// include after it is required because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_MAIN(TestManagers)
#include "tst_fvdoc_managers.moc"
