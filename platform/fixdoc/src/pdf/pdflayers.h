// PDF renders that leave out some of a page's layers (its content, its annotations, its form
// fields): poppler asks, annotation by annotation, whether to draw it, so the choice is made per
// render on the document's shared devices without changing what other renders see.
#pragma once

#include <QImage>

class Annot;

namespace fixdoc {

// The annotation layers one render shows.
struct PdfLayerChoice {
    bool annotations = true; // every annotation but form fields
    bool forms = true;       // form fields (widget annotations)
};

// poppler's question during a render: whether `annot` is drawn; `choice` is a PdfLayerChoice.
bool pdfShowsAnnot(Annot* annot, void* choice);

// The bytes of appearance streams that one pass over a page (a render, its text, its drawing
// objects) draws at most; annotations past it are left out. Real pages stay far below it, but
// damaged or hostile files whose appearance streams are never closed each run to the end of the
// file, and thousands of them would make one pass read the file thousands of times.
constexpr long long kMaxAppearanceBytes = 16LL * 1024 * 1024;

// What is left of one pass's appearance bytes, and the layers it shows.
struct PdfAnnotBudget {
    PdfAnnotBudget(long long fileBytes, const PdfLayerChoice* layers = nullptr) : file(fileBytes), choice(layers) {}
    long long file;               // bytes of the whole file: no stream reads past its end
    const PdfLayerChoice* choice; // null: every layer
    long long left = kMaxAppearanceBytes;
};

// Takes the bytes of `annot`'s appearance stream from `budget`; false, leaving the budget spent,
// once they do not fit.
bool pdfAnnotFits(Annot* annot, PdfAnnotBudget* budget);

// poppler's question as pdfShowsAnnot, within the pass's budget; `budget` is a PdfAnnotBudget.
bool pdfDrawsAnnot(Annot* annot, void* budget);

// What the layers add to the bare content: `all` with every pixel that equals `bare` made white.
// Null when the two differ in size.
QImage pdfLayersAlone(QImage all, const QImage& bare);

} // namespace fixdoc
