// Pictures of a PDF page read as drawing objects: sampled, masked, passed through as JPEG.
#include "convert/contentdevice.h"

#include "core/backend.h"
#include "core/log.h"
#include "pdf/pdfareas.h"
#include "pdf/pdfcjkface.h"
#include "pdf/pdfgbkfont.h"
#include "pdf/pdffontfile.h"
#include "pdf/pdflayers.h"
#include <Annot.h>
#include <DateInfo.h>
#include <Gfx.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <UTF.h>
#include <XRef.h>
#include <fofi/FoFiTrueType.h>
#include <fofi/FoFiType1C.h>
#include <goo/gmem.h>
#include <splash/SplashFont.h>
#include <splash/SplashPath.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QMutex>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTextCodec>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace fixdoc {
namespace pdfcontent {

namespace {

// Finds the smallest whole step at which the thinned picture fits in kMaxImagePixels. The draw
// callbacks call it before they decode samples, and the step then governs which rows and columns
// the readers keep. The readers store columns 0, step, 2*step and so on, so outWidth() has to
// round up: width 10 at step 3 stores four samples, from 0, 3, 6 and 9.
bool sampling(int width, int height, const PaintJob& job, Sampling* s)
{
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    // Only a pointer is kept, so the job has to outlive the Sampling.
    s->job = &job;
    s->width = width;
    s->height = height;
    s->step = 1;
    // The product is formed in 64 bits because two int sides can multiply past the int range.
    while (qint64(s->outWidth()) * s->outHeight() > kMaxImagePixels)
        ++s->step;
    return true;
}

// Whether the job reading a picture was given up: what was read is not used.
bool givenUp(const Sampling& s) { return s.job && s.job->aborted(); }

// Reads an image stream's rows, handing every `step`-th one to `row(samples, outputRow)`; rows
// past the end of the data, or after the job was given up, are left as they are.
template <class Row>
void sampledRows(Stream* str, const Sampling& s, int comps, int bits, Row&& row)
{
    // A picture of a gigabyte of samples takes seconds to inflate: a stop reaches inside it.
    const int kRowsBetweenChecks = 64;
    // ImageStream unpacks each row to one byte per sample whatever the bit depth, so the row
    // callbacks index samples directly.
    ImageStream img(str, s.width, comps, bits);
    img.reset();
    for (int y = 0; y < s.height; ++y) {
        // Row 0 is checked too, so a job already given up decodes nothing; the break still reaches
        // img.close().
        if (y % kRowsBetweenChecks == 0 && givenUp(s))
            break;
        unsigned char* line = img.getLine();
        if (!line)
            break;
        // Skipped rows are decoded all the same, since the stream can only be read forward. With
        // step 3 and height 10, rows 0, 3, 6 and 9 become output rows 0 to 3.
        if (y % s.step == 0)
            row(line, y / s.step);
    }
    img.close();
}

// A stencil or mask of 1-bit samples as coverage (255 painted), `paintValue` the sample that paints.
QImage readStencil(Stream* str, const Sampling& s, int paintValue)
{
    QImage out(s.outWidth(), s.outHeight(), QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    // Rows the data does not reach stay unpainted, the opposite of readSoftMask, where they stay
    // opaque.
    out.fill(0);
    sampledRows(str, s, 1, 1, [&](const unsigned char* line, int y) {
        uchar* o = out.scanLine(y);
        for (int x = 0, ox = 0; x < s.width; x += s.step, ++ox)
            o[ox] = line[x] == paintValue ? 255 : 0;
    });
    // A half-read mask is replaced by a null image, which the callers take as nothing to add.
    return givenUp(s) ? QImage() : out;
}

// A soft mask's grey samples as coverage.
QImage readSoftMask(Stream* str, const Sampling& s, GfxImageColorMap* map)
{
    QImage out(s.outWidth(), s.outHeight(), QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    out.fill(255);
    // The colour map converts a full source row at a time, so this buffer has the source width and
    // is thinned afterwards.
    std::vector<unsigned char> grey(size_t(s.width));
    sampledRows(str, s, map->getNumPixelComps(), map->getBits(), [&](unsigned char* line, int y) {
        map->getGrayLine(line, grey.data(), s.width);
        uchar* o = out.scanLine(y);
        for (int x = 0, ox = 0; x < s.width; x += s.step, ++ox)
            o[ox] = grey[size_t(x)];
    });
    return givenUp(s) ? QImage() : out;
}

// `img` as a 1-bit picture of its colours when it has no more than two (a fax scan, a stencil
// mask in one colour); null otherwise.
QImage twoColours(const QImage& source)
{
    // Both formats hold 32 bits a pixel, so the scans below can compare whole QRgb values, alpha
    // included: one colour at two opacities counts as two colours.
    const QImage img = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32);
    QRgb colours[2] = {0, 0};
    int count = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // The tests on count keep the zeros that fill colours[] at the start from matching a
            // transparent black pixel before it has been recorded.
            if ((count > 0 && p[x] == colours[0]) || (count > 1 && p[x] == colours[1]))
                continue;
            if (count == 2)
                return QImage();
            colours[count++] = p[x];
        }
    }
    QImage out(img.size(), QImage::Format_Mono);
    if (out.isNull() || count == 0)
        return QImage();
    // Index 0 is the first colour met. A picture of one colour repeats it, so the table has two
    // entries either way.
    out.setColorTable({colours[0], count > 1 ? colours[1] : colours[0]});
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        uchar* o = out.scanLine(y);
        // A new QImage's memory is not initialised, and the loop below only sets bits, so the row
        // is cleared first, padding included.
        std::fill(o, o + out.bytesPerLine(), uchar(0));
        // Format_Mono puts the leftmost pixel in the highest bit: x = 10 goes to byte 1 with mask
        // 0x80 >> 2 = 0x20.
        for (int x = 0; x < img.width(); ++x)
            if (p[x] != colours[0])
                o[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return out;
}

// Encodes the 1-bit form when twoColours finds one, else the picture as given. For PNG a lower
// writer quality means stronger compression, not loss.
QByteArray pngBytes(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    const QImage mono = twoColours(img);
    QImageWriter w(&buf, "PNG");
    // A 1-bit picture is small: the strongest compression costs little.
    if (!mono.isNull())
        w.setQuality(0);
    w.write(mono.isNull() ? img : mono);
    return bytes;
}

} // namespace

// Turns a stencil into a picture of the current fill colour whose alpha is the stencil's coverage.
// The result has at most two colours before encoding, so pngBytes can store it at 1 bit a pixel.
void ContentDevice::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                                  bool interpolate, bool inlineImg)
{
    Sampling s;
    if (!sampling(width, height, m_job, &s)) {
        OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
        return;
    }
    // In PDF a stencil's sample 0 paints by default; an inverted Decode array makes it sample 1.
    const QImage cover = readStencil(str, s, invert ? 1 : 0);
    if (cover.isNull())
        return;
    GfxRGB rgb;
    state->getFillRGB(&rgb);
    QImage img(cover.size(), QImage::Format_ARGB32);
    // Filled fully opaque here; the fill opacity is multiplied in once, by applyOpacity below.
    img.fill(rgbColor(rgb, 1).rgb());
    img.setAlphaChannel(cover);
    addImage(state, pngBytes(applyOpacity(img, state->getFillOpacity())), QStringLiteral("PNG"));
}

// Tries the untouched JPEG first, before the size test, so a passed picture is neither thinned nor
// held to kMaxImageSide. Everything else is decoded by readColour and stored as PNG.
void ContentDevice::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* map,
                              bool interpolate, const int* maskColors, bool inlineImg)
{
    // A see-through picture needs the alpha only PNG carries.
    if (!inlineImg && !maskColors && state->getFillOpacity() >= 1 && passJpeg(state, str, map))
        return;
    Sampling s;
    if (!sampling(width, height, m_job, &s)) {
        // For an inline picture the base class reads past its data, so that the content parser
        // resumes after it.
        OutputDev::drawImage(state, ref, str, width, height, map, interpolate, maskColors, inlineImg);
        return;
    }
    QImage img = readColour(str, s, map, maskColors);
    if (!img.isNull())
        addImage(state, pngBytes(applyOpacity(img, state->getFillOpacity())), QStringLiteral("PNG"));
}

void ContentDevice::drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                    GfxImageColorMap* map, bool interpolate, Stream* maskStr, int maskWidth,
                                    int maskHeight, bool maskInvert, bool maskInterpolate)
{
    // Picture and mask have their own sizes and so may get different steps; withAlpha brings them
    // back to one size.
    Sampling s, ms;
    if (!sampling(width, height, m_job, &s) || !sampling(maskWidth, maskHeight, m_job, &ms)) {
        // The base class falls back to drawImage, which is virtual: a picture whose mask alone is
        // out of range is still drawn, without the mask.
        OutputDev::drawMaskedImage(state, ref, str, width, height, map, interpolate, maskStr, maskWidth, maskHeight,
                                   maskInvert, maskInterpolate);
        return;
    }
    const QImage mask = readStencil(maskStr, ms, maskInvert ? 1 : 0);
    QImage img = readColour(str, s, map, nullptr);
    if (img.isNull() || mask.isNull())
        return;
    addImage(state, pngBytes(applyOpacity(withAlpha(img, mask), state->getFillOpacity())), QStringLiteral("PNG"));
}

void ContentDevice::drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                        GfxImageColorMap* map, bool interpolate, Stream* maskStr, int maskWidth,
                                        int maskHeight, GfxImageColorMap* maskMap, bool maskInterpolate)
{
    Sampling s, ms;
    if (!sampling(width, height, m_job, &s) || !sampling(maskWidth, maskHeight, m_job, &ms)) {
        OutputDev::drawSoftMaskedImage(state, ref, str, width, height, map, interpolate, maskStr, maskWidth, maskHeight,
                                       maskMap, maskInterpolate);
        return;
    }
    // Unlike the 1-bit stencil of drawMaskedImage, this mask goes through its own colour map, so
    // its Decode array and grey levels are honoured.
    const QImage mask = readSoftMask(maskStr, ms, maskMap);
    QImage img = readColour(str, s, map, nullptr);
    if (img.isNull() || mask.isNull())
        return;
    addImage(state, pngBytes(applyOpacity(withAlpha(img, mask), state->getFillOpacity())), QStringLiteral("PNG"));
}

QImage ContentDevice::readColour(Stream* str, const Sampling& s, GfxImageColorMap* map, const int* maskColors)
{
    QImage out(s.outWidth(), s.outHeight(), maskColors ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(0);
    const int comps = map->getNumPixelComps();
    std::vector<unsigned int> rgb(size_t(s.width));
    sampledRows(str, s, comps, map->getBits(), [&](unsigned char* line, int y) {
        // getRGBLine leaves the top byte zero, hence the 0xff000000 added below for opaque pixels.
        map->getRGBLine(line, rgb.data(), s.width);
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0, ox = 0; x < s.width; x += s.step, ++ox) {
            // Starts true only when key ranges are given, and stays true only while each component
            // lies in its range, ends included.
            bool keyed = maskColors != nullptr;
            for (int c = 0; keyed && c < comps; ++c) {
                // The key is compared with raw samples, before colour conversion. With three
                // components, pixel 2 is line[6] to line[8]; ranges 250-255 for each make 252,
                // 255, 251 transparent but keep 252, 255, 90.
                const int v = line[size_t(x) * comps + c];
                keyed = v >= maskColors[2 * c] && v <= maskColors[2 * c + 1];
            }
            o[ox] = keyed ? 0u : (0xff000000u | rgb[size_t(x)]);
        }
    });
    return givenUp(s) ? QImage() : out;
}

QImage ContentDevice::withAlpha(QImage img, QImage mask)
{
    // The mask is fitted to the picture, never the reverse, so the result has the picture's
    // resolution; smooth scaling gives a 1-bit mask soft edges.
    if (mask.size() != img.size())
        mask = mask.scaled(img.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    img = img.convertToFormat(QImage::Format_ARGB32);
    img.setAlphaChannel(mask);
    return img;
}

QImage ContentDevice::applyOpacity(QImage img, double opacity)
{
    if (opacity >= 1)
        return img;
    // Needs alpha that is not premultiplied, since the loop scales alpha alone and leaves the
    // colours as they are.
    img = img.convertToFormat(QImage::Format_ARGB32);
    // Opacity 0.5 gives k = 128; a pixel of alpha 255 becomes 128 and one of alpha 100 becomes 50.
    const int k = qBound(0, int(std::lround(opacity * 255)), 255);
    for (int y = 0; y < img.height(); ++y) {
        QRgb* p = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            p[x] = qRgba(qRed(p[x]), qGreen(p[x]), qBlue(p[x]), qAlpha(p[x]) * k / 255);
    }
    return img;
}

// Adds the stream's own JPEG bytes when a plain decoder would show the same colours. On false
// nothing has been added, and the caller can still decode the picture because sampledRows resets
// the stream first.
bool ContentDevice::passJpeg(GfxState* state, Stream* str, GfxImageColorMap* map)
{
    if (str->getKind() != strDCT || map->getBits() != 8)
        return false;
    const GfxColorSpaceMode mode = map->getColorSpace()->getMode();
    if (mode != csDeviceRGB && mode != csDeviceGray)
        return false;
    // A Decode array other than 0 to 1 changes the colours, and the bare JPEG would lose it.
    for (int i = 0; i < map->getNumPixelComps(); ++i)
        if (map->getDecodeLow(i) != 0 || map->getDecodeHigh(i) != 1)
            return false;
    // The stream under the DCT decoder yields the encoded bytes, with any filter wrapped around
    // them already undone.
    Stream* raw = str->getNextStream();
    if (!raw)
        return false;
    QByteArray bytes;
    raw->reset();
    unsigned char buf[65536];
    int n;
    while ((n = raw->doGetChars(int(sizeof buf), buf)) > 0) {
        bytes.append(reinterpret_cast<const char*>(buf), n);
        // Tested after each block, so at most one buffer beyond the limit is held before giving
        // up.
        if (bytes.size() > kMaxJpegBytes) {
            raw->close();
            return false;
        }
    }
    raw->close();
    // A JPEG starts with the marker ff d8; anything else is left to the decoding path.
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xff || uchar(bytes[1]) != 0xd8)
        return false;
    addImage(state, bytes, QStringLiteral("JPEG"));
    return true;
}

void ContentDevice::addImage(GfxState* state, const QByteArray& data, const QString& format)
{
    if (data.isEmpty())
        return;
    // The picture's row 0 is at the top of the unit square in user space: (u, 1 - v).
    const double* m = state->getCTM();
    Item it;
    it.kind = Item::Image;
    // Maps (u, v) through the CTM as (u, 1 - v). For the CTM 200 0 0 100 50 60 it is (200, 0, 0,
    // -100, 50, 160): the picture's top left lands at (50, 160), its bottom left at (50, 60).
    it.matrix = QTransform(m[0], m[1], -m[2], -m[3], m[2] + m[4], m[3] + m[5]);
    it.data = data;
    it.format = format;
    m_run = -1;
    addItem(std::move(it));
}

} // namespace pdfcontent
} // namespace fixdoc
