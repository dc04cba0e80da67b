// An OFD page's objects as typed records: read, added, changed, reordered, clipped and removed,
// each edit writing the page of the opened body and version (ofdobjects.cpp).
#pragma once

#include "fixdoc/fixdocument.h"
#include "fixdoc/pageobject.h"
#include "core/xmlnode.h"

#include <QList>
#include <QString>
#include <memory>

namespace fixdoc {

class OfdBackend;
struct LoadedPage;
struct OfdFont;
struct ResSet;

class OfdObjectEditor {
public:
    explicit OfdObjectEditor(OfdBackend& backend) : m_backend(backend) {}
    OfdObjectEditor(const OfdObjectEditor&) = delete;
    OfdObjectEditor& operator=(const OfdObjectEditor&) = delete;

    QList<PageObject> pageObjects(int page);
    bool updatePageObject(int page, const PageObject& x, int fields, QString* error);
    qint64 addPageObject(int page, const PageObject& x, QString* error);
    qint64 insertPageObject(int page, const PageObject& x, qint64 afterId, QString* error);
    qint64 textFont(int page, const QString& family, bool bold, bool italic, const QString& text, QString* error);
    TextMetrics textMetrics(int page, qint64 fontId, const QString& text, bool laidOut);
    bool removePageObject(int page, qint64 id, QString* error);
    bool setPageObjectOrder(int page, qint64 id, bool toFront, QString* error);
    bool setPageObjectClip(int page, qint64 id, const QRectF& clip, QString* error);

private:
    // The lowest-ID font resource of `family` with exactly this weight and style whose
    // embedded program (if any) has every character of `text`; added to the document's
    // resources as a system font when none is. 0 with *error when they cannot be written.
    qint64 fontResourceFor(const ResSet* page, const QString& family, bool bold, bool italic, const QString& text,
                           QString* error);
    // Whether the font's embedded program draws every character of `text` (a system font does).
    bool fontCovers(const OfdFont& f, const QString& text);
    // The page's content tree for an edit, and writing it back.
    XNode* editablePage(int page, std::shared_ptr<LoadedPage>* keep, QString* error);
    void commitPage(const LoadedPage& lp);

    OfdBackend& m_backend;
};

} // namespace fixdoc
