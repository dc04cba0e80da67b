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

    // Boundary and Clip texts: four numbers, %g with six significant digits.
    static QString rectToText(const QRectF& rect);
    static QRectF textToRect(const QString& text);

private:
    ZipManager* zip;
    ZipFileEntity* listEntity;
    QString listPath;
    QList<SignatureInfo*> m_signatures;
};

Q_DECLARE_METATYPE(OPGSignature::SignAppearance)
Q_DECLARE_METATYPE(QList<OPGSignature::SignAppearance>)

#endif
