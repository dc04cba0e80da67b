// FreeType for the process: its memory, faces of font programs read from files or bytes, and
// the outlines, advances and tables read from them.
#include "fonts/ftface.h"
#include "fonts/fonts.h"
#include "core/residentmemory.h"

#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_MODULE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

namespace fixdoc {

namespace {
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

FtFace::~FtFace()
{
    if (face) {
        std::lock_guard<std::mutex> lock(libraryMutex());
        FT_Done_Face(face);
    }
    if (fd >= 0)
        ::close(fd);
}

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

} // namespace fixdoc
