// The format-specific half of a document. Document lets several renders (paint,
// renderImage, text, annotations, pageSize, pageCount) run at once and every other call alone, so
// a backend guards the state its renders fill in lazily with a lock of its own.
#ifndef FIXDOC_BACKEND_H
#define FIXDOC_BACKEND_H

#include "fixdoc/fixdocument.h"
#include <QCoreApplication>

class QPainter;

namespace fixdoc {

class OfdBackend;

// One render's wishes, passed down to every backend call of that render.
struct PaintJob {
    int flags = RenderDefault;
    const QSet<qint64>* hidden = nullptr;        // annotations left out; may be null
    const std::function<bool()>* abort = nullptr;  // may be null
    bool hides(qint64 annotationId) const { return hidden && hidden->contains(annotationId); }
    bool aborted() const { return abort && *abort && (*abort)(); }
};

class Backend {
public:
    virtual ~Backend() = default;
    // OFD-only abilities are reached through the OFD backend; null for other formats.
    virtual OfdBackend* ofd() { return nullptr; }
    virtual Format format() const = 0;
    virtual bool supports(Feature) const { return false; }
    virtual int pageCount() const = 0;
    virtual QSizeF pageSize(int page) const = 0;   // page units
    virtual qint64 pageId(int page) const { return page; }
    virtual int pageForId(qint64 id) const { return id >= 1 && id <= pageCount() ? int(id) : 0; }
    // Paints the page with the painter mapping page units to the device.
    // False when the page could not be painted at all.
    virtual bool paint(QPainter* p, int page, const PaintJob& job, QString* error) = 0;
    // Formats that rasterise themselves answer a non-null image here.
    virtual QImage renderImage(int, double, double, const QRectF&, const PaintJob&, QString*) { return QImage(); }
    virtual QList<TextChar> text(int page) = 0;   // content order; Document sorts
    virtual QList<OutlineItem> outline() { return {}; }
    virtual QList<DocAction> documentActions() { return {}; }
    virtual QList<FontResource> fontResources() { return {}; }
    virtual QList<MediaResource> mediaResources() { return {}; }
    virtual void setOutline(const QList<OutlineItem>&) {}
    virtual QList<Bookmark> bookmarks() { return {}; }
    virtual void setBookmarks(const QList<Bookmark>&) {}
    virtual QList<Annotation> annotations(int) { return {}; }
    virtual qint64 addAnnotation(const Annotation&) { return 0; }
    virtual bool removeAnnotation(int, qint64) { return false; }
    virtual QList<Signature> signatures() { return {}; }
    virtual QByteArray signedValue(int) { return {}; }
    virtual QByteArray sealData(int) { return {}; }
    virtual QByteArray signatureFile(int) { return {}; }
    virtual QImage sealImage(int) { return {}; }
    virtual bool removeSignature(int) { return false; }
    virtual int addSignature(void*, const QByteArray&, const QList<SignatureStamp>&, QString* error)
    {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "只有 OFD 文档可以签章");
        return -1;
    }
    virtual QList<Attachment> attachments() { return {}; }
    virtual QByteArray attachmentData(int) { return {}; }
    virtual bool addAttachment(const QString&, const QByteArray&, const QString&) { return false; }
    virtual bool removeAttachment(int) { return false; }
    virtual QList<CustomTag> customTags() { return {}; }
    virtual QByteArray customTagData(int) { return {}; }
    virtual bool setCustomTagData(int, const QByteArray&) { return false; }
    virtual int addCustomTag(const QByteArray&, const QString&, QString* error)
    {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "只有 OFD 文档可以添加自定义标引");
        return -1;
    }
    virtual Permissions permissions() { return {}; }
    virtual void setPermissions(const Permissions&) {}
    virtual DocInfo docInfo() { return {}; }
    virtual void setDocInfo(const DocInfo&) {}
    virtual ViewPreferences viewPreferences() { return {}; }
    virtual int docBodyCount() { return 1; }
    virtual int docIndex() { return 0; }
    virtual int docVersion() { return -1; }
    virtual QString docRootPath() { return QString(); }
    virtual QList<DocVersion> versions(int) { return {}; }
    virtual QList<PageTemplate> templates() { return {}; }
    virtual void setTemplateVisible(qint64, bool) {}
    virtual bool templateVisible(qint64) { return true; }
    virtual void setBodyVisible(int, bool) {}
    virtual bool bodyVisible(int) { return true; }
    virtual bool deletePage(int) { return false; }
    virtual bool movePage(int, int) { return false; }
    virtual bool insertBlankPage(int, const QSizeF&) { return false; }
    virtual bool insertPages(int, const Document&, const QList<int>&) { return false; }
    virtual bool copyPage(int, int) { return false; }
    virtual bool rotatePage(int, int) { return false; }
    virtual bool clipPage(int, const QRectF&, const QSizeF&) { return false; }
    virtual QByteArray partData(const QString&) { return {}; }
    virtual QStringList partNames() { return {}; }
    virtual bool setPartData(const QString&, const QByteArray&) { return false; }
    virtual qint64 addImageResource(const QByteArray&, QString* error)
    {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "只有 OFD 文档可以添加图片资源");
        return 0;
    }
    virtual qint64 addGraphicUnit(const QPainterPath&, const QColor&, QRectF*, QString* error)
    {
        if (error)
            *error = QStringLiteral("只有 OFD 文档可以添加图形资源");
        return 0;
    }
    virtual qint64 newObjectId() { return 0; }
    virtual bool isModified() const { return false; }
    virtual QByteArray content(QString* error) = 0;
};

std::unique_ptr<Backend> openOfd(const QByteArray& data, const OpenOptions& options, QString* error);
std::unique_ptr<Backend> openPdf(const QByteArray& data, QString* error);
std::unique_ptr<Backend> openImage(const QByteArray& data, QString* error);

} // namespace fixdoc

#endif
