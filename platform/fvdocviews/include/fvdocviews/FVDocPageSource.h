#pragma once
// A paged document as a page view reads it.

#include <QImage>
#include <QRectF>
#include <QSize>

class FVDocument;

// Pages are counted from 1; sizes are in page units, which the view's scale turns into pixels.
class FVDocPageSource {
public:
    virtual ~FVDocPageSource() = default;

    virtual int pageCount() const = 0;
    // The page's size in page units as the document knows it now.
    virtual QSize pageSize(int page) const = 0;
    // The region `unitRect` (page units) of `page` rendered for a view at `scale`, about `pixels`
    // large; a null image when the document gives none.
    virtual QImage renderRegion(int page, const QRectF& unitRect, float scale, const QSize& pixels) = 0;
    // The document the pages come from (not owned), when they come from one: its blocks are then
    // rendered on workers, not through renderRegion. Null otherwise.
    virtual FVDocument* document() const { return nullptr; }
};
