#include "backend.h"
#include "imagedecode.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QCoreApplication>
#include <QtEndian>

#include <cmath>

namespace fixdoc {

namespace {

// Dots per inch that an image file's header declares, 0 when it declares none. Read from the
// header alone so that a page's size never needs the picture decoded.
double headerDpi(const QByteArray& d)
{
    const auto u8 = [&](int i) { return i < d.size() ? uchar(d[i]) : 0u; };
    const auto be16 = [&](int i) { return (u8(i) << 8) | u8(i + 1); };
    const auto be32 = [&](int i) { return (quint32(be16(i)) << 16) | be16(i + 2); };
    const auto le16 = [&](int i) { return u8(i) | (u8(i + 1) << 8); };
    const auto le32 = [&](int i) { return quint32(le16(i)) | (quint32(le16(i + 2)) << 16); };
    if (d.startsWith("\x89PNG\r\n\x1a\n")) {
        for (int at = 8; at + 8 <= d.size();) {   // chunks: length, type, data, crc
            const quint32 len = be32(at);
            const QByteArray type = d.mid(at + 4, 4);
            if (type == "pHYs" && len >= 9 && u8(at + 16) == 1)
                return be32(at + 8) * 0.0254;
            if (type == "IDAT" || type == "IEND" || len > quint32(d.size()))
                break;
            at += 12 + int(len);
        }
        return 0;
    }
    if (d.startsWith("\xff\xd8")) {
        for (int at = 2; at + 4 <= d.size() && u8(at) == 0xff;) {   // markers up to the first scan
            const int marker = u8(at + 1), len = be16(at + 2);
            if (marker == 0xe0 && d.mid(at + 4, 5) == QByteArray("JFIF\0", 5)) {
                const int unit = u8(at + 11), x = be16(at + 12);
                return unit == 1 ? x : unit == 2 ? x * 2.54 : 0;
            }
            if (marker == 0xda || len < 2)
                break;
            at += 2 + len;
        }
        return 0;
    }
    if (d.startsWith("BM") && d.size() >= 42)
        return le32(38) * 0.0254;   // pixels per metre across
    const bool le = d.startsWith("II*"), be = d.startsWith("MM\0*");
    if (le || be) {   // the first directory's XResolution (a fraction) and ResolutionUnit
        const auto r16 = [&](int i) { return le ? le16(i) : be16(i); };
        const auto r32 = [&](int i) { return le ? le32(i) : be32(i); };
        const qint64 ifd = r32(4);
        if (ifd <= 0 || ifd + 2 > d.size())
            return 0;
        double res = 0;
        int unit = 2;
        const int n = r16(int(ifd));
        for (int i = 0; i < n && ifd + 2 + (i + 1) * 12 <= d.size(); ++i) {
            const int e = int(ifd) + 2 + i * 12;
            const int tag = r16(e);
            if (tag == 282) {
                const qint64 off = r32(e + 8);
                if (off > 0 && off + 8 <= d.size() && r32(int(off) + 4) != 0)
                    res = double(r32(int(off))) / r32(int(off) + 4);
            } else if (tag == 296) {
                unit = r16(e + 8);
            }
        }
        return unit == 2 ? res : unit == 3 ? res * 2.54 : 0;
    }
    return 0;
}

// Images as documents: one page per frame (multi-page TIFF), sized by their resolution.
// Sizes come from the header; a frame is decoded only when drawn, at the size it is drawn.
class ImageBackend : public Backend {
public:
    bool load(const QByteArray& data, QString* error)
    {
        m_data = data;
        QBuffer buf(&m_data);
        buf.open(QIODevice::ReadOnly);
        QImageReader r(&buf);
        if (!r.canRead()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "无法识别的文件格式");
            return false;
        }
        m_format = r.format();
        const int n = qBound(1, r.imageCount(), 10000);
        for (int i = 0; i < n; ++i) {
            if (i > 0 && !r.jumpToImage(i))
                break;
            const QSize sz = r.size();
            if (!sz.isValid() || sz.isEmpty())
                break;
            m_sizes << sz;
        }
        if (m_sizes.isEmpty()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "图像文件已损坏");
            return false;
        }
        const double dpi = headerDpi(m_data);
        m_dpi = dpi >= 10 && dpi <= 100000 ? dpi : 96;
        return true;
    }
    Format format() const override { return Format::Image; }
    int pageCount() const override { return m_sizes.size(); }
    QSizeF pageSize(int n) const override
    {
        if (n < 1 || n > m_sizes.size())
            return QSizeF();
        return QSizeF(m_sizes[n - 1]) * (96.0 / m_dpi);
    }
    QImage renderImage(int n, double scale, double rotation, const QRectF& region, const PaintJob&,
                       QString* error) override
    {
        // Only the plain whole page; anything else is painted through paint().
        if (rotation != 0 || region != QRectF(QPointF(), pageSize(n)))
            return QImage();
        const QSize want = (pageSize(n) * scale).toSize().expandedTo(QSize(1, 1));
        QImage img = frame(n, want, error);
        if (img.isNull() || (img.size() == want && !img.hasAlphaChannel()))
            return img;
        // Scaled up where the budget held the decode back; see-through pixels show the white page.
        QImage page(want, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(), want), img);
        return page;
    }
    bool paint(QPainter* p, int n, const PaintJob&, QString* error) override
    {
        const QRectF page(QPointF(), pageSize(n));
        const QRectF onDevice = p->transform().mapRect(page);
        const QImage img = frame(n, onDevice.size().toSize().expandedTo(QSize(1, 1)), error);
        if (img.isNull())
            return false;
        p->drawImage(page, img);
        return true;
    }
    QList<TextChar> text(int) override { return {}; }
    QByteArray content(QString*) override { return m_data; }

private:
    // Frame `n` decoded at about `want` pixels (never above its own size nor the decode budget);
    // null with the reason when it cannot be read or is too large to decode.
    QImage frame(int n, QSize want, QString* error) const
    {
        if (n < 1 || n > m_sizes.size())
            return QImage();
        const QSize native = m_sizes[n - 1];
        want = want.boundedTo(native);
        // PNG and JPEG decode row by row at the size drawn; the other readers build the whole
        // picture first, so it must fit the budget whole.
        const bool scalable = n == 1 && (m_format == "png" || m_format == "jpeg" || m_format == "jpg");
        if (qint64(native.width()) * native.height() > kMaxImagePixels
            || (!scalable && qint64(native.width()) * native.height() * 4 > kMaxDecodeBytes)) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "图像尺寸过大（%1×%2 像素），无法显示").arg(native.width()).arg(native.height());
            return QImage();
        }
        QMutexLocker lock(&m_cacheMutex);
        if (m_cachedPage == n && m_cachedWant == want)
            return m_cached;
        QImage img;
        if (n == 1) {
            img = decodeImage(m_data, QString(), QByteArray(), want);
        } else {
            QByteArray copy = m_data;
            QBuffer buf(&copy);
            buf.open(QIODevice::ReadOnly);
            QImageReader r(&buf, m_format);
            if (r.jumpToImage(n - 1))
                img = r.read();
        }
        if (img.isNull()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "图像页面无法读取");
            return QImage();
        }
        // Smaller than asked only where the budget held it back: drawn larger, not decoded larger.
        if (img.size() != want && img.width() >= want.width() && img.height() >= want.height())
            img = img.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_cached = img;
        m_cachedPage = n;
        m_cachedWant = want;
        return img;
    }

    QByteArray m_data;
    QByteArray m_format;
    QList<QSize> m_sizes;
    double m_dpi = 96;
    // The last decoded frame; renders of several threads share it. Held across the decode, so
    // that the tiles of one picture, asked for together, decode it once rather than each.
    mutable QMutex m_cacheMutex;
    mutable QImage m_cached;
    mutable int m_cachedPage = 0;
    mutable QSize m_cachedWant;   // the size m_cached was asked for
};

} // namespace

std::unique_ptr<Backend> openImage(const QByteArray& data, QString* error)
{
    std::unique_ptr<ImageBackend> b(new ImageBackend);
    if (!b->load(data, error))
        return nullptr;
    return std::unique_ptr<Backend>(b.release());
}

} // namespace fixdoc
