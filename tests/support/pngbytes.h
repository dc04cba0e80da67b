// A picture as the bytes of a PNG file, for fixtures that carry pictures.
#ifndef FV_TEST_PNGBYTES_H
#define FV_TEST_PNGBYTES_H

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

inline QByteArray pngBytes(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// A picture of `w` x `h` pixels all of colour `c`, as PNG bytes.
inline QByteArray plainPng(const QColor& c, int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage img(w, h, format);
    img.fill(c);
    return pngBytes(img);
}

// The CRC of a PNG chunk over its type and data, for chunks a test writes or changes itself.
inline quint32 pngCrc(const QByteArray& data)
{
    quint32 c = 0xffffffffu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

#endif
