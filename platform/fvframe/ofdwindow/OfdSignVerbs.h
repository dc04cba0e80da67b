#pragma once
#include "FVDocRecords.h"
#include "OESRecords.h"

#include <QSizeF>
#include <QString>

class OfdChildFrame;

// The signing verbs host programs call on an OFD window: sign a page, a range of pages or across
// the pages, remove all signatures, and list the signatures as XML.
class OfdSignVerbs {
public:
    explicit OfdSignVerbs(OfdChildFrame& window) : m_w(window) {}

    // 0 when placed (and the document saved), -1 otherwise. posMode 1: "x*y" in page units,
    // 2: in percent of the page; the point is the seal's centre.
    int CreateSignature(int sealIndex, const QString& password, int pageNo, int posMode, const QString& pos,
                        const QString& area);
    bool SeriesSignature(int first, int last, int sealIndex, const QString& password, int posMode, const QString& pos,
                         const QString& area);
    // corner != 0: the point is the seal's top-left corner.
    bool FastSeriesSignature(int first, int last, int sealIndex, const QString& password, int posMode,
                             const QString& pos, const QString& area, int corner);
    // shareMode 2: shares holds the first page's percent; otherwise one percent per page.
    int CreateStraddleSignature(int sealIndex, const QString& password, const QString& pos, int shareMode, int page,
                                const QString& shares, const QString& area);
    bool DestroySignature();
    QString SignatureItem(int index);

private:
    stSeal* sealForVerb(int sealIndex, const QString& password);
    QSizeF sealSizeOf(const stSignature* record) const;
    bool placeForVerb(stSignature* record, int page, int x, int y, bool corner, bool straddle, int repaint);
    bool verbPosition(int page, int mode, const QString& text, int* x, int* y) const;
    bool seriesSign(const char* verb, int first, int last, int sealIndex, const QString& password, int posMode,
                    const QString& pos, const QString& area, bool corner);
    bool straddleShares(stStraddleSignature* record, int shareMode, const QString& shares);

    OfdChildFrame& m_w;
};
