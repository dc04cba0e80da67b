/*
 * Edits the objects of OFD pages by changing a page's XML and writing it back into the package. A
 * page number is resolved to the page's part, whose parsed tree is kept in m_pages. Getters read
 * that tree; setters change it and finish with commitPage. An object is addressed by page and
 * group index, which shifts when objects are added, removed or reordered, or by a handle that
 * remembers page and object ID. Callers pass rectangles in pixels at 96 dpi while the XML holds
 * millimetres, so they are converted on the way in and out. replaceImageObject differs: it
 * rewrites a media file.
 */
#include "FVDocObjectManager_Ofd.h"
#include "FVDocTextManager.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <QtMath>

namespace {

const double kMmToPx = 96.0 / 25.4;

// Trailing zeros and a bare point are dropped: 12.500 becomes 12.5 and 10.000 becomes 10. Zeros
// before the point stay, because the match must reach the end of the text.
QString num(double v) { return QString::number(v, 'f', 3).remove(QRegExp(QStringLiteral("\\.?0+$"))); }

QRectF parseBox(const QString& s)
{
    const QStringList v = s.simplified().split(QLatin1Char(' '));
    if (v.size() != 4)
        return QRectF();
    return QRectF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
}

QString boxText(const QRectF& mm)
{
    return QStringLiteral("%1 %2 %3 %4").arg(num(mm.x()), num(mm.y()), num(mm.width()), num(mm.height()));
}

QRectF toPx(const QRectF& mm)
{
    return QRectF(mm.x() * kMmToPx, mm.y() * kMmToPx, mm.width() * kMmToPx, mm.height() * kMmToPx);
}

QRectF toMm(const QRectF& px)
{
    return QRectF(px.x() / kMmToPx, px.y() / kMmToPx, px.width() / kMmToPx, px.height() / kMmToPx);
}

// Names are compared without their prefix, which can differ between documents: ofd:Page and Page
// both give Page.
QString local(const QDomElement& e) { return e.tagName().section(QLatin1Char(':'), -1); }

// Keeps the colon, so new elements are named by plain joining: "ofd:" plus "Layer", or just
// "Layer" where no prefix is used.
QString prefixOf(const QDomElement& e)
{
    return e.tagName().contains(QLatin1Char(':')) ? e.tagName().section(QLatin1Char(':'), 0, 0) + QLatin1Char(':')
                                                  : QString();
}

bool isObject(const QDomElement& e)
{
    static const QStringList names = {QStringLiteral("TextObject"), QStringLiteral("PathObject"),
                                      QStringLiteral("ImageObject"), QStringLiteral("CompositeObject"),
                                      QStringLiteral("PageBlock")};
    return names.contains(local(e));
}

// Looks at direct children, not deeper ones. Callers take .value(0), which is a null element for
// an empty list; reading that gives empty text and no children, so a chain of lookups can run to
// its end and be tested once.
QList<QDomElement> childElements(const QDomElement& e, const QString& name = QString())
{
    QList<QDomElement> r;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (name.isEmpty() || local(c) == name)
            r << c;
    return r;
}

// A leading slash means the package root, otherwise the reference is relative to baseDir. With
// base Doc_0, Pages/Page_0/Content.xml gives Doc_0/Pages/Page_0/Content.xml, while /Doc_0/Res
// gives Doc_0/Res.
QString resolve(const QString& baseDir, const QString& ref)
{
    QString r = ref.trimmed();
    if (r.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(r.mid(1));
    return QDir::cleanPath(baseDir.isEmpty() ? r : baseDir + QLatin1Char('/') + r);
}

QString dirOf(const QString& p) { return p.contains(QLatin1Char('/')) ? p.section(QLatin1Char('/'), 0, -2) : QString(); }

// A CTM that is missing or does not have six numbers reads as identity.
QTransform ctmOf(const QDomElement& e)
{
    const QStringList v = e.attribute(QStringLiteral("CTM")).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (v.size() != 6)
        return QTransform();
    return QTransform(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toDouble(),
                      v[5].toDouble());
}

void setCtm(QDomElement& e, const QTransform& t)
{
    e.setAttribute(QStringLiteral("CTM"), QStringLiteral("%1 %2 %3 %4 %5 %6")
                                              .arg(num(t.m11()), num(t.m12()), num(t.m21()), num(t.m22()),
                                                   num(t.dx()), num(t.dy())));
}

QColor colourOf(const QDomElement& e, const QString& name)
{
    const QDomElement c = childElements(e, name).value(0);
    const QStringList v = c.attribute(QStringLiteral("Value")).simplified().split(QLatin1Char(' '));
    if (c.isNull() || v.size() < 3)
        return QColor();
    return QColor(v[0].toInt(), v[1].toInt(), v[2].toInt());
}

} // namespace

// One parsed page part. A QDomElement refers into this tree and is no copy of the data, so
// changing an element obtained from it changes dom, which commitPage then serialises.
struct FVDocObjectManager_Ofd::PageXml {
    int page = 0;
    QString path;
    QDomDocument dom;
};

FVDocObjectManager_Ofd::FVDocObjectManager_Ofd(FVDocument* doc) : QObject(doc), m_doc(doc) {}

// Defaulted here because the unique_ptrs in m_pages need the full PageXml type to delete it, and
// the header only declares that type.
FVDocObjectManager_Ofd::~FVDocObjectManager_Ofd() = default;

// Goes from OFD.xml through the first DocBody's DocRoot to the document part, then finds the Page
// entry by the engine's page ID, not by its place in the list. page counts from 1. An empty result
// means another format, a page out of range or a broken link in the chain.
QString FVDocObjectManager_Ofd::pagePath(int page) const
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || eng->format() != fixdoc::Format::Ofd || page < 1 || page > eng->pageCount())
        return QString();
    QDomDocument ofd;
    if (!ofd.setContent(eng->partData(QStringLiteral("OFD.xml"))))
        return QString();
    QDomElement body = childElements(ofd.documentElement(), QStringLiteral("DocBody")).value(0);
    const QString docPath = resolve(QString(), childElements(body, QStringLiteral("DocRoot")).value(0).text());
    QDomDocument doc;
    if (!doc.setContent(eng->partData(docPath)))
        return QString();
    const QDomElement pages = childElements(doc.documentElement(), QStringLiteral("Pages")).value(0);
    const QList<QDomElement> list = childElements(pages, QStringLiteral("Page"));
    const qint64 id = eng->pageId(page);
    for (const QDomElement& p : list)
        if (p.attribute(QStringLiteral("ID")).toLongLong() == id)
            return resolve(dirOf(docPath), p.attribute(QStringLiteral("BaseLoc")));
    return QString();
}

// Parses a page at first use and returns the kept tree afterwards. The manager owns it; each tree
// has its own allocation, so the pointer survives growth of m_pages.
FVDocObjectManager_Ofd::PageXml* FVDocObjectManager_Ofd::pageXml(int page)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return nullptr;
    const QString path = pagePath(page);
    if (path.isEmpty())
        return nullptr;
    // Number and path must both match: if a page number comes to mean another part, the tree kept
    // under the old path is not handed out for it.
    for (auto& p : m_pages)
        if (p->page == page && p->path == path)
            return p.get();
    std::unique_ptr<PageXml> px(new PageXml);
    px->page = page;
    px->path = path;
    if (!px->dom.setContent(eng->partData(path)))
        return nullptr;
    m_pages.push_back(std::move(px));
    return m_pages.back().get();
}

// Defines what a group index means: layers in order, then the objects directly inside each.
// Objects nested in a PageBlock are not listed, so the block counts as one group.
static QList<QDomElement> groupsOf(const QDomDocument& dom)
{
    QList<QDomElement> r;
    const QDomElement content = childElements(dom.documentElement(), QStringLiteral("Content")).value(0);
    for (const QDomElement& layer : childElements(content, QStringLiteral("Layer")))
        for (const QDomElement& o : childElements(layer))
            if (isObject(o))
                r << o;
    return r;
}

QDomElement FVDocObjectManager_Ofd::groupElement(int page, int group)
{
    PageXml* px = pageXml(page);
    return px ? groupsOf(px->dom).value(group) : QDomElement();
}

// Stores the whole page tree as its part. After success the text manager is invalidated, because
// getText takes its characters from there, and the document is marked changed; on failure neither
// happens.
bool FVDocObjectManager_Ofd::commitPage(int page)
{
    PageXml* px = pageXml(page);
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!px || !eng || !eng->setPartData(px->path, px->dom.toByteArray(1)))
        return false;
    if (FVDocTextManager* tm = m_doc->getTextManager())
        tm->invalidate();
    m_doc->changeDocStatus(true);
    return true;
}

// A handle is a page and ID pair instead of an element pointer. The same object gets the same
// pointer again, and the pair stays in m_handles, so callers must not delete it.
void* FVDocObjectManager_Ofd::handleFor(int page, qint64 id)
{
    for (auto& h : m_handles)
        if (h->page == page && h->id == id)
            return h.get();
    m_handles.emplace_back(new Handle{page, id});
    return m_handles.back().get();
}

// The pointer is compared with the known handles before use, so null or a foreign pointer is not
// dereferenced. The object is searched anew by ID, so a handle survives reordering and gives a
// null element once its object is deleted. *page is set only on success.
QDomElement FVDocObjectManager_Ofd::objectElement(void* object, int* page)
{
    for (auto& h : m_handles) {
        if (h.get() != object)
            continue;
        PageXml* px = pageXml(h->page);
        if (!px)
            return QDomElement();
        for (const QDomElement& g : groupsOf(px->dom))
            if (g.attribute(QStringLiteral("ID")).toLongLong() == h->id) {
                if (page)
                    *page = h->page;
                return g;
            }
    }
    return QDomElement();
}

int FVDocObjectManager_Ofd::getGroupCount(int page)
{
    PageXml* px = pageXml(page);
    return px ? groupsOf(px->dom).size() : 0;
}

QRectF FVDocObjectManager_Ofd::getGroupRect(int page, int group)
{
    const QDomElement e = groupElement(page, group);
    return e.isNull() ? QRectF() : toPx(parseBox(e.attribute(QStringLiteral("Boundary"))));
}

// 0 is text, 1 image, 2 another listed kind (path, composite, page block), and -1 means no such
// group.
int FVDocObjectManager_Ofd::getGroupType(int page, int group)
{
    const QDomElement e = groupElement(page, group);
    if (e.isNull())
        return -1;
    const QString n = local(e);
    return n == QLatin1String("TextObject") ? 0 : n == QLatin1String("ImageObject") ? 1 : 2;
}

void* FVDocObjectManager_Ofd::getObject(int page, int group)
{
    const QDomElement e = groupElement(page, group);
    return e.isNull() ? nullptr : handleFor(page, e.attribute(QStringLiteral("ID")).toLongLong());
}

QVariant FVDocObjectManager_Ofd::getObjectProperty(void* object, enObjectPropertyType prop)
{
    int page = 0;
    const QDomElement e = objectElement(object, &page);
    if (e.isNull())
        return QVariant();
    switch (prop) {
    case Alpha:
        // The file keeps 0 to 255 and callers get 0 to 1: 51 reads as 0.2. No attribute means
        // fully opaque.
        return QVariant::fromValue<float>(e.hasAttribute(QStringLiteral("Alpha"))
                                              ? float(e.attribute(QStringLiteral("Alpha")).toInt() / 255.0)
                                              : 1.0f);
    case Boundary:
        return toPx(parseBox(e.attribute(QStringLiteral("Boundary"))));
    case ZOrder: {
        PageXml* px = pageXml(page);
        return px ? groupsOf(px->dom).indexOf(e) : -1;
    }
    case Rotation: {
        const QTransform t = ctmOf(e);
        // The direction of the transformed x axis. Its length cancels out, so an image CTM of 0 50
        // -30 0 gives 90 degrees although it also scales.
        return qRadiansToDegrees(qAtan2(t.m12(), t.m11()));
    }
    }
    return QVariant();
}

void FVDocObjectManager_Ofd::setObjectProperty(void* object, enObjectPropertyType prop, const QVariant& value)
{
    int page = 0;
    QDomElement e = objectElement(object, &page);
    if (e.isNull())
        return;
    switch (prop) {
    case Alpha:
        e.setAttribute(QStringLiteral("Alpha"), qBound(0, qRound(value.toDouble() * 255), 255));
        break;
    case Boundary: {
        const QRectF r = value.toRectF();
        if (r.width() <= 0 || r.height() <= 0)
            return;
        e.setAttribute(QStringLiteral("Boundary"), boxText(toMm(r)));
        break;
    }
    case ZOrder: {
        PageXml* px = pageXml(page);
        const QDomElement content = childElements(px->dom.documentElement(), QStringLiteral("Content")).value(0);
        QList<QDomElement> layers = childElements(content, QStringLiteral("Layer"));
        if (layers.isEmpty())
            return;
        QDomNode parent = e.parentNode();
        // Detached first, so the firstChild looked up below cannot be this element. The value
        // chooses an end, not a position: 0 puts the object last in the last layer, another number
        // puts it first in the first layer.
        parent.removeChild(e);
        if (value.toInt() == 0)
            layers.last().appendChild(e);
        else
            layers.first().insertBefore(e, layers.first().firstChild());
        break;
    }
    case Rotation: {
        // A turn about the boundary's centre, in the boundary's space.
        const QRectF b = parseBox(e.attribute(QStringLiteral("Boundary")));
        // Qt applies the last of these calls first: a point is shifted so that the centre is the
        // origin, turned, and shifted back. In a 40 by 20 boundary, (20, 10) stays put. The old
        // CTM acts before the turn, so the value adds to the present rotation and does not replace
        // it.
        QTransform turn;
        turn.translate(b.width() / 2, b.height() / 2);
        turn.rotate(value.toDouble());
        turn.translate(-b.width() / 2, -b.height() / 2);
        setCtm(e, ctmOf(e) * turn);
        break;
    }
    }
    commitPage(page);
}

// The corner of r is an offset added to the old position, while its size is the new size. With
// Boundary 10 10 25.4 25.4 and r (96, 0, 192, 96), the offset is 25.4 mm and the result is 35.4 10
// 50.8 25.4.
void FVDocObjectManager_Ofd::setGroupRect(int page, int group, const QRectF& r)
{
    QDomElement e = groupElement(page, group);
    if (e.isNull() || r.width() <= 0 || r.height() <= 0)
        return;
    const QRectF old = parseBox(e.attribute(QStringLiteral("Boundary")));
    const QRectF moved = toMm(QRectF(r.x(), r.y(), 0, 0));
    const QRectF size = toMm(QRectF(0, 0, r.width(), r.height()));
    const QRectF nb(old.x() + moved.x(), old.y() + moved.y(), size.width(), size.height());
    // Content is stretched with its box, by 2 and 1 in the example above. A pure move leaves the
    // CTM alone, the tolerance absorbing rounding from the unit conversion, and an old side of
    // zero would divide by zero.
    if (old.width() > 0 && old.height() > 0 && (qAbs(nb.width() - old.width()) > 1e-6 || qAbs(nb.height() - old.height()) > 1e-6))
        setCtm(e, ctmOf(e) * QTransform::fromScale(nb.width() / old.width(), nb.height() / old.height()));
    e.setAttribute(QStringLiteral("Boundary"), boxText(nb));
    commitPage(page);
}

void FVDocObjectManager_Ofd::setObjectRectClip(void* object, const QPoint& a, const QPoint& b)
{
    int page = 0;
    QDomElement e = objectElement(object, &page);
    if (e.isNull())
        return;
    const QRectF box = parseBox(e.attribute(QStringLiteral("Boundary")));
    // Page pixels become millimetres from the object's corner, cut to its box. For a 50 by 50 mm
    // object at (10, 10), a clip from (20, 20) to (40, 30) mm becomes (10, 10) to (30, 20),
    // written below as M 10 10 L 30 10 L 30 20 L 10 20 C.
    const QRectF clip = toMm(QRectF(a, b).normalized()).translated(-box.topLeft()).intersected(
        QRectF(QPointF(0, 0), box.size()));
    // Without an overlap the object keeps the clip it had, since old clips are removed further
    // down.
    if (clip.isEmpty())
        return;
    const QString p = prefixOf(e);
    for (QDomElement old : childElements(e, QStringLiteral("Clips")))
        e.removeChild(old);
    QDomDocument dom = e.ownerDocument();
    QDomElement clips = dom.createElement(p + QStringLiteral("Clips"));
    QDomElement c = dom.createElement(p + QStringLiteral("Clip"));
    QDomElement area = dom.createElement(p + QStringLiteral("Area"));
    QDomElement path = dom.createElement(p + QStringLiteral("Path"));
    // The path's box starts at 0 0 and covers the object, so the path data is in the object's own
    // coordinates.
    path.setAttribute(QStringLiteral("Boundary"), boxText(QRectF(QPointF(0, 0), box.size())));
    QDomElement data = dom.createElement(p + QStringLiteral("AbbreviatedData"));
    data.appendChild(dom.createTextNode(QStringLiteral("M %1 %2 L %3 %2 L %3 %4 L %1 %4 C")
                                            .arg(num(clip.left()), num(clip.top()), num(clip.right()), num(clip.bottom()))));
    path.appendChild(data);
    area.appendChild(path);
    c.appendChild(area);
    clips.appendChild(c);
    e.insertBefore(clips, e.firstChild());
    commitPage(page);
}

void FVDocObjectManager_Ofd::invertObject(int page, int group, int mode)
{
    Q_UNUSED(mode);
    QDomElement e = groupElement(page, group);
    if (e.isNull())
        return;
    // Mirror left to right within the boundary.
    const QRectF b = parseBox(e.attribute(QStringLiteral("Boundary")));
    // x becomes width minus x, after the existing CTM: in a 40 mm box, 5 goes to 35. A second call
    // mirrors it back.
    setCtm(e, ctmOf(e) * QTransform(-1, 0, 0, 1, b.width(), 0));
    commitPage(page);
}

// Finds the media file behind the object's ResourceID and overwrites its bytes, so other objects
// using the same resource change too. The page XML stays as it is, hence no commitPage; the
// document is marked changed directly.
void FVDocObjectManager_Ofd::replaceImageObject(void* object, int page, const QString& path, int width, int height)
{
    Q_UNUSED(page);
    int pg = 0;
    QDomElement e = objectElement(object, &pg);
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    QImage img(path);
    if (e.isNull() || !eng || local(e) != QLatin1String("ImageObject") || img.isNull())
        return;
    // The image's media file is rewritten in its own format.
    const QString resId = e.attribute(QStringLiteral("ResourceID"));
    for (const QString& part : eng->partNames()) {
        if (!part.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            continue;
        const QByteArray xml = eng->partData(part);
        if (!xml.contains("MultiMedia"))
            continue;
        QDomDocument res;
        if (!res.setContent(xml))
            continue;
        const QDomElement root = res.documentElement();
        // MediaFile is relative to BaseLoc, which is relative to the resource part's folder:
        // Doc_0/PublicRes.xml with BaseLoc Res and image_1.png gives Doc_0/Res/image_1.png.
        const QString base = resolve(dirOf(part), root.attribute(QStringLiteral("BaseLoc")));
        for (const QDomElement& group : childElements(root, QStringLiteral("MultiMedias")))
            for (const QDomElement& m : childElements(group, QStringLiteral("MultiMedia"))) {
                if (m.attribute(QStringLiteral("ID")) != resId)
                    continue;
                const QString file = resolve(base, childElements(m, QStringLiteral("MediaFile")).value(0).text());
                // The file name does not change, so the encoding follows its extension; one that
                // is missing or unknown to Qt's reader falls back to PNG.
                QString fmt = QFileInfo(file).suffix().toUpper();
                if (fmt.isEmpty() || !QImageReader::supportedImageFormats().contains(fmt.toLower().toLatin1()))
                    fmt = QStringLiteral("PNG");
                QByteArray bytes;
                QBuffer buf(&bytes);
                buf.open(QIODevice::WriteOnly);
                if (width > 0 && height > 0)
                    img = img.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                // Encoded in memory first, so a failed save leaves the stored part alone.
                if (!img.save(&buf, fmt.toLatin1().constData()) || !eng->setPartData(file, bytes))
                    return;
                m_doc->changeDocStatus(true);
                return;
            }
    }
}

// Later groups move down by one index, so a caller deleting several must go from the highest index
// to the lowest.
void FVDocObjectManager_Ofd::deleteGroup(int page, int group)
{
    QDomElement e = groupElement(page, group);
    if (e.isNull())
        return;
    e.parentNode().removeChild(e);
    commitPage(page);
}

// Works by ID, so earlier deletions do not change which object is hit.
void FVDocObjectManager_Ofd::deleteObject(void* object)
{
    int page = 0;
    QDomElement e = objectElement(object, &page);
    if (e.isNull())
        return;
    e.parentNode().removeChild(e);
    commitPage(page);
}

// Gives one pair for a text object and an empty list otherwise. The FVTextInfo nodes are new
// copies to which the manager keeps no pointer, so they are the caller's to free. The second
// member is null when the text manager has no characters for the object.
QList<QPair<FVDocObjectManager_Ofd::FontInfo, FVTextInfo*>> FVDocObjectManager_Ofd::getText(int page, int group)
{
    QList<QPair<FontInfo, FVTextInfo*>> r;
    const QDomElement e = groupElement(page, group);
    if (e.isNull() || local(e) != QLatin1String("TextObject"))
        return r;
    const qint64 id = e.attribute(QStringLiteral("ID")).toLongLong();
    const QRectF box = parseBox(e.attribute(QStringLiteral("Boundary")));
    FontInfo fi;
    fi.font.setPointSizeF(e.attribute(QStringLiteral("Size")).toDouble() * 72.0 / 25.4);
    fi.color = colourOf(e, QStringLiteral("FillColor"));
    if (!fi.color.isValid())
        fi.color = Qt::black;
    fi.rect = toPx(box);
    for (const QDomElement& tc : childElements(e, QStringLiteral("TextCode")))
        fi.text += tc.text();
    FVTextInfo* head = nullptr;
    // tail points at the link to fill next, first head and then the last copy's next, which keeps
    // the order without a special case for the first node.
    FVTextInfo** tail = &head;
    FVDocTextManager* tm = m_doc->getTextManager();
    for (const FVTextInfo* c = tm ? tm->getPageText(page) : nullptr; c; c = c->next)
        if (c->objectId == id) {
            FVTextInfo* n = new FVTextInfo(*c);
            // The copied links still point into the text manager's list and must be cut before the
            // node joins this one.
            n->next = n->matchLink = nullptr;
            *tail = n;
            tail = &n->next;
        }
    r << qMakePair(fi, head);
    return r;
}

void FVDocObjectManager_Ofd::setGroupVisible(int page, int group, bool visible)
{
    QDomElement e = groupElement(page, group);
    if (e.isNull())
        return;
    // A missing attribute means visible, so showing an object removes it.
    if (visible)
        e.removeAttribute(QStringLiteral("Visible"));
    else
        e.setAttribute(QStringLiteral("Visible"), QStringLiteral("false"));
    commitPage(page);
}

// Callers must have checked that the engine exists.
QString FVDocObjectManager_Ofd::newId()
{
    // From the document's MaxUnitID, which the engine raises: no later ID can collide.
    return QString::number(m_doc->engine()->newObjectId());
}

// Replaces the element's text with one TextCode per run. Y is the baseline, so a run sits its own
// font size below the top. Runs without a rectangle stack: two 10 pt runs, 3.528 mm each, get Y
// 3.528 and 7.056. Runs with one are placed relative to the box.
static void writeRuns(QDomDocument& dom, QDomElement& e, const QString& p, const QRectF& boxMm,
                      const QList<FVDocObjectManager_Ofd::FontInfo>& runs)
{
    for (QDomElement old : childElements(e, QStringLiteral("TextCode")))
        e.removeChild(old);
    double y = 0;
    for (const auto& run : runs) {
        const double sizeMm = run.font.pointSizeF() > 0 ? run.font.pointSizeF() * 25.4 / 72.0 : 3.5;
        y += sizeMm;
        QDomElement tc = dom.createElement(p + QStringLiteral("TextCode"));
        const QRectF r = toMm(run.rect);
        tc.setAttribute(QStringLiteral("X"), num(run.rect.isNull() ? 0 : r.x() - boxMm.x()));
        tc.setAttribute(QStringLiteral("Y"), num(run.rect.isNull() ? y : r.y() - boxMm.y() + sizeMm));
        tc.appendChild(dom.createTextNode(run.text));
        e.appendChild(tc);
    }
}

// Adds a text object at the end of the first layer, creating Content and Layer on a page that
// lacks them. The document must declare a font; it is looked up before the tree is touched, so a
// refusal leaves no half-built elements.
void FVDocObjectManager_Ofd::createTextBlock(int page, const FontInfo& run)
{
    PageXml* px = pageXml(page);
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!px || !eng || run.text.isEmpty() || run.rect.isEmpty())
        return;
    // A font of the document: the first one its resources declare.
    QString fontId;
    for (const QString& part : eng->partNames()) {
        if (!part.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) || fontId.size())
            continue;
        QDomDocument res;
        if (!res.setContent(eng->partData(part)) || local(res.documentElement()) != QLatin1String("Res"))
            continue;
        for (const QDomElement& fonts : childElements(res.documentElement(), QStringLiteral("Fonts")))
            for (const QDomElement& f : childElements(fonts, QStringLiteral("Font")))
                if (fontId.isEmpty())
                    fontId = f.attribute(QStringLiteral("ID"));
    }
    if (fontId.isEmpty())
        return;
    QDomElement root = px->dom.documentElement();
    const QString p = prefixOf(root);
    QDomElement content = childElements(root, QStringLiteral("Content")).value(0);
    if (content.isNull()) {
        content = px->dom.createElement(p + QStringLiteral("Content"));
        root.appendChild(content);
    }
    QDomElement layer = childElements(content, QStringLiteral("Layer")).value(0);
    if (layer.isNull()) {
        layer = px->dom.createElement(p + QStringLiteral("Layer"));
        layer.setAttribute(QStringLiteral("ID"), newId());
        content.appendChild(layer);
    }
    const QRectF box = toMm(run.rect);
    QDomElement t = px->dom.createElement(p + QStringLiteral("TextObject"));
    t.setAttribute(QStringLiteral("ID"), newId());
    t.setAttribute(QStringLiteral("Boundary"), boxText(box));
    t.setAttribute(QStringLiteral("Font"), fontId);
    // The same conversion and fallback as in writeRuns, so glyph size and baseline agree: 12 pt
    // gives 4.233 mm.
    t.setAttribute(QStringLiteral("Size"), num(run.font.pointSizeF() > 0 ? run.font.pointSizeF() * 25.4 / 72.0 : 3.5));
    if (run.color.isValid()) {
        QDomElement fc = px->dom.createElement(p + QStringLiteral("FillColor"));
        fc.setAttribute(QStringLiteral("Value"), QStringLiteral("%1 %2 %3").arg(run.color.red()).arg(run.color.green()).arg(run.color.blue()));
        t.appendChild(fc);
    }
    // From here the name local is this copy and hides the helper function. Without a rectangle,
    // writeRuns starts at the block's corner: X 0 and Y one font size.
    FontInfo local = run;
    local.rect = QRectF();
    writeRuns(px->dom, t, p, box, {local});
    layer.appendChild(t);
    commitPage(page);
}

// Replaces just the text; the object's Boundary, Font, Size and FillColor stay. Visible is
// dropped, so an object hidden with setGroupVisible shows again.
void FVDocObjectManager_Ofd::setGroupContent(int page, int group, const QList<FontInfo>& runs)
{
    PageXml* px = pageXml(page);
    QDomElement e = groupElement(page, group);
    if (!px || e.isNull() || local(e) != QLatin1String("TextObject"))
        return;
    const QRectF box = parseBox(e.attribute(QStringLiteral("Boundary")));
    writeRuns(px->dom, e, prefixOf(e), box, runs);
    e.removeAttribute(QStringLiteral("Visible"));
    commitPage(page);
}

void* FVDocObjectManager_Ofd::addImageObject(int page, const QPointF& pos, const QString& imagePath)
{
    PageXml* px = pageXml(page);
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    QFile f(imagePath);
    if (!px || !eng || imagePath.isEmpty() || !f.open(QIODevice::ReadOnly) || f.size() > 512LL * 1024 * 1024)
        return nullptr;
    const QByteArray bytes = f.readAll();
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QSizeF size = QImageReader(&buf).size();
    const QSizeF ps = eng->pageSize(page);
    if (size.isEmpty() || ps.isEmpty())
        return nullptr;
    // Image pixels are page units (96 dpi); a larger image is shrunk to the page.
    if (size.width() > ps.width() || size.height() > ps.height())
        size.scale(ps, Qt::KeepAspectRatio);
    // The shrink above keeps the upper bounds from going negative. A 2000 by 1000 image on an 800
    // by 1100 page becomes 800 by 400, so x is held at 0 and y between 0 and 700.
    const QPointF at(qBound(0.0, pos.x(), ps.width() - size.width()), qBound(0.0, pos.y(), ps.height() - size.height()));
    const qint64 res = eng->addImageResource(bytes);
    if (res == 0)
        return nullptr;
    QDomElement root = px->dom.documentElement();
    const QString p = prefixOf(root);
    QDomElement content = childElements(root, QStringLiteral("Content")).value(0);
    if (content.isNull()) {
        content = px->dom.createElement(p + QStringLiteral("Content"));
        root.appendChild(content);
    }
    QDomElement layer;
    // Takes the first layer of Type Body, and a layer without a Type counts as Body.
    for (const QDomElement& l : childElements(content, QStringLiteral("Layer")))
        if (layer.isNull() && l.attribute(QStringLiteral("Type"), QStringLiteral("Body")) == QLatin1String("Body"))
            layer = l;
    if (layer.isNull()) {
        layer = px->dom.createElement(p + QStringLiteral("Layer"));
        layer.setAttribute(QStringLiteral("ID"), newId());
        content.appendChild(layer);
    }
    const QRectF box = toMm(QRectF(at, size));
    const QString id = newId();
    QDomElement img = px->dom.createElement(p + QStringLiteral("ImageObject"));
    img.setAttribute(QStringLiteral("ID"), id);
    img.setAttribute(QStringLiteral("Boundary"), boxText(box));
    // An OFD image fills a unit square, so the CTM stretches it to the box: 192 by 96 px gives
    // 50.8 0 0 25.4 0 0. setGroupRect scales this same matrix, which keeps picture and box in
    // step.
    img.setAttribute(QStringLiteral("CTM"), QStringLiteral("%1 0 0 %2 0 0").arg(num(box.width()), num(box.height())));
    img.setAttribute(QStringLiteral("ResourceID"), QString::number(res));
    layer.appendChild(img);
    if (!commitPage(page)) {
        // The tree stays in m_pages, so an image left in it would be written by the next commit of
        // this page.
        layer.removeChild(img);
        return nullptr;
    }
    return handleFor(page, id.toLongLong());
}
