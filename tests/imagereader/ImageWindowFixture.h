#pragma once
// The desktop frame with its plug-ins loaded, images opened through it, and the image window's
// ribbon driven like a user does.

#include "FVAbstractPlugin.h"
#include "FVDocument.h"
#include "FVFrame.h"
#include "FVModuleManager.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "ImageChildFrame.h"
#include "ImageViewScene.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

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

inline FVRibbonControl* control(ImageChildFrame* w, const QString& id)
{
    return w && w->ribbonBar() ? w->ribbonBar()->findChild<FVRibbonControl*>(id) : nullptr;
}

// Clicks the ribbon button `id`; false when it is missing or disabled.
inline bool click(ImageChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->contentWidget()) : nullptr;
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

inline bool isEnabled(ImageChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    return c && c->contentWidget() && c->contentWidget()->isEnabled();
}

inline bool isChecked(ImageChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->contentWidget()) : nullptr;
    return button && button->isChecked();
}

inline QComboBox* zoomBox(ImageChildFrame* w)
{
    FVRibbonControl* c = control(w, QStringLiteral("ribbon_button_bili"));
    return c ? qobject_cast<QComboBox*>(c->contentWidget()) : nullptr;
}

// Types `text` into the zoom box and ends the edit with Return.
inline void typeZoom(ImageChildFrame* w, const QString& text)
{
    QComboBox* combo = zoomBox(w);
    combo->lineEdit()->selectAll();
    combo->lineEdit()->setText(text);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
}

inline QString text(ImageChildFrame* w, const QString& id)
{
    return w->getControlProp(id, QStringLiteral("text")).toString();
}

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
