// Every DocBody of OFD.xml with its versions, and the visibility of template
// pages and page bodies (a viewing state, never saved).
#include "ofd.h"
#include "ofdutil.h"

namespace fixdoc {

// The pointers lead into the m_ofd tree and hold only while it is unchanged. Without a tree the
// list is empty.
std::vector<const XNode*> OfdBackend::docBodies() const
{
    return m_ofd ? m_ofd->childrenNamed(QStringLiteral("DocBody")) : std::vector<const XNode*>();
}

int OfdBackend::docBodyCount() { return int(docBodies().size()); }

// An index out of range and a body without Versions both give an empty list.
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
            // The base is empty because these paths are relative to OFD.xml, at the package root.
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
            // A template without ZOrder is reported as Background.
            p.zorder = t->attr(QStringLiteral("ZOrder"), QStringLiteral("Background"));
            out << p;
        }
    return out;
}

// Only hidden ids are stored, so a template is visible until hidden.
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
    // Kept by page id, not index, so the state follows the page if its index changes. An id of 0
    // is ignored.
    const qint64 id = pageId(page);
    if (!id)
        return;
    if (visible)
        m_hiddenBodies.remove(id);
    else
        m_hiddenBodies.insert(id);
}

// Id 0 is not stored above, so a page without an id reads as visible.
bool OfdBackend::bodyVisible(int page) { return !m_hiddenBodies.contains(pageId(page)); }

} // namespace fixdoc
