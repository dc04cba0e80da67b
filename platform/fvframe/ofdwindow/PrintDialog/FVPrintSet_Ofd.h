#pragma once
#include "FVPrintDialog_Ofd.h"
#include "FVPrintSet.h"

class FVMainWindow;
class OfdChildFrame;

// The controller of one print request of an OFD window: the platform print controller with the
// OFD dialog's content boxes, print areas and log.
class FVPrintSet_Ofd : public FVPrintSet {
    Q_OBJECT
public:
    // A child of `window` (may be null); the dialog it creates is the window's child widget.
    FVPrintSet_Ofd(FVMainWindow* mainWindow, OfdChildFrame* window);
    ~FVPrintSet_Ofd() override;

    // Bits 0 body, 1 annotations, 2 seals, 4 masks, 5 background template; -1 ticks all five.
    void setContentFlg(int bits) override;

    FVPrintDialog_Ofd* dialog() const;

protected:
    int contentFlags() const override;
    QImage* renderPage(int page, float scale, float rotation, int dpiX, int dpiY, int flags) override;
    QImage* renderArea(int page, const QRectF& area, float scale, float rotation, int dpiX, int dpiY,
                       int flags) override;
    int directPrintFlags(bool grey) const override;
    bool paintsAsVectors(int page, int flags) const override;
    void log(const char* function, int line, const QString& text) override;
};
