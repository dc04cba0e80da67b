#pragma once
#include "FVReaderPlugin.h"

// The OFD reader plug-in: opens OFD documents that the frame hands over in their own window.
class FVOFDRead : public FVReaderPlugin
{
    Q_OBJECT
public:
    explicit FVOFDRead(FVMainWindow* mainWindow);
};
