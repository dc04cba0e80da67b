// PDF renders that leave out some of a page's layers (its content, its annotations, its form
// fields): poppler asks, annotation by annotation, whether to draw it, so the choice is made per
// render on the document's shared devices without changing what other renders see.
#ifndef FIXDOC_PDFLAYERS_H
#define FIXDOC_PDFLAYERS_H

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

// What the layers add to the bare content: `all` with every pixel that equals `bare` made white.
// Null when the two differ in size.
QImage pdfLayersAlone(QImage all, const QImage& bare);

} // namespace fixdoc

#endif
