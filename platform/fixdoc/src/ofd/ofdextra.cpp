// The OFD document's own parts: committing, ids, permissions, information and page edits.
#include "ofd/ofdedit.h"
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"
#include "ofd/ofdwrite.h"
#include "core/log.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace fixdoc {

using namespace ofdwrite;
using namespace ofdedit;

// Edits the document's own data in memory and puts the result into the package. Setters change the
// m_doc tree or the DocInfo under m_body, then call commitDocument() or commitOfd(), which sort
// the children into the format's order and write the part to m_pkg. Page edits must also keep the
// Page elements, m_pages and the ID index in step before they commit. commitDocument() writes
// nothing while m_pagesInTree is false. content() and writeContent() build a new file only if the
// package was modified.
void OfdBackend::commitDocument()
{
    pageList(false);
    if (!m_pagesInTree)
        return;   // written without its pages, the document would lose them
    // Sorting moves nodes within the vector, so a pointer into m_doc->children taken before a
    // commit may name another child afterwards.
    sortChildren(*m_doc, kDocumentOrder);
    if (XNode* cd = m_doc->child(QStringLiteral("CommonData")))
        sortChildren(*cd, kCommonDataOrder);
    m_pkg.write(m_docPath, writeXml(*m_doc));
}

// Writes the whole of OFD.xml, other bodies included, but sorts only the open body's DocInfo.
void OfdBackend::commitOfd()
{
    if (m_body)
        if (XNode* info = m_body->child(QStringLiteral("DocInfo")))
            sortChildren(*info, kDocInfoOrder);
    m_pkg.write(QStringLiteral("OFD.xml"), writeXml(*m_ofd));
}

// Finds a child of the document root or, with `create`, inserts it at its place in kDocumentOrder.
// The pointer holds until m_doc->children changes again, so use it before the next insert or
// commit.
XNode* OfdBackend::docChild(const QString& name, bool create)
{
    if (XNode* c = m_doc->child(name))
        return c;
    if (!create)
        return nullptr;
    const int want = kDocumentOrder.indexOf(name);
    size_t at = m_doc->children.size();
    // Stops at the first child that belongs later. Bookmarks (6) added to CommonData (0), Pages
    // (1) and Attachments (9) goes in at index 2. Children of unknown name rank -1 and are passed
    // over.
    for (size_t i = 0; i < m_doc->children.size(); ++i)
        if (kDocumentOrder.indexOf(m_doc->children[i].name) > want) {
            at = i;
            break;
        }
    XNode n;
    n.name = name;
    n.qname = m_doc->prefix() + name;
    m_doc->children.insert(m_doc->children.begin() + long(at), std::move(n));
    // The insert may reallocate the vector, so the node is looked up again by its index.
    return &m_doc->children[at];
}

// Raises the highest ID and mirrors it in MaxUnitID: 41 becomes 42 in both. This changes the tree
// alone, so the caller has to commit the document for the new maximum to be stored.
QString OfdBackend::newId()
{
    ++m_maxId;
    if (XNode* cd = m_doc->child(QStringLiteral("CommonData"))) {
        XNode* mx = cd->child(QStringLiteral("MaxUnitID"));
        if (!mx) {
            // Put in front because MaxUnitID comes first in kCommonDataOrder.
            cd->children.insert(cd->children.begin(), XNode());
            mx = &cd->children.front();
            mx->name = QStringLiteral("MaxUnitID");
            mx->qname = cd->prefix() + mx->name;
        }
        mx->text = QString::number(m_maxId);
    }
    return QString::number(m_maxId);
}

// ---- permissions, information, preferences ---------------------------

Permissions OfdBackend::permissions()
{
    Permissions p;
    const XNode* n = m_doc->child(QStringLiteral("Permissions"));
    if (!n)
        return p;
    // A flag whose element is missing takes the default, which is true for all six: what is not
    // mentioned is allowed.
    auto flag = [&](const char* name, bool def) { return parseBool(n->childText(QString::fromLatin1(name)), def); };
    p.edit = flag("Edit", true);
    p.annot = flag("Annot", true);
    p.exportable = flag("Export", true);
    p.signature = flag("Signature", true);
    p.watermark = flag("Watermark", true);
    p.printScreen = flag("PrintScreen", true);
    if (const XNode* pr = n->child(QStringLiteral("Print"))) {
        p.printable = parseBool(pr->attr(QStringLiteral("Printable")), true);
        p.copies = pr->attr(QStringLiteral("Copies"), QStringLiteral("-1")).toInt();
    }
    if (const XNode* v = n->child(QStringLiteral("ValidPeriod"))) {
        p.startDate = v->attr(QStringLiteral("StartDate"));
        p.endDate = v->attr(QStringLiteral("EndDate"));
    }
    return p;
}

// Replaces all children of the Permissions element, so `p` must hold the complete set and not just
// the changed values.
void OfdBackend::setPermissions(const Permissions& p)
{
    XNode* n = docChild(QStringLiteral("Permissions"), true);
    n->children.clear();
    // commitDocument() does not sort inside Permissions, so the order of these calls is the order
    // in the file.
    auto flag = [&](const char* name, bool v) {
        n->addChild(QString::fromLatin1(name)).text = v ? QStringLiteral("true") : QStringLiteral("false");
    };
    flag("Edit", p.edit);
    flag("Annot", p.annot);
    flag("Export", p.exportable);
    flag("Signature", p.signature);
    flag("Watermark", p.watermark);
    flag("PrintScreen", p.printScreen);
    XNode& pr = n->addChild(QStringLiteral("Print"));
    pr.setAttr(QStringLiteral("Printable"), p.printable ? QStringLiteral("true") : QStringLiteral("false"));
    pr.setAttr(QStringLiteral("Copies"), QString::number(p.copies));
    // With both dates empty the element is left out, and permissions() then reads both back as
    // empty.
    if (!p.startDate.isEmpty() || !p.endDate.isEmpty()) {
        XNode& v = n->addChild(QStringLiteral("ValidPeriod"));
        if (!p.startDate.isEmpty())
            v.setAttr(QStringLiteral("StartDate"), p.startDate);
        if (!p.endDate.isEmpty())
            v.setAttr(QStringLiteral("EndDate"), p.endDate);
    }
    commitDocument();
}

// The first nine names must stay in the same order as values[] in setDocInfo(), which pairs the
// two by index.
static const char* kInfoFields[] = {"DocID", "Title", "Author", "Subject", "Abstract", "CreationDate", "ModDate",
                                    "DocUsage", "Cover", "Keywords", "Creator", "CreatorVersion", "CustomDatas"};

// Read from the open body in OFD.xml, not from the document part. Without a body or a DocInfo the
// result is a default DocInfo.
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
    if (!n) {
        XNode x;
        x.name = QStringLiteral("DocInfo");
        x.qname = m_body->prefix() + x.name;
        // The insert shifts the other children of m_body, so pointers to them are stale; m_body
        // itself does not move.
        m_body->children.insert(m_body->children.begin(), std::move(x));
        n = &m_body->children.front();
    }
    // Everything is rebuilt from `d`, and an empty field disappears from the file. To change one
    // field, start from what docInfo() returns.
    n->children.clear();
    const QString values[] = {d.docId, d.title, d.author, d.subject, d.abstract, xsDate(d.creationDate),
                              xsDate(d.modDate), d.docUsage, d.cover};
    // Index 4 pairs d.abstract with "Abstract". Keywords, Creator and the rest follow separately
    // because Keywords needs nested elements.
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

ViewPreferences OfdBackend::viewPreferences()
{
    // Missing texts stay empty, a missing zoom is 0 and the hide flags default to false.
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
    // Pages count from 1, and the last remaining page cannot be deleted.
    if (page < 1 || page > m_pages.size() || m_pages.size() == 1)
        return false;
    XNode* pages = pageList(false);
    if (!pages)
        return false;
    // k counts Page elements while i runs over all children, so other elements in between do not
    // shift the number.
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
    // Path and ID are taken before removeAt(), after which this index belongs to the next page.
    const qint64 id = m_pages[page - 1].id;
    m_pages.removeAt(page - 1);
    // A page without a path counts as shared, so no part is dropped for it.
    bool shared = path.isEmpty();
    for (int i = 0; i < m_pages.size() && !shared; ++i)
        shared = pagePath(i) == path;
    // Versions of a body share their parts: there only the content part goes, as it always did.
    const XNode* versions = m_body ? m_body->child(QStringLiteral("Versions")) : nullptr;
    const bool versioned = versions && !versions->childrenNamed(QStringLiteral("Version")).empty();
    if (!shared) {
        // The resource list is taken while the part still exists, before dropPart(). With versions
        // it stays empty and no resource is dropped.
        const QStringList res = versioned ? QStringList() : pageResFiles(path);
        dropPart(path);
        if (!res.isEmpty())
            dropPageResources(res);
    }
    // Must come before the pageForId() calls below: a result of 0 there means that no remaining
    // page has this ID.
    indexPageIds();
    // Its annotations too: a saved file keeps no comments the user deleted with the page, and
    // no list entry naming a page that is gone. Another entry of the same ID keeps them.
    if (!versioned && pageForId(id) == 0)
        m_annots.dropPageAnnotations(id);
    // What leads to the page goes with it; the annotation files versions share stay as they are.
    if (pageForId(id) == 0)
        dropGotosTo(id, !versioned);
    m_pageCache.clear();
    // Committed last, so the removed page and the dropped links go into one write.
    commitDocument();
    return true;
}

// `to` is the page's final number. Moving 1 to 3 in A B C D takes A out and inserts it at index 2,
// giving B C A D.
bool OfdBackend::movePage(int from, int to)
{
    if (from < 1 || from > m_pages.size() || to < 1 || to > m_pages.size())
        return false;
    if (from == to)
        return true;
    XNode* pages = pageList(false);
    if (!pages)
        return false;
    // Splitting the list lets page numbers index pl directly. The range was checked against
    // m_pages, so m_pages must hold one entry per Page element. Other children end up behind the
    // pages.
    std::vector<XNode> pl, other;
    for (XNode& c : pages->children)
        (c.name == QLatin1String("Page") ? pl : other).push_back(std::move(c));
    XNode moved = std::move(pl[size_t(from - 1)]);
    pl.erase(pl.begin() + (from - 1));
    pl.insert(pl.begin() + (to - 1), std::move(moved));
    pages->children = std::move(pl);
    for (XNode& o : other)
        pages->children.push_back(std::move(o));
    // The same move on m_pages keeps it parallel to the tree; the ID index is rebuilt from the new
    // order.
    m_pages.move(from - 1, to - 1);
    indexPageIds();
    m_pageCache.clear();
    commitDocument();
    return true;
}

QByteArray OfdBackend::content(QString* error)
{
    // An unmodified package gives back its original bytes instead of a rebuilt file, which is why
    // setters avoid needless commits.
    if (!m_pkg.isModified())
        return m_pkg.original();
    return m_pkg.build(error);
}

bool OfdBackend::writeContent(QIODevice* out, QString* error)
{
    // The same rule for streaming: without changes the base class writes the content.
    if (!m_pkg.isModified())
        return Backend::writeContent(out, error);
    return m_pkg.writeTo(out, error);
}

} // namespace fixdoc
