// PDF pages through poppler, built as a module of its own that the engine loads on the
// first PDF opened (see pdfmodule.cpp). Pages are rasterised by poppler's own Splash devices,
// kept per document so that the fonts a page loaded serve every later page, as pdftoppm does.
#include "core/backend.h"
#include "core/log.h"
#include "pdf/pdfdevice.h"
#include "pdf/pdfgbkfont.h"
#include "pdf/pdflayers.h"
#include "pdf/pdfonwhite.h"
#include "convert/pdfpagecontent.h"
#include "pdf/pdfpictures.h"
#include "pdf/pdfpoppler.h"

#include <fvbase/filestamp.h>

#include <Annot.h>
#include <DateInfo.h>
#include <FontInfo.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <Link.h>
#include <Outline.h>
#include <Page.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <UTF.h>
#include <XRef.h>
#include <goo/gmem.h>
#include <splash/SplashBitmap.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QVector>
#include <cmath>
#include <atomic>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixdoc {

namespace {

const double kPtToPx = 96.0 / 72.0;

// Where a read on this thread counts the syntax errors poppler meets; null when none asks.
thread_local int* t_syntaxErrors = nullptr;

// poppler's complaints, the first ones each, then one in 10,000 with their count: a damaged
// stream says something about every token, millions of lines that cost more than the parse.
void popplerMessage(ErrorCategory category, Goffset pos, const char* msg)
{
    // A stream whose /Length is wrong is read on to its "endstream" and drawn whole, as other
    // readers draw it: no damage to tell the user of.
    if (category == errSyntaxError && t_syntaxErrors
        && std::strcmp(msg, "Missing 'endstream' or incorrect stream length") != 0)
        ++*t_syntaxErrors;
    static std::atomic<long long> said{0};
    const long long n = ++said;
    if (n <= 1000 || n % 10000 == 0)
        qCDebug(lcFixdoc) << "poppler:" << pos << msg << (n > 1000 ? QStringLiteral("(message %1)").arg(n) : QString());
}

// poppler's text device, reading fonts of GBK text as such.
class PageTextDevice : public TextOutputDev {
public:
    PageTextDevice() : TextOutputDev(nullptr, false, 0, false, false) {}
    void startPage(int pageNum, GfxState* state, XRef* xref) override
    {
        m_xref = xref;
        m_gbk.clear();
        TextOutputDev::startPage(pageNum, state, xref);
    }
    void restoreState(GfxState* state) override
    {
        m_gbk.steer(state, m_xref);
        TextOutputDev::restoreState(state);
    }
    void updateFont(GfxState* state) override
    {
        m_gbk.steer(state, m_xref);
        TextOutputDev::updateFont(state);
    }
    // Shadings hold no text: taken as filled, so that poppler does not work them out piece by
    // piece, which on a page with a costly shading takes seconds that a text read cannot stop.
    bool useShadedFills(int) override { return true; }
    bool functionShadedFill(GfxState*, GfxFunctionShading*) override { return true; }
    bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override { return true; }
    bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override { return true; }
    bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override { return true; }
    bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override { return true; }

private:
    XRef* m_xref = nullptr;
    GbkFonts m_gbk;
};

// poppler's settings and what they gather (parsed CMaps, the installed font list) are made with
// the first PDF and kept for the process, so that the password check before an open, the next
// document and the view read again after an edit do not build them again.
void keepPopplerParams()
{
    static GlobalParamsIniter params(&popplerMessage);
}

// The Splash devices of one document. A device keeps the fonts and glyphs it loaded from render
// to render; one render at a time uses a device, and a few stay idle for the view's render
// threads, so memory stays bounded by kKeep font caches and glyph stores (PdfSplashDevice::
// kGlyphBytes each) per pixel form. Thread-safe.
class DevicePool {
public:
    explicit DevicePool(PDFDoc* doc) : m_doc(doc) {}
    // A device drawing pixels of `mode` (splashModeXBGR8 or splashModeRGB8) for a page of the
    // document; the caller owns it until it gives it back.
    std::unique_ptr<PdfSplashDevice> take(SplashColorMode mode)
    {
        {
            QMutexLocker lock(&m_mutex);
            std::vector<std::unique_ptr<PdfSplashDevice>>& idle = m_idle[slot(mode)];
            if (!idle.empty()) {
                std::unique_ptr<PdfSplashDevice> d = std::move(idle.back());
                idle.pop_back();
                return d;
            }
        }
        // A see-through page that takeImage() lays on white, smoothed text and shapes without
        // hinting: the look the viewer has always had.
        return std::unique_ptr<PdfSplashDevice>(new PdfSplashDevice(mode, m_doc));
    }
    // `d` was taken for `mode`. The device given back last keeps its page bitmap, the next one
    // taken, so that the next page of that size is drawn on memory already mapped; the other idle
    // devices let theirs go, which bounds what idle devices hold to one page per pixel form.
    void giveBack(std::unique_ptr<PdfSplashDevice> d, SplashColorMode mode)
    {
        if (bitmapBytes(d.get()) > kKeepBitmapBytes)
            dropBitmap(d.get());
        QMutexLocker lock(&m_mutex);
        std::vector<std::unique_ptr<PdfSplashDevice>>& idle = m_idle[slot(mode)];
        if (idle.size() >= kKeep)
            return;
        for (const std::unique_ptr<PdfSplashDevice>& other : idle)
            dropBitmap(other.get());
        idle.push_back(std::move(d));
    }

    // Idle devices let their page bitmaps go (fonts and glyphs stay).
    void dropIdleBitmaps()
    {
        QMutexLocker lock(&m_mutex);
        for (auto& idle : m_idle)
            for (const std::unique_ptr<PdfSplashDevice>& d : idle)
                dropBitmap(d.get());
    }
    // Bytes of the page bitmaps idle devices keep.
    qint64 idleBitmapBytes()
    {
        QMutexLocker lock(&m_mutex);
        qint64 bytes = 0;
        for (auto& idle : m_idle)
            for (const std::unique_ptr<PdfSplashDevice>& d : idle)
                bytes += bitmapBytes(d.get()) > 16 ? bitmapBytes(d.get()) : 0;
        return bytes;
    }

private:
    static const size_t kKeep = 4;
    // A bitmap larger than this (a page zoomed in beyond about 250 %) is not kept between renders.
    static const qint64 kKeepBitmapBytes = 32LL * 1024 * 1024;
    static qint64 bitmapBytes(SplashOutputDev* d)
    {
        const SplashBitmap* b = d->getBitmap();
        return b ? qint64(b->getRowSize()) * b->getHeight() + qint64(b->getWidth()) * b->getHeight() : 0;
    }
    // Swaps the device's bitmap for Splash's one-pixel stand-in, unless it holds that already.
    static void dropBitmap(SplashOutputDev* d)
    {
        if (bitmapBytes(d) > 16)
            delete d->takeBitmap();
    }
    static int slot(SplashColorMode mode) { return mode == splashModeRGB8 ? 1 : 0; }
    PDFDoc* m_doc;
    QMutex m_mutex;
    std::vector<std::unique_ptr<PdfSplashDevice>> m_idle[2]; // XBGR8, RGB8
};

// Counts poppler's syntax errors on this thread while it lives.
class SyntaxErrorCount {
public:
    SyntaxErrorCount() : m_outer(t_syntaxErrors) { t_syntaxErrors = &m_count; }
    ~SyntaxErrorCount() { t_syntaxErrors = m_outer; }
    SyntaxErrorCount(const SyntaxErrorCount&) = delete;
    SyntaxErrorCount& operator=(const SyntaxErrorCount&) = delete;
    int count() const { return m_count; }

private:
    int m_count = 0;
    int* m_outer;
};

// Whether page `n` of `doc` names content that cannot be read whole: a /Contents entry that is
// no stream (an object missing from the file, or of another kind), or a content stream whose
// length or filters poppler finds wrong. poppler draws such a page blank or in part without a
// word; a page without /Contents, or with empty streams, is blank as its maker meant.
bool contentDamaged(PDFDoc* doc, int n)
{
    ::Page* page = doc->getPage(n);
    if (!page)
        return false;
    XRef* xref = doc->getXRef();
    const Object dict = xref->fetch(page->getRef());
    if (!dict.isDict())
        return false;
    const Object contents = dict.dictLookupNF("Contents").copy();
    if (contents.isNull() || contents.isNone())
        return false;
    // The streams are fetched once before the count: a rebuild of a damaged file's table that
    // a fetch may start is no fault of this page, whose content that rebuild may find whole.
    const Object named = contents.isRef() ? xref->fetch(contents.getRef()) : contents.copy();
    std::vector<Object> parts;
    if (named.isArray()) {
        for (int i = 0; i < named.arrayGetLength(); ++i)
            parts.push_back(named.arrayGetNF(i).copy());
    } else if (named.isStream()) {
        parts.push_back(contents.copy());
    } else {
        return true;
    }
    for (const Object& part : parts)
        if (!part.isRef() || !xref->fetch(part.getRef()).isStream())
            return true;
    // More than a page's worth of drawing is not read again to find a fault further on.
    const long long kReadAtMost = 64LL * 1024 * 1024;
    long long read = 0;
    SyntaxErrorCount errors;
    for (const Object& part : parts) {
        Object stream = xref->fetch(part.getRef());
        if (!stream.isStream())
            return true;
        Stream* s = stream.getStream();
        s->reset();
        unsigned char buf[16384];
        int got = 0;
        while (read < kReadAtMost && (got = s->doGetChars(int(sizeof buf), buf)) > 0)
            read += got;
        s->close();
    }
    return errors.count() > 0;
}

class PdfBackend : public Backend {
public:
    explicit PdfBackend(std::shared_ptr<PopplerFile> file)
        : m_file(std::move(file)), m_core(m_file->doc.get()), m_count(m_core->getNumPages())
    {
        m_sizes.resize(m_count);
        m_devices.reset(new DevicePool(m_core));
    }
    Format format() const override { return Format::Pdf; }
    int pageCount() const override { return m_count; }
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
    // Held for one page read: the read copies poppler's cross-reference table where it is small
    // and no copy had to be rebuilt, else takes its turn on the shared one (see PopplerFile::xrefTurn).
    struct XRefHold {
        XRefHold(bool copy, QMutex* turn) : copy(copy), turn(copy ? nullptr : turn) {}
        const bool copy;
        QMutexLocker turn;
    };
    bool copiesXRef() const
    {
        if (m_file->copyRebuilt.load())
            return false;
        // A copy per page in flight: a few of these stay small beside the pages themselves.
        const qint64 kMaxCopiedBytes = 2 * 1024 * 1024;
        XRef* table = m_core->getXRef();
        table->lock(); // a rebuild on another thread changes the count
        const int objects = table->getNumObjects();
        table->unlock();
        return qint64(objects) * qint64(sizeof(XRefEntry)) <= kMaxCopiedBytes;
    }
    static bool shouldAbort(void* job) { return static_cast<const PaintJob*>(job)->aborted(); }
    // The file's bytes, which no stream of it reads past.
    long long fileBytes() const
    {
        BaseStream* s = m_core->getBaseStream();
        return s ? static_cast<long long>(s->getLength()) : 0;
    }
    QImage renderImage(int n, double scale, double rotation, const QRectF& region, const PaintJob& job,
                       QString* error) override
    {
        if (n < 1 || n > m_count) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "页码超出范围");
            return QImage();
        }
        const double dpi = 96.0 * scale;
        // A region from view pixels comes back a hair under its pixel edge after the trip
        // through page units: it starts on that pixel, not the one before (text a pixel low).
        const double edge = 1e-3;
        const QRect area(int(std::floor(region.x() * scale + edge)), int(std::floor(region.y() * scale + edge)),
                         qMax(1, int(std::round(region.width() * scale))),
                         qMax(1, int(std::round(region.height() * scale))));
        // Layers left out are left out annotation by annotation; without content, what the
        // chosen layers add to the bare page is drawn on white.
        const int layers = RenderContent | RenderAnnotations | RenderForms;
        const PdfLayerChoice choice{bool(job.flags & RenderAnnotations), bool(job.flags & RenderForms)};
        // Three-byte pixels come straight from Splash where no later pass works on the page; four-
        // byte ones are widened from them as the page is laid on white, on an image of the
        // document's, so that Splash's page bitmap is a fifth smaller (and its clear).
        const bool rgb =
            (job.format == QImage::Format_RGB888 || job.pageImage) && rotation == 0 && (job.flags & RenderContent);
        const SplashColorMode mode = rgb ? splashModeRGB8 : splashModeXBGR8;
        QImage img = renderWith(n, dpi, area, job, (job.flags & layers) == layers ? nullptr : &choice, mode);
        if (!img.isNull() && !(job.flags & RenderContent)) {
            const PdfLayerChoice none{false, false};
            img = pdfLayersAlone(img, renderWith(n, dpi, area, job, &none, mode));
        }
        if (img.isNull()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "PDF 页面渲染失败");
            return img;
        }
        return turned(img, rotation);
    }
    void releaseRenderMemory() override
    {
        m_devices->dropIdleBitmaps();
        m_pictures.clear();
    }
    qint64 keptRenderBytes() const override { return m_devices->idleBitmapBytes() + m_pictures.bytes(); }
    // Page n over `area` (pixels at dpi) on one of the document's devices, with the annotation
    // layers of `choice` (every layer when null), in pixels of `mode`.
    QImage renderWith(int n, double dpi, const QRect& area, const PaintJob& job, const PdfLayerChoice* choice,
                      SplashColorMode mode)
    {
        // Splash's page bitmap (colour lines padded to four bytes, then alpha), counted before it
        // is allocated: a render over its budget stops here.
        const qint64 pixel = mode == splashModeRGB8 ? 3 : 4;
        job.charge(((area.width() * pixel + 3) & ~qint64(3)) * area.height() + qint64(area.width()) * area.height());
        if (job.aborted())
            return QImage();
        std::unique_ptr<PdfSplashDevice> dev = m_devices->take(mode);
        dev->setKeptGlyphs(!(job.flags & RenderGlyphOutlines));
        dev->setAccount(job.account);
        dev->setPictures(&m_pictures);
        dev->setFileReader(&m_readFile);
        PdfAnnotBudget budget(fileBytes(), choice);
        dev->setAbort(&PdfBackend::shouldAbort, const_cast<PaintJob*>(&job));
        {
            const XRefHold hold(copiesXRef(), &m_file->xrefTurn);
            m_core->displayPageSlice(dev.get(), n, dpi, dpi, 0, false, true, false, area.x(), area.y(), area.width(),
                                     area.height(), &PdfBackend::shouldAbort, const_cast<PaintJob*>(&job),
                                     &pdfDrawsAnnot, &budget, hold.copy);
        }
        dev->setAbort(nullptr, nullptr);
        dev->setAccount(nullptr);
        dev->setPictures(nullptr);
        dev->setFileReader(nullptr);
        // A stopped render may leave the device mid-page: it is not used again, nor its image.
        if (job.aborted() || dev->gaveUp())
            return QImage();
        if (dev->drewLargePicture())
            notePictureCost(n);
        QImage img = takeImage(dev.get(), job.pageImage, job.format);
        m_devices->giveBack(std::move(dev), mode);
        return img;
    }
    // A page drawn from a large picture (a scanned page) decodes it whole for every render.
    void notePictureCost(int n)
    {
        QMutexLocker lock(&m_sizeMutex);
        m_pictureCost.insert(n);
    }
    bool pageCostIsWhole(int n) const override
    {
        QMutexLocker lock(&m_sizeMutex);
        return m_pictureCost.contains(n);
    }
    // Read once a page: every tile of the page asks.
    QString pageDamage(int n) override
    {
        if (n < 1 || n > m_count)
            return QString();
        bool damaged = false, known = false;
        {
            QMutexLocker lock(&m_sizeMutex);
            known = m_damaged.contains(n);
            damaged = m_damaged.value(n);
        }
        if (!known) {
            damaged = contentDamaged(m_core, n);
            if (damaged)
                qCWarning(lcFixdoc) << "PDF page" << n << "names content that cannot be read whole";
            QMutexLocker lock(&m_sizeMutex);
            m_damaged.insert(n, damaged);
        }
        return damaged ? QCoreApplication::translate("fixdoc", "页面已损坏，无法读取") : QString();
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
    // Page n's text, paths and pictures as drawing objects, in mm on the page as shown.
    bool pageContent(int n, pagemodel::PageContent* out, const PaintJob& job, QString* error) override
    {
        if (n < 1 || n > m_count) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "页码超出范围");
            return false;
        }
        {
            const XRefHold hold(copiesXRef(), &m_file->xrefTurn);
            if (!pdfcontent::readPageContent(m_core, n, out, job, error, hold.copy, &m_fonts))
                return false;
        }
        // The device's page and the one the views show must be the same sheet.
        const QSizeF shown = pageSize(n) * (25.4 / 96.0);
        if (std::fabs(shown.width() - out->sizeMm.width()) > 0.01
            || std::fabs(shown.height() - out->sizeMm.height()) > 0.01)
            qCWarning(lcFixdoc) << "PDF page" << n << "content size" << out->sizeMm << "differs from" << shown;
        out->sizeMm = shown;
        return true;
    }
    // Page n's words as poppler lays them out at 72 dpi, one entry per character and a space
    // after each word that has one (page units).
    QList<TextChar> text(int n) override
    {
        QList<TextChar> r;
        if (n < 1 || n > m_count)
            return r;
        PageTextDevice dev;
        PdfAnnotBudget budget(fileBytes());
        {
            const XRefHold hold(copiesXRef(), &m_file->xrefTurn);
            m_core->displayPageSlice(&dev, n, 72, 72, 0, false, false, false, -1, -1, -1, -1, nullptr, nullptr,
                                     &pdfDrawsAnnot, &budget, hold.copy);
        }
        const std::unique_ptr<TextWordList> words = dev.makeWordList();
        for (int w = 0; words && w < words->getLength(); ++w)
            appendWord(words->get(w), &r);
        return r;
    }
    static void appendWord(const TextWord* word, QList<TextChar>* out)
    {
        const std::unique_ptr<GooString> text(word->getText());
        const QString t = QString::fromUtf8(text->c_str());
        // poppler's quarter turns run the way the page shows them: 1 is top to bottom.
        const int rot = word->getRotation() & 3;
        double x0, y0, x1, y1;
        for (int i = 0; i < t.size(); ++i) {
            TextChar c;
            c.text = t.mid(i, 1);
            c.direction = rot * 90;
            // A character beyond poppler's boxes (a surrogate pair) has no place of its own.
            if (i < word->getLength()) {
                word->getCharBBox(i, &x0, &y0, &x1, &y1);
                c.rect = QRectF(x0 * kPtToPx, y0 * kPtToPx, (x1 - x0) * kPtToPx, (y1 - y0) * kPtToPx);
            }
            *out << c;
        }
        if (word->hasSpaceAfter()) {
            word->getBBox(&x0, &y0, &x1, &y1);
            const QRectF box(QPointF(x0, y0) * kPtToPx, QPointF(x1, y1) * kPtToPx);
            TextChar c;
            c.text = QStringLiteral(" ");
            c.direction = rot * 90;
            // A sliver just past the word's end, in the word's own line.
            switch (rot) {
            case 1: c.rect = QRectF(box.left(), box.bottom(), box.width(), 1); break;
            case 2: c.rect = QRectF(box.left() - 1, box.top(), 1, box.height()); break;
            case 3: c.rect = QRectF(box.left(), box.top() - 1, box.width(), 1); break;
            default: c.rect = QRectF(box.right(), box.top(), 1, box.height()); break;
            }
            *out << c;
        }
    }
    // The point (user space of `page`) on the page shown upright at 72 dpi, in whole points as
    // the link areas and targets have always been measured.
    static QPoint onPage(const double* ctm, double x, double y)
    {
        return QPoint(int(ctm[0] * x + ctm[2] * y + ctm[4] + 0.5), int(ctm[1] * x + ctm[3] * y + ctm[5] + 0.5));
    }
    // A go-to target: its page (0 when it leads nowhere in this file) and, for a position the
    // target sets, that position in page units.
    void targetOf(const LinkGoTo* go, int* page, QPointF* pos)
    {
        std::unique_ptr<LinkDest> named;
        const LinkDest* dest = go->getDest();
        if (!dest && go->getNamedDest()) {
            named = m_core->findDest(go->getNamedDest());
            dest = named.get();
        }
        targetOf(dest, page, pos);
    }
    void annotationTarget(qint64 annot, DocAction* a) override
    {
        a->page = 0;
        if (annot <= 0 || annot >= INT_MAX)
            return;
        XRef* xref = m_core->getXRef();
        xref->lock();
        const XRefEntry* e = annot < xref->getNumObjects() ? xref->getEntry(int(annot), false) : nullptr;
        const int gen = e && e->type == xrefEntryUncompressed ? e->gen : 0;
        xref->unlock();
        const Object dict = xref->fetch(int(annot), gen);
        if (!dict.isDict())
            return;
        const Object action = dict.dictLookup("A");
        std::unique_ptr<LinkAction> link;
        if (action.isDict()) {
            link = LinkAction::parseAction(&action);
        } else {
            Object dest = dict.dictLookup("Dest");
            // A destination of the name dictionaries' form, << /D [...] >>, written in place.
            if (dest.isDict())
                dest = dest.dictLookup("D");
            if (dest.isName() || dest.isString() || dest.isArray())
                link = std::make_unique<LinkGoTo>(&dest);
        }
        if (link && link->getKind() == actionGoTo)
            linkAction(link.get(), a);
    }
    void targetOf(const LinkDest* dest, int* page, QPointF* pos)
    {
        DocAction a;
        destinationOf(dest, &a);
        *page = a.page;
        *pos = a.pos;
    }
    // What a destination sets, into `a`: its page (0 when it leads nowhere in this file), its
    // kind as OFD names it, and the position, far corner and zoom its kind gives (page units).
    void destinationOf(const LinkDest* dest, DocAction* a)
    {
        a->page = 0;
        if (!dest || !dest->isOk())
            return;
        const int n = dest->isPageRef() ? m_core->findPage(dest->getPageRef()) : dest->getPageNum();
        ::Page* p = n >= 1 && n <= m_count ? m_core->getPage(n) : nullptr;
        if (!p)
            return;
        a->page = n;
        switch (dest->getKind()) {
        case destFit:
        case destFitB: a->destType = QStringLiteral("Fit"); break;
        case destFitH:
        case destFitBH: a->destType = QStringLiteral("FitH"); break;
        case destFitV:
        case destFitBV: a->destType = QStringLiteral("FitV"); break;
        case destFitR: a->destType = QStringLiteral("FitR"); break;
        default:
            a->destType = QStringLiteral("XYZ");
            a->zoom = dest->getChangeZoom() && dest->getZoom() > 0 ? dest->getZoom() : 0;
            break;
        }
        double ctm[6];
        p->getDefaultCTM(ctm, 72.0, 72.0, 0, false, true);
        // Points on the page as shown; a turned page is measured along its shown sides.
        if (dest->getKind() == destFitR) {
            const QPointF a1 = QPointF(onPage(ctm, dest->getLeft(), dest->getTop())) * kPtToPx,
                          b1 = QPointF(onPage(ctm, dest->getRight(), dest->getBottom())) * kPtToPx;
            const QRectF r = QRectF(a1, b1).normalized();
            a->pos = r.topLeft();
            a->endPos = r.bottomRight();
            return;
        }
        if (dest->getChangeLeft() || dest->getChangeTop())
            a->pos = QPointF(onPage(ctm, dest->getLeft(), dest->getTop())) * kPtToPx;
    }
    // A link's action as the engine keeps actions; false for kinds it does not follow.
    bool linkAction(const LinkAction* act, DocAction* a)
    {
        a->event = QStringLiteral("CLICK");
        if (act && act->getKind() == actionURI) {
            a->type = QStringLiteral("URI");
            a->uri = QString::fromStdString(static_cast<const LinkURI*>(act)->getURI());
            return !a->uri.isEmpty();
        }
        if (!act || act->getKind() != actionGoTo)
            return false;
        const LinkGoTo* go = static_cast<const LinkGoTo*>(act);
        std::unique_ptr<LinkDest> named;
        const LinkDest* dest = go->getDest();
        if (!dest && go->getNamedDest()) {
            named = m_core->findDest(go->getNamedDest());
            dest = named.get();
        }
        a->type = QStringLiteral("Goto");
        destinationOf(dest, a);
        return a->page > 0;
    }
    void outlineOf(const std::vector<::OutlineItem*>* items, QList<OutlineItem>* out, int depth)
    {
        if (!items || depth > 64)
            return;
        for (::OutlineItem* it : *items) {
            OutlineItem o;
            o.title = QString::fromUcs4(it->getTitle(), it->getTitleLength());
            o.expanded = it->isOpen();
            const LinkAction* a = it->getAction();
            if (a && a->getKind() == actionGoTo)
                targetOf(static_cast<const LinkGoTo*>(a), &o.page, &o.pos);
            else if (a && a->getKind() == actionURI)
                o.uri = QString::fromStdString(static_cast<const LinkURI*>(a)->getURI());
            if (it->hasKids()) {
                it->open();
                outlineOf(it->getKids(), &o.children, depth + 1);
            }
            *out << o;
        }
    }
    QList<OutlineItem> outline() override
    {
        QList<OutlineItem> r;
        if (::Outline* o = m_core->getOutline())
            outlineOf(o->getItems(), &r, 0);
        return r;
    }
    // The fonts the pages use, numbered in poppler's order from 1.
    QList<FontResource> fontResources() override
    {
        QList<FontResource> r;
        FontInfoScanner scanner(m_core, 0);
        for (::FontInfo* f : scanner.scan(m_count)) {
            FontResource fr;
            fr.id = r.size() + 1;
            if (f->getName())
                fr.name = QString::fromStdString(*f->getName());
            fr.type = fontTypeName(f->getType());
            fr.embedded = f->getEmbedded();
            r << fr;
            delete f;
        }
        return r;
    }
    static QString fontTypeName(::FontInfo::Type t)
    {
        switch (t) {
        case ::FontInfo::Type1: return QStringLiteral("Type 1");
        case ::FontInfo::Type1C: return QStringLiteral("Type 1C");
        case ::FontInfo::Type1COT: return QStringLiteral("Type 1C (OpenType)");
        case ::FontInfo::Type3: return QStringLiteral("Type 3");
        case ::FontInfo::TrueType: return QStringLiteral("TrueType");
        case ::FontInfo::TrueTypeOT: return QStringLiteral("TrueType (OpenType)");
        case ::FontInfo::CIDType0: return QStringLiteral("CID Type 0");
        case ::FontInfo::CIDType0C: return QStringLiteral("CID Type 0C");
        case ::FontInfo::CIDType0COT: return QStringLiteral("CID Type 0C (OpenType)");
        case ::FontInfo::CIDTrueType: return QStringLiteral("CID TrueType");
        case ::FontInfo::CIDTrueTypeOT: return QStringLiteral("CID TrueType (OpenType)");
        default: return QStringLiteral("unknown");
        }
    }
    // Page n's links, their areas in page units.
    QList<Annotation> annotations(int n) override
    {
        QList<Annotation> r;
        ::Page* p = n >= 1 && n <= m_count ? m_core->getPage(n) : nullptr;
        if (!p)
            return r;
        const QSizeF ps = pageSize(n);
        const bool across = p->getRotate() == 90 || p->getRotate() == 270;
        const double w = across ? p->getCropHeight() : p->getCropWidth();
        const double h = across ? p->getCropWidth() : p->getCropHeight();
        GfxState state(72.0, 72.0, p->getCropBox(), p->getRotate(), true);
        const std::unique_ptr<Links> links = p->getLinks();
        for (AnnotLink* l : links ? links->getLinks() : std::vector<AnnotLink*>()) {
            if (!l->isOk())
                continue;
            double x1, y1, x2, y2;
            l->getRect(&x1, &y1, &x2, &y2);
            const QPoint a = onPage(state.getCTM(), x1, y1), b = onPage(state.getCTM(), x2, y2);
            const QRectF area = QRectF(QPointF(a.x() / w, a.y() / h), QPointF(b.x() / w, b.y() / h)).normalized();
            Annotation an;
            an.page = n;
            an.type = QStringLiteral("Link");
            an.boundary = QRectF(area.x() * ps.width(), area.y() * ps.height(), area.width() * ps.width(),
                                 area.height() * ps.height());
            const LinkAction* act = l->getAction();
            DocAction action;
            if (linkAction(act, &action))
                an.actions << action;
            if (act && act->getKind() == actionURI) {
                an.parameters << qMakePair(QStringLiteral("URI"),
                                           QString::fromStdString(static_cast<const LinkURI*>(act)->getURI()));
            } else if (act && act->getKind() == actionGoTo) {
                int page = 0;
                QPointF pos;
                targetOf(static_cast<const LinkGoTo*>(act), &page, &pos);
                an.parameters << qMakePair(QStringLiteral("Page"), QString::number(page));
            } else if (!act) {
                continue;
            }
            r << an;
        }
        return r;
    }
    // A document information string, read as a PDF text string (UTF-16 or PDFDocEncoding).
    QString infoText(const char* key)
    {
        // poppler reads the trailer without the table's lock, and a rebuild replaces the trailer.
        XRef* table = m_core->getXRef();
        table->lock();
        const std::unique_ptr<GooString> s = m_core->getDocInfoStringEntry(key);
        table->unlock();
        if (!s || s->getLength() == 0)
            return QString();
        Unicode* u = nullptr;
        const int len = TextStringToUCS4(s->toStr(), &u);
        const QString r = QString::fromUcs4(u, len);
        gfree(u);
        return r;
    }
    // A document information date in ISO form (UTC); empty when absent or unreadable.
    QString infoDate(const char* key)
    {
        const QString text = infoText(key);
        const GooString raw(text.toLatin1().constData());
        int year, month, day, hour, minute, second, tzHour, tzMinute;
        char tz;
        if (text.isEmpty()
            || !parseDateString(&raw, &year, &month, &day, &hour, &minute, &second, &tz, &tzHour, &tzMinute))
            return QString();
        QDateTime t(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
        if (!t.isValid())
            return QString();
        const int offset = (tzHour * 60 + tzMinute) * 60;
        if (tz == '+')
            t = t.addSecs(-offset);
        else if (tz == '-')
            t = t.addSecs(offset);
        return t.toString(Qt::ISODate);
    }
    DocInfo docInfo() override
    {
        DocInfo d;
        d.title = infoText("Title");
        d.author = infoText("Author");
        d.subject = infoText("Subject");
        d.creator = infoText("Creator");
        const QString kw = infoText("Keywords");
        if (!kw.isEmpty())
            d.keywords = kw.split(QRegularExpression(QStringLiteral("[,;]\\s*")), Qt::SkipEmptyParts);
        d.keywordsText = kw;
        d.formatVersion = QStringLiteral("%1.%2").arg(m_core->getPDFMajorVersion()).arg(m_core->getPDFMinorVersion());
        d.creationDate = infoDate("CreationDate");
        d.modDate = infoDate("ModDate");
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
    QByteArray content(QString* error) override
    {
        bool changed = false;
        const QByteArray bytes = m_file->original(&changed);
        if (changed && error)
            *error = QCoreApplication::translate("fixdoc", "文件已被其他程序修改，打开时读取的内容已不在，无法保存");
        return bytes;
    }

private:
    std::shared_ptr<PopplerFile> m_file;
    PDFDoc* m_core; // m_file's: pages, sizes, renders, permissions
    pdfcontent::FontCache m_fonts; // m_core's fonts as page content reads them
    int m_count = 0;
    // Large pictures as scaled for the tiles of a page; outlives the devices that draw them.
    mutable PdfScaledPictures m_pictures;
    // Reads the file's bytes where it lies, for pictures read at once (thread-safe).
    const PdfSplashDevice::FileReader m_readFile = [file = m_file.get()](long long pos, char* out, long long n) {
        return static_cast<long long>(file->read(pos, out, n));
    };
    std::unique_ptr<DevicePool> m_devices; // gone before m_file
    // Filled by concurrent renders.
    mutable QMutex m_sizeMutex;
    mutable QVector<QSizeF> m_sizes;
    QSet<int> m_pictureCost; // pages whose renders drew a large picture, under m_sizeMutex
    QHash<int, bool> m_damaged; // pages whose content was checked (pageDamage), under m_sizeMutex
};

} // namespace

} // namespace fixdoc

fixdoc::PopplerFile::PopplerFile() : params(&popplerMessage) {}
fixdoc::PopplerFile::~PopplerFile()
{
    if (keeping.joinable())
        keeping.join();
}

namespace fixdoc {
namespace {

// The lock of `table` (may be null), taken on this thread and let go once.
class TableHold {
public:
    explicit TableHold(XRef* table) : m_table(table)
    {
        if (m_table)
            m_table->lock();
    }
    ~TableHold() { release(); }
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;
    void release()
    {
        if (m_table)
            std::exchange(m_table, nullptr)->unlock();
    }

private:
    XRef* m_table;
};

// The stream of a copy of the document's table, as `Base`: it holds the document table's lock
// from the start of poppler's copy until the copy first reads it or lets it go. The copy reads
// it from the start (reset) only to rebuild itself: that sets `rebuilt`.
template <class Base>
class HeldStream : public Base {
public:
    template <class... A>
    explicit HeldStream(XRef* table, std::atomic<bool>* rebuilt, A&&... args)
        : Base(std::forward<A>(args)...), m_hold(table), m_rebuilt(rebuilt)
    {}
    Stream* makeSubStream(Goffset start, bool limited, Goffset length, Object&& dict) override
    {
        m_hold.release();
        return Base::makeSubStream(start, limited, length, std::move(dict));
    }
    void reset() override
    {
        m_hold.release();
        m_rebuilt->store(true);
        Base::reset();
    }
    void setPos(Goffset pos, int dir = 0) override
    {
        m_hold.release();
        Base::setPos(pos, dir);
    }

private:
    TableHold m_hold;
    std::atomic<bool>* m_rebuilt;
};

// The document's own stream, as `Base`. poppler copies the cross-reference table for a page read
// (XRef::copy) without the table's lock, while a rebuild of a damaged file's table (started by a
// failed fetch on any thread, under that lock) frees and grows the entries being copied. The
// copy's first step is a copy of this stream, which takes the lock: the copy is made whole, and
// the lock is let go on the same thread once the copied table reads its stream or is dropped.
class DocFileStream : public FileStream {
public:
    DocFileStream(GooFile* file, Goffset length, PopplerFile* of)
        : FileStream(file, 0, false, length, Object(objNull)), m_file(file), m_of(of)
    {}
    BaseStream* copy() override
    {
        return new HeldStream<FileStream>(m_of->table.load(), &m_of->copyRebuilt, m_file, getStart(), false,
                                          getLength(), Object(objNull));
    }

private:
    GooFile* m_file;
    PopplerFile* m_of; // owns the document, which owns this stream
};

class DocMemStream : public MemStream {
public:
    DocMemStream(const char* bytes, Goffset length, PopplerFile* of)
        : MemStream(bytes, 0, length, Object(objNull)), m_bytes(bytes), m_of(of)
    {}
    BaseStream* copy() override
    {
        return new HeldStream<MemStream>(m_of->table.load(), &m_of->copyRebuilt, m_bytes, getStart(), getLength(),
                                         Object(objNull));
    }

private:
    const char* m_bytes;
    PopplerFile* m_of; // owns the document, which owns this stream
};

// poppler's parse of `stream` (which `file` holds the source of) into file->doc; null with
// *error set when it cannot be opened or has no page.
std::shared_ptr<PopplerFile> parsePoppler(std::shared_ptr<PopplerFile> file, BaseStream* stream,
                                          const QString& password, QString* error)
{
    PopplerFile* f = file.get();
    // The one typed password may be either the owner's or the user's: poppler tries it as both.
    const std::optional<GooString> typed(std::in_place, password.toUtf8().constData());
    file->doc.reset(new PDFDoc(stream, typed, typed, nullptr, [f]() { f->repaired.store(true); }));
    if (!file->doc->isOk()) {
        if (error) {
            if (file->doc->getErrorCode() != errEncrypted)
                *error = QCoreApplication::translate("fixdoc", "文件不是有效的 PDF 文件");
            else if (password.isEmpty())
                *error = QCoreApplication::translate("fixdoc", "PDF 文件已加密");
            else
                *error = QCoreApplication::translate("fixdoc", "口令错误");
        }
        return nullptr;
    }
    file->table.store(file->doc->getXRef());
    if (file->doc->getNumPages() <= 0) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "PDF 文件没有页面");
        return nullptr;
    }
    return file;
}

} // namespace
} // namespace fixdoc

std::shared_ptr<fixdoc::PopplerFile> fixdoc::openPopplerFile(const QByteArray& data, const QString& password,
                                                             QString* error)
{
    keepPopplerParams();
    auto file = std::make_shared<PopplerFile>();
    file->bytes = data;
    // poppler reads the bytes in place.
    BaseStream* stream = new DocMemStream(file->bytes.constData(), file->bytes.size(), file.get());
    return parsePoppler(file, stream, password, error);
}

namespace fixdoc {
namespace {

// The descriptor's file as it is now; false when it cannot be asked.
bool openedOf(int fd, PopplerFile::Opened* out)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    out->size = qint64(st.st_size);
    out->modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out->device = quint64(st.st_dev);
    out->inode = quint64(st.st_ino);
    return true;
}

// Copies the file poppler reads and, where the file was left alone meanwhile, has poppler read
// the copy from then on: another program writing into the user's file no longer changes what
// the document is, nor the bytes a save appends its update to.
void keepPrivateCopy(PopplerFile* file)
{
    const int copy = fvbase::privateFileCopy(file->fd, file->opened.size);
    if (copy < 0)
        return;
    PopplerFile::Opened now;
    {
        QMutexLocker turn(&file->keepTurn);
        // dup2 swaps what the descriptor reads in one step; reads by position go on either side.
        if (openedOf(file->fd, &now) && now == file->opened && ::dup2(copy, file->fd) == file->fd)
            file->kept.store(true);
    }
    ::close(copy);
}

} // namespace
} // namespace fixdoc

bool fixdoc::PopplerFile::Opened::operator==(const Opened& o) const
{
    // Not the change time: the file renamed away or its rights changed leave its bytes as read.
    return size == o.size && modifiedNs == o.modifiedNs && device == o.device && inode == o.inode;
}

std::shared_ptr<fixdoc::PopplerFile> fixdoc::openPopplerPath(const QString& path, const QString& password,
                                                             QString* error)
{
    keepPopplerParams();
    auto file = std::make_shared<PopplerFile>();
    // poppler reads the open file where it lies, as a viewer of the file does: memory does not
    // grow with its size. A save replaces the file by a new one, which leaves this one as it was;
    // a private copy made beside the open keeps it so when another program writes into it.
    file->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file->fd >= 0 && !openedOf(file->fd, &file->opened)) {
        ::close(file->fd);
        file->fd = -1;
    }
    if (file->fd >= 0)
        file->file = GooFile::open(file->fd);
    if (!file->file) {
        if (file->fd >= 0)
            ::close(file->fd);
        file->fd = -1;
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法打开文件：%1").arg(path);
        return nullptr;
    }
    file->keeping = std::thread(keepPrivateCopy, file.get());
    BaseStream* stream = new DocFileStream(file->file.get(), file->opened.size, file.get());
    return parsePoppler(file, stream, password, error);
}

qint64 fixdoc::PopplerFile::size() const { return file ? opened.size : qint64(bytes.size()); }

qint64 fixdoc::PopplerFile::read(qint64 pos, char* out, qint64 n) const
{
    const qint64 total = size();
    if (pos < 0 || n <= 0 || pos >= total)
        return 0;
    n = qMin(n, total - pos);
    if (!file) {
        std::memcpy(out, bytes.constData() + pos, size_t(n));
        return n;
    }
    qint64 done = 0;
    while (done < n) {
        const int got = file->read(out + done, int(qMin<qint64>(n - done, 1 << 30)), Goffset(pos + done));
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

bool fixdoc::PopplerFile::intact() const
{
    if (!file || kept.load())
        return true;
    QMutexLocker turn(&keepTurn);
    if (kept.load())
        return true;
    Opened now;
    return openedOf(fd, &now) && now == opened;
}

QByteArray fixdoc::PopplerFile::original(bool* changed) const
{
    if (changed)
        *changed = false;
    if (!file)
        return bytes;
    const qint64 total = size();
    if (total > INT_MAX)
        return QByteArray();
    QByteArray all(int(total), Qt::Uninitialized);
    if (read(0, all.data(), total) != total)
        return QByteArray();
    // Read before it is looked at: a change that ends while reading is seen too.
    if (!intact()) {
        if (changed)
            *changed = true;
        return QByteArray();
    }
    return all;
}

fixdoc::Backend* fixdoc::popplerView(std::shared_ptr<PopplerFile> file)
{
    return new fixdoc::PdfBackend(std::move(file));
}

// Whether the PDF file at `path` is locked by a user password.
extern "C" Q_DECL_EXPORT bool fixdocPdfLocked(const QString& path)
{
    fixdoc::keepPopplerParams();
    PDFDoc pdf(std::make_unique<GooString>(QFile::encodeName(path).constData()));
    return !pdf.isOk() && pdf.getErrorCode() == errEncrypted;
}
