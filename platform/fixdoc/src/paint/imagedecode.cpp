#include "paint/imagedecode.h"
#include "fvbase/cores.h"
#include "package/package.h"
#include "core/renderbuffers.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QWaitCondition>
#include <cmath>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

extern "C" {
#include <stdint.h>
#include <jbig2.h>
#include <jpeglib.h>
#include <jerror.h>
}
#include <png.h>

namespace fixdoc {

static void jbig2Error(void*, const char*, Jbig2Severity, uint32_t) {}

namespace {

// jbig2dec allocates a page as large as its header claims before reading any of it:
// a budget keeps a few bytes from claiming gigabytes. Blocks carry their size in front.
struct Jbig2Budget {
    Jbig2Allocator base; // first, so that jbig2dec's pointer is the budget's
    size_t left;
};
constexpr size_t kJbig2Header = alignof(std::max_align_t);
constexpr size_t kJbig2Budget = 256u * 1024 * 1024;

void* jbig2Alloc(Jbig2Allocator* a, size_t size)
{
    auto* b = reinterpret_cast<Jbig2Budget*>(a);
    if (size > b->left || b->left - size < kJbig2Header)
        return nullptr;
    auto* block = static_cast<unsigned char*>(malloc(size + kJbig2Header));
    if (!block)
        return nullptr;
    b->left -= size + kJbig2Header;
    memcpy(block, &size, sizeof size);
    return block + kJbig2Header;
}

void jbig2Free(Jbig2Allocator* a, void* p)
{
    if (!p)
        return;
    auto* block = static_cast<unsigned char*>(p) - kJbig2Header;
    size_t size;
    memcpy(&size, block, sizeof size);
    reinterpret_cast<Jbig2Budget*>(a)->left += size + kJbig2Header;
    free(block);
}

void* jbig2Realloc(Jbig2Allocator* a, void* p, size_t size)
{
    if (!p)
        return jbig2Alloc(a, size);
    size_t old;
    memcpy(&old, static_cast<unsigned char*>(p) - kJbig2Header, sizeof old);
    void* grown = jbig2Alloc(a, size);
    if (!grown)
        return nullptr;
    memcpy(grown, p, qMin(old, size));
    jbig2Free(a, p);
    return grown;
}

} // namespace

QImage decodeJbig2(const QByteArray& data, const QByteArray& globals)
{
    static const char magic[] = "\x97JB2\r\n\x1a\n";
    const bool file = data.startsWith(QByteArray(magic, 8));
    // Global segments are read into a context of their own that the page's context shares.
    Jbig2Budget budget{{jbig2Alloc, jbig2Free, jbig2Realloc}, kJbig2Budget};
    Jbig2GlobalCtx* global = nullptr;
    if (!file && !globals.isEmpty()) {
        if (Jbig2Ctx* g = jbig2_ctx_new(&budget.base, JBIG2_OPTIONS_EMBEDDED, nullptr, jbig2Error, nullptr)) {
            if (jbig2_data_in(g, reinterpret_cast<const unsigned char*>(globals.constData()), size_t(globals.size())) >= 0)
                global = jbig2_make_global_ctx(g);
            else
                jbig2_ctx_free(g);
        }
    }
    Jbig2Ctx* ctx =
        jbig2_ctx_new(&budget.base, file ? Jbig2Options(0) : JBIG2_OPTIONS_EMBEDDED, global, jbig2Error, nullptr);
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
thread_local const std::function<bool()>* t_stop = nullptr;
} // namespace

DecodeStopScope::DecodeStopScope(const std::function<bool()>* stop) : m_previous(t_stop) { t_stop = stop; }

DecodeStopScope::~DecodeStopScope() { t_stop = m_previous; }

bool decodeStopped() { return t_stop && *t_stop && (*t_stop)(); }

namespace {
// Scans a progressive JPEG may have: each one passes over every block of the picture, so a
// small file of thousands of scans takes minutes. Encoders write ten or so; a hundred is far
// above any real file.
const int kMaxJpegScans = 100;
// What libjpeg may allocate for one picture, in bytes: a progressive picture holds all its
// coefficients (a 40-megapixel colour photo about 120 MB); larger ones are refused.
const long kMaxJpegMemory = 256L * 1024 * 1024;

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    jpeg_progress_mgr progress;
    bool refused = false; // stopped or over the scan limit: no other reader tries it
};

// Asked by libjpeg while it reads: gives up on hostile scan counts and on a stop.
void jpegProgress(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kMaxJpegScans || decodeStopped()) {
        err->refused = true;
        std::longjmp(err->jump, 1);
    }
}

void jpegFail(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    if (err->mgr.msg_code == JERR_NO_BACKING_STORE || err->mgr.msg_code == JERR_OUT_OF_MEMORY)
        err->refused = true;
    std::longjmp(err->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// libjpeg's steps with a fast inverse transform; the others cost more than decoding larger.
const int kSteps[] = {1, 2, 4, 8};

// The smallest fast M/8 step whose output covers `drawn`; 8 (full size) when none is smaller.
int scaleStep(const QSize& native, const QSize& drawn)
{
    if (!drawn.isValid() || native.isEmpty())
        return 8;
    const double need = qMax(double(drawn.width()) / native.width(), double(drawn.height()) / native.height());
    for (int step : kSteps)
        if (step >= need * 8 - 1e-9)
            return step;
    return 8;
}

// The size a picture of `native` pixels decodes to when drawn at `drawn` (invalid: its own
// size): no larger than either, nor than kMaxDecodeBytes at four bytes a pixel (shrunk to it
// with the aspect kept).
QSize decodeSize(const QSize& native, const QSize& drawn)
{
    QSize s = drawn.isValid() && !drawn.isEmpty() ? drawn.boundedTo(native) : native;
    const double over = double(s.width()) * s.height() * 4 / double(kMaxDecodeBytes);
    if (over > 1)
        s = QSize(qMax(1, int(s.width() / std::sqrt(over))), qMax(1, int(s.height() / std::sqrt(over))));
    return s;
}

// Averages pictures down: every output pixel is the mean of the input area it covers, input
// pixels on its border counted by the share that falls inside. Rows arrive top to bottom and
// are summed into the output rows they fall in; each output row is narrowed when complete.
class AreaScaler {
public:
    // `in`: the input size, rows of BGR (3 bytes a pixel), premultiplied BGRA or grey; `out`:
    // the output, no larger, RGB32, ARGB32_Premultiplied or Grayscale8 to match.
    AreaScaler(const QSize& in, QImage* out)
        : m_out(out), m_in(in), m_ch(out->depth() == 8 ? 1 : out->hasAlphaChannel() ? 4 : 3)
    {
        const int wo = out->width();
        spread(in.width(), wo, &m_col, &m_colW);
        spread(in.height(), out->height(), &m_row, &m_rowW);
        std::vector<quint32> sum(size_t(wo), 0);
        for (int i = 0; i < in.width(); ++i) {
            sum[size_t(m_col[size_t(i)])] += m_colW[size_t(i)];
            if (m_colW[size_t(i)] < 256)
                sum[size_t(m_col[size_t(i)]) + 1] += 256 - m_colW[size_t(i)];
        }
        m_colInv.resize(size_t(wo));
        for (int j = 0; j < wo; ++j)
            m_colInv[size_t(j)] = 1.0f / qMax<quint32>(1, sum[size_t(j)]);
        const size_t n = size_t(in.width()) * size_t(m_ch);
        m_acc[0].assign(n, 0);
        m_acc[1].assign(n, 0);
        // Narrowed sums stay within 32 bits unless an output pixel covers very many input pixels.
        m_wide = (in.width() / wo + 2) * (in.height() / out->height() + 2) > 250;
        if (m_wide)
            m_narrow64.assign(size_t(wo) * size_t(m_ch), 0);
        else
            m_narrow32.assign(size_t(wo) * size_t(m_ch), 0);
    }

    // One input row of `in.width()` pixels.
    void addRow(const uchar* row)
    {
        if (m_y >= m_in.height())
            return;
        if (m_row[size_t(m_y)] > m_outRow)
            finishRow();
        const quint16 v = quint16(m_rowW[size_t(m_y)]);
        const size_t n = m_acc[0].size();
        quint32* a0 = m_acc[0].data();
        for (size_t k = 0; k < n; ++k)
            a0[k] += quint16(row[k] * v); // at most 255 * 256: 16-bit products
        m_rowSum[0] += v;
        if (v < 256) {
            const quint16 rest = quint16(256 - v);
            quint32* a1 = m_acc[1].data();
            for (size_t k = 0; k < n; ++k)
                a1[k] += quint16(row[k] * rest);
            m_rowSum[1] += rest;
        }
        if (++m_y == m_in.height())
            finishRow();
    }

private:
    // For each of `n` input pixels, the first of `m` output pixels it falls in and its share of
    // 256 there (the rest goes to the next one).
    static void spread(int n, int m, std::vector<int>* first, std::vector<quint32>* share)
    {
        first->resize(size_t(n));
        share->resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const qint64 lo = qint64(i) * m, hi = lo + m; // in 1/n output pixels
            const int a = int(lo / n);
            const qint64 edge = qint64(a + 1) * n;
            (*first)[size_t(i)] = qMin(a, m - 1);
            (*share)[size_t(i)] = hi <= edge ? 256u : quint32(((edge - lo) * 256 + m / 2) / m);
        }
    }

    // Sums the columns of `acc` into output pixels.
    template <int Ch, typename Sum>
    void narrow(const quint32* acc, Sum* out)
    {
        const int wi = m_in.width();
        for (int i = 0; i < wi; ++i) {
            const Sum w = m_colW[size_t(i)];
            Sum* o = out + m_col[size_t(i)] * Ch;
            const quint32* p = acc + i * Ch;
            for (int c = 0; c < Ch; ++c)
                o[c] += p[c] * w;
            if (w < 256)
                for (int c = 0; c < Ch; ++c)
                    o[Ch + c] += p[c] * (256 - w);
        }
    }

    template <typename Sum>
    void writeRow(Sum* sums)
    {
        if (m_ch == 1)
            narrow<1>(m_acc[0].data(), sums);
        else if (m_ch == 4)
            narrow<4>(m_acc[0].data(), sums);
        else
            narrow<3>(m_acc[0].data(), sums);
        uchar* out = m_out->scanLine(m_outRow);
        const float rowInv = 1.0f / qMax<quint32>(1, m_rowSum[0]);
        const int wo = m_out->width();
        const Sum* a = sums;
        if (m_ch == 1) {
            for (int j = 0; j < wo; ++j)
                out[j] = uchar(qMin(255.0f, float(a[j]) * (m_colInv[size_t(j)] * rowInv) + 0.5f));
            return;
        }
        if (m_ch == 4) {
            for (int j = 0; j < wo; ++j, a += 4, out += 4) {
                const float f = m_colInv[size_t(j)] * rowInv;
                const uchar alpha = uchar(qMin(255.0f, float(a[3]) * f + 0.5f));
                for (int c = 0; c < 3; ++c)   // premultiplied: no colour above its alpha
                    out[c] = uchar(qMin(float(alpha), float(a[c]) * f + 0.5f));
                out[3] = alpha;
            }
            return;
        }
        for (int j = 0; j < wo; ++j, a += 3, out += 4) {
            const float f = m_colInv[size_t(j)] * rowInv;
            out[0] = uchar(qMin(255.0f, float(a[0]) * f + 0.5f));
            out[1] = uchar(qMin(255.0f, float(a[1]) * f + 0.5f));
            out[2] = uchar(qMin(255.0f, float(a[2]) * f + 0.5f));
            out[3] = 0xff;
        }
    }

    // Writes the finished output row and starts on the next.
    void finishRow()
    {
        if (m_outRow >= m_out->height())
            return;
        if (m_wide) {
            std::fill(m_narrow64.begin(), m_narrow64.end(), 0);
            writeRow(m_narrow64.data());
        } else {
            std::fill(m_narrow32.begin(), m_narrow32.end(), 0);
            writeRow(m_narrow32.data());
        }
        m_acc[0].swap(m_acc[1]);
        std::fill(m_acc[1].begin(), m_acc[1].end(), 0);
        m_rowSum[0] = m_rowSum[1];
        m_rowSum[1] = 0;
        ++m_outRow;
    }

    QImage* m_out;
    QSize m_in;
    int m_ch; // bytes an input pixel
    bool m_wide = false;
    std::vector<int> m_col, m_row;
    std::vector<quint32> m_colW, m_rowW;
    std::vector<float> m_colInv;
    std::vector<quint32> m_acc[2];   // input columns summed down into output rows r and r + 1
    std::vector<quint32> m_narrow32; // one output row's sums, where they fit
    std::vector<quint64> m_narrow64; // the same where they may not (m_wide)
    quint32 m_rowSum[2] = {0, 0};
    int m_y = 0, m_outRow = 0;
};

// Where decoded rows go: bands of rows straight into the picture, or through an AreaScaler,
// which works on a thread of its own for large pictures while the decoder goes on.
class RowStage {
public:
    static constexpr int kBand = 16; // rows a band

    // `in`: the decoder's output size; `out`: the picture, allocated, no larger. Rows go straight
    // into the picture when sizes match (RGB32 or grey rows), else through a scaler (BGR or grey).
    RowStage(const QSize& in, QImage* out) : m_out(out), m_bpl(size_t(in.width()) * size_t(out->depth() == 8 ? 1 : 3))
    {
        if (in == out->size())
            return;
        m_scaler.reset(new AreaScaler(in, out));
        const bool threaded = qint64(in.width()) * in.height() >= kThreaded && fvbase::usableCores() > 1;
        for (int i = 0; i < (threaded ? 3 : 1); ++i)
            m_free.emplace_back(m_bpl * kBand);
        if (threaded)
            m_thread = std::thread([this] { work(); });
    }
    ~RowStage() { finish(); }

    // Row pointers for the next band of up to kBand rows starting at input row `y`.
    void rows(int y, JSAMPROW* out)
    {
        if (!m_scaler) {
            for (int i = 0; i < kBand; ++i)
                out[i] = m_out->scanLine(qMin(y + i, m_out->height() - 1));
            return;
        }
        QMutexLocker lock(&m_mutex);
        while (m_free.empty())
            m_changed.wait(&m_mutex);
        m_band = std::move(m_free.front());
        m_free.pop_front();
        for (int i = 0; i < kBand; ++i)
            out[i] = m_band.data() + size_t(i) * m_bpl;
    }

    // The band from rows() holds `count` decoded rows.
    void done(int count)
    {
        if (!m_scaler)
            return;
        QMutexLocker lock(&m_mutex);
        m_ready.emplace_back(std::move(m_band), count);
        if (m_thread.joinable()) {
            if (m_ready.size() >= 2 || m_free.empty()) // two bands a wake, not one
                m_changed.wakeAll();
            return;
        }
        scaleReady(&lock);
    }

    // Waits until every band is in the picture.
    void finish()
    {
        if (!m_thread.joinable())
            return;
        {
            QMutexLocker lock(&m_mutex);
            m_end = true;
            m_changed.wakeAll();
        }
        m_thread.join();
    }

private:
    static constexpr qint64 kThreaded = 1000 * 1000; // input pixels

    void work()
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            while (m_ready.empty() && !m_end)
                m_changed.wait(&m_mutex);
            if (m_ready.empty())
                return;
            scaleReady(&lock);
        }
    }

    // Scales the waiting bands outside the lock and hands their memory back.
    void scaleReady(QMutexLocker* lock)
    {
        while (!m_ready.empty()) {
            auto band = std::move(m_ready.front());
            m_ready.pop_front();
            lock->unlock();
            for (int i = 0; i < band.second; ++i)
                m_scaler->addRow(band.first.data() + size_t(i) * m_bpl);
            lock->relock();
            m_free.push_back(std::move(band.first));
            m_changed.wakeAll();
        }
    }

    QImage* m_out;
    size_t m_bpl;
    std::unique_ptr<AreaScaler> m_scaler;
    std::vector<uchar> m_band;
    QMutex m_mutex;
    QWaitCondition m_changed;
    std::deque<std::vector<uchar>> m_free;
    std::deque<std::pair<std::vector<uchar>, int>> m_ready;
    bool m_end = false;
    std::thread m_thread;
};

// A part's bytes in pieces for libjpeg: read as asked, or for large parts inflated a few pieces
// ahead on a thread of its own, so that inflating and decoding overlap.
class Feed {
public:
    explicit Feed(std::unique_ptr<PartStream> s) : m_stream(std::move(s))
    {
        if (m_stream->size() >= kThreaded && fvbase::usableCores() > 1)
            m_thread = std::thread([this] { produce(); });
    }
    ~Feed()
    {
        if (!m_thread.joinable())
            return;
        {
            QMutexLocker lock(&m_mutex);
            m_stop = true;
            m_changed.wakeAll();
        }
        m_thread.join();
    }
    // The next piece, valid until the following call; false at the end or on damage.
    bool next(const uchar** data, size_t* size)
    {
        if (m_end)
            return false;
        if (m_thread.joinable()) {
            QMutexLocker lock(&m_mutex);
            while (m_ready.empty() && !m_producerDone)
                m_changed.wait(&m_mutex);
            if (m_ready.empty()) {
                m_end = true;
                return false;
            }
            m_current = std::move(m_ready.front());
            m_ready.pop_front();
            if (m_ready.size() <= 1) // wakes the thread for a few pieces at a time, not each
                m_changed.wakeAll();
        } else {
            m_current.resize(int(kPiece));
            const qint64 got = m_stream->read(m_current.data(), kPiece);
            if (got <= 0) {
                m_damaged = got < 0;
                m_end = true;
                return false;
            }
            m_current.resize(int(got));
        }
        *data = reinterpret_cast<const uchar*>(m_current.constData());
        *size = size_t(m_current.size());
        return true;
    }
    // Reads to the end; true when the whole part arrived intact.
    bool finish()
    {
        const uchar* d;
        size_t n;
        while (next(&d, &n)) {
        }
        QMutexLocker lock(&m_mutex);
        return !m_damaged;
    }

private:
    static constexpr qint64 kPiece = 32 * 1024;
    static constexpr qint64 kThreaded = 1024 * 1024; // part bytes
    static constexpr size_t kAhead = 3;              // pieces inflated ahead

    void produce()
    {
        for (;;) {
            QByteArray piece(int(kPiece), Qt::Uninitialized);
            const qint64 got = m_stream->read(piece.data(), kPiece);
            QMutexLocker lock(&m_mutex);
            if (got <= 0) {
                m_damaged = got < 0;
                m_producerDone = true;
                m_changed.wakeAll();
                return;
            }
            piece.resize(int(got));
            while (m_ready.size() >= kAhead && !m_stop)
                m_changed.wait(&m_mutex);
            if (m_stop)
                return;
            m_ready.push_back(std::move(piece));
            m_changed.wakeAll();
        }
    }

    std::unique_ptr<PartStream> m_stream;
    QByteArray m_current;
    bool m_end = false;
    QMutex m_mutex; // guards what follows while the thread runs
    QWaitCondition m_changed;
    std::deque<QByteArray> m_ready;
    bool m_damaged = false, m_producerDone = false, m_stop = false;
    std::thread m_thread;
};

// libjpeg's source on a Feed; the first piece may already be in hand.
struct FeedSource {
    jpeg_source_mgr mgr;
    Feed* feed;
};

void feedInit(j_decompress_ptr) {}
void feedTerm(j_decompress_ptr) {}

boolean feedFill(j_decompress_ptr info)
{
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI}; // a cut file ends as libjpeg's own sources end it
    FeedSource* src = reinterpret_cast<FeedSource*>(info->src);
    const uchar* d = nullptr;
    size_t n = 0;
    if (!src->feed->next(&d, &n)) {
        d = kEnd;
        n = 2;
    }
    src->mgr.next_input_byte = d;
    src->mgr.bytes_in_buffer = n;
    return TRUE;
}

void feedSkip(j_decompress_ptr info, long count)
{
    FeedSource* src = reinterpret_cast<FeedSource*>(info->src);
    while (count > long(src->mgr.bytes_in_buffer)) {
        count -= long(src->mgr.bytes_in_buffer);
        feedFill(info);
    }
    if (count > 0) {
        src->mgr.next_input_byte += count;
        src->mgr.bytes_in_buffer -= size_t(count);
    }
}

enum class Jpeg { Done, Failed, ToQt };

// Reads the header and settles the output size for `drawn`. Kept apart from the C++ objects
// of the caller, so that the jump back from an error crosses none.
Jpeg readJpegHeader(jpeg_decompress_struct* info, JpegError* err, const QSize& drawn)
{
    if (setjmp(err->jump))
        return Jpeg::ToQt;
    jpeg_read_header(info, TRUE);
    if (qint64(info->image_width) * info->image_height > kMaxImagePixels)
        return Jpeg::Failed;
    const bool grey = info->jpeg_color_space == JCS_GRAYSCALE;
    if (!grey && info->jpeg_color_space != JCS_YCbCr && info->jpeg_color_space != JCS_RGB)
        return Jpeg::ToQt; // CMYK and YCCK: Qt's reader knows their inversion conventions
    info->out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;   // BGRA in memory is RGB32 with opaque alpha
    info->scale_num = unsigned(scaleStep(QSize(int(info->image_width), int(info->image_height)), drawn));
    info->scale_denom = 8;
    jpeg_calc_output_dimensions(info);
    return Jpeg::Done;
}

// Decodes every row into `stage`, a band at a time.
bool readJpegRows(jpeg_decompress_struct* info, JpegError* err, RowStage* stage)
{
    if (setjmp(err->jump))
        return false;
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        JSAMPROW rows[RowStage::kBand];
        stage->rows(int(info->output_scanline), rows);
        const JDIMENSION want = qMin<JDIMENSION>(RowStage::kBand, info->output_height - info->output_scanline);
        JDIMENSION got = 0;
        while (got < want) {
            const JDIMENSION n = jpeg_read_scanlines(info, rows + got, want - got);
            if (n == 0)
                return false;
            got += n;
        }
        stage->done(int(got));
    }
    jpeg_finish_decompress(info);
    return true;
}

// JPEG through libjpeg itself, its source set up by `source`: scaled while decoding at the
// smallest fast M/8 step covering `drawn`, then averaged down to `drawn` where larger (Qt's
// reader only scales by 1/2^n, then rescales the result and converts it from 24 bits a pixel).
// *full tells whether the result has the picture's own size.
template <typename Source>
Jpeg decodeJpegWith(const Source& source, const QSize& drawn, QImage* out, bool* full)
{
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;   // damaged data decodes as far as it goes, as Qt's reader does
    jpeg_create_decompress(&info);
    err.progress.progress_monitor = jpegProgress;
    info.progress = &err.progress;
    info.mem->max_memory_to_use = kMaxJpegMemory;
    source(&info);
    Jpeg result = readJpegHeader(&info, &err, drawn);
    if (result == Jpeg::Done) {
        const QSize decoded(int(info.output_width), int(info.output_height));
        const QSize size = decodeSize(decoded, drawn);
        *full = size == QSize(int(info.image_width), int(info.image_height));
        const bool grey = info.out_color_space == JCS_GRAYSCALE;
        if (!grey && size != decoded)
            info.out_color_space = JCS_EXT_BGR; // the scaler reads three bytes a pixel
        *out = RenderBuffers::standalone(size.width(), size.height(),
                                         grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        if (out->isNull()) {
            result = Jpeg::Failed;
        } else {
            RowStage stage(decoded, out);
            if (!readJpegRows(&info, &err, &stage))
                result = Jpeg::ToQt;
            stage.finish();
        }
    }
    jpeg_destroy_decompress(&info);
    if (err.refused)
        result = Jpeg::Failed;
    if (result != Jpeg::Done)
        *out = QImage();
    return result;
}

// ---- PNG, row by row ----------------------------------------------------

struct PngSource {
    const uchar* data = nullptr;
    size_t size = 0, at = 0;
};

void pngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > s->size - s->at)
        png_error(png, "truncated");
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}

void pngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngQuiet(png_structp, png_const_charp) {}

struct Png {
    png_structp png = nullptr;
    png_infop info = nullptr;
    QSize size;
    bool alpha = false, grey = false, interlaced = false;
    size_t rowBytes = 0;
};

// Reads the header and asks for rows as grey bytes, BGRA (alpha not premultiplied), or BGR
// when `filler` is off, else BGRX. Kept apart from the caller's C++ objects, so that the
// jump back from an error crosses none. False on damaged data or a picture over the cap.
bool readPngHeader(Png* p)
{
    if (setjmp(png_jmpbuf(p->png)))
        return false;
    png_read_info(p->png, p->info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(p->png, p->info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    if (w == 0 || h == 0 || qint64(w) * qint64(h) > kMaxImagePixels)
        return false;
    p->size = QSize(int(w), int(h));
    const bool trns = png_get_valid(p->png, p->info, PNG_INFO_tRNS) != 0;
    p->alpha = (color & PNG_COLOR_MASK_ALPHA) || trns;
    p->grey = !(color & PNG_COLOR_MASK_COLOR) && !p->alpha;
    p->interlaced = interlace != PNG_INTERLACE_NONE;
    return true;
}

// Settles the row layout: BGRX rows when `filler`, else BGR (pictures without alpha).
bool setPngRows(Png* p, bool filler)
{
    if (setjmp(png_jmpbuf(p->png)))
        return false;
    png_set_expand(p->png);   // palettes, low grey depths and tRNS to 8-bit channels
    png_set_strip_16(p->png);
    if (!p->grey) {
        png_set_gray_to_rgb(p->png);
        png_set_bgr(p->png);
        if (!p->alpha && filler)
            png_set_filler(p->png, 0xff, PNG_FILLER_AFTER);
    }
    if (p->interlaced)
        png_set_interlace_handling(p->png);
    png_read_update_info(p->png, p->info);
    p->rowBytes = png_get_rowbytes(p->png, p->info);
    return true;
}

// Reads the picture's rows, each pass of an interlaced one over all of them, into `rows`
// (one row for a picture read once through, else all of them), calling `sink` after each
// row of the last pass.
bool readPngRows(Png* p, uchar* rows, void (*sink)(const uchar* row, void* user), void* user)
{
    if (setjmp(png_jmpbuf(p->png)))
        return false;
    const int passes = p->interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < p->size.height(); ++y) {
            uchar* row = rows + (p->interlaced ? size_t(y) * p->rowBytes : 0);
            png_read_row(p->png, row, nullptr);
            if (pass == passes - 1)
                sink(row, user);
        }
    return true;
}

struct PngSink {
    QImage* out = nullptr;
    AreaScaler* scaler = nullptr;
    size_t rowBytes = 0;
    bool premultiply = false;
    int y = 0;
};

void pngSink(const uchar* row, void* user)
{
    auto* s = static_cast<PngSink*>(user);
    if (!s->scaler) {
        std::memcpy(s->out->scanLine(s->y++), row, s->rowBytes);
        return;
    }
    if (s->premultiply) {   // BGRA: averaging needs colours weighed by their alpha
        uchar* px = const_cast<uchar*>(row);
        for (size_t i = 0; i < s->rowBytes; i += 4) {
            const uint a = px[i + 3];
            for (int c = 0; c < 3; ++c)
                px[i + size_t(c)] = uchar((px[i + size_t(c)] * a + 127) / 255);
        }
    }
    s->scaler->addRow(row);
}

// libpng's own default cap on a chunk other than the pixel data (PNG_USER_CHUNK_MALLOC_MAX).
constexpr quint32 kMaxPngChunk = 8000000;

quint32 pngBe32(const QByteArray& d, qint64 at)
{
    const auto u8 = [&](qint64 i) { return quint32(uchar(d[int(i)])); };
    return (u8(at) << 24) | (u8(at + 1) << 16) | (u8(at + 2) << 8) | u8(at + 3);
}

// PNG through libpng row by row: decoded straight into a picture of `target` pixels (its own
// size, or averaged down), so that only a row (all rows for an interlaced picture, if within
// the budget) is held besides. *full tells whether the result has the picture's own size.
QImage decodePng(const QByteArray& data, const QSize& drawn, bool* full)
{
    Png p;
    p.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!p.png)
        return QImage();
    p.info = png_create_info_struct(p.png);
    PngSource src;
    src.data = reinterpret_cast<const uchar*>(data.constData());
    src.size = size_t(data.size());
    QImage out;
    if (p.info) {
        png_set_read_fn(p.png, &src, pngRead);
        png_set_crc_action(p.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);   // as lenient as Qt's reader
        // Chunks the picture does not need are passed over unread: text and profiles can be
        // compressed, and one can inflate to gigabytes.
        static const png_byte unused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0";
        png_set_keep_unknown_chunks(p.png, PNG_HANDLE_CHUNK_NEVER, unused, 6);
    }
    if (p.info && readPngHeader(&p)) {
        const QSize size = decodeSize(p.size, drawn);
        const bool scaled = size != p.size;
        *full = !scaled;
        if (setPngRows(&p, !scaled)) {
            const QImage::Format format = p.grey ? QImage::Format_Grayscale8
                                          : p.alpha ? (scaled ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32)
                                                    : QImage::Format_RGB32;
            const qint64 held = p.interlaced ? qint64(p.rowBytes) * p.size.height() : qint64(p.rowBytes);
            if (held <= kMaxDecodeBytes)
                out = RenderBuffers::standalone(size.width(), size.height(), format);
            if (!out.isNull()) {
                std::vector<uchar> rows(static_cast<size_t>(held));
                std::unique_ptr<AreaScaler> scaler(scaled ? new AreaScaler(p.size, &out) : nullptr);
                PngSink sink;
                sink.out = &out;
                sink.scaler = scaler.get();
                sink.rowBytes = p.rowBytes;
                sink.premultiply = scaled && p.alpha;
                if (!readPngRows(&p, rows.data(), pngSink, &sink))
                    out = QImage();
            }
        }
    }
    png_destroy_read_struct(&p.png, p.info ? &p.info : nullptr, nullptr);
    return out;
}

// *failed tells a JPEG no other reader should try (hostile, or the decode was stopped).
QImage decodeJpeg(const QByteArray& data, const QSize& drawn, bool* full, bool* failed)
{
    QImage img;
    *failed = Jpeg::Failed
              == decodeJpegWith(
                  [&data](j_decompress_ptr info) {
                      jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data.constData()),
                                   static_cast<unsigned long>(data.size()));
                  },
                  drawn, &img, full);
    return img;
}

bool isJbig2(const QString& format)
{
    const QString f = format.toUpper();
    return f == QLatin1String("GBIG2") || f == QLatin1String("JBIG2") || f == QLatin1String("JB2");
}
} // namespace

QImage decodeImagePart(const Package& pkg, const QString& path, const QString& formatHint,
                       const QByteArray& jbig2Globals, const QSize& drawn, bool* full)
{
    if (full)
        *full = true;
    if (isJbig2(formatHint))
        return decodeImage(pkg.read(path), formatHint, jbig2Globals, drawn, full);
    std::unique_ptr<PartStream> stream = pkg.stream(path);
    if (!stream)
        return QImage();
    Feed feed(std::move(stream));
    const uchar* first = nullptr;
    size_t firstSize = 0;
    if (!feed.next(&first, &firstSize))
        return QImage();
    if (firstSize >= 2 && first[0] == 0xff && first[1] == 0xd8) {
        FeedSource src;
        QImage img;
        bool whole = true;
        const Jpeg r = decodeJpegWith(
            [&](j_decompress_ptr info) {
                src.mgr.init_source = feedInit;
                src.mgr.fill_input_buffer = feedFill;
                src.mgr.skip_input_data = feedSkip;
                src.mgr.resync_to_restart = jpeg_resync_to_restart;
                src.mgr.term_source = feedTerm;
                src.mgr.next_input_byte = first;
                src.mgr.bytes_in_buffer = firstSize;
                src.feed = &feed;
                info->src = &src.mgr;
            },
            drawn, &img, &whole);
        if (r == Jpeg::Failed && decodeStopped())
            return QImage(); // the rest of the part is not read for a decode told to stop
        if (!feed.finish())
            return QImage(); // the part is damaged: no picture, as when read whole
        if (r == Jpeg::Done) {
            if (full)
                *full = whole;
            return img;
        }
        if (r == Jpeg::Failed)
            return QImage();
        return decodeImage(pkg.read(path), formatHint, jbig2Globals, drawn, full);
    }
    // Other formats decode from the whole part.
    QByteArray data(reinterpret_cast<const char*>(first), int(firstSize));
    const uchar* d = nullptr;
    size_t n = 0;
    while (feed.next(&d, &n))
        data.append(reinterpret_cast<const char*>(d), int(n));
    if (!feed.finish())
        return QImage();
    return decodeImage(data, formatHint, jbig2Globals, drawn, full);
}

bool pictureLengthsBounded(const QByteArray& data)
{
    if (!data.startsWith("\x89PNG\r\n\x1a\n"))
        return true;
    for (qint64 at = 8; at + 8 <= data.size();) {
        const quint32 length = pngBe32(data, at);
        const QByteArray type = data.mid(int(at + 4), 4);
        const qint64 end = at + 12 + qint64(length);
        // Pixel data cut short is read as far as it goes; any other chunk past the end is not
        // a picture's but a trap.
        if (type == "IDAT" && length <= 0x7fffffffu && end > data.size())
            return true;
        if ((type != "IDAT" && length > kMaxPngChunk) || end > data.size())
            return false;
        if (type == "IEND")
            return true;
        at = end;
    }
    return true;
}

QImage decodeImage(const QByteArray& data, const QString& formatHint, const QByteArray& jbig2Globals,
                   const QSize& drawn, bool* full)
{
    if (full)
        *full = true;
    if (data.isEmpty())
        return QImage();
    const QString f = formatHint.toUpper();
    if (isJbig2(f) || data.startsWith("\x97JB2"))
        return decodeJbig2(data, jbig2Globals);
    if (data.startsWith("\xff\xd8")) {
        bool whole = true, failed = false;
        const QImage jpeg = decodeJpeg(data, drawn, &whole, &failed);
        if (!jpeg.isNull()) {
            if (full)
                *full = whole;
            return jpeg;
        }
        if (failed)
            return QImage();
    }
    if (data.startsWith("\x89PNG\r\n\x1a\n")) {
        if (!pictureLengthsBounded(data))
            return QImage();
        bool whole = true;
        const QImage png = decodePng(data, drawn, &whole);
        if (!png.isNull()) {
            if (full)
                *full = whole;
            return png;
        }
    }
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf);
    r.setAutoTransform(false);
    // The other readers build the whole picture first: none larger than the budget.
    const QSize sz = r.size();
    if (sz.isValid() && qint64(sz.width()) * sz.height() * 4 > kMaxDecodeBytes)
        return QImage();
    QImage img = r.read();
    if (img.isNull() && !f.isEmpty())
        return decodeJbig2(data, jbig2Globals);   // some producers label JBIG2 wrongly
    return img;
}

} // namespace fixdoc
