/*
 * Settles which image type code the document reports, with PNG standing in for a code outside the
 * PNG to GIF range, and builds its print flags.
 */
#include "FVDocument_Img.h"

FVDocument_Img::FVDocument_Img(int docType, QObject* parent)
    : FVDocument(parent), m_type(docType >= FVDOC_TYPE_PNG && docType <= FVDOC_TYPE_GIF ? docType : FVDOC_TYPE_PNG)
{
}

FVDocument_Img::~FVDocument_Img() = default;

int FVDocument_Img::getDocType() const
{
    return m_type;
}

stPrintParam FVDocument_Img::printParam(const stPrintParam& request) const
{
    stPrintParam r = request;
    const bool grey = request.flags == 1 || (request.flags & PRINT_GREY);
    // Other request bits are dropped.
    r.flags = PRINT_BODY | (grey ? PRINT_GREY : 0);
    return r;
}
