#include "backend.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QPainter>

namespace fixdoc {

namespace {

// Images as documents: one page per frame (multi-page TIFF), sized by their resolution.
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
                *error = QStringLiteral("无法识别的文件格式");
            return false;
        }
        m_format = r.format();
        int n = qBound(1, r.imageCount(), 10000);
        for (int i = 0; i < n; ++i) {
            if (i > 0 && !r.jumpToImage(i))
                break;
            QSize sz = r.size();
            if (!sz.isValid()) {
                QImage img = r.read();
                sz = img.size();
                if (img.isNull())
                    break;
            }
            m_sizes << sz;
        }
        if (m_sizes.isEmpty() || !m_sizes.first().isValid()) {
            if (error)
                *error = QStringLiteral("图像文件已损坏");
            return false;
        }
        return true;
    }
    Format format() const override { return Format::Image; }
    int pageCount() const override { return m_sizes.size(); }
    QImage frame(int n) const
    {
        if (n < 1 || n > m_sizes.size())
            return QImage();
        QMutexLocker lock(&m_cacheMutex);
        if (m_cachedPage == n)
            return m_cached;
        QByteArray copy = m_data;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        QImageReader r(&buf, m_format);
        if (n > 1)
            r.jumpToImage(n - 1);
        m_cached = r.read();
        m_cachedPage = n;
        return m_cached;
    }
    QSizeF pageSize(int n) const override
    {
        if (n < 1 || n > m_sizes.size())
            return QSizeF();
        QImage f = n == 1 || cachedPage() == n ? frame(n) : QImage();
        double dpi = 96;
        if (!f.isNull() && f.dotsPerMeterX() > 1000)
            dpi = f.dotsPerMeterX() * 0.0254;
        return QSizeF(m_sizes[n - 1]) * (96.0 / dpi);
    }
    int cachedPage() const
    {
        QMutexLocker lock(&m_cacheMutex);
        return m_cachedPage;
    }
    bool paint(QPainter* p, int n, const PaintJob&, QString* error) override
    {
        QImage img = frame(n);
        if (img.isNull()) {
            if (error)
                *error = QStringLiteral("图像页面无法读取");
            return false;
        }
        p->drawImage(QRectF(QPointF(), pageSize(n)), img);
        return true;
    }
    QList<TextChar> text(int) override { return {}; }
    QByteArray content(QString*) override { return m_data; }

private:
    QByteArray m_data;
    QByteArray m_format;
    QList<QSize> m_sizes;
    // The last decoded frame; renders of several threads share it.
    mutable QMutex m_cacheMutex;
    mutable QImage m_cached;
    mutable int m_cachedPage = 0;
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
