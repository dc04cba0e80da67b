#include "FVDocument.h"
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
static const int kPwdIterations = 20000;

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

struct FVDocument::Private {
    QString password; // the user password of a locked PDF, only while its one open runs
    std::unique_ptr<QTemporaryFile> download;  // a remote document's bytes; outlives the engine
    // Shared with tile jobs, which take it under the lock and then render on their own hold.
    std::shared_ptr<fixdoc::Document> engine;
    // Renders on workers share the engine; swapping it (reload) or changing its pages
    // takes it alone. A waiting writer holds back new renders, so it waits for the
    // renders already running and no longer.
    mutable QReadWriteLock engineLock;
    // The document while it lives; a tile job reaches it only under the mutex.
    QMutex selfMutex;
    FVDocument* self = nullptr;
    QString fileName, originFileName, cloudName;
    QString scratchFile; // the temporary file a new document was made in; goes with the document
    QString sourceFile;  // what a new document was made from
    QString docQuery;  // a local file's query items ("docIndex", "docVersion") as opened
    fvbase::FileStamp stamp; // the local file as read or last saved
    bool isUrl = false, isNew = false, downloaded = true, modified = false;
    bool infoEdited = false;         // the information was changed since the last save
    std::atomic<float> scale{1.0f};  // read by render workers
    std::atomic<int> rotate{0};
    mutable QString lastError;
    bool premsDecrypt = false;
    QString premsPassword;
    QSet<int> hiddenPages;
    std::atomic<bool> printMasks{false}, displayMasks{true};  // as a new page view starts
    QSet<int> loadedPages;
    QMutex loadedMutex;
    std::atomic<bool> closing{false};  // set first thing when the document goes: renders stop

    // `abort` joined with the document's going away.
    std::function<bool()> stopWhen(const std::function<bool()>& abort)
    {
        return [this, abort]() { return closing.load() || (abort && abort()); };
    }

    // The engine as it is now, held by the caller (a worker keeps it, not the lock).
    std::shared_ptr<fixdoc::Document> heldEngine() const
    {
        QReadLocker lock(&engineLock);
        return engine;
    }

    // A worker's finished image gets the document's watermarks; false (drop the image) when the
    // document went meanwhile, as watermarks belong to it.
    bool watermarkWhileAlive(QImage& img, int page, const QRectF& region, double scale, double rotation,
                             bool forPrint);
    // Tells the document a worker loaded `page`, unless the document went meanwhile.
    void noteLoadedWhileAlive(int page);

    QPointer<QObject> gateOwner;
    std::function<bool()> writeGate;

    QObject* annot = nullptr;
    QObject* sign = nullptr;
    QObject* encrypt = nullptr;
    QObject* text = nullptr;
    QObject* bookmark = nullptr;
    QObject* outline = nullptr;
    QObject* action = nullptr;
    QObject* customTag = nullptr;
    QObject* attached = nullptr;
    QObject* watermark = nullptr;
    QObject* object = nullptr;
};

bool FVDocument::Private::watermarkWhileAlive(QImage& img, int page, const QRectF& region, double scale,
                                              double rotation, bool forPrint)
{
    QMutexLocker alive(&selfMutex);
    if (!self || closing)
        return false;
    QReadLocker lock(&engineLock);
    self->overlayWatermarks(img, page, region, scale, rotation, forPrint);
    return true;
}

void FVDocument::Private::noteLoadedWhileAlive(int page)
{
    QMutexLocker alive(&selfMutex);
    if (self && !closing)
        self->notePageLoaded(page);
}

FVDocument::FVDocument(QObject* parent) : QObject(parent), d(std::make_shared<Private>()) { d->self = this; }

FVDocument::~FVDocument()
{
    emit aboutToBeDestroyed();
    {
        // Tile jobs still on workers keep the engine and no longer reach this object.
        QMutexLocker alive(&d->selfMutex);
        d->self = nullptr;
        d->closing = true; // thumbnails and prints under way stop instead of finishing
    }
    QWriteLocker lock(&d->engineLock);
    destroyManagers();
    // Saved or not, a new document's scratch file is of no use once the document is gone.
    if (!d->scratchFile.isEmpty()) {
        QFile::remove(d->scratchFile);
        FVRemovePrivatePath(d->scratchFile);
    }
}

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
    const int index = q.queryItemValue(QStringLiteral("docIndex")).trimmed().toInt(&ok);
    o.docIndex = ok && index >= 0 ? index : 0;
    const int version = q.queryItemValue(QStringLiteral("docVersion")).trimmed().toInt(&ok);
    o.version = ok && version >= 0 ? version : -1;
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
    emit docModifyed(modified);
}

void FVDocument::setUrl(const QString& url, const QString& cloudName)
{
    d->isUrl = true;
    d->downloaded = false;
    d->fileName = url;
    d->originFileName = url;
    d->cloudName = cloudName;
}

void FVDocument::setNewDocument(const QString& tempPath, const QString& source)
{
    d->isNew = true;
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
    if (!d->encrypt)
        d->encrypt = new FVDocEncryptManager(this);
}

void FVDocument::overlayWatermarks(QImage& img, int page, const QRectF& region, double scale, double rotation,
                                   bool forPrint) const
{
    auto* wm = static_cast<FVDocWatermarkManager*>(d->watermark);
    if (!wm || img.isNull())
        return;
    QTransform m = QTransform::fromTranslate(-region.x(), -region.y()) * QTransform::fromScale(scale, scale);
    QTransform rot;
    rot.rotate(rotation);
    m = m * rot;
    const QRectF bounds = m.mapRect(region);
    m = m * QTransform::fromTranslate(-bounds.x(), -bounds.y());
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setTransform(m);
    wm->drawWatermarks(&p, page, forPrint);
}

void FVDocument::setWriteGate(QObject* owner, std::function<bool()> gate)
{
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
    if (!doc) {
        setLastError(err);
        if (error)
            *error = err;
        return false;
    }
    QWriteLocker lock(&d->engineLock);
    destroyManagers();
    d->engine = std::move(doc);
    return true;
}

bool FVDocument::loadFile(const QString& path, QString* error)
{
    QString err;
    if (!takeEngine(fixdoc::Document::open(path, openOptions(), &err), err, error))
        return false;
    if (!d->isNew && !d->isUrl) {
        d->fileName = QFileInfo(path).absoluteFilePath();
        if (d->originFileName.isEmpty())
            d->originFileName = d->fileName;
        d->stamp = fvbase::FileStamp::of(d->fileName);
    }
    engineLoaded();
    return true;
}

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
    d->premsDecrypt = false;
    d->premsPassword.clear();
    // The export restriction is mirrored into a Qt property; unset means allowed.
    setProperty("PermsExport", d->engine->permissions().exportable ? QVariant() : QVariant(false));
    createManagers();
}

void FVDocument::downloadFinished(std::unique_ptr<QTemporaryFile> file, const QString& nameHint,
                                  const QString& error)
{
    Q_UNUSED(nameHint)
    if (d->downloaded)
        return;
    d->downloaded = true;
    QString err = error;
    if (err.isEmpty() && (!file || !loadFile(file->fileName(), &err)) && err.isEmpty())
        err = tr("无法打开文档");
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
    if (engine() || password.isEmpty() || d->isUrl)
        return false;
    d->password = password;
    const bool ok = loadFile(d->fileName);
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
        d->encrypt = nullptr; // survives the reload below
        const QString keep = d->fileName;
        const bool ok = loadData(plain, QFileInfo(path).fileName());
        if (d->encrypt)
            delete d->encrypt;
        d->encrypt = enc;
        d->fileName = keep.isEmpty() ? QFileInfo(path).absoluteFilePath() : keep;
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
    QObject::connect(doc, &FVDocument::insertPageFinished, receiver, slot);
    QObject::connect(doc, &FVDocument::removePageFinished, receiver, slot);
    QObject::connect(doc, &FVDocument::movePageFinished, receiver, slot);
}
} // namespace

void FVDocument::createManagers()
{
    if (!d->annot) d->annot = new FVDocAnnotManager(this);
    if (!d->sign) d->sign = new FVDocSignatureManager(this);
    if (!d->encrypt) d->encrypt = new FVDocEncryptManager(this);
    if (!d->text) {
        auto* text = new FVDocTextManager(this);
        d->text = text;
        // Cached characters belong to page numbers: any page change drops them.
        followPageChanges(this, text, [text] { text->invalidate(); });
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
    if (!d->object && d->engine && d->engine->supports(fixdoc::Feature::PageObjects))
        d->object = new FVDocObjectManager_Ofd(this);
}

void FVDocument::destroyManagers()
{
    for (QObject** m : {&d->annot, &d->sign, &d->encrypt, &d->text, &d->bookmark, &d->outline, &d->action,
                        &d->customTag, &d->attached, &d->watermark, &d->object}) {
        delete *m;
        *m = nullptr;
    }
}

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
    QDate dt = QDate::fromString(s.left(10), Qt::ISODate);
    return dt.isValid() ? dt : QDate();
}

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
    if (name == QLatin1String("docPremsDecrypt"))
        return d->premsDecrypt;
    if (name == QLatin1String("docPremsPassWord"))
        return d->premsDecrypt ? QVariant(d->premsPassword) : QVariant(QString());
    fixdoc::Document* e = engine();
    if (!e)
        return QVariant();
    if (docIndex >= 0) {
        if (name != QLatin1String("Title"))
            return QVariant();
        if (auto* ofd = qobject_cast<FVDocument_Ofd*>(this))
            return ofd->docTitle(docIndex);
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
    return QVariant();
}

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
    return e && !d->premsDecrypt && !storedPasswordDigest(e->docInfo()).isEmpty();
}

void FVDocument::setDocProperty(const QString& name, const QVariant& value, int docIndex)
{
    fixdoc::Document* e = engine();
    // Only the open OFD document is written; PDF and images are read-only here.
    if (!e || docIndex >= 0 || !e->supports(fixdoc::Feature::DocumentInfo))
        return;
    fixdoc::DocInfo info = e->docInfo();
    if (setInfoField(info, name, value.toString())) {
        bool known = false;
        if (infoField(e->docInfo(), name, &known) == infoField(info, name, &known))
            return;
        e->setDocInfo(info);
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
    const fixdoc::Permissions old = p;
    if (name == QLatin1String("PermsEdit")) p.edit = value.toBool();
    else if (name == QLatin1String("PermsAnnot")) p.annot = value.toBool();
    else if (name == QLatin1String("PermsSignature")) p.signature = value.toBool();
    else if (name == QLatin1String("PermsWatermark")) p.watermark = value.toBool();
    else if (name == QLatin1String("PermsExport")) p.exportable = value.toBool();
    else if (name == QLatin1String("PermsPrint")) {
        bool ok = false;
        const FVPermsPrint v = value.userType() == qMetaTypeId<FVPermsPrint>()
                                   ? value.value<FVPermsPrint>()
                                   : FVPermsPrint::fromString(value.toString(), &ok);
        if (value.userType() != qMetaTypeId<FVPermsPrint>() && !ok)
            return;
        p.printable = v.printable != 0;
        p.copies = v.copies < 0 ? -1 : v.copies;
    } else if (name == QLatin1String("PermsValidPriodStart") || name == QLatin1String("PermsValidPriodEnd")) {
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
    if (name == QLatin1String("PermsExport"))
        setProperty("PermsExport", value.toBool());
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
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

static bool checkPassword(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QString expect = digestPassword(password, QByteArray::fromBase64(parts[2].toLatin1()), iterations);
    if (expect.isEmpty())
        return false;
    // Compare without an early exit.
    const QByteArray a = expect.toLatin1(), b = stored.toLatin1();
    if (a.size() != b.size())
        return false;
    int diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

int FVDocument::verifyDocproperty(const QString& password)
{
    fixdoc::Document* e = engine();
    const QString stored = e ? storedPasswordDigest(e->docInfo()) : QString();
    if (stored.isEmpty())
        return 2;
    if (!checkPassword(password, stored))
        return 1;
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
    fixdoc::DocInfo info = e->docInfo();
    for (int i = info.customData.size() - 1; i >= 0; --i)
        if (info.customData[i].first == QLatin1String(kPwdEntry))
            info.customData.removeAt(i);
    if (!password.isEmpty()) {
        QByteArray salt(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
        const QString digest = digestPassword(password, salt, kPwdIterations);
        if (digest.isEmpty()) {
            setLastError(tr("无法加载加密组件，未设置权限密码"));
            return false;
        }
        info.customData << qMakePair(QString::fromLatin1(kPwdEntry), digest);
    }
    e->setDocInfo(info);
    d->premsDecrypt = !password.isEmpty();
    d->premsPassword = password;
    changeDocStatus(true);
    return true;
}

// ---- pages and geometry -----------------------------------------------------

int FVDocument::getPageCount() const
{
    return engine() ? engine()->pageCount() : 0;
}

QSizeF FVDocument::getPageSizeF(int page) const
{
    if (!engine())
        return QSizeF();
    const QSizeF s = engine()->pageSize(page);
    return s.isValid() ? s : QSizeF();
}

QSize FVDocument::getPageSize(int page) const
{
    const QSizeF s = getPageSizeF(page);
    return s.isValid() ? QSize(qRound(s.width()), qRound(s.height())) : QSize();
}

QSizeF FVDocument::getPageSizeMM(int page) const
{
    const QSizeF s = getPageSizeF(page);
    return s.isValid() ? QSizeF(pxConvertToMM(float(s.width())), pxConvertToMM(float(s.height()))) : QSizeF();
}

QRect FVDocument::getPageBox(int page, enBoxType) const
{
    const QSize s = getPageSize(page);
    return s.isValid() ? QRect(QPoint(0, 0), s) : QRect();
}

QSize FVDocument::getDocPhysicalSize() const
{
    return getPageCount() > 0 ? getPageSize(1) : QSize();
}

float FVDocument::pxConvertToMM(float px) const { return px * 25.4f / 96.0f; }
float FVDocument::mmConvertToPx(float mm) const { return mm * 96.0f / 25.4f; }

QVector<int> FVDocument::parsePageDesc(const QString& range) const
{
    return FVDocManager::parseRange(range, getPageCount()).toVector();
}

float FVDocument::getScale() const { return d->scale; }

void FVDocument::setScale(float scale)
{
    if (!std::isfinite(scale) || scale <= 0 || qFuzzyCompare(scale, d->scale))
        return;
    d->scale = scale;
    emit scaleChanged(scale);
}

int FVDocument::getRotate() const { return d->rotate; }

void FVDocument::setRotate(int degrees)
{
    if (degrees == d->rotate)
        return;
    d->rotate = degrees;
    emit rotateChanged(degrees);
}

void FVDocument::setRotate(int angle, const QString& pageList)
{
    fixdoc::Document* e = engine();
    if (!e)
        return;
    QVector<int> pages;
    for (const QString& s : pageList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int p = s.trimmed().toInt(&ok);
        if (!ok || p < 1 || p > getPageCount()) {
            setLastError(tr("页码超出范围"));
            return;
        }
        pages << p;
    }
    if (pages.isEmpty())
        return;
    bool any = false;
    {
        QWriteLocker lock(&d->engineLock);
        for (int p : pages)
            any |= e->rotatePage(p, angle);
    }
    if (!any)
        return;
    changeDocStatus(true);
    emit rotateChanged(d->rotate);
}

bool FVDocument::getDocCover(QImage* out)
{
    fixdoc::Document* e = engine();
    if (!e)
        return false;
    const bool named = !e->docInfo().cover.isEmpty();
    const bool firstPage = getPageCount() >= 2;
    if (!named && !firstPage)
        return false;
    if (!out)
        return true;
    QImage img = named ? QImage::fromData(e->coverData()) : QImage();
    if (img.isNull() && firstPage) {
        std::unique_ptr<QImage> page(getThumbnail(1, 1.0f));
        if (page)
            img = *page;
    }
    if (img.isNull())
        return false;
    *out = img;
    return true;
}

bool FVDocument::visiblePages(const QString& pages, bool visible, const QString&)
{
    const QVector<int> list = parsePageDesc(pages);
    if (list.isEmpty())
        return false;
    for (int p : list) {
        if (visible)
            d->hiddenPages.remove(p);
        else
            d->hiddenPages.insert(p);
    }
    return true;
}

bool FVDocument::isPageVisible(int page) const
{
    return page >= 1 && page <= getPageCount() && !d->hiddenPages.contains(page);
}

// ---- rendering --------------------------------------------------------------

void FVDocument::notePageLoaded(int page)
{
    {
        QMutexLocker lock(&d->loadedMutex);
        if (d->loadedPages.contains(page))
            return;
        d->loadedPages.insert(page);
    }
    if (QThread::currentThread() == thread())
        emit pageLoaded(page);
    else
        QMetaObject::invokeMethod(this, [this, page]() { emit pageLoaded(page); }, Qt::QueuedConnection);
}

void FVDocument::setMasksVisible(bool printMasks, bool displayMasks)
{
    d->printMasks = printMasks;
    d->displayMasks = displayMasks;
}

// The annotation manager keeps an annotation's type number in this parameter.
static const char kAnnotTypeParam[] = "FV.AnnotType";

// IDs of the page's annotations whose type is (or, with `invert`, is not) in `types`; a read
// that `cancelled` stops finds none.
static QSet<qint64> annotIds(const fixdoc::Document* e, int page, const QSet<int>& types, bool invert = false,
                             const std::function<bool()>& cancelled = {})
{
    QSet<qint64> ids;
    if (types.isEmpty() && !invert)
        return ids;
    const QList<fixdoc::Annotation> annots = cancelled ? e->annotations(page, cancelled) : e->annotations(page);
    for (const fixdoc::Annotation& a : annots) {
        int type = -1;
        for (const auto& kv : a.parameters)
            if (kv.first == QLatin1String(kAnnotTypeParam)) {
                bool ok = false;
                type = kv.second.toInt(&ok);
                if (!ok)
                    type = -1;
            }
        if (types.contains(type) != invert)
            ids.insert(a.id);
    }
    return ids;
}

// IDs of the mask annotations of `page` that the switches hide.
static QSet<qint64> maskIds(const fixdoc::Document* e, int page, bool printMasks, bool displayMasks,
                            const std::function<bool()>& cancelled = {})
{
    QSet<int> types;
    if (!printMasks)
        types.insert(ANNOT_PRINT_MASK);
    if (!displayMasks)
        types.insert(ANNOT_DISPLAY_MASK);
    return annotIds(e, page, types, false, cancelled);
}

QSet<qint64> FVDocument::hiddenMasks(int page) const { return maskIds(engine(), page, d->printMasks, d->displayMasks); }

QImage* FVDocument::getThumbnail(int page, float scale, const std::function<bool()>& abort)
{
    // Held while rendering: a reload or page change must not swap the engine under a worker.
    QReadLocker lock(&d->engineLock);
    fixdoc::Document* e = engine();
    if (!e || !std::isfinite(scale) || scale <= 0)
        return nullptr;
    fixdoc::RenderRequest request;
    request.abort = d->stopWhen(abort);
    // A stopped thumbnail stops reading the page's annotations too.
    request.hiddenAnnotations = maskIds(e, page, d->printMasks, d->displayMasks, request.abort);
    QImage img = e->render(page, scale, 0, QRectF(), request);
    if (img.isNull())
        return nullptr;
    overlayWatermarks(img, page, QRectF(QPointF(0, 0), e->pageSize(page)), scale, 0, false);
    lock.unlock();
    notePageLoaded(page);
    return new QImage(img);
}

QImage* FVDocument::getPageImage(int page, const QRectF& area)
{
    QReadLocker lock(&d->engineLock);
    fixdoc::Document* e = engine();
    if (!e || area.isEmpty())
        return nullptr;
    const double scale = d->scale, rotation = d->rotate;
    QImage img = e->render(page, scale, rotation, area, fixdoc::RenderDefault, hiddenMasks(page));
    if (img.isNull())
        return nullptr;
    overlayWatermarks(img, page, area, scale, rotation, false);
    lock.unlock();
    notePageLoaded(page);
    return new QImage(img);
}

QImage FVDocument::renderTile(int page, const QRectF& area, double scale, int rotation,
                              const std::function<bool()>& abort, QString* error)
{
    return tileJob(page, area, scale, rotation)(abort, error);
}

void FVDocument::releaseRenderMemory()
{
    // Asked on the GUI thread: it never waits behind a change of the engine.
    if (!d->engineLock.tryLockForRead())
        return;
    if (d->engine)
        d->engine->releaseRenderMemory();
    d->engineLock.unlock();
}

bool FVDocument::pageCostIsWhole(int page) const
{
    // Asked on the GUI thread while painting: it never waits behind a change of the engine.
    if (!d->engineLock.tryLockForRead())
        return false;
    const bool whole = d->engine && d->engine->pageCostIsWhole(page);
    d->engineLock.unlock();
    return whole;
}

FVDocument::TileJob FVDocument::tileJob(int page, const QRectF& area, double scale, int rotation) const
{
    std::shared_ptr<Private> p = d;
    return [p, page, area, scale, rotation](const std::function<bool()>& abort, QString* error) {
        // The engine is held for the render, not the lock: closing never waits for a render,
        // however long the engine takes (annotations are read here too).
        const std::shared_ptr<fixdoc::Document> e = p->heldEngine();
        if (!e || area.isEmpty() || !std::isfinite(scale) || scale <= 0)
            return QImage();
        fixdoc::RenderRequest request;
        request.abort = p->stopWhen(abort);
        // A render given up stops reading the page's annotations too, so its worker ends soon.
        request.hiddenAnnotations = maskIds(e.get(), page, p->printMasks, p->displayMasks, request.abort);
        QImage img = e->render(page, scale, rotation, area, request, error);
        if (img.isNull())
            return img;
        if (!p->watermarkWhileAlive(img, page, area, scale, rotation, false))
            return QImage();
        p->noteLoadedWhileAlive(page);
        // What could be drawn is shown, and the page says what could not.
        if (error)
            *error = e->pageDamage(page);
        return img;
    };
}

FVDocument::PageSizesJob FVDocument::pageSizesJob() const
{
    std::shared_ptr<Private> p = d;
    return [p](int first, int last, const std::function<bool()>& stop) {
        QVector<QSizeF> sizes;
        const std::shared_ptr<fixdoc::Document> e = p->heldEngine();
        if (!e)
            return sizes;
        const std::function<bool()> stopped = p->stopWhen(stop);
        sizes.reserve(qMax(0, last - first + 1));
        for (int page = first; page <= last && !stopped(); ++page) {
            const QSizeF s = e->pageSize(page);
            sizes << (s.isValid() ? s : QSizeF());
        }
        return sizes;
    };
}

FVDocument::AnnotJob FVDocument::annotationsJob() const
{
    std::shared_ptr<Private> p = d;
    return [p](int page, const std::function<bool()>& cancelled) {
        std::shared_ptr<fixdoc::Document> e;
        {
            QReadLocker lock(&p->engineLock);
            e = p->engine;
        }
        return e ? e->annotations(page, p->stopWhen(cancelled)) : QList<fixdoc::Annotation>();
    };
}

// The engine request of a print with `printFlags` (enPrintFlag); false when it paints nothing.
// A render given up (`cancelled`) stops reading the page's annotations too.
static bool printRequest(const fixdoc::Document* e, int page, int printFlags, fixdoc::RenderRequest* request,
                         const std::function<bool()>& cancelled = {})
{
    int flags = fixdoc::RenderForPrint;
    if (printFlags & PRINT_BODY)
        flags |= fixdoc::RenderContent;
    if (printFlags & PRINT_ANNOT)
        flags |= fixdoc::RenderAnnotations;
    if (printFlags & PRINT_SEAL)
        flags |= fixdoc::RenderSignatures;
    if (printFlags & PRINT_FORM)
        flags |= fixdoc::RenderForms;
    // Print masks print with the mask box (0x200), on their own when annotations are off;
    // display masks never print.
    QSet<qint64> hidden;
    if (printFlags & PRINT_MASK) {
        flags |= fixdoc::RenderAnnotations;
        if (!(printFlags & PRINT_ANNOT))
            hidden = annotIds(e, page, {ANNOT_PRINT_MASK}, true, cancelled);
    } else if (flags & fixdoc::RenderAnnotations) {
        hidden = annotIds(e, page, {ANNOT_PRINT_MASK}, false, cancelled);
    }
    if (flags & fixdoc::RenderAnnotations)
        hidden += annotIds(e, page, {ANNOT_DISPLAY_MASK}, false, cancelled);
    request->flags = flags;
    request->hiddenAnnotations = hidden;
    return flags & (fixdoc::RenderContent | fixdoc::RenderAnnotations | fixdoc::RenderSignatures | fixdoc::RenderForms);
}

// A watermark annotation stored "below" the content, shown and printed with these flags.
static bool hasWatermarkBelow(const fixdoc::Document* e, int page, const fixdoc::RenderRequest& request)
{
    if (!(request.flags & fixdoc::RenderAnnotations))
        return false;
    for (const fixdoc::Annotation& a : e->annotations(page)) {
        if (!a.visible || !a.print || request.hiddenAnnotations.contains(a.id) || a.type != QLatin1String("Watermark"))
            continue;
        for (const auto& kv : a.parameters)
            if (kv.first == QLatin1String("FV.Watermark") && kv.second == QLatin1String("below"))
                return true;
    }
    return false;
}

bool FVDocument::canPaintPrintPage(int page, int flags) const
{
    QReadLocker lock(&d->engineLock);
    const fixdoc::Document* e = engine();
    if (!e || page < 1 || page > e->pageCount() || !e->supports(fixdoc::Feature::VectorPaint))
        return false;
    fixdoc::RenderRequest request;
    if (!printRequest(e, page, flags, &request) || hasWatermarkBelow(e, page, request))
        return false;
    // Print watermarks laid under the text are multiplied in on raster renders only.
    if (auto* wm = static_cast<FVDocWatermarkManager*>(d->watermark))
        for (const stWatermarkParam& w : wm->watermarks(FVDocWatermarkManager::Print))
            if (!w.above && FVDocWatermarkManager::appliesTo(w, page, e->pageCount()))
                return false;
    return true;
}

bool FVDocument::paintPrintPage(QPainter* painter, int page, const stPrintParam& r)
{
    QReadLocker lock(&d->engineLock);
    fixdoc::Document* e = engine();
    fixdoc::RenderRequest request;
    request.abort = d->stopWhen(r.abort);
    if (!e || !painter || !printRequest(e, page, r.flags, &request, request.abort))
        return false;
    if (!e->paint(painter, page, request))
        return false;
    if (auto* wm = static_cast<FVDocWatermarkManager*>(d->watermark)) {
        painter->save();
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        wm->drawWatermarks(painter, page, true);
        painter->restore();
    }
    return true;
}

stPrintParam FVDocument::printParam(const stPrintParam& request) const { return request; }

// The print render of `r` (printParam applied) on `e`, watermarks left to the caller; null when
// nothing is painted, when `abort` stopped it or when the engine failed (*error says why).
static QImage printImage(const fixdoc::Document* e, int page, const stPrintParam& r, double rot,
                         const std::function<bool()>& abort, QString* error = nullptr)
{
    if (!e || r.pageRect.width() <= 0 || r.pageRect.height() <= 0 || !(r.scale > 0) || !std::isfinite(r.scale))
        return QImage();
    fixdoc::RenderRequest request;
    request.abort = abort;
    if (!printRequest(e, page, r.flags, &request, abort))
        return QImage();
    return e->render(page, r.scale, rot, r.pageRect, request, error);
}

// A quarter turn maps (x, y) of a page W wide to (y, W - x): counter-clockwise.
static double printTurn(const stPrintParam& r) { return qFuzzyCompare(r.rotation, 90.0f) ? 270.0 : 0.0; }

static void greyIfAsked(QImage& img, const stPrintParam& r)
{
    if (r.flags & PRINT_GREY)
        img = img.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
}

QImage* FVDocument::printPage(int page, const stPrintParam& request)
{
    const stPrintParam r = printParam(request);
    QReadLocker lock(&d->engineLock);
    const double rot = printTurn(r);
    QImage img = printImage(engine(), page, r, rot, d->stopWhen(r.abort));
    if (img.isNull())
        return nullptr;
    overlayWatermarks(img, page, r.pageRect, r.scale, rot, true);
    greyIfAsked(img, r);
    return new QImage(img);
}

FVDocument::TileJob FVDocument::printJob(int page, const stPrintParam& request) const
{
    std::shared_ptr<Private> p = d;
    const stPrintParam r = printParam(request);
    return [p, page, r](const std::function<bool()>& abort, QString* error) {
        // The engine is held, not the lock, as for the page view's tiles.
        const std::shared_ptr<fixdoc::Document> e = p->heldEngine();
        const double rot = printTurn(r);
        QImage img = printImage(e.get(), page, r, rot, p->stopWhen(abort), error);
        if (img.isNull())
            return img;
        if (!p->watermarkWhileAlive(img, page, r.pageRect, r.scale, rot, true))
            return QImage();
        greyIfAsked(img, r);
        return img;
    };
}

// ---- page changes -----------------------------------------------------------

bool FVDocument::changeEngine(const std::function<bool(fixdoc::Document&)>& change, const QString& failure)
{
    fixdoc::Document* e = engine();
    bool ok;
    {
        QWriteLocker lock(&d->engineLock);
        ok = e && change(*e);
    }
    if (!ok) {
        if (!failure.isEmpty())
            setLastError(failure);
        return false;
    }
    changeDocStatus(true);
    return true;
}

bool FVDocument::deletePage(int page)
{
    const auto remove = [this, page](fixdoc::Document& e) {
        if (!e.deletePage(page))
            return false;
        d->hiddenPages.clear();
        return true;
    };
    if (!changeEngine(remove, tr("无法删除页面")))
        return false;
    emit removePageFinished(page);
    return true;
}

bool FVDocument::insertPage(int at, const QSizeF& sizeMM)
{
    const auto insert = [at, &sizeMM](fixdoc::Document& e) { return e.insertBlankPage(at, sizeMM); };
    if (!changeEngine(insert, tr("无法插入页面")))
        return false;
    emit insertPageFinished(at);
    return true;
}

bool FVDocument::pagesFromFile(const QString& file, const QString& pages, QVector<int>* list,
                               std::unique_ptr<fixdoc::Document>* src)
{
    QString err;
    *src = fixdoc::Document::open(file, &err);
    if (!*src) {
        setLastError(err);
        return false;
    }
    const int count = (*src)->pageCount();
    const QString r = pages.trimmed();
    list->clear();
    if (r.isEmpty() || r == QLatin1String("*") || r.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        for (int i = 1; i <= count; ++i)
            *list << i;
    } else {
        for (const QString& part : r.split(QRegularExpression(QStringLiteral("[,，]")), Qt::SkipEmptyParts)) {
            const QStringList ab = part.split(QLatin1Char('-'));
            bool ok1 = false, ok2 = true;
            const int a = ab.value(0).trimmed().toInt(&ok1);
            const int b = ab.size() > 1 ? ab.value(1).trimmed().toInt(&ok2) : a;
            if (!ok1 || !ok2 || ab.size() > 2 || a < 1 || b < a || b > count) {
                setLastError(tr("页码范围无效：%1").arg(pages));
                return false;
            }
            for (int i = a; i <= b; ++i)
                *list << i;
        }
    }
    return !list->isEmpty();
}

bool FVDocument::insertPage(int at, const QString& file, const QString& pages, const QSizeF&,
                            fixdoc::ConvertReport* report)
{
    if (!engine())
        return false;
    QVector<int> list;
    std::unique_ptr<fixdoc::Document> src;
    if (!pagesFromFile(file, pages, &list, &src))
        return false;
    const auto insert = [&](fixdoc::Document& doc) {
        if (!doc.insertPages(at, *src, list.toList(), report))
            return false;
        if (report) {
            report->signaturesDropped |= !src->signatures().isEmpty();
            report->outlineDropped |= !src->outline().isEmpty();
            report->attachmentsDropped |= !src->attachments().isEmpty();
        }
        return true;
    };
    if (!changeEngine(insert, tr("无法插入页面")))
        return false;
    emit insertPageFinished(at);
    return true;
}

bool FVDocument::movePage(int from, int to)
{
    if (from == to || !changeEngine([from, to](fixdoc::Document& e) { return e.movePage(from, to); }))
        return false;
    emit movePageFinished(from, to);
    return true;
}

bool FVDocument::copyPage(int from, int to)
{
    if (!changeEngine([from, to](fixdoc::Document& e) { return e.copyPage(from, to); }))
        return false;
    emit insertPageFinished(to);
    return true;
}

bool FVDocument::clipPage(int page, const QRectF& margins, const QSizeF& newSizeMM)
{
    return clipPages({fixdoc::PageClip{page, margins, newSizeMM}});
}

bool FVDocument::clipPages(const QList<fixdoc::PageClip>& clips)
{
    return changeEngine([&clips](fixdoc::Document& e) { return e.clipPages(clips); }, tr("无法裁剪页面"));
}

// ---- persistence ------------------------------------------------------------

bool FVDocument::save()
{
    fixdoc::Document* e = engine();
    if (!e || d->isUrl || d->fileName.isEmpty()) {
        setLastError(tr("文档没有本地文件，请使用另存为"));
        return false;
    }
    QString err;
    if (!writeDocument(d->fileName, &err)) {
        setLastError(err);
        return false;
    }
    d->stamp = fvbase::FileStamp::of(d->fileName);
    // Signatures are checked against the file as saved.
    e->markSaved();
    changeDocStatus(false);
    emit documentSave();
    return true;
}

bool FVDocument::changedOnDisk() const { return !d->isUrl && !d->isNew && d->stamp.changedOnDisk(); }

bool FVDocument::saveAs(const QString& path, bool, bool adopt)
{
    fixdoc::Document* e = engine();
    if (!e || path.isEmpty()) {
        setLastError(!e ? tr("文档未打开，无法保存") : tr("没有指定保存路径"));
        return false;
    }
    QString err;
    if (!writeDocument(path, &err)) {
        setLastError(err);
        return false;
    }
    if (adopt && !fvbase::isRemoteLocation(path)) {
        e->markSaved();
        adoptFile(path);
        emit documentSave();
        return true;
    }
    // A local document saved into another file stays bound to its own file, which still lacks
    // the changes: it stays modified, so closing still offers to save them.
    const bool ownFile = d->isNew || d->isUrl
                         || QFileInfo(path).absoluteFilePath() == QFileInfo(d->fileName).absoluteFilePath();
    // A never-saved document now lives in the file it was saved as.
    if (d->isNew) {
        d->isNew = false;
        d->fileName = QFileInfo(path).absoluteFilePath();
    }
    if (ownFile && !d->isUrl)
        d->stamp = fvbase::FileStamp::of(d->fileName);
    if (ownFile) {
        e->markSaved();
        changeDocStatus(false);
    }
    emit documentSave();
    return true;
}

// A never-saved document keeps its temporary origin, which its window removes when it closes.
void FVDocument::adoptFile(const QString& path)
{
    const QString file = QFileInfo(fvbase::localPathOf(path)).absoluteFilePath();
    if (!d->isNew)
        d->originFileName = file;
    d->fileName = file;
    d->isNew = false;
    d->isUrl = false;
    d->downloaded = true;
    d->cloudName.clear();
    d->stamp = fvbase::FileStamp::of(file);
    changeDocStatus(false);
    emit fileMoved();
}

bool FVDocument::uploadFile(const QString& url)
{
    QString err;
    const QByteArray bytes = getFileStream();
    if (bytes.isEmpty()) {
        emit uploadURLError();
        return false;
    }
    QString name = d->cloudName.isEmpty() ? QFileInfo(d->fileName).fileName() : d->cloudName;
    if (!FVHttpClient::postAndWait(url, bytes, name, &err)) {
        setLastError(err);
        emit uploadURLError();
        return false;
    }
    return true;
}

QByteArray FVDocument::getFileStream() const
{
    fixdoc::Document* e = engine();
    return e && passWriteGate() ? e->content() : QByteArray();
}
