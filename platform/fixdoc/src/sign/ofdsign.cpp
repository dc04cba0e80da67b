// Writing and removing seal signatures. Layout as OFD producers write it:
// Doc_N/Signs/Signatures.xml lists Sign_k/Signature.xml; each Signature.xml holds
// the digests of every package file (except the signature list and its own files),
// its stamps, and names Sign_k/SignedValue.dat, the component's signature over the
// digest of Signature.xml. The component is reached only through its function table.
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"
#include "ofd/ofdwrite.h"

#include <QCoreApplication>
#include <QSet>
#include <QXmlStreamWriter>
#include <algorithm>
#include <QRegularExpression>

namespace fixdoc {

namespace {

// Each output is a buffer pointer followed by a length pointer. Called with a null buffer, the
// component reports the length it needs; called again with a buffer, it fills it. A return of 0
// means success.
typedef int (*ProviderFn)(char*, int*, char*, int*, char*, int*, char*, int*);
typedef int (*TextFn)(char*, int*);
typedef int (*HashFn)(const unsigned char*, int, const char*, int, unsigned char*, int*);
typedef int (*SignFn)(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, const char*, int,
                      const char*, int, unsigned char*, int*);
typedef int (*ErrMsgFn)(int, char*, int*);

// The slots are untyped, so the index alone decides which function type is right and the compiler
// cannot catch a wrong pairing. As used here: 0 is ProviderFn, 5 to 7 are TextFn, 8 is HashFn, 10
// is SignFn and 13 is ErrMsgFn.
struct SealTable {
    void* slot[15];
};

// Upper bound in bytes (16 MiB) on the length the component may ask for its signed value, checked
// before that much is allocated.
const int kMaxOutput = 16 * 1024 * 1024;

// Slot 13 is optional: when it is empty or fails, the text falls back to a general message with
// the code. The code may also be the -1 that this file sets itself when a reported length is out
// of range.
QString componentError(const SealTable* t, int code)
{
    auto fn = reinterpret_cast<ErrMsgFn>(t->slot[13]);
    int len = 0;
    if (fn && fn(code, nullptr, &len) == 0 && len > 0 && len < 65536) {
        // The spare zero byte keeps the text terminated even if the component fills all `len`
        // bytes.
        QByteArray buf(len + 1, '\0');
        if (fn(code, buf.data(), &len) == 0)
            return QString::fromUtf8(buf.constData());
    }
    return QCoreApplication::translate("fixdoc", "签章组件错误（%1）").arg(code);
}

// Length-first text output; null on failure with *rc set.
QByteArray textOut(TextFn fn, int* rc)
{
    int len = 0;
    *rc = fn(nullptr, &len);
    if (*rc != 0)
        return QByteArray();
    // A length of 0 is accepted and gives an empty text with *rc at 0, so callers must test *rc
    // and not the returned array.
    if (len < 0 || len > 65536) {
        *rc = -1;
        return QByteArray();
    }
    QByteArray buf(len + 1, '\0');
    *rc = fn(buf.data(), &len);
    // Building the result from a plain char pointer stops at the first zero byte, which drops the
    // spare byte and any terminator the component counted in its length.
    return *rc == 0 ? QByteArray(buf.constData()) : QByteArray();
}

// Same two-step call as textOut(), but for binary output: the result is cut by length and not at
// the first zero byte, because a digest may contain zeros. A 32-byte digest is read into 33 bytes
// and returned as 32. A reported length of 0 counts as failure here.
bool hashOf(const SealTable* t, const QByteArray& method, const QByteArray& data, QByteArray* out, int* rc)
{
    auto fn = reinterpret_cast<HashFn>(t->slot[8]);
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    int len = 0;
    *rc = fn(p, data.size(), method.constData(), method.size(), nullptr, &len);
    if (*rc != 0)
        return false;
    if (len <= 0 || len > 1024) {
        *rc = -1;
        return false;
    }
    QByteArray buf(len + 1, '\0');
    *rc = fn(p, data.size(), method.constData(), method.size(), reinterpret_cast<unsigned char*>(buf.data()), &len);
    if (*rc != 0)
        return false;
    *out = buf.left(len);
    return true;
}

// Stamp boxes arrive in pixels while the file holds millimetres, so position and size are both
// divided by kMmToPx.
QString mmBox(const QRectF& px)
{
    return ofdwrite::boxOf(QRectF(px.x() / kMmToPx, px.y() / kMmToPx, px.width() / kMmToPx, px.height() / kMmToPx));
}

// Reads the number out of an ID that may carry letters: "S012" gives 12, and a text without digits
// gives 0. Keeping at most 18 digits guarantees that the value fits a qint64.
qint64 digitsOf(const QString& s)
{
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
    return QString(s).remove(nonDigits).left(18).toLongLong();
}

// The root declares the ofd prefix itself because its qualified name uses it; the children added
// later take their prefix from this node.
std::shared_ptr<XNode> newList()
{
    auto r = std::make_shared<XNode>();
    r->name = QStringLiteral("Signatures");
    r->qname = QStringLiteral("ofd:Signatures");
    r->attrs.push_back({QStringLiteral("xmlns:ofd"), QStringLiteral("http://www.ofdspec.org/2016")});
    return r;
}

} // namespace

// An empty result means that OFD.xml names no list; addSignature() then picks a path and adds the
// reference.
QString OfdSignatures::signatureListPath() const
{
    const QString sp = m_backend.m_body ? m_backend.m_body->childText(QStringLiteral("Signatures")) : QString();
    return sp.isEmpty() ? QString() : resolvePath(QString(), sp);
}

// Gathers the component's texts, builds Signature.xml with the digests, has its digest signed, and
// only then writes to the package. Before that point the only change made here is the new
// reference in the OFD.xml tree in memory, which undo() takes out again. Returns the new
// signature's index in m_signs, or -1 with `error` filled in when the caller passed one.
int OfdSignatures::addSignature(void* table, const QByteArray& seal, const QList<SignatureStamp>& stamps,
                                QString* error)
{
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return -1;
    };
    const auto* t = static_cast<const SealTable*>(table);
    if (!t)
        return fail(QCoreApplication::translate("fixdoc", "没有可用的签章组件"));
    // Slot 13 is not required, since componentError() manages without it.
    for (int s : {0, 5, 6, 7, 8, 10})
        if (!t->slot[s])
            return fail(QCoreApplication::translate("fixdoc", "签章组件不支持签章"));
    if (seal.isEmpty())
        return fail(QCoreApplication::translate("fixdoc", "没有选择印章"));
    if (stamps.isEmpty())
        return fail(QCoreApplication::translate("fixdoc", "没有签章位置"));
    // Every stamp is checked before the component is called, so one bad page or empty box rejects
    // the whole request with nothing changed.
    for (const SignatureStamp& st : stamps) {
        const QSizeF ps = m_backend.pageSize(st.page);
        if (!ps.isValid() || st.boundary.isEmpty())
            return fail(QCoreApplication::translate("fixdoc", "签章位置无效"));
    }
    // m_signs and its path lists must be filled before the digests, which leave out the files of
    // existing signatures.
    ensureSignatures();

    // The component's texts, in the order components expect: provider, method, time, check method.
    int rc = 0;
    QByteArray provider[4];
    {
        int len[4] = {0, 0, 0, 0};
        auto fn = reinterpret_cast<ProviderFn>(t->slot[0]);
        rc = fn(nullptr, &len[0], nullptr, &len[1], nullptr, &len[2], nullptr, &len[3]);
        // All four lengths are checked before any buffer is allocated from them.
        for (int i = 0; rc == 0 && i < 4; ++i)
            if (len[i] < 0 || len[i] > 65536)
                rc = -1;
        if (rc == 0) {
            for (int i = 0; i < 4; ++i)
                provider[i] = QByteArray(len[i] + 1, '\0');
            rc = fn(provider[0].data(), &len[0], provider[1].data(), &len[1], provider[2].data(), &len[2],
                    provider[3].data(), &len[3]);
            // Cuts each text at its first zero byte, so an empty one really becomes empty and its
            // attribute can be left out below.
            for (QByteArray& p : provider)
                p = QByteArray(p.constData());
        }
        if (rc != 0)
            return fail(componentError(t, rc));
    }
    const QByteArray signMethod = textOut(reinterpret_cast<TextFn>(t->slot[6]), &rc);
    if (rc != 0)
        return fail(componentError(t, rc));
    // Fetched once and used both in Signature.xml and in the signing call, so the two carry the
    // same time.
    const QByteArray dateTime = textOut(reinterpret_cast<TextFn>(t->slot[5]), &rc);
    if (rc != 0)
        return fail(componentError(t, rc));
    const QByteArray checkMethod = textOut(reinterpret_cast<TextFn>(t->slot[7]), &rc);
    if (rc != 0)
        return fail(componentError(t, rc));

    // Where the files go: the document's signature list, else Doc_N/Signs/.
    QString listPath = signatureListPath();
    // True only when OFD.xml has to change. With a list already referenced, OFD.xml keeps its
    // bytes, and so the digests that earlier signatures hold of it still match.
    const bool newRef = listPath.isEmpty();
    if (newRef)
        listPath = (m_backend.m_docDir.isEmpty() ? QString() : m_backend.m_docDir + QLatin1Char('/'))
                   + QStringLiteral("Signs/Signatures.xml");
    // A list file already at this path is extended, even if OFD.xml does not name it yet. One that
    // cannot be parsed stops the call instead of being replaced.
    std::shared_ptr<XNode> list =
        m_backend.m_pkg.contains(listPath) ? parseXml(m_backend.m_pkg.read(listPath), nullptr) : newList();
    if (!list)
        return fail(QCoreApplication::translate("fixdoc", "签名列表无法解析：%1").arg(listPath));
    const QString signsDir = dirOf(listPath);
    const QStringList names = m_backend.m_pkg.names();
    QString signDir;
    // Takes the lowest number whose folder holds no file: with Sign_0/ and Sign_2/ present, the
    // result is Sign_1. The trailing slash in the prefix keeps Sign_1 from matching files in
    // Sign_10/.
    for (int k = 0;; ++k) {
        signDir = (signsDir.isEmpty() ? QString() : signsDir + QLatin1Char('/')) + QStringLiteral("Sign_%1").arg(k);
        const QString prefix = signDir + QLatin1Char('/');
        if (std::none_of(names.begin(), names.end(), [&](const QString& n) { return n.startsWith(prefix); }))
            break;
    }
    const QString sigPath = signDir + QStringLiteral("/Signature.xml");
    const QString valuePath = signDir + QStringLiteral("/SignedValue.dat");

    // OFD.xml is protected too, so it gets its reference to the list before the digests.
    XNode* ref = nullptr;
    // These exact bytes are digested below and written at the end; serialising the tree again in
    // between could break the match.
    QByteArray ofdXml;
    if (newRef) {
        XNode n;
        n.name = QStringLiteral("Signatures");
        n.qname = m_backend.m_body->prefix() + n.name;
        n.text = QLatin1Char('/') + listPath;
        size_t at = m_backend.m_body->children.size();
        for (size_t i = 0; i < m_backend.m_body->children.size(); ++i)
            if (m_backend.m_body->children[i].name == QLatin1String("Signatures")
                || m_backend.m_body->children[i].name == QLatin1String("Versions")) {
                at = i + 1;
            }
        if (at == m_backend.m_body->children.size())
            for (size_t i = 0; i < m_backend.m_body->children.size(); ++i)
                if (m_backend.m_body->children[i].name == QLatin1String("DocRoot"))
                    at = i + 1;
        m_backend.m_body->children.insert(m_backend.m_body->children.begin() + long(at), std::move(n));
        ref = &m_backend.m_body->children[at];
        ofdXml = writeXml(*m_backend.m_ofd);
    }
    // `ref` is set only if this call inserted the reference, so an existing one is left alone.
    // Every failure return from here up to the package writes has to call this first.
    const auto undo = [&]() {
        if (ref)
            m_backend.m_body->removeChildren(QStringLiteral("Signatures"));
    };

    // Looks at MaxSignId and at each entry's own ID, so a list with a missing or outdated
    // MaxSignId still gives a fresh number. With MaxSignId 3 and an entry "S005", maxId is 5 and
    // the new signature gets 6.
    qint64 maxId = 0;
    for (const XNode& c : list->children)
        maxId = qMax(maxId, digitsOf(c.name == QLatin1String("MaxSignId") ? c.text : c.attr(QStringLiteral("ID"))));
    const qint64 signId = maxId + 1;

    QByteArray sigXml;
    {
        QXmlStreamWriter w(&sigXml);
        w.writeStartDocument();
        w.writeNamespace(QStringLiteral("http://www.ofdspec.org/2016"), QStringLiteral("ofd"));
        const QString ns = QStringLiteral("http://www.ofdspec.org/2016");
        w.writeStartElement(ns, QStringLiteral("Signature"));
        w.writeStartElement(ns, QStringLiteral("SignedInfo"));
        w.writeEmptyElement(ns, QStringLiteral("Provider"));
        w.writeAttribute(QStringLiteral("ProviderName"), QString::fromUtf8(provider[0]));
        if (!provider[2].isEmpty())
            w.writeAttribute(QStringLiteral("Version"), QString::fromUtf8(provider[2]));
        if (!provider[1].isEmpty())
            w.writeAttribute(QStringLiteral("Company"), QString::fromUtf8(provider[1]));
        w.writeTextElement(ns, QStringLiteral("SignatureMethod"), QString::fromUtf8(signMethod));
        w.writeTextElement(ns, QStringLiteral("SignatureDateTime"), QString::fromUtf8(dateTime));
        w.writeStartElement(ns, QStringLiteral("References"));
        w.writeAttribute(QStringLiteral("CheckMethod"), QString::fromUtf8(checkMethod));
        // Signature files stay out, so that signatures can be added and removed
        // independently of each other.
        QSet<QString> skip = {listPath.toLower()};
        // The path lists run parallel to m_signs, so one index serves all three. Names are
        // lowercased here and in the lookup, so a difference in case cannot bring a signature file
        // back in.
        for (int i = 0; i < m_signs.size(); ++i)
            for (const QString& p : {m_signs[i].path, m_signedValuePaths[i], m_sealPaths[i]})
                skip.insert(Package::normalize(p).toLower());
        for (const QString& n : names) {
            if (skip.contains(n.toLower()))
                continue;
            QByteArray digest;
            // While the reference is new, the package still holds the old OFD.xml, so the digest
            // is taken from the bytes about to be written.
            if (!hashOf(t, checkMethod, n == QLatin1String("OFD.xml") && newRef ? ofdXml : m_backend.m_pkg.read(n),
                        &digest, &rc)) {
                undo();
                return fail(componentError(t, rc));
            }
            w.writeStartElement(ns, QStringLiteral("Reference"));
            w.writeAttribute(QStringLiteral("FileRef"), QLatin1Char('/') + n);
            w.writeTextElement(ns, QStringLiteral("CheckValue"), QString::fromLatin1(digest.toBase64()));
            w.writeEndElement();
        }
        w.writeEndElement();  // References
        // Stamps draw from the same counter as signatures: signature 6 with two stamps gives them
        // 7 and 8, and maxId becomes 8, which is saved as MaxSignId.
        qint64 id = signId;
        for (const SignatureStamp& st : stamps) {
            w.writeEmptyElement(ns, QStringLiteral("StampAnnot"));
            w.writeAttribute(QStringLiteral("ID"), QString::number(++id));
            w.writeAttribute(QStringLiteral("PageRef"), QString::number(m_backend.pageId(st.page)));
            w.writeAttribute(QStringLiteral("Boundary"), mmBox(st.boundary));
            if (!st.clip.isEmpty())
                w.writeAttribute(QStringLiteral("Clip"), mmBox(st.clip));
        }
        maxId = id;
        w.writeEndElement();  // SignedInfo
        // Holds the path of the value file, not the value, so it can be written before signing and
        // is covered by the digest of Signature.xml.
        w.writeTextElement(ns, QStringLiteral("SignedValue"), QLatin1Char('/') + valuePath);
        w.writeEndElement();
        w.writeEndDocument();
    }

    // The signed value: over the digest of Signature.xml, the property being its path.
    QByteArray fileDigest;
    // Taken over the finished XML, which is later written unchanged; any edit to sigXml after this
    // would invalidate the signature.
    if (!hashOf(t, checkMethod, sigXml, &fileDigest, &rc)) {
        undo();
        return fail(componentError(t, rc));
    }
    const QByteArray property = QByteArray("/") + sigPath.toUtf8();
    auto sign = reinterpret_cast<SignFn>(t->slot[10]);
    // Shared by the length query and the real call, so both see identical input.
    const auto call = [&](unsigned char* out, int* len) {
        return sign(reinterpret_cast<const unsigned char*>(seal.constData()), seal.size(),
                    reinterpret_cast<const unsigned char*>(property.constData()), property.size(),
                    reinterpret_cast<const unsigned char*>(fileDigest.constData()), fileDigest.size(),
                    signMethod.constData(), signMethod.size(), dateTime.constData(), dateTime.size(), out, len);
    };
    int len = 0;
    rc = call(nullptr, &len);
    if (rc == 0 && (len <= 0 || len > kMaxOutput))
        rc = -1;
    QByteArray value;
    if (rc == 0) {
        value = QByteArray(len + 1, '\0');
        rc = call(reinterpret_cast<unsigned char*>(value.data()), &len);
        // Drops the spare byte and follows the length reported by the second call, held within the
        // buffer's size.
        value.truncate(qBound(0, len, value.size()));
    }
    if (rc != 0 || value.isEmpty()) {
        undo();
        return fail(componentError(t, rc));
    }

    // Everything is there: write the files and the list.
    list->removeChildren(QStringLiteral("MaxSignId"));
    // The old MaxSignId was just removed, so the list ends up with a single one, placed as its
    // first child.
    XNode max;
    max.name = QStringLiteral("MaxSignId");
    max.qname = list->prefix() + max.name;
    max.text = QString::number(maxId);
    list->children.insert(list->children.begin(), std::move(max));
    XNode& entry = list->addChild(QStringLiteral("Signature"));
    entry.setAttr(QStringLiteral("ID"), QString::number(signId));
    entry.setAttr(QStringLiteral("Type"), QStringLiteral("Seal"));
    entry.setAttr(QStringLiteral("BaseLoc"), QLatin1Char('/') + sigPath);
    m_backend.m_pkg.write(sigPath, sigXml);
    m_backend.m_pkg.write(valuePath, value);
    m_backend.m_pkg.write(listPath, writeXml(*list));
    // Written only when the reference is new, from the same bytes that were digested.
    if (newRef)
        m_backend.m_pkg.write(QStringLiteral("OFD.xml"), ofdXml);
    reloadSignatures();
    // The index is looked up by path because the reload rebuilds m_signs from the package.
    for (int i = 0; i < m_signs.size(); ++i)
        if (m_signs[i].path == sigPath)
            return i;
    return fail(QCoreApplication::translate("fixdoc", "签章写入失败"));
}

// The path lists are indexed together with m_signs, so all are emptied together before loading
// again. Indices obtained before the call may no longer fit.
void OfdSignatures::reloadSignatures()
{
    m_signsLoaded = false;
    m_signs.clear();
    m_signedValuePaths.clear();
    m_sealPaths.clear();
    m_sealImages.clear();
    m_sealDocs.clear();
    ensureSignatures();
}

// A bad index, an unreadable list or a missing entry returns false before the package is touched.
// On success the signatures are reloaded, so indices held by the caller must be fetched again.
bool OfdSignatures::removeSignature(int index)
{
    ensureSignatures();
    if (index < 0 || index >= m_signs.size())
        return false;
    const QString listPath = signatureListPath();
    auto list = parseXml(m_backend.m_pkg.read(listPath), nullptr);
    if (!list)
        return false;
    const QString path = m_signs[index].path;
    bool found = false;
    // The entry is found by path rather than by `index`, so the list's children need not line up
    // with m_signs. BaseLoc is resolved first, as addSignature() stores it with a leading slash
    // that m_signs paths lack. The loop must stop after erasing, since `c` is no longer valid.
    for (size_t i = 0; i < list->children.size(); ++i) {
        const XNode& c = list->children[i];
        if (c.name == QLatin1String("Signature")
            && resolvePath(dirOf(listPath), c.attr(QStringLiteral("BaseLoc"))) == path) {
            list->children.erase(list->children.begin() + long(i));
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    // Its own files go; a file another signature still names stays.
    QStringList own = {path, m_signedValuePaths[index], m_sealPaths[index]};
    // If two signatures name the same seal file, removing one of them deletes its Signature.xml
    // and signed value but keeps the seal.
    for (int i = 0; i < m_signs.size(); ++i)
        if (i != index)
            for (const QString& p : {m_signs[i].path, m_signedValuePaths[i], m_sealPaths[i]})
                own.removeAll(p);
    for (const QString& p : own)
        if (!p.isEmpty())
            m_backend.m_pkg.remove(p);
    // With the last entry gone, the list file and its reference in OFD.xml go too. While others
    // remain, OFD.xml must stay as it is, because their digests cover it; the list itself can
    // change, as addSignature() leaves it out of the digests.
    if (list->childrenNamed(QStringLiteral("Signature")).empty()) {
        m_backend.m_pkg.remove(listPath);
        m_backend.m_body->removeChildren(QStringLiteral("Signatures"));
        m_backend.commitOfd();
    } else {
        // MaxSignId is kept, so the removed signature's numbers are not handed out again.
        m_backend.m_pkg.write(listPath, writeXml(*list));
    }
    reloadSignatures();
    return true;
}

} // namespace fixdoc
