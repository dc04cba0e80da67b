#pragma once
// Digital signatures ("Sign") as PKCS#7 / CMS SignedData (RFC 5652, GB/T 35275):
// ContentInfo { signedData OID, [0] SignedData { version, digestAlgorithms,
//   encapContentInfo { type, [0] content OPTIONAL }, certificates [0] OPTIONAL,
//   crls [1] OPTIONAL, signerInfos } }; the first signer is read.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <functional>

namespace OES {
namespace Cms {

struct SignedData {
    QByteArray digestOid;       // the signer's digest algorithm
    QByteArray signatureOid;    // the signer's signature algorithm
    bool hasContent = false;
    QByteArray content;         // the embedded content's octets
    bool hasSignedAttrs = false;
    QByteArray signedAttrsDer;  // as signed: the attributes under a SET tag
    QByteArray messageDigest;   // the message-digest attribute
    QByteArray signature;
    QList<QByteArray> certificates;
    QByteArray signerCert;      // the certificate the signer names; empty when not included
};

// The value is a ContentInfo of signed data (PKCS#7 or GM/T OID), whether or not it parses further.
bool isSignedData(const unsigned char* data, int size);
// Untrusted bytes; false on any deviation from the layout above.
bool parse(const unsigned char* data, int size, SignedData& out);

// A bare signature value: SEQUENCE { INTEGER r, INTEGER s }, as SM2 and ECDSA write it.
bool isBareSignature(const unsigned char* data, int size);

// A detached SignedData (PKCS#7 OIDs, no content) for a document whose digest is
// `messageDigest`: signed attributes content type, signing time and message digest, the
// certificate included. `sign` signs the attributes' DER (a SET); empty when it fails.
QByteArray buildDetached(const QByteArray& digestOid, const QByteArray& signatureOid, const QByteArray& messageDigest,
                         const QDateTime& signingTime, const QByteArray& certDer, const QByteArray& issuerAndSerial,
                         const std::function<bool(const QByteArray& attrs, QByteArray& signature)>& sign);

} // namespace Cms
} // namespace OES
