#pragma once
#include "FVPrintDialog_Pdf.h"
#include "FVPrintSet.h"

class FVMainWindow;
class PdfChildFrame;

// The controller of one print request of a PDF window: the platform print controller with the
// PDF dialog's content choice, a page renderer that splits very large pages into tiles, and
// one-page sheets that show the page centred.
class FVPrintSet_Pdf : public FVPrintSet {
    Q_OBJECT
public:
    // A child of `window` (may be null); the dialog it creates is the window's child widget.
    FVPrintSet_Pdf(FVMainWindow* mainWindow, PdfChildFrame* window);
    ~FVPrintSet_Pdf() override;

    // 1 chooses "正文", 3 "正文和批注", 8 "仅表单域", 10 "表单域和批注"; other values change nothing.
    void setContentFlg(int flags) override;
    // One page (from 1) as a new image the caller deletes, or null without document. Pages of
    // more than 4000 page units a side are rendered in tiles and put together.
    QImage* getPageImageByArea(long page, float scale, float rotation, int dpiX, int dpiY, int flags);

    FVPrintDialog_Pdf* dialog() const;

protected:
    int contentFlags() const override;
    QImage* renderPage(int page, float scale, float rotation, int dpiX, int dpiY, int flags) override;
    bool printWholePage(int page, float scale, float rotation, const QSize& viewport, int dpiX, int dpiY, int flags,
                        const DrawFunction& draw) override;
    QImage* renderArea(int page, const QRectF& area, float scale, float rotation, int dpiX, int dpiY,
                       int flags) override;
    int directPrintFlags(bool grey) const override;

private:
    // Renders `rect` (page units) of the page once; null when the engine fails.
    QImage* renderRect(int page, const QRectF& rect, float scale, float rotation, int dpiX, int dpiY, int flags);
};
