/*
 * Translates between the engine's custom tag XML and a tree of FVDocCustomTag objects. The tree is
 * read on first use, by getCustomTagRoot, an export or an import, and at most one attempt is made
 * once an engine exists. commit turns the current tree back into XML, stores it in the engine and
 * marks the document changed. Only the tag file at index 0 is read or replaced.
 */
#include "FVDocCustomTagManager.h"
#include "FVDocLog.h"
#include "FVSaveFile.h"
#include "FVDocument.h"

#include <fixdoc/customtagtree.h>

#include <QFile>

FVDocCustomTagManager::FVDocCustomTagManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

FVDocCustomTag* FVDocCustomTagManager::tagOf(const fixdoc::CustomTagNode& n, FVDocCustomTag* parent)
{
    FVDocCustomTag* t = new FVDocCustomTag(this, parent, n.name);
    t->m_attrs = n.attributes;
    t->m_text = n.text;
    t->m_links = n.objects;
    // Recurses with the new tag as parent, keeping the children in file order. nodeOf is the
    // mirror image: a field added to one must be added to the other, or it is lost on commit.
    for (const fixdoc::CustomTagNode& c : n.children)
        t->m_children << tagOf(c, t);
    return t;
}

fixdoc::CustomTagNode FVDocCustomTagManager::nodeOf(const FVDocCustomTag* t)
{
    fixdoc::CustomTagNode n;
    n.name = t->m_name;
    n.attributes = t->m_attrs;
    n.text = t->m_text;
    n.objects = t->m_links;
    for (const FVDocCustomTag* c : t->m_children)
        n.children << nodeOf(c);
    return n;
}

FVDocCustomTag* FVDocCustomTagManager::fromXml(const QByteArray& xml, QString* error)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    fixdoc::CustomTagNode root;
    if (!eng || !fixdoc::readCustomTagTree(xml, *eng, &root, error))
        return nullptr;
    return tagOf(root, nullptr);
}

void FVDocCustomTagManager::load()
{
    if (m_loaded)
        return;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    // Leaves m_loaded unset, so a document whose engine appears later is still read by the next
    // call. Past this point the flag stays set even for an unreadable file, so the warning below
    // is logged once.
    if (!eng)
        return;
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

QByteArray FVDocCustomTagManager::toXml() const
{
    if (!m_root || !m_doc->engine())
        return QByteArray();
    return fixdoc::customTagTreeXml(nodeOf(m_root), *m_doc->engine());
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
    // For a root named "ns:Tags" the declaration looked for is "xmlns:ns", for "Tags" it is
    // "xmlns". Without a matching attribute the namespace stays empty.
    const QString decl = name.contains(QLatin1Char(':')) ? QStringLiteral("xmlns:") + name.section(QLatin1Char(':'), 0, 0)
                                                         : QStringLiteral("xmlns");
    for (const auto& a : m_root->m_attrs)
        if (a.first == decl)
            ns = a.second;
    // The two engine calls report failure differently: adding returns a negative number, replacing
    // returns false.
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
    // Loading first puts the old tree in m_root, so it can be restored below, and sets m_loaded,
    // so a later getCustomTagRoot does not read over the imported tree.
    load();
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    QFile f(path);
    if (!eng || !f.open(QIODevice::ReadOnly))
        return false;
    FVDocCustomTag* root = fromXml(f.readAll(), nullptr);
    if (!root)
        return false;
    // commit serialises m_root, so the new tree must be in place before the engine has accepted
    // it. The old one is kept until then and put back on failure. After success a root pointer
    // obtained earlier from getCustomTagRoot is no longer valid.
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
