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

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace OES {
namespace Ses {

struct Seal {
    qint64 headerVersion = 1;
    QByteArray vendor;          // Vid
    QByteArray esId;
    qint64 type = 1;
    QByteArray nameUtf8;
    QList<QByteArray> certList;
    QDateTime created, validStart, validEnd;
    QByteArray pictureType;
    QByteArray picture;
    qint64 widthMM = 0, heightMM = 0;
    // Filled by parsing.
    QByteArray sealInfoDer;
    QByteArray makerCert;
    QByteArray makerAlgorithm;
    QByteArray makerSignature;
    QByteArray der;
};

struct Signature {
    qint64 version = 1;
    Seal seal;
    QByteArray timeInfo;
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

// Both parsers take untrusted bytes: any deviation from the layout above fails.
bool parseSeal(const unsigned char* data, int size, Seal& out);
bool parseSignature(const unsigned char* data, int size, Signature& out);

} // namespace Ses
} // namespace OES
