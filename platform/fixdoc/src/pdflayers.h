// PDF renders that leave out some of a page's layers (its content, its annotations, its form
// fields), which the shared poppler document cannot do without changing what every other render
// sees: a private copy of the document, used by one render at a time, carries the choice.
#ifndef FIXDOC_PDFLAYERS_H
#define FIXDOC_PDFLAYERS_H

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QRect>

#include <functional>
#include <memory>

namespace Poppler {
class Document;
}

namespace fixdoc {

class PdfLayers {
public:
    // data: the document's bytes (kept by the caller, outliving this), loaded again on the first
    // render; an encrypted document, whose password is not kept, cannot be.
    explicit PdfLayers(const QByteArray& data);
    ~PdfLayers();

    // The page (from 0) at dpi over `area` (pixels at that dpi) with the layers asked for; null
    // when the copy cannot be loaded or poppler fails. Without content the other layers are
    // drawn on white.
    QImage render(int page, double dpi, const QRect& area, bool content, bool annotations, bool forms,
                  const std::function<bool()>& abort);
    // False once the copy could not be loaded: the caller renders every layer instead.
    bool available();

private:
    void load();
    QImage renderOnce(int page, double dpi, const QRect& area, bool annotations, bool forms,
                      const std::function<bool()>& abort);

    const QByteArray& m_data;
    QMutex m_mutex;
    std::unique_ptr<Poppler::Document> m_doc;
    bool m_loadFailed = false;
};

} // namespace fixdoc

#endif
