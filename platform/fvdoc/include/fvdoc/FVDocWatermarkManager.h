#pragma once
#include "FVDocRecords.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

class FVDocument;
class QPainter;

// One watermark as the manager lists it: a document one (its page annotations) or one
// kept in memory for the screen or for printing.
struct stWatermarkEntry {
    int target = 0;                       // FVDocWatermarkManager::Target
    int index = -1;                       // memory watermarks: position in their list
    QList<QPair<int, qint64>> annots;     // document watermarks: (page, annotation id)
    bool known = false;                   // the record's fields were stored with it
    stWatermarkParam param;
};

class FVDocWatermarkManager : public QObject
{
    Q_OBJECT
public:
    enum Target { Document = 0, Running = 1, Print = 2 };

    // One copy of a watermark on a page: `box` in the coordinates that `transform` maps
    // onto the page (both in the units the layout was asked in).
    struct Placement {
        QTransform transform;
        QRectF box;
    };

    explicit FVDocWatermarkManager(FVDocument* doc);

    // Target 0 writes watermark annotations into the document; 1 and 2 are kept
    // in memory and painted over the pages by drawWatermarks.
    virtual bool addWatermark(stWatermarkParam& param, int target);
    // Removes every document watermark (annotations of type Watermark).
    virtual bool deleteWatermark();
    void clearRunningWatermark();
    void clearPrintWatermark();

    // A copy of the running (1) or print (2) watermarks, taken under the lock: safe on render threads.
    QList<stWatermarkParam> watermarks(int target) const;
    // Document watermarks (also other producers', one per annotation), then running and print.
    QList<stWatermarkEntry> listWatermarks() const;
    bool removeWatermark(const stWatermarkEntry& entry);

    // Paints the display (forPrint false) or print watermarks of `page` over it;
    // the painter maps page units.
    void drawWatermarks(QPainter* painter, int page, bool forPrint) const;
    static bool appliesTo(const stWatermarkParam& p, int page, int pageCount);
    // Paints one watermark over a page of `pageSize` page units.
    static void paintWatermark(QPainter* painter, const stWatermarkParam& p, const QSizeF& pageSize);

    // Anchor 0..8 from a horizontal (0 left, 1 centre, 2 right) and vertical (0 top,
    // 1 centre, 2 bottom) alignment, and back.
    static int positionOf(int h, int v);
    static void alignmentOf(int position, int* h, int* v);
    // The rectangle, in the grid's unrotated coordinates, that a grid of stepX × stepY cells
    // turned by `angle` degrees about the page's top-left corner needs to cover the page.
    static void tiledRect(const QSizeF& pageSize, float stepX, float stepY, int angle, float& x, float& y,
                          float& w, float& h);
    // Where the copies of a watermark go on a page of `pageSize` units, `scale` units per page
    // pixel: `item` is the text's advance and height (text) or the scaled picture's size.
    static QList<Placement> placements(const stWatermarkParam& p, const QSizeF& pageSize, const QSizeF& item,
                                       double scale);
    // The font a text watermark is drawn in on pages (pixel size in page units).
    static QFont pageFont(const stWatermarkParam& p);

signals:
    void watermarkChanged();

private:
    FVDocument* m_doc;
    // Render threads paint the in-memory watermarks while the UI thread changes them:
    // readers take a copy under the lock, writers change the lists under it.
    mutable QMutex m_lock;
    QList<stWatermarkParam> m_running, m_print;
};
