// One open document: properties, permissions, pages, rendering, page edits,
// persistence and the managers, over the fixed-document engine.
#ifndef FVDOCUMENT_H
#define FVDOCUMENT_H

#include "FVDocRecords.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <functional>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace fixdoc {
class Document;
struct Annotation;
struct ConvertReport;
struct OpenOptions;
struct PageClip;
struct TextChar;
}

class QPainter;
class QTemporaryFile;
class FVDocAnnotManager;
class FVDocSignatureManager;
class FVDocEncryptManager;
class FVDocTextManager;
class FVDocBookmarkManager;
class FVDocOutlineManager;
class FVDocActionManager;
class FVDocCustomTagManager;
class FVDocAttachedManager;
class FVDocWatermarkManager;
class FVDocObjectManager_Ofd;
class FVDocManager;
class FVHttpClient;

// Document type codes of getDocType().
enum FVDocTypeCode {
    FVDOC_TYPE_OFD = 0,
    FVDOC_TYPE_PDF = 4,
    FVDOC_TYPE_PNG = 5,
    FVDOC_TYPE_JPG = 6,
    FVDOC_TYPE_BMP = 7,
    FVDOC_TYPE_TIF = 8,
    FVDOC_TYPE_GIF = 9
};

class FVDocument : public QObject {
    Q_OBJECT
public:
    explicit FVDocument(QObject* parent = nullptr);
    ~FVDocument() override;

    // The engine document; null while nothing is loaded (a remote document still downloading).
    fixdoc::Document* engine() const;

    // Identity and state
    virtual int getDocType() const;
    QString fileName() const;
    // The query items a local file was opened with ("docIndex=1&docVersion=2"), without the
    // "?"; empty for a URL, whose query is part of fileName().
    QString localQuery() const;
    QString originFileName() const;
    QString cloudFileName() const;
    bool isUrl() const;
    bool isNew() const;
    // The file a new document was made from (the first, of several); empty for any other.
    QString sourceFileName() const;
    bool isDownloadCloudFileFinished() const;
    bool isDocModifyed() const;
    void changeDocStatus(bool modified);

    // Properties and permissions
    QVariant getDocProperty(const QString& name, int docIndex = -1, bool flag = true);
    void setDocProperty(const QString& name, const QVariant& value, int docIndex = -1);
    int verifyDocproperty(const QString& password);
    bool encryptDocproperty(const QString& password);

    // Pages and geometry (page units = 1/96 inch)
    int getPageCount() const;
    QSize getPageSize(int page) const;
    QSizeF getPageSizeF(int page) const;
    QSizeF getPageSizeMM(int page) const;
    QRect getPageBox(int page, enBoxType type) const;
    QSize getDocPhysicalSize() const;
    float pxConvertToMM(float px) const;
    float mmConvertToPx(float mm) const;
    QVector<int> parsePageDesc(const QString& range) const;
    float getScale() const;
    void setScale(float scale);
    int getRotate() const;
    void setRotate(int degrees);
    void setRotate(int angle, const QString& pageList);
    // True when the document has a cover: a cover image named in its information, or at least
    // two pages (the first serves as the cover). `out`, when given, gets that image (the first
    // page drawn at page-unit size when no cover image is named or readable).
    bool getDocCover(QImage* out);
    bool visiblePages(const QString& pages, bool visible, const QString& text);
    bool isPageVisible(int page) const;

    // Rendering; getThumbnail and getPageImage may be called from worker threads.
    // A thumbnail stops early (null) once `abort` answers true or the document goes.
    QImage* getThumbnail(int page, float scale, const std::function<bool()>& abort = {});
    QImage* getPageImage(int page, const QRectF& area);
    // The page area (page units) at `scale` view pixels per unit, turned `rotation`
    // degrees clockwise, with masks and watermarks as on screen. Stops early with a
    // null image once `abort` answers true (asked on the rendering thread); any other
    // null image sets *error to the engine's reason (e.g. a part over its size limit).
    QImage renderTile(int page, const QRectF& area, double scale, int rotation, const std::function<bool()>& abort,
                      QString* error = nullptr);
    // renderTile as a job for a worker, made on the document's thread. The job keeps the engine
    // and what it reads alive, so the document may go without waiting for it; the job then
    // answers a null image. An image may come with *error set: the engine's reason why the page
    // is drawn only in part (its content damaged). `format` as fixdoc::RenderRequest's: RGB888
    // spares PDF pages a pass for callers that only read the pixels.
    using TileJob = std::function<QImage(const std::function<bool()>& abort, QString* error)>;
    TileJob tileJob(int page, const QRectF& area, double scale, int rotation,
                    QImage::Format format = QImage::Format_RGB32) const;
    // The engine's sizes of pages first..last (getPageSizeF's, invalid for a bad page) as a job
    // for a worker, with tileJob's hold of the engine; it stops short (fewer sizes) once `stop`
    // answers true or the document goes.
    using PageSizesJob = std::function<QVector<QSizeF>(int first, int last, const std::function<bool()>& stop)>;
    PageSizesJob pageSizesJob() const;
    // Lets go of the memory the engine keeps for the next renders: for a view with nothing left
    // to render for a while.
    void releaseRenderMemory();
    // The engine's pageCostIsWhole(page): a view asks such a page for whole tiles. Never waits.
    bool pageCostIsWhole(int page) const;
    virtual QImage* printPage(int page, const stPrintParam& request);
    // printPage as a job for a worker, made on the document's thread, with tileJob's hold of the
    // engine: the document may go meanwhile, and the job then answers a null image.
    TileJob printJob(int page, const stPrintParam& request) const;
    // The engine's annotations(page, cancelled) for a worker, with tileJob's hold of the engine;
    // the document's going stops it (an empty list).
    using AnnotJob = std::function<QList<fixdoc::Annotation>(int page, const std::function<bool()>& cancelled)>;
    AnnotJob annotationsJob() const;
    // The engine's pageText(page) for a worker, with tileJob's hold of the engine (the engine's
    // read of a page waits while that page draws); empty once the document went.
    using PageTextJob = std::function<QList<fixdoc::TextChar>(int page)>;
    PageTextJob pageTextJob() const;
    // The request as this kind of document prints it (printPage and printJob); the base keeps it.
    virtual stPrintParam printParam(const stPrintParam& request) const;
    // Whether printPage's page `page` with `flags` (enPrintFlag) can be painted as vectors
    // by paintPrintPage and look the same: false without vector paint, and for pages with
    // watermarks that only a raster render multiplies in under the content. A subclass that
    // changes printPage answers for its pages.
    virtual bool canPaintPrintPage(int page, int flags) const;
    // Paints what printPage renders of the whole page (request.pageRect and scale unused) in
    // page units with the painter's transformation; false when nothing was painted.
    bool paintPrintPage(QPainter* painter, int page, const stPrintParam& request);
    // Print masks (annotation type 2) and display masks (type 3) in getPageImage and
    // getThumbnail; the page view keeps them in step with its own switches.
    void setMasksVisible(bool printMasks, bool displayMasks);

    // Page changes
    bool deletePage(int page);
    bool insertPage(int at, const QSizeF& sizeMM);
    // The pages of `file` at `at`; what could not come along is added to *report when given.
    bool insertPage(int at, const QString& file, const QString& pages, const QSizeF& size,
                    fixdoc::ConvertReport* report = nullptr);
    bool movePage(int from, int to);
    bool copyPage(int from, int to);
    // Margins (left, top, right, bottom) and the new size in millimetres; false when refused.
    bool clipPage(int page, const QRectF& margins, const QSizeF& newSizeMM);
    // Every listed page clipped as clipPage does, or none (false) when one of them is refused.
    bool clipPages(const QList<fixdoc::PageClip>& clips);

    // Persistence
    bool save();
    // Writes the document to `path`. With `adopt` set and a local `path`, the document then
    // lives there (see adoptFile); otherwise it stays bound to its own file (a new document
    // always moves into the file it was first saved as).
    bool saveAs(const QString& path, bool flag = false, bool adopt = false);
    // The document now lives in the local file `path`, which holds what it shows: later saves
    // go there, it is no longer new nor remote, and it is unmodified. Emits fileMoved().
    void adoptFile(const QString& path);
    bool uploadFile(const QString& url);
    // Whether another program changed, replaced or removed the local file the document was
    // read from or last saved to; a save then asks before it writes over it.
    bool changedOnDisk() const;
    QByteArray getFileStream() const;
    bool openLocalFile(const QString& path);
    // Opens a local PDF that needs a password with its user password, which is used for this
    // open only; false (the document stays locked) for a wrong password.
    bool unlockWithPassword(const QString& password);
    QString lastError() const;
    // `gate` runs before the document's bytes are written or taken (save, save as, upload): a
    // window writes its open edit back there. False refuses the write. The gate goes with
    // `owner`; a later call replaces it.
    void setWriteGate(QObject* owner, std::function<bool()> gate);

    // Managers (owned by the document)
    FVDocAnnotManager* getAnnotManager();
    FVDocSignatureManager* getSignatureManager();
    FVDocEncryptManager* getEncryptManager();
    FVDocTextManager* getTextManager();
    FVDocBookmarkManager* getBookMarkManager();
    FVDocOutlineManager* getOutlineManager();
    FVDocActionManager* getActionManager();
    FVDocCustomTagManager* getCustomTagManager();
    FVDocAttachedManager* getAttachedManager();
    FVDocWatermarkManager* getWatermarkManager();
    QObject* getObjectManager();
    virtual QList<FVFontInfo> getFontInfo();

    // Loading, used by FVDocManager.
    bool loadFile(const QString& path, QString* error = nullptr);
    bool loadData(const QByteArray& data, const QString& nameHint, QString* error = nullptr);
    static FVDocument* createForType(int docType, QObject* parent = nullptr);
    static int docTypeForSuffix(const QString& suffix);  // -1 when unknown

signals:
    void scaleChanged(float scale);
    void rotateChanged(int degrees);
    void docModifyed(bool modified);
    void openURLError();
    void downloadCloudFileFinished();
    void openCloudFileFinished();
    void uploadURLError();
    void removePageFinished(int page);
    void insertPageFinished(int page);
    void movePageFinished(int from, int to);
    void documentSave();
    // The document's file name changed (adoptFile).
    void fileMoved();
    void pageLoaded(int page);
    // Emitted first in the destructor: views stop their render jobs while the document is whole.
    void aboutToBeDestroyed();

protected:
    virtual void engineLoaded();
    void setLastError(const QString& text) const;
    // Guards which engine the document holds: renders read, a reload or page edit writes.
    QReadWriteLock* engineLock() const;

private:
    friend class FVDocManager;
    void setUrl(const QString& url, const QString& cloudName);
    void setNewDocument(const QString& tempPath, const QString& source = QString());
    void setLocalName(const QString& path);
    // Query items of a local file name ("docIndex", "docVersion"); fileName() shows them.
    void setLocalQuery(const QString& query);
    fixdoc::OpenOptions openOptions() const;
    // An encrypted file: only the encryption manager exists until it is unlocked.
    void prepareLocked();
    // Display or print watermarks over a rendered region (same mapping as the engine's render).
    void overlayWatermarks(QImage& img, int page, const QRectF& region, double scale, double rotation,
                           bool forPrint) const;
    // The write gate's answer; true without one.
    bool passWriteGate() const;
    // The bytes a save writes: encrypted again while the document is protected.
    bool writeDocument(const QString& path, QString* error);
    // A download ended: `file` (owned from now on, kept while the document reads it) holds the
    // document's bytes when `error` is empty.
    void downloadFinished(std::unique_ptr<QTemporaryFile> file, const QString& nameHint, const QString& error);
    void createManagers();
    void destroyManagers();
    void notePageLoaded(int page);
    bool isPermsLocked() const;
    // IDs of the mask annotations of `page` that the current switches hide.
    QSet<qint64> hiddenMasks(int page) const;
    bool pagesFromFile(const QString& file, const QString& pages, QVector<int>* list,
                       std::unique_ptr<fixdoc::Document>* src);
    // Makes `doc` the engine, managers dropped; without one notes `err` (also into *error) and fails.
    bool takeEngine(std::unique_ptr<fixdoc::Document> doc, const QString& err, QString* error);
    // Runs a page change on the engine under the write lock and marks the document modified; on
    // failure (or without an engine) notes `failure` when given.
    bool changeEngine(const std::function<bool(fixdoc::Document&)>& change, const QString& failure = QString());

    struct Private;
    // Shared with tile jobs still running on workers.
    std::shared_ptr<Private> d;
};

#endif
