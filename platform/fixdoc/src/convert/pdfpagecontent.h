// The PDF module's reader of a page's content as drawing objects (pdfcontent.cpp).
#pragma once

#include "core/pagemodel.h"

#include <memory>

class PDFDoc;

namespace fixdoc {

struct PaintJob;

namespace pdfcontent {

using namespace pagemodel;

// What a document's fonts come to (programs, code maps), worked out once for all its pages;
// shared by reads on several threads. Lives no longer than its document.
class FontCache {
public:
    FontCache();
    ~FontCache();
    struct Private;
    const std::unique_ptr<Private> d;
};

// Fills `out` with what page `page` (from 1) of `doc` draws, geometry in mm on the page as shown.
// False with *error set when the page is refused (too much content, stopped by the job): the
// caller then takes it as a picture. Safe on several threads for one document when `copyXRef`
// (poppler's table copied for the read); without it the caller keeps other reads of `doc` out.
// `fonts`, when given, is `doc`'s: fonts read on one page serve the next.
bool readPageContent(PDFDoc* doc, int page, PageContent* out, const PaintJob& job, QString* error,
                     bool copyXRef = true, FontCache* fonts = nullptr);

} // namespace pdfcontent
} // namespace fixdoc
