// Fixed-document engine: OFD (own reader, renderer and writer), PDF (poppler)
// and images (QImageReader) behind one document class.
// Geometry is in page units (1/96 inch) with the origin at the page's top-left;
// page numbers count from 1.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "fixdoc/pageobject.h"

class QColor;
class QPainter;
class QPainterPath;

#if defined(BTDOCFIX_LIBRARY)
#define FIXDOC_EXPORT __attribute__((visibility("default")))
#else
#define FIXDOC_EXPORT
#endif

namespace fixdoc {

enum class Format { Ofd, Pdf, Image };

// Abilities beyond what every format does (open, page size, render and paint, text,
// outline, content bytes); ask Document::supports() rather than testing the format.
enum class Feature {
    PageObjects,     // pageObjects() and the typed object edits
    Annotations,     // stored annotations: add, remove, typed appearance
    Signatures,      // seals and signatures
    Attachments,
    CustomTags,
    PageEditing,     // insert, delete, move, copy, rotate and clip pages
    DocumentInfo,    // setDocInfo, setPermissions, setOutline, setBookmarks
    DocumentBodies,  // several bodies and versions, templates
    PackageParts,    // partData, setPartData, addImageResource
    VectorPaint      // paint() draws vectors rather than a picture
};

// One character on a page. `line` numbers the text lines (columns for vertical text)
// of the page in reading order.
struct TextChar {
    QString text;
    QRectF rect;
    qint64 objectId = 0;
    int line = 0;
    // Reading direction on the page, degrees clockwise: 0 left to right, 90 top to
    // bottom (vertical columns), 180 right to left, 270 bottom to top.
    int direction = 0;
};

struct OutlineItem {
    QString title;
    bool expanded = true;
    int page = 0;      // 0: no target
    QPointF pos;       // target position on the page
    QList<OutlineItem> children;
    QString uri;       // a web address the entry opens instead, when it has no page
};

struct Bookmark {
    QString name;
    int page = 0;
    QString type;      // XYZ, Fit, FitH, FitV, FitR
    QPointF pos;
    QPointF endPos;    // FitR only
    double zoom = 0;
};

// An action of the document (Document.xml Actions, e.g. what happens on opening) or of a link.
struct DocAction {
    QString event;     // DO (open), PO, CLICK
    QString type;      // Goto, URI, GotoA, Sound, Movie
    int page = 0;      // Goto: target page, 0 when unknown
    QString destType;  // Goto: XYZ, Fit, FitH, FitV, FitR
    QPointF pos;       // Goto: page units
    QPointF endPos;    // Goto FitR: the far corner, page units
    double zoom = 0;
    QString uri;       // URI
};

// Fonts and multimedia of the document's resources, in ID order.
struct FontResource {
    qint64 id = 0;
    QString name, family, charset;
    bool bold = false, italic = false;
    QString file;      // embedded program (package path); empty: a system font
    QString type;      // the program's kind where the format names it (PDF: "TrueType", "Type 1C", ...)
    bool embedded = false;   // the program travels in the file (OFD: `file` is set)
};
struct MediaResource {
    qint64 id = 0;
    QString type, format;
    QString file;      // package path
};

struct Annotation {
    qint64 id = 0;     // 0 on a new one: the engine assigns it
    int page = 0;
    QString type;      // Link, Path, Highlight, Stamp, Watermark, Widget (a form field's; never edited)
    QString subtype;
    QString creator;
    QString lastModDate;
    QString remark;
    bool visible = true;
    bool print = true;
    bool noZoom = false;
    bool noRotate = false;
    bool readOnly = true;
    // A Watermark annotation with the parameter "FV.Watermark" = "below" is multiplied
    // into raster renders, under the page's dark content.
    QList<QPair<QString, QString>> parameters;
    QRectF boundary;   // page units
    // Text marks: one quadrilateral per marked line, corners clockwise from the line's
    // top-left (page units); empty: the boundary is the one line.
    QList<QPolygonF> quads;
    // OFD page objects of the appearance, as XML elements in millimetres relative
    // to the boundary (for example "<ofd:PathObject .../>").
    QString appearanceXml;
    // The same drawing as typed fields, read from its path objects. On add, written as
    // path objects when appearanceXml is empty.
    AnnotAppearance appearance;
    // Link: where a click leads (Goto, URI), read from the actions of the appearance's objects.
    // On add, written on an invisible area over the boundary when the appearance has none.
    QList<DocAction> actions;
};

struct SignatureStamp {
    qint64 id = 0;
    int page = 0;      // 0: the page it names does not exist
    QRectF boundary;   // page units
    QRectF clip;       // relative to the boundary, page units; empty: none
};

struct Signature {
    QString id;
    QString type;      // Seal or Sign
    QString providerName;
    QString company;
    QString version;
    QString signatureMethod;
    QString dateTime;
    QString checkMethod;
    QList<QPair<QString, QByteArray>> references;  // file, check value (decoded)
    QList<SignatureStamp> stamps;
    QString path;      // Signature.xml in the package
};

// The outcome of checking one signature (Document::checkSignature).
struct SignatureCheck {
    enum Status {
        Valid,          // the value verifies and every protected file is unchanged
        Modified,       // the value verifies, but a protected file changed or went missing
        Invalid,        // a check failed: the value, its seal or its certificate
        Unverifiable,   // the value cannot be read, or names an algorithm not supported
        NoSignature,    // no signature with that index
        NoComponent     // no seal component to verify with
    };
    Status status = NoSignature;
    QString file;             // Modified: the first changed file (package path with a leading "/")
    bool fileMissing = false; // Modified: that file is gone
    int componentCode = 0;    // the seal component's code for Invalid or Unverifiable
    QString message;          // why, for Invalid and Unverifiable (the component's text when it gave one)
    // PDF, Valid: the signature covers an earlier revision; updates were appended after it.
    bool laterUpdates = false;
};

struct DocVersion {
    QString id;
    int index = 0;
    bool current = false;
    QString baseLoc;   // the version's file in the package
};

struct PageTemplate {
    qint64 id = 0;
    QString name;
    QString zorder;    // Background, Body or Foreground
};

struct Attachment {
    QString id;
    QString name;
    QString format;
    QString creationDate;
    QString modDate;
    double sizeKB = 0;
    bool visible = true;
    QString usage;
    QString fileLoc;
};

struct CustomTag {
    QString typeId;
    QString nameSpace;
    QString schemaLoc;
    QString fileLoc;
};

struct Permissions {
    bool edit = true;
    bool annot = true;
    bool exportable = true;
    bool signature = true;
    bool watermark = true;
    bool printScreen = true;
    bool printable = true;
    bool assemble = true; // pages may be inserted, deleted, rotated
    int copies = -1;   // -1: unlimited
    QString startDate;
    QString endDate;
};

struct DocInfo {
    QString docId, title, author, subject, abstract, creationDate, modDate,
        docUsage, cover, creator, creatorVersion;
    QStringList keywords;
    QString keywordsText;  // the keywords as one text where the file stores them so (PDF)
    QString formatVersion; // the file format's version, e.g. "1.7" for a PDF
    QList<QPair<QString, QString>> customData;
};

struct ViewPreferences {
    QString pageMode, pageLayout, tabDisplay, zoomMode;
    double zoom = 0;
    bool hideToolbar = false, hideMenubar = false, hideWindowUI = false;
};

// Which document of a multi-document OFD file to open, and in which version.
// One page's clip: margins (left, top, right, bottom mm; negative: none) and a new size (invalid: keep).
struct PageClip {
    int page = 0;
    QRectF marginsMm;
    QSizeF newSizeMm;
};

struct OpenOptions {
    int docIndex = 0;   // DocBody, from 0
    // A version's Index (its ID when it has none); -1: the version marked current,
    // else the document's own root. Ignored when the document lists no versions.
    int version = -1;
    // The password of an encrypted PDF, the owner's or the user's; used for the one open, never kept.
    QString password;
};

enum RenderFlag {
    RenderContent = 1,
    RenderAnnotations = 2,
    RenderSignatures = 4,
    RenderForPrint = 8,  // skip annotations that are not to be printed
    // Text filled from glyph outlines only, never from the glyph cache: slower, the
    // reference the cached text is checked against (PDF: every glyph through poppler's own path).
    RenderGlyphOutlines = 16,
    // Form fields (PDF); documents without them ignore the flag.
    RenderForms = 32,
    // Vector output (PDF, printers) writes the characters of OFD text as hidden text for
    // search and copy; this leaves them out, for callers that write their own.
    RenderWithoutTextLayer = 64,
    RenderDefault = RenderContent | RenderAnnotations | RenderSignatures | RenderForms
};

// What a render asks beyond page, scale and region.
struct RenderRequest {
    int flags = RenderDefault;
    QSet<qint64> hiddenAnnotations;   // left out (IDs as in annotations())
    // Asked on the rendering thread between page objects; true ends the render
    // early (null image, or false from paint). May be empty.
    std::function<bool()> abort;    // The pixels of render(): QImage::Format_RGB32, what views show, or Format_RGB888, three
    // bytes a pixel with the same colours, for callers that only write the page out (files,
    // image streams): PDF pages come in it straight from the rasteriser. Others count as RGB32.
    QImage::Format format = QImage::Format_RGB32;
};

// What a conversion into OFD met (Document::convertToOfd).
struct ConvertReport {
    QList<int> picturePages;         // source pages that came in as pictures: their content could not be carried
    QList<int> blankPages;           // source pages too complex for any rasteriser: only their text came along
    QList<int> annotationPages;      // source pages whose annotations could not be read, so did not come along
    // Areas of converted pages that came as pictures of the page there: transparency (soft masks,
    // groups, blend modes) and shadings the OFD page cannot carry. Their text stays text.
    int pictureAreas = 0;
    // Text clips (and text filled with a pattern) some of whose glyphs could not be outlined:
    // the glyphs' boxes clip there instead.
    int boxedTextClips = 0;
    bool signaturesDropped = false;  // the source was signed; signatures do not survive conversion
    bool outlineDropped = false;     // inserted pages: the source's outline did not come along
    bool attachmentsDropped = false; // inserted pages: the source's attachments did not come along
    // Links of the source left behind: their action is none the OFD carries (go-tos and web
    // addresses), or their go-to leads to a page that did not come along.
    int linksDropped = 0;
    int bookmarksDropped = 0; // the source's bookmarks to pages that did not come along
    bool cancelled = false;
};
// While it lives, counts what the engine's renders on the calling thread allocate for themselves
// (page images, the rasteriser's bitmaps, pictures decoded, layers drawn apart), each from its size
// as it is allocated: never what other renders, or earlier ones, hold. The innermost account of a
// thread counts; bytes() may be read on any thread.
class FIXDOC_EXPORT RenderAccount {
public:
    RenderAccount();
    ~RenderAccount();
    RenderAccount(const RenderAccount&) = delete;
    RenderAccount& operator=(const RenderAccount&) = delete;
    qint64 bytes() const { return m_bytes.load(std::memory_order_relaxed); }
    void add(qint64 bytes) { m_bytes.fetch_add(bytes, std::memory_order_relaxed); }
    // The calling thread's innermost account; null when none lives.
    static RenderAccount* current();

private:
    std::atomic<qint64> m_bytes{0};
    RenderAccount* m_outer;
};

// While it lives, counts the page sizes asked of the engine on the calling thread (a size may
// cost a read of the page's part): for a caller that must not ask every page's. The innermost
// count of a thread counts.
class FIXDOC_EXPORT PageSizeCount {
public:
    PageSizeCount();
    ~PageSizeCount();
    PageSizeCount(const PageSizeCount&) = delete;
    PageSizeCount& operator=(const PageSizeCount&) = delete;
    int count() const { return m_count; }
    // Counts one ask on the calling thread's innermost count, if one lives.
    static void note();

private:
    int m_count = 0;
    PageSizeCount* m_outer;
};

// What one page of a conversion into OFD may take: wall time from the start of its read, and
// what its reads and renders allocate for themselves (RenderAccount); 0 leaves either unbounded.
// A page past it comes in with its text only, counted in ConvertReport::blankPages.
struct PageBudget {
    qint64 msecs = 0;
    qint64 bytes = 0;
};

// Asked after each page with the pages done and the total, and again inside a long page with the
// same count, on the converting thread; false stops the conversion.
using ConvertProgress = std::function<bool(int done, int total)>;
class DocumentPrivate;

class FIXDOC_EXPORT Document {
public:
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Null and a reason in *error when the file cannot be opened.
    static std::unique_ptr<Document> open(const QString& path, QString* error = nullptr);
    // `nameHint` is a file name whose suffix selects the format; else the bytes decide.
    static std::unique_ptr<Document> openData(const QByteArray& data, const QString& nameHint = QString(),
                                              QString* error = nullptr);
    // The same for one document and version of a multi-document OFD file (other formats ignore them).
    static std::unique_ptr<Document> open(const QString& path, const OpenOptions& options, QString* error = nullptr);
    static std::unique_ptr<Document> openData(const QByteArray& data, const QString& nameHint,
                                              const OpenOptions& options, QString* error = nullptr);
    // Whether the file at `path` is a PDF that opens only with its password (false for any
    // other file, and for one that cannot be read).
    static bool needsPassword(const QString& path);
    // A picture file's size in page units as its resolution gives it (96 dpi when it declares
    // none), for placing it on a page; invalid for bytes that hold no picture.
    static QSizeF pictureSize(const QByteArray& bytes);

    Format format() const;
    bool supports(Feature feature) const;
    QString filePath() const;
    int pageCount() const;
    QSizeF pageSize(int page) const;          // page units; invalid for a bad page
    // Top-left of the page's shown box in the coordinates that signatures and annotations use
    // (page units): (0, 0) unless the page was clipped.
    QPointF pageOrigin(int page) const;
    qint64 pageId(int page) const;            // OFD page ID; the page number elsewhere
    int pageForId(qint64 id) const;           // 0 when unknown

    // The most pixels, and pixels a side, that one render may have: beyond them a render is
    // refused ("渲染尺寸过大"), whatever the page size or zoom, so that no page's raster takes more
    // than 288 MB (at four bytes a pixel: an A3 sheet at 600 dpi, an A1 sheet at 300 dpi).
    static constexpr qint64 kMaxRenderPixels = 72LL * 1000 * 1000;
    // A print render is one sheet at the printer's resolution, so its size comes from the sheet,
    // not the page: it may reach an A3 sheet at 1200 dpi (a laser printer's own resolution).
    static constexpr qint64 kMaxPrintPixels = 300LL * 1000 * 1000;
    static constexpr int kMaxRenderSide = 32000;
    // The largest scale, up to `scale`, at which the whole of `page` renders within those bounds
    // and within `maxPixels` (pixels per page unit); 0 for a bad page or scale.
    double boundedScale(int page, double scale, qint64 maxPixels = kMaxRenderPixels) const;
    // The page region (page units, null = whole page) at `scale` pixels per page unit,
    // turned clockwise by `rotation` degrees; RGB32 (or what the request below asks). Null
    // image on failure.
    // Safe to call from several threads at once.
    QImage render(int page, double scale, double rotation = 0, const QRectF& region = QRectF(),
                  int flags = RenderDefault) const;
    // The same, leaving out the listed annotations (IDs as in annotations()).
    QImage render(int page, double scale, double rotation, const QRectF& region, int flags,
                  const QSet<qint64>& hiddenAnnotations) const;
    // The same with every wish of `request`; *error tells why the image is null
    // ("渲染已取消" when `request.abort` ended it).
    QImage render(int page, double scale, double rotation, const QRectF& region, const RenderRequest& request,
                  QString* error = nullptr) const;
    // Lets go of the memory renders keep for the next ones (idle render devices' pages, idle
    // page buffers) and hands the heap's free pages back to the system: for a view with
    // nothing left to render for a while. Later renders map theirs again. Safe beside renders.
    void releaseRenderMemory() const;
    // Bytes renders keep for the next ones: what releaseRenderMemory() lets go.
    qint64 keptRenderBytes() const;
    // True when renders of `page` so far show that rendering a part of it costs about what the
    // whole page costs (a page drawn from one large picture); false while an edit holds the
    // document. Never waits.
    bool pageCostIsWhole(int page) const;
    // Why `page` renders only in part or not at all though it is no blank page (content it
    // names is missing or cannot be read, as in a damaged file); empty when its content reads
    // whole. Safe beside renders.
    QString pageDamage(int page) const;
    // Paints the page in page units with the painter's current transformation
    // (vector output for OFD, e.g. onto a QPdfWriter or a printer).
    bool paint(QPainter* painter, int page, int flags = RenderDefault) const;
    bool paint(QPainter* painter, int page, int flags, const QSet<qint64>& hiddenAnnotations) const;
    bool paint(QPainter* painter, int page, const RenderRequest& request, QString* error = nullptr) const;

    // The page's characters in reading order: blocks (columns, table cells apart) one after the
    // other, each line along its own direction, one space between words.
    QList<TextChar> pageText(int page) const;
    QString pageString(int page) const;       // lines joined by '\n'
    // Pages first..last's text (as pageText) handed to `take` in page order on the calling
    // thread: read on the usable cores a few pages ahead of `take` and not kept afterwards.
    void readPageTexts(int first, int last,
                       const std::function<void(int page, const QList<TextChar>& text)>& take) const;
    // One entry per hit: the rectangles of its characters, merged per line.
    QList<QList<QRectF>> search(int page, const QString& needle,
                                Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    QList<OutlineItem> outline() const;
    void setOutline(const QList<OutlineItem>& items);
    QList<Bookmark> bookmarks() const;
    void setBookmarks(const QList<Bookmark>& items);

    QList<Annotation> annotations(int page) const;
    // The same, asking `cancelled` on the calling thread before each annotation it reads; once
    // it answers true the read is abandoned and the list is empty. Safe beside renders.
    QList<Annotation> annotations(int page, const std::function<bool()>& cancelled) const;
    qint64 addAnnotation(const Annotation& annot);  // 0 when refused
    bool removeAnnotation(int page, qint64 id);
    // Changes annotation annot.id of annot.page in place (a PDF keeps its object number); false
    // when it is not there or the change is refused, the annotation then unchanged.
    bool replaceAnnotation(const Annotation& annot);

    QList<Signature> signatures() const;
    QByteArray signedValue(int index) const;   // SignedValue.dat
    QByteArray sealData(int index) const;      // the seal structure
    QByteArray signatureFile(int index) const; // Signature.xml bytes
    QImage sealImage(int index) const;         // the seal picture; null when none
    // Removes the signature's files and its list entry (the list when it was the last).
    bool removeSignature(int index);
    // Checks signature `index`: its signed value through the seal component's function
    // table (slots 11 and 13), then every file it protects with the digest method it names
    // (SM3, SHA-1, SHA-256 or MD5 by name or OID; MD5 when it names none).
    SignatureCheck checkSignature(int index, void* sealFunctionTable) const;
    // Indexes of the OFD signatures that saving now would break: a file one protects was
    // written or removed since the document was opened and no longer has its check value.
    // Files no signature protects may change freely. Empty for other formats.
    QList<int> signaturesBrokenByChanges() const;
    // Signs an OFD document with a seal component's function table (pointer-sized
    // slots, handed over unchanged) and a seal (its SES_Seal bytes or identifier).
    // Each stamp names a page, a boundary and an optional clip (page units); several
    // make a cross-page seal. Every package file except the signature files is
    // protected. The new index, or -1 with *error set.
    int addSignature(void* sealFunctionTable, const QByteArray& seal, const QList<SignatureStamp>& stamps,
                     QString* error = nullptr);

    QList<Attachment> attachments() const;
    QByteArray attachmentData(int index) const;
    bool addAttachment(const QString& name, const QByteArray& data, const QString& format = QString());
    bool removeAttachment(int index);

    QList<CustomTag> customTags() const;
    QByteArray customTagData(int index) const;
    bool setCustomTagData(int index, const QByteArray& xml);
    // Adds a custom tag file (OFD) under `nameSpace`, creating the document's tag list
    // when it has none. Its index in customTags(), or -1 with *error set.
    int addCustomTag(const QByteArray& xml, const QString& nameSpace, QString* error = nullptr);

    Permissions permissions() const;
    void setPermissions(const Permissions& p);
    DocInfo docInfo() const;
    void setDocInfo(const DocInfo& info);
    ViewPreferences viewPreferences() const;
    QList<DocAction> documentActions() const;
    QList<FontResource> fontResources() const;
    QList<MediaResource> mediaResources() const;

    // OFD files may hold several documents (DocBody); this object shows the one opened
    // (the first unless OpenOptions named another).
    int docBodyCount() const;                      // 1 for other formats
    int docIndex() const;                          // the DocBody shown, from 0
    int docVersion() const;                        // the version shown; -1: the document's own root
    QString docRootPath() const;                   // OFD: the Document.xml shown (package path)
    QList<DocVersion> versions(int docIndex = 0) const;
    QString docBodyTitle(int docIndex) const;      // the DocBody's own title in OFD.xml
    // Template pages and page bodies can be hidden from rendering (not saved).
    QList<PageTemplate> templates() const;         // in document order
    void setTemplateVisible(qint64 templateId, bool visible);
    bool templateVisible(qint64 templateId) const;
    void setBodyVisible(int page, bool visible);   // the page's own layers
    bool bodyVisible(int page) const;

    bool deletePage(int page);
    bool movePage(int from, int to);
    // Page edits of OFD documents; false (nothing changed) when refused.
    bool insertBlankPage(int at, const QSizeF& sizeMm);
    // The listed pages of `source`: an OFD's as they are, a PDF's converted into page objects,
    // images as pictures; `report` (optional) gets the source pages that could not be carried.
    bool insertPages(int at, const Document& source, const QList<int>& pages, ConvertReport* report = nullptr);
    bool copyPage(int from, int to);
    bool rotatePage(int page, int degrees);   // multiples of 90, clockwise
    // Cuts margins (left, top, right, bottom mm; negative: none) and sets a new size (invalid: keep).
    bool clipPage(int page, const QRectF& marginsMm, const QSizeF& newSizeMm);
    // Every listed page clipped as clipPage does, or none when one of them is refused.
    bool clipPages(const QList<PageClip>& clips);
    // The listed pages of `source` (PDF, image or OFD) as a new OFD document: text, paths and
    // pictures as page objects, with the outline, bookmarks, document information and links the
    // source has. Null when cancelled (report->cancelled) or failed (*error).
    // Each page within `budget`.
    static std::unique_ptr<Document> convertToOfd(const Document& source, const QList<int>& pages,
                                                  const ConvertProgress& progress = {},
                                                  ConvertReport* report = nullptr, QString* error = nullptr,
                                                  const PageBudget& budget = PageBudget());
    // Every page of each of `sources`, one source after the other, converted as above into one
    // new OFD: each source's outline and bookmarks in turn and its links; the first source's
    // information.
    // The report names pages as they stand in the new document; *failedSource (optional) gets
    // the index of the source that could not be converted, else -1.
    static std::unique_ptr<Document> convertToOfd(const QList<const Document*>& sources,
                                                  const ConvertProgress& progress = {}, ConvertReport* report = nullptr,
                                                  QString* error = nullptr, int* failedSource = nullptr,
                                                  const PageBudget& budget = PageBudget());
    // A new OFD package with `pages` blank pages.
    static std::unique_ptr<Document> createOfd(const QSizeF& pageSizeMm, int pages = 1, QString* error = nullptr);

    // Raw package access (OFD): current bytes of a part, empty when absent.
    // The stored bytes of media resource `id` (a picture, a sound); empty with *error set
    // when the document has no such resource.
    QByteArray resourceData(qint64 id, QString* error = nullptr) const;
    // The document's cover picture as stored; empty when it has none.
    QByteArray coverData() const;
    QByteArray partData(const QString& path) const;
    QStringList partNames() const;
    // Whether the part was written or removed since the document was opened (OFD).
    bool partChanged(const QString& path) const;
    // The part as the document's file holds it: as opened, or as at the last markSaved() (OFD);
    // *present tells whether the file has it. Signatures are checked against these bytes.
    QByteArray savedPartData(const QString& path, bool* present) const;
    // The document's file now holds the current content (it was saved to its own file).
    void markSaved();
    // Replaces an existing part's bytes (OFD pages, resources and other parts the
    // engine re-reads; not OFD.xml, Document.xml or annotation lists). False when refused.
    bool setPartData(const QString& path, const QByteArray& data);
    // Adds an image (PNG, JPEG, BMP, GIF or TIFF bytes kept as they are; other readable
    // formats stored as PNG) to the document's own resources (OFD), creating the resource
    // file when the document has none. Its resource ID, or 0 with *error set.
    qint64 addImageResource(const QByteArray& data, QString* error = nullptr);
    // Adds a reusable drawing, `path` (page units) filled with `fill`, to the document's own
    // resources (OFD, a composite graphic unit); *box gets the path's bounds, the unit's
    // origin at their top-left. Its resource ID, or 0 with *error set.
    qint64 addGraphicUnit(const QPainterPath& path, const QColor& fill, QRectF* box = nullptr,
                          QString* error = nullptr);
    // A new unused object ID for content written through setPartData (OFD); 0 elsewhere.
    qint64 newObjectId();

    // Typed page objects (OFD; empty or false elsewhere), top-level objects of the page's
    // content layers in content order. Edits land in the body and version that was opened
    // and write back every attribute they do not name as it was.
    QList<PageObject> pageObjects(int page) const;
    // Writes the PageObjectField `fields` of `object` (found by its ID).
    bool updatePageObject(int page, const PageObject& object, int fields, QString* error = nullptr);
    // Adds the object to its layer (or the first body layer); its new ID, or 0 with *error set.
    qint64 addPageObject(int page, const PageObject& object, QString* error = nullptr);
    // The same, placed right after the object `afterId` in content order (0: as addPageObject).
    qint64 insertPageObject(int page, const PageObject& object, qint64 afterId, QString* error = nullptr);
    // The font resource a text of `family` (weight, style) showing `text` is written with on
    // `page`: one of that family and style whose embedded program, if any, has every
    // character; added as a system font when none is. 0 with *error set when refused.
    qint64 textFont(int page, const QString& family, bool bold, bool italic, const QString& text,
                    QString* error = nullptr);
    // How font resource `fontId` (as drawn, embedded or its system stand-in) sets `text`; in a run
    // laid out by DeltaX (`laidOut`), a character it leaves out is as wide as the named font sets it.
    TextMetrics textMetrics(int page, qint64 fontId, const QString& text, bool laidOut = false) const;
    bool removePageObject(int page, qint64 id, QString* error = nullptr);
    // Puts the object in front of (or behind) everything else on the page.
    bool setPageObjectOrder(int page, qint64 id, bool toFront, QString* error = nullptr);
    // Replaces the object's clips by one rectangle (page units, on the page).
    bool setPageObjectClip(int page, qint64 id, const QRectF& clip, QString* error = nullptr);
    // An image object shows the picture bytes, kept as a new resource (others using the old one keep it).
    bool replaceObjectImage(int page, qint64 id, const QByteArray& picture, QString* error = nullptr);
    // Writes the AnnotAppearanceField `fields` onto every path object of the annotation's appearance.
    bool setAnnotationAppearance(int page, qint64 id, const AnnotAppearance& appearance, int fields,
                                 QString* error = nullptr);
    // Gives the annotation the box `boundary` (page units) with nothing of it moving on the page:
    // the objects of its appearance shift by the change, and a path object over the whole old
    // box is made to cover the whole new one.
    bool setAnnotationBoundary(int page, qint64 id, const QRectF& boundary, QString* error = nullptr);
    // The box of the ink `appearance` puts on the page (page units, in its paths' coordinates):
    // fills, and strokes with the joins and caps its path objects are written with (miters up
    // to the format's default limit, flat caps). Null when it draws no path.
    static QRectF appearanceInk(const AnnotAppearance& appearance);

    // The listed pages (empty: all) as a PDF with a text layer, written to a temporary
    // file beside `path` and renamed only when complete. False with *error set.
    bool exportPdf(const QString& path, const QList<int>& pages = QList<int>(), QString* error = nullptr) const;
    // The same, asking `abort` before each page; when it answers true nothing is written and
    // *error is "导出已取消".
    bool exportPdf(const QString& path, const QList<int>& pages, const std::function<bool()>& abort,
                   QString* error = nullptr) const;

    bool isModified() const;
    // The whole document as it would be saved.
    QByteArray content(QString* error = nullptr) const;
    // Both write to a temporary file beside the target and replace it only when complete.
    bool save(QString* error = nullptr);
    bool saveAs(const QString& path, QString* error = nullptr);

private:
    Document();
    SignatureCheck checkPdfSignature(int index, void* sealFunctionTable) const;
    std::unique_ptr<DocumentPrivate> d;
    friend class DocumentPrivate;
};

} // namespace fixdoc
