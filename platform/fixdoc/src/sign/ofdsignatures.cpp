// Reading an OFD document's signatures and drawing their seals on the pages they stamp.
#include "sign/ofdsignatures.h"
#include "ofd/ofdedit.h"
#include "sign/der.h"
#include "ofd/ofd.h"
#include "ofd/ofdutil.h"
#include "paint/imagedecode.h"

#include <QPainter>
#include <QRegularExpression>

namespace fixdoc {

using namespace ofdedit;

// Loads the document's signature list once, on first use, and answers from it. ensureSignatures
// fills three lists in step, the signatures and the paths of their signed values and seals, so one
// index means the same signature in each. The accessors load the list first and read the package
// file for that index, returning an empty result for an index out of range. sealImage turns the
// seal's bytes into a picture and caches it by index, and paintStamps draws those pictures where
// the stamps of a page lie.
void OfdSignatures::ensureSignatures()
{
    if (m_signsLoaded)
        return;
    // Set before anything is read, so a missing or unreadable list counts as loaded and is not
    // parsed again on the next call.
    m_signsLoaded = true;
    const QString sp = m_backend.m_body ? m_backend.m_body->childText(QStringLiteral("Signatures")) : QString();
    if (sp.isEmpty())
        return;
    const QString listPath = resolvePath(QString(), sp);
    auto list = parseXml(m_backend.m_pkg.read(listPath), nullptr);
    if (!list)
        return;
    for (const XNode* s : list->childrenNamed(QStringLiteral("Signature"))) {
        Signature sig;
        sig.id = s->attr(QStringLiteral("ID"));
        sig.type = s->attr(QStringLiteral("Type"), QStringLiteral("Seal"));
        // BaseLoc is resolved against the folder of the list, while the paths inside the signature
        // file are resolved against that file's own folder.
        sig.path = resolvePath(dirOf(listPath), s->attr(QStringLiteral("BaseLoc")));
        QString valuePath, sealPath;
        if (auto x = parseXml(m_backend.m_pkg.read(sig.path), nullptr)) {
            const QString dir = dirOf(sig.path);
            valuePath = resolvePath(dir, x->childText(QStringLiteral("SignedValue")));
            if (const XNode* si = x->child(QStringLiteral("SignedInfo"))) {
                if (const XNode* pr = si->child(QStringLiteral("Provider"))) {
                    sig.providerName = pr->attr(QStringLiteral("ProviderName"));
                    sig.company = pr->attr(QStringLiteral("Company"));
                    sig.version = pr->attr(QStringLiteral("Version"));
                }
                sig.signatureMethod = si->childText(QStringLiteral("SignatureMethod"));
                sig.dateTime = si->childText(QStringLiteral("SignatureDateTime"));
                if (const XNode* refs = si->child(QStringLiteral("References"))) {
                    // May stay empty; Document::checkSignature then takes MD5 as the digest of the
                    // references.
                    sig.checkMethod = refs->attr(QStringLiteral("CheckMethod"));
                    for (const XNode* r : refs->childrenNamed(QStringLiteral("Reference")))
                        sig.references << qMakePair(
                            r->attr(QStringLiteral("FileRef")),
                            QByteArray::fromBase64(r->childText(QStringLiteral("CheckValue")).toLatin1()));
                }
                for (const XNode* st : si->childrenNamed(QStringLiteral("StampAnnot"))) {
                    SignatureStamp stamp;
                    // Only the digits reach idOf, so an ID such as "s12" is read as "12".
                    stamp.id =
                        idOf(st->attr(QStringLiteral("ID")).remove(QRegularExpression(QStringLiteral("[^0-9]"))));
                    stamp.page = m_backend.pageForId(idOf(st->attr(QStringLiteral("PageRef"))));
                    QRectF b, c;
                    // A Boundary that does not parse leaves the rectangle empty, and paintStamps
                    // skips such a stamp.
                    if (parseBox(st->attr(QStringLiteral("Boundary")), &b))
                        stamp.boundary = toPx(b);
                    if (parseBox(st->attr(QStringLiteral("Clip")), &c))
                        stamp.clip = toPx(c);
                    sig.stamps << stamp;
                }
                if (const XNode* seal = si->child(QStringLiteral("Seal")))
                    sealPath = resolvePath(dir, seal->childText(QStringLiteral("BaseLoc")));
            }
        }
        // Appended even when the signature file did not parse, so an index stays the signature's
        // place in the list. The three appends belong together: the accessors check an index
        // against m_signs alone.
        m_signs << sig;
        m_signedValuePaths << valuePath;
        m_sealPaths << sealPath;
    }
}

QList<Signature> OfdSignatures::signatures()
{
    ensureSignatures();
    return m_signs;
}

QByteArray OfdSignatures::signedValue(int i)
{
    ensureSignatures();
    return i >= 0 && i < m_signs.size() && !m_signedValuePaths[i].isEmpty()
               ? m_backend.m_pkg.read(m_signedValuePaths[i])
               : QByteArray();
}

QByteArray OfdSignatures::sealData(int i)
{
    ensureSignatures();
    if (i < 0 || i >= m_signs.size())
        return {};
    // The seal embedded in the signed value comes first; the separate seal file is read only when
    // the value yields none.
    QByteArray s = derSealOfSignature(signedValue(i));
    if (s.isEmpty() && !m_sealPaths[i].isEmpty())
        s = m_backend.m_pkg.read(m_sealPaths[i]);
    return s;
}

QByteArray OfdSignatures::signatureFile(int i)
{
    ensureSignatures();
    return i >= 0 && i < m_signs.size() ? m_backend.m_pkg.read(m_signs[i].path) : QByteArray();
}

QImage OfdSignatures::sealImage(int i)
{
    ensureSignatures();
    if (i < 0 || i >= m_signs.size())
        return {};
    // A null image is cached too, so a seal without a readable picture is not searched and decoded
    // again at each paint.
    auto it = m_sealImages.constFind(i);
    if (it != m_sealImages.constEnd())
        return it.value();
    QByteArray pic = derFindPicture(signedValue(i));
    if (pic.isEmpty() && !m_sealPaths[i].isEmpty())
        pic = derFindPicture(m_backend.m_pkg.read(m_sealPaths[i]));
    QImage img;
    if (pic.startsWith("PK")) {
        // The seal is itself an OFD document: render its first page.
        auto nested = std::make_shared<OfdBackend>();
        QString err;
        if (nested->load(pic, &err)) {
            const QSizeF sz = nested->pageSize(1);
            // Fits the longer side to 1200 pixels but enlarges at most four times: a 400 x 200
            // page gets scale 3 and becomes 1200 x 600, a 40 x 30 page gets 4 and becomes 160 x
            // 120. The inner qMax avoids division by zero for an empty page size.
            const double sc = qMin(4.0, 1200.0 / qMax(1.0, qMax(sz.width(), sz.height())));
            img = QImage(qMax(1, int(sz.width() * sc)), qMax(1, int(sz.height() * sc)),
                         QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, and what the seal page leaves unpainted must
            // let the stamped page show through.
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(sc, sc);
            // Without the seal document's own seals: each could hold a further document, as
            // deep as the file is long.
            PaintJob job;
            job.flags = RenderContent | RenderAnnotations;
            nested->paint(&p, 1, job, &err);
        }
    } else if (!pic.isEmpty()) {
        img = decodeImage(pic);
    }
    m_sealImages.insert(i, img);
    return img;
}

void OfdSignatures::paintStamps(QPainter* p, int page, const QTransform& t)
{
    struct Stamp {
        SignatureStamp st;
        QImage img;
    };
    QList<Stamp> stamps;
    {
        // The lock covers loading the list and filling the image cache. The stamps and images are
        // copied out, so the drawing below runs without holding it.
        QMutexLocker lock(&m_backend.m_lazy);
        ensureSignatures();
        for (int i = 0; i < m_signs.size(); ++i)
            for (const SignatureStamp& st : m_signs[i].stamps)
                if (st.page == page && !st.boundary.isEmpty())
                    stamps << Stamp{st, sealImage(i)};
    }
    for (const Stamp& s : stamps) {
        {
            const SignatureStamp& st = s.st;
            const QImage& img = s.img;
            if (img.isNull())
                continue;
            // Stamps are in page coordinates; t already holds the page origin shift.
            const QTransform pt = QTransform::fromScale(1 / kMmToPx, 1 / kMmToPx) * t;
            p->save();
            p->setTransform(pt);
            // Clip is relative to the boundary's corner: a boundary at (100, 50) with clip (0, 0,
            // 20, 40) draws only the strip (100, 50, 20, 40), as for one part of a seal split over
            // page edges.
            if (!st.clip.isEmpty())
                p->setClipRect(st.clip.translated(st.boundary.topLeft()), Qt::IntersectClip);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(st.boundary, img, QRectF(img.rect()));
            p->restore();
        }
    }
}

} // namespace fixdoc
