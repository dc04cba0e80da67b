#ifndef FVPRINTSET_IMG_H
#define FVPRINTSET_IMG_H

#include "FVPrintSet.h"

class FVMainWindow;
class FVPrintDialog_Img;
class ImageChildFrame;
class QImage;

// The print controller of an image window: the platform's print run over the image print
// dialog, every page rendered whole by the document.
class FVPrintSet_Img : public FVPrintSet {
    Q_OBJECT
public:
    // A child of `frame` (may be null); the dialog it creates is the window's child widget.
    FVPrintSet_Img(FVMainWindow* mainWindow, ImageChildFrame* frame);
    ~FVPrintSet_Img() override;

    // Page `page` (from 1) whole at `scale` turned `rotation` (0 or 90) as a new image the
    // caller deletes; null without a document or when it cannot be rendered.
    QImage* getPageImageByArea(long page, float scale, float rotation, int dpiX, int dpiY, int flags);
    FVPrintDialog_Img* dialog() const;
    // Always true: a duplex image job sets the printer double-sided and is sent once.
    bool supportDuplex(const QString& printerName) override;

protected:
    FVDocument* document() const override;
    int currentPage() const override;
    int pageCount() const override;
    int contentFlags() const override;
    QImage* renderPage(int page, float scale, float rotation, int dpiX, int dpiY, int flags) override;
    int directPrintFlags(bool grey) const override;

private:
    ImageChildFrame* imageWindow() const;
};

#endif
