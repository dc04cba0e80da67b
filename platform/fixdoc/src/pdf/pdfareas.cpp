// Areas of a PDF page as pictures: poppler's Splash draws the page over each area's box alone.
#include "pdf/pdfareas.h"

#include "core/backend.h"
#include "core/log.h"
#include "pdf/pdfgbkfont.h"
#include "pdf/pdflayers.h"

#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <splash/SplashBitmap.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <memory>

namespace fixdoc {
namespace pdfcontent {

namespace {

// Replaces the items of a page that belong to picture areas with PNG images, so each area ends up
// as one image item in the page's list. A first pass over the items gathers each area's box and
// the index of its last item. A second pass rebuilds the list, rendering an area when it reaches
// that last item and keeping the area's text as invisible words. All renders of a page share one
// Splash device, made when the first area needs it, and each one polls the job so that it can be
// cancelled.
const int kMaxAreas = 500;                        // past this a page comes as one picture
const qint64 kMaxAreaPixels = 16LL * 1000 * 1000; // one area's picture at most (a 48 MB raster)

// Where an item draws on the page, within its clips (mm).
QRectF itemBox(const PageContent& content, const Item& it)
{
    QRectF box;
    if (it.kind == Item::Composite) {
        if (it.composite >= 0 && it.composite < content.composites.size())
            box = it.matrix.mapRect(content.composites[it.composite].bounds);
    } else if (it.kind == Item::Path) {
        box = it.path.boundingRect();
        if (it.stroke) {
            // A mitered corner can reach half the line width times the miter limit: width 2 with
            // limit 10 gives 10 mm. Other joins get the full width, twice what the stroke covers
            // on either side of the path.
            const double reach = it.lineWidth * (it.join == Qt::MiterJoin ? qMax(1.0, it.miterLimit / 2) : 1.0);
            box.adjust(-reach, -reach, reach, reach);
        }
    } else if (it.kind == Item::Text) {
        for (const Glyph& g : it.glyphs) {
            // The box is generous, as no real glyph outline is measured. With size 10 and advance
            // 5 it runs from 3 left of the origin to 13 right, and from 12 above to 5 below. A
            // negative advance moves the left edge back by that much.
            const double w = qMax(std::fabs(g.advance), it.size);
            box |= it.matrix.mapRect(QRectF(g.pos.x() + qMin(0.0, g.advance) - it.size * 0.3, g.pos.y() - it.size * 1.2,
                                            w + it.size * 0.6, it.size * 1.7));
        }
    } else {
        box = it.matrix.mapRect(QRectF(0, 0, 1, 1));
    }
    // Only the clips' bounding boxes are used, so the result may be larger than what shows but
    // doesn't cut into it.
    for (const QPainterPath& c : it.clips)
        box &= c.boundingRect();
    return box;
}

// poppler's question per annotation during an area's render: the first `limit` it asks about.
struct AnnotLimit {
    int limit = 0;
    int asked = 0;
    PdfAnnotBudget budget;
};

bool drawsAnnot(::Annot* annot, void* data)
{
    auto* l = static_cast<AnnotLimit*>(data);
    // The count goes up even for annotations that pdfDrawsAnnot turns down. With a limit of 2 the
    // third question is answered false without touching the budget.
    return ++l->asked <= l->limit && pdfDrawsAnnot(annot, &l->budget);
}

bool stopRender(void* job) { return static_cast<const PaintJob*>(job)->aborted(); }

// Splash reading the fonts of GBK text as such, as the page's view and its words read them.
class AreaDevice : public SplashOutputDev {
public:
    using SplashOutputDev::SplashOutputDev;
    void startPage(int pageNum, GfxState* state, XRef* xref) override
    {
        // Kept because the later hooks get only the state, while steer needs the XRef too.
        m_xref = xref;
        m_gbk.clear();
        SplashOutputDev::startPage(pageNum, state, xref);
    }
    void restoreState(GfxState* state) override
    {
        // Here and in the two hooks below, steer gets the state before the base class acts on it;
        // keep that order.
        m_gbk.steer(state, m_xref);
        SplashOutputDev::restoreState(state);
    }
    void updateAll(GfxState* state) override
    {
        m_gbk.steer(state, m_xref);
        SplashOutputDev::updateAll(state);
    }
    void updateFont(GfxState* state) override
    {
        m_gbk.steer(state, m_xref);
        SplashOutputDev::updateFont(state);
    }

private:
    XRef* m_xref = nullptr;
    GbkFonts m_gbk;
};

// The page over `box` (mm) at `dpi` with the first `annots` annotations, as PNG bytes; *placed
// gets the box the picture covers (whole pixels). Empty when it cannot be drawn.
QByteArray areaPicture(PDFDoc* doc, int page, SplashOutputDev* dev, const QRectF& box, const QSizeF& pageMm, int annots,
                       const PaintJob& job, bool copyXRef, QRectF* placed)
{
    double dpi = kAreaDpi;
    const double pixels = box.width() * box.height() * (dpi / 25.4) * (dpi / 25.4);
    // Pixels grow with the square of the dpi, hence the root: a box that would take 64 million
    // pixels is drawn at half the dpi.
    if (pixels > kMaxAreaPixels)
        dpi *= std::sqrt(kMaxAreaPixels / pixels);
    const double k = dpi / 25.4;
    // A pixel more on each side takes in the smoothed edges of what the area draws.
    const int x0 = qMax(0, int(std::floor(box.left() * k)) - 1), y0 = qMax(0, int(std::floor(box.top() * k)) - 1);
    const int x1 = qMin(int(std::ceil(pageMm.width() * k)), int(std::ceil(box.right() * k)) + 1);
    const int y1 = qMin(int(std::ceil(pageMm.height() * k)), int(std::ceil(box.bottom() * k)) + 1);
    if (x1 <= x0 || y1 <= y0)
        return QByteArray();
    // Made anew for each render, since the count of annotations asked about must start from zero.
    AnnotLimit limit{annots, 0, PdfAnnotBudget(doc->getBaseStream() ? doc->getBaseStream()->getLength() : 0)};
    doc->displayPageSlice(dev, page, dpi, dpi, 0, false, true, false, x0, y0, x1 - x0, y1 - y0, &stopRender,
                          const_cast<PaintJob*>(&job), &drawsAnnot, &limit, copyXRef);
    SplashBitmap* b = dev->getBitmap();
    // A cancelled render can leave a partly drawn bitmap, so the job is checked before the pixels
    // are used.
    if (job.aborted() || !b || !b->getDataPtr() || b->getWidth() != x1 - x0 || b->getHeight() != y1 - y0)
        return QByteArray();
    // The image borrows the bitmap's memory without copying it, so it must be saved before the
    // device draws again.
    const QImage img = QImage(b->getDataPtr(), b->getWidth(), b->getHeight(), b->getRowSize(), QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "PNG"))
        return QByteArray();
    *placed = QRectF(x0 / k, y0 / k, (x1 - x0) / k, (y1 - y0) / k);
    return bytes;
}

} // namespace

bool makePictureAreas(PDFDoc* doc, int page, PageContent* content, const QVector<int>& annotCounts, const PaintJob& job,
                      QString* error, bool copyXRef)
{
    const int n = annotCounts.size();
    if (n == 0)
        return true;
    QVector<QRectF> boxes(n);
    QVector<int> last(n, -1), annot(n, -1);
    for (int i = 0; i < content->items.size(); ++i) {
        const int a = content->items[i].area;
        if (a < 0 || a >= n)
            continue;
        // The boxes start out null, and uniting with a null rectangle gives the other one, so the
        // first item needs no special case.
        boxes[a] |= itemBox(*content, content->items[i]);
        last[a] = i;
        annot[a] = content->items[i].annot;
    }
    int areas = 0;
    // Counts only areas that own an item: if the items' areas are 0, 0 and 2 out of three, last is
    // {1, -1, 2} and the count is 2.
    for (int a = 0; a < n; ++a)
        areas += last[a] >= 0;
    // Checked before any item is moved, so on this failure the content is still whole.
    if (areas > kMaxAreas) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页面透明效果过多");
        return false;
    }

    SplashColor white = {255, 255, 255};
    std::unique_ptr<SplashOutputDev> dev;
    const QRectF page0(QPointF(0, 0), content->sizeMm);
    QVector<Item> items;
    items.reserve(content->items.size());
    for (int i = 0; i < content->items.size(); ++i) {
        Item& it = content->items[i];
        const int a = it.area;
        if (a < 0 || a >= n) {
            // Items are moved out of the content from here on. If a later area fails, the list is
            // left with emptied entries, and the caller must not use it after a false return.
            items.push_back(std::move(it));
            continue;
        }
        // Its words stay for search and copy; the picture shows them.
        if (it.kind == Item::Text) {
            Item words = it;
            words.invisible = true;
            // With no area set, the words count as an ordinary item from now on.
            words.area = -1;
            items.push_back(std::move(words));
        }
        const QRectF box = boxes[a] & page0;
        // The picture takes the place of the area's last item, so the order against the items
        // around it holds. An area wholly off the page gets no picture, though its words are kept.
        if (last[a] != i || !(box.width() > 0) || !(box.height() > 0))
            continue;
        if (!dev) {
            dev.reset(new AreaDevice(splashModeRGB8, 4, false, white, true));
            dev->setFontAntialias(true);
            dev->setVectorAntialias(true);
            dev->setFreeTypeHinting(false, false);
            dev->startDoc(doc);
        }
        QRectF placed;
        Item pic;
        pic.kind = Item::Image;
        pic.annot = annot[a];
        pic.format = QStringLiteral("PNG");
        pic.data = areaPicture(doc, page, dev.get(), box, content->sizeMm, annotCounts[a], job, copyXRef, &placed);
        if (pic.data.isEmpty()) {
            // An empty result means either a cancelled job or a failed render; only the job can
            // tell which.
            if (error)
                *error = job.aborted() ? QCoreApplication::translate("fixdoc", "已取消")
                                       : QCoreApplication::translate("fixdoc", "页面区域绘制失败");
            return false;
        }
        // An image item fills the unit square, as itemBox also assumes, so this matrix stretches
        // it over the whole-pixel box instead of the area's own.
        pic.matrix = QTransform(placed.width(), 0, 0, placed.height(), placed.x(), placed.y());
        items.push_back(std::move(pic));
        ++content->pictureAreas;
    }
    content->items = std::move(items);
    if (content->pictureAreas > 0)
        qCInfo(lcFixdoc) << "PDF page" << page << "has" << content->pictureAreas << "areas drawn as pictures";
    return true;
}

} // namespace pdfcontent
} // namespace fixdoc
