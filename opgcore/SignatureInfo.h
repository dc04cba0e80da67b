/*
 * Declares the fields of one signature and the callback through which a save obtains its two
 * entries.
 */
#ifndef SIGNATUREINFO_H
#define SIGNATUREINFO_H

#include "OPGSignature.h"
#include <QByteArray>
#include <QMap>

// One package signature: its Signature.xml and SignedValue.dat.
class FVOPGCORE_EXPORT SignatureInfo : public ZipFileEntityCallBack
{
public:
    SignatureInfo(OPGSignature* owner, ZipManager* zip);
    ~SignatureInfo() override;

    void parser();
    QByteArray getFileData(QString path) override;

    OPGSignature* owner;
    ZipManager* zip;
    // Not owned: the ZipManager deletes both entities, and they stay null until parser() claims
    // them.
    ZipFileEntity* xmlEntity;
    ZipFileEntity* valueEntity;
    // True until parser() fails; no cryptographic check is made by parser().
    bool verifyStatus;
    int id;
    QString type;
    QString signatureMethod;
    QString signatureDateTime;
    QString fileLoc;
    QString seal;
    QString signedValue;
    QByteArray signedValueData;
    QString checkMethod;
    QMap<QString, QVariant> references;
    QString providerName;
    QString company;
    QString version;
    QString protocolVer;
    QList<OPGSignature::SignAppearance> appearances;
};

#endif
