#pragma once
// Icons made when first drawn or measured: a window holds many icons that are never shown, and
// Qt reads an icon's file when the icon is made (for some formats loading every image plug-in).

#include <QIcon>

#include <functional>

// An icon whose modes and states are those of the icon `make` returns, called once, on the
// icon's first paint or size question. The icon counts as null only once made and found null.
// GUI thread only.
QIcon FVDeferredIcon(std::function<QIcon()> make);
