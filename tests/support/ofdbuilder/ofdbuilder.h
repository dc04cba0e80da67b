// Builds small OFD packages in memory for tests.
#ifndef FV_OFDBUILDER_H
#define FV_OFDBUILDER_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class OfdBuilder {
public:
    // Page objects (XML with the "ofd:" prefix) inside one Body layer; returns the page ID.
    int addPage(const QString& objectsXml, const QSizeF& sizeMm = QSizeF(210, 297));
    // Raw page XML content after <ofd:Page>, for templates, areas and several layers.
    int addRawPage(const QString& pageInnerXml);
    void addFont(int id, const QString& name, const QByteArray& program = QByteArray(), const QString& family = QString());
    // An installed font asked for by name in a style, without a program of its own.
    void addSystemFont(int id, const QString& name, bool bold, bool italic);
    void addImage(int id, const QByteArray& data, const QString& format = QStringLiteral("PNG"));
    // Resource groups such as <ofd:ColorSpaces>, <ofd:DrawParams>, <ofd:CompositeGraphicUnits>.
    void addResourceXml(const QString& xml) { m_resXml += xml; }
    void addTemplate(int id, const QString& objectsXml, const QString& zorder = QStringLiteral("Background"));
    // Elements after <ofd:Pages> in Document.xml (Outlines, Bookmarks, Permissions...).
    void addDocumentXml(const QString& xml) { m_docXml += xml; }
    void setDocInfoXml(const QString& xml) { m_infoXml = xml; }
    // A seal signature over every part written so far, checked with SHA-256.
    void addSignature(int pageId, const QRectF& boundaryMm, const QByteArray& signedValue,
                      const QString& company, const QString& dateTime);
    // Page annotations: each listed page's <ofd:Annot> elements, the i-th page's in
    // Doc_0/Annots/Page_<i>/Annotation.xml, listed in Annots/Annotations.xml, which Document.xml
    // names here (call once, where the element belongs among those of addDocumentXml).
    void addPageAnnots(const QList<QPair<int, QString>>& perPage);
    // Replaces (or with a null value removes) an entry after everything else is generated.
    void setEntry(const QString& name, const QByteArray& data) { m_overrides[name] = data; }
    void removeEntry(const QString& name) { m_removed << name; }

    QByteArray build() const;
    // A package of several documents (DocBody), each built by `doc`, with versions: a version's
    // parts sit in Doc_<i>/Ver_<n>/ and its DocVersion file lists them with their DocRoot.
    struct Body {
        const OfdBuilder* doc = nullptr;
        QList<QPair<int, const OfdBuilder*>> versions;  // version number (Index), its content
        int current = -1;                               // the version marked current; -1: none
    };
    static QByteArray multiDocument(const QList<Body>& bodies);
    QMap<QString, QByteArray> entries() const;
    static QByteArray zip(const QList<QPair<QString, QByteArray>>& entries);
    // The entries of zip bytes in the package's own order; empty when they are not a zip.
    static QList<QPair<QString, QByteArray>> unzip(const QByteArray& zip);
    // A DER structure that holds a picture the way seal data does.
    static QByteArray sealDer(const QByteArray& picture);
    // Page content nested deeper than the engine reads: a page with it does not render.
    static QByteArray tooDeepContent();

private:
    struct Sig { int pageId; QRectF box; QByteArray value; QString company, date; };
    QList<QPair<int, QString>> m_pages;   // id, page inner XML
    QList<QPair<int, QString>> m_fonts;   // id, XML
    QMap<QString, QByteArray> m_res;      // file name -> data
    QString m_resXml, m_imagesXml, m_docXml, m_infoXml;
    QList<QPair<int, QPair<QString, QString>>> m_templates;
    QList<Sig> m_sigs;
    QMap<QString, QByteArray> m_overrides;
    QStringList m_removed;
    int m_nextId = 1000;
};

// Outlines, bookmarks with many-digit destinations, a page annotation and custom tags, all
// pointing at page `pageId`: parts a save that changes something else must leave as stored.
void addStoredNavigation(OfdBuilder& b, int pageId);

// Two blank A4 pages, the first with `count` path annotations along its top, each a zigzag of
// four lines; with a type (not -1) each carries it as "FV.AnnotType" and the creator 张三.
QByteArray ofdManyAnnots(int count, int fvAnnotType = -1);

// Two documents, "甲" and "乙", each with versions 1 and 2 ("甲一", "甲二"...), every page one
// text object in 宋体 reading its name, filled with colour `fill` when given ("0 0 128"); the
// second marks version `secondCurrent` current (-1: none) and takes `secondInfoXml` as DocInfo.
QByteArray ofdTwoBodiesWithVersions(int secondCurrent, const QString& fill = QString(),
                                    const QString& secondInfoXml = QString());

#endif
