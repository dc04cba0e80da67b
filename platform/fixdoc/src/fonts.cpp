#include "fonts.h"

#include <QFont>
#include <QMap>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <QThread>
#include <QThreadStorage>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QWaitCondition>
#include <QtEndian>
#include <QCoreApplication>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <QFile>
#ifdef Q_OS_LINUX
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace fixdoc {

QString FontCache::fallbackFamily(const QString& name, const QString& family)
{
    const QString s = (name + QLatin1Char(' ') + family).toLower();
    static const char* sans[] = {"黑", "hei", "雅黑", "yahei", "arial", "sans", "helvetica", "calibri",
                                 "verdana", "tahoma", "gothic", "dengxian", "等线", "幼圆"};
    for (const char* k : sans)
        if (s.contains(QString::fromUtf8(k)))
            return QStringLiteral("Noto Sans CJK SC");
    return QStringLiteral("Noto Serif CJK SC");
}

namespace {
// Each thread's copies of the fonts it met (what it looked up, without locks), with a small bound.
struct RawCache {
    QHash<QString, std::shared_ptr<FontFace>> fonts;
    QStringList order;
};
QThreadStorage<RawCache*> g_raw;
QAtomicInt g_serial;

#ifdef Q_OS_LINUX
quint32 be32(const uchar* p) { return qFromBigEndian<quint32>(p); }

// Face `index` of the font file at `path` as a font program of its own, for FreeType, which
// loads face 0 of what it is given: the face's table directory is written on a page of its
// own, and the file is mapped read-only right after it, so the bytes stay the system's file
// cache. Mapped for the process's lifetime; empty when the file is not an sfnt font.
QByteArray mappedFace(const QByteArray& path, int index)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const qint64 size = file.size();
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (size < 12 || size > (qint64(1) << 30))
        return QByteArray();
    void* reserved = mmap(nullptr, page + size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
        return QByteArray();
    uchar* base = static_cast<uchar*>(reserved);
    const uchar* d = base + page;
    auto fail = [&]() {
        munmap(reserved, page + size_t(size));
        return QByteArray();
    };
    if (mmap(base + page, size_t(size), PROT_READ, MAP_PRIVATE | MAP_FIXED, file.handle(), 0) == MAP_FAILED)
        return fail();
    quint64 face = 0;
    if (be32(d) == 0x74746366) {   // 'ttcf': a collection
        if (index < 0 || size < 12 + 4 * (qint64(index) + 1) || quint32(index) >= be32(d + 8))
            return fail();
        face = be32(d + 12 + 4 * index);
    } else if (index != 0) {
        return fail();
    }
    if (face + 12 > quint64(size))
        return fail();
    const quint64 tables = qFromBigEndian<quint16>(d + face + 4);
    const quint64 directory = 12 + 16 * tables;
    if (tables == 0 || directory > page || face + directory > quint64(size))
        return fail();
    memcpy(base, d + face, directory);
    for (quint64 t = 0; t < tables; ++t) {
        uchar* record = base + 12 + 16 * t;
        const quint64 offset = be32(record + 8), length = be32(record + 12);
        if (offset + length > quint64(size))
            return fail();
        qToBigEndian<quint32>(quint32(offset + page), record + 8);
    }
    mprotect(base, page, PROT_READ);
    return QByteArray::fromRawData(reinterpret_cast<const char*>(base), int(page + size_t(size)));
}

// The program of the installed family `family` in its regular upright style, looked up once per
// process; empty when fontconfig offers no such face, or for other styles, which Qt may have to
// make up from the regular face (those go through Qt's font database).
QByteArray systemProgram(const QString& family, bool bold, bool italic)
{
    if (bold || italic || family.isEmpty())
        return QByteArray();
    static QMutex mutex;
    static QHash<QString, QByteArray> programs;
    QMutexLocker lock(&mutex);
    auto known = programs.constFind(family);
    if (known != programs.constEnd())
        return known.value();
    QByteArray program;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        // Only the family itself, never a stand-in fontconfig chose for it.
        bool named = false;
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            named = named || QString::fromUtf8(reinterpret_cast<const char*>(name)) == family;
        FcChar8* path = nullptr;
        int index = 0, weight = 0, slant = -1;
        FcBool scalable = FcFalse;
        if (named && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch
            && FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch
            && FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch && weight == FC_WEIGHT_REGULAR
            && FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch && slant == FC_SLANT_ROMAN
            && FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable)
            program = mappedFace(QByteArray(reinterpret_cast<const char*>(path)), index);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    programs.insert(family, program);
    return program;
}
#else
QByteArray systemProgram(const QString&, bool, bool) { return QByteArray(); }
#endif

QRawFont loadRaw(const FontKey& key)
{
    QRawFont f;
    const QByteArray system = key.data.isEmpty() ? systemProgram(key.family, key.bold, key.italic) : QByteArray();
    if (!system.isEmpty()) {
        f.loadFromData(system, kGlyphRefSize, QFont::PreferNoHinting);
        if (f.isValid())
            return f;
    }
    if (!key.data.isEmpty()) {
        f.loadFromData(key.data, kGlyphRefSize, QFont::PreferNoHinting);
        if (!f.isValid() && key.data.size() > 4 && uchar(key.data[0]) == 1 && uchar(key.data[1]) == 0)
            f.loadFromData(wrapCff(key.data), kGlyphRefSize, QFont::PreferNoHinting);
    } else {
        QFont qf(key.family);
        qf.setPixelSize(int(kGlyphRefSize));
        qf.setBold(key.bold);
        qf.setItalic(key.italic);
        qf.setHintingPreference(QFont::PreferNoHinting);
        qf.setStyleStrategy(QFont::NoFontMerging);
        f = QRawFont::fromFont(qf);
        f.setPixelSize(kGlyphRefSize);
    }
    return f;
}
}

// A font loaded once for every render thread. FreeType's faces belong to the thread that made
// them and die with it, and render threads come and go, so fonts are loaded and released on one
// thread kept for the process; render threads use them one at a time.
struct LoadedFont {
    QMutex mutex;   // held for every call on raw
    QRawFont raw;
};

class FontAccess {
public:
    explicit FontAccess(LoadedFont& f) : m_lock(&f.mutex), m_raw(f.raw) {}
    const QRawFont* operator->() const { return &m_raw; }

private:
    QMutexLocker m_lock;
    const QRawFont& m_raw;
};

namespace {
// The thread fonts are loaded and released on. Never ends, and is never freed: fonts released at
// exit, after the application, are left to the system.
class FontLoader {
public:
    static FontLoader& instance()
    {
        static FontLoader* loader = [] {
            auto* l = new FontLoader;
            std::thread([l] { l->loop(); }).detach();
            return l;
        }();
        return *loader;
    }
    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }
    // Runs `job` on the loader thread and waits for it.
    void run(const std::function<void()>& job)
    {
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        post([&job, &done] {
            job();
            done.set_value();
        });
        finished.wait();
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }
    std::mutex m_mutex;   // guards m_jobs
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
};

// Keeps a font released after the application for the system to reclaim at exit: its FreeType
// face cannot be freed any more, and held here it is not mistaken for a leak.
void leaveToTheSystem(LoadedFont* f)
{
    static std::mutex mutex;
    static auto* kept = new std::vector<LoadedFont*>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(f);
}

std::shared_ptr<LoadedFont> loadShared(const FontKey& key)
{
    std::shared_ptr<LoadedFont> font(new LoadedFont, [](LoadedFont* f) {
        if (QCoreApplication::instance())
            FontLoader::instance().post([f] { delete f; });
        else
            leaveToTheSystem(f);
    });
    FontLoader::instance().run([&font, &key] { font->raw = loadRaw(key); });
    return font;
}
} // namespace

FontCache::FontCache() : m_serial(g_serial.fetchAndAddRelaxed(1)) {}

// What the threads looked up in one font source, once for every render thread of the process.
struct SharedGlyphs {
    QReadWriteLock lock;   // guards everything below
    QHash<quint32, QPainterPath> paths;
    QHash<uint, quint32> cmap;
    QHash<quint32, double> advances;   // in ems
    // Advances straight from the font's horizontal metrics, as FreeType scales them unhinted,
    // in place of loading every glyph; trusted once they matched FreeType's on a few glyphs.
    struct {
        int state = 0;       // 0: not read yet, 1: being checked, 2: trusted, -1: not used
        QByteArray hmtx;
        int longMetrics = 0; // entries of hmtx with their own advance
        qint64 xScale = 0;   // FreeType's 16.16 scale at kGlyphRefSize pixels per em
        int checked = 0;     // glyphs with a fractional advance that matched
    } table;
    bool metricsKnown = false;
    bool valid = false;
    double ascent = 0, descent = 0;    // in ems
    QMutex loading;                    // guards font
    std::shared_ptr<LoadedFont> font;  // once some thread needed it
};

namespace {
// Font source -> what was looked up in it, for as long as some thread's copy of the font holds it.
std::shared_ptr<SharedGlyphs> sharedGlyphs(quint64 source)
{
    static QMutex mutex;
    static QHash<quint64, std::weak_ptr<SharedGlyphs>> bySource;
    QMutexLocker lock(&mutex);
    std::weak_ptr<SharedGlyphs>& slot = bySource[source];
    std::shared_ptr<SharedGlyphs> o = slot.lock();
    if (!o) {
        o = std::make_shared<SharedGlyphs>();
        slot = o;
        if (bySource.size() > 1024)   // let go of the fonts no thread holds any more
            for (auto it = bySource.begin(); it != bySource.end();)
                it = it.value().expired() ? bySource.erase(it) : std::next(it);
    }
    return o;
}
} // namespace

QPainterPath glyphOutline(const QTransform& t, const QPainterPath& outline)
{
    if (t.type() != QTransform::TxNone)
        return t.map(outline);   // a shared path is copied before it is moved
    QPainterPath own;
    own.addPath(outline);
    return own;
}

namespace {
struct MaskKey {
    quint64 source;
    quint32 glyph;
    QRgb colour;
    qint32 m[4];   // the linear transformation in 1/4096ths
    quint8 steps;
    quint8 sub;
    bool operator==(const MaskKey& o) const
    {
        return source == o.source && glyph == o.glyph && colour == o.colour && steps == o.steps && sub == o.sub
               && std::equal(m, m + 4, o.m);
    }
};
uint qHash(const MaskKey& k, uint seed = 0)
{
    uint h = ::qHash(k.source, seed) ^ (k.glyph * 2654435761u) ^ ::qHash(k.colour) ^ (uint(k.steps) << 8 | k.sub);
    for (qint32 v : k.m)
        h = h * 31 + uint(v);
    return h;
}

// One filling of the shared store. Its hash's nodes never move, so a thread may keep
// pointers to masks in it for as long as it holds the filling.
struct MaskFill {
    QMutex mutex; // guards masks, rasterising and bytes
    QHash<MaskKey, GlyphMask> masks;
    // Masks a thread is rasterising: threads that start pages together meet the same glyphs at
    // the same time, and wait for one thread's mask rather than each rasterising it.
    QSet<MaskKey> rasterising;
    QWaitCondition rasterised;
    qint64 bytes = 0;
    // Pixels of the masks, in blocks mapped whole: one small heap block per mask cost more in
    // page faults and heap growth on every render thread than rasterising it.
    std::vector<uchar*> blocks;
    size_t used = 0;   // bytes of the last block handed out

    MaskFill() = default;
    MaskFill(const MaskFill&) = delete;
    MaskFill& operator=(const MaskFill&) = delete;
    ~MaskFill();
    // A copy of `mask` (premultiplied ARGB32) on the filling's own memory, valid as long as it.
    QImage keep(const QImage& mask);
};

const size_t kMaskBlock = 256 * 1024;

uchar* mapBlock()
{
#ifdef Q_OS_LINUX
    void* p = mmap(nullptr, kMaskBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
#ifndef MADV_POPULATE_WRITE
    const int MADV_POPULATE_WRITE = 23;   // Linux 5.14; ignored where the kernel is older
#endif
    madvise(p, kMaskBlock, MADV_POPULATE_WRITE);
    return static_cast<uchar*>(p);
#else
    return static_cast<uchar*>(std::malloc(kMaskBlock));
#endif
}

MaskFill::~MaskFill()
{
    for (uchar* b : blocks) {
#ifdef Q_OS_LINUX
        munmap(b, kMaskBlock);
#else
        std::free(b);
#endif
    }
}

QImage MaskFill::keep(const QImage& mask)
{
    if (mask.isNull())
        return QImage();
    const size_t line = size_t(mask.width()) * 4;
    const size_t need = (line * size_t(mask.height()) + 15) & ~size_t(15);
    if (need > kMaskBlock / 4)
        return mask.copy();   // a large glyph: its own memory
    if (blocks.empty() || used + need > kMaskBlock) {
        uchar* b = mapBlock();
        if (!b)
            return mask.copy();
        blocks.push_back(b);
        used = 0;
    }
    uchar* to = blocks.back() + used;
    used += need;
    for (int y = 0; y < mask.height(); ++y)
        memcpy(to + size_t(y) * line, mask.constScanLine(y), line);
    return QImage(to, mask.width(), mask.height(), int(line), QImage::Format_ARGB32_Premultiplied);
}
// Every thread renders from one store: a glyph is rasterised once, and the masks
// four threads draw take the processor's cache once, not four times.
struct MaskStore {
    QMutex mutex; // guards fill
    std::shared_ptr<MaskFill> fill = std::make_shared<MaskFill>();
    QAtomicInteger<quint64> fills{0}; // how often fill was replaced
};
MaskStore& maskStore()
{
    static MaskStore store;
    return store;
}
// A thread's way into the store: the filling it draws from and what it found there
// (looked up without the filling's lock).
struct MaskView {
    std::shared_ptr<MaskFill> fill;
    quint64 fills = ~quint64(0);
    QHash<MaskKey, const GlyphMask*> seen;
};
QThreadStorage<MaskView*> g_maskViews;
const qint64 kMaskBudget = 64LL * 1024 * 1024; // all render threads together
// What a kept mask costs besides its pixels (bytes): the image's record and the hash entry;
// the pixels of the small glyphs of thumbnails are often less.
const qint64 kMaskOverhead = 320;

// Masks are painted on one image per thread and copied out: a painter on a fresh image sets up
// a paint engine and its buffers every time, which cost more than the glyph's pixels.
struct MaskScratch {
    QImage image;
};
QThreadStorage<MaskScratch*> g_maskScratch;
const int kScratchSide = 256;   // pixels; larger masks are painted on an image of their own

GlyphMask rasterise(FontFace& face, quint32 glyph, const QTransform& linear, QRgb colour, int steps, int subX, int subY)
{
    const QTransform m = QTransform(linear.m11(), linear.m12(), linear.m21(), linear.m22(), subX / double(steps),
                                   subY / double(steps));
    const QPainterPath path = glyphOutline(m, face.glyphPath(glyph));
    GlyphMask mask;
    const QRect r = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (path.isEmpty() || r.isEmpty())
        return mask;
    const bool scratch = r.width() <= kScratchSide && r.height() <= kScratchSide;
    QImage own;
    QImage* canvas = &own;
    if (scratch) {
        if (!g_maskScratch.hasLocalData())
            g_maskScratch.setLocalData(new MaskScratch);
        canvas = &g_maskScratch.localData()->image;
        if (canvas->isNull())
            *canvas = QImage(kScratchSide, kScratchSide, QImage::Format_ARGB32_Premultiplied);
    } else {
        own = QImage(r.size(), QImage::Format_ARGB32_Premultiplied);
    }
    {
        QPainter p(canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(QPoint(0, 0), r.size()), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-r.topLeft());
        p.fillPath(path, QColor::fromRgba(qUnpremultiply(colour)));
    }
    // An image painted on keeps its paint engine (some kB, far more than a glyph's pixels) for
    // as long as it lives: the store keeps a copy without one (MaskFill::keep). This is a view
    // of the painted pixels, valid until this thread rasterises again.
    mask.image = scratch ? QImage(canvas->constBits(), r.width(), r.height(), canvas->bytesPerLine(),
                                  QImage::Format_ARGB32_Premultiplied)
                         : own;
    mask.topLeft = r.topLeft();
    return mask;
}

// Font sources numbered for the mask keys, by document serial and font id. A document's
// are dropped when it closes; numbers are never given twice.
struct SourceNumbers {
    QMutex mutex;
    QHash<int, QHash<QString, quint64>> byDocument;
    quint64 last = 0;
};
SourceNumbers& sourceNumbers()
{
    static SourceNumbers* numbers = new SourceNumbers; // outlives documents closed at exit
    return *numbers;
}

quint64 sourceNumber(int serial, const QString& id)
{
    SourceNumbers& s = sourceNumbers();
    QMutexLocker lock(&s.mutex);
    quint64& n = s.byDocument[serial][id];
    if (!n)
        n = ++s.last;
    return n;
}

// Fonts the same in every document are numbered once per process. The table is emptied when it
// grows large: numbers are never given twice, and masks under a forgotten one age out of the store.
quint64 sharedSourceNumber(const QString& shared)
{
    SourceNumbers& s = sourceNumbers();
    QMutexLocker lock(&s.mutex);
    static QHash<QString, quint64> numbers;
    if (numbers.size() > 4096)
        numbers.clear();
    quint64& n = numbers[shared];
    if (!n)
        n = ++s.last;
    return n;
}

void forgetSources(int serial)
{
    SourceNumbers& s = sourceNumbers();
    QMutexLocker lock(&s.mutex);
    s.byDocument.remove(serial);
}
} // namespace

int glyphMaskSteps(double px)
{
    // Small glyphs need 1/16 pixel: a coarser step is a visible part of a stem. From
    // 24 pixels on a quarter pixel is within the outlines' antialiasing noise. Larger
    // glyphs are filled: 16 pictures of each would crowd the store.
    if (!(px > 0.5 && px < 100)) // NaN too, from nested scales
        return 0;
    return px < 24 ? 16 : 4;
}

const GlyphMask& glyphMask(FontFace& face, quint32 glyph, const QTransform& linear, QRgb colour, int steps, int subX,
                           int subY)
{
    if (!g_maskViews.hasLocalData())
        g_maskViews.setLocalData(new MaskView);
    MaskView* view = g_maskViews.localData();
    MaskStore& store = maskStore();
    if (view->fills != store.fills.loadAcquire()) {
        // The store was emptied: let go of the old filling (freed with its last user).
        view->seen.clear();
        QMutexLocker lock(&store.mutex);
        view->fill = store.fill;
        view->fills = store.fills.loadRelaxed();
    }
    const MaskKey key{face.source,
                      glyph,
                      colour,
                      {qRound(linear.m11() * 4096), qRound(linear.m12() * 4096), qRound(linear.m21() * 4096),
                       qRound(linear.m22() * 4096)},
                      quint8(steps),
                      quint8(subX * steps + subY)};
    auto seen = view->seen.constFind(key);
    if (seen != view->seen.constEnd())
        return *seen.value();
    MaskFill* fill = view->fill.get();
    const GlyphMask* found = nullptr;
    {
        QMutexLocker lock(&fill->mutex);
        for (;;) {
            auto it = fill->masks.constFind(key);
            if (it != fill->masks.constEnd()) {
                found = &it.value();
                break;
            }
            if (!fill->rasterising.contains(key)) {
                fill->rasterising.insert(key);   // this thread's to make
                break;
            }
            fill->rasterised.wait(&fill->mutex);
        }
    }
    bool full = false;
    if (!found) {
        // Rasterised outside the lock: other glyphs are looked up and made meanwhile.
        GlyphMask mask = rasterise(face, glyph, linear, colour, steps, subX, subY);
        QMutexLocker lock(&fill->mutex);
        mask.image = fill->keep(mask.image);
        fill->rasterising.remove(key);
        fill->bytes += mask.image.sizeInBytes() + kMaskOverhead;
        found = &fill->masks.insert(key, mask).value();
        full = fill->bytes > kMaskBudget;
        fill->rasterised.wakeAll();
    }
    if (full) {
        QMutexLocker lock(&store.mutex);
        if (store.fill.get() == fill) {
            store.fill = std::make_shared<MaskFill>();
            store.fills.fetchAndAddRelease(1);
        }
    }
    view->seen.insert(key, found);
    return *found;
}

void releaseStaleGlyphMasks()
{
    if (!g_maskViews.hasLocalData())
        return;
    MaskView* view = g_maskViews.localData();
    if (view->fill && view->fills != maskStore().fills.loadAcquire()) {
        view->seen.clear();
        view->fill.reset();
        view->fills = ~quint64(0);
    }
}

FontCache::~FontCache() { forgetSources(m_serial); }

void FontCache::renew()
{
    forgetSources(m_serial);
    m_serial = g_serial.fetchAndAddRelaxed(1);
}

std::shared_ptr<FontFace> FontCache::face(const FontKey& key)
{
    if (!g_raw.hasLocalData())
        g_raw.setLocalData(new RawCache);
    RawCache* cache = g_raw.localData();
    const QString k = key.shared.isEmpty() ? QString::number(m_serial) + QLatin1Char('|') + key.id : key.shared;
    auto it = cache->fonts.constFind(k);
    if (it != cache->fonts.constEnd())
        return it.value();
    while (cache->order.size() >= 48)
        cache->fonts.remove(cache->order.takeFirst());
    cache->order << k;
    auto f = std::make_shared<FontFace>(
        key.shared.isEmpty() ? sourceNumber(m_serial, key.id) : sharedSourceNumber(key.shared), key);
    f->shared = sharedGlyphs(f->source);
    cache->fonts.insert(k, f);
    return f;
}

FontAccess FontFace::font()
{
    if (!m_font) {
        QMutexLocker lock(&shared->loading);
        if (!shared->font)
            shared->font = loadShared(m_key);
        m_font = shared->font;
    }
    return FontAccess(*m_font);
}

void FontFace::learnMetrics()
{
    {
        QReadLocker lock(&shared->lock);
        if (shared->metricsKnown)
            return;
    }
    bool ok;
    double a, d;
    {
        FontAccess f = font();
        ok = f->isValid();
        a = ok ? f->ascent() / kGlyphRefSize : 0.88;
        d = ok ? f->descent() / kGlyphRefSize : 0.12;
    }
    QWriteLocker lock(&shared->lock);
    shared->valid = ok;
    shared->ascent = (a > 0.3 && a < 2.0) ? a : 0.88;
    shared->descent = (d >= 0 && d < 1.0) ? d : 0.12;
    shared->metricsKnown = true;
}

bool FontFace::valid()
{
    learnMetrics();
    QReadLocker lock(&shared->lock);
    return shared->valid;
}

double FontFace::ascent()
{
    learnMetrics();
    QReadLocker lock(&shared->lock);
    return shared->ascent;
}

double FontFace::descent()
{
    learnMetrics();
    QReadLocker lock(&shared->lock);
    return shared->descent;
}

const QPainterPath& FontFace::glyphPath(quint32 glyph)
{
    auto it = paths.constFind(glyph);
    if (it != paths.constEnd())
        return it.value();
    {
        QReadLocker lock(&shared->lock);
        auto known = shared->paths.constFind(glyph);
        if (known != shared->paths.constEnd())
            return paths.insert(glyph, known.value()).value();
    }
    QPainterPath outline;
    {
        FontAccess f = font();
        if (f->isValid())
            outline = f->pathForGlyph(glyph);
    }
    // Its bounds are worked out now, while no other thread sees it: they are cached on first use.
    outline.boundingRect();
    outline.controlPointRect();
    {
        QWriteLocker lock(&shared->lock);
        auto known = shared->paths.constFind(glyph);   // another thread may have been first
        if (known == shared->paths.constEnd())
            known = shared->paths.insert(glyph, outline);
        outline = known.value();
    }
    return paths.insert(glyph, outline).value();
}

quint32 FontFace::glyphFor(uint ucs4)
{
    auto it = cmap.constFind(ucs4);
    if (it != cmap.constEnd())
        return it.value();
    {
        QReadLocker lock(&shared->lock);
        auto known = shared->cmap.constFind(ucs4);
        if (known != shared->cmap.constEnd())
            return cmap.insert(ucs4, known.value()).value();
    }
    quint32 g = 0;
    {
        FontAccess f = font();
        if (f->isValid() && f->supportsCharacter(ucs4)) {
            QVector<quint32> gs = f->glyphIndexesForString(QString::fromUcs4(&ucs4, 1));
            if (!gs.isEmpty())
                g = gs.first();
        }
    }
    {
        QWriteLocker lock(&shared->lock);
        shared->cmap.insert(ucs4, g);
    }
    cmap.insert(ucs4, g);
    return g;
}

namespace {
quint16 be16(const QByteArray& b, int at)
{
    return at >= 0 && at + 2 <= b.size() ? qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(b.constData() + at))
                                         : 0;
}
} // namespace

void FontFace::readMetricsTable()
{
    auto& t = shared->table;
    t.state = -1;
    QByteArray head, hhea;
    {
        FontAccess f = font();
        if (!f->isValid() || !f->fontTable("fvar").isEmpty())
            return;   // variations move advances
        head = f->fontTable("head");
        hhea = f->fontTable("hhea");
        t.hmtx = f->fontTable("hmtx");
    }
    const int upem = be16(head, 18);
    t.longMetrics = be16(hhea, 34);
    if (upem < 16 || t.longMetrics < 1 || t.hmtx.size() < t.longMetrics * 4)
        return;
    // FT_DivFix(size in 26.6, units per em), rounded as FreeType rounds.
    const qint64 size = qint64(kGlyphRefSize * 64);
    t.xScale = (size * 65536 + upem / 2) / upem;
    t.state = 1;
}

double FontFace::tableAdvance(quint32 glyph) const
{
    const auto& t = shared->table;
    if (t.state < 1)
        return -1;
    const int entry = int(qMin<quint32>(glyph, quint32(t.longMetrics - 1)));
    const qint64 units = be16(t.hmtx, entry * 4);
    // FT_MulDiv(units, scale, 64) is FreeType's 16.16 linear advance; Qt keeps it in 26.6.
    const qint64 linear = (units * t.xScale + 32) / 64;
    return (linear >> 10) / 64.0 / kGlyphRefSize;
}

double FontFace::advance(quint32 glyph)
{
    auto it = advances.constFind(glyph);
    if (it != advances.constEnd())
        return it.value();
    {
        QReadLocker lock(&shared->lock);
        auto known = shared->advances.constFind(glyph);
        if (known != shared->advances.constEnd())
            return advances.insert(glyph, known.value()).value();
    }
    double fromTable = -1;
    {
        QWriteLocker lock(&shared->lock);
        if (shared->table.state == 0)
            readMetricsTable();
        fromTable = tableAdvance(glyph);
        if (shared->table.state == 2) {
            shared->advances.insert(glyph, fromTable);
            return advances.insert(glyph, fromTable).value();
        }
    }
    double a = 1.0;
    {
        FontAccess f = font();
        if (f->isValid()) {
            QVector<QPointF> v = f->advancesForGlyphIndexes(QVector<quint32>() << glyph);
            if (!v.isEmpty())
                a = v.first().x() / kGlyphRefSize;
        }
    }
    {
        QWriteLocker lock(&shared->lock);
        shared->advances.insert(glyph, a);
        auto& t = shared->table;
        if (t.state == 1 && fromTable >= 0) {
            // Whole-pixel advances would match a hinted font too: only fractional ones tell.
            if (fromTable != a)
                t.state = -1;
            else if (a * kGlyphRefSize != std::floor(a * kGlyphRefSize) && ++t.checked >= 3)
                t.state = 2;
        }
    }
    advances.insert(glyph, a);
    return a;
}

// ---- CFF wrapping -------------------------------------------------------

namespace {

struct CffReader {
    const QByteArray& d;
    bool ok = true;
    explicit CffReader(const QByteArray& data) : d(data) {}
    int u8(int o) { if (o < 0 || o >= d.size()) { ok = false; return 0; } return uchar(d[o]); }
    // Up to four bytes, big-endian; 4-byte values may exceed int, so callers check the range.
    qint64 offset(int o, int size)
    {
        qint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = v * 256 + u8(o + i);
        return v;
    }
    // Returns the position after an INDEX and the offsets of its entries (absolute).
    int index(int o, QVector<int>* starts)
    {
        if (o < 0 || o >= d.size()) {
            ok = false;
            return d.size();
        }
        int count = u8(o) * 256 + u8(o + 1);
        if (count == 0)
            return o + 2;
        int osz = u8(o + 2);
        if (osz < 1 || osz > 4) { ok = false; return d.size(); }
        int base = o + 3 + (count + 1) * osz - 1;
        for (int i = 0; i <= count && ok; ++i) {
            const qint64 at = base + offset(o + 3 + i * osz, osz);
            if (at > d.size()) {
                ok = false;
                return d.size();
            }
            starts->push_back(int(at));
        }
        return starts->isEmpty() ? d.size() : starts->last();
    }
};

// Reads CharStrings count from the top dict (operator 17).
int cffGlyphCount(const QByteArray& cff)
{
    CffReader r(cff);
    int hdr = r.u8(2);
    QVector<int> names, dicts;
    int p = r.index(hdr, &names);
    p = r.index(p, &dicts);
    if (!r.ok || dicts.size() < 2)
        return 0;
    // Walk the top dict operands.
    QVector<double> ops;
    int charStrings = -1;
    for (int i = dicts[0]; i < dicts[1] && r.ok;) {
        int b = r.u8(i);
        if (b <= 21) {
            int op = b;
            ++i;
            if (b == 12) { op = 1200 + r.u8(i); ++i; }
            if (op == 17 && !ops.isEmpty())
                charStrings = int(ops.last());
            ops.clear();
        } else if (b == 28) { ops << qint16(r.offset(i + 1, 2)); i += 3; }
        else if (b == 29) { ops << qint32(r.offset(i + 1, 4)); i += 5; }
        else if (b == 30) { ++i; while (i < dicts[1]) { int n = r.u8(i++); if ((n & 0x0f) == 0x0f || (n >> 4) == 0x0f) break; } ops << 0; }
        else if (b >= 32 && b <= 246) { ops << b - 139; ++i; }
        else if (b >= 247 && b <= 250) { ops << (b - 247) * 256 + r.u8(i + 1) + 108; i += 2; }
        else if (b >= 251 && b <= 254) { ops << -(b - 251) * 256 - r.u8(i + 1) - 108; i += 2; }
        else ++i;
    }
    if (charStrings <= 0)
        return 0;
    QVector<int> cs;
    r.index(charStrings, &cs);
    return r.ok ? qMax(0, cs.size() - 1) : 0;
}

void put16(QByteArray& b, int v) { b.append(char((v >> 8) & 0xff)); b.append(char(v & 0xff)); }
void put32(QByteArray& b, quint32 v) { put16(b, int(v >> 16)); put16(b, int(v & 0xffff)); }

quint32 checksum(const QByteArray& t)
{
    quint32 s = 0;
    QByteArray p = t;
    while (p.size() % 4)
        p.append('\0');
    for (int i = 0; i < p.size(); i += 4)
        s += qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(p.constData() + i));
    return s;
}

} // namespace

QByteArray wrapCff(const QByteArray& cff)
{
    int glyphs = cffGlyphCount(cff);
    if (glyphs <= 0 || glyphs > 65535)
        return QByteArray();
    QMap<QByteArray, QByteArray> tables;
    tables["CFF "] = cff;
    QByteArray head;
    put32(head, 0x00010000); put32(head, 0x00010000); put32(head, 0); put32(head, 0x5F0F3CF5);
    put16(head, 0); put16(head, 1000);
    put32(head, 0); put32(head, 0); put32(head, 0); put32(head, 0);
    put16(head, -200); put16(head, -300); put16(head, 1200); put16(head, 1000);
    put16(head, 0); put16(head, 8); put16(head, 2); put16(head, 0); put16(head, 0);
    tables["head"] = head;
    QByteArray hhea;
    put32(hhea, 0x00010000); put16(hhea, 880); put16(hhea, -120); put16(hhea, 0); put16(hhea, 1000);
    put16(hhea, 0); put16(hhea, 0); put16(hhea, 1000); put16(hhea, 1); put16(hhea, 0); put16(hhea, 0);
    for (int i = 0; i < 5; ++i) put16(hhea, 0);
    put16(hhea, 1);
    tables["hhea"] = hhea;
    QByteArray hmtx; put16(hmtx, 1000); put16(hmtx, 0);
    for (int i = 1; i < glyphs; ++i) put16(hmtx, 0);
    tables["hmtx"] = hmtx;
    QByteArray maxp; put32(maxp, 0x00005000); put16(maxp, glyphs);
    tables["maxp"] = maxp;
    QByteArray post; put32(post, 0x00030000); for (int i = 0; i < 7; ++i) put32(post, 0);
    tables["post"] = post;
    QByteArray name; put16(name, 0); put16(name, 0); put16(name, 6);
    tables["name"] = name;
    QByteArray os2; put16(os2, 1); put16(os2, 500); put16(os2, 400); put16(os2, 5); put16(os2, 0);
    for (int i = 0; i < 10; ++i) put16(os2, 0);
    put16(os2, 0); os2.append(QByteArray(10, '\0'));
    put32(os2, 0); put32(os2, 0); put32(os2, 0); put32(os2, 0);
    os2.append("NONE"); put16(os2, 0x40); put16(os2, 0); put16(os2, 0xffff);
    put16(os2, 880); put16(os2, -120); put16(os2, 0); put16(os2, 880); put16(os2, 120);
    put32(os2, 1); put32(os2, 0);
    tables["OS/2"] = os2;
    // An empty format-4 cmap: glyphs are addressed by index.
    QByteArray cmap; put16(cmap, 0); put16(cmap, 1); put16(cmap, 3); put16(cmap, 1); put32(cmap, 12);
    put16(cmap, 4); put16(cmap, 24); put16(cmap, 0); put16(cmap, 2); put16(cmap, 2); put16(cmap, 0); put16(cmap, 0);
    put16(cmap, 0xffff); put16(cmap, 0); put16(cmap, 0xffff); put16(cmap, 1); put16(cmap, 0);
    tables["cmap"] = cmap;

    const int n = tables.size();
    QByteArray out;
    put32(out, 0x4F54544F);  // OTTO
    put16(out, n); put16(out, 128); put16(out, 3); put16(out, n * 16 - 128);
    int offset = 12 + n * 16;
    QByteArray body;
    for (auto it = tables.constBegin(); it != tables.constEnd(); ++it) {
        out.append(it.key());
        put32(out, checksum(it.value()));
        put32(out, quint32(offset + body.size()));
        put32(out, quint32(it.value().size()));
        body.append(it.value());
        while (body.size() % 4)
            body.append('\0');
    }
    return out + body;
}

} // namespace fixdoc
