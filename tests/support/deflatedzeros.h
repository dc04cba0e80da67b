#pragma once
// Zeros deflated for bomb fixtures (link ZLIB::ZLIB).

#include <QByteArray>
#include <zlib.h>

// `megabytes` of zeros deflated at level 9, streamed so that the test never holds them:
// `windowBits` as deflateInit2 takes it (negative: raw, as zip entries; MAX_WBITS: a zlib
// stream). *crc, when given, gets the CRC-32 of the zeros.
inline QByteArray deflatedZeros(int megabytes, int windowBits, quint32* crc = nullptr)
{
    static const QByteArray zeros(1024 * 1024, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    QByteArray packed;
    char out[65536];
    uLong sum = crc32(0, nullptr, 0);
    for (int i = 0; i < megabytes; ++i) {
        sum = crc32(sum, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(zeros.size());
        const int flush = i + 1 == megabytes ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof(out);
            deflate(&z, flush);
            packed.append(out, int(sizeof(out) - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    if (crc)
        *crc = quint32(sum);
    return packed;
}
