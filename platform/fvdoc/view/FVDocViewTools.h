#pragma once
// Mouse-tool and full-screen helpers shared by the scroll-area page views.

#include <QCursor>
#include <QPixmap>

class QWidget;

// The hover cursor of the theme ("annotplugin/annot_hover.png", hot spot 0, 0); a pointing
// hand when the theme has none.
QCursor FVDoc_hoverCursor();
// The seal picture of the seal component's `sealIndex`, sized for `scale` view pixels per page
// unit; null when the component answers no seal.
QPixmap FVDoc_sealPlacePixmap(int sealIndex, float scale);
// True while `view` is shown as its own top-level window.
bool FVDoc_isFullScreenRead(const QWidget* view);
// Makes `view` a frameless window over its screen, or with `mode` 1 and two screens the other one.
void FVDoc_enterFullScreenRead(QWidget* view, int mode);
// Puts `view` back into its parent, filling it; nothing when not in full-screen reading.
void FVDoc_exitFullScreenRead(QWidget* view);
