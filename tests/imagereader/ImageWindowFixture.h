#pragma once
// The desktop frame with its plug-ins loaded, images opened through it, and the image window's
// ribbon driven like a user does.

#include "FVAbstractPlugin.h"
#include "FVDocument.h"
#include "FVFrame.h"
#include "FVModuleManager.h"
#include "ImageChildFrame.h"
#include "ImageViewScene.h"
#include "ribbonprobe.h"

#include <QLabel>

namespace ImageWindowTest {

inline FVAbstractPlugin* imagePlugin(FVFrame& frame)
{
    return frame.moduleManager()->pluginForSuffix(QStringLiteral("png"));
}

inline ImageChildFrame* activeWindow(FVFrame& frame) { return qobject_cast<ImageChildFrame*>(frame.activeMdiChild()); }

// The frame shown at a fixed size with `path` opened through it; the new image window or null.
inline ImageChildFrame* openShown(FVFrame& frame, const QString& path)
{
    frame.resize(1000, 760);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame) || !frame.openFileByPath(path))
        return nullptr;
    return activeWindow(frame);
}

using ribbonprobe::control;
using ribbonprobe::isChecked;
using ribbonprobe::isEnabled;
using ribbonprobe::text;
using ribbonprobe::typeZoom;
using ribbonprobe::zoomBox;

// Clicks the ribbon button `id`; false when it is missing or disabled.
inline bool click(ImageChildFrame* w, const QString& id) { return ribbonprobe::clickIfEnabled(w, id); }

// The fit buttons that are checked, in ribbon order.
inline QStringList checkedFits(ImageChildFrame* w)
{
    QStringList on;
    for (const char* id :
         {"ribbon_button_sjdx", "ribbon_button_shiying", "ribbon_button_yegao", "ribbon_button_shiyingye"})
        if (isChecked(w, QString::fromLatin1(id)))
            on << QString::fromLatin1(id);
    return on;
}

} // namespace ImageWindowTest
