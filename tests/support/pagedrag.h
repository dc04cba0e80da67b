// A left-button drag in a page view, as a hand makes it: press, a move half way, a move to the
// end, release.
#pragma once
#include "FVDocViewScene.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

// Drags on page `page` of `view` from `from` to `to` (page positions).
inline void fvDragOnPage(FVDocViewScene* view, int page, const QPointF& from, const QPointF& to)
{
    QWidget* vp = view->viewport();
    const QPoint a = view->physicalPagePosToclientViewPos(page, from).toPoint();
    const QPoint b = view->physicalPagePosToclientViewPos(page, to).toPoint();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, a);
    QMouseEvent move(QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QMouseEvent end(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &end);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, b);
}
