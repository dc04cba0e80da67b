#pragma once

#include "DiffLoc.h"
#include "FVDocColumnViewPrivate.h"
#include "FVDocPageSource.h"

#include <QImage>
#include <QList>
#include <QMap>

class CompareScene;
class FVDocument;
class QPainter;

// An FVDocument as the comparison pane reads it.
class CompareDocSource : public FVDocPageSource {
public:
    explicit CompareDocSource(FVDocument* doc) : doc(doc) {}
    int pageCount() const override;
    QSize pageSize(int page) const override;
    // The document renders at the scale the view handed it.
    QImage renderRegion(int page, const QRectF& unitRect, float scale, const QSize& pixels) override;
    FVDocument* document() const override { return doc; }

    FVDocument* doc;
};

// State of CompareScene beyond the column view's: its document and the difference marks.
class CompareScenePrivate : public FVDocColumnViewPrivate {
public:
    CompareScenePrivate(CompareScene* view, FVDocument* document);

    void paintPage(QPainter& painter) override;
    void paintMarks(QPainter& painter);
    // True when `d` is the place of a layout record of the shared list.
    bool onLayoutMark(const _diff_loc& d) const;

    CompareScene* q;
    FVDocument* doc;
    QMap<int, QImage> diffImages;
    _diff_loc curDiff{0, 0, 0, 0, 0, 0};
    QList<_diff_loc>* sharedDiff = nullptr;

protected:
    // Marks are sized with the document's scale: it follows the view's.
    void scaleApplied(float s) override;

private:
    CompareDocSource m_source;
};
