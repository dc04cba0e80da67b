#ifndef FVIMAGEREAD_H
#define FVIMAGEREAD_H

#include "FVReaderPlugin.h"

// The image reader plug-in: shows the image documents (types 5 to 9) that the frame opened,
// each in its own image window. Suffixes "png", "jpg", "jpeg", "bmp", "tif", "tiff", "gif".
class FVImageRead : public FVReaderPlugin {
    Q_OBJECT
public:
    explicit FVImageRead(FVMainWindow* mainWindow);
};

#endif
