// Font programs that OFD readers do not take as they are (Type 1, bare CFF as PDF embeds them)
// made into OpenType fonts with CFF outlines, glyph for glyph, so that converted text is drawn
// from one font file rather than from paths.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace fixdoc {
namespace pdfcontent {

struct OpenTypeNames {
    QString family; // name table's family; the PostScript name is made from it
    bool bold = false, italic = false;
};

// An OpenType font with the glyphs of `program` at the glyph indexes FreeType gives them there:
// a bare CFF (name-keyed or CID-keyed) is kept as its 'CFF ' table, a Type 1 program's outlines
// are written as a new CFF. `cmap` maps Unicode to glyph index. Empty when FreeType cannot read it.
QByteArray openTypeFont(const QByteArray& program, bool type1, const QMap<uint, quint32>& cmap,
                        const OpenTypeNames& names);

// Whether the sfnt `program` has table `tag`.
bool hasTable(const QByteArray& program, const char* tag);

// The TrueType `program` with a character map of `cmap` (Unicode to glyph index) where it has none;
// as it is otherwise, or when it cannot be read as one font.
QByteArray withCmap(const QByteArray& program, const QMap<uint, quint32>& cmap);

} // namespace pdfcontent
} // namespace fixdoc
