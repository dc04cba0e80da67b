/*
 * Encrypts documents under a password or a machine key and decrypts them again. The result is a
 * zip with two entries, an XML header and the ciphertext, built by encryptData and opened by
 * decryptData. The constructor reads only mode and user from the header; an unlock then keeps the
 * plain bytes in m_plain and the secret in m_secret. That secret lets protect encrypt later bytes
 * the same way, and lets removeEncrypt write the document in the clear.
 */
#include "FVDocEncryptManager.h"
#include "FVSaveFile.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>
#include <fixdoc/packageparts.h>

#include "FVComputerInfo.h"

#include <QBuffer>
#include <QDomDocument>
#include <QMap>
#include <QXmlStreamWriter>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fvbase/datafolder.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "OESCrypto.h"

namespace {

const quint8 kVersion = 1;
// Sizes in bytes. readHeader demands exactly these salt and nonce lengths, so changing them makes
// existing packages unreadable.
const int kSaltLen = 16, kNonceLen = 12, kTagLen = 16;
// Used for new packages only. Each header stores its own count, so this can change without losing
// older files, as long as it stays within the limit in readHeader.
const quint32 kIterations = 100000;

QByteArray deriveKey(const QString& user, const QString& secret, const QByteArray& salt, quint32 iterations)
{
    // User and secret both enter the key, joined by a line feed, so the same secret under another
    // user name gives another key. 32 bytes is the key size of AES-256.
    return OES::Crypto::pbkdf2Sha256(secret.toUtf8() + '\n' + user.toUtf8(), salt, int(iterations), 32);
}

struct Header {
    int mode = 0;
    QString user;
    QByteArray salt, nonce;
    quint32 iterations = 0;
    QByteArray xml;    // authenticated with the content
    QByteArray cipher; // content and tag
};

const char kInfoEntry[] = "Encryptions.xml";
const char kDataEntry[] = "Encrypted.dat";

QMap<QString, QByteArray> unzip(const QByteArray& data)
{
    QMap<QString, QByteArray> r;
    if (!data.startsWith("PK"))
        return r;
    QBuffer buf;
    buf.setData(data);
    QuaZip zip(&buf);
    if (!zip.open(QuaZip::mdUnzip))
        return r;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        if (name != QLatin1String(kInfoEntry) && name != QLatin1String(kDataEntry))
            continue;
        QuaZipFileInfo64 info;
        // The limit is 1073741824 bytes, tested before the entry is read into memory. A failure
        // here or below drops entries already collected, so readHeader never works with half a
        // package.
        if (!zip.getCurrentFileInfo(&info) || info.uncompressedSize > quint64(1) << 30)
            return {};
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        f.close();
        // The zip error is read after close because a checksum mismatch is reported only when the
        // entry is closed.
        if (f.getZipError() != 0 || quint64(bytes.size()) != info.uncompressedSize)
            return {};
        r.insert(name, bytes);
    }
    return r;
}

bool readHeader(const QByteArray& data, Header* h)
{
    const QMap<QString, QByteArray> parts = unzip(data);
    QDomDocument dom;
    if (!parts.contains(QLatin1String(kInfoEntry)) || !dom.setContent(parts.value(QLatin1String(kInfoEntry))))
        return false;
    const QDomElement e = dom.documentElement().firstChildElement(QStringLiteral("Encryption"));
    if (e.attribute(QStringLiteral("Version")) != QString::number(kVersion))
        return false;
    const QString mode = e.attribute(QStringLiteral("Mode"));
    // These numbers are later compared with the Password and Machine enumerators and must stay
    // equal to them. Any other text gives 0, which the final test refuses.
    h->mode = mode == QLatin1String("Password") ? 1 : mode == QLatin1String("Machine") ? 2 : 0;
    h->user = e.attribute(QStringLiteral("User"));
    h->salt = QByteArray::fromBase64(e.attribute(QStringLiteral("Salt")).toLatin1());
    h->nonce = QByteArray::fromBase64(e.attribute(QStringLiteral("Nonce")).toLatin1());
    // A missing or non-numeric value converts to 0 and is refused below.
    h->iterations = e.attribute(QStringLiteral("Iterations")).toUInt();
    // The raw bytes are kept because the tag covers them exactly; XML written anew from the parsed
    // values could differ and fail to authenticate.
    h->xml = parts.value(QLatin1String(kInfoEntry));
    h->cipher = parts.value(QLatin1String(kDataEntry));
    // The iteration cap bounds the time deriveKey can take on a value read from the file, and fits
    // the int it is cast to. The cipher must at least hold the tag, so decryptData can cut 16
    // bytes off; exactly 16 means empty content.
    return h->mode != 0 && h->salt.size() == kSaltLen && h->nonce.size() == kNonceLen && h->iterations > 0
        && h->iterations <= 10000000 && h->cipher.size() >= kTagLen;
}

// The bytes of the package at `path`; empty for anything else, which is never read in full
// (every document's managers ask, and a large PDF would be read twice on open).
QByteArray readPackage(const QString& path)
{
    QFile f(path);
    // peek leaves the read position at the start, so readAll still returns the two signature
    // bytes.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly) || f.peek(2) != "PK")
        return QByteArray();
    return f.readAll();
}

} // namespace

// With anyFolder false only the exact name at the package root counts. With true the file name
// alone is compared, ignoring case, so "Doc_0/encryptions.xml" matches too.
bool FVDocEncryptManager::hasEncryptionEntry(const QString& path, bool anyFolder)
{
    // Listing a large package through QuaZip took longer than opening the document: the engine
    // reads the names from the zip's directory alone.
    QStringList names;
    if (path.isEmpty() || !fixdoc::packageEntryNames(path, &names))
        return false;
    const QLatin1String info(kInfoEntry);
    for (const QString& name : qAsConst(names))
        if (anyFolder ? QFileInfo(name).fileName().compare(info, Qt::CaseInsensitive) == 0 : name == info)
            return true;
    return false;
}

FVDocEncryptManager::FVDocEncryptManager(FVDocument* doc) : QObject(doc), m_doc(doc)
{
    // Only a package with the entry is read whole: every document opened makes this manager.
    Header h;
    const QString path = filePath();
    if (hasEncryptionEntry(path, false) && readHeader(readPackage(path), &h)) {
        m_mode = h.mode;
        m_user = h.user;
    }
}

QString FVDocEncryptManager::userName()
{
    QString name;
    const QString root = fvbase::dataRoot();
    const QString ini = root + QStringLiteral("/Settings.ini");
    if (!root.isEmpty() && QFileInfo(ini).isFile()) {
        QSettings s(ini, QSettings::IniFormat);
        // Set before the first read, so that user names outside Latin-1 are decoded properly. A
        // missing or empty setting falls back to the default name below.
        s.setIniCodec("UTF-8");
        name = s.value(QStringLiteral("EncryptUserName")).toString();
    }
    return name.isEmpty() ? QStringLiteral("admin") : name;
}

QByteArray FVDocEncryptManager::encryptData(const QByteArray& plain, int mode, const QString& user,
                                            const QString& secret)
{
    // An empty array is the failure result throughout this method, so callers must test for it
    // before writing anything.
    if ((mode != Password && mode != Machine) || secret.isEmpty())
        return QByteArray();
    QByteArray salt, nonce;
    // Drawn anew for each call, since GCM must not see the same nonce twice under one key.
    // Encrypting the same document twice therefore gives different files.
    if (!OES::Crypto::randomBytes(kSaltLen, salt) || !OES::Crypto::randomBytes(kNonceLen, nonce))
        return QByteArray();
    const QByteArray key = deriveKey(user, secret, salt, kIterations);
    if (key.isEmpty())
        return QByteArray();
    QByteArray xml;
    {
        QXmlStreamWriter w(&xml);
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("Encryptions"));
        w.writeStartElement(QStringLiteral("Encryption"));
        w.writeAttribute(QStringLiteral("Version"), QString::number(kVersion));
        w.writeAttribute(QStringLiteral("Mode"), mode == Password ? QStringLiteral("Password") : QStringLiteral("Machine"));
        w.writeAttribute(QStringLiteral("User"), user);
        // readHeader does not look at the Cipher and KDF attributes; a change of algorithm has to
        // be told apart by Version.
        w.writeAttribute(QStringLiteral("Cipher"), QStringLiteral("AES-256-GCM"));
        w.writeAttribute(QStringLiteral("KDF"), QStringLiteral("PBKDF2-SHA256"));
        w.writeAttribute(QStringLiteral("Iterations"), QString::number(kIterations));
        w.writeAttribute(QStringLiteral("Salt"), QString::fromLatin1(salt.toBase64()));
        w.writeAttribute(QStringLiteral("Nonce"), QString::fromLatin1(nonce.toBase64()));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
    }
    QByteArray cipher, tag;
    // The header XML goes in as authenticated data, so it must be final here. Changing a single
    // byte of it afterwards would make decryption fail.
    if (!OES::Crypto::aes256Gcm(true, key, nonce, xml, plain, &cipher, &tag))
        return QByteArray();
    QByteArray out;
    QBuffer buf(&out);
    QuaZip zip(&buf);
    if (!zip.open(QuaZip::mdCreate))
        return QByteArray();
    // The tag follows the ciphertext, and decryptData splits it off the end again. GCM keeps the
    // length, so a document of 1000 bytes gives an entry of 1016.
    const QPair<const char*, QByteArray> entries[] = {{kInfoEntry, xml}, {kDataEntry, cipher + tag}};
    for (const auto& e : entries) {
        QuaZipFile f(&zip);
        // The ciphertext does not compress: store it.
        const bool data = qstrcmp(e.first, kDataEntry) == 0;
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(e.first)), nullptr, 0, data ? 0 : Z_DEFLATED)
            || f.write(e.second) != e.second.size())
            return QByteArray();
        f.close();
    }
    // Closing writes the zip's directory, so the output is complete, and its error state final,
    // only after this call.
    zip.close();
    return zip.getZipError() == 0 ? out : QByteArray();
}

bool FVDocEncryptManager::decryptData(const QByteArray& data, const QString& user, const QString& secret,
                                      QByteArray* plain, int* mode)
{
    Header h;
    // The user name must match exactly, and is compared before the slow key derivation.
    if (!readHeader(data, &h) || h.user != user)
        return false;
    const QByteArray key = deriveKey(user, secret, h.salt, h.iterations);
    QByteArray tag = h.cipher.right(kTagLen);
    QByteArray out;
    const QByteArray cipher = h.cipher.left(h.cipher.size() - kTagLen);
    if (key.isEmpty() || !OES::Crypto::aes256Gcm(false, key, h.nonce, h.xml, cipher, &out, &tag))
        return false;
    // The outputs are optional and are touched only after decryption succeeded, so a failed
    // attempt leaves the caller's variables as they were.
    if (plain)
        *plain = out;
    if (mode)
        *mode = h.mode;
    return true;
}

int FVDocEncryptManager::modeOf(const QByteArray& data)
{
    Header h;
    // A plain document and a damaged or unsupported header both give None.
    return readHeader(data, &h) ? h.mode : None;
}

bool FVDocEncryptManager::isEncryptedData(const QByteArray& data) { return modeOf(data) != None; }

bool FVDocEncryptManager::isEncryptedFile(const QString& path)
{
    return hasEncryptionEntry(path, false) && isEncryptedData(readPackage(path));
}

QString FVDocEncryptManager::filePath() const
{
    if (!m_doc || m_doc->isUrl())
        return QString();
    // The document's own file, which a save-as may have moved away from what the engine read.
    QString file = m_doc->fileName();
    const QString query = m_doc->localQuery();
    // The query is stored without its question mark, hence the extra character: for
    // "a.ofd?docIndex=1" the query has 10 characters, 11 are cut and "a.ofd" remains.
    if (!query.isEmpty())
        file.chop(query.size() + 1);
    return file;
}

bool FVDocEncryptManager::writeFile(const QByteArray& bytes)
{
    const QString path = filePath();
    // A remote document has no path here, and empty bytes usually mean an earlier step failed;
    // neither may replace a file.
    if (path.isEmpty() || bytes.isEmpty())
        return false;
    return FVUtil_saveFile(path, bytes);
}

// The document as it stands: the engine's bytes when loaded, else what an unlock gave.
QByteArray FVDocEncryptManager::currentPlain() const
{
    // A document still locked has neither engine nor m_plain and gives empty bytes, which encrypt
    // and removeEncrypt take as a refusal.
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (eng)
        return eng->content();
    return m_plain;
}

bool FVDocEncryptManager::encrypt(int mode, const QString& user, const QString& secret)
{
    if (user.isEmpty() || secret.isEmpty())
        return false;
    const QByteArray plain = currentPlain();
    if (plain.isEmpty())
        return false;
    const QByteArray data = encryptData(plain, mode, user, secret);
    if (data.isEmpty() || !writeFile(data))
        return false;
    // Updated only once the file is written, so after a failure the state still describes what is
    // on disk.
    m_mode = mode;
    m_user = user;
    m_secret = secret;
    return true;
}

bool FVDocEncryptManager::encryptByPassword(const QString& user, const QString& password)
{
    return encrypt(Password, user, password);
}

bool FVDocEncryptManager::bindMachine(const QString& user, const QString& bindText)
{
    // Without a text the document is bound to this computer's code. unlockByMachine does not work
    // the code out itself: its caller must pass the same string that was used here.
    const QString key = bindText.isEmpty() ? FVComputerInfo::instance()->getMachineCodeMd5() : bindText;
    return encrypt(Machine, user, key);
}

bool FVDocEncryptManager::removeEncrypt(const QString& user)
{
    if (m_mode == None || user != m_user)
        return false;
    // Only an unlocked (or just protected) document may be written in the clear.
    const QByteArray plain = currentPlain();
    // m_secret covers a document encrypted in this session, which may have no m_plain; m_plain
    // covers one that was unlocked.
    if (plain.isEmpty() || (m_secret.isEmpty() && m_plain.isEmpty()))
        return false;
    if (!writeFile(plain))
        return false;
    // With the mode gone, protect returns its input unchanged. m_plain is kept, since currentPlain
    // still needs it while no engine is loaded.
    m_mode = None;
    m_user.clear();
    m_secret.clear();
    return true;
}

bool FVDocEncryptManager::isEncrypted() { return m_mode != None; }

int FVDocEncryptManager::isBoundToMachine(const QString& user)
{
    return m_mode == Machine && user == m_user ? 1 : 0;
}

int FVDocEncryptManager::unlockByMachine(const QString& user, const QString& machineKey)
{
    int mode = None;
    QByteArray plain;
    // The file is read again, so its mode is checked a second time: it may have changed since the
    // constructor saw it.
    if (m_mode != Machine || !decryptData(readPackage(filePath()), user, machineKey, &plain, &mode) || mode != Machine)
        return 0;
    // Only the bytes and the secret are kept; loading them into the engine is left to the caller.
    m_plain = plain;
    m_secret = machineKey;
    return 1;
}

int FVDocEncryptManager::unlockByPassword(const QString& user, const QString& password)
{
    // A PDF carries its own encryption: the engine opens it with the password, the owner's or the user's.
    if (m_mode == None && m_doc && !m_doc->engine() && fixdoc::Document::needsPassword(filePath()))
        return m_doc->unlockWithPassword(password) ? 1 : 0;
    int mode = None;
    QByteArray plain;
    if (m_mode != Password || !decryptData(readPackage(filePath()), user, password, &plain, &mode) || mode != Password)
        return 0;
    m_plain = plain;
    m_secret = password;
    return 1;
}

QByteArray FVDocEncryptManager::protect(const QByteArray& plain) const
{
    if (m_mode == None || m_secret.isEmpty())
        return plain;
    // Gives a new salt and nonce on each call. An empty result means encryption failed, not that
    // the document is empty.
    return encryptData(plain, m_mode, m_user, m_secret);
}
