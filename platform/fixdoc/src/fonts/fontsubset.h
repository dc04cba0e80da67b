// Font programs cut down to the glyphs a document draws, with HarfBuzz's subsetter, and the
// characters their Unicode map gives glyphs for.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>

namespace fixdoc {

// `program` (TrueType or OpenType) with only `glyphs` (and .notdef) drawn, each at its own index,
// so that text naming them stays right; its characters mapping to those glyphs kept. Empty when
// HarfBuzz cannot read or cut it.
QByteArray subsetFont(const QByteArray& program, const QSet<quint32>& glyphs);

// How readers look text up in a font program: character (UCS-4) -> glyph index from its Unicode
// cmap only, never a symbol table, and those glyphs' advances in ems.
struct CharMap {
    QHash<uint, quint32> glyphs;
    QHash<quint32, double> advances;
};
// Empty when `program` has no Unicode cmap or cannot be read.
CharMap unicodeGlyphs(const QByteArray& program);

} // namespace fixdoc
