// Transparency and shadings a converted page cannot carry as OFD objects (soft masks, groups
// that blend or knock out, blend modes, function and mesh shadings): each such area of the page
// comes as one picture of the page there, as poppler draws it.
#pragma once

#include "core/pagemodel.h"

class PDFDoc;

namespace fixdoc {

struct PaintJob;

namespace pdfcontent {

using namespace pagemodel;

// Pictures at page resolution, this many dots per inch (fewer for a very large area).
const double kAreaDpi = 192;

// Replaces the items of `content` (page `page` of `doc`) tagged with an area by one picture per
// area, in the place of the area's last item: what poppler draws there, the page's content under
// and over it and the annotations it had begun when the area was made (`annotCounts`, by area).
// The areas' text stays as invisible text for search and copy. False with *error when the job
// is stopped or a picture cannot be drawn. `copyXRef` as for readPageContent.
bool makePictureAreas(PDFDoc* doc, int page, PageContent* content, const QVector<int>& annotCounts, const PaintJob& job,
                      QString* error, bool copyXRef);

} // namespace pdfcontent
} // namespace fixdoc
