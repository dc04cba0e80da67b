#pragma once
#include "FVDocRecords.h"

#include <QList>
#include <QObject>
#include <QSizeF>

class FVDocument;
class QPainter;

class FVDocWatermarkManager : public QObject
{
    Q_OBJECT
public:
    enum Target { Document = 0, Running = 1, Print = 2 };

    explicit FVDocWatermarkManager(FVDocument* doc);

    // Target 0 writes watermark annotations into the document; 1 and 2 are kept
    // in memory and painted over the pages by drawWatermarks.
    virtual bool addWatermark(stWatermarkParam& param, int target);
    virtual bool deleteWatermark();
    void clearRunningWatermark();
    void clearPrintWatermark();

    QList<stWatermarkParam> watermarks(int target) const;
    // Paints the display (forPrint false) or print watermarks of `page` over it;
    // the painter maps page units.
    void drawWatermarks(QPainter* painter, int page, bool forPrint) const;
    static bool appliesTo(const stWatermarkParam& p, int page, int pageCount);
    // Paints one watermark over a page of `pageSize` page units.
    static void paintWatermark(QPainter* painter, const stWatermarkParam& p, const QSizeF& pageSize);

signals:
    void watermarkChanged();

private:
    FVDocument* m_doc;
    QList<stWatermarkParam> m_running, m_print;
};
