/*
 * Converts custom tag XML to a tree of CustomTagNode and back. Reading parses the bytes and copies
 * elements recursively, turning each usable ObjectRef child into a (page number, object ID) pair;
 * writing walks the tree the same way. The document is only asked to translate between page IDs in
 * the XML and page numbers in the tree.
 */
#include "fixdoc/customtagtree.h"

#include "core/xmlnode.h"

#include <QXmlStreamWriter>

namespace fixdoc {

static CustomTagNode nodeOf(const XNode& x, const Document& doc)
{
    CustomTagNode n;
    n.name = x.qname;
    for (const XAttr& a : x.attrs)
        n.attributes << qMakePair(a.qname, a.value);
    // Trimming drops the indentation around child elements, which would otherwise be kept as text.
    n.text = x.text.trimmed();
    for (const XNode& c : x.children) {
        if (c.name == QLatin1String("ObjectRef")) {
            const int page = doc.pageForId(c.attr(QStringLiteral("PageRef")).toLongLong());
            const qint64 id = c.text.trimmed().toLongLong();
            // toLongLong() gives 0 for a missing or malformed number, so such a reference is left
            // out, as is one whose page is not found.
            if (page > 0 && id > 0)
                n.objects << qMakePair(page, id);
        } else {
            n.children << nodeOf(c, doc);
        }
    }
    return n;
}

bool readCustomTagTree(const QByteArray& xml, const Document& doc, CustomTagNode* root, QString* error)
{
    const std::shared_ptr<XNode> tree = parseXml(xml, error);
    // On failure *root keeps its former value.
    if (!tree)
        return false;
    *root = nodeOf(*tree, doc);
    return true;
}

static void write(QXmlStreamWriter& w, const CustomTagNode& n, const Document& doc)
{
    w.writeStartElement(n.name);
    for (const auto& a : n.attributes)
        w.writeAttribute(a.first, a.second);
    // Text goes first, then references, then child tags, since the node does not record how they
    // were interleaved.
    if (!n.text.isEmpty())
        w.writeCharacters(n.text);
    // References carry the prefix of the element that holds them.
    const QString prefix = n.name.contains(QLatin1Char(':')) ? n.name.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':')
                                                             : QString();
    for (const auto& link : n.objects) {
        // Under "a:Tag" this writes "a:ObjectRef"; under "Tag", plain "ObjectRef".
        w.writeStartElement(prefix + QStringLiteral("ObjectRef"));
        w.writeAttribute(QStringLiteral("PageRef"), QString::number(doc.pageId(link.first)));
        w.writeCharacters(QString::number(link.second));
        w.writeEndElement();
    }
    for (const CustomTagNode& c : n.children)
        write(w, c, doc);
    w.writeEndElement();
}

QByteArray customTagTreeXml(const CustomTagNode& root, const Document& doc)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    write(w, root, doc);
    w.writeEndDocument();
    return out;
}

} // namespace fixdoc
