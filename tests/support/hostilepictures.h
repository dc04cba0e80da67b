#pragma once
// Hostile pictures made in the test: a PNG whose text chunk inflates to a gigabyte, a JPEG of
// thousands of scans (link ZLIB::ZLIB).

#include "bigpng.h"
#include "deflatedzeros.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <zlib.h>

// `megabytes` of zeros as one zlib stream, streamed so that the test never holds them.
inline QByteArray hostileZlibZeros(int megabytes) { return deflatedZeros(megabytes, MAX_WBITS); }

// A small real PNG with one compressed text chunk of `type` (zTXt or iTXt), before the pixels,
// that inflates to 1 GB.
inline QByteArray hostilePngWithText(const char* type)
{
    static const QByteArray gigabyte = hostileZlibZeros(1024);
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "png").write(img);
    // keyword, NUL, then zTXt: method; iTXt: compressed flag, method, language, NUL, keyword, NUL.
    const QByteArray body = QByteArray(type) == "zTXt" ? QByteArray("Comment\0\0", 9) + gigabyte
                                                       : QByteArray("Comment\0\1\0\0\0", 12) + gigabyte;
    const int afterHeader = 8 + 25;
    return png.left(afterHeader) + pngChunk(type, body) + png.mid(afterHeader);
}

// 57 bytes, as the fuzzers' crashers: the signature, the header of a one-pixel picture, then a
// chunk of `type` claiming `length` bytes, of which 16 are there before the file ends.
inline QByteArray truncatedChunkPng(const char* type, quint32 length = 0x7fffffff)
{
    const auto be32 = [](quint32 v) {
        return QByteArray(1, char(v >> 24)) + char(v >> 16 & 0xff) + char(v >> 8 & 0xff) + char(v & 0xff);
    };
    const QByteArray header = QByteArray("IHDR") + be32(1) + be32(1) + QByteArray("\x08\x02\0\0\0", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + header
           + be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(header.constData()), uInt(header.size()))))
           + be32(length) + type + QByteArray(16, 'A');
}

inline void hostileJpegMarker(QByteArray& b, int code, const QByteArray& body)
{
    b.append(char(0xff)).append(char(code));
    const int len = body.size() + 2;
    b.append(char(len >> 8)).append(char(len & 0xff)).append(body);
}

// A progressive JPEG of `side` × `side` pixels with `components` components and `scans` empty
// DC scans: every scan passes over every block of the picture.
inline QByteArray hostileProgressiveJpeg(int side, int components, int scans)
{
    QByteArray b("\xff\xd8", 2);
    hostileJpegMarker(b, 0xdb, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray sof;
    sof.append(char(8))
        .append(char(side >> 8))
        .append(char(side & 0xff))
        .append(char(side >> 8))
        .append(char(side & 0xff));
    sof.append(char(components));
    for (int c = 1; c <= components; ++c)
        sof.append(char(c)).append(char(0x11)).append(char(0));
    hostileJpegMarker(b, 0xc2, sof);
    // One DC code: length 1, symbol 0.
    hostileJpegMarker(b, 0xc4, QByteArray(1, '\0') + QByteArray(1, '\1') + QByteArray(15, '\0') + QByteArray(1, '\0'));
    QByteArray sos;
    sos.append(char(components));
    for (int c = 1; c <= components; ++c)
        sos.append(char(c)).append(char(0));
    sos.append(char(0)).append(char(0)).append(char(0));
    for (int i = 0; i < scans; ++i)
        hostileJpegMarker(b, 0xda, sos);
    return b.append("\xff\xd9", 2);
}

// A GIF of a `side` × `side` canvas and `frames` frames of one pixel each: tiny as a file, but
// every frame a whole canvas once decoded.
inline QByteArray hostileManyFramesGif(int side, int frames)
{
    const auto le16 = [](QByteArray& b, int v) { b.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    QByteArray b("GIF89a");
    le16(b, side);
    le16(b, side);
    b.append(char(0x80)).append(char(0)).append(char(0)); // a global table of two colours
    b.append("\x00\x00\x00\xff\xff\xff", 6);
    for (int i = 0; i < frames; ++i) {
        b.append("\x21\xf9\x04\x00\x00\x00\x00\x00", 8); // graphic control: no disposal, no delay
        b.append(char(0x2c));
        le16(b, (i * 37) % side);
        le16(b, (i * 91) % side);
        le16(b, 1);
        le16(b, 1);
        b.append(char(0));
        // LZW, 2-bit minimum: clear, colour 1, end, at three bits a code.
        b.append("\x02\x02\x4c\x01\x00", 5);
    }
    return b.append(char(0x3b));
}
