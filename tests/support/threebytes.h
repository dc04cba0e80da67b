// Renders in three-byte pixels against the same page in the engine's four-byte ones.
#ifndef FV_TEST_THREEBYTES_H
#define FV_TEST_THREEBYTES_H

#include <fixdoc/fixdocument.h>

#include <QImage>
#include <QString>

// Why `three` (RGB888) is not `four` (RGB32) with the spare byte left out: the first pixel that
// differs, or a size or format; empty when they are the same page.
inline QString threeBytesDiffer(const QImage& three, const QImage& four)
{
    if (three.isNull() || four.isNull())
        return QStringLiteral("no image");
    if (three.format() != QImage::Format_RGB888 || four.format() != QImage::Format_RGB32)
        return QStringLiteral("formats %1 and %2").arg(three.format()).arg(four.format());
    if (three.size() != four.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < four.height(); ++y) {
        const uchar* t = three.constScanLine(y);
        const QRgb* f = reinterpret_cast<const QRgb*>(four.constScanLine(y));
        for (int x = 0; x < four.width(); ++x, t += 3)
            if (qRgb(t[0], t[1], t[2]) != (f[x] | 0xff000000u))
                return QStringLiteral("pixel (%1, %2): %3, four-byte %4")
                    .arg(x)
                    .arg(y)
                    .arg(qRgb(t[0], t[1], t[2]), 8, 16)
                    .arg(f[x], 8, 16);
    }
    return QString();
}

// The page region in both pixel forms from `doc`, compared as above; `four` receives the
// four-byte render.
inline QString threeByteRenderDiffers(const fixdoc::Document& doc, int page, double scale, double rotation,
                                      const QRectF& region, int flags, QImage* four)
{
    fixdoc::RenderRequest request;
    request.flags = flags;
    *four = doc.render(page, scale, rotation, region, request);
    request.format = QImage::Format_RGB888;
    return threeBytesDiffer(doc.render(page, scale, rotation, region, request), *four);
}

#endif
