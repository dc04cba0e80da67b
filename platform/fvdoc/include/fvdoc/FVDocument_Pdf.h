// A PDF document.
#ifndef FVDOCUMENT_PDF_H
#define FVDOCUMENT_PDF_H

#include "FVDocument.h"

// Declares the PDF kind of FVDocument, with its own answers for document type and font list.
class FVDocument_Pdf : public FVDocument {
    Q_OBJECT
public:
    explicit FVDocument_Pdf(QObject* parent = nullptr);
    ~FVDocument_Pdf() override;

    int getDocType() const override;
    QList<FVFontInfo> getFontInfo() override;
};

#endif
