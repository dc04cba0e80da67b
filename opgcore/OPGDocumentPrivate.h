#ifndef OPGDOCUMENTPRIVATE_H
#define OPGDOCUMENTPRIVATE_H

#include "OPGDocument.h"
#include "OPGSignManager.h"
#include <QList>
#include <QMap>
#include <QPair>
#include <memory>

class AbstractComponent;
class ContentComponent;
class OPGComponent;
class OPGSignManager;
struct vdx_document_s;
struct fz_page_s;
namespace fvbase {
class FileStamp;
}
struct fz_outline_s;

class FVOPGCORE_EXPORT OPGDocumentPrivate : public OPGSignPageMap
{
public:
    explicit OPGDocumentPrivate(OPGDocument* owner);
    virtual ~OPGDocumentPrivate();

    void close();
    void reset();

    vdx_document_s* getFileDocByPageNo(int page, int& inner);
    AbstractComponent* getComponentByPageNo(int page);
    vdx_document_s* getVdxDoc(AbstractComponent* component);
    int innerPageNoToPageNo(vdx_document_s* doc, int inner);
    OPGComponent* getOPGComponent() const;
    fz_page_s* getPageData(int page);
    int calComponentStartIndex(AbstractComponent* section, int previous, bool& blank);
    void loadComponent(AbstractComponent* component, ContentComponent* parentNode);
    void componentDestroy(QObject* component);

    // Footers.
    QString pageNumber(int number, QString format);
    static QString intToRoman(int number);
    static QString intToOrdinal(int number);

    // Outline.
    void loadOutline(AbstractComponent* component, OPGDocument::OPGOutlineItem* parent);
    OPGDocument::OPGOutlineItem* loadCatalogue(AbstractComponent* component, vdx_document_s* doc,
                                               OPGDocument::OPGOutlineItem* parent);
    void loadDocOutline(fz_outline_s* node, vdx_document_s* doc, OPGDocument::OPGOutlineItem* parent, int depth);

    static float mmConvertToPx(float mm);
    static float pxConvertToMM(float px);

    // Where the signature manager is made, loaded and released; the package's
    // signatures have no other entry point into the document.
    void createSignManager();
    void loadSignManager();
    void releaseSignManager();

    OPGDocument* owner;
    OPGComponent* root;
    OPGSignManager* signManager;
    OPGDocument::OPGOutlineItem* outlineRoot;
    ContentComponent* contentRoot;
    bool modified;
    QString saveError; // why the last save failed
    int pageCount;
    QString openError; // why the last open failed, for the user
    QString filePath;  // where the package was opened or last saved
    std::unique_ptr<fvbase::FileStamp> stamp; // that file as read or written
    QList<vdx_document_s*> documents;
    QMap<vdx_document_s*, AbstractComponent*> componentOfDocument;
    // First package page of the document's first page, and its start number.
    QMap<vdx_document_s*, QPair<int, int>> pageMap;
    QMap<int, fz_page_s*> pageCache;

private:
    void dropPageCache();
    void clearMapping();
};

#endif
