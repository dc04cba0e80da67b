#include "LayoutCompare.h"

#include "CentralWidget.h"
#include "CompareLog.h"
#include "FVDocument.h"
#include "fvbase/module.h"

#include <QImage>
#include <QRectF>
#include <algorithm>
#include <memory>

namespace {

// As many passes as boxes: each folds into the first box everything that overlaps it as it
// grows (boxes touching along an edge stay apart) and moves the result to the end.
QList<QRect> mergeOverlapping(QList<QRect> boxes)
{
    const int passes = boxes.size();
    for (int pass = 0; pass < passes && !boxes.isEmpty(); ++pass) {
        QRectF current(boxes.first());
        QList<QRect> kept;
        for (int i = 1; i < boxes.size(); ++i) {
            const QRectF other(boxes.at(i));
            if (current.intersects(other))
                current = current | other;
            else
                kept.append(boxes.at(i));
        }
        kept.append(QRect(int(current.x()), int(current.y()), int(current.width()), int(current.height())));
        boxes = kept;
    }
    return boxes;
}

} // namespace

bool diffPageImages(int page, QImage source, QImage compared, QList<_diff_loc>* records)
{
    using DiffBoxes = bool (*)(QImage*, QImage*, QList<QRect>*, QString*);
    QString why;
    const auto diffBoxes =
        reinterpret_cast<DiffBoxes>(fvbase::moduleFunction(QStringLiteral("libFVLayoutDiff.so"), "fvLayoutDiffBoxes", &why));
    if (!diffBoxes) {
        qCWarning(lcCompare) << "layout comparison module not loaded:" << why;
        return false;
    }
    qCDebug(lcCompare) << "page image formats" << int(source.format()) << int(compared.format());
    QList<QRect> boxes;
    if (!diffBoxes(&source, &compared, &boxes, &why)) {
        qCWarning(lcCompare) << "layout comparison of page" << page << "failed:" << why;
        return false;
    }
    QList<_diff_loc> found;
    for (const QRect& r : mergeOverlapping(boxes))
        found.append({page, r.x(), r.y(), r.width(), r.height(), 4});
    std::stable_sort(found.begin(), found.end(), sort_loc);
    records->append(found);
    return true;
}

void CentralWidget::compareCurrentImage(int page)
{
    if (!leftDoc || !rightDoc || page < 1 || page > leftDoc->getPageCount() || page > rightDoc->getPageCount())
        return;
    if (comparedPages.value(page) == 1)
        return;
    std::unique_ptr<QImage> source(leftDoc->getThumbnail(page, 1.0f));
    std::unique_ptr<QImage> compared(rightDoc->getThumbnail(page, 1.0f));
    if (!source || !compared)
        return;
    QList<_diff_loc> records;
    if (!diffPageImages(page, std::move(*source), std::move(*compared), &records))
        qCWarning(lcCompare) << "page" << page << "could not be compared by layout";
    // A pair the image library refuses is refused again on every visit: it counts as compared.
    rightDiffArea.append(records);
    comparedPages[page] = 1;
    compareMode = 1;
}

QString layoutDiffUnavailable()
{
    QString why;
    if (fvbase::moduleFunction(QStringLiteral("libFVLayoutDiff.so"), "fvLayoutDiffBoxes", &why))
        return QString();
    return why.isEmpty() ? QStringLiteral("libFVLayoutDiff.so") : why;
}
