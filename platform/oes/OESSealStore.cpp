/*
 * Stores seals on disk, one folder per seal, holding the private key, certificate, picture, signed
 * DER seal and a JSON description. createSeal builds these parts in memory, writes them to a
 * temporary folder and renames it into place; the readers check the id, then load single files
 * from the seal's folder. The folder setting and the password sit in one shared State behind a
 * mutex. createSeal passes the current password when it writes a key, and privateKey passes it
 * when reading one back, so setPassword has to come before either when a password is wanted.
 */
#include "OESSealStore.h"
#include "fvbase/datafolder.h"

#include "OESErrors.h"
#include "OESSes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRecursiveMutex>
#include <QRegularExpression>
#include <QUuid>
#include <QtMath>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OES {

namespace {

// These names are the on-disk format: after changing one, the files of existing seals are no
// longer found.
const char kKeyFile[] = "key.pem";
const char kCertFile[] = "cert.der";
const char kPictureFile[] = "picture.png";
const char kSealFile[] = "seal.der";
const char kMetaFile[] = "seal.json";
const char kVendor[] = "FVSoftSeal";
const int kValidYears = 5;

// The mutex is recursive because locked functions call each other: listSeals holds it while
// folder() and, on first use, createSeal take it again. An empty folder means the default one.
struct State {
    QRecursiveMutex mutex;
    QString folder;
    QByteArray password;
};

State& state()
{
    static State s;
    return s;
}

void wipe(QByteArray& secret)
{
    // data() detaches a shared array before the zeros are written, so they reach this object's
    // buffer and no other copy. Keep a secret in one QByteArray.
    if (!secret.isEmpty())
        std::memset(secret.data(), 0, size_t(secret.size()));
    secret.clear();
}

// The id goes into the path as it is, so callers check isValidId first.
QString sealDir(const QString& id)
{
    return SealStore::folder() + id + QLatin1Char('/');
}

bool writeFile(const QString& path, const QByteArray& data, bool secret)
{
    // Keys are created 0600 from the start, never readable by others for a moment.
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes an existing file an error and O_NOFOLLOW refuses a symbolic link, so this
    // creates new files and does not overwrite old ones.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          secret ? 0600 : 0644);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than offered; the loop goes on from done until the whole
        // array is out.
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    const bool ok = ::fsync(fd) == 0;
    // close stands left of && so that the descriptor is released even when fsync has failed.
    return ::close(fd) == 0 && ok;
}

// An empty result stands for a missing, unreadable, oversized or empty file alike; callers treat
// it as failure.
QByteArray readFile(const QString& path, qint64 limit = 64 * 1024 * 1024)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > limit)
        return QByteArray();
    return f.readAll();
}

bool makePrivateDir(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString isoUtc(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODate);
}

QDateTime fromIso(const QString& s)
{
    // Validity stamps are written in whole seconds and created with milliseconds; this format
    // reads both. Bad text becomes a null date, not an error.
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : QDateTime();
}

// Changes out only on success. The id inside the JSON must equal the folder name, so a folder that
// was copied or renamed by hand is not taken for a seal.
bool readEntry(const QString& id, SealEntry& out)
{
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(sealDir(id) + QLatin1String(kMetaFile), 1024 * 1024));
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("id")).toString() != id)
        return false;
    SealEntry e;
    e.id = id;
    e.name = o.value(QStringLiteral("name")).toString();
    e.type = o.value(QStringLiteral("type")).toInt(1);
    e.widthMM = o.value(QStringLiteral("widthMM")).toDouble();
    e.heightMM = o.value(QStringLiteral("heightMM")).toDouble();
    const QJsonObject validity = o.value(QStringLiteral("validity")).toObject();
    e.validStart = fromIso(validity.value(QStringLiteral("start")).toString());
    e.validEnd = fromIso(validity.value(QStringLiteral("end")).toString());
    e.created = fromIso(o.value(QStringLiteral("created")).toString());
    out = e;
    return true;
}

void drawArcText(QPainter& p, const QString& text, const QPointF& centre, qreal radius, qreal span)
{
    const int n = text.size();
    if (n == 0)
        return;
    // Spreads the characters evenly, centred on the top of the ring. Four characters over 140
    // degrees have three gaps of 46.7 and stand at -70, -23.3, 23.3 and 70.
    const qreal step = n > 1 ? span / (n - 1) : 0;
    for (int i = 0; i < n; ++i) {
        const qreal deg = -span / 2 + i * step; // 0 = top, clockwise
        p.save();
        // The order matters: origin to the centre, turn, then up by the radius. Each letter thus
        // stands on the circle with its foot towards the centre.
        p.translate(centre);
        p.rotate(deg);
        p.translate(0, -radius);
        const QRectF box(-radius, -p.fontMetrics().height() / 2.0, 2 * radius, p.fontMetrics().height());
        p.drawText(box, Qt::AlignCenter, text.mid(i, 1));
        p.restore();
    }
}

// Creates the store folder; a store used for the first time gets the demo seal.
void ensureInitialised()
{
    const QString dir = SealStore::folder();
    // The folder's existence is the mark of first use, so a demo seal that was deleted later does
    // not come back.
    if (dir.isEmpty() || QFileInfo::exists(dir))
        return;
    if (!makePrivateDir(dir))
        return;
    const QString name = QString::fromUtf8(SealStore::demoSealName());
    SealStore::createSeal(name, SealStore::demoPicture(name), 40, 40);
}

} // namespace

QString SealStore::defaultFolder()
{
    const QString root = fvbase::dataRoot();
    return root.isEmpty() ? QString() : root + QStringLiteral("/oes/");
}

QString SealStore::folder()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.folder.isEmpty())
        return defaultFolder();
    return s.folder;
}

void SealStore::setFolder(const QString& folder)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    // Made absolute now, so a later change of working directory has no effect. cleanPath drops a
    // trailing slash, so /a/b and /a/b/ both become /a/b/, and callers append names directly.
    s.folder = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/');
}

void SealStore::setPassword(const QString& password)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    // Wiped before the assignment, which would otherwise release the old password's buffer with
    // its text still in it.
    wipe(s.password);
    s.password = password.toUtf8();
}

void SealStore::clearPassword()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    wipe(s.password);
}

bool SealStore::hasPassword()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return !s.password.isEmpty();
}

bool SealStore::isValidId(const QString& id)
{
    // Identifiers come from outside (seal data bytes) and name folders.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]{1,64}$"));
    // With no dot or slash an id stays a single path element inside the store. Ids from createSeal
    // have 34 characters: FV and 32 hex digits.
    return re.match(id).hasMatch();
}

QList<SealEntry> SealStore::listSeals()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    ensureInitialised();
    QList<SealEntry> list;
    // Hidden folders are left out by these filters, which hides unfinished .tmp ones. Sorting by
    // name gives seals with equal stamps a fixed order, which the stable sort below keeps.
    const QStringList dirs = QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& id : dirs) {
        SealEntry e;
        if (isValidId(id) && readEntry(id, e))
            list.append(e);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const SealEntry& a, const SealEntry& b) { return a.created < b.created; });
    return list;
}

int SealStore::createSeal(const QString& name, const QByteArray& picture, double widthMM, double heightMM,
                          QString* newId, int type, KeyKind kind)
{
    const QByteArray nameUtf8 = name.trimmed().toUtf8();
    // The name limit counts UTF-8 bytes: 85 Chinese characters of three bytes each fit, 86 do not.
    // Infinite and NaN sizes need their own test, since NaN passes every comparison here.
    if (nameUtf8.isEmpty() || nameUtf8.size() > 255 || !std::isfinite(widthMM) || !std::isfinite(heightMM)
        || widthMM <= 0 || heightMM <= 0 || widthMM > 1000 || heightMM > 1000 || type < 0)
        return OES_ERR_PARAM;
    const QImage image = QImage::fromData(picture);
    if (image.isNull())
        return OES_ERR_PICTURE;
    QByteArray png = picture;
    // PNG input is kept byte for byte, which makeSealDateByImage needs to find a picture again;
    // other formats are converted.
    if (!picture.startsWith("\x89PNG\r\n\x1a\n")) {
        png.clear();
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        if (!image.save(&buf, "PNG"))
            return OES_ERR_PICTURE;
    }

    Crypto::PKey key = kind == KeyKind::P256 ? Crypto::generateP256Key() : Crypto::generateSm2Key();
    if (!key)
        return OES_ERR_KEY;
    QDateTime now = QDateTime::currentDateTimeUtc();
    // isoUtc writes whole seconds, so the milliseconds are cut first and seal.json names the same
    // start as the value used for the certificate and the seal.
    now = now.addMSecs(-now.time().msec());
    const QDateTime end = now.addYears(kValidYears);
    const QByteArray cert = Crypto::makeCertificate(key.get(), QString::fromUtf8(nameUtf8), now, end);
    if (cert.isEmpty())
        return OES_ERR_KEY;

    Ses::Seal seal;
    seal.vendor = kVendor;
    seal.esId = "FV" + QUuid::createUuid().toRfc4122().toHex().toUpper();
    seal.type = type;
    seal.nameUtf8 = nameUtf8;
    // The new certificate is both the maker's and the only listed signer's, so one key signs the
    // seal and the documents sealed with it.
    seal.certList = {cert};
    seal.created = seal.validStart = now;
    seal.validEnd = end;
    seal.pictureType = "PNG";
    seal.picture = png;
    // The signed data holds whole millimetres while seal.json keeps the exact size: 25.4 becomes
    // 25 here and stays 25.4 there.
    seal.widthMM = qRound64(widthMM);
    seal.heightMM = qRound64(heightMM);
    const QByteArray sealInfo = Ses::buildSealInfo(seal);
    QByteArray sealSignature;
    if (!Crypto::signMessage(key.get(), sealInfo, sealSignature))
        return OES_ERR_SIGN;
    const QByteArray sealDer = Ses::buildSeal(sealInfo, cert, sealSignature);

    State& s = state();
    // Taken only now, so that key generation and signing do not hold up other callers; from here
    // on the password and the folder are used.
    QMutexLocker lock(&s.mutex);
    const QByteArray keyPem = Crypto::privateKeyPem(key.get(), s.password);
    if (keyPem.isEmpty())
        return OES_ERR_KEY;

    // Creation order is the list order: keep the stamps strictly increasing.
    QDateTime created = QDateTime::currentDateTimeUtc();
    const QStringList existing = QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One pass is enough because created only grows. If the clock says 10:00:00.000 and the newest
    // seal has .005, the new one gets .006.
    for (const QString& other : existing) {
        SealEntry e;
        if (isValidId(other) && readEntry(other, e) && e.created >= created)
            created = e.created.addMSecs(1);
    }

    QJsonObject meta;
    const QString id = QString::fromLatin1(seal.esId);
    meta.insert(QStringLiteral("id"), id);
    meta.insert(QStringLiteral("name"), QString::fromUtf8(nameUtf8));
    meta.insert(QStringLiteral("type"), type);
    meta.insert(QStringLiteral("widthMM"), widthMM);
    meta.insert(QStringLiteral("heightMM"), heightMM);
    meta.insert(QStringLiteral("validity"),
                QJsonObject{{QStringLiteral("start"), isoUtc(now)}, {QStringLiteral("end"), isoUtc(end)}});
    meta.insert(QStringLiteral("created"), created.toString(Qt::ISODateWithMs));

    // Written under a hidden name and renamed, so a seal is either complete or absent.
    const QString root = folder();
    if (root.isEmpty() || !makePrivateDir(root))
        return OES_ERR_STORE;
    const QString tmp = root + QLatin1Char('.') + id + QStringLiteral(".tmp/");
    // A leftover folder of the same name would make writeFile fail, as it refuses existing files.
    QDir(tmp).removeRecursively();
    // The rename comes last and runs only if each write succeeded. The temporary folder lies in
    // the same root, so it is a plain move.
    const bool written = makePrivateDir(tmp)
        && writeFile(tmp + QLatin1String(kKeyFile), keyPem, true)
        && writeFile(tmp + QLatin1String(kCertFile), cert, false)
        && writeFile(tmp + QLatin1String(kPictureFile), png, false)
        && writeFile(tmp + QLatin1String(kSealFile), sealDer, false)
        && writeFile(tmp + QLatin1String(kMetaFile), QJsonDocument(meta).toJson(), false)
        && QDir().rename(tmp, root + id);
    if (!written) {
        QDir(tmp).removeRecursively();
        return OES_ERR_STORE;
    }
    if (newId)
        *newId = id;
    return OES_OK;
}

int SealStore::deleteSeal(const QString& id)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    // Asks for the folder but not for a readable seal.json, so a damaged seal can be deleted too.
    if (!isValidId(id) || !QFileInfo(sealDir(id)).isDir())
        return OES_ERR_SEAL_NOT_FOUND;
    return QDir(sealDir(id)).removeRecursively() ? OES_OK : OES_ERR_STORE;
}

// Returns a new record that the caller frees with freeSeal, or null with the reason in error. The
// lock is held throughout, so deleteSeal cannot remove the files between the reads.
stSeal* SealStore::getSeal(const QString& id, int* error)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    ensureInitialised();
    int dummy = 0;
    int& err = error ? *error : dummy;
    SealEntry e;
    if (!isValidId(id) || !readEntry(id, e)) {
        err = OES_ERR_SEAL_NOT_FOUND;
        return nullptr;
    }
    const QByteArray der = sealData(id);
    const QByteArray png = sealImage(id);
    if (der.isEmpty() || png.isEmpty()) {
        err = OES_ERR_STORE;
        return nullptr;
    }
    stSeal* seal = new stSeal;
    seal->sealId = id.toStdString();
    const QByteArray name = e.name.toUtf8();
    seal->sealName.assign(name.constData(), size_t(name.size()));
    seal->sealData = static_cast<unsigned char*>(std::malloc(size_t(der.size())));
    seal->imageData = static_cast<unsigned char*>(std::malloc(size_t(png.size())));
    if (!seal->sealData || !seal->imageData) {
        freeSeal(seal);
        err = OES_ERR_STORE;
        return nullptr;
    }
    std::memcpy(seal->sealData, der.constData(), size_t(der.size()));
    seal->sealDataLen = der.size();
    std::memcpy(seal->imageData, png.constData(), size_t(png.size()));
    seal->imageLength = png.size();
    seal->widthMM = float(e.widthMM);
    seal->heightMM = float(e.heightMM);
    err = OES_OK;
    return seal;
}

// Indexes follow creation order and shift when an earlier seal is deleted. The lock is free
// between the two calls, so a seal deleted just then ends as not found.
stSeal* SealStore::getSealAt(int index, int* error)
{
    const QList<SealEntry> list = listSeals();
    if (index < 0 || index >= list.size()) {
        if (error)
            *error = OES_ERR_SEAL_NOT_FOUND;
        return nullptr;
    }
    return getSeal(list[index].id, error);
}

QByteArray SealStore::sealData(const QString& id)
{
    return isValidId(id) ? readFile(sealDir(id) + QLatin1String(kSealFile)) : QByteArray();
}

QByteArray SealStore::sealImage(const QString& id)
{
    return isValidId(id) ? readFile(sealDir(id) + QLatin1String(kPictureFile)) : QByteArray();
}

QByteArray SealStore::certificate(const QString& id)
{
    return isValidId(id) ? readFile(sealDir(id) + QLatin1String(kCertFile)) : QByteArray();
}

int SealStore::privateKey(const QString& id, Crypto::PKey& out)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    // Cleared first, so out holds no earlier key after a failure.
    out.reset();
    if (!isValidId(id) || !QFileInfo(sealDir(id)).isDir())
        return OES_ERR_SEAL_NOT_FOUND;
    QByteArray pem = readFile(sealDir(id) + QLatin1String(kKeyFile), 1024 * 1024);
    const Crypto::KeyReadResult r = Crypto::readPrivateKeyPem(pem, s.password, out);
    wipe(pem);
    if (r == Crypto::KeyReadResult::WrongPassword)
        return OES_ERR_PASSWORD;
    // A key that does not belong to the stored certificate is refused, since signatures made with
    // it would not verify against that certificate.
    if (r != Crypto::KeyReadResult::Ok || !Crypto::keyMatchesCertificate(out.get(), certificate(id))) {
        out.reset();
        return OES_ERR_KEY;
    }
    return OES_OK;
}

const char* SealStore::providerName()
{
    return "Brantel";
}

const char* SealStore::demoSealName()
{
    return "测试印章";
}

QByteArray SealStore::demoPicture(const QString& name)
{
    const int size = 472; // 40 mm at 300 dpi
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor red(220, 20, 30);
        const QPointF c(size / 2.0, size / 2.0);
        p.setPen(QPen(red, size * 0.04));
        p.setBrush(Qt::NoBrush);
        // The ring stays inside the picture: radius 217.1 plus half the pen, 9.4, is 226.6 of the
        // 236 pixels available.
        p.drawEllipse(c, size * 0.46, size * 0.46);

        QPainterPath star;
        const qreal outer = size * 0.14, inner = outer * 0.382;
        // Ten points, 36 degrees apart, alternate between outer and inner radius. The y axis
        // points down, so -90 degrees puts the first tip at the top.
        for (int i = 0; i < 10; ++i) {
            const qreal r = (i % 2) ? inner : outer;
            const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawPath(star);

        // Fonts need a GUI application; without one the stamp has no lettering.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // Longer names take more of the ring and smaller letters.
            const int n = qMax(1, name.size());
            const qreal span = qBound(60.0, 40.0 + 25.0 * n, 270.0);
            const qreal radius = size * 0.32;
            const qreal perChar = radius * qDegreesToRadians(span) / n;
            QFont f = p.font();
            // Four characters span 140 degrees with 92 pixels each; nine tenths would be 83, so
            // the cap of 61 applies. Twelve share 270 degrees with 59 each and get 53.
            f.setPixelSize(qMax(8, int(qMin(size * 0.13, perChar * 0.9))));
            f.setBold(true);
            p.setFont(f);
            p.setPen(red);
            drawArcText(p, name, c, radius, span);
        }
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return png;
}

} // namespace OES
