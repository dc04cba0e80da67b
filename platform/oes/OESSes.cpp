#include "OESSes.h"

#include "OESCrypto.h"
#include "OESDer.h"

namespace OES {
namespace Ses {

using namespace Der;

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
    return sequence({sealInfoDer, signInfo});
}

QByteArray buildTbs(const QByteArray& sealDer, const QByteArray& timeInfo, const QByteArray& dataHash,
                    const QByteArray& propertyInfo, const QByteArray& cert)
{
    return sequence({integer(1), sealDer, bitString(timeInfo), bitString(dataHash), ia5String(propertyInfo),
                     octetString(cert), oid(Crypto::kSm2SignOid)});
}

QByteArray buildSignature(const QByteArray& tbsDer, const QByteArray& signature)
{
    return sequence({tbsDer, bitString(signature)});
}

namespace {
bool childrenOf(const Node& n, QVector<Node>& out, int minCount, int maxCount)
{
    return n.isValid() && n.tag == Sequence && children(n, out) && out.size() >= minCount && out.size() <= maxCount;
}

bool parseSealNode(const Node& root, Seal& out)
{
    QVector<Node> top, info, header, prop, certs, pic, sign;
    if (!childrenOf(root, top, 2, 2) || !childrenOf(top[0], info, 4, 5) || !childrenOf(top[1], sign, 3, 3))
        return false;
    Seal s;
    if (!childrenOf(info[0], header, 3, 3) || header[0].tag != Ia5String || header[0].value() != "ES"
        || !toInteger(header[1], s.headerVersion) || header[2].tag != Ia5String)
        return false;
    s.vendor = header[2].value();
    if (info[1].tag != Ia5String || info[1].contentLen == 0)
        return false;
    s.esId = info[1].value();
    if (!childrenOf(info[2], prop, 6, 6) || !toInteger(prop[0], s.type) || prop[1].tag != Utf8String
        || !childrenOf(prop[2], certs, 0, 64) || !toTime(prop[3], s.created) || !toTime(prop[4], s.validStart)
        || !toTime(prop[5], s.validEnd))
        return false;
    s.nameUtf8 = prop[1].value();
    for (const Node& c : certs) {
        if (c.tag != OctetString)
            return false;
        s.certList.append(c.value());
    }
    if (!childrenOf(info[3], pic, 4, 4) || pic[0].tag != Ia5String || pic[1].tag != OctetString
        || !toInteger(pic[2], s.widthMM) || !toInteger(pic[3], s.heightMM))
        return false;
    s.pictureType = pic[0].value();
    s.picture = pic[1].value();
    if (sign[0].tag != OctetString || !toOidText(sign[1], s.makerAlgorithm)
        || !toBitStringBytes(sign[2], s.makerSignature))
        return false;
    s.makerCert = sign[0].value();
    s.sealInfoDer = top[0].bytes();
    s.der = root.bytes();
    out = s;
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
    QVector<Node> top, tbs;
    if (!readWhole(data, size, root) || !childrenOf(root, top, 2, 2) || !childrenOf(top[0], tbs, 7, 7))
        return false;
    Signature s;
    if (!toInteger(tbs[0], s.version) || !parseSealNode(tbs[1], s.seal) || !toBitStringBytes(tbs[2], s.timeInfo)
        || !toBitStringBytes(tbs[3], s.dataHash) || tbs[4].tag != Ia5String || tbs[5].tag != OctetString
        || !toOidText(tbs[6], s.algorithm) || !toBitStringBytes(top[1], s.signature))
        return false;
    s.propertyInfo = tbs[4].value();
    s.cert = tbs[5].value();
    s.tbsDer = top[0].bytes();
    out = s;
    return true;
}

} // namespace Ses
} // namespace OES
