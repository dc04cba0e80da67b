#pragma once
// Mouse-tool and full-screen helpers shared by the scroll-area page views.

#include <QCursor>
#include <QPixmap>
#include <QSize>
#include <QSizeF>

class QWidget;

// The hover cursor of the theme ("annotplugin/annot_hover.png", hot spot 0, 0); a pointing
// hand when the theme has none.
QCursor FVDoc_hoverCursor();
// The seal picture of the seal component's `sealIndex` at its own size in millimetres, for
// `scale` view pixels per page unit (1/96 inch); null when the component answers no seal.
QPixmap FVDoc_sealPlacePixmap(int sealIndex, float scale);
// True while `view` is shown as its own top-level window.
bool FVDoc_isFullScreenRead(const QWidget* view);
// Makes `view` a frameless window over its screen, or with `mode` 1 and two screens the other one.
void FVDoc_enterFullScreenRead(QWidget* view, int mode);
// Puts `view` back into its parent, filling it; nothing when not in full-screen reading.
void FVDoc_exitFullScreenRead(QWidget* view);

// What a fit zoom mode fits into the room it is given.
enum class FVDocFit { Width, Height, Page };
// The size of a page of `size` turned `degrees`, rounded to whole units: a quarter turn swaps
// the sides exactly (no sine left over to cut a pixel off).
QSize FVDoc_turnedSize(const QSizeF& size, double degrees);
// View pixels per page unit that show `page` (units) whole within `room` (pixels) by its width,
// its height or both; never below `minScale`; 0 for a page or room without extent.
float FVDoc_fitScale(FVDocFit fit, const QSizeF& page, const QSizeF& room, float minScale);
