#pragma once

// PNG files written row by row, for pictures far larger than their decoded pixels could be
// held while writing them (link ZLIB::ZLIB).

#include <QByteArray>
#include <QtEndian>
#include <functional>
#include <zlib.h>

// One PNG chunk: length, type, data, checksum.
inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                          crc.data());
    return out + crc;
}

// A `w` x `h` PNG at 96 dpi of 8-bit colour type `colorType` (0 grey, 2 RGB, 6 RGBA) whose
// row `y` is `row(y)` (its pixels' bytes, no filter byte); Adam7-interlaced when `interlaced`.
inline QByteArray writePng(int w, int h, int colorType, const std::function<QByteArray(int)>& row,
                           bool interlaced = false)
{
    const int bpp = colorType == 0 ? 1 : colorType == 2 ? 3 : 4;
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(w), ihdr.data());
    qToBigEndian<quint32>(quint32(h), ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = char(colorType);
    ihdr[12] = interlaced ? 1 : 0;
    QByteArray phys(9, '\0');
    qToBigEndian<quint32>(3780, phys.data());
    qToBigEndian<quint32>(3780, phys.data() + 4);
    phys[8] = 1;

    z_stream z{};
    deflateInit(&z, 9);
    QByteArray packed;
    QByteArray piece(1 << 16, '\0');
    const auto feed = [&](const QByteArray& bytes, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        z.avail_in = uInt(bytes.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(piece.data());
            z.avail_out = uInt(piece.size());
            deflate(&z, flush);
            packed.append(piece.constData(), piece.size() - int(z.avail_out));
        } while (z.avail_out == 0);
    };
    // Adam7: each pass's first column and row, and its steps across and down.
    static const int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const int passes = interlaced ? 7 : 1;
    for (int p = 0; p < passes; ++p) {
        const int x0 = interlaced ? pass[p][0] : 0, y0 = interlaced ? pass[p][1] : 0;
        const int dx = interlaced ? pass[p][2] : 1, dy = interlaced ? pass[p][3] : 1;
        if (x0 >= w)
            continue;
        for (int y = y0; y < h; y += dy) {
            const QByteArray full = row(y);
            QByteArray line(1, '\0');   // filter: none
            if (dx == 1) {
                line += full;
            } else {
                for (int x = x0; x < w; x += dx)
                    line += full.mid(x * bpp, bpp);
            }
            feed(line, Z_NO_FLUSH);
        }
    }
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("pHYs", phys)
           + pngChunk("IDAT", packed) + pngChunk("IEND", QByteArray());
}
