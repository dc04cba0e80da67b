/*
 * Handles what an OFD document holds beside its page content: annotations, signatures and seals,
 * outline, bookmarks, attachments, custom tags, permissions, document information, and the
 * deleting and moving of pages. Readers turn XML nodes into plain structs, with lengths converted
 * from millimetres to pixels; writers go the other way, edit the node tree in memory and then
 * write it back into the package. Annotation files, signatures and seal pictures are loaded on
 * first use and kept in members, some of them guarded by m_lazy because renders run side by side.
 * An edit that touches the document's root tree has to end in commitDocument, one to the document
 * information in commitOfd. Deleting a page is the widest operation: it follows the page's
 * resources, annotations, bookmarks and Gotos through the package, in an order that matters.
 */
#include "der.h"
#include "ofd.h"
#include "ofdutil.h"
#include "ofdwrite.h"
#include "imagedecode.h"
#include "log.h"
#include "pdfoutput.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <QRegularExpression>

namespace fixdoc {

using namespace ofdwrite;

AnnotAppearance appearanceOf(const XNode& ap);   // ofdobjects.cpp
void writeAppearance(XNode& ap, const AnnotAppearance& a, const QSizeF& boxMm, const std::function<QString()>& newId);

// Text that is no number gives 0, and so does a missing attribute, so an ID of 0 means "none" in
// the code below.
static qint64 idOf(const QString& s)
{
    return s.trimmed().toLongLong();
}

// Boxes in the XML are in millimetres, while the structs handed to callers carry pixels. toMm is
// the inverse, used on the way back into the file.
static QRectF toPx(const QRectF& mm)
{
    return QRectF(mm.x() * kMmToPx, mm.y() * kMmToPx, mm.width() * kMmToPx, mm.height() * kMmToPx);
}

// Declared ahead because annotations() and putAnnotation() use these two, while their bodies stand
// with the other action code further down.
static QList<DocAction> objectActions(const OfdBackend* b, const XNode& block);
static void writeLinkArea(XNode& ap, const QList<DocAction>& actions, const QSizeF& boxMm, const QString& id,
                          const OfdBackend* b);

static QRectF toMm(const QRectF& px)
{
    return QRectF(px.x() / kMmToPx, px.y() / kMmToPx, px.width() / kMmToPx, px.height() / kMmToPx);
}

// The node carries both its bare name, which lookups compare, and the prefixed one, which is
// written out. The root has to declare the ofd prefix itself, or the written file would use an
// undeclared namespace prefix.
static std::shared_ptr<XNode> newRoot(const QString& local)
{
    auto r = std::make_shared<XNode>();
    r->name = local;
    r->qname = QStringLiteral("ofd:") + local;
    r->attrs.push_back({QStringLiteral("xmlns:ofd"), QStringLiteral("http://www.ofdspec.org/2016")});
    return r;
}

// The elements of the document's root and of its CommonData, and of a DocInfo, in the order
// the format's sequences want them.
static const QStringList kDocumentOrder = {"CommonData",  "Pages",     "Outlines",   "Permissions",
                                           "Actions",     "VPreferences", "Bookmarks", "Annotations",
                                           "CustomTags",  "Attachments",  "Extensions"};
static const QStringList kCommonDataOrder = {"MaxUnitID", "PageArea", "PublicRes", "DocumentRes", "TemplatePage",
                                             "DefaultCS"};
static const QStringList kDocInfoOrder = {"DocID",   "Title",    "Author",   "Subject",  "Abstract",
                                          "CreationDate", "ModDate", "DocUsage", "Cover", "Keywords",
                                          "Creator", "CreatorVersion", "CustomDatas"};

// Puts the children of `n` named in `order` into that order (unknown ones last, each group
// keeping its own order), so that what the writer keeps of other writers' files passes the check.
static void sortChildren(XNode& n, const QStringList& order)
{
    // A name not in the list ranks just past its end. With the six names of kCommonDataOrder,
    // PageArea ranks 1 and a foreign element ranks 6, so it sorts behind the known ones.
    const auto rank = [&order](const XNode& c) {
        const int i = order.indexOf(c.name);
        return i < 0 ? order.size() : i;
    };
    // The sort has to be stable: elements such as TemplatePage may occur several times, and their
    // order among themselves must not change.
    std::stable_sort(n.children.begin(), n.children.end(),
                     [&rank](const XNode& a, const XNode& b) { return rank(a) < rank(b); });
}

// Writes the root tree into the package. Sorting moves the nodes about inside their vectors, so an
// XNode pointer taken from docChild() or child() before this call may point at another element
// afterwards and must be looked up again.
void OfdBackend::commitDocument()
{
    // The result is not used here; the call is made for the state it leaves in m_pagesInTree,
    // which decides whether the tree is complete enough to be written.
    pageList(false);
    if (!m_pagesInTree)
        return;   // written without its pages, the document would lose them
    sortChildren(*m_doc, kDocumentOrder);
    if (XNode* cd = m_doc->child(QStringLiteral("CommonData")))
        sortChildren(*cd, kCommonDataOrder);
    m_pkg.write(m_docPath, writeXml(*m_doc));
}

// Counterpart of commitDocument for OFD.xml, where the DocInfo lives. Without a body there is
// nothing to sort and the tree is written as it stands.
void OfdBackend::commitOfd()
{
    if (m_body)
        if (XNode* info = m_body->child(QStringLiteral("DocInfo")))
            sortChildren(*info, kDocInfoOrder);
    m_pkg.write(QStringLiteral("OFD.xml"), writeXml(*m_ofd));
}

// Finds a child of the document's root, or with `create` inserts an empty one at its place in the
// sequence. The pointer leads into the children vector, so the next insertion, removal or sort
// there makes it stale.
XNode* OfdBackend::docChild(const QString& name, bool create)
{
    if (XNode* c = m_doc->child(name))
        return c;
    if (!create)
        return nullptr;
    // The new element goes before the first child of higher rank. Creating Outlines (rank 2) among
    // CommonData, Pages and Bookmarks (ranks 0, 1, 6) gives at = 2, in front of Bookmarks. A child
    // of unknown name has index -1 and is passed over; with no higher one the element goes to the
    // end.
    const int want = kDocumentOrder.indexOf(name);
    size_t at = m_doc->children.size();
    for (size_t i = 0; i < m_doc->children.size(); ++i)
        if (kDocumentOrder.indexOf(m_doc->children[i].name) > want) {
            at = i;
            break;
        }
    XNode n;
    n.name = name;
    n.qname = m_doc->prefix() + name;
    m_doc->children.insert(m_doc->children.begin() + long(at), std::move(n));
    return &m_doc->children[at];
}

// Raises the counter and mirrors it into MaxUnitID, in the tree alone. The caller must run
// commitDocument afterwards, or the stored maximum stays behind the IDs already given out in other
// parts.
QString OfdBackend::newId()
{
    ++m_maxId;
    if (XNode* cd = m_doc->child(QStringLiteral("CommonData"))) {
        XNode* mx = cd->child(QStringLiteral("MaxUnitID"));
        if (!mx) {
            // Put in front because MaxUnitID comes first in the CommonData sequence. The insertion
            // moves the other children, so `mx` is taken from the vector only after it.
            cd->children.insert(cd->children.begin(), XNode());
            mx = &cd->children.front();
            mx->name = QStringLiteral("MaxUnitID");
            mx->qname = cd->prefix() + mx->name;
        }
        mx->text = QString::number(m_maxId);
    }
    return QString::number(m_maxId);
}

// ---- annotations -------------------------------------------------------

void OfdBackend::ensureAnnotations()
{
    if (m_annotsLoaded)
        return;
    // Set before anything is read, so a document whose list is absent or does not parse is not
    // tried again on each call.
    m_annotsLoaded = true;
    const XNode* a = m_doc->child(QStringLiteral("Annotations"));
    if (!a || a->text.trimmed().isEmpty())
        return;
    m_annotsPath = resolvePath(m_docDir, a->text);
    m_annotsRoot = parseXml(m_pkg.read(m_annotsPath), nullptr);
    if (!m_annotsRoot)
        return;
    // Only the paths are gathered here; annotFile() parses a page's file when it is first asked
    // for. If two entries name the same page, the later one stays in the table.
    for (const XNode* p : m_annotsRoot->childrenNamed(QStringLiteral("Page"))) {
        AnnotFile f;
        f.path = resolvePath(dirOf(m_annotsPath), p->childText(QStringLiteral("FileLoc")));
        m_annotFiles.insert(idOf(p->attr(QStringLiteral("PageID"))), f);
    }
}

// Gives the annotation file of a page, with its tree parsed. Without `create` the result is null
// for a page that has no entry or whose file does not parse; with it, list, entry and file are
// made as needed. The pointer leads into m_annotFiles, so fetch it again once entries were added
// or removed.
AnnotFile* OfdBackend::annotFile(qint64 pageId, bool create)
{
    ensureAnnotations();
    auto it = m_annotFiles.find(pageId);
    if (it == m_annotFiles.end()) {
        if (!create)
            return nullptr;
        // The first annotation of a document without a usable list also needs the list itself, and
        // the root has to name it. `a` is not touched after commitDocument, which may have moved
        // the node.
        if (!m_annotsRoot) {
            m_annotsRoot = newRoot(QStringLiteral("Annotations"));
            m_annotsPath = resolvePath(m_docDir, QStringLiteral("Annots/Annotations.xml"));
            XNode* a = docChild(QStringLiteral("Annotations"), true);
            a->text = QStringLiteral("Annots/Annotations.xml");
            a->children.clear();
            commitDocument();
        }
        AnnotFile f;
        // pageForId gives a page number counted from 1, or 0 when no page has the ID. That is why
        // pagePath gets idx - 1, and why an unknown page falls back to the directory of the list.
        const int idx = pageForId(pageId);
        // New annotation files go beside the page content.
        const QString pageDir = idx > 0 ? dirOf(pagePath(idx - 1)) : dirOf(m_annotsPath);
        f.path = resolvePath(pageDir, QStringLiteral("Annotation.xml"));
        // Pages often share a directory, so the name is counted up until it is free:
        // Annotation.xml, then Annotation_1.xml, Annotation_2.xml and so on.
        for (int k = 1; m_pkg.contains(f.path); ++k)
            f.path = resolvePath(pageDir, QStringLiteral("Annotation_%1.xml").arg(k));
        f.root = newRoot(QStringLiteral("PageAnnot"));
        XNode& pe = m_annotsRoot->addChild(QStringLiteral("Page"));
        pe.setAttr(QStringLiteral("PageID"), QString::number(pageId));
        // The list and the page's file may lie in different directories. The leading slash makes
        // the location count from the package root instead of from the list.
        pe.addChild(QStringLiteral("FileLoc")).text = QStringLiteral("/") + f.path;
        // List and file are both written at once, so the package does not hold an entry that names
        // an absent part, even while the caller has yet to add its annotation.
        m_pkg.write(m_annotsPath, writeXml(*m_annotsRoot));
        m_pkg.write(f.path, writeXml(*f.root));
        it = m_annotFiles.insert(pageId, f);
    }
    // The parsed tree stays in the table. Later edits work on this one tree, which is then written
    // as a whole, so reading the part separately and writing it back would lose edits or be
    // overwritten.
    if (!it->root) {
        it->root = parseXml(m_pkg.read(it->path), nullptr);
        if (!it->root) {
            if (!create)
                return nullptr;
            it->root = newRoot(QStringLiteral("PageAnnot"));
        }
    }
    return &it.value();
}

// Lists the resource files a page's or template's content part names, resolved against the
// directory of that part. Content that does not parse gives an empty list, as if it named none.
QStringList OfdBackend::pageResFiles(const QString& contentPath)
{
    QStringList r;
    // The resource list comes before the layers, which need no tree here.
    const auto tree =
        parseXmlWithoutList(m_pkg.read(contentPath), nullptr, QStringLiteral("Content"), [](const XNode&) {});
    if (tree)
        for (const XNode* pr : tree->childrenNamed(QStringLiteral("PageRes")))
            r << resolvePath(dirOf(contentPath), pr->text);
    return r;
}

// Collects the font, media and colour profile files that one resource list refers to. An
// unreadable list gives an empty set.
QSet<QString> OfdBackend::resourceFileParts(const QString& resPath)
{
    QSet<QString> r;
    const auto tree = parseXml(m_pkg.read(resPath), nullptr);
    if (!tree)
        return r;
    // File names in a resource list count from its BaseLoc, which itself counts from the directory
    // of the list.
    const QString base = resolvePath(dirOf(resPath), tree->attr(QStringLiteral("BaseLoc")));
    // The files hang three levels down: a group such as Fonts, a resource in it, and in that the
    // element naming the file. The names of groups and resources do not matter here, only the name
    // of the innermost element.
    for (const XNode& group : tree->children)
        for (const XNode& res : group.children)
            for (const XNode& c : res.children)
                if (c.name == QLatin1String("FontFile") || c.name == QLatin1String("MediaFile")
                    || c.name == QLatin1String("ICCProfile"))
                    r.insert(resourceFile(resPath, base, c.text));
    return r;
}

// Removes those of the given resource lists that nothing left in the document refers to, and then
// the files that only those lists named. deletePage() must have taken the page out of m_pages
// before this, or the page would keep its own resources.
void OfdBackend::dropPageResources(const QStringList& files)
{
    // What the document, its templates and its other pages still name stays (names match as
    // the package finds them, in any case).
    QSet<QString> kept;
    if (const XNode* cd = m_doc->child(QStringLiteral("CommonData")))
        for (const XNode& c : cd->children)
            if (c.name == QLatin1String("PublicRes") || c.name == QLatin1String("DocumentRes"))
                kept.insert(resolvePath(m_docDir, c.text).toLower());
    // A set, since several pages may name one content part and each part has to be parsed just
    // once.
    QSet<QString> contents;
    for (int i = 0; i < m_pages.size(); ++i)
        contents.insert(pagePath(i));
    for (const QString& t : qAsConst(m_templatePaths))
        contents.insert(t);
    for (const QString& c : qAsConst(contents))
        for (const QString& r : pageResFiles(c))
            kept.insert(r.toLower());
    QStringList dropped;
    // Names are compared in lower case, and a list already gathered or missing from the package is
    // skipped.
    for (const QString& f : files)
        if (!kept.contains(f.toLower()) && !dropped.contains(f) && m_pkg.contains(f))
            dropped << f;
    if (dropped.isEmpty())
        return;
    // A font or picture may be named by two resource lists. The parts of the lists that stay are
    // gathered first, so that a shared file outlives the list being dropped.
    QSet<QString> keptParts;
    for (const QString& r : qAsConst(kept))
        for (const QString& f : resourceFileParts(r))
            keptParts.insert(f.toLower());
    for (const QString& r : qAsConst(dropped)) {
        for (const QString& f : resourceFileParts(r))
            if (!keptParts.contains(f.toLower()) && m_pkg.contains(f))
                dropPart(f);
        // The list itself goes last: resourceFileParts has to read it from the package to learn
        // which files hang on it.
        dropPart(r);
    }
}

// Takes a part out of the package together with what the caches hold under its path. Removing it
// from the package alone would let old sizes, fonts or pictures turn up for a new part of that
// name.
void OfdBackend::dropPart(const QString& path)
{
    m_pkg.remove(path);
    // A page inserted later may write a part of the same name.
    m_sizeCache.remove(path);
    m_fontKeys.remove(QStringLiteral("file:") + path);
    // One path can have several cached pictures. They stand next to each other in the map, so the
    // loop erases until the key changes, and takes each picture's size off the running total
    // before its entry is gone.
    for (auto it = m_images.find(path); it != m_images.end() && it.key() == path;) {
        m_imageBytes -= it->image.sizeInBytes();
        it = m_images.erase(it);
    }
}

// Takes the entries of one page out of the annotation list and the table, then drops the files
// they named. A page without entries causes no write at all.
void OfdBackend::dropPageAnnotations(qint64 pageId)
{
    ensureAnnotations();
    if (!m_annotsRoot)
        return;
    QStringList files;
    auto& entries = m_annotsRoot->children;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->name == QLatin1String("Page") && idOf(it->attr(QStringLiteral("PageID"))) == pageId) {
            // More than one entry may carry the same PageID, so the files are gathered in a list.
            // They are resolved against the directory of the list, as when loading.
            files << resolvePath(dirOf(m_annotsPath), it->childText(QStringLiteral("FileLoc")));
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    if (files.isEmpty())
        return;
    // This must happen before `named` is built from the table, or the page's own entry would count
    // as a user of the file and keep it.
    m_annotFiles.remove(pageId);
    m_pkg.write(m_annotsPath, writeXml(*m_annotsRoot));
    // A file another page's entry names stays.
    QSet<QString> named;
    for (const AnnotFile& f : qAsConst(m_annotFiles))
        named.insert(f.path.toLower());
    for (const QString& f : qAsConst(files))
        if (!f.isEmpty() && !named.contains(f.toLower()) && m_pkg.contains(f))
            dropPart(f);
}

// Where the go-tos of a deleted page led: the page, and the bookmarks that went with it.
struct GoneTarget {
    qint64 pageId = 0;
    QSet<QString> marks;
};

// Whether `action` is a Goto to the gone page or to a bookmark that went with it.
static bool goesTo(const XNode& action, const GoneTarget& gone)
{
    const XNode* g = action.child(QStringLiteral("Goto"));
    if (!g)
        return false;
    // A Goto leads either to a Dest or to a Bookmark by name. When a Dest is present it alone
    // decides, and the bookmark name is not looked at.
    if (const XNode* d = g->child(QStringLiteral("Dest")))
        return idOf(d->attr(QStringLiteral("PageID"))) == gone.pageId;
    const XNode* m = g->child(QStringLiteral("Bookmark"));
    return m && gone.marks.contains(m->attr(QStringLiteral("Name")));
}

// Takes the Gotos to the gone page out of the Actions of `holder`, and the Actions element once
// it holds no action; true when one went.
static bool dropGotos(XNode& holder, const GoneTarget& gone)
{
    XNode* acts = holder.child(QStringLiteral("Actions"));
    if (!acts)
        return false;
    // The sizes before and after the erase tell whether an action went. Callers rely on that
    // answer to decide whether a part has to be written again.
    auto& ch = acts->children;
    const size_t before = ch.size();
    ch.erase(std::remove_if(ch.begin(), ch.end(),
                            [&gone](const XNode& a) { return a.name == QLatin1String("Action") && goesTo(a, gone); }),
             ch.end());
    if (ch.size() == before)
        return false;
    if (acts->childrenNamed(QStringLiteral("Action")).empty())
        holder.removeChildren(QStringLiteral("Actions"));
    return true;
}

// Outline entries lose their Gotos to the gone page. An entry left with no action goes, unless
// entries stand under it: it stays as their heading.
static bool dropOutlineGotos(XNode& parent, const GoneTarget& gone, int depth)
{
    // Bounds the recursion for deeply nested files; readOutline and writeOutline stop at the same
    // depth.
    if (depth > 64)
        return false;
    bool changed = false;
    auto& ch = parent.children;
    for (size_t i = 0; i < ch.size();) {
        XNode& e = ch[i];
        if (e.name == QLatin1String("OutlineElem")) {
            // The children are treated first, so that the test below sees what is left of them. If
            // an entry and its one child both led to the gone page, the child is erased first, and
            // then the parent has neither action nor child and goes too.
            changed |= dropOutlineGotos(e, gone, depth + 1);
            if (dropGotos(e, gone)) {
                changed = true;
                // Tested only when a Goto was taken out just now, so an entry that had no action
                // from the start is left in place.
                if (!e.child(QStringLiteral("Actions")) && !e.child(QStringLiteral("OutlineElem"))) {
                    ch.erase(ch.begin() + long(i));
                    // No step forward here: the erase has moved the next entry to index i.
                    continue;
                }
            }
        }
        ++i;
    }
    return changed;
}

// The objects of a page block (an annotation's appearance) lose their Gotos to the gone page;
// *left counts the actions they keep.
static bool dropBlockGotos(XNode& block, const GoneTarget& gone, int* left, int depth)
{
    // The same bound that collectActions uses when reading, so both look at the same objects.
    if (depth > 16)
        return false;
    bool changed = false;
    for (XNode& o : block.children) {
        changed |= dropGotos(o, gone);
        // Counted after the drop, so *left holds what survives. It adds up over the objects and
        // nested blocks, and the caller sets it to 0 for each annotation.
        if (const XNode* acts = o.child(QStringLiteral("Actions")))
            *left += int(acts->childrenNamed(QStringLiteral("Action")).size());
        if (o.name == QLatin1String("PageBlock"))
            changed |= dropBlockGotos(o, gone, left, depth + 1);
    }
    return changed;
}

// Every element below `n` (a page's own actions, its objects at any depth) loses its Gotos to
// the gone page; the elements themselves stay.
static bool dropTreeGotos(XNode& n, const GoneTarget& gone, int depth)
{
    if (depth > 64)
        return false;
    bool changed = dropGotos(n, gone);
    for (XNode& c : n.children)
        changed |= dropTreeGotos(c, gone, depth + 1);
    return changed;
}

// Removes the ways that lead to a deleted page from bookmarks, outline, open action, annotations,
// pages and templates. Without `links` the work ends after the root tree, and annotation files and
// page content are left untouched.
void OfdBackend::dropGotosTo(qint64 pageId, bool links)
{
    // Document.xml is written by the caller.
    GoneTarget gone;
    gone.pageId = pageId;
    // Bookmarks come first because the later steps need gone.marks: a Goto may name a bookmark
    // instead of a page, and goesTo() can recognise it only once the names that went are known.
    if (XNode* bs = m_doc->child(QStringLiteral("Bookmarks"))) {
        auto& ch = bs->children;
        const size_t before = ch.size();
        QSet<QString> kept;
        for (const XNode& b : ch) {
            if (b.name != QLatin1String("Bookmark"))
                continue;
            const XNode* d = b.child(QStringLiteral("Dest"));
            (d && idOf(d->attr(QStringLiteral("PageID"))) == pageId ? gone.marks : kept)
                .insert(b.attr(QStringLiteral("Name")));
        }
        // A name another bookmark still carries still leads somewhere.
        gone.marks.subtract(kept);
        ch.erase(std::remove_if(ch.begin(), ch.end(),
                                [pageId](const XNode& b) {
                                    const XNode* d = b.child(QStringLiteral("Dest"));
                                    return b.name == QLatin1String("Bookmark") && d
                                           && idOf(d->attr(QStringLiteral("PageID"))) == pageId;
                                }),
                 ch.end());
        // The size check keeps a Bookmarks element that was already empty, or held other things,
        // from being removed when nothing was taken out of it.
        if (ch.size() != before && !bs->child(QStringLiteral("Bookmark")))
            m_doc->removeChildren(QStringLiteral("Bookmarks"));
    }
    if (XNode* o = m_doc->child(QStringLiteral("Outlines")))
        if (dropOutlineGotos(*o, gone, 0) && !o->child(QStringLiteral("OutlineElem")))
            m_doc->removeChildren(QStringLiteral("Outlines"));
    // The open action too: with none left the document opens at its first page.
    dropGotos(*m_doc, gone);
    if (!links)
        return;
    // A link that leads nowhere else goes; one that also opens a web address keeps it. Other
    // annotations only lose the Gotos of their appearance.
    ensureAnnotations();
    QSet<QString> seen; // entries may share a file
    // keys() gives a copy of the page IDs. That is needed because storeAnnotFile() may take
    // entries out of m_annotFiles during the loop; annotFile() then gives null for those, and they
    // are skipped.
    for (qint64 page : m_annotFiles.keys()) {
        AnnotFile* f = annotFile(page, false);
        if (!f || seen.contains(f->path.toLower()))
            continue;
        seen.insert(f->path.toLower());
        bool changed = false;
        auto& ch = f->root->children;
        for (size_t i = 0; i < ch.size();) {
            XNode& a = ch[i];
            // Counts the actions that survive in the appearances of this one annotation.
            int left = 0;
            bool dropped = false;
            if (a.name == QLatin1String("Annot"))
                for (XNode& ap : a.children)
                    if (ap.name == QLatin1String("Appearance"))
                        dropped |= dropBlockGotos(ap, gone, &left, 0);
            changed |= dropped;
            // An annotation goes only if this pass took an action from it, nothing is left, and it
            // is a Link. A Link that had no action before stays, and so does a Stamp that lost its
            // last one.
            if (dropped && left == 0 && a.attr(QStringLiteral("Type")) == QLatin1String("Link"))
                ch.erase(ch.begin() + long(i));
            else
                ++i;
        }
        // With its last annotation gone, storeAnnotFile() removes the file and its table entry, so
        // `f` must not be used after this.
        if (changed)
            storeAnnotFile(*f);
    }
    // The pages and templates left: their own actions and their objects' (the objects stay).
    QStringList parts;
    for (int i = 0; i < m_pages.size(); ++i)
        parts << pagePath(i);
    for (const QString& t : qAsConst(m_templatePaths))
        parts << t;
    // Pages and templates may share a part; each path is read and rewritten once.
    QSet<QString> done;
    bool written = false;
    for (const QString& path : qAsConst(parts)) {
        if (path.isEmpty() || done.contains(path))
            continue;
        done.insert(path);
        const QByteArray data = m_pkg.read(path);
        if (!data.contains("Goto")) // most pages have none: no need to read them
            continue;
        QString err;
        auto tree = parseXml(data, &err);
        if (!tree) {
            qCWarning(lcFixdoc) << "unreadable page kept as it is" << path << err;
            continue;
        }
        if (dropTreeGotos(*tree, gone, 0)) {
            m_pkg.write(path, writeXml(*tree));
            written = true;
        }
    }
    // The caches were filled from the parts as they were before the rewrite. They are emptied
    // under the lock because renders may be reading them.
    if (written) {
        QMutexLocker lock(&m_lazy);
        m_templates.clear();
        m_templateFiles.clear();
    }
}

// Reads one page's annotations into structs. An invalid page number, or a page without an
// annotation file, gives an empty list.
QList<Annotation> OfdBackend::annotations(int page)
{
    QList<Annotation> r;
    AnnotFile* f;
    {
        // Renders ask too (which annotations to hide), side by side.
        QMutexLocker lock(&m_lazy);
        // The lock covers only the lookup, which may load the list and parse the file. The tree is
        // read outside it.
        f = annotFile(pageId(page), false);
    }
    if (!f || page < 1 || page > m_pages.size())
        return r;
    for (const XNode* a : f->root->childrenNamed(QStringLiteral("Annot"))) {
        Annotation x;
        x.id = idOf(a->attr(QStringLiteral("ID")));
        x.page = page;
        x.type = a->attr(QStringLiteral("Type"));
        x.subtype = a->attr(QStringLiteral("Subtype"));
        x.creator = a->attr(QStringLiteral("Creator"));
        x.lastModDate = a->attr(QStringLiteral("LastModDate"));
        // These defaults apply when an attribute is missing: Visible, Print and ReadOnly count as
        // true, NoZoom and NoRotate as false. putAnnotation() writes just the values that differ,
        // so the two have to stay in step.
        x.visible = parseBool(a->attr(QStringLiteral("Visible")), true);
        x.print = parseBool(a->attr(QStringLiteral("Print")), true);
        x.noZoom = parseBool(a->attr(QStringLiteral("NoZoom")), false);
        x.noRotate = parseBool(a->attr(QStringLiteral("NoRotate")), false);
        x.readOnly = parseBool(a->attr(QStringLiteral("ReadOnly")), true);
        x.remark = a->childText(QStringLiteral("Remark"));
        if (const XNode* ps = a->child(QStringLiteral("Parameters")))
            for (const XNode* p : ps->childrenNamed(QStringLiteral("Parameter")))
                x.parameters << qMakePair(p->attr(QStringLiteral("Name")), p->text);
        if (const XNode* ap = a->child(QStringLiteral("Appearance"))) {
            QRectF b;
            if (parseBox(ap->attr(QStringLiteral("Boundary")), &b))
                x.boundary = toPx(b);
            QByteArray xml;
            for (const XNode& c : ap->children) {
                // Each child is written as a document of its own, so its XML declaration is cut
                // off up to "?>". The pieces then join into one fragment that putAnnotation() can
                // take back through appendFragment.
                QByteArray one = writeXml(c);
                one = one.mid(one.indexOf("?>") + 2);
                xml += one;
            }
            x.appearanceXml = QString::fromUtf8(xml);
            x.appearance = appearanceOf(*ap);
            x.actions = objectActions(this, *ap);
        }
        r << x;
    }
    return r;
}

// Adds one annotation and writes both its file and the document's root, since a new ID changes
// MaxUnitID. Returns the ID, or 0 when putAnnotation() refused it.
qint64 OfdBackend::addAnnotation(const Annotation& a)
{
    AnnotFile* f = nullptr;
    const qint64 id = putAnnotation(a, &f);
    if (!id)
        return 0;
    m_pkg.write(f->path, writeXml(*f->root));
    commitDocument();
    return id;
}

// Adds many annotations but writes each touched file and the root just once. The result has one
// entry per input in the same order, with 0 for an annotation that was refused.
QList<qint64> OfdBackend::addAnnotations(const QList<Annotation>& list)
{
    QList<qint64> ids;
    QSet<qint64> touched; // page IDs: the file table may move as files are added
    for (const Annotation& a : list) {
        AnnotFile* f = nullptr;
        ids << putAnnotation(a, &f);
        if (ids.last())
            touched.insert(pageId(a.page));
    }
    // The files are looked up again by page ID, since pointers from the first loop may be stale by
    // now.
    for (qint64 page : qAsConst(touched))
        if (AnnotFile* f = annotFile(page, false))
            m_pkg.write(f->path, writeXml(*f->root));
    if (!touched.isEmpty())
        commitDocument();
    return ids;
}

// Appends one annotation to the tree of its page without writing anything; the caller writes the
// file and then the root. Returns 0 and leaves *file unset for a bad page number, an appearance
// that does not parse, or a missing file.
qint64 OfdBackend::putAnnotation(const Annotation& a, AnnotFile** file)
{
    if (a.page < 1 || a.page > m_pages.size())
        return 0;
    // The given XML is parsed into a separate node first. If it turns out malformed, the page's
    // tree has not been touched and no half-made annotation is left in it.
    XNode appearance;
    appearance.name = QStringLiteral("Appearance");
    if (!a.appearanceXml.isEmpty() && !appendFragment(appearance, a.appearanceXml))
        return 0;
    AnnotFile* f = annotFile(pageId(a.page), true);
    if (!f)
        return 0;
    // A positive ID is kept, so an annotation taken out and put back can keep its identity.
    // Otherwise a new one is drawn, which also raises MaxUnitID.
    const QString id = a.id > 0 ? QString::number(a.id) : newId();
    XNode& n = f->root->addChild(QStringLiteral("Annot"));
    n.setAttr(QStringLiteral("ID"), id);
    n.setAttr(QStringLiteral("Type"), a.type.isEmpty() ? QStringLiteral("Stamp") : a.type);
    if (!a.subtype.isEmpty())
        n.setAttr(QStringLiteral("Subtype"), a.subtype);
    n.setAttr(QStringLiteral("Creator"), a.creator);
    // With no date given, today's is used; a given one goes through xsDate.
    n.setAttr(QStringLiteral("LastModDate"),
              a.lastModDate.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : xsDate(a.lastModDate));
    if (!a.visible)
        n.setAttr(QStringLiteral("Visible"), QStringLiteral("false"));
    if (!a.print)
        n.setAttr(QStringLiteral("Print"), QStringLiteral("false"));
    if (a.noZoom)
        n.setAttr(QStringLiteral("NoZoom"), QStringLiteral("true"));
    if (a.noRotate)
        n.setAttr(QStringLiteral("NoRotate"), QStringLiteral("true"));
    if (!a.readOnly)
        n.setAttr(QStringLiteral("ReadOnly"), QStringLiteral("false"));
    if (!a.remark.isEmpty())
        n.addChild(QStringLiteral("Remark")).text = a.remark;
    if (!a.parameters.isEmpty()) {
        XNode& ps = n.addChild(QStringLiteral("Parameters"));
        for (const auto& p : a.parameters) {
            XNode& pn = ps.addChild(QStringLiteral("Parameter"));
            pn.setAttr(QStringLiteral("Name"), p.first);
            pn.text = p.second;
        }
    }
    // The last child given to `n`. That matters because `ap` refers into the children of `n`, and
    // adding another would move them and leave the reference stale.
    XNode& ap = n.addChild(QStringLiteral("Appearance"));
    ap.setAttr(QStringLiteral("Boundary"), boxOf(toMm(a.boundary)));
    for (XNode& c : appearance.children)
        ap.children.push_back(std::move(c));
    // Stored XML has precedence: the structured appearance is written only when no XML was given,
    // so the objects do not appear twice.
    if (a.appearanceXml.isEmpty())
        writeAppearance(ap, a.appearance, toMm(a.boundary).size(), [this] { return newId(); });
    // The clickable area is added only when no object in the appearance carries an action. An
    // annotation read by annotations() and put back with its XML already has its actions there,
    // and a second set would double them.
    if (!a.actions.isEmpty() && objectActions(this, ap).isEmpty())
        writeLinkArea(ap, a.actions, toMm(a.boundary).size(), newId(), this);
    *file = f;
    return id.toLongLong();
}

// Removes the first annotation with this ID from the page's file. The root tree is not written, as
// nothing in it changes. Returns false when the page has no file or the ID is not in it.
bool OfdBackend::removeAnnotation(int page, qint64 id)
{
    AnnotFile* f = annotFile(pageId(page), false);
    if (!f)
        return false;
    auto& ch = f->root->children;
    for (size_t i = 0; i < ch.size(); ++i)
        if (ch[i].name == QLatin1String("Annot") && idOf(ch[i].attr(QStringLiteral("ID"))) == id) {
            ch.erase(ch.begin() + long(i));
            storeAnnotFile(*f);
            return true;
        }
    return false;
}

// Writes the file back, or removes it when no Annot is left in it.
void OfdBackend::storeAnnotFile(const AnnotFile& f)
{
    if (!f.root->childrenNamed(QStringLiteral("Annot")).empty()) {
        m_pkg.write(f.path, writeXml(*f.root));
        return;
    }
    // A page's annotation file holds at least one annotation: an emptied one goes, with every
    // list entry that names it.
    QList<qint64> pages;
    // The page IDs are gathered before any entry is dropped, because dropPageAnnotations() changes
    // the table this loop walks through.
    for (auto it = m_annotFiles.cbegin(); it != m_annotFiles.cend(); ++it)
        if (it->path.compare(f.path, Qt::CaseInsensitive) == 0)
            pages << it.key();
    for (qint64 id : qAsConst(pages))
        dropPageAnnotations(id); // f goes with its entry
}

// A watermark placed under the page's text: multiplied in, so dark content stays dark.
static bool isUnderContent(const XNode& annot)
{
    // The first parameter called FV.Watermark decides: the text "below" means under the content,
    // any other text means on top. Without that parameter the watermark is painted like other
    // annotations.
    if (annot.attr(QStringLiteral("Type")) != QLatin1String("Watermark"))
        return false;
    if (const XNode* ps = annot.child(QStringLiteral("Parameters")))
        for (const XNode* p : ps->childrenNamed(QStringLiteral("Parameter")))
            if (p->attr(QStringLiteral("Name")) == QLatin1String("FV.Watermark"))
                return p->text == QLatin1String("below");
    return false;
}

// Paints the annotations of a page in stored order, leaving out those that are invisible, hidden
// by the job or, when printing, not meant for print. `t` takes millimetres on the page to the
// device.
void OfdBackend::paintAnnotations(QPainter* p, int page, const QTransform& t, const PaintJob& job)
{
    const bool forPrint = job.flags & RenderForPrint;
    AnnotFile* f;
    {
        // Held only while the file is looked up and perhaps parsed; the painting itself runs
        // without it, so that renders do not wait for each other.
        QMutexLocker lock(&m_lazy);
        f = annotFile(pageId(page), false);
    }
    if (!f)
        return;
    // An appearance may refer to fonts and images of its page, so the walker gets the page's
    // resources. If the page cannot be had, the annotations are still painted, with a null
    // resource set.
    auto lp = this->page(page - 1, nullptr);
    const ResSet* res = lp ? &lp->res : nullptr;
    // Annotations' words are no text of the page: an export to PDF draws them as any PDF output.
    const PdfOutput::Pause notPageText;
    for (const XNode* a : f->root->childrenNamed(QStringLiteral("Annot"))) {
        if (!parseBool(a->attr(QStringLiteral("Visible")), true))
            continue;
        if (forPrint && !parseBool(a->attr(QStringLiteral("Print")), true))
            continue;
        if (job.hides(a->attr(QStringLiteral("ID")).trimmed().toLongLong()))
            continue;
        // Multiply is used on raster engines alone. On any other kind, such as a PDF or printer
        // engine, the watermark is painted in the normal mode.
        const bool under = isUnderContent(*a) && p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster;
        for (const XNode* ap : a->childrenNamed(QStringLiteral("Appearance"))) {
            QRectF b;
            parseBox(ap->attr(QStringLiteral("Boundary")), &b);
            OfdWalker w(this, res, p, nullptr, &job);
            // Saved and restored around each appearance, so that the composition mode and whatever
            // the walker sets do not carry over to the next one.
            p->save();
            if (under)
                p->setCompositionMode(QPainter::CompositionMode_Multiply);
            // Objects in an appearance are placed relative to its Boundary. Qt applies the left
            // factor first: the point (0, 0) moves to (b.x, b.y) in millimetres, and only then
            // does `t` take it to the device.
            w.walkContainer(*ap, QTransform::fromTranslate(b.x(), b.y()) * t, DrawParamState(), 1.0, 0);
            p->restore();
        }
    }
}

// ---- signatures --------------------------------------------------------

void OfdBackend::ensureSignatures()
{
    // Loads the signature list once. Both the signature data and the paths needed to fetch signed
    // values and seals later are gathered in the same pass.
    if (m_signsLoaded)
        return;
    m_signsLoaded = true;
    const QString sp = m_body ? m_body->childText(QStringLiteral("Signatures")) : QString();
    if (sp.isEmpty())
        return;
    // The Signatures location stands in the body in OFD.xml, not in Document.xml, so it is not
    // resolved against m_docDir.
    const QString listPath = resolvePath(QString(), sp);
    auto list = parseXml(m_pkg.read(listPath), nullptr);
    if (!list)
        return;
    for (const XNode* s : list->childrenNamed(QStringLiteral("Signature"))) {
        Signature sig;
        sig.id = s->attr(QStringLiteral("ID"));
        sig.type = s->attr(QStringLiteral("Type"), QStringLiteral("Seal"));
        sig.path = resolvePath(dirOf(listPath), s->attr(QStringLiteral("BaseLoc")));
        QString valuePath, sealPath;
        // When the signature's own file cannot be parsed, the entry is still added with what the
        // list says, and its two paths stay empty. The count of signatures therefore matches the
        // list.
        if (auto x = parseXml(m_pkg.read(sig.path), nullptr)) {
            const QString dir = dirOf(sig.path);
            valuePath = resolvePath(dir, x->childText(QStringLiteral("SignedValue")));
            if (const XNode* si = x->child(QStringLiteral("SignedInfo"))) {
                if (const XNode* pr = si->child(QStringLiteral("Provider"))) {
                    sig.providerName = pr->attr(QStringLiteral("ProviderName"));
                    sig.company = pr->attr(QStringLiteral("Company"));
                    sig.version = pr->attr(QStringLiteral("Version"));
                }
                sig.signatureMethod = si->childText(QStringLiteral("SignatureMethod"));
                sig.dateTime = si->childText(QStringLiteral("SignatureDateTime"));
                if (const XNode* refs = si->child(QStringLiteral("References"))) {
                    sig.checkMethod = refs->attr(QStringLiteral("CheckMethod"));
                    for (const XNode* r : refs->childrenNamed(QStringLiteral("Reference")))
                        sig.references << qMakePair(r->attr(QStringLiteral("FileRef")),
                                                    QByteArray::fromBase64(r->childText(QStringLiteral("CheckValue")).toLatin1()));
                }
                for (const XNode* st : si->childrenNamed(QStringLiteral("StampAnnot"))) {
                    SignatureStamp stamp;
                    // Stamp IDs may carry letters, as in "s12", but the struct holds a number. The
                    // non-digits are removed first, which gives 12; without that the conversion
                    // would yield 0.
                    stamp.id = idOf(st->attr(QStringLiteral("ID")).remove(QRegularExpression(QStringLiteral("[^0-9]"))));
                    // The file names the page by ID; here it becomes a page number from 1, or 0
                    // when there is no such page. paintStamps() then finds no page for the stamp
                    // and does not draw it.
                    stamp.page = pageForId(idOf(st->attr(QStringLiteral("PageRef"))));
                    QRectF b, c;
                    if (parseBox(st->attr(QStringLiteral("Boundary")), &b))
                        stamp.boundary = toPx(b);
                    if (parseBox(st->attr(QStringLiteral("Clip")), &c))
                        stamp.clip = toPx(c);
                    sig.stamps << stamp;
                }
                // The seal element is optional. Without it sealPath stays empty, and sealData()
                // and sealImage() rely on the signed value alone.
                if (const XNode* seal = si->child(QStringLiteral("Seal")))
                    sealPath = resolvePath(dir, seal->childText(QStringLiteral("BaseLoc")));
            }
        }
        // The three lists grow together and share one index: entry i of the paths belongs to
        // signature i. A change that skips one of these appends would shift all later signatures.
        m_signs << sig;
        m_signedValuePaths << valuePath;
        m_sealPaths << sealPath;
    }
}

QList<Signature> OfdBackend::signatures()
{
    ensureSignatures();
    return m_signs;
}

// An index out of range or a signature without a known path gives empty data.
QByteArray OfdBackend::signedValue(int i)
{
    ensureSignatures();
    return i >= 0 && i < m_signs.size() && !m_signedValuePaths[i].isEmpty() ? m_pkg.read(m_signedValuePaths[i])
                                                                            : QByteArray();
}

// Gives the seal's own data, taken from inside the signed value if it is found there, otherwise
// from the separate seal file.
QByteArray OfdBackend::sealData(int i)
{
    ensureSignatures();
    if (i < 0 || i >= m_signs.size())
        return {};
    QByteArray s = derSealOfSignature(signedValue(i));
    if (s.isEmpty() && !m_sealPaths[i].isEmpty())
        s = m_pkg.read(m_sealPaths[i]);
    return s;
}

QByteArray OfdBackend::signatureFile(int i)
{
    ensureSignatures();
    return i >= 0 && i < m_signs.size() ? m_pkg.read(m_signs[i].path) : QByteArray();
}

// Gives the picture of signature i, looked for in the signed value first and then in the seal
// file. The result is kept in m_sealImages, which paintStamps() fills under m_lazy.
QImage OfdBackend::sealImage(int i)
{
    ensureSignatures();
    if (i < 0 || i >= m_signs.size())
        return {};
    auto it = m_sealImages.constFind(i);
    if (it != m_sealImages.constEnd())
        return it.value();
    QByteArray pic = derFindPicture(signedValue(i));
    if (pic.isEmpty() && !m_sealPaths[i].isEmpty())
        pic = derFindPicture(m_pkg.read(m_sealPaths[i]));
    QImage img;
    // "PK" are the first two bytes of a ZIP archive, and an OFD document is one. Other data is
    // given to the image decoder.
    if (pic.startsWith("PK")) {
        // The seal is itself an OFD document: render its first page.
        auto nested = std::make_shared<OfdBackend>();
        QString err;
        if (nested->load(pic, &err)) {
            const QSizeF sz = nested->pageSize(1);
            // Enlarges the page up to four times, as long as its longer side stays within 1200
            // pixels. A 100 by 200 page allows 6, is held to 4 and gives 400 by 800; a 600 by 300
            // page gets 2 and gives 1200 by 600. The inner qMax keeps an empty page from dividing
            // by zero.
            const double sc = qMin(4.0, 1200.0 / qMax(1.0, qMax(sz.width(), sz.height())));
            // At least one pixel each way: an image with a zero side would be null and could not
            // be painted on.
            img = QImage(qMax(1, int(sz.width() * sc)), qMax(1, int(sz.height() * sc)), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(sc, sc);
            // Without the seal document's own seals: each could hold a further document, as
            // deep as the file is long.
            PaintJob job;
            job.flags = RenderContent | RenderAnnotations;
            nested->paint(&p, 1, job, &err);
        }
    } else if (!pic.isEmpty()) {
        img = decodeImage(pic);
    }
    // A null image is stored as well, so a seal that could not be decoded is not tried again at
    // each repaint.
    m_sealImages.insert(i, img);
    return img;
}

// Works in two steps: the stamps of this page and their pictures are gathered under the lock, then
// drawn without it. The copies made in between keep the drawing independent of the shared lists.
void OfdBackend::paintStamps(QPainter* p, int page, const QTransform& t)
{
    struct Stamp { SignatureStamp st; QImage img; };
    QList<Stamp> stamps;
    {
        QMutexLocker lock(&m_lazy);
        ensureSignatures();
        for (int i = 0; i < m_signs.size(); ++i)
            for (const SignatureStamp& st : m_signs[i].stamps)
                if (st.page == page && !st.boundary.isEmpty())
                    stamps << Stamp{st, sealImage(i)};
    }
    for (const Stamp& s : stamps) {
        {
            const SignatureStamp& st = s.st;
            const QImage& img = s.img;
            if (img.isNull())
                continue;
            // Stamps are in page coordinates; t already holds the page origin shift.
            const QTransform pt = QTransform::fromScale(1 / kMmToPx, 1 / kMmToPx) * t;
            // The stamp's box is in pixels while `t` expects millimetres, so `pt` scales down
            // first. setTransform replaces the painter's transform, and the restore brings the
            // former one back for the next stamp.
            p->save();
            p->setTransform(pt);
            // The clip is given relative to the stamp's corner. With a boundary at (100, 200) and
            // a clip at (10, 10), the clip starts at (110, 210) on the page. Without a clip the
            // whole picture is drawn.
            if (!st.clip.isEmpty())
                p->setClipRect(st.clip.translated(st.boundary.topLeft()), Qt::IntersectClip);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(st.boundary, img, QRectF(img.rect()));
            p->restore();
        }
    }
}

// ---- outline and bookmarks -------------------------------------------

static void readDest(const OfdBackend* b, const XNode* dest, int* page, QPointF* pos)
{
    // Without a destination *page and *pos keep what the caller put there, so their initial values
    // stand for "no target".
    if (!dest)
        return;
    *page = b->pageForId(idOf(dest->attr(QStringLiteral("PageID"))));
    *pos = QPointF(parseNumber(dest->attr(QStringLiteral("Left")), 0) * kMmToPx,
                   parseNumber(dest->attr(QStringLiteral("Top")), 0) * kMmToPx);
}

// Takes the first Goto that has a Dest. One that leads to a named bookmark is passed over, so the
// entry reads as having no page.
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
    it.expanded = parseBool(e.attr(QStringLiteral("Expanded")), true);
    readDest(b, gotoDest(e), &it.page, &it.pos);
    // An address is looked for only when the entry leads to no page, and the first non-empty one
    // counts. writeOutline() depends on this when it compares entries, so a change here has to be
    // matched there.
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
    // Entries nested deeper than this are not listed; the bound keeps a hostile or broken nesting
    // from using up the stack.
    if (depth > 64)
        return;
    for (const XNode* e : parent.childrenNamed(QStringLiteral("OutlineElem"))) {
        OutlineItem it = readOutlineElem(b, *e);
        readOutline(b, *e, &it.children, depth + 1);
        *out << it;
    }
}

// Removes the children named `local` from `parent` and hands them over, in order.
static std::vector<XNode> takeChildren(XNode& parent, const QString& local)
{
    // Each child is moved into one of two vectors, and the rest then becomes the new child list.
    // Pointers to any child of `parent` are stale afterwards.
    std::vector<XNode> taken, kept;
    for (XNode& c : parent.children)
        (c.name == local ? taken : kept).push_back(std::move(c));
    parent.children = std::move(kept);
    return taken;
}

// Whether two positions in pixels are the same place: the view keeps them in whole pixels.
static bool samePlace(const QPointF& a, const QPointF& b)
{
    // Half a pixel is the most that rounding to whole pixels can shift a value: 10.4 and 10 count
    // as the same, 10.6 and 10 do not. This keeps an untouched position from being taken for an
    // edit.
    return std::abs(a.x() - b.x()) <= 0.5 && std::abs(a.y() - b.y()) <= 0.5;
}

// The actions an Actions element lists, in order; those of no known kind are left out.
static void readActions(const OfdBackend* b, const XNode& acts, QList<DocAction>* out)
{
    for (const XNode* act : acts.childrenNamed(QStringLiteral("Action"))) {
        DocAction a;
        a.event = act->attr(QStringLiteral("Event"));
        // The first child that is not a Region settles the action and ends the loop; its element
        // name becomes the type. Only Goto and URI fill in further fields.
        for (const XNode& c : act->children) {
            if (c.name == QLatin1String("Region"))
                continue;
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
        // An action with no child beside a Region has no type and is left out.
        if (!a.type.isEmpty())
            *out << a;
    }
}

// The actions of the document's root itself, such as the one run on opening; those of pages and
// objects are not among them.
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
    // Stops at the same depth as dropBlockGotos(), which edits these actions.
    if (depth > 16)
        return;
    for (const XNode& o : block.children) {
        if (const XNode* acts = o.child(QStringLiteral("Actions")))
            readActions(b, *acts, out);
        if (o.name == QLatin1String("PageBlock"))
            collectActions(b, o, out, depth + 1);
    }
}

static QList<DocAction> objectActions(const OfdBackend* b, const XNode& block)
{
    QList<DocAction> r;
    collectActions(b, block, &r, 0);
    return r;
}

// A Goto's destination as the format writes it: the position attributes its type uses (mm).
static void writeActionDest(XNode& d, qint64 pageId, const DocAction& a)
{
    // A type that is empty or unknown is written as XYZ, so the file does not get a value outside
    // this list.
    static const QStringList types = {"XYZ", "Fit", "FitH", "FitV", "FitR"};
    const QString type = types.contains(a.destType) ? a.destType : QStringLiteral("XYZ");
    d.setAttr(QStringLiteral("Type"), type);
    d.setAttr(QStringLiteral("PageID"), QString::number(pageId));
    // Each type writes just the attributes it uses: FitV only Left, FitH only Top, XYZ and FitR
    // both, FitR also Right and Bottom, and Fit none.
    const bool xyz = type == QLatin1String("XYZ"), fitR = type == QLatin1String("FitR");
    if (xyz || fitR || type == QLatin1String("FitV"))
        d.setAttr(QStringLiteral("Left"), numText(a.pos.x() / kMmToPx));
    if (xyz || fitR || type == QLatin1String("FitH"))
        d.setAttr(QStringLiteral("Top"), numText(a.pos.y() / kMmToPx));
    if (fitR) {
        d.setAttr(QStringLiteral("Right"), numText(a.endPos.x() / kMmToPx));
        d.setAttr(QStringLiteral("Bottom"), numText(a.endPos.y() / kMmToPx));
    }
    // A zoom of 0 is what reading gives for a missing attribute, so it is left out again instead
    // of being stored as a real factor.
    if (xyz && a.zoom > 0 && std::isfinite(a.zoom))
        d.setAttr(QStringLiteral("Zoom"), ratioText(a.zoom));
}

// An invisible path over the whole appearance box carrying the link's Goto and URI actions, so
// that any OFD reader follows a click on the area. Actions of other kinds, or a Goto to a page
// that is not there, are left out.
static void writeLinkArea(XNode& ap, const QList<DocAction>& actions, const QSizeF& boxMm, const QString& id,
                          const OfdBackend* b)
{
    // The object is added first and filled in place. If no action turns out to be usable, it is
    // taken off again below.
    XNode& area = ap.addChild(QStringLiteral("PathObject"));
    area.setAttr(QStringLiteral("ID"), id);
    area.setAttr(QStringLiteral("Boundary"), boxOf(QRectF(QPointF(0, 0), boxMm)));
    area.setAttr(QStringLiteral("Stroke"), QStringLiteral("false"));
    XNode& acts = area.addChild(QStringLiteral("Actions"));
    for (const DocAction& a : actions) {
        // The page number must exist now, because it is turned into a page ID at once; a number
        // past the end has none.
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
    // An area without actions would be of no use to a reader. It is the last child of `ap` at this
    // point, so pop_back removes just that; `area` and `acts` are gone afterwards.
    if (acts.children.empty()) {
        ap.children.pop_back();
        return;
    }
    QPainterPath box;
    box.addRect(QRectF(QPointF(0, 0), boxMm));
    // Adding this child may move the Actions node, so `acts` must not be used from here on.
    area.addChild(QStringLiteral("AbbreviatedData")).text = pathData(box);
}

// Lists the fonts of the document's resources; those that single pages bring along are not
// included. The last field tells whether the font has a file in the package.
QList<FontResource> OfdBackend::fontResources()
{
    ensureResources();
    QList<FontResource> r;
    for (auto it = m_docRes.fonts.constBegin(); it != m_docRes.fonts.constEnd(); ++it) {
        const OfdFont& f = it.value();
        r << FontResource{it.key(), f.name, f.family, f.charset, f.bold, f.italic, f.file, QString(), !f.file.isEmpty()};
    }
    // Sorted by ID, so that the result does not depend on how the table orders its entries.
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

// Writes a plain XYZ destination, position in millimetres. setBookmarks() calls this first and
// then sets the Type again for a bookmark that has one of its own.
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
    // The old entries are taken out first, so that the list can be rebuilt in the order of `items`
    // while unchanged elements are moved back from `old`.
    std::vector<XNode> old = takeChildren(parent, QStringLiteral("OutlineElem"));
    // Marks the old entries already placed. Their nodes have been moved from and must not be
    // compared again; it also means that two identical entries each find an element of their own.
    std::vector<bool> used(old.size(), false);
    for (const OutlineItem& it : items) {
        size_t k = 0;
        for (; k < old.size(); ++k) {
            if (used[k])
                continue;
            const OutlineItem was = readOutlineElem(b, old[k]);
            // The address counts only for an entry without a page, because readOutlineElem() does
            // not read one when the entry leads to a page.
            if (was.title == it.title && was.expanded == it.expanded && was.page == it.page
                && samePlace(was.pos, it.pos) && (it.page > 0 || it.uri.isEmpty() || was.uri == it.uri))
                break;
        }
        if (k < old.size()) {
            used[k] = true;
            // The node comes back with its old children still in it. The recursive call below
            // takes them out and matches them against it.children in the same way.
            parent.children.push_back(std::move(old[k]));
        } else {
            XNode& e = parent.addChild(QStringLiteral("OutlineElem"));
            e.setAttr(QStringLiteral("Title"), it.title);
            if (!it.expanded)
                e.setAttr(QStringLiteral("Expanded"), QStringLiteral("false"));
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
        // back() is the entry placed just now, kept or new. Reading goes equally deep, so whatever
        // outline() returned can be written back.
        if (depth < 64)
            writeOutline(b, parent.children.back(), it.children, depth + 1);
    }
}

void OfdBackend::setOutline(const QList<OutlineItem>& items)
{
    // An empty list removes the Outlines element altogether, and where there was none nothing is
    // written.
    if (items.isEmpty()) {
        if (!m_doc->child(QStringLiteral("Outlines")))
            return;
        m_doc->removeChildren(QStringLiteral("Outlines"));
    } else {
        XNode* o = m_doc->child(QStringLiteral("Outlines"));
        // The element's text before and after is compared, and an unchanged outline is not
        // committed. That way setting what is already there does not mark the package as modified.
        const QByteArray before = o ? writeXml(*o) : QByteArray();
        o = docChild(QStringLiteral("Outlines"), true);
        writeOutline(this, *o, items, 0);
        if (writeXml(*o) == before)
            return;
    }
    commitDocument();
}

// A bookmark without a Dest is still listed, with its name and the default target. setBookmarks()
// relies on getting one entry here per stored element.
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
        r << m;
    }
    return r;
}

// Whether a bookmark as stored reads as `m`; the view fills in "XYZ" for a missing type and
// keeps the zoom as a float.
static bool sameBookmark(const Bookmark& was, const Bookmark& m)
{
    const auto type = [](const QString& t) { return t.isEmpty() ? QStringLiteral("XYZ") : t; };
    // The zoom may differ by one part in 100000, and by 0.00001 for values up to 1. A float keeps
    // about seven digits, so a zoom that merely passed through one still counts as equal.
    return was.name == m.name && was.page == m.page && type(was.type) == type(m.type)
           && samePlace(was.pos, m.pos) && samePlace(was.endPos, m.endPos)
           && std::abs(was.zoom - m.zoom) <= 1e-5 * std::max(1.0, std::abs(was.zoom));
}

void OfdBackend::setBookmarks(const QList<Bookmark>& items)
{
    // Bookmarks that read as before keep their stored element, numbers as written.
    const QList<Bookmark> before = bookmarks();
    // Same number, same order and same values: nothing is written and the package stays
    // unmodified.
    if (items.size() == before.size() && std::equal(items.begin(), items.end(), before.begin(), sameBookmark))
        return;
    std::vector<XNode> old;  // in the order bookmarks() lists them
    if (XNode* bs = m_doc->child(QStringLiteral("Bookmarks")))
        old = takeChildren(*bs, QStringLiteral("Bookmark"));
    std::vector<bool> used(old.size(), false);
    if (items.isEmpty()) {
        m_doc->removeChildren(QStringLiteral("Bookmarks"));
    } else {
        XNode* bs = docChild(QStringLiteral("Bookmarks"), true);
        for (const Bookmark& m : items) {
            int k = 0;
            // Finds the first stored bookmark that reads as `m` and is not placed yet. An element
            // once used has been moved from, so it must not be chosen twice.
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
            // Replaces the XYZ that writeDest() has set; a bookmark without a type keeps it.
            if (!m.type.isEmpty())
                d.setAttr(QStringLiteral("Type"), m.type);
            // An end position of (0, 0) counts as not given, which is what reading yields when
            // Right and Bottom are missing.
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
    // Loads a list file that the document's root names. The result is null when the element is
    // missing or empty, or when the file does not parse; *path is set only once a location was
    // found, so callers must check the result before using it.
    const XNode* n = doc->child(name);
    if (!n || n->text.trimmed().isEmpty())
        return nullptr;
    *path = resolvePath(docDir, n->text);
    return parseXml(pkg.read(*path), nullptr);
}

// An attachment's file: producers give its location relative to the list or, some, to the document.
static QString attachmentFile(const Package& pkg, const QString& listPath, const QString& docDir, const QString& loc)
{
    // The place beside the list is tried first. If the file is in neither place, that one is
    // returned too, so the caller still gets a definite path.
    const QString besideList = resolvePath(dirOf(listPath), loc);
    if (pkg.contains(besideList))
        return besideList;
    const QString inDocument = resolvePath(docDir, loc);
    return pkg.contains(inDocument) ? inDocument : besideList;
}

// The position in this list is the index that attachmentData() and removeAttachment() take; all
// three go through the Attachment elements in file order.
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
        x.sizeKB = parseNumber(a->attr(QStringLiteral("Size")), 0);
        x.visible = parseBool(a->attr(QStringLiteral("Visible")), true);
        x.usage = a->attr(QStringLiteral("Usage"));
        x.fileLoc = attachmentFile(m_pkg, path, m_docDir, a->childText(QStringLiteral("FileLoc")));
        r << x;
    }
    return r;
}

// The list is read anew on each call, so the index refers to the attachments as they are now.
QByteArray OfdBackend::attachmentData(int index)
{
    const QList<Attachment> all = attachments();
    if (index < 0 || index >= all.size())
        return {};
    return m_pkg.read(all[index].fileLoc);
}

bool OfdBackend::addAttachment(const QString& name, const QByteArray& data, const QString& format)
{
    QString path;
    auto list = readList(m_pkg, m_doc, m_docDir, QStringLiteral("Attachments"), &path);
    // Without a readable list a new one is begun and the root is pointed at it. The root itself is
    // written by commitDocument at the end.
    if (!list) {
        list = newRoot(QStringLiteral("Attachments"));
        path = resolvePath(m_docDir, QStringLiteral("Attachs/Attachments.xml"));
        docChild(QStringLiteral("Attachments"), true)->text = QStringLiteral("Attachs/Attachments.xml");
    }
    const QString id = newId();
    // The stored file name is ours: the user's name may hold path separators.
    QString ext = format.isEmpty() ? QFileInfo(name).suffix() : format;
    // Only letters and digits are kept, so the extension cannot bring a dot or a separator into
    // the part name.
    ext.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    // ID 57 and "plan.pdf" give attach_57.pdf. The extension is cut to ten characters here, while
    // the Format attribute gets it in full; without one the name has no dot.
    const QString file = QStringLiteral("attach_%1%2").arg(id, ext.isEmpty() ? QString() : QStringLiteral(".") + ext.left(10));
    m_pkg.write(resolvePath(dirOf(path), file), data);
    XNode& a = list->addChild(QStringLiteral("Attachment"));
    a.setAttr(QStringLiteral("ID"), QStringLiteral("attach_") + id);   // an xs:ID cannot start with a digit
    a.setAttr(QStringLiteral("Name"), name);
    if (!ext.isEmpty())
        a.setAttr(QStringLiteral("Format"), ext);
    a.setAttr(QStringLiteral("CreationDate"), QDateTime::currentDateTime().toString(Qt::ISODate));
    // The size is stored in kilobytes: 1536 bytes become 1.5.
    a.setAttr(QStringLiteral("Size"), numText(data.size() / 1024.0));
    a.addChild(QStringLiteral("FileLoc")).text = file;
    m_pkg.write(path, writeXml(*list));
    // Needed even when the list existed before, because newId() has raised MaxUnitID in the root
    // tree.
    commitDocument();
    return true;
}

// Removes the attachment at this index from its list, and its file if nothing else uses it.
// Returns false without a list or for an index that no attachment has.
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
        // k counts Attachment elements only, so other children of the list do not shift the index.
        // A negative index matches none.
        if (k++ == index) {
            // Resolved while the element is still there; the erase below destroys the text it is
            // read from.
            const QString file = attachmentFile(m_pkg, path, m_docDir, ch[i].childText(QStringLiteral("FileLoc")));
            ch.erase(ch.begin() + long(i));
            // Producers keep attachments among the resources too: the file goes only when
            // no other attachment and no document resource still names it.
            bool shared = false;
            for (const XNode* a : list->childrenNamed(QStringLiteral("Attachment")))
                shared =
                    shared || attachmentFile(m_pkg, path, m_docDir, a->childText(QStringLiteral("FileLoc"))) == file;
            // The resources load on demand, so they have to be filled in before the tables below
            // can show whether a font or picture uses the file.
            ensureResources();
            for (const OfdMedia& m : qAsConst(m_docRes.media))
                shared = shared || m.file == file || m.global == file;
            for (const OfdFont& f : qAsConst(m_docRes.fonts))
                shared = shared || f.file == file;
            if (!shared)
                m_pkg.remove(file);
            // Only the list changes. The root still names the same list file, so it is not
            // written.
            m_pkg.write(path, writeXml(*list));
            return true;
        }
    }
    return false;
}

// Paths of the tag file and its schema are resolved against the directory of the list. The schema
// path stays empty when the list gives none.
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
        if (!sl.isEmpty())
            c.schemaLoc = resolvePath(dirOf(path), sl);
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

// Replaces the data of one custom tag. The new text must parse as XML, otherwise nothing is
// written; it is stored byte for byte as given, not as reparsed.
bool OfdBackend::setCustomTagData(int index, const QByteArray& xml)
{
    const QList<CustomTag> all = customTags();
    if (index < 0 || index >= all.size() || !parseXml(xml, nullptr))
        return false;
    m_pkg.write(all[index].fileLoc, xml);
    return true;
}

// ---- permissions, information, preferences ---------------------------

Permissions OfdBackend::permissions()
{
    // A document without a Permissions element returns the struct's defaults. Where the element
    // exists, a missing entry counts as allowed.
    Permissions p;
    const XNode* n = m_doc->child(QStringLiteral("Permissions"));
    if (!n)
        return p;
    auto flag = [&](const char* name, bool def) { return parseBool(n->childText(QString::fromLatin1(name)), def); };
    p.edit = flag("Edit", true);
    p.annot = flag("Annot", true);
    p.exportable = flag("Export", true);
    p.signature = flag("Signature", true);
    p.watermark = flag("Watermark", true);
    p.printScreen = flag("PrintScreen", true);
    if (const XNode* pr = n->child(QStringLiteral("Print"))) {
        p.printable = parseBool(pr->attr(QStringLiteral("Printable")), true);
        // A missing Copies attribute reads as -1; text that is no number becomes 0.
        p.copies = pr->attr(QStringLiteral("Copies"), QStringLiteral("-1")).toInt();
    }
    if (const XNode* v = n->child(QStringLiteral("ValidPeriod"))) {
        p.startDate = v->attr(QStringLiteral("StartDate"));
        p.endDate = v->attr(QStringLiteral("EndDate"));
    }
    return p;
}

void OfdBackend::setPermissions(const Permissions& p)
{
    XNode* n = docChild(QStringLiteral("Permissions"), true);
    // The element is rebuilt from scratch, so anything in it that the struct does not carry is
    // lost.
    n->children.clear();
    auto flag = [&](const char* name, bool v) {
        n->addChild(QString::fromLatin1(name)).text = v ? QStringLiteral("true") : QStringLiteral("false");
    };
    // commitDocument sorts the root and CommonData but not this element, so the order of these
    // calls is the order in the file.
    flag("Edit", p.edit);
    flag("Annot", p.annot);
    flag("Export", p.exportable);
    flag("Signature", p.signature);
    flag("Watermark", p.watermark);
    flag("PrintScreen", p.printScreen);
    XNode& pr = n->addChild(QStringLiteral("Print"));
    pr.setAttr(QStringLiteral("Printable"), p.printable ? QStringLiteral("true") : QStringLiteral("false"));
    pr.setAttr(QStringLiteral("Copies"), QString::number(p.copies));
    if (!p.startDate.isEmpty() || !p.endDate.isEmpty()) {
        XNode& v = n->addChild(QStringLiteral("ValidPeriod"));
        if (!p.startDate.isEmpty())
            v.setAttr(QStringLiteral("StartDate"), p.startDate);
        if (!p.endDate.isEmpty())
            v.setAttr(QStringLiteral("EndDate"), p.endDate);
    }
    commitDocument();
}

// setDocInfo() uses the first nine names by index, in step with its `values` array. A name
// inserted among them would put later values under the wrong element.
static const char* kInfoFields[] = {"DocID", "Title", "Author", "Subject", "Abstract", "CreationDate", "ModDate",
                                    "DocUsage", "Cover", "Keywords", "Creator", "CreatorVersion", "CustomDatas"};

// Reads from the body in OFD.xml, not from the document's root. Without a body or a DocInfo, the
// result is a default one.
DocInfo OfdBackend::docInfo()
{
    DocInfo d;
    const XNode* n = m_body ? m_body->child(QStringLiteral("DocInfo")) : nullptr;
    if (!n)
        return d;
    d.docId = n->childText(QStringLiteral("DocID"));
    d.title = n->childText(QStringLiteral("Title"));
    d.author = n->childText(QStringLiteral("Author"));
    d.subject = n->childText(QStringLiteral("Subject"));
    d.abstract = n->childText(QStringLiteral("Abstract"));
    d.creationDate = n->childText(QStringLiteral("CreationDate"));
    d.modDate = n->childText(QStringLiteral("ModDate"));
    d.docUsage = n->childText(QStringLiteral("DocUsage"));
    d.cover = n->childText(QStringLiteral("Cover"));
    d.creator = n->childText(QStringLiteral("Creator"));
    d.creatorVersion = n->childText(QStringLiteral("CreatorVersion"));
    if (const XNode* k = n->child(QStringLiteral("Keywords")))
        for (const XNode* w : k->childrenNamed(QStringLiteral("Keyword")))
            d.keywords << w->text.trimmed();
    if (const XNode* c = n->child(QStringLiteral("CustomDatas")))
        for (const XNode* w : c->childrenNamed(QStringLiteral("CustomData")))
            d.customData << qMakePair(w->attr(QStringLiteral("Name")), w->text);
    return d;
}

void OfdBackend::setDocInfo(const DocInfo& d)
{
    if (!m_body)
        return;
    XNode* n = m_body->child(QStringLiteral("DocInfo"));
    // A new DocInfo goes to the front of the body, and the pointer is taken only after the
    // insertion, which moves the other children.
    if (!n) {
        XNode x;
        x.name = QStringLiteral("DocInfo");
        x.qname = m_body->prefix() + x.name;
        m_body->children.insert(m_body->children.begin(), std::move(x));
        n = &m_body->children.front();
    }
    // Everything is written anew from the struct; elements it has no field for are dropped.
    n->children.clear();
    // Index i here belongs to kInfoFields[i]: values[1] is the title and goes under "Title",
    // values[5] the creation date under "CreationDate". Empty values are not written.
    const QString values[] = {d.docId, d.title, d.author, d.subject, d.abstract, xsDate(d.creationDate),
                              xsDate(d.modDate), d.docUsage, d.cover};
    for (int i = 0; i < 9; ++i)
        if (!values[i].isEmpty())
            n->addChild(QString::fromLatin1(kInfoFields[i])).text = values[i];
    if (!d.keywords.isEmpty()) {
        XNode& k = n->addChild(QStringLiteral("Keywords"));
        for (const QString& w : d.keywords)
            k.addChild(QStringLiteral("Keyword")).text = w;
    }
    if (!d.creator.isEmpty())
        n->addChild(QStringLiteral("Creator")).text = d.creator;
    if (!d.creatorVersion.isEmpty())
        n->addChild(QStringLiteral("CreatorVersion")).text = d.creatorVersion;
    if (!d.customData.isEmpty()) {
        XNode& c = n->addChild(QStringLiteral("CustomDatas"));
        for (const auto& kv : d.customData) {
            XNode& e = c.addChild(QStringLiteral("CustomData"));
            e.setAttr(QStringLiteral("Name"), kv.first);
            e.text = kv.second;
        }
    }
    commitOfd();
}

// Missing flags read as false and a missing zoom as 0.
ViewPreferences OfdBackend::viewPreferences()
{
    ViewPreferences v;
    const XNode* n = m_doc->child(QStringLiteral("VPreferences"));
    if (!n)
        return v;
    v.pageMode = n->childText(QStringLiteral("PageMode"));
    v.pageLayout = n->childText(QStringLiteral("PageLayout"));
    v.tabDisplay = n->childText(QStringLiteral("TabDisplay"));
    v.zoomMode = n->childText(QStringLiteral("ZoomMode"));
    v.zoom = parseNumber(n->childText(QStringLiteral("Zoom")), 0);
    v.hideToolbar = parseBool(n->childText(QStringLiteral("HideToolbar")), false);
    v.hideMenubar = parseBool(n->childText(QStringLiteral("HideMenubar")), false);
    v.hideWindowUI = parseBool(n->childText(QStringLiteral("HideWindowUI")), false);
    return v;
}

// ---- page edits and saving ---------------------------------------------

bool OfdBackend::deletePage(int page)
{
    // The last remaining page cannot be deleted, as a document needs at least one.
    if (page < 1 || page > m_pages.size() || m_pages.size() == 1)
        return false;
    XNode* pages = pageList(false);
    if (!pages)
        return false;
    // Page entries are counted, not children, since other elements may stand between them. With
    // the children Page, X, Page and page = 2, k reaches 2 at i = 2 and that entry goes.
    int k = 0;
    for (size_t i = 0; i < pages->children.size(); ++i) {
        if (pages->children[i].name != QLatin1String("Page"))
            continue;
        if (++k == page) {
            pages->children.erase(pages->children.begin() + long(i));
            break;
        }
    }
    // The page's own content part goes with it, unless another page entry names the same part.
    const QString path = pagePath(page - 1);
    // Path and ID are both taken before removeAt, after which the same index means the next page.
    const qint64 id = m_pages[page - 1].id;
    m_pages.removeAt(page - 1);
    // A page without a path counts as shared, so there is no attempt to drop a part with no name.
    bool shared = path.isEmpty();
    for (int i = 0; i < m_pages.size() && !shared; ++i)
        shared = pagePath(i) == path;
    // Versions of a body share their parts: there only the content part goes, as it always did.
    const XNode* versions = m_body ? m_body->child(QStringLiteral("Versions")) : nullptr;
    const bool versioned = versions && !versions->childrenNamed(QStringLiteral("Version")).empty();
    if (!shared) {
        // The content part is read for its resource files before dropPart removes it; afterwards
        // they could no longer be found out.
        const QStringList res = versioned ? QStringList() : pageResFiles(path);
        dropPart(path);
        if (!res.isEmpty())
            dropPageResources(res);
    }
    // The index has to be rebuilt before pageForId is asked below. With the old one the deleted
    // page would still be found, and its annotations and links would stay.
    indexPageIds();
    // Its annotations too: a saved file keeps no comments the user deleted with the page, and
    // no list entry naming a page that is gone. Another entry of the same ID keeps them.
    if (!versioned && pageForId(id) == 0)
        dropPageAnnotations(id);
    // What leads to the page goes with it; the annotation files versions share stay as they are.
    if (pageForId(id) == 0)
        dropGotosTo(id, !versioned);
    // Cached pages would no longer fit the page numbers, which have moved down behind the deleted
    // page, nor the parts rewritten above.
    m_pageCache.clear();
    commitDocument();
    return true;
}

// Moves a page so that it ends up at number `to`. Links, outline entries and annotation files
// refer to pages by ID, so none of them has to change.
bool OfdBackend::movePage(int from, int to)
{
    if (from < 1 || from > m_pages.size() || to < 1 || to > m_pages.size())
        return false;
    if (from == to)
        return true;
    XNode* pages = pageList(false);
    if (!pages)
        return false;
    // The Page entries are separated from the other children, so that page numbers can be used as
    // positions.
    std::vector<XNode> pl, other;
    for (XNode& c : pages->children)
        (c.name == QLatin1String("Page") ? pl : other).push_back(std::move(c));
    XNode moved = std::move(pl[size_t(from - 1)]);
    pl.erase(pl.begin() + (from - 1));
    // `to` counts in the list after the page was taken out. Moving page 1 of A B C D to 3 leaves B
    // C D, and inserting at index 2 gives B C A D.
    pl.insert(pl.begin() + (to - 1), std::move(moved));
    pages->children = std::move(pl);
    for (XNode& o : other)
        pages->children.push_back(std::move(o));
    // m_pages must see the same move as the tree, and the ID index is then rebuilt from it;
    // otherwise page numbers would lead to the wrong entries.
    m_pages.move(from - 1, to - 1);
    indexPageIds();
    m_pageCache.clear();
    commitDocument();
    return true;
}

// An unmodified document is returned as the bytes it was loaded from, not built anew. The setters
// that skip their write when nothing has changed help to keep it so.
QByteArray OfdBackend::content(QString* error)
{
    if (!m_pkg.isModified())
        return m_pkg.original();
    return m_pkg.build(error);
}

// Streams a changed package straight to the device; for an unchanged one the base class does the
// writing.
bool OfdBackend::writeContent(QIODevice* out, QString* error)
{
    if (!m_pkg.isModified())
        return Backend::writeContent(out, error);
    return m_pkg.writeTo(out, error);
}

} // namespace fixdoc
