// The PDF module's reader of a page's content as drawing objects (pdfcontent.cpp).
#pragma once

#include "core/pagemodel.h"

class PDFDoc;

namespace fixdoc {

struct PaintJob;

namespace pdfcontent {

using namespace pagemodel;

// Fills `out` with what page `page` (from 1) of `doc` draws, geometry in mm on the page as shown.
// False with *error set when the page is refused (too much content, stopped by the job): the
// caller then takes it as a picture. Safe on several threads for one document when `copyXRef`
// (poppler's table copied for the read); without it the caller keeps other reads of `doc` out.
bool readPageContent(PDFDoc* doc, int page, PageContent* out, const PaintJob& job, QString* error,
                     bool copyXRef = true);

} // namespace pdfcontent
} // namespace fixdoc
