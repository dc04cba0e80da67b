/*
 * Reads a CMS SignedData into a plain record, recognises one without reading it in full, and
 * builds a detached one around a given digest. Parsing walks the DER tree from the outside in:
 * helpers fill one shared record, and the first that returns false ends the parse. Certificates
 * have to be collected before the signer info, because the signer is looked up among them. No
 * cryptography happens here: nothing read is verified, and the building side gets its signature
 * from a callback.
 */
#include "OESCms.h"

#include "OESDer.h"

#include <algorithm>

namespace OES {
namespace Cms {

using namespace Der;

namespace {

const char kSignedData[] = "1.2.840.113549.1.7.2";
const char kSignedDataGm[] = "1.2.156.10197.6.1.4.2.2";
const char kMessageDigest[] = "1.2.840.113549.1.9.4";
const unsigned char kContext0 = 0xa0;
const unsigned char kContext1 = 0xa1;

bool kids(const Node& n, QVector<Node>& out)
{
    return n.isValid() && children(n, out);
}

// Both forms share one outer shape, an OID followed by an explicit [0]; the OID may be the PKCS #7
// one or its GM/T counterpart. On success top[1] is the [0] wrapper, which parse still has to
// open.
bool topOf(const unsigned char* data, int size, QVector<Node>& top)
{
    Node root;
    QByteArray type;
    return readWhole(data, size, root) && root.tag == Sequence && kids(root, top) && top.size() == 2
           && toOidText(top[0], type) && (type == kSignedData || type == kSignedDataGm) && top[1].tag == kContext0;
}

// The first member of an AlgorithmIdentifier.
bool algorithmOid(const Node& n, QByteArray& out)
{
    QVector<Node> alg;
    return n.tag == Sequence && kids(n, alg) && !alg.isEmpty() && toOidText(alg[0], out);
}

// Content is optional: with the OID alone, hasContent stays false, which marks a detached
// signature.
bool readContent(const Node& encap, SignedData& s)
{
    QVector<Node> e, wrapped;
    if (encap.tag != Sequence || !kids(encap, e) || e.isEmpty() || e.size() > 2 || e[0].tag != Oid)
        return false;
    if (e.size() == 2) {
        if (e[1].tag != kContext0 || !kids(e[1], wrapped) || wrapped.size() != 1)
            return false;
        s.hasContent = true;
        // An OCTET STRING yields its inner octets; content of another type is kept as its whole
        // encoding, tag and length included.
        s.content = wrapped[0].tag == OctetString ? wrapped[0].value() : wrapped[0].bytes();
    }
    return true;
}

// Checks the shape of each attribute but keeps only the message digest. When that attribute is
// absent the call still succeeds and messageDigest stays empty.
bool readSignedAttrs(const Node& attrs, SignedData& s)
{
    QVector<Node> list;
    if (!kids(attrs, list))
        return false;
    for (const Node& a : list) {
        QVector<Node> pair, values;
        QByteArray type;
        if (a.tag != Sequence || !kids(a, pair) || pair.size() != 2 || !toOidText(pair[0], type))
            return false;
        if (type != kMessageDigest)
            continue;
        if (pair[1].tag != Set || !kids(pair[1], values) || values.size() != 1 || values[0].tag != OctetString)
            return false;
        s.messageDigest = values[0].value();
    }
    // Signed over the DER of the SET, not the implicit [0] it is stored under.
    QByteArray der = attrs.bytes();
    // Only the first octet changes, 0xa0 to 0x31; the length and members are the same under either
    // tag, so the rest can be reused as it is.
    der[0] = char(Set);
    s.hasSignedAttrs = true;
    s.signedAttrsDer = der;
    return true;
}

// The issuer and serial number of a certificate, as DER of both elements.
bool issuerAndSerial(const QByteArray& cert, QByteArray& issuer, QByteArray& serial)
{
    Node root;
    QVector<Node> c, tbs;
    if (!readWhole(cert, root) || !kids(root, c) || c.isEmpty() || !kids(c[0], tbs))
        return false;
    // The version is an optional [0] in front of the serial number. With it the serial is member 1
    // and the issuer member 3; without it they are 0 and 2, the signature algorithm lying between
    // them.
    const int at = !tbs.isEmpty() && tbs[0].tag == kContext0 ? 1 : 0;
    if (tbs.size() < at + 3)
        return false;
    serial = tbs[at].bytes();
    issuer = tbs[at + 2].bytes();
    return true;
}

// Issuer and serial are compared as encoded octets, so the same name in another string type does
// not match. An empty result does not fail readSignerInfo; it leaves signerCert empty.
QByteArray findSigner(const Node& sid, const QList<QByteArray>& certs)
{
    QVector<Node> is;
    if (sid.tag == Sequence && kids(sid, is) && is.size() == 2) {
        for (const QByteArray& c : certs) {
            QByteArray issuer, serial;
            if (issuerAndSerial(c, issuer, serial) && issuer == is[0].bytes() && serial == is[1].bytes())
                return c;
        }
    }
    // A subject key identifier, or a name no certificate carries: only a lone certificate can be meant.
    return certs.size() == 1 ? certs.first() : QByteArray();
}

bool readSignerInfo(const Node& info, SignedData& s)
{
    QVector<Node> f;
    if (info.tag != Sequence || !kids(info, f) || f.size() < 5)
        return false;
    // Members 0 to 2 are version, signer identifier and digest algorithm. Signed attributes may
    // follow, so the signature algorithm is at 3 or, with them, at 4.
    int at = 3;
    if (!algorithmOid(f[2], s.digestOid))
        return false;
    if (f[at].tag == kContext0 && !readSignedAttrs(f[at++], s))
        return false;
    if (f.size() < at + 2 || !algorithmOid(f[at], s.signatureOid) || f[at + 1].tag != OctetString)
        return false;
    // Only unsigned attributes under [1] may follow the signature. With signed attributes the
    // signature is member 5, so six members are complete and a seventh has to be that [1].
    if (f.size() > at + 3 || (f.size() == at + 3 && f[at + 2].tag != kContext1))
        return false;
    s.signature = f[at + 1].value();
    s.signerCert = findSigner(f[1], s.certificates);
    return true;
}

} // namespace

bool isSignedData(const unsigned char* data, int size)
{
    QVector<Node> top;
    return topOf(data, size, top);
}

bool parse(const unsigned char* data, int size, SignedData& out)
{
    QVector<Node> top, wrapped, sd, infos;
    if (!topOf(data, size, top) || !kids(top[1], wrapped) || wrapped.size() != 1 || wrapped[0].tag != Sequence
        || !kids(wrapped[0], sd) || sd.size() < 4 || sd[0].tag != Integer || sd[1].tag != Set)
        return false;
    SignedData s;
    if (!readContent(sd[2], s))
        return false;
    int at = 3;
    if (at < sd.size() && sd[at].tag == kContext0) {
        QVector<Node> certs;
        if (!kids(sd[at++], certs))
            return false;
        // Other certificate forms allowed in this set carry context tags and are skipped.
        for (const Node& c : certs)
            if (c.tag == Sequence)
                s.certificates.append(c.bytes());
    }
    // Revocation lists are stepped over unread.
    if (at < sd.size() && sd[at].tag == kContext1)
        ++at;
    // The signer infos have to be the last member. If four members end with the certificates, at
    // is 4 while the last index is 3, and the first test fails before sd[4] is touched.
    if (at != sd.size() - 1 || sd[at].tag != Set || !kids(sd[at], infos) || infos.isEmpty())
        return false;
    // Further signer infos are ignored; the record has room for one signer.
    if (!readSignerInfo(infos[0], s))
        return false;
    // Copied only now, so a failed parse leaves the caller's record untouched.
    out = s;
    return true;
}

// Matches a SEQUENCE of exactly two INTEGERs, the form in which SM2 and ECDSA signatures are
// encoded, without looking at their values.
bool isBareSignature(const unsigned char* data, int size)
{
    Node root;
    QVector<Node> rs;
    return readWhole(data, size, root) && root.tag == Sequence && kids(root, rs) && rs.size() == 2
           && rs[0].tag == Integer && rs[1].tag == Integer;
}

namespace {

const char kData[] = "1.2.840.113549.1.7.1";
const char kContentType[] = "1.2.840.113549.1.9.3";
const char kSigningTime[] = "1.2.840.113549.1.9.5";
const unsigned char kSet = 0x31;

// DER orders the members of a SET OF by their encodings.
QByteArray setOf(QList<QByteArray> items)
{
    std::sort(items.begin(), items.end());
    return element(kSet, items.join());
}

QByteArray attribute(const char* type, const QByteArray& value)
{
    return sequence({oid(type), element(kSet, value)});
}

} // namespace

// Returns an empty array on every failure it detects. issuerAndSerial has to be a finished
// SEQUENCE, as it goes in unchanged as the signer identifier.
QByteArray buildDetached(const QByteArray& digestOid, const QByteArray& signatureOid, const QByteArray& messageDigest,
                         const QDateTime& signingTime, const QByteArray& certDer, const QByteArray& issuerAndSerial,
                         const std::function<bool(const QByteArray& attrs, QByteArray& signature)>& sign)
{
    const QByteArray digestAlg = sequence({oid(digestOid)});
    const QByteArray signatureAlg = sequence({oid(signatureOid)});
    // An empty SEQUENCE takes two octets, so a size of 2 or less means that no OID was encoded.
    if (digestAlg.size() <= 2 || signatureAlg.size() <= 2 || certDer.isEmpty() || issuerAndSerial.isEmpty())
        return QByteArray();
    // The callback signs these octets with their SET tag, the same form readSignedAttrs restores
    // when reading.
    const QByteArray attrs = setOf({attribute(kContentType, oid(kData)),
                                    attribute(kSigningTime, time(signingTime.toUTC())),
                                    attribute(kMessageDigest, octetString(messageDigest))});
    QByteArray signature;
    if (!sign(attrs, signature) || signature.isEmpty())
        return QByteArray();
    // In the signer info the attributes carry the implicit [0] tag instead of SET.
    QByteArray taggedAttrs = attrs;
    taggedAttrs[0] = char(kContext0);
    const QByteArray signerInfo =
        sequence({integer(1), issuerAndSerial, digestAlg, taggedAttrs, signatureAlg, octetString(signature)});
    // The content info holds only its OID, which is what makes the result detached.
    const QByteArray signedData = sequence({integer(1), element(kSet, digestAlg), sequence({oid(kData)}),
                                            element(kContext0, certDer), element(kSet, signerInfo)});
    return sequence({oid(kSignedData), element(kContext0, signedData)});
}

} // namespace Cms
} // namespace OES
