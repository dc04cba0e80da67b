// FreeType faces of font programs, shared by every render thread of the process.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QPainterPath>
#include <atomic>
#include <type_traits>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace fixdoc {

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
    ~FtFace();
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

} // namespace fixdoc
