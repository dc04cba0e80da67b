#pragma once
#include <QString>

// The style sheet of the suite's context menus: light grey with a blue selection, items 30 pixels
// high with 20 pixels on the left and `rightPadding` on the right (design pixels, scaled to the
// screen); disabled items are greyed when `greyDisabled`.
QString FVMenu_styleSheet(int rightPadding, bool greyDisabled);
