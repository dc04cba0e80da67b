// OFD annotations: reading, adding, removing and painting them, and what a removed page leaves.
#include "ofd/ofdedit.h"
#include "sign/der.h"
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"
#include "ofd/ofdwrite.h"
#include "paint/imagedecode.h"
#include "core/log.h"
#include "convert/pdfoutput.h"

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

// ---- annotations -------------------------------------------------------

void OfdAnnotations::ensureAnnotations()
{
    if (m_annotsLoaded)
        return;
    // Set before anything is read, so a document with no list, or with one that cannot be parsed,
    // is looked at once only; m_annotsRoot then stays null, and annotFile takes that as the sign
    // to start a new list.
    m_annotsLoaded = true;
    const XNode* a = m_backend.m_doc->child(QStringLiteral("Annotations"));
    if (!a || a->text.trimmed().isEmpty())
        return;
    // The list is found from the document's folder, but the files it names are found from the
    // list's own folder, which is why m_annotsPath is kept.
    m_annotsPath = resolvePath(m_backend.m_docDir, a->text);
    m_annotsRoot = parseXml(m_backend.m_pkg.read(m_annotsPath), nullptr);
    if (!m_annotsRoot)
        return;
    for (const XNode* p : m_annotsRoot->childrenNamed(QStringLiteral("Page"))) {
        // Only the path goes into the table; root stays null until annotFile first needs the
        // page's tree. When two entries carry the same PageID the later one wins here, while
        // dropPageAnnotations walks the list itself and so finds both.
        AnnotFile f;
        f.path = resolvePath(dirOf(m_annotsPath), p->childText(QStringLiteral("FileLoc")));
        m_annotFiles.insert(idOf(p->attr(QStringLiteral("PageID"))), f);
    }
}

// The pointer returned leads into m_annotFiles and must not be held across a call that adds or
// drops entries. Without `create` the result is null for a page with no entry or with a file that
// cannot be parsed.
AnnotFile* OfdAnnotations::annotFile(qint64 pageId, bool create)
{
    ensureAnnotations();
    auto it = m_annotFiles.find(pageId);
    if (it == m_annotFiles.end()) {
        if (!create)
            return nullptr;
        // A document without a usable list gets one, and its Annotations element is pointed at the
        // new path before any page entry is added.
        if (!m_annotsRoot) {
            m_annotsRoot = newRoot(QStringLiteral("Annotations"));
            m_annotsPath = resolvePath(m_backend.m_docDir, QStringLiteral("Annots/Annotations.xml"));
            XNode* a = m_backend.docChild(QStringLiteral("Annotations"), true);
            a->text = QStringLiteral("Annots/Annotations.xml");
            a->children.clear();
            m_backend.commitDocument();
        }
        AnnotFile f;
        // pageForId counts pages from 1 and pagePath from 0, hence the step down: 3 gives
        // pagePath(2). With no such page (0) the file goes beside the annotation list.
        const int idx = m_backend.pageForId(pageId);
        // New annotation files go beside the page content.
        const QString pageDir = idx > 0 ? dirOf(m_backend.pagePath(idx - 1)) : dirOf(m_annotsPath);
        f.path = resolvePath(pageDir, QStringLiteral("Annotation.xml"));
        // The names tried are Annotation.xml, Annotation_1.xml, Annotation_2.xml and so on until
        // the package holds none of that name, so pages sharing a folder get separate files.
        for (int k = 1; m_backend.m_pkg.contains(f.path); ++k)
            f.path = resolvePath(pageDir, QStringLiteral("Annotation_%1.xml").arg(k));
        f.root = newRoot(QStringLiteral("PageAnnot"));
        XNode& pe = m_annotsRoot->addChild(QStringLiteral("Page"));
        pe.setAttr(QStringLiteral("PageID"), QString::number(pageId));
        // The leading slash makes the location count from the package root; without it the path
        // would be taken as relative to the list's folder.
        pe.addChild(QStringLiteral("FileLoc")).text = QStringLiteral("/") + f.path;
        // List and file are written at once, even though the file has no annotation yet: the next
        // search for a free name asks the package, and would otherwise pick this one again.
        m_backend.m_pkg.write(m_annotsPath, writeXml(*m_annotsRoot));
        m_backend.m_pkg.write(f.path, writeXml(*f.root));
        it = m_annotFiles.insert(pageId, f);
    }
    // Reached both for entries read from the list, whose tree is parsed now and kept for later
    // calls, and for new ones, which already have their root. When creating, a file that cannot be
    // parsed starts over as an empty tree.
    if (!it->root) {
        it->root = parseXml(m_backend.m_pkg.read(it->path), nullptr);
        if (!it->root) {
            if (!create)
                return nullptr;
            it->root = newRoot(QStringLiteral("PageAnnot"));
        }
    }
    return &it.value();
}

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

QSet<QString> OfdBackend::resourceFileParts(const QString& resPath)
{
    QSet<QString> r;
    const auto tree = parseXml(m_pkg.read(resPath), nullptr);
    if (!tree)
        return r;
    // Part names are relative to BaseLoc, which is itself relative to the resource file's folder.
    const QString base = resolvePath(dirOf(resPath), tree->attr(QStringLiteral("BaseLoc")));
    // The three levels are the group, the resource and its file element, as in Fonts, Font,
    // FontFile.
    for (const XNode& group : tree->children)
        for (const XNode& res : group.children)
            for (const XNode& c : res.children)
                if (c.name == QLatin1String("FontFile") || c.name == QLatin1String("MediaFile")
                    || c.name == QLatin1String("ICCProfile"))
                    r.insert(resourceFile(resPath, base, c.text));
    return r;
}

// The pages in m_pages count as still in use, so a page has to be out of that list before its
// files are passed here; otherwise everything it names is kept.
void OfdBackend::dropPageResources(const QStringList& files)
{
    // What the document, its templates and its other pages still name stays (names match as
    // the package finds them, in any case).
    QSet<QString> kept;
    if (const XNode* cd = m_doc->child(QStringLiteral("CommonData")))
        for (const XNode& c : cd->children)
            if (c.name == QLatin1String("PublicRes") || c.name == QLatin1String("DocumentRes"))
                kept.insert(resolvePath(m_docDir, c.text).toLower());
    // A set, so that a template path listed twice is read once.
    QSet<QString> contents;
    for (int i = 0; i < m_pages.size(); ++i)
        contents.insert(pagePath(i));
    for (const QString& t : qAsConst(m_templatePaths))
        contents.insert(t);
    for (const QString& c : qAsConst(contents))
        for (const QString& r : pageResFiles(c))
            kept.insert(r.toLower());
    QStringList dropped;
    for (const QString& f : files)
        if (!kept.contains(f.toLower()) && !dropped.contains(f) && m_pkg.contains(f))
            dropped << f;
    if (dropped.isEmpty())
        return;
    // A font or image can be named by a dropped resource file and by a kept one as well, so the
    // parts of the kept files are gathered before any part is removed.
    QSet<QString> keptParts;
    for (const QString& r : qAsConst(kept))
        for (const QString& f : resourceFileParts(r))
            keptParts.insert(f.toLower());
    for (const QString& r : qAsConst(dropped)) {
        // The parts go before the resource file that names them, since resourceFileParts reads
        // that file from the package. A part two dropped files share is removed with the first;
        // the contains test skips it for the second.
        for (const QString& f : resourceFileParts(r))
            if (!keptParts.contains(f.toLower()) && m_pkg.contains(f))
                dropPart(f);
        dropPart(r);
    }
}

void OfdBackend::dropPart(const QString& path)
{
    m_pkg.remove(path);
    // A page inserted later may write a part of the same name.
    m_sizeCache.remove(path);
    m_fontKeys.remove(QStringLiteral("file:") + path);
    // Several decoded images can stand under one path, so the walk goes on until the key changes.
    // Each size is taken off the running total before its entry is erased: two images of 1000
    // bytes lower m_imageBytes by 2000.
    for (auto it = m_images.find(path); it != m_images.end() && it.key() == path;) {
        m_imageBytes -= it->image.sizeInBytes();
        it = m_images.erase(it);
    }
}

void OfdAnnotations::dropPageAnnotations(qint64 pageId)
{
    ensureAnnotations();
    if (!m_annotsRoot)
        return;
    QStringList files;
    auto& entries = m_annotsRoot->children;
    // The whole list is walked because a page may have more than one entry; erase gives the next
    // position, so only the other branch steps on.
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->name == QLatin1String("Page") && idOf(it->attr(QStringLiteral("PageID"))) == pageId) {
            files << resolvePath(dirOf(m_annotsPath), it->childText(QStringLiteral("FileLoc")));
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    // Each entry taken out adds one path, so an empty list means nothing matched and nothing needs
    // writing.
    if (files.isEmpty())
        return;
    // The page leaves the table before the names still in use are gathered below; its own entry
    // would otherwise keep its file in the package.
    m_annotFiles.remove(pageId);
    m_backend.m_pkg.write(m_annotsPath, writeXml(*m_annotsRoot));
    // A file another page's entry names stays.
    QSet<QString> named;
    for (const AnnotFile& f : qAsConst(m_annotFiles))
        named.insert(f.path.toLower());
    for (const QString& f : qAsConst(files))
        if (!f.isEmpty() && !named.contains(f.toLower()) && m_backend.m_pkg.contains(f))
            m_backend.dropPart(f);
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
    // A Dest decides alone: the bookmark name is looked at only in a Goto without one. A Goto with
    // neither leads nowhere known and is left in place.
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
    auto& ch = acts->children;
    const size_t before = ch.size();
    ch.erase(std::remove_if(ch.begin(), ch.end(),
                            [&gone](const XNode& a) { return a.name == QLatin1String("Action") && goesTo(a, gone); }),
             ch.end());
    if (ch.size() == before)
        return false;
    // Other kinds of action keep the element alive. Removing it ends the life of `acts` and `ch`,
    // so neither may be used after this.
    if (acts->childrenNamed(QStringLiteral("Action")).empty())
        holder.removeChildren(QStringLiteral("Actions"));
    return true;
}

// Outline entries lose their Gotos to the gone page. An entry left with no action goes, unless
// entries stand under it: it stays as their heading.
static bool dropOutlineGotos(XNode& parent, const GoneTarget& gone, int depth)
{
    // Bounds the recursion for a deeply nested outline; entries below that depth are left as they
    // are.
    if (depth > 64)
        return false;
    bool changed = false;
    auto& ch = parent.children;
    for (size_t i = 0; i < ch.size();) {
        XNode& e = ch[i];
        if (e.name == QLatin1String("OutlineElem")) {
            // Children come first, so an entry is judged by what is left under it. If A and its
            // only child B both lead to the gone page, B goes, A then has neither action nor
            // entry, and A goes too.
            changed |= dropOutlineGotos(e, gone, depth + 1);
            // An entry that had no action to begin with is a plain heading: nothing is dropped
            // from it, so it is never considered for removal.
            if (dropGotos(e, gone)) {
                changed = true;
                if (!e.child(QStringLiteral("Actions")) && !e.child(QStringLiteral("OutlineElem"))) {
                    ch.erase(ch.begin() + long(i));
                    // The next entry has moved into position i, so i must not advance; `e` no
                    // longer refers to the erased entry.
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
    if (depth > 16)
        return false;
    bool changed = false;
    for (XNode& o : block.children) {
        // The Gotos are dropped before the count, so *left holds just the actions that survive. It
        // adds up over nested blocks and is set to zero by the caller.
        changed |= dropGotos(o, gone);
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
    // An Actions element emptied here is gone before the loop below starts on the children, so the
    // loop never runs over a list that is changing.
    bool changed = dropGotos(n, gone);
    for (XNode& c : n.children)
        changed |= dropTreeGotos(c, gone, depth + 1);
    return changed;
}

// The bookmarks must be handled first, because they fill gone.marks, which each later step needs
// to recognise a Goto by name. With `links` false the work ends at the Document.xml tree, and
// annotations, pages and templates are not touched.
void OfdBackend::dropGotosTo(qint64 pageId, bool links)
{
    // Document.xml is written by the caller.
    GoneTarget gone;
    gone.pageId = pageId;
    if (XNode* bs = m_doc->child(QStringLiteral("Bookmarks"))) {
        auto& ch = bs->children;
        const size_t before = ch.size();
        QSet<QString> kept;
        for (const XNode& b : ch) {
            if (b.name != QLatin1String("Bookmark"))
                continue;
            // A bookmark without a Dest counts as kept. If "a" stands once for the gone page and
            // once for another, "a" leaves gone.marks and Gotos by that name stay, though the
            // first bookmark itself is erased below.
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
        // The size test leaves alone a Bookmarks element that was already empty before this call.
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
    m_annots.ensureAnnotations();
    QSet<QString> seen; // entries may share a file
    // keys() gives a copy, which the loop needs: storeAnnotFile may take entries out of the table,
    // and annotFile then returns null for a page dropped that way.
    for (qint64 page : m_annots.m_annotFiles.keys()) {
        AnnotFile* f = m_annots.annotFile(page, false);
        if (!f || seen.contains(f->path.toLower()))
            continue;
        seen.insert(f->path.toLower());
        bool changed = false;
        auto& ch = f->root->children;
        for (size_t i = 0; i < ch.size();) {
            XNode& a = ch[i];
            // Counts over all appearances of one annotation. A link with a Goto to the gone page
            // and a URI action ends with left at 1 and stays; with the Goto alone it ends at 0 and
            // is erased.
            int left = 0;
            bool dropped = false;
            if (a.name == QLatin1String("Annot"))
                for (XNode& ap : a.children)
                    if (ap.name == QLatin1String("Appearance"))
                        dropped |= dropBlockGotos(ap, gone, &left, 0);
            changed |= dropped;
            if (dropped && left == 0 && a.attr(QStringLiteral("Type")) == QLatin1String("Link"))
                ch.erase(ch.begin() + long(i));
            else
                ++i;
        }
        // Has to be the last use of f in this round, as a file left without annotations loses its
        // table entry here.
        if (changed)
            m_annots.storeAnnotFile(*f);
    }
    // The pages and templates left: their own actions and their objects' (the objects stay).
    QStringList parts;
    for (int i = 0; i < m_pages.size(); ++i)
        parts << pagePath(i);
    for (const QString& t : qAsConst(m_templatePaths))
        parts << t;
    QSet<QString> done;
    bool written = false;
    for (const QString& path : qAsConst(parts)) {
        if (path.isEmpty() || done.contains(path))
            continue;
        done.insert(path);
        const QByteArray data = m_pkg.read(path);
        // A cheap test on the raw bytes before the costly parse; a match in ordinary text only
        // means one parse more, since dropTreeGotos decides.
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
    if (written) {
        // Templates already loaded may come from a part just rewritten, so they are forgotten and
        // read again when next needed. The lock is the one renders take.
        QMutexLocker lock(&m_lazy);
        m_templates.clear();
        m_templateFiles.clear();
    }
}

QList<Annotation> OfdAnnotations::annotations(int page)
{
    QList<Annotation> r;
    AnnotFile* f;
    {
        // Renders ask too (which annotations to hide), side by side.
        QMutexLocker lock(&m_backend.m_lazy);
        f = annotFile(m_backend.pageId(page), false);
    }
    if (!f || page < 1 || page > m_backend.m_pages.size())
        return r;
    for (const XNode* a : f->root->childrenNamed(QStringLiteral("Annot"))) {
        Annotation x;
        x.id = idOf(a->attr(QStringLiteral("ID")));
        x.page = page;
        x.type = a->attr(QStringLiteral("Type"));
        x.subtype = a->attr(QStringLiteral("Subtype"));
        x.creator = a->attr(QStringLiteral("Creator"));
        x.lastModDate = a->attr(QStringLiteral("LastModDate"));
        // The third argument is the value for a missing attribute: shown, printed and read-only,
        // but zooming and turning with the page. putAnnotation writes only the flags that differ
        // from these, so the two must stay in step.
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
                QByteArray one = writeXml(c);
                // Each child is written as a document of its own, so the XML declaration up to
                // "?>" is cut off. What remains joins into one fragment, the form putAnnotation
                // takes back as appearanceXml.
                one = one.mid(one.indexOf("?>") + 2);
                xml += one;
            }
            x.appearanceXml = QString::fromUtf8(xml);
            x.appearance = appearanceOf(*ap);
            x.actions = objectActions(&m_backend, *ap);
        }
        r << x;
    }
    return r;
}

qint64 OfdAnnotations::addAnnotation(const Annotation& a)
{
    AnnotFile* f = nullptr;
    const qint64 id = putAnnotation(a, &f);
    // A refused annotation leaves f null, so the test on the ID has to come before f is used.
    if (!id)
        return 0;
    m_backend.m_pkg.write(f->path, writeXml(*f->root));
    m_backend.commitDocument();
    return id;
}

QList<qint64> OfdAnnotations::addAnnotations(const QList<Annotation>& list)
{
    QList<qint64> ids;
    QSet<qint64> touched; // page IDs: the file table may move as files are added
    for (const Annotation& a : list) {
        AnnotFile* f = nullptr;
        // Refused items add their 0 as well, so the result lines up with `list` index by index.
        ids << putAnnotation(a, &f);
        if (ids.last())
            touched.insert(m_backend.pageId(a.page));
    }
    for (qint64 page : qAsConst(touched))
        if (AnnotFile* f = annotFile(page, false))
            m_backend.m_pkg.write(f->path, writeXml(*f->root));
    if (!touched.isEmpty())
        m_backend.commitDocument();
    return ids;
}

qint64 OfdAnnotations::putAnnotation(const Annotation& a, AnnotFile** file)
{
    if (a.page < 1 || a.page > m_backend.m_pages.size())
        return 0;
    // The caller's fragment is parsed into a loose element first: a bad one is refused before
    // annotFile can create a file and a list entry for it.
    XNode appearance;
    appearance.name = QStringLiteral("Appearance");
    if (!a.appearanceXml.isEmpty() && !appendFragment(appearance, a.appearanceXml))
        return 0;
    AnnotFile* f = annotFile(m_backend.pageId(a.page), true);
    if (!f)
        return 0;
    // A positive ID from the caller is kept, so an annotation can be put back under its old
    // number; zero or less asks for a new one.
    const QString id = a.id > 0 ? QString::number(a.id) : m_backend.newId();
    XNode& n = f->root->addChild(QStringLiteral("Annot"));
    n.setAttr(QStringLiteral("ID"), id);
    n.setAttr(QStringLiteral("Type"), a.type.isEmpty() ? QStringLiteral("Stamp") : a.type);
    if (!a.subtype.isEmpty())
        n.setAttr(QStringLiteral("Subtype"), a.subtype);
    n.setAttr(QStringLiteral("Creator"), a.creator);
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
    XNode& ap = n.addChild(QStringLiteral("Appearance"));
    // Boundary is in millimetres on the page, while Annotation holds pixels; annotations()
    // converts the other way.
    ap.setAttr(QStringLiteral("Boundary"), boxOf(toMm(a.boundary)));
    for (XNode& c : appearance.children)
        ap.children.push_back(std::move(c));
    // Without a fragment the objects are made from the typed appearance. They get just the size of
    // the boundary, since their coordinates start at its corner.
    if (a.appearanceXml.isEmpty())
        writeAppearance(ap, a.appearance, toMm(a.boundary).size(), [this] { return m_backend.newId(); });
    // Actions already inside the appearance take precedence. An annotation read by annotations()
    // carries its actions in both appearanceXml and `actions`, and adding it back would otherwise
    // give it a second link area.
    if (!a.actions.isEmpty() && objectActions(&m_backend, ap).isEmpty())
        writeLinkArea(ap, a.actions, toMm(a.boundary).size(), m_backend.newId(), &m_backend);
    *file = f;
    return id.toLongLong();
}

bool OfdAnnotations::removeAnnotation(int page, qint64 id)
{
    AnnotFile* f = annotFile(m_backend.pageId(page), false);
    if (!f)
        return false;
    auto& ch = f->root->children;
    for (size_t i = 0; i < ch.size(); ++i)
        if (ch[i].name == QLatin1String("Annot") && idOf(ch[i].attr(QStringLiteral("ID"))) == id) {
            // Only the first annotation with this ID goes. The return follows at once because
            // storeAnnotFile may drop the file's entry, after which neither f nor ch can be used.
            ch.erase(ch.begin() + long(i));
            storeAnnotFile(*f);
            return true;
        }
    return false;
}

void OfdAnnotations::storeAnnotFile(const AnnotFile& f)
{
    if (!f.root->childrenNamed(QStringLiteral("Annot")).empty()) {
        m_backend.m_pkg.write(f.path, writeXml(*f.root));
        return;
    }
    // A page's annotation file holds at least one annotation: an emptied one goes, with every
    // list entry that names it.
    QList<qint64> pages;
    // The page IDs are collected before anything is dropped, as dropping changes the table being
    // walked and f may be one of its entries. If pages 5 and 9 share the file, dropping 5 leaves
    // it because 9 still names it, and dropping 9 removes it.
    for (auto it = m_annotFiles.cbegin(); it != m_annotFiles.cend(); ++it)
        if (it->path.compare(f.path, Qt::CaseInsensitive) == 0)
            pages << it.key();
    for (qint64 id : qAsConst(pages))
        dropPageAnnotations(id); // f goes with its entry
}

// A watermark placed under the page's text: multiplied in, so dark content stays dark.
static bool isUnderContent(const XNode& annot)
{
    if (annot.attr(QStringLiteral("Type")) != QLatin1String("Watermark"))
        return false;
    if (const XNode* ps = annot.child(QStringLiteral("Parameters")))
        for (const XNode* p : ps->childrenNamed(QStringLiteral("Parameter")))
            if (p->attr(QStringLiteral("Name")) == QLatin1String("FV.Watermark"))
                return p->text == QLatin1String("below");
    return false;
}

void OfdAnnotations::paintAnnotations(QPainter* p, int page, const QTransform& t, const PaintJob& job)
{
    const bool forPrint = job.flags & RenderForPrint;
    AnnotFile* f;
    {
        // Held only for the lookup, which may parse the file and fill the table; the painting
        // itself runs outside the lock.
        QMutexLocker lock(&m_backend.m_lazy);
        f = annotFile(m_backend.pageId(page), false);
    }
    if (!f)
        return;
    // page() counts from 0, unlike pageId(). `res` points into lp, so lp has to live until the
    // last walk is done; a page that does not load leaves it null.
    auto lp = m_backend.page(page - 1, nullptr);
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
        // Multiply is used on raster targets only; on other paint engines the watermark is painted
        // in the normal way.
        const bool under = isUnderContent(*a) && p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster;
        for (const XNode* ap : a->childrenNamed(QStringLiteral("Appearance"))) {
            QRectF b;
            parseBox(ap->attr(QStringLiteral("Boundary")), &b);
            OfdWalker w(&m_backend, res, p, nullptr, &job);
            p->save();
            if (under)
                p->setCompositionMode(QPainter::CompositionMode_Multiply);
            // Objects are placed relative to the boundary's corner, so the shift comes first and
            // the page transform after it: with a Boundary of "10 20 50 30" the object point 0,0
            // lands at 10,20 on the page before t applies.
            w.walkContainer(*ap, QTransform::fromTranslate(b.x(), b.y()) * t, DrawParamState(), 1.0, 0);
            // Brings back the composition mode too, so a multiplied watermark does not affect the
            // next annotation.
            p->restore();
        }
    }
}

} // namespace fixdoc
