#pragma once

// The in-place text editor of an OFD window opened and typed into by real input (xdotool), as
// a user does it: the "编辑" tab, its "编辑文本" button, a double click on the line's frame.

#include "FVFixedChildFrame.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"
#include "FVFixedDocViewScene.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "GraphicsEditRectItem.h"
#include "xinput.h"

#include <QTabBar>
#include <QTextEdit>
#include <QtTest>

// Opens group `group` of page 1 of `w` in the editor and types `typed` after its last
// character; ends the calling test function on a failed step.
inline void fvTypeIntoLine(QWidget* frame, FVFixedChildFrame* w, int group, const QString& typed)
{
    auto* view = static_cast<FVFixedDocViewScene*>(w->getView());
    FVFixedDocEditScenePrivate* dp = view->editScene()->d_func();
    fvXdoSelectTab(w->ribbonBar()->findChild<QTabBar*>(), QStringLiteral("编辑"));
    auto* c = w->ribbonBar()->control(QStringLiteral("ribbon_edit_edittxt"));
    QVERIFY(c && c->contentWidget());
    frame->raise();
    // A second click would leave editing: the button is clicked only when editing is off.
    if (view->tool() != 35)
        QVERIFY(fvXdoClick(c->contentWidget()->mapToGlobal(c->contentWidget()->rect().center())));
    QTRY_COMPARE(view->tool(), 35);
    GraphicsEditRectItem* line = dp->frameOf(1, group);
    QVERIFY2(line, "the line has no frame");
    const QPoint at = view->editScene()->viewport()->mapToGlobal(line->rect().center().toPoint());
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2",
                   "--delay", "60", "1"}));
    QTRY_VERIFY(dp->textEditor());
    QVERIFY(fvXdo({"key", "--delay", "40", "ctrl+End"}));
    QVERIFY(fvXdo({"type", "--delay", "40", typed}));
    QTRY_VERIFY(dp->textEditor()->toPlainText().endsWith(typed));
}
