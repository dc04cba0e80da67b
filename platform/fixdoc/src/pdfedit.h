// The PDF module's backend: poppler shows the pages, while annotations, page order and
// signatures are read and written by the engine's own PDF code as an incremental update.
#ifndef FIXDOC_PDFEDIT_H
#define FIXDOC_PDFEDIT_H

#include "backend.h"
#include "pdffile.h"

#include <QMutex>
#include <QTransform>
#include <atomic>

namespace fixdoc {

class PdfEditBackend : public Backend, public PdfEditing {
public:
    // False with *error set when `data` cannot be read (or `password` does not open it).
    bool load(const QByteArray& data, const QString& password, QString* error);

    PdfEditing* pdfEditing() override { return this; }
    Format format() const override { return Format::Pdf; }
    bool supports(Feature f) const override;
    int pageCount() const override { return m_view->pageCount(); }
    QSizeF pageSize(int page) const override { return m_view->pageSize(page); }
    bool paint(QPainter* p, int page, const PaintJob& job, QString* error) override;
    QImage renderImage(int page, double scale, double rotation, const QRectF& region, const PaintJob& job,
                       QString* error) override;
    QList<TextChar> text(int page) override { return m_view->text(page); }
    bool pageContent(int page, pdfcontent::PageContent* out, const PaintJob& job, QString* error) override
    {
        return m_view->pageContent(page, out, job, error);
    }
    QList<OutlineItem> outline() override { return m_view->outline(); }
    QList<Annotation> annotations(int page) override;
    Permissions permissions() override { return m_view->permissions(); }
    QList<FontResource> fontResources() override { return m_view->fontResources(); }
    DocInfo docInfo() override { return m_view->docInfo(); }
    bool isModified() const override { return m_unsaved || (m_fileRead && m_file.modified()); }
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
    void contentSaved() override;

    // User space of `page` to page units (1/96 inch, top-left origin of the shown box).
    QTransform toPage(int page) const;

private:
    // True when the signature widget object `widget` shows a seal picture in its appearance.
    bool showsSeal(qint64 widget);
    // poppler re-reads the current bytes, so that pages show what was written.
    bool refresh(QString* error = nullptr);
    pdf::Obj inherited(qint64 page, const QByteArray& key) const;
    Annotation annotationOf(int page, qint64 num, const pdf::Obj& dict) const;
    // The page a destination (an array, or a name poppler looks up) leads to, 0 for none; *pos
    // gets the position it sets, in page units of that page.
    int destinationPage(const pdf::Obj& dest, QPointF* pos) const;
    // The Goto a destination makes, into *out: its page (0 for none), kind as OFD names it, and
    // the position, far corner and zoom its kind sets (page units).
    void destinationOf(const pdf::Obj& dest, DocAction* out) const;
    // A link annotation's action as the engine keeps actions; false for kinds it does not follow.
    bool linkAction(const pdf::Obj& annot, DocAction* out) const;
    // The dictionary of a.page's annotation `a` as addAnnotation writes it (rect in user space).
    pdf::Obj annotationDict(const Annotation& a, const QRectF& rect);
    pdf::Obj annotsOf(qint64 pageNum, qint64* arrayNum) const;
    void putAnnots(qint64 pageNum, qint64 arrayNum, const pdf::Obj& annots);
    qint64 appearanceStream(int page, const Annotation& a, const QRectF& rect) const;
    struct SigField {
        qint64 field = 0;  // the field object
        qint64 value = 0;  // its /V signature dictionary
        qint64 widget = 0; // the widget shown (the field itself when merged)
        int page = 0;
    };
    QList<SigField> signatureFields() const;
    qint64 addSealImage(const QImage& image);

    // The page objects in page order, read on first use; empty when this code cannot follow the
    // page tree as poppler does, and the file then stays read-only. Thread-safe.
    const QList<qint64>& pages() const;

    // The file as this code reads it, parsed on first use: a caller that only shows pages never
    // needs it (nor, for an encrypted file, the crypto module). Thread-safe.
    const pdf::File& file() const;
    pdf::File& file() { return const_cast<pdf::File&>(static_cast<const PdfEditBackend*>(this)->file()); }

    mutable QByteArray m_data; // the bytes opened, until m_file holds them
    mutable QMutex m_fileMutex;
    mutable std::atomic<bool> m_fileRead{false}; // set once m_file holds the parse
    mutable pdf::File m_file;
    mutable bool m_fileLoaded = false;
    mutable QString m_unreadable; // why m_file did not load
    std::unique_ptr<Backend> m_view;
    mutable QMutex m_pagesMutex;
    mutable bool m_pagesRead = false;
    mutable QList<qint64> m_pages;
    // Kept in memory only, to re-read the encrypted file after an edit; written nowhere.
    QString m_password;
    // A signature was made (and the bytes it signs became the file's base) since the last save.
    bool m_unsaved = false;
};

} // namespace fixdoc

#endif
