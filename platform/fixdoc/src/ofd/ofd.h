// OFD documents: package, model, painting and text.
#pragma once

#include "core/backend.h"
#include "fonts/fonts.h"
#include "fonts/fontsubset.h"
#include "package/package.h"
#include "core/symboltext.h"
#include "core/xmlnode.h"
#include "convert/ofdimporter.h"
#include "ofd/ofdannotations.h"
#include "ofd/ofdobjecteditor.h"
#include "sign/ofdsignatures.h"

#include <QHash>
#include <QSet>
#include <QImage>
#include <QBrush>
#include <QTransform>
#include <QMutex>
#include <QWaitCondition>
#include <vector>
#include <functional>
#include <list>
#include <map>
#include <tuple>

namespace fixdoc {

struct OfdFont {
    QString name, family, charset;
    bool bold = false, italic = false;
    QString file;
};
struct OfdColorSpace {
    QString type = QStringLiteral("RGB");
    int bpc = 8;
    QStringList palette;
};
struct OfdMedia {
    QString type, format, file;
    QString global;   // JBIG2 images: the file of their global segments
};
struct OfdUnit {
    double w = 0, h = 0;
    const XNode* node = nullptr;
};

struct ResSet {
    QHash<qint64, OfdFont> fonts;
    QHash<qint64, OfdColorSpace> colorSpaces;
    QHash<qint64, const XNode*> drawParams;
    QHash<qint64, OfdMedia> media;
    QHash<qint64, OfdUnit> units;
    std::vector<std::shared_ptr<XNode>> trees;
};

struct LoadedPage {
    std::shared_ptr<XNode> root;
    QString path;
    QRectF box;          // millimetres
    ResSet res;
    struct Tpl { qint64 id; QString zorder; };
    QList<Tpl> templates;
};

// A page of the list: its ID, and its content part, resolved on first use where the list was
// read from its bytes (then only where its BaseLoc sits in the document's location pool).
struct PageRef {
    qint64 id = 0;
    QString path;      // resolved; empty while locAt names the BaseLoc
    int locAt = -1;    // in OfdBackend::m_pageLocs (the document part's bytes), as written
    int locLen = 0;
};

struct DrawParamState {
    double lineWidth = 0.353;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    Qt::PenCapStyle cap = Qt::FlatCap;
    QVector<qreal> dash;
    double dashOffset = 0;
    double miter = 4.234;
    const XNode* fill = nullptr;
    const XNode* stroke = nullptr;
};
class OfdBackend;

// Page `page` of a PDF source as drawing objects into *out; false with *why when it cannot be
// read that way (out->undrawable then says whether any rasteriser could draw it, within the
// page's budget). *spentMs gets the time the read took of the page's budget.
using PageContentReader =
    std::function<bool(int page, pagemodel::PageContent* out, QString* why, qint64* spentMs)>;

// A text object's font, its system stand-in, and their faces on this thread.
struct TextFaces {
    FontKey key;
    std::shared_ptr<FontFace> keyFace;
    SymbolText symbols;
    // The system face drawing the font is of the very family it names: its glyphs are the named ones.
    bool namedFace = false;
    // The font named is a Chinese system font that sets ASCII in half a cell and the rest in whole
    // ones, drawn here by a stand-in of other widths.
    bool halfWidthAscii = false;

    // How far the font moves the pen past `ch`, in ems: its program's advance; else, in a run laid
    // out by DeltaX (its writer measured the font it names), the named font's where its name tells
    // it; else that of the glyph drawn for it (a standard PDF font's metric-compatible face). Every
    // drawing, measure and hit test of OFD text takes a character's width from here.
    double advance(uint ch, bool laidOut) const;

    // The system faces drawing what the font's own program lacks: its stand-in, and a Chinese
    // face for what that lacks too. Found on first use: finding them reads the font
    // configuration, which a page whose embedded programs have every glyph never needs.
    FontFace* fallbackFace() const;
    FontFace* chineseFace() const;

private:
    friend class OfdBackend;
    void findStandIns() const;
    OfdBackend* m_doc = nullptr;
    OfdFont m_font;
    bool m_hasFont = false, m_bold = false, m_italic = false;
    mutable std::shared_ptr<FontFace> m_fallbackFace, m_chineseFace;
};

// One pass over a page: painting (painter set) or collecting characters (chars set).
class OfdWalker {
public:
    OfdWalker(OfdBackend* doc, const ResSet* pageRes, QPainter* p, QList<TextChar>* chars,
              const PaintJob* job = nullptr)
        : m_doc(doc), m_res(pageRes), m_p(p), m_chars(chars), m_job(job),
          m_unitObjects(job ? job->unitObjects : m_ownUnitObjects)
    {}
    ~OfdWalker() { releaseStaleGlyphMasks(); }
    OfdWalker(const OfdWalker&) = delete;
    OfdWalker& operator=(const OfdWalker&) = delete;
    void walkContainer(const XNode& n, const QTransform& t, const DrawParamState& dp, double alpha, int depth);
    DrawParamState resolveLayer(const XNode& layer) const { return resolve(layer, DrawParamState()); }

private:
    void object(const XNode& o, const QTransform& t, const DrawParamState& dp, double alpha, int depth);
    void text(const XNode& o, const QTransform& t, const DrawParamState& dp, double alpha);
    void path(const XNode& o, const QTransform& t, const DrawParamState& dp, double alpha);
    void image(const XNode& o, const QTransform& t, double alpha);
    bool applyClips(const XNode& o, const QTransform& boundaryT, const QTransform& objT, const DrawParamState& dp);
    // Draws a composite graphic unit's content; skips a unit inside itself and, once the
    // job (or this walker) has drawn kMaxUnitObjects objects from units, every further unit.
    void unit(const OfdUnit& u, const QTransform& t, const DrawParamState& dp, double alpha, int depth);
    QBrush brushFor(const XNode* colour, const QBrush& def, double alpha) const;
    DrawParamState resolve(const XNode& o, const DrawParamState& inherited) const;
    const TextFaces& textFont(const OfdFont* f, bool bold, bool italic);
    OfdBackend* m_doc;
    const ResSet* m_res;
    QPainter* m_p;
    QList<TextChar>* m_chars;
    const PaintJob* m_job;
    // Fonts met so far in this pass: most text objects of a page share a few, and looking
    // them up in the document takes its lock.
    std::map<std::tuple<const OfdFont*, bool, bool>, TextFaces> m_textFonts;
    std::vector<const OfdUnit*> m_openUnits; // the units being drawn, outermost first
    qint64 m_ownUnitObjects = 0;             // objects drawn from units, without a job
    qint64& m_unitObjects;                   // the job's count, else the walker's own
};

class OfdBackend : public Backend {
public:
    bool load(const QByteArray& data, QString* error, const OpenOptions& options = OpenOptions());
    bool loadFile(const QString& path, QString* error, const OpenOptions& options = OpenOptions());

    Format format() const override { return Format::Ofd; }
    OfdBackend* ofd() override { return this; }
    bool supports(Feature) const override { return true; }
    int pageCount() const override { return m_pages.size(); }
    QSizeF pageSize(int page) const override;
    QPointF pageOrigin(int page) override;
    qint64 pageId(int page) const override;
    int pageForId(qint64 id) const override;
    bool paint(QPainter* p, int page, const PaintJob& job, QString* error) override;
    QList<TextChar> text(int page) override;
    QList<OutlineItem> outline() override;
    QList<DocAction> documentActions();       // ofdextra.cpp
    QList<FontResource> fontResources() override;
    QList<MediaResource> mediaResources();
    void setOutline(const QList<OutlineItem>& items);
    QList<Bookmark> bookmarks();
    void setBookmarks(const QList<Bookmark>& items);
    QList<Annotation> annotations(int page) override { return m_annots.annotations(page); }
    OfdAnnotations& annots() { return m_annots; }
    OfdImporter& importer() { return m_importer; }
    // Typed page objects; edits write the page of the opened body and version.
    OfdObjectEditor& objects() { return m_objects; }
    OfdSignatures& signing() { return m_signing; }
    QList<Attachment> attachments();
    QByteArray attachmentData(int index);
    bool addAttachment(const QString& name, const QByteArray& data, const QString& format);
    bool removeAttachment(int index);
    QList<CustomTag> customTags();
    QByteArray customTagData(int index);
    bool setCustomTagData(int index, const QByteArray& xml);
    Permissions permissions() override;
    void setPermissions(const Permissions& p);
    DocInfo docInfo() override;
    void setDocInfo(const DocInfo& info);
    ViewPreferences viewPreferences();
    // ofdbodies.cpp
    int docBodyCount();
    int docIndex() { return m_docIndex; }
    int docVersion() { return m_version; }
    QString docRootPath() { return m_docPath; }
    QList<DocVersion> versions(int docIndex);
    QString docBodyTitle(int docIndex);
    QList<PageTemplate> templates();
    void setTemplateVisible(qint64 id, bool visible);
    bool templateVisible(qint64 id);
    void setBodyVisible(int page, bool visible);
    bool bodyVisible(int page);
    bool deletePage(int page);
    bool movePage(int from, int to);
    bool insertBlankPage(int at, const QSizeF& sizeMm);
    // `report` (may be null) gets the source pages that came in as pictures because their
    // content could not be carried as page objects, and those that came with their text alone.
    // `read` (may be empty) gives a PDF page's content in place of reading it here. `abort`
    // (may be null) is asked inside each page's reading and drawing; true gives up the pages.
    // A PDF page past `budget` comes in with its text alone.
    bool insertPages(int at, const Document& source, const QList<int>& pages, ConvertReport* report = nullptr,
                     const PageContentReader& read = {}, const std::function<bool()>* abort = nullptr,
                     const PageBudget& budget = PageBudget());
    // zlib's level for the parts written from now on (-1: its default).
    void setPackLevel(int level) { m_pkg.setPackLevel(level); }
    // Deletes the page and its content part (a page nothing else refers to, as a new
    // document's blank one).

    bool copyPage(int from, int to);
    bool rotatePage(int page, int degrees);
    bool clipPage(int page, const QRectF& marginsMm, const QSizeF& newSizeMm);
    bool clipPages(const QList<PageClip>& clips);
    static QByteArray blankPackage(const QSizeF& pageSizeMm, int pages);
    QByteArray partData(const QString& path) { return m_pkg.read(path); }
    QStringList partNames() { return m_pkg.names(); }
    bool partChanged(const QString& path) { return m_pkg.isChanged(path) || m_pkg.isRemoved(path); }
    QByteArray savedPartData(const QString& path, bool* present) { return m_pkg.readSaved(path, present); }
    void markSaved() { m_pkg.markSaved(); }
    bool setPartData(const QString& path, const QByteArray& data); // ofdparts.cpp
    // ofdresources.cpp
    qint64 addImageResource(const QByteArray& data, QString* error);
    qint64 addGraphicUnit(const QPainterPath& path, const QColor& fill, QRectF* box, QString* error);
    QByteArray resourceData(qint64 id, QString* error);
    QByteArray coverData();
    qint64 newObjectId();
    int addCustomTag(const QByteArray& xml, const QString& nameSpace, QString* error);
    bool isModified() const override { return m_pkg.isModified(); }
    QByteArray content(QString* error) override;
    bool writeContent(QIODevice* out, QString* error) override;

    // Used by the walker.
    const OfdFont* font(const ResSet* page, qint64 id) const;
    const XNode* drawParam(const ResSet* page, qint64 id) const;
    const OfdColorSpace* colorSpace(const ResSet* page, qint64 id) const;
    const OfdUnit* unit(const ResSet* page, qint64 id) const;
    // The image resource decoded to cover `drawn` device pixels (invalid: its own size).
    QImage image(const ResSet* page, qint64 id, const QSize& drawn = QSize());
    // The stored bytes of picture `id` when they are a JPEG file; empty otherwise.
    QByteArray jpegBytes(const ResSet* page, qint64 id);
    FontKey fontKey(const OfdFont* f, bool bold, bool italic);
    // The installed Chinese face for what the system stand-in of `f` lacks.
    FontKey chineseKey(const OfdFont* f, bool bold, bool italic);
    // The faces text in `f` is drawn with on this thread (null `f`: the default font).
    TextFaces textFaces(const OfdFont* f, bool bold, bool italic);
    FontCache& fonts() { return m_fonts; }
    // Reads the document's resources unless done, which starts its installed fonts loading: a
    // render calls it first, so that they load while its page buffer is made and its page read.
    void prepareToPaint();
    const OfdColorSpace* defaultColorSpace() const { return m_defaultCs.type.isEmpty() ? nullptr : &m_defaultCs; }

private:
    // What every open does once the package is open: the entry document and its pages.
    bool loadPackage(QString* error, const OpenOptions& options);
    void ensureResources();
    // The document's own resource file (the first listed, else a new one referenced from
    // CommonData, not yet written). False with *error when it is damaged.
    bool documentRes(QString* resPath, std::shared_ptr<XNode>* res, QString* error);
    void loadRes(const QString& path, ResSet* into);
    // The part that a file reference `ref` of resource file `resPath` (BaseLoc `base`) names.
    QString resourceFile(const QString& resPath, const QString& base, const QString& ref) const;
    std::shared_ptr<LoadedPage> loadPage(const QString& path, QString* error);
    std::shared_ptr<LoadedPage> page(int index, QString* error);
    // The page if it is among the recently loaded ones (made most recent); m_lazy held.
    std::shared_ptr<LoadedPage> cachedPage(int index);
    std::shared_ptr<LoadedPage> templatePage(qint64 id);
    void paintLayers(QPainter* p, const LoadedPage& lp, const QString& type, const QTransform& t,
                     QList<TextChar>* chars, const PaintJob* job = nullptr);
    void paintTemplates(QPainter* p, const LoadedPage& lp, const QString& zorder, const QTransform& t,
                        QList<TextChar>* chars, const PaintJob* job = nullptr);
    QTransform pageTransform(const LoadedPage& lp) const;
    // Takes out the outline entries, bookmarks and links that lead to the deleted page of ID `pageId`,
    // and the Gotos to it or its bookmarks elsewhere; `links`: the annotation and page parts too.
    void dropGotosTo(qint64 pageId, bool links);
    // The resource files page content `contentPath` names.
    QStringList pageResFiles(const QString& contentPath);
    // The font, media and colour profile parts resource file `resPath` names.
    QSet<QString> resourceFileParts(const QString& resPath);
    // Removes the resource files of a deleted page, and the parts they name, that nothing else names.
    void dropPageResources(const QStringList& files);
    // Removes a part and what was read from it.
    void dropPart(const QString& path);
    std::vector<const XNode*> docBodies() const;
    // The Document.xml of the chosen body and version (ofdbodies.cpp).
    QString selectDocRoot(const OpenOptions& options, QString* error);
    void commitDocument();
    void commitOfd();
    XNode* docChild(const QString& name, bool create);
    // The Pages element of the document tree with every entry in it, for an edit or the
    // write (the tree is opened without them); null when the part cannot be read again.
    XNode* pageList(bool create);
    QString newId();
    // Page edits (ofdpages.cpp)
    bool insertPageNode(int at, qint64 id, const QString& contentPath);
    QString freePageDir() const;
    void reindexPages();
    // Makes pageForId answer for m_pages as they are now: by binary search where the IDs
    // ascend, as producers number pages, else through a table (the last page of an ID wins).
    void indexPageIds();
    // The content part of page `index` (0-based, in range).
    QString pagePath(int index) const;
    void inlineTemplates(XNode& pageRoot);
    // Page `page` of `src` (not OFD) as one picture, a PDF page's words over it as invisible text.
    // `drawn` false: the page without its picture (one no rasteriser can draw), words only.
    // `abort` (may be null) is asked while the picture is drawn; true gives it up (false).
    bool insertPicturePage(int at, const Document& src, int page, bool drawn = true,
                           const std::function<bool()>* abort = nullptr);

    // Renders run side by side (Document's shared lock); this guards what they load
    // on first use: pages, templates, resources, decoded images, font keys, page
    // sizes, annotation files and signatures. Held only while looking up or storing
    // (pages and pictures are read and decoded outside it), never while painting, and
    // never taken twice on one thread.
    mutable QMutex m_lazy;
    Package m_pkg;
    std::shared_ptr<XNode> m_ofd;
    XNode* m_body = nullptr;
    int m_docIndex = 0, m_version = -1;
    QString m_docPath, m_docDir;
    std::shared_ptr<XNode> m_doc;
    bool m_pagesInTree = true;   // false: m_doc's Pages element is still empty (see pageList)
    QVector<PageRef> m_pages;
    QByteArray m_pageLocs; // the document part as opened, where the list's BaseLocs are read
    // Page ID -> index into m_pages, kept only where the IDs do not ascend (see indexPageIds).
    QHash<qint64, int> m_pageById;
    bool m_idsAscending = false;
    QRectF m_defaultBox;
    OfdColorSpace m_defaultCs;
    bool m_resLoaded = false;
    ResSet m_docRes;
    QHash<qint64, QString> m_templatePaths;
    QHash<qint64, QString> m_templateOrder;
    std::map<qint64, std::shared_ptr<LoadedPage>> m_templates;
    QHash<QString, std::shared_ptr<LoadedPage>> m_templateFiles;         // the same, by file: IDs may share one
    std::list<std::pair<int, std::shared_ptr<LoadedPage>>> m_pageCache;  // most recent first
    mutable QHash<QString, QSizeF> m_sizeCache;  // page file -> size (ofdpagesize.cpp)
    QSet<qint64> m_hiddenTemplates, m_hiddenBodies;  // template IDs, page IDs
    FontCache m_fonts;
    QHash<QString, FontKey> m_fontKeys;
    struct DecodedImage {
        QImage image;
        QSize drawn;           // the size it was decoded for
        bool full = true;      // decoded at the picture's own size
        bool anySize = false;  // decoded whole though asked for less: its format decodes whole
        quint64 lastDrawn = 0; // m_pagesPainted when it was last drawn
        quint64 used = 0;      // m_pictureUses when it was last drawn
        int page = 0;          // the page it was last drawn on; 0: not known
    };
    QMultiHash<QString, DecodedImage> m_images; // file -> its decodes, one for each size drawn
    quint64 m_pictureUses = 0;
    // Pictures a render is decoding: renders of pages that share one (a watermark, a logo)
    // wait for that decode rather than each making its own.
    QSet<QString> m_decoding;
    QWaitCondition m_decoded; // with m_lazy
    qint64 m_imageBytes = 0;
    // Pages painted so far, counted when a paint turns to another page than the last one.
    quint64 m_pagesPainted = 0;
    int m_lastPagePainted = 0;
    QHash<int, int> m_pagesInPaint; // page -> paints of it under way
    // A paint of page `pageNo` starts: counts it and lets go of the decoded pictures that neither
    // a page under way nor the last few pages painted drew. Takes m_lazy.
    void paintStarts(int pageNo);
    // A paint of page `pageNo` is over. Takes m_lazy.
    void paintEnds(int pageNo);
    // Drops the least recently drawn decoded images until `bytes` more fit the budget; m_lazy held.
    void makeRoomForPicture(qint64 bytes);
    qint64 m_maxId = 0;
    OfdAnnotations m_annots{*this};
    OfdImporter m_importer{*this};
    OfdObjectEditor m_objects{*this};
    OfdSignatures m_signing{*this};
    friend class OfdWalker;
    friend class OfdSignatures;
    friend class OfdAnnotations;
    friend class OfdImporter;
    friend class OfdObjectEditor;
};

// Maps the boundary space of object `o` by `a` (boundary mm to new boundary mm): its CTM and
// the areas of its clips drawn in boundary space follow, so the object stays as drawn on the
// page when its boundary moves or is scaled by `a`.
void mapBoundarySpace(XNode& o, const QTransform& a);

} // namespace fixdoc
