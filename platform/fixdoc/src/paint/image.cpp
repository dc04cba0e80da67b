#include "core/backend.h"
#include "paint/imagedecode.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSet>
#include <QTransform>
#include <QMutex>
#include <QPainter>
#include <QCoreApplication>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace fixdoc {

namespace {

bool isPng(const QByteArray& d) { return d.startsWith("\x89PNG\r\n\x1a\n"); }

// Dots per inch that an image file's header declares, 0 when it declares none. Read from the
// header alone so that a page's size never needs the picture decoded.
double headerDpi(const QByteArray& d)
{
    const auto u8 = [&](int i) { return i < d.size() ? uchar(d[i]) : 0u; };
    const auto be16 = [&](int i) { return (u8(i) << 8) | u8(i + 1); };
    const auto be32 = [&](int i) { return (quint32(be16(i)) << 16) | be16(i + 2); };
    const auto le16 = [&](int i) { return u8(i) | (u8(i + 1) << 8); };
    const auto le32 = [&](int i) { return quint32(le16(i)) | (quint32(le16(i + 2)) << 16); };
    if (isPng(d)) {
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
    return 0;
}

// The picture's stored size as the header of a PNG (IHDR), JPEG (the frame header) or BMP file
// gives it; invalid for any other file or a header that gives none.
QSize headerSize(const QByteArray& d)
{
    const auto u8 = [&](int i) { return i >= 0 && i < d.size() ? uchar(d[i]) : 0u; };
    const auto be16 = [&](int i) { return int((u8(i) << 8) | u8(i + 1)); };
    const auto be32 = [&](int i) { return (quint32(be16(i)) << 16) | quint32(be16(i + 2)); };
    const auto le16 = [&](int i) { return int(u8(i) | (u8(i + 1) << 8)); };
    const auto le32 = [&](int i) { return quint32(le16(i)) | (quint32(le16(i + 2)) << 16); };
    const auto sized = [](quint64 w, quint64 h) {
        return w > 0 && h > 0 && w <= 0x7fffffff && h <= 0x7fffffff ? QSize(int(w), int(h)) : QSize();
    };
    if (isPng(d)) {
        if (d.mid(12, 4) != "IHDR" || be32(8) != 13)
            return QSize();
        // As libpng checks the header before it gives a size: depths each colour type allows,
        // methods 0, interlacing none or Adam7, and its default limit on either side.
        const int depth = u8(24), type = u8(25);
        const bool depthFits = type == 0   ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
                               : type == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                                           : (type == 2 || type == 4 || type == 6) && (depth == 8 || depth == 16);
        const quint32 w = be32(16), h = be32(20);
        if (!depthFits || u8(26) != 0 || u8(27) != 0 || u8(28) > 1 || w > 1000000 || h > 1000000)
            return QSize();
        return sized(w, h);
    }
    if (d.startsWith("\xff\xd8")) {
        for (int at = 2; at + 4 <= d.size();) {
            if (u8(at) != 0xff)
                return QSize();
            const int marker = u8(at + 1);
            if (marker == 0xff) { // fill byte
                ++at;
                continue;
            }
            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // markers without a length
                at += 2;
                continue;
            }
            // Frame headers: SOF0..SOF15 but DHT, JPG and DAC.
            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
                return at + 9 <= d.size() ? sized(quint64(be16(at + 7)), quint64(be16(at + 5))) : QSize();
            if (marker == 0xda || marker == 0xd9 || be16(at + 2) < 2)
                return QSize();
            at += 2 + be16(at + 2);
        }
        return QSize();
    }
    if (d.startsWith("BM") && d.size() >= 26) {
        if (le32(14) == 12) // OS/2 core header: 16-bit sizes
            return sized(quint64(le16(18)), quint64(le16(20)));
        const qint32 h = qint32(le32(22)); // negative: stored top down
        return sized(le32(18), quint64(h < 0 ? -qint64(h) : qint64(h)));
    }
    return QSize();
}

// Dots per inch across and down that each directory of a TIFF file declares, in file order;
// 0 where a directory declares none. Empty for any other file.
QList<QPointF> tiffDpis(const QByteArray& d)
{
    QList<QPointF> out;
    const bool le = d.startsWith("II*"), be = d.startsWith("MM\0*");
    if (!le && !be)
        return out;
    const auto u8 = [&](qint64 i) { return i >= 0 && i < d.size() ? uchar(d[int(i)]) : 0u; };
    const auto r16 = [&](qint64 i) { return le ? u8(i) | (u8(i + 1) << 8) : (u8(i) << 8) | u8(i + 1); };
    const auto r32 = [&](qint64 i) {
        return le ? quint32(r16(i)) | (quint32(r16(i + 2)) << 16) : (quint32(r16(i)) << 16) | r16(i + 2);
    };
    const auto rational = [&](qint64 off) {
        return off > 0 && off + 8 <= d.size() && r32(off + 4) != 0 ? double(r32(off)) / r32(off + 4) : 0.0;
    };
    QSet<qint64> seen;   // a chain that loops back ends there
    for (qint64 ifd = r32(4); ifd > 0 && ifd + 2 <= d.size() && !seen.contains(ifd) && out.size() < 10000;) {
        seen.insert(ifd);
        double x = 0, y = 0;
        int unit = 2;
        const int n = r16(ifd);
        for (int i = 0; i < n && ifd + 2 + (i + 1) * 12 <= d.size(); ++i) {
            const qint64 e = ifd + 2 + i * 12;
            const int tag = r16(e);
            if (tag == 282)
                x = rational(r32(e + 8));
            else if (tag == 283)
                y = rational(r32(e + 8));
            else if (tag == 296)
                unit = r16(e + 8);
        }
        const double perInch = unit == 2 ? 1 : unit == 3 ? 2.54 : 0;
        out << QPointF(x * perInch, (y > 0 ? y : x) * perInch);
        ifd = r32(ifd + 2 + qint64(n) * 12);
    }
    return out;
}

// A resolution that a header may sensibly declare, else 96.
double usableDpi(double dpi)
{
    return dpi >= 10 && dpi <= 100000 ? dpi : 96;
}

// The picture as its file says it is to be seen: mirrored, flipped and turned as a camera's
// orientation tag asks (the order Qt's own readers use).
QImage upright(const QImage& img, QImageIOHandler::Transformations t)
{
    if (t == QImageIOHandler::TransformationNone || img.isNull())
        return img;
    if (t == QImageIOHandler::TransformationRotate270)
        return img.transformed(QTransform().rotate(270));
    QImage out = img.mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
    if (t & QImageIOHandler::TransformationRotate90)
        out = out.transformed(QTransform().rotate(90));
    return out;
}

bool turnsQuarter(QImageIOHandler::Transformations t)
{
    return t & QImageIOHandler::TransformationRotate90;
}

// The reason a picture of `size` pixels is refused: too many pixels, or (for a format that only
// decodes whole) more bytes than one decode may take.
QString tooLarge(QSize size)
{
    return QCoreApplication::translate("fixdoc", "图像尺寸过大（%1×%2 像素），无法显示").arg(size.width()).arg(size.height());
}

// Images as documents: one page per frame (TIFF directories, GIF frames), each sized by its own
// resolution and shown upright as its orientation tag says. Sizes come from the headers; a
// frame is decoded only when drawn, at the size it is drawn.
class ImageBackend : public Backend {
public:
    // The most frames (pages) a picture opens with: each converts into a page of its own.
    static const int kMaxFrames = 10000;

    bool load(const QByteArray& data, QString* error)
    {
        m_data = data;
        const double dpi = usableDpi(headerDpi(m_data));
        // A PNG never goes to Qt's reader, which would inflate every text chunk before the pixels
        // (up to libpng's own cap on each) only to tell the size that the header gives.
        if (isPng(m_data)) {
            if (!pictureLengthsBounded(m_data)) {
                if (error)
                    *error = QCoreApplication::translate("fixdoc", "图像文件已损坏");
                return false;
            }
            m_format = "png";
            Frame f;
            f.pixels = headerSize(m_data);
            f.turn = QImageIOHandler::TransformationNone;
            f.dpi = QPointF(dpi, dpi);
            return addFrame(f, error);
        }
        QBuffer buf(&m_data);
        buf.open(QIODevice::ReadOnly);
        QImageReader r(&buf);
        r.setAutoTransform(false);
        if (!r.canRead()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "无法识别的文件格式");
            return false;
        }
        m_format = r.format();
        const QList<QPointF> tiff = tiffDpis(m_data);
        const QSize header = headerSize(m_data);
        // A picture of more frames is refused whole: a part of it would pass for all of it.
        const int stored = r.imageCount();
        if (stored > kMaxFrames) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "图像帧数过多（%1 帧），最多 %2 帧")
                             .arg(stored)
                             .arg(kMaxFrames);
            return false;
        }
        const int n = qMax(1, stored);
        for (int i = 0; i < n; ++i) {
            // GIF frames cannot be jumped to; they all take the picture's own canvas.
            if (i > 0 && m_format != "gif" && !r.jumpToImage(i))
                break;
            Frame f;
            // The formats whose headers are read here take their size from the header.
            f.pixels = m_format == "gif" && i > 0 ? m_frames[0].pixels : i == 0 && header.isValid() ? header : r.size();
            if (!f.pixels.isValid() || f.pixels.isEmpty())
                break;
            f.turn = m_format == "gif" ? QImageIOHandler::TransformationNone : r.transformation();
            f.dpi = i < tiff.size() ? QPointF(usableDpi(tiff[i].x()), usableDpi(tiff[i].y())) : QPointF(dpi, dpi);
            if (!decodable(i + 1, f.pixels)) {
                if (error)
                    *error = tooLarge(f.pixels);
                return false;
            }
            m_frames << f;
        }
        if (m_frames.isEmpty()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "图像文件已损坏");
            return false;
        }
        return true;
    }
    Format format() const override { return Format::Image; }
    int pageCount() const override { return m_frames.size(); }
    QSizeF pageSize(int n) const override
    {
        if (n < 1 || n > m_frames.size())
            return QSizeF();
        const Frame& f = m_frames[n - 1];
        const QSizeF stored(f.pixels.width() * 96.0 / f.dpi.x(), f.pixels.height() * 96.0 / f.dpi.y());
        return turnsQuarter(f.turn) ? stored.transposed() : stored;
    }
    QImage renderImage(int n, double scale, double rotation, const QRectF& region, const PaintJob& job,
                       QString* error) override
    {
        // Only the plain whole page; anything else is painted through paint().
        if (rotation != 0 || region != QRectF(QPointF(), pageSize(n)))
            return QImage();
        const QSize want = (pageSize(n) * scale).toSize().expandedTo(QSize(1, 1));
        QImage img = frame(n, want, job, error);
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
    bool paint(QPainter* p, int n, const PaintJob& job, QString* error) override
    {
        const QRectF page(QPointF(), pageSize(n));
        // The page's own width and height on the device, also when the painter turns it.
        const QTransform& t = p->transform();
        const QSizeF onDevice(page.width() * std::hypot(t.m11(), t.m12()), page.height() * std::hypot(t.m21(), t.m22()));
        const QImage img = frame(n, onDevice.toSize().expandedTo(QSize(1, 1)), job, error);
        if (img.isNull())
            return false;
        p->drawImage(page, img);
        return true;
    }
    QList<TextChar> text(int) override { return {}; }
    QByteArray content(QString*) override { return m_data; }

private:
    struct Frame {
        QSize pixels;                                 // as stored, before turning
        QPointF dpi;                                  // across and down the stored picture
        QImageIOHandler::Transformations turn;        // from the orientation tag
    };

    // Takes `f` as the next frame; false with the reason when it has no size or is too large.
    bool addFrame(const Frame& f, QString* error)
    {
        if (!f.pixels.isValid() || f.pixels.isEmpty()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "图像文件已损坏");
            return false;
        }
        if (!decodable(m_frames.size() + 1, f.pixels)) {
            if (error)
                *error = tooLarge(f.pixels);
            return false;
        }
        m_frames << f;
        return true;
    }

    // Whether frame `n` of `pixels` stays within the decode budget. PNG and JPEG decode row by
    // row at the size drawn; the other readers build the whole picture first, so it must fit whole.
    bool decodable(int n, QSize pixels) const
    {
        const qint64 count = qint64(pixels.width()) * pixels.height();
        const bool scalable = n == 1 && (m_format == "png" || m_format == "jpeg" || m_format == "jpg");
        return count <= kMaxImagePixels && (scalable || count * 4 <= kMaxDecodeBytes);
    }

    // Frame `n` as stored, decoded at about `want` stored pixels (PNG and JPEG); null on failure
    // or once `job` is stopped.
    QImage decodeStored(int n, QSize want, const PaintJob& job) const
    {
        const DecodeStopScope stop(job.abort);
        if (n == 1 && m_format != "gif")
            return decodeImage(m_data, QString(), QByteArray(), want);
        if (m_format == "gif")
            return gifFrame(n, job);
        QByteArray copy = m_data;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        QImageReader r(&buf, m_format);
        r.setAutoTransform(false);
        return r.jumpToImage(n - 1) ? r.read() : QImage();
    }

    // GIF frames only come in order, each drawn over the ones before. A reader left after the
    // frame it gave last goes on from there, so that paging on (or thumbnails in order) reads
    // each frame once rather than all those before it every time.
    struct GifCursor {
        QBuffer buffer;
        QImageReader reader;
        int next = 1; // the frame read() gives next
        QImage last;  // frame next - 1
    };
    static const int kGifCursors = 2; // the view's page and the thumbnails' walk

    // Caller holds m_cacheMutex.
    QImage gifFrame(int n, const PaintJob& job) const
    {
        // The cursor that is nearest before frame n, else the one used least lately starts over.
        GifCursor* c = nullptr;
        for (const std::unique_ptr<GifCursor>& g : m_gif)
            if (g && (g->next <= n || (g->next == n + 1 && !g->last.isNull())) && (!c || g->next > c->next))
                c = g.get();
        if (!c) {
            std::unique_ptr<GifCursor>& slot = m_gif[m_gifUsed ^ 1];
            slot.reset(new GifCursor);
            slot->buffer.setData(m_data);
            slot->buffer.open(QIODevice::ReadOnly);
            slot->reader.setDevice(&slot->buffer);
            slot->reader.setFormat("gif");
            slot->reader.setAutoTransform(false);
            c = slot.get();
        }
        m_gifUsed = c == m_gif[0].get() ? 0 : 1;
        if (c->next == n + 1)
            return c->last;
        while (c->next <= n) {
            if (job.aborted()) {
                m_gif[m_gifUsed].reset(); // stopped between frames: the cursor is no longer in step
                return QImage();
            }
            c->last = c->reader.read();
            if (c->last.isNull()) {
                m_gif[m_gifUsed].reset();
                return QImage();
            }
            ++c->next;
        }
        return c->last;
    }

    // Frame `n` upright, decoded at about `want` pixels (never above its own size nor the decode
    // budget); null with the reason when it cannot be read or is too large to decode.
    QImage frame(int n, QSize want, const PaintJob& job, QString* error) const
    {
        if (n < 1 || n > m_frames.size())
            return QImage();
        const Frame& f = m_frames[n - 1];
        const bool quarter = turnsQuarter(f.turn);
        want = want.boundedTo(quarter ? f.pixels.transposed() : f.pixels);
        if (!decodable(n, f.pixels)) {
            if (error)
                *error = tooLarge(f.pixels);
            return QImage();
        }
        QMutexLocker lock(&m_cacheMutex);
        if (m_cachedPage == n && m_cachedWant == want)
            return m_cached;
        QImage img = upright(decodeStored(n, quarter ? want.transposed() : want, job), f.turn);
        if (img.isNull() && job.aborted())
            return QImage();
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
    QList<Frame> m_frames;
    // The last decoded frame; renders of several threads share it. Held across the decode, so
    // that the tiles of one picture, asked for together, decode it once rather than each.
    mutable QMutex m_cacheMutex;
    mutable QImage m_cached;
    mutable int m_cachedPage = 0;
    mutable QSize m_cachedWant;   // the size m_cached was asked for
    mutable std::unique_ptr<GifCursor> m_gif[kGifCursors]; // under m_cacheMutex
    mutable int m_gifUsed = 0;                             // the cursor used last
};

} // namespace

QSizeF storedPictureSize(const QByteArray& data)
{
    QSize pixels = headerSize(data);
    if (!pixels.isValid()) {
        QBuffer buf;
        buf.setData(data);
        buf.open(QIODevice::ReadOnly);
        QImageReader r(&buf);
        r.setAutoTransform(false);
        pixels = r.size();
    }
    if (!pixels.isValid() || pixels.isEmpty())
        return QSizeF();
    const double dpi = usableDpi(headerDpi(data));
    const QList<QPointF> tiff = tiffDpis(data);
    const QPointF d = tiff.isEmpty() ? QPointF(dpi, dpi) : QPointF(usableDpi(tiff[0].x()), usableDpi(tiff[0].y()));
    return QSizeF(pixels.width() * 96.0 / d.x(), pixels.height() * 96.0 / d.y());
}

std::unique_ptr<Backend> openImage(const QByteArray& data, QString* error)
{
    std::unique_ptr<ImageBackend> b(new ImageBackend);
    if (!b->load(data, error))
        return nullptr;
    return std::unique_ptr<Backend>(b.release());
}

} // namespace fixdoc
