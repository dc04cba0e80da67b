#include "fonts/fonts.h"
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

// FreeType for the whole process. Faces are made and freed under libraryMutex (FreeType asks
// for that); each face is otherwise used under its own font's mutex. Never freed: faces released
// at exit may come after static destruction.
std::mutex& libraryMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
// GCC says __SANITIZE_ADDRESS__, clang __has_feature. Under AddressSanitizer the reserved pages
// below are poisoned but for the blocks handed out, and each page in use is a root of the leak
// checker, which otherwise scans heap blocks only and would find every face leaked.
#if defined(__SANITIZE_ADDRESS__)
#define FIXDOC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIXDOC_ASAN 1
#endif
#endif
#ifndef FIXDOC_ASAN
#define FIXDOC_ASAN 0
#endif
#if FIXDOC_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

// FreeType's memory. A face keeps tables and index arrays of 16 KB and more (2.5 MB for a
// CJK font read from its file): touching that much fresh memory page by page cost more than
// the rest of the face's opening, so such blocks come from 2 MB huge pages of one reserved
// range, a fault each. A touched huge page is resident whole, so a fresh one is started only
// when none is in use or when half a page more went to the heap since: one CJK face fills a
// page and leaves its last few hundred kB on the heap, a second face gets pages of its own.
// A huge page is given back once all its blocks are freed; everything else, and what does not
// fit, comes from the ordinary heap.
class FaceMemory {
public:
    static FT_Memory memory()
    {
        static FaceMemory* m = new FaceMemory; // faces released at exit may still free blocks
        return &m->m_rec;
    }

private:
    static const size_t kBig = 16 * 1024;
    static const size_t kHuge = 2 * 1024 * 1024;
    static const size_t kPages = 32; // huge pages reserved: 64 MB of address space
    struct Page {
        size_t used = 0; // bytes handed out from the start
        int live = 0;    // blocks not freed yet
    };

    FaceMemory()
    {
        m_rec.user = this;
        m_rec.alloc = [](FT_Memory m, long size) { return self(m)->alloc(size_t(size)); };
        m_rec.free = [](FT_Memory m, void* block) { self(m)->release(block); };
        m_rec.realloc = [](FT_Memory m, long cur, long size, void* block) {
            return self(m)->resize(block, size_t(cur), size_t(size));
        };
#if defined(Q_OS_LINUX)
        const size_t length = (kPages + 1) * kHuge;
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            m_start = reinterpret_cast<uchar*>((reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~uintptr_t(kHuge - 1));
            m_end = m_start + kPages * kHuge;
            madvise(m_start, kPages * kHuge, MADV_HUGEPAGE);
        }
#endif
    }
    static FaceMemory* self(FT_Memory m) { return static_cast<FaceMemory*>(m->user); }
    bool ours(const void* block) const
    {
        const auto* b = static_cast<const uchar*>(block);
        return b >= m_start && b < m_end;
    }

    void* alloc(size_t size)
    {
        const bool big = size >= kBig && size <= kHuge;
        void* block = big ? fromPages(size) : nullptr;
        if (block)
            return block;
        block = std::malloc(size);
        if (block && big) // its whole pages resident in one call
            makeResidentWithin(block, size);
        return block;
    }

    // A block of `size` bytes from the reserved huge pages: from one in use with room, else from
    // a fresh one where that pays (see above); null when it goes to the heap.
    void* fromPages(size_t size)
    {
        if (!m_start)
            return nullptr;
        const size_t asked = size;
        size = (size + 15) & ~size_t(15);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (bool fresh : {false, true}) {
            if (fresh && m_inUse > 0 && m_overflow < kHuge / 2) {
                m_overflow += size;
                return nullptr;
            }
            for (size_t i = 0; i < kPages; ++i) {
                const size_t index = (m_current + i) % kPages;
                Page& pg = m_pages[index];
                if ((pg.used == 0) != fresh || pg.used + size > kHuge)
                    continue;
                if (fresh) {
                    ++m_inUse;
                    m_overflow = 0;
                    pageTaken(m_start + index * kHuge);
                }
                m_current = index;
                void* block = m_start + index * kHuge + pg.used;
                pg.used += size;
                ++pg.live;
#if FIXDOC_ASAN
                ASAN_UNPOISON_MEMORY_REGION(block, asked);
#else
                Q_UNUSED(asked);
#endif
                return block;
            }
        }
        return nullptr;
    }

    void release(void* block)
    {
        if (!ours(block)) {
            std::free(block);
            return;
        }
        const size_t index = size_t(static_cast<uchar*>(block) - m_start) / kHuge;
        std::lock_guard<std::mutex> lock(m_mutex);
        Page& pg = m_pages[index];
        if (--pg.live == 0) {
            // Emptied: its memory goes back, and the page serves new blocks from its start.
            madvise(m_start + index * kHuge, kHuge, MADV_DONTNEED);
            pageGiven(m_start + index * kHuge);
            pg.used = 0;
            --m_inUse;
        }
    }

    // A page starts serving blocks: for the sanitizer, none of it is addressable yet and what it
    // points to is reachable. Called under m_mutex.
    static void pageTaken(uchar* page)
    {
#if FIXDOC_ASAN
        ASAN_POISON_MEMORY_REGION(page, kHuge);
        __lsan_register_root_region(page, kHuge);
#else
        Q_UNUSED(page);
#endif
    }

    // A page's last block was freed: a pointer still used into it is reported. Called under m_mutex.
    static void pageGiven(uchar* page)
    {
#if FIXDOC_ASAN
        __lsan_unregister_root_region(page, kHuge);
        ASAN_POISON_MEMORY_REGION(page, kHuge);
#else
        Q_UNUSED(page);
#endif
    }

    void* resize(void* block, size_t cur, size_t size)
    {
        if (!block)
            return alloc(size);
        if (!ours(block) && (size < kBig || size > kHuge))
            return std::realloc(block, size);
        void* moved = alloc(size);
        if (!moved)
            return nullptr;
        std::memcpy(moved, block, qMin(cur, size));
        release(block);
        return moved;
    }

    FT_MemoryRec_ m_rec{};
    std::mutex m_mutex; // guards m_pages, m_current, m_inUse and m_overflow
    uchar* m_start = nullptr;
    uchar* m_end = nullptr;
    Page m_pages[kPages];
    size_t m_current = 0;
    size_t m_inUse = 0;    // pages with blocks handed out
    size_t m_overflow = 0; // bytes of large blocks sent to the heap since a page was started
};

// FaceMemory, or FreeType's plain heap when FIXDOC_FT_PLAIN_HEAP is set: bench_facememory
// measures the one against the other.
FT_Memory faceMemory()
{
    static FT_MemoryRec_ plain{nullptr, [](FT_Memory, long n) { return std::malloc(size_t(n)); },
                               [](FT_Memory, void* b) { std::free(b); },
                               [](FT_Memory, long, long n, void* b) { return std::realloc(b, size_t(n)); }};
    return qEnvironmentVariableIsSet("FIXDOC_FT_PLAIN_HEAP") ? &plain : FaceMemory::memory();
}

FT_Library library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_New_Library(faceMemory(), &l) != 0)
            return FT_Library(nullptr);
        FT_Add_Default_Modules(l);
        FT_Set_Default_Properties(l);
        // CFF stems darkened, as the glyphs were drawn before: renders stay as they were.
        FT_Bool noDarkening = false;
        FT_Property_Set(l, "cff", "no-stem-darkening", &noDarkening);
        return l;
    }();
    return lib;
}
} // namespace

// A glyph's outline as FreeType gives it (26.6 pixels at kGlyphRefSize, y up), copied out of
// its face so that the path is built without holding the face.
struct GlyphOutline {
    std::vector<FT_Vector> points;
    std::vector<std::remove_pointer<decltype(FT_Outline::tags)>::type> tags;
    std::vector<std::remove_pointer<decltype(FT_Outline::contours)>::type> contours;
    QPainterPath path(); // y down
};

// One FreeType face of a font program, with a size for outlines (one pixel per font unit, as
// the outline's own units) and one at kGlyphRefSize; used by one thread at a time (mutex).
struct FtFace {
    QMutex mutex;   // held for every call on face
    QByteArray program;   // the bytes a face made from memory reads; empty for a file
    // A file is read where FreeType asks, not mapped: a mapped font file became resident 64 KB
    // around every glyph read (the kernel maps pages around a fault), megabytes for a few
    // lines of CJK text.
    FT_StreamRec stream{};
    int fd = -1;
    // The last 4 KB of the file read for small reads: FreeType reads a glyph's place in the font
    // as two numbers side by side, a system call each, and a call costs more than the copy.
    struct ReadCache {
        static const unsigned long kBlock = 4096;
        unsigned char bytes[kBlock];
        unsigned long start = 0, length = 0; // where in the file, how many bytes
    } readCache;
    FT_Face face = nullptr;
    FT_Size outlineSize = nullptr;
    FT_Size refSize = nullptr;
    FT_CharMap unicodeMap = nullptr;
    FT_CharMap symbolMap = nullptr;
    bool symbol = false;     // a symbol font addressed at U+F0xx
    bool slanted = false;    // the face's own design is italic or oblique
    bool oblique = false;    // italic asked of an upright face: slanted here
    bool embolden = false;   // bold asked of a regular face: emboldened here
    double ascent = 0, descent = 0;   // pixels at kGlyphRefSize

    FtFace() = default;
    FtFace(const FtFace&) = delete;
    FtFace& operator=(const FtFace&) = delete;
    ~FtFace()
    {
        if (face) {
            std::lock_guard<std::mutex> lock(libraryMutex());
            FT_Done_Face(face);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Sets stream up on the file at `path`; false when it cannot be read.
    bool openFile(const QByteArray& path);
    // Opens `program` (or face `index` of `file` when empty) and sets the face up; false when
    // FreeType does not take it.
    bool open(const QByteArray& program, const QByteArray& file, int index, bool bold, bool italic);
    // With mutex held:
    // The outline at kGlyphRefSize pixels per em into *out; false when the glyph has none.
    bool outline(quint32 glyph, GlyphOutline* out);
    quint32 glyphFor(uint ucs4);
    double advance(quint32 glyph);         // pixels at kGlyphRefSize, unhinted
    QByteArray table(const char* tag);     // empty when absent
};

// A font program loaded once for every render thread. Its first face is opened with it; when
// the face is busy, the thread that finds it so opens a second one, so that two threads load
// outlines side by side rather than in turn. Faces live as long as the font.
struct LoadedFont {
    static const int kMaxFaces = 2;
    LoadedFont() = default;
    LoadedFont(const LoadedFont&) = delete;
    LoadedFont& operator=(const LoadedFont&) = delete;
    ~LoadedFont()
    {
        for (auto& f : m_faces)
            delete f.load(std::memory_order_acquire);
    }
    // Opens the first face of `program` (or face `index` of `file` when empty); false when
    // FreeType does not take it.
    bool open(const QByteArray& program, const QByteArray& file, int index, bool bold, bool italic);
    bool valid() const { return m_count.load(std::memory_order_acquire) > 0; }
    const QByteArray& file() const { return m_file; }   // empty for a program in memory
    int index() const { return m_index; }
    // A face locked for this thread (the caller unlocks its mutex); null when the font did not load.
    FtFace* acquire();
    double ascent = 0, descent = 0; // pixels at kGlyphRefSize, from the first face

private:
    // What more faces are opened from.
    QByteArray m_program, m_file;
    int m_index = 0;
    bool m_bold = false, m_italic = false;
    std::atomic<FtFace*> m_faces[kMaxFaces] = {};
    std::atomic<int> m_count{0};
    QMutex m_growing; // one thread opens a face at a time
};

namespace {
// `count` bytes at `offset` of the file `fd` into `buffer`; how many could be read.
unsigned long readAt(int fd, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

// FreeType's read of `count` bytes at `offset` of a font file into `buffer`; a seek when
// `count` is 0 (then non-zero is an error). Small reads go through the face's read cache.
unsigned long readFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    if (count == 0)
        return offset > stream->size ? 1 : 0;
    const int fd = int(stream->descriptor.value);
    auto* cache = static_cast<FtFace::ReadCache*>(stream->pathname.pointer);
    using Cache = FtFace::ReadCache;
    if (!cache || count > Cache::kBlock / 8)
        return readAt(fd, offset, buffer, count);
    if (offset < cache->start || offset + count > cache->start + cache->length) {
        cache->start = offset & ~(Cache::kBlock - 1);
        cache->length = readAt(fd, cache->start, cache->bytes, Cache::kBlock);
        if (offset + count > cache->start + cache->length)
            return readAt(fd, offset, buffer, count); // across the block's end, or past the file's
    }
    std::memcpy(buffer, cache->bytes + (offset - cache->start), count);
    return count;
}
} // namespace

bool FtFace::openFile(const QByteArray& path)
{
    fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > 0x7fffffff)
        return false;
    stream.descriptor.value = fd;
    stream.size = static_cast<unsigned long>(st.st_size);
    stream.pathname.pointer = &readCache;
    stream.read = readFontFile;
    stream.close = nullptr;   // the descriptor is closed with the font
    return true;
}

namespace {
// Whether `face` is drawn italic or oblique by its maker: FreeType's style flag, the OS/2 italic
// or oblique bit, or a slant in its post table (some programs set only one of them).
bool designedSlanted(FT_Face face)
{
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        return true;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFFU && (os2->fsSelection & ((1u << 0) | (1u << 9))))
        return true;
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    return post && post->italicAngle != 0;
}
} // namespace

bool FtFace::open(const QByteArray& bytes, const QByteArray& file, int index, bool bold, bool italic)
{
    FT_Library lib = library();
    if (!lib)
        return false;
    {
        std::lock_guard<std::mutex> lock(libraryMutex());
        program = bytes;
        FT_Error err = 1;
        if (!program.isEmpty()) {
            err = FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(program.constData()),
                                     FT_Long(program.size()), 0, &face);
        } else if (openFile(file)) {
            FT_Open_Args args{};
            args.flags = FT_OPEN_STREAM;
            args.stream = &stream;
            err = FT_Open_Face(lib, &args, index, &face);
        }
        if (err != 0) {
            face = nullptr;
            return false;
        }
        if (FT_New_Size(face, &outlineSize) != 0 || FT_New_Size(face, &refSize) != 0) {
            FT_Done_Face(face);
            face = nullptr;
            return false;
        }
    }
    for (int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap cm = face->charmaps[i];
        if (cm->encoding == FT_ENCODING_UNICODE)
            unicodeMap = cm;
        else if ((cm->encoding == FT_ENCODING_APPLE_ROMAN || cm->encoding == FT_ENCODING_ADOBE_LATIN_1)
                 && (!unicodeMap || unicodeMap->encoding != FT_ENCODING_UNICODE))
            unicodeMap = cm;
        else if ((cm->encoding == FT_ENCODING_ADOBE_CUSTOM || cm->encoding == FT_ENCODING_MS_SYMBOL) && !symbolMap)
            symbolMap = cm;
    }
    if (unicodeMap)
        FT_Set_Charmap(face, unicodeMap);
    // PostScript programs carry no symbol flag of their own; the installed families used here are no symbol fonts.
    PS_FontInfoRec info;
    symbol = symbolMap && FT_Get_PS_Font_Info(face, &info) != 0;
    const FT_F26Dot6 ref = FT_F26Dot6(std::lround(kGlyphRefSize * 64));
    FT_Activate_Size(outlineSize);
    FT_Set_Char_Size(face, FT_F26Dot6(face->units_per_EM) << 6, FT_F26Dot6(face->units_per_EM) << 6, 0, 0);
    FT_Activate_Size(refSize);
    FT_Set_Char_Size(face, ref, ref, 0, 0);
    FT_Size_Metrics metrics = face->size->metrics;
    slanted = designedSlanted(face);
    if (FT_IS_SCALABLE(face)) {
        oblique = italic && !slanted;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        embolden = bold && !(face->style_flags & FT_STYLE_FLAG_BOLD) && !FT_IS_FIXED_WIDTH(face) && os2
                   && os2->usWeightClass < 750;
        // A bitmap strike of exactly this size brings ascent and descent of its own.
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            if (face->available_sizes[i].x_ppem != ref || face->available_sizes[i].y_ppem != ref)
                continue;
            face->face_flags &= ~FT_FACE_FLAG_SCALABLE;
            FT_Select_Size(face, i);
            if (face->size->metrics.ascender + face->size->metrics.descender > 0) {
                metrics.ascender = face->size->metrics.ascender;
                metrics.descender = face->size->metrics.descender;
            }
            FT_Set_Char_Size(face, ref, ref, 0, 0);
            face->face_flags |= FT_FACE_FLAG_SCALABLE;
            break;
        }
    }
    ascent = metrics.ascender / 64.0;
    descent = -metrics.descender / 64.0;
    return true;
}

namespace {
// Appends the outline in `g` (26.6 units, y up) to `path` in pixels, y down: on-curve points
// joined by lines, conic arcs raised to cubics, implied on-curve points halfway between two
// conic controls.
void appendOutline(const FT_Outline& o, QPainterPath* path)
{
    const qreal factor = 1 / 64.;
    auto point = [&](int i) { return QPointF(o.points[i].x * factor, -o.points[i].y * factor); };
    int i = 0;
    for (int j = 0; j < o.n_contours; ++j) {
        const int last = o.contours[j];
        QPointF start = point(i);
        if (!(o.tags[i] & 1)) {   // starts off the curve: at the end point, or halfway to it
            start = (o.tags[last] & 1) ? point(last) : (point(last) + start) / 2.0;
            --i;   // the first point is a control point below
        }
        path->moveTo(start);
        QPointF c[4];
        c[0] = start;
        int n = 1;
        while (i < last) {
            ++i;
            c[n++] = point(i);
            switch (o.tags[i] & 3) {
            case 2:   // cubic control
                if (n < 4)
                    continue;
                c[3] = (c[3] + c[2]) / 2;
                --i;
                break;
            case 0:   // conic control
                if (n < 3)
                    continue;
                c[3] = (c[1] + c[2]) / 2;
                c[2] = (2 * c[1] + c[3]) / 3;
                c[1] = (2 * c[1] + c[0]) / 3;
                --i;
                break;
            default:   // on the curve
                if (n == 2) {
                    path->lineTo(c[1]);
                    c[0] = c[1];
                    n = 1;
                    continue;
                }
                if (n == 3) {
                    c[3] = c[2];
                    c[2] = (2 * c[1] + c[3]) / 3;
                    c[1] = (2 * c[1] + c[0]) / 3;
                }
                break;
            }
            path->cubicTo(c[1], c[2], c[3]);
            c[0] = c[3];
            n = 1;
        }
        if (n == 1) {
            path->closeSubpath();
        } else {
            c[3] = start;
            if (n == 2) {
                c[2] = (2 * c[1] + c[3]) / 3;
                c[1] = (2 * c[1] + c[0]) / 3;
            }
            path->cubicTo(c[1], c[2], c[3]);
        }
        ++i;
    }
}
} // namespace

bool FtFace::outline(quint32 glyph, GlyphOutline* out)
{
    // Loaded at one pixel per font unit (hinting there keeps components in place that some
    // fonts place by hinting alone) and scaled down.
    FT_Activate_Size(outlineSize);
    const FT_Error err = FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP);
    FT_Activate_Size(refSize);
    FT_GlyphSlot g = face->glyph;
    if (err != 0 || g->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    if (embolden)
        FT_GlyphSlot_Embolden(g);
    if (oblique)
        FT_GlyphSlot_Oblique(g);
    const FT_Fixed scale = FT_MulDiv(FT_Fixed(std::lround(kGlyphRefSize * 64)), 1 << 10, face->units_per_EM);
    const FT_Outline& o = g->outline;
    out->points.resize(size_t(o.n_points));
    for (int i = 0; i < o.n_points; ++i)
        out->points[size_t(i)] = FT_Vector{FT_MulFix(o.points[i].x, scale), FT_MulFix(o.points[i].y, scale)};
    out->tags.assign(o.tags, o.tags + o.n_points);
    out->contours.assign(o.contours, o.contours + o.n_contours);
    return true;
}

QPainterPath GlyphOutline::path()
{
    QPainterPath path;
    FT_Outline o{};
    o.n_points = short(points.size());
    o.n_contours = short(contours.size());
    o.points = points.data();
    o.tags = tags.data();
    o.contours = contours.data();
    appendOutline(o, &path);
    return path;
}

quint32 FtFace::glyphFor(uint ucs4)
{
    quint32 g = FT_Get_Char_Index(face, ucs4);
    if (g)
        return g;
    if (ucs4 == 0xa0 || ucs4 == 0x9)   // no-break space and tab drawn as a space
        return FT_Get_Char_Index(face, 0x20);
    if (!symbolMap)
        return 0;
    // A symbol font may map its characters only in its symbol table, or at U+F0xx.
    FT_Set_Charmap(face, symbolMap);
    g = FT_Get_Char_Index(face, ucs4);
    FT_Set_Charmap(face, unicodeMap);
    if (!g && symbol && ucs4 < 0x100)
        g = FT_Get_Char_Index(face, ucs4 + 0xf000);
    return g;
}

double FtFace::advance(quint32 glyph)
{
    if (FT_Load_Glyph(face, glyph, FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return 0;
    return (face->glyph->linearHoriAdvance >> 10) / 64.0;
}

QByteArray FtFace::table(const char* tag)
{
    if (!FT_IS_SFNT(face))
        return QByteArray();
    const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, t, 0, nullptr, &length) != 0 || length == 0 || length > 0x7fffffff)
        return QByteArray();
    QByteArray bytes(int(length), Qt::Uninitialized);
    if (FT_Load_Sfnt_Table(face, t, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0)
        return QByteArray();
    return bytes;
}

bool LoadedFont::open(const QByteArray& program, const QByteArray& file, int index, bool bold, bool italic)
{
    m_program = program;
    m_file = file;
    m_index = index;
    m_bold = bold;
    m_italic = italic;
    auto* first = new FtFace;
    if (!first->open(program, file, index, bold, italic)) {
        delete first;
        return false;
    }
    ascent = first->ascent;
    descent = first->descent;
    m_faces[0].store(first, std::memory_order_relaxed);
    m_count.store(1, std::memory_order_release);
    return true;
}

namespace {
// Which of a font's faces this thread tries first, so that threads keep apart and each keeps
// using the face whose caches hold what it loaded.
int threadSlot()
{
    static std::atomic<int> threads{0};
    thread_local const int slot = threads.fetch_add(1, std::memory_order_relaxed);
    return slot;
}
} // namespace

FtFace* LoadedFont::acquire()
{
    const int n = m_count.load(std::memory_order_acquire);
    if (n == 0)
        return nullptr;
    const int first = threadSlot() % n;
    for (int k = 0; k < n; ++k) {
        FtFace* f = m_faces[(first + k) % n].load(std::memory_order_relaxed);
        if (f->mutex.tryLock())
            return f;
    }
    // Every face is busy: one more, while there is room and no other thread is opening one.
    if (n < kMaxFaces && m_growing.tryLock()) {
        FtFace* added = nullptr;
        const int have = m_count.load(std::memory_order_acquire);
        if (have < kMaxFaces) {
            added = new FtFace;
            if (added->open(m_program, m_file, m_index, m_bold, m_italic)) {
                added->mutex.lock();
                m_faces[have].store(added, std::memory_order_relaxed);
                m_count.store(have + 1, std::memory_order_release);
            } else {
                delete added;
                added = nullptr;
            }
        }
        m_growing.unlock();
        if (added)
            return added;
    }
    FtFace* f = m_faces[first].load(std::memory_order_relaxed);
    f->mutex.lock();
    return f;
}

// Locked use of one face of a loaded font by one thread while the answer lives; null when the
// font did not load.
class FontAccess {
public:
    explicit FontAccess(LoadedFont& f) : m_face(f.acquire()) {}
    ~FontAccess()
    {
        if (m_face)
            m_face->mutex.unlock();
    }
    FontAccess(const FontAccess&) = delete;
    FontAccess& operator=(const FontAccess&) = delete;
    FontAccess(FontAccess&& o) noexcept : m_face(o.m_face) { o.m_face = nullptr; }
    bool isValid() const { return m_face != nullptr; }
    FtFace* operator->() const { return m_face; }

private:
    FtFace* m_face;
};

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
