#pragma once
// Reading and pressing a document window's ribbon as a user sees it: controls by id, their
// enabled, checked and text state, a click, and the zoom box typed into.
#include "FVChildFrame.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

namespace ribbonprobe {

// Through the ribbon's lookup, as the window's own commands and verbs find controls: a tab not
// shown yet gets its controls then.
inline FVRibbonControl* control(FVChildFrame* w, const QString& id)
{
    return w && w->ribbonBar() ? w->ribbonBar()->control(id) : nullptr;
}

// The content widget's enabled state; system-menu and quick-access entries by their own.
inline bool isEnabled(FVChildFrame* w, const QString& id)
{
    if (FVRibbonControl* c = control(w, id))
        return c->contentWidget() && c->contentWidget()->isEnabled();
    FVRibbonBar* bar = w ? w->ribbonBar() : nullptr;
    if (!bar)
        return false;
    for (QWidget* container : {bar->getSystemMenu(), bar->getQuickAccessBar()})
        if (auto* entry = container ? container->findChild<QWidget*>(id) : nullptr)
            return entry->isEnabled();
    qWarning("no control %s", qPrintable(id));
    return false;
}

inline bool isChecked(FVChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    return c && c->widgetProperty(QStringLiteral("checked"), false).toBool();
}

inline QString text(FVChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    return c ? c->widgetProperty(QStringLiteral("text"), false).toString() : QString();
}

// A user's click on a ribbon button; fails the test when there is none.
inline void click(FVChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    QVERIFY2(c, qPrintable(id));
    auto* b = qobject_cast<QAbstractButton*>(c->contentWidget());
    QVERIFY2(b, qPrintable(id));
    b->click();
}

// A user's click on the ribbon button `id`; false when it is missing or disabled.
inline bool clickIfEnabled(FVChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->contentWidget()) : nullptr;
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

// The ribbon's zoom box "ribbon_button_bili", or null.
inline QComboBox* zoomBox(FVChildFrame* w)
{
    FVRibbonControl* c = control(w, QStringLiteral("ribbon_button_bili"));
    return c ? qobject_cast<QComboBox*>(c->contentWidget()) : nullptr;
}

// Types `text` into the zoom box and ends the edit with Return.
inline void typeZoom(FVChildFrame* w, const QString& text)
{
    QComboBox* combo = zoomBox(w);
    QVERIFY(combo && combo->lineEdit());
    combo->lineEdit()->selectAll();
    combo->lineEdit()->setText(text);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
}

} // namespace ribbonprobe
