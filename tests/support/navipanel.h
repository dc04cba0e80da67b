#pragma once

// The navigation panel of a document window in the desktop frame, driven by real input (xdotool).

#include "FVButton.h"
#include "FVPanelToolBar.h"
#include "xinput.h"

#include <QDockWidget>

// The navigation panel docked in `window` (of any document kind); null when it has none.
inline QWidget* fvNaviPanel(QWidget* window)
{
    for (QDockWidget* d : window->findChildren<QDockWidget*>())
        if (QByteArray(d->metaObject()->className()).startsWith("FVNaviPanel"))
            return d;
    return nullptr;
}

// Clicks the panel's tab `index` with `frame` raised; true once that tab is the checked one
// (within 5 seconds), false when the panel or a visible tab is missing or the click failed.
inline bool fvClickNaviTab(QWidget* frame, QWidget* window, int index)
{
    QWidget* panel = fvNaviPanel(window);
    auto* bar = panel ? panel->findChild<FVPanelToolBar*>() : nullptr;
    FVButton* tab = bar ? bar->button(index) : nullptr;
    if (!tab || !tab->isVisible())
        return false;
    frame->raise();
    frame->activateWindow();
    return fvXdoClick(tab->mapToGlobal(tab->rect().center()))
           && QTest::qWaitFor([bar, index] { return bar->checkedIndex() == index; }, 5000);
}
