// An image document (PNG, JPEG, BMP, TIFF, GIF): one page per frame.
#ifndef FVDOCUMENT_IMG_H
#define FVDOCUMENT_IMG_H

#include "FVDocument.h"

class FVDocument_Img : public FVDocument {
    Q_OBJECT
public:
    explicit FVDocument_Img(int docType = FVDOC_TYPE_PNG, QObject* parent = nullptr);
    ~FVDocument_Img() override;

    int getDocType() const override;
    // The image print road's content flags are 1 for greys and 0 for colour; other callers' flags
    // keep their meaning (0x10 greys). A picture always prints its content.
    stPrintParam printParam(const stPrintParam& request) const override;

private:
    int m_type;
};

#endif
