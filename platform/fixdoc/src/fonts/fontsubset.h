// Font programs cut down to the glyphs a document draws, with HarfBuzz's subsetter.
#ifndef FIXDOC_FONTSUBSET_H
#define FIXDOC_FONTSUBSET_H

#include <QByteArray>
#include <QSet>

namespace fixdoc {

// `program` (TrueType or OpenType) with only `glyphs` (and .notdef) drawn, each at its own index,
// so that text naming them stays right; its characters mapping to those glyphs kept. Empty when
// HarfBuzz cannot read or cut it.
QByteArray subsetFont(const QByteArray& program, const QSet<quint32>& glyphs);

} // namespace fixdoc

#endif
