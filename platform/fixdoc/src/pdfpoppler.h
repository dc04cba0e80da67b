// poppler's parse of one version of a PDF file's bytes, shared by the view that shows its pages
// and the editor that reads its objects (pdfedit.cpp): the file is parsed once, by poppler.
#ifndef FIXDOC_PDFPOPPLER_H
#define FIXDOC_PDFPOPPLER_H

#include "backend.h"

#include <GlobalParams.h>
#include <PDFDoc.h>

#include <QByteArray>
#include <atomic>
#include <memory>

namespace fixdoc {

struct PopplerFile {
    PopplerFile();
    ~PopplerFile();
    GlobalParamsIniter params; // made before and gone after the document
    QByteArray bytes;          // poppler reads them in place
    std::unique_ptr<PDFDoc> doc;
    // poppler rebuilt the cross-reference data by a scan (at open or at a later read).
    std::atomic<bool> repaired{false};
};

// `data` parsed by poppler, opened with the user password `password` when it is encrypted;
// null with *error set when poppler cannot open it or it has no page.
std::shared_ptr<PopplerFile> openPopplerFile(const QByteArray& data, const QString& password, QString* error);

// A view of `file`'s pages that the caller owns; it keeps `file` alive.
Backend* popplerView(std::shared_ptr<PopplerFile> file);

} // namespace fixdoc

#endif
