/*
 * Reports the PDF type code and lists the engine's fonts, each with its name, type and whether it
 * is embedded.
 */
#include "FVDocument_Pdf.h"

#include <fixdoc/fixdocument.h>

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
    const QStringList families = QFontDatabase().families();
    for (const fixdoc::FontResource& f : engine()->fontResources()) {
        FVFontInfo i;
        i.name = f.name;
        i.fontType = f.type;
        i.encoding = f.embedded ? QStringLiteral("Embedded") : QStringLiteral("Standard");
        // An embedded font is never substituted; one that is not embedded counts as substituted
        // when no installed family has its name, ignoring case.
        i.substituted = !f.embedded && !families.contains(f.name, Qt::CaseInsensitive);
        out << i;
    }
    return out;
}
