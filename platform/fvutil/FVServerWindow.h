// What the display server holds of a window before the program has read it from its events.
#ifndef FVSERVERWINDOW_H
#define FVSERVERWINDOW_H

#include <QSize>
#include <QtGui/qwindowdefs.h>

// The size in device pixels the X server gives the native window `window` now: a window manager
// may have resized a window just shown before the program has read the news. Invalid off X11,
// for a window not yet made, or when the server cannot be asked.
QSize FVUtil_serverWindowSize(WId window);

#endif
