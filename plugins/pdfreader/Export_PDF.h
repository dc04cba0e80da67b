#pragma once
#include "Export.h"

// The PDF window's export dialog: the export dialog without a PDF target (OFD, TXT and the four
// page-image types).
class Export_PDF : public Export {
    Q_OBJECT
public:
    explicit Export_PDF(FVFixedChildFrame* window);
};
