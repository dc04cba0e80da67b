/*
 * Ties the scrolling column view to a package document: it supplies page counts, sizes and pixels,
 * and works out which page counts as current. loadDoc creates the private part and has to come
 * first, as reset does nothing without it. Scrolling leads to updateCurPageNo, which guesses a
 * page and lets isCurPage decide among its neighbours. gotoPage works the other way round and sets
 * the scroll bars from a page and a position.
 */
#include "OPGScene.h"
#include "OPGScenePrivate.h"

#include "FVUtil.h"
#include "Log.h"
#include "OPGDocument.h"

#include <QScrollBar>
#include <cstring>

namespace {

int gap()
{
    return FVUtil_scalePixel(10);
}

// Qt's rounding, halves upward, in double precision.
int rounded(double v)
{
    return qRound(v);
}

}

int OPGDocSource::pageCount() const
{
    return doc->pageCount();
}

QSize OPGDocSource::pageSize(int page) const
{
    const QSizeF size = doc->getPageSize(page);
    return QSize(rounded(size.width()), rounded(size.height()));
}

QImage OPGDocSource::renderRegion(int page, const QRectF& unitRect, float scale, const QSize& pixels)
{
    const QByteArray bytes = doc->getPixmap(page, unitRect, scale, 0.0f);
    // An empty size gives a null image, which has no buffer to copy into and is returned as it is.
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    // The smaller of the two sizes is copied: missing bytes leave white pixels and surplus ones
    // are dropped. The bytes must be laid out as the image is, four per pixel without row padding;
    // 100 by 50 pixels take 20000 bytes.
    std::memcpy(image.bits(), bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), image.sizeInBytes())));
    return image;
}

// The base receives the address of m_source before that member is constructed, so the base
// constructor may store the pointer but not call through it.
OPGScenePrivate::OPGScenePrivate(OPGScene* view, OPGDocument* document)
    : FVDocColumnViewPrivate(view, &m_source), q(view), doc(document), m_source(document)
{
}

// Judges a page by its own rectangle R and its predecessor's Q against the viewport's top T,
// bottom B and middle M. With T 1000 and height 800, M is 1400: if page 1 ends at 1200 and page 2
// spans 1210 to 2210, page 2 is current because it starts above the middle. At T 700, M is 1100
// and page 1 is still current.
bool OPGScenePrivate::isCurPage(int page) const
{
    const int T = q->verticalScrollBar()->value();
    const int V = q->viewport()->height();
    const int B = T + V;
    const int M = int(V * 0.5 + T);
    const int G = gap();
    const QRect none(0, 0, 0, 0); // top 0, bottom -1
    const QRect R = pageRects.value(page, none);
    const QRect Q = pageRects.value(page - 1, none);
    // Page 1 has no predecessor; the fallback's bottom of -1 sends it into this branch.
    if (Q.bottom() <= T)
        return !(R.bottom() < M - G && R.top() < T);
    if (Q.top() >= T)
        return false;
    // From here on the previous page straddles the viewport's top edge.
    if (R.bottom() <= B)
        return true;
    return !(M < R.top());
}

// Avoids testing every page by starting from the average page height. With 20 pages ending at
// 22000 the average is 1100, so a scroll value of 5000 gives page 4 as the first guess.
void OPGScenePrivate::updateCurPageNo()
{
    const int count = doc ? doc->pageCount() : 0;
    if (count <= 0) {
        curPageNo = 0;
        return;
    }
    const int T = q->verticalScrollBar()->value();
    const QRect none(0, 0, 0, 0);
    const int L = pageRects.value(count, none).bottom();
    const int average = L / count;
    int guess = average == 0 ? 1 : qBound(1, T / average, count);
    // Stays -1 when no page passes the test; reset() therefore treats values below 1 as page 1.
    int result = -1;
    if (T < pageRects.value(guess, none).bottom()) {
        // Starts one page further on, since the next page can already be current while the guessed
        // one still crosses the top edge.
        for (int p = qMin(guess + 1, count); p >= 1; --p) {
            if (isCurPage(p)) {
                result = p;
                break;
            }
        }
    } else {
        for (int p = guess; p <= count; ++p) {
            if (isCurPage(p)) {
                result = p;
                break;
            }
        }
    }
    if (result != curPageNo) {
        curPageNo = result;
        emit q->currentPageChanged(result);
        emit q->currentPageChanged(QString::number(result));
    }
}

// The position (-1, -1) asks for the page as a whole: its top edge, centred sideways if it fits.
// Other positions are in page units and are brought to the viewport's top left corner.
void OPGScenePrivate::gotoPage(int page, QPoint pos)
{
    Log::instance()->info(10, QStringLiteral("gotoPage(%1,point(%2,%3)").arg(page).arg(pos.x()).arg(pos.y()));
    if (!doc || page < 1 || page > doc->pageCount())
        return;
    const QRect rect = pageRects.value(page);
    QScrollBar* vbar = q->verticalScrollBar();
    QScrollBar* hbar = q->horizontalScrollBar();
    if (pos == QPoint(-1, -1)) {
        vbar->setValue(rect.top());
        const int G = gap();
        if (rect.width() < q->viewport()->width() - 2 * G)
            hbar->setValue(int((hbar->maximum() - qAbs(hbar->minimum())) * 0.5));
        else
            hbar->setValue(rect.left());
        // Near the end the column cannot scroll the page to the top; the page asked for is
        // still the one the user went to.
        if (vbar->value() < rect.top() && curPageNo != page) {
            curPageNo = page;
            emit q->currentPageChanged(page);
            emit q->currentPageChanged(QString::number(page));
        }
        return;
    }
    const QPointF view = pageToView(page, QPointF(pos));
    // pageToView gives an offset within the page, so the page's own corner is added.
    hbar->setValue(rect.left() + rounded(view.x()));
    vbar->setValue(rect.top() + rounded(view.y()));
}

OPGScene::OPGScene(OPGChildFrame* frame, QWidget* parent) : FVDocColumnView(parent)
{
    Q_UNUSED(frame);
}

OPGScene::~OPGScene()
{
    delete d;
}

void OPGScene::loadDoc(OPGDocument* doc)
{
    // Without this the previous document would go on reporting loaded pages to a view that shows
    // another one. It still uses the old document, which must be alive here.
    if (d)
        disconnect(d->doc, nullptr, this, nullptr);
    delete d;
    d = nullptr;
    if (!doc)
        return;
    // Connected and stored first: pages the first pass loads report their size at once.
    connect(doc, &OPGDocument::pageLoaded, this, &OPGScene::onPageLoaded, Qt::UniqueConnection);
    d = new OPGScenePrivate(this, doc);
    d->updatePageSize(1, 10);
    d->loadPageSize(1);
    FVTool::setModelSkin(this, QStringLiteral("qss/qscrollbar_common.qss"));
}

void OPGScene::reset()
{
    if (!d || !d->doc)
        return;
    // Collected apart, because the loop is still walking over pageSizes. Only pages whose size was
    // already known are asked for again.
    QMap<int, QSize> sizes;
    for (auto it = d->pageSizes.cbegin(); it != d->pageSizes.cend(); ++it) {
        const QSizeF size = d->doc->getPageSize(it.key());
        sizes.insert(it.key(), QSize(rounded(size.width()), rounded(size.height())));
    }
    d->pageSizes = sizes;
    const int count = d->doc->pageCount();
    // Keeps the reader's place where possible: on page 12 of a package that now has 9 pages, page
    // 9 is used.
    const int page = qMin(d->curPageNo > 0 ? d->curPageNo : 1, count);
    d->loadPageSize(1);
    d->updatePageSize(page, page);
}

FVDocColumnViewPrivate* OPGScene::columnPrivate() const
{
    return d;
}
