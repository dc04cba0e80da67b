// Image files as documents: page size and resolution from the header alone, decoding at the
// size drawn, and a clear refusal for pictures too large to decode.
#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>
#include <QtTest>

using namespace fixdoc;

namespace {

quint32 crc32(const QByteArray& data)
{
    quint32 c = 0xffffffffu;
    for (char ch : data) {
        c ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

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
// The process's peak resident memory (VmHWM), in kB; -1 when unknown.
qint64 peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+) kB")).match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

QByteArray pngClaiming(int w, int h)
{
    QByteArray png = encode(filled(64, 64, Qt::red), "png", 96);
    const int ihdr = 8;   // length(4) "IHDR"(4) data(13) crc(4)
    qToBigEndian<quint32>(quint32(w), reinterpret_cast<uchar*>(png.data() + ihdr + 8));
    qToBigEndian<quint32>(quint32(h), reinterpret_cast<uchar*>(png.data() + ihdr + 12));
    qToBigEndian<quint32>(crc32(png.mid(ihdr + 4, 17)), reinterpret_cast<uchar*>(png.data() + ihdr + 21));
    return png;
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

    // 30000×30000 would take gigabytes: the page still opens with its size, drawing it is
    // refused without decoding anything (the process's peak memory does not move).
    void hugePictureRefusedWithoutDecoding()
    {
        auto doc = Document::openData(pngClaiming(30000, 30000), "huge.png");
        QVERIFY(doc);
        QVERIFY(qAbs(doc->pageSize(1).width() - 30000) < 10);   // 96 dpi stored as 3780 dots per metre
        const qint64 before = peakKb();
        QString why;
        const QImage thumb = doc->render(1, 200.0 / 30000, 0, QRectF(), RenderRequest(), &why);
        QVERIFY(thumb.isNull());
        QVERIFY2(why.contains(QStringLiteral("图像尺寸过大")), qPrintable(why));
        QVERIFY2(before > 0 && peakKb() - before < 200 * 1024, qPrintable(QString::number(peakKb() - before)));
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
