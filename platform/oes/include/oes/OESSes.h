#pragma once
// The electronic seal (SES_Seal) and seal signature (SES_Signature) values.
//
// SES_Signature ::= SEQUENCE { toSign TBS_Sign, signature BIT STRING }
// TBS_Sign ::= SEQUENCE { version INTEGER, eseal SES_Seal, timeInfo BIT STRING,
//     dataHash BIT STRING, propertyInfo IA5String, cert OCTET STRING,
//     signatureAlgorithm OBJECT IDENTIFIER }
// SES_Seal ::= SEQUENCE { esealInfo SES_SealInfo, signInfo SES_SignInfo }
// SES_SealInfo ::= SEQUENCE { header SES_Header, esID IA5String,
//     property SES_ESPropertyInfo, picture SES_ESPictrueInfo, extDatas OPTIONAL }
// SES_Header ::= SEQUENCE { ID IA5String ("ES"), version INTEGER, Vid IA5String }
// SES_ESPropertyInfo ::= SEQUENCE { type INTEGER, name UTF8String,
//     certList SEQUENCE OF OCTET STRING, createDate, validStart, validEnd (times) }
// SES_ESPictrueInfo ::= SEQUENCE { type IA5String, data OCTET STRING,
//     width INTEGER, height INTEGER }  -- size in millimetres
// SES_SignInfo ::= SEQUENCE { cert OCTET STRING, signatureAlgorithm OBJECT IDENTIFIER,
//     signData BIT STRING }  -- signData: SM2 over the DER of esealInfo
//
// The same values as GB/T 38540 (version 4) lays them out, which current producers write:
// SES_Signature ::= SEQUENCE { toSign TBS_Sign, cert OCTET STRING,
//     signatureAlgID OBJECT IDENTIFIER, signature BIT STRING, timeStamp [0] OPTIONAL }
// TBS_Sign ::= SEQUENCE { version INTEGER (4), eseal SES_Seal, timeInfo GeneralizedTime,
//     dataHash BIT STRING, propertyInfo IA5String, extDatas OPTIONAL }
// SES_Seal ::= SEQUENCE { esealInfo SES_SealInfo, cert OCTET STRING,
//     signAlgID OBJECT IDENTIFIER, signedValue BIT STRING }
// SES_ESPropertyInfo ::= SEQUENCE { type INTEGER, name UTF8String, certListType INTEGER,
//     certList (1: SEQUENCE OF OCTET STRING | 2: SEQUENCE OF SEQUENCE { type PrintableString,
//     digest OCTET STRING }), createDate, validStart, validEnd GeneralizedTime }

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace OES {
namespace Ses {

// The layout a value was read in.
enum class Layout { V1 = 1, V4 = 4 };

struct CertDigest {
    QByteArray algorithm; // as written, e.g. "SM3" or an OID
    QByteArray digest;
};

struct Seal {
    Layout layout = Layout::V1;
    qint64 headerVersion = 1;
    QByteArray vendor;          // Vid
    QByteArray esId;
    qint64 type = 1;
    QByteArray nameUtf8;
    QList<QByteArray> certList;
    QList<CertDigest> certDigests; // certListType 2 (version 4 only)
    QDateTime created, validStart, validEnd;
    QByteArray pictureType;
    QByteArray picture;
    qint64 widthMM = 0, heightMM = 0;
    // Filled by parsing.
    QByteArray sealInfoDer;
    // Version 4: SEQUENCE { esealInfo, cert, signAlgID }, which some makers sign instead.
    QByteArray makerTbsDer;
    QByteArray makerCert;
    QByteArray makerAlgorithm;
    QByteArray makerSignature;
    QByteArray der;
};

struct Signature {
    Layout layout = Layout::V1;
    qint64 version = 1;
    Seal seal;
    QByteArray timeInfo;   // V1: the text as signed; V4: the GeneralizedTime's text
    QDateTime signedAt;    // UTC; invalid when timeInfo has no zone or does not parse
    QByteArray dataHash;
    QByteArray propertyInfo;
    QByteArray cert;
    QByteArray algorithm;
    QByteArray tbsDer;
    QByteArray signature;
};

QByteArray buildSealInfo(const Seal& seal);
QByteArray buildSeal(const QByteArray& sealInfoDer, const QByteArray& makerCert, const QByteArray& signature);
QByteArray buildTbs(const QByteArray& sealDer, const QByteArray& timeInfo, const QByteArray& dataHash,
                    const QByteArray& propertyInfo, const QByteArray& cert);
QByteArray buildSignature(const QByteArray& tbsDer, const QByteArray& signature);

// Both parsers take untrusted bytes and read either layout; any other deviation fails.
bool parseSeal(const unsigned char* data, int size, Seal& out);
bool parseSignature(const unsigned char* data, int size, Signature& out);

// The signer certificate is allowed by the seal: listed, or its digest listed.
bool sealAllowsCertificate(const Seal& seal, const QByteArray& certDer);

} // namespace Ses
} // namespace OES
