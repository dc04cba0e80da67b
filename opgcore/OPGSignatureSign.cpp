// Signing a package: a new Signature.xml describing every other entry, signed by
// the seal component into SignedValue.dat. Entries are written at the next save.

#include "AbstractComponent.h"
#include "OPGSignSeal.h"
#include "OPGSignature.h"
#include "SignatureInfo.h"
#include "ZipFileEntity.h"
#include "ZipManager.h"

namespace {
const char* const NoPlugin = "没有找到签章插件！";
const char* const Unknown = "未知错误";
// Used when no list path is known yet.
const char* const DefaultList = "/Signs/Signatures.xml";

// Registers an entry of the storage with owner as its producer, creating it when new.
ZipFileEntity* ownEntry(ZipManager* zip, const QString& path, ZipFileEntityCallBack* owner)
{
    // An existing entry is pushed under the path, a missing one created. The result is null when
    // creation fails, so callers must test it.
    ZipFileEntity* e = zip->readZipFile(path);
    if (e)
        zip->pushEntity(path, e);
    else
        e = zip->createZipFile(path);
    if (e)
        e->setCallBack(owner);
    return e;
}

// Accepts null, so discard() can be used on a record whose entries were only partly made.
void dropEntry(ZipManager* zip, ZipFileEntity* e)
{
    if (!e)
        return;
    // Cleared first, so that the entry cannot call back into an owner that is about to be deleted.
    e->setCallBack(nullptr);
    zip->popEntity(e);
    zip->realseEntity(e);
}
}

QString OPGSignature::errorMessage(int code, void* sealFunctions)
{
    if (code == 0)
        return QString();
    const QString text = OPGSeal::message(sealFunctions, code);
    // A failure must never read as success.
    return text.isEmpty() ? QString::fromUtf8(Unknown) : text;
}

QString OPGSignature::digest(void* sealFunctions, const QByteArray& data, const QString& method, QByteArray& out)
{
    bool badLength = false;
    const int rc = OPGSeal::digest(sealFunctions, data, method.toUtf8(), out, &badLength);
    if (rc != 0)
        return errorMessage(rc, sealFunctions);
    // Handled apart from rc: the code is 0 here, and errorMessage(0) is the empty text that means
    // success.
    if (badLength)
        return QString::fromUtf8(Unknown);
    return QString();
}

int OPGSignature::addProviderInfo(void* sealFunctions, SignatureInfo* r)
{
    QByteArray name, company, version;
    const int rc = OPGSeal::providerInfo(sealFunctions, name, company, version);
    // The fields change only when the call succeeded; the three methods below keep the same rule.
    if (rc == 0) {
        r->providerName = OPGSeal::decode(name);
        r->company = OPGSeal::decode(company);
        r->version = OPGSeal::decode(version);
    }
    return rc;
}

// The text is kept on the record because both signing and veritySign hand it back to the
// component.
int OPGSignature::addSignatureMethod(void* sealFunctions, SignatureInfo* r)
{
    QByteArray text;
    const int rc = OPGSeal::text(sealFunctions, 6, text);
    if (rc == 0)
        r->signatureMethod = OPGSeal::decode(text);
    return rc;
}

// The time comes from the component, not from the local clock, and is passed back unchanged when
// signing and verifying.
int OPGSignature::addSignatureDateTime(void* sealFunctions, SignatureInfo* r)
{
    QByteArray text;
    const int rc = OPGSeal::text(sealFunctions, 5, text);
    if (rc == 0)
        r->signatureDateTime = OPGSeal::decode(text);
    return rc;
}

// Has to run before addReferences, which digests every entry with this method.
int OPGSignature::addCheckMethod(void* sealFunctions, SignatureInfo* r)
{
    QByteArray text;
    const int rc = OPGSeal::text(sealFunctions, 7, text);
    if (rc == 0)
        r->checkMethod = OPGSeal::decode(text);
    return rc;
}

int OPGSignature::addReferences(void* sealFunctions, SignatureInfo* r)
{
    const QStringList names = zip->getAllFileList(QString(), false);
    for (QString name : names) {
        // Gives names the leading slash that the paths compared below carry; the reference is
        // stored under this form too.
        if (!name.startsWith(QLatin1Char('/')))
            name.prepend(QLatin1Char('/'));
        bool skip = false;
        // The list and the signature's own files are left out because signing itself changes them,
        // so a digest taken now would not match later. Paths not yet set are empty and skipped:
        // addSignature assigns signedValue only after this loop.
        for (const QString* own : {&listPath, &r->fileLoc, &r->signedValue, &r->seal}) {
            if (!own->isEmpty() && name.compare(*own, Qt::CaseInsensitive) == 0)
                skip = true;
        }
        if (skip)
            continue;
        const int rc = addReference(name, sealFunctions, r);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// A missing, dropped or empty entry is passed over with code 0 and gets no reference. That agrees
// with veritySign, which fails any reference whose entry has no data.
int OPGSignature::addReference(QString path, void* sealFunctions, SignatureInfo* r)
{
    ZipFileEntity* e = zip->readZipFile(path);
    if (!e)
        return 0;
    const QByteArray data = e->isDropped() ? QByteArray() : e->getFileData(false);
    zip->realseEntity(e);
    if (data.isEmpty())
        return 0;
    QByteArray hash;
    bool badLength = false;
    int rc = OPGSeal::digest(sealFunctions, data, r->checkMethod.toUtf8(), hash, &badLength);
    // The caller sees only a code, so an unusable digest length must become a non-zero one.
    if (rc == 0 && badLength)
        rc = OPGSeal::NoFunction;
    if (rc != 0)
        return rc;
    // Base64 is the form veritySign compares against. A second insert for the same path replaces
    // the first.
    r->references.insert(path, QString::fromLatin1(hash.toBase64()));
    return 0;
}

// Undoes a signature that could not be completed. The entries go before the record because they
// hold it as their callback; r is invalid after the call. dropList is true only when this signing
// created the list entry.
void OPGSignature::discard(SignatureInfo* r, bool dropList)
{
    m_signatures.removeAll(r);
    dropEntry(zip, r->xmlEntity);
    dropEntry(zip, r->valueEntity);
    r->xmlEntity = nullptr;
    r->valueEntity = nullptr;
    delete r;
    // A list made for this signature alone would be saved empty.
    if (dropList && m_signatures.isEmpty() && listEntity) {
        dropEntry(zip, listEntity);
        listEntity = nullptr;
    }
}

QString OPGSignature::addSignature(QString componentId, long pageId, QRectF rect, void* sealFunctions,
                                   QByteArray sealData)
{
    if (!sealFunctions)
        return QString::fromUtf8(NoPlugin);
    if (!zip)
        return QString::fromUtf8(Unknown);

    if (listPath.isEmpty())
        listPath = QString::fromUtf8(DefaultList);
    bool listCreated = false;
    if (!listEntity) {
        listEntity = ownEntry(zip, listPath, this);
        if (!listEntity)
            return QString::fromUtf8(Unknown);
        // Read before setStatus below overwrites it: Added tells a list made for this signature
        // from one already in the package, and so decides whether a failure may drop it.
        listCreated = listEntity->status() == ZipFileEntity::Added;
    }
    listEntity->setStatus(ZipFileEntity::Modified);

    SignatureInfo* r = new SignatureInfo(this, zip);
    r->id = 1;
    r->type = QStringLiteral("Seal");
    m_signatures.append(r);

    // Takes the first free folder number: with Sign_0 and Sign_1 present, the new signature goes
    // to Sign_2. Each entry found on the way is released again.
    for (int n = 0;; ++n) {
        const QString path = AbstractComponent::absolutepath(QStringLiteral("Sign_%1/Signature.xml").arg(n), listPath);
        ZipFileEntity* probe = zip->readZipFile(path);
        if (!probe) {
            r->fileLoc = path;
            break;
        }
        zip->realseEntity(probe);
    }
    r->xmlEntity = ownEntry(zip, r->fileLoc, r);
    if (!r->xmlEntity) {
        discard(r, listCreated);
        return QString::fromUtf8(Unknown);
    }

    // The first failing step stops the chain, and its code supplies the error text. The check
    // method must come before the references.
    int rc = addProviderInfo(sealFunctions, r);
    if (rc == 0)
        rc = addSignatureMethod(sealFunctions, r);
    if (rc == 0)
        rc = addSignatureDateTime(sealFunctions, r);
    if (rc == 0)
        rc = addCheckMethod(sealFunctions, r);
    if (rc == 0)
        rc = addReferences(sealFunctions, r);
    if (rc != 0) {
        const QString text = errorMessage(rc, sealFunctions);
        discard(r, listCreated);
        return text;
    }

    // Added before the description is built below, so that the record is complete when it is
    // digested.
    SignAppearance a;
    a.id = 2;
    a.componentId = componentId;
    a.pageRef = pageId;
    a.boundary = rect;
    a.clip = QRectF(0, 0, 0, 0);
    r->appearances.append(a);

    r->signedValue = AbstractComponent::absolutepath(QStringLiteral("SignedValue.dat"), r->fileLoc);
    r->valueEntity = ownEntry(zip, r->signedValue, r);
    if (!r->valueEntity) {
        discard(r, listCreated);
        return QString::fromUtf8(Unknown);
    }

    // This text is what gets signed, and veritySign digests the signature's XML entry again. A
    // later change to the record that alters the text makes verification fail.
    const QByteArray description = r->getFileData(r->fileLoc);
    QByteArray hash;
    QString text = digest(sealFunctions, description, r->checkMethod, hash);
    if (!text.isEmpty()) {
        discard(r, listCreated);
        return text;
    }
    QByteArray value;
    // The signature's own path is passed as the property; when verifying, the property is read
    // back out of the signature value.
    rc = OPGSeal::sign(sealFunctions, sealData, r->fileLoc.toUtf8(), hash, r->signatureMethod.toUtf8(),
                       r->signatureDateTime.toUtf8(), value);
    // Code 0 without a value would otherwise be reported as a successful signature.
    if (rc == 0 && value.isEmpty())
        rc = OPGSeal::NoFunction;
    if (rc != 0) {
        text = errorMessage(rc, sealFunctions);
        discard(r, listCreated);
        return text;
    }
    // The record is the producer of the value entry, so the bytes are kept there and not written
    // out here.
    r->signedValueData = value;
    return QString();
}
