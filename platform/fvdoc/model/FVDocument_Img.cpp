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
