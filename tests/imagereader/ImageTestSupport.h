#pragma once
// Pictures the image reader's tests make (tests/imagereader/make_images.py) and checks of
// what a rendered page shows.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QtEndian>

#include "bigpng.h"

// Writes the test pictures into `folder` with the system's python (python3-pil); with `big`
// also the 12000x9000 JPEG and the 2000x1500 PNG. False when python or PIL is missing.
inline bool fvMakeImages(const QString& folder, bool big = false)
{
    QProcess p;
    QStringList args{QStringLiteral(FV_SOURCE_DIR "/tests/imagereader/make_images.py"), folder};
    if (big)
        args << QStringLiteral("big");
    p.start(QStringLiteral("/usr/bin/python3"), args);
    return p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A PNG whose header declares `w` x `h` pixels and that holds no picture: refused by size
// before anything is decoded.
inline bool fvWriteHugePngHeader(const QString& path, quint32 w, quint32 h)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(w, ihdr.data());
    qToBigEndian<quint32>(h, ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = 2;
    QFile f(path);
    return f.open(QIODevice::WriteOnly)
           && f.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr)
                      + pngChunk("IDAT", QByteArray(8, '\0')) + pngChunk("IEND", QByteArray()))
                  > 0;
}

// Whether `c` is within `tolerance` of `want` in each channel (JPEG and scaling blur a little).
inline bool fvNear(QColor c, QColor want, int tolerance = 40)
{
    return qAbs(c.red() - want.red()) <= tolerance && qAbs(c.green() - want.green()) <= tolerance
           && qAbs(c.blue() - want.blue()) <= tolerance;
}

// The colour at a fraction (fx, fy) of `img`'s width and height.
inline QColor fvAt(const QImage& img, double fx, double fy)
{
    return img.pixelColor(qBound(0, int(img.width() * fx), img.width() - 1),
                          qBound(0, int(img.height() * fy), img.height() - 1));
}

// True when `img` shows the orientation pictures upright: black at the top-left corner, blue at
// the bottom-right one, white at the other two.
inline bool fvUpright(const QImage& img)
{
    return fvNear(fvAt(img, 0.03, 0.03), Qt::black) && fvNear(fvAt(img, 0.97, 0.97), Qt::blue)
           && fvNear(fvAt(img, 0.97, 0.03), Qt::white) && fvNear(fvAt(img, 0.03, 0.97), Qt::white);
}

// The colours of the pages of pages5.tif, the first three those of pages3.tif and frames3.gif.
inline QColor fvPageColour(int page)
{
    static const QColor colours[] = {QColor(255, 0, 0), QColor(0, 160, 0), QColor(0, 0, 255), QColor(230, 200, 0),
                                     QColor(200, 0, 200)};
    return colours[qBound(1, page, 5) - 1];
}
