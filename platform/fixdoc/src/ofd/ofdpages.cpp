// OFD page edits: blank pages, copies, pages from other documents, rotation and clipping.
#include "paint/imagedecode.h"
#include "ofd/ofd.h"
#include "core/log.h"
#include "ofd/ofdutil.h"
#include "ofd/ofdwrite.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSet>
#include <QUuid>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <cmath>
#include <functional>
#include <QCoreApplication>

namespace fixdoc {

using namespace ofdwrite;

static const char* kOfdNs = "http://www.ofdspec.org/2016";
// The most pixels of a page that comes in as one picture (a 64 MB raster): an A3 page at the
// picture's 192 dpi and larger pages at less, so that no page size makes a conversion's
// raster, and its PNG, outgrow the memory one conversion may take.
static const qint64 kMaxPagePicturePixels = 16LL * 1000 * 1000;

// XML text without the characters XML cannot carry.
static QString xmlText(const QString& s)
{
    // Characters are dropped first and escaped second: xmlChars removes what XML cannot hold at
    // all, then the markup characters become entities, so a "<" in a page's words arrives as
    // "&lt;".
    return xmlChars(s).toHtmlEscaped();
}

// A converted page's words as text objects that draw nothing (neither fill nor stroke) over its
// picture, one per run of characters on one line, so that find and copy reach them. `chars` are
// in page pixels (96 per inch); `fontId` names a font of the page's resources.
static QString invisibleText(const QList<TextChar>& chars, const QString& fontId, const std::function<QString()>& newId)
{
    // Source positions are pixels at 96 per inch and OFD wants millimetres: 96 px become 25.4 mm,
    // so a 16 px character is about 4.23 mm high.
    const double pxToMm = 25.4 / 96.0;
    // The share of the em above the baseline in the engine's CJK fonts, so that the words'
    // boxes fall on the printed words.
    const double ascent = 0.88;
    QString out;
    int i = 0;
    // Each turn of the loop takes the longest run that starts at i and writes at most one
    // TextObject for it.
    while (i < chars.size()) {
        const QRectF first = chars[i].rect;
        int end = i + 1;
        while (end < chars.size()) {
            const QRectF r = chars[end].rect;
            const QRectF prev = chars[end - 1].rect;
            // A run ends at a character that is turned, that steps back to the left, or whose top
            // or height differs by more than 30% from the first one's. With a first height of 20
            // px the tolerance is 6 px. The comparison is with the first character, not the
            // previous one, so small shifts cannot add up along a line. If the first character
            // itself is turned, it forms a run alone.
            if (chars[end].direction != 0 || chars[i].direction != 0 || r.x() < prev.x()
                || std::fabs(r.y() - first.y()) > first.height() * 0.3
                || std::fabs(r.height() - first.height()) > first.height() * 0.3)
                break;
            ++end;
        }
        QString text;
        QStringList deltas;
        // The text and the advances are built together: n characters give n cells and n - 1
        // deltas. A delta is the distance between two left edges, so characters at 100 px and 116
        // px give 16 px, about 4.23 mm, and the gaps of the source line are kept.
        for (int k = i; k < end; ++k) {
            const QString t = xmlText(chars[k].text);
            // A run keeps one cell per character: an empty or unwritable one becomes a space.
            text += t.isEmpty() ? QStringLiteral(" ") : t;
            if (k > i)
                deltas << numText((chars[k].rect.x() - chars[k - 1].rect.x()) * pxToMm);
        }
        // The first character's height stands for the font size of the whole run, with 0.5 mm as
        // the floor. The box is at least one em wide. At 4.23 mm the baseline, set through Y
        // below, lies 4.23 * 0.88 = 3.72 mm under the top of the box.
        const double size = qMax(0.5, first.height() * pxToMm);
        const QRectF bound(first.x() * pxToMm, first.y() * pxToMm,
                           qMax(size, (chars[end - 1].rect.right() - first.x()) * pxToMm), size);
        // A run of nothing but spaces writes no object and takes no ID, because newId is called
        // inside this branch.
        if (!text.trimmed().isEmpty()) {
            out += QStringLiteral("<ofd:TextObject") + attr("ID", newId()) + attr("Boundary", boxOf(bound))
                   + attr("Font", fontId) + attr("Size", numText(size)) + attr("Fill", QStringLiteral("false"))
                   + attr("Stroke", QStringLiteral("false")) + QStringLiteral("><ofd:TextCode")
                   + attr("X", QStringLiteral("0")) + attr("Y", numText(size * ascent))
                   + (deltas.isEmpty() ? QString() : attr("DeltaX", deltas.join(QLatin1Char(' ')))) + QLatin1Char('>')
                   + text + QStringLiteral("</ofd:TextCode></ofd:TextObject>");
        }
        // end is at least i + 1, so the loop moves on even when a run holds a single character.
        i = end;
    }
    return out;
}

// Sides from 1 to 5000 mm are accepted, both ends included. The isfinite tests turn away NaN and
// infinity. The edits that take a size from the caller use this one test, so the limits stay the
// same for new, blank and clipped pages.
static bool validSizeMm(const QSizeF& s)
{
    return s.isValid() && std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() >= 1
        && s.height() >= 1 && s.width() <= 5000 && s.height() <= 5000;
}

// Packs name and content pairs into a zip in memory, in list order. An empty array means that the
// archive or an entry could not be opened; blankPackage hands that on to its caller.
static QByteArray zipEntries(const QList<QPair<QString, QByteArray>>& entries)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    {
        QuaZip zip(&buf);
        if (!zip.open(QuaZip::mdCreate))
            return QByteArray();
        for (const auto& e : entries) {
            QuaZipFile f(&zip);
            if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(e.first)))
                return QByteArray();
            f.write(e.second);
            f.close();
        }
        // The zip's central directory is written on closing, so the buffer may be read only after
        // this.
        zip.close();
    }
    return buf.data();
}

// Builds a complete package in memory: one Content.xml for each page, then the Document.xml that
// lists them, then the OFD.xml that points to the document. The result is empty for a size outside
// the limits, a page count outside 1 to 10000, or a failed zip.
QByteArray OfdBackend::blankPackage(const QSizeF& sizeMm, int pages)
{
    if (!validSizeMm(sizeMm) || pages < 1 || pages > 10000)
        return QByteArray();
    const QString box = boxOf(QRectF(QPointF(0, 0), sizeMm));
    QString pageList;
    QList<QPair<QString, QByteArray>> entries;
    int id = 1;
    for (int i = 0; i < pages; ++i) {
        // IDs are handed out in pairs from 1, while folders count from 0: the page in Page_0 has
        // ID 1 and its layer ID 2, the page in Page_1 has 3 and 4.
        const int pageId = id++;
        const int layerId = id++;
        pageList += QStringLiteral("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(pageId).arg(i);
        entries << qMakePair(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i),
                             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<ofd:Page xmlns:ofd=\"%1\"><ofd:Area><ofd:PhysicalBox>%2</ofd:PhysicalBox>"
                                            "</ofd:Area><ofd:Content><ofd:Layer ID=\"%3\" Type=\"Body\"/></ofd:Content></ofd:Page>")
                                 .arg(QLatin1String(kOfdNs), box)
                                 .arg(layerId)
                                 .toUtf8());
    }
    // id is one past the last ID given out, so MaxUnitID is id - 1. Three pages use the IDs 1 to
    // 6, id ends at 7, and 6 is written. The page box goes into the document too, as the default
    // page area.
    const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<ofd:Document xmlns:ofd=\"%1\"><ofd:CommonData><ofd:MaxUnitID>%2</ofd:MaxUnitID>"
                                       "<ofd:PageArea><ofd:PhysicalBox>%3</ofd:PhysicalBox></ofd:PageArea>"
                                       "</ofd:CommonData><ofd:Pages>%4</ofd:Pages></ofd:Document>")
                            .arg(QLatin1String(kOfdNs))
                            .arg(id - 1)
                            .arg(box, pageList);
    const QString ofd = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<ofd:OFD xmlns:ofd=\"%1\" Version=\"1.0\" DocType=\"OFD\"><ofd:DocBody>"
                                       "<ofd:DocInfo><ofd:DocID>%2</ofd:DocID></ofd:DocInfo>"
                                       "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>")
                            .arg(QLatin1String(kOfdNs), QUuid::createUuid().toString(QUuid::Id128));
    // The two prepends leave OFD.xml first in the archive, Document.xml second and the pages after
    // them.
    entries.prepend(qMakePair(QStringLiteral("Doc_0/Document.xml"), doc.toUtf8()));
    entries.prepend(qMakePair(QStringLiteral("OFD.xml"), ofd.toUtf8()));
    return zipEntries(entries);
}

std::unique_ptr<Document> Document::createOfd(const QSizeF& pageSizeMm, int pages, QString* error)
{
    // The new document goes through openData as bytes, the same way as a package that already
    // exists, so nothing here has to set up a document by hand. An empty package stops before that
    // with a message.
    const QByteArray bytes = OfdBackend::blankPackage(pageSizeMm, pages);
    if (bytes.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "页面尺寸无效");
        return nullptr;
    }
    return openData(bytes, QStringLiteral("new.ofd"), error);
}

// ---- helpers ---------------------------------------------------------------

void OfdBackend::reindexPages()
{
    // Has to follow a change to m_pages: an insert shifts the numbers of the pages behind it, so
    // both the ID index and the loaded pages would otherwise answer for the old order.
    indexPageIds();
    m_pageCache.clear();
}

QString OfdBackend::freePageDir() const
{
    // Names are compared in lower case, so a folder that differs only in case counts as used. The
    // search starts at the page count: with Page_0 to Page_2 present it gives Page_3, or Page_4 if
    // Page_3 still holds a part. A folder counts as used only once a part lies in it, so a caller
    // must write one before it asks again.
    const QStringList names = const_cast<Package&>(m_pkg).names();
    QSet<QString> used;
    for (const QString& n : names)
        used.insert(dirOf(n).toLower());
    for (int i = m_pages.size();; ++i) {
        const QString dir = resolvePath(m_docDir, QStringLiteral("Pages/Page_%1").arg(i));
        if (!used.contains(dir.toLower()))
            return dir;
    }
}

bool OfdBackend::insertPageNode(int at, qint64 id, const QString& contentPath)
{
    // Page order is held twice, in the document's Pages element and in m_pages, and both get the
    // new page at the same place here. The page's part should already be in the package. `at`
    // counts from 1, and one past the last page appends.
    XNode* pages = pageList(true);
    if (!pages)
        return false;
    // BaseLoc relative to the document folder.
    QString rel = contentPath;
    // "Doc_0/Pages/Page_3/Content.xml" in the document folder "Doc_0" becomes
    // "Pages/Page_3/Content.xml". A part outside that folder gets a leading slash, which makes the
    // path count from the package root.
    if (!m_docDir.isEmpty() && rel.startsWith(m_docDir + QLatin1Char('/')))
        rel = rel.mid(m_docDir.size() + 1);
    else
        rel = QLatin1Char('/') + rel;
    XNode n;
    n.name = QStringLiteral("Page");
    n.qname = pages->prefix() + n.name;
    n.setAttr(QStringLiteral("ID"), QString::number(id));
    n.setAttr(QStringLiteral("BaseLoc"), rel);
    // Only Page elements are counted, so other children of the list do not shift the position. pos
    // ends at the element that is page `at` now, and the new one goes in before it.
    size_t pos = pages->children.size();
    int k = 0;
    for (size_t i = 0; i < pages->children.size(); ++i) {
        if (pages->children[i].name != QLatin1String("Page"))
            continue;
        if (++k == at) {
            pos = i;
            break;
        }
    }
    // k is the number of pages passed. With three pages in the list, `at` = 4 gives k = 3 and
    // appends, while `at` = 5 is refused, before either the tree or m_pages is touched.
    if (k < at - 1)
        return false;
    if (pos == pages->children.size()) {
        // After the last page, before anything else the list may hold.
        pos = 0;
        for (size_t i = 0; i < pages->children.size(); ++i)
            if (pages->children[i].name == QLatin1String("Page"))
                pos = i + 1;
    }
    pages->children.insert(pages->children.begin() + long(pos), std::move(n));
    PageRef r;
    r.id = id;
    r.path = contentPath;
    m_pages.insert(at - 1, r);
    reindexPages();
    commitDocument();
    return true;
}

// Returns the child of that name, or makes an empty one at index `at`, cut back to the end of the
// list. The pointer leads into parent.children, so adding to, removing from or sorting that list
// can leave it pointing at something else; callers look the child up again afterwards.
static XNode* ensureChild(XNode& parent, const QString& name, size_t at)
{
    if (XNode* c = parent.child(name))
        return c;
    XNode n;
    n.name = name;
    n.qname = parent.prefix() + name;
    at = qMin(at, parent.children.size());
    parent.children.insert(parent.children.begin() + long(at), std::move(n));
    return &parent.children[at];
}

// The page elements in the order CT_Page wants: Template, PageRes, Area, Content, Actions.
static void orderPage(XNode& page)
{
    // A name that is not in the list has index -1 and sorts to the front. The sort is stable, so
    // several PageRes elements keep their order among themselves.
    static const QStringList order = {"Template", "PageRes", "Area", "Content", "Actions"};
    std::stable_sort(page.children.begin(), page.children.end(), [](const XNode& a, const XNode& b) {
        return order.indexOf(a.name) < order.indexOf(b.name);
    });
}

static void setPageBox(XNode& page, const QRectF& boxMm)
{
    // Whatever the Area held before is cleared, so the new PhysicalBox is the only box left in it.
    // A new Area is appended at the end, which is why the children are sorted afterwards.
    XNode* area = ensureChild(page, QStringLiteral("Area"), page.children.size());
    area->children.clear();
    area->addChild(QStringLiteral("PhysicalBox")).text = boxOf(boxMm);
    orderPage(page);
}

// Adds `offset` to every ID and ID reference below `n`; *maxSeen gets the largest original value.
static void renumber(XNode& n, qint64 offset, qint64* maxSeen)
{
    // Local names of the attributes that hold an ID or refer to one. Definitions and references
    // must shift by the same offset, or an object would lose its font or picture. With an offset
    // of 500, ID="7" becomes "507" and Font="3" becomes "503".
    static const QSet<QString> refs = {"ID",   "Font",      "DrawParam",    "ResourceID", "ColorSpace", "Relative",
                                       "Mask", "Thumbnail", "Substitution", "TemplateID", "PageID"};
    for (XAttr& a : n.attrs) {
        const int colon = a.qname.indexOf(QLatin1Char(':'));
        const QString local = colon >= 0 ? a.qname.mid(colon + 1) : a.qname;
        // The xmlns test keeps namespace declarations out: one that binds a prefix called "Font"
        // would have a matching local name.
        if (!refs.contains(local) || a.qname.startsWith(QLatin1String("xmlns")))
            continue;
        bool ok = false;
        const qint64 v = a.value.trimmed().toLongLong(&ok);
        // A value that is not a whole number is left as it is and does not count towards maxSeen.
        if (!ok)
            continue;
        *maxSeen = qMax(*maxSeen, v);
        a.value = QString::number(v + offset);
    }
    for (XNode& c : n.children)
        renumber(c, offset, maxSeen);
}

// Template content goes into the page itself so that the page stands alone.
void OfdBackend::inlineTemplates(XNode& root)
{
    // Content is made when missing, so that the lookup after the loop finds one even on a page
    // that consists of templates only.
    XNode* content = ensureChild(root, QStringLiteral("Content"), root.children.size());
    std::vector<XNode> front, back;
    for (const XNode* t : root.childrenNamed(QStringLiteral("Template"))) {
        const qint64 id = t->attr(QStringLiteral("TemplateID")).trimmed().toLongLong();
        // The page's own ZOrder comes first, then the order the document declares for the
        // template, then Background.
        const QString zorder = t->attr(QStringLiteral("ZOrder"), m_templateOrder.value(id, QStringLiteral("Background")));
        auto tpl = templatePage(id);
        if (!tpl)
            continue;
        for (const XNode* pr : tpl->root->childrenNamed(QStringLiteral("PageRes"))) {
            XNode r = *pr;
            // The template's resource path is relative to the template's folder. Once it stands in
            // the page it would be resolved from the page's folder, so it is written from the
            // package root.
            r.text = QLatin1Char('/') + resolvePath(dirOf(tpl->path), pr->text);
            root.children.insert(root.children.begin(), std::move(r));
        }
        const XNode* tc = tpl->root->child(QStringLiteral("Content"));
        if (!tc)
            continue;
        for (const XNode* layer : tc->childrenNamed(QStringLiteral("Layer"))) {
            XNode l = *layer;
            const bool fg = zorder.compare(QLatin1String("Foreground"), Qt::CaseInsensitive) == 0;
            const bool bg = zorder.compare(QLatin1String("Background"), Qt::CaseInsensitive) == 0;
            // The layer's own Type gives way to the order of the template as a whole: Foreground
            // and Background are taken over, anything else becomes Body.
            l.setAttr(QStringLiteral("Type"), fg ? QStringLiteral("Foreground")
                                                 : bg ? QStringLiteral("Background") : QStringLiteral("Body"));
            (fg ? back : front).push_back(std::move(l));
        }
    }
    // Looked up again because the resource elements added above can have moved it.
    content = root.child(QStringLiteral("Content"));
    // Layers are drawn in order, so the template layers in front go under the page's own and those
    // in back over them. Layers of type Body also go in front. The Template elements must be
    // removed afterwards, or their content would be drawn a second time.
    content->children.insert(content->children.begin(), front.begin(), front.end());
    for (XNode& l : back)
        content->children.push_back(std::move(l));
    root.removeChildren(QStringLiteral("Template"));
    orderPage(root);
}

static QByteArray pageXml(const XNode& root)
{
    return writeXml(root);
}

// ---- edits -----------------------------------------------------------------

bool OfdBackend::insertBlankPage(int at, const QSizeF& sizeMm)
{
    // `at` may be one past the last page, which appends. The order below matters: the part is
    // written first, then insertPageNode lists it.
    if (at < 1 || at > m_pages.size() + 1 || !validSizeMm(sizeMm))
        return false;
    const QString dir = freePageDir();
    const QString pageId = newId();
    const QString layerId = newId();
    const QByteArray xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<ofd:Page xmlns:ofd=\"%1\"><ofd:Area><ofd:PhysicalBox>%2</ofd:PhysicalBox>"
                       "</ofd:Area><ofd:Content><ofd:Layer ID=\"%3\" Type=\"Body\"/></ofd:Content></ofd:Page>")
            .arg(QLatin1String(kOfdNs), boxOf(QRectF(QPointF(0, 0), sizeMm)), layerId)
            .toUtf8();
    const QString path = dir + QStringLiteral("/Content.xml");
    m_pkg.write(path, xml);
    return insertPageNode(at, pageId.toLongLong(), path);
}

bool OfdBackend::copyPage(int from, int to)
{
    if (from < 1 || from > m_pages.size() || to < 1 || to > m_pages.size() + 1)
        return false;
    // Page numbers count from 1, but page() takes an index from 0.
    auto lp = page(from - 1, nullptr);
    if (!lp)
        return false;
    // A copy of the tree, because the loaded page is shared and the changes below must not reach
    // the original.
    XNode root = *lp->root;
    // Own PageRes files stay where they are: refer to them from the package root.
    for (XNode& c : root.children)
        if (c.name == QLatin1String("PageRes"))
            c.text = QLatin1Char('/') + resolvePath(dirOf(lp->path), c.text);
    // A page without an Area takes its size from elsewhere, so the box it is shown with is written
    // into the copy.
    if (!root.child(QStringLiteral("Area")))
        setPageBox(root, lp->box);
    // Gives new IDs to the elements that carry one, below Content only. References such as Font or
    // ResourceID keep their values, so the copy uses the same resources as the original instead of
    // duplicating them.
    std::function<void(XNode&)> fresh = [&](XNode& n) {
        if (n.hasAttr(QStringLiteral("ID")))
            n.setAttr(QStringLiteral("ID"), newId());
        for (XNode& c : n.children)
            fresh(c);
    };
    if (XNode* content = root.child(QStringLiteral("Content")))
        fresh(*content);
    const QString path = freePageDir() + QStringLiteral("/Content.xml");
    m_pkg.write(path, pageXml(root));
    // `to` is counted before the insert: copying page 2 to position 3 puts the copy right behind
    // the original.
    return insertPageNode(to, newId().toLongLong(), path);
}

namespace {
// What insertPages needs from an OFD source, gathered once by readSource. Paths are already
// resolved from the package root. The source document is only pointed to, so it must outlive this
// struct.
struct SourceOfd {
    const Document* doc = nullptr;
    std::shared_ptr<XNode> docXml;
    QString docDir;
    // A4 in millimetres, kept when the source declares no usable page area.
    QRectF defaultBox = QRectF(0, 0, 210, 297);
    QStringList docRes;
    QHash<qint64, QPair<QString, QString>> templates;  // id -> path, zorder
    // In page order: page n of the source is at index n - 1.
    QList<QString> pagePaths;
};
}

// Gives every element below `n` the prefix `prefix`: parts from another writer may bind the
// namespace to another prefix, or to none.
static void reprefix(XNode& n, const QString& prefix)
{
    // prefix carries its own colon: "ofd:" and "Annot" give "ofd:Annot". Attributes are not
    // touched.
    n.qname = prefix + n.name;
    for (XNode& c : n.children)
        reprefix(c, prefix);
}

// The source's annotation files by the ID of the page they annotate; *unreadable when the
// source names a list of them that cannot be read.
static QHash<qint64, QStringList> sourceAnnotFiles(const Document& src, const SourceOfd& s, bool* unreadable)
{
    QHash<qint64, QStringList> files;
    *unreadable = false;
    const XNode* a = s.docXml->child(QStringLiteral("Annotations"));
    // A source without annotations is an ordinary case: the result is empty and *unreadable stays
    // false.
    if (!a || a->text.trimmed().isEmpty())
        return files;
    const QString listPath = resolvePath(s.docDir, a->text);
    auto list = parseXml(src.partData(listPath), nullptr);
    *unreadable = !list;
    if (!list)
        return files;
    // A FileLoc is relative to the folder of the list, not to the document folder. A page named
    // several times collects several files.
    for (const XNode* p : list->childrenNamed(QStringLiteral("Page")))
        files[p->attr(QStringLiteral("PageID")).trimmed().toLongLong()]
            << resolvePath(dirOf(listPath), p->childText(QStringLiteral("FileLoc")));
    return files;
}

// Fills *s from the source's document part. It fails when that part is absent or cannot be parsed,
// or when it lists no pages; a missing CommonData only leaves the defaults in place.
static bool readSource(const Document& src, SourceOfd* s)
{
    s->doc = &src;
    // The document and version the source shows, not always the first body.
    const QString docPath = src.docRootPath();
    if (docPath.isEmpty())
        return false;
    s->docDir = dirOf(docPath);
    s->docXml = parseXml(src.partData(docPath), nullptr);
    if (!s->docXml)
        return false;
    if (const XNode* cd = s->docXml->child(QStringLiteral("CommonData"))) {
        if (const XNode* pa = cd->child(QStringLiteral("PageArea"))) {
            QRectF r;
            // A box without a positive width and height is ignored, and A4 remains the default.
            if (parseBox(pa->childText(QStringLiteral("PhysicalBox")), &r) && r.width() > 0 && r.height() > 0)
                s->defaultBox = r;
        }
        // Public and document resources go into one list, in the order the source names them;
        // insertPages merges them into a single file.
        for (const XNode& c : cd->children)
            if (c.name == QLatin1String("PublicRes") || c.name == QLatin1String("DocumentRes"))
                s->docRes << resolvePath(s->docDir, c.text);
        for (const XNode* t : cd->childrenNamed(QStringLiteral("TemplatePage")))
            s->templates.insert(t->attr(QStringLiteral("ID")).trimmed().toLongLong(),
                                qMakePair(resolvePath(s->docDir, t->attr(QStringLiteral("BaseLoc"))),
                                          t->attr(QStringLiteral("ZOrder"), QStringLiteral("Background"))));
    }
    if (const XNode* pages = s->docXml->child(QStringLiteral("Pages")))
        for (const XNode* p : pages->childrenNamed(QStringLiteral("Page")))
            s->pagePaths << resolvePath(s->docDir, p->attr(QStringLiteral("BaseLoc")));
    return !s->pagePaths.isEmpty();
}

bool OfdBackend::insertPicturePage(int at, const Document& src, int page, bool drawn,
                                   const std::function<bool()>* abort)
{
    // Makes a page from one picture of the source page, with a PDF's words laid over it. With
    // `drawn` false no picture is made and the page carries the words alone. `page` counts from 1,
    // and the source's size is in pixels at 96 per inch.
    const QSizeF px = src.pageSize(page);
    if (!px.isValid() || px.isEmpty())
        return false;
    QByteArray data;
    QString fmt = QStringLiteral("PNG");
    // The stored bytes are taken over unchanged only for a single picture, in PNG or JPEG, that
    // needs no turning; this avoids encoding it again. In the other cases data stays empty and the
    // page is rendered below.
    if (src.format() == Format::Image && src.pageCount() == 1 && pictureLengthsBounded(src.content())) {
        QByteArray raw = src.content();
        QBuffer b(&raw);
        b.open(QIODevice::ReadOnly);
        const QByteArray f = QImageReader::imageFormat(&b).toLower();
        // The buffer goes back to its start so that the second reader sees the file's header.
        b.seek(0);
        // A picture that its orientation tag turns goes in drawn upright, never as stored.
        const bool upright = QImageReader(&b).transformation() == QImageIOHandler::TransformationNone;
        if (upright && (f == "png" || f == "jpeg" || f == "jpg")) {
            data = raw;
            fmt = f == "png" ? QStringLiteral("PNG") : QStringLiteral("JPEG");
        }
    }
    if (data.isEmpty() && drawn) {
        // A page larger than the picture bound comes in at the finest resolution within it.
        const double scale = src.boundedScale(page, src.format() == Format::Pdf ? 2.0 : 1.0, kMaxPagePicturePixels);
        RenderRequest request;
        if (abort)
            request.abort = *abort;
        // A scale of zero or below gives a null image. Failing here leaves the package as it was,
        // since no part has been written and no ID taken yet.
        const QImage img = scale > 0 ? src.render(page, scale, 0, QRectF(), request) : QImage();
        if (img.isNull())
            return false;
        QBuffer b(&data);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    const QSizeF mm = px * (25.4 / 96.0);
    const QString dir = freePageDir();
    const QString media = newId(), obj = newId(), layer = newId();
    const QString file = QStringLiteral("Res/image_%1.%2").arg(media, fmt == QLatin1String("PNG") ? "png" : "jpg");
    // The picture lies in the "Res" folder beside PageRes.xml. That file names "Res" as its
    // BaseLoc, so its MediaFile entry holds the bare file name.
    if (drawn)
        m_pkg.write(dir + QLatin1Char('/') + file, data);
    // A PDF page's words come along as invisible text over the picture.
    QString words, fonts;
    // The font ID is taken before the text is built, because the text objects refer to it. The
    // font itself is declared only when there are words to use it.
    if (src.format() == Format::Pdf) {
        const QString font = newId();
        words = invisibleText(src.pageText(page), font, [this] { return newId(); });
        if (!words.isEmpty())
            fonts = QStringLiteral("<ofd:Fonts><ofd:Font ID=\"%1\" FontName=\"宋体\" FamilyName=\"宋体\"/></ofd:Fonts>")
                        .arg(font);
    }
    const QString medias = drawn ? QStringLiteral("<ofd:MultiMedias><ofd:MultiMedia ID=\"%1\" Type=\"Image\" Format=\"%2\">"
                                                  "<ofd:MediaFile>%3</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>")
                                       .arg(media, fmt, QFileInfo(file).fileName())
                                 : QString();
    // Written even when it holds neither font nor picture, because Content.xml below refers to it.
    m_pkg.write(dir + QStringLiteral("/PageRes.xml"),
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Res xmlns:ofd=\"%1\" BaseLoc=\"Res\">"
                               "%2%3</ofd:Res>")
                    .arg(QLatin1String(kOfdNs), fonts, medias)
                    .toUtf8());
    const QString box = boxOf(QRectF(QPointF(0, 0), mm));
    // An OFD image fills a square of one by one, which the CTM stretches to the size of the box:
    // for an A4 page by 210 across and 297 down.
    const QString picture =
        drawn ? QStringLiteral("<ofd:ImageObject") + attr("ID", obj) + attr("ResourceID", media) + attr("Boundary", box)
                    + attr("CTM", matrixText(QTransform::fromScale(mm.width(), mm.height()))) + QStringLiteral("/>")
              : QString();
    // The words follow the picture within the same layer. The five texts are filled in by one arg
    // call: with chained calls, a "%1" among the page's own words would be taken for a
    // placeholder.
    m_pkg.write(dir + QStringLiteral("/Content.xml"),
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Page xmlns:ofd=\"%1\">"
                               "<ofd:PageRes>PageRes.xml</ofd:PageRes><ofd:Area><ofd:PhysicalBox>%2</ofd:PhysicalBox></ofd:Area>"
                               "<ofd:Content><ofd:Layer ID=\"%3\" Type=\"Body\">%4%5</ofd:Layer></ofd:Content></ofd:Page>")
                    .arg(QLatin1String(kOfdNs), box, layer, picture, words)
                    .toUtf8());
    return insertPageNode(at, newId().toLongLong(), dir + QStringLiteral("/Content.xml"));
}

bool OfdBackend::insertPages(int at, const Document& src, const QList<int>& pages, ConvertReport* report,
                             const PageContentReader& read, const std::function<bool()>* abort,
                             const PageBudget& budget)
{
    // Both a null pointer and an empty function mean that the caller cannot give up.
    const auto givenUp = [abort] { return abort && *abort && (*abort)(); };
    if (at < 1 || at > m_pages.size() + 1 || pages.isEmpty())
        return false;
    // The page numbers are checked before anything is added, so a wrong one needs no undo.
    for (int p : pages)
        if (p < 1 || p > src.pageCount())
            return false;
    // From here to the lambda the state is recorded that undo puts back: part names, page list,
    // document tree, highest ID, and the contents of the two shared parts that converted pages may
    // rewrite.
    const QStringList names = m_pkg.names();
    const QSet<QString> before(names.begin(), names.end());
    if (!pageList(false) && !m_pagesInTree)
        return false;
    const QVector<PageRef> pagesBefore = m_pages;
    // A deep copy: the tree behind m_doc is edited in place while pages come in, so a second
    // pointer to it would change as well.
    const std::shared_ptr<XNode> docBefore = std::make_shared<XNode>(*m_doc);
    const qint64 maxBefore = m_maxId;
    // Converted pages add their fonts to the document's own resources.
    QString docResPath;
    for (const XNode& c : docChild(QStringLiteral("CommonData"), true)->children)
        if (c.name == QLatin1String("DocumentRes") && !c.text.trimmed().isEmpty()) {
            docResPath = resolvePath(m_docDir, c.text);
            break;
        }
    const QByteArray docResBefore = docResPath.isEmpty() ? QByteArray() : m_pkg.read(docResPath);
    const QHash<QByteArray, qint64> fontsBefore = m_importer.m_importedFonts;
    const QHash<qint64, OfdImporter::ImportedProgram> programsBefore = m_importer.m_fontPrograms;
    // Converted pages may bring annotations: the list of annotation files is put back too.
    m_annots.ensureAnnotations();
    const QString annotsPathBefore = m_annots.m_annotsPath;
    const QByteArray annotsBefore = m_annots.m_annotsPath.isEmpty() ? QByteArray() : m_pkg.read(m_annots.m_annotsPath);
    // Removes the parts added since the start, writes the two shared parts back, and empties the
    // annotation and resource caches so that they load again from those parts. The page index and
    // the document part are rebuilt last, from the restored m_pages and m_doc. It returns false so
    // that a failing step can end with "return undo()".
    auto undo = [&]() {
        for (const QString& n : m_pkg.names())
            if (!before.contains(n))
                m_pkg.remove(n);
        if (!docResBefore.isEmpty())
            m_pkg.write(docResPath, docResBefore);
        m_importer.m_importedFonts = fontsBefore;
        m_importer.m_fontPrograms = programsBefore;
        m_importer.m_fontCmaps.clear(); // resource IDs are given again
        if (!annotsBefore.isEmpty())
            m_pkg.write(annotsPathBefore, annotsBefore);
        m_annots.m_annotsLoaded = false;
        m_annots.m_annotsPath.clear();
        m_annots.m_annotsRoot.reset();
        m_annots.m_annotFiles.clear();
        m_resLoaded = false;
        m_docRes = ResSet();
        *m_doc = *docBefore;
        m_pages = pagesBefore;
        m_maxId = maxBefore;
        reindexPages();
        commitDocument();
        return false;
    };

    if (src.format() != Format::Ofd) {
        // A PDF page comes in as page objects; pictures, and pages whose content cannot be
        // carried, as one picture each.
        // A page too complex to draw, or past its budget, comes with its text only.
        const auto textOnly = [&](int i, const QString& why) {
            qCInfo(lcFixdoc) << "PDF page" << pages[i] << "comes in with its text only:" << why;
            if (report)
                report->blankPages.append(pages[i]);
            return insertPicturePage(at + i, src, pages[i], false);
        };
        // Each turn adds exactly one page or undoes the lot, so at + i keeps the new pages
        // together and in the order of `pages`, even when some come in as pictures or as text.
        for (int i = 0; i < pages.size(); ++i) {
            if (src.format() != Format::Pdf) {
                if (!insertPicturePage(at + i, src, pages[i], true, abort))
                    return undo();
                continue;
            }
            pagemodel::PageContent content;
            QString why;
            qint64 spentMs = 0;
            bool got;
            // A reader passed in fetches the content and reports the time it took. Without one,
            // the page is read here, and the stop function ends the reading when the caller gives
            // up or the budget runs out.
            if (read) {
                got = read(pages[i], &content, &why, &spentMs);
            } else {
                const PageSpend spend(budget);
                const std::function<bool()> stop = [&] { return givenUp() || spend.over(); };
                got = sourcePageContent(src, pages[i], &content, &why, &stop);
                spentMs = spend.elapsedMs();
                if (!got && spend.over()) {
                    // Running out of budget counts as undrawable, so the page goes to text only
                    // below and no second attempt is made to draw it as a picture.
                    content.undrawable = true;
                    why = QStringLiteral("past its budget");
                }
            }
            // A page given up is not drawn as a picture instead.
            if (!got && givenUp())
                return undo();
            // When the content was not read, or the importer refuses it, control goes on to the
            // fallbacks: text only for an undrawable page, otherwise a picture. `why` then holds
            // the reason for the log.
            if (got && m_importer.insertContentPage(at + i, content, &why)) {
                if (report) {
                    report->pictureAreas += content.pictureAreas;
                    report->boxedTextClips += content.boxedTextClips;
                }
                continue;
            }
            if (content.undrawable) {
                if (!textOnly(i, why))
                    return undo();
                continue;
            }
            // The picture takes what the read left of the page's budget.
            const PageSpend spend(budget, spentMs);
            const std::function<bool()> stop = [&] { return givenUp() || spend.over(); };
            if (insertPicturePage(at + i, src, pages[i], true, &stop)) {
                qCInfo(lcFixdoc) << "PDF page" << pages[i] << "comes in as a picture:" << why;
                if (report)
                    report->picturePages.append(pages[i]);
                continue;
            }
            // The picture has failed. Only an overrun budget leads on to text only; a caller who
            // gave up, or a failure for another reason, undoes the whole insert.
            if (givenUp() || !spend.over() || !textOnly(i, QStringLiteral("past its budget")))
                return undo();
        }
        // Done once after the last page, when the fonts have been collected from the whole batch.
        if (!m_importer.m_deferFontCuts)
            m_importer.finishImportedFonts();
        return true;
    }

    SourceOfd s;
    if (!readSource(src, &s))
        return false;
    // Source IDs move up by the highest ID in use here: with 500 in use, source ID 7 becomes 507.
    // The offset stays fixed for the whole call, so that pages, resources and annotations
    // renumbered at different times still match.
    const qint64 offset = m_maxId;
    qint64 maxSeen = 0;
    // Counts on through all merges, so two files called font.ttf become f1_font.ttf and
    // f2_font.ttf even within one folder.
    int fileNo = 0;
    // Resource files are merged into one tree; their font and media files are copied into the
    // tree's own "Res" folder, which its BaseLoc names.
    auto mergeRes = [&](const QStringList& paths, const QString& targetDir) -> QByteArray {
        XNode res;
        res.name = QStringLiteral("Res");
        res.qname = QStringLiteral("ofd:Res");
        res.attrs.push_back({QStringLiteral("xmlns:ofd"), QLatin1String(kOfdNs)});
        res.setAttr(QStringLiteral("BaseLoc"), QStringLiteral("Res"));
        for (const QString& path : paths) {
            auto tree = parseXml(src.partData(path), nullptr);
            if (!tree)
                continue;
            const QString base = resolvePath(dirOf(path), tree->attr(QStringLiteral("BaseLoc")));
            for (XNode& group : tree->children) {
                for (XNode& r : group.children)
                    for (XNode& c : r.children) {
                        if (c.name != QLatin1String("FontFile") && c.name != QLatin1String("MediaFile")
                            && c.name != QLatin1String("ICCProfile"))
                            continue;
                        // A path with a leading slash counts from the package root, others from
                        // the resource file's BaseLoc. If nothing is found there, the folder of
                        // the resource file itself is tried.
                        QString from = c.text.trimmed().startsWith(QLatin1Char('/')) ? resolvePath(QString(), c.text)
                                                                                      : resolvePath(base, c.text);
                        QByteArray data = src.partData(from);
                        if (data.isEmpty())
                            data = src.partData(from = resolvePath(dirOf(path), c.text));
                        if (data.isEmpty())
                            continue;
                        const QString name = QStringLiteral("f%1_%2").arg(++fileNo).arg(QFileInfo(from).fileName());
                        m_pkg.write(targetDir + QStringLiteral("/Res/") + name, data);
                        c.text = name;
                    }
                renumber(group, offset, &maxSeen);
                res.children.push_back(std::move(group));
            }
        }
        return writeXml(res);
    };

    // Each page's annotations come along, renumbered as its content.
    bool annotListLost = false;
    const QHash<qint64, QStringList> annotSources = sourceAnnotFiles(src, s, &annotListLost);
    QString sharedRes;
    for (int i = 0; i < pages.size(); ++i) {
        const QString dir = freePageDir();
        m_pkg.write(dir + QStringLiteral("/Content.xml"), QByteArray("<ofd:Page/>"));  // reserves the folder
        // The source's document resources are copied once, into the folder of the first new page.
        // The other new pages refer to that same file, so it must stay as long as one of them is
        // in use.
        if (sharedRes.isEmpty() && !s.docRes.isEmpty()) {
            sharedRes = dir + QStringLiteral("/DocRes.xml");
            m_pkg.write(sharedRes, mergeRes(s.docRes, dir));
        }
        const QString srcPath = s.pagePaths.value(pages[i] - 1);
        auto root = parseXml(src.partData(srcPath), nullptr);
        if (!root)
            return undo();
        QStringList ownRes;
        // The paths are resolved while it is still known which folder they count from: the page's
        // here, the template's further down.
        for (const XNode* pr : root->childrenNamed(QStringLiteral("PageRes")))
            ownRes << resolvePath(dirOf(srcPath), pr->text);
        // Templates of the source become layers of the page.
        XNode* content = ensureChild(*root, QStringLiteral("Content"), root->children.size());
        // The same layering as in inlineTemplates, but read from the source's parts, since its
        // templates are not in this document.
        std::vector<XNode> front, back;
        for (const XNode* t : root->childrenNamed(QStringLiteral("Template"))) {
            const qint64 tid = t->attr(QStringLiteral("TemplateID")).trimmed().toLongLong();
            const auto tp = s.templates.value(tid);
            auto tpl = parseXml(src.partData(tp.first), nullptr);
            if (!tpl)
                continue;
            const QString z = t->attr(QStringLiteral("ZOrder"), tp.second);
            for (const XNode* pr : tpl->childrenNamed(QStringLiteral("PageRes")))
                ownRes << resolvePath(dirOf(tp.first), pr->text);
            if (const XNode* tc = tpl->child(QStringLiteral("Content")))
                for (const XNode* layer : tc->childrenNamed(QStringLiteral("Layer"))) {
                    XNode l = *layer;
                    const bool fg = z.compare(QLatin1String("Foreground"), Qt::CaseInsensitive) == 0;
                    const bool bg = z.compare(QLatin1String("Background"), Qt::CaseInsensitive) == 0;
                    l.setAttr(QStringLiteral("Type"), fg ? QStringLiteral("Foreground")
                                                         : bg ? QStringLiteral("Background") : QStringLiteral("Body"));
                    (fg ? back : front).push_back(std::move(l));
                }
        }
        content = root->child(QStringLiteral("Content"));
        content->children.insert(content->children.begin(), front.begin(), front.end());
        for (XNode& l : back)
            content->children.push_back(std::move(l));
        // The template layers are in the page by now, and the old PageRes paths lead into the
        // source package; new ones to the merged files are added below. Actions are not carried
        // over.
        root->removeChildren(QStringLiteral("Template"));
        root->removeChildren(QStringLiteral("PageRes"));
        root->removeChildren(QStringLiteral("Actions"));
        // Without its own Area the page would take the default size of this document instead of
        // the source's.
        if (!root->child(QStringLiteral("Area")))
            setPageBox(*root, s.defaultBox);
        // Comes after the template layers have joined the page, so that they are shifted too.
        // mergeRes uses the same offset, which keeps the objects pointing at their fonts and
        // pictures.
        renumber(*root, offset, &maxSeen);
        if (!ownRes.isEmpty()) {
            m_pkg.write(dir + QStringLiteral("/PageRes.xml"), mergeRes(ownRes, dir));
            XNode pr;
            pr.name = QStringLiteral("PageRes");
            pr.qname = root->prefix() + pr.name;
            pr.text = QStringLiteral("PageRes.xml");
            root->children.insert(root->children.begin(), std::move(pr));
        }
        // Put in front of the page's own PageRes, and the stable sort keeps it there. The path
        // starts at the root because the file may lie in another page's folder.
        if (!sharedRes.isEmpty()) {
            XNode pr;
            pr.name = QStringLiteral("PageRes");
            pr.qname = root->prefix() + pr.name;
            pr.text = QLatin1Char('/') + sharedRes;
            root->children.insert(root->children.begin(), std::move(pr));
        }
        orderPage(*root);
        m_pkg.write(dir + QStringLiteral("/Content.xml"), writeXml(*root));
        XNode* pl = s.docXml->child(QStringLiteral("Pages"));
        // The source page's ID is the key to its annotation files. It stays 0 when the page has
        // none that can be read as a number.
        qint64 srcPageId = 0;
        if (pl) {
            auto list = pl->childrenNamed(QStringLiteral("Page"));
            if (pages[i] - 1 < int(list.size()))
                srcPageId = list[size_t(pages[i] - 1)]->attr(QStringLiteral("ID")).trimmed().toLongLong();
        }
        // The page ID is shifted by the offset as well, so it has to count towards the highest ID.
        maxSeen = qMax(maxSeen, srcPageId);
        std::vector<XNode> annots;
        // An unreadable list marks the pages of the whole insert as having lost annotations, an
        // unreadable file only the page it belongs to. Neither stops the insert; the report names
        // the pages.
        bool annotsLost = annotListLost;
        for (const QString& file : annotSources.value(srcPageId)) {
            auto tree = parseXml(src.partData(file), nullptr);
            if (!tree) {
                annotsLost = true;
                continue;
            }
            for (const XNode* a : tree->childrenNamed(QStringLiteral("Annot"))) {
                annots.push_back(*a);
                renumber(annots.back(), offset, &maxSeen);
            }
        }
        if (annotsLost) {
            qCWarning(lcFixdoc) << "annotations of page" << pages[i] << "not readable, not carried";
            if (report)
                report->annotationPages.append(pages[i]);
        }
        // Normally the source's page ID plus the offset. When the source gave none, or the ID is
        // taken because the same page comes in twice, a new one is drawn. m_maxId is raised first
        // so that the new ID lies above those already shifted: with offset 500 and a highest
        // source ID of 40, above 540.
        qint64 newPageId = srcPageId > 0 ? srcPageId + offset : 0;
        if (newPageId <= 0 || pageForId(newPageId) > 0) {
            m_maxId = qMax(m_maxId, offset + maxSeen);
            newPageId = newId().toLongLong();
        }
        if (!insertPageNode(at + i, newPageId, dir + QStringLiteral("/Content.xml")))
            return undo();
        if (!annots.empty()) {
            AnnotFile* f = m_annots.annotFile(newPageId, true);
            if (!f)
                return undo();
            for (XNode& a : annots) {
                // The annotations join a file with a prefix of its own, which may differ from the
                // one they were written with.
                reprefix(a, f->root->prefix());
                f->root->children.push_back(std::move(a));
            }
            m_pkg.write(f->path, writeXml(*f->root));
        }
    }
    // maxSeen holds source values, so the offset is added. IDs given out later then stay above the
    // ones brought in here.
    m_maxId = qMax(m_maxId, offset + maxSeen);
    newId();
    // The loaded resources date from before the merge, so they are dropped and read again, now
    // with the new pages' files.
    m_resLoaded = false;
    m_docRes = ResSet();
    ensureResources();
    commitDocument();
    return true;
}

bool OfdBackend::rotatePage(int pageNo, int degrees)
{
    if (pageNo < 1 || pageNo > m_pages.size() || degrees % 90 != 0)
        return false;
    // Brings turns in either direction to 0 to 3 quarters clockwise. -90 gives -1, then 3; 450
    // gives 5, then 1. The added 4 is needed because % keeps the sign in C++.
    const int quarter = ((degrees / 90) % 4 + 4) % 4;
    if (quarter == 0)
        return true;
    auto lp = page(pageNo - 1, nullptr);
    if (!lp)
        return false;
    XNode root = *lp->root;
    // Template content is shared with other pages and cannot be turned for one page alone, so it
    // is first copied into this page's tree.
    inlineTemplates(root);
    const QRectF box = lp->box;
    const double W = box.width(), H = box.height();
    // Page (box) coordinates to the turned page, clockwise.
    QTransform R = QTransform::fromTranslate(-box.x(), -box.y());
    // The three matrices map (x, y) to (H - y, x), to (W - x, H - y) and to (y, W - x). On an A4
    // page the top left corner goes to (297, 0), (210, 297) and (0, 210). The shift before them
    // lets the turned page start at 0, 0 even when the old box did not.
    if (quarter == 1)
        R = R * QTransform(0, 1, -1, 0, H, 0);
    else if (quarter == 2)
        R = R * QTransform(-1, 0, 0, -1, W, H);
    else
        R = R * QTransform(0, -1, 1, 0, 0, W);
    std::function<void(XNode&)> turn = [&](XNode& o) {
        for (XNode& c : o.children) {
            // A PageBlock only groups objects, so the ones inside it are turned, at any depth.
            if (c.name == QLatin1String("PageBlock")) {
                turn(c);
                continue;
            }
            QRectF b;
            if (!parseBox(c.attr(QStringLiteral("Boundary")), &b))
                continue;
            // The boundary stays an upright box. On A4 turned by one quarter, a box at (10, 20) of
            // 30 by 40 lands at (237, 10) and measures 40 by 30.
            const QRectF nb = R.mapRect(b);
            // Takes a point from the object's old box to the page, turns it, and brings it into
            // the new box. In the example above the corner (0, 0) goes to (10, 20), then (277,
            // 10), then (40, 0), the top right of the new box.
            const QTransform A = QTransform::fromTranslate(b.x(), b.y()) * R * QTransform::fromTranslate(-nb.x(), -nb.y());
            c.setAttr(QStringLiteral("Boundary"), boxOf(nb));
            mapBoundarySpace(c, A);
        }
    };
    if (XNode* content = root.child(QStringLiteral("Content")))
        for (XNode& layer : content->children)
            if (layer.name == QLatin1String("Layer"))
                turn(layer);
    // A quarter or three quarters swap width and height; half a turn keeps them.
    setPageBox(root, quarter == 2 ? QRectF(0, 0, W, H) : QRectF(0, 0, H, W));
    // The page keeps its path, ID and place, so only the loaded pages are dropped and the page
    // index stands.
    m_pkg.write(lp->path, writeXml(root));
    m_pageCache.clear();
    return true;
}

bool OfdBackend::clipPage(int pageNo, const QRectF& m, const QSizeF& newSizeMm)
{
    return clipPages({PageClip{pageNo, m, newSizeMm}});
}

bool OfdBackend::clipPages(const QList<PageClip>& clips)
{
    // Every new box is worked out before any page is written: a refused page changes none.
    QList<QPair<std::shared_ptr<LoadedPage>, QRectF>> boxes;
    // The first loop only reads and works out boxes; the second writes them.
    for (const PageClip& c : clips) {
        if (c.page < 1 || c.page > m_pages.size())
            return false;
        auto lp = page(c.page - 1, nullptr);
        if (!lp)
            return false;
        QRectF box = lp->box;
        const QSizeF& newSizeMm = c.newSizeMm;
        const QRectF& m = c.marginsMm;
        // The new size first, centred on the page; the margins are measured from its edges.
        if (newSizeMm.width() > 0 && newSizeMm.height() > 0) {
            if (!validSizeMm(newSizeMm))
                return false;
            const QPointF centre = box.center();
            box = QRectF(centre.x() - newSizeMm.width() / 2, centre.y() - newSizeMm.height() / 2, newSizeMm.width(),
                         newSizeMm.height());
        }
        // The rectangle holds four margins, not an area: x is left, y is top, width is right and
        // height is bottom. One negative value switches the cut off altogether. Margins of 10, 20,
        // 10 and 20 on A4 leave a box at (10, 20) of 190 by 257 mm.
        const bool cut = m.x() >= 0 && m.y() >= 0 && m.width() >= 0 && m.height() >= 0;
        if (cut)
            box = box.adjusted(m.x(), m.y(), -m.width(), -m.height());
        // Catches margins that meet or cross, since the remaining size falls below 1 mm or turns
        // negative.
        if (!validSizeMm(box.size()))
            return false;
        boxes.append(qMakePair(lp, box));
    }
    bool written = false;
    for (const auto& b : boxes) {
        // Pages whose box stays the same are not written again. For the others only the box
        // changes: objects outside it stay in the page's content.
        if (b.second == b.first->box)
            continue;
        XNode root = *b.first->root;
        setPageBox(root, b.second);
        m_pkg.write(b.first->path, writeXml(root));
        written = true;
    }
    if (written)
        m_pageCache.clear();
    return true;
}

} // namespace fixdoc
