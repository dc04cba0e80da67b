// The format-specific half of a document. Document lets several renders (paint,
// renderImage, text, annotations, pageSize, pageCount) run at once and every other call alone, so
// a backend guards the state its renders fill in lazily with a lock of its own.
#pragma once

#include "fixdoc/fixdocument.h"
#include "core/pagemodel.h"
#include <QElapsedTimer>
#include <QIODevice>

class QPainter;

namespace fixdoc {

class OfdBackend;

// What the PDF module writes: annotations, page order and signatures, kept as an incremental
// update of the file it read (see pdfedit.cpp).
class PdfEditing {
public:
    virtual ~PdfEditing() = default;
    virtual qint64 addAnnotation(const Annotation& a) = 0;   // 0 when refused
    virtual bool removeAnnotation(int page, qint64 id) = 0;
    // Rewrites annotation a.id of a.page in place, keeping its object; false when it is not there.
    virtual bool replaceAnnotation(const Annotation& a) = 0;
    virtual bool movePage(int from, int to) = 0;
    virtual QList<Signature> signatures() = 0;
    virtual QByteArray signedValue(int index) = 0;
    virtual QImage sealImage(int index) = 0;
    virtual int addSignature(void* table, const QByteArray& seal, const QList<SignatureStamp>& stamps,
                             QString* error) = 0;
    virtual bool removeSignature(int index) = 0;
    virtual SignatureCheck checkSignature(int index, void* table) = 0;
    // The content was written out to the file at `path`: later edits go into a new update after it.
    virtual void contentSaved(const QString& path) = 0;
};

// One render's wishes, passed down to every backend call of that render.
struct PaintJob {
    int flags = RenderDefault;
    const QSet<qint64>* hidden = nullptr;        // annotations left out; may be null
    const std::function<bool()>* abort = nullptr;  // may be null
    // The pixels the caller wants (RGB32 or RGB888); a backend may answer RGB32 regardless.
    QImage::Format format = QImage::Format_RGB32;
    // Objects drawn from composite graphic units so far, over every layer, template and
    // annotation of the render (OFD bounds them).
    mutable qint64 unitObjects = 0;
    // Page-sized images on the document's reused memory (uninitialised; null when memory runs
    // out), for backends that rasterise themselves; may be null.
    const std::function<QImage(int w, int h, QImage::Format)>* pageImage = nullptr;
    // Where the render counts what it allocates for itself; may be null.
    RenderAccount* account = nullptr;
    void charge(qint64 bytes) const
    {
        if (account)
            account->add(bytes);
    }
    bool hides(qint64 annotationId) const { return hidden && hidden->contains(annotationId); }
    bool aborted() const { return abort && *abort && (*abort)(); }
};

// What every format does: pages, their sizes and IDs, painting, text, outline, annotations
// read, document information and the content bytes. OFD-only abilities live on OfdBackend.
class Backend {
public:
    virtual ~Backend() = default;
    // OFD-only abilities are reached through the OFD backend; null for other formats.
    virtual OfdBackend* ofd() { return nullptr; }
    // PDF writing, reached through the PDF module's backend; null for other formats.
    virtual PdfEditing* pdfEditing() { return nullptr; }
    virtual Format format() const = 0;
    virtual bool supports(Feature) const { return false; }
    virtual int pageCount() const = 0;
    virtual QSizeF pageSize(int page) const = 0;   // page units
    // Top-left of the page's shown box in the page's own coordinates (page units).
    virtual QPointF pageOrigin(int) { return QPointF(); }
    virtual qint64 pageId(int page) const { return page; }
    virtual int pageForId(qint64 id) const { return id >= 1 && id <= pageCount() ? int(id) : 0; }
    // Paints the page with the painter mapping page units to the device.
    // False when the page could not be painted at all.
    virtual bool paint(QPainter* p, int page, const PaintJob& job, QString* error) = 0;
    // Formats that rasterise themselves answer a non-null image here.
    virtual QImage renderImage(int, double, double, const QRectF&, const PaintJob&, QString*) { return QImage(); }
    // Lets go of what renders keep for the next ones; safe beside renders.
    virtual void releaseRenderMemory() {}
    // Bytes renders keep for the next ones.
    virtual qint64 keptRenderBytes() const { return 0; }
    // True when a render of part of the page has been found to cost about what the whole page
    // costs; safe beside renders.
    virtual bool pageCostIsWhole(int) const { return false; }
    // Why the page's content cannot be read whole (see Document::pageDamage); safe beside renders.
    virtual QString pageDamage(int) { return QString(); }
    virtual QList<TextChar> text(int page) = 0;   // content order; Document sorts
    // The page's content as drawing objects (PDF), for conversion into OFD; false with *error
    // set when the page cannot be read that way (it then comes in as a picture).
    virtual bool pageContent(int, pagemodel::PageContent*, const PaintJob&, QString* error)
    {
        if (error)
            *error = QStringLiteral("no page content");
        return false;
    }
    virtual QList<OutlineItem> outline() { return {}; }
    virtual QList<Annotation> annotations(int) { return {}; }
    // The same, asking `cancelled` (may be empty) before each annotation it takes up; empty
    // once that answers true.
    virtual QList<Annotation> readAnnotations(int page, const std::function<bool()>& cancelled)
    {
        return cancelled && cancelled() ? QList<Annotation>() : annotations(page);
    }
    // The Goto that link annotation object `annot` makes (its go-to action, else its
    // destination): page (0: none), the kind as OFD names it, position, far corner and zoom its
    // kind sets (page units).
    virtual void annotationTarget(qint64 annot, DocAction* a) { a->page = 0; }
    virtual Permissions permissions() { return {}; }
    virtual QList<FontResource> fontResources() { return {}; }   // in ID order
    virtual DocInfo docInfo() { return {}; }
    virtual bool isModified() const { return false; }
    virtual QByteArray content(QString* error) = 0;
    // The content written into `out` (open, seekable); false with *error set where it could not
    // be made. Backends whose content is large write it as they make it.
    virtual bool writeContent(QIODevice* out, QString* error)
    {
        const QByteArray bytes = content(error);
        if (bytes.isEmpty())
            return false;
        return out->write(bytes) == bytes.size();
    }
};

// Page `page` of `doc` as drawing objects (its backend's pageContent, under the document's
// read lock); false with *error set when the page cannot be read that way. `abort` (may be
// null) is asked between drawing operations; true gives up the page. Callable on any thread.
bool sourcePageContent(const Document& doc, int page, pagemodel::PageContent* out, QString* error,
                       const std::function<bool()>* abort = nullptr);

// One page's budget as the calling thread spends it: the clock runs from `spentMs` at its making
// (what the page's read took elsewhere), and what renders and reads on this thread allocate
// meanwhile is counted. Lives on one thread.
class PageSpend {
public:
    explicit PageSpend(const PageBudget& budget, qint64 spentMs = 0);
    // True once the page passed its budget, and from then on.
    bool over() const;
    qint64 elapsedMs() const { return m_spentMs + m_clock.elapsed(); }

private:
    PageBudget m_budget;
    qint64 m_spentMs;
    QElapsedTimer m_clock;
    RenderAccount m_account;
    mutable std::atomic<bool> m_over{false};
};

// The OFD backend of `doc` for an edit of the engine's own (its page text dropped); null for
// other formats. The caller holds no other reference to `doc` meanwhile.
OfdBackend* editableOfd(Document& doc);

std::unique_ptr<Backend> openOfd(const QByteArray& data, const OpenOptions& options, QString* error);
// The same from the package file at `path`, its parts read from the file as needed.
std::unique_ptr<Backend> openOfdFile(const QString& path, const OpenOptions& options, QString* error);
std::unique_ptr<Backend> openPdf(const QByteArray& data, const QString& password, QString* error);
// The same from the PDF file at `path`, which poppler reads where it lies.
std::unique_ptr<Backend> openPdfFile(const QString& path, const QString& password, QString* error);
// Whether the PDF file at `path` is locked by a user password (loads the PDF module).
bool pdfNeedsPassword(const QString& path);
std::unique_ptr<Backend> openImage(const QByteArray& data, QString* error);
// The stored picture's size in page units at the resolution its header declares (96 dpi when it
// declares none); invalid for bytes that hold no picture.
QSizeF storedPictureSize(const QByteArray& data);

} // namespace fixdoc
