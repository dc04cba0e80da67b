// Typed page objects and annotation appearances of OFD pages: reading them from the
// content tree and changing single attributes in place, so that everything an edit
// does not name is written back as it was.
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"
#include "ofd/ofdwrite.h"
#include "core/log.h"

#include <QCoreApplication>
#include <cmath>
#include <functional>

namespace fixdoc {

using namespace ofdwrite;

namespace {

// The order is a contract with kindOf, which switches on the position in this list: "TextObject"
// is 0 and "PageBlock" is 4. Adding or moving a name means changing the cases there and
// elementName too. Layers are left out, so isObject is false for them.
const QStringList& objectNames()
{
    static const QStringList names = {QStringLiteral("TextObject"), QStringLiteral("PathObject"),
                                      QStringLiteral("ImageObject"), QStringLiteral("CompositeObject"),
                                      QStringLiteral("PageBlock")};
    return names;
}

bool isObject(const XNode& n) { return objectNames().contains(n.name); }

// Both "PageBlock" (index 4) and a name not in the list (index -1) end up as Block, so a caller
// that must tell them apart tests isObject first, as collect does.
PageObjectKind kindOf(const XNode& n)
{
    switch (objectNames().indexOf(n.name)) {
    case 0: return PageObjectKind::Text;
    case 1: return PageObjectKind::Path;
    case 2: return PageObjectKind::Image;
    case 3: return PageObjectKind::Composite;
    default: return PageObjectKind::Block;
    }
}

// The inverse of kindOf, used to name the element of a new object. The empty string after the
// switch is reached only for a value outside the listed kinds.
QString elementName(PageObjectKind k)
{
    switch (k) {
    case PageObjectKind::Text: return QStringLiteral("TextObject");
    case PageObjectKind::Path: return QStringLiteral("PathObject");
    case PageObjectKind::Image: return QStringLiteral("ImageObject");
    case PageObjectKind::Composite: return QStringLiteral("CompositeObject");
    case PageObjectKind::Block: return QStringLiteral("PageBlock");
    }
    return QString();
}

// A missing or unreadable ID comes out as 0, because toLongLong gives 0 on failure. The editor
// relies on this: 0 stands for no layer chosen, no font known and no object created.
qint64 idOf(const QString& s) { return s.trimmed().toLongLong(); }

// A colour element's RGB value (gray and CMYK values converted); invalid when unreadable.
QColor colourOf(const XNode* c)
{
    // Callers pass the result of child() unchecked, so an object without the colour element
    // arrives here as null and gives an invalid colour, which means "no colour" throughout this
    // code.
    if (!c)
        return QColor();
    // The number of values picks the colour model: one is gray, three RGB, four CMYK, and any
    // other count is unreadable.
    const QVector<double> v = parseNumbers(c->attr(QStringLiteral("Value")));
    // Fractions are cut off and the result is clamped to a byte: 12.9 becomes 12, 300 becomes 255
    // and -4 becomes 0.
    auto comp = [&](int i) { return qBound(0, int(v.value(i)), 255); };
    QColor col;
    if (v.size() == 1)
        col = QColor(comp(0), comp(0), comp(0));
    else if (v.size() == 3)
        col = QColor(comp(0), comp(1), comp(2));
    else if (v.size() == 4)
        col = QColor::fromCmyk(comp(0), comp(1), comp(2), comp(3)).toRgb();
    else
        return QColor();
    // Without the attribute the colour stays opaque, as QColor starts out.
    if (c->hasAttr(QStringLiteral("Alpha")))
        col.setAlpha(qBound(0, c->attr(QStringLiteral("Alpha")).toInt(), 255));
    return col;
}

// Children that must come before a colour element of an object.
bool beforeColours(const QString& n) { return n == QLatin1String("Actions") || n == QLatin1String("Clips"); }

// The colour element an object lists first: StrokeColor in a path object, FillColor in others.
QString firstColour(const XNode& o)
{
    return o.name == QLatin1String("PathObject") ? QStringLiteral("StrokeColor") : QStringLiteral("FillColor");
}

// Puts the object's two colour elements in the order its type has them (older files of ours
// wrote a path's FillColor first).
void orderColours(XNode& o)
{
    // Remembers where the first of the two colour elements stands and decides once the second is
    // met. With one colour or none, nothing changes.
    const QString first = firstColour(o);
    long at = -1;
    for (size_t i = 0; i < o.children.size(); ++i) {
        const QString& n = o.children[i].name;
        if (n == QLatin1String("FillColor") || n == QLatin1String("StrokeColor")) {
            // Only the two colours trade places; whatever stands between them stays. A path with
            // FillColor, AbbreviatedData, StrokeColor has at = 0 when i reaches 2, and becomes
            // StrokeColor, AbbreviatedData, FillColor.
            if (at >= 0 && n == first)
                std::swap(o.children[size_t(at)], o.children[i]);
            if (at >= 0)
                return;
            at = long(i);
        }
    }
}

// Sets (or with an invalid colour removes) the object's FillColor/StrokeColor element,
// keeping its other attributes, in the place the object's type gives it.
void setColour(XNode& o, const QString& name, const QColor& c)
{
    // An invalid colour means the object has no such element. Whether it is still painted then
    // depends on its Stroke and Fill attributes, which callers set themselves.
    if (!c.isValid()) {
        o.removeChildren(name);
        return;
    }
    XNode* e = o.child(name);
    if (!e) {
        // Finds the slot for a new element: behind Actions and Clips, and behind the other colour
        // if that one has to come first. For a path with Clips, StrokeColor, AbbreviatedData, a
        // new FillColor starts at 1, steps over StrokeColor and goes in at 2.
        const QString first = firstColour(o);
        size_t at = 0;
        while (at < o.children.size() && beforeColours(o.children[at].name))
            ++at;
        if (name != first && at < o.children.size() && o.children[at].name == first)
            ++at;
        XNode n;
        n.name = name;
        // The qualified name takes the prefix of the object itself, so the new element is written
        // in the same namespace as its parent.
        n.qname = o.prefix() + name;
        o.children.insert(o.children.begin() + long(at), std::move(n));
        // The pointer is taken after the insertion, which may move the children in memory.
        e = &o.children[at];
    }
    // The value is plain RGB now: drop a colour space and palette index that would reinterpret it.
    e->removeAttr(QStringLiteral("ColorSpace"));
    e->removeAttr(QStringLiteral("Index"));
    // Children such as a shading would otherwise stay beside the plain value and compete with it.
    e->children.clear();
    e->setAttr(QStringLiteral("Value"), colourValue(c));
    // An Alpha already present has to be overwritten even by an opaque colour: with Alpha 128 in
    // the file and c.alpha() at 255, skipping the write would leave the colour half transparent.
    if (c.alpha() < 255 || e->hasAttr(QStringLiteral("Alpha")))
        e->setAttr(QStringLiteral("Alpha"), QString::number(c.alpha()));
    // An element that was already there was changed where it stood, which may be the wrong order
    // in an older file.
    orderColours(o);
}

// For attributes whose absence means the default: with `write` false the attribute is removed
// rather than set to the default value, and a leftover value cannot contradict the record.
void setOptional(XNode& o, const QString& name, const QString& value, bool write)
{
    if (write)
        o.setAttr(name, value);
    else
        o.removeAttr(name);
}

// Replaces all runs of a text object. The new ones go where the first old run or glyph map stood,
// so the other children keep their order around them.
void writeCodes(XNode& o, const QList<TextCode>& codes)
{
    // Glyph maps index the old text; they cannot describe the new one.
    size_t at = o.children.size();
    for (size_t i = 0; i < o.children.size(); ++i)
        if (o.children[i].name == QLatin1String("TextCode") || o.children[i].name == QLatin1String("CGTransform")) {
            // Everything removed below stands at or after this index, so it still marks the same
            // gap afterwards. With FillColor, CGTransform, TextCode, TextCode it is 1; the
            // removals leave FillColor alone, and the new runs go in at 1, 2 and so on.
            at = i;
            break;
        }
    o.removeChildren(QStringLiteral("TextCode"));
    o.removeChildren(QStringLiteral("CGTransform"));
    at = qMin(at, o.children.size());
    for (const TextCode& c : codes) {
        XNode n;
        n.name = QStringLiteral("TextCode");
        n.qname = o.prefix() + n.name;
        n.setAttr(QStringLiteral("X"), numText(c.pos.x()));
        n.setAttr(QStringLiteral("Y"), numText(c.pos.y()));
        // Empty offset lists are left out altogether instead of being written as empty attributes.
        if (!c.deltaX.isEmpty())
            n.setAttr(QStringLiteral("DeltaX"), numList(c.deltaX));
        if (!c.deltaY.isEmpty())
            n.setAttr(QStringLiteral("DeltaY"), numList(c.deltaY));
        n.text = c.text;
        // Advancing the index with each insertion keeps the runs in the order of `codes`.
        o.children.insert(o.children.begin() + long(at++), std::move(n));
    }
}

void setPathData(XNode& o, const QString& data)
{
    // Only the text of the element is replaced, or the element is created when the path has none
    // yet; the path's other children are not touched.
    XNode* ad = o.child(QStringLiteral("AbbreviatedData"));
    if (!ad)
        ad = &o.addChild(QStringLiteral("AbbreviatedData"));
    ad->text = data;
}

// The characters of a text object's runs.
QString textOf(const XNode& o)
{
    // Runs are joined without a separator. The result serves to test which characters a font must
    // cover, not to show the text as laid out.
    QString s;
    for (const XNode* tc : o.childrenNamed(QStringLiteral("TextCode")))
        s += tc->text;
    return s;
}

// Top-level objects of the page's content layers with their layer, in content order.
void collect(XNode& root, std::vector<std::pair<XNode*, XNode*>>* out)
{
    // Objects inside a PageBlock are not listed, only the block itself, though find can still
    // reach them by ID. The pointers lead into the tree and hold only until a child list above
    // them is changed.
    XNode* content = root.child(QStringLiteral("Content"));
    if (!content)
        return;
    for (XNode& layer : content->children)
        if (layer.name == QLatin1String("Layer"))
            for (XNode& o : layer.children)
                if (isObject(o))
                    out->push_back({&layer, &o});
}

// The object with `id` anywhere in the content (blocks included) and its parent.
bool find(XNode& n, qint64 id, XNode** parent, size_t* index)
{
    // Searches depth first and reports the parent with an index instead of the node, because
    // callers erase and insert in the parent's child list. Both outputs are left alone when
    // nothing is found, and the index goes stale as soon as that list changes.
    for (size_t i = 0; i < n.children.size(); ++i) {
        XNode& c = n.children[i];
        // Only object elements are compared, so a layer that has the wanted ID is not returned in
        // place of an object.
        if (isObject(c) && idOf(c.attr(QStringLiteral("ID"))) == id) {
            *parent = &n;
            *index = i;
            return true;
        }
        if ((c.name == QLatin1String("Content") || c.name == QLatin1String("Layer")
             || c.name == QLatin1String("PageBlock"))
            && find(c, id, parent, index))
            return true;
    }
    return false;
}

} // namespace

QPainterPath parseAbbreviated(const QString& data); // ofdpaint.cpp

// Applies `a` to what the object draws, as seen in its boundary's coordinates. In ctm * a the old
// matrix acts first and `a` after it: with `a` scaling by 2 and no CTM, a path point at (10, 5) is
// drawn at (20, 10). Clips that do not follow the CTM are mapped along, or they would cut the
// moved content in the wrong place. The Boundary attribute is left to the caller.
void mapBoundarySpace(XNode& o, const QTransform& a)
{
    QTransform ctm;
    if (o.hasAttr(QStringLiteral("CTM")))
        parseCtm(o.attr(QStringLiteral("CTM")), &ctm);
    o.setAttr(QStringLiteral("CTM"), matrixText(ctm * a));
    XNode* clips = o.child(QStringLiteral("Clips"));
    // Clips drawn in the object's own space follow its CTM already.
    if (!clips || parseBool(clips->attr(QStringLiteral("TransFlag")), false))
        return;
    for (XNode& clip : clips->children) {
        // The flag is looked at on the single clip as well; one that follows the CTM would
        // otherwise be mapped twice.
        if (parseBool(clip.attr(QStringLiteral("TransFlag")), false))
            continue;
        for (XNode& area : clip.children) {
            if (area.name != QLatin1String("Area"))
                continue;
            // An area without a matrix of its own starts from identity and ends up with just `a`.
            QTransform at;
            if (area.hasAttr(QStringLiteral("CTM")))
                parseCtm(area.attr(QStringLiteral("CTM")), &at);
            area.setAttr(QStringLiteral("CTM"), matrixText(at * a));
        }
    }
}

// Pages count from 1 here and from 0 in the backend. The returned root belongs to the page put in
// *keep, so the caller must hold that pointer for as long as it uses the tree: both commitPage and
// a change of resources can drop the page from the cache. Null when the page cannot be loaded.
XNode* OfdObjectEditor::editablePage(int page, std::shared_ptr<LoadedPage>* keep, QString* error)
{
    *keep = m_backend.page(page - 1, error);
    return *keep ? keep->get()->root.get() : nullptr;
}

// Ends every page edit by writing the whole tree back to the page's path. `lp` outlives the
// cleared cache because the caller still holds its shared pointer; a later edit has to fetch the
// page again.
void OfdObjectEditor::commitPage(const LoadedPage& lp)
{
    m_backend.m_pkg.write(lp.path, writeXml(*lp.root));
    // Painting reads the page again, with any resource added for the edit.
    m_backend.m_pageCache.clear();
}

// Reads without changing the tree. A page that cannot be loaded gives an empty list, the same as a
// page without objects.
QList<PageObject> OfdObjectEditor::pageObjects(int page)
{
    QList<PageObject> r;
    std::shared_ptr<LoadedPage> lp;
    XNode* root = editablePage(page, &lp, nullptr);
    if (!root)
        return r;
    std::vector<std::pair<XNode*, XNode*>> objs;
    collect(*root, &objs);
    // The file places objects in millimetres in the page's own coordinates, while records use
    // pixels from the corner of the page box. With the box starting at x = 10, an object at x = 30
    // is reported at 20 * kMmToPx. updatePageObject and addPageObject undo exactly this.
    const QPointF origin = lp->box.topLeft();
    for (const auto& lo : objs) {
        const XNode& o = *lo.second;
        PageObject x;
        x.id = idOf(o.attr(QStringLiteral("ID")));
        x.kind = kindOf(o);
        x.layerId = idOf(lo.first->attr(QStringLiteral("ID")));
        QRectF b;
        if (parseBox(o.attr(QStringLiteral("Boundary")), &b))
            x.boundary = QRectF((b.x() - origin.x()) * kMmToPx, (b.y() - origin.y()) * kMmToPx, b.width() * kMmToPx,
                                b.height() * kMmToPx);
        // Unlike the boundary, the matrix is passed on in the file's units, as are font size, line
        // width, run positions and path data below. They are written back without conversion too.
        parseCtm(o.attr(QStringLiteral("CTM")), &x.ctm);
        x.alpha = qBound(0, int(parseNumber(o.attr(QStringLiteral("Alpha")), 255)), 255);
        x.visible = parseBool(o.attr(QStringLiteral("Visible")), true);
        x.fillColor = colourOf(o.child(QStringLiteral("FillColor")));
        x.strokeColor = colourOf(o.child(QStringLiteral("StrokeColor")));
        x.resourceId = idOf(o.attr(QStringLiteral("ResourceID")));
        if (x.kind == PageObjectKind::Text) {
            x.fontId = idOf(o.attr(QStringLiteral("Font")));
            // A missing font is logged and not fatal: the family stays unset, and bold and italic
            // then rest on the object's own attributes.
            const OfdFont* f = m_backend.font(&lp->res, x.fontId);
            if (f)
                x.fontFamily = f->family.isEmpty() ? f->name : f->family;
            else
                qCWarning(lcFixdoc) << "text object" << x.id << "names a missing font" << x.fontId;
            x.fontSize = parseNumber(o.attr(QStringLiteral("Size")), 0);
            // Bold can come from the object or from its font. Weights from 600 up count as bold,
            // the same limit updatePageObject uses when it writes Weight.
            x.bold = o.attr(QStringLiteral("Weight"), QStringLiteral("400")).toInt() >= 600 || (f && f->bold);
            x.italic = parseBool(o.attr(QStringLiteral("Italic")), false) || (f && f->italic);
            // Brings any angle into 0 to 359, negative ones included: -90 % 360 is -90 in C++,
            // adding 360 gives 270, and the last remainder leaves it at 270.
            x.readDirection = ((o.attr(QStringLiteral("ReadDirection")).toInt() % 360) + 360) % 360;
            QPointF pen;
            for (const XNode* tc : o.childrenNamed(QStringLiteral("TextCode"))) {
                TextCode c;
                // A run that leaves out X or Y takes it from the run before, and the first run
                // starts from 0. After a run at X 5, Y 10, one with only X 20 is placed at (20,
                // 10).
                pen = QPointF(parseNumber(tc->attr(QStringLiteral("X")), pen.x()),
                              parseNumber(tc->attr(QStringLiteral("Y")), pen.y()));
                c.pos = pen;
                c.text = tc->text;
                // Offsets go by character, not by UTF-16 unit, so a character stored as a
                // surrogate pair counts once.
                const int chars = c.text.toUcs4().size();
                c.deltaX = parseDeltas(tc->attr(QStringLiteral("DeltaX")), chars);
                c.deltaY = parseDeltas(tc->attr(QStringLiteral("DeltaY")), chars);
                x.codes << c;
            }
        } else if (x.kind == PageObjectKind::Path) {
            // The defaults differ: a path is stroked unless told otherwise and filled only on
            // request. The writing code leaves out exactly these default values.
            x.stroke = parseBool(o.attr(QStringLiteral("Stroke")), true);
            x.fill = parseBool(o.attr(QStringLiteral("Fill")), false);
            x.lineWidth = parseNumber(o.attr(QStringLiteral("LineWidth")), 0);
            x.pathData = o.childText(QStringLiteral("AbbreviatedData"));
        }
        r << x;
    }
    return r;
}

// `fields` says which members of x count; the rest of x is ignored and the matching parts of the
// element stay as they are. The object is found by x.id, also inside blocks. The font comes first,
// since it depends on the text the object will show, and the page is written once at the end.
bool OfdObjectEditor::updatePageObject(int page, const PageObject& x, int fields, QString* error)
{
    std::shared_ptr<LoadedPage> lp;
    XNode* root = editablePage(page, &lp, error);
    if (!root)
        return false;
    XNode* parent = nullptr;
    size_t index = 0;
    if (!find(*root, x.id, &parent, &index)) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页面上没有这个对象");
        return false;
    }
    XNode& o = parent->children[index];
    const bool text = o.name == QLatin1String("TextObject");
    if (fields & ObjectFont) {
        if (!text)
            return false;
        // The font must cover the text as it will be after this call. If the old text were tested
        // while the text changes too, an embedded font holding only the old characters could be
        // chosen.
        const QString shown = (fields & ObjectText) ? x.text() : textOf(o);
        const qint64 fontId = fontResourceFor(&lp->res, x.fontFamily, x.bold, x.italic, shown, error);
        if (!fontId)
            return false;
        // The resource list may have moved the page out of the cache; edit the tree we hold.
        if (idOf(o.attr(QStringLiteral("Font"))) != fontId) {
            o.setAttr(QStringLiteral("Font"), QString::number(fontId));
            o.removeChildren(QStringLiteral("CGTransform")); // glyph IDs of the old font
        }
        // A weight already on the right side of 600 is left alone, so a bold text with Weight 800
        // keeps 800. Going from 400 to bold writes 700; going from bold to normal drops the
        // attribute, which then reads as 400 again.
        const int weight = o.attr(QStringLiteral("Weight"), QStringLiteral("400")).toInt();
        if (x.bold && weight < 600)
            o.setAttr(QStringLiteral("Weight"), QStringLiteral("700"));
        else if (!x.bold && weight >= 600)
            o.removeAttr(QStringLiteral("Weight"));
        setOptional(o, QStringLiteral("Italic"), QStringLiteral("true"), x.italic);
    }
    if (fields & ObjectBoundary) {
        QRectF old;
        parseBox(o.attr(QStringLiteral("Boundary")), &old);
        const QPointF origin = lp->box.topLeft();
        // Back from pixels relative to the page box to millimetres in page coordinates.
        const QRectF nb(x.boundary.x() / kMmToPx + origin.x(), x.boundary.y() / kMmToPx + origin.y(),
                        x.boundary.width() / kMmToPx, x.boundary.height() / kMmToPx);
        // Written as a negated test so that a NaN size is refused as well, since every comparison
        // with NaN is false.
        if (!(nb.width() > 0 && nb.height() > 0))
            return false;
        // An old boundary without width or height gives no ratio; the factor 1 avoids dividing by
        // zero.
        const double sx = old.width() > 0 ? nb.width() / old.width() : 1;
        const double sy = old.height() > 0 ? nb.height() / old.height() : 1;
        // A resize stretches the content: from 50 to 100 mm wide gives sx = 2, and the CTM is
        // scaled to match. A plain move needs no such step, because content is placed from the
        // boundary's corner. If the caller also gives a CTM, that matrix is written below and
        // replaces the old one. The tolerance ignores rounding from the pixel conversion.
        if (!(fields & ObjectCtm) && (qAbs(sx - 1) > 1e-9 || qAbs(sy - 1) > 1e-9))
            mapBoundarySpace(o, QTransform::fromScale(sx, sy));
        o.setAttr(QStringLiteral("Boundary"), numList({nb.x(), nb.y(), nb.width(), nb.height()}));
    }
    if (fields & ObjectCtm)
        o.setAttr(QStringLiteral("CTM"), matrixText(x.ctm));
    // An Alpha already in the file is overwritten even with 255, or the object would keep its old
    // transparency.
    if (fields & ObjectAlpha)
        setOptional(o, QStringLiteral("Alpha"), QString::number(qBound(0, x.alpha, 255)),
                    x.alpha < 255 || o.hasAttr(QStringLiteral("Alpha")));
    if (fields & ObjectVisible)
        setOptional(o, QStringLiteral("Visible"), QStringLiteral("false"), !x.visible);
    // Clears the glyph map even if the font stayed the same, since writeCodes removes it together
    // with the old runs.
    if ((fields & ObjectText) && text)
        writeCodes(o, x.codes);
    if ((fields & ObjectFontSize) && text) {
        if (!(x.fontSize > 0))
            return false;
        o.setAttr(QStringLiteral("Size"), numText(x.fontSize));
    }
    if (fields & ObjectFillColor)
        setColour(o, QStringLiteral("FillColor"), x.fillColor);
    if (fields & ObjectStrokeColor)
        setColour(o, QStringLiteral("StrokeColor"), x.strokeColor);
    // Negative widths are raised to 0 instead of being written.
    if (fields & ObjectLineWidth)
        o.setAttr(QStringLiteral("LineWidth"), numText(qMax(0.0, x.lineWidth)));
    // This flag covers more than its name says: Stroke and Fill are written from x as well. A
    // caller changing only the shape has to fill in both members with the current values.
    if ((fields & ObjectPathData) && o.name == QLatin1String("PathObject")) {
        setPathData(o, x.pathData);
        setOptional(o, QStringLiteral("Stroke"), QStringLiteral("false"), !x.stroke);
        setOptional(o, QStringLiteral("Fill"), QStringLiteral("true"), x.fill);
    }
    if (fields & ObjectResource)
        o.setAttr(QStringLiteral("ResourceID"), QString::number(x.resourceId));
    commitPage(*lp);
    return true;
}

// Appends a new object to the end of a layer and returns its ID, or 0 when nothing was added.
// Blocks cannot be added, and the boundary must have a positive width and height; the negated test
// turns away NaN too.
qint64 OfdObjectEditor::addPageObject(int page, const PageObject& x, QString* error)
{
    std::shared_ptr<LoadedPage> lp;
    XNode* root = editablePage(page, &lp, error);
    if (!root || x.kind == PageObjectKind::Block || !(x.boundary.width() > 0 && x.boundary.height() > 0))
        return 0;
    // A font ID given by the caller is used as it is. Only when it is 0 is a resource looked up,
    // or created, from family, weight, style and text.
    qint64 fontId = x.fontId;
    if (x.kind == PageObjectKind::Text && !fontId) {
        fontId = fontResourceFor(&lp->res, x.fontFamily.isEmpty() ? QStringLiteral("宋体") : x.fontFamily, x.bold,
                                 x.italic, x.text(), error);
        if (!fontId)
            return 0;
    }
    const QString p = root->prefix();
    XNode* content = root->child(QStringLiteral("Content"));
    if (!content) {
        content = &root->addChild(QStringLiteral("Content"));
    }
    // Takes the first layer with the wanted ID or, when none is asked for, the first one of type
    // Body. A layer without a Type attribute counts as Body.
    XNode* layer = nullptr;
    for (XNode& l : content->children)
        if (l.name == QLatin1String("Layer") && !layer
            && (x.layerId ? idOf(l.attr(QStringLiteral("ID"))) == x.layerId
                          : l.attr(QStringLiteral("Type"), QStringLiteral("Body")) == QLatin1String("Body")))
            layer = &l;
    if (!layer) {
        // A layer asked for by ID has to exist; a new one is made only when the caller left the
        // choice open.
        if (x.layerId) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "页面上没有这个图层");
            return 0;
        }
        // The new layer gets no Type, so the search above treats it as Body next time and does not
        // add another.
        layer = &content->addChild(QStringLiteral("Layer"));
        layer->setAttr(QStringLiteral("ID"), m_backend.newId());
    }
    const QString id = m_backend.newId();
    XNode o;
    o.name = elementName(x.kind);
    o.qname = p + o.name;
    o.setAttr(QStringLiteral("ID"), id);
    const QPointF origin = lp->box.topLeft();
    o.setAttr(QStringLiteral("Boundary"),
              numList({x.boundary.x() / kMmToPx + origin.x(), x.boundary.y() / kMmToPx + origin.y(),
                       x.boundary.width() / kMmToPx, x.boundary.height() / kMmToPx}));
    // Images and composites state their matrix even when it is identity, because it is what gives
    // them their size: writeAppearance fills a box with an image by scaling to the box. Text and
    // paths leave out an identity matrix.
    if (!x.ctm.isIdentity() || x.kind == PageObjectKind::Image || x.kind == PageObjectKind::Composite)
        o.setAttr(QStringLiteral("CTM"), matrixText(x.ctm));
    if (x.alpha < 255)
        o.setAttr(QStringLiteral("Alpha"), QString::number(qMax(0, x.alpha)));
    if (!x.visible)
        o.setAttr(QStringLiteral("Visible"), QStringLiteral("false"));
    switch (x.kind) {
    case PageObjectKind::Text:
        o.setAttr(QStringLiteral("Font"), QString::number(fontId));
        // A size that is zero, negative or NaN falls back to 3.5, in the file's units.
        o.setAttr(QStringLiteral("Size"), numText(x.fontSize > 0 ? x.fontSize : 3.5));
        if (x.bold)
            o.setAttr(QStringLiteral("Weight"), QStringLiteral("700"));
        if (x.italic)
            o.setAttr(QStringLiteral("Italic"), QStringLiteral("true"));
        // Colours first, then the runs: setColour inserts near the front, and writeCodes appends
        // when there are no old runs to replace. Invalid colours add nothing.
        setColour(o, QStringLiteral("FillColor"), x.fillColor);
        setColour(o, QStringLiteral("StrokeColor"), x.strokeColor);
        writeCodes(o, x.codes);
        break;
    case PageObjectKind::Path:
        // Only what departs from the defaults is written, matching how pageObjects reads missing
        // attributes.
        if (!x.stroke)
            o.setAttr(QStringLiteral("Stroke"), QStringLiteral("false"));
        if (x.fill)
            o.setAttr(QStringLiteral("Fill"), QStringLiteral("true"));
        if (x.lineWidth > 0)
            o.setAttr(QStringLiteral("LineWidth"), numText(x.lineWidth));
        setColour(o, QStringLiteral("StrokeColor"), x.strokeColor);
        setColour(o, QStringLiteral("FillColor"), x.fillColor);
        setPathData(o, x.pathData);
        break;
    // Images and composites draw a resource; blocks were turned away at the top.
    default: o.setAttr(QStringLiteral("ResourceID"), QString::number(x.resourceId)); break;
    }
    // The end of the layer is the top of its drawing order, so the new object covers what was
    // there.
    layer->children.push_back(std::move(o));
    commitPage(*lp);
    m_backend.commitDocument(); // MaxUnitID
    return id.toLongLong();
}

// Works in two committed steps: the object is added at the end as usual, then moved behind its
// neighbour. An afterId of 0 leaves it at the end. Once the first step has succeeded its ID is
// returned whatever happens next, since the object is already on the page.
qint64 OfdObjectEditor::insertPageObject(int page, const PageObject& x, qint64 afterId, QString* error)
{
    const qint64 id = addPageObject(page, x, error);
    if (!id || !afterId)
        return id;
    // The page is fetched anew, because addPageObject's commit emptied the cache.
    std::shared_ptr<LoadedPage> lp;
    XNode* root = editablePage(page, &lp, error);
    XNode *parent = nullptr, *afterParent = nullptr;
    size_t index = 0, afterIndex = 0;
    if (!root || !find(*root, id, &parent, &index) || !find(*root, afterId, &afterParent, &afterIndex))
        return id; // added at the end: the neighbour is gone
    XNode moved = std::move(parent->children[index]);
    parent->children.erase(parent->children.begin() + long(index));
    // Looked up again, as erasing a node can shift the indexes of those behind it.
    find(*root, afterId, &afterParent, &afterIndex);
    // The object joins the neighbour's own parent, which may be a block or a layer other than
    // x.layerId. For a neighbour at index 2 it goes in at 3.
    afterParent->children.insert(afterParent->children.begin() + long(afterIndex) + 1, std::move(moved));
    commitPage(*lp);
    return id;
}

// Finds or creates the font resource without touching any object. The page matters because its own
// resources are searched besides the document's. The returned ID can be used as PageObject::fontId
// or passed to textMetrics, so text can be measured before it is placed.
qint64 OfdObjectEditor::textFont(int page, const QString& family, bool bold, bool italic, const QString& text,
                                 QString* error)
{
    std::shared_ptr<LoadedPage> lp;
    if (!editablePage(page, &lp, error))
        return 0;
    return fontResourceFor(&lp->res, family.isEmpty() ? QStringLiteral("宋体") : family, bold, italic, text, error);
}

// Works from the same faces that textFaces supplies for a font, so measuring follows the font
// choice used there. `advances` holds one entry per character, not per UTF-16 unit; an index into
// the QString does not fit it when surrogate pairs occur.
TextMetrics OfdObjectEditor::textMetrics(int page, qint64 fontId, const QString& text, bool laidOut)
{
    TextMetrics m;
    std::shared_ptr<LoadedPage> lp = m_backend.page(page - 1, nullptr);
    // With an unknown page or font f is null, and textFaces is asked for the faces of no font,
    // neither bold nor italic.
    const OfdFont* f = lp ? m_backend.font(&lp->res, fontId) : nullptr;
    const TextFaces faces = m_backend.textFaces(f, f && f->bold, f && f->italic);
    m.ascent = faces.keyFace->ascent();
    m.descent = faces.keyFace->descent();
    // As drawn.
    for (uint ch : text.toUcs4())
        m.advances << faces.advance(ch, laidOut);
    return m;
}

// Erases just the object's element, and for a block everything inside it. Fonts and images it used
// stay in the resources, where other objects may refer to them.
bool OfdObjectEditor::removePageObject(int page, qint64 id, QString* error)
{
    std::shared_ptr<LoadedPage> lp;
    XNode* root = editablePage(page, &lp, error);
    XNode* parent = nullptr;
    size_t index = 0;
    if (!root || !find(*root, id, &parent, &index))
        return false;
    parent->children.erase(parent->children.begin() + long(index));
    commitPage(*lp);
    return true;
}

// Content order is drawing order, so moving to the front means going to the end of the last layer,
// and moving to the back means the start of the first. The object may change layers this way, and
// one inside a block leaves it.
bool OfdObjectEditor::setPageObjectOrder(int page, qint64 id, bool toFront, QString* error)
{
    std::shared_ptr<LoadedPage> lp;
    XNode* root = editablePage(page, &lp, error);
    XNode* parent = nullptr;
    size_t index = 0;
    if (!root || !find(*root, id, &parent, &index))
        return false;
    XNode moved = std::move(parent->children[index]);
    parent->children.erase(parent->children.begin() + long(index));
    std::vector<XNode*> layers;
    for (XNode& l : root->child(QStringLiteral("Content"))->children)
        if (l.name == QLatin1String("Layer"))
            layers.push_back(&l);
    XNode* target = toFront ? layers.back() : layers.front();
    if (toFront)
        target->children.push_back(std::move(moved));
    else
        target->children.insert(target->children.begin(), std::move(moved));
    commitPage(*lp);
    return true;
}

// Crops an object to a page rectangle given in pixels. The boundary shrinks to the kept part, the
// content is shifted so that it stays in place on the page, and a clip hides the rest.
bool OfdObjectEditor::setPageObjectClip(int page, qint64 id, const QRectF& clipPx, QString* error)
{
    std::shared_ptr<LoadedPage> lp;
    XNode* root = editablePage(page, &lp, error);
    XNode* parent = nullptr;
    size_t index = 0;
    if (!root || !find(*root, id, &parent, &index))
        return false;
    XNode& o = parent->children[index];
    QRectF box;
    parseBox(o.attr(QStringLiteral("Boundary")), &box);
    const QPointF origin = lp->box.topLeft();
    // Takes the rectangle into the object's boundary space and cuts it to the boundary. With the
    // page box at the origin, a boundary of (20, 30, 100, 50) and a clip of (40, 40, 200, 20) mm,
    // it becomes (20, 10, 200, 20) and then (20, 10, 80, 20). The new boundary is (40, 40, 80,
    // 20), with the content moved by (-20, -10).
    const QRectF clip = QRectF(clipPx.x() / kMmToPx + origin.x() - box.x(), clipPx.y() / kMmToPx + origin.y() - box.y(),
                               clipPx.width() / kMmToPx, clipPx.height() / kMmToPx)
                            .normalized()
                            .intersected(QRectF(QPointF(0, 0), box.size()));
    // A rectangle that misses the object is refused here, before the element is changed.
    if (clip.isEmpty())
        return false;
    // The kept part becomes the object's boundary, drawn where it was; what lies outside is cut
    // away by a clip over the whole new boundary, earlier clips kept.
    mapBoundarySpace(o, QTransform::fromTranslate(-clip.x(), -clip.y()));
    o.setAttr(QStringLiteral("Boundary"),
              numList({box.x() + clip.x(), box.y() + clip.y(), clip.width(), clip.height()}));
    // The earlier clips were shifted with the content by mapBoundarySpace. The new one is
    // described in the new boundary's coordinates already, so it must be added after that step or
    // it would be shifted too.
    XNode* clips = o.child(QStringLiteral("Clips"));
    if (!clips) {
        XNode n;
        n.name = QStringLiteral("Clips");
        n.qname = o.prefix() + n.name;
        // Clips belong behind Actions and ahead of the colours, the same order setColour relies
        // on.
        size_t at = 0;
        while (at < o.children.size() && o.children[at].name == QLatin1String("Actions"))
            ++at;
        o.children.insert(o.children.begin() + long(at), std::move(n));
        clips = &o.children[at];
    }
    XNode& area = clips->addChild(QStringLiteral("Clip")).addChild(QStringLiteral("Area"));
    // Clips that all follow the CTM: the area is taken back to boundary space.
    QTransform ctm;
    // The matrix is read after mapBoundarySpace changed it. If it scales by 2, the area gets a
    // matrix of 0.5, so an 80 mm wide clip comes to 40 and the CTM brings it back to 80.
    parseCtm(o.attr(QStringLiteral("CTM")), &ctm);
    if (parseBool(clips->attr(QStringLiteral("TransFlag")), false) && ctm.isInvertible())
        area.setAttr(QStringLiteral("CTM"), matrixText(ctm.inverted()));
    XNode& path = area.addChild(QStringLiteral("Path"));
    path.setAttr(QStringLiteral("Boundary"), numList({0, 0, clip.width(), clip.height()}));
    QPainterPath kept;
    kept.addRect(QRectF(QPointF(0, 0), clip.size()));
    path.addChild(QStringLiteral("AbbreviatedData")).text = pathData(kept);
    commitPage(*lp);
    return true;
}

bool OfdObjectEditor::fontCovers(const OfdFont& f, const QString& text)
{
    // Without an embedded file the font is drawn by the system, and nothing can be tested here.
    if (f.file.isEmpty())
        return true;
    const FontKey key = m_backend.fontKey(&f, f.bold, f.italic);
    if (key.data.isEmpty())
        return false; // an unreadable program: other readers cannot draw it either
    const std::shared_ptr<FontFace> face = m_backend.m_fonts.face(key);
    // The space and the control characters below it need no glyph, so a font lacking them still
    // counts as covering the text.
    for (uint ch : text.toUcs4())
        if (ch > 32 && !face->glyphFor(ch))
            return false;
    return true;
}

qint64 OfdObjectEditor::fontResourceFor(const ResSet* page, const QString& family, bool bold, bool italic,
                                        const QString& text, QString* error)
{
    // The document's resources must be loaded before the search, or m_docRes could be empty and a
    // font that exists would be added again.
    m_backend.ensureResources();
    auto fits = [&](const OfdFont& f) {
        return (f.family.compare(family, Qt::CaseInsensitive) == 0 || f.name.compare(family, Qt::CaseInsensitive) == 0)
               && f.bold == bold && f.italic == italic && fontCovers(f, text);
    };
    // Lowest ID first, so that the choice does not depend on hash order.
    qint64 best = 0;
    // Page and document resources compete on equal terms: with a match 12 in the page and 7 in the
    // document, 7 wins. The ID is compared first, so `fits`, which may have to load a font
    // program, runs only for candidates that would improve the result.
    for (const ResSet* rs : {page, static_cast<const ResSet*>(&m_backend.m_docRes)})
        for (auto it = rs->fonts.constBegin(); it != rs->fonts.constEnd(); ++it)
            if ((!best || it.key() < best) && fits(it.value()))
                best = it.key();
    if (best)
        return best;
    // A new resource needs a name; an empty one can still match an existing font above, but none
    // is created for it.
    if (family.trimmed().isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "字体名称为空");
        return 0;
    }
    QString resPath;
    std::shared_ptr<XNode> res;
    if (!m_backend.documentRes(&resPath, &res, error))
        return 0;
    XNode* fonts = res->child(QStringLiteral("Fonts"));
    if (!fonts) {
        // Fonts come before multimedia and composite units in a resource file.
        size_t at = 0;
        // Skips the element types that have to stand before Fonts, so the new list goes in right
        // behind them.
        while (at < res->children.size()
               && (res->children[at].name == QLatin1String("ColorSpaces")
                   || res->children[at].name == QLatin1String("DrawParams")))
            ++at;
        XNode n;
        n.name = QStringLiteral("Fonts");
        n.qname = res->prefix() + n.name;
        res->children.insert(res->children.begin() + long(at), std::move(n));
        fonts = &res->children[at];
    }
    const QString id = m_backend.newId();
    XNode& f = fonts->addChild(QStringLiteral("Font"));
    f.setAttr(QStringLiteral("ID"), id);
    f.setAttr(QStringLiteral("FontName"), family);
    // Family and name are both set to what was asked for, and no font file is named. The entry
    // therefore passes `fits` for the same family, weight and style whatever the text is, and
    // later calls can reuse it.
    f.setAttr(QStringLiteral("FamilyName"), family);
    if (bold)
        f.setAttr(QStringLiteral("Bold"), QStringLiteral("true"));
    if (italic)
        f.setAttr(QStringLiteral("Italic"), QStringLiteral("true"));
    m_backend.m_pkg.write(resPath, writeXml(*res));
    // The ID came from newId, so the document is written as well to record it.
    m_backend.commitDocument();
    // Read again now, as the pages already loaded look their resources up there (and a
    // render must never be the one to fill them while others read them).
    m_backend.m_docRes = ResSet();
    m_backend.m_resLoaded = false;
    m_backend.ensureResources();
    return id.toLongLong();
}

// Changes the paint or the shapes of an annotation's path objects; its images and composites are
// not touched. As with updatePageObject, `fields` selects which members of `ap` count. The
// annotation must already have an Appearance element.
bool OfdAnnotations::setAnnotationAppearance(int page, qint64 id, const AnnotAppearance& ap, int fields, QString* error)
{
    AnnotFile* f = annotFile(m_backend.pageId(page), false);
    XNode* annot = nullptr;
    if (f)
        for (XNode& a : f->root->children)
            if (a.name == QLatin1String("Annot") && idOf(a.attr(QStringLiteral("ID"))) == id)
                annot = &a;
    XNode* appearance = annot ? annot->child(QStringLiteral("Appearance")) : nullptr;
    // Also covers a page without annotations: appearance can be set only if f was found, so f may
    // be used freely below.
    if (!appearance) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页面上没有这个注释");
        return false;
    }
    std::vector<XNode*> paths;
    for (XNode& c : appearance->children)
        if (c.name == QLatin1String("PathObject"))
            paths.push_back(&c);
    // With equal counts each path object keeps its own attributes and just gets new data further
    // down. With different counts, say three objects and two new paths, all three go and two
    // copies of the first take their place.
    if ((fields & AppearancePaths) && ap.paths.size() != int(paths.size())) {
        // A new path list replaces the path objects, keeping the first one's attributes.
        XNode proto;
        if (!paths.empty())
            proto = *paths.front();
        else {
            proto.name = QStringLiteral("PathObject");
            proto.qname = appearance->prefix() + proto.name;
        }
        proto.removeChildren(QStringLiteral("AbbreviatedData"));
        appearance->removeChildren(QStringLiteral("PathObject"));
        QRectF box;
        parseBox(appearance->attr(QStringLiteral("Boundary")), &box);
        for (int i = 0; i < ap.paths.size(); ++i) {
            XNode n = proto;
            // Copies would share the first object's ID, so each gets a new one; that is why the
            // document is committed after the loop.
            n.setAttr(QStringLiteral("ID"), m_backend.newId());
            // The copies cover the whole appearance box and lose any matrix, so their path data is
            // simply in box coordinates.
            n.setAttr(QStringLiteral("Boundary"), numList({0, 0, box.width(), box.height()}));
            n.removeAttr(QStringLiteral("CTM"));
            appearance->children.push_back(std::move(n));
        }
        m_backend.commitDocument();
        // The old pointers died with the removed objects and must be collected again before the
        // loop below uses them.
        paths.clear();
        for (XNode& c : appearance->children)
            if (c.name == QLatin1String("PathObject"))
                paths.push_back(&c);
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        XNode& o = *paths[i];
        // Appearance records hold the line width in pixels, unlike PageObject, whose line width is
        // already in the file's units.
        if (fields & AppearanceLineWidth)
            o.setAttr(QStringLiteral("LineWidth"), numText(ap.lineWidth / kMmToPx));
        if (fields & AppearanceStrokeColor) {
            setColour(o, QStringLiteral("StrokeColor"), ap.strokeColor);
            // Removing the colour is not enough, since a path without a Stroke attribute is
            // stroked. Fill works the other way round and has to be switched on when there is a
            // colour.
            setOptional(o, QStringLiteral("Stroke"), QStringLiteral("false"), !ap.strokeColor.isValid());
        }
        if (fields & AppearanceFillColor) {
            setColour(o, QStringLiteral("FillColor"), ap.fillColor);
            setOptional(o, QStringLiteral("Fill"), QStringLiteral("true"), ap.fillColor.isValid());
        }
        if (fields & AppearanceAlpha)
            setOptional(o, QStringLiteral("Alpha"), QString::number(qBound(0, ap.alpha, 255)),
                        ap.alpha < 255 || o.hasAttr(QStringLiteral("Alpha")));
        if (fields & AppearancePaths) {
            // Path data is relative to the path object's own boundary origin.
            QRectF b;
            parseBox(o.attr(QStringLiteral("Boundary")), &b);
            QTransform ctm;
            parseCtm(o.attr(QStringLiteral("CTM")), &ctm);
            // Drawing applies the CTM and then adds the boundary's corner; the inverse takes box
            // coordinates back to the object's own. With a boundary at (5, 5) and no CTM, the box
            // point (8, 9) is written as (3, 4).
            const QTransform toObj = (ctm * QTransform::fromTranslate(b.x(), b.y())).inverted();
            const QPainterPath mm = QTransform::fromScale(1 / kMmToPx, 1 / kMmToPx).map(ap.paths[int(i)]);
            setPathData(o, pathData(toObj.map(mm)));
        }
    }
    m_backend.m_pkg.write(f->path, writeXml(*f->root));
    return true;
}

// Changes the annotation's frame while its ink keeps its place and size on the page: nothing is
// scaled. Each object is moved against the movement of the box.
bool OfdAnnotations::setAnnotationBoundary(int page, qint64 id, const QRectF& boundary, QString* error)
{
    AnnotFile* f = annotFile(m_backend.pageId(page), false);
    XNode* appearance = nullptr;
    if (f)
        for (XNode& a : f->root->children)
            if (a.name == QLatin1String("Annot") && idOf(a.attr(QStringLiteral("ID"))) == id)
                appearance = a.child(QStringLiteral("Appearance"));
    QRectF from;
    if (!appearance || !parseBox(appearance->attr(QStringLiteral("Boundary")), &from)) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页面上没有这个注释");
        return false;
    }
    const QRectF to(boundary.x() / kMmToPx, boundary.y() / kMmToPx, boundary.width() / kMmToPx,
                    boundary.height() / kMmToPx);
    // Infinity and NaN are tested for explicitly, because NaN would pass the comparisons with 0
    // and end up in the file.
    if (!std::isfinite(to.x()) || !std::isfinite(to.y()) || !std::isfinite(to.width()) || !std::isfinite(to.height())
        || to.width() <= 0 || to.height() <= 0) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "注释的范围无效");
        return false;
    }
    // Objects are placed from the appearance box's corner: they move back by its move.
    const QPointF shift = from.topLeft() - to.topLeft();
    // Box sizes went through text and pixel conversion, so equality allows for small rounding
    // differences.
    const auto same = [](double a, double b) { return std::fabs(a - b) < 1e-4; };
    appearance->setAttr(QStringLiteral("Boundary"), boxOf(to));
    for (XNode& o : appearance->children) {
        QRectF b;
        if (!parseBox(o.attr(QStringLiteral("Boundary")), &b))
            continue;
        // A path drawn over the whole box (as annotations are written here) keeps covering it,
        // so that viewers clipping an object to its own box show all of the new ink.
        const bool whole = o.name == QLatin1String("PathObject") && !o.hasAttr(QStringLiteral("CTM"))
                           && !o.child(QStringLiteral("Clips")) && same(b.x(), 0) && same(b.y(), 0)
                           && same(b.width(), from.width()) && same(b.height(), from.height());
        // Here the path data moves and the boundary stays at the box's corner with the new size.
        // With a shift of (3, -2), ink at (2, 2) goes to (5, 0). That holds only because there is
        // no CTM, which would make object and box coordinates differ, and no clip, which would
        // have to move as well.
        if (whole) {
            const QPainterPath p = parseAbbreviated(o.childText(QStringLiteral("AbbreviatedData")));
            setPathData(o, pathData(p.translated(shift)));
            o.setAttr(QStringLiteral("Boundary"), numList({0, 0, to.width(), to.height()}));
        } else {
            // Any other object is moved by its boundary alone; its content, matrix and clips
            // follow from there.
            o.setAttr(QStringLiteral("Boundary"),
                      numList({b.x() + shift.x(), b.y() + shift.y(), b.width(), b.height()}));
        }
    }
    m_backend.m_pkg.write(f->path, writeXml(*f->root));
    return true;
}

// Typed appearance of an annotation: the first path object's paint, every path object's shape.
AnnotAppearance appearanceOf(const XNode& ap)
{
    AnnotAppearance r;
    bool first = true;
    for (const XNode& o : ap.children) {
        const bool composite = o.name == QLatin1String("CompositeObject");
        if (composite || o.name == QLatin1String("ImageObject")) {
            // The first image becomes imageId if no placement came before it; all later images and
            // all composites become placements. Image 5, image 6, composite 7 gives imageId 5 and
            // placements 6 and 7, while composite 7, image 5 gives two placements. writeAppearance
            // writes the image first, so this keeps the order.
            if (!composite && !r.imageId && r.placements.isEmpty()) {
                r.imageId = idOf(o.attr(QStringLiteral("ResourceID")));
                continue;
            }
            AnnotPlacement pl;
            pl.resourceId = idOf(o.attr(QStringLiteral("ResourceID")));
            pl.composite = composite;
            parseCtm(o.attr(QStringLiteral("CTM")), &pl.ctm);
            pl.alpha = qBound(0, int(parseNumber(o.attr(QStringLiteral("Alpha")), 255)), 255);
            r.placements << pl;
            continue;
        }
        if (o.name != QLatin1String("PathObject"))
            continue;
        QRectF b;
        parseBox(o.attr(QStringLiteral("Boundary")), &b);
        QTransform ctm;
        parseCtm(o.attr(QStringLiteral("CTM")), &ctm);
        // Despite its name the result is relative to the corner of the appearance box, in pixels,
        // as the box's own position is not added. setAnnotationAppearance takes its paths in the
        // same coordinates.
        const QTransform toPage =
            ctm * QTransform::fromTranslate(b.x(), b.y()) * QTransform::fromScale(kMmToPx, kMmToPx);
        r.paths << toPage.map(parseAbbreviated(o.childText(QStringLiteral("AbbreviatedData"))));
        // Shapes are gathered from every path object, but line width, colours and alpha from the
        // first one alone.
        if (!first)
            continue;
        first = false;
        r.lineWidth = parseNumber(o.attr(QStringLiteral("LineWidth")), 0) * kMmToPx;
        // A path that is not stroked or not filled leaves the colour invalid, even if a colour
        // element is there. The writing code turns an invalid colour back into the matching Stroke
        // or Fill attribute.
        if (parseBool(o.attr(QStringLiteral("Stroke")), true))
            r.strokeColor = colourOf(o.child(QStringLiteral("StrokeColor")));
        if (parseBool(o.attr(QStringLiteral("Fill")), false))
            r.fillColor = colourOf(o.child(QStringLiteral("FillColor")));
        r.alpha = qBound(0, int(parseNumber(o.attr(QStringLiteral("Alpha")), 255)), 255);
    }
    return r;
}

// Path objects of a typed appearance, for an annotation added without appearance XML.
void writeAppearance(XNode& ap, const AnnotAppearance& a, const QSizeF& boxMm, const std::function<QString()>& newId)
{
    // Writes the image first, then the placements, then the paths, so that the ink lies on top. An
    // imageId of 0 means there is no image.
    if (a.imageId) {
        XNode& o = ap.addChild(QStringLiteral("ImageObject"));
        o.setAttr(QStringLiteral("ID"), newId());
        o.setAttr(QStringLiteral("Boundary"), numList({0, 0, boxMm.width(), boxMm.height()}));
        // An image fills a unit square before its matrix applies, so the scale is the box size
        // itself: a box of 40 by 20 mm gives factors of 40 and 20.
        o.setAttr(QStringLiteral("CTM"), matrixText(QTransform::fromScale(boxMm.width(), boxMm.height())));
        o.setAttr(QStringLiteral("ResourceID"), QString::number(a.imageId));
    }
    for (const AnnotPlacement& pl : a.placements) {
        XNode& o = ap.addChild(pl.composite ? QStringLiteral("CompositeObject") : QStringLiteral("ImageObject"));
        o.setAttr(QStringLiteral("ID"), newId());
        o.setAttr(QStringLiteral("Boundary"), numList({0, 0, boxMm.width(), boxMm.height()}));
        // A placement brings its own matrix, which is written unchanged; its boundary is still the
        // whole box.
        o.setAttr(QStringLiteral("CTM"), matrixText(pl.ctm));
        if (pl.alpha < 255)
            o.setAttr(QStringLiteral("Alpha"), QString::number(qMax(0, pl.alpha)));
        o.setAttr(QStringLiteral("ResourceID"), QString::number(pl.resourceId));
    }
    for (const QPainterPath& path : a.paths) {
        XNode& o = ap.addChild(QStringLiteral("PathObject"));
        o.setAttr(QStringLiteral("ID"), newId());
        // Each path covers the full box and has no matrix. setAnnotationBoundary recognises such
        // paths and keeps them covering the box when the frame changes.
        o.setAttr(QStringLiteral("Boundary"), numList({0, 0, boxMm.width(), boxMm.height()}));
        if (a.lineWidth > 0)
            o.setAttr(QStringLiteral("LineWidth"), numText(a.lineWidth / kMmToPx));
        // Both flags are written only against the default: Stroke when there is no stroke colour,
        // Fill when there is a fill colour.
        if (!a.strokeColor.isValid())
            o.setAttr(QStringLiteral("Stroke"), QStringLiteral("false"));
        if (a.fillColor.isValid())
            o.setAttr(QStringLiteral("Fill"), QStringLiteral("true"));
        if (a.alpha < 255)
            o.setAttr(QStringLiteral("Alpha"), QString::number(qMax(0, a.alpha)));
        setColour(o, QStringLiteral("StrokeColor"), a.strokeColor);
        setColour(o, QStringLiteral("FillColor"), a.fillColor);
        // Scales the pixel path to millimetres; with the boundary at the box's corner no offset is
        // needed.
        setPathData(o, pathData(path, QPointF(), 1 / kMmToPx));
    }
}

} // namespace fixdoc
