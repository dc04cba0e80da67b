// PDF pages through poppler-qt5, built as a module of its own that the engine loads on the
// first PDF opened (see pdfmodule.cpp).
#include "backend.h"
#include "pdflayers.h"

#include <poppler-qt5.h>

#include <QMutex>
#include <QPainter>
#include <QVector>
#include <cmath>
#include <QCoreApplication>
#include <QRegularExpression>

namespace fixdoc {

namespace {

// Poppler measures in points, the engine in 96 dpi units, so 72 pt becomes 96 and an A4 page of
// 595 x 842 pt becomes about 793.3 x 1122.7.
const double kPtToPx = 96.0 / 72.0;

// Serves one loaded PDF to the engine, with pages numbered from 1 and lengths in 96 dpi units.
// load() must succeed before anything else is called, since the other methods use m_doc without
// checking it. Pages are made afresh for each request and dropped afterwards; only their sizes are
// kept, under a mutex.
class PdfBackend : public Backend {
public:
    bool load(const QByteArray& data, const QString& password, QString* error)
    {
        m_data = data;
        m_doc.reset(Poppler::Document::loadFromData(m_data, QByteArray(), password.toUtf8()));
        if (!m_doc || m_doc->isLocked()) {
            if (error) {
                // The null check comes first because isLocked() needs a document. A locked one
                // then tells a password never given from one that did not fit.
                if (!m_doc)
                    *error = QCoreApplication::translate("fixdoc", "文件不是有效的 PDF 文件");
                else if (password.isEmpty())
                    *error = QCoreApplication::translate("fixdoc", "PDF 文件已加密");
                else
                    *error = QCoreApplication::translate("fixdoc", "口令错误");
            }
            return false;
        }
        m_doc->setRenderHint(Poppler::Document::Antialiasing);
        m_doc->setRenderHint(Poppler::Document::TextAntialiasing);
        m_count = m_doc->numPages();
        if (m_count <= 0) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "PDF 文件没有页面");
            return false;
        }
        // A default QSizeF is invalid, which pageSize() takes to mean "not measured yet".
        m_sizes.resize(m_count);
        return true;
    }
    Format format() const override { return Format::Pdf; }
    int pageCount() const override { return m_count; }
    std::unique_ptr<Poppler::Page> page(int n) const
    {
        // Turns the engine's page 1 into poppler's index 0. Numbers out of range give null, which
        // callers must test for; the caller owns the page.
        return std::unique_ptr<Poppler::Page>(n >= 1 && n <= m_count ? m_doc->page(n - 1) : nullptr);
    }
    // Sizes are remembered: a render asks for its page's size before rendering it,
    // and making a page object twice per render costs more than the size.
    QSizeF pageSize(int n) const override
    {
        if (n < 1 || n > m_count)
            return QSizeF();
        {
            // The lock ends with this block, so making the page does not hold up other threads and
            // the second lock below does not deadlock. Two threads may measure the same page at
            // once; both store the same size.
            QMutexLocker lock(&m_sizeMutex);
            if (m_sizes[n - 1].isValid())
                return m_sizes[n - 1];
        }
        auto p = page(n);
        const QSizeF s = p ? p->pageSizeF() * kPtToPx : QSizeF();
        QMutexLocker lock(&m_sizeMutex);
        m_sizes[n - 1] = s;
        return s;
    }
    bool paint(QPainter*, int, const PaintJob&, QString* error) override
    {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "PDF 页面只能以图像方式渲染");
        return false;
    }
    static bool shouldAbort(const QVariant& job)
    {
        // Undoes the packing in renderAll(): the variant carries the job's address as a quintptr,
        // and both sides must keep to that type.
        return reinterpret_cast<const PaintJob*>(job.value<quintptr>())->aborted();
    }
    QImage renderImage(int n, double scale, double rotation, const QRectF& region, const PaintJob& job,
                       QString* error) override
    {
        auto p = page(n);
        if (!p) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "页码超出范围");
            return QImage();
        }
        // At scale 1 a page unit is one pixel, so region times scale gives pixels at this dpi.
        const double dpi = 96.0 * scale;
        // The origin is rounded down and the size to the nearest pixel, at least 1. At scale 1.5,
        // x = 10.5 gives 15.75 and so 15, and a width of 100.3 gives 150.45 and so 150.
        const QRect area(int(std::floor(region.x() * scale)), int(std::floor(region.y() * scale)),
                         qMax(1, int(std::round(region.width() * scale))),
                         qMax(1, int(std::round(region.height() * scale))));
        const int layers = RenderContent | RenderAnnotations | RenderForms;
        // The usual path needs all three layer flags set. It is also the fallback where layers
        // cannot be told apart, and then the whole page is drawn whatever the flags say.
        const bool all = (job.flags & layers) == layers || !m_layers.available();
        QImage img = all ? renderAll(p.get(), dpi, area, job)
                         : m_layers.render(n - 1, dpi, area, job.flags & RenderContent, job.flags & RenderAnnotations,
                                           job.flags & RenderForms, abortOf(job));
        if (img.isNull()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "PDF 页面渲染失败");
            return img;
        }
        return turned(img, rotation);
    }
    static std::function<bool()> abortOf(const PaintJob& job)
    {
        // Holds the job by reference, so the function must not be kept beyond the render it was
        // made for.
        return [&job] { return job.aborted(); };
    }
    QImage renderAll(Poppler::Page* p, double dpi, const QRect& area, const PaintJob& job)
    {
        // The job is passed by address, which holds because renderToImage() returns only when the
        // render is over.
        return p->renderToImage(dpi, dpi, area.x(), area.y(), area.width(), area.height(), Poppler::Page::Rotate0,
                                nullptr, nullptr, &PdfBackend::shouldAbort, QVariant::fromValue(quintptr(&job)));
    }
    static QImage turned(QImage img, double rotation)
    {
        // An unturned image goes back as it came. A turned one grows to its bounding box (800 x
        // 600 at 90 degrees becomes 600 x 800), and laying it on white fills the corners that a
        // slanted turn leaves empty.
        if (rotation != 0) {
            QTransform t;
            t.rotate(rotation);
            img = img.transformed(t, Qt::SmoothTransformation);
            QImage out(img.size(), QImage::Format_RGB32);
            out.fill(Qt::white);
            QPainter pt(&out);
            pt.drawImage(0, 0, img);
            return out;
        }
        return img;
    }
    QList<TextChar> text(int n) override
    {
        QList<TextChar> r;
        auto p = page(n);
        if (!p)
            return r;
        const QList<Poppler::TextBox*> boxes = p->textList();
        for (Poppler::TextBox* b : boxes) {
            const QString t = b->text();
            for (int i = 0; i < t.size(); ++i) {
                TextChar c;
                c.text = t.mid(i, 1);
                QRectF cr = b->charBoundingBox(i);
                c.rect = QRectF(cr.x() * kPtToPx, cr.y() * kPtToPx, cr.width() * kPtToPx, cr.height() * kPtToPx);
                r << c;
            }
            // Poppler's boxes hold words without the gaps between them, so a space one unit wide
            // is added at the word's right edge; without it the words would run together.
            if (b->hasSpaceAfter()) {
                TextChar c;
                c.text = QStringLiteral(" ");
                QRectF br = b->boundingBox();
                c.rect = QRectF(br.right() * kPtToPx, br.y() * kPtToPx, 1, br.height() * kPtToPx);
                r << c;
            }
        }
        // textList() hands its boxes to the caller.
        qDeleteAll(boxes);
        return r;
    }
    void outlineOf(const QVector<Poppler::OutlineItem>& items, QList<OutlineItem>* out, int depth)
    {
        // Bounds the recursion on deeply nested outlines: the top level is depth 0, so 65 levels
        // are kept and deeper ones dropped.
        if (depth > 64)
            return;
        for (const Poppler::OutlineItem& it : items) {
            OutlineItem o;
            o.title = it.name();
            o.expanded = it.isOpen();
            if (auto dest = it.destination()) {
                o.page = dest->pageNumber();
                const QSizeF ps = pageSize(o.page);
                // Left and top are fractions of the page: 0.5 on a page 793.3 wide gives 396.7.
                // When the target sets neither, the position keeps its default.
                if (dest->isChangeLeft() || dest->isChangeTop())
                    o.pos = QPointF(dest->left() * ps.width(), dest->top() * ps.height());
            }
            outlineOf(it.children(), &o.children, depth + 1);
            *out << o;
        }
    }
    // The fonts the pages use, numbered in poppler's order from 1.
    QList<FontResource> fontResources() override
    {
        QList<FontResource> r;
        for (const Poppler::FontInfo& f : m_doc->fonts()) {
            FontResource fr;
            // Taken before the append, so the first font gets 1.
            fr.id = r.size() + 1;
            fr.name = f.name();
            fr.type = f.typeName();
            fr.embedded = f.isEmbedded();
            r << fr;
        }
        return r;
    }
    QList<OutlineItem> outline() override
    {
        QList<OutlineItem> r;
        outlineOf(m_doc->outline(), &r, 0);
        return r;
    }
    QList<Annotation> annotations(int n) override
    {
        QList<Annotation> r;
        auto p = page(n);
        if (!p)
            return r;
        const QSizeF ps = pageSize(n);
        const QList<Poppler::Link*> links = p->links();
        for (Poppler::Link* l : links) {
            Annotation a;
            a.page = n;
            a.type = QStringLiteral("Link");
            // Link areas are fractions of the page too, and may come with their edges swapped;
            // normalized() makes width and height non-negative before scaling.
            const QRectF ar = l->linkArea().normalized();
            a.boundary = QRectF(ar.x() * ps.width(), ar.y() * ps.height(), ar.width() * ps.width(),
                                ar.height() * ps.height());
            // The link type decides which cast is valid. Links of other kinds are still listed,
            // with their area but no parameters.
            if (l->linkType() == Poppler::Link::Browse)
                a.parameters << qMakePair(QStringLiteral("URI"), static_cast<Poppler::LinkBrowse*>(l)->url());
            else if (l->linkType() == Poppler::Link::Goto)
                a.parameters << qMakePair(QStringLiteral("Page"),
                                          QString::number(static_cast<Poppler::LinkGoto*>(l)->destination().pageNumber()));
            r << a;
        }
        // The links belong to the caller as well; the annotations hold their own strings by now.
        qDeleteAll(links);
        return r;
    }
    DocInfo docInfo() override
    {
        DocInfo d;
        d.title = m_doc->info(QStringLiteral("Title"));
        d.author = m_doc->info(QStringLiteral("Author"));
        d.subject = m_doc->info(QStringLiteral("Subject"));
        d.creator = m_doc->info(QStringLiteral("Creator"));
        const QString kw = m_doc->info(QStringLiteral("Keywords"));
        // Splits at commas and semicolons, dropping blanks after them and empty entries: "a, b;;c"
        // gives a, b and c.
        if (!kw.isEmpty())
            d.keywords = kw.split(QRegularExpression(QStringLiteral("[,;]\\s*")), Qt::SkipEmptyParts);
        // A missing date is an invalid QDateTime, which turns into an empty string.
        d.creationDate = m_doc->date(QStringLiteral("CreationDate")).toString(Qt::ISODate);
        d.modDate = m_doc->date(QStringLiteral("ModDate")).toString(Qt::ISODate);
        return d;
    }
    Permissions permissions() override
    {
        // Each permission follows its bit of the document's security settings; an unencrypted
        // document allows everything.
        Permissions p;
        p.printable = m_doc->okToPrint();
        p.edit = m_doc->okToChange();
        // Watermarks have no permission of their own in a PDF and follow the right to change the
        // document; signing below follows the right to fill in forms.
        p.watermark = m_doc->okToChange();
        p.annot = m_doc->okToAddNotes();
        p.exportable = m_doc->okToCopy();
        p.signature = m_doc->okToFillForm();
        p.assemble = m_doc->okToAssemble();
        return p;
    }
    // The bytes exactly as given to load(), not written anew by poppler.
    QByteArray content(QString*) override { return m_data; }

private:
    QByteArray m_data;
    std::unique_ptr<Poppler::Document> m_doc;
    // Renders leaving out layers, on a copy of the document (unencrypted documents only).
    PdfLayers m_layers{m_data};
    // Zero until load() has read the document, so the range checks refuse each page number before
    // that.
    int m_count = 0;
    // Filled by concurrent renders.
    mutable QMutex m_sizeMutex;
    // Page n is at n - 1. Mutable, with its mutex, because the const pageSize() fills it.
    mutable QVector<QSizeF> m_sizes;
};

} // namespace

} // namespace fixdoc

fixdoc::Backend* fixdoc::openPopplerPdf(const QByteArray& data, const QString& password, QString* error)
{
    std::unique_ptr<fixdoc::PdfBackend> b(new fixdoc::PdfBackend);
    // On success the caller owns the backend; on failure it is deleted here and the caller gets
    // null, with the reason in *error.
    return b->load(data, password, error) ? b.release() : nullptr;
}

// Whether the PDF file at `path` is locked by a user password.
extern "C" Q_DECL_EXPORT bool fixdocPdfLocked(const QString& path)
{
    // Opened without a password, so a file protected only by an owner password does not count as
    // locked. Neither does one that cannot be read as a PDF.
    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(path));
    return pdf && pdf->isLocked();
}
