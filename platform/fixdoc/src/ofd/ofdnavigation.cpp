// OFD outline, bookmarks, actions, attachments and custom tags.
#include "ofd/ofdedit.h"
#include "sign/der.h"
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"
#include "ofd/ofdwrite.h"
#include "paint/imagedecode.h"
#include "core/log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <QRegularExpression>

namespace fixdoc {

using namespace ofdwrite;
using namespace ofdedit;

// ---- outline and bookmarks -------------------------------------------

static void readDest(const OfdBackend* b, const XNode* dest, int* page, QPointF* pos)
{
    // Without a Dest the outputs keep what the caller put there, so the defaults of the item being
    // filled remain.
    if (!dest)
        return;
    *page = b->pageForId(idOf(dest->attr(QStringLiteral("PageID"))));
    *pos = QPointF(parseNumber(dest->attr(QStringLiteral("Left")), 0) * kMmToPx,
                   parseNumber(dest->attr(QStringLiteral("Top")), 0) * kMmToPx);
}

// The first Goto that has a Dest decides; later ones are ignored. Null means that the element
// leads to no destination.
static const XNode* gotoDest(const XNode& elem)
{
    if (const XNode* acts = elem.child(QStringLiteral("Actions")))
        for (const XNode* act : acts->childrenNamed(QStringLiteral("Action")))
            if (const XNode* g = act->child(QStringLiteral("Goto")))
                if (const XNode* d = g->child(QStringLiteral("Dest")))
                    return d;
    return nullptr;
}

// One outline entry without its children.
static OutlineItem readOutlineElem(const OfdBackend* b, const XNode& e)
{
    OutlineItem it;
    it.title = e.attr(QStringLiteral("Title"));
    // A missing Expanded means open, and writeOutline() relies on this when it leaves the
    // attribute out.
    it.expanded = parseBool(e.attr(QStringLiteral("Expanded")), true);
    readDest(b, gotoDest(e), &it.page, &it.pos);
    // The URI is looked up only if no page was found, which includes a Goto whose page ID is not
    // in the document. The first non-empty URI wins.
    if (it.page <= 0)
        if (const XNode* acts = e.child(QStringLiteral("Actions")))
            for (const XNode* act : acts->childrenNamed(QStringLiteral("Action")))
                if (const XNode* u = act->child(QStringLiteral("URI")))
                    if (it.uri.isEmpty())
                        it.uri = u->attr(QStringLiteral("URI"));
    return it;
}

static void readOutline(const OfdBackend* b, const XNode& parent, QList<OutlineItem>* out, int depth)
{
    // Bounds the recursion on deeply nested input: depths 0 to 64 are read and anything deeper is
    // dropped.
    if (depth > 64)
        return;
    for (const XNode* e : parent.childrenNamed(QStringLiteral("OutlineElem"))) {
        OutlineItem it = readOutlineElem(b, *e);
        // The children are filled in before the append, because the list stores a copy of the
        // item.
        readOutline(b, *e, &it.children, depth + 1);
        *out << it;
    }
}

// Removes the children named `local` from `parent` and hands them over, in order.
static std::vector<XNode> takeChildren(XNode& parent, const QString& local)
{
    // Nodes are moved, not copied, so pointers into parent.children are stale after the call. Both
    // groups keep their order.
    std::vector<XNode> taken, kept;
    for (XNode& c : parent.children)
        (c.name == local ? taken : kept).push_back(std::move(c));
    parent.children = std::move(kept);
    return taken;
}

// Whether two positions in pixels are the same place: the view keeps them in whole pixels.
static bool samePlace(const QPointF& a, const QPointF& b)
{
    // Each axis may differ by half a pixel: x values of 100.4 and 100 match, 101 and 100 do not.
    return std::abs(a.x() - b.x()) <= 0.5 && std::abs(a.y() - b.y()) <= 0.5;
}

// The actions an Actions element lists, in order; those of no known kind are left out.
static void readActions(const OfdBackend* b, const XNode& acts, QList<DocAction>* out)
{
    for (const XNode* act : acts.childrenNamed(QStringLiteral("Action"))) {
        DocAction a;
        a.event = act->attr(QStringLiteral("Event"));
        for (const XNode& c : act->children) {
            // Region is passed over because it does not tell the kind of action. The first other
            // child does, and the loop ends with it.
            if (c.name == QLatin1String("Region"))
                continue;
            // Any element name is taken as the type. For kinds other than Goto and URI just the
            // event and the type are filled in.
            a.type = c.name;
            if (c.name == QLatin1String("Goto")) {
                if (const XNode* d = c.child(QStringLiteral("Dest"))) {
                    readDest(b, d, &a.page, &a.pos);
                    a.destType = d->attr(QStringLiteral("Type"));
                    a.zoom = parseNumber(d->attr(QStringLiteral("Zoom")), 0);
                    a.endPos = QPointF(parseNumber(d->attr(QStringLiteral("Right")), 0) * kMmToPx,
                                       parseNumber(d->attr(QStringLiteral("Bottom")), 0) * kMmToPx);
                }
            } else if (c.name == QLatin1String("URI")) {
                a.uri = c.attr(QStringLiteral("URI"));
            }
            break;
        }
        // An Action that is empty or holds nothing but a Region has no type and is skipped.
        if (!a.type.isEmpty())
            *out << a;
    }
}

QList<DocAction> OfdBackend::documentActions()
{
    QList<DocAction> r;
    if (const XNode* acts = m_doc->child(QStringLiteral("Actions")))
        readActions(this, *acts, &r);
    return r;
}

// The actions of the objects in a page block (an annotation's appearance), nested blocks included.
static void collectActions(const OfdBackend* b, const XNode& block, QList<DocAction>* out, int depth)
{
    // Bounds the recursion through nested page blocks.
    if (depth > 16)
        return;
    for (const XNode& o : block.children) {
        if (const XNode* acts = o.child(QStringLiteral("Actions")))
            readActions(b, *acts, out);
        // Actions are read from every child, but only PageBlock children are searched further. The
        // result follows document order, depth first.
        if (o.name == QLatin1String("PageBlock"))
            collectActions(b, o, out, depth + 1);
    }
}

QList<DocAction> ofdedit::objectActions(const OfdBackend* b, const XNode& block)
{
    QList<DocAction> r;
    collectActions(b, block, &r, 0);
    return r;
}

// A Goto's destination as the format writes it: the position attributes its type uses (mm).
static void writeActionDest(XNode& d, qint64 pageId, const DocAction& a)
{
    static const QStringList types = {"XYZ", "Fit", "FitH", "FitV", "FitR"};
    // An unknown or empty type is written as XYZ, so the Dest always has a type from the list.
    const QString type = types.contains(a.destType) ? a.destType : QStringLiteral("XYZ");
    d.setAttr(QStringLiteral("Type"), type);
    d.setAttr(QStringLiteral("PageID"), QString::number(pageId));
    const bool xyz = type == QLatin1String("XYZ"), fitR = type == QLatin1String("FitR");
    // XYZ writes Left and Top, FitV Left, FitH Top, FitR all four edges, and Fit no position at
    // all. Pixels are divided by kMmToPx to get millimetres.
    if (xyz || fitR || type == QLatin1String("FitV"))
        d.setAttr(QStringLiteral("Left"), numText(a.pos.x() / kMmToPx));
    if (xyz || fitR || type == QLatin1String("FitH"))
        d.setAttr(QStringLiteral("Top"), numText(a.pos.y() / kMmToPx));
    if (fitR) {
        d.setAttr(QStringLiteral("Right"), numText(a.endPos.x() / kMmToPx));
        d.setAttr(QStringLiteral("Bottom"), numText(a.endPos.y() / kMmToPx));
    }
    // A zoom of 0 stands for none given, as the reader returns it. NaN fails the first comparison
    // and infinity the second.
    if (xyz && a.zoom > 0 && std::isfinite(a.zoom))
        d.setAttr(QStringLiteral("Zoom"), ratioText(a.zoom));
}

// An invisible path over the whole appearance box carrying the link's Goto and URI actions, so
// that any OFD reader follows a click on the area. Actions of other kinds, or a Goto to a page
// that is not there, are left out.
void ofdedit::writeLinkArea(XNode& ap, const QList<DocAction>& actions, const QSizeF& boxMm, const QString& id,
                          const OfdBackend* b)
{
    XNode& area = ap.addChild(QStringLiteral("PathObject"));
    area.setAttr(QStringLiteral("ID"), id);
    area.setAttr(QStringLiteral("Boundary"), boxOf(QRectF(QPointF(0, 0), boxMm)));
    area.setAttr(QStringLiteral("Stroke"), QStringLiteral("false"));
    XNode& acts = area.addChild(QStringLiteral("Actions"));
    for (const DocAction& a : actions) {
        // The page must exist, because its ID is what gets written.
        const bool go = a.type == QLatin1String("Goto") && a.page >= 1 && a.page <= b->pageCount();
        const bool uri = a.type == QLatin1String("URI") && !a.uri.isEmpty();
        if (!go && !uri)
            continue;
        XNode& act = acts.addChild(QStringLiteral("Action"));
        act.setAttr(QStringLiteral("Event"), QStringLiteral("CLICK"));
        if (go)
            writeActionDest(act.addChild(QStringLiteral("Goto")).addChild(QStringLiteral("Dest")), b->pageId(a.page),
                            a);
        else
            act.addChild(QStringLiteral("URI")).setAttr(QStringLiteral("URI"), a.uri);
    }
    // No action was kept, so the area would do nothing. It was the last child added, so pop_back()
    // removes it; `area` and `acts` are dangling from there on.
    if (acts.children.empty()) {
        ap.children.pop_back();
        return;
    }
    QPainterPath box;
    box.addRect(QRectF(QPointF(0, 0), boxMm));
    // Adding this child may reallocate area's children, so `acts` must not be used any more.
    area.addChild(QStringLiteral("AbbreviatedData")).text = pathData(box);
}

QList<FontResource> OfdBackend::fontResources()
{
    // Has to run before m_docRes is read.
    ensureResources();
    QList<FontResource> r;
    for (auto it = m_docRes.fonts.constBegin(); it != m_docRes.fonts.constEnd(); ++it) {
        const OfdFont& f = it.value();
        // The last field is true when the font has a file of its own.
        r << FontResource{it.key(), f.name, f.family, f.charset, f.bold, f.italic, f.file, QString(), !f.file.isEmpty()};
    }
    // Sorted by ID, so the order does not depend on how the container iterates.
    std::sort(r.begin(), r.end(), [](const FontResource& a, const FontResource& b) { return a.id < b.id; });
    return r;
}

QList<MediaResource> OfdBackend::mediaResources()
{
    ensureResources();
    QList<MediaResource> r;
    for (auto it = m_docRes.media.constBegin(); it != m_docRes.media.constEnd(); ++it)
        r << MediaResource{it.key(), it.value().type, it.value().format, it.value().file};
    std::sort(r.begin(), r.end(), [](const MediaResource& a, const MediaResource& b) { return a.id < b.id; });
    return r;
}

QList<OutlineItem> OfdBackend::outline()
{
    QList<OutlineItem> r;
    if (const XNode* o = m_doc->child(QStringLiteral("Outlines")))
        readOutline(this, *o, &r, 0);
    return r;
}

// Writes an XYZ destination without a zoom. setBookmarks() calls this first and then overrides
// Type where the bookmark has one.
static void writeDest(XNode& d, qint64 pageId, const QPointF& pos)
{
    d.setAttr(QStringLiteral("Type"), QStringLiteral("XYZ"));
    d.setAttr(QStringLiteral("PageID"), QString::number(pageId));
    d.setAttr(QStringLiteral("Left"), numText(pos.x() / kMmToPx));
    d.setAttr(QStringLiteral("Top"), numText(pos.y() / kMmToPx));
}

// Rebuilds the entries under `parent` from `items`. An entry that reads as before keeps its
// stored element (actions, attributes and numbers as written); only new or changed ones
// are written anew. `depth` bounds the nesting, as reading does.
static void writeOutline(const OfdBackend* b, XNode& parent, const QList<OutlineItem>& items, int depth)
{
    // The old entries leave the parent first. Those that no item claims are destroyed with this
    // vector, which is how deleted entries disappear.
    std::vector<XNode> old = takeChildren(parent, QStringLiteral("OutlineElem"));
    // Each stored element can be claimed once, so two identical entries keep two elements. It also
    // keeps the search from reading a node that was already moved away.
    std::vector<bool> used(old.size(), false);
    for (const OutlineItem& it : items) {
        size_t k = 0;
        for (; k < old.size(); ++k) {
            if (used[k])
                continue;
            const OutlineItem was = readOutlineElem(b, old[k]);
            // The URI is compared only when the item has no page and names one. An item with
            // neither page nor URI still matches a stored link of the same title, and that link is
            // kept.
            if (was.title == it.title && was.expanded == it.expanded && was.page == it.page
                && samePlace(was.pos, it.pos) && (it.page > 0 || it.uri.isEmpty() || was.uri == it.uri))
                break;
        }
        if (k < old.size()) {
            used[k] = true;
            parent.children.push_back(std::move(old[k]));
        } else {
            XNode& e = parent.addChild(QStringLiteral("OutlineElem"));
            e.setAttr(QStringLiteral("Title"), it.title);
            // Written only when false, since reading takes a missing attribute as true.
            if (!it.expanded)
                e.setAttr(QStringLiteral("Expanded"), QStringLiteral("false"));
            // A page takes precedence over a URI, as in readOutlineElem().
            if (it.page > 0) {
                XNode& a = e.addChild(QStringLiteral("Actions")).addChild(QStringLiteral("Action"));
                a.setAttr(QStringLiteral("Event"), QStringLiteral("CLICK"));
                writeDest(a.addChild(QStringLiteral("Goto")).addChild(QStringLiteral("Dest")), b->pageId(it.page),
                          it.pos);
            } else if (!it.uri.isEmpty()) {
                XNode& a = e.addChild(QStringLiteral("Actions")).addChild(QStringLiteral("Action"));
                a.setAttr(QStringLiteral("Event"), QStringLiteral("CLICK"));
                a.addChild(QStringLiteral("URI")).setAttr(QStringLiteral("URI"), it.uri);
            }
        }
        // Runs for kept entries too, as their match did not look at children; an item without
        // children thus clears the stored ones. back() is the entry just added in either branch.
        if (depth < 64)
            writeOutline(b, parent.children.back(), it.children, depth + 1);
    }
}

void OfdBackend::setOutline(const QList<OutlineItem>& items)
{
    if (items.isEmpty()) {
        // Nothing stored and nothing to store: returning here leaves the package unmodified.
        if (!m_doc->child(QStringLiteral("Outlines")))
            return;
        m_doc->removeChildren(QStringLiteral("Outlines"));
    } else {
        XNode* o = m_doc->child(QStringLiteral("Outlines"));
        // The outline is compared as text before and after. If the rebuild gives the same XML
        // there is no commit, and an unmodified package still returns its original bytes.
        const QByteArray before = o ? writeXml(*o) : QByteArray();
        // Looked up again because the element may have to be created.
        o = docChild(QStringLiteral("Outlines"), true);
        writeOutline(this, *o, items, 0);
        if (writeXml(*o) == before)
            return;
    }
    commitDocument();
}

QList<Bookmark> OfdBackend::bookmarks()
{
    QList<Bookmark> r;
    const XNode* bs = m_doc->child(QStringLiteral("Bookmarks"));
    if (!bs)
        return r;
    for (const XNode* b : bs->childrenNamed(QStringLiteral("Bookmark"))) {
        Bookmark m;
        m.name = b->attr(QStringLiteral("Name"));
        if (const XNode* d = b->child(QStringLiteral("Dest"))) {
            readDest(this, d, &m.page, &m.pos);
            m.type = d->attr(QStringLiteral("Type"));
            m.endPos = QPointF(parseNumber(d->attr(QStringLiteral("Right")), 0) * kMmToPx,
                               parseNumber(d->attr(QStringLiteral("Bottom")), 0) * kMmToPx);
            m.zoom = parseNumber(d->attr(QStringLiteral("Zoom")), 0);
        }
        // Bookmarks without a Dest are listed too. setBookmarks() needs this: entry k here must be
        // the k-th stored Bookmark element.
        r << m;
    }
    return r;
}

// Whether a bookmark as stored reads as `m`; the view fills in "XYZ" for a missing type and
// keeps the zoom as a float.
static bool sameBookmark(const Bookmark& was, const Bookmark& m)
{
    const auto type = [](const QString& t) { return t.isEmpty() ? QStringLiteral("XYZ") : t; };
    // The zoom tolerance is relative above 1 and absolute below: a stored 2.5 may differ by
    // 0.000025, a stored 0.5 by 0.00001.
    return was.name == m.name && was.page == m.page && type(was.type) == type(m.type)
           && samePlace(was.pos, m.pos) && samePlace(was.endPos, m.endPos)
           && std::abs(was.zoom - m.zoom) <= 1e-5 * std::max(1.0, std::abs(was.zoom));
}

void OfdBackend::setBookmarks(const QList<Bookmark>& items)
{
    // Bookmarks that read as before keep their stored element, numbers as written.
    const QList<Bookmark> before = bookmarks();
    // The size test comes first because std::equal walks `before` for as many entries as `items`
    // has. An unchanged list ends here without a commit.
    if (items.size() == before.size() && std::equal(items.begin(), items.end(), before.begin(), sameBookmark))
        return;
    std::vector<XNode> old;  // in the order bookmarks() lists them
    if (XNode* bs = m_doc->child(QStringLiteral("Bookmarks")))
        old = takeChildren(*bs, QStringLiteral("Bookmark"));
    std::vector<bool> used(old.size(), false);
    // An empty list removes the Bookmarks element itself instead of leaving it empty.
    if (items.isEmpty()) {
        m_doc->removeChildren(QStringLiteral("Bookmarks"));
    } else {
        XNode* bs = docChild(QStringLiteral("Bookmarks"), true);
        for (const Bookmark& m : items) {
            int k = 0;
            // before[k] describes old[k], so the first unused match tells which stored element to
            // move back. The new list decides the order.
            while (k < before.size() && (used[size_t(k)] || !sameBookmark(before[k], m)))
                ++k;
            if (k < before.size()) {
                used[size_t(k)] = true;
                bs->children.push_back(std::move(old[size_t(k)]));
                continue;
            }
            XNode& b = bs->addChild(QStringLiteral("Bookmark"));
            b.setAttr(QStringLiteral("Name"), m.name);
            XNode& d = b.addChild(QStringLiteral("Dest"));
            writeDest(d, pageId(m.page), m.pos);
            // Replaces the XYZ that writeDest() has just set.
            if (!m.type.isEmpty())
                d.setAttr(QStringLiteral("Type"), m.type);
            // isNull() is true when both coordinates are 0. Leaving out Right and Bottom then
            // loses nothing, since they read back as 0.
            if (!m.endPos.isNull()) {
                d.setAttr(QStringLiteral("Right"), numText(m.endPos.x() / kMmToPx));
                d.setAttr(QStringLiteral("Bottom"), numText(m.endPos.y() / kMmToPx));
            }
            if (m.zoom > 0)
                d.setAttr(QStringLiteral("Zoom"), ratioText(m.zoom));
        }
    }
    commitDocument();
}

// ---- attachments and custom tags --------------------------------------

static std::shared_ptr<XNode> readList(Package& pkg, const std::shared_ptr<XNode>& doc, const QString& docDir,
                                       const QString& name, QString* path)
{
    // Null comes back when the document names no list, its location is blank or the list does not
    // parse. In the first two cases *path is not set.
    const XNode* n = doc->child(name);
    if (!n || n->text.trimmed().isEmpty())
        return nullptr;
    *path = resolvePath(docDir, n->text);
    // Parsed afresh from the package on every call, so a caller that changes the list must write
    // it back itself.
    return parseXml(pkg.read(*path), nullptr);
}

// An attachment's file: producers give its location relative to the list or, some, to the document.
static QString attachmentFile(const Package& pkg, const QString& listPath, const QString& docDir, const QString& loc)
{
    // With the list at Doc_0/Attachs/Attachments.xml, a location of a.pdf is tried as
    // Doc_0/Attachs/a.pdf and then as Doc_0/a.pdf. If neither exists, the first is returned.
    const QString besideList = resolvePath(dirOf(listPath), loc);
    if (pkg.contains(besideList))
        return besideList;
    const QString inDocument = resolvePath(docDir, loc);
    return pkg.contains(inDocument) ? inDocument : besideList;
}

QList<Attachment> OfdBackend::attachments()
{
    QList<Attachment> r;
    QString path;
    auto list = readList(m_pkg, m_doc, m_docDir, QStringLiteral("Attachments"), &path);
    if (!list)
        return r;
    for (const XNode* a : list->childrenNamed(QStringLiteral("Attachment"))) {
        Attachment x;
        x.id = a->attr(QStringLiteral("ID"));
        x.name = a->attr(QStringLiteral("Name"));
        x.format = a->attr(QStringLiteral("Format"));
        x.creationDate = a->attr(QStringLiteral("CreationDate"));
        x.modDate = a->attr(QStringLiteral("ModDate"));
        // In kilobytes, the unit addAttachment() writes.
        x.sizeKB = parseNumber(a->attr(QStringLiteral("Size")), 0);
        x.visible = parseBool(a->attr(QStringLiteral("Visible")), true);
        x.usage = a->attr(QStringLiteral("Usage"));
        x.fileLoc = attachmentFile(m_pkg, path, m_docDir, a->childText(QStringLiteral("FileLoc")));
        r << x;
    }
    return r;
}

QByteArray OfdBackend::attachmentData(int index)
{
    // The index is the position in the attachments() list, so it shifts when an earlier attachment
    // is removed.
    const QList<Attachment> all = attachments();
    if (index < 0 || index >= all.size())
        return {};
    return m_pkg.read(all[index].fileLoc);
}

bool OfdBackend::addAttachment(const QString& name, const QByteArray& data, const QString& format)
{
    QString path;
    auto list = readList(m_pkg, m_doc, m_docDir, QStringLiteral("Attachments"), &path);
    if (!list) {
        list = newRoot(QStringLiteral("Attachments"));
        // The same relative path goes into the document root on the next line; the two must agree
        // or readList() will not find the new list.
        path = resolvePath(m_docDir, QStringLiteral("Attachs/Attachments.xml"));
        docChild(QStringLiteral("Attachments"), true)->text = QStringLiteral("Attachs/Attachments.xml");
    }
    // Also raises MaxUnitID in the document tree, so commitDocument() below is needed even when
    // the list already existed.
    const QString id = newId();
    // The stored file name is ours: the user's name may hold path separators.
    QString ext = format.isEmpty() ? QFileInfo(name).suffix() : format;
    // Only ASCII letters and digits survive, so a format of tar.gz becomes targz.
    ext.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    // With ID 57 and report.pdf this gives attach_57.pdf. The extension is cut to ten characters
    // in the file name, while Format keeps it whole.
    const QString file = QStringLiteral("attach_%1%2").arg(id, ext.isEmpty() ? QString() : QStringLiteral(".") + ext.left(10));
    m_pkg.write(resolvePath(dirOf(path), file), data);
    XNode& a = list->addChild(QStringLiteral("Attachment"));
    a.setAttr(QStringLiteral("ID"), QStringLiteral("attach_") + id);   // an xs:ID cannot start with a digit
    a.setAttr(QStringLiteral("Name"), name);
    if (!ext.isEmpty())
        a.setAttr(QStringLiteral("Format"), ext);
    a.setAttr(QStringLiteral("CreationDate"), QDateTime::currentDateTime().toString(Qt::ISODate));
    // Bytes to kilobytes: 1536 is written as 1.5.
    a.setAttr(QStringLiteral("Size"), numText(data.size() / 1024.0));
    // Relative to the list's folder, the first place attachmentFile() looks.
    a.addChild(QStringLiteral("FileLoc")).text = file;
    m_pkg.write(path, writeXml(*list));
    commitDocument();
    return true;
}

bool OfdBackend::removeAttachment(int index)
{
    QString path;
    auto list = readList(m_pkg, m_doc, m_docDir, QStringLiteral("Attachments"), &path);
    if (!list)
        return false;
    int k = 0;
    auto& ch = list->children;
    for (size_t i = 0; i < ch.size(); ++i) {
        if (ch[i].name != QLatin1String("Attachment"))
            continue;
        // k counts Attachment elements only, matching the order of attachments().
        if (k++ == index) {
            // Resolved before the erase, which destroys the element holding the location.
            const QString file = attachmentFile(m_pkg, path, m_docDir, ch[i].childText(QStringLiteral("FileLoc")));
            ch.erase(ch.begin() + long(i));
            // Producers keep attachments among the resources too: the file goes only when
            // no other attachment and no document resource still names it.
            bool shared = false;
            // The removed entry is already gone from the list, so a match here means that another
            // attachment uses the file.
            for (const XNode* a : list->childrenNamed(QStringLiteral("Attachment")))
                shared =
                    shared || attachmentFile(m_pkg, path, m_docDir, a->childText(QStringLiteral("FileLoc"))) == file;
            ensureResources();
            for (const OfdMedia& m : qAsConst(m_docRes.media))
                shared = shared || m.file == file || m.global == file;
            for (const OfdFont& f : qAsConst(m_docRes.fonts))
                shared = shared || f.file == file;
            if (!shared)
                m_pkg.remove(file);
            // Only the list changes. The document goes on naming it, even when it is now empty, so
            // no document commit is needed.
            m_pkg.write(path, writeXml(*list));
            return true;
        }
    }
    // No attachment has this index, and nothing was written.
    return false;
}

QList<CustomTag> OfdBackend::customTags()
{
    QList<CustomTag> r;
    QString path;
    auto list = readList(m_pkg, m_doc, m_docDir, QStringLiteral("CustomTags"), &path);
    if (!list)
        return r;
    for (const XNode* t : list->childrenNamed(QStringLiteral("CustomTag"))) {
        CustomTag c;
        c.typeId = t->attr(QStringLiteral("TypeID"));
        c.nameSpace = t->attr(QStringLiteral("NameSpace"), c.typeId);   // older lists name it so
        const QString sl = t->childText(QStringLiteral("SchemaLoc"));
        // Stays empty when no schema is given, so that a missing one is not turned into a path.
        if (!sl.isEmpty())
            c.schemaLoc = resolvePath(dirOf(path), sl);
        // Unlike attachments, tag files are resolved from the list's folder alone.
        c.fileLoc = resolvePath(dirOf(path), t->childText(QStringLiteral("FileLoc")));
        r << c;
    }
    return r;
}

QByteArray OfdBackend::customTagData(int index)
{
    const QList<CustomTag> all = customTags();
    return index >= 0 && index < all.size() ? m_pkg.read(all[index].fileLoc) : QByteArray();
}

bool OfdBackend::setCustomTagData(int index, const QByteArray& xml)
{
    const QList<CustomTag> all = customTags();
    // Data that does not parse as XML is refused, and the stored file stays as it was.
    if (index < 0 || index >= all.size() || !parseXml(xml, nullptr))
        return false;
    // The bytes are stored as given, not rewritten from the parsed tree. The list entry still
    // points to the same file, so neither the list nor the document has to be written.
    m_pkg.write(all[index].fileLoc, xml);
    return true;
}

} // namespace fixdoc
