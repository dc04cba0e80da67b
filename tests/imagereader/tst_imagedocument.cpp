// Image documents as the frame opens them: pages per TIFF directory and GIF frame, each sized
// by its own resolution, orientation tags applied everywhere the page is drawn, and pictures
// over the engine's pixel cap refused at open.
#include "FVDocManager.h"
#include "FVDocRecords.h"
#include "FVDocument.h"
#include "ImageTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestImageDocument : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pages_data();
    void pages();
    void upright_data();
    void upright();
    void overCapRefused();

private:
    FVDocument* open(const QString& name);
    QTemporaryDir m_dir;
};

void TestImageDocument::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(fvMakeImages(m_dir.path()), "python3-pil is missing: run scripts/setup-deps");
}

FVDocument* TestImageDocument::open(const QString& name)
{
    int status = 0;
    return FVDocManager::instance()->open(m_dir.filePath(name), status);
}

// Multi-page files: a page per directory or frame, in order, each in its own colour and size.
void TestImageDocument::pages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QSize>>("sizes");
    // 300x150 pixels at 100, 200 and 300 dpi: a third of the size at three times the resolution.
    QTest::newRow("tiff 100/200/300 dpi") << "pages3.tif" << QList<QSize>{{288, 144}, {144, 72}, {96, 48}};
    QTest::newRow("gif 3 frames") << "frames3.gif" << QList<QSize>{{120, 45}, {120, 45}, {120, 45}};
}

void TestImageDocument::pages()
{
    QFETCH(QString, file);
    QFETCH(QList<QSize>, sizes);
    FVDocument* doc = open(file);
    QVERIFY2(doc, qPrintable(FVDocManager::instance()->lastOpenError()));
    QCOMPARE(doc->getPageCount(), sizes.size());
    for (int p = 1; p <= sizes.size(); ++p) {
        QCOMPARE(doc->getPageSize(p), sizes[p - 1]);
        std::unique_ptr<QImage> shown(doc->getPageImage(p, QRectF(doc->getPageBox(p, BOX_PAGE))));
        QVERIFY(shown);
        QVERIFY2(fvNear(fvAt(*shown, 0.5, 0.5), fvPageColour(p)), qPrintable(QStringLiteral("page %1").arg(p)));
        // Drawing leaves the size as it was.
        QCOMPARE(doc->getPageSize(p), sizes[p - 1]);
        stPrintParam r;
        r.flags = 0;
        r.scale = 2;
        r.pageRect = QRectF(QPointF(), QSizeF(sizes[p - 1]));
        std::unique_ptr<QImage> printed(doc->printPage(p, r));
        QVERIFY(printed);
        QCOMPARE(printed->size(), sizes[p - 1] * 2);
        QVERIFY(fvNear(fvAt(*printed, 0.5, 0.5), fvPageColour(p)));
    }
    FVDocManager::instance()->close(doc->fileName());
}

// Orientation tags: the page is the turned size and shows the picture upright in the view,
// in a thumbnail, in print and in an OFD made from it.
void TestImageDocument::upright_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("jpeg 1") << "orient1.jpg" << QSize(400, 200);
    QTest::newRow("jpeg 3") << "orient3.jpg" << QSize(400, 200);
    QTest::newRow("jpeg 6") << "orient6.jpg" << QSize(200, 400);
    QTest::newRow("jpeg 8") << "orient8.jpg" << QSize(200, 400);
    QTest::newRow("tiff 6") << "orient6.tif" << QSize(200, 400);
}

void TestImageDocument::upright()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    FVDocument* doc = open(file);
    QVERIFY2(doc, qPrintable(FVDocManager::instance()->lastOpenError()));
    // JPEGs without a resolution of their own count 96 dpi; PIL writes 72 into the TIFF.
    const QSizeF page = doc->getPageSizeF(1);
    QVERIFY2(qFuzzyCompare(page.width() / page.height(), double(size.width()) / size.height()),
             qPrintable(QStringLiteral("%1x%2").arg(page.width()).arg(page.height())));
    doc->setScale(1.0f);
    std::unique_ptr<QImage> shown(doc->getPageImage(1, QRectF(QPointF(), page)));
    QVERIFY(shown);
    QVERIFY2(fvUpright(*shown), "view");
    std::unique_ptr<QImage> thumb(doc->getThumbnail(1, 0.5f));
    QVERIFY(thumb);
    QVERIFY2(fvUpright(*thumb), "thumbnail");
    stPrintParam r;
    r.flags = 0;
    r.scale = 3;
    r.pageRect = QRectF(QPointF(), page);
    std::unique_ptr<QImage> printed(doc->printPage(1, r));
    QVERIFY(printed);
    QCOMPARE(printed->width() > printed->height(), size.width() > size.height());
    QVERIFY2(fvUpright(*printed), "print");
    const QString path = doc->fileName();
    FVDocManager::instance()->close(path);

    const QString ofd = m_dir.filePath(file + QStringLiteral(".ofd"));
    QCOMPARE(FVDocManager::documentConvert(path, ofd, QFileInfo(file).suffix(), QStringLiteral("ofd")), 0);
    FVDocument* made = open(QFileInfo(ofd).fileName());
    QVERIFY(made);
    const QSizeF madePage = made->getPageSizeF(1);
    QVERIFY(qAbs(madePage.width() / madePage.height() - page.width() / page.height()) < 0.01);
    std::unique_ptr<QImage> madeShown(made->getThumbnail(1, 1.0f));
    QVERIFY(madeShown);
    QVERIFY2(fvUpright(*madeShown), "OFD made from it");
    FVDocManager::instance()->close(made->fileName());
}

// A picture over the engine's pixel cap does not open; the reason is the engine's.
void TestImageDocument::overCapRefused()
{
    const QString path = m_dir.filePath(QStringLiteral("huge.png"));
    QVERIFY(fvWriteHugePngHeader(path, 20000, 20000));
    int status = 0;
    QVERIFY(!FVDocManager::instance()->open(path, status));
    QVERIFY2(FVDocManager::instance()->lastOpenError().contains(QStringLiteral("图像尺寸过大（20000×20000 像素）")),
             qPrintable(FVDocManager::instance()->lastOpenError()));
}

QTEST_MAIN(TestImageDocument)
#include "tst_imagedocument.moc"
