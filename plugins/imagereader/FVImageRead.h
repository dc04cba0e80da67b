#ifndef FVIMAGEREAD_H
#define FVIMAGEREAD_H

#include "FVAbstractPlugin.h"

#include <QPointer>

class FVMainWindow;

// The image reader plug-in: shows the image documents (types 5 to 9) that the frame opened,
// each in its own image window.
class FVImageRead : public FVAbstractPlugin {
    Q_OBJECT
public:
    explicit FVImageRead(FVMainWindow* mainWindow);
    ~FVImageRead() override;

    void initPlugin() override;
    QString icon() override;
    QString text() override;
    QString version() override;
    using FVAbstractPlugin::openFile;
    // Shows `doc` in a new window and records it unless `flag` is set; false for a null
    // document, another type or without a main window.
    bool openFile(FVDocument* doc, bool flag) override;
    // "png", "jpg", "jpeg", "bmp", "tif", "tiff", "gif".
    QStringList supportFileFormat() override;

private:
    QPointer<FVMainWindow> m_mainWindow;
};

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow);

#endif
