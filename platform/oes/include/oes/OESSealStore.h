#pragma once
// The software seal component's own seal store: one folder per seal holding
// the SM2 private key (PEM, mode 0600, encrypted when a component password
// is set), the self-signed certificate, the picture, the metadata and the
// signed seal (SES_Seal).

#include "OESCrypto.h"
#include "OESRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace OES {

struct SealEntry {
    QString id;
    QString name;
    int type = 1;
    double widthMM = 0;
    double heightMM = 0;
    QDateTime validStart;
    QDateTime validEnd;
    QDateTime created;
};

class SealStore
{
public:
    // "<data folder>/oes/", data folder = FV_DATA_DIR or the generic data location + "/FVSuite".
    static QString defaultFolder();
    static QString folder();
    // Empty restores the default.
    static void setFolder(const QString& folder);

    // The component password: keys made while it is set are encrypted with it,
    // encrypted keys need it to sign.
    static void setPassword(const QString& password);
    static void clearPassword();
    static bool hasPassword();

    // Seals in creation order. A store that was never used gets the demo seal first.
    static QList<SealEntry> listSeals();
    // The seal's key: SM2 (the default), or ECDSA P-256, whose PDF signatures standard tools check.
    enum class KeyKind { Sm2, P256 };
    // Makes a seal from an encoded picture (stored as PNG) and its size in millimetres.
    static int createSeal(const QString& name, const QByteArray& picture, double widthMM, double heightMM,
                          QString* newId = nullptr, int type = 1, KeyKind kind = KeyKind::Sm2);
    static int deleteSeal(const QString& id);
    // A new record (free with OES::freeSeal), or null with the code in *error.
    static stSeal* getSeal(const QString& id, int* error = nullptr);
    static stSeal* getSealAt(int index, int* error = nullptr);
    static QByteArray sealData(const QString& id);  // the SES_Seal
    static QByteArray sealImage(const QString& id); // PNG
    static QByteArray certificate(const QString& id);
    static int privateKey(const QString& id, Crypto::PKey& out);
    static bool isValidId(const QString& id);

    // The component's provider name (slot 0), the suite's built-in provider.
    static const char* providerName();
    static const char* demoSealName();
    // The demo seal's picture: a red round stamp (PNG).
    static QByteArray demoPicture(const QString& name);
};

} // namespace OES
