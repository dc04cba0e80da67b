#pragma once
#include "FVReaderPlugin.h"

// The PDF reader plug-in: opens PDF documents that the frame hands over in their own window.
class FVPDFRead : public FVReaderPlugin
{
    Q_OBJECT
public:
    explicit FVPDFRead(FVMainWindow* mainWindow);
};
