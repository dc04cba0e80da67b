#ifndef OPGSCENEPRIVATE_H
#define OPGSCENEPRIVATE_H

#include "FVDocColumnViewPrivate.h"
#include "FVDocPageSource.h"

#include <QImage>
#include <QRectF>

class OPGDocument;
class OPGScene;
class QMouseEvent;
class QPainter;

// A package as its page view reads it: sizes rounded to whole page units, tiles from the
// core's pixels.
class OPGDocSource : public FVDocPageSource
{
public:
    explicit OPGDocSource(OPGDocument* doc) : doc(doc) {}
    int pageCount() const override;
    QSize pageSize(int page) const override;
    // Whatever the core does not cover stays white.
    QImage renderRegion(int page, const QRectF& unitRect, float scale, const QSize& pixels) override;

    OPGDocument* doc;
};

// State of OPGScene beyond the column view's: its package, the current page that follows the
// scrolling, signature marks on the tiles, footers and the signing tools.
class OPGScenePrivate : public FVDocColumnViewPrivate
{
public:
    OPGScenePrivate(OPGScene* view, OPGDocument* document);

    void updateCurPageNo();
    bool isCurPage(int page) const;
    void gotoPage(int page, QPoint pos) override;

    void buildSignPixmap(QImage* tile, const QRectF& tileRect, int page);
    static QImage toGray(const QImage& image);

    // Mouse tools.
    bool updateMousePointer(QMouseEvent* event);
    void handleMousePressEvent(QMouseEvent* event) override;
    void handleMouseMoveEvent(QMouseEvent* event) override;
    void placeSeal(QMouseEvent* event);

    OPGScene* q;
    OPGDocument* doc;

protected:
    void trackCurrentPage() override { updateCurPageNo(); }
    void decorateBlock(QImage* image, const QRect& block, int page) override;
    void paintOverPage(QPainter& painter, int page, const QRect& R) override;

private:
    OPGDocSource m_source;
};

#endif
