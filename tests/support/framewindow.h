#pragma once

// A document opened in the desktop frame as the user opens it: the frame shown at a given
// place, the file opened through it, its first pages rendered.

#include "FVDocViewScene.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"

#include <QRect>
#include <QtTest>

// The fixed-layout window of `path` in `frame`; null when the file did not open or its pages
// did not render within 30 seconds.
inline FVFixedChildFrame* fvOpenInFrame(FVFrame* frame, const QString& path, const QRect& geometry)
{
    frame->setGeometry(geometry);
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame) || !frame->openFileByPath(path))
        return nullptr;
    auto* w = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    if (!w || !QTest::qWaitFor([w] { return !w->getView()->isRendering(); }, 30000))
        return nullptr;
    return w;
}
