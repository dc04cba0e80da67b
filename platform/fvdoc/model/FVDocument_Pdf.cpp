#include "FVDocument_Pdf.h"

#include <fixdoc/fixdocument.h>
#include <poppler-qt5.h>

#include <QFontDatabase>

FVDocument_Pdf::FVDocument_Pdf(QObject* parent) : FVDocument(parent) {}
FVDocument_Pdf::~FVDocument_Pdf() = default;

int FVDocument_Pdf::getDocType() const
{
    return FVDOC_TYPE_PDF;
}

QList<FVFontInfo> FVDocument_Pdf::getFontInfo()
{
    QList<FVFontInfo> out;
    if (!engine())
        return out;
    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::loadFromData(getFileStream()));
    if (!pdf || pdf->isLocked())
        return out;
    const QStringList families = QFontDatabase().families();
    for (const Poppler::FontInfo& f : pdf->fonts()) {
        FVFontInfo i;
        i.name = f.name();
        i.fontType = f.typeName();
        i.encoding = f.isEmbedded() ? QStringLiteral("Embedded") : QStringLiteral("Standard");
        i.substituted = !f.isEmbedded() && !families.contains(f.name(), Qt::CaseInsensitive);
        out << i;
    }
    return out;
}
