// The PDF module's backend: poppler parses the file, shows its pages and reads its objects; the
// engine writes annotations, page order and signatures as an incremental update after them.
#pragma once

#include "core/backend.h"
#include "pdf/pdffile.h"

#include <QHash>
#include <QMutex>
#include <QTransform>
#include <QVector>
#include <functional>

namespace fixdoc {

class PdfEditBackend : public Backend, public PdfEditing {
public:
    // False with *error set when `data` cannot be read (or `password` does not open it).
    bool load(const QByteArray& data, const QString& password, QString* error);
    // As load, for the file at `path`, which poppler reads where it lies.
    bool loadFile(const QString& path, const QString& password, QString* error);

    PdfEditing* pdfEditing() override { return this; }
    Format format() const override { return Format::Pdf; }
    bool supports(Feature f) const override;
    int pageCount() const override { return m_view->pageCount(); }
    QSizeF pageSize(int page) const override { return m_view->pageSize(page); }
    bool paint(QPainter* p, int page, const PaintJob& job, QString* error) override;
    QImage renderImage(int page, double scale, double rotation, const QRectF& region, const PaintJob& job,
                       QString* error) override;
    void releaseRenderMemory() override { m_view->releaseRenderMemory(); }
    qint64 keptRenderBytes() const override { return m_view->keptRenderBytes(); }
    bool pageCostIsWhole(int page) const override { return m_view->pageCostIsWhole(page); }
    QString pageDamage(int page) override { return m_view->pageDamage(page); }
    QList<TextChar> text(int page) override { return m_view->text(page); }
    bool pageContent(int page, pagemodel::PageContent* out, const PaintJob& job, QString* error) override
    {
        return m_view->pageContent(page, out, job, error);
    }
    QList<OutlineItem> outline() override { return m_view->outline(); }
    QList<Annotation> annotations(int page) override { return readAnnotations(page, {}); }
    QList<Annotation> readAnnotations(int page, const std::function<bool()>& cancelled) override;
    Permissions permissions() override { return m_view->permissions(); }
    QList<FontResource> fontResources() override { return m_view->fontResources(); }
    DocInfo docInfo() override { return m_view->docInfo(); }
    bool isModified() const override { return m_unsaved || m_file.modified(); }
    QByteArray content(QString* error) override;

    qint64 addAnnotation(const Annotation& a) override;
    bool removeAnnotation(int page, qint64 id) override;
    bool replaceAnnotation(const Annotation& a) override;
    bool movePage(int from, int to) override;
    QList<Signature> signatures() override;
    QByteArray signedValue(int index) override;
    QImage sealImage(int index) override;
    int addSignature(void* table, const QByteArray& seal, const QList<SignatureStamp>& stamps, QString* error) override;
    bool removeSignature(int index) override;
    SignatureCheck checkSignature(int index, void* table) override;
    void contentSaved(const QString& path) override;

    // User space of `page` to page units (1/96 inch, top-left origin of the shown box).
    QTransform toPage(int page) const;

private:
    // True when the signature widget object `widget` shows a seal picture in its appearance.
    bool showsSeal(int widget);
    // Edits and shows `parsed` from now on; false when it was not parsed.
    bool adopt(std::shared_ptr<PopplerFile> parsed, const QString& password);
    // The pages show `file` from now on.
    void show(std::shared_ptr<PopplerFile> file);
    // poppler reads the original bytes and the update, so that pages show what was written.
    bool refresh(QString* error = nullptr);
    // `bytes` (the update written into them) become the original that later edits follow.
    bool rebase(const QByteArray& bytes, QString* error);
    // As rebase, reading the file at `path`, which has to be `size` bytes as written; false
    // when it cannot be read so.
    bool rebaseFile(const QString& path, qint64 size);
    // The value of `key` that page object `page` has or inherits, resolved; null for none.
    Object inherited(int page, const char* key) const;
    Annotation annotationOf(int page, int num, const Object& dict) const;
    // Link annotation `num`'s action (its dictionary `annot`) as the engine keeps actions; false
    // for kinds it does not follow.
    bool linkAction(int num, const Object& annot, DocAction* out) const;
    // The dictionary of a.page's annotation `a` as addAnnotation writes it (rect in user space).
    Object annotationDict(const Annotation& a, const QRectF& rect);
    // The annotation array of page object `pageNum` (a copy, empty for none); *arrayNum is its
    // object when it is one of its own, else 0.
    Object annotsOf(int pageNum, int* arrayNum) const;
    // Writes `annots` back where annotsOf read it.
    void putAnnots(int pageNum, int arrayNum, Object&& annots);
    // Takes the entries `drop` picks out of page object `pageNum`'s annotations; false when none.
    bool dropFromAnnots(int pageNum, const std::function<bool(const Object&)>& drop);
    // The kids of page tree node `node` with `edit` done to them, written where they are kept;
    // false when the node has none or `edit` fails.
    bool editKids(int node, const std::function<bool(Object* kids)>& edit);
    // A new form XObject drawing a's paths in `rect` (user space); its number, 0 for none.
    int appearanceStream(int page, const Annotation& a, const QRectF& rect);
    struct SigField {
        int field = 0;  // the field object
        int value = 0;  // its /V signature dictionary
        int widget = 0; // the widget shown (the field itself when merged)
        int page = 0;
    };
    QList<SigField> signatureFields() const;

    // The object of page `page` (from 1) in the pages shown, 0 for none. Thread-safe.
    qint64 pageObject(int page) const;
    // The page (from 1) whose object is `num`, 0 for none. Thread-safe.
    int pageOf(qint64 num) const;
    // Fills m_pageIndex from every page poppler shows; m_pagesMutex held.
    void readPages() const;
    // The object of `page` (from 1), asked of poppler the first time only, 0 for none;
    // m_pagesMutex held.
    qint64 lookUpPage(int page) const;
    // The page order changed: the page objects are read again when next asked for.
    void pagesMoved();

    const pdf::File& file() const { return m_file; }
    pdf::File& file() { return m_file; }

    pdf::File m_file;
    std::shared_ptr<PopplerFile> m_shown; // the parse the pages show
    std::unique_ptr<Backend> m_view;
    // Looked up once per page in poppler's page tree, not in each parse an edit makes: edits other than
    // a page move keep the page order, and a page's box travels with its object.
    mutable QMutex m_pagesMutex;
    mutable QVector<qint64> m_pageObjects;      // in page order; 0 not asked yet, -1 none
    mutable QHash<qint64, int> m_pageIndex;     // page object to page, once m_pagesRead
    mutable bool m_pagesRead = false;           // every page's object was looked up
    mutable QHash<qint64, QTransform> m_toPage; // page object to toPage()
    // Kept in memory only, to re-read the encrypted file after an edit; written nowhere.
    QString m_password;
    // The bytes content() gave last, which a save wrote.
    QByteArray m_written;
    // A signature was made (and the bytes it signs became the file's base) since the last save.
    bool m_unsaved = false;
};

} // namespace fixdoc
