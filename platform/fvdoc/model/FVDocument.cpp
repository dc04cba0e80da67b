/*
 * Loads a document into an engine from a file, from bytes or from a finished download, and builds
 * the managers, properties, saving and permission password on top of it. Both loaders pass through
 * takeEngine(), which swaps the engine under the write lock once the old managers are gone, and
 * then engineLoaded(), which resets the state of the previous document and creates new managers.
 * Workers share the Private object and check under selfMutex that the document still exists.
 * Saving runs through writeDocument(), which asks the write gate, stamps the writer and encrypts
 * where needed, in that order.
 */
#include "FVDocument.h"
#include "FVDocument_p.h"
#include "Log.h"
#include "FVSaveFile.h"
#include "FVDocManager.h"
#include "FVPrivatePath.h"
#include "FVDocument_Img.h"
#include "FVDocument_Ofd.h"
#include "FVDocument_Pdf.h"
#include "FVHttpClient.h"
#include "OESCrypto.h"

#include <fixdoc/fixdocument.h>
#include <fvbase/filestamp.h>
#include <fvbase/location.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QTransform>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QTemporaryFile>
#include <QUrlQuery>
#include <atomic>
#include <cmath>

#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocEncryptManager.h"
#include "FVDocTextManager.h"
#include "FVDocBookmarkManager.h"
#include "FVDocOutlineManager.h"
#include "FVDocCustomTagManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocWatermarkManager.h"
#include "FVDocObjectManager_Ofd.h"
#include <QRegularExpression>

// Name of the DocInfo custom entry that holds the permission password's digest.
static const char kPwdEntry[] = "PermsPassWordDigest";
// Used for new passwords. The count is stored inside each digest and read back by checkPassword(),
// so a change here leaves existing digests valid.
static const int kPwdIterations = 20000;

// Lets a QVariant holding an FVPermsPrint answer toString() and toBool(). The flag keeps a second
// call from registering the same converters again.
static void registerPermsPrint()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qRegisterMetaType<FVPermsPrint>("FVPermsPrint");
    QMetaType::registerConverter<FVPermsPrint, QString>(&FVPermsPrint::toString);
    QMetaType::registerConverter<FVPermsPrint, bool>(&FVPermsPrint::toBool);
}
Q_CONSTRUCTOR_FUNCTION(registerPermsPrint)


bool FVDocument::Private::watermarkWhileAlive(QImage& img, int page, const QRectF& region, double scale,
                                              double rotation, bool forPrint)
{
    // Held through the whole drawing: the destructor takes the same mutex to clear self, so it
    // waits here until the watermarks are done.
    QMutexLocker alive(&selfMutex);
    if (!self || closing)
        return false;
    // Taken after selfMutex. The destructor lets go of selfMutex before it asks for the write
    // lock, so the two cannot block each other.
    QReadLocker lock(&engineLock);
    self->overlayWatermarks(img, page, region, scale, rotation, forPrint);
    return true;
}

void FVDocument::Private::noteLoadedWhileAlive(int page)
{
    // The mutex keeps the document from being destroyed between the test and the call.
    QMutexLocker alive(&selfMutex);
    if (self && !closing)
        self->notePageLoaded(page);
}

FVDocument::FVDocument(QObject* parent) : QObject(parent), d(std::make_shared<Private>()) { d->self = this; }

FVDocument::~FVDocument()
{
    // Sent first, while the engine and the managers can still be used by whoever listens.
    emit aboutToBeDestroyed();
    {
        // Tile jobs still on workers keep the engine and no longer reach this object.
        QMutexLocker alive(&d->selfMutex);
        d->self = nullptr;
        d->closing = true; // thumbnails and prints under way stop instead of finishing
    }
    // Waits for readers still inside the engine. The managers are then deleted while the engine
    // and this object's members still exist.
    QWriteLocker lock(&d->engineLock);
    destroyManagers();
    // Saved or not, a new document's scratch file is of no use once the document is gone.
    if (!d->scratchFile.isEmpty()) {
        QFile::remove(d->scratchFile);
        FVRemovePrivatePath(d->scratchFile);
    }
}

// Null until a load succeeds. The pointer is borrowed: takeEngine() deletes the old engine on the
// next successful load, so it must not be kept across one.
fixdoc::Document* FVDocument::engine() const
{
    return d->engine.get();
}

QReadWriteLock* FVDocument::engineLock() const
{
    return &d->engineLock;
}

void FVDocument::setLastError(const QString& text) const
{
    d->lastError = text;
    // An empty text clears the last error and is not logged.
    if (!text.isEmpty())
        Log::instance()->info(1, QStringLiteral("FVDocument: %1").arg(text));
}

QString FVDocument::lastError() const
{
    return d->lastError;
}

// ---- identity ---------------------------------------------------------------

int FVDocument::getDocType() const
{
    return FVDOC_TYPE_OFD;
}

// Takes the suffix without its dot and in any case, so "JPG" and "jpeg" give the same type. An
// unknown suffix gives -1.
int FVDocument::docTypeForSuffix(const QString& suffix)
{
    const QString s = suffix.toLower();
    if (s == QLatin1String("ofd"))
        return FVDOC_TYPE_OFD;
    if (s == QLatin1String("pdf"))
        return FVDOC_TYPE_PDF;
    if (s == QLatin1String("png"))
        return FVDOC_TYPE_PNG;
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg"))
        return FVDOC_TYPE_JPG;
    if (s == QLatin1String("bmp"))
        return FVDOC_TYPE_BMP;
    if (s == QLatin1String("tif") || s == QLatin1String("tiff"))
        return FVDOC_TYPE_TIF;
    if (s == QLatin1String("gif"))
        return FVDOC_TYPE_GIF;
    return -1;
}

FVDocument* FVDocument::createForType(int type, QObject* parent)
{
    if (type >= 0 && type <= 3)
        return new FVDocument_Ofd(parent);
    if (type == FVDOC_TYPE_PDF)
        return new FVDocument_Pdf(parent);
    if (type >= FVDOC_TYPE_PNG && type <= FVDOC_TYPE_GIF)
        return new FVDocument_Img(type, parent);
    return nullptr;
}

QString FVDocument::fileName() const
{
    // The query is part of a URL already. For a local file it is joined on: "/a/b.ofd" with
    // "docIndex=1" reads "/a/b.ofd?docIndex=1".
    return d->isUrl || d->docQuery.isEmpty() ? d->fileName : d->fileName + QLatin1Char('?') + d->docQuery;
}

QString FVDocument::localQuery() const
{
    return d->isUrl ? QString() : d->docQuery;
}

void FVDocument::setLocalQuery(const QString& query)
{
    d->docQuery = query;
}

// The document and version named by the query items; a local path is never parsed as a URL.
fixdoc::OpenOptions FVDocument::openOptions() const
{
    const QUrlQuery q = d->isUrl ? QUrlQuery(QUrl(d->fileName)) : QUrlQuery(d->docQuery);
    fixdoc::OpenOptions o;
    bool ok = false;
    // "docIndex=2" gives 2; a missing item, text that is no number and a negative one all give 0,
    // the first document.
    const int index = q.queryItemValue(QStringLiteral("docIndex")).trimmed().toInt(&ok);
    o.docIndex = ok && index >= 0 ? index : 0;
    const int version = q.queryItemValue(QStringLiteral("docVersion")).trimmed().toInt(&ok);
    // Here -1 stands for no version named, since 0 is accepted as a version of its own.
    o.version = ok && version >= 0 ? version : -1;
    // unlockWithPassword() sets this just for the length of its load.
    o.password = d->password;
    return o;
}
QString FVDocument::originFileName() const { return d->originFileName; }
QString FVDocument::cloudFileName() const { return d->cloudName; }
bool FVDocument::isUrl() const { return d->isUrl; }
bool FVDocument::isNew() const { return d->isNew; }
QString FVDocument::sourceFileName() const { return d->sourceFile; }
bool FVDocument::isDownloadCloudFileFinished() const { return d->downloaded; }
bool FVDocument::isDocModifyed() const { return d->modified; }

void FVDocument::changeDocStatus(bool modified)
{
    d->modified = modified;
    // Emitted on every call, also when the flag already had this value.
    emit docModifyed(modified);
}

void FVDocument::setUrl(const QString& url, const QString& cloudName)
{
    d->isUrl = true;
    // Reset so that downloadFinished() accepts the next file; it ignores calls once this is true.
    // Nothing is fetched here.
    d->downloaded = false;
    d->fileName = url;
    d->originFileName = url;
    d->cloudName = cloudName;
}

void FVDocument::setNewDocument(const QString& tempPath, const QString& source)
{
    // Keeps loadFile() from taking a file stamp of the scratch file and from setting the names
    // itself.
    d->isNew = true;
    // Remembered apart from fileName, which may change later: the destructor deletes the file
    // under this path.
    d->scratchFile = tempPath;
    d->sourceFile = source;
    // Removed with the document: no picker may offer it as a place to save into.
    FVAddPrivatePath(tempPath);
    d->originFileName = tempPath;
    d->fileName = tempPath;
}

void FVDocument::setLocalName(const QString& path)
{
    d->fileName = path;
    d->originFileName = path;
}

void FVDocument::prepareLocked()
{
    // Needs no engine, so it can exist before a load. openLocalFile() looks in this manager for
    // the plain bytes of an unlocked file.
    if (!d->encrypt)
        d->encrypt = new FVDocEncryptManager(this);
}

void FVDocument::overlayWatermarks(QImage& img, int page, const QRectF& region, double scale, double rotation,
                                   bool forPrint) const
{
    auto* wm = static_cast<FVDocWatermarkManager*>(d->watermark);
    if (!wm || img.isNull())
        return;
    // Qt applies the left factor first: the region's corner moves to the origin, then the page
    // units are scaled to pixels, then the result is rotated.
    QTransform m = QTransform::fromTranslate(-region.x(), -region.y()) * QTransform::fromScale(scale, scale);
    QTransform rot;
    rot.rotate(rotation);
    m = m * rot;
    // Rotation swings the region out of the image, so it is shifted back to (0, 0). A 100 by 50
    // region at scale 2 and 90 degrees covers x from -100 to 0 and y from 0 to 200, and the shift
    // is 100 to the right.
    const QRectF bounds = m.mapRect(region);
    m = m * QTransform::fromTranslate(-bounds.x(), -bounds.y());
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setTransform(m);
    wm->drawWatermarks(&p, page, forPrint);
}

void FVDocument::setWriteGate(QObject* owner, std::function<bool()> gate)
{
    // The gate counts only while this owner is set: passWriteGate() treats a gate without an owner
    // as open.
    d->gateOwner = owner;
    d->writeGate = std::move(gate);
}

bool FVDocument::passWriteGate() const
{
    // The gate works in the window: a worker reading the bytes takes them as they are.
    if (QThread::currentThread() != thread())
        return true;
    return !d->gateOwner || !d->writeGate || d->writeGate();
}

// Whether a signature of the document covers OFD.xml, the part that holds its information.
static bool infoSigned(const fixdoc::Document* e)
{
    for (const fixdoc::Signature& s : e->signatures())
        for (const auto& r : s.references) {
            // Leading slashes and letter case are ignored, so "/OFD.xml" and "ofd.xml" both count
            // as the same part.
            QString file = r.first.trimmed();
            while (file.startsWith(QLatin1Char('/')))
                file.remove(0, 1);
            if (file.compare(QLatin1String("OFD.xml"), Qt::CaseInsensitive) == 0)
                return true;
        }
    return false;
}

// A new document, or one whose information was changed, names the suite as its writer and the
// day of the change (the properties' 生成器, 版本 and 修改时间). Other saves leave the part that
// holds the information as it was, and a signed one is never touched.
static void stampWriter(fixdoc::Document* e, bool due)
{
    if (!due || !e->supports(fixdoc::Feature::DocumentInfo) || infoSigned(e))
        return;
    fixdoc::DocInfo info = e->docInfo();
    info.creator = QStringLiteral("Folvane办公套件");
    info.creatorVersion = QStringLiteral(FV_SUITE_VERSION);
    info.modDate = QDate::currentDate().toString(Qt::ISODate);
    e->setDocInfo(info);
}

bool FVDocument::writeDocument(const QString& path, QString* error)
{
    fixdoc::Document* e = engine();
    if (!e)
        return false;
    // Asked before anything is read from the engine, so that what the gate still puts into the
    // document is part of this save.
    if (!passWriteGate()) {
        if (error)
            *error = tr("正在编辑的内容无法写入文档");
        return false;
    }
    stampWriter(e, d->isNew || d->infoEdited);
    d->infoEdited = false; // stamped: the engine's information holds it for every later write
    auto* enc = static_cast<FVDocEncryptManager*>(d->encrypt);
    if (enc && enc->isEncrypted()) {
        // Never write a protected document in the clear.
        const QByteArray plain = e->content(error);
        const QByteArray bytes = plain.isEmpty() ? QByteArray() : enc->protect(plain);
        // Getting the plain bytes back counts as a failure just like getting none. A message
        // already set by content() is kept.
        if (bytes.isEmpty() || bytes == plain) {
            if (error && error->isEmpty())
                *error = tr("无法加密保存文档");
            return false;
        }
        return FVUtil_saveFile(path, bytes, error);
    }
    return e->saveAs(path, error);
}

// ---- loading ----------------------------------------------------------------

bool FVDocument::takeEngine(std::unique_ptr<fixdoc::Document> doc, const QString& err, QString* error)
{
    // A failed open leaves the previous engine and its managers in place and working.
    if (!doc) {
        setLastError(err);
        if (error)
            *error = err;
        return false;
    }
    QWriteLocker lock(&d->engineLock);
    // The managers go before the engine they work on is replaced, and under the lock, so no reader
    // holding it sees a half-done swap.
    destroyManagers();
    d->engine = std::move(doc);
    return true;
}

bool FVDocument::loadFile(const QString& path, QString* error)
{
    QString err;
    // takeEngine() takes err by reference and reads it after open() has filled it, so the order in
    // which the arguments are evaluated does not matter.
    if (!takeEngine(fixdoc::Document::open(path, openOptions(), &err), err, error))
        return false;
    // For a URL the path is the downloaded temporary file, and for a new document the scratch
    // file; neither may replace the name set before.
    if (!d->isNew && !d->isUrl) {
        d->fileName = QFileInfo(path).absoluteFilePath();
        if (d->originFileName.isEmpty())
            d->originFileName = d->fileName;
        d->stamp = fvbase::FileStamp::of(d->fileName);
    }
    engineLoaded();
    return true;
}

// Sets neither name nor stamp, since the bytes need not come from a file; openLocalFile() does
// both itself after calling it.
bool FVDocument::loadData(const QByteArray& data, const QString& nameHint, QString* error)
{
    QString err;
    if (!takeEngine(fixdoc::Document::openData(data, nameHint, openOptions(), &err), err, error))
        return false;
    engineLoaded();
    return true;
}

void FVDocument::engineLoaded()
{
    d->loadedPages.clear();
    d->hiddenPages.clear();
    // A permission password given for the previous document must not unlock this one.
    d->premsDecrypt = false;
    d->premsPassword.clear();
    // The export restriction is mirrored into a Qt property; unset means allowed.
    setProperty("PermsExport", d->engine->permissions().exportable ? QVariant() : QVariant(false));
    // Runs after the engine is in place, because the object manager is created only if the engine
    // supports page objects.
    createManagers();
}

void FVDocument::downloadFinished(std::unique_ptr<QTemporaryFile> file, const QString& nameHint,
                                  const QString& error)
{
    Q_UNUSED(nameHint)
    if (d->downloaded)
        return;
    // Set before loading, so that a second call arriving meanwhile is ignored; a failure takes it
    // back below, and a later download can still succeed.
    d->downloaded = true;
    QString err = error;
    // The file is loaded only if the download reported no error. The general text is used when the
    // file is missing or loading failed without a reason.
    if (err.isEmpty() && (!file || !loadFile(file->fileName(), &err)) && err.isEmpty())
        err = tr("无法打开文档");
    // A QTemporaryFile removes its file when destroyed, so the document keeps the object for as
    // long as it may need the file.
    if (err.isEmpty())
        d->download = std::move(file);
    if (!err.isEmpty()) {
        setLastError(err);
        d->downloaded = false;  // nothing usable arrived
        emit openURLError();
        return;
    }
    emit downloadCloudFileFinished();
    emit openCloudFileFinished();
}

bool FVDocument::unlockWithPassword(const QString& password)
{
    // Serves a local document that could not be opened yet: with an engine already loaded there is
    // nothing to unlock.
    if (engine() || password.isEmpty() || d->isUrl)
        return false;
    // Reaches the engine through openOptions(), which loadFile() calls.
    d->password = password;
    const bool ok = loadFile(d->fileName);
    // Cleared after success and failure alike, so the password does not stay behind for another
    // load.
    d->password.clear();
    return ok;
}

bool FVDocument::openLocalFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // An unlocked encrypted file opens from the plain bytes; the encryption manager keeps its
    // key so that saving protects the file again.
    auto* enc = static_cast<FVDocEncryptManager*>(d->encrypt);
    if (enc && enc->isEncrypted() && !enc->plainData().isEmpty()) {
        const QByteArray plain = enc->plainData();
        // destroyManagers() deletes whatever this points to during the load; null makes it pass
        // over the manager that holds the key.
        d->encrypt = nullptr; // survives the reload below
        const QString keep = d->fileName;
        const bool ok = loadData(plain, QFileInfo(path).fileName());
        // A successful load has created a new encryption manager, which gives way to the kept one.
        // After a failed load this is still null.
        if (d->encrypt)
            delete d->encrypt;
        d->encrypt = enc;
        d->fileName = keep.isEmpty() ? QFileInfo(path).absoluteFilePath() : keep;
        // loadData() takes no stamp, so the one of the encrypted file on disk is taken here.
        if (ok)
            d->stamp = fvbase::FileStamp::of(QFileInfo(path).absoluteFilePath());
        return ok;
    }
    const bool ok = loadFile(path);
    if (ok && !d->isUrl && !d->isNew)
        d->fileName = QFileInfo(path).absoluteFilePath();
    return ok;
}

// ---- managers ---------------------------------------------------------------

namespace {
// `slot` of `receiver` runs after every page insert, delete and move.
template <typename Receiver, typename Slot>
void followPageChanges(FVDocument* doc, Receiver* receiver, Slot slot)
{
    // The receiver is the context of each connection, so all three end when destroyManagers()
    // deletes it.
    QObject::connect(doc, &FVDocument::insertPageFinished, receiver, slot);
    QObject::connect(doc, &FVDocument::removePageFinished, receiver, slot);
    QObject::connect(doc, &FVDocument::movePageFinished, receiver, slot);
}
} // namespace

void FVDocument::createManagers()
{
    // Each manager is created only where none exists, so a repeated call neither replaces one nor
    // connects its signals twice.
    if (!d->annot) d->annot = new FVDocAnnotManager(this);
    if (!d->sign) d->sign = new FVDocSignatureManager(this);
    if (!d->encrypt) d->encrypt = new FVDocEncryptManager(this);
    if (!d->text) {
        auto* text = new FVDocTextManager(this);
        d->text = text;
        // Cached characters belong to page numbers: any page change drops them.
        followPageChanges(this, text, [text] { text->invalidate(); });
        // A rotated page keeps its number, but its cached characters are dropped as well.
        connect(this, &FVDocument::rotateChanged, text, [text] { text->invalidate(); });
    }
    // Bookmarks and outline entries read their page numbers again after any page change.
    if (!d->bookmark) {
        auto* marks = new FVDocBookmarkManager(this);
        d->bookmark = marks;
        followPageChanges(this, marks, &FVDocBookmarkManager::reread);
    }
    if (!d->outline) {
        auto* outline = new FVDocOutlineManager(this);
        d->outline = outline;
        followPageChanges(this, outline, &FVDocOutlineManager::reread);
    }
    if (!d->action) d->action = new FVDocActionManager(this);
    if (!d->customTag) d->customTag = new FVDocCustomTagManager(this);
    if (!d->attached) d->attached = new FVDocAttachedManager(this);
    if (!d->watermark) d->watermark = new FVDocWatermarkManager(this);
    // Without that support the pointer stays null, and getObjectManager() returns null.
    if (!d->object && d->engine && d->engine->supports(fixdoc::Feature::PageObjects))
        d->object = new FVDocObjectManager_Ofd(this);
}

void FVDocument::destroyManagers()
{
    // The loop runs over the addresses of the members, so each can be set to null after its
    // delete; the getters then return null rather than a dead manager, and createManagers() fills
    // the gaps again.
    for (QObject** m : {&d->annot, &d->sign, &d->encrypt, &d->text, &d->bookmark, &d->outline, &d->action,
                        &d->customTag, &d->attached, &d->watermark, &d->object}) {
        delete *m;
        *m = nullptr;
    }
}

// This getter and those below return null while no document is loaded. The casts rely on
// createManagers() putting the matching type into each member.
FVDocAnnotManager* FVDocument::getAnnotManager()
{
    return static_cast<FVDocAnnotManager*>(d->annot);
}
FVDocSignatureManager* FVDocument::getSignatureManager()
{
    return static_cast<FVDocSignatureManager*>(d->sign);
}
FVDocEncryptManager* FVDocument::getEncryptManager()
{
    return static_cast<FVDocEncryptManager*>(d->encrypt);
}
FVDocTextManager* FVDocument::getTextManager()
{
    return static_cast<FVDocTextManager*>(d->text);
}
FVDocBookmarkManager* FVDocument::getBookMarkManager()
{
    return static_cast<FVDocBookmarkManager*>(d->bookmark);
}
FVDocOutlineManager* FVDocument::getOutlineManager()
{
    return static_cast<FVDocOutlineManager*>(d->outline);
}
FVDocActionManager* FVDocument::getActionManager()
{
    return static_cast<FVDocActionManager*>(d->action);
}
FVDocCustomTagManager* FVDocument::getCustomTagManager()
{
    return static_cast<FVDocCustomTagManager*>(d->customTag);
}
FVDocAttachedManager* FVDocument::getAttachedManager()
{
    return static_cast<FVDocAttachedManager*>(d->attached);
}
FVDocWatermarkManager* FVDocument::getWatermarkManager()
{
    return static_cast<FVDocWatermarkManager*>(d->watermark);
}
QObject* FVDocument::getObjectManager() { return d->object; }

QList<FVFontInfo> FVDocument::getFontInfo()
{
    return {};
}

// ---- properties -------------------------------------------------------------

static QDate parseDate(const QString& s)
{
    // Ten characters are the date part, so "2024-05-01T10:30:00" gives 2024-05-01. Anything
    // unreadable gives a null date.
    QDate dt = QDate::fromString(s.left(10), Qt::ISODate);
    return dt.isValid() ? dt : QDate();
}

// An empty field and an unknown name both return an empty string; *known tells them apart, and
// getDocProperty() tries the permissions only for an unknown name.
static QString infoField(const fixdoc::DocInfo& i, const QString& name, bool* known)
{
    *known = true;
    if (name == QLatin1String("DocID")) return i.docId;
    if (name == QLatin1String("Title")) return i.title;
    if (name == QLatin1String("Subject")) return i.subject;
    if (name == QLatin1String("Author")) return i.author;
    if (name == QLatin1String("DocUsage")) return i.docUsage;
    if (name == QLatin1String("Abstract")) return i.abstract;
    if (name == QLatin1String("Keywords"))
        return i.keywordsText.isEmpty() ? i.keywords.join(QLatin1Char(';')) : i.keywordsText;
    if (name == QLatin1String("FormatVersion")) return i.formatVersion;
    if (name == QLatin1String("Creator")) return i.creator;
    if (name == QLatin1String("CreateVersion")) return i.creatorVersion;
    if (name == QLatin1String("CreationDate")) return i.creationDate;
    if (name == QLatin1String("ModDate")) return i.modDate;
    *known = false;
    return QString();
}

// Names match those of infoField() except FormatVersion, which can be read but not set. False
// tells setDocProperty() to try the permissions instead.
static bool setInfoField(fixdoc::DocInfo& i, const QString& name, const QString& v)
{
    if (name == QLatin1String("DocID")) i.docId = v;
    else if (name == QLatin1String("Title")) i.title = v;
    else if (name == QLatin1String("Subject")) i.subject = v;
    else if (name == QLatin1String("Author")) i.author = v;
    else if (name == QLatin1String("DocUsage")) i.docUsage = v;
    else if (name == QLatin1String("Abstract")) i.abstract = v;
    else if (name == QLatin1String("Keywords"))
        i.keywords = v.split(QRegularExpression(QStringLiteral("[;；]")), Qt::SkipEmptyParts);
    else if (name == QLatin1String("Creator")) i.creator = v;
    else if (name == QLatin1String("CreateVersion")) i.creatorVersion = v;
    else if (name == QLatin1String("CreationDate")) i.creationDate = v;
    else if (name == QLatin1String("ModDate")) i.modDate = v;
    else
        return false;
    return true;
}

QVariant FVDocument::getDocProperty(const QString& name, int docIndex, bool)
{
    // The two password items come before the engine test, so they have an answer even with no
    // document loaded.
    if (name == QLatin1String("docPremsDecrypt"))
        return d->premsDecrypt;
    if (name == QLatin1String("docPremsPassWord"))
        return d->premsDecrypt ? QVariant(d->premsPassword) : QVariant(QString());
    fixdoc::Document* e = engine();
    if (!e)
        return QVariant();
    // An index from 0 up asks about one document within the file, and only its title is known
    // there; -1 means the file as a whole.
    if (docIndex >= 0) {
        if (name != QLatin1String("Title"))
            return QVariant();
        if (auto* ofd = qobject_cast<FVDocument_Ofd*>(this))
            return ofd->docTitle(docIndex);
        // Other formats hold a single document, so index 0 gets the title of the file by asking
        // again with -1, and any higher index gets an empty text.
        return docIndex == 0 ? getDocProperty(name, -1, true) : QVariant(QString());
    }
    bool known = false;
    const QString info = infoField(e->docInfo(), name, &known);
    if (known)
        return info;
    const fixdoc::Permissions p = e->permissions();
    if (name == QLatin1String("PermsEdit")) return p.edit;
    if (name == QLatin1String("PermsAnnot")) return p.annot;
    if (name == QLatin1String("PermsSignature")) return p.signature;
    if (name == QLatin1String("PermsWatermark")) return p.watermark;
    if (name == QLatin1String("PermsExport")) return p.exportable;
    // OFD has no page-assembly right of its own: its edit right covers the pages.
    if (name == QLatin1String("PermsAssemble")) return e->format() == fixdoc::Format::Pdf ? p.assemble : p.edit;
    if (name == QLatin1String("PermsPrint")) {
        FVPermsPrint v;
        v.printable = p.printable ? 1 : 0;
        v.copies = p.copies;
        return QVariant::fromValue(v);
    }
    if (name == QLatin1String("PermsValidPriodStart")) return parseDate(p.startDate);
    if (name == QLatin1String("PermsValidPriodEnd")) return parseDate(p.endDate);
    // An unknown name gives an invalid QVariant, which callers can tell from an empty value.
    return QVariant();
}

// Returns the first matching entry; an empty result means that no permission password is set.
static QString storedPasswordDigest(const fixdoc::DocInfo& info)
{
    for (const auto& kv : info.customData)
        if (kv.first == QLatin1String(kPwdEntry))
            return kv.second;
    return QString();
}

bool FVDocument::isPermsLocked() const
{
    fixdoc::Document* e = engine();
    // Locked means that a digest is stored and its password was neither verified nor set since the
    // document was loaded.
    return e && !d->premsDecrypt && !storedPasswordDigest(e->docInfo()).isEmpty();
}

void FVDocument::setDocProperty(const QString& name, const QVariant& value, int docIndex)
{
    fixdoc::Document* e = engine();
    // Only the open OFD document is written; PDF and images are read-only here.
    if (!e || docIndex >= 0 || !e->supports(fixdoc::Feature::DocumentInfo))
        return;
    // This is a copy: nothing reaches the document before setDocInfo().
    fixdoc::DocInfo info = e->docInfo();
    if (setInfoField(info, name, value.toString())) {
        bool known = false;
        // Both values are read back under the same name, so writing the current title again does
        // not mark the document as modified.
        if (infoField(e->docInfo(), name, &known) == infoField(info, name, &known))
            return;
        e->setDocInfo(info);
        // Makes the next writeDocument() stamp the writer and the day of the change.
        d->infoEdited = true;
        changeDocStatus(true);
        return;
    }
    if (!name.startsWith(QLatin1String("Perms")))
        return;
    // Permissions under a permission password change only once it was given.
    if (isPermsLocked())
        return;
    fixdoc::Permissions p = e->permissions();
    // Kept to find out at the end whether anything really changed.
    const fixdoc::Permissions old = p;
    if (name == QLatin1String("PermsEdit")) p.edit = value.toBool();
    else if (name == QLatin1String("PermsAnnot")) p.annot = value.toBool();
    else if (name == QLatin1String("PermsSignature")) p.signature = value.toBool();
    else if (name == QLatin1String("PermsWatermark")) p.watermark = value.toBool();
    else if (name == QLatin1String("PermsExport")) p.exportable = value.toBool();
    else if (name == QLatin1String("PermsPrint")) {
        bool ok = false;
        // The value may be an FVPermsPrint or its text form. Text that cannot be parsed ends the
        // call with the permissions untouched.
        const FVPermsPrint v = value.userType() == qMetaTypeId<FVPermsPrint>()
                                   ? value.value<FVPermsPrint>()
                                   : FVPermsPrint::fromString(value.toString(), &ok);
        if (value.userType() != qMetaTypeId<FVPermsPrint>() && !ok)
            return;
        p.printable = v.printable != 0;
        // All negative counts are stored as -1, so they compare equal below.
        p.copies = v.copies < 0 ? -1 : v.copies;
    } else if (name == QLatin1String("PermsValidPriodStart") || name == QLatin1String("PermsValidPriodEnd")) {
        // Stays empty for a blank string or an invalid date value, which removes that limit. Text
        // that is filled in but no date is refused instead, leaving the old limit.
        QString text;
        if (value.type() == QVariant::Date || value.type() == QVariant::DateTime) {
            const QDate dt = value.toDate();
            text = dt.isValid() ? dt.toString(Qt::ISODate) : QString();
        } else if (!value.toString().trimmed().isEmpty()) {
            const QDate dt = parseDate(value.toString().trimmed());
            if (!dt.isValid())
                return;
            text = dt.toString(Qt::ISODate);
        }
        (name.endsWith(QLatin1String("Start")) ? p.startDate : p.endDate) = text;
    } else {
        return;
    }
    // Mirrored before the comparison, so the property is set even when the permission already had
    // this value.
    if (name == QLatin1String("PermsExport"))
        setProperty("PermsExport", value.toBool());
    // An unchanged set of permissions is neither written nor marks the document as modified.
    if (p.edit == old.edit && p.annot == old.annot && p.signature == old.signature && p.watermark == old.watermark
        && p.exportable == old.exportable && p.printable == old.printable && p.copies == old.copies
        && p.startDate == old.startDate && p.endDate == old.endDate)
        return;
    e->setPermissions(p);
    changeDocStatus(true);
}

// Empty when the digest cannot be made.
static QString digestPassword(const QString& password, const QByteArray& salt, int iterations)
{
    // From the crypto module (OpenSSL), loaded with the first password asked for.
    const QByteArray key = OES::Crypto::pbkdf2Sha256(password.toUtf8(), salt, iterations, 32);
    if (key.isEmpty())
        return QString();
    // Gives four parts such as "pbkdf2-sha256$20000$salt$key". Base64 contains no "$", so
    // checkPassword() can split the text at that sign.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

// A hash cannot be turned back, so the digest is made again from the given password with the
// stored salt and count, and the two whole strings are compared.
static bool checkPassword(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The count comes from the file, and the bound limits how long the derivation below can run.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QString expect = digestPassword(password, QByteArray::fromBase64(parts[2].toLatin1()), iterations);
    if (expect.isEmpty())
        return false;
    // Compare without an early exit.
    const QByteArray a = expect.toLatin1(), b = stored.toLatin1();
    if (a.size() != b.size())
        return false;
    // XOR leaves the differing bits of each pair and OR collects them, so a single mismatch
    // anywhere makes the result nonzero.
    int diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

// Returns 0 for the right password, 1 for a wrong one, and 2 when no password is stored or no
// document is loaded.
int FVDocument::verifyDocproperty(const QString& password)
{
    fixdoc::Document* e = engine();
    const QString stored = e ? storedPasswordDigest(e->docInfo()) : QString();
    if (stored.isEmpty())
        return 2;
    if (!checkPassword(password, stored))
        return 1;
    // Ends the lock reported by isPermsLocked() until the next load. The password is kept because
    // getDocProperty() hands it back.
    d->premsDecrypt = true;
    d->premsPassword = password;
    return 0;
}

bool FVDocument::encryptDocproperty(const QString& password)
{
    fixdoc::Document* e = engine();
    if (!e || !e->supports(fixdoc::Feature::DocumentInfo)) {
        setLastError(tr("该文档不支持权限密码"));
        return false;
    }
    // Changing or removing a password needs the current one first.
    if (isPermsLocked()) {
        setLastError(tr("请先输入权限密码"));
        return false;
    }
    // Works on a copy, so if no digest can be made below, the document keeps its old password
    // entry.
    fixdoc::DocInfo info = e->docInfo();
    // Runs backwards, because removing an entry shifts those behind it, which have been visited
    // already.
    for (int i = info.customData.size() - 1; i >= 0; --i)
        if (info.customData[i].first == QLatin1String(kPwdEntry))
            info.customData.removeAt(i);
    // An empty password adds no new entry, which removes the protection.
    if (!password.isEmpty()) {
        QByteArray salt(16, Qt::Uninitialized);
        // The generator fills 32-bit words: 16 / 4 = 4 words cover all the uninitialized bytes. A
        // new salt length must stay a multiple of 4.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
        const QString digest = digestPassword(password, salt, kPwdIterations);
        if (digest.isEmpty()) {
            setLastError(tr("无法加载加密组件，未设置权限密码"));
            return false;
        }
        info.customData << qMakePair(QString::fromLatin1(kPwdEntry), digest);
    }
    e->setDocInfo(info);
    // Whoever just set the password counts as having entered it, so the permissions can be changed
    // at once.
    d->premsDecrypt = !password.isEmpty();
    d->premsPassword = password;
    changeDocStatus(true);
    return true;
}
