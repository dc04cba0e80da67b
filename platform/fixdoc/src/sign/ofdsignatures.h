// An OFD document's signatures: read from its body's signature list, their seals drawn on the
// pages they stamp, added through a seal component and removed (ofdsignatures.cpp, ofdsign.cpp).
#pragma once

#include "fixdoc/fixdocument.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <memory>

class QPainter;
class QTransform;

namespace fixdoc {

class OfdBackend;

class OfdSignatures {
public:
    explicit OfdSignatures(OfdBackend& backend) : m_backend(backend) {}
    OfdSignatures(const OfdSignatures&) = delete;
    OfdSignatures& operator=(const OfdSignatures&) = delete;

    QList<Signature> signatures();
    QByteArray signedValue(int index);
    QByteArray sealData(int index);
    QByteArray signatureFile(int index);
    QImage sealImage(int index);
    bool removeSignature(int index);
    int addSignature(void* sealTable, const QByteArray& seal, const QList<SignatureStamp>& stamps, QString* error);
    // Draws the seals that stamp page `page` under `t` (page mm to the device).
    void paintStamps(QPainter* p, int page, const QTransform& t);

private:
    void ensureSignatures();
    void reloadSignatures();
    QString signatureListPath() const;

    OfdBackend& m_backend;
    bool m_signsLoaded = false;
    QList<Signature> m_signs;
    QList<QString> m_signedValuePaths, m_sealPaths;
    QHash<int, QImage> m_sealImages;
    QHash<int, std::shared_ptr<OfdBackend>> m_sealDocs;
};

} // namespace fixdoc
