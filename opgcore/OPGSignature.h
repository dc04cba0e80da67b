#ifndef OPGSIGNATURE_H
#define OPGSIGNATURE_H

#include "OPGCoreGlobal.h"
#include "ZipFileEntityCallBack.h"
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>

class ZipManager;
class ZipFileEntity;
class SignatureInfo;

// The signature list of one package: Signatures.xml and the signatures it names.
class FVOPGCORE_EXPORT OPGSignature : public QObject, public ZipFileEntityCallBack
{
    Q_OBJECT
public:
    struct SignAppearance
    {
        int id = 0;
        QString componentId;
        qint64 pageRef = 0;
        QRectF boundary;
        QRectF clip;
    };

    OPGSignature(ZipManager* zip, QObject* parent = nullptr);
    ~OPGSignature() override;

    bool parserSignatureXml(QString dir);
    int getSignCount() const;
    QVariant getAttritute(int index, QString key);
    QByteArray getFileData(QString path) override;

    QList<SignatureInfo*> signatures() const;

    // Signing: an empty result is success, else the error text.
    QString addSignature(QString componentId, long pageId, QRectF rect, void* sealFunctions, QByteArray sealData);
    int addProviderInfo(void* sealFunctions, SignatureInfo* record);
    int addSignatureMethod(void* sealFunctions, SignatureInfo* record);
    int addSignatureDateTime(void* sealFunctions, SignatureInfo* record);
    int addCheckMethod(void* sealFunctions, SignatureInfo* record);
    int addReferences(void* sealFunctions, SignatureInfo* record);
    int addReference(QString path, void* sealFunctions, SignatureInfo* record);
    QString errorMessage(int code, void* sealFunctions);

    // Verification: an empty result together with a true VerifyStatus is success.
    QString veritySign(void* sealFunctions, int index);
    QByteArray getSignData(int index);
    static bool getSealData(QByteArray const& value, QByteArray& seal);
    QByteArray getSealData(int index);
    static bool getPropertyInfo(QByteArray const& value, QByteArray& info);
    QByteArray getSignPixmap(int index);

    // Boundary and Clip texts: four numbers, %g with six significant digits.
    static QString rectToText(const QRectF& rect);
    static QRectF textToRect(const QString& text);

private:
    SignatureInfo* record(int index) const;
    void discard(SignatureInfo* record, bool dropList);
    // Digest of data with the record's check method; empty result text on success.
    QString digest(void* sealFunctions, const QByteArray& data, const QString& method, QByteArray& out);

    ZipManager* zip;
    ZipFileEntity* listEntity;
    QString listPath;
    QList<SignatureInfo*> m_signatures;
};

Q_DECLARE_METATYPE(OPGSignature::SignAppearance)
Q_DECLARE_METATYPE(QList<OPGSignature::SignAppearance>)

#endif
