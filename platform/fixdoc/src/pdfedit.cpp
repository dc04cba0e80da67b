/*
 * Edits a PDF through two holders of its bytes: `m_file`, whose objects are read and replaced, and
 * `m_view`, poppler's parse, which draws pages and resolves destinations. An edit replaces
 * objects, then calls `refresh` to parse the changed bytes into a new view. `content` gives the
 * bytes to write, and `contentSaved` makes the saved file the new base of both. Page numbers
 * become object numbers through a table under `m_pagesMutex`, which has to be emptied when pages
 * change order. Annotations are held in page units with y down, and PDF user space has y up, so
 * geometry is mapped on its way in and out.
 */
#include "pdfedit.h"
#include "log.h"

#include <Catalog.h>
#include <Page.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QPainterPath>
#include <QTextCodec>
#include <QUrl>
#include <cmath>

namespace fixdoc {

using pdf::Obj;
using pdf::rectArray;
using pdf::rectOf;

namespace {

// Page units per PDF point: 72 points are 96 units. Line widths are multiplied by this when read
// and divided by it when written.
const double kPtToPx = 96.0 / 72.0;

// Tool numbers of the annotation tools and the PDF kinds they write.
struct Kind {
    int tool;
    const char* subtype;
};
// A search by subtype takes the first match, so the order matters: Ink reads back as tool 0
// although tool 11 writes it too. Line, Polygon and Square do not get that far in `toolFor`, which
// looks at their other keys.
const Kind kKinds[] = {{0, "Ink"},        {11, "Ink"},      {1, "Square"},     {2, "Square"},     {4, "Circle"},
                       {5, "Line"},       {6, "Line"},      {7, "FreeText"},   {8, "Text"},       {9, "Polygon"},
                       {12, "Polygon"},   {10, "PolyLine"}, {13, "Highlight"}, {14, "Underline"}, {15, "Squiggly"},
                       {16, "StrikeOut"}, {17, "Link"},     {28, "Stamp"},     {3, "Square"},     {32, "Square"},
                       {33, "Square"}};
const char kTypeParam[] = "FV.AnnotType";
// The dictionary in which `annotationDict` stores the parameters whose names start with "FV.", and
// from which `annotationOf` reads them back.
const char kParamsKey[] = "FVParams";

// The value of the first parameter called `name`. A missing parameter and an empty one both give
// an empty string, and callers treat the two alike.
QString param(const Annotation& a, const char* name)
{
    for (const auto& p : a.parameters)
        if (p.first == QLatin1String(name))
            return p.second;
    return QString();
}

// The tool number decides first, since several tools share one kind. Without a known tool the
// annotation's own subtype is used if the table has it, then its category where that is a PDF
// subtype too, and Ink as the last resort.
QByteArray subtypeFor(const Annotation& a)
{
    bool ok = false;
    const int tool = param(a, kTypeParam).toInt(&ok);
    if (ok)
        for (const Kind& k : kKinds)
            if (k.tool == tool)
                return k.subtype;
    for (const Kind& k : kKinds)
        if (a.subtype == QLatin1String(k.subtype))
            return k.subtype;
    if (a.type == QLatin1String("Link") || a.type == QLatin1String("Highlight") || a.type == QLatin1String("Stamp"))
        return a.type.toLatin1();
    return "Ink";
}

// The tool a foreign annotation would have been drawn with; -1 when none draws it.
int toolFor(const Obj& d)
{
    const QByteArray s = d.get("Subtype").bytes;
    if (s == "Line") {
        // Only the second ending counts, the one `annotationDict` writes as OpenArrow for tool 6.
        // An arrow at the start alone reads as tool 5.
        const Obj& le = d.get("LE");
        return le.type == Obj::Array && le.items.size() == 2 && le.items[1].bytes != "None" ? 6 : 5;
    }
    // A border effect of style C is the cloudy outline that `annotationDict` writes for tool 12; a
    // polygon without it is tool 9.
    if (s == "Polygon")
        return d.get("BE").get("S").bytes == "C" ? 12 : 9;
    // An interior colour makes it the filled tool 2. An empty IC array means transparent, so it
    // counts as no fill.
    if (s == "Square")
        return d.get("IC").type == Obj::Array && !d.get("IC").items.empty() ? 2 : 1;
    for (const Kind& k : kKinds)
        if (s == k.subtype)
            return k.tool;
    return -1;
}

QString categoryOf(const QByteArray& subtype)
{
    if (subtype == "Link" || subtype == "Stamp" || subtype == "Widget")
        return QString::fromLatin1(subtype);
    if (subtype == "Highlight" || subtype == "Underline" || subtype == "Squiggly" || subtype == "StrikeOut")
        return QStringLiteral("Highlight");
    return QStringLiteral("Path");
}

// A URI as the format stores it: 7-bit ASCII, anything else percent-encoded as UTF-8.
QByteArray uriBytes(const QString& uri)
{
    const QUrl url(uri, QUrl::TolerantMode);
    if (url.isValid())
        return url.toEncoded();
    // The characters listed stay as they are. The percent sign is among them, so that escapes
    // already in the text are not escaped a second time.
    return QUrl::toPercentEncoding(uri, "!#$&'()*+,/:;=?@[]~%");
}

// A stored URI as text: ASCII as the format wants it, or the raw UTF-8 that other writers (and
// our own older builds) stored; bytes that are no UTF-8 are read as a text string.
QString uriText(const Obj& s)
{
    // The byte order mark of a UTF-16 text string. It has to be tested before UTF-8, in which
    // these two bytes are invalid.
    if (s.bytes.startsWith("\xfe\xff"))
        return s.text();
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(s.bytes.constData(), s.bytes.size(), &state);
    return state.invalidChars == 0 ? utf8 : s.text();
}

QByteArray pdfDate(const QString& iso)
{
    QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    // An empty or unreadable date becomes the present moment; `content` passes an empty string for
    // just that.
    if (!t.isValid())
        t = QDateTime::currentDateTime();
    // The zone goes along, so that other readers show the same moment.
    const int offset = t.offsetFromUtc() / 60;
    // An offset of 330 minutes gives 330 / 60 = 5 and 330 % 60 = 30, written as +05'30'. The sign
    // is taken apart first, so that both numbers are positive.
    const QByteArray zone = offset == 0 ? QByteArray("Z")
                                        : QByteArray(offset > 0 ? "+" : "-")
                                              + QByteArray::number(qAbs(offset) / 60).rightJustified(2, '0') + "'"
                                              + QByteArray::number(qAbs(offset) % 60).rightJustified(2, '0') + "'";
    return "D:" + t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + zone;
}

// A PDF date as ISO text: with its zone where the file gives one, else as local time.
QString isoDate(const QByteArray& pdf)
{
    QByteArray d = pdf.startsWith("D:") ? pdf.mid(2) : pdf;
    QDateTime t = QDateTime::fromString(QString::fromLatin1(d.left(14)), QStringLiteral("yyyyMMddHHmmss"));
    // Fewer than 14 digits do not parse, and the text is then handed back as the file has it.
    if (!t.isValid())
        return QString::fromLatin1(pdf);
    const QByteArray zone = d.mid(14);
    // The zone only says how the digits are to be read; it does not shift them. For +05'30' the
    // hours are at 1 and the minutes at 4, past the apostrophe, which gives 19800 seconds. With no
    // usable zone the time stays local.
    if (zone.startsWith('Z')) {
        t.setTimeSpec(Qt::UTC);
    } else if (zone.startsWith('+') || zone.startsWith('-')) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.size() >= 6 ? zone.mid(4, 2).toInt() : 0;
        if (hours <= 14 && minutes < 60)
            t.setOffsetFromUtc((zone.startsWith('-') ? -1 : 1) * (hours * 60 + minutes) * 60);
    }
    return t.toString(Qt::ISODate);
}

Obj colourArray(const QColor& c)
{
    return Obj::makeArray({Obj::makeReal(c.redF()), Obj::makeReal(c.greenF()), Obj::makeReal(c.blueF())});
}

// Reads the three-number RGB and one-number grey forms. Other lengths, such as the four numbers of
// CMYK or an empty array, give an invalid colour, which the code here takes as no colour.
QColor colourOf(const Obj& a)
{
    if (a.type != Obj::Array)
        return QColor();
    if (a.items.size() == 3)
        return QColor::fromRgbF(qBound(0.0, a.items[0].number(), 1.0), qBound(0.0, a.items[1].number(), 1.0),
                                qBound(0.0, a.items[2].number(), 1.0));
    if (a.items.size() == 1)
        return QColor::fromRgbF(a.items[0].number(), a.items[0].number(), a.items[0].number());
    return QColor();
}

void addNumbers(Obj* array, const QPointF& p)
{
    array->items.push_back(Obj::makeReal(p.x()));
    array->items.push_back(Obj::makeReal(p.y()));
}

QByteArray num(double v) { return pdf::number(v); }

// Drawing operators of `path` mapped by `t`.
bool isTextMark(const QByteArray& subtype)
{
    return subtype == "Highlight" || subtype == "Underline" || subtype == "Squiggly" || subtype == "StrikeOut";
}

// QuadPoints of a text mark: one quadrilateral per line, as readers draw them, each in the
// order readers expect (the line's top-left, top-right, bottom-left, bottom-right); the
// whole `rect` (user space) when the mark names no lines.
Obj quadPoints(const Annotation& a, const QRectF& rect, const QTransform& toUser)
{
    Obj q = Obj::makeArray();
    for (const QPolygonF& quad : a.quads) {
        // A line without exactly four corners cannot be written as a quadrilateral and is left
        // out; if no line remains, the whole rectangle is used below.
        if (quad.size() != 4)
            continue;
        const QPolygonF u = toUser.map(quad);
        // Corners come clockwise from the top-left, so 3 (bottom-left) has to go before 2
        // (bottom-right) to give the order of the file.
        for (int i : {0, 1, 3, 2})
            addNumbers(&q, u[i]);
    }
    if (q.items.empty()) {
        // In user space y grows upwards, so `bottom()`, the larger y, is the upper edge on the
        // page. This gives the same corner order as above.
        addNumbers(&q, QPointF(rect.left(), rect.bottom()));
        addNumbers(&q, QPointF(rect.right(), rect.bottom()));
        addNumbers(&q, QPointF(rect.left(), rect.top()));
        addNumbers(&q, QPointF(rect.right(), rect.top()));
    }
    return q;
}

// The lines of a text mark's QuadPoints in page units, corners clockwise from the top-left.
QList<QPolygonF> quadsOf(const Obj& points, const QTransform& toPage)
{
    QList<QPolygonF> quads;
    const auto& n = points.items;
    // Eight numbers make one quadrilateral; an incomplete group at the end is ignored.
    for (size_t i = 0; i + 8 <= n.size(); i += 8) {
        QPolygonF u;
        // The same swap as in `quadPoints`, undone: the third corner taken is k = 3, numbers 6 and
        // 7 of the group, which is the bottom-right.
        for (size_t k : {0, 1, 3, 2})
            u << QPointF(n[i + 2 * k].number(), n[i + 2 * k + 1].number());
        quads << toPage.map(u);
    }
    return quads;
}

bool isWidget(const Obj& d) { return d.get("Subtype").bytes == "Widget"; }

// The tolerance keeps rounding in the mapping between spaces from counting as a move.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return qAbs(a.left() - b.left()) < 1e-6 && qAbs(a.top() - b.top()) < 1e-6 && qAbs(a.right() - b.right()) < 1e-6
           && qAbs(a.bottom() - b.bottom()) < 1e-6;
}

// The colours, opacity and line width of two appearances are the same.
bool sameLook(const AnnotAppearance& a, const AnnotAppearance& b)
{
    return a.strokeColor == b.strokeColor && a.fillColor == b.fillColor && a.alpha == b.alpha
           && qAbs(a.lineWidth - b.lineWidth) < 1e-6;
}

// The parameters kept under our own key, in their order.
QList<QPair<QString, QString>> ownParameters(const Annotation& a)
{
    QList<QPair<QString, QString>> r;
    for (const auto& p : a.parameters)
        if (p.first.startsWith(QLatin1String("FV.")))
            r << p;
    return r;
}

// Two links lead to the same place.
bool sameTarget(const Annotation& a, const Annotation& b)
{
    // The parameters from which `annotationDict` builds a link's target. Position is not among
    // them, as no position is written.
    for (const char* key : {"URI", "Page", "FV.LinkKind", "FV.LinkText"})
        if (param(a, key) != param(b, key))
            return false;
    return true;
}

QByteArray pathOperators(const QPainterPath& path, const QTransform& t)
{
    QByteArray ops;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p = t.map(QPointF(e.x, e.y));
        // Qt stores a cubic curve as three elements: the first control point, then two data
        // elements with the second control point and the end. All three go into one "c" operator,
        // and the two data elements are skipped.
        if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
            const QPointF c2 = t.map(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y));
            const QPointF end = t.map(QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y));
            ops += num(p.x()) + ' ' + num(p.y()) + ' ' + num(c2.x()) + ' ' + num(c2.y()) + ' ' + num(end.x()) + ' '
                   + num(end.y()) + " c\n";
            i += 2;
        } else {
            ops += num(p.x()) + ' ' + num(p.y()) + (e.type == QPainterPath::MoveToElement ? " m\n" : " l\n");
        }
    }
    return ops;
}

} // namespace

bool PdfEditBackend::load(const QByteArray& data, const QString& password, QString* error)
{
    return adopt(openPopplerFile(data, password, error), password);
}

bool PdfEditBackend::loadFile(const QString& path, const QString& password, QString* error)
{
    return adopt(openPopplerPath(path, password, error), password);
}

// The last step of opening from memory or from a path. A null `parsed` leaves the backend as it
// was, the openers having set the error. The password is kept because each later parse of the file
// needs it again.
bool PdfEditBackend::adopt(std::shared_ptr<PopplerFile> parsed, const QString& password)
{
    if (!parsed)
        return false;
    m_password = password;
    m_file.load(parsed);
    show(parsed);
    return true;
}

// The new view is made before the old one is let go. `m_shown` is kept beside it because
// `readPages` needs poppler's catalog, which the view does not give here.
void PdfEditBackend::show(std::shared_ptr<PopplerFile> file)
{
    m_view.reset(popplerView(file));
    m_shown = std::move(file);
}

// Parses the bytes with the edits in them for a new view. Unlike `rebase` it does not load them
// into `m_file`, which goes on collecting edits against the same original. If poppler cannot open
// them, the former view stays.
bool PdfEditBackend::refresh(QString* error)
{
    // poppler reads the update's cross-reference section, then the original's it points to;
    // objects are parsed when a page asks for them.
    std::shared_ptr<PopplerFile> parsed = openPopplerFile(file().bytes(), m_password, error);
    if (!parsed)
        return false;
    show(parsed);
    return true;
}

// Makes `bytes` the new original for both the objects and the view, so that later edits are an
// update to them. Nothing is replaced until the parse has succeeded.
bool PdfEditBackend::rebase(const QByteArray& bytes, QString* error)
{
    std::shared_ptr<PopplerFile> parsed = openPopplerFile(bytes, m_password, error);
    if (!parsed)
        return false;
    m_file.load(parsed);
    show(parsed);
    return true;
}

// The box and turn poppler shows `p` with, as a map from its user space to page units.
static QTransform userToPage(::Page* p)
{
    if (!p)
        return QTransform();
    // The corners of a PDF box may come in either order, hence the normalising. A box without area
    // would give a map that cannot be inverted, and writing annotations needs the inverse, so 612
    // by 792 points stand in.
    const PDFRectangle* crop = p->getCropBox();
    QRectF box = QRectF(QPointF(crop->x1, crop->y1), QPointF(crop->x2, crop->y2)).normalized();
    if (box.isEmpty())
        box = QRectF(0, 0, 612, 792);
    // Brings negative and large turns into 0 to 359: -90 becomes 270.
    const int rotate = ((p->getRotate() % 360) + 360) % 360;
    // The rectangle holds y-up coordinates, so `top()` is its lower edge `b` and `bottom()` its
    // upper edge `t`. Each matrix below sends the corner shown at the top left to (0, 0): left and
    // top unturned, left and bottom at 90, right and bottom at 180, right and top at 270.
    const double k = kPtToPx, l = box.left(), b = box.top(), r = box.right(), t = box.bottom();
    switch (rotate) {
    case 90: return QTransform(0, k, k, 0, -b * k, -l * k);
    case 180: return QTransform(-k, 0, 0, k, r * k, -b * k);
    case 270: return QTransform(0, -k, -k, 0, t * k, r * k);
    default: return QTransform(k, 0, 0, -k, -l * k, t * k);
    }
}

// Fills the page tables on first use and does nothing while they are filled. The caller has to
// hold `m_pagesMutex`, as `pageObject`, `pageOf` and `toPage` do, since the tables are written
// here from const methods.
void PdfEditBackend::readPages() const
{
    if (!m_pageObjects.isEmpty())
        return;
    Catalog* catalog = m_shown->doc->getCatalog();
    const int count = m_view->pageCount();
    // Pages for which poppler gives no reference keep the 0, which callers read as no such page.
    m_pageObjects.fill(0, count);
    m_pageIndex.clear();
    for (int page = 1; page <= count; ++page) {
        const Ref* ref = catalog->getPageRef(page);
        if (!ref)
            continue;
        m_pageObjects[page - 1] = ref->num;
        m_pageIndex.insert(ref->num, page);
        // Maps are stored by object number, not page number, so they outlive a change of order,
        // and a page already mapped is not asked of poppler again.
        if (!m_toPage.contains(ref->num))
            m_toPage.insert(ref->num, userToPage(catalog->getPage(page)));
    }
}

// Empties the tables that depend on the order of pages; the next lookup fills them from the view's
// file of that moment. `m_toPage` stays, since moving a page does not change its box or turn.
void PdfEditBackend::pagesMoved()
{
    QMutexLocker lock(&m_pagesMutex);
    m_pageObjects.clear();
    m_pageIndex.clear();
}

qint64 PdfEditBackend::pageObject(int page) const
{
    QMutexLocker lock(&m_pagesMutex);
    readPages();
    return page >= 1 && page <= m_pageObjects.size() ? m_pageObjects[page - 1] : 0;
}

int PdfEditBackend::pageOf(qint64 num) const
{
    QMutexLocker lock(&m_pagesMutex);
    readPages();
    // 0 means no page, both for a number that is not a page's and for one that is not positive.
    return num > 0 ? m_pageIndex.value(num, 0) : 0;
}

// The map from user space to page units. A page out of range gives the identity, so callers that
// write check `pageObject` first.
QTransform PdfEditBackend::toPage(int page) const
{
    QMutexLocker lock(&m_pagesMutex);
    readPages();
    return page >= 1 && page <= m_pageObjects.size() ? m_toPage.value(m_pageObjects[page - 1]) : QTransform();
}

bool PdfEditBackend::supports(Feature f) const { return f == Feature::Annotations || f == Feature::Signatures; }

bool PdfEditBackend::paint(QPainter* p, int page, const PaintJob& job, QString* error)
{
    return m_view->paint(p, page, job, error);
}

QImage PdfEditBackend::renderImage(int page, double scale, double rotation, const QRectF& region, const PaintJob& job,
                                   QString* error)
{
    return m_view->renderImage(page, scale, rotation, region, job, error);
}

QByteArray PdfEditBackend::content(QString*)
{
    if (m_file.modified()) {
        // A changed file says when it changed; only an information dictionary of its own is touched.
        const Obj ref = m_file.trailer().get("Info");
        // An information dictionary written directly in the trailer has no object number to
        // replace it under, so it gets no date.
        Obj info = ref.type == Obj::Ref ? m_file.object(ref.num) : Obj();
        if (info.type == Obj::Dict) {
            info.set("ModDate", Obj::makeString(pdfDate(QString())));
            m_file.put(ref.num, info);
        }
    }
    // Kept as written: new strings of an encrypted file have random IVs, which the next
    // update's original has to keep.
    m_written = m_file.bytes();
    return m_written;
}

// Called after the bytes from `content` were written to `path`. It uses up `m_written`, so a
// second call with no `content` between them reads nothing again.
void PdfEditBackend::contentSaved(const QString& path)
{
    m_unsaved = false;
    const QByteArray written = m_written;
    m_written = QByteArray();
    // Nothing to do when `content` gave no bytes, or when nothing was changed and poppler reads
    // from a file already.
    if (written.isEmpty() || (!m_file.modified() && m_shown->file))
        return;
    // The saved file is read where it lies, so that the written bytes are let go; held in memory
    // only when it cannot be read back as written.
    QString why;
    if (rebaseFile(path, written.size()) || rebase(written, &why))
        return;
    qCWarning(lcFixdoc) << "PDF saved, but not read again:" << why;
}

bool PdfEditBackend::rebaseFile(const QString& path, qint64 size)
{
    if (path.isEmpty())
        return false;
    QString why;
    std::shared_ptr<PopplerFile> parsed = openPopplerPath(path, m_password, &why);
    // A file of another length is not what was just written and is not taken as the base. The test
    // comes before `m_file` is touched, so a refusal leaves the document as it was and the caller
    // falls back to memory.
    if (!parsed || parsed->size() != size)
        return false;
    m_file.load(parsed);
    show(parsed);
    return true;
}

// The value of `key` on the page or on its nearest ancestor that has it, with a reference
// followed; null when none has it.
Obj PdfEditBackend::inherited(qint64 page, const QByteArray& key) const
{
    qint64 node = page;
    // The limit of 64 levels ends the climb in a damaged file whose parents form a loop.
    for (int depth = 0; node && depth < 64; ++depth) {
        const Obj n = file().object(node);
        if (n.has(key))
            return file().resolve(n.get(key));
        node = file().parentOf(node);
    }
    return Obj();
}

// The page's annotation list, empty when it has none. `arrayNum` receives the object number of a
// list stored as an object of its own, or 0 for one inside the page; `putAnnots` needs it to write
// the list back in the same place.
Obj PdfEditBackend::annotsOf(qint64 pageNum, qint64* arrayNum) const
{
    const Obj page = file().object(pageNum);
    const Obj& a = page.get("Annots");
    *arrayNum = a.type == Obj::Ref ? a.num : 0;
    const Obj r = file().resolve(a);
    return r.type == Obj::Array ? r : Obj::makeArray();
}

void PdfEditBackend::putAnnots(qint64 pageNum, qint64 arrayNum, const Obj& annots)
{
    // A list with its own object is replaced there and the page object stays untouched. A list
    // inside the page means writing the page again, and an empty one is then dropped altogether.
    if (arrayNum) {
        file().put(arrayNum, annots);
        return;
    }
    Obj page = file().object(pageNum);
    if (annots.items.empty())
        page.remove("Annots");
    else
        page.set("Annots", annots);
    file().put(pageNum, page);
}

// Turns an annotation's dictionary into the editor's form. `replaceAnnotation` uses it too, to
// learn what was stored before an edit, so the values read here decide which keys an edit
// rewrites.
Annotation PdfEditBackend::annotationOf(int page, qint64 num, const Obj& d) const
{
    Annotation a;
    a.id = num;
    a.page = page;
    const QByteArray subtype = d.get("Subtype").bytes;
    a.subtype = QString::fromLatin1(subtype);
    a.type = categoryOf(subtype);
    a.creator = d.get("T").text();
    a.lastModDate = isoDate(d.get("M").bytes);
    a.remark = d.get("Contents").text();
    // Flag bits of the PDF format: 2 hidden, 4 print, 8 no zoom, 16 no rotate, 32 no view, 64
    // read-only. Either hidden or no view makes it invisible here.
    const int flags = int(d.get("F").number());
    a.visible = !(flags & 2) && !(flags & 32);
    a.print = flags & 4;
    a.noZoom = flags & 8;
    a.noRotate = flags & 16;
    a.readOnly = flags & 64;
    a.boundary = toPage(page).mapRect(rectOf(d.get("Rect")));
    a.appearance.strokeColor = colourOf(d.get("C"));
    a.appearance.fillColor = colourOf(d.get("IC"));
    // Opacity goes from 0 to 1 in the file and 0 to 255 here: 0.5 gives 127.5, rounded to 128. No
    // CA means opaque.
    a.appearance.alpha = d.get("CA").isNumber() ? qBound(0, qRound(d.get("CA").number() * 255), 255) : 255;
    const Obj bs = file().resolve(d.get("BS"));
    // A missing width counts as 1 point, about 1.33 page units.
    a.appearance.lineWidth = (bs.get("W").isNumber() ? bs.get("W").number() : 1) * kPtToPx;
    const Obj params = file().resolve(d.get(kParamsKey));
    for (const auto& e : params.entries)
        a.parameters << qMakePair(QString::fromUtf8(e.first), e.second.text());
    // An annotation from another program has no tool number, so one is worked out from its keys.
    // Where no tool fits, as for a widget, the parameter is left out.
    if (param(a, kTypeParam).isEmpty() && toolFor(d) >= 0)
        a.parameters << qMakePair(QString::fromLatin1(kTypeParam), QString::number(toolFor(d)));
    if (isTextMark(subtype))
        a.quads = quadsOf(file().resolve(d.get("QuadPoints")), toPage(page));
    if (subtype == "Link") {
        DocAction act;
        if (linkAction(num, d, &act)) {
            if (act.type == QLatin1String("URI")) {
                a.parameters << qMakePair(QStringLiteral("URI"), act.uri);
            } else {
                a.parameters << qMakePair(QStringLiteral("Page"), QString::number(act.page));
                // A null position is left out, so that a target without coordinates is not taken
                // for the page's corner.
                if (act.destType == QLatin1String("XYZ") && !act.pos.isNull())
                    a.parameters << qMakePair(QStringLiteral("Position"),
                                              QStringLiteral("%1 %2").arg(act.pos.x()).arg(act.pos.y()));
            }
            a.actions << act;
        }
    }
    return a;
}

// Fills `out` with what a click on the link does; false when it leads nowhere that can be shown,
// in which case `annotationOf` adds neither a target nor an action.
bool PdfEditBackend::linkAction(qint64 num, const Obj& annot, DocAction* out) const
{
    const Obj action = file().resolve(annot.get("A"));
    const QByteArray kind = action.get("S").bytes;
    out->event = QStringLiteral("CLICK");
    if (kind == "URI") {
        out->type = QStringLiteral("URI");
        out->uri = uriText(file().resolve(action.get("URI")));
        return !out->uri.isEmpty();
    }
    // Other kinds of action are not followed. A link without an action may still have a
    // destination of its own, so it goes on like a GoTo.
    if (action.isDict() && kind != "GoTo")
        return false;
    // The destination is read by poppler, as the view reads every other one.
    out->type = QStringLiteral("Goto");
    // The view answers from the bytes it was parsed from, so a changed link is seen here only
    // after `refresh`.
    m_view->annotationTarget(num, out);
    return out->page > 0;
}

QList<Annotation> PdfEditBackend::readAnnotations(int page, const std::function<bool()>& cancelled)
{
    QList<Annotation> r;
    const qint64 pageNum = pageObject(page);
    if (!pageNum)
        return r;
    qint64 arrayNum = 0;
    const Obj annots = annotsOf(pageNum, &arrayNum);
    for (const Obj& ref : annots.items) {
        // A cancelled read gives an empty list rather than part of the annotations.
        if (cancelled && cancelled())
            return QList<Annotation>();
        // An annotation's id is its object number, so one written directly in the list has no id
        // to be edited by and is skipped.
        if (ref.type != Obj::Ref)
            continue;
        const Obj d = file().object(ref.num);
        // Pop-ups belong to the annotation they open from.
        if (!d.isDict() || d.get("Subtype").bytes == "Popup")
            continue;
        r << annotationOf(page, ref.num, d);
    }
    return r;
}

// Writes the drawn paths as a form and returns its object number, or 0 when there are no paths.
// Each call with paths adds a new object to the file. `rect` is the annotation's rectangle in user
// space.
qint64 PdfEditBackend::appearanceStream(int page, const Annotation& a, const QRectF& rect)
{
    const AnnotAppearance& ap = a.appearance;
    if (ap.paths.isEmpty())
        return 0;
    // Paths are drawn from the boundary's corner, so they are shifted first and then mapped to
    // user space. With a boundary at (100, 50), path point (10, 20) is page point (110, 70); on an
    // unturned page 792 points high with its box at the origin that is (82.5, 739.5).
    const QTransform toUser = QTransform::fromTranslate(a.boundary.left(), a.boundary.top()) * toPage(page).inverted();
    Obj form = Obj::makeDict();
    form.type = Obj::Stream;
    form.set("Type", Obj::makeName("XObject"));
    form.set("Subtype", Obj::makeName("Form"));
    // The box equals the annotation's Rect and the operators use the same coordinates, so a reader
    // fitting the one to the other neither moves nor scales the drawing.
    form.set("BBox", rectArray(rect));
    QByteArray ops = "q\n";
    if (ap.alpha < 255) {
        Obj gs = Obj::makeDict();
        // CA covers stroking and ca filling; both are needed for outline and fill to fade alike.
        gs.set("CA", Obj::makeReal(ap.alpha / 255.0));
        gs.set("ca", Obj::makeReal(ap.alpha / 255.0));
        Obj states = Obj::makeDict();
        states.set("GS0", gs);
        Obj res = Obj::makeDict();
        res.set("ExtGState", states);
        form.set("Resources", res);
        ops += "/GS0 gs\n";
    }
    const bool stroke = ap.strokeColor.isValid() && ap.lineWidth > 0;
    const bool fill = ap.fillColor.isValid();
    // The width goes back to points, so 2 units become 1.5. The operators "1 J 1 j" ask for round
    // caps and joins.
    if (stroke)
        ops += num(ap.strokeColor.redF()) + ' ' + num(ap.strokeColor.greenF()) + ' ' + num(ap.strokeColor.blueF())
               + " RG " + num(ap.lineWidth / kPtToPx) + " w 1 J 1 j\n";
    if (fill)
        ops += num(ap.fillColor.redF()) + ' ' + num(ap.fillColor.greenF()) + ' ' + num(ap.fillColor.blueF()) + " rg\n";
    for (const QPainterPath& path : ap.paths) {
        ops += pathOperators(path, toUser);
        const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
        // The starred operators fill by the even-odd rule. A path with neither stroke nor fill
        // still needs "n", because it has to be ended before the next one starts.
        ops += fill && stroke ? (evenOdd ? "B*\n" : "B\n") : fill ? (evenOdd ? "f*\n" : "f\n") : stroke ? "S\n" : "n\n";
    }
    ops += "Q\n";
    form.bytes = ops;
    return file().add(form);
}

// Builds the whole dictionary for `a`, with `rect` its boundary in user space. `addAnnotation`
// stores it as it is, while `replaceAnnotation` only picks keys from it. When `a` has paths, this
// also adds the appearance stream to the file.
Obj PdfEditBackend::annotationDict(const Annotation& a, const QRectF& rect)
{
    const QTransform toUser = toPage(a.page).inverted();
    const QByteArray subtype = subtypeFor(a);
    const qint64 pageNum = pageObject(a.page);
    Obj d = Obj::makeDict();
    d.set("Type", Obj::makeName("Annot"));
    d.set("Subtype", Obj::makeName(subtype));
    d.set("Rect", rectArray(rect));
    d.set("P", Obj::makeRef(pageNum, file().generation(pageNum)));
    d.set("F", Obj::makeInt((a.print ? 4 : 0) | (a.visible ? 0 : 2) | (a.noZoom ? 8 : 0) | (a.noRotate ? 16 : 0)));
    if (!a.creator.isEmpty())
        d.set("T", Obj::makeText(a.creator));
    d.set("M", Obj::makeString(pdfDate(a.lastModDate)));
    if (!a.remark.isEmpty())
        d.set("Contents", Obj::makeText(a.remark));
    const AnnotAppearance& ap = a.appearance;
    // The format has one main colour, so a mark that is only filled, with no stroke colour, gives
    // its fill colour there.
    const QColor colour = ap.strokeColor.isValid() ? ap.strokeColor : ap.fillColor;
    if (colour.isValid())
        d.set("C", colourArray(colour));
    if (subtype == "Square" && ap.fillColor.isValid())
        d.set("IC", colourArray(ap.fillColor));
    if (ap.alpha < 255)
        d.set("CA", Obj::makeReal(ap.alpha / 255.0));
    Obj bs = Obj::makeDict();
    bs.set("W", Obj::makeReal(ap.lineWidth / kPtToPx));
    bs.set("S", Obj::makeName("S"));
    d.set("BS", bs);

    // The geometry each kind keeps besides its picture, from the drawn paths (page units).
    const QTransform pathToUser = QTransform::fromTranslate(a.boundary.left(), a.boundary.top()) * toUser;
    // The drawn paths as points in user space, with curves flattened and one polygon for each
    // subpath. They are mapped in the same way as in `appearanceStream`, so geometry and picture
    // agree.
    QList<QPolygonF> polys;
    for (const QPainterPath& p : ap.paths)
        for (const QPolygonF& poly : p.toSubpathPolygons(pathToUser))
            if (!poly.isEmpty())
                polys << poly;
    if (subtype == "Ink") {
        Obj ink = Obj::makeArray();
        for (const QPolygonF& poly : polys) {
            Obj stroke = Obj::makeArray();
            for (const QPointF& pt : poly)
                addNumbers(&stroke, pt);
            ink.items.push_back(stroke);
        }
        // InkList needs at least one stroke. With nothing drawn, a single stroke along the
        // rectangle's diagonal takes its place.
        if (ink.items.empty())
            ink.items.push_back(Obj::makeArray({Obj::makeReal(rect.left()), Obj::makeReal(rect.top()),
                                                Obj::makeReal(rect.right()), Obj::makeReal(rect.bottom())}));
        d.set("InkList", ink);
    } else if (subtype == "Line") {
        // Only the ends of the first subpath count, so an arrow head drawn after the shaft does
        // not change the line.
        const QPolygonF line =
            polys.isEmpty() ? QPolygonF(QVector<QPointF>{rect.bottomLeft(), rect.topRight()}) : polys.first();
        Obj l = Obj::makeArray();
        addNumbers(&l, line.first());
        addNumbers(&l, line.last());
        d.set("L", l);
        // The arrow goes on the second end, where `toolFor` looks for it when the annotation is
        // read.
        if (param(a, kTypeParam) == QLatin1String("6"))
            d.set("LE", Obj::makeArray({Obj::makeName("None"), Obj::makeName("OpenArrow")}));
    } else if (subtype == "Polygon" || subtype == "PolyLine") {
        Obj v = Obj::makeArray();
        if (!polys.isEmpty())
            for (const QPointF& pt : polys.first())
                addNumbers(&v, pt);
        d.set("Vertices", v);
        if (param(a, kTypeParam) == QLatin1String("12")) {
            Obj be = Obj::makeDict();
            be.set("S", Obj::makeName("C"));
            be.set("I", Obj::makeInt(1));
            d.set("BE", be);
        }
    } else if (subtype == "Highlight" || subtype == "Underline" || subtype == "Squiggly" || subtype == "StrikeOut") {
        d.set("QuadPoints", quadPoints(a, rect, toUser));
    } else if (subtype == "FreeText") {
        d.set("DA", Obj::makeString("/Helv 12 Tf 0 g"));
    } else if (subtype == "Text") {
        d.set("Name", Obj::makeName("Comment"));
    } else if (subtype == "Link") {
        // A border width of 0, since readers otherwise draw a frame of width 1 around a link.
        d.set("Border", Obj::makeArray({Obj::makeInt(0), Obj::makeInt(0), Obj::makeInt(0)}));
        const QString target = param(a, "FV.LinkText").trimmed();
        const QString kind = param(a, "FV.LinkKind");
        // An explicit URI or Page parameter wins. Otherwise FV.LinkText is an address when
        // FV.LinkKind is "1" and a page number when it is "0". Text that is no number gives page
        // 0, for which no destination is written.
        const QString uri = !param(a, "URI").isEmpty()   ? param(a, "URI")
                            : kind == QLatin1String("1") ? target
                                                         : QString();
        const int page = !param(a, "Page").isEmpty()  ? param(a, "Page").toInt()
                         : kind == QLatin1String("0") ? target.toInt()
                                                      : 0;
        if (!uri.isEmpty()) {
            Obj act = Obj::makeDict();
            act.set("S", Obj::makeName("URI"));
            act.set("URI", Obj::makeString(uriBytes(uri.trimmed())));
            d.set("A", act);
        } else if (const qint64 target = pageObject(page)) {
            // The three nulls are left, top and zoom: a reader keeps its present values for them.
            d.set("Dest", Obj::makeArray({Obj::makeRef(target, file().generation(target)), Obj::makeName("XYZ"), Obj(),
                                          Obj(), Obj()}));
        }
    }
    Obj params = Obj::makeDict();
    // URI, Page and Position are not stored here, as `annotationOf` reads them from the link
    // itself.
    for (const auto& p : a.parameters)
        if (p.first.startsWith(QLatin1String("FV.")))
            params.set(p.first.toUtf8(), Obj::makeText(p.second));
    if (!params.entries.empty())
        d.set(kParamsKey, params);
    if (const qint64 apNum = appearanceStream(a.page, a, rect)) {
        Obj apDict = Obj::makeDict();
        apDict.set("N", Obj::makeRef(apNum));
        d.set("AP", apDict);
    }
    return d;
}

// Adds `a` to its page and returns its object number as the id. 0 means that the page is unknown,
// the boundary has no area, or the changed file could not be parsed again.
qint64 PdfEditBackend::addAnnotation(const Annotation& a)
{
    const qint64 pageNum = pageObject(a.page);
    if (!pageNum || a.boundary.isEmpty())
        return 0;
    const QRectF rect = toPage(a.page).inverted().mapRect(a.boundary);
    Obj d = annotationDict(a, rect);
    const qint64 id = file().add(d);
    // The name contains the object number, which exists only once the object was added, so the
    // dictionary is written a second time with it.
    d.set("NM", Obj::makeString("fv-annot-" + QByteArray::number(id)));
    file().put(id, d);
    qint64 arrayNum = 0;
    Obj annots = annotsOf(pageNum, &arrayNum);
    annots.items.push_back(Obj::makeRef(id));
    putAnnots(pageNum, arrayNum, annots);
    return refresh() ? id : 0;
}

// Takes the annotation out of its page's list. Its object is not changed, only no longer listed
// there.
bool PdfEditBackend::removeAnnotation(int page, qint64 id)
{
    const qint64 pageNum = pageObject(page);
    if (!pageNum)
        return false;
    // A form field's or a signature's widget leaves with its field, never on its own.
    if (isWidget(file().object(id)))
        return false;
    qint64 arrayNum = 0;
    Obj annots = annotsOf(pageNum, &arrayNum);
    // The pop-up window is listed on the page as an annotation too; left behind, it would belong
    // to nothing.
    const Obj popup = file().object(id).get("Popup");
    const size_t before = annots.items.size();
    auto& items = annots.items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const Obj& o) {
                                   return o.type == Obj::Ref
                                          && (o.num == id || (popup.type == Obj::Ref && o.num == popup.num));
                               }),
                items.end());
    // An id that is not on this page changes nothing in the file and costs no new parse.
    if (items.size() == before)
        return false;
    putAnnots(pageNum, arrayNum, annots);
    return refresh();
}

bool PdfEditBackend::replaceAnnotation(const Annotation& a)
{
    const qint64 pageNum = pageObject(a.page);
    if (!pageNum || a.boundary.isEmpty() || a.id <= 0)
        return false;
    qint64 arrayNum = 0;
    const Obj annots = annotsOf(pageNum, &arrayNum);
    // The id has to be in this page's own list: any other object number, such as that of a page or
    // a font, would otherwise be overwritten as an annotation.
    const bool listed = std::any_of(annots.items.begin(), annots.items.end(),
                                    [&](const Obj& o) { return o.type == Obj::Ref && o.num == a.id; });
    Obj d = file().object(a.id);
    if (!listed || !d.isDict() || isWidget(d))
        return false;
    // The stored state, read in the same way as for `readAnnotations`: what a caller got there and
    // hands back unedited compares equal below.
    const Annotation was = annotationOf(a.page, a.id, d);
    const QRectF rect = toPage(a.page).inverted().mapRect(a.boundary);
    const Obj fresh = annotationDict(a, rect);
    // Only the keys of what changed are written: the others, a foreign writer's kind, icon and
    // keys among them, stay as they were.
    auto take = [&](const char* key) {
        if (fresh.has(key))
            d.set(key, fresh.get(key));
        else
            d.remove(key);
    };
    // The date is taken at every call, whatever else has changed.
    take("M");
    if (a.remark != was.remark)
        take("Contents");
    if (a.creator != was.creator)
        take("T");
    if (a.visible != was.visible || a.print != was.print || a.noZoom != was.noZoom || a.noRotate != was.noRotate) {
        int f = int(d.get("F").number());
        // Only the bits edited here are replaced. With 68 stored (64 and 4), printing kept and the
        // mark now hidden, 68 becomes 64, then 68 again with the print bit, and 70 with the hidden
        // bit. The read-only bit, 64, survives.
        f = (f & ~(4 | 8 | 16)) | (a.print ? 4 : 0) | (a.noZoom ? 8 : 0) | (a.noRotate ? 16 : 0);
        d.set("F", Obj::makeInt(a.visible ? f & ~(2 | 32) : f | 2));
    }
    // An unchanged rectangle keeps its stored numbers, with no rounding from a trip through page
    // units.
    if (!sameRect(a.boundary, was.boundary))
        take("Rect");
    // Without drawn paths the stored geometry and picture are still the annotation's own (a
    // foreign one is read without them): they stay.
    const bool drawn = !a.appearance.paths.isEmpty();
    if (drawn || !sameLook(a.appearance, was.appearance))
        for (const char* key : {"C", "IC", "CA", "BS"})
            take(key);
    if (drawn) {
        // Geometry is replaced only where the new dictionary has it. `take` would remove the other
        // keys, which may be the stored geometry of a kind that gets none here.
        for (const char* key : {"InkList", "L", "Vertices", "QuadPoints"})
            if (fresh.has(key))
                d.set(key, fresh.get(key));
        take("AP");
    }
    if (ownParameters(a) != ownParameters(was))
        take(kParamsKey);
    if (a.type == QLatin1String("Link") && !sameTarget(a, was)) {
        // A link has either an action or a destination. Taking both keys removes the old one when
        // a web link becomes a page link, or the other way round.
        take("A");
        take("Dest");
    }
    file().put(a.id, d);
    return refresh();
}

// Moves page `from` so that it becomes page `to`, both counted from 1. The page object keeps its
// number; it changes its place in the page tree, and its parent where needed.
bool PdfEditBackend::movePage(int from, int to)
{
    const int n = m_view->pageCount();
    if (from < 1 || from > n || to < 1 || to > n)
        return false;
    if (from == to)
        return true;
    // The page objects in their present order, without the moved one further down. A page without
    // an object number cannot be placed, so the move is refused before anything is written.
    QList<qint64> rest;
    for (int page = 1; page <= n; ++page)
        rest << pageObject(page);
    if (rest.contains(0))
        return false;
    const qint64 moved = rest.takeAt(from - 1);
    // The page lands before the page now at `to`, or after the last one.
    const bool after = to - 1 >= rest.size();
    // With pages A to E, moving 2 to 4 leaves A C D E; the anchor is entry 3, E, and B goes before
    // it as page 4. Moving 2 to 5 finds no entry 4, so B goes after E.
    const qint64 anchor = after ? rest.last() : rest[to - 1];
    const qint64 oldParent = file().parentOf(moved), newParent = file().parentOf(anchor);
    if (!oldParent || !newParent)
        return false;
    Obj page = file().object(moved);
    // Under the same parent the page goes on inheriting the same values, so nothing has to be
    // copied.
    if (oldParent != newParent) {
        // What the page inherited from its old branch goes with it.
        for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"})
            if (!page.has(key) && !inherited(moved, key).isNull())
                page.set(key, inherited(moved, key));
    }
    // Count is the number of pages below a node, so a page coming or going changes it on each node
    // up to the root. Under one parent the two calls cancel out.
    auto adjustCounts = [&](qint64 node, int delta) {
        for (int depth = 0; node && depth < 64; ++depth, node = file().parentOf(node)) {
            Obj o = file().object(node);
            o.set("Count", Obj::makeInt(qint64(o.get("Count").number()) + delta));
            file().put(node, o);
        }
    };
    Obj src = file().object(oldParent);
    Obj srcKids = file().resolve(src.get("Kids"));
    srcKids.items.erase(std::remove_if(srcKids.items.begin(), srcKids.items.end(),
                                       [&](const Obj& o) { return o.type == Obj::Ref && o.num == moved; }),
                        srcKids.items.end());
    // Kids may be an object of its own or lie inside the node; it is written back where it was
    // found.
    if (src.get("Kids").type == Obj::Ref)
        file().put(src.get("Kids").num, srcKids);
    else
        src.set("Kids", srcKids);
    // Written before the counts are adjusted, because `adjustCounts` reads the node again from the
    // file; written later, this copy would bring the old count back.
    file().put(oldParent, src);
    adjustCounts(oldParent, -1);

    // Read only now: when both parents are the same node, it has to show the list without the page
    // and the lowered count.
    Obj dst = file().object(newParent);
    Obj dstKids = file().resolve(dst.get("Kids"));
    auto at = std::find_if(dstKids.items.begin(), dstKids.items.end(),
                           [&](const Obj& o) { return o.type == Obj::Ref && o.num == anchor; });
    if (at == dstKids.items.end())
        return false;
    dstKids.items.insert(after ? at + 1 : at, Obj::makeRef(moved, file().generation(moved)));
    if (dst.get("Kids").type == Obj::Ref)
        file().put(dst.get("Kids").num, dstKids);
    else
        dst.set("Kids", dstKids);
    file().put(newParent, dst);
    adjustCounts(newParent, 1);
    // The parent link has to match the list the page is now in, since `parentOf` and inheritance
    // climb by it.
    page.set("Parent", Obj::makeRef(newParent, file().generation(newParent)));
    file().put(moved, page);
    // The new view comes first and the tables are emptied after it. The other way round, a lookup
    // in between would fill them again from the old order.
    const bool shown = refresh();
    pagesMoved();
    return shown;
}

} // namespace fixdoc

// The module's entries (see pdfmodule.cpp): a backend for `data` (opened with the user
// password when it is encrypted) that the caller owns, or null with *error set.
extern "C" Q_DECL_EXPORT fixdoc::Backend* fixdocOpenPdfWithPassword(const QByteArray& data, const QString& password,
                                                                    QString* error)
{
    // The pointer frees the backend when loading fails; on success `release` hands it over to the
    // caller.
    std::unique_ptr<fixdoc::PdfEditBackend> b(new fixdoc::PdfEditBackend);
    return b->load(data, password, error) ? b.release() : nullptr;
}

// As fixdocOpenPdfWithPassword for the file at `path`, which is read where it lies.
extern "C" Q_DECL_EXPORT fixdoc::Backend* fixdocOpenPdfFile(const QString& path, const QString& password,
                                                            QString* error)
{
    std::unique_ptr<fixdoc::PdfEditBackend> b(new fixdoc::PdfEditBackend);
    return b->loadFile(path, password, error) ? b.release() : nullptr;
}
