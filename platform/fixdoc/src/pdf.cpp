// PDF pages through poppler, built as a module of its own that the engine loads on the
// first PDF opened (see pdfmodule.cpp). Pages are rasterised with poppler's own Splash device,
// kept per document so that the fonts it has loaded serve every later page, as pdftoppm does;
// poppler-qt5 answers text, links, outline, fonts and document information.
#include "backend.h"
#include "pdflayers.h"

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <splash/SplashBitmap.h>
#include <poppler-qt5.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QVector>
#include <cmath>
#include <vector>

namespace fixdoc {

namespace {

// The engine's category, shared with the library that loads this module.
Q_LOGGING_CATEGORY(lcPdf, "fv.fixdoc")

const double kPtToPx = 96.0 / 72.0;

void popplerMessage(ErrorCategory, Goffset pos, const char* msg) { qCDebug(lcPdf) << "poppler:" << pos << msg; }

// Splash rendering devices of one document. A device keeps the fonts and glyphs it has loaded
// from render to render, so each is reused; one render at a time uses a device, and a few are
// kept idle for the view's render threads. Thread-safe.
class DevicePool {
public:
    explicit DevicePool(PDFDoc* doc) : m_doc(doc) {}
    // A device ready for a page of the document; the caller owns it until it gives it back.
    std::unique_ptr<SplashOutputDev> take()
    {
        {
            QMutexLocker lock(&m_mutex);
            if (!m_idle.empty()) {
                std::unique_ptr<SplashOutputDev> d = std::move(m_idle.back());
                m_idle.pop_back();
                return d;
            }
        }
        // White paper, pixels laid out as QImage::Format_RGB32, smoothed text and shapes and
        // no hinting: what poppler-qt5 renders with these hints.
        SplashColor paper;
        paper[0] = paper[1] = paper[2] = 255;
        std::unique_ptr<SplashOutputDev> d(new SplashOutputDev(splashModeXBGR8, 4, false, paper, true));
        d->setFontAntialias(true);
        d->setVectorAntialias(true);
        d->setFreeTypeHinting(false, false);
        d->startDoc(m_doc);
        return d;
    }
    void giveBack(std::unique_ptr<SplashOutputDev> d)
    {
        QMutexLocker lock(&m_mutex);
        if (m_idle.size() < kKeep)
            m_idle.push_back(std::move(d));
    }

private:
    static const size_t kKeep = 4;
    PDFDoc* m_doc;
    QMutex m_mutex;
    std::vector<std::unique_ptr<SplashOutputDev>> m_idle;
};

void freeBitmap(void* bitmap) { delete static_cast<SplashBitmap*>(bitmap); }

class PdfBackend : public Backend {
public:
    bool load(const QByteArray& data, const QString& password, QString* error)
    {
        m_data = data;
        m_core.reset(new PDFDoc(new MemStream(m_data.constData(), 0, m_data.size(), Object(objNull)), GooString(""),
                                GooString(password.toUtf8().constData())));
        if (!m_core->isOk()) {
            if (error) {
                if (m_core->getErrorCode() != errEncrypted)
                    *error = QCoreApplication::translate("fixdoc", "文件不是有效的 PDF 文件");
                else if (password.isEmpty())
                    *error = QCoreApplication::translate("fixdoc", "PDF 文件已加密");
                else
                    *error = QCoreApplication::translate("fixdoc", "口令错误");
            }
            return false;
        }
        m_count = m_core->getNumPages();
        if (m_count <= 0) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "PDF 文件没有页面");
            return false;
        }
        m_doc.reset(Poppler::Document::loadFromData(m_data, QByteArray(), password.toUtf8()));
        if (!m_doc || m_doc->isLocked()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "文件不是有效的 PDF 文件");
            return false;
        }
        m_sizes.resize(m_count);
        m_devices.reset(new DevicePool(m_core.get()));
        return true;
    }
    Format format() const override { return Format::Pdf; }
    int pageCount() const override { return m_count; }
    std::unique_ptr<Poppler::Page> page(int n) const
    {
        return std::unique_ptr<Poppler::Page>(n >= 1 && n <= m_count ? m_doc->page(n - 1) : nullptr);
    }
    // Sizes are remembered: a render asks for its page's size before rendering it.
    QSizeF pageSize(int n) const override
    {
        if (n < 1 || n > m_count)
            return QSizeF();
        {
            QMutexLocker lock(&m_sizeMutex);
            if (m_sizes[n - 1].isValid())
                return m_sizes[n - 1];
        }
        ::Page* p = m_core->getPage(n);
        QSizeF s;
        if (p) {
            const bool across = p->getRotate() == 90 || p->getRotate() == 270;
            s = QSizeF(across ? p->getCropHeight() : p->getCropWidth(), across ? p->getCropWidth() : p->getCropHeight())
                * kPtToPx;
        }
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
    static bool shouldAbort(void* job) { return static_cast<const PaintJob*>(job)->aborted(); }
    // The page's region at `scale` (96 dpi = 1) as an RGB32 image on the device's own pixels.
    QImage splash(int n, double scale, const QRectF& region, const PaintJob& job)
    {
        const double dpi = 96.0 * scale;
        std::unique_ptr<SplashOutputDev> dev = m_devices->take();
        // The cross-reference table is copied for the render, as poppler-qt5 does, so that
        // renders on several threads do not share its state.
        m_core->displayPageSlice(dev.get(), n, dpi, dpi, 0, false, true, false, int(std::floor(region.x() * scale)),
                                 int(std::floor(region.y() * scale)), qMax(1, int(std::round(region.width() * scale))),
                                 qMax(1, int(std::round(region.height() * scale))), &PdfBackend::shouldAbort,
                                 const_cast<PaintJob*>(&job), nullptr, nullptr, true);
        SplashBitmap* bitmap = dev->takeBitmap();
        // A stopped render may leave the device mid-page: it is not used again.
        if (!job.aborted())
            m_devices->giveBack(std::move(dev));
        if (!bitmap || !bitmap->getDataPtr()) {
            delete bitmap;
            return QImage();
        }
        return QImage(bitmap->getDataPtr(), bitmap->getWidth(), bitmap->getHeight(), bitmap->getRowSize(),
                      QImage::Format_RGB32, &freeBitmap, bitmap);
    }
    QImage renderImage(int n, double scale, double rotation, const QRectF& region, const PaintJob& job,
                       QString* error) override
    {
        if (n < 1 || n > m_count) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "页码超出范围");
            return QImage();
        }
        const int layers = RenderContent | RenderAnnotations | RenderForms;
        QImage img;
        if ((job.flags & layers) == layers || !m_layers.available()) {
            img = splash(n, scale, region, job);
        } else {
            const QRect area(int(std::floor(region.x() * scale)), int(std::floor(region.y() * scale)),
                             qMax(1, int(std::round(region.width() * scale))),
                             qMax(1, int(std::round(region.height() * scale))));
            img = m_layers.render(n - 1, 96.0 * scale, area, job.flags & RenderContent,
                                  job.flags & RenderAnnotations, job.flags & RenderForms, abortOf(job));
        }
        if (img.isNull()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "PDF 页面渲染失败");
            return img;
        }
        return turned(img, rotation);
    }
    static std::function<bool()> abortOf(const PaintJob& job)
    {
        return [&job] { return job.aborted(); };
    }
    static QImage turned(QImage img, double rotation)
    {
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
            if (b->hasSpaceAfter()) {
                TextChar c;
                c.text = QStringLiteral(" ");
                QRectF br = b->boundingBox();
                c.rect = QRectF(br.right() * kPtToPx, br.y() * kPtToPx, 1, br.height() * kPtToPx);
                r << c;
            }
        }
        qDeleteAll(boxes);
        return r;
    }
    void outlineOf(const QVector<Poppler::OutlineItem>& items, QList<OutlineItem>* out, int depth)
    {
        if (depth > 64)
            return;
        for (const Poppler::OutlineItem& it : items) {
            OutlineItem o;
            o.title = it.name();
            o.expanded = it.isOpen();
            if (auto dest = it.destination()) {
                o.page = dest->pageNumber();
                const QSizeF ps = pageSize(o.page);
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
            const QRectF ar = l->linkArea().normalized();
            a.boundary =
                QRectF(ar.x() * ps.width(), ar.y() * ps.height(), ar.width() * ps.width(), ar.height() * ps.height());
            if (l->linkType() == Poppler::Link::Browse)
                a.parameters << qMakePair(QStringLiteral("URI"), static_cast<Poppler::LinkBrowse*>(l)->url());
            else if (l->linkType() == Poppler::Link::Goto)
                a.parameters << qMakePair(
                    QStringLiteral("Page"),
                    QString::number(static_cast<Poppler::LinkGoto*>(l)->destination().pageNumber()));
            r << a;
        }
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
        if (!kw.isEmpty())
            d.keywords = kw.split(QRegularExpression(QStringLiteral("[,;]\\s*")), Qt::SkipEmptyParts);
        d.creationDate = m_doc->date(QStringLiteral("CreationDate")).toString(Qt::ISODate);
        d.modDate = m_doc->date(QStringLiteral("ModDate")).toString(Qt::ISODate);
        return d;
    }
    Permissions permissions() override
    {
        // Each permission follows its bit of the document's security settings; an unencrypted
        // document allows everything.
        Permissions p;
        p.printable = m_core->okToPrint();
        p.edit = m_core->okToChange();
        p.watermark = m_core->okToChange();
        p.annot = m_core->okToAddNotes();
        p.exportable = m_core->okToCopy();
        p.signature = m_core->okToFillForm();
        p.assemble = m_core->okToAssemble();
        return p;
    }
    QByteArray content(QString*) override { return m_data; }

private:
    // Made before and gone after every poppler object of the backend.
    GlobalParamsIniter m_params{&popplerMessage};
    QByteArray m_data;              // the documents read it in place
    std::unique_ptr<PDFDoc> m_core; // pages and rendering
    std::unique_ptr<DevicePool> m_devices;
    std::unique_ptr<Poppler::Document> m_doc; // text, links, outline, fonts, information
    // Renders leaving out layers, on a copy of the document (unencrypted documents only).
    PdfLayers m_layers{m_data};
    int m_count = 0;
    // Filled by concurrent renders.
    mutable QMutex m_sizeMutex;
    mutable QVector<QSizeF> m_sizes;
};

} // namespace

} // namespace fixdoc

fixdoc::Backend* fixdoc::openPopplerPdf(const QByteArray& data, const QString& password, QString* error)
{
    std::unique_ptr<fixdoc::PdfBackend> b(new fixdoc::PdfBackend);
    return b->load(data, password, error) ? b.release() : nullptr;
}

// Whether the PDF file at `path` is locked by a user password.
extern "C" Q_DECL_EXPORT bool fixdocPdfLocked(const QString& path)
{
    GlobalParamsIniter params(&fixdoc::popplerMessage);
    PDFDoc pdf(std::make_unique<GooString>(QFile::encodeName(path).constData()));
    return !pdf.isOk() && pdf.getErrorCode() == errEncrypted;
}
