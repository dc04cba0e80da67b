#include "FVDocObjectManager_Ofd.h"
#include "FVDocTextManager.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTransform>
#include <QtMath>

#include <cmath>

namespace {

const double kMmToPx = 96.0 / 25.4;
const double kPtPerMm = 72.0 / 25.4;

using fixdoc::PageObject;
using fixdoc::PageObjectKind;

QSizeF sizeMm(const QRectF& px) { return QSizeF(px.width() / kMmToPx, px.height() / kMmToPx); }

// The font size a run asks for, in millimetres; `fallback` when it names none.
double sizeMmOf(const QFont& f, double fallback)
{
    if (!(f.resolve() & QFont::SizeResolved))
        return fallback;
    if (f.pointSizeF() > 0)
        return f.pointSizeF() / kPtPerMm;
    if (f.pixelSize() > 0)
        return f.pixelSize() / kMmToPx;
    return fallback;
}

bool boldOf(const QFont& f) { return f.weight() >= QFont::DemiBold; }

// The size a text object's glyphs show at on the page, in millimetres: its font size scaled
// by its matrix (real files often write sizes in points under a 0.3528 scale). An edit writes
// the object back without the matrix, so this is the size it must keep.
double shownSizeMm(const PageObject& o)
{
    const double scale = std::hypot(o.ctm.m21(), o.ctm.m22());
    return o.fontSize * (scale > 0 ? scale : 1.0);
}

// What makes two runs one text object: the same font, size and colour.
bool sameFormat(const fixdoc::PageObject& a, const fixdoc::PageObject& b)
{
    return a.fontFamily.compare(b.fontFamily, Qt::CaseInsensitive) == 0 && a.bold == b.bold && a.italic == b.italic
           && qAbs(a.fontSize - b.fontSize) < 1e-6 && a.fillColor == b.fillColor;
}

// The advances between the characters of a run set with the font's letter spacing (mm);
// empty when the spacing is the font's own.
QVector<double> spacedAdvances(const QFont& f, const fixdoc::TextMetrics& m, double sizeMm)
{
    QVector<double> d;
    const bool pct = f.letterSpacingType() == QFont::PercentageSpacing;
    const double s = f.letterSpacing();
    if (pct ? (s == 0 || qFuzzyCompare(s, 100.0)) : s == 0)
        return d;
    for (int i = 0; i + 1 < m.advances.size(); ++i)
        d << (pct ? m.advances[i] * sizeMm * s / 100.0 : m.advances[i] * sizeMm + s / kMmToPx);
    return d;
}

// The advances between the characters of `run` (mm): its own where it gives them, else the
// font's with its letter spacing; empty when all are the font's own.
QVector<double> runAdvances(const FVDocObjectManager_Ofd::FontInfo& run, const fixdoc::TextMetrics& m, double sizeMm)
{
    QVector<double> d = spacedAdvances(run.font, m, sizeMm);
    const int n = m.advances.size(); // one per code point
    if (run.advances.size() != n)
        return d;
    bool own = false;
    for (int i = 0; i + 1 < n; ++i)
        own = own || !qIsNaN(run.advances[i]);
    if (!own)
        return d;
    if (d.isEmpty())
        for (int i = 0; i + 1 < n; ++i)
            d << m.advances[i] * sizeMm;
    for (int i = 0; i + 1 < n; ++i)
        if (!qIsNaN(run.advances[i]))
            d[i] = run.advances[i] / kMmToPx;
    return d;
}

// Text written along a turned matrix or down a column reads along a baseline that is not the
// page's. The editor shows it as a plain line from the top-left of its boundary, as it shows any
// text; the write-back turns the typed line back onto the baseline and keeps the object's own
// matrix and reading direction.

// The reading direction in the object's space, a unit vector.
QPointF readingVector(const PageObject& o)
{
    const double r = qDegreesToRadians(double(o.readDirection));
    return QPointF(std::cos(r), std::sin(r));
}

// The reading direction on the page, radians clockwise from the page's x axis.
double baselineAngle(const PageObject& o)
{
    const QPointF v = QTransform(o.ctm.m11(), o.ctm.m12(), o.ctm.m21(), o.ctm.m22(), 0, 0).map(readingVector(o));
    return std::atan2(v.y(), v.x());
}

bool isTurned(const PageObject& o)
{
    return o.kind == PageObjectKind::Text && !o.codes.isEmpty() && o.ctm.isInvertible()
           && qAbs(baselineAngle(o)) > 1e-9;
}

// The object's space (mm) to the page's (mm, from the page's top-left).
QTransform objectToPage(const PageObject& o)
{
    return o.ctm * QTransform::fromTranslate(o.boundary.x() / kMmToPx, o.boundary.y() / kMmToPx);
}

// One character of a text object: its pen (object space, mm), its font's advance (ems) and
// the font's ascent and descent.
struct Cell {
    QPointF pen;
    uint ch = 0;
    double advance = 0, ascent = 0, descent = 0;
};

// The object's characters as the page places them: the given distances, else the font's own
// width along a line and the size down a column, as the engine draws them.
QVector<Cell> cellsOf(fixdoc::Document* eng, int page, const PageObject& o)
{
    const bool vertical = o.readDirection == 90 || o.readDirection == 270;
    QVector<Cell> cells;
    for (const fixdoc::TextCode& c : o.codes) {
        const fixdoc::TextMetrics m = eng->textMetrics(page, o.fontId, c.text, !c.deltaX.isEmpty());
        const QVector<uint> chars = c.text.toUcs4();
        const bool ownY = !c.deltaY.isEmpty();
        QPointF pen = c.pos;
        for (int i = 0; i < chars.size(); ++i) {
            cells << Cell{pen, chars[i], m.advances.value(i), m.ascent, m.descent};
            const bool ownAx = i < c.deltaX.size();
            const double ax = ownAx ? c.deltaX[i] : vertical ? 0 : m.advances.value(i) * o.fontSize;
            const double ay = i < c.deltaY.size() ? c.deltaY[i]
                              : ownY              ? c.deltaY.last()
                              : vertical          ? (o.readDirection == 90 ? o.fontSize : -o.fontSize)
                                                  : 0;
            pen += QPointF(o.readDirection == 180 && !ownAx ? -ax : ax, ay);
        }
    }
    return cells;
}

// The plain line (page mm) to the turned one: its first character, whose top is at the top-left
// of the boundary, goes where the page has it, turned as the baseline. A line that would run
// off the page's right edge starts further left, with room to type on.
QTransform lineTurn(fixdoc::Document* eng, int page, const PageObject& o)
{
    const QVector<Cell> cells = cellsOf(eng, page, o);
    const double shown = shownSizeMm(o);
    const QTransform toPage = objectToPage(o);
    const QPointF at = toPage.map(o.codes.first().pos);
    const double angle = baselineAngle(o);
    const QPointF along(std::cos(angle), std::sin(angle));
    double length = 0;
    for (const Cell& c : cells) {
        const QPointF d = toPage.map(c.pen) - at;
        length = qMax(length, d.x() * along.x() + d.y() * along.y() + c.advance * shown);
    }
    const double room = 20; // mm
    const double right = eng->pageSize(page).width() / kMmToPx - length - room;
    const double x = qMax(0.0, qMin(o.boundary.x() / kMmToPx, right));
    const QPointF plain(x, o.boundary.y() / kMmToPx + (cells.isEmpty() ? 0 : cells.first().ascent) * shown);
    return QTransform::fromTranslate(-plain.x(), -plain.y()) * QTransform().rotateRadians(angle)
           * QTransform::fromTranslate(at.x(), at.y());
}

// The characters of a turned object where its plain line has them (page units), one record
// per UTF-16 unit as the page's text has them.
FVTextInfo* plainLineChars(fixdoc::Document* eng, int page, const PageObject& o)
{
    const QTransform toLine = objectToPage(o) * lineTurn(eng, page, o).inverted();
    const double shown = shownSizeMm(o);
    FVTextInfo* head = nullptr;
    FVTextInfo** tail = &head;
    for (const Cell& c : cellsOf(eng, page, o)) {
        const QPointF at = toLine.map(c.pen);
        const QRectF box(at.x(), at.y() - c.ascent * shown, c.advance * shown, (c.ascent + c.descent) * shown);
        for (const QChar u : QString::fromUcs4(&c.ch, 1)) {
            auto* r = new FVTextInfo;
            r->pageNo = page;
            r->charCode = u.unicode();
            r->rect = QRectF(box.topLeft() * kMmToPx, box.size() * kMmToPx);
            r->objectId = int(o.id);
            *tail = r;
            tail = &r->next;
        }
    }
    return head;
}

// Puts text objects laid out on the plain line back on `turned`'s baseline: each keeps the
// turned object's matrix, and so its size, and the first its boundary, grown where the new
// text leaves it.
QList<PageObject> turnedBack(fixdoc::Document* eng, int page, const PageObject& turned, QList<PageObject> parts)
{
    const QTransform toPage = objectToPage(turned);
    const QTransform fromPage = toPage.inverted();
    const QTransform turn = lineTurn(eng, page, turned);
    const QTransform linear(turned.ctm.m11(), turned.ctm.m12(), turned.ctm.m21(), turned.ctm.m22(), 0, 0);
    const QPointF v = readingVector(turned);
    const QPointF onPage = linear.map(v);
    const double along = std::hypot(onPage.x(), onPage.y());
    const double sy = std::hypot(turned.ctm.m21(), turned.ctm.m22());
    for (int i = 0; i < parts.size(); ++i) {
        PageObject& x = parts[i];
        const QPointF at = x.boundary.topLeft() / kMmToPx;
        // Down a column the distances go to DeltaY; an added object reads left to right, so
        // it is told that its characters do not move along x.
        const bool column = qAbs(v.x()) < 1e-9;
        for (fixdoc::TextCode& c : x.codes) {
            c.pos = fromPage.map(turn.map(at + c.pos));
            QVector<double> d = c.deltaX;
            if (d.isEmpty() && turned.readDirection != 0) {
                // The page's own distances hold along a line only: the font's are written out.
                const fixdoc::TextMetrics m = eng->textMetrics(page, x.fontId, c.text);
                for (int k = 0; k + 1 < m.advances.size(); ++k)
                    d << m.advances[k] * x.fontSize;
            }
            c.deltaX.clear();
            c.deltaY.clear();
            for (double a : d) {
                if (!column)
                    c.deltaX << a * v.x() / along;
                if (qAbs(v.y()) > 1e-9)
                    c.deltaY << a * v.y() / along;
                if (column && i > 0)
                    c.deltaX << 0;
            }
        }
        const double size = x.fontSize / sy;
        x.fontSize = qAbs(size - turned.fontSize) <= 1e-3 * turned.fontSize ? turned.fontSize : size;
        const QRectF drawn = turn.mapRect(QRectF(at, x.boundary.size() / kMmToPx));
        const QRectF px(drawn.topLeft() * kMmToPx, drawn.size() * kMmToPx);
        const QRectF b = i == 0 ? turned.boundary.united(px) : px;
        // The object's space stays where it was on the page whatever the boundary.
        x.ctm = turned.ctm
                * QTransform::fromTranslate((turned.boundary.x() - b.x()) / kMmToPx,
                                            (turned.boundary.y() - b.y()) / kMmToPx);
        x.boundary = b;
    }
    return parts;
}

} // namespace

// One text object per stretch of runs of one format, each run a text code placed where its
// box says (top-left, page units), the baseline one ascent below the box's top.
QList<fixdoc::PageObject> FVDocObjectManager_Ofd::textObjects(int page, const QList<FontInfo>& runs,
                                                              const PageObject& like)
{
    QList<PageObject> objects;
    fixdoc::Document* eng = engine();
    if (!eng)
        return objects;
    QString fallbackFamily = like.fontFamily;
    if (fallbackFamily.isEmpty() && !eng->fontResources().isEmpty()) {
        const fixdoc::FontResource first = eng->fontResources().first();
        fallbackFamily = first.family.isEmpty() ? first.name : first.family;
    }
    QList<QRectF> boxes;
    for (const FontInfo& run : runs) {
        if (run.text.isEmpty())
            continue; // nothing to show: no empty text objects
        PageObject x = like;
        x.id = 0;
        x.kind = PageObjectKind::Text;
        x.ctm = QTransform();
        x.visible = true;
        x.fontFamily = (run.font.resolve() & QFont::FamilyResolved) && !run.font.family().isEmpty()
                           ? run.font.family()
                           : fallbackFamily;
        x.bold = (run.font.resolve() & QFont::WeightResolved) ? boldOf(run.font) : like.bold;
        x.italic = (run.font.resolve() & QFont::StyleResolved) ? run.font.italic() : like.italic;
        x.fontSize = sizeMmOf(run.font, like.fontSize > 0 ? shownSizeMm(like) : 3.5);
        x.fillColor = run.color.isValid() ? run.color : like.fillColor.isValid() ? like.fillColor : QColor(Qt::black);
        x.fontId = eng->textFont(page, x.fontFamily, x.bold, x.italic, run.text);
        if (!x.fontId)
            return QList<PageObject>();
        const fixdoc::TextMetrics m = eng->textMetrics(page, x.fontId, run.text);
        double width = 0;
        for (double a : m.advances)
            width += a * x.fontSize;
        fixdoc::TextCode c;
        c.text = run.text;
        c.deltaX = runAdvances(run, m, x.fontSize);
        if (!c.deltaX.isEmpty()) {
            width = m.advances.isEmpty() ? 0 : m.advances.last() * x.fontSize;
            for (double d : c.deltaX)
                width += d;
        }
        const QRectF drawn(run.rect.topLeft(), QSizeF(qMax(0.0, width) * kMmToPx,
                                                      (m.ascent + m.descent) * x.fontSize * kMmToPx));
        const QRectF box = run.rect.isValid() ? run.rect.united(drawn) : drawn;
        c.pos = run.rect.topLeft() / kMmToPx + QPointF(0, m.ascent * x.fontSize); // page mm for now
        x.codes = {c};
        if (!objects.isEmpty() && sameFormat(objects.last(), x)) {
            objects.last().codes << c;
            boxes.last() = boxes.last().united(box);
        } else {
            objects << x;
            boxes << box;
        }
    }
    // Codes relative to their object's boundary.
    for (int i = 0; i < objects.size(); ++i) {
        objects[i].boundary = boxes[i];
        for (fixdoc::TextCode& c : objects[i].codes)
            c.pos -= boxes[i].topLeft() / kMmToPx;
    }
    return objects;
}


FVDocObjectManager_Ofd::FVDocObjectManager_Ofd(FVDocument* doc) : QObject(doc), m_doc(doc) {}

FVDocObjectManager_Ofd::~FVDocObjectManager_Ofd() = default;

fixdoc::Document* FVDocObjectManager_Ofd::engine() const
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    return eng && eng->supports(fixdoc::Feature::PageObjects) ? eng : nullptr;
}

bool FVDocObjectManager_Ofd::groupObject(int page, int group, PageObject* out) const
{
    fixdoc::Document* eng = engine();
    if (!eng || group < 0)
        return false;
    const QList<PageObject> all = eng->pageObjects(page);
    if (group >= all.size())
        return false;
    *out = all[group];
    return true;
}

bool FVDocObjectManager_Ofd::handleObject(void* object, PageObject* out, int* page) const
{
    fixdoc::Document* eng = engine();
    for (const auto& h : m_handles) {
        if (h.get() != object || !eng)
            continue;
        for (const PageObject& o : eng->pageObjects(h->page))
            if (o.id == h->id) {
                *out = o;
                if (page)
                    *page = h->page;
                return true;
            }
    }
    return false;
}

void FVDocObjectManager_Ofd::changed()
{
    if (FVDocTextManager* tm = m_doc->getTextManager())
        tm->invalidate();
    m_doc->changeDocStatus(true);
}

bool FVDocObjectManager_Ofd::update(int page, const PageObject& o, int fields)
{
    fixdoc::Document* eng = engine();
    if (!eng || !eng->updatePageObject(page, o, fields))
        return false;
    changed();
    return true;
}

void* FVDocObjectManager_Ofd::handleFor(int page, qint64 id)
{
    for (auto& h : m_handles)
        if (h->page == page && h->id == id)
            return h.get();
    m_handles.emplace_back(new Handle{page, id});
    return m_handles.back().get();
}

int FVDocObjectManager_Ofd::getGroupCount(int page)
{
    fixdoc::Document* eng = engine();
    return eng ? eng->pageObjects(page).size() : 0;
}

QRectF FVDocObjectManager_Ofd::getGroupRect(int page, int group)
{
    PageObject o;
    return groupObject(page, group, &o) ? o.boundary : QRectF();
}

namespace {
int typeOf(const PageObject& o) { return o.kind == PageObjectKind::Text ? 0 : o.kind == PageObjectKind::Image ? 1 : 2; }
} // namespace

int FVDocObjectManager_Ofd::getGroupType(int page, int group)
{
    PageObject o;
    if (!groupObject(page, group, &o))
        return -1;
    return typeOf(o);
}

QList<FVDocObjectManager_Ofd::GroupInfo> FVDocObjectManager_Ofd::getGroups(int page)
{
    QList<GroupInfo> groups;
    fixdoc::Document* eng = engine();
    if (!eng)
        return groups;
    for (const PageObject& o : eng->pageObjects(page))
        groups.append(GroupInfo{o.boundary, typeOf(o), o.visible});
    return groups;
}

void* FVDocObjectManager_Ofd::getObject(int page, int group)
{
    PageObject o;
    return groupObject(page, group, &o) ? handleFor(page, o.id) : nullptr;
}

QVariant FVDocObjectManager_Ofd::getObjectProperty(void* object, enObjectPropertyType prop)
{
    PageObject o;
    int page = 0;
    if (!handleObject(object, &o, &page))
        return QVariant();
    switch (prop) {
    case Alpha: return QVariant::fromValue<float>(float(o.alpha / 255.0));
    case Boundary: return o.boundary;
    case ZOrder: {
        const QList<PageObject> all = engine()->pageObjects(page);
        for (int i = 0; i < all.size(); ++i)
            if (all[i].id == o.id)
                return i;
        return -1;
    }
    case Rotation: return qRadiansToDegrees(qAtan2(o.ctm.m12(), o.ctm.m11()));
    }
    return QVariant();
}

void FVDocObjectManager_Ofd::setObjectProperty(void* object, enObjectPropertyType prop, const QVariant& value)
{
    PageObject o;
    int page = 0;
    if (!handleObject(object, &o, &page))
        return;
    switch (prop) {
    case Alpha:
        o.alpha = qBound(0, qRound(value.toDouble() * 255), 255);
        update(page, o, fixdoc::ObjectAlpha);
        break;
    case Boundary: {
        const QRectF r = value.toRectF();
        if (r.width() <= 0 || r.height() <= 0)
            return;
        o.boundary = r;
        update(page, o, fixdoc::ObjectBoundary);
        break;
    }
    case ZOrder:
        if (engine()->setPageObjectOrder(page, o.id, value.toInt() == 0))
            changed();
        break;
    case Rotation: {
        // A turn about the boundary's centre, in the boundary's space (mm).
        const QSizeF b = sizeMm(o.boundary);
        QTransform turn;
        turn.translate(b.width() / 2, b.height() / 2);
        turn.rotate(value.toDouble());
        turn.translate(-b.width() / 2, -b.height() / 2);
        o.ctm = o.ctm * turn;
        update(page, o, fixdoc::ObjectCtm);
        break;
    }
    }
}

void FVDocObjectManager_Ofd::setGroupRect(int page, int group, const QRectF& r)
{
    // `r` moves the group by its top-left and gives its new size.
    PageObject o;
    if (!groupObject(page, group, &o) || r.width() <= 0 || r.height() <= 0)
        return;
    o.boundary = QRectF(o.boundary.topLeft() + r.topLeft(), r.size());
    update(page, o, fixdoc::ObjectBoundary);
}

void FVDocObjectManager_Ofd::setObjectRectClip(void* object, const QPoint& a, const QPoint& b)
{
    PageObject o;
    int page = 0;
    if (handleObject(object, &o, &page) && engine()->setPageObjectClip(page, o.id, QRectF(a, b).normalized()))
        changed();
}

void FVDocObjectManager_Ofd::invertObject(int page, int group, int mode)
{
    Q_UNUSED(mode);
    PageObject o;
    if (!groupObject(page, group, &o))
        return;
    // Mirror left to right within the boundary.
    o.ctm = o.ctm * QTransform(-1, 0, 0, 1, sizeMm(o.boundary).width(), 0);
    update(page, o, fixdoc::ObjectCtm);
}

void FVDocObjectManager_Ofd::replaceImageObject(void* object, int page, const QString& path, int width, int height)
{
    Q_UNUSED(page);
    PageObject o;
    int pg = 0;
    QImage img(path);
    if (!handleObject(object, &o, &pg) || o.kind != PageObjectKind::Image || img.isNull())
        return;
    QByteArray bytes;
    if (width > 0 && height > 0) {
        img = img.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    } else {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    if (engine()->replaceObjectImage(pg, o.id, bytes))
        changed();
}

void FVDocObjectManager_Ofd::deleteGroup(int page, int group)
{
    PageObject o;
    if (groupObject(page, group, &o) && engine()->removePageObject(page, o.id))
        changed();
}

void FVDocObjectManager_Ofd::deleteObject(void* object)
{
    PageObject o;
    int page = 0;
    if (handleObject(object, &o, &page) && engine()->removePageObject(page, o.id))
        changed();
}

QList<QPair<FVDocObjectManager_Ofd::FontInfo, FVTextInfo*>> FVDocObjectManager_Ofd::getText(int page, int group)
{
    QList<QPair<FontInfo, FVTextInfo*>> r;
    PageObject o;
    if (!groupObject(page, group, &o) || o.kind != PageObjectKind::Text)
        return r;
    FontInfo fi;
    if (!o.fontFamily.isEmpty())
        fi.font.setFamily(o.fontFamily);
    fi.font.setPointSizeF(shownSizeMm(o) * kPtPerMm);
    fi.font.setBold(o.bold);
    fi.font.setItalic(o.italic);
    fi.color = o.fillColor.isValid() ? o.fillColor : QColor(Qt::black);
    fi.rect = o.boundary;
    fi.text = o.text();
    if (isTurned(o)) {
        FVTextInfo* plain = plainLineChars(engine(), page, o);
        QRectF line;
        for (const FVTextInfo* c = plain; c; c = c->next)
            line |= c->rect;
        fi.rect = line;
        r << qMakePair(fi, plain);
        return r;
    }
    FVTextInfo* head = nullptr;
    FVTextInfo** tail = &head;
    FVDocTextManager* tm = m_doc->getTextManager();
    for (const FVTextInfo* c = tm ? tm->getPageText(page) : nullptr; c; c = c->next)
        if (c->objectId == o.id) {
            FVTextInfo* n = new FVTextInfo(*c);
            n->next = n->matchLink = nullptr;
            *tail = n;
            tail = &n->next;
        }
    r << qMakePair(fi, head);
    return r;
}

void FVDocObjectManager_Ofd::setGroupVisible(int page, int group, bool visible)
{
    PageObject o;
    if (!groupObject(page, group, &o))
        return;
    o.visible = visible;
    update(page, o, fixdoc::ObjectVisible);
}

bool FVDocObjectManager_Ofd::createTextBlock(int page, const FontInfo& run)
{
    fixdoc::Document* eng = engine();
    if (!eng || page < 1 || page > eng->pageCount())
        return false;
    bool added = false;
    qint64 after = 0;
    for (const PageObject& o : textObjects(page, {run}, PageObject())) {
        after = eng->insertPageObject(page, o, after);
        added = added || after;
    }
    if (added)
        changed();
    return added;
}

bool FVDocObjectManager_Ofd::setGroupContent(int page, int group, const QList<FontInfo>& runs)
{
    PageObject o;
    if (!groupObject(page, group, &o) || o.kind != PageObjectKind::Text)
        return false;
    QList<PageObject> parts = textObjects(page, runs, o);
    fixdoc::Document* eng = engine();
    if (isTurned(o))
        parts = turnedBack(eng, page, o, parts);
    bool hasText = false;
    for (const FontInfo& run : runs)
        hasText = hasText || !run.text.isEmpty();
    if (!hasText) {
        // Every character was deleted: the object goes with its text.
        if (!eng->removePageObject(page, o.id))
            return false;
        changed();
        return true;
    }
    if (parts.isEmpty()) {
        setGroupVisible(page, group, true); // not written: show what was there
        return false;
    }
    // The first stretch takes the group's own object, the others follow it in content order.
    PageObject first = parts.first();
    first.id = o.id;
    int fields = fixdoc::ObjectFont | fixdoc::ObjectFontSize | fixdoc::ObjectFillColor | fixdoc::ObjectText
                 | fixdoc::ObjectBoundary | fixdoc::ObjectCtm | fixdoc::ObjectVisible;
    if (isTurned(o) && first.ctm == o.ctm && first.boundary == o.boundary)
        fields &= ~fixdoc::ObjectCtm; // kept as written
    if (!eng->updatePageObject(page, first, fields)) {
        setGroupVisible(page, group, true);
        return false;
    }
    qint64 after = o.id;
    for (int i = 1; i < parts.size(); ++i)
        after = eng->insertPageObject(page, parts[i], after);
    changed();
    return true;
}

void* FVDocObjectManager_Ofd::addImageObject(int page, const QPointF& pos, const QString& imagePath)
{
    fixdoc::Document* eng = engine();
    QFile f(imagePath);
    if (!eng || page < 1 || page > eng->pageCount() || imagePath.isEmpty() || !f.open(QIODevice::ReadOnly)
        || f.size() > 512LL * 1024 * 1024)
        return nullptr;
    const QByteArray bytes = f.readAll();
    QSizeF size = fixdoc::Document::pictureSize(bytes);
    const QSizeF ps = eng->pageSize(page);
    if (size.isEmpty() || ps.isEmpty())
        return nullptr;
    // The picture's own size by its resolution; a larger one is shrunk to the page.
    if (size.width() > ps.width() || size.height() > ps.height())
        size.scale(ps, Qt::KeepAspectRatio);
    const QPointF at(qBound(0.0, pos.x(), ps.width() - size.width()),
                     qBound(0.0, pos.y(), ps.height() - size.height()));
    PageObject o;
    o.kind = PageObjectKind::Image;
    o.boundary = QRectF(at, size);
    const QSizeF mm = sizeMm(o.boundary);
    o.ctm = QTransform::fromScale(mm.width(), mm.height());
    o.resourceId = eng->addImageResource(bytes);
    if (o.resourceId == 0)
        return nullptr;
    const qint64 id = eng->addPageObject(page, o);
    if (id == 0)
        return nullptr;
    changed();
    return handleFor(page, id);
}
