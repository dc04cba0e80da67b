#include "core/backend.h"
#include "fvbase/atomicfile.h"
#include "fvbase/cores.h"
#include "ofd/ofd.h"
#include "package/package.h"
#include "core/pagetext.h"
#include "core/textlayout.h"
#include "core/renderbuffers.h"

#include <QCoreApplication>

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QMutex>
#include <QPainterPathStroker>
#include <QReadWriteLock>
#include <QWaitCondition>
#include <QPainter>
#include <QtEndian>
#include <atomic>
#include <cmath>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstring>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QRegularExpression>

namespace fixdoc {

// The OFD backend as `o`, or return `fallback` from the calling function for other formats.
#define OFD_OR(fallback)           \
    OfdBackend* o = d->b->ofd();   \
    if (!o)                        \
    return fallback

// For a PDF, return what the PDF module's editing `p` answers.
#define PDF_OR(call)                              \
    if (PdfEditing* p = d->b->pdfEditing())       \
    return call

// Answers `result` with *error saying why the call does not apply.
template <typename T>
static T refuse(QString* error, const QString& why, T result)
{
    if (error)
        *error = why;
    return result;
}

class DocumentPrivate {
public:
    std::unique_ptr<Backend> b;
    QString path;
    // Renders (and the page geometry and text they need) share the document; every
    // other call, reading or writing, has it alone. A waiting writer stops new
    // renders from starting, so an edit or save waits for one render at most.
    mutable QReadWriteLock lock;
    // Calls waiting to have the document alone: a render under way gives way to them (it stops
    // and draws again after them), so that no call waits for the whole of a slow page.
    mutable std::atomic<int> writersWaiting{0};
    // What every window asks at each ribbon update (information, rights, whether changed), kept
    // so that the GUI thread never waits on a render to read it: taken at open and at the end of
    // every call that has the document alone.
    mutable QMutex metaMutex;
    mutable DocInfo info;
    mutable Permissions rights;
    mutable bool modified = false;
    // Set when the backend is handed out to be edited directly: the kept values may be old.
    mutable std::atomic<bool> metaStale{true};
    // Ordered page text, filled by concurrent text requests.
    mutable PageTextStore texts;
    std::shared_ptr<RenderBuffers> buffers = std::make_shared<RenderBuffers>();
    // Backends that rasterise themselves (PDF) hand their pages over on this memory too, so
    // that a page's fresh memory is not faulted in again for every page.
    const std::function<QImage(int, int, QImage::Format)> pageImage = [this](int w, int h, QImage::Format f) {
        return buffers->image(w, h, f);
    };

    QImage render(int page, double scale, double rotation, const QRectF& region, const PaintJob& job,
                  QString* error) const;
    bool paint(QPainter* painter, int page, const PaintJob& job, QString* error) const;
    std::shared_ptr<const CompactText> text(int page) const;
    std::shared_ptr<const CompactText> unkeptText(int page) const;
    void dropText() { texts.clear(); }
    // Takes the kept values afresh; with the document held alone, or not yet shared.
    void keepMeta() const
    {
        const DocInfo i = b->docInfo();
        const Permissions r = b->permissions();
        const bool m = b->isModified();
        QMutexLocker kept(&metaMutex);
        info = i;
        rights = r;
        modified = m;
        metaStale = false;
    }
    static bool pageContent(const Document& doc, int page, pagemodel::PageContent* out, QString* error,
                            const std::function<bool()>* abort)
    {
        QReadLocker lock(&doc.d->lock);
        if (page < 1 || page > doc.d->b->pageCount())
            return false;
        PaintJob job;
        job.abort = abort;
        job.account = RenderAccount::current();
        return doc.d->b->pageContent(page, out, job, error);
    }
    static OfdBackend* ofd(Document& doc)
    {
        doc.d->dropText();
        doc.d->metaStale = true;
        return doc.d->b->ofd();
    }
};

OfdBackend* editableOfd(Document& doc)
{
    return DocumentPrivate::ofd(doc);
}

bool sourcePageContent(const Document& doc, int page, pagemodel::PageContent* out, QString* error,
                       const std::function<bool()>* abort)
{
    return DocumentPrivate::pageContent(doc, page, out, error, abort);
}

Document::Document() : d(new DocumentPrivate) {}
Document::~Document() = default;

static const qint64 kMaxFileSize = 2047LL * 1024 * 1024;

std::unique_ptr<Document> Document::open(const QString& path, QString* error)
{
    return open(path, OpenOptions(), error);
}

std::unique_ptr<Document> Document::openData(const QByteArray& data, const QString& nameHint, QString* error)
{
    return openData(data, nameHint, OpenOptions(), error);
}

std::unique_ptr<Document> Document::open(const QString& path, const OpenOptions& options, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法打开文件：%1").arg(path);
        return nullptr;
    }
    if (f.size() > kMaxFileSize) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "文件过大：%1").arg(path);
        return nullptr;
    }
    std::unique_ptr<Document> doc;
    const QByteArray head = f.peek(8);
    const bool pdf =
        !head.startsWith("PK")
        && (head.startsWith("%PDF") || (f.size() > 0 && QFileInfo(path).suffix().toLower() == QLatin1String("pdf")));
    if (head.startsWith("PK") || pdf) {
        // Zip packages are read part by part and PDF files by poppler where they lie, so that
        // opening costs only what is shown and memory does not grow with the file.
        f.close();
        QString err;
        std::unique_ptr<Backend> b = pdf ? openPdfFile(path, options.password, &err) : openOfdFile(path, options, &err);
        if (!b) {
            if (error)
                *error = err.isEmpty() ? QCoreApplication::translate("fixdoc", "无法识别的文件格式") : err;
            return nullptr;
        }
        doc.reset(new Document);
        doc->d->b = std::move(b);
        doc->d->keepMeta();
    } else {
        doc = openData(f.readAll(), QFileInfo(path).fileName(), options, error);
    }
    if (doc)
        doc->d->path = QFileInfo(path).absoluteFilePath();
    return doc;
}

QSizeF Document::pictureSize(const QByteArray& bytes) { return storedPictureSize(bytes); }

bool Document::needsPassword(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.read(8).startsWith("%PDF"))
        return false;
    f.close();
    return pdfNeedsPassword(path);
}

std::unique_ptr<Document> Document::openData(const QByteArray& data, const QString& nameHint,
                                             const OpenOptions& options, QString* error)
{
    if (data.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "文件为空");
        return nullptr;
    }
    const QString suffix = QFileInfo(nameHint).suffix().toLower();
    std::unique_ptr<Backend> b;
    QString err;
    if (data.startsWith("%PDF") || (suffix == QLatin1String("pdf") && !data.startsWith("PK")))
        b = openPdf(data, options.password, &err);
    else if (data.startsWith("PK") || suffix == QLatin1String("ofd"))
        b = openOfd(data, options, &err);
    else
        b = openImage(data, &err);
    if (!b) {
        if (error)
            *error = err.isEmpty() ? QCoreApplication::translate("fixdoc", "无法识别的文件格式") : err;
        return nullptr;
    }
    std::unique_ptr<Document> doc(new Document);
    doc->d->b = std::move(b);
    doc->d->keepMeta();
    return doc;
}

namespace {
// The document held alone for one call; what it may have changed of the kept values is taken
// again before it is let go.
class WriteScope {
public:
    explicit WriteScope(const DocumentPrivate& d) : m_d(d)
    {
        ++d.writersWaiting;
        d.lock.lockForWrite();
        --d.writersWaiting;
    }
    ~WriteScope()
    {
        m_d.keepMeta();
        m_d.lock.unlock();
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

private:
    const DocumentPrivate& m_d;
};
} // namespace

#define LOCK WriteScope lock(*d)
#define READ QReadLocker lock(&d->lock)

Format Document::format() const { return d->b->format(); }
bool Document::supports(Feature f) const { return d->b->supports(f); }
QString Document::filePath() const { return d->path; }
int Document::pageCount() const { READ; return d->b->pageCount(); }
QSizeF Document::pageSize(int page) const
{
    PageSizeCount::note();
    READ;
    return d->b->pageSize(page);
}
QPointF Document::pageOrigin(int page) const { READ; return d->b->pageOrigin(page); }
qint64 Document::pageId(int page) const { READ; return d->b->pageId(page); }
int Document::pageForId(qint64 id) const { READ; return d->b->pageForId(id); }

static const char kCancelled[] = QT_TRANSLATE_NOOP("fixdoc", "渲染已取消");

double Document::boundedScale(int page, double scale, qint64 maxPixels) const
{
    const QSizeF ps = pageSize(page);
    if (!ps.isValid() || ps.isEmpty() || !std::isfinite(scale) || scale <= 0)
        return 0;
    // A little under the bounds, so that rounding the render's size keeps within them.
    const double side = (kMaxRenderSide - 2) / qMax(ps.width(), ps.height());
    const double pixels = double(qBound<qint64>(1, maxPixels, kMaxRenderPixels));
    const double area = std::sqrt(pixels / (ps.width() * ps.height())) * 0.999;
    return qMin(scale, qMin(side, area));
}

static void dropHeld(void* image) { delete static_cast<QImage*>(image); }

#if defined(__GNUC__) && defined(__x86_64__)
// Packs the first whole groups of four RGB32 pixels of `line` (`w` pixels) to RGB888 in place;
// answers how many pixels it packed. Four pixels are read before their twelve bytes are written,
// which never reach pixels not yet read; one byte shuffle packs four pixels.
__attribute__((target("ssse3"))) static int packByShuffle(uchar* line, int w)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    for (; x + 4 <= w; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 3 * x), _mm_shuffle_epi8(px, order));
    }
    return x;
}
static bool packShuffles() { return __builtin_cpu_supports("ssse3"); }
#else
static int packByShuffle(uchar*, int) { return 0; }
static bool packShuffles() { return false; }
#endif

// The RGB32 `img` as RGB888 on the same memory: each line's pixels are packed to three bytes in
// place, at the line's start, so a page-sized render is not copied for callers that only write it.
static QImage packedRgb888(QImage img)
{
    const int w = img.width(), h = img.height();
    const int bpl = img.bytesPerLine();
    uchar* bits = img.bits(); // the render's own pixels: nothing else holds them
    static const bool shuffle = packShuffles();
    for (int y = 0; y < h; ++y) {
        uchar* line = bits + size_t(y) * size_t(bpl);
        int x = shuffle ? packByShuffle(line, w) : 0;
        // Pixel x is read whole before it is written as four bytes (red, green, blue and a spare
        // one that pixel x + 1 overwrites), which never reach pixel x + 1's own bytes.
        for (; x < w; ++x) {
            QRgb px;
            std::memcpy(&px, line + 4 * x, sizeof px);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            const quint32 rgb = qbswap(quint32(px)) >> 8;
#else
            const quint32 rgb = quint32(px) << 8;
#endif
            std::memcpy(line + 3 * x, &rgb, sizeof rgb);
        }
    }
    // The new image keeps the old one, the owner of the memory, until its last copy goes.
    return QImage(bits, w, h, bpl, QImage::Format_RGB888, &dropHeld, new QImage(img));
}

// The render `img` in the pixels the job asks for; backends answer RGB888 only when asked.
// Taken by value: the caller's last copy moves in, so the packing needs no copy of its own.
static QImage inFormat(QImage img, const PaintJob& job)
{
    if (img.format() == job.format)
        return img;
    if (img.format() != QImage::Format_RGB32)
        img = img.convertToFormat(QImage::Format_RGB32);
    return job.format == QImage::Format_RGB888 ? packedRgb888(std::move(img)) : img;
}

QImage DocumentPrivate::render(int page, double scale, double rotation, const QRectF& regionIn, const PaintJob& job,
                               QString* error) const
{
    const QSizeF ps = b->pageSize(page);
    if (!ps.isValid() || ps.isEmpty()) {
        // A page of the document that cannot be read is a damaged file, not a wrong number.
        *error = page >= 1 && page <= b->pageCount() ? QCoreApplication::translate("fixdoc", "页面已损坏，无法读取")
                                                     : QCoreApplication::translate("fixdoc", "页码超出范围");
        return QImage();
    }
    if (!std::isfinite(scale) || scale <= 0 || !std::isfinite(rotation)) {
        *error = QCoreApplication::translate("fixdoc", "缩放比例无效");
        return QImage();
    }
    QRectF region = regionIn.isNull() ? QRectF(QPointF(0, 0), ps) : regionIn;
    if (!std::isfinite(region.x()) || !std::isfinite(region.y()) || !std::isfinite(region.width())
        || !std::isfinite(region.height()) || region.width() <= 0 || region.height() <= 0) {
        *error = QCoreApplication::translate("fixdoc", "区域无效");
        return QImage();
    }
    QTransform m = QTransform::fromTranslate(-region.x(), -region.y()) * QTransform::fromScale(scale, scale);
    QTransform rot;
    rot.rotate(rotation);
    m = m * rot;
    const QRectF bounds = m.mapRect(region);
    m = m * QTransform::fromTranslate(-bounds.x(), -bounds.y());
    const double w = std::round(bounds.width()), h = std::round(bounds.height());
    const qint64 maxPixels = (job.flags & RenderForPrint) ? Document::kMaxPrintPixels : Document::kMaxRenderPixels;
    if (w > Document::kMaxRenderSide || h > Document::kMaxRenderSide || w * h > double(maxPixels)) {
        *error = QCoreApplication::translate("fixdoc", "渲染尺寸过大");
        return QImage();
    }
    const int iw = qMax(1, int(w)), ih = qMax(1, int(h));
    // The page's image, counted before anything is drawn: a render over its budget stops here.
    job.charge(qint64(iw) * ih * (job.format == QImage::Format_RGB888 ? 3 : 4));
    if (job.aborted()) {
        *error = QCoreApplication::translate("fixdoc", kCancelled);
        return QImage();
    }
    if (OfdBackend* o = b->ofd())
        o->prepareToPaint();
    buffers->trim();
    QImage pre = b->renderImage(page, scale, rotation, region, job, error);
    if (job.aborted()) {
        *error = QCoreApplication::translate("fixdoc", kCancelled);
        return QImage();
    }
    if (!pre.isNull())
        return inFormat(std::move(pre), job);
    if (!error->isEmpty())
        return QImage(); // refused (a picture too large, a page out of range): nothing to paint on

    QImage img = buffers->image(iw, ih, QImage::Format_RGB32);
    if (img.isNull()) {
        *error = QCoreApplication::translate("fixdoc", "内存不足");
        return QImage();
    }
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setClipRect(QRect(0, 0, iw, ih));
    p.setTransform(m);
    bool ok = b->paint(&p, page, job, error);
    p.end();
    if (job.aborted()) {
        *error = QCoreApplication::translate("fixdoc", kCancelled);
        return QImage();
    }
    return ok ? inFormat(std::move(img), job) : QImage();
}

bool DocumentPrivate::paint(QPainter* painter, int page, const PaintJob& job, QString* error) const
{
    // Pictures are drawn at the size they take on the device; PDF pages as a raster.
    if (b->format() == Format::Pdf) {
        const QSizeF ps = b->pageSize(page);
        const double sc = 3.0;
        QImage img = b->renderImage(page, sc, 0, QRectF(QPointF(), ps), job, error);
        if (img.isNull())
            return false;
        painter->drawImage(QRectF(QPointF(), ps), img);
        return true;
    }
    if (OfdBackend* o = b->ofd())
        o->prepareToPaint();
    painter->save();
    bool ok = b->paint(painter, page, job, error);
    painter->restore();
    if (ok && job.aborted()) {
        *error = QCoreApplication::translate("fixdoc", kCancelled);
        return false;
    }
    return ok;
}

QImage Document::render(int page, double scale, double rotation, const QRectF& region, const RenderRequest& request,
                        QString* error) const
{
    // A call that waits to have the document alone stops this render; it draws again once that
    // call is done. The caller's own stop ends it for good.
    bool gaveWay = false;
    const std::function<bool()> stop = [&]() {
        if (request.abort && request.abort())
            return true;
        gaveWay = d->writersWaiting.load(std::memory_order_relaxed) > 0;
        return gaveWay;
    };
    PaintJob job;
    job.flags = request.flags;
    job.hidden = &request.hiddenAnnotations;
    job.abort = &stop;
    job.format = request.format == QImage::Format_RGB888 ? request.format : QImage::Format_RGB32;
    job.pageImage = &d->pageImage;
    job.account = RenderAccount::current();
    QString err;
    QImage img;
    do {
        gaveWay = false;
        err.clear();
        READ;
        img = d->render(page, scale, rotation, region, job, &err);
    } while (gaveWay && img.isNull() && !(request.abort && request.abort()));
    if (error)
        *error = err;
    return img;
}

namespace {
thread_local RenderAccount* t_account = nullptr;
} // namespace

RenderAccount::RenderAccount() : m_outer(t_account) { t_account = this; }

RenderAccount::~RenderAccount() { t_account = m_outer; }

RenderAccount* RenderAccount::current() { return t_account; }

PageSpend::PageSpend(const PageBudget& budget, qint64 spentMs) : m_budget(budget), m_spentMs(spentMs)
{
    m_clock.start();
}

bool PageSpend::over() const
{
    if (m_over.load(std::memory_order_relaxed))
        return true;
    const bool late = m_budget.msecs > 0 && elapsedMs() > m_budget.msecs;
    const bool large = m_budget.bytes > 0 && m_account.bytes() > m_budget.bytes;
    if (late || large)
        m_over = true;
    return late || large;
}

static thread_local PageSizeCount* t_sizeCount = nullptr;

PageSizeCount::PageSizeCount() : m_outer(t_sizeCount) { t_sizeCount = this; }

PageSizeCount::~PageSizeCount() { t_sizeCount = m_outer; }

void PageSizeCount::note()
{
    if (t_sizeCount)
        ++t_sizeCount->m_count;
}

void Document::releaseRenderMemory() const
{
    // Never waits behind an edit or a save: what is kept then is let go next time.
    if (!d->lock.tryLockForRead())
        return;
    d->b->releaseRenderMemory();
    d->lock.unlock();
    d->buffers->releaseIdle();
#ifdef __GLIBC__
    // Render threads free their page-sized blocks into arenas of their own, which keep them.
    malloc_trim(0);
#endif
}

bool Document::pageCostIsWhole(int page) const
{
    if (!d->lock.tryLockForRead())
        return false;
    const bool whole = d->b->pageCostIsWhole(page);
    d->lock.unlock();
    return whole;
}

QString Document::pageDamage(int page) const
{
    READ;
    return page >= 1 && page <= d->b->pageCount() ? d->b->pageDamage(page) : QString();
}

qint64 Document::keptRenderBytes() const
{
    READ;
    return d->b->keptRenderBytes() + d->buffers->idleBytes();
}

QImage Document::render(int page, double scale, double rotation, const QRectF& region, int flags) const
{
    RenderRequest r;
    r.flags = flags;
    return render(page, scale, rotation, region, r);
}

QImage Document::render(int page, double scale, double rotation, const QRectF& region, int flags,
                        const QSet<qint64>& hidden) const
{
    RenderRequest r;
    r.flags = flags;
    r.hiddenAnnotations = hidden;
    return render(page, scale, rotation, region, r);
}

bool Document::paint(QPainter* painter, int page, const RenderRequest& request, QString* error) const
{
    PaintJob job;
    job.flags = request.flags;
    job.hidden = &request.hiddenAnnotations;
    job.abort = &request.abort;
    QString err;
    bool ok;
    {
        READ;
        ok = d->paint(painter, page, job, &err);
    }
    if (error)
        *error = err;
    return ok;
}

bool Document::paint(QPainter* painter, int page, int flags, const QSet<qint64>& hidden) const
{
    RenderRequest r;
    r.flags = flags;
    r.hiddenAnnotations = hidden;
    return paint(painter, page, r);
}

bool Document::paint(QPainter* painter, int page, int flags) const
{
    RenderRequest r;
    r.flags = flags;
    return paint(painter, page, r);
}

std::shared_ptr<const CompactText> DocumentPrivate::text(int page) const
{
    if (auto t = texts.find(page))
        return t;
    if (page < 1 || page > b->pageCount())
        return CompactText::from({});
    auto t = CompactText::from(layoutText(b->text(page)));
    texts.insert(page, t);
    return t;
}

// The page's text as text() gives it, without keeping it when it is not kept already.
std::shared_ptr<const CompactText> DocumentPrivate::unkeptText(int page) const
{
    if (auto t = texts.find(page))
        return t;
    if (page < 1 || page > b->pageCount())
        return CompactText::from({});
    return CompactText::from(layoutText(b->text(page)));
}

namespace {
// Readers of one readPageTexts call: each holds its own poppler and malloc state, so a few.
const int kMaxTextReaders = 4;
} // namespace

void Document::readPageTexts(int first, int last,
                             const std::function<void(int page, const QList<TextChar>& text)>& take) const
{
    first = qMax(1, first);
    last = qMin(last, pageCount());
    auto read = [this](int page) {
        READ;
        return d->unkeptText(page)->expand();
    };
    const int readers = qMin(qMin(fvbase::usableCores(), kMaxTextReaders), last - first + 1);
    if (readers < 2) {
        for (int page = first; page <= last; ++page)
            take(page, read(page));
        return;
    }
    // Readers run at most `ahead` pages past the last one taken, so that memory does not
    // grow with the document.
    const int ahead = 2 * readers;
    QMutex mutex;
    QWaitCondition changed;
    int next = first, taken = first - 1;
    QHash<int, QList<TextChar>> ready;
    auto reader = [&] {
        for (;;) {
            int page;
            {
                QMutexLocker l(&mutex);
                while (next <= last && next > taken + ahead)
                    changed.wait(&mutex);
                if (next > last)
                    return;
                page = next++;
            }
            QList<TextChar> text = read(page);
            QMutexLocker l(&mutex);
            ready.insert(page, std::move(text));
            changed.wakeAll();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i)
        threads.emplace_back(reader);
    for (int page = first; page <= last; ++page) {
        QList<TextChar> text;
        {
            QMutexLocker l(&mutex);
            while (!ready.contains(page))
                changed.wait(&mutex);
            text = ready.take(page);
            taken = page;
            changed.wakeAll();
        }
        take(page, text);
    }
    for (std::thread& t : threads)
        t.join();
}

QList<TextChar> Document::pageText(int page) const
{
    READ;
    return d->text(page)->expand();
}

QString Document::pageString(int page) const
{
    READ;
    const auto t = d->text(page);
    QString s;
    for (int i = 0; i < t->size(); ++i) {
        if (i > 0 && t->line(i) != t->line(i - 1)) {
            while (s.endsWith(QLatin1Char(' ')))
                s.chop(1); // a space the source leaves at a line's end
            s += QLatin1Char('\n');
        }
        s += QStringView(t->text).mid(t->start[i], t->start[i + 1] - t->start[i]);
    }
    return s;
}

QList<QList<QRectF>> Document::search(int page, const QString& needle, Qt::CaseSensitivity cs) const
{
    QList<QList<QRectF>> hits;
    // Unicode white space (U+3000 too), as QChar::isSpace skips it in the page text below.
    static const QRegularExpression space(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    const QString n = QString(needle).remove(space);
    if (n.isEmpty())
        return hits;
    READ;
    // Matched over the characters without white space, so that hits may cross lines.
    const auto t = d->text(page);
    for (int from = 0;;) {
        int at = t->hay.indexOf(n, from, cs);
        if (at < 0)
            break;
        QList<QRectF> rects;
        int lastLine = -1;
        for (int k = at; k < at + n.size(); ++k) {
            const int c = t->hayChar[k];
            if (t->line(c) == lastLine && !rects.isEmpty())
                rects.last() = rects.last().united(t->rects[c]);
            else
                rects << t->rects[c];
            lastLine = t->line(c);
        }
        hits << rects;
        from = at + n.size();
    }
    return hits;
}

QList<OutlineItem> Document::outline() const { LOCK; return d->b->outline(); }
QList<DocAction> Document::documentActions() const { LOCK; OFD_OR({}); return o->documentActions(); }
QList<FontResource> Document::fontResources() const { LOCK; return d->b->fontResources(); }
QList<MediaResource> Document::mediaResources() const { LOCK; OFD_OR({}); return o->mediaResources(); }
void Document::setOutline(const QList<OutlineItem>& items) { LOCK; OFD_OR(); o->setOutline(items); }
QList<Bookmark> Document::bookmarks() const { LOCK; OFD_OR({}); return o->bookmarks(); }
void Document::setBookmarks(const QList<Bookmark>& items) { LOCK; OFD_OR(); o->setBookmarks(items); }
QList<Annotation> Document::annotations(int page) const { READ; return d->b->annotations(page); }
QList<Annotation> Document::annotations(int page, const std::function<bool()>& cancelled) const
{
    READ;
    return d->b->readAnnotations(page, cancelled);
}
qint64 Document::addAnnotation(const Annotation& a) { LOCK; PDF_OR(p->addAnnotation(a)); OFD_OR(0); return o->annots().addAnnotation(a); }
bool Document::removeAnnotation(int page, qint64 id) { LOCK; PDF_OR(p->removeAnnotation(page, id)); OFD_OR(false); return o->annots().removeAnnotation(page, id); }
bool Document::replaceAnnotation(const Annotation& a)
{
    LOCK;
    PDF_OR(p->replaceAnnotation(a));
    OFD_OR(false);
    // The OFD file lists annotations by ID: the new one takes the old one's ID.
    Annotation old;
    bool found = false;
    for (const Annotation& x : o->annots().annotations(a.page))
        if (x.id == a.id) {
            old = x;
            found = true;
            break;
        }
    if (!found || !o->annots().removeAnnotation(a.page, a.id))
        return false;
    if (o->annots().addAnnotation(a) == a.id)
        return true;
    o->annots().addAnnotation(old);
    return false;
}
QList<Signature> Document::signatures() const { LOCK; PDF_OR(p->signatures()); OFD_OR({}); return o->signing().signatures(); }
QByteArray Document::signedValue(int i) const { LOCK; PDF_OR(p->signedValue(i)); OFD_OR({}); return o->signing().signedValue(i); }
QByteArray Document::sealData(int i) const { LOCK; OFD_OR({}); return o->signing().sealData(i); }
QByteArray Document::signatureFile(int i) const { LOCK; OFD_OR({}); return o->signing().signatureFile(i); }
QImage Document::sealImage(int i) const { LOCK; PDF_OR(p->sealImage(i)); OFD_OR({}); return o->signing().sealImage(i); }
bool Document::removeSignature(int i) { LOCK; PDF_OR(p->removeSignature(i)); OFD_OR(false); return o->signing().removeSignature(i); }
int Document::docBodyCount() const { LOCK; OFD_OR(1); return o->docBodyCount(); }
int Document::docIndex() const { LOCK; OFD_OR(0); return o->docIndex(); }
int Document::docVersion() const { LOCK; OFD_OR(-1); return o->docVersion(); }
QString Document::docRootPath() const { LOCK; OFD_OR({}); return o->docRootPath(); }
QList<DocVersion> Document::versions(int docIndex) const { LOCK; OFD_OR({}); return o->versions(docIndex); }
QList<PageTemplate> Document::templates() const { LOCK; OFD_OR({}); return o->templates(); }
void Document::setTemplateVisible(qint64 id, bool visible)
{
    LOCK;
    d->dropText();
    OFD_OR();
    o->setTemplateVisible(id, visible);
}
bool Document::templateVisible(qint64 id) const { LOCK; OFD_OR(true); return o->templateVisible(id); }
void Document::setBodyVisible(int page, bool visible) { LOCK; OFD_OR(); o->setBodyVisible(page, visible); }
bool Document::bodyVisible(int page) const { LOCK; OFD_OR(true); return o->bodyVisible(page); }
int Document::addSignature(void* table, const QByteArray& seal, const QList<SignatureStamp>& stamps, QString* error)
{
    LOCK;
    PDF_OR(p->addSignature(table, seal, stamps, error));
    OFD_OR(refuse(error, QCoreApplication::translate("fixdoc", "只有 OFD 和 PDF 文档可以签章"), -1)); return o->signing().addSignature(table, seal, stamps, error);
}
QList<Attachment> Document::attachments() const { LOCK; OFD_OR({}); return o->attachments(); }
QByteArray Document::attachmentData(int i) const { LOCK; OFD_OR({}); return o->attachmentData(i); }
bool Document::addAttachment(const QString& n, const QByteArray& data, const QString& f) { LOCK; OFD_OR(false); return o->addAttachment(n, data, f); }
bool Document::removeAttachment(int i) { LOCK; OFD_OR(false); return o->removeAttachment(i); }
QList<CustomTag> Document::customTags() const { LOCK; OFD_OR({}); return o->customTags(); }
QByteArray Document::customTagData(int i) const { LOCK; OFD_OR({}); return o->customTagData(i); }
bool Document::setCustomTagData(int i, const QByteArray& xml) { LOCK; OFD_OR(false); return o->setCustomTagData(i, xml); }
Permissions Document::permissions() const
{
    if (d->metaStale) {
        LOCK;
    }
    QMutexLocker kept(&d->metaMutex);
    return d->rights;
}
void Document::setPermissions(const Permissions& p) { LOCK; OFD_OR(); o->setPermissions(p); }
DocInfo Document::docInfo() const
{
    if (d->metaStale) {
        LOCK;
    }
    QMutexLocker kept(&d->metaMutex);
    return d->info;
}
void Document::setDocInfo(const DocInfo& i) { LOCK; OFD_OR(); o->setDocInfo(i); }
ViewPreferences Document::viewPreferences() const { LOCK; OFD_OR({}); return o->viewPreferences(); }
bool Document::deletePage(int p) { LOCK; d->dropText(); OFD_OR(false); return o->deletePage(p); }
bool Document::movePage(int f, int t) { LOCK; d->dropText(); PDF_OR(p->movePage(f, t)); OFD_OR(false); return o->movePage(f, t); }
bool Document::insertBlankPage(int at, const QSizeF& s) { LOCK; d->dropText(); OFD_OR(false); return o->insertBlankPage(at, s); }
bool Document::insertPages(int at, const Document& src, const QList<int>& pages, ConvertReport* report)
{
    if (&src == this)
        return false;
    LOCK;
    d->dropText();
    OFD_OR(false); return o->insertPages(at, src, pages, report);
}
bool Document::copyPage(int f, int t) { LOCK; d->dropText(); OFD_OR(false); return o->copyPage(f, t); }
bool Document::rotatePage(int p, int deg) { LOCK; d->dropText(); OFD_OR(false); return o->rotatePage(p, deg); }
bool Document::clipPage(int p, const QRectF& m, const QSizeF& s) { LOCK; d->dropText(); OFD_OR(false); return o->clipPage(p, m, s); }
bool Document::clipPages(const QList<PageClip>& c) { LOCK; d->dropText(); OFD_OR(false); return o->clipPages(c); }
QByteArray Document::partData(const QString& path) const { LOCK; OFD_OR({}); return o->partData(path); }
QStringList Document::partNames() const { LOCK; OFD_OR({}); return o->partNames(); }
bool Document::partChanged(const QString& path) const { LOCK; OFD_OR(false); return o->partChanged(path); }
QByteArray Document::savedPartData(const QString& path, bool* present) const
{
    *present = false;
    LOCK;
    OFD_OR({});
    return o->savedPartData(path, present);
}
void Document::markSaved() { LOCK; OFD_OR(); o->markSaved(); }
bool Document::setPartData(const QString& path, const QByteArray& data) { LOCK; d->dropText(); OFD_OR(false); return o->setPartData(path, data); }
qint64 Document::addImageResource(const QByteArray& data, QString* error) { LOCK; OFD_OR(refuse(error, QCoreApplication::translate("fixdoc", "只有 OFD 文档可以添加图片资源"), 0)); return o->addImageResource(data, error); }
qint64 Document::addGraphicUnit(const QPainterPath& path, const QColor& fill, QRectF* box, QString* error)
{
    LOCK;
    OFD_OR(refuse(error, QCoreApplication::translate("fixdoc", "只有 OFD 文档可以添加图形资源"), 0)); return o->addGraphicUnit(path, fill, box, error);
}
qint64 Document::newObjectId() { LOCK; OFD_OR(0); return o->newObjectId(); }
int Document::addCustomTag(const QByteArray& xml, const QString& ns, QString* error) { LOCK; OFD_OR(refuse(error, QCoreApplication::translate("fixdoc", "只有 OFD 文档可以添加自定义标引"), -1)); return o->addCustomTag(xml, ns, error); }
bool Document::isModified() const
{
    if (d->metaStale) {
        LOCK;
    }
    QMutexLocker kept(&d->metaMutex);
    return d->modified;
}
QByteArray Document::content(QString* error) const { LOCK; return d->b->content(error); }

bool Document::save(QString* error)
{
    if (d->path.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "文档没有文件路径，请使用另存为");
        return false;
    }
    return saveAs(d->path, error);
}

SignatureCheck Document::checkPdfSignature(int index, void* table) const
{
    LOCK;
    PdfEditing* p = d->b->pdfEditing();
    return p ? p->checkSignature(index, table) : SignatureCheck();
}

bool Document::saveAs(const QString& path, QString* error)
{
    LOCK;
    PdfEditing* pdf = d->b->pdfEditing();
    // An unchanged PDF written onto itself is left as it is, file time included.
    if (pdf && !d->b->isModified() && QFileInfo(path).absoluteFilePath() == d->path && QFileInfo::exists(path))
        return true;
    // Written straight into the temporary file that replaces the target once complete: the
    // package may be reading its parts from the very file being replaced, and is never held whole.
    QString err, why;
    bool asked = false, made = false;
    const bool saved = fvbase::writeFileAtomically(
        path,
        [&](QIODevice* out) {
            asked = true;
            made = d->b->writeContent(out, &err);
            return made;
        },
        &why);
    if (!saved) {
        // The document's own failure is told as such, the file system's as a failed save.
        const bool ours = asked && !made && why == QCoreApplication::translate("fvbase", "无法生成文件内容");
        if (error && ours)
            *error = err.isEmpty() ? QCoreApplication::translate("fixdoc", "无法生成文档内容") : err;
        else if (error)
            *error = QCoreApplication::translate("fixdoc", "保存失败：%1（%2）").arg(path, why);
        return false;
    }
    if (pdf)
        pdf->contentSaved(path);
    return true;
}

} // namespace fixdoc

// ---- typed page objects and annotation appearances (OFD) --------------------

namespace fixdoc {

static bool notOfd(QString* error)
{
    if (error)
        *error = QCoreApplication::translate("fixdoc", "只有 OFD 文档可以编辑页面对象");
    return false;
}

QList<PageObject> Document::pageObjects(int page) const
{
    LOCK;
    OfdBackend* o = d->b->ofd();
    return o ? o->objects().pageObjects(page) : QList<PageObject>();
}

bool Document::updatePageObject(int page, const PageObject& object, int fields, QString* error)
{
    LOCK;
    d->dropText();
    OfdBackend* o = d->b->ofd();
    return o ? o->objects().updatePageObject(page, object, fields, error) : notOfd(error);
}

qint64 Document::addPageObject(int page, const PageObject& object, QString* error)
{
    LOCK;
    d->dropText();
    OfdBackend* o = d->b->ofd();
    return o ? o->objects().addPageObject(page, object, error) : notOfd(error);
}

qint64 Document::insertPageObject(int page, const PageObject& object, qint64 afterId, QString* error)
{
    LOCK;
    d->dropText();
    OfdBackend* o = d->b->ofd();
    return o ? o->objects().insertPageObject(page, object, afterId, error) : notOfd(error);
}

qint64 Document::textFont(int page, const QString& family, bool bold, bool italic, const QString& text,
                          QString* error)
{
    LOCK;
    OfdBackend* o = d->b->ofd();
    return o ? o->objects().textFont(page, family, bold, italic, text, error) : notOfd(error);
}

TextMetrics Document::textMetrics(int page, qint64 fontId, const QString& text, bool laidOut) const
{
    LOCK;
    OfdBackend* o = d->b->ofd();
    return o ? o->objects().textMetrics(page, fontId, text, laidOut) : TextMetrics();
}

bool Document::removePageObject(int page, qint64 id, QString* error)
{
    LOCK;
    d->dropText();
    OfdBackend* o = d->b->ofd();
    return o ? o->objects().removePageObject(page, id, error) : notOfd(error);
}

bool Document::setPageObjectOrder(int page, qint64 id, bool toFront, QString* error)
{
    LOCK;
    d->dropText();
    OfdBackend* o = d->b->ofd();
    return o ? o->objects().setPageObjectOrder(page, id, toFront, error) : notOfd(error);
}

bool Document::setPageObjectClip(int page, qint64 id, const QRectF& clip, QString* error)
{
    LOCK;
    d->dropText();
    OfdBackend* o = d->b->ofd();
    return o ? o->objects().setPageObjectClip(page, id, clip, error) : notOfd(error);
}

bool Document::replaceObjectImage(int page, qint64 id, const QByteArray& picture, QString* error)
{
    LOCK;
    OfdBackend* o = d->b->ofd();
    if (!o)
        return notOfd(error);
    PageObject x;
    x.id = id;
    for (const PageObject& p : o->objects().pageObjects(page))
        if (p.id == id)
            x = p;
    if (x.kind != PageObjectKind::Image || !x.id) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页面上没有这个图片对象");
        return false;
    }
    x.resourceId = o->addImageResource(picture, error);
    return x.resourceId && o->objects().updatePageObject(page, x, ObjectResource, error);
}

QString Document::docBodyTitle(int docIndex) const
{
    LOCK;
    OfdBackend* o = d->b->ofd();
    return o ? o->docBodyTitle(docIndex) : QString();
}

bool Document::setAnnotationAppearance(int page, qint64 id, const AnnotAppearance& ap, int fields, QString* error)
{
    LOCK;
    OfdBackend* o = d->b->ofd();
    return o ? o->annots().setAnnotationAppearance(page, id, ap, fields, error) : notOfd(error);
}

bool Document::setAnnotationBoundary(int page, qint64 id, const QRectF& boundary, QString* error)
{
    LOCK;
    OfdBackend* o = d->b->ofd();
    return o ? o->annots().setAnnotationBoundary(page, id, boundary, error) : notOfd(error);
}

QRectF Document::appearanceInk(const AnnotAppearance& ap)
{
    // What a path object without draw parameters is stroked with.
    const DrawParamState drawn;
    QPainterPathStroker stroker;
    stroker.setWidth(ap.lineWidth);
    stroker.setJoinStyle(drawn.join);
    stroker.setMiterLimit(drawn.miter);
    stroker.setCapStyle(drawn.cap);
    const bool stroked = ap.strokeColor.isValid() && ap.lineWidth > 0;
    QRectF ink;
    for (const QPainterPath& p : ap.paths) {
        if (p.isEmpty())
            continue;
        QRectF r = p.boundingRect();
        if (stroked)
            r = r.united(stroker.createStroke(p).boundingRect());
        ink = ink.isNull() ? r : ink.united(r);
    }
    return ink;
}

QByteArray Document::resourceData(qint64 id, QString* error) const
{
    LOCK;
    OfdBackend* o = d->b->ofd();
    return o ? o->resourceData(id, error) : QByteArray();
}

QByteArray Document::coverData() const
{
    LOCK;
    OfdBackend* o = d->b->ofd();
    return o ? o->coverData() : QByteArray();
}

} // namespace fixdoc
