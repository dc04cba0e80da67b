// Every DocBody of OFD.xml with its versions, and the visibility of template
// pages and page bodies (a viewing state, never saved).
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"
#include <QCoreApplication>

namespace fixdoc {

// Reads the DocBody elements of OFD.xml and picks the document and version to open.
// selectDocRoot() turns the open options into the package path of the entry part and leaves its
// choice in m_body, m_docIndex and m_version. The title, version and template queries only read
// the parsed trees and return empty results when an element is missing. Visibility is kept as two
// sets of hidden IDs, and changing it writes nothing to the package. docBodies() returns pointers
// into m_ofd, valid until that tree's children change.
std::vector<const XNode*> OfdBackend::docBodies() const
{
    return m_ofd ? m_ofd->childrenNamed(QStringLiteral("DocBody")) : std::vector<const XNode*>();
}

int OfdBackend::docBodyCount() { return int(docBodies().size()); }

// Index wins over ID: Index="2" ID="7" gives 2, and a missing Index with ID="3" gives 3. When
// neither is a number the result is -1, the same value m_version has when no version is chosen.
static qint64 versionNumber(const XNode& v)
{
    bool ok = false;
    qint64 n = v.attr(QStringLiteral("Index")).trimmed().toLongLong(&ok);
    if (!ok)
        n = v.attr(QStringLiteral("ID")).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// A version's file (DocVersion) lists the files of that state of the document; its
// DocRoot child, or else the listed Document.xml, is the entry. References resolve
// from the version file's folder or, failing that, from the package root.
QString OfdBackend::selectDocRoot(const OpenOptions& options, QString* error)
{
    // Returns a null string, so each error path can set the message and leave in one statement.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QString();
    };
    XNode* body = nullptr;
    int n = 0;
    // n counts DocBody elements only, because n++ runs after the name has matched. With docIndex 1
    // the first body compares 0 and the second compares 1 and is taken. The loop goes over m_ofd
    // directly because m_body must be a writable node.
    for (XNode& c : m_ofd->children)
        if (c.name == QLatin1String("DocBody") && n++ == options.docIndex) {
            body = &c;
            break;
        }
    if (!body)
        return options.docIndex == 0 || n == 0 ? fail(QCoreApplication::translate("fixdoc", "OFD.xml 中没有文档入口（DocRoot）"))
                                               : fail(QCoreApplication::translate("fixdoc", "OFD 文件中没有第 %1 个文档").arg(options.docIndex + 1));
    // m_body points into m_ofd->children, so adding or removing children there would leave it
    // dangling.
    m_body = body;
    m_docIndex = options.docIndex;
    m_version = -1;
    const QString root = body->childText(QStringLiteral("DocRoot"));
    const XNode* vs = body->child(QStringLiteral("Versions"));
    const auto list = vs ? vs->childrenNamed(QStringLiteral("Version")) : std::vector<const XNode*>();
    const XNode* chosen = nullptr;
    // A requested number (0 or more) is matched against versionNumber(); without one, the first
    // version marked Current is taken.
    for (const XNode* v : list)
        if (options.version >= 0 ? versionNumber(*v) == options.version
                                 : parseBool(v->attr(QStringLiteral("Current")), false)) {
            chosen = v;
            break;
        }
    // A body that lists no versions does not fail here; it goes on to its DocRoot.
    if (options.version >= 0 && !list.empty() && !chosen)
        return fail(QCoreApplication::translate("fixdoc", "文档中没有版本 %1").arg(options.version));
    QString entry;
    if (chosen) {
        const QString vpath = resolvePath(QString(), chosen->attr(QStringLiteral("BaseLoc")));
        auto vx = parseXml(m_pkg.read(vpath), nullptr);
        QString ref = vx ? vx->childText(QStringLiteral("DocRoot")).trimmed() : QString();
        // The first listed file ending in Document.xml, in any letter case, stands in for a
        // missing DocRoot.
        if (ref.isEmpty() && vx)
            if (const XNode* fl = vx->child(QStringLiteral("FileList")))
                for (const XNode* f : fl->childrenNamed(QStringLiteral("File")))
                    if (f->text.trimmed().endsWith(QLatin1String("Document.xml"), Qt::CaseInsensitive)) {
                        ref = f->text.trimmed();
                        break;
                    }
        if (!ref.isEmpty()) {
            entry = resolvePath(dirOf(vpath), ref);
            if (!m_pkg.contains(entry) && m_pkg.contains(resolvePath(QString(), ref)))
                entry = resolvePath(QString(), ref);
        }
        if (entry.isEmpty() || !m_pkg.contains(entry)) {
            // A broken current version falls back to the document itself; a named one is an error.
            if (options.version >= 0)
                return fail(QCoreApplication::translate("fixdoc", "无法读取文档版本 %1：%2").arg(options.version).arg(vpath));
            // An empty entry sends control to the DocRoot branch below, and m_version stays -1.
            entry.clear();
        } else {
            // Set only once the entry is known to be in the package, so m_version never names a
            // version that was not opened.
            m_version = int(versionNumber(*chosen));
        }
    }
    if (entry.isEmpty()) {
        if (root.isEmpty())
            return fail(QCoreApplication::translate("fixdoc", "OFD.xml 中没有文档入口（DocRoot）"));
        entry = resolvePath(QString(), root);
    }
    return entry;
}

// Works for any body, not just the open one; a bad index or a missing DocInfo gives an empty
// title.
QString OfdBackend::docBodyTitle(int docIndex)
{
    const auto bodies = docBodies();
    if (docIndex < 0 || docIndex >= int(bodies.size()))
        return QString();
    const XNode* info = bodies[size_t(docIndex)]->child(QStringLiteral("DocInfo"));
    return info ? info->childText(QStringLiteral("Title")) : QString();
}

QList<DocVersion> OfdBackend::versions(int docIndex)
{
    QList<DocVersion> out;
    const auto bodies = docBodies();
    if (docIndex < 0 || docIndex >= int(bodies.size()))
        return out;
    if (const XNode* vs = bodies[size_t(docIndex)]->child(QStringLiteral("Versions")))
        for (const XNode* v : vs->childrenNamed(QStringLiteral("Version"))) {
            DocVersion d;
            d.id = v->attr(QStringLiteral("ID"));
            d.index = v->attr(QStringLiteral("Index")).trimmed().toInt();
            d.current = parseBool(v->attr(QStringLiteral("Current")), false);
            // Resolved from the package root, as selectDocRoot() does for the same attribute.
            d.baseLoc = resolvePath(QString(), v->attr(QStringLiteral("BaseLoc")));
            out << d;
        }
    return out;
}

QList<PageTemplate> OfdBackend::templates()
{
    QList<PageTemplate> out;
    if (const XNode* cd = m_doc ? m_doc->child(QStringLiteral("CommonData")) : nullptr)
        for (const XNode* t : cd->childrenNamed(QStringLiteral("TemplatePage"))) {
            PageTemplate p;
            p.id = t->attr(QStringLiteral("ID")).trimmed().toLongLong();
            p.name = t->attr(QStringLiteral("Name"));
            // A template without a ZOrder counts as Background.
            p.zorder = t->attr(QStringLiteral("ZOrder"), QStringLiteral("Background"));
            out << p;
        }
    return out;
}

// The set holds hidden IDs, so an ID never mentioned is visible and showing a visible template
// changes nothing.
void OfdBackend::setTemplateVisible(qint64 id, bool visible)
{
    if (visible)
        m_hiddenTemplates.remove(id);
    else
        m_hiddenTemplates.insert(id);
}

bool OfdBackend::templateVisible(qint64 id) { return !m_hiddenTemplates.contains(id); }

void OfdBackend::setBodyVisible(int page, bool visible)
{
    // Keyed by page ID instead of number, so the state follows a page that is moved. A page with
    // ID 0 is ignored, and since 0 is not put in the set here, bodyVisible() reports such a page
    // as visible.
    const qint64 id = pageId(page);
    if (!id)
        return;
    if (visible)
        m_hiddenBodies.remove(id);
    else
        m_hiddenBodies.insert(id);
}

bool OfdBackend::bodyVisible(int page) { return !m_hiddenBodies.contains(pageId(page)); }

} // namespace fixdoc
