#pragma once
// Reading and pressing a document window's ribbon as a user sees it: controls by id, their
// enabled, checked and text state, and a click.
#include "FVFixedChildFrame.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"

#include <QAbstractButton>
#include <QtTest>

namespace ribbonprobe {

inline FVRibbonControl* control(FVFixedChildFrame* w, const QString& id)
{
    return w->ribbonBar() ? w->ribbonBar()->findChild<FVRibbonControl*>(id) : nullptr;
}

// The content widget's enabled state; system-menu and quick-access entries by their own.
inline bool isEnabled(FVFixedChildFrame* w, const QString& id)
{
    if (FVRibbonControl* c = control(w, id))
        return c->contentWidget()->isEnabled();
    FVRibbonBar* bar = w->ribbonBar();
    if (!bar)
        return false;
    for (QWidget* container : {bar->getSystemMenu(), bar->getQuickAccessBar()})
        if (auto* entry = container->findChild<QWidget*>(id))
            return entry->isEnabled();
    qWarning("no control %s", qPrintable(id));
    return false;
}

inline bool isChecked(FVFixedChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    return c && c->widgetProperty(QStringLiteral("checked"), false).toBool();
}

inline QString text(FVFixedChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    return c ? c->widgetProperty(QStringLiteral("text"), false).toString() : QString();
}

// A user's click on a ribbon button; fails the test when there is none.
inline void click(FVFixedChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    QVERIFY2(c, qPrintable(id));
    auto* b = qobject_cast<QAbstractButton*>(c->contentWidget());
    QVERIFY2(b, qPrintable(id));
    b->click();
}

} // namespace ribbonprobe
