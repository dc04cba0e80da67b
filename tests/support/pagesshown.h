// What a page view and its thumbnails show of each page, for tests that compare the pages
// before and after the pages were moved or deleted.
#pragma once
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVListWidget.h"
#include "FVThumbNailView.h"

#include <QApplication>
#include <QImage>
#include <QList>
#include <QtTest>

// The part of the viewport that page `page` covers, once the view has rendered what it shows;
// null when the tiles did not come.
inline QImage fvShownPart(FVDocViewScene* view, int page)
{
    if (!QTest::qWaitFor([view] { return !view->isRendering(); }, 30000))
        return QImage();
    QApplication::processEvents();
    const QSizeF size = view->getDoc()->getPageSizeF(page);
    const QPointF a = view->physicalPagePosToclientViewPos(page, QPointF(0, 0));
    const QPointF b = view->physicalPagePosToclientViewPos(page, QPointF(size.width(), size.height()));
    const QRect r = QRectF(a, b).normalized().toAlignedRect().intersected(view->viewport()->rect());
    return r.isEmpty() ? QImage() : view->viewport()->grab(r).toImage();
}

// Every page as the view shows it once it went to that page, in page order.
inline QList<QImage> fvShownPages(FVDocViewScene* view)
{
    QList<QImage> r;
    for (int p = 1; p <= view->getDoc()->getPageCount(); ++p) {
        view->gotoPage(p);
        r << fvShownPart(view, p);
    }
    return r;
}

// Every thumbnail's picture, in row order, each row scrolled into view and rendered.
inline QList<QImage> fvThumbnails(FVThumbNailView* thumbs)
{
    QList<QImage> r;
    FVListWidget* list = thumbs->listWidget();
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        list->scrollToItem(item);
        QApplication::processEvents();
        // A thumbnail never drawn is a null picture, which no comparison takes for a page.
        if (!QTest::qWaitFor([&] { return !item->icon().isNull() && !thumbs->rendering(); }, 30000)) {
            r << QImage();
            continue;
        }
        const QList<QSize> sizes = item->icon().availableSizes();
        r << (sizes.isEmpty() ? QImage() : item->icon().pixmap(sizes.first()).toImage());
    }
    return r;
}

// The pages in their order after page `from` was moved to `to`, by their old numbers.
inline QList<int> fvMovedOrder(int pages, int from, int to)
{
    QList<int> order;
    for (int p = 1; p <= pages; ++p)
        order << p;
    order.move(from - 1, to - 1);
    return order;
}
