#include "imagedecode.h"

#include <QBuffer>
#include <QImageReader>
#include <cmath>

#include <csetjmp>
#include <cstdio>

extern "C" {
#include <stdint.h>
#include <jbig2.h>
#include <jpeglib.h>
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

namespace {
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// The smallest libjpeg M/8 step whose output covers `drawn`; 8 (full size) when none is smaller.
int scaleStep(const QSize& native, const QSize& drawn)
{
    if (!drawn.isValid() || native.isEmpty())
        return 8;
    const double need = qMax(double(drawn.width()) / native.width(), double(drawn.height()) / native.height());
    return qBound(1, int(std::ceil(need * 8 - 1e-9)), 8);
}

// Decodes rows straight into `img` (RGB32 or Grayscale8, allocated here at the output size).
// Kept apart from decodeJpeg so that the jump back from an error crosses no C++ object.
bool readJpegRows(jpeg_decompress_struct* info, JpegError* err, const QSize& drawn, QImage* img, bool* full)
{
    if (setjmp(err->jump))
        return false;
    jpeg_read_header(info, TRUE);
    if (qint64(info->image_width) * info->image_height > kMaxImagePixels)
        return false;
    const bool grey = info->jpeg_color_space == JCS_GRAYSCALE;
    if (!grey && info->jpeg_color_space != JCS_YCbCr && info->jpeg_color_space != JCS_RGB)
        return false;   // CMYK and YCCK: Qt's reader knows their inversion conventions
    info->out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;   // BGRA in memory is RGB32 with opaque alpha
    info->scale_num = unsigned(scaleStep(QSize(int(info->image_width), int(info->image_height)), drawn));
    info->scale_denom = 8;
    *full = info->scale_num == 8;
    jpeg_calc_output_dimensions(info);
    *img = QImage(int(info->output_width), int(info->output_height), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (img->isNull())
        return false;
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = img->scanLine(int(info->output_scanline));
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(info);
    return true;
}

// JPEG through libjpeg itself: scaled while decoding at the smallest M/8 step covering `drawn`
// and written into the image's own rows (Qt's reader only scales by 1/2^n, then rescales the
// result and converts it from 24 bits a pixel). Null for what it leaves to Qt's reader.
QImage decodeJpeg(const QByteArray& data, const QSize& drawn, bool* full)
{
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;   // damaged data decodes as far as it goes, as Qt's reader does
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
    QImage img;
    bool wholeSize = true;
    const bool ok = readJpegRows(&info, &err, drawn, &img, &wholeSize);
    jpeg_destroy_decompress(&info);
    if (!ok)
        return QImage();
    *full = wholeSize;
    return img;
}
} // namespace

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
    if (data.startsWith("\xff\xd8")) {
        bool whole = true;
        const QImage jpeg = decodeJpeg(data, drawn, &whole);
        if (!jpeg.isNull()) {
            if (full)
                *full = whole;
            return jpeg;
        }
    }
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf);
    r.setAutoTransform(false);
    const QSize sz = r.size();
    if (sz.isValid() && qint64(sz.width()) * sz.height() > kMaxImagePixels)
        return QImage();
    QImage img = r.read();
    if (img.isNull() && !f.isEmpty())
        return decodeJbig2(data, jbig2Globals);   // some producers label JBIG2 wrongly
    return img;
}

} // namespace fixdoc
