// Which face of an installed CJK collection draws a PDF font that carries no program.
#pragma once

class GfxFont;

namespace fixdoc {

// Makes poppler draw `font`, a CID font without its program, in the face of the collection file
// it would use whose forms match the font's character collection (Adobe-GB1 or none: the
// Simplified Chinese one). Nothing for other fonts. Call before poppler loads the font.
void steerCjkFace(const GfxFont* font);

} // namespace fixdoc
