/*
 * Keeps a document's custom tags as a tree of FVDocCustomTag objects and converts it to and from
 * XML. Reading is lazy: load() parses the engine's tag file 0 once, and getCustomTagRoot(), export
 * and import go through it first. Edits to the tree reach the engine only through commit(), which
 * serializes the whole tree. Object references are held as page number and object id in memory,
 * but as page id and object id in the XML, so both directions need the engine.
 */
#include "FVDocCustomTagManager.h"
#include "FVDocLog.h"
#include "FVSaveFile.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamWriter>

FVDocCustomTagManager::FVDocCustomTagManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

FVDocCustomTag* FVDocCustomTagManager::readElement(const QDomElement& e, FVDocCustomTag* parent)
{
    FVDocCustomTag* t = new FVDocCustomTag(this, parent, e.tagName());
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        t->m_attrs << qMakePair(a.name(), a.value());
    }
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        // Text pieces are joined into one string, so their position between child elements is not
        // kept; writeTag() puts the text first, then the references, then the children.
        if (n.isText() || n.isCDATASection()) {
            t->m_text += n.nodeValue();
        } else if (n.isElement()) {
            const QDomElement c = n.toElement();
            const QString local = c.tagName().section(QLatin1Char(':'), -1);
            if (local == QLatin1String("ObjectRef")) {
                // PageRef holds a page id, which becomes a page number here. Without an engine, or
                // when either number is not positive, the reference is dropped and a later
                // commit() no longer writes it.
                const int page = eng ? eng->pageForId(c.attribute(QStringLiteral("PageRef")).toLongLong()) : 0;
                const qint64 id = c.text().trimmed().toLongLong();
                if (page > 0 && id > 0)
                    t->m_links << qMakePair(page, id);
            } else {
                t->m_children << readElement(c, t);
            }
        }
    }
    t->m_text = t->m_text.trimmed();
    return t;
}

FVDocCustomTag* FVDocCustomTagManager::fromXml(const QByteArray& xml, QString* error)
{
    QDomDocument dom;
    // Namespace processing is off, so tag names keep their prefix and xmlns declarations stay
    // ordinary attributes; commit() searches for them there.
    if (!dom.setContent(xml, false, error) || dom.documentElement().isNull())
        return nullptr;
    return readElement(dom.documentElement(), nullptr);
}

void FVDocCustomTagManager::load()
{
    if (m_loaded)
        return;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng)
        return;
    // Set before parsing, so an unreadable file is tried and logged only once. Without an engine
    // the flag stays false and a later call tries again.
    m_loaded = true;
    if (eng->customTags().isEmpty())
        return;
    QString error;
    m_root = fromXml(eng->customTagData(0), &error);
    if (!m_root)
        qCWarning(lcFvdoc) << "unreadable custom tag file:" << error;
}

FVDocCustomTag* FVDocCustomTagManager::getCustomTagRoot()
{
    load();
    return m_root;
}

void FVDocCustomTagManager::writeTag(QXmlStreamWriter& w, const FVDocCustomTag* t) const
{
    fixdoc::Document* eng = m_doc->engine();
    w.writeStartElement(t->m_name);
    // Attributes must come before any text or child, because QXmlStreamWriter accepts them only
    // right after the start element.
    for (const auto& a : t->m_attrs)
        w.writeAttribute(a.first, a.second);
    if (!t->m_text.isEmpty())
        w.writeCharacters(t->m_text);
    // References take their owner's prefix: under "a:Part" they are written as "a:ObjectRef",
    // under "Part" as "ObjectRef".
    const QString prefix = t->m_name.contains(QLatin1Char(':')) ? t->m_name.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':')
                                                                  : QString();
    for (const auto& link : t->m_links) {
        w.writeStartElement(prefix + QStringLiteral("ObjectRef"));
        w.writeAttribute(QStringLiteral("PageRef"), QString::number(eng->pageId(link.first)));
        w.writeCharacters(QString::number(link.second));
        w.writeEndElement();
    }
    for (const FVDocCustomTag* c : t->m_children)
        writeTag(w, c);
    w.writeEndElement();
}

QByteArray FVDocCustomTagManager::toXml() const
{
    QByteArray out;
    if (!m_root || !m_doc->engine())
        return out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    writeTag(w, m_root);
    w.writeEndDocument();
    return out;
}

bool FVDocCustomTagManager::commit()
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || !m_root)
        return false;
    const QByteArray xml = toXml();
    // A document without tags gets its first tag file here, under the namespace its
    // root element declares for its own prefix.
    QString ns;
    const QString name = m_root->getName();
    // A root "a:Tags" looks for "xmlns:a", a root "Tags" for "xmlns"; with no match ns stays
    // empty.
    const QString decl = name.contains(QLatin1Char(':')) ? QStringLiteral("xmlns:") + name.section(QLatin1Char(':'), 0, 0)
                                                         : QStringLiteral("xmlns");
    for (const auto& a : m_root->m_attrs)
        if (a.first == decl)
            ns = a.second;
    if (eng->customTags().isEmpty() ? eng->addCustomTag(xml, ns) < 0 : !eng->setCustomTagData(0, xml))
        return false;
    m_doc->changeDocStatus(true);
    return true;
}

void FVDocCustomTagManager::exportCustomTag(const QString& path)
{
    load();
    if (!m_root || path.isEmpty())
        return;
    FVUtil_saveFile(path, toXml());
}

bool FVDocCustomTagManager::importCustomTag(const QString& path)
{
    load();
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    QFile f(path);
    if (!eng || !f.open(QIODevice::ReadOnly))
        return false;
    FVDocCustomTag* root = fromXml(f.readAll(), nullptr);
    if (!root)
        return false;
    // commit() serializes m_root, so the new tree is swapped in first and the old one kept until
    // the engine accepts it. On failure the old tree returns; on success it is deleted, and root
    // pointers handed out earlier become invalid.
    FVDocCustomTag* old = m_root;
    m_root = root;
    if (!commit()) {
        m_root = old;
        delete root;
        return false;
    }
    delete old;
    return true;
}
