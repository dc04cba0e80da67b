// Image files as documents: page size and resolution from the header alone, decoding at the
// size drawn, and a clear refusal for pictures too large to decode.
#include "bigpng.h"
#include "peakmemory.h"
#include "pngbytes.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QPainter>
#include <QtEndian>
#include <QtTest>

using namespace fixdoc;

namespace {

QByteArray encode(const QImage& img, const char* format, int dpi)
{
    QImage copy = img;
    copy.setDotsPerMeterX(qRound(dpi / 0.0254));
    copy.setDotsPerMeterY(qRound(dpi / 0.0254));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.write(copy);
    return out;
}

QImage filled(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A small real PNG whose header then claims `w`×`h` pixels (the data stays small).
QByteArray pngClaiming(int w, int h)
{
    QByteArray png = encode(filled(64, 64, Qt::red), "png", 96);
    const int ihdr = 8;   // length(4) "IHDR"(4) data(13) crc(4)
    qToBigEndian<quint32>(quint32(w), reinterpret_cast<uchar*>(png.data() + ihdr + 8));
    qToBigEndian<quint32>(quint32(h), reinterpret_cast<uchar*>(png.data() + ihdr + 12));
    qToBigEndian<quint32>(pngCrc(png.mid(ihdr + 4, 17)), reinterpret_cast<uchar*>(png.data() + ihdr + 21));
    return png;
}

// The same PNG whose header then gives the bit depth, colour type and interlacing.
QByteArray pngHeaderOf(int depth, int type, int interlace)
{
    QByteArray png = pngClaiming(64, 64);
    const int ihdr = 8;
    png[ihdr + 16] = char(depth);
    png[ihdr + 17] = char(type);
    png[ihdr + 20] = char(interlace);
    qToBigEndian<quint32>(pngCrc(png.mid(ihdr + 4, 17)), reinterpret_cast<uchar*>(png.data() + ihdr + 21));
    return png;
}

// Rows of `w` pixels of `bpp` bytes: the left half `left`, the right half `right`.
std::function<QByteArray(int)> halves(int w, const QByteArray& left, const QByteArray& right)
{
    const QByteArray row = left.repeated(w / 2) + right.repeated(w - w / 2);
    return [row](int) { return row; };
}

// 14000×14000 RGB, just under the pixel cap: 750 MB as pixels, well under 1 MB as a file.
const QByteArray& hugePng()
{
    static const QByteArray png = writePng(14000, 14000, 2, halves(14000, "\xc8\x28\x28", "\x28\x28\xc8"));
    return png;
}

// The colour at `at` of `img` laid over white.
QColor overWhite(const QImage& img, const QPoint& at)
{
    const QColor c = QColor::fromRgba(img.convertToFormat(QImage::Format_ARGB32).pixel(at));
    const auto mix = [&](int v) { return (v * c.alpha() + 255 * (255 - c.alpha())) / 255; };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

} // namespace

class TestImageFiles : public QObject
{
    Q_OBJECT
private slots:
    void sizeFromHeader_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("dpi");
        for (const char* f : {"png", "jpeg", "bmp", "tiff"}) {
            QTest::newRow(QByteArray(f).append("-96")) << QByteArray(f) << 96;
            QTest::newRow(QByteArray(f).append("-300")) << QByteArray(f) << 300;
        }
    }
    void sizeFromHeader()
    {
        QFETCH(QByteArray, format);
        QFETCH(int, dpi);
        const QByteArray bytes = encode(filled(600, 300, Qt::blue), format.constData(), dpi);
        QString err;
        auto doc = Document::openData(bytes, "x." + format, &err);
        QVERIFY2(doc, qPrintable(err));
        const QSizeF want = QSizeF(600, 300) * (96.0 / dpi);
        QVERIFY2(qAbs(doc->pageSize(1).width() - want.width()) < 1, qPrintable(QString::number(doc->pageSize(1).width())));
        QVERIFY(qAbs(doc->pageSize(1).height() - want.height()) < 1);
        const QImage page = doc->render(1, 1.0);
        QCOMPARE(page.size(), want.toSize());
        const QColor c(page.pixel(page.width() / 2, page.height() / 2));
        QVERIFY(c.blue() > 240 && c.red() < 16);   // JPEG is lossy
    }

    // 30000×30000 would take gigabytes: the open is refused with the reason, before anything is
    // decoded (the process's peak memory does not move).
    void hugePictureRefusedWithoutDecoding()
    {
        const qint64 before = fvPeakResidentFromNowKb();
        QString why;
        auto doc = Document::openData(pngClaiming(30000, 30000), "huge.png", &why);
        QVERIFY(!doc);
        QVERIFY2(why.contains(QStringLiteral("图像尺寸过大（30000×30000 像素）")), qPrintable(why));
        QVERIFY2(before > 0 && fvPeakResidentKb() - before < 50 * 1024, qPrintable(QString::number(fvPeakResidentKb() - before)));
    }

    // The size comes from the PNG's own header: a header libpng would refuse is refused at the
    // open, not taken for a page that then cannot be drawn.
    void pngHeaderCheckedAtOpen_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<bool>("opens");
        QTest::newRow("RGB, 8 bits") << pngHeaderOf(8, 2, 0) << true;
        QTest::newRow("grey, 3 bits") << pngHeaderOf(3, 0, 0) << false;
        QTest::newRow("RGB, 4 bits") << pngHeaderOf(4, 2, 0) << false;
        QTest::newRow("colour type 5") << pngHeaderOf(8, 5, 0) << false;
        QTest::newRow("interlace method 2") << pngHeaderOf(8, 2, 2) << false;
        QTest::newRow("2,000,000 pixels wide") << pngClaiming(2000000, 1) << false;
        QTest::newRow("no width") << pngClaiming(0, 64) << false;
    }
    void pngHeaderCheckedAtOpen()
    {
        QFETCH(QByteArray, png);
        QFETCH(bool, opens);
        QString why;
        auto doc = Document::openData(png, "x.png", &why);
        QCOMPARE(bool(doc), opens);
        if (opens)
            QCOMPARE(doc->render(1, 1.0).size(), QSize(64, 64));
        else
            QVERIFY2(why.contains(QStringLiteral("图像文件已损坏")), qPrintable(why));
    }

    // The PNG reader's layouts decode row by row, at their own size and averaged down, to what
    // Qt's own reader shows.
    void pngDecodesAtTheSizeDrawn_data()
    {
        QTest::addColumn<QByteArray>("png");
        const QByteArray red("\xd0\x20\x20", 3), blue("\x20\x20\xd0", 3);
        QTest::newRow("rgb") << writePng(300, 200, 2, halves(300, red, blue));
        QTest::newRow("rgb interlaced") << writePng(300, 200, 2, halves(300, red, blue), true);
        QTest::newRow("rgba") << writePng(300, 200, 6, halves(300, red + '\xff', blue + '\x60'));
        QTest::newRow("rgba interlaced") << writePng(300, 200, 6, halves(300, red + '\xff', blue + '\x60'), true);
        QTest::newRow("grey") << writePng(300, 200, 0, halves(300, "\x30", "\xc0"));
        QImage palette(300, 200, QImage::Format_Indexed8);
        palette.setColorTable({qRgb(200, 30, 30), qRgb(30, 30, 200)});
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                palette.setPixel(x, y, x < 150 ? 0 : 1);
        QTest::newRow("palette") << encode(palette, "png", 96);
        QImage deep(300, 200, QImage::Format_RGBA64);
        deep.fill(QColor(200, 30, 30, 255));
        QPainter(&deep).fillRect(150, 0, 150, 200, QColor(30, 30, 200, 96));
        QTest::newRow("16 bits") << encode(deep, "png", 96);
    }
    void pngDecodesAtTheSizeDrawn()
    {
        QFETCH(QByteArray, png);
        const QImage reference = QImage::fromData(png, "PNG");
        QCOMPARE(reference.size(), QSize(300, 200));
        auto doc = Document::openData(png, "p.png");
        QVERIFY(doc);
        for (double scale : {1.0, 0.25}) {
            const QImage page = doc->render(1, scale);
            QCOMPARE(page.size(), QSize(300, 200) * scale);
            for (int x : {75, 225}) {
                const QColor want = overWhite(reference, QPoint(x, 100));
                const QColor got(page.pixel(QPoint(x, 100) * scale));
                QVERIFY2(qAbs(got.red() - want.red()) < 6 && qAbs(got.green() - want.green()) < 6
                             && qAbs(got.blue() - want.blue()) < 6,
                         qPrintable(QStringLiteral("scale %1 x %2: %3 for %4").arg(scale).arg(x).arg(got.name(), want.name())));
            }
        }
    }

    // A picture just under the pixel cap draws at the size drawn: its thumbnail and its PDF
    // take tens of megabytes, not the gigabytes its pixels would.
    void largePictureDecodesAtTheSizeDrawn_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::newRow("thumbnail") << false;
        QTest::newRow("pdf") << true;
    }
    void largePictureDecodesAtTheSizeDrawn()
    {
        QFETCH(bool, pdf);
        auto doc = Document::openData(hugePng(), "large.png");
        QVERIFY(doc);
        const qint64 before = fvPeakResidentFromNowKb();
        if (pdf) {
            QTemporaryDir dir;
            const QString out = dir.filePath(QStringLiteral("large.pdf"));
            QString err;
            QVERIFY2(doc->exportPdf(out, {1}, &err), qPrintable(err));
            QVERIFY(QFileInfo(out).size() > 0);
        } else {
            const QImage thumb = doc->render(1, 0.1);
            QCOMPARE(thumb.size(), QSize(1400, 1400));
            QVERIFY(QColor(thumb.pixel(350, 700)).red() > 180 && QColor(thumb.pixel(1050, 700)).blue() > 180);
        }
        const qint64 grown = fvPeakResidentKb() - before;
        QVERIFY2(before > 0 && grown < (pdf ? 300 : 100) * 1024, qPrintable(QString::number(grown)));
    }

    // A picture that can be read scaled is decoded at the thumbnail's size.
    void thumbnailOfLargeJpeg()
    {
        QImage big = filled(4000, 3000, Qt::green);
        auto doc = Document::openData(encode(big, "jpeg", 96), "big.jpg");
        QVERIFY(doc);
        const QImage thumb = doc->render(1, 0.05);
        QCOMPARE(thumb.size(), QSize(200, 150));
        const QColor c(thumb.pixel(100, 75));
        QVERIFY(c.green() > 200 && c.red() < 60);
    }

    // Painting onto another device (images into a PDF) works as rendering does.
    void paintsOntoADevice()
    {
        auto doc = Document::openData(encode(filled(40, 20, Qt::red), "png", 96), "p.png");
        QVERIFY(doc);
        QImage target(80, 40, QImage::Format_RGB32);
        target.fill(Qt::white);
        QPainter p(&target);
        p.scale(2, 2);
        QVERIFY(doc->paint(&p, 1));
        p.end();
        QCOMPARE(QColor(target.pixel(40, 20)), QColor(Qt::red));
    }
};

QTEST_MAIN(TestImageFiles)
#include "tst_fixdoc_images.moc"
