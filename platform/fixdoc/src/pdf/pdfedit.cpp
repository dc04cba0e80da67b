/*
 * Reads and edits the annotations of a PDF, and moves its pages, as changes kept in m_file over
 * the bytes first loaded, while m_view draws from m_shown, a parsed copy. An edit takes objects
 * out of m_file as copies, changes them, puts them back and then calls refresh, which parses the
 * changed bytes again so that the view shows them. Geometry passes through toPage, which maps a
 * page's user space to page units, and its inverse. Saving is content followed by contentSaved,
 * which makes the written file the new base. The page caches are shared under m_pagesMutex and
 * have to be dropped once pages change order.
 */
#include "pdf/pdfedit.h"
#include "core/log.h"

#include <Catalog.h>
#include <Page.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QPainterPath>
#include <QTextCodec>
#include <QUrl>
#include <cmath>

namespace fixdoc {

using pdf::get;
using pdf::has;
using pdf::rectArray;
using pdf::rectOf;

namespace {

// User space has 72 units an inch and page units have 96, so a 3 pt line is 4 units wide and a 612
// pt page is 816 wide.
const double kPtToPx = 96.0 / 72.0;

// Tool numbers of the annotation tools and the PDF kinds they write.
struct Kind {
    int tool;
    const char* subtype;
};
// Read both ways, so the order of rows matters: a tool finds its one row, while a subtype takes
// the first row that names it. "Ink" therefore reads back as tool 0 rather than 11, and tools 3,
// 32 and 33 write a Square that toolFor reads as 1 or 2.
const Kind kKinds[] = {{0, "Ink"},        {11, "Ink"},      {1, "Square"},     {2, "Square"},     {4, "Circle"},
                       {5, "Line"},       {6, "Line"},      {7, "FreeText"},   {8, "Text"},       {9, "Polygon"},
                       {12, "Polygon"},   {10, "PolyLine"}, {13, "Highlight"}, {14, "Underline"}, {15, "Squiggly"},
                       {16, "StrikeOut"}, {17, "Link"},     {28, "Stamp"},     {3, "Square"},     {32, "Square"},
                       {33, "Square"}};
const char kTypeParam[] = "FV.AnnotType";
const char kParamsKey[] = "FVParams";

// A missing parameter and one with an empty value both give an empty string; with duplicates the
// first one wins.
QString param(const Annotation& a, const char* name)
{
    for (const auto& p : a.parameters)
        if (p.first == QLatin1String(name))
            return p.second;
    return QString();
}

// The tool number decides first, then the subtype the annotation was read with, then its broad
// type. A tool number the table lacks falls through to the subtype, so an annotation with an
// unknown tool still keeps its kind.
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
int toolFor(const Object& d)
{
    const QByteArray s = pdf::name(get(d, "Subtype"));
    // Tools that share a subtype are told apart by the keys annotationDict writes for them: an end
    // style on the line's second end means the arrow (6), a cloudy border effect the cloud (12). A
    // Square with a non-empty interior colour is the filled one (2). These tests have to come
    // before the table, which would give the first row's tool for each of them.
    if (s == "Line") {
        const Object& le = get(d, "LE");
        return le.isArray() && le.arrayGetLength() == 2 && pdf::name(le.arrayGetNF(1)) != "None" ? 6 : 5;
    }
    if (s == "Polygon")
        return pdf::name(get(get(d, "BE"), "S")) == "C" ? 12 : 9;
    if (s == "Square")
        return get(d, "IC").isArray() && get(d, "IC").arrayGetLength() > 0 ? 2 : 1;
    for (const Kind& k : kKinds)
        if (s == k.subtype)
            return k.tool;
    return -1;
}

// Coarser than the subtype: the four text marks share "Highlight", and a kind not named here, an
// unknown one included, counts as "Path".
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
    // '%' is among the characters left alone, so an escape already in the address stays as it is:
    // "a%20b" does not become "a%2520b".
    return QUrl::toPercentEncoding(uri, "!#$&'()*+,/:;=?@[]~%");
}

// A stored URI as text: ASCII as the format wants it, or the raw UTF-8 that other writers (and
// our own older builds) stored; bytes that are no UTF-8 are read as a text string.
QString uriText(const Object& s)
{
    const QByteArray bytes = pdf::bytes(s);
    // The bytes FE FF open a UTF-16BE text string, and FE and FF occur in no valid UTF-8, so
    // testing for them first cannot misread a UTF-8 address.
    if (bytes.startsWith("\xfe\xff"))
        return pdf::text(s);
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 ? utf8 : pdf::text(s);
}

// An empty or unreadable `iso` gives the current time, which content relies on for ModDate. The
// zone is written as hours and minutes: an offset of 19800 s is 330 minutes and becomes +05'30'.
QByteArray pdfDate(const QString& iso)
{
    QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    if (!t.isValid())
        t = QDateTime::currentDateTime();
    // The zone goes along, so that other readers show the same moment.
    const int offset = t.offsetFromUtc() / 60;
    const QByteArray zone = offset == 0 ? QByteArray("Z")
                                        : QByteArray(offset > 0 ? "+" : "-")
                                              + QByteArray::number(qAbs(offset) / 60).rightJustified(2, '0') + "'"
                                              + QByteArray::number(qAbs(offset) % 60).rightJustified(2, '0') + "'";
    return "D:" + t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + zone;
}

// A PDF date as ISO text: with its zone where the file gives one, else as local time.
QString isoDate(const QByteArray& pdf)
{
    // Needs all fourteen digits down to the seconds; a shorter date such as "D:2024" does not
    // parse and is returned as stored, prefix included.
    QByteArray d = pdf.startsWith("D:") ? pdf.mid(2) : pdf;
    QDateTime t = QDateTime::fromString(QString::fromLatin1(d.left(14)), QStringLiteral("yyyyMMddHHmmss"));
    if (!t.isValid())
        return QString::fromLatin1(pdf);
    const QByteArray zone = d.mid(14);
    if (zone.startsWith('Z')) {
        t.setTimeSpec(Qt::UTC);
    } else if (zone.startsWith('+') || zone.startsWith('-')) {
        // For "+08'00'" the hours are characters 1 and 2, and the minutes 4 and 5, past the
        // apostrophe. Setting the offset keeps the clock reading and changes the moment it names,
        // so 12:00 stays 12:00 and gains +08:00. A zone out of range is ignored and the time stays
        // local.
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.size() >= 6 ? zone.mid(4, 2).toInt() : 0;
        if (hours <= 14 && minutes < 60)
            t.setOffsetFromUtc((zone.startsWith('-') ? -1 : 1) * (hours * 60 + minutes) * 60);
    }
    return t.toString(Qt::ISODate);
}

// The colour's own alpha is not written; opacity travels separately as CA. Callers check that the
// colour is valid first.
Object colourArray(XRef* xref, const QColor& c) { return pdf::numbers(xref, {c.redF(), c.greenF(), c.blueF()}); }

// Three components are RGB and one is grey. Another count, the empty array that stands for no
// colour among them, gives an invalid QColor, which the callers read as "none".
QColor colourOf(const Object& a)
{
    const int n = a.isArray() ? a.arrayGetLength() : 0;
    auto at = [&](int i) { return pdf::number(a.arrayGetNF(i)); };
    if (n == 3)
        return QColor::fromRgbF(qBound(0.0, at(0), 1.0), qBound(0.0, at(1), 1.0), qBound(0.0, at(2), 1.0));
    if (n == 1)
        return QColor::fromRgbF(at(0), at(0), at(0));
    return QColor();
}

void addNumbers(Object* array, const QPointF& p)
{
    array->arrayAdd(Object(p.x()));
    array->arrayAdd(Object(p.y()));
}

QByteArray num(double v) { return pdf::number(v); }

// Drawing operators of `path` mapped by `t`.
bool isTextMark(const QByteArray& subtype)
{
    // The kinds whose place on the page is given by QuadPoints, one quadrilateral a line of text,
    // besides their Rect.
    return subtype == "Highlight" || subtype == "Underline" || subtype == "Squiggly" || subtype == "StrikeOut";
}

// QuadPoints of a text mark: one quadrilateral per line, as readers draw them, each in the
// order readers expect (the line's top-left, top-right, bottom-left, bottom-right); the
// whole `rect` (user space) when the mark names no lines.
Object quadPoints(XRef* xref, const Annotation& a, const QRectF& rect, const QTransform& toUser)
{
    Object q(new Array(xref));
    for (const QPolygonF& quad : a.quads) {
        // A quad without exactly four corners is left out; when none remains, the rectangle below
        // stands in, so the array is not left empty.
        if (quad.size() != 4)
            continue;
        const QPolygonF u = toUser.map(quad);
        // Corners are held clockwise (top-left, top-right, bottom-right, bottom-left), so the last
        // two swap places on the way out. quadsOf applies the same swap, which undoes itself.
        for (int i : {0, 1, 3, 2})
            addNumbers(&q, u[i]);
    }
    if (q.arrayGetLength() == 0) {
        // User space has y pointing up, so QRectF's bottom(), its larger y, is the upper edge of
        // the mark here.
        addNumbers(&q, QPointF(rect.left(), rect.bottom()));
        addNumbers(&q, QPointF(rect.right(), rect.bottom()));
        addNumbers(&q, QPointF(rect.left(), rect.top()));
        addNumbers(&q, QPointF(rect.right(), rect.top()));
    }
    return q;
}

// The lines of a text mark's QuadPoints in page units, corners clockwise from the top-left.
QList<QPolygonF> quadsOf(const Object& points, const QTransform& toPage)
{
    QList<QPolygonF> quads;
    const int n = points.isArray() ? points.arrayGetLength() : 0;
    auto at = [&](int i) { return pdf::number(points.arrayGetNF(i)); };
    // Eight numbers make one quadrilateral and an incomplete tail is ignored: 20 numbers give two
    // quads, the last four going unused.
    for (int i = 0; i + 8 <= n; i += 8) {
        QPolygonF u;
        for (int k : {0, 1, 3, 2})
            u << QPointF(at(i + 2 * k), at(i + 2 * k + 1));
        quads << toPage.map(u);
    }
    return quads;
}

bool isWidget(const Object& d) { return pdf::name(get(d, "Subtype")) == "Widget"; }

// Compared with a tolerance because a boundary is mapped to user space and back between writing
// and reading, which can change its last digits; an exact test would take an untouched annotation
// for a moved one.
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
    // Parameters such as URI, Page and Position are made up from the link's action on reading, so
    // they are kept out of both the comparison and the stored dictionary. The order counts when
    // two lists are compared.
    QList<QPair<QString, QString>> r;
    for (const auto& p : a.parameters)
        if (p.first.startsWith(QLatin1String("FV.")))
            r << p;
    return r;
}

// Where a link leads: the address or page of its first URI or Goto action, else of the
// parameters links carried before they had actions.
void linkTarget(const Annotation& a, QString* uri, int* page)
{
    for (const DocAction& act : a.actions) {
        // The first action with a usable target wins. An action of another type, an empty address
        // or a page of 0 is passed over, and when none is left the parameters below decide.
        if (act.type == QLatin1String("URI") && !act.uri.trimmed().isEmpty()) {
            *uri = act.uri.trimmed();
            *page = 0;
            return;
        }
        if (act.type == QLatin1String("Goto") && act.page > 0) {
            uri->clear();
            *page = act.page;
            return;
        }
    }
    // FV.LinkKind tells how to read FV.LinkText: "1" makes it an address, "0" a page number, so
    // kind "0" with text "12" leads to page 12. A URI or Page parameter goes before it.
    const QString target = param(a, "FV.LinkText").trimmed();
    const QString kind = param(a, "FV.LinkKind");
    *uri = !param(a, "URI").isEmpty() ? param(a, "URI").trimmed() : kind == QLatin1String("1") ? target : QString();
    *page = !param(a, "Page").isEmpty() ? param(a, "Page").toInt() : kind == QLatin1String("0") ? target.toInt() : 0;
}

// Two links lead to the same place.
bool sameTarget(const Annotation& a, const Annotation& b)
{
    // The position on the target page is not compared, so a link read from the file and handed
    // back keeps its stored destination, exact place and zoom included.
    QString uriA, uriB;
    int pageA = 0, pageB = 0;
    linkTarget(a, &uriA, &pageA);
    linkTarget(b, &uriB, &pageB);
    return uriA == uriB && pageA == pageB;
}

QByteArray pathOperators(const QPainterPath& path, const QTransform& t)
{
    QByteArray ops;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p = t.map(QPointF(e.x, e.y));
        // QPainterPath stores a cubic as three elements in a row: the first control point, the
        // second and the end point. They are taken together as one "c" operator, and the index
        // then skips the two already used, which would otherwise be written again as lines.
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

// Takes over a parsed file as both the base of edits and the shown copy. With a null file nothing
// is touched, and the error is the one the opening call has set. The password is kept because
// refresh and rebase open the bytes again.
bool PdfEditBackend::adopt(std::shared_ptr<PopplerFile> parsed, const QString& password)
{
    if (!parsed)
        return false;
    m_password = password;
    m_file.load(parsed);
    show(parsed);
    return true;
}

void PdfEditBackend::show(std::shared_ptr<PopplerFile> file)
{
    // The view is replaced before m_shown lets go of the previous file, so the old view is gone
    // before this reference to the file it draws from is dropped.
    m_view.reset(popplerView(file));
    m_shown = std::move(file);
}

bool PdfEditBackend::refresh(QString* error)
{
    // poppler reads the update's cross-reference section, then the original's it points to;
    // objects are parsed when a page asks for them.
    std::shared_ptr<PopplerFile> parsed = openPopplerFile(file().bytes(pdf::File::Use::Show), m_password, error);
    // On failure the view goes on showing the last state that could be parsed. m_file is not
    // loaded again on success either: it keeps its original and the edits on top, which a later
    // save still has to write.
    if (!parsed)
        return false;
    show(parsed);
    return true;
}

// Differs from refresh in that m_file, too, starts again from these bytes, so later edits are an
// update to them. Nothing changes when they do not parse.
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
    const PDFRectangle* crop = p->getCropBox();
    QRectF box = QRectF(QPointF(crop->x1, crop->y1), QPointF(crop->x2, crop->y2)).normalized();
    // A crop box without area would make a map that cannot be inverted, so US Letter in points
    // takes its place.
    if (box.isEmpty())
        box = QRectF(0, 0, 612, 792);
    // The remainder of a negative number is negative in C++, hence the second step: -90 becomes
    // 270.
    const int rotate = ((p->getRotate() % 360) + 360) % 360;
    const double k = kPtToPx, l = box.left(), b = box.top(), r = box.right(), t = box.bottom();
    // QTransform takes (m11, m12, m21, m22, dx, dy), with x' = m11*x + m21*y + dx and y' = m12*x +
    // m22*y + dy. Unturned on a 612 x 792 page, (72, 720) gives x' = 96 and y' = (792 - 720) * 4/3
    // = 96, measured from the top-left corner with y down. At 90 the box's lower-left corner
    // becomes the top-left of the page. A turn that is no multiple of 90 is treated as none.
    switch (rotate) {
    case 90: return QTransform(0, k, k, 0, -b * k, -l * k);
    case 180: return QTransform(-k, 0, 0, k, r * k, -b * k);
    case 270: return QTransform(0, -k, -k, 0, t * k, r * k);
    default: return QTransform(k, 0, 0, -k, -l * k, t * k);
    }
}

// Fills the map from object number to page by asking for all pages once. The caller holds
// m_pagesMutex. A page object listed twice is found under the later of its page numbers.
void PdfEditBackend::readPages() const
{
    if (m_pagesRead)
        return;
    const int count = m_view->pageCount();
    m_pageIndex.clear();
    for (int page = 1; page <= count; ++page)
        if (const qint64 num = lookUpPage(page))
            m_pageIndex.insert(num, page);
    m_pagesRead = true;
}

// Gives the object number of a page, or 0 when the page is out of range or has no object. The
// caller holds m_pagesMutex, as the cache is filled here.
qint64 PdfEditBackend::lookUpPage(int page) const
{
    const int count = m_view->pageCount();
    if (page < 1 || page > count)
        return 0;
    // A cache of another length belongs to another page count and is started afresh.
    if (m_pageObjects.size() != count)
        m_pageObjects.fill(0, count);
    qint64& num = m_pageObjects[page - 1];
    // In the cache 0 means not asked yet and -1 asked without result, so a page without an object
    // is not looked up again; callers get 0 for both.
    if (num == 0) {
        // poppler walks its page tree only as far as the page asked for.
        const Ref* ref = m_shown->doc->getCatalog()->getPageRef(page);
        num = ref ? ref->num : -1;
    }
    return num > 0 ? num : 0;
}

// Needed after pages change order, since both caches are tied to page numbers. m_toPage can stay:
// it is keyed by object number, which a page keeps when it moves.
void PdfEditBackend::pagesMoved()
{
    QMutexLocker lock(&m_pagesMutex);
    m_pageObjects.clear();
    m_pageIndex.clear();
    m_pagesRead = false;
}

qint64 PdfEditBackend::pageObject(int page) const
{
    QMutexLocker lock(&m_pagesMutex);
    return lookUpPage(page);
}

int PdfEditBackend::pageOf(qint64 num) const
{
    QMutexLocker lock(&m_pagesMutex);
    // The first call after the caches were dropped goes through the whole document; later ones are
    // a single lookup. A number that is no page gives 0.
    readPages();
    return num > 0 ? m_pageIndex.value(num, 0) : 0;
}

QTransform PdfEditBackend::toPage(int page) const
{
    QMutexLocker lock(&m_pagesMutex);
    // Calls lookUpPage rather than pageObject because the mutex is already held here. A page that
    // cannot be found gets the identity map.
    const qint64 num = lookUpPage(page);
    if (!num)
        return QTransform();
    auto it = m_toPage.constFind(num);
    if (it == m_toPage.cend())
        it = m_toPage.insert(num, userToPage(m_shown->doc->getCatalog()->getPage(page)));
    return *it;
}

bool PdfEditBackend::supports(Feature f) const { return f == Feature::Annotations || f == Feature::Signatures; }

// Drawing goes to the view of the last parse, so an edit shows once refresh has replaced that
// view.
bool PdfEditBackend::paint(QPainter* p, int page, const PaintJob& job, QString* error)
{
    return m_view->paint(p, page, job, error);
}

QImage PdfEditBackend::renderImage(int page, double scale, double rotation, const QRectF& region, const PaintJob& job,
                                   QString* error)
{
    return m_view->renderImage(page, scale, rotation, region, job, error);
}

QByteArray PdfEditBackend::content(QString* error)
{
    // An unchanged file skips this, so saving without edits adds no change of its own. An empty
    // date makes pdfDate write the current time.
    if (m_file.modified()) {
        // A changed file says when it changed; only an information dictionary of its own is touched.
        const int ref = pdf::refNum(get(m_file.trailer(), "Info"));
        Object info = ref ? m_file.object(ref) : Object(objNull);
        if (info.isDict()) {
            info.dictSet("ModDate", pdf::string(pdfDate(QString())));
            m_file.put(ref, std::move(info));
        }
    }
    // Kept as written: new strings of an encrypted file have random IVs, which the next
    // update's original has to keep.
    m_written = m_file.bytes();
    // Empty bytes are explained to the caller here only when the file underneath is no longer
    // intact; for another cause *error keeps what it held.
    if (m_written.isEmpty() && error && !m_file.intact())
        *error = QCoreApplication::translate("fixdoc", "文件已被其他程序修改，打开时读取的内容已不在，无法保存");
    return m_written;
}

// Called after content, whose bytes it takes from m_written. The member is emptied at once, so the
// local copy holds the last reference here and the memory goes when this returns. With no bytes,
// or with nothing modified and m_shown->file set, there is nothing to read again.
void PdfEditBackend::contentSaved(const QString& path)
{
    m_unsaved = false;
    const QByteArray written = m_written;
    m_written = QByteArray();
    if (written.isEmpty() || (!m_file.modified() && m_shown->file))
        return;
    // The saved file is read where it lies, so that the written bytes are let go; held in memory
    // only when it cannot be read back as written.
    QString why;
    // The order matters: the bytes in memory become the base only when the file at `path` cannot
    // serve as one.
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
    // The size is compared with what was written, so a path that holds a file of another length is
    // not taken as the new base. On a mismatch the present state is left untouched.
    if (!parsed || parsed->size() != size)
        return false;
    m_file.load(parsed);
    show(parsed);
    return true;
}

Object PdfEditBackend::inherited(int page, const char* key) const
{
    // Starts at the page itself and climbs through its parents; the nearest node with the key
    // wins, and null means no node has it. The limit of 64 levels ends the climb when Parent
    // entries form a loop.
    int node = page;
    for (int depth = 0; node && depth < 64; ++depth) {
        const Object n = file().object(node);
        if (has(n, key))
            return file().resolve(get(n, key));
        node = file().parentOf(node);
    }
    return Object(objNull);
}

// Gives a copy of the page's annotation array, empty when there is none. *arrayNum is the array's
// object number when it is an object of its own and 0 when it sits in the page dictionary; it has
// to be handed on to putAnnots, which decides by it what to write back.
Object PdfEditBackend::annotsOf(int pageNum, int* arrayNum) const
{
    const Object page = file().object(pageNum);
    const Object& a = get(page, "Annots");
    *arrayNum = pdf::refNum(a);
    Object r = file().resolve(a);
    return r.isArray() ? std::move(r) : Object(new Array(file().xref()));
}

void PdfEditBackend::putAnnots(int pageNum, int arrayNum, Object&& annots)
{
    // An array of its own is rewritten alone and the page stays as it is. Otherwise the page is
    // rewritten with the array in it, or without the key when the array has become empty.
    if (arrayNum) {
        file().put(arrayNum, std::move(annots));
        return;
    }
    Object page = file().object(pageNum);
    if (annots.arrayGetLength() == 0)
        pdf::remove(&page, "Annots");
    else
        pdf::set(&page, "Annots", std::move(annots));
    file().put(pageNum, std::move(page));
}

bool PdfEditBackend::dropFromAnnots(int pageNum, const std::function<bool(const Object&)>& drop)
{
    int arrayNum = 0;
    Object annots = annotsOf(pageNum, &arrayNum);
    bool dropped = false;
    // Runs from the end, so that removing an entry does not shift those still to be tested. The
    // array is written back only when something was dropped, and the annotation's own object stays
    // in the file, merely no longer listed.
    for (int i = annots.arrayGetLength() - 1; i >= 0; --i)
        if (drop(annots.arrayGetNF(i))) {
            annots.getArray()->remove(i);
            dropped = true;
        }
    if (dropped)
        putAnnots(pageNum, arrayNum, std::move(annots));
    return dropped;
}

Annotation PdfEditBackend::annotationOf(int page, int num, const Object& d) const
{
    Annotation a;
    a.id = num;
    a.page = page;
    const QByteArray subtype = pdf::name(get(d, "Subtype"));
    a.subtype = QString::fromLatin1(subtype);
    a.type = categoryOf(subtype);
    a.creator = pdf::text(get(d, "T"));
    a.lastModDate = isoDate(pdf::bytes(get(d, "M")));
    a.remark = pdf::text(get(d, "Contents"));
    // F is a set of bits: 2 hidden, 4 print, 8 no zoom, 16 no rotate, 32 not shown on screen, 64
    // read-only. Either 2 or 32 makes the annotation invisible here.
    const int flags = int(pdf::number(get(d, "F")));
    a.visible = !(flags & 2) && !(flags & 32);
    a.print = flags & 4;
    a.noZoom = flags & 8;
    a.noRotate = flags & 16;
    a.readOnly = flags & 64;
    a.boundary = toPage(page).mapRect(rectOf(get(d, "Rect")));
    a.appearance.strokeColor = colourOf(get(d, "C"));
    a.appearance.fillColor = colourOf(get(d, "IC"));
    // CA runs from 0 to 1 and alpha from 0 to 255, so 0.5 is 127.5, rounded to 128. Without CA the
    // annotation is opaque.
    a.appearance.alpha = get(d, "CA").isNum() ? qBound(0, qRound(pdf::number(get(d, "CA")) * 255), 255) : 255;
    const Object bs = file().resolve(get(d, "BS"));
    // The width is stored in points; a missing one counts as 1 pt, which is 1.33 page units.
    a.appearance.lineWidth = pdf::number(get(bs, "W"), 1) * kPtToPx;
    const Object params = file().resolve(get(d, kParamsKey));
    if (const Dict* p = pdf::dictOf(params))
        for (int i = 0; i < p->getLength(); ++i)
            a.parameters << qMakePair(QString::fromUtf8(p->getKey(i)), pdf::text(p->getValNF(i)));
    // An annotation that does not name its tool gets the one its keys suggest. The parameter is
    // only added to the result, not to the file.
    if (param(a, kTypeParam).isEmpty() && toolFor(d) >= 0)
        a.parameters << qMakePair(QString::fromLatin1(kTypeParam), QString::number(toolFor(d)));
    if (isTextMark(subtype))
        a.quads = quadsOf(file().resolve(get(d, "QuadPoints")), toPage(page));
    if (subtype == "Link") {
        DocAction act;
        // A link whose target cannot be read is still returned, without an action. The target is
        // given twice, as an action and as the parameters linkTarget falls back on.
        if (linkAction(num, d, &act)) {
            if (act.type == QLatin1String("URI")) {
                a.parameters << qMakePair(QStringLiteral("URI"), act.uri);
            } else {
                a.parameters << qMakePair(QStringLiteral("Page"), QString::number(act.page));
                if (act.destType == QLatin1String("XYZ") && !act.pos.isNull())
                    a.parameters << qMakePair(QStringLiteral("Position"),
                                              QStringLiteral("%1 %2").arg(act.pos.x()).arg(act.pos.y()));
            }
            a.actions << act;
        }
    }
    return a;
}

bool PdfEditBackend::linkAction(int num, const Object& annot, DocAction* out) const
{
    const Object action = file().resolve(get(annot, "A"));
    const QByteArray kind = pdf::name(get(action, "S"));
    out->event = QStringLiteral("CLICK");
    if (kind == "URI") {
        out->type = QStringLiteral("URI");
        out->uri = uriText(file().resolve(get(action, "URI")));
        return !out->uri.isEmpty();
    }
    // An action of some other kind is not reported as a link target. Without an action dictionary
    // the link may still carry a Dest, so that case goes on to poppler together with GoTo.
    if (pdf::dictOf(action) && kind != "GoTo")
        return false;
    // The destination is read by poppler, as the view reads every other one.
    out->type = QStringLiteral("Goto");
    m_view->annotationTarget(num, out);
    // Page 0 means the destination led nowhere, and the caller then adds no action.
    return out->page > 0;
}

QList<Annotation> PdfEditBackend::readAnnotations(int page, const std::function<bool()>& cancelled)
{
    QList<Annotation> r;
    const qint64 pageNum = pageObject(page);
    if (!pageNum)
        return r;
    int arrayNum = 0;
    const Object annots = annotsOf(pageNum, &arrayNum);
    for (int i = 0; i < annots.arrayGetLength(); ++i) {
        // A cancelled read gives an empty list, not the part read so far.
        if (cancelled && cancelled())
            return QList<Annotation>();
        // The object number serves as the annotation's id, so an entry written directly into the
        // array, which has none, is left out. Widgets are returned, though removeAnnotation and
        // replaceAnnotation refuse them.
        const int num = pdf::refNum(annots.arrayGetNF(i));
        if (!num)
            continue;
        const Object d = file().object(num);
        // Pop-ups belong to the annotation they open from.
        if (!pdf::dictOf(d) || pdf::name(get(d, "Subtype")) == "Popup")
            continue;
        r << annotationOf(page, num, d);
    }
    return r;
}

// Writes the drawn paths as a form object and returns its number, or 0 when nothing is drawn, in
// which case the file gains no object.
int PdfEditBackend::appearanceStream(int page, const Annotation& a, const QRectF& rect)
{
    const AnnotAppearance& ap = a.appearance;
    if (ap.paths.isEmpty())
        return 0;
    XRef* xref = file().xref();
    // Paths are measured from the boundary's top-left corner. Qt applies the left factor first:
    // the path is moved to its place on the page, then mapped back to user space.
    const QTransform toUser = QTransform::fromTranslate(a.boundary.left(), a.boundary.top()) * toPage(page).inverted();
    Object form = pdf::dict(xref);
    form.dictSet("Type", pdf::nameObject("XObject"));
    form.dictSet("Subtype", pdf::nameObject("Form"));
    // The box equals the annotation's Rect and the operators are in user space too, so a reader
    // that fits the box into Rect draws them unmoved and unscaled.
    form.dictSet("BBox", rectArray(xref, rect));
    QByteArray ops = "q\n";
    // Opacity has no operator of its own in PDF; it is set through a graphics state resource, CA
    // for strokes and ca for fills, selected by name with gs.
    if (ap.alpha < 255) {
        Object gs = pdf::dict(xref);
        gs.dictSet("CA", Object(ap.alpha / 255.0));
        gs.dictSet("ca", Object(ap.alpha / 255.0));
        Object states = pdf::dict(xref);
        states.dictSet("GS0", std::move(gs));
        Object res = pdf::dict(xref);
        res.dictSet("ExtGState", std::move(states));
        form.dictSet("Resources", std::move(res));
        ops += "/GS0 gs\n";
    }
    // A stroke of zero width is left out, since in PDF width 0 does not mean none but the thinnest
    // line the device can draw.
    const bool stroke = ap.strokeColor.isValid() && ap.lineWidth > 0;
    const bool fill = ap.fillColor.isValid();
    if (stroke)
        ops += num(ap.strokeColor.redF()) + ' ' + num(ap.strokeColor.greenF()) + ' ' + num(ap.strokeColor.blueF())
               + " RG " + num(ap.lineWidth / kPtToPx) + " w 1 J 1 j\n";
    if (fill)
        ops += num(ap.fillColor.redF()) + ' ' + num(ap.fillColor.greenF()) + ' ' + num(ap.fillColor.blueF()) + " rg\n";
    for (const QPainterPath& path : ap.paths) {
        ops += pathOperators(path, toUser);
        const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
        // The operator follows from what is painted: B for both, f for the fill, S for the stroke,
        // with a star where the path fills by the even-odd rule. With neither, n ends the path
        // without painting, as a path must be ended before the next one starts.
        ops += fill && stroke ? (evenOdd ? "B*\n" : "B\n") : fill ? (evenOdd ? "f*\n" : "f\n") : stroke ? "S\n" : "n\n";
    }
    ops += "Q\n";
    return file().add(file().stream(std::move(form), ops));
}

// Builds the complete dictionary for `a`, with `rect` its boundary in user space. Calling it also
// adds the appearance stream to the file when there are paths. addAnnotation stores the result
// whole, while replaceAnnotation picks single keys from it.
Object PdfEditBackend::annotationDict(const Annotation& a, const QRectF& rect)
{
    XRef* xref = file().xref();
    const QTransform toUser = toPage(a.page).inverted();
    const QByteArray subtype = subtypeFor(a);
    const int pageNum = pageObject(a.page);
    Object d = pdf::dict(xref);
    d.dictSet("Type", pdf::nameObject("Annot"));
    d.dictSet("Subtype", pdf::nameObject(subtype.constData()));
    d.dictSet("Rect", rectArray(xref, rect));
    d.dictSet("P", file().ref(pageNum));
    d.dictSet("F", Object((a.print ? 4 : 0) | (a.visible ? 0 : 2) | (a.noZoom ? 8 : 0) | (a.noRotate ? 16 : 0)));
    if (!a.creator.isEmpty())
        d.dictSet("T", pdf::textString(a.creator));
    d.dictSet("M", pdf::string(pdfDate(a.lastModDate)));
    if (!a.remark.isEmpty())
        d.dictSet("Contents", pdf::textString(a.remark));
    const AnnotAppearance& ap = a.appearance;
    // A mark without an outline, painted by its fill alone, takes C from the fill.
    const QColor colour = ap.strokeColor.isValid() ? ap.strokeColor : ap.fillColor;
    if (colour.isValid())
        d.dictSet("C", colourArray(xref, colour));
    if (subtype == "Square" && ap.fillColor.isValid())
        d.dictSet("IC", colourArray(xref, ap.fillColor));
    if (ap.alpha < 255)
        d.dictSet("CA", Object(ap.alpha / 255.0));
    Object bs = pdf::dict(xref);
    bs.dictSet("W", Object(ap.lineWidth / kPtToPx));
    bs.dictSet("S", pdf::nameObject("S"));
    d.dictSet("BS", std::move(bs));

    // The geometry each kind keeps besides its picture, from the drawn paths (page units).
    const QTransform pathToUser = QTransform::fromTranslate(a.boundary.left(), a.boundary.top()) * toUser;
    QList<QPolygonF> polys;
    // Curves are flattened to points here, because the geometry keys take points; the appearance
    // stream keeps the true curves.
    for (const QPainterPath& p : ap.paths)
        for (const QPolygonF& poly : p.toSubpathPolygons(pathToUser))
            if (!poly.isEmpty())
                polys << poly;
    if (subtype == "Ink") {
        Object ink(new Array(xref));
        for (const QPolygonF& poly : polys) {
            Object stroke(new Array(xref));
            for (const QPointF& pt : poly)
                addNumbers(&stroke, pt);
            ink.arrayAdd(std::move(stroke));
        }
        // InkList needs at least one stroke, so the diagonal of the rectangle stands in when
        // nothing was drawn.
        if (ink.arrayGetLength() == 0)
            ink.arrayAdd(pdf::numbers(xref, {rect.left(), rect.top(), rect.right(), rect.bottom()}));
        d.dictSet("InkList", std::move(ink));
    } else if (subtype == "Line") {
        const QPolygonF line =
            polys.isEmpty() ? QPolygonF(QVector<QPointF>{rect.bottomLeft(), rect.topRight()}) : polys.first();
        Object l(new Array(xref));
        addNumbers(&l, line.first());
        addNumbers(&l, line.last());
        d.dictSet("L", std::move(l));
        // The second entry is the style of the line's end; toolFor reads an end other than None
        // back as tool 6, the plain line as 5.
        if (param(a, kTypeParam) == QLatin1String("6")) {
            Object le(new Array(xref));
            le.arrayAdd(pdf::nameObject("None"));
            le.arrayAdd(pdf::nameObject("OpenArrow"));
            d.dictSet("LE", std::move(le));
        }
    } else if (subtype == "Polygon" || subtype == "PolyLine") {
        Object v(new Array(xref));
        if (!polys.isEmpty())
            for (const QPointF& pt : polys.first())
                addNumbers(&v, pt);
        d.dictSet("Vertices", std::move(v));
        if (param(a, kTypeParam) == QLatin1String("12")) {
            Object be = pdf::dict(xref);
            be.dictSet("S", pdf::nameObject("C"));
            be.dictSet("I", Object(1));
            d.dictSet("BE", std::move(be));
        }
    } else if (isTextMark(subtype)) {
        d.dictSet("QuadPoints", quadPoints(xref, a, rect, toUser));
    } else if (subtype == "FreeText") {
        // A FreeText annotation must carry a default appearance, the font, size and colour its
        // text is set with.
        d.dictSet("DA", pdf::string("/Helv 12 Tf 0 g"));
    } else if (subtype == "Text") {
        d.dictSet("Name", pdf::nameObject("Comment"));
    } else if (subtype == "Link") {
        // Three zeros mean no border; without the key, readers draw a frame one unit wide around
        // the link.
        d.dictSet("Border", pdf::numbers(xref, {0, 0, 0}));
        QString uri;
        int page = 0;
        linkTarget(a, &uri, &page);
        // An address goes before a page. Page 0, or one that does not exist, leaves the link
        // without a target.
        if (!uri.isEmpty()) {
            Object act = pdf::dict(xref);
            act.dictSet("S", pdf::nameObject("URI"));
            act.dictSet("URI", pdf::string(uriBytes(uri)));
            d.dictSet("A", std::move(act));
        } else if (const int target = pageObject(page)) {
            Object dest(new Array(xref));
            dest.arrayAdd(file().ref(target));
            dest.arrayAdd(pdf::nameObject("XYZ"));
            // The nulls stand for left, top and zoom, and tell the reader to keep its present
            // values.
            for (int i = 0; i < 3; ++i)
                dest.arrayAdd(Object(objNull));
            d.dictSet("Dest", std::move(dest));
        }
    }
    Object params = pdf::dict(xref);
    for (const auto& p : a.parameters)
        if (p.first.startsWith(QLatin1String("FV.")))
            params.dictSet(p.first.toUtf8().constData(), pdf::textString(p.second));
    if (params.dictGetLength() > 0)
        d.dictSet(kParamsKey, std::move(params));
    if (const int apNum = appearanceStream(a.page, a, rect)) {
        Object apDict = pdf::dict(xref);
        apDict.dictSet("N", Object(Ref{apNum, 0}));
        d.dictSet("AP", std::move(apDict));
    }
    return d;
}

qint64 PdfEditBackend::addAnnotation(const Annotation& a)
{
    const int pageNum = pageObject(a.page);
    // A boundary without area is refused, as is a page that has no object.
    if (!pageNum || a.boundary.isEmpty())
        return 0;
    const QRectF rect = toPage(a.page).inverted().mapRect(a.boundary);
    Object d = annotationDict(a, rect);
    // The object is first added as null to obtain its number, which NM has to contain; the
    // finished dictionary then takes its place.
    const int id = file().add(Object(objNull));
    d.dictSet("NM", pdf::string("fv-annot-" + QByteArray::number(id)));
    file().put(id, std::move(d));
    int arrayNum = 0;
    Object annots = annotsOf(pageNum, &arrayNum);
    annots.arrayAdd(Object(Ref{id, 0}));
    putAnnots(pageNum, arrayNum, std::move(annots));
    // The id is returned only once the changed file has been parsed again and is shown.
    return refresh() ? id : 0;
}

bool PdfEditBackend::removeAnnotation(int page, qint64 id)
{
    const int pageNum = pageObject(page);
    // Ids are 64-bit while object numbers are int, so one out of range is refused before it is
    // narrowed.
    if (!pageNum || id <= 0 || id >= INT_MAX)
        return false;
    const Object annot = file().object(int(id));
    // A form field's or a signature's widget leaves with its field, never on its own.
    if (isWidget(annot))
        return false;
    // The pop-up has an entry of its own in Annots and would be left behind without its
    // annotation. With no pop-up the number is 0 and is not compared.
    const int popup = pdf::refNum(get(annot, "Popup"));
    const bool dropped = dropFromAnnots(
        pageNum, [&](const Object& o) { return pdf::refersTo(o, int(id)) || (popup && pdf::refersTo(o, popup)); });
    return dropped && refresh();
}

bool PdfEditBackend::replaceAnnotation(const Annotation& a)
{
    const int pageNum = pageObject(a.page);
    if (!pageNum || a.boundary.isEmpty() || a.id <= 0 || a.id >= INT_MAX)
        return false;
    const int id = int(a.id);
    int arrayNum = 0;
    const Object annots = annotsOf(pageNum, &arrayNum);
    bool listed = false;
    // The object has to be listed on the page `a` names; this keeps an id from another page, or
    // one already removed, from being rewritten here.
    for (int i = 0; i < annots.arrayGetLength(); ++i)
        listed = listed || pdf::refersTo(annots.arrayGetNF(i), id);
    Object d = file().object(id);
    if (!listed || !d.isDict() || isWidget(d))
        return false;
    // The stored state is read back through annotationOf, so that both sides of the comparisons
    // below are in the same units and carry the same derived parameters.
    const Annotation was = annotationOf(a.page, id, d);
    const QRectF rect = toPage(a.page).inverted().mapRect(a.boundary);
    const Object fresh = annotationDict(a, rect);
    // Only the keys of what changed are written: the others, a foreign writer's kind, icon and
    // keys among them, stay as they were.
    auto take = [&](const char* key) { pdf::set(&d, key, get(fresh, key).copy()); };
    take("M");
    if (a.remark != was.remark)
        take("Contents");
    if (a.creator != was.creator)
        take("T");
    if (a.visible != was.visible || a.print != was.print || a.noZoom != was.noZoom || a.noRotate != was.noRotate) {
        int f = int(pdf::number(get(d, "F")));
        // Bits not handled here, such as read-only, survive. Showing clears both 2 and 32, since
        // annotationOf takes either as hidden: F = 36 made visible becomes 4, and F = 4 made
        // hidden becomes 6.
        f = (f & ~(4 | 8 | 16)) | (a.print ? 4 : 0) | (a.noZoom ? 8 : 0) | (a.noRotate ? 16 : 0);
        d.dictSet("F", Object(a.visible ? f & ~(2 | 32) : f | 2));
    }
    if (!sameRect(a.boundary, was.boundary))
        take("Rect");
    // Without drawn paths the stored geometry and picture are still the annotation's own (a
    // foreign one is read without them): they stay.
    const bool drawn = !a.appearance.paths.isEmpty();
    if (drawn || !sameLook(a.appearance, was.appearance))
        for (const char* key : {"C", "IC", "CA", "BS"})
            take(key);
    if (drawn) {
        // Only a key the new kind has is taken, so geometry it does not use is not overwritten.
        for (const char* key : {"InkList", "L", "Vertices", "QuadPoints"})
            if (has(fresh, key))
                take(key);
        take("AP");
    }
    if (ownParameters(a) != ownParameters(was))
        take(kParamsKey);
    if (a.type == QLatin1String("Link") && !sameTarget(a, was)) {
        // Both are taken because a link uses one or the other: one turned from an address to a
        // page has to lose its A as well as gain a Dest.
        take("A");
        take("Dest");
    }
    file().put(id, std::move(d));
    return refresh();
}

// `edit` works on a copy of the kids, which is written back only when it returns true, to the
// array's own object or inside the node, depending on where the file keeps it. False means nothing
// was written.
bool PdfEditBackend::editKids(int node, const std::function<bool(Object* kids)>& edit)
{
    Object n = file().object(node);
    const int kidsNum = pdf::refNum(get(n, "Kids"));
    Object kids = file().resolve(get(n, "Kids"));
    if (!kids.isArray() || !edit(&kids))
        return false;
    if (kidsNum) {
        file().put(kidsNum, std::move(kids));
    } else {
        n.dictSet("Kids", std::move(kids));
        file().put(node, std::move(n));
    }
    return true;
}

bool PdfEditBackend::movePage(int from, int to)
{
    const int n = m_view->pageCount();
    if (from < 1 || from > n || to < 1 || to > n)
        return false;
    if (from == to)
        return true;
    QList<int> rest;
    for (int page = 1; page <= n; ++page)
        rest << int(pageObject(page));
    // A page without an object cannot be named as a kid, so the move is refused before anything
    // changes.
    if (rest.contains(0))
        return false;
    const int moved = rest.takeAt(from - 1);
    // The page lands before the page now at `to`, or after the last one.
    const bool after = to - 1 >= rest.size();
    // With five pages A to E, moving 2 to 4 leaves A C D E: the anchor is E, and B lands before it
    // as page 4. Moving 2 to 5 runs past the four that are left, so B goes after E.
    const int anchor = after ? rest.last() : rest[to - 1];
    const int oldParent = file().parentOf(moved), newParent = file().parentOf(anchor);
    if (!oldParent || !newParent)
        return false;
    Object page = file().object(moved);
    if (!page.isDict())
        return false;
    // Done while the page still hangs on its old branch, because `inherited` climbs from there.
    // Under the same parent the inherited values stay the same and are not copied.
    if (oldParent != newParent) {
        // What the page inherited from its old branch goes with it.
        for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"})
            if (!has(page, key)) {
                Object value = inherited(moved, key);
                if (!value.isNull())
                    page.dictSet(key, std::move(value));
            }
    }
    // A tree it cannot follow leaves the document as it was.
    const pdf::File::Snapshot undo = file().snapshot();
    // Count holds the number of pages below a node, so a change is carried from the parent up to
    // the root. On ancestors common to both branches the -1 and the +1 cancel out.
    auto adjustCounts = [&](int node, int delta) {
        for (int depth = 0; node && depth < 64; ++depth, node = file().parentOf(node)) {
            Object o = file().object(node);
            if (!o.isDict())
                break;
            o.dictSet("Count", Object(int(pdf::number(get(o, "Count"))) + delta));
            file().put(node, std::move(o));
        }
    };
    // The page leaves its old parent before it is placed, so with one parent for both the second
    // edit sees a list without it and the page is not listed twice.
    editKids(oldParent, [&](Object* kids) {
        for (int i = kids->arrayGetLength() - 1; i >= 0; --i)
            if (pdf::refersTo(kids->arrayGetNF(i), moved))
                kids->getArray()->remove(i);
        return true;
    });
    adjustCounts(oldParent, -1);
    const bool placed = editKids(newParent, [&](Object* kids) {
        int at = -1;
        for (int i = 0; at < 0 && i < kids->arrayGetLength(); ++i)
            if (pdf::refersTo(kids->arrayGetNF(i), anchor))
                at = i;
        // A parent that does not list the anchor gives the move no place; the snapshot then takes
        // back the removal and the counts already written.
        if (at < 0)
            return false;
        // poppler's arrays only append: the kids are laid out again.
        auto* laid = new Array(file().xref());
        for (int i = 0; i < kids->arrayGetLength(); ++i) {
            if (i == at && !after)
                laid->add(file().ref(moved));
            laid->add(kids->arrayGetNF(i).copy());
            if (i == at && after)
                laid->add(file().ref(moved));
        }
        *kids = Object(laid);
        return true;
    });
    if (!placed) {
        file().restore(undo);
        return false;
    }
    adjustCounts(newParent, 1);
    page.dictSet("Parent", file().ref(newParent));
    file().put(moved, std::move(page));
    // The caches are dropped after the new view is in place: lookUpPage fills them from m_shown,
    // so a lookup between an earlier drop and the refresh would bring back the old order. They are
    // dropped even when the refresh fails.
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
    // The unique_ptr frees the backend when loading fails; on success release hands it to the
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
