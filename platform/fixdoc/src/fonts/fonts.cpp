#include "fonts/fonts.h"
#include "fonts/ftface.h"
#include "paint/glyphink.h"
#include "core/renderbuffers.h"

#include <QMap>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>
#include <QThreadPool>
#include <QThreadStorage>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QWaitCondition>
#include <QtEndian>
#include <mutex>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixdoc {

namespace {
// Reads fontconfig's configuration once, by one thread, the others waiting: threads that met it
// unset together would each read it and keep only one.
void fontconfigReady()
{
    static std::once_flag configured;
    std::call_once(configured, [] { FcInit(); });
}

// Whether fontconfig has fonts of exactly `family` (case and blanks aside), not what it would
// offer instead; asked once per process for each name.
bool installedFamily(const QString& family)
{
    if (family.isEmpty())
        return false;
    static QMutex mutex;
    static QHash<QString, bool> known;
    QMutexLocker lock(&mutex);
    const auto it = known.constFind(family);
    if (it != known.constEnd())
        return it.value();
    fontconfigReady();
    bool found = false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
        found = set->nfont > 0;
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (known.size() < 4096)
        known.insert(family, found);
    return found;
}

// The family fontconfig's aliases and substitution give `family` (with `generic`, "serif" or
// "sans-serif", after it) when that face covers Chinese; empty otherwise, so that a Latin stand-in
// never draws Chinese text as boxes. Asked once per process for each name.
QString substitutedFamily(const QString& family, const char* generic)
{
    if (family.isEmpty())
        return QString();
    static QMutex mutex;
    static QHash<QString, QString> known;
    const QString key = family + QLatin1Char('\n') + QLatin1String(generic);
    QMutexLocker lock(&mutex);
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return it.value();
    fontconfigReady();
    QString found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    FcLangSet* zh = FcLangSetCreate();
    FcLangSetAdd(zh, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddLangSet(pattern, FC_LANG, zh);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* name = nullptr;
        FcLangSet* langs = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch
            && FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch && FcLangSetContains(langs, zh))
            found = QString::fromUtf8(reinterpret_cast<const char*>(name));
        FcPatternDestroy(match);
    }
    FcLangSetDestroy(zh);
    FcPatternDestroy(pattern);
    if (known.size() < 4096)
        known.insert(key, found);
    return found;
}
} // namespace

namespace {
// The installed metric-compatible face of a standard PDF font or of its usual alias ("Courier",
// "CourierNew", "Arial,Bold", "TimesNewRomanPSMT"): documents set in them rely on their widths,
// and Courier on its fixed pitch. Empty for other names, or when the face is not installed.
QString standardFace(const QString& name)
{
    QString key;
    for (const QChar c : name.trimmed()) {
        if (c == QLatin1Char(',') || c == QLatin1Char('-'))
            break; // the style follows
        if (c != QLatin1Char(' '))
            key += c.toLower();
    }
    for (const char* maker : {"psmt", "mt", "ps"})
        if (key.endsWith(QLatin1String(maker))) {
            key.chop(int(std::strlen(maker)));
            break;
        }
    static const struct {
        const char* name;
        const char* face;
    } faces[] = {{"courier", "Nimbus Mono PS"},     {"couriernew", "Nimbus Mono PS"},  {"helvetica", "Nimbus Sans"},
                 {"arial", "Nimbus Sans"},          {"times", "Nimbus Roman"},         {"timesroman", "Nimbus Roman"},
                 {"timesnewroman", "Nimbus Roman"}, {"symbol", "Standard Symbols PS"}, {"zapfdingbats", "D050000L"}};
    for (const auto& f : faces)
        if (key == QLatin1String(f.name))
            return installedFamily(QLatin1String(f.face)) ? QString::fromLatin1(f.face) : QString();
    return QString();
}
} // namespace

QString FontCache::fallbackFamily(const QString& name, const QString& family)
{
    // A family fontconfig really has is drawn in; a standard PDF font in its metric-compatible
    // face; other names in the Chinese face fontconfig substitutes for them.
    if (installedFamily(family.trimmed()))
        return family.trimmed();
    if (installedFamily(name.trimmed()))
        return name.trimmed();
    QString standard = standardFace(family);
    if (standard.isEmpty())
        standard = standardFace(name);
    if (!standard.isEmpty())
        return standard;
    return chineseFamily(name, family);
}

quint32 standInGlyph(FontFace* standIn, FontFace* chinese, uint ch, FontFace** face)
{
    *face = standIn;
    const quint32 g = standIn->glyphFor(ch);
    if (g || !chinese || chinese == standIn)
        return g;
    const quint32 c = chinese->glyphFor(ch);
    if (c)
        *face = chinese;
    return c;
}

QString FontCache::chineseFamily(const QString& name, const QString& family)
{
    // The face fontconfig substitutes for the names when it covers Chinese, else one of two faces.
    const QString s = (name + QLatin1Char(' ') + family).toLower();
    static const char* sans[] = {"黑", "hei", "雅黑", "yahei", "arial", "sans", "helvetica", "calibri",
                                 "verdana", "tahoma", "gothic", "dengxian", "等线", "幼圆"};
    bool isSans = false;
    for (const char* k : sans)
        isSans = isSans || s.contains(QString::fromUtf8(k));
    const char* generic = isSans ? "sans-serif" : "serif";
    QString sub = substitutedFamily(family.trimmed(), generic);
    if (sub.isEmpty())
        sub = substitutedFamily(name.trimmed(), generic);
    if (!sub.isEmpty())
        return sub;
    return isSans ? QStringLiteral("Noto Sans CJK SC") : QStringLiteral("Noto Serif CJK SC");
}

bool FontCache::halfWidthAscii(const QString& name, const QString& family)
{
    const QString s = (name + QLatin1Char(' ') + family).toLower().remove(QLatin1Char(' '));
    // Microsoft YaHei and DengXian have proportional Latin letters.
    for (const char* k : {"雅黑", "yahei", "等线", "dengxian"})
        if (s.contains(QString::fromUtf8(k)))
            return false;
    for (const char* k : {"宋", "黑体", "楷", "隶书", "幼圆", "simsun", "simhei", "kaiti", "fangsong", "simkai",
                          "simfang", "simli", "lisu", "youyuan"})
        if (s.contains(QString::fromUtf8(k)))
            return true;
    return false;
}

namespace {
// Each thread's copies of the fonts it met (what it looked up, without locks), with a small bound.
struct RawCache {
    QHash<QString, std::shared_ptr<FontFace>> fonts;
    QStringList order;
};
QThreadStorage<RawCache*> g_raw;
QAtomicInt g_serial;

// The file and face index fontconfig offers for `family` in the given style; empty when it
// knows no font at all.
struct SystemFace {
    QByteArray file;
    int index = 0;
};
SystemFace systemFace(const QString& family, bool bold, bool italic)
{
    fontconfigReady();
    SystemFace face;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* path = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch
            && FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
            face.file = QByteArray(reinterpret_cast<const char*>(path));
            face.index = index;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return face;
}

} // namespace

namespace {
// Installed fonts by family and style, each loaded once per process and kept for its life (the
// engine asks for a handful of families): threads that need one font wait for its load only.
struct SystemFonts {
    QMutex mutex; // guards fonts and loading
    QWaitCondition loaded;
    QHash<QString, std::shared_ptr<LoadedFont>> fonts; // loaded or failed
    QSet<QString> loading;
};
SystemFonts& systemFonts()
{
    static SystemFonts* fonts = new SystemFonts; // a load may still run while the process exits
    return *fonts;
}
QString systemFontKey(const QString& family, bool bold, bool italic)
{
    return family + QLatin1Char(bold ? 'b' : '-') + QLatin1Char(italic ? 'i' : '-');
}

// The installed font fontconfig offers for `family` in the given style; not valid when it knows
// none. Loaded by the first thread that asks, the others waiting for it.
std::shared_ptr<LoadedFont> systemFont(const QString& family, bool bold, bool italic)
{
    SystemFonts& s = systemFonts();
    const QString key = systemFontKey(family, bold, italic);
    {
        QMutexLocker lock(&s.mutex);
        for (;;) {
            auto it = s.fonts.constFind(key);
            if (it != s.fonts.constEnd())
                return it.value();
            if (!s.loading.contains(key))
                break;
            s.loaded.wait(&s.mutex);
        }
        s.loading.insert(key);
    }
    auto font = std::make_shared<LoadedFont>();
    const SystemFace face = systemFace(family, bold, italic);
    if (!face.file.isEmpty())
        font->open(QByteArray(), face.file, face.index, bold, italic);
    QMutexLocker lock(&s.mutex);
    s.fonts.insert(key, font);
    s.loading.remove(key);
    s.loaded.wakeAll();
    return font;
}

// Loads the font of `key` once for every thread: the embedded program, or the installed face
// fontconfig offers for the family and style.
std::shared_ptr<LoadedFont> loadShared(const FontKey& key)
{
    if (key.data.isEmpty())
        return systemFont(key.family, key.bold, key.italic);
    // FreeType reads bare CFF programs (Type1C, CID-keyed) as they are.
    auto font = std::make_shared<LoadedFont>();
    font->open(key.data, QByteArray(), 0, false, false);
    return font;
}
} // namespace

void prepareSystemFont(const QString& family, bool bold, bool italic)
{
    {
        SystemFonts& s = systemFonts();
        QMutexLocker lock(&s.mutex);
        const QString key = systemFontKey(family, bold, italic);
        if (s.fonts.contains(key) || s.loading.contains(key))
            return;
    }
    QThreadPool::globalInstance()->start([family, bold, italic]() { systemFont(family, bold, italic); });
}

FontCache::FontCache() : m_serial(g_serial.fetchAndAddRelaxed(1)) {}

// What the threads looked up in one font source, once for every render thread of the process.
struct SharedGlyphs {
    QReadWriteLock lock;   // guards everything below
    QHash<quint32, QPainterPath> paths;
    // Outlines a thread is loading: threads that start pages together meet the same glyphs at
    // the same time, and wait for one thread's outline rather than each loading it.
    QSet<quint32> loadingPaths;
    QWaitCondition pathLoaded;
    QHash<uint, quint32> cmap;
    QHash<quint32, double> advances;   // in ems
    // Advances straight from the font's horizontal metrics, as FreeType scales them unhinted,
    // in place of loading every glyph; trusted once they matched FreeType's on a few glyphs.
    struct {
        int state = 0;       // 0: not read yet, 1: being checked, 2: trusted, -1: not used
        bool reading = false; // a thread is reading them
        std::vector<quint16> units; // the advances of hmtx's entries that have their own, font units
        int longMetrics = 0;        // how many entries have their own advance
        qint64 xScale = 0;   // FreeType's 16.16 scale at kGlyphRefSize pixels per em
        int checked = 0;     // glyphs with a fractional advance that matched
    } table;
    bool metricsKnown = false;
    bool valid = false;
    bool slanted = false;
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
    qint32 m[4];   // the linear transformation in 1/4096ths
    quint8 steps;
    quint8 sub;
    bool operator==(const MaskKey& o) const
    {
        return source == o.source && glyph == o.glyph && steps == o.steps && sub == o.sub && std::equal(m, m + 4, o.m);
    }
};
uint qHash(const MaskKey& k, uint seed = 0)
{
    uint h = ::qHash(k.source, seed) ^ (k.glyph * 2654435761u) ^ (uint(k.steps) << 8 | k.sub);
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
    struct Block {
        uchar* data = nullptr;
        size_t size = 0;
        size_t ready = 0; // bytes from the start made resident
    };
    std::vector<Block> blocks; // the last one is being filled
    size_t used = 0;           // bytes of the last block handed out
    std::vector<Block> large;  // one glyph each

    MaskFill() = default;
    MaskFill(const MaskFill&) = delete;
    MaskFill& operator=(const MaskFill&) = delete;
    ~MaskFill();
    // A copy of `bytes` bytes of coverage at `coverage` on the filling's own memory, valid as long
    // as it; null when memory runs out.
    const uchar* keep(const uchar* coverage, size_t bytes);
};

const size_t kMaskBlock = 2 * 1024 * 1024; // one huge page
// Most documents need a few kB of masks: the first block is of ordinary pages, made resident a
// step at a time as it fills. A store that outgrew it goes on in huge pages, made resident whole:
// a fresh page costs a fault each, and far more under virtualisation, while a huge page costs
// one for 2 MB.
const size_t kReadyStep = 64 * 1024;
const size_t kLargeMask = 64 * 1024; // bytes; a larger mask has a block of its own

// A block of `size` bytes for masks, in huge pages aligned to `size` (resident at once) or in
// ordinary pages (resident as they are touched or made so); null when memory runs out.
uchar* mapBlock(size_t size, bool huge)
{
#ifdef Q_OS_LINUX
    if (!huge) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        madvise(p, size, MADV_NOHUGEPAGE); // a system that makes huge pages unasked would fill one
        return static_cast<uchar*>(p);
    }
    size_t length = 0;
    uchar* at = mapHugeAligned(size, &length);
    if (!at)
        return nullptr;
    madvise(at, size, MADV_HUGEPAGE);
    makeResident(at, size);
    return at;
#else
    Q_UNUSED(huge);
    return static_cast<uchar*>(std::malloc(size));
#endif
}

MaskFill::~MaskFill()
{
    for (const std::vector<Block>* list : {&blocks, &large})
        for (const Block& b : *list) {
#ifdef Q_OS_LINUX
            munmap(b.data, b.size);
#else
            std::free(b.data);
#endif
        }
}

const uchar* MaskFill::keep(const uchar* coverage, size_t bytes)
{
    const size_t need = (bytes + 7) & ~size_t(7);
    if (need > kLargeMask) { // a large glyph: a block of its own, the current one kept
        uchar* b = mapBlock(need, false);
        if (!b)
            return nullptr;
        large.push_back(Block{b, need, need});
        makeResident(b, need);
        memcpy(b, coverage, bytes);
        return b;
    }
    if (blocks.empty() || used + need > blocks.back().size) {
        const bool huge = !blocks.empty();
        uchar* b = mapBlock(kMaskBlock, huge);
        if (!b)
            return nullptr;
        blocks.push_back(Block{b, kMaskBlock, huge ? kMaskBlock : 0});
        used = 0;
    }
    Block& b = blocks.back();
    if (used + need > b.ready) {
        const size_t ready = qMin(b.size, (used + need + kReadyStep - 1) / kReadyStep * kReadyStep);
        makeResident(b.data + b.ready, ready - b.ready);
        b.ready = ready;
    }
    uchar* to = b.data + used;
    used += need;
    memcpy(to, coverage, bytes);
    return to;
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
// What a kept mask costs besides its pixels (bytes): its entries in the store's hash and in a
// thread's view of it; the pixels of the small glyphs of thumbnails are often less.
const qint64 kMaskOverhead = 176;

// The glyph's coverage at the sub-pixel offset, a view valid until this thread rasterises again.
GlyphMask rasterise(FontFace& face, quint32 glyph, const QTransform& linear, int steps, int subX, int subY)
{
    const QTransform m = QTransform(linear.m11(), linear.m12(), linear.m21(), linear.m22(), subX / double(steps),
                                   subY / double(steps));
    const QPainterPath path = glyphOutline(m, face.glyphPath(glyph));
    GlyphMask mask;
    const QRect r = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (path.isEmpty() || r.isEmpty())
        return mask;
    mask.coverage = rasteriseCoverage(path, r);
    mask.width = r.width();
    mask.height = r.height();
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

const GlyphMask& glyphMask(FontFace& face, quint32 glyph, const QTransform& linear, int steps, int subX, int subY)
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
        GlyphMask mask = rasterise(face, glyph, linear, steps, subX, subY);
        const size_t bytes = size_t(mask.width) * size_t(mask.height);
        QMutexLocker lock(&fill->mutex);
        mask.coverage = mask.coverage ? fill->keep(mask.coverage, bytes) : nullptr;
        fill->rasterising.remove(key);
        fill->bytes += qint64(mask.coverage ? bytes : 0) + kMaskOverhead;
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
    bool ok, slanted;
    double a, d;
    {
        FontAccess f = font();
        ok = f.isValid();
        a = ok ? f->ascent / kGlyphRefSize : 0.88;
        d = ok ? f->descent / kGlyphRefSize : 0.12;
        slanted = ok && f->slanted;
    }
    QWriteLocker lock(&shared->lock);
    shared->valid = ok;
    shared->slanted = slanted;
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

bool FontFace::embeddable(QByteArray* program, QString* family, QString* style, bool* synthesized, QByteArray* file,
                          int* index)
{
    FontAccess f = font();
    if (!f.isValid())
        return false;
    *file = m_font->file();
    *index = m_font->index();
    *synthesized = f->embolden || f->oblique;
    *program = f->program;
    *family = f->face->family_name ? QString::fromUtf8(f->face->family_name) : QString();
    *style = f->face->style_name ? QString::fromUtf8(f->face->style_name) : QString();
    return true;
}

bool FontFace::slanted()
{
    learnMetrics();
    QReadLocker lock(&shared->lock);
    return shared->slanted;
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
    {
        QWriteLocker lock(&shared->lock);
        for (;;) {
            auto known = shared->paths.constFind(glyph);
            if (known != shared->paths.constEnd())
                return paths.insert(glyph, known.value()).value();
            if (!shared->loadingPaths.contains(glyph))
                break;
            shared->pathLoaded.wait(&shared->lock);
        }
        shared->loadingPaths.insert(glyph); // this thread's to load
    }
    GlyphOutline loaded;
    bool found = false;
    {
        FontAccess f = font();
        found = f.isValid() && f->outline(glyph, &loaded);
    }
    QPainterPath outline = found ? loaded.path() : QPainterPath();
    // Its bounds are worked out now, while no other thread sees it: they are cached on first use.
    outline.boundingRect();
    outline.controlPointRect();
    {
        QWriteLocker lock(&shared->lock);
        shared->paths.insert(glyph, outline);
        shared->loadingPaths.remove(glyph);
        shared->pathLoaded.wakeAll();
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
        if (f.isValid())
            g = f->glyphFor(ucs4);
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
    QByteArray head, hhea, hmtx;
    bool fixed = false; // variations move advances
    {
        FontAccess f = font();
        fixed = f.isValid() && f->table("fvar").isEmpty();
        if (fixed) {
            head = f->table("head");
            hhea = f->table("hhea");
            hmtx = f->table("hmtx");
        }
    }
    const int upem = be16(head, 18);
    const int longMetrics = be16(hhea, 34);
    const bool usable = fixed && upem >= 16 && longMetrics >= 1 && hmtx.size() >= longMetrics * 4;
    // Only the advances are kept: half the table, which a CJK font fills for every glyph.
    std::vector<quint16> units(usable ? size_t(longMetrics) : 0);
    const auto* entry = reinterpret_cast<const uchar*>(hmtx.constData()); // size checked above
    for (size_t i = 0; i < units.size(); ++i, entry += 4)
        units[i] = quint16(entry[0] << 8 | entry[1]);
    hmtx.clear();
    QWriteLocker lock(&shared->lock);
    auto& t = shared->table;
    t.state = -1;
    if (!usable)
        return;
    t.units = std::move(units);
    t.longMetrics = longMetrics;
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
    const qint64 units = t.units[size_t(entry)];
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
    bool readTable = false;
    {
        QWriteLocker lock(&shared->lock);
        auto& t = shared->table;
        if (t.state == 0 && !t.reading)
            readTable = t.reading = true; // this thread's to read; the others load advances meanwhile
        fromTable = tableAdvance(glyph);
        if (t.state == 2) {
            shared->advances.insert(glyph, fromTable);
            return advances.insert(glyph, fromTable).value();
        }
    }
    if (readTable) {
        readMetricsTable();
        QReadLocker lock(&shared->lock);
        fromTable = tableAdvance(glyph);
    }
    double a = 1.0;
    {
        FontAccess f = font();
        if (f.isValid())
            a = f->advance(glyph) / kGlyphRefSize;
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

} // namespace fixdoc
