#pragma once
#include "FVDialog.h"

class FVFixedChildFrame;

// The properties of the PDF window's document: file, size, pages and what it permits.
class FVDocPropDialog_Pdf : public FVDialog
{
    Q_OBJECT
public:
    explicit FVDocPropDialog_Pdf(FVFixedChildFrame* window);
};
