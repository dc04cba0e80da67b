// A PDF page read as drawing objects: an output device of our own that poppler's Gfx drives at
// 25.4 dpi, so that its device space is the page's own in millimetres, y down.
#include "convert/contentdevice.h"

#include "core/backend.h"
#include "core/log.h"
#include "pdf/pdfareas.h"
#include "pdf/pdfcjkface.h"
#include "pdf/pdfgbkfont.h"
#include "pdf/pdffontfile.h"
#include "pdf/pdflayers.h"
#include <Annot.h>
#include <DateInfo.h>
#include <Gfx.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <UTF.h>
#include <XRef.h>
#include <fofi/FoFiTrueType.h>
#include <fofi/FoFiType1C.h>
#include <goo/gmem.h>
#include <splash/SplashFont.h>
#include <splash/SplashPath.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QMutex>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTextCodec>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace fixdoc {
namespace pdfcontent {

// Returning false leaves the tiles to Gfx, which then runs the pattern's content once per tile as
// ordinary drawing. Two limits stop that: more than kMaxItems tiles ends the page as too much, and
// more than kMaxTiles also marks it undrawable.
bool ContentDevice::tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int x0, int y0,
                                      int x1, int y1, double, double)
{
    // The differences are taken as doubles so that far-apart tile indexes cannot overflow an int:
    // 0 to 100 across and 0 to 50 down gives 5000 tiles.
    const double tiles = (double(x1) - x0) * (double(y1) - y0);
    if (tiles > kMaxTiles) {
        m_tooMuch = true;
        m_undrawable = true;
    } else if (tiles > kMaxItems) {
        m_tooMuch = true;
    }
    return m_tooMuch;
}

// Handed to displayPageSlice together with the device as `self`. A limit reached in any drawing
// method thus ends the page the same way as a cancelled job, and readPageContent tells the two
// apart afterwards.
bool ContentDevice::shouldStop(void* self)
{
    ContentDevice* d = static_cast<ContentDevice*>(self);
    return d->m_tooMuch || d->m_job.aborted();
}

// At 25.4 dpi one device unit is one millimetre, so a page 720 points wide gets 720 / 72 * 25.4 =
// 254. The CTM is kept now, before content changes it, because beginAnnot needs it to place
// annotation rectangles, which are given in the page's own space.
void ContentDevice::startPage(int pageNum, GfxState* state, XRef* xref)
{
    m_page = pageNum;
    m_xref = xref;
    m_gbk.clear();
    if (state) {
        m_out->sizeMm = QSizeF(state->getPageWidth(), state->getPageHeight());
        const double* m = state->getCTM();
        m_pageCtm = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
}

// False makes poppler skip the annotation. The call is counted before the budget test, so
// m_annotCalls numbers the annotations offered, drawn or not; newArea and tagEffect rely on that
// number.
bool ContentDevice::annotStarts(::Annot* annot, void* self)
{
    auto* dev = static_cast<ContentDevice*>(self);
    ++dev->m_annotCalls;
    if (!pdfAnnotFits(annot, &dev->m_annotBudget))
        return false;
    dev->beginAnnot(annot);
    return true;
}

void ContentDevice::saveState(GfxState* state)
{
    m_clipStack.push_back(qMakePair(m_clips, m_clipId));
    m_effectStack.push_back(m_effects);
    // Gfx saves the state right before it sets a Type 3 glyph's CTM.
    if (state) {
        const double* m = state->getCTM();
        m_savedCtm = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
}

// Gfx passes the state it has already gone back to. The clip number returns along with the list,
// so equal numbers still mean equal clips after a save and restore. A restore without a matching
// save leaves the current clips as they are.
void ContentDevice::restoreState(GfxState* state)
{
    m_gbk.steer(state, m_xref);
    restoreEffects(state);
    if (m_clipStack.isEmpty())
        return;
    m_clips = m_clipStack.last().first;
    m_clipId = m_clipStack.last().second;
    m_clipStack.pop_back();
}

void ContentDevice::clipToStrokePath(GfxState* state)
{
    QPainterPathStroker stroker;
    // A line of zero width still gets a stroke 0.01 mm wide, so that the outline has an area to
    // clip to.
    stroker.setWidth(qMax(state->getTransformedLineWidth(), 0.01));
    stroker.setCapStyle(capOf(state->getLineCap()));
    stroker.setJoinStyle(joinOf(state->getLineJoin()));
    stroker.setMiterLimit(state->getMiterLimit());
    addClip(stroker.createStroke(pagePath(state->getPath(), state, false)).simplified());
}

bool ContentDevice::axialShadedFill(GfxState* state, GfxAxialShading* shading, double, double)
{
    double x0, y0, x1, y1;
    shading->getCoords(&x0, &y0, &x1, &y1);
    Item it = shadingItem(state, shading);
    it.shading.kind = Shading::Axial;
    it.shading.start = devicePoint(state, x0, y0);
    it.shading.end = devicePoint(state, x1, y1);
    return addItem(std::move(it));
}

// Returning false makes Gfx draw the shading as many small fills, which come in through the other
// drawing methods.
bool ContentDevice::radialShadedFill(GfxState* state, GfxRadialShading* shading, double, double)
{
    // Circles stay circles only under a similarity; otherwise Gfx breaks the shading up.
    const double* m = state->getCTM();
    const double scale = ctmScale(m);
    const double tol = 1e-6 * (std::fabs(m[0]) + std::fabs(m[1]) + std::fabs(m[2]) + std::fabs(m[3]));
    // The first case is rotation with even scaling, the second the same with a mirror. [0 2 -2 0]
    // passes the first and [2 0 0 -2] the second; [2 0 0 1] fails both, since it would turn
    // circles into ellipses. A matrix of all zeros passes too, hence the test of the scale.
    const bool similar = (std::fabs(m[0] - m[3]) <= tol && std::fabs(m[1] + m[2]) <= tol)
                         || (std::fabs(m[0] + m[3]) <= tol && std::fabs(m[1] - m[2]) <= tol);
    if (!similar || scale <= 0)
        return false;
    double x0, y0, r0, x1, y1, r1;
    shading->getCoords(&x0, &y0, &r0, &x1, &y1, &r1);
    Item it = shadingItem(state, shading);
    it.shading.kind = Shading::Radial;
    it.shading.start = devicePoint(state, x0, y0);
    it.shading.end = devicePoint(state, x1, y1);
    it.shading.startRadius = r0 * scale;
    it.shading.endRadius = r1 * scale;
    return addItem(std::move(it));
}

void ContentDevice::drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                             CharCode code, int, const Unicode* u, int uLen)
{
    const GfxFont* gf = state->getFont().get();
    if (!gf)
        return;
    addGlyph(state, x - originX, y - originY, code, u, uLen, fontUse(gf), dx, dy);
    // Render modes 4 to 7 also add the glyph to the text object's clip.
    if (state->getRender() & 4)
        addToTextClip(state, x - originX, y - originY, code, dx, dy);
}

void ContentDevice::beginTextObject(GfxState*)
{
    m_textClip = QPainterPath();
    m_textClipBoxed = false;
}

// Glyphs gathered by drawChar start to clip only here, when the text object ends, so text within
// the object is not clipped by itself. An object that gathered no outline leaves the clips alone.
void ContentDevice::endTextObject(GfxState*)
{
    m_out->boxedTextClips += m_textClipBoxed;
    m_textClipBoxed = false;
    if (m_textClip.isEmpty())
        return;
    const QPainterPath clip = m_textClip;
    m_textClip = QPainterPath();
    addClip(clip);
    // The last entry is the right one whether addClip appended the path or folded it into the
    // innermost clip. If folding changed the path, the entry no longer equals `clip` and
    // underTextClips forgets this record.
    m_textClips << TextClip{m_clips.size() - 1, clip, subpathsOf(clip)};
}

// True tells Gfx to skip the glyph procedure, and endType3Char is then not called. False pushes an
// entry that endType3Char takes off; a stack is needed because a glyph procedure can itself show
// Type 3 text.
bool ContentDevice::beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                                   const Unicode* u, int uLen)
{
    addType3Text(state, x, y, dx, dy, code, u, uLen);
    // Invisible and clip-only text paints nothing (Type 3 glyphs do not clip, as in pdftoppm).
    const int render = state->getRender();
    if (render == 3 || render == 7)
        return true;
    // The glyph procedure draws as ordinary content, gathered into one drawing at its end.
    const double* g = state->getCTM();
    Type3Glyph glyph;
    // Taken after addType3Text, so that whatever it adds stays outside the range of items the
    // glyph procedure draws.
    glyph.first = m_out->items.size();
    glyph.place = glyphSpace(state->getFont().get(), QTransform(g[0], g[1], g[2], g[3], g[4], g[5]));
    glyph.clips = m_clips;
    glyph.run = m_run;
    m_type3.push_back(glyph);
    return false;
}

void ContentDevice::endType3Char(GfxState*)
{
    if (m_type3.isEmpty()) {
        m_run = -1;
        return;
    }
    const Type3Glyph glyph = m_type3.takeLast();
    // The glyph's text run goes on past a drawing placed as one item: that text is invisible.
    m_run = placeType3Glyph(glyph) ? glyph.run : -1;
}

void ContentDevice::updateBlendMode(GfxState* state)
{
    const bool blend = state->getBlendMode() != gfxBlendNormal;
    if (blend != m_effects.blend)
        m_run = -1;
    m_effects.blend = blend;
}

// Each mask gets a number of its own and 0 stands for none, so tagEffect can tell content under
// one mask from content under the next.
void ContentDevice::setSoftMask(GfxState*, const double*, bool, Function*, GfxColor*)
{
    m_effects.softMask = ++m_nextSoftMask;
    m_run = -1;
}

void ContentDevice::clearSoftMask(GfxState*)
{
    m_effects.softMask = 0;
    m_run = -1;
}

// The group is remembered by the index of its first item. Ending the text runs keeps text inside
// the group from joining an item that lies before that index.
void ContentDevice::beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool knockout,
                                           bool forSoftMask)
{
    m_groups.push_back(Group{m_out->items.size(), knockout, forSoftMask});
    m_run = -1;
    m_outlineRun = -1;
}

// What a soft mask's group draws defines the mask and is not page content, so its items are cut
// off again. For other groups the range waits in m_ended for paintTransparencyGroup, which Gfx
// calls after it has restored the state around the group.
void ContentDevice::endTransparencyGroup(GfxState*)
{
    m_ended = Group();
    if (!m_groups.isEmpty())
        m_ended = m_groups.takeLast();
    if (m_ended.forSoftMask && m_ended.first >= 0 && m_ended.first <= m_out->items.size()) {
        m_out->items.resize(m_ended.first);
        m_ended = Group();
    }
    m_run = -1;
    m_outlineRun = -1;
}

// Decides whether the group's items can stay separate objects or must become one area. Two
// overlapping squares in a group painted at half opacity show no overlap, but each painted at half
// opacity by itself would.
void ContentDevice::paintTransparencyGroup(GfxState* state, const double*)
{
    const Group g = m_ended;
    m_ended = Group();
    const int end = m_out->items.size();
    if (g.first < 0 || g.first >= end)
        return;
    bool picture = m_effects.blend || m_effects.softMask || state->getFillOpacity() < 1;
    // A knockout group needs an area only if something in it may let earlier items show through.
    // Opaque fills and strokes hide what lies below them anyway, so painting them in order looks
    // the same.
    for (int i = g.first; !picture && g.knockout && i < end; ++i) {
        const Item& it = m_out->items[i];
        picture = it.kind == Item::Image || it.area >= 0 || (it.fill && it.fillColor.alpha() < 255)
                  || (it.stroke && it.strokeColor.alpha() < 255);
    }
    if (!picture)
        return;
    const int area = newArea();
    // One area replaces those that inner groups or effects gave the items, so the whole group is
    // treated as one.
    for (int i = g.first; i < end; ++i)
        m_out->items[i].area = area;
    m_run = -1;
    m_outlineRun = -1;
}

bool ContentDevice::functionShadedFill(GfxState* state, GfxFunctionShading* shading)
{
    double x0, y0, x1, y1;
    shading->getDomain(&x0, &y0, &x1, &y1);
    const double* m = shading->getMatrix();
    QPolygonF corners;
    // The shading's matrix takes its domain to user space, then devicePoint takes that to the
    // page. With the matrix [2 0 0 3 10 20] the corner (1, 1) goes to (12, 23). Four corners are
    // needed because the matrix may rotate.
    for (const QPointF& p : {QPointF(x0, y0), QPointF(x1, y0), QPointF(x0, y1), QPointF(x1, y1)})
        corners << devicePoint(state, m[0] * p.x() + m[2] * p.y() + m[4], m[1] * p.x() + m[3] * p.y() + m[5]);
    return shadedArea(state, corners.boundingRect());
}

// Only the extent of the mesh is needed, so the colours are read and dropped; the two branches
// differ because poppler gives one parameter per corner or a full colour. A mesh without triangles
// has an empty box, which shadedArea passes over.
bool ContentDevice::gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading* shading)
{
    QPolygonF points;
    for (int i = 0; i < shading->getNTriangles(); ++i) {
        double x[3], y[3];
        if (shading->isParameterized()) {
            double c[3];
            shading->getTriangle(i, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]);
        } else {
            GfxColor c[3];
            shading->getTriangle(i, &x[0], &y[0], &c[0], &x[1], &y[1], &c[1], &x[2], &y[2], &c[2]);
        }
        for (int k = 0; k < 3; ++k)
            points << devicePoint(state, x[k], y[k]);
    }
    return shadedArea(state, points.boundingRect());
}

bool ContentDevice::patchMeshShadedFill(GfxState* state, GfxPatchMeshShading* shading)
{
    // A patch lies within the hull of its control points.
    QPolygonF points;
    for (int i = 0; i < shading->getNPatches(); ++i) {
        const GfxPatch* p = shading->getPatch(i);
        // All sixteen points count, not just the corners, since a curved edge can bulge beyond
        // them.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                points << devicePoint(state, p->x[r][c], p->y[r][c]);
    }
    return shadedArea(state, points.boundingRect());
}

Qt::PenJoinStyle ContentDevice::joinOf(int join)
{
    return join == 1 ? Qt::RoundJoin : join == 2 ? Qt::BevelJoin : Qt::MiterJoin;
}

QPointF ContentDevice::devicePoint(const GfxState* state, double x, double y)
{
    double dx, dy;
    state->transform(x, y, &dx, &dy);
    return QPointF(dx, dy);
}

// Turns a poppler path into one in page millimetres. Both limits give back an empty path and set
// m_tooMuch, so callers must not take empty to mean there was nothing to draw. A single path over
// its limit also marks the page undrawable; the running total over all paths does not.
QPainterPath ContentDevice::pagePath(const GfxPath* path, const GfxState* state, bool evenOdd)
{
    QPainterPath r;
    r.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    // Points are counted before anything is built, so an oversized path costs no memory for its
    // copy.
    qint64 points = 0;
    for (int i = 0; i < path->getNumSubpaths(); ++i)
        points += path->getSubpath(i)->getNumPoints();
    if (points > kMaxSinglePathElements) {
        m_tooMuch = true;
        m_undrawable = true;
        return QPainterPath();
    }
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        const GfxSubpath* sub = path->getSubpath(i);
        const int n = sub->getNumPoints();
        m_elements += n;
        if (m_elements > kMaxPathElements) {
            m_tooMuch = true;
            return QPainterPath();
        }
        if (n < 1)
            continue;
        r.moveTo(devicePoint(state, sub->getX(0), sub->getY(0)));
        int j = 1;
        while (j < n) {
            // A curve takes three points: two controls and the end. With four points and the curve
            // flag on point 1, point 0 is the start and 1 to 3 form one cubic. A curve cut short
            // at the end becomes lines, so no point past the last is read.
            if (sub->getCurve(j) && j + 2 < n) {
                r.cubicTo(devicePoint(state, sub->getX(j), sub->getY(j)),
                          devicePoint(state, sub->getX(j + 1), sub->getY(j + 1)),
                          devicePoint(state, sub->getX(j + 2), sub->getY(j + 2)));
                j += 3;
            } else {
                r.lineTo(devicePoint(state, sub->getX(j), sub->getY(j)));
                ++j;
            }
        }
        if (sub->isClosed())
            r.closeSubpath();
    }
    return r;
}

void ContentDevice::addClip(const QPainterPath& p)
{
    // Deep nests of clips (each state saved keeps a copy of the list) fold into the
    // innermost one, so that a page of thousands of nested clips stays small and quick.
    if (m_clips.size() >= kMaxClips) {
        QPainterPath inner = m_clips.last().intersected(p);
        inner.setFillRule(Qt::WindingFill);
        m_clips.last() = inner;
    } else {
        m_clips << p;
    }
    // The counter is not wound back by restoreState, so a number is not given to a second,
    // different list of clips. Text cannot go on in the same run under a changed clip.
    m_clipId = ++m_nextClipId;
    m_run = -1;
}

// True in every case, even when the item is dropped: the shading fills hand this result to Gfx,
// and false would make it draw the shading again in pieces.
bool ContentDevice::addItem(Item&& it)
{
    if (m_tooMuch)
        return true;
    if (m_out->items.size() + m_composedItems >= kMaxItems) {
        m_tooMuch = true;
        return true;
    }
    // The clips go in first because underTextClips edits the item's own copy. tagEffect comes
    // after that test, so a dropped item opens no area, and before the push, because it looks at
    // the last item already there.
    it.clips = m_clips;
    if (!underTextClips(&it))
        return true;
    it.annot = m_annot;
    tagEffect(&it);
    m_out->items.push_back(std::move(it));
    return true;
}

// Cuts the item's text clips down to the glyphs near it, and returns false when it lies outside
// one of them altogether. Without this, each of many tiles under a line of text would carry the
// outlines of the whole line.
bool ContentDevice::underTextClips(Item* it)
{
    // Text clips a Q has ended are forgotten: no saved state holds them any more.
    for (int i = m_textClips.size() - 1; i >= 0; --i) {
        const int at = m_textClips[i].at;
        if (at >= m_clips.size() || !(m_clips[at] == m_textClips[i].path))
            m_textClips.remove(i);
    }
    if (m_textClips.isEmpty() || it->kind == Item::Text)
        return true;
    // An image fills the unit square, placed by its matrix. For paths the control points give a
    // box that is cheap and never too small.
    QRectF bounds = it->kind == Item::Image ? it->matrix.mapRect(QRectF(0, 0, 1, 1)) : it->path.controlPointRect();
    if (it->stroke) {
        // A mitred corner can reach half the line width times the miter limit, so this is
        // generous: width 2 and limit 10 pad by 20 where 10 would do. The bounds keep an odd limit
        // from shrinking or blowing up the box.
        const double pad = qMax(0.0, it->lineWidth) * qBound(1.5, it->miterLimit, 100.0);
        bounds.adjust(-pad, -pad, pad, pad);
    }
    // A level or upright line has a box with no height or width, and QRectF::intersects finds
    // nothing to meet such a box.
    bounds.setSize(bounds.size().expandedTo(QSizeF(0.001, 0.001)));
    QVector<int> filled; // clips that are the path the item fills
    for (const TextClip& clip : m_textClips) {
        // Filling exactly the clip's own path makes that clip redundant. A stroke is left out,
        // since it also paints outside the path and the clip must still cut it.
        if (it->kind == Item::Path && !it->stroke && it->path == clip.path) {
            filled << clip.at;
            continue;
        }
        // A hostile page's many objects under many glyphs are kept whole rather than tested.
        m_clipTests += clip.parts.size();
        if (m_clipTests > kMaxClipTests)
            return true;
        QVector<const Subpath*> reaching;
        for (const Subpath& part : clip.parts)
            if (part.bounds.intersects(bounds))
                reaching << &part;
        if (reaching.isEmpty())
            return false;
        if (reaching.size() == clip.parts.size())
            continue;
        // Leaving out far subpaths does not change what is inside near the item, because a closed
        // outline adds no winding outside its own bounds. The fill rule must be carried over for
        // counters to stay open.
        QPainterPath near;
        near.setFillRule(clip.path.fillRule());
        for (const Subpath* part : reaching)
            appendElements(clip.path, part->from, part->to, &near);
        m_clipTests += near.elementCount();
        // Glyph bounds are coarse: the glyphs near it may still miss it (a tile in a letter's
        // counter or between its strokes).
        if (!near.intersects(bounds))
            return false;
        it->clips[clip.at] = near;
    }
    std::sort(filled.begin(), filled.end());
    // Removed from the highest index down so that the others stay right: with 1 and 3, taking 1
    // first would move 3 to 2.
    for (int i = filled.size() - 1; i >= 0; --i)
        it->clips.remove(filled[i]);
    return true;
}

void ContentDevice::appendElements(const QPainterPath& path, int from, int to, QPainterPath* out)
{
    for (int i = from; i < to; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            out->moveTo(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < to) {
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            out->cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            // QPainterPath stores a cubic as three elements, of which only the first says it is a
            // curve. The other two were used above and must not be read as lines.
            i += 2;
        } else {
            out->lineTo(e.x, e.y);
        }
    }
}

// Splits the path into ranges of elements, `to` being one past the last. Control points count
// towards the bounds, so a box may be larger than its curve but not smaller.
QVector<ContentDevice::Subpath> ContentDevice::subpathsOf(const QPainterPath& path)
{
    QVector<Subpath> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || out.isEmpty()) {
            out << Subpath{i, i + 1, QRectF(e.x, e.y, 0, 0)};
        } else {
            // Not QRectF::united: it takes a rectangle of no size for none at all.
            Subpath& sub = out.last();
            sub.to = i + 1;
            sub.bounds = QRectF(QPointF(qMin(sub.bounds.left(), e.x), qMin(sub.bounds.top(), e.y)),
                                QPointF(qMax(sub.bounds.right(), e.x), qMax(sub.bounds.bottom(), e.y)));
        }
    }
    return out;
}

void ContentDevice::setStroke(GfxState* state, Item* it)
{
    GfxRGB rgb;
    state->getStrokeRGB(&rgb);
    it->stroke = true;
    it->strokeColor = rgbColor(rgb, state->getStrokeOpacity());
    it->lineWidth = state->getTransformedLineWidth();
    double start = 0;
    const std::vector<double>& dash = state->getLineDash(&start);
    const double scale = ctmScale(state->getCTM());
    double total = 0;
    for (double d : dash) {
        // Dash lengths are in user space and have to be scaled like the offset: [3 1] at a scale
        // of 0.5 becomes 1.5 and 0.5. The line width above arrives already transformed.
        it->dash << d * scale;
        total += d;
    }
    // A dash of nothing but gaps of zero length draws solid.
    if (total <= 0)
        it->dash.clear();
    it->dashOffset = it->dash.isEmpty() ? 0 : start * scale;
    it->cap = capOf(state->getLineCap());
    it->join = joinOf(state->getLineJoin());
    it->miterLimit = state->getMiterLimit();
}

void ContentDevice::drawPath(GfxState* state, bool fill, bool stroke, bool evenOdd)
{
    Item it;
    it.kind = Item::Path;
    it.path = pagePath(state->getPath(), state, evenOdd);
    if (m_tooMuch || it.path.isEmpty())
        return;
    if (fill) {
        GfxRGB rgb;
        state->getFillRGB(&rgb);
        it.fill = true;
        it.fillColor = rgbColor(rgb, state->getFillOpacity());
    }
    if (stroke)
        setStroke(state, &it);
    m_run = -1;
    addItem(std::move(it));
}

// The common part of the axial and radial fills; the caller adds the kind and the geometry. A
// shading paints all of the current clip, so the innermost clip serves as the path, or the whole
// page if there is none. addItem still applies the outer clips.
Item ContentDevice::shadingItem(GfxState* state, GfxUnivariateShading* shading)
{
    Item it;
    it.kind = Item::Path;
    it.fill = true;
    if (m_clips.isEmpty())
        it.path.addRect(QRectF(QPointF(0, 0), m_out->sizeMm));
    else
        it.path = m_clips.last();
    it.shading.extendStart = shading->getExtend0();
    it.shading.extendEnd = shading->getExtend1();
    const double t0 = shading->getDomain0(), t1 = shading->getDomain1();
    const double alpha = state->getFillOpacity();
    GfxColorSpace* cs = shading->getColorSpace();
    QVector<Stop> all;
    for (int i = 0; i < kMaxStops; ++i) {
        // Samples run evenly from 0 to 1 with both ends included, which needs kMaxStops to be at
        // least 2.
        const double f = double(i) / (kMaxStops - 1);
        GfxColor c;
        shading->getColor(t0 + (t1 - t0) * f, &c);
        GfxRGB rgb;
        cs->getRGB(&c, &rgb);
        all << Stop{f, rgbColor(rgb, alpha)};
    }
    // Stops that lie on the line between their neighbours say nothing.
    QVector<Stop>& kept = it.shading.stops;
    kept << all.first();
    for (int i = 1; i + 1 < all.size(); ++i) {
        const Stop& a = kept.last();
        const Stop& b = all[i + 1];
        // The sample's place between the last stop kept and the next sample. With these at 0 and
        // 0.5, a sample at 0.25 has w = 0.5, so red going from 0 to 1 should be 0.5 there; more
        // than 1/255 off keeps the stop. Alpha is the same for all stops and needs no test.
        const double w = (all[i].position - a.position) / (b.position - a.position);
        const QColor& c = all[i].color;
        const auto off = [&](double x, double y, double z) { return std::fabs(x + (y - x) * w - z) > 1.0 / 255; };
        if (off(a.color.redF(), b.color.redF(), c.redF()) || off(a.color.greenF(), b.color.greenF(), c.greenF())
            || off(a.color.blueF(), b.color.blueF(), c.blueF()))
            kept << all[i];
    }
    kept << all.last();
    it.fillColor = kept.first().color;
    m_run = -1;
    return it;
}

// On false *kind is left unset, so it may be read only after true.
bool ContentDevice::carriedKind(::Annot::AnnotSubtype t, AnnotKind* kind)
{
    switch (t) {
    case ::Annot::typeText: *kind = AnnotKind::Note; return true;
    case ::Annot::typeFreeText: *kind = AnnotKind::FreeText; return true;
    case ::Annot::typeLine: *kind = AnnotKind::Line; return true;
    case ::Annot::typeSquare: *kind = AnnotKind::Square; return true;
    case ::Annot::typeCircle: *kind = AnnotKind::Circle; return true;
    case ::Annot::typePolygon: *kind = AnnotKind::Polygon; return true;
    case ::Annot::typePolyLine: *kind = AnnotKind::PolyLine; return true;
    case ::Annot::typeHighlight: *kind = AnnotKind::Highlight; return true;
    case ::Annot::typeUnderline: *kind = AnnotKind::Underline; return true;
    case ::Annot::typeSquiggly: *kind = AnnotKind::Squiggly; return true;
    case ::Annot::typeStrikeOut: *kind = AnnotKind::StrikeOut; return true;
    case ::Annot::typeStamp: *kind = AnnotKind::Stamp; return true;
    case ::Annot::typeInk: *kind = AnnotKind::Ink; return true;
    case ::Annot::typeWatermark: *kind = AnnotKind::Watermark; return true;
    default: return false;
    }
}

QString ContentDevice::pdfText(const GooString* s)
{
    if (!s || s->getLength() == 0)
        return QString();
    Unicode* u = nullptr;
    // poppler allocates the buffer, and it is ours to free once QString has copied it.
    const int len = TextStringToUCS4(s->toStr(), &u);
    const QString r = QString::fromUcs4(reinterpret_cast<const uint*>(u), len);
    gfree(u);
    return r;
}

QString ContentDevice::pdfDate(const GooString* s)
{
    int year, month, day, hour, minute, second, tzHour, tzMinute;
    char tz;
    if (!s || !parseDateString(s, &year, &month, &day, &hour, &minute, &second, &tz, &tzHour, &tzMinute))
        return QString();
    QDateTime t(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    if (!t.isValid())
        return QString();
    const int offset = (tzHour * 60 + tzMinute) * 60;
    // The result is in UTC: 10:00 at +08'00' has an offset of 28800 seconds and becomes 02:00. A
    // zone ahead of UTC is subtracted, one behind is added, and with neither sign the time stands
    // as it is.
    t = t.addSecs(tz == '+' ? -offset : tz == '-' ? offset : 0);
    return t.toString(Qt::ISODate);
}

void ContentDevice::beginAnnot(::Annot* annot)
{
    // Reset first, so that an early return leaves what the annotation draws as plain page content
    // instead of giving it to the annotation before. The runs end so that its text does not join
    // the page's.
    m_annot = -1;
    m_run = -1;
    m_outlineRun = -1;
    AnnotKind kind;
    const unsigned flags = annot->getFlags();
    if (!carriedKind(annot->getType(), &kind) || (flags & (::Annot::flagHidden | ::Annot::flagNoView))
        || m_out->annots.size() >= kMaxAnnots)
        return;
    double x1, y1, x2, y2;
    annot->getRect(&x1, &y1, &x2, &y2);
    const QRectF rect = m_pageCtm.mapRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized());
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return;
    Annot a;
    a.kind = kind;
    a.rect = rect;
    a.contents = pdfText(annot->getContents());
    a.modified = pdfDate(annot->getModified());
    if (auto* markup = dynamic_cast<AnnotMarkup*>(annot))
        a.author = pdfText(markup->getLabel());
    a.print = flags & ::Annot::flagPrint;
    a.noZoom = flags & ::Annot::flagNoZoom;
    a.noRotate = flags & ::Annot::flagNoRotate;
    a.readOnly = flags & (::Annot::flagReadOnly | ::Annot::flagLocked);
    // The index is taken before the push, so it is that of `a`; addItem then stamps it on the
    // items drawn until the next annotation.
    m_annot = m_out->annots.size();
    m_out->annots.push_back(a);
}

// An area's number is its index in m_areaAnnots, where the annotations begun so far are noted: 0
// for page content, 3 for an area opened during the third. makePictureAreas receives these counts.
int ContentDevice::newArea()
{
    m_areaAnnots << m_annotCalls;
    return m_areaAnnots.size() - 1;
}

void ContentDevice::restoreEffects(GfxState* state)
{
    const Effects before = m_effects;
    if (!m_effectStack.isEmpty())
        m_effects = m_effectStack.takeLast();
    // The blend mode is read from the restored state, while the soft mask is known only from our
    // own stack.
    m_effects.blend = state && state->getBlendMode() != gfxBlendNormal;
    // A text run goes on only under the same effects.
    if (m_effects.softMask != before.softMask || m_effects.blend != before.blend)
        m_run = -1;
}

void ContentDevice::tagEffect(Item* it)
{
    if (!m_effects.softMask && !m_effects.blend)
        return;
    const QVector<int> key{m_effects.softMask, int(m_effects.blend), m_annotCalls};
    // Neighbouring items under the same effects share an area. Another item in between starts a
    // new one, so that an area stays an unbroken stretch of the painting order. The annotation
    // count in the key keeps page content and each annotation apart.
    if (m_effectArea < 0 || key != m_effectKey || m_out->items.isEmpty() || m_out->items.last().area != m_effectArea) {
        m_effectArea = newArea();
        m_effectKey = key;
    }
    it->area = m_effectArea;
}

// Stands in for a shading that has no item form of its own: a plain box with neither fill nor
// stroke, marked as an area. It is cut to the clip and the page, and a shading that is out of
// sight counts as done without an item.
bool ContentDevice::shadedArea(GfxState* state, QRectF box)
{
    double x0, y0, x1, y1;
    state->getClipBBox(&x0, &y0, &x1, &y1);
    box &= QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized();
    box &= QRectF(QPointF(0, 0), m_out->sizeMm);
    // Written as a negated comparison so that a width or height that is not a number is turned
    // away too.
    if (!(box.width() > 0) || !(box.height() > 0))
        return true;
    Item it;
    it.kind = Item::Path;
    it.path.addRect(box);
    it.area = newArea();
    m_run = -1;
    addItem(std::move(it));
    return true;
}

bool readPageContent(PDFDoc* doc, int page, PageContent* out, const PaintJob& job, QString* error, bool copyXRef,
                     FontCache* fonts)
{
    *out = PageContent();
    if (!doc || page < 1 || page > doc->getNumPages()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页码超出范围");
        return false;
    }
    ContentDevice dev(doc, out, job, fonts);
    // The slice values of -1 ask for the whole page. Drawing is finished when this returns, so the
    // limits, the abort and the areas are looked at only afterwards.
    doc->displayPageSlice(&dev, page, 25.4, 25.4, 0, false, true, false, -1, -1, -1, -1, &ContentDevice::shouldStop,
                          &dev, &ContentDevice::annotStarts, &dev, copyXRef);
    if (dev.tooMuch()) {
        *out = PageContent();
        // Set after the reset above, which would otherwise wipe it. Each failure hands back empty
        // content, so a caller never sees half a page.
        out->undrawable = dev.undrawable();
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页面绘制的路径过多");
        return false;
    }
    if (job.aborted()) {
        *out = PageContent();
        if (error)
            *error = QCoreApplication::translate("fixdoc", "已取消");
        return false;
    }
    // Comes last because it needs the complete list of items and areas.
    if (!makePictureAreas(doc, page, out, dev.areaAnnotCounts(), job, error, copyXRef)) {
        *out = PageContent();
        return false;
    }
    return true;
}

} // namespace pdfcontent
} // namespace fixdoc
