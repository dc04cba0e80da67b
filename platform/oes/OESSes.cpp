/*
 * Builds and reads the DER structures of electronic seals and of the signatures made with them. To
 * build, a caller signs the bytes from buildSealInfo or buildTbs and hands the same bytes with the
 * signature to buildSeal or buildSignature. Parsing goes from the outer sequence inwards and tells
 * version 1 from version 4 by the number of members, not by the version field. It keeps the
 * original bytes of the signed parts for a later check; no signature is verified here.
 */
#include "OESSes.h"

#include "OESCrypto.h"
#include "OESDer.h"

namespace OES {
namespace Ses {

using namespace Der;

// The order of members is the format and must match parseSealInfo. The property gets six members
// and no list type, so it is read back as a list of whole certificates; certDigests are not
// written.
QByteArray buildSealInfo(const Seal& s)
{
    QList<QByteArray> certs;
    for (const QByteArray& c : s.certList)
        certs.append(octetString(c));
    const QByteArray header = sequence({ia5String("ES"), integer(s.headerVersion), ia5String(s.vendor)});
    const QByteArray property = sequence({integer(s.type), utf8String(s.nameUtf8), sequence(certs),
                                          time(s.created), time(s.validStart), time(s.validEnd)});
    const QByteArray picture = sequence({ia5String(s.pictureType), octetString(s.picture),
                                         integer(s.widthMM), integer(s.heightMM)});
    return sequence({header, ia5String(s.esId), property, picture});
}

QByteArray buildSeal(const QByteArray& sealInfoDer, const QByteArray& makerCert, const QByteArray& signature)
{
    const QByteArray signInfo = sequence({octetString(makerCert), oid(Crypto::kSm2SignOid), bitString(signature)});
    // sealInfoDer goes in untouched, because the maker's signature was computed over exactly these
    // bytes.
    return sequence({sealInfoDer, signInfo});
}

QByteArray buildTbs(const QByteArray& sealDer, const QByteArray& timeInfo, const QByteArray& dataHash,
                    const QByteArray& propertyInfo, const QByteArray& cert)
{
    // Writes the version 1 layout of seven members that parseV1 expects, with the signer's
    // certificate and algorithm inside the signed part.
    return sequence({integer(1), sealDer, bitString(timeInfo), bitString(dataHash), ia5String(propertyInfo),
                     octetString(cert), oid(Crypto::kSm2SignOid)});
}

QByteArray buildSignature(const QByteArray& tbsDer, const QByteArray& signature)
{
    return sequence({tbsDer, bitString(signature)});
}

namespace {
// Callers index out directly after success, so minCount must cover each member they read
// unconditionally.
bool childrenOf(const Node& n, QVector<Node>& out, int minCount, int maxCount)
{
    return n.isValid() && n.tag == Sequence && children(n, out) && out.size() >= minCount && out.size() <= maxCount;
}

bool isText(const Node& n)
{
    return n.tag == Ia5String || n.tag == Utf8String || n.tag == PrintableString;
}

// Digests are BIT STRINGs by both standards; OCTET STRINGs occur too.
bool toDigest(const Node& n, QByteArray& out)
{
    if (n.tag == OctetString) {
        out = n.value();
        return true;
    }
    return toBitStringBytes(n, out);
}

bool parseCertList(const Node& list, qint64 listType, Seal& s)
{
    // List type 2 holds pairs of algorithm name and digest, type 1 whole certificates. An empty
    // list is accepted. Entries stored before a failure stay in s, which callers then discard.
    QVector<Node> items;
    if (!childrenOf(list, items, 0, 64))
        return false;
    for (const Node& c : items) {
        if (listType == 2) {
            QVector<Node> pair;
            if (!childrenOf(c, pair, 2, 2) || !isText(pair[0]) || pair[1].tag != OctetString)
                return false;
            s.certDigests.append({pair[0].value(), pair[1].value()});
        } else {
            if (c.tag != OctetString)
                return false;
            s.certList.append(c.value());
        }
    }
    return true;
}

// SES_ESPropertyInfo: six members in version 1, seven (with certListType) in version 4.
bool parseProperty(const Node& node, Seal& s)
{
    QVector<Node> prop;
    if (!childrenOf(node, prop, 6, 7) || !toInteger(prop[0], s.type) || !isText(prop[1]))
        return false;
    s.nameUtf8 = prop[1].value();
    // at is the position of the certificate list. With six members it stays 2 and the times are 3,
    // 4 and 5; with seven, the list type is read at 2 and everything moves up by one.
    int at = 2;
    qint64 listType = 1;
    if (prop.size() == 7 && (!toInteger(prop[at++], listType) || (listType != 1 && listType != 2)))
        return false;
    return parseCertList(prop[at], listType, s) && toTime(prop[at + 1], s.created)
           && toTime(prop[at + 2], s.validStart) && toTime(prop[at + 3], s.validEnd);
}

bool parseSealInfo(const Node& node, Seal& s)
{
    QVector<Node> info, header, pic;
    // A fifth member is accepted but not read; it still remains part of sealInfoDer.
    if (!childrenOf(node, info, 4, 5))
        return false;
    if (!childrenOf(info[0], header, 3, 3) || !isText(header[0]) || header[0].value() != "ES"
        || !toInteger(header[1], s.headerVersion) || !isText(header[2]))
        return false;
    s.vendor = header[2].value();
    if (!isText(info[1]) || info[1].contentLen == 0)
        return false;
    s.esId = info[1].value();
    if (!parseProperty(info[2], s))
        return false;
    if (!childrenOf(info[3], pic, 4, 4) || !isText(pic[0]) || pic[1].tag != OctetString
        || !toInteger(pic[2], s.widthMM) || !toInteger(pic[3], s.heightMM))
        return false;
    s.pictureType = pic[0].value();
    s.picture = pic[1].value();
    // Kept as found, since encoding the fields again could give other bytes than those that were
    // signed.
    s.sealInfoDer = node.bytes();
    return true;
}

bool parseSealNode(const Node& root, Seal& out)
{
    QVector<Node> top, sign;
    if (!childrenOf(root, top, 2, 4) || top.size() == 3)
        return false;
    Seal s;
    if (!parseSealInfo(top[0], s))
        return false;
    // Version 1 nests the maker's part in SES_SignInfo; version 4 puts it at the top.
    if (top.size() == 2) {
        if (!childrenOf(top[1], sign, 3, 3))
            return false;
    } else {
        // Same order as in SES_SignInfo: certificate, algorithm, signature. The checks below
        // therefore serve both layouts.
        sign = {top[1], top[2], top[3]};
        s.layout = Layout::V4;
        // In version 4 the maker signs seal info, certificate and algorithm together. They have no
        // common header in the file, so the sequence is built here from their original bytes.
        s.makerTbsDer = sequence({top[0].bytes(), top[1].bytes(), top[2].bytes()});
    }
    if (sign[0].tag != OctetString || !toOidText(sign[1], s.makerAlgorithm)
        || !toBitStringBytes(sign[2], s.makerSignature))
        return false;
    s.makerCert = sign[0].value();
    s.der = root.bytes();
    out = s;
    return true;
}

// TBS_Sign of version 1: seven members, the signer's certificate and algorithm inside.
bool parseV1(const QVector<Node>& top, Signature& s)
{
    QVector<Node> tbs;
    if (top.size() != 2 || !childrenOf(top[0], tbs, 7, 8))
        return false;
    if (!toInteger(tbs[0], s.version) || !parseSealNode(tbs[1], s.seal) || !toDigest(tbs[3], s.dataHash)
        || !isText(tbs[4]) || tbs[5].tag != OctetString || !toOidText(tbs[6], s.algorithm)
        || !toBitStringBytes(top[1], s.signature))
        return false;
    // The time member is either a bit string, as buildTbs writes it, or a plain time. Only the
    // plain time sets signedAt here.
    if (!toBitStringBytes(tbs[2], s.timeInfo)) {
        if (!toTime(tbs[2], s.signedAt))
            return false;
        s.timeInfo = tbs[2].value();
    }
    s.propertyInfo = tbs[4].value();
    s.cert = tbs[5].value();
    return true;
}

// Version 4: TBS_Sign of five or six members, certificate and algorithm beside it.
bool parseV4(const QVector<Node>& top, Signature& s)
{
    QVector<Node> tbs;
    if (top.size() < 4 || top.size() > 5 || !childrenOf(top[0], tbs, 5, 6))
        return false;
    // 0xa0 is the DER context tag [0]; an optional fifth member must carry it, and its content is
    // not read.
    if (top.size() == 5 && top[4].tag != 0xa0)
        return false;
    if (!toInteger(tbs[0], s.version) || !parseSealNode(tbs[1], s.seal) || !toTime(tbs[2], s.signedAt)
        || !toDigest(tbs[3], s.dataHash) || !isText(tbs[4]) || top[1].tag != OctetString
        || !toOidText(top[2], s.algorithm) || !toBitStringBytes(top[3], s.signature))
        return false;
    s.layout = Layout::V4;
    s.timeInfo = tbs[2].value();
    s.propertyInfo = tbs[4].value();
    s.cert = top[1].value();
    return true;
}
} // namespace

bool parseSeal(const unsigned char* data, int size, Seal& out)
{
    Node root;
    return readWhole(data, size, root) && parseSealNode(root, out);
}

bool parseSignature(const unsigned char* data, int size, Signature& out)
{
    Node root;
    QVector<Node> top;
    if (!readWhole(data, size, root) || !childrenOf(root, top, 2, 5))
        return false;
    Signature s;
    // Three members also go to parseV4, which refuses fewer than four.
    if (!(top.size() == 2 ? parseV1(top, s) : parseV4(top, s)))
        return false;
    s.tbsDer = top[0].bytes();
    // Copied only at the end, so out keeps its old content when parsing fails.
    out = s;
    return true;
}

// Tells whether the seal lists this certificate, either byte for byte or by digest. Validity dates
// and the maker's signature are not looked at.
bool sealAllowsCertificate(const Seal& seal, const QByteArray& certDer)
{
    if (certDer.isEmpty())
        return false;
    if (seal.certList.contains(certDer))
        return true;
    for (const CertDigest& d : seal.certDigests) {
        QByteArray digest;
        const Crypto::HashAlg alg = Crypto::hashAlgFromName(d.algorithm);
        // An entry with an unknown algorithm is passed over, so a later one can still match.
        if (alg != Crypto::HashAlg::None
            && Crypto::hash(alg, reinterpret_cast<const unsigned char*>(certDer.constData()), certDer.size(), digest)
            && digest == d.digest)
            return true;
    }
    return false;
}

} // namespace Ses
} // namespace OES
