// Watermarks through the document's manager on real documents: kept in the file and read
// back, shown and printed on their pages only, under or over the text, their transparency
// counted once; other producers' watermarks listed and removed.
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "fvdocopen.h"
#include "ofdbuilder.h"
#include "printqueue.h"
#include "samples.h"

#include <fixdoc/fixdocument.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QAtomicInt>
#include <thread>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Takes strong red only. Red at half strength on white is about (255, 128, 128) and does not
// count, as green and blue must stay below 120.
bool reddish(QRgb c)
{
    return qRed(c) > 170 && qGreen(c) < 120 && qBlue(c) < 120;
}

// Each hit adds 1, because a true result converts to 1. A null image has no rows and gives 0.
int count(const QImage& img, const std::function<bool(QRgb)>& test)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += test(img.pixel(x, y));
    return n;
}

// Red pixels that the mark added to a page that may have red of its own.
int addedRed(const QImage& marked, const QImage& plain)
{
    // Both images must show the same page at the same size. The result can fall below 0 where a
    // mark covers red that belongs to the page.
    return count(marked, reddish) - count(plain, reddish);
}

// Full opacity and tiling give many pure red pixels, far above the limits that the tests set. The
// caller picks the pages and may change the rest.
stWatermarkParam redText(const QString& pages)
{
    stWatermarkParam p;
    p.kind = 0;
    p.text = QStringLiteral("内部资料");
    p.font = QStringLiteral("Noto Sans CJK SC");
    p.size = 40;
    p.colour = QColor(255, 0, 0);
    p.opacity = 1.0f;   // 0 % transparency
    p.scale = 1.0f;
    p.angle = -45;
    p.tile = true;
    p.pages = pages;
    return p;
}

// A picture watermark of one colour, drawn at its own size.
stWatermarkParam solidPicture(const QSize& size, const QColor& colour, const QString& pages)
{
    stWatermarkParam p;
    p.kind = 1;
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    p.image = QPixmap::fromImage(img);
    p.scale = 1.0f;
    p.opacity = 1.0f;
    p.pages = pages;
    return p;
}

// The thumbnail comes as a pointer that the caller has to delete, which the unique_ptr does. No
// thumbnail becomes a null image, in which nothing is counted.
QImage thumb(FVDocument& doc, int page, float scale)
{
    std::unique_ptr<QImage> img(doc.getThumbnail(page, scale));
    return img ? *img : QImage();
}

QImage printed(FVDocument& doc, int page, float scale)
{
    return fvPrintedPage(doc, page, scale);
}

} // namespace

// Most tests take an image before and after a mark and compare pixel counts, once for the screen
// through thumb() and once for paper through printed(). Each works on its own copy or on a new
// blank document, so the samples stay as they are.
class TestFVDocWatermark : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void documentWatermarksKeptShownAndPrinted();
    void runningAndPrintTargets();
    void transparencyCountsOnce_data();
    void transparencyCountsOnce();
    void underTheTextKeepsTextDark();
    void otherProducersWatermarks();
    void runningWatermarksChangeWhileDrawn();

private:
    QString copy(const QString& sample);

    QTemporaryDir m_tmp;
    int m_n = 0;
};

void TestFVDocWatermark::initTestCase()
{
    QVERIFY(m_tmp.isValid());
}

// The number in front keeps copies of one sample apart, since QFile::copy does not overwrite. A
// copy inherits the sample's permissions, which may forbid writing, so they are set before a test
// saves into it. An empty string reports failure.
QString TestFVDocWatermark::copy(const QString& sample)
{
    const QString to = m_tmp.filePath(QStringLiteral("%1-%2").arg(++m_n).arg(QFileInfo(sample).fileName()));
    return QFile::copy(fvSample(sample), to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner) ? to
                                                                                                              : QString();
}

void TestFVDocWatermark::documentWatermarksKeptShownAndPrinted()
{
    FV_REQUIRE_SAMPLES();
    const QString path = copy(QStringLiteral("ofd/layout__Page5.ofd"));
    QVERIFY(!path.isEmpty());
    {
        FVDocument doc;
        QVERIFY(doc.loadFile(path));
        QCOMPARE(doc.getPageCount(), 5);
        // Of five pages, "odd" means 1, 3 and 5; the even pages serve as the check that nothing is
        // drawn elsewhere.
        stWatermarkParam text = redText(QStringLiteral("odd"));
        QVERIFY(doc.getWatermarkManager()->addWatermark(text, 0));
        stWatermarkParam pic = solidPicture(QSize(60, 40), QColor(0, 0, 255), QStringLiteral("odd"));
        pic.position = 8;
        QVERIFY(doc.getWatermarkManager()->addWatermark(pic, 0));
        QVERIFY(doc.save());
    }
    FVDocument plain;
    // The baseline comes from the sample itself, because the copy at path now holds both marks.
    QVERIFY(plain.loadFile(fvSample(QStringLiteral("ofd/layout__Page5.ofd"))));
    FVDocument doc;
    QVERIFY(doc.loadFile(path));
    const QList<stWatermarkEntry> list = doc.getWatermarkManager()->listWatermarks();
    QCOMPARE(list.size(), 2);
    // The marks come back in the order they were added, text first and picture second, and known
    // says that their parameters could be read back.
    QVERIFY(list[0].known && list[1].known);
    QCOMPARE(list[0].param.text, QStringLiteral("内部资料"));
    QCOMPARE(list[0].param.colour, QColor(255, 0, 0));
    QVERIFY(list[0].param.tile);
    QCOMPARE(list[1].param.kind, 1);
    for (const stWatermarkEntry& e : list) {
        QList<int> pages;
        for (const auto& a : e.annots)
            pages << a.first;
        // One mark is one entry, however many pages it is on; the first value of each pair is the
        // page.
        QCOMPARE(pages, (QList<int>{1, 3, 5}));
    }
    // At scale 0.5 the 60 x 40 picture covers about 30 x 20 = 600 pixels, well over the 100 asked
    // for below.
    const auto blue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; };
    for (int page = 1; page <= 5; ++page) {
        const QImage shown = thumb(doc, page, 0.5f), bare = thumb(plain, page, 0.5f);
        const bool odd = page % 2 == 1;
        // Comparing the result with odd tests both ways at once: red has to appear on odd pages
        // and must not on even ones.
        QCOMPARE(addedRed(shown, bare) > 500, odd);
        QCOMPARE(count(shown, blue) - count(bare, blue) > 100, odd);
    }

    // The checks on screen have passed by this point, so a machine without the printer skips only
    // the part on paper.
    if (!fvHaveTestPrinter())
        QSKIP("no test printer (run through scripts/test as root)");
    // The unmarked document goes through the same queue, so changes that printing itself makes to
    // a page appear on both sides and cancel out.
    const QString pdf = fvPrintToQueue(doc, QStringLiteral("wm-doc")), barePdf = fvPrintToQueue(plain, QStringLiteral("wm-bare"));
    QVERIFY2(!pdf.isEmpty() && !barePdf.isEmpty(), "the queue wrote no PDF");
    std::unique_ptr<fixdoc::Document> back = fixdoc::Document::open(pdf), bareBack = fixdoc::Document::open(barePdf);
    QVERIFY(back && bareBack);
    QCOMPARE(back->pageCount(), 5);
    for (int page = 1; page <= 5; ++page)
        QCOMPARE(addedRed(back->render(page, 0.5), bareBack->render(page, 0.5)) > 500, page % 2 == 1);
}

void TestFVDocWatermark::runningAndPrintTargets()
{
    FV_REQUIRE_SAMPLES();
    const QString path = copy(QStringLiteral("ofd/layout__Page5.ofd"));
    FVDocument doc;
    QVERIFY(doc.loadFile(path));
    FVDocWatermarkManager* wm = doc.getWatermarkManager();
    // Both baselines have to be taken before the first mark is added.
    const QImage bareShown = thumb(doc, 1, 0.5f), barePrinted = printed(doc, 1, 0.5f);
    stWatermarkParam p = redText(QStringLiteral("all"));
    QVERIFY(wm->addWatermark(p, FVDocWatermarkManager::Print));
    // A print mark adds no red to the screen at all, while the printed page must show it.
    QCOMPARE(addedRed(thumb(doc, 1, 0.5f), bareShown), 0);
    QVERIFY(addedRed(printed(doc, 1, 0.5f), barePrinted) > 500);
    // Marks for printing live beside the document, not in it, so they must not make it ask to be
    // saved.
    QVERIFY(!doc.isDocModifyed());
    if (fvHaveTestPrinter()) {
        const QString pdf = fvPrintToQueue(doc, QStringLiteral("wm-print"));
        QVERIFY2(!pdf.isEmpty(), "the queue wrote no PDF");
        QString why;
        std::unique_ptr<fixdoc::Document> back = fixdoc::Document::open(pdf, &why);
        QVERIFY2(back, qPrintable(pdf + ": " + why));
        // Nothing has been saved to this copy, so opening it again gives the page without marks.
        std::unique_ptr<fixdoc::Document> sample = fixdoc::Document::open(path, &why);
        QVERIFY2(sample, qPrintable(path + ": " + why));
        QCOMPARE(back->pageCount(), 5);
        for (int page = 1; page <= back->pageCount(); ++page) {
            // The sample page drawn at the printed page's size.
            const QImage out = back->render(page, 0.5);
            // Scales the sample to the width of the printed image: 300 px for a page 600 wide
            // gives 0.5. Otherwise the two counts of red would come from images of different size.
            const QImage bare = sample->render(page, double(out.width()) / sample->pageSize(page).width());
            QVERIFY(addedRed(out, bare) > 500);
        }
    }
    // The print mark has to go first, or the check that a running mark stays off paper would find
    // its red.
    wm->clearPrintWatermark();
    QVERIFY(wm->addWatermark(p, FVDocWatermarkManager::Running));
    QVERIFY(addedRed(thumb(doc, 1, 0.5f), bareShown) > 500);
    QCOMPARE(addedRed(printed(doc, 1, 0.5f), barePrinted), 0);
    wm->clearRunningWatermark();
    QCOMPARE(addedRed(thumb(doc, 1, 0.5f), bareShown), 0);
}

// The numbers are passed to addWatermark as the target; each row takes its own way through the
// drawing code.
void TestFVDocWatermark::transparencyCountsOnce_data()
{
    QTest::addColumn<int>("target");
    QTest::newRow("document") << 0;
    QTest::newRow("running") << 1;
    QTest::newRow("print") << 2;
}

// A 50 % mark whose colour also carries alpha 127 (as the dialogs fill it) is half strong
// in every target: on white, red (255, 0, 0) gives about (255, 128, 128).
void TestFVDocWatermark::transparencyCountsOnce()
{
    QFETCH(int, target);
    // A blank page, so the pixel in the middle shows the mark on white and nothing else.
    std::unique_ptr<fixdoc::Document> blank = fixdoc::Document::createOfd(QSizeF(210, 297), 1);
    QVERIFY(blank);
    const QString path = m_tmp.filePath(QStringLiteral("half%1.ofd").arg(target));
    QVERIFY(blank->saveAs(path));
    FVDocument doc;
    QVERIFY(doc.loadFile(path));
    stWatermarkParam p = solidPicture(QSize(400, 400), QColor(255, 0, 0), QStringLiteral("all"));
    // Alpha 127 and opacity 0.5 both say half. Multiplied they would leave a quarter, and green
    // and blue would be about 191 instead of 128.
    p.colour = QColor(255, 0, 0, 127);
    p.opacity = 0.5f;
    p.tile = true;
    QVERIFY(doc.getWatermarkManager()->addWatermark(p, target));
    // A print mark is seen only in the printed page, the other two in the thumbnail.
    const QImage out = target == 2 ? printed(doc, 1, 0.5f) : thumb(doc, 1, 0.5f);
    const QRgb c = out.pixel(out.width() / 2, out.height() / 2);
    // A margin of 6 around 128 allows for rounding but is far from the 191 of a mark faded twice.
    QVERIFY2(qRed(c) > 245 && qAbs(qGreen(c) - 128) <= 6 && qAbs(qBlue(c) - 128) <= 6,
             qPrintable(QColor(c).name()));
}

// Under the text a full-page mark leaves the text's pixels dark; over it, it covers them.
void TestFVDocWatermark::underTheTextKeepsTextDark()
{
    FV_REQUIRE_SAMPLES();
    // The mark's own colour, with green and blue at 180, is never dark, so the dark pixels that
    // remain belong to the page.
    const auto dark = [](QRgb c) { return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90; };
    QList<int> darkCounts;
    // The order matters after the loop: entry 0 is the count with the mark under the text, entry 1
    // with the mark over it.
    for (bool above : {false, true}) {
        const QString path = copy(QStringLiteral("ofd/layout__Page5.ofd"));
        FVDocument doc;
        QVERIFY(doc.loadFile(path));
        const QImage plain = thumb(doc, 1, 1.0f);
        stWatermarkParam p = solidPicture(QSize(100, 100), QColor(255, 180, 180), QStringLiteral("all"));
        p.tile = true;
        p.above = above;
        QVERIFY(doc.getWatermarkManager()->addWatermark(p, 0));
        const QImage marked = thumb(doc, 1, 1.0f);
        QVERIFY(count(plain, dark) > 200);
        darkCounts << count(marked, dark);
        // A tenth may be lost under the text, as the blended edges of letters change against a
        // coloured ground. Multiplying before dividing keeps the integer limit close: 201 gives
        // 180.
        if (!above)
            QVERIFY2(darkCounts.last() >= count(plain, dark) * 9 / 10,
                     qPrintable(QString("%1 of %2").arg(darkCounts.last()).arg(count(plain, dark))));
    }
    // An opaque tiled mark over the text hides nearly everything, so less than a tenth of the
    // first count may remain.
    QVERIFY2(darkCounts[1] < darkCounts[0] / 10, qPrintable(QString("%1 %2").arg(darkCounts[0]).arg(darkCounts[1])));
}

void TestFVDocWatermark::otherProducersWatermarks()
{
    FV_REQUIRE_SAMPLES();
    const QString path = copy(QStringLiteral("ofd/layout__AddWatermarkAnnot.ofd"));
    FVDocument doc;
    QVERIFY(doc.loadFile(path));
    FVDocWatermarkManager* wm = doc.getWatermarkManager();
    const QList<stWatermarkEntry> list = wm->listWatermarks();
    QCOMPARE(list.size(), 3);
    QList<int> pages;
    for (const stWatermarkEntry& e : list) {
        QVERIFY(!e.known);
        // value(0) gives a default pair for an entry without annotations, so a bad list fails at
        // the comparison below and does not crash here.
        pages << e.annots.value(0).first;
    }
    QCOMPARE(pages, (QList<int>{1, 3, 5}));
    // Taken while all three marks are still present, for the comparison with the bare page at the
    // end.
    const QImage shown = thumb(doc, 1, 0.5f), print = printed(doc, 1, 0.5f);
    // One goes by itself; the rest with the document's clear.
    QVERIFY(wm->removeWatermark(list[1]));
    QCOMPARE(wm->listWatermarks().size(), 2);
    QVERIFY(doc.isDocModifyed());
    QVERIFY(wm->deleteWatermark());
    QVERIFY(wm->listWatermarks().isEmpty());
    // The page looked different with its watermark, on screen and in print.
    const QImage bare = thumb(doc, 1, 0.5f), barePrint = printed(doc, 1, 0.5f);
    // The look of these marks is not known, so any changed pixel counts, whatever its colour.
    int differ = 0, differPrint = 0;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x) {
            differ += shown.pixel(x, y) != bare.pixel(x, y);
            differPrint += print.pixel(x, y) != barePrint.pixel(x, y);
        }
    QVERIFY(differ > 100);
    QVERIFY(differPrint > 100);
}

// The view paints running watermarks on render threads while the user adds and removes
// them on the UI thread.
void TestFVDocWatermark::runningWatermarksChangeWhileDrawn()
{
    OfdBuilder b;
    b.addPage(QString(), QSizeF(100, 100));
    const QString path = m_tmp.filePath(QStringLiteral("blank.ofd"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(b.build()) > 0);
    // Closed by hand because f is still in scope: the bytes must be on disk before the document is
    // opened.
    f.close();
    auto doc = fvOpenDocument(path);
    FVDocWatermarkManager* wm = doc->getWatermarkManager();
    stWatermarkParam p = redText(QStringLiteral("all"));
    p.tile = false;
    // Added before the thread starts, so that its first pass already has a mark to draw.
    QVERIFY(wm->addWatermark(p, FVDocWatermarkManager::Running));

    // The two threads share these counters and the watermark manager. Everything the painter draws
    // on belongs to it alone.
    QAtomicInt stop(0), drawn(0);
    std::thread painter([&] {
        QImage img(50, 50, QImage::Format_ARGB32_Premultiplied);
        while (!stop.loadAcquire()) {
            QPainter pt(&img);
            wm->drawWatermarks(&pt, 1, false);
            drawn.fetchAndAddRelaxed(1);
        }
    });
    // Waits for the first finished pass. Otherwise the loop below might end before the painter had
    // started, and nothing would overlap.
    while (!drawn.loadRelaxed())
        std::this_thread::yield();
    // Each round adds two marks and removes one. Clearing at every fifth round keeps the list at
    // six or fewer, so painting stays quick and the list also becomes empty again and again while
    // it is drawn.
    for (int i = 0; i < 20000; ++i) {
        QVERIFY(wm->addWatermark(p, FVDocWatermarkManager::Running));
        QVERIFY(wm->addWatermark(p, FVDocWatermarkManager::Running));
        const QList<stWatermarkEntry> all = wm->listWatermarks();
        // Two marks were just added, so the list cannot be empty, and its last entry is a running
        // mark because the document has none of its own.
        QVERIFY(wm->removeWatermark(all.last()));
        if (i % 5 == 0)
            wm->clearRunningWatermark();
    }
    stop.storeRelease(1);
    // The thread uses local variables by reference, so it has to end before they go out of scope.
    painter.join();
    QVERIFY(drawn.loadRelaxed() > 0);
}

// The application object made here must exist before the tests build their QPixmap pictures and
// lay out text.
QTEST_MAIN(TestFVDocWatermark)
#include "tst_fvdocwatermark.moc"
