#include "core/xmlnode.h"
#include "core/expatread.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstring>
#include <deque>
#include <string>

namespace fixdoc {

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

// Whether attribute `qname` has local name `local` (the part after its first colon) and is
// no namespace declaration; compared in place, as lookups run for every object drawn.
static bool isAttr(const QString& qname, const QString& local)
{
    const int n = qname.size(), m = local.size();
    if (n == m) {
        if (qname != local)
            return false;
    } else if (n < m + 1 || qname.at(n - m - 1) != QLatin1Char(':') || qname.indexOf(QLatin1Char(':')) != n - m - 1
               || QStringRef(&qname, n - m, m) != local) {
        return false;
    }
    return !qname.startsWith(QLatin1String("xmlns"));
}

QString XNode::attr(const QString& local, const QString& def) const
{
    for (const XAttr& a : attrs)
        if (isAttr(a.qname, local))
            return a.value;
    return def;
}

bool XNode::hasAttr(const QString& local) const
{
    for (const XAttr& a : attrs)
        if (isAttr(a.qname, local))
            return true;
    return false;
}

void XNode::setAttr(const QString& local, const QString& value)
{
    for (XAttr& a : attrs)
        if (isAttr(a.qname, local)) {
            a.value = value;
            return;
        }
    attrs.push_back({local, value});
}

void XNode::removeAttr(const QString& local)
{
    for (int i = attrs.size() - 1; i >= 0; --i)
        if (isAttr(attrs[i].qname, local))
            attrs.remove(i);
}

QString XNode::childText(const QString& local) const
{
    const XNode* c = child(local);
    return c ? c->text.trimmed() : QString();
}

QString XNode::prefix() const
{
    int i = qname.indexOf(QLatin1Char(':'));
    return i < 0 ? QString() : qname.left(i + 1);
}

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
    for (size_t i = children.size(); i-- > 0;)
        if (children[i].name == local)
            children.erase(children.begin() + long(i));
}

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
    const std::function<void(const XNode&)>* item = nullptr;
    bool seen = false;    // the first such element only
    bool inside = false;  // the reader is among its entries
    int handed = 0;       // entries handed out so far
    int mute = 0;         // entries a second reading does not hand out again
};

// Hands an entry out unless an earlier reading of the same bytes already did.
void handOut(ListSkip* skip, const XNode& entry)
{
    if (skip->handed++ >= skip->mute)
        (*skip->item)(entry);
}
} // namespace

static XNode nodeFromReader(const QXmlStreamReader& r, NameTable& names)
{
    XNode n;
    const NameTable::Name name = names(r.qualifiedName());
    n.qname = name.qname;
    n.name = name.local;
    // Without namespace processing the declarations come as plain attributes, in document order.
    const QXmlStreamNamespaceDeclarations ns = r.namespaceDeclarations();
    for (const QXmlStreamNamespaceDeclaration& d : ns)
        n.attrs.push_back(
            {d.prefix().isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + d.prefix().toString(),
             d.namespaceUri().toString()});
    const QXmlStreamAttributes as = r.attributes();
    for (const QXmlStreamAttribute& a : as)
        n.attrs.push_back({names(a.qualifiedName()).qname, a.value().toString()});
    return n;
}

static bool readInto(QXmlStreamReader& r, std::vector<XNode*>& stack, XNode* root, QString* error,
                     ListSkip* skip = nullptr)
{
    NameTable names;
    while (!r.atEnd()) {
        QXmlStreamReader::TokenType t = r.readNext();
        if (skip && skip->inside && stack.size() == 2) {
            if (t == QXmlStreamReader::StartElement) {
                handOut(skip, nodeFromReader(r, names));
                r.skipCurrentElement();
                continue;
            }
            if (t == QXmlStreamReader::Characters)
                continue;
            if (t == QXmlStreamReader::EndElement)
                skip->inside = false;
        }
        if (t == QXmlStreamReader::StartElement) {
            if (stack.size() >= size_t(kMaxDepth)) {
                if (error)
                    *error = QCoreApplication::translate("fixdoc", "XML 嵌套过深");
                return false;
            }
            XNode n = nodeFromReader(r, names);
            XNode* parent = stack.empty() ? nullptr : stack.back();
            if (!parent) {
                if (!root->name.isEmpty()) {
                    if (error)
                        *error = QCoreApplication::translate("fixdoc", "XML 有多个根元素");
                    return false;
                }
                *root = std::move(n);
                stack.push_back(root);
            } else {
                parent->children.push_back(std::move(n));
                stack.push_back(&parent->children.back());
                if (skip && !skip->seen && stack.size() == 2 && stack.back()->name == *skip->name)
                    skip->seen = skip->inside = true;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (!stack.empty())
                stack.pop_back();
        } else if (t == QXmlStreamReader::Characters) {
            if (!stack.empty())
                stack.back()->text += r.text();
        }
    }
    if (r.hasError()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "XML 格式错误（第 %1 行）：%2").arg(r.lineNumber()).arg(r.errorString());
        return false;
    }
    return true;
}

// Where the document starts (-1: no markup at all): some producers write junk or a second
// byte-order mark before the declaration. UTF-16 starts at its last mark, which tells the byte
// order: the first '<' byte of big-endian text is the second of its character.
static int markupStart(const QByteArray& input)
{
    if (input.size() >= 2) {
        const uchar a = uchar(input[0]), b = uchar(input[1]);
        if ((a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE)) {
            int at = 0;
            while (at + 3 < input.size() && uchar(input[at + 2]) == a && uchar(input[at + 3]) == b)
                at += 2;
            return at;
        }
    }
    return input.indexOf('<');
}

static std::shared_ptr<XNode> parseWithQt(const QByteArray& input, QString* error, ListSkip* skip)
{
    const int start = markupStart(input);
    if (start < 0) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "XML 内容为空");
        return nullptr;
    }
    QXmlStreamReader r(input.mid(start));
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

namespace {
// Strings as expat hands them (UTF-8, zero-ended), each distinct one converted by `make` once
// per parse and shared after: names and short values repeat throughout a part.
template <typename V, V (*make)(const char* utf8, size_t len), size_t kMax>
class Interned {
public:
    const V& operator()(const char* utf8)
    {
        quint32 h = 2166136261u;
        const char* e = utf8;
        for (; *e; ++e)
            h = (h ^ uchar(*e)) * 16777619u;
        const size_t len = size_t(e - utf8);
        if (m_entries.size() < kMax && 2 * (m_entries.size() + 1) > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t i = h;; ++i) {
            Slot& s = m_slots[i & mask];
            if (!s.entry) {
                if (m_entries.size() >= kMax)
                    break;
                m_entries.push_back({std::string(utf8, len), make(utf8, len)});
                s.hash = h;
                s.entry = &m_entries.back();
                return s.entry->value;
            }
            if (s.hash == h && s.entry->key.size() == len && memcmp(s.entry->key.data(), utf8, len) == 0)
                return s.entry->value;
        }
        m_spare = make(utf8, len); // past kMax strings are not shared
        return m_spare;
    }

private:
    struct Entry {
        std::string key;
        V value;
    };
    struct Slot {
        quint32 hash = 0;
        const Entry* entry = nullptr;
    };
    // Twice the slots, at most 2 * kMax: a small part sets up a small table.
    void grow()
    {
        std::vector<Slot> table(m_slots.empty() ? 32 : 2 * m_slots.size());
        for (const Slot& s : m_slots) {
            if (!s.entry)
                continue;
            size_t i = s.hash;
            while (table[i & (table.size() - 1)].entry)
                ++i;
            table[i & (table.size() - 1)] = s;
        }
        m_slots.swap(table);
    }
    std::deque<Entry> m_entries;
    std::vector<Slot> m_slots;  // a power of two, at least twice the entries until kMax
    V m_spare;
};

struct Name {
    QString qname, local;
    // A name the Qt reader reads alike: no colon, or a prefix and a local name starting with
    // a letter or '_'; others are left to it, as it refuses some that expat takes.
    bool valid = true;
};

Name makeName(const char* utf8, size_t len)
{
    Name n;
    n.qname = QString::fromUtf8(utf8, int(len));
    const char* colon = static_cast<const char*>(memchr(utf8, ':', len));
    if (!colon) {
        n.local = n.qname;
        return n;
    }
    const size_t at = size_t(colon - utf8);
    const char c = at + 1 < len ? utf8[at + 1] : ':';
    n.valid = at > 0 && !memchr(colon + 1, ':', len - at - 1)
              && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || uchar(c) >= 0x80);
    // Found again in the string: a prefix may hold more bytes than characters.
    n.local = n.qname.mid(n.qname.indexOf(QLatin1Char(':')) + 1);
    return n;
}

QString makeText(const char* utf8, size_t len) { return QString::fromUtf8(utf8, int(len)); }

// A part's vocabulary; past it names are not shared.
using Names = Interned<Name, makeName, 256>;
// Colours, widths, font references and the like; values longer than kShortValue are mostly
// unique (boundaries, IDs, path data) and not looked up.
using Values = Interned<QString, makeText, 1024>;
const size_t kShortValue = 24; // bytes

// Indentation repeats from node to node: each distinct run of white space is one shared string.
class Blanks {
public:
    // The text of `utf8`; shared with earlier equal runs when it is white space only.
    QString operator()(const std::string& utf8)
    {
        if (utf8.size() > kLongest || utf8.find_first_not_of(" \t\r\n") != std::string::npos)
            return QString::fromUtf8(utf8.data(), int(utf8.size()));
        for (const auto& b : m_known)
            if (b.first == utf8)
                return b.second;
        const QString text = QString::fromUtf8(utf8.data(), int(utf8.size()));
        if (m_known.size() < kMaxKnown)
            m_known.emplace_back(utf8, text);
        return text;
    }

private:
    static const size_t kLongest = 64; // bytes
    static const size_t kMaxKnown = 32;
    std::vector<std::pair<std::string, QString>> m_known;
};

// One expat reading into a tree; refused when the document is left to the Qt reader.
struct ExpatBuild : ExpatRead {
    XNode* root = nullptr;
    std::vector<XNode*> stack;
    std::vector<std::string> texts; // character data of each open element, made a string at its end
    Names names;
    Values values;
    Blanks blanks;
    ListSkip* skip = nullptr;
    int skipping = 0; // depth inside an entry handed out

    void push(XNode* n)
    {
        stack.push_back(n);
        if (texts.size() < stack.size())
            texts.resize(stack.size());
    }
    void pop()
    {
        std::string& text = texts[stack.size() - 1];
        if (!text.empty()) {
            stack.back()->text = blanks(text);
            text.clear();
        }
        stack.pop_back();
    }
    bool inList() const { return skip && skip->inside && stack.size() == 2; }
    // False when a name would not be read alike by the other reader.
    bool fill(XNode& n, const char* name, const char** atts)
    {
        const Name& q = names(name);
        if (!q.valid)
            return false;
        n.qname = q.qname;
        n.name = q.local;
        int count = 0;
        while (atts[count])
            count += 2;
        if (count)
            n.attrs.reserve(count / 2);
        for (int i = 0; i < count; i += 2) {
            const Name& a = names(atts[i]);
            if (!a.valid)
                return false;
            const char* v = atts[i + 1];
            n.attrs.push_back({a.qname, strnlen(v, kShortValue + 1) <= kShortValue ? values(v) : QString::fromUtf8(v)});
        }
        return true;
    }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts)
{
    auto* b = ExpatRead::of<ExpatBuild>(data);
    if (b->refused())
        return; // expat ends the element it is in before it stops
    if (b->skipping) {
        ++b->skipping;
        return;
    }
    if (b->inList()) {
        XNode entry;
        if (!b->fill(entry, name, atts))
            return b->refuse();
        handOut(b->skip, entry);
        b->skipping = 1;
        return;
    }
    if (b->stack.size() >= size_t(kMaxDepth))
        return b->refuse();
    XNode n;
    if (!b->fill(n, name, atts))
        return b->refuse();
    if (b->stack.empty()) {
        *b->root = std::move(n);
        b->push(b->root);
        return;
    }
    XNode* parent = b->stack.back();
    parent->children.push_back(std::move(n));
    b->push(&parent->children.back());
    ListSkip* skip = b->skip;
    if (skip && !skip->seen && b->stack.size() == 2 && b->stack.back()->name == *skip->name)
        skip->seen = skip->inside = true;
}

void XMLCALL onEnd(void* data, const XML_Char*)
{
    auto* b = ExpatRead::of<ExpatBuild>(data);
    if (b->refused())
        return;
    if (b->skipping) {
        --b->skipping;
        return;
    }
    if (b->inList())
        b->skip->inside = false;
    b->pop();
}

void XMLCALL onText(void* data, const XML_Char* s, int len)
{
    auto* b = ExpatRead::of<ExpatBuild>(data);
    if (b->refused())
        return;
    if (!b->skipping && !b->inList())
        b->texts[b->stack.size() - 1].append(s, size_t(len));
}

} // namespace

ExpatRead::~ExpatRead()
{
    if (m_parser)
        XML_ParserFree(m_parser);
}

void ExpatRead::refuse()
{
    m_refused = true;
    XML_StopParser(m_parser, XML_FALSE);
}

namespace {
// The Qt reader takes version 1.0 only.
void XMLCALL onDeclaration(void* data, const XML_Char* version, const XML_Char*, int)
{
    if (version && strcmp(version, "1.0") != 0)
        ExpatRead::of<ExpatRead>(data)->refuse();
}

// A document type declaration may declare entities: the Qt reader keeps reading those
// documents as before, so that what an entity stands for never depends on the reader.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    ExpatRead::of<ExpatRead>(data)->refuse();
}

// The Qt reader takes instruction targets without a colon only.
void XMLCALL onInstruction(void* data, const XML_Char* target, const XML_Char*)
{
    if (strchr(target, ':'))
        ExpatRead::of<ExpatRead>(data)->refuse();
}
} // namespace

XML_Status ExpatRead::read(const char* data, int size, bool final, XML_StartElementHandler start,
                           XML_EndElementHandler end, XML_CharacterDataHandler text)
{
    m_parser = XML_ParserCreate(nullptr);
    if (!m_parser) {
        m_refused = true;
        return XML_STATUS_ERROR;
    }
    // Nothing outside the document is ever read: no external entity handler, no parameter
    // entities; and a document type declaration stops expat at once (onDoctype).
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // expat's tables take a random salt against crafted names; one per process spares each
    // part the system's random source.
    static const unsigned long salt = (unsigned long)(QRandomGenerator::system()->generate64() | 1);
    XML_SetHashSalt(m_parser, salt);
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, start, end);
    XML_SetCharacterDataHandler(m_parser, text);
    XML_SetXmlDeclHandler(m_parser, onDeclaration);
    XML_SetStartDoctypeDeclHandler(m_parser, onDoctype);
    XML_SetProcessingInstructionHandler(m_parser, onInstruction);
    const XML_Status status = XML_Parse(m_parser, data, size, final ? XML_TRUE : XML_FALSE);
    return m_refused ? XML_STATUS_ERROR : status;
}

// The tree by expat; null when the document is left to the Qt reader (it then decides on it).
static std::shared_ptr<XNode> parseWithExpat(const QByteArray& input, int start, ListSkip* skip)
{
    auto root = std::make_shared<XNode>();
    ExpatBuild b;
    b.root = root.get();
    b.skip = skip;
    if (b.read(input.constData() + start, input.size() - start, true, onStart, onEnd, onText) != XML_STATUS_OK
        || root->name.isEmpty())
        return nullptr;
    return root;
}

static std::shared_ptr<XNode> parse(const QByteArray& input, QString* error, ListSkip* skip)
{
    const int start = markupStart(input);
    if (start >= 0) {
        if (auto tree = parseWithExpat(input, start, skip))
            return tree;
        if (skip) {
            // Entries expat handed out before it gave up come again from the Qt reader.
            *skip = ListSkip{skip->name, skip->item, false, false, 0, skip->handed};
        }
    }
    return parseWithQt(input, error, skip);
}

std::shared_ptr<XNode> parseXml(const QByteArray& input, QString* error)
{
    return parse(input, error, nullptr);
}

std::shared_ptr<XNode> parseXmlWithoutList(const QByteArray& input, QString* error, const QString& list,
                                           const std::function<void(const XNode&)>& item)
{
    ListSkip skip;
    skip.name = &list;
    skip.item = &item;
    return parse(input, error, &skip);
}

std::shared_ptr<XNode> parseXmlWithQt(const QByteArray& input, QString* error)
{
    return parseWithQt(input, error, nullptr);
}

namespace {
// The root's name, and every name checked as a tree reading checks it.
struct RootScan : ExpatRead {
    Names names;
    QString root;
};

void XMLCALL onRootScanStart(void* data, const XML_Char* name, const XML_Char** atts)
{
    auto* s = ExpatRead::of<RootScan>(data);
    if (s->refused())
        return;
    const Name& n = s->names(name);
    if (!n.valid)
        return s->refuse();
    if (s->root.isEmpty())
        s->root = n.qname;
    for (int i = 0; atts[i]; i += 2)
        if (!s->names(atts[i]).valid)
            return s->refuse();
}
} // namespace

// The same by Qt's reader, without namespace processing.
static QString rootNameByQt(const QByteArray& data)
{
    QXmlStreamReader r(data);
    r.setNamespaceProcessing(false);
    QString root;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && root.isEmpty())
            root = r.qualifiedName().toString();
    }
    return r.hasError() ? QString() : root;
}

QString xmlRootName(const QByteArray& data)
{
    RootScan s;
    if (s.read(data.constData(), data.size(), true, onRootScanStart, nullptr, nullptr) == XML_STATUS_OK)
        return s.root;
    return rootNameByQt(data);
}

std::shared_ptr<XNode> parseXmlWithExpat(const QByteArray& input)
{
    const int start = markupStart(input);
    return start < 0 ? nullptr : parseWithExpat(input, start, nullptr);
}

bool appendFragment(XNode& parent, const QString& fragment)
{
    QByteArray wrapped = "<w>" + fragment.toUtf8() + "</w>";
    QString err;
    auto tree = parseXml(wrapped, &err);
    if (!tree)
        return false;
    for (XNode& c : tree->children)
        parent.children.push_back(std::move(c));
    return true;
}

static void writeNode(QXmlStreamWriter& w, const XNode& n)
{
    w.writeStartElement(n.qname);
    for (const XAttr& a : n.attrs)
        w.writeAttribute(a.qname, a.value);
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
    w.setAutoFormatting(false);
    w.writeStartDocument(QStringLiteral("1.0"));
    writeNode(w, root);
    w.writeEndDocument();
    return out;
}

} // namespace fixdoc
