/*
 * Chooses annotations by kind while poppler renders, and afterwards reduces a full render to the
 * pixels that differ from the bare one.
 */
#include "pdflayers.h"

#include <Annot.h>

namespace fixdoc {

bool pdfShowsAnnot(Annot* annot, void* choice)
{
    const auto* c = static_cast<const PdfLayerChoice*>(choice);
    return annot->getType() == Annot::typeWidget ? c->forms : c->annotations;
}

QImage pdfLayersAlone(QImage all, const QImage& bare)
{
    // Pixels are compared as whole QRgb values, so both images need one shared 32-bit format.
    const QImage base = bare.convertToFormat(all.format());
    if (all.isNull() || base.size() != all.size())
        return QImage();
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < all.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(all.scanLine(y));
        const auto* under = reinterpret_cast<const QRgb*>(base.constScanLine(y));
        for (int x = 0; x < all.width(); ++x) {
            if (line[x] == under[x])
                line[x] = white;
        }
    }
    return all;
}

} // namespace fixdoc
