/*
 * Places text or picture watermarks on pages and delivers them in two ways. addWatermark either
 * writes one annotation per matching page into the document, or keeps the parameters in a running
 * or print list that drawWatermarks later paints through paintWatermark. Both ways share layout,
 * which hands a transformation for each copy to a callback, so painted and stored marks sit in the
 * same places. appliesTo decides the pages for both, with page numbers starting at 1. Changes that
 * take effect are announced by watermarkChanged.
 */
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtMath>
#include <functional>

namespace {

const char kWatermarkParam[] = "FV.Watermark";

// Three decimals are written first, so the pattern finds a decimal point and cannot eat zeros of a
// whole number: 12.500 becomes 12.5 and 100.000 becomes 100.
QString num(double v) { return QString::number(v, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$"))); }

QFont fontOf(const stWatermarkParam& p)
{
    QFont f(p.font.isEmpty() ? QStringLiteral("SimSun") : p.font);
    const double scale = p.scale > 0 ? p.scale : 1.0;
    // A size or scale of zero or less falls back to 48 and 1. The floor of 1 is needed because Qt
    // refuses a pixel size of zero.
    f.setPixelSize(qMax(1, qRound((p.size > 0 ? p.size : 48) * scale)));
    return f;
}

// The text outline with its bounding box's top-left at the origin.
QPainterPath textPath(const stWatermarkParam& p)
{
    QPainterPath path;
    path.addText(0, 0, fontOf(p), p.text);
    // addText puts the baseline at the origin, so most letters lie above it. layout centres an
    // item by half its size and relies on the top-left being at 0,0.
    return path.translated(-path.boundingRect().topLeft());
}

QSizeF itemSize(const stWatermarkParam& p)
{
    if (p.kind == 1) {
        const double scale = p.scale > 0 ? p.scale : 1.0;
        return QSizeF(p.image.width() * scale, p.image.height() * scale);
    }
    return textPath(p).boundingRect().size();
}

// Calls `place` with the transformation of every copy of the watermark on the page.
void layout(const stWatermarkParam& p, const QSizeF& page, const std::function<void(const QTransform&)>& place)
{
    const QSizeF s = itemSize(p);
    // Text without any outline, such as blanks, and a null picture have no area and get no copies.
    if (s.isEmpty())
        return;
    const auto at = [&](const QPointF& centre) {
        // Qt applies the last call first: the item's middle is moved to the origin, turned there,
        // then carried to `centre`. In another order the angle would swing the copy around the
        // page corner.
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(p.angle);
        t.translate(-s.width() / 2, -s.height() / 2);
        place(t);
    };
    if (p.tile) {
        // The longer side sets the spacing both ways, and the added 20 keeps the step positive. A
        // 100 by 40 item gives a step of 170, so without an offset the centres on a 794 wide page
        // are 85, 255 and so on to 935. The loops run one step past the edge to include copies
        // that only partly reach the page.
        const double step = qMax(s.width(), s.height()) * 1.5 + 20;
        for (double y = step / 2 + p.offsetY; y < page.height() + step; y += step)
            for (double x = step / 2 + p.offsetX; x < page.width() + step; x += step)
                at(QPointF(x, y));
        return;
    }
    // Half the unturned size is what sets an item flush with an edge. A 100 by 40 item at position
    // 8 on a 794 by 1123 page is centred at 744, 1103; other values than 1 to 8 keep the page
    // centre.
    const double hw = s.width() / 2, hh = s.height() / 2;
    double x = page.width() / 2, y = page.height() / 2;
    switch (p.position) {
    case 1: x = hw; break;
    case 2: y = hh; break;
    case 3: x = page.width() - hw; break;
    case 4: y = page.height() - hh; break;
    case 5: x = hw; y = hh; break;
    case 6: x = hw; y = page.height() - hh; break;
    case 7: x = page.width() - hw; y = hh; break;
    case 8: x = page.width() - hw; y = page.height() - hh; break;
    default: break;
    }
    at(QPointF(x + p.offsetX, y + p.offsetY));
}

QColor colourOf(const stWatermarkParam& p)
{
    return p.colour.isValid() ? p.colour : QColor(128, 128, 128);
}

double opacityOf(const stWatermarkParam& p)
{
    // Zero and values outside the range mean opaque, not invisible.
    return p.opacity > 0 && p.opacity <= 1 ? p.opacity : 1.0;
}

// Page units are 1/96 inch, so 96 of them make 25.4 mm.
const double kPxToMm = 25.4 / 96.0;

// The page's text watermark as one path object in millimetres; empty when nothing of
// it lies on the page.
QString textXml(const stWatermarkParam& p, const QSizeF& ps)
{
    QPainterPath all;
    const QPainterPath path = textPath(p);
    layout(p, ps, [&](const QTransform& t) { all.addPath(t.map(path)); });
    QPainterPath pageRect;
    pageRect.addRect(QRectF(QPointF(0, 0), ps));
    // Clipping drops the tiles beyond the edge, and an empty result tells addWatermark to leave
    // the page out.
    all = all.intersected(pageRect);
    if (all.isEmpty())
        return QString();
    const double k = kPxToMm;
    QStringList data;
    for (int i = 0; i < all.elementCount(); ++i) {
        const QPainterPath::Element e = all.elementAt(i);
        const QString pt = num(e.x * k) + QLatin1Char(' ') + num(e.y * k);
        if (e.isMoveTo())
            data << QStringLiteral("M ") + pt;
        else if (e.isLineTo())
            data << QStringLiteral("L ") + pt;
        else if (e.type == QPainterPath::CurveToElement && i + 2 < all.elementCount()) {
            // Qt stores a cubic curve as three consecutive elements: this one and two data
            // elements with the second control point and the end point. All three go into one B
            // command, and the index then skips the two already used.
            const QPainterPath::Element b = all.elementAt(i + 1), c = all.elementAt(i + 2);
            data << QStringLiteral("B ") + pt + QLatin1Char(' ') + num(b.x * k) + QLatin1Char(' ') + num(b.y * k)
                    + QLatin1Char(' ') + num(c.x * k) + QLatin1Char(' ') + num(c.y * k);
            i += 2;
        }
    }
    const QColor c = colourOf(p);
    // The boundary is the whole page, so path coordinates are page coordinates. Alpha runs from 0
    // to 255; an opacity of 0.5 gives 128.
    return QStringLiteral("<ofd:PathObject Boundary=\"0 0 %1 %2\" Fill=\"true\" Stroke=\"false\" Alpha=\"%3\">"
                          "<ofd:FillColor Value=\"%4 %5 %6\"/><ofd:AbbreviatedData>%7</ofd:AbbreviatedData>"
                          "</ofd:PathObject>")
        .arg(num(ps.width() * kPxToMm), num(ps.height() * kPxToMm))
        .arg(qRound(opacityOf(p) * 255))
        .arg(c.red()).arg(c.green()).arg(c.blue())
        .arg(data.join(QLatin1Char(' ')));
}

// The page's picture watermark as image objects of resource `res`, one per copy that
// touches the page; empty when none does.
QString pictureXml(const stWatermarkParam& p, const QSizeF& ps, qint64 res)
{
    const QSizeF s = itemSize(p);
    const QRectF page(QPointF(0, 0), ps);
    const QString box = num(ps.width() * kPxToMm) + QLatin1Char(' ') + num(ps.height() * kPxToMm);
    QString xml;
    layout(p, ps, [&](const QTransform& t) {
        // The test uses the upright box around the turned copy, so a copy near a corner may be
        // kept although only its box meets the page.
        if (!t.mapRect(QRectF(QPointF(0, 0), s)).intersects(page))
            return;
        // The unit square onto the copy, in millimetres.
        const QTransform m = QTransform::fromScale(s.width(), s.height()) * t * QTransform::fromScale(kPxToMm, kPxToMm);
        // A 200 by 100 picture, unturned with its corner at 96, 48, gives "52.917 0 0 26.458 25.4
        // 12.7": size in millimetres, then position.
        const QStringList ctm{num(m.m11()), num(m.m12()), num(m.m21()), num(m.m22()), num(m.dx()), num(m.dy())};
        xml += QStringLiteral("<ofd:ImageObject Boundary=\"0 0 %1\" Alpha=\"%2\" CTM=\"%3\" ResourceID=\"%4\"/>")
                   .arg(box)
                   .arg(qRound(opacityOf(p) * 255))
                   .arg(ctm.join(QLatin1Char(' ')))
                   .arg(res);
    });
    return xml;
}

} // namespace

// The document is also the QObject parent and deletes this manager with itself.
FVDocWatermarkManager::FVDocWatermarkManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

bool FVDocWatermarkManager::appliesTo(const stWatermarkParam& p, int page, int pageCount)
{
    if (page < 1 || page > pageCount)
        return false;
    const QString pages = p.pages.trimmed().toLower();
    if (pages.isEmpty() || pages == QLatin1String("all") || pages == QLatin1String("*"))
        return true;
    if (pages == QLatin1String("odd"))
        return page % 2 == 1;
    if (pages == QLatin1String("even"))
        return page % 2 == 0;
    // Parts are split at ASCII and full-width commas. For page 4, "1, 5-3" fails on 1 and then
    // matches, because the ends of a range may come in either order. A part that is no number is
    // skipped without spoiling the others.
    for (const QString& part : pages.split(QRegularExpression(QStringLiteral("[,，]")), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        const int a = ends.value(0).trimmed().toInt(&ok1);
        const int b = ends.size() > 1 ? ends.value(1).trimmed().toInt(&ok2) : a;
        if (ok1 && (ends.size() == 1 || ok2) && page >= qMin(a, b) && page <= qMax(a, b))
            return true;
    }
    return false;
}

void FVDocWatermarkManager::paintWatermark(QPainter* painter, const stWatermarkParam& p, const QSizeF& pageSize)
{
    painter->save();
    // Multiplying keeps an opacity the caller has already set.
    painter->setOpacity(painter->opacity() * opacityOf(p));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath path = p.kind == 1 ? QPainterPath() : textPath(p);
    // setTransform replaces the whole matrix, so each copy is combined with the caller's page
    // mapping saved here. Otherwise that mapping would be lost after the first copy.
    const QTransform base = painter->transform();
    layout(p, pageSize, [&](const QTransform& t) {
        painter->setTransform(t * base);
        if (p.kind == 1)
            painter->drawPixmap(QRectF(QPointF(0, 0), itemSize(p)), p.image, QRectF(p.image.rect()));
        else
            painter->fillPath(path, colourOf(p));
    });
    painter->restore();
}

bool FVDocWatermarkManager::addWatermark(stWatermarkParam& param, int target)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || target < 0 || target > 2)
        return false;
    if (param.kind == 1 ? param.image.isNull() : param.text.trimmed().isEmpty())
        return false;
    bool any = false;
    // A page list that matches no page is refused here, for the in-memory targets too.
    for (int page = 1; page <= eng->pageCount(); ++page)
        any = any || appliesTo(param, page, eng->pageCount());
    if (!any)
        return false;
    if (target == Running || target == Print) {
        (target == Running ? m_running : m_print) << param;
        emit watermarkChanged();
        return true;
    }
    // Part of the document: one watermark annotation per page, its text outline as a
    // path or its picture as image objects over one new image resource.
    QList<int> pages;
    for (int page = 1; page <= eng->pageCount(); ++page) {
        if (!appliesTo(param, page, eng->pageCount()))
            continue;
        const QSizeF ps = eng->pageSize(page);
        // Resource 0 is only a placeholder, as just the emptiness of the result counts. Choosing
        // the pages first means no image resource is added when no page would show it.
        if (!(param.kind == 1 ? pictureXml(param, ps, 0) : textXml(param, ps)).isEmpty())
            pages << page;
    }
    if (pages.isEmpty())
        return false;
    qint64 res = 0;
    if (param.kind == 1) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        if (!param.image.save(&buf, "PNG") || (res = eng->addImageResource(png)) == 0)
            return false;
    }
    QList<QPair<int, qint64>> added;
    for (int page : pages) {
        const QSizeF ps = eng->pageSize(page);
        fixdoc::Annotation a;
        a.page = page;
        a.type = QStringLiteral("Watermark");
        a.boundary = QRectF(QPointF(0, 0), ps);
        a.parameters << qMakePair(QString::fromLatin1(kWatermarkParam), param.above ? QStringLiteral("above") : QStringLiteral("below"));
        a.appearanceXml = param.kind == 1 ? pictureXml(param, ps, res) : textXml(param, ps);
        const qint64 id = eng->addAnnotation(a);
        if (id == 0) {
            // All pages or none: when one annotation is refused, those already added are removed
            // again and the document is not marked as changed.
            for (const auto& x : added)
                eng->removeAnnotation(x.first, x.second);
            return false;
        }
        added << qMakePair(page, id);
    }
    m_doc->changeDocStatus(true);
    emit watermarkChanged();
    return true;
}

// Goes by the annotation type alone, so it also removes watermarks that addWatermark did not
// write. A refused removal does not stop the rest but makes the answer false; a document without
// watermarks answers true. The running and print lists stay as they are.
bool FVDocWatermarkManager::deleteWatermark()
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return false;
    bool any = false, ok = true;
    for (int page = 1; page <= eng->pageCount(); ++page)
        for (const fixdoc::Annotation& a : eng->annotations(page))
            if (a.type == QLatin1String("Watermark")) {
                if (eng->removeAnnotation(page, a.id))
                    any = true;
                else
                    ok = false;
            }
    if (any) {
        m_doc->changeDocStatus(true);
        emit watermarkChanged();
    }
    return ok;
}

void FVDocWatermarkManager::clearRunningWatermark()
{
    if (m_running.isEmpty())
        return;
    m_running.clear();
    emit watermarkChanged();
}

void FVDocWatermarkManager::clearPrintWatermark()
{
    if (m_print.isEmpty())
        return;
    m_print.clear();
    emit watermarkChanged();
}

QList<stWatermarkParam> FVDocWatermarkManager::watermarks(int target) const
{
    if (target == Running)
        return m_running;
    if (target == Print)
        return m_print;
    // Watermarks written into the document are not listed here.
    return {};
}

void FVDocWatermarkManager::drawWatermarks(QPainter* painter, int page, bool forPrint) const
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || !painter)
        return;
    const QSizeF ps = eng->pageSize(page);
    // Painted in the order they were added, so later ones lie on top.
    for (const stWatermarkParam& p : forPrint ? m_print : m_running)
        if (appliesTo(p, page, eng->pageCount()))
            paintWatermark(painter, p, ps);
}
