/*
 * Turns a DOM document into indented UTF-8 bytes whose attribute order does not depend on how the
 * DOM stores them. toBytes writes the XML declaration and passes each top-level node to writeNode,
 * which recurses through the children. For each element, orderedAttributes puts the attributes
 * known for that element name first, in their listed order, and the rest after them
 * alphabetically. OPGSignature::getFileData produces the signature list this way.
 */
#include "OPGXmlWriter.h"

#include <QBuffer>
#include <QDomDocument>
#include <QHash>
#include <QStringList>
#include <QXmlStreamWriter>
#include <algorithm>

namespace {

// Drops a prefix up to the first colon, so "a:Component" finds the same order as "Component".
QString localName(const QString& name)
{
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

// Attribute order of the package formats, by element name.
const QHash<QString, QStringList>& knownOrder()
{
    // Built on the first call and shared afterwards. Names are matched case-sensitively, and an
    // element not listed here simply gets alphabetical order.
    static const QHash<QString, QStringList> order = {
        {QStringLiteral("OPG"), {QStringLiteral("PackageType"), QStringLiteral("Version")}},
        {QStringLiteral("Component"), {QStringLiteral("ID"), QStringLiteral("Title"), QStringLiteral("Format")}},
        {QStringLiteral("Attach"), {QStringLiteral("Name")}},
        {QStringLiteral("Section"), {QStringLiteral("ID"), QStringLiteral("Title"), QStringLiteral("SectionType")}},
        {QStringLiteral("PageNumSetting"), {QStringLiteral("DisplayFormat"), QStringLiteral("StartIndex")}},
        {QStringLiteral("Catalogue"), {QStringLiteral("ID"), QStringLiteral("Title"), QStringLiteral("IncludeFileName"),
                                       QStringLiteral("IncludeFileOutline"), QStringLiteral("FileOutlineDepth")}},
        {QStringLiteral("Signature"), {QStringLiteral("ID"), QStringLiteral("Type"), QStringLiteral("BaseLoc")}},
        {QStringLiteral("Provider"), {QStringLiteral("ProviderName"), QStringLiteral("Company"), QStringLiteral("Version")}},
        {QStringLiteral("StampAnnot"), {QStringLiteral("ID"), QStringLiteral("PageRef"), QStringLiteral("ComponentID"),
                                        QStringLiteral("Boundary")}},
        {QStringLiteral("Properties"), {QStringLiteral("Type")}},
        {QStringLiteral("Property"), {QStringLiteral("Name"), QStringLiteral("DataType")}},
    };
    return order;
}

// A Signature element with Zed, BaseLoc and ID sorts to BaseLoc, ID, Zed. The known order ID,
// Type, BaseLoc then gives ID, BaseLoc, and Zed follows. Type is absent and is not made up.
QStringList orderedAttributes(const QDomElement& e)
{
    const QDomNamedNodeMap attrs = e.attributes();
    QStringList names;
    for (int i = 0; i < attrs.count(); ++i)
        names.append(attrs.item(i).nodeName());
    // QDomNamedNodeMap promises no particular order, so without the sort the unlisted attributes
    // could change places between runs.
    std::sort(names.begin(), names.end());
    const QStringList known = knownOrder().value(localName(e.tagName()));
    QStringList result;
    for (const QString& k : known) {
        if (names.contains(k))
            result.append(k);
    }
    for (const QString& n : names) {
        if (!known.contains(n))
            result.append(n);
    }
    return result;
}

void writeNode(QXmlStreamWriter& w, const QDomNode& node)
{
    switch (node.nodeType()) {
    case QDomNode::ElementNode: {
        const QDomElement e = node.toElement();
        // Written with its prefix; only the order lookup strips it.
        w.writeStartElement(e.tagName());
        for (const QString& name : orderedAttributes(e))
            w.writeAttribute(name, e.attribute(name));
        // Children are written between start and end, in document order; the recursion goes as
        // deep as the elements nest.
        for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling())
            writeNode(w, c);
        w.writeEndElement();
        break;
    }
    case QDomNode::TextNode:
        w.writeCharacters(node.nodeValue());
        break;
    case QDomNode::CDATASectionNode:
        // Kept as a CDATA section, so its text does not turn into escaped characters.
        w.writeCDATA(node.nodeValue());
        break;
    case QDomNode::CommentNode:
        w.writeComment(node.nodeValue());
        break;
    case QDomNode::ProcessingInstructionNode: {
        const QDomProcessingInstruction pi = node.toProcessingInstruction();
        // The DOM holds a stored XML declaration as an instruction with target "xml". toBytes has
        // already written one, and a second would make the output malformed.
        if (pi.target().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
            w.writeProcessingInstruction(pi.target(), pi.data());
        break;
    }
    case QDomNode::EntityReferenceNode:
        w.writeEntityReference(node.nodeName());
        break;
    // Other node kinds, the document type among them, are left out of the output.
    default:
        break;
    }
}

}

QByteArray OPGXmlWriter::toBytes(const QDomDocument& document, int indent)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    // Set before writeStartDocument, because the declaration names the encoding in use at that
    // moment.
    w.setCodec("UTF-8");
    w.setAutoFormatting(true);
    // A positive indent counts spaces per level; QXmlStreamWriter takes a negative one as a number
    // of tabs.
    w.setAutoFormattingIndent(indent);
    // Always the UTF-8 declaration, whatever a stored document declared.
    w.writeStartDocument(QStringLiteral("1.0"));
    for (QDomNode c = document.firstChild(); !c.isNull(); c = c.nextSibling())
        writeNode(w, c);
    w.writeEndDocument();
    buffer.close();
    return bytes;
}
