// A picture as the bytes of a PNG file, for fixtures that carry pictures.
#ifndef FV_TEST_PNGBYTES_H
#define FV_TEST_PNGBYTES_H

#include <QBuffer>
#include <QByteArray>
#include <QImage>

inline QByteArray pngBytes(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

#endif
