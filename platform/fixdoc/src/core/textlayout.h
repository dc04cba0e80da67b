// The page's characters as a reader meets them: glyphs gathered into words, words into lines,
// lines into blocks, blocks in reading order. One analysis on glyph boxes, whatever the format.
#ifndef FIXDOC_TEXTLAYOUT_H
#define FIXDOC_TEXTLAYOUT_H

#include "fixdoc/fixdocument.h"

#include <QList>

namespace fixdoc {

// `chars` in reading order: columns and blocks kept apart, each line's characters along its own
// direction, one space between words (the source's white space replaced), `line` numbering the
// lines of the page in that order.
QList<TextChar> layoutText(const QList<TextChar>& chars);

} // namespace fixdoc

#endif
