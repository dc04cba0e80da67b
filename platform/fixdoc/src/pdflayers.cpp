#include "pdflayers.h"

#include <poppler-qt5.h>

#include <QMutexLocker>

namespace fixdoc {

namespace {

bool abortRender(const QVariant& payload)
{
    const auto* abort = reinterpret_cast<const std::function<bool()>*>(payload.value<quintptr>());
    return abort && *abort && (*abort)();
}

} // namespace

PdfLayers::PdfLayers(const QByteArray& data) : m_data(data) {}

PdfLayers::~PdfLayers() = default;

// Widgets are shown or hidden by their own flag; the other annotations by the document's hint,
// which leaves widgets alone.
QImage PdfLayers::renderOnce(int page, double dpi, const QRect& area, bool annotations, bool forms,
                             const std::function<bool()>& abort)
{
    std::unique_ptr<Poppler::Page> p(m_doc->page(page));
    if (!p)
        return QImage();
    m_doc->setRenderHint(Poppler::Document::HideAnnotations, !annotations);
    const QList<Poppler::Annotation*> widgets = p->annotations({Poppler::Annotation::AWidget});
    QList<int> before;
    for (Poppler::Annotation* w : widgets) {
        before << w->flags();
        w->setFlags(forms ? (w->flags() & ~Poppler::Annotation::Hidden) : (w->flags() | Poppler::Annotation::Hidden));
    }
    QImage img = p->renderToImage(dpi, dpi, area.x(), area.y(), area.width(), area.height(), Poppler::Page::Rotate0,
                                  nullptr, nullptr, &abortRender, QVariant::fromValue(quintptr(&abort)));
    for (int i = 0; i < widgets.size(); ++i)
        widgets.at(i)->setFlags(before.at(i));
    qDeleteAll(widgets);
    return img;
}

void PdfLayers::load()
{
    if (m_doc || m_loadFailed)
        return;
    m_doc.reset(Poppler::Document::loadFromData(m_data));
    m_loadFailed = !m_doc || m_doc->isLocked();
    if (m_loadFailed) {
        m_doc.reset();
        return;
    }
    m_doc->setRenderHint(Poppler::Document::Antialiasing);
    m_doc->setRenderHint(Poppler::Document::TextAntialiasing);
}

bool PdfLayers::available()
{
    QMutexLocker lock(&m_mutex);
    load();
    return m_doc != nullptr;
}

QImage PdfLayers::render(int page, double dpi, const QRect& area, bool content, bool annotations, bool forms,
                         const std::function<bool()>& abort)
{
    QMutexLocker lock(&m_mutex);
    load();
    if (!m_doc)
        return QImage();
    QImage img = renderOnce(page, dpi, area, annotations, forms, abort);
    if (content || img.isNull())
        return img;
    // Without content: what the annotations and fields add to the bare content, on white.
    const QImage bare = renderOnce(page, dpi, area, false, false, abort).convertToFormat(img.format());
    if (bare.size() != img.size())
        return QImage();
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const auto* base = reinterpret_cast<const QRgb*>(bare.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (line[x] == base[x])
                line[x] = white;
        }
    }
    return img;
}

} // namespace fixdoc
