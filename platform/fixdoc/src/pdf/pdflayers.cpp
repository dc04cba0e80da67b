/*
 * Filters a page's annotations as poppler offers them and, separately, isolates what the layers
 * painted. pdfDrawsAnnot asks for the layer choice first and charges the byte budget only for
 * annotations that pass, so hidden ones cost nothing. The budget keeps its count between calls, so
 * each pass needs its own.
 */
#include "pdf/pdflayers.h"

#include "core/log.h"

#include <Annot.h>
#include <Stream.h>

namespace fixdoc {

bool pdfShowsAnnot(Annot* annot, void* choice)
{
    const auto* c = static_cast<const PdfLayerChoice*>(choice);
    return annot->getType() == Annot::typeWidget ? c->forms : c->annotations;
}

bool pdfAnnotFits(Annot* annot, PdfAnnotBudget* budget)
{
    // Once overspent, even a tiny annotation is refused, and the message below is logged just once
    // per budget.
    if (budget->left < 0)
        return false;
    const Object ap = annot->getAppearance();
    if (!ap.isStream())
        return true;
    BaseStream* base = ap.getStream()->getBaseStream();
    // With a 1000-byte file, a stream starting at 900 that claims 5000 bytes is charged 100; a
    // negative claim is charged 0.
    long long bytes = base ? base->getLength() : 0;
    // A stream's length may claim more than the file holds; reading stops at its end.
    if (base && budget->file > 0)
        bytes = qBound(0LL, budget->file - static_cast<long long>(base->getStart()), qMax(0LL, bytes));
    budget->left -= bytes;
    if (budget->left < 0)
        qCInfo(lcFixdoc) << "PDF annotations past" << kMaxAppearanceBytes << "bytes of appearance streams left out";
    return budget->left >= 0;
}

bool pdfDrawsAnnot(Annot* annot, void* budget)
{
    auto* b = static_cast<PdfAnnotBudget*>(budget);
    if (b->choice && !pdfShowsAnnot(annot, const_cast<PdfLayerChoice*>(b->choice)))
        return false;
    return pdfAnnotFits(annot, b);
}

QImage pdfLayersAlone(QImage all, const QImage& bare)
{
    // Pixels compare as whole QRgb values, so `all` must have 32 bits a pixel.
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
