// Glyph outlines and glyph runs for embedded and system fonts. A font is loaded once per
// process and what is looked up in it is shared by all render threads, each keeping its own
// copy of what it met for lookups without locks; rasterised glyphs are shared too.
#pragma once

#include <QByteArray>
#include <QHash>
#include <memory>
#include <QPainterPath>
#include <QImage>
#include <QString>

namespace fixdoc {

const double kGlyphRefSize = 100.0;

struct FontKey {
    QString id;           // unique per font source in its document
    // The same for the same font in every document of the process (its family and style, or a
    // digest of its program), so that loaded fonts and rasterised glyphs are shared; empty: not shared.
    QString shared;
    QByteArray data;      // embedded program, or empty
    QString family;       // system family when data is empty
    bool bold = false;
    bool italic = false;
};

struct SharedGlyphs;
struct LoadedFont;
class FontAccess;

// One font as used on one thread, with the glyphs looked up in it so far. What is looked up is
// shared with the other threads' copies, and so is the loaded font program: it is loaded once
// per process, when some thread needs something no thread has looked up yet.
struct FontFace {
    FontFace(quint64 source, const FontKey& key) : source(source), m_key(key) {}
    // The same for every thread's copy of one document's font; never reused in the
    // process's lifetime for another.
    const quint64 source;
    QHash<uint, quint32> cmap;
    QHash<quint32, QPainterPath> paths;   // shared with the other threads' copies, never changed
    std::shared_ptr<SharedGlyphs> shared;   // what every thread's copy looked up so far
    QHash<quint32, double> advances;

    bool valid();
    quint32 glyphFor(uint ucs4);            // 0 when not mapped
    // Outline at kGlyphRefSize pixels per em; empty for blank glyphs. Its data is shared with
    // other threads: paint it through glyphOutline, never as it is.
    const QPainterPath& glyphPath(quint32 glyph);
    double advance(quint32 glyph);          // in ems
    // Whether the program is italic or oblique of its own design (not slanted by the engine).
    bool slanted();
    double ascent();                        // in ems
    double descent();
    // What a PDF writer embeds for this font: the program's bytes (empty for an installed font,
    // then its file and face index), its family and style as the program names them, and whether
    // its glyphs are emboldened or slanted here (an embedded copy does not show that). False when
    // it did not load.
    bool embeddable(QByteArray* program, QString* family, QString* style, bool* synthesized, QByteArray* file,
                    int* index);

private:
    // The loaded font at kGlyphRefSize pixels per em, locked for this thread while the
    // answer lives; loaded on first use.
    FontAccess font();
    void learnMetrics();     // fills the shared validity and metrics once
    // Reads the font's horizontal metrics into the shared lookups, without holding them: the
    // tables of a large font take a while, and the other threads go on meanwhile.
    void readMetricsTable();
    // With the shared lock held: the advance in ems from those metrics; -1 without them.
    double tableAdvance(quint32 glyph) const;
    FontKey m_key;
    std::shared_ptr<LoadedFont> m_font;
};

// `outline` (from FontFace::glyphPath) mapped by `t`, on data of its own, so that painting it
// touches nothing another thread reads.
QPainterPath glyphOutline(const QTransform& t, const QPainterPath& outline);

class FontCache {
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    // New keys for every font, so that no thread meets what it loaded before (a font
    // program was replaced).
    void renew();
    // This thread's copy of the font; shared so that it outlives an eviction.
    std::shared_ptr<FontFace> face(const FontKey& key);
    QPainterPath glyphPath(const FontKey& key, quint32 glyph) { return face(key)->glyphPath(glyph); }
    quint32 glyphFor(const FontKey& key, uint ucs4) { return face(key)->glyphFor(ucs4); }
    double advance(const FontKey& key, quint32 glyph) { return face(key)->advance(glyph); }
    bool valid(const FontKey& key) { return face(key)->valid(); }
    double ascent(const FontKey& key) { return face(key)->ascent(); }
    double descent(const FontKey& key) { return face(key)->descent(); }

    // The installed family a font of `name` and `family` without a program is drawn in.
    static QString fallbackFamily(const QString& name, const QString& family);
    // The Chinese face for the characters that family lacks (a standard PDF font's Latin face).
    static QString chineseFamily(const QString& name, const QString& family);
    // Whether a font of `name` and `family` is one of the Chinese system fonts (宋体, 黑体, 楷体,
    // 仿宋...) that set ASCII in half a cell and everything else in a whole one.
    static bool halfWidthAscii(const QString& name, const QString& family);

private:
    int m_serial;   // tells this document's fonts from another's in the thread's store
};

// A glyph rasterised by Qt's own antialiasing rasteriser, as coverage for every colour (drawn
// through GlyphInk), for one device transformation (without translation) and one sub-pixel offset.
struct GlyphMask {
    const uchar* coverage = nullptr; // width x height bytes, rows packed; null for a blank glyph
    int width = 0, height = 0;
    QPoint topLeft;   // device pixels from the glyph origin's whole pixel
};
// Sub-pixel steps per pixel at which a glyph of `px` device pixels per em is kept in
// the store; 0 when it is too small or too large for it and is filled from its outline.
int glyphMaskSteps(double px);
// From the store all render threads share (bounded in bytes); valid until this
// thread's next call. `linear` maps glyph units at
// kGlyphRefSize to device pixels, `subX`/`subY` in 1/`steps` pixels (steps <= 16).
const GlyphMask& glyphMask(FontFace& face, quint32 glyph, const QTransform& linear, int steps, int subX, int subY);

// Lets this thread's hold on an emptied store go, so that a thread that stops rendering
// does not keep the old masks alive; called when a page pass ends.
void releaseStaleGlyphMasks();

// The glyph of `ch` in `standIn`, else in `chinese` when only that has it (a standard PDF font's
// Latin face lacks Chinese); *face is set to the one it is from.
quint32 standInGlyph(FontFace* standIn, FontFace* chinese, uint ch, FontFace** face);

// Starts loading the installed font for `family` in a style on a pool thread, unless some thread
// has loaded it or is loading it: the first text drawn in it then finds it ready or waits less.
void prepareSystemFont(const QString& family, bool bold, bool italic);

} // namespace fixdoc
