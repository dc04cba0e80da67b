#include "ofd/ofd.h"
#include "core/log.h"
#include "ofd/ofdutil.h"
#include "paint/imagedecode.h"

#include <QBuffer>
#include <QDateTime>
#include <QPainter>
#include <QScopeGuard>
#include <QUuid>
#include <QtEndian>
#include <QCoreApplication>
#include <algorithm>
#include <cstring>

namespace fixdoc {

std::unique_ptr<Backend> openOfd(const QByteArray& data, const OpenOptions& options, QString* error)
{
    std::unique_ptr<OfdBackend> b(new OfdBackend);
    if (!b->load(data, error, options))
        return nullptr;
    return std::unique_ptr<Backend>(b.release());
}

std::unique_ptr<Backend> openOfdFile(const QString& path, const OpenOptions& options, QString* error)
{
    std::unique_ptr<OfdBackend> b(new OfdBackend);
    if (!b->loadFile(path, error, options))
        return nullptr;
    return std::unique_ptr<Backend>(b.release());
}

static QStringRef localName(const QStringRef& qname)
{
    const int colon = qname.indexOf(QLatin1Char(':'));
    return colon < 0 ? qname : qname.mid(colon + 1);
}

static qint64 idOf(const QString& s)
{
    bool ok = false;
    qint64 v = s.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

namespace {

// What the page list's plain form allows each byte to be, looked up once per byte.
enum : uchar { kSpace = 1, kName = 2, kPlainValue = 4 };
struct ByteClasses {
    uchar of[256] = {};
    constexpr ByteClasses()
    {
        for (int c = 0x20; c < 0x80; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (letter || c == ':' || c == '_' || c == '-' || c == '.')
                of[c] |= kName;
            if (c != '<' && c != '&')
                of[c] |= kPlainValue;
        }
        of[uchar(' ')] |= kSpace;
        of[uchar('\t')] |= kSpace;
        of[uchar('\r')] |= kSpace;
        of[uchar('\n')] |= kSpace;
    }
};
constexpr ByteClasses kBytes;

bool isXmlSpace(char c)
{
    return kBytes.of[uchar(c)] & kSpace;
}

bool isNameChar(char c)
{
    return kBytes.of[uchar(c)] & kName;
}

// What resolvePath gives for an ASCII reference, made in one go where it is relative and
// has no space around it, as page references are.
QString joinPlain(const QString& baseDir, QLatin1String ref)
{
    if (ref.isEmpty() || ref.at(0) == QLatin1Char('/') || ref.at(0) == QLatin1Char('\\') || ref.at(0) == QLatin1Char(' ')
        || ref.at(ref.size() - 1) == QLatin1Char(' '))
        return resolvePath(baseDir, QString(ref));
    QString joined;
    joined.reserve(baseDir.size() + 1 + ref.size());
    joined.append(baseDir).append(QLatin1Char('/')).append(ref);
    return Package::normalize(joined);
}

// What idOf gives for an ASCII value without control characters: a decimal number between
// spaces, else 0.
qint64 plainId(QLatin1String v)
{
    const char* p = v.data();
    const char* end = p + v.size();
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    if (p == end || end - p > 18)   // longer ones take the general road
        return end - p > 18 ? idOf(QString(v)) : 0;
    qint64 id = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        id = id * 10 + (*p - '0');
    }
    return negative ? -id : id;
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Where the start tag "<Pages>" or "<prefix:Pages>" (white space allowed before '>') of the
// first such element outside comments and character data ends in `xml`; -1 when there is none.
// *open is where it starts, *prefixLen the length of its prefix with the colon.
int plainListStart(const QByteArray& xml, int* open, int* prefixLen)
{
    const char* d = xml.constData();
    const int n = xml.size();
    for (int hit = xml.indexOf("Pages"); hit > 0; hit = xml.indexOf("Pages", hit + 1)) {
        int b = hit;
        if (d[hit - 1] == ':') {
            for (b = hit - 1; b > 0 && isNameChar(d[b - 1]) && d[b - 1] != ':'; --b) {}
            if (b == hit - 1)
                continue;   // "<:Pages"
        }
        if (b == 0 || d[b - 1] != '<')
            continue;
        int e = hit + 5;
        while (e < n && isXmlSpace(d[e]))
            ++e;
        if (e >= n || d[e] != '>')
            continue;
        // A start tag inside a comment or character data is not the list, and a document type
        // may give entries attributes of its own.
        if (xml.lastIndexOf("<!--", b) >= 0 || xml.lastIndexOf("<![CDATA[", b) >= 0 || xml.lastIndexOf("<!DOCTYPE", b) >= 0)
            return -1;
        *open = b - 1;
        *prefixLen = hit - b;
        return e + 1;
    }
    return -1;
}

// Where the attribute value starting at `at` of `d` (`n` bytes) ends at its `quote`, or -1 where
// a byte before it is no plain value byte (see kPlainValue) or there is no quote. Eight bytes at
// a time: the lowest byte any test flags is the first such byte.
int plainValueEnd(const char* d, int n, int at, char quote)
{
    constexpr quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto zeroByte = [](quint64 x) { return (x - ones) & ~x & highs; };
    for (; at + 8 <= n; at += 8) {
        quint64 w;
        memcpy(&w, d + at, 8);
        w = qFromLittleEndian(w);
        const quint64 stop = zeroByte(w ^ (ones * uchar(quote))) | zeroByte(w ^ (ones * '<'))
                             | zeroByte(w ^ (ones * '&')) | ((w - ones * 0x20) & ~w & highs) | (w & highs);
        if (stop) {
            at += qCountTrailingZeroBits(stop) / 8;
            return d[at] == quote ? at : -1;
        }
    }
    for (; at < n && d[at] != quote; ++at)
        if (!(kBytes.of[uchar(d[at])] & kPlainValue))
            return -1;
    return at < n ? at : -1;
}

// One self-closing page entry "<prefix:Page a="v" .../>" at `at` of `d` (`n` bytes): its ID into
// *ref and where its BaseLoc sits in `d` (ref->locAt, ref->locLen), or where it has none, its
// path resolved against `baseDir`; where it ends, or -1 for any other form.
int plainPageEntry(const char* d, int n, int at, QLatin1String prefix, const QString& baseDir, PageRef* ref)
{
    // The entries carry the list's own prefix, which the parser checks on the list.
    const int nameEnd = at + 1 + prefix.size() + 4;
    if (nameEnd >= n || memcmp(d + at + 1, prefix.data(), size_t(prefix.size())) != 0
        || memcmp(d + at + 1 + prefix.size(), "Page", 4) != 0 || isNameChar(d[nameEnd]))
        return -1;
    at = nameEnd;
    bool haveBase = false, haveId = false;
    QLatin1String seen[8];
    int seenCount = 0;
    while (true) {
        const int spaceAt = at;
        while (at < n && isXmlSpace(d[at]))
            ++at;
        if (at + 1 < n && d[at] == '/' && d[at + 1] == '>')
            break;
        const int nameAt = at;
        bool colon = false;
        for (; at < n && isNameChar(d[at]); ++at)
            colon |= d[at] == ':';
        if (at == nameAt || spaceAt == nameAt)
            return -1;
        const QLatin1String attr(d + nameAt, at - nameAt);
        while (at < n && isXmlSpace(d[at]))
            ++at;
        if (at >= n || d[at] != '=')
            return -1;
        ++at;
        while (at < n && isXmlSpace(d[at]))
            ++at;
        if (at >= n || (d[at] != '"' && d[at] != '\''))
            return -1;
        const char quote = d[at++];
        const int valueAt = at;
        at = plainValueEnd(d, n, at, quote);
        if (at < 0)
            return -1;
        const QLatin1String value(d + valueAt, at - valueAt);
        ++at;
        // Prefixed names, names starting with "xml" in any case, and repeated names need the
        // parser's namespace, reserved-name and duplicate checks.
        const char* a = attr.data();
        if (colon || !isNameStart(a[0]) || seenCount == 8
            || (attr.size() >= 3 && (a[0] | 0x20) == 'x' && (a[1] | 0x20) == 'm' && (a[2] | 0x20) == 'l'))
            return -1;
        for (int i = 0; i < seenCount; ++i)
            if (seen[i] == attr)
                return -1;
        seen[seenCount++] = attr;
        if (!haveId && attr.size() == 2 && a[0] == 'I' && a[1] == 'D') {
            ref->id = plainId(value);
            haveId = true;
        } else if (!haveBase && attr.size() == 7 && memcmp(a, "BaseLoc", 7) == 0) {
            ref->locAt = valueAt;
            ref->locLen = value.size();
            haveBase = true;
        }
    }
    if (!haveBase)
        ref->path = resolvePath(baseDir, QString());
    return at + 2;
}

// Reads the page list of Document.xml straight from its bytes where it has the plain form
// producers write: one Pages element holding only self-closing Page elements whose attribute
// values are ASCII without references, with nothing but white space between them. Sets
// [*from, *to) to the list's content and gives each page's ID and where its BaseLoc sits in
// `xml` (see PageRef), or its path resolved against `baseDir`. False for any other form
// (comments, entities, other elements, other encodings): the XML parser then reads it, so this
// path never decides what the parser would reject.
bool scanPlainPageList(const QByteArray& xml, const QString& baseDir, int* from, int* to, QVector<PageRef>* pages)
{
    const char* d = xml.constData();
    const int n = xml.size();
    int open = 0, prefixLen = 0;
    const int contentAt = plainListStart(xml, &open, &prefixLen);
    if (contentAt < 0)
        return false;
    const QLatin1String prefix(d + open + 1, prefixLen);
    const QByteArray close = "</" + QByteArray(prefix.data(), prefix.size()) + "Pages";
    QVector<PageRef> out;
    // Room for entries of a usual length ("<Page ID="n" BaseLoc="..."/>"): the table is
    // filled without being moved, and what stays unused is never touched.
    out.reserve((n - contentAt) / 32 + 1);
    for (int at = contentAt;;) {
        while (at < n && isXmlSpace(d[at]))
            ++at;
        if (at >= n || d[at] != '<')
            return false;
        if (d[at + 1] == '/' && n - at >= close.size()
            && memcmp(d + at, close.constData(), size_t(close.size())) == 0) {
            int e = at + close.size();
            while (e < n && isXmlSpace(d[e]))
                ++e;
            if (e >= n || d[e] != '>')
                return false;
            *from = contentAt;
            *to = at;
            *pages = std::move(out);
            return true;
        }
        out.append(PageRef());
        at = plainPageEntry(d, n, at, prefix, baseDir, &out.last());
        if (at < 0)
            return false;
    }
}

} // namespace

bool OfdBackend::load(const QByteArray& data, QString* error, const OpenOptions& options)
{
    return m_pkg.open(data, error) && loadPackage(error, options);
}

bool OfdBackend::loadFile(const QString& path, QString* error, const OpenOptions& options)
{
    const bool loaded = m_pkg.openFile(path, error) && loadPackage(error, options);
    if (!m_pkg.settle()) {
        if (error && loaded)
            *error = QCoreApplication::translate("fixdoc", "无法打开文件：%1").arg(path);
        return false;
    }
    return loaded;
}

bool OfdBackend::loadPackage(QString* error, const OpenOptions& options)
{
    QString err;
    QByteArray ofdXml = m_pkg.read(QStringLiteral("OFD.xml"), &err);
    if (ofdXml.isEmpty()) {
        if (error)
            *error = m_pkg.contains(QStringLiteral("OFD.xml")) && !err.isEmpty()
                         ? err : QCoreApplication::translate("fixdoc", "OFD 包中缺少 OFD.xml");
        return false;
    }
    m_ofd = parseXml(ofdXml, &err);
    if (!m_ofd) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "OFD.xml 无法解析：%1").arg(err);
        return false;
    }
    m_docPath = selectDocRoot(options, error);
    if (m_docPath.isEmpty())
        return false;
    m_docDir = dirOf(m_docPath);
    QByteArray docXml = m_pkg.read(m_docPath, &err);
    if (docXml.isEmpty()) {
        if (error)
            *error = m_pkg.contains(m_docPath) && !err.isEmpty()
                         ? err : QCoreApplication::translate("fixdoc", "OFD 包中缺少文档文件：%1").arg(m_docPath);
        return false;
    }
    // The page list is read straight into m_pages; the tree gets it only when an edit needs it.
    // Its plain form is read from the bytes, and the XML parser sees the rest only.
    int listFrom = 0, listTo = 0;
    QVector<PageRef> plain;
    if (scanPlainPageList(docXml, m_docDir, &listFrom, &listTo, &plain)) {
        m_doc = parseXml(docXml.left(listFrom) + docXml.mid(listTo), &err);
        const XNode* pages = m_doc ? m_doc->child(QStringLiteral("Pages")) : nullptr;
        if (pages && pages->children.empty()) {
            m_pages = std::move(plain);
            m_pageLocs = docXml; // shared, not copied: the BaseLocs are read where they are
        } else {
            m_doc.reset();
        }
    }
    const QString pageTag = QStringLiteral("Page");
    if (!m_doc)
        m_doc = parseXmlWithoutList(docXml, &err, QStringLiteral("Pages"), [this, &pageTag](const XNode& entry) {
            if (entry.name != pageTag)
                return;
            PageRef ref;
            const QString* baseLoc = nullptr;
            for (const XAttr& a : entry.attrs) {
                if (a.qname.startsWith(QLatin1String("xmlns")))
                    continue;
                const QStringRef name = localName(QStringRef(&a.qname));
                if (name == QLatin1String("ID") && !ref.id)
                    ref.id = idOf(a.value);
                else if (name == QLatin1String("BaseLoc") && !baseLoc)
                    baseLoc = &a.value;
            }
            ref.path = resolvePath(m_docDir, baseLoc ? *baseLoc : QString());
            m_pages << ref;
        });
    m_pagesInTree = false;
    if (!m_doc) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "%1 无法解析：%2").arg(m_docPath, err);
        return false;
    }
    m_defaultBox = QRectF(0, 0, 210, 297);
    if (const XNode* cd = m_doc->child(QStringLiteral("CommonData"))) {
        if (const XNode* pa = cd->child(QStringLiteral("PageArea"))) {
            QRectF r;
            if (parseBox(pa->childText(QStringLiteral("PhysicalBox")), &r) && r.width() > 0 && r.height() > 0)
                m_defaultBox = r;
        }
        m_maxId = idOf(cd->childText(QStringLiteral("MaxUnitID")));
        for (const XNode* t : cd->childrenNamed(QStringLiteral("TemplatePage"))) {
            qint64 id = idOf(t->attr(QStringLiteral("ID")));
            m_templatePaths.insert(id, resolvePath(m_docDir, t->attr(QStringLiteral("BaseLoc"))));
            m_templateOrder.insert(id, t->attr(QStringLiteral("ZOrder"), QStringLiteral("Background")));
        }
    }
    indexPageIds();
    if (m_pages.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "文档没有页面");
        return false;
    }
    return true;
}

XNode* OfdBackend::pageList(bool create)
{
    if (!m_pagesInTree) {
        // Read again as it was opened: the document part is written only after this ran.
        QString err;
        auto full = parseXml(m_pkg.read(m_docPath), &err);
        XNode* from = full ? full->child(QStringLiteral("Pages")) : nullptr;
        XNode* to = m_doc->child(QStringLiteral("Pages"));
        if (!full || (from && !to)) {
            qCWarning(lcFixdoc) << "page list of" << m_docPath << "cannot be read again" << err;
            return nullptr;
        }
        if (from)
            to->children = std::move(from->children);
        m_pagesInTree = true;
    }
    return docChild(QStringLiteral("Pages"), create);
}

void OfdBackend::indexPageIds()
{
    m_pageById.clear();
    m_idsAscending = true;
    for (int i = 1; i < m_pages.size() && m_idsAscending; ++i)
        m_idsAscending = m_pages[i - 1].id < m_pages[i].id;
    if (m_idsAscending)
        return;
    m_pageById.reserve(m_pages.size());
    for (int i = 0; i < m_pages.size(); ++i)
        m_pageById.insert(m_pages[i].id, i);
}

QString OfdBackend::pagePath(int index) const
{
    const PageRef& r = m_pages[index];
    if (r.locAt < 0)
        return r.path;
    return joinPlain(m_docDir, QLatin1String(m_pageLocs.constData() + r.locAt, r.locLen));
}

qint64 OfdBackend::pageId(int page) const
{
    return page >= 1 && page <= m_pages.size() ? m_pages[page - 1].id : 0;
}

int OfdBackend::pageForId(qint64 id) const
{
    if (m_idsAscending) {
        auto it = std::lower_bound(m_pages.cbegin(), m_pages.cend(), id,
                                   [](const PageRef& p, qint64 v) { return p.id < v; });
        return it != m_pages.cend() && it->id == id ? int(it - m_pages.cbegin()) + 1 : 0;
    }
    auto it = m_pageById.constFind(id);
    return it == m_pageById.constEnd() ? 0 : it.value() + 1;
}

// ---- resources ----------------------------------------------------------

QString OfdBackend::resourceFile(const QString& resPath, const QString& base, const QString& ref) const
{
    if (ref.trimmed().startsWith(QLatin1Char('/')))
        return resolvePath(QString(), ref);
    QString p = resolvePath(base, ref);
    // Producers disagree whether BaseLoc applies; take what exists.
    if (!m_pkg.contains(p) && m_pkg.contains(resolvePath(dirOf(resPath), ref)))
        p = resolvePath(dirOf(resPath), ref);
    return p;
}

void OfdBackend::loadRes(const QString& path, ResSet* into)
{
    QString err;
    QByteArray data = m_pkg.read(path, &err);
    if (data.isEmpty()) {
        qCWarning(lcFixdoc) << "missing resource file" << path << err;
        return;
    }
    auto tree = parseXml(data, &err);
    if (!tree) {
        qCWarning(lcFixdoc) << "unreadable resource file" << path << err;
        return;
    }
    into->trees.push_back(tree);
    const QString base = resolvePath(dirOf(path), tree->attr(QStringLiteral("BaseLoc")));
    auto file = [&](const QString& ref) { return resourceFile(path, base, ref); };
    for (const XNode& group : tree->children) {
        for (const XNode& r : group.children) {
            qint64 id = idOf(r.attr(QStringLiteral("ID")));
            if (r.name == QLatin1String("Font")) {
                OfdFont f;
                f.name = r.attr(QStringLiteral("FontName"));
                f.family = r.attr(QStringLiteral("FamilyName"));
                f.charset = r.attr(QStringLiteral("Charset"), QStringLiteral("unicode"));
                f.bold = parseBool(r.attr(QStringLiteral("Bold")), false);
                f.italic = parseBool(r.attr(QStringLiteral("Italic")), false);
                const QString ff = r.childText(QStringLiteral("FontFile"));
                if (!ff.isEmpty())
                    f.file = file(ff);
                into->fonts.insert(id, f);
            } else if (r.name == QLatin1String("ColorSpace")) {
                OfdColorSpace cs;
                cs.type = r.attr(QStringLiteral("Type"), QStringLiteral("RGB")).toUpper();
                cs.bpc = qBound(1, r.attr(QStringLiteral("BitsPerComponent"), QStringLiteral("8")).toInt(), 16);
                if (const XNode* pal = r.child(QStringLiteral("Palette")))
                    for (const XNode* cv : pal->childrenNamed(QStringLiteral("CV")))
                        cs.palette << cv->text.trimmed();
                into->colorSpaces.insert(id, cs);
            } else if (r.name == QLatin1String("DrawParam")) {
                into->drawParams.insert(id, &r);
            } else if (r.name == QLatin1String("MultiMedia")) {
                OfdMedia m;
                m.type = r.attr(QStringLiteral("Type"));
                m.format = r.attr(QStringLiteral("Format")).toUpper();
                m.file = file(r.childText(QStringLiteral("MediaFile")));
                m.global = r.attr(QStringLiteral("JBIG2Global"));  // an ID until resolved below
                into->media.insert(id, m);
            } else if (r.name == QLatin1String("CompositeGraphicUnit")) {
                OfdUnit u;
                u.w = parseNumber(r.attr(QStringLiteral("Width")), 0);
                u.h = parseNumber(r.attr(QStringLiteral("Height")), 0);
                u.node = r.child(QStringLiteral("Content"));
                into->units.insert(id, u);
            } else {
                qCWarning(lcFixdoc) << "unknown resource element" << r.name << "in" << path;
            }
        }
    }
}

// JBIG2 global segments are a MultiMedia of their own (Format JBIG2_GLOBAL). An image
// names its global resource by ID; without a name, the single global resource of the
// document's (or the page's) resources serves every JBIG2 image there.
static bool isJbig2Global(const OfdMedia& m)
{
    return m.format.endsWith(QLatin1String("2_GLOBAL")) || m.type.compare(QLatin1String("JBIG2_GLOBAL"), Qt::CaseInsensitive) == 0;
}

static void resolveJbig2Globals(ResSet* set)
{
    QList<qint64> globals;
    for (auto it = set->media.constBegin(); it != set->media.constEnd(); ++it)
        if (isJbig2Global(it.value()))
            globals << it.key();
    for (auto it = set->media.begin(); it != set->media.end(); ++it) {
        OfdMedia& m = it.value();
        if (isJbig2Global(m))
            continue;
        const qint64 named = m.global.trimmed().toLongLong();
        if (named && set->media.contains(named) && isJbig2Global(set->media.value(named)))
            m.global = set->media.value(named).file;
        else if (m.global.isEmpty() && globals.size() == 1)
            m.global = set->media.value(globals.first()).file;
        else
            m.global.clear();
    }
}

void OfdBackend::prepareToPaint()
{
    QMutexLocker lock(&m_lazy);
    ensureResources();
}

void OfdBackend::ensureResources()
{
    if (m_resLoaded)
        return;
    m_resLoaded = true;
    const XNode* cd = m_doc->child(QStringLiteral("CommonData"));
    if (!cd)
        return;
    QSet<QString> resFiles;
    for (const XNode& c : cd->children) {
        if (c.name != QLatin1String("PublicRes") && c.name != QLatin1String("DocumentRes"))
            continue;
        const QString file = resolvePath(m_docDir, c.text);
        if (!resFiles.contains(file)) {
            resFiles.insert(file);
            loadRes(file, &m_docRes);
        }
    }
    resolveJbig2Globals(&m_docRes);
    // Installed fonts take a first page the longest to find (fontconfig reads its whole
    // configuration first): they are found on another core while the page is made ready.
    for (const OfdFont& f : qAsConst(m_docRes.fonts))
        if (f.file.isEmpty())
            prepareSystemFont(FontCache::fallbackFamily(f.name, f.family), f.bold, f.italic);
    const qint64 dcs = idOf(cd->childText(QStringLiteral("DefaultCS")));
    m_defaultCs.type.clear();
    if (dcs && m_docRes.colorSpaces.contains(dcs))
        m_defaultCs = m_docRes.colorSpaces.value(dcs);
}

template <typename T>
static const T* lookup(const ResSet* page, const ResSet& doc, const QHash<qint64, T> ResSet::*member, qint64 id)
{
    if (page) {
        auto it = (page->*member).constFind(id);
        if (it != (page->*member).constEnd())
            return &it.value();
    }
    auto it = (doc.*member).constFind(id);
    return it == (doc.*member).constEnd() ? nullptr : &it.value();
}

const OfdFont* OfdBackend::font(const ResSet* page, qint64 id) const { return lookup(page, m_docRes, &ResSet::fonts, id); }
const OfdColorSpace* OfdBackend::colorSpace(const ResSet* page, qint64 id) const { return lookup(page, m_docRes, &ResSet::colorSpaces, id); }
const OfdUnit* OfdBackend::unit(const ResSet* page, qint64 id) const { return lookup(page, m_docRes, &ResSet::units, id); }
const XNode* OfdBackend::drawParam(const ResSet* page, qint64 id) const
{
    auto p = lookup(page, m_docRes, &ResSet::drawParams, id);
    return p ? *p : nullptr;
}

namespace {
// Decoded pictures are kept while the page that drew them is being painted or among the last
// few painted: the view draws a page in tiles, on several threads, beside the page next to it
// and the thumbnails. A print job or an export, which paints every page once, holds the
// pictures of these few pages only.
const quint64 kPicturePages = 2;                   // page changes a picture outlives
const qint64 kPictureBudget = 256LL * 1024 * 1024; // bytes, all kept pictures together
const int kDecodesPerPicture = 2;                  // sizes one picture is kept at
// The page the paint on this thread draws, for the pictures it decodes; 0 outside paints.
thread_local int t_paintedPage = 0;
} // namespace

void OfdBackend::paintStarts(int pageNo)
{
    QMutexLocker lock(&m_lazy);
    ++m_pagesInPaint[pageNo];
    if (pageNo == m_lastPagePainted)
        return;
    m_lastPagePainted = pageNo;
    ++m_pagesPainted;
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (m_pagesPainted - it->lastDrawn > kPicturePages && !m_pagesInPaint.contains(it->page)) {
            m_imageBytes -= it->image.sizeInBytes();
            it = m_images.erase(it);
        } else {
            ++it;
        }
    }
}

void OfdBackend::paintEnds(int pageNo)
{
    QMutexLocker lock(&m_lazy);
    auto it = m_pagesInPaint.find(pageNo);
    if (it != m_pagesInPaint.end() && --it.value() <= 0)
        m_pagesInPaint.erase(it);
}

void OfdBackend::makeRoomForPicture(qint64 bytes)
{
    while (!m_images.isEmpty() && m_imageBytes + bytes > kPictureBudget) {
        auto oldest = m_images.begin();
        for (auto it = m_images.begin(); it != m_images.end(); ++it)
            if (it->lastDrawn < oldest->lastDrawn)
                oldest = it;
        m_imageBytes -= oldest->image.sizeInBytes();
        m_images.erase(oldest);
    }
}

QByteArray OfdBackend::jpegBytes(const ResSet* page, qint64 id)
{
    const OfdMedia* m = lookup(page, m_docRes, &ResSet::media, id);
    if (!m || m->file.isEmpty())
        return QByteArray();
    const QByteArray bytes = m_pkg.read(m->file);
    return bytes.startsWith("\xFF\xD8\xFF") ? bytes : QByteArray();
}

QImage OfdBackend::image(const ResSet* page, qint64 id, const QSize& drawn)
{
    const OfdMedia* m = lookup(page, m_docRes, &ResSet::media, id);
    if (!m || m->file.isEmpty())
        return QImage();
    // Only a decode that decoding for `drawn` would give is drawn: one for that very size, or the
    // whole picture where `drawn` decodes it whole too. A larger decode drawn smaller would make a
    // page's pixels depend on which page or zoom drew the picture first.
    auto serves = [&drawn](const DecodedImage& d) {
        if (d.drawn == drawn)
            return true;
        return d.full
               && (d.anySize || !drawn.isValid()
                   || (drawn.width() >= d.image.width() && drawn.height() >= d.image.height()));
    };
    auto kept = [&]() { // m_lazy held
        for (auto it = m_images.find(m->file); it != m_images.end() && it.key() == m->file; ++it)
            if (serves(it.value()))
                return it;
        return m_images.end();
    };
    auto use = [&](DecodedImage& d) { // m_lazy held
        d.lastDrawn = m_pagesPainted;
        d.used = ++m_pictureUses;
        d.page = t_paintedPage;
    };
    {
        QMutexLocker lock(&m_lazy);
        for (;;) {
            auto it = kept();
            if (it != m_images.end()) {
                use(it.value());
                return it->image;
            }
            if (!m_decoding.contains(m->file))
                break;
            m_decoded.wait(&m_lazy);
        }
        m_decoding.insert(m->file); // this render's to decode
    }
    // Decoded outside the lock: other renders go on meanwhile.
    DecodedImage d;
    d.image = decodeImagePart(m_pkg, m->file, m->format, m->global.isEmpty() ? QByteArray() : m_pkg.read(m->global),
                              drawn, &d.full);
    if (RenderAccount* account = RenderAccount::current())
        account->add(d.image.sizeInBytes());
    QMutexLocker lock(&m_lazy);
    m_decoding.remove(m->file);
    m_decoded.wakeAll();
    // A decode cut short by its render's stop says nothing of the picture: the next render decodes it.
    if (d.image.isNull() && decodeStopped())
        return QImage();
    d.drawn = drawn;
    d.anySize = d.full && !drawn.isEmpty() && (drawn.width() < d.image.width() || drawn.height() < d.image.height());
    // One picture is kept at a few sizes at most (the view's zoom and the thumbnails'): a large
    // scan is not held at every zoom it was drawn at. The size drawn least lately goes.
    while (m_images.count(m->file) >= kDecodesPerPicture) {
        auto oldest = m_images.find(m->file);
        for (auto it = oldest; it != m_images.end() && it.key() == m->file; ++it)
            if (it->used < oldest->used)
                oldest = it;
        m_imageBytes -= oldest->image.sizeInBytes();
        m_images.erase(oldest);
    }
    const qint64 bytes = d.image.sizeInBytes();
    makeRoomForPicture(bytes);
    use(d);
    m_images.insert(m->file, d);
    m_imageBytes += bytes;
    return d.image;
}

namespace {
// The process-wide name of an embedded font program: the same for the same bytes in every
// document, and never one name for two programs, since they are told apart by their whole bytes
// (a digest of a large program costs more than the rest of its page).
QString sharedProgramName(const QByteArray& program)
{
    static QMutex mutex;
    static QHash<QByteArray, quint64> numbers;   // keys share their bytes with the documents' keys
    static quint64 last = 0;
    QMutexLocker lock(&mutex);
    auto it = numbers.constFind(program);
    if (it == numbers.constEnd()) {
        // Programs that nothing else holds any more are let go first; their numbers are not given again.
        for (auto old = numbers.begin(); old != numbers.end();)
            old = old.key().isDetached() ? numbers.erase(old) : std::next(old);
        it = numbers.insert(program, ++last);
    }
    return QStringLiteral("data:%1").arg(it.value());
}
} // namespace

FontKey OfdBackend::fontKey(const OfdFont* f, bool bold, bool italic)
{
    // The system family is looked up only for a font drawn by one: the lookup reads fontconfig.
    QString fam;
    auto family = [&]() -> const QString& {
        if (fam.isEmpty())
            fam = f ? FontCache::fallbackFamily(f->name, f->family) : QStringLiteral("Noto Serif CJK SC");
        return fam;
    };
    const QString id = f && !f->file.isEmpty() ? QStringLiteral("file:") + f->file
                                               : QStringLiteral("sys:%1:%2:%3").arg(family()).arg(bold).arg(italic);
    {
        QMutexLocker lock(&m_lazy);
        auto it = m_fontKeys.constFind(id);
        if (it != m_fontKeys.constEnd())
            return it.value();
    }
    // Read and tried outside the lock: a large program takes a while to load, and other
    // renders go on meanwhile (each font is loaded once all the same).
    FontKey k;
    k.id = id;
    if (f && !f->file.isEmpty()) {
        k.data = m_pkg.read(f->file);
        // Named before it is tried, so that the program loaded for the try is the one drawn with.
        if (!k.data.isEmpty())
            k.shared = sharedProgramName(k.data);
        if (k.data.isEmpty() || !m_fonts.valid(k)) {
            // A missing or broken program: fall back to a system font.
            qCWarning(lcFixdoc) << "font program" << f->file << "missing or unreadable; using" << family();
            k = FontKey();
            k.id = QStringLiteral("sys:%1:%2:%3").arg(family()).arg(bold).arg(italic);
        }
    }
    if (k.data.isEmpty()) {
        k.family = family();
        k.bold = bold;
        k.italic = italic;
        k.shared = k.id;
    }
    QMutexLocker lock(&m_lazy);
    auto it = m_fontKeys.constFind(id); // another thread's, when it was first
    if (it == m_fontKeys.constEnd())
        it = m_fontKeys.insert(id, k);
    return it.value();
}

FontKey OfdBackend::chineseKey(const OfdFont* f, bool bold, bool italic)
{
    OfdFont cjk;
    cjk.name = cjk.family = FontCache::chineseFamily(f ? f->name : QString(), f ? f->family : QString());
    return fontKey(&cjk, bold, italic);
}

TextFaces OfdBackend::textFaces(const OfdFont* f, bool bold, bool italic)
{
    TextFaces tf;
    tf.key = fontKey(f, bold, italic);
    if (f) {
        tf.symbols = SymbolText(f->name, f->family);
        tf.m_font = *f;
        tf.m_hasFont = true;
    }
    tf.m_doc = this;
    tf.m_bold = bold;
    tf.m_italic = italic;
    tf.keyFace = m_fonts.face(tf.key);
    const QString& family = tf.key.family;
    tf.namedFace = f && !family.isEmpty() && (family == f->family.trimmed() || family == f->name.trimmed());
    tf.halfWidthAscii = f && !tf.namedFace && FontCache::halfWidthAscii(f->name, f->family);
    return tf;
}

void TextFaces::findStandIns() const
{
    if (m_fallbackFace)
        return;
    OfdFont sys = m_font;
    sys.file.clear();
    const FontKey fallback = m_doc->fontKey(m_hasFont ? &sys : nullptr, m_bold, m_italic);
    const FontKey chinese = m_doc->chineseKey(m_hasFont ? &m_font : nullptr, m_bold, m_italic);
    m_fallbackFace = m_doc->fonts().face(fallback);
    m_chineseFace = chinese.id == fallback.id ? m_fallbackFace : m_doc->fonts().face(chinese);
}

FontFace* TextFaces::fallbackFace() const
{
    findStandIns();
    return m_fallbackFace.get();
}

FontFace* TextFaces::chineseFace() const
{
    findStandIns();
    return m_chineseFace.get();
}

double TextFaces::advance(uint ch, bool laidOut) const
{
    if (key.family.isEmpty())
        if (const quint32 g = keyFace->glyphFor(ch))
            return keyFace->advance(g);
    if (laidOut && halfWidthAscii) {
        const uint c = symbols.readable(ch);
        return c < 0x80 || (c >= 0xFF61 && c <= 0xFFDF) ? 0.5 : 1.0;
    }
    FontFace* from = fallbackFace();
    quint32 g = standInGlyph(fallbackFace(), chineseFace(), ch, &from);
    if (!g) // drawn as the character a symbol font's code shows
        g = standInGlyph(fallbackFace(), chineseFace(), symbols.readable(ch), &from);
    return from->advance(g);
}

// ---- pages --------------------------------------------------------------

std::shared_ptr<LoadedPage> OfdBackend::loadPage(const QString& path, QString* error)
{
    QString err;
    QByteArray data = m_pkg.read(path, &err);
    if (data.isEmpty()) {
        if (error)
            *error = err.isEmpty() ? QCoreApplication::translate("fixdoc", "页面文件为空：%1").arg(path) : err;
        return nullptr;
    }
    auto lp = std::make_shared<LoadedPage>();
    lp->root = parseXml(data, &err);
    if (!lp->root) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "%1 无法解析：%2").arg(path, err);
        return nullptr;
    }
    lp->path = path;
    lp->box = m_defaultBox;
    if (const XNode* a = lp->root->child(QStringLiteral("Area"))) {
        QRectF r;
        if (parseBox(a->childText(QStringLiteral("PhysicalBox")), &r) && r.width() > 0 && r.height() > 0)
            lp->box = r;
    }
    // Absurd sizes are cut to something renderable.
    lp->box.setWidth(qMin(lp->box.width(), 5000.0));
    lp->box.setHeight(qMin(lp->box.height(), 5000.0));
    // A file named again adds nothing, but would be parsed and kept again.
    QSet<QString> resFiles;
    for (const XNode* pr : lp->root->childrenNamed(QStringLiteral("PageRes"))) {
        const QString file = resolvePath(dirOf(path), pr->text);
        if (!resFiles.contains(file)) {
            resFiles.insert(file);
            loadRes(file, &lp->res);
        }
    }
    resolveJbig2Globals(&lp->res);
    for (const XNode* t : lp->root->childrenNamed(QStringLiteral("Template"))) {
        qint64 id = idOf(t->attr(QStringLiteral("TemplateID")));
        lp->templates << LoadedPage::Tpl{id, t->attr(QStringLiteral("ZOrder"), m_templateOrder.value(id, QStringLiteral("Background")))};
    }
    return lp;
}

std::shared_ptr<LoadedPage> OfdBackend::page(int index, QString* error)
{
    QString path;
    {
        QMutexLocker lock(&m_lazy);
        if (index < 0 || index >= m_pages.size()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "页码超出范围");
            return nullptr;
        }
        if (auto lp = cachedPage(index))
            return lp;
        ensureResources();
        path = pagePath(index);
    }
    // Read and parsed outside the lock, so that renders and text requests of other pages
    // go on meanwhile (what loadPage reads changes only under the document's write lock).
    auto lp = loadPage(path, error);
    if (!lp)
        return nullptr;
    QMutexLocker lock(&m_lazy);
    if (auto other = cachedPage(index))
        return other;   // another thread loaded it meanwhile
    m_pageCache.emplace_front(index, lp);
    // The pages the view shows and its thumbnails; a page of a converted document holds some
    // hundreds of kB parsed, and a print job or search reads each page once.
    const size_t kKeptPages = 8;
    while (m_pageCache.size() > kKeptPages)
        m_pageCache.pop_back();
    return lp;
}

std::shared_ptr<LoadedPage> OfdBackend::cachedPage(int index)
{
    for (auto it = m_pageCache.begin(); it != m_pageCache.end(); ++it)
        if (it->first == index) {
            auto lp = it->second;
            m_pageCache.splice(m_pageCache.begin(), m_pageCache, it);
            return lp;
        }
    return nullptr;
}

std::shared_ptr<LoadedPage> OfdBackend::templatePage(qint64 id)
{
    QMutexLocker lock(&m_lazy);
    auto it = m_templates.find(id);
    if (it != m_templates.end())
        return it->second;
    std::shared_ptr<LoadedPage> lp;
    if (m_templatePaths.contains(id)) {
        const QString path = m_templatePaths.value(id);
        auto file = m_templateFiles.constFind(path);
        if (file != m_templateFiles.constEnd()) {
            lp = file.value();
        } else {
            lp = loadPage(path, nullptr);
            m_templateFiles.insert(path, lp);
        }
    }
    m_templates[id] = lp;
    return lp;
}

QTransform OfdBackend::pageTransform(const LoadedPage& lp) const
{
    return QTransform::fromTranslate(-lp.box.x(), -lp.box.y()) * QTransform::fromScale(kMmToPx, kMmToPx);
}

void OfdBackend::paintLayers(QPainter* p, const LoadedPage& lp, const QString& type, const QTransform& t,
                             QList<TextChar>* chars, const PaintJob* job)
{
    const XNode* content = lp.root->child(QStringLiteral("Content"));
    if (!content)
        return;
    OfdWalker w(this, &lp.res, p, chars, job);
    DrawParamState none;
    for (const XNode& layer : content->children) {
        if (layer.name != QLatin1String("Layer"))
            continue;
        QString lt = layer.attr(QStringLiteral("Type"), QStringLiteral("Body"));
        if (lt.compare(type, Qt::CaseInsensitive) != 0 && !(type == QLatin1String("Body") && lt.isEmpty()))
            continue;
        DrawParamState dp = none;
        if (layer.hasAttr(QStringLiteral("DrawParam")))
            dp = w.resolveLayer(layer);
        w.walkContainer(layer, t, dp, 1.0, 0);
    }
}

void OfdBackend::paintTemplates(QPainter* p, const LoadedPage& lp, const QString& zorder, const QTransform& t,
                                QList<TextChar>* chars, const PaintJob* job)
{
    // A template named twice (or two naming one file) draws the same again, at the same place.
    QSet<const LoadedPage*> drawn;
    for (const LoadedPage::Tpl& tp : lp.templates) {
        if (tp.zorder.compare(zorder, Qt::CaseInsensitive) != 0 || m_hiddenTemplates.contains(tp.id))
            continue;
        auto tpl = templatePage(tp.id);
        if (!tpl || tpl.get() == &lp || drawn.contains(tpl.get()))
            continue;
        drawn.insert(tpl.get());
        for (const char* type : {"Background", "Body", "Foreground"})
            paintLayers(p, *tpl, QString::fromLatin1(type), t, chars, job);
    }
}

bool OfdBackend::paint(QPainter* p, int pageNo, const PaintJob& job, QString* error)
{
    paintStarts(pageNo);
    const int outerPage = t_paintedPage; // a seal document's paint runs inside its page's
    t_paintedPage = pageNo;
    const auto ended = qScopeGuard([this, pageNo, outerPage] {
        t_paintedPage = outerPage;
        paintEnds(pageNo);
    });
    auto lp = page(pageNo - 1, error);
    if (!lp)
        return false;
    // A picture's decode is most of a scanned page's render: it stops with the render.
    const DecodeStopScope stopDecodes(job.abort);
    const QTransform base = p->transform();
    const QTransform t = pageTransform(*lp) * base;
    const int flags = job.flags;
    if (flags & RenderContent) {
        const bool body = !m_hiddenBodies.contains(pageId(pageNo));
        paintTemplates(p, *lp, QStringLiteral("Background"), t, nullptr, &job);
        if (body)
            paintLayers(p, *lp, QStringLiteral("Background"), t, nullptr, &job);
        paintTemplates(p, *lp, QStringLiteral("Body"), t, nullptr, &job);
        if (body) {
            paintLayers(p, *lp, QStringLiteral("Body"), t, nullptr, &job);
            paintLayers(p, *lp, QStringLiteral("Foreground"), t, nullptr, &job);
        }
        paintTemplates(p, *lp, QStringLiteral("Foreground"), t, nullptr, &job);
    }
    if ((flags & RenderAnnotations) && !job.aborted())
        m_annots.paintAnnotations(p, pageNo, t, job);
    if ((flags & RenderSignatures) && !job.aborted())
        m_signing.paintStamps(p, pageNo, t);
    p->setTransform(base);
    return true;
}

QList<TextChar> OfdBackend::text(int pageNo)
{
    QList<TextChar> chars;
    auto lp = page(pageNo - 1, nullptr);
    if (!lp)
        return chars;
    const QTransform t = pageTransform(*lp);
    const PaintJob job; // one bound on unit objects over every layer
    paintTemplates(nullptr, *lp, QStringLiteral("Background"), t, &chars, &job);
    paintLayers(nullptr, *lp, QStringLiteral("Background"), t, &chars, &job);
    paintTemplates(nullptr, *lp, QStringLiteral("Body"), t, &chars, &job);
    paintLayers(nullptr, *lp, QStringLiteral("Body"), t, &chars, &job);
    paintLayers(nullptr, *lp, QStringLiteral("Foreground"), t, &chars, &job);
    paintTemplates(nullptr, *lp, QStringLiteral("Foreground"), t, &chars, &job);
    return chars;
}

} // namespace fixdoc
