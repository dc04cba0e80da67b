/*
 * Lays out text and picture watermarks, paints them and stores them in the document. A running or
 * print watermark is a record in a list guarded by m_lock and painted by drawWatermarks(); a
 * document watermark becomes page annotations that carry the record as parameters. Both routes
 * take their geometry from placements(), which turns position, offset, angle and tiling into boxes
 * with a transform. listWatermarks() reads annotations and lists back as entries, and
 * removeWatermark() takes such an entry. Page numbers start at 1, and page sizes are in units of
 * 1/96 inch.
 */
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QRegularExpression>
#include <QFontMetrics>
#include <QHash>
#include <QPaintEngine>
#include <QTextOption>
#include <QUuid>
#include <QtMath>
#include <cmath>

namespace {

// Parameters of a watermark annotation: the layer, then the record's fields, so that a
// reopened document lists the watermark as it was made.
const char kWatermarkParam[] = "FV.Watermark";
// The annotations made by one addWatermark() call share this id, which lets listWatermarks() show
// them as one entry.
const char kIdParam[] = "FV.WatermarkId";
// The final dot keeps kIdParam, which begins the same way, from being read as a field.
const char kFieldPrefix[] = "FV.Watermark.";

// The three fixed decimals guarantee a point, so the zeros of a whole number survive: 0.5 becomes
// "0.500" and then "0.5", 100 becomes "100.000" and then "100".
QString num(double v) { return QString::number(v, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$"))); }

double opacityOf(const stWatermarkParam& p)
{
    return qBound(0.0, double(p.opacity), 1.0);
}

// The pen colour: its alpha is not used, the record's opacity says how strong it is.
QColor colourOf(const stWatermarkParam& p)
{
    QColor c = p.colour.isValid() ? p.colour : QColor(128, 128, 128);
    c.setAlpha(255);
    return c;
}

// The scaled picture's size at `scale` units per page pixel; empty without a picture.
QSize pictureSize(const stWatermarkParam& p, double scale)
{
    if (p.image.isNull())
        return QSize();
    // A scale of zero or less counts as 1.
    const float k = p.scale > 0 ? p.scale : 1.0f;
    const QSize target(int(std::ceil(float(p.image.width()) * float(scale) * k)),
                       int(std::ceil(float(p.image.height()) * float(scale) * k)));
    // Rounding both sides up can distort the shape, so the picture is fitted inside the target:
    // 100 x 50 at scale 0.25 has the target 25 x 13 and ends as 25 x 12.
    return p.image.size().scaled(target, Qt::KeepAspectRatio);
}

// Kind 1 is a picture; other values count as text. The size is in page units, before any zoom.
QSizeF itemSize(const stWatermarkParam& p)
{
    if (p.kind == 1)
        return pictureSize(p, 1.0);
    const QFontMetrics fm(FVDocWatermarkManager::pageFont(p));
    return QSizeF(fm.horizontalAdvance(p.text), fm.height());
}

// Layout works in 1/96 inch, the annotation matrices in millimetres: 96 units become 25.4 mm.
const double kPxToMm = 25.4 / 96.0;

// The text's outline with its layout cell's top-left at the origin (page units).
QPainterPath cellPath(const stWatermarkParam& p)
{
    const QFont font = FVDocWatermarkManager::pageFont(p);
    QPainterPath path;
    // addText() takes the baseline, so the ascent moves the text down until its cell begins at y =
    // 0.
    path.addText(0, QFontMetricsF(font).ascent(), font, p.text);
    return path;
}

// The page's text watermark: one placement per copy that touches the page, each drawing
// the shared outline `unit` whose origin lies at `unitBox`'s top-left in the cell.
QList<fixdoc::AnnotPlacement> textPlacements(const stWatermarkParam& p, const QSizeF& ps, qint64 unit,
                                             const QRectF& unitBox)
{
    const QRectF page(QPointF(0, 0), ps);
    const QRectF glyphs(QPointF(0, 0), unitBox.size());
    QList<fixdoc::AnnotPlacement> r;
    for (const auto& pl : FVDocWatermarkManager::placements(p, ps, itemSize(p), 1.0)) {
        // Qt applies the left matrix first: the outline moves to its place in the cell, then the
        // cell's transform carries it onto the page. Only the cell's top-left matters, as the
        // outline keeps its own size.
        const QTransform toPage = QTransform::fromTranslate(unitBox.left() + pl.box.left(), unitBox.top() + pl.box.top())
                                  * pl.transform;
        // Tiling also yields copies beyond the page's edges; those are left out of the annotation.
        if (!toPage.mapRect(glyphs).intersects(page))
            continue;
        fixdoc::AnnotPlacement a;
        a.resourceId = unit;
        a.composite = true;
        // The matrix has to map millimetres to millimetres, so the layout is wrapped: into page
        // units, placed, and back.
        a.ctm = QTransform::fromScale(1 / kPxToMm, 1 / kPxToMm) * toPage * QTransform::fromScale(kPxToMm, kPxToMm);
        // An opacity of 0.5 gives 127.5, rounded to 128.
        a.alpha = qRound(opacityOf(p) * 255);
        r << a;
    }
    return r;
}

// The page's picture watermark: placements of resource `res`, one per copy that touches
// the page; empty when none does.
QList<fixdoc::AnnotPlacement> picturePlacements(const stWatermarkParam& p, const QSizeF& ps, qint64 res)
{
    const QRectF page(QPointF(0, 0), ps);
    QList<fixdoc::AnnotPlacement> r;
    for (const auto& pl : FVDocWatermarkManager::placements(p, ps, itemSize(p), 1.0)) {
        if (!pl.transform.mapRect(pl.box).intersects(page))
            continue;
        // The unit square onto the copy, in millimetres.
        fixdoc::AnnotPlacement a;
        a.resourceId = res;
        a.ctm = QTransform::fromScale(pl.box.width(), pl.box.height())
                * QTransform::fromTranslate(pl.box.left(), pl.box.top()) * pl.transform
                * QTransform::fromScale(kPxToMm, kPxToMm);
        a.alpha = qRound(opacityOf(p) * 255);
        r << a;
    }
    return r;
}

// The names must match those that recordOf() reads. The layer is stored apart, under
// kWatermarkParam, and the picture is not among the fields, so a record read back gets no image
// from here.
QList<QPair<QString, QString>> fieldsOf(const stWatermarkParam& p)
{
    const auto f = [](const char* name, const QString& v) { return qMakePair(QString::fromLatin1(kFieldPrefix) + QLatin1String(name), v); };
    return {f("Kind", QString::number(p.kind)), f("Position", QString::number(p.position)),
            f("OffsetX", QString::number(p.offsetX)), f("OffsetY", QString::number(p.offsetY)),
            f("Opacity", num(p.opacity)), f("Scale", num(p.scale)), f("Angle", num(p.angle)),
            f("Colour", p.colour.isValid() ? p.colour.name(QColor::HexArgb) : QString()), f("Pages", p.pages),
            f("Host", p.host), f("Text", p.text), f("Font", p.font), f("Size", QString::number(p.size)),
            f("Tile", p.tile ? QStringLiteral("1") : QStringLiteral("0"))};
}

// The record stored with an annotation; false when it carries none (another producer's).
bool recordOf(const fixdoc::Annotation& a, stWatermarkParam* p)
{
    QHash<QString, QString> v;
    const QString prefix = QString::fromLatin1(kFieldPrefix);
    for (const auto& kv : a.parameters) {
        // Any value but "below" means above. This is set even when the function goes on to return
        // false.
        if (kv.first == QLatin1String(kWatermarkParam))
            p->above = kv.second != QLatin1String("below");
        else if (kv.first.startsWith(prefix))
            v.insert(kv.first.mid(prefix.size()), kv.second);
    }
    // fieldsOf() always writes Kind, so its absence marks an annotation without a record. Other
    // missing fields read as 0 or empty.
    if (!v.contains(QStringLiteral("Kind")))
        return false;
    p->kind = v.value(QStringLiteral("Kind")).toInt();
    p->position = v.value(QStringLiteral("Position")).toInt();
    p->offsetX = v.value(QStringLiteral("OffsetX")).toInt();
    p->offsetY = v.value(QStringLiteral("OffsetY")).toInt();
    p->opacity = v.value(QStringLiteral("Opacity")).toFloat();
    p->scale = v.value(QStringLiteral("Scale")).toFloat();
    p->angle = v.value(QStringLiteral("Angle")).toFloat();
    p->colour = QColor(v.value(QStringLiteral("Colour")));
    p->pages = v.value(QStringLiteral("Pages"));
    p->host = v.value(QStringLiteral("Host"));
    p->text = v.value(QStringLiteral("Text"));
    p->font = v.value(QStringLiteral("Font"));
    p->size = v.value(QStringLiteral("Size")).toInt();
    p->tile = v.value(QStringLiteral("Tile")) == QLatin1String("1");
    return true;
}

// Empty when the parameter is absent; listWatermarks() then gives the annotation an entry of its
// own.
QString idOf(const fixdoc::Annotation& a)
{
    for (const auto& kv : a.parameters)
        if (kv.first == QLatin1String(kIdParam))
            return kv.second;
    return QString();
}

} // namespace

// h runs from left to right and v from top to bottom, 0 to 2, with other values clamped. The
// centre is 0; left, top, right and bottom are 1 to 4; the corners are 5 to 8. For example, h = 2
// and v = 0 give 7, the top right.
int FVDocWatermarkManager::positionOf(int h, int v)
{
    static const int table[3][3] = {{5, 1, 6}, {2, 0, 4}, {7, 3, 8}};
    return table[qBound(0, h, 2)][qBound(0, v, 2)];
}

// The inverse of positionOf(), found by trying all nine cells: 7 gives h = 2, v = 0. An unknown
// position gives the centre.
void FVDocWatermarkManager::alignmentOf(int position, int* h, int* v)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (positionOf(i, j) == position) {
                *h = i;
                *v = j;
                return;
            }
    *h = *v = 1;
}

// A size of zero or less counts as 70 points. 72 points give 96 pixels, 70 give 93.
QFont FVDocWatermarkManager::pageFont(const stWatermarkParam& p)
{
    QFont f;
    if (!p.font.isEmpty())
        f.setFamily(p.font);
    // The size counts points; page units are 1/96 inch.
    f.setPixelSize(qMax(1, qRound((p.size > 0 ? p.size : 70) * 96.0 / 72.0)));
    return f;
}

// Finds the area the grid must cover, measured in axes that start at the page's top-left corner
// and are turned by the angle. Where the page reaches below zero on an axis, the start is pushed
// out to whole steps, so a grid line still passes through that corner. The steps must be above
// zero, as they are divisors.
void FVDocWatermarkManager::tiledRect(const QSizeF& pageSize, float stepX, float stepY, int angle, float& x,
                                      float& y, float& w, float& h)
{
    float a = float(angle);
    // Brought into the range from 0 to below 360, so that one of the quarter-turn cases fits: -45
    // becomes 315.
    while (a < 0)
        a += 360;
    while (a >= 360)
        a -= 360;
    const double rad = a * 3.1415926535898 / 180.0;
    const double sA = std::fabs(std::sin(rad)), cA = std::fabs(std::cos(rad));
    const double W = pageSize.width(), H = pageSize.height();
    const float p = stepX, q = stepY;
    if (a == 0) {
        x = y = 0;
        w = float(W);
        h = float(H);
    } else if (a <= 90) {
        // The added 1 rounds up to a full step. With W = 800, H = 1000, 45 degrees and q = 100,
        // the page's top-right corner lies at y = -565.7; n is int(6.66) = 6, so y = -600 and h is
        // about 600 + 707.
        const int n = int(W * sA / q + 1);
        x = 0;
        y = -float(n) * q;
        w = float(W * cA + H * sA);
        h = float(double(float(n) * q) + H * cA);
    } else if (a <= 180) {
        // In this quarter the page lies wholly at negative y and on both sides of x = 0.
        const int m = int(W * cA / p + 1);
        const int n = int((W * sA + H * cA) / q + 1);
        x = -float(m) * p;
        y = -float(n) * q;
        w = float(double(float(m) * p) + H * sA);
        h = float(n) * q;
    } else if (a <= 270) {
        // In this quarter the page lies wholly at negative x and on both sides of y = 0.
        const int n = int(H * cA / q + 1);
        const int m = int((W * cA + H * sA) / p + 1);
        x = -float(m) * p;
        y = -float(n) * q;
        w = float(m) * p;
        h = float(double(float(n) * q) + W * sA);
    } else {
        // In the last quarter only x goes below zero.
        const int m = int(H * sA / p + 1);
        x = -float(m) * p;
        y = 0;
        w = float(double(float(m) * p) + W * cA);
        h = float(H * cA + W * sA);
    }
}

// pageSize and item must already be in the units of the target; scale converts the record's
// offsets and the gaps. A box is to be drawn under its transform. Tiled copies may lie partly or
// wholly off the page. An item without area gives an empty list.
QList<FVDocWatermarkManager::Placement> FVDocWatermarkManager::placements(const stWatermarkParam& p,
                                                                          const QSizeF& pageSize,
                                                                          const QSizeF& item, double scale)
{
    QList<Placement> out;
    const double W = pageSize.width(), H = pageSize.height();
    const double iw = item.width(), ih = item.height();
    if (iw <= 0 || ih <= 0)
        return out;
    int h = 1, v = 1;
    alignmentOf(p.position, &h, &v);
    const double dx = p.offsetX * scale, dy = p.offsetY * scale;
    const bool text = p.kind != 1;
    if (!p.tile) {
        double x, y;
        if (text) {
            // x and y are the item's centre. On a page 800 wide, text 200 wide at the right edge
            // gets x = 700; its box starts at -102, so without rotation it covers 598 to 798.
            x = h == 0 ? iw * 0.5 + dx : h == 2 ? W - iw * 0.5 + dx : W * 0.5 + dx;
            y = v == 0 ? ih * 0.5 + dy + 1.0 : v == 2 ? H - ih * 0.5 + dy : H * 0.5 + dy;
        } else {
            const int w2 = int(iw), h2 = int(ih);
            x = (h == 0 ? w2 / 2 : h == 2 ? W - w2 / 2 : W * 0.5) + dx;
            y = (v == 0 ? h2 / 2 : v == 2 ? H - h2 / 2 : H * 0.5) + dy;
        }
        Placement pl;
        // With the translation set before the rotation, the box turns about its own centre and not
        // about the page corner.
        pl.transform.translate(x, y);
        pl.transform.rotate(p.angle);
        pl.box = text ? QRectF(int(-iw * 0.5 - 2.0), int(-ih * 0.5), iw, ih)
                      : QRectF(-(int(iw) / 2), -(int(ih) / 2), int(iw), int(ih));
        out << pl;
        return out;
    }
    const double s = p.size > 0 ? p.size : 70;
    // Size 70 at scale 1 gives gaps of 28 and 25.2, so an item of 300 x 100 has steps of 328 and
    // 125. Pictures have no gap.
    const float gapX = text ? float(s * 0.4 * scale) : 0.0f, gapY = text ? float(s * 0.36 * scale) : 0.0f;
    const int stepX = text ? int(iw + gapX) : int(iw), stepY = text ? int(ih + gapY) : int(ih);
    // A cell with no size would never end the grid.
    if (stepX <= 0 || stepY <= 0)
        return out;
    float x, y, w, hh;
    tiledRect(pageSize, stepX, stepY, int(p.angle), x, y, w, hh);
    QTransform t;
    // The opposite order to the single copy: the start is moved within the turned axes, because
    // tiledRect() measures it there.
    t.rotate(p.angle);
    t.translate(x, y);
    // A height of 1122.5 with a step of 125 gives int(9.98) = 9 rows. The column loop includes
    // cols itself and so draws one column more.
    const int rows = int(hh / float(stepY) + 1.0f), cols = int(w / float(stepX) + 1.0f);
    for (int r = 0; r < rows; ++r) {
        const int top = text ? int(r * stepY + gapY * 0.666) : r * stepY;
        // Takes the gap off again, leaving the item's height: with top 16, step 125 and gap 25.2,
        // int(115.8) - 16 + 1 is 100. A picture cell is one unit larger than its step, so
        // neighbours overlap by one.
        const int cellH = text ? int(top + stepY - gapY) - top + 1 : stepY + 1;
        for (int c = 0; c <= cols; ++c) {
            const int left = text ? int(c * stepX + s * 0.025) : c * stepX;
            const int cellW = text ? int(left + stepX - gapX) - left + 1 : stepX + 1;
            out << Placement{t, QRectF(left, top, cellW, cellH)};
        }
    }
    return out;
}


FVDocWatermarkManager::FVDocWatermarkManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

// "1-3,8" selects pages 1, 2, 3 and 8. A part that is no number or complete range, such as "3-",
// is skipped, so a list without a readable part selects no page.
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
    for (const QString& part : pages.split(QRegularExpression(QStringLiteral("[,，]")), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        const int a = ends.value(0).trimmed().toInt(&ok1);
        const int b = ends.size() > 1 ? ends.value(1).trimmed().toInt(&ok2) : a;
        // The ends may come in either order: "5-2" equals "2-5".
        if (ok1 && (ends.size() == 1 || ok2) && page >= qMin(a, b) && page <= qMax(a, b))
            return true;
    }
    return false;
}

void FVDocWatermarkManager::paintWatermark(QPainter* painter, const stWatermarkParam& p, const QSizeF& pageSize)
{
    // Laid out in device pixels by the preview's own rules, so that a page shown at the
    // preview's scale shows what the preview showed.
    const QTransform base = painter->transform();
    // The root of the determinant is the painter's length scale whatever its rotation: a zoom of 2
    // gives 4 and so k = 2.
    double k = std::sqrt(std::fabs(base.determinant()));
    // This form of the test also catches NaN; k is a divisor below.
    if (!(k > 0) || !std::isfinite(k))
        k = 1.0;
    // Takes the layout from device pixels back to page units before the painter's own transform,
    // so the zoom is not applied twice.
    const QTransform toPage = QTransform::fromScale(1.0 / k, 1.0 / k) * base;
    const QSizeF devicePage = pageSize * k;
    painter->save();
    painter->setOpacity(painter->opacity() * opacityOf(p));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Under the text: multiplied in, so dark text stays dark (raster targets).
    if (!p.above && painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster)
        painter->setCompositionMode(QPainter::CompositionMode_Multiply);
    if (p.kind == 1) {
        const QSize size = pictureSize(p, k);
        // Resampled once for all copies. A null picture measures 0 x 0, for which placements()
        // returns nothing.
        const QPixmap pic = size.isEmpty() ? QPixmap() : p.image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        for (const Placement& pl : placements(p, devicePage, QSizeF(pic.size()), k)) {
            painter->setTransform(pl.transform * toPage);
            painter->drawPixmap(pl.box, pic, QRectF(pic.rect()));
        }
    } else if (!p.text.isEmpty()) {
        QFont font = pageFont(p);
        // The preview's whole points, at 96 pixels per inch.
        const int points = qMax(1, int(float(p.size > 0 ? p.size : 70) * float(k)));
        // Size 70 at k = 1.5 gives 105 points and so 140 pixels.
        font.setPixelSize(qMax(1, qRound(points * 96.0 / 72.0)));
        const QFontMetrics fm(font);
        painter->setFont(font);
        painter->setPen(colourOf(p));
        const QSizeF item(fm.horizontalAdvance(p.text), fm.height());
        // Laid out once, drawn in every cell.
        QStaticText once(p.text);
        // Without this, text that looks like markup would be laid out as rich text.
        once.setTextFormat(Qt::PlainText);
        once.setPerformanceHint(QStaticText::AggressiveCaching);
        once.prepare(QTransform(), font);
        for (const Placement& pl : placements(p, devicePage, item, k)) {
            painter->setTransform(pl.transform * toPage);
            painter->drawStaticText(pl.box.topLeft(), once);
        }
    }
    painter->restore();
}

// Returns false before changing anything when the target is out of range, the content is empty or
// no page is selected. Running and Print only store the record; the remaining target writes
// annotations, on all chosen pages that a copy touches or on none.
bool FVDocWatermarkManager::addWatermark(stWatermarkParam& param, int target)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || target < 0 || target > 2)
        return false;
    if (param.kind == 1 ? param.image.isNull() : param.text.trimmed().isEmpty())
        return false;
    bool any = false;
    for (int page = 1; page <= eng->pageCount(); ++page)
        any = any || appliesTo(param, page, eng->pageCount());
    if (!any)
        return false;
    if (target == Running || target == Print) {
        {
            QMutexLocker lock(&m_lock);
            (target == Running ? m_running : m_print) << param;
        }
        // Emitted after the lock is released, since a connected slot may call watermarks(), which
        // takes the same lock.
        emit watermarkChanged();
        return true;
    }
    // One shared resource: the picture, or the text's outline.
    qint64 res = 0;
    QRectF unitBox;
    if (param.kind == 1) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        // A res of 0 means failure. It is assigned inside the condition, after the PNG has been
        // written to the buffer.
        if (!param.image.save(&buf, "PNG") || (res = eng->addImageResource(png)) == 0)
            return false;
    } else if ((res = eng->addGraphicUnit(cellPath(param), colourOf(param), &unitBox)) == 0) {
        return false;
    }
    // Part of the document: one watermark annotation per page, its text outline as a
    // path or its picture as image objects over one image resource. Pages of one size
    // share their appearance.
    QHash<QPair<qint64, qint64>, QList<fixdoc::AnnotPlacement>> bySize;
    QList<QPair<int, QList<fixdoc::AnnotPlacement>>> pages;
    for (int page = 1; page <= eng->pageCount(); ++page) {
        if (!appliesTo(param, page, eng->pageCount()))
            continue;
        const QSizeF ps = eng->pageSize(page);
        // Sizes are compared in whole hundredths, which avoids testing doubles for equality:
        // widths of 793.701 and 793.704 share the key 79370.
        const auto key = qMakePair(qRound64(ps.width() * 100), qRound64(ps.height() * 100));
        auto it = bySize.find(key);
        if (it == bySize.end())
            it = bySize.insert(key, param.kind == 1 ? picturePlacements(param, ps, res)
                                                 : textPlacements(param, ps, res, unitBox));
        if (!it->isEmpty())
            pages << qMakePair(page, *it);
    }
    if (pages.isEmpty())
        return false;
    QList<QPair<QString, QString>> params;
    // Built once for all pages, so their annotations carry the same id and the same record.
    params << qMakePair(QString::fromLatin1(kWatermarkParam), param.above ? QStringLiteral("above") : QStringLiteral("below"))
           << qMakePair(QString::fromLatin1(kIdParam), QUuid::createUuid().toString())
           << fieldsOf(param);
    QList<QPair<int, qint64>> added;
    for (const auto& page : pages) {
        fixdoc::Annotation a;
        a.page = page.first;
        a.type = QStringLiteral("Watermark");
        a.creator = param.host;
        a.boundary = QRectF(QPointF(0, 0), eng->pageSize(page.first));
        a.parameters = params;
        a.appearance.placements = page.second;
        const qint64 id = eng->addAnnotation(a);
        // One refused page undoes the annotations added so far, so the document is never left with
        // the watermark on some pages only by this path.
        if (id == 0) {
            for (const auto& x : added)
                eng->removeAnnotation(x.first, x.second);
            return false;
        }
        added << qMakePair(page.first, id);
    }
    m_doc->changeDocStatus(true);
    emit watermarkChanged();
    return true;
}

QList<stWatermarkEntry> FVDocWatermarkManager::listWatermarks() const
{
    QList<stWatermarkEntry> out;
    if (fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr) {
        // Maps an id to its index in out, which stays right because entries are only appended.
        QHash<QString, int> byId;
        for (int page = 1; page <= eng->pageCount(); ++page)
            for (const fixdoc::Annotation& a : eng->annotations(page)) {
                if (a.type != QLatin1String("Watermark"))
                    continue;
                const QString id = idOf(a);
                if (!id.isEmpty() && byId.contains(id)) {
                    out[byId.value(id)].annots << qMakePair(page, a.id);
                    continue;
                }
                stWatermarkEntry e;
                e.target = Document;
                e.annots << qMakePair(page, a.id);
                e.known = recordOf(a, &e.param);
                // Without a stored record there is no page list, so the page it was found on is
                // given.
                if (!e.known)
                    e.param.pages = QString::number(page);
                if (!id.isEmpty())
                    byId.insert(id, out.size());
                out << e;
            }
    }
    for (int target : {int(Running), int(Print)}) {
        const QList<stWatermarkParam> list = watermarks(target);
        for (int i = 0; i < list.size(); ++i) {
            stWatermarkEntry e;
            e.target = target;
            e.index = i;
            e.known = true;
            e.param = list.at(i);
            out << e;
        }
    }
    return out;
}

// A running or print entry is found by its index at the time of listing. Once index 0 is removed,
// the old index 1 names a different watermark, so list again before removing another.
bool FVDocWatermarkManager::removeWatermark(const stWatermarkEntry& entry)
{
    if (entry.target == Running || entry.target == Print) {
        {
            QMutexLocker lock(&m_lock);
            QList<stWatermarkParam>& list = entry.target == Running ? m_running : m_print;
            if (entry.index < 0 || entry.index >= list.size())
                return false;
            list.removeAt(entry.index);
        }
        emit watermarkChanged();
        return true;
    }
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || entry.annots.isEmpty())
        return false;
    bool ok = true;
    // The call stands before ok, so that && does not skip the remaining pages after a failure.
    for (const auto& a : entry.annots)
        ok = eng->removeAnnotation(a.first, a.second) && ok;
    m_doc->changeDocStatus(true);
    emit watermarkChanged();
    return ok;
}

// Removes annotations of type Watermark whether or not they carry a record, and leaves the running
// and print lists alone. Finding none counts as success.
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

// Emits nothing when the list is already empty.
void FVDocWatermarkManager::clearRunningWatermark()
{
    {
        QMutexLocker lock(&m_lock);
        if (m_running.isEmpty())
            return;
        m_running.clear();
    }
    emit watermarkChanged();
}

void FVDocWatermarkManager::clearPrintWatermark()
{
    {
        QMutexLocker lock(&m_lock);
        if (m_print.isEmpty())
            return;
        m_print.clear();
    }
    emit watermarkChanged();
}

// Returns a copy taken under the lock, so callers can paint or iterate without holding it.
// Document watermarks have no list here and give an empty result; listWatermarks() finds them.
QList<stWatermarkParam> FVDocWatermarkManager::watermarks(int target) const
{
    QMutexLocker lock(&m_lock);
    if (target == Running)
        return m_running;
    if (target == Print)
        return m_print;
    return {};
}

// The painter's transform must map page units to its device. Only the lists in memory are drawn;
// document watermarks are annotations and are not painted here.
void FVDocWatermarkManager::drawWatermarks(QPainter* painter, int page, bool forPrint) const
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || !painter)
        return;
    const QSizeF ps = eng->pageSize(page);
    const QList<stWatermarkParam> list = watermarks(forPrint ? Print : Running);
    for (const stWatermarkParam& p : list)
        if (appliesTo(p, page, eng->pageCount()))
            paintWatermark(painter, p, ps);
}
