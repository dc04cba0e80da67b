#pragma once
// The two conversions of in-place text editing that need no overlay: a document run's font as
// the editor shows it, and the editor's content cut into document runs.
#include "FVDocObjectManager_Ofd.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTextFormat>
#include <functional>

class QTextEdit;

// Character format properties of the characters read from a page: the distance to the next
// character of the line in units of the font size (double), and the character read (int, a
// code point). The write-back keeps that distance exactly; a character typed next to one
// takes its format and with it the line's letter spacing, at its own width.
constexpr int kFvAdvanceProperty = QTextFormat::UserProperty + 1;
constexpr int kFvSourceCharProperty = QTextFormat::UserProperty + 2;

// The advance of code point `ch` in `font` without letter spacing, in units of the font size.
double fvEmAdvance(const QFont& font, uint ch);

// The caret's box before `position` of `editor`'s document, in viewport pixels and unrounded.
QRectF fvCaretRect(QTextEdit* editor, int position);

// `runFont` at `scale` (1.0 = 100 %), with the weight and slant its style name tells
// ("Bold" 75, "Black" 87, "Italic").
QFont fvEditorFont(const QFont& runFont, double scale);

// The editor's text as document runs in reading order: each run of one format cut at the
// editor's line breaks, the point size divided by `scale`, tabs as four spaces, no empty
// pieces. Neighbouring characters read from a page that differ only in their spacing form
// one run, whose advances (one per code point) keep the page's distances. `proxyPos` is the editor's top-left in
// overlay pixels, `physicalDpi` the screen's physical horizontal resolution, and `toPage`
// maps an overlay point to page coordinates.
QList<FVDocObjectManager_Ofd::FontInfo> fvTextRuns(QTextEdit* editor, const QPointF& proxyPos, double scale,
                                                   double physicalDpi,
                                                   const std::function<QPointF(const QPointF&)>& toPage);
