// Checking a signature of an OFD document: the engine reads the signature files and
// checks the digests of the files they protect; the seal component judges the signed
// value, reached only through its function table.
#include "sign/crypto.h"
#include "fixdoc/fixdocument.h"

#include <QCoreApplication>
#include <QSet>

namespace fixdoc {

namespace {

typedef int (*VerifyFn)(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, const char*,
                        int, const char*, int, const unsigned char*, int, int);
typedef int (*ErrMsgFn)(int, char*, int*);

struct SealTable {
    void* slot[15];
};

// Codes of the component's verify slot that mean "cannot read the value or its
// algorithm" rather than a failed check: method, format, no certificate.
bool unverifiableCode(int code)
{
    return code == 3 || code == 9 || code == 21;
}

QString componentText(const SealTable* t, int code)
{
    auto fn = reinterpret_cast<ErrMsgFn>(t->slot[13]);
    int len = 0;
    if (!fn || fn(code, nullptr, &len) != 0 || len <= 0 || len > 65536)
        return QString();
    QByteArray buf(len + 1, '\0');
    if (fn(code, buf.data(), &len) != 0)
        return QString();
    return QString::fromUtf8(buf.constData());
}

// The digest a method text names (names, OIDs, XML-DSig URIs), as the crypto module calls it;
// null when unknown or when the module cannot compute it.
const char* digestNamed(const QString& method)
{
    QString m = method.trimmed().toUpper().remove(QLatin1Char('-'));
    if (m.contains(QLatin1Char('#')))
        m = m.section(QLatin1Char('#'), -1);
    static const struct { const char* text; const char* md; } names[] = {
        {"SM3", "SM3"}, {"1.2.156.10197.1.401", "SM3"}, {"1.2.156.10197.1.501", "SM3"}, {"SM2", "SM3"},
        {"SHA1", "SHA1"}, {"1.3.14.3.2.26", "SHA1"}, {"1.2.840.113549.1.1.5", "SHA1"},
        {"SHA256", "SHA256"}, {"2.16.840.1.101.3.4.2.1", "SHA256"}, {"1.2.840.113549.1.1.11", "SHA256"},
        {"1.2.840.10045.4.3.2", "SHA256"},
        {"MD5", "MD5"}, {"1.2.840.113549.2.5", "MD5"}, {"1.2.840.113549.1.1.4", "MD5"},
    };
    for (const auto& n : names)
        if (m == QLatin1String(n.text))
            return crypto::hasDigest(n.md) ? n.md : nullptr;
    return nullptr;
}

QString withoutSlash(QString path)
{
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

} // namespace

SignatureCheck Document::checkSignature(int index, void* sealFunctionTable) const
{
    if (format() == Format::Pdf)
        return checkPdfSignature(index, sealFunctionTable);
    SignatureCheck r;
    const QList<Signature> all = signatures();
    if (index < 0 || index >= all.size())
        return r;
    const Signature& s = all[index];
    const auto* table = static_cast<const SealTable*>(sealFunctionTable);
    auto verify = table ? reinterpret_cast<VerifyFn>(table->slot[11]) : nullptr;
    if (!verify) {
        r.status = SignatureCheck::NoComponent;
        return r;
    }
    const auto fail = [&r](SignatureCheck::Status status, const QString& message) {
        r.status = status;
        r.message = message;
        return r;
    };

    // References default to MD5; the value's digest follows its signature method when that names one.
    const QString checkMethod = s.checkMethod.trimmed().isEmpty() ? QStringLiteral("MD5") : s.checkMethod;
    const char* checkMd = digestNamed(checkMethod);
    if (!checkMd)
        return fail(SignatureCheck::Unverifiable, QCoreApplication::translate("fixdoc", "不支持的摘要算法：%1").arg(checkMethod));
    const char* valueMd = digestNamed(s.signatureMethod);
    if (!valueMd)
        valueMd = checkMd;

    const QByteArray value = signedValue(index);
    if (value.isEmpty())
        return fail(SignatureCheck::Unverifiable, QCoreApplication::translate("fixdoc", "无法读取签名数据"));
    const QByteArray seal = sealData(index);
    const QByteArray property = QByteArray("/") + s.path.toUtf8();
    const QByteArray digest = crypto::digest(valueMd, signatureFile(index));
    const QByteArray method = s.signatureMethod.toUtf8(), time = s.dateTime.toUtf8();
    const int code = verify(reinterpret_cast<const unsigned char*>(seal.constData()), seal.size(),
                            reinterpret_cast<const unsigned char*>(property.constData()), property.size(),
                            reinterpret_cast<const unsigned char*>(digest.constData()), digest.size(),
                            method.constData(), method.size(), time.constData(), time.size(),
                            reinterpret_cast<const unsigned char*>(value.constData()), value.size(), 0);
    if (code != 0) {
        r.componentCode = code;
        return fail(unverifiableCode(code) ? SignatureCheck::Unverifiable : SignatureCheck::Invalid,
                    componentText(table, code));
    }

    if (s.references.isEmpty())
        return fail(SignatureCheck::Invalid, QCoreApplication::translate("fixdoc", "签名没有保护任何文件"));
    QSet<QString> names;
    for (const QString& n : partNames())
        names.insert(n.toLower());
    // The file as saved is what was signed: edits not saved yet change nothing. A signature made
    // since the last save covers the parts as they stand now.
    for (const auto& ref : s.references) {
        const QString path = withoutSlash(ref.first);
        bool saved = false;
        const QByteArray savedBytes = savedPartData(path, &saved);
        if (saved && crypto::digest(checkMd, savedBytes) == ref.second)
            continue;
        const bool present = names.contains(path.toLower());
        if (!present || crypto::digest(checkMd, partData(path)) != ref.second) {
            r.status = SignatureCheck::Modified;
            r.file = QLatin1Char('/') + path;
            r.fileMissing = !saved;
            return r;
        }
    }
    r.status = SignatureCheck::Valid;
    return r;
}

QList<int> Document::signaturesBrokenByChanges() const
{
    QList<int> broken;
    if (format() != Format::Ofd)
        return broken;
    const QList<Signature> all = signatures();
    for (int i = 0; i < all.size(); ++i) {
        const Signature& s = all[i];
        const char* md = digestNamed(s.checkMethod.trimmed().isEmpty() ? QStringLiteral("MD5") : s.checkMethod);
        if (!md)
            continue; // it cannot verify now, so nothing breaks it
        for (const auto& ref : s.references) {
            const QString path = withoutSlash(ref.first);
            if (partChanged(path) && crypto::digest(md, partData(path)) != ref.second) {
                broken << i;
                break;
            }
        }
    }
    return broken;
}

} // namespace fixdoc
