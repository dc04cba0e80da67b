// An OFD document's annotations: the list of their page files, read on first use, and each
// page's annotations read, added, removed and painted (ofdannots.cpp).
#pragma once

#include "core/backend.h"
#include "core/xmlnode.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class QPainter;
class QTransform;

namespace fixdoc {

class OfdBackend;

// A page's annotation file and its tree.
struct AnnotFile {
    QString path;
    std::shared_ptr<XNode> root;
};

class OfdAnnotations {
public:
    explicit OfdAnnotations(OfdBackend& backend) : m_backend(backend) {}
    OfdAnnotations(const OfdAnnotations&) = delete;
    OfdAnnotations& operator=(const OfdAnnotations&) = delete;

    QList<Annotation> annotations(int page);
    qint64 addAnnotation(const Annotation& a);
    // The same for many, each annotation file written once; 0 for each one refused.
    QList<qint64> addAnnotations(const QList<Annotation>& list);
    bool removeAnnotation(int page, qint64 id);
    void paintAnnotations(QPainter* p, int page, const QTransform& t, const PaintJob& job);
    // Typed annotation appearance (ofdobjects.cpp).
    bool setAnnotationAppearance(int page, qint64 id, const AnnotAppearance& ap, int fields, QString* error);
    bool setAnnotationBoundary(int page, qint64 id, const QRectF& boundary, QString* error);

private:
    friend class OfdBackend;
    void ensureAnnotations();
    AnnotFile* annotFile(qint64 pageId, bool create);
    // Takes the page's entries out of the annotation list, and their files no other entry names.
    void dropPageAnnotations(qint64 pageId);
    // Writes a page's annotation file back; one left without annotations goes, and its entries.
    void storeAnnotFile(const AnnotFile& f);
    // Adds the annotation to its page's file in memory; its ID and *file, or 0 when refused.
    qint64 putAnnotation(const Annotation& a, AnnotFile** file);

    OfdBackend& m_backend;
    bool m_annotsLoaded = false;
    QString m_annotsPath;
    std::shared_ptr<XNode> m_annotsRoot;
    QHash<qint64, AnnotFile> m_annotFiles;
};

} // namespace fixdoc
