#include "imagedecode.h"

#include <QBuffer>
#include <QImageReader>
#include <cmath>

extern "C" {
#include <stdint.h>
#include <jbig2.h>
}

namespace fixdoc {

static void jbig2Error(void*, const char*, Jbig2Severity, uint32_t) {}

QImage decodeJbig2(const QByteArray& data, const QByteArray& globals)
{
    static const char magic[] = "\x97JB2\r\n\x1a\n";
    const bool file = data.startsWith(QByteArray(magic, 8));
    // Global segments are read into a context of their own that the page's context shares.
    Jbig2GlobalCtx* global = nullptr;
    if (!file && !globals.isEmpty()) {
        if (Jbig2Ctx* g = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, jbig2Error, nullptr)) {
            if (jbig2_data_in(g, reinterpret_cast<const unsigned char*>(globals.constData()), size_t(globals.size())) >= 0)
                global = jbig2_make_global_ctx(g);
            else
                jbig2_ctx_free(g);
        }
    }
    Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, file ? Jbig2Options(0) : JBIG2_OPTIONS_EMBEDDED, global,
                                  jbig2Error, nullptr);
    if (!ctx) {
        if (global)
            jbig2_global_ctx_free(global);
        return QImage();
    }
    QImage out;
    if (jbig2_data_in(ctx, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) >= 0) {
        jbig2_complete_page(ctx);
        if (Jbig2Image* img = jbig2_page_out(ctx)) {
            if (img->width > 0 && img->height > 0 && img->width <= 30000 && img->height <= 30000) {
                out = QImage(int(img->width), int(img->height), QImage::Format_Mono);
                out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
                const int bytes = int((img->width + 7) / 8);
                for (uint32_t y = 0; y < img->height; ++y)
                    memcpy(out.scanLine(int(y)), img->data + size_t(y) * img->stride, size_t(bytes));
            }
            jbig2_release_page(ctx, img);
        }
    }
    jbig2_ctx_free(ctx);
    if (global)
        jbig2_global_ctx_free(global);
    return out;
}

// The size libjpeg gives at the smallest M/8 step covering `drawn`; invalid for the full size.
static QSize scaledStep(const QSize& native, const QSize& drawn)
{
    if (!drawn.isValid() || native.isEmpty())
        return QSize();
    const double need = qMax(double(drawn.width()) / native.width(), double(drawn.height()) / native.height());
    const int m = qBound(1, int(std::ceil(need * 8 - 1e-9)), 8);
    if (m == 8)
        return QSize();
    return QSize(int((qint64(native.width()) * m + 7) / 8), int((qint64(native.height()) * m + 7) / 8));
}

QImage decodeImage(const QByteArray& data, const QString& formatHint, const QByteArray& jbig2Globals,
                   const QSize& drawn, bool* full)
{
    if (full)
        *full = true;
    if (data.isEmpty())
        return QImage();
    const QString f = formatHint.toUpper();
    if (f == QLatin1String("GBIG2") || f == QLatin1String("JBIG2") || f == QLatin1String("JB2")
        || data.startsWith("\x97JB2"))
        return decodeJbig2(data, jbig2Globals);
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf);
    r.setAutoTransform(false);
    const QSize sz = r.size();
    if (sz.isValid() && qint64(sz.width()) * sz.height() > kMaxImagePixels)
        return QImage();
    // Only decoders that scale while decoding: the others would decode whole and then scale.
    const QSize step = r.supportsOption(QImageIOHandler::ScaledSize) ? scaledStep(sz, drawn) : QSize();
    if (step.isValid()) {
        r.setScaledSize(step);
        if (full)
            *full = false;
    }
    QImage img = r.read();
    if (img.isNull() && !f.isEmpty())
        return decodeJbig2(data, jbig2Globals);   // some producers label JBIG2 wrongly
    return img;
}

} // namespace fixdoc
