/*
 * Reads XML into a tree of nodes, lets callers search and edit it, and writes it back. Both parse
 * entry points share one path: leading bytes are dropped, then a loop over reader tokens builds
 * the tree with a stack of open elements. Lookups compare local names and ignore prefixes, while
 * the qualified names are kept for writing. Nodes hold their children by value, so a pointer or
 * reference into a tree lasts only until the list holding that node changes.
 */
#include "xmlnode.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QCoreApplication>

namespace fixdoc {

// "w:p" gives "p"; a name without a colon comes back unchanged.
static QString localOf(const QString& q)
{
    int i = q.indexOf(QLatin1Char(':'));
    return i < 0 ? q : q.mid(i + 1);
}

const XNode* XNode::child(const QString& local) const
{
    for (const XNode& c : children)
        if (c.name == local)
            return &c;
    return nullptr;
}

XNode* XNode::child(const QString& local)
{
    for (XNode& c : children)
        if (c.name == local)
            return &c;
    return nullptr;
}

std::vector<const XNode*> XNode::childrenNamed(const QString& local) const
{
    std::vector<const XNode*> r;
    for (const XNode& c : children)
        if (c.name == local)
            r.push_back(&c);
    return r;
}

QString XNode::attr(const QString& local, const QString& def) const
{
    // "xmlns:r" has the local name "r", so without the second test a lookup of "r" could return a
    // namespace URI.
    for (const XAttr& a : attrs)
        if (localOf(a.qname) == local && !a.qname.startsWith(QLatin1String("xmlns")))
            return a.value;
    return def;
}

bool XNode::hasAttr(const QString& local) const
{
    for (const XAttr& a : attrs)
        if (localOf(a.qname) == local && !a.qname.startsWith(QLatin1String("xmlns")))
            return true;
    return false;
}

void XNode::setAttr(const QString& local, const QString& value)
{
    // A match keeps its qualified name: setting "val" on "w:val" changes only the value. A new
    // attribute is added without a prefix.
    for (XAttr& a : attrs)
        if (localOf(a.qname) == local && !a.qname.startsWith(QLatin1String("xmlns"))) {
            a.value = value;
            return;
        }
    attrs.push_back({local, value});
}

void XNode::removeAttr(const QString& local)
{
    // Removes each match, going backwards so that a removal does not shift entries still to be
    // checked.
    for (int i = attrs.size() - 1; i >= 0; --i)
        if (localOf(attrs[i].qname) == local && !attrs[i].qname.startsWith(QLatin1String("xmlns")))
            attrs.remove(i);
}

QString XNode::childText(const QString& local) const
{
    // A missing child and a blank one both give an empty string; use child() to tell them apart.
    const XNode* c = child(local);
    return c ? c->text.trimmed() : QString();
}

QString XNode::prefix() const
{
    int i = qname.indexOf(QLatin1Char(':'));
    return i < 0 ? QString() : qname.left(i + 1);
}

// The child takes this node's prefix, colon included: under "w:p", "r" becomes "w:r". Adding
// another child may move the nodes and invalidate the returned reference.
XNode& XNode::addChild(const QString& local)
{
    XNode n;
    n.name = local;
    n.qname = prefix() + local;
    children.push_back(std::move(n));
    return children.back();
}

void XNode::removeChildren(const QString& local)
{
    // The test runs before the decrement, so the unsigned index ends the loop at zero and an empty
    // list is skipped.
    for (size_t i = children.size(); i-- > 0;)
        if (children[i].name == local)
            children.erase(children.begin() + long(i));
}

// The most elements open at once: the 200th nested level is accepted, the 201st refused. This also
// bounds writeNode's recursion over a freshly parsed tree.
static const int kMaxDepth = 200;

namespace {
// Element and attribute names repeat thousands of times in a large part (a long page list):
// each distinct one is made once per parse and shared by the nodes, not allocated per node.
class NameTable {
public:
    struct Name {
        QString qname, local;
    };
    Name operator()(const QStringRef& qname)
    {
        for (const Name& n : m_names)
            if (qname == n.qname)
                return n;
        Name n{qname.toString(), QString()};
        n.local = localOf(n.qname);
        // A full table still returns correct names; the cap keeps the linear search above short.
        if (m_names.size() < kMaxNames)
            m_names.push_back(n);
        return n;
    }

private:
    static const int kMaxNames = 128;   // a document's vocabulary; past it names are not shared
    std::vector<Name> m_names;
};
} // namespace

namespace {
// The list element whose entries a light parse hands out instead of keeping.
struct ListSkip {
    const QString* name = nullptr;
    const std::function<void(const QXmlStreamReader&)>* item = nullptr;
    bool seen = false;    // the first such element only
    bool inside = false;  // the reader is among its entries
};
} // namespace

static bool readInto(QXmlStreamReader& r, std::vector<XNode*>& stack, XNode* root, QString* error,
                     ListSkip* skip = nullptr)
{
    NameTable names;
    while (!r.atEnd()) {
        QXmlStreamReader::TokenType t = r.readNext();
        // Two open elements are the root and the list. Entries are never pushed, so the depth
        // stays at two until the list's end tag.
        if (skip && skip->inside && stack.size() == 2) {
            if (t == QXmlStreamReader::StartElement) {
                (*skip->item)(r);
                // The callback sees the reader on the entry's start tag; this then consumes
                // everything through its end tag, so the next token belongs to the list again.
                r.skipCurrentElement();
                continue;
            }
            if (t == QXmlStreamReader::Characters)
                continue;
            // No continue here: the end tag must still reach the pop below, which closes the list
            // node.
            if (t == QXmlStreamReader::EndElement)
                skip->inside = false;
        }
        if (t == QXmlStreamReader::StartElement) {
            if (stack.size() >= size_t(kMaxDepth)) {
                if (error)
                    *error = QCoreApplication::translate("fixdoc", "XML 嵌套过深");
                return false;
            }
            XNode n;
            const NameTable::Name name = names(r.qualifiedName());
            n.qname = name.qname;
            n.name = name.local;
            const QXmlStreamNamespaceDeclarations ns = r.namespaceDeclarations();
            for (const QXmlStreamNamespaceDeclaration& d : ns)
                n.attrs.push_back({d.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                       : QStringLiteral("xmlns:") + d.prefix().toString(),
                                   d.namespaceUri().toString()});
            const QXmlStreamAttributes as = r.attributes();
            for (const QXmlStreamAttribute& a : as)
                n.attrs.push_back({names(a.qualifiedName()).qname, a.value().toString()});
            XNode* parent = stack.empty() ? nullptr : stack.back();
            if (!parent) {
                // An empty name marks a root not yet filled; parse() uses the same sign for a
                // document without elements.
                if (!root->name.isEmpty()) {
                    if (error)
                        *error = QCoreApplication::translate("fixdoc", "XML 有多个根元素");
                    return false;
                }
                *root = std::move(n);
                stack.push_back(root);
            } else {
                // Growing this list may move earlier siblings, but those are already closed; the
                // stack points only to open ancestors, which stay put.
                parent->children.push_back(std::move(n));
                stack.push_back(&parent->children.back());
                if (skip && !skip->seen && stack.size() == 2 && stack.back()->name == *skip->name)
                    skip->seen = skip->inside = true;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (!stack.empty())
                stack.pop_back();
        } else if (t == QXmlStreamReader::Characters) {
            // Text around child elements is joined into one string: "<a>x<b/>y</a>" leaves "xy" in
            // a.
            if (!stack.empty())
                stack.back()->text += r.text();
        }
    }
    // atEnd() is also true after an error, so leaving the loop does not prove that the whole
    // document was read.
    if (r.hasError()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "XML 格式错误（第 %1 行）：%2").arg(r.lineNumber()).arg(r.errorString());
        return false;
    }
    return true;
}

static std::shared_ptr<XNode> parse(const QByteArray& input, QString* error, ListSkip* skip)
{
    // Some producers write junk or a second byte-order mark before the declaration.
    int start = 0;
    while (start < input.size() && uchar(input[start]) != '<')
        ++start;
    if (start >= input.size()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "XML 内容为空");
        return nullptr;
    }
    QXmlStreamReader r(input.mid(start));
    // With this off, an undeclared prefix is no error. appendFragment needs that, since its
    // wrapper declares none.
    r.setNamespaceProcessing(false);
    auto root = std::make_shared<XNode>();
    std::vector<XNode*> stack;
    if (!readInto(r, stack, root.get(), error, skip))
        return nullptr;
    if (root->name.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "XML 没有根元素");
        return nullptr;
    }
    return root;
}

std::shared_ptr<XNode> parseXml(const QByteArray& input, QString* error)
{
    return parse(input, error, nullptr);
}

std::shared_ptr<XNode> parseXmlWithoutList(const QByteArray& input, QString* error, const QString& list,
                                           const std::function<void(const QXmlStreamReader&)>& item)
{
    ListSkip skip;
    skip.name = &list;
    skip.item = &item;
    return parse(input, error, &skip);
}

bool appendFragment(XNode& parent, const QString& fragment)
{
    // The wrapper supplies the single root XML requires, so a fragment may hold several elements
    // or none.
    QByteArray wrapped = "<w>" + fragment.toUtf8() + "</w>";
    QString err;
    auto tree = parseXml(wrapped, &err);
    if (!tree)
        return false;
    // Reached only after a complete parse, so a malformed fragment leaves the parent unchanged.
    // Text directly inside the wrapper is not carried over.
    for (XNode& c : tree->children)
        parent.children.push_back(std::move(c));
    return true;
}

static void writeNode(QXmlStreamWriter& w, const XNode& n)
{
    w.writeStartElement(n.qname);
    for (const XAttr& a : n.attrs)
        w.writeAttribute(a.qname, a.value);
    // Text is written for leaf nodes only, so whitespace gathered between child elements is
    // dropped.
    if (!n.text.isEmpty() && n.children.empty())
        w.writeCharacters(n.text);
    for (const XNode& c : n.children)
        writeNode(w, c);
    w.writeEndElement();
}

QByteArray writeXml(const XNode& root)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // Formatting would insert whitespace between elements, which a later parse would read as text.
    w.setAutoFormatting(false);
    w.writeStartDocument(QStringLiteral("1.0"));
    writeNode(w, root);
    w.writeEndDocument();
    return out;
}

} // namespace fixdoc
