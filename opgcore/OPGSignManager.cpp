/*
 * Presents the signatures of a package and its nested packages as one flat, zero-based list, and
 * finds signatures by page and point. loadSign() walks the package tree, copies each signature's
 * details and places its appearances on package pages; later calls map a flat index back to the
 * owning package and its local index. Point queries try the package signatures first and, where
 * the caller allows it, then ask the engine for a signature inside the page's own document. Adding
 * a signature rebuilds the whole list.
 */
#include "OPGSignManager.h"
#include "OPGComponent.h"
#include "OPGSignSeal.h"
#include "OPGSignature.h"

#include <QPair>
#include <QtNumeric>
#include <climits>
#include <vdx.h>

namespace {
const char* const Unknown = "未知错误";
const char* const NoSign = "签章不存在！";
const char* const NoSealData = "获取印章失败！";

// Millimetres from page units (1/96 inch), in single precision.
float pxToMM(double px)
{
    // For example, 96 units give 25.4 mm and 48 give 12.7 mm.
    return float(px) * 25.4f / 96.0f;
}

// The engine's own coordinates are page units already; cut towards zero.
int pxToEngineUnits(double px)
{
    // Bounding comes before the cast because converting a double outside int's range is undefined.
    // 12.9 becomes 12 and -0.5 becomes 0.
    return int(qBound(double(INT_MIN), px, double(INT_MAX)));
}

// No page comes near a kilometre; beyond it a rectangle from a package file is only
// kept from overflowing int, here and in QRect's corner sums.
const double MaxMM = 1e6;

int wholeMM(double mm)
{
    // NaN and infinity have no usable rounding, so they count as 0.
    if (!qIsFinite(mm))
        return 0;
    return qRound(qBound(-MaxMM, mm, MaxMM));
}

// The common shape of the engine's data getters, which lets fetch() serve both the seal data and
// the signature value.
typedef int (*EngineFetch)(vdx_document_s*, vdx_sign_s*, long long*, char*);

// Length first, then a zeroed buffer of length + 1.
bool fetch(EngineFetch fn, vdx_document_s* doc, vdx_sign_s* sign, QByteArray& out)
{
    long long length = 0;
    if (fn(doc, sign, &length, nullptr) != 0)
        return false;
    // Rejecting INT_MAX as well keeps the extra octet below from overflowing int.
    if (length < 0 || length >= INT_MAX)
        return false;
    QByteArray buf(int(length) + 1, '\0');
    if (fn(doc, sign, &length, buf.data()) != 0)
        return false;
    // The second call may change the length, so the result is cut to what the buffer can hold:
    // with 100 octets announced and 120 reported later, 100 are kept. out is untouched on every
    // failure.
    out = buf.left(int(qBound(0LL, length, qint64(buf.size() - 1))));
    return true;
}
}

OPGSignPageMap::~OPGSignPageMap()
{
}

class OPGSignManagerPrivate
{
public:
    OPGSignManagerPrivate(OPGSignPageMap* doc, OPGSignManager* q, OPGComponent* r)
        : document(doc), manager(q), root(r)
    {
    }
    virtual ~OPGSignManagerPrivate() { clear(); }

    // Deletes the infos, so pointers handed out by getSignInfo() are invalid afterwards. signs and
    // ranges must be emptied together, because the ranges hold positions in signs.
    void clear()
    {
        qDeleteAll(signs);
        signs.clear();
        ranges.clear();
    }

    // Appends a package's own signatures, then descends into its nested packages depth first. It
    // adds to what is already there, so a reload needs clear() first.
    void load(OPGComponent* package)
    {
        if (!package)
            return;
        OPGSignature* list = package->signature();
        const int count = list ? list->getSignCount() : 0;
        // Records where this package's block starts. If the root has 2 signatures and a nested
        // package 3, the ranges are (0, root) and (2, nested). Packages without signatures get no
        // entry.
        if (count != 0)
            ranges.append(qMakePair(signs.size(), package));
        for (int i = 0; i < count; ++i) {
            auto* info = new OPGCore::FVSignInfo;
            info->company = list->getAttritute(i, QStringLiteral("Company")).toString();
            info->version = list->getAttritute(i, QStringLiteral("Version")).toString();
            info->dateTime = list->getAttritute(i, QStringLiteral("SignatureDateTime")).toString();
            const QVariant v = list->getAttritute(i, QStringLiteral("StampAnnot"));
            // The exact type is required as well, so a value that could merely be converted to a
            // list is not taken for appearances.
            if (v.canConvert<QList<OPGSignature::SignAppearance>>()
                && v.userType() == qMetaTypeId<QList<OPGSignature::SignAppearance>>()) {
                const auto appearances = v.value<QList<OPGSignature::SignAppearance>>();
                for (const OPGSignature::SignAppearance& a : appearances)
                    locate(a, info);
            }
            // Appended even when no appearance could be placed, so that positions within the block
            // stay equal to the package's local indexes.
            signs.append(info);
        }
        for (AbstractComponent* child : package->childrenComponent()) {
            if (child && child->type() == AbstractComponent::OPG)
                load(static_cast<OPGComponent*>(child));
        }
    }

    // Resolves an appearance in three steps: component ID to component, component to engine
    // document, page ID to page number. A failed step drops this appearance alone.
    void locate(const OPGSignature::SignAppearance& a, OPGCore::FVSignInfo* info)
    {
        if (!root || !document)
            return;
        AbstractComponent* component = root->findComponentById(a.componentId);
        if (!component)
            return;
        vdx_document_s* doc = document->getVdxDoc(component);
        if (!doc)
            return;
        const int inner = vdx_pageid_2_pageno(doc, a.pageRef);
        // Inner page numbers count from 1 here; zero or less means that the document has no such
        // page.
        if (inner <= 0)
            return;
        // The three lists grow together, so one position in pages, boundaries and clips describes
        // the same appearance.
        info->pages.append(QString::number(document->innerPageNoToPageNo(doc, inner)));
        info->boundaries.append(OPGSignManager::toRect(a.boundary));
        info->clips.append(OPGSignManager::toRect(a.clip));
    }

    OPGComponent* componentByIndex(int index, int& local) const
    {
        if (ranges.isEmpty() || index < ranges.first().first)
            return nullptr;
        // Searching from the end finds the last block that starts at or before the index. With
        // starts 0 and 2, index 3 gives the second package and local index 1. local is written
        // only on success.
        for (int i = ranges.size() - 1; i >= 0; --i) {
            if (ranges.at(i).first <= index) {
                local = index - ranges.at(i).first;
                return ranges.at(i).second;
            }
        }
        return nullptr;
    }

    // Index of the package signature covering the point, or -1.
    int hit(int page, const QPointF& point) const
    {
        // Boundaries are stored in whole millimetres, so the point is rounded the same way before
        // the test: x = 100 is 26.46 mm and becomes 26. Where signatures overlap, the lowest index
        // wins.
        const QPoint mm(qRound(pxToMM(point.x())), qRound(pxToMM(point.y())));
        const QString pageText = QString::number(page);
        for (int i = 0; i < signs.size(); ++i) {
            const OPGCore::FVSignInfo* info = signs.at(i);
            // Only appearances on the asked page count.
            for (int j = 0; j < info->pages.size() && j < info->boundaries.size(); ++j) {
                if (info->pages.at(j) == pageText && info->boundaries.at(j).contains(mm))
                    return i;
            }
        }
        return -1;
    }

    // Looks for a signature held by the page's own document, using the page number inside that
    // document. The document is passed out too, because later engine calls on the signature need
    // it.
    vdx_sign_s* nativeSign(int page, const QPointF& point, vdx_document_s** docOut) const
    {
        if (!document)
            return nullptr;
        AbstractComponent* component = document->getComponentByPageNo(page);
        int inner = 0;
        vdx_document_s* doc = document->getFileDocByPageNo(page, inner);
        if (!component || !doc)
            return nullptr;
        *docOut = doc;
        return vdx_get_sign(doc, inner, pxToEngineUnits(point.x()), pxToEngineUnits(point.y()));
    }

    OPGSignPageMap* document;
    OPGSignManager* manager;
    OPGComponent* root;
    QList<OPGCore::FVSignInfo*> signs;
    QList<QPair<int, OPGComponent*>> ranges;
};

OPGSignManager::OPGSignManager(OPGSignPageMap* document, OPGComponent* root)
    : d(new OPGSignManagerPrivate(document, this, root))
{
}

OPGSignManager::~OPGSignManager()
{
    delete d;
}

QRect OPGSignManager::toRect(const QRectF& r)
{
    // Each value is rounded separately, so x = 10.4 with width 20.4 gives 10 and 20.
    return QRect(wholeMM(r.x()), wholeMM(r.y()), wholeMM(r.width()), wholeMM(r.height()));
}

void OPGSignManager::loadSign()
{
    d->load(d->root);
}

int OPGSignManager::signCount() const
{
    return d->signs.size();
}

OPGCore::FVSignInfo* OPGSignManager::getSignInfo(int index) const
{
    if (index < 0 || index >= d->signs.size())
        return nullptr;
    return d->signs.at(index);
}

bool OPGSignManager::hasSign(int page, QPointF point, bool withNative)
{
    if (d->hit(page, point) >= 0)
        return true;
    vdx_document_s* doc = nullptr;
    return withNative && d->nativeSign(page, point, &doc);
}

QString OPGSignManager::getProviderName(int page, QPoint point, bool withNative)
{
    const int i = d->hit(page, point);
    // A package signature decides the answer even if its company is empty; the engine is asked
    // only when none covers the point.
    if (i >= 0)
        return d->signs.at(i)->company;
    if (!withNative)
        return QString();
    vdx_document_s* doc = nullptr;
    vdx_sign_s* sign = d->nativeSign(page, point, &doc);
    if (!sign)
        return QString();
    const char* company = vdx_sign_get_company(doc, sign);
    return company ? OPGSeal::decode(QByteArray(company)) : QString();
}

bool OPGSignManager::getSignValid(int index)
{
    int local = 0;
    OPGComponent* c = d->componentByIndex(index, local);
    if (!c || !c->signature())
        return true;
    return c->signature()->getAttritute(local, QStringLiteral("VerifyStatus")).toBool();
}

QByteArray OPGSignManager::getSignPixmap(int index)
{
    int local = 0;
    OPGComponent* c = d->componentByIndex(index, local);
    if (!c || !c->signature())
        return QByteArray();
    return c->signature()->getSignPixmap(local);
}

QString OPGSignManager::addSignature(int page, QRectF rect, void* sealFunctions, QByteArray sealData)
{
    if (!d->document || !d->root)
        return QString::fromUtf8(Unknown);
    AbstractComponent* component = d->document->getComponentByPageNo(page);
    int inner = 0;
    vdx_document_s* doc = d->document->getFileDocByPageNo(page, inner);
    if (!component || !doc)
        return QString::fromUtf8(Unknown);
    const QString id = component->getAttritute(QStringLiteral("ID")).toString();
    // The page is handed on by its engine ID, the same kind of reference that locate() turns back
    // into a page number.
    const long long pageId = vdx_pageno_2_pageid(doc, inner);
    const QString result = d->root->addSignature(id, long(pageId), rect, sealFunctions, sealData);
    // An empty result means success. The list is then rebuilt, since a signature added to one
    // package shifts the indexes of those after it. Infos obtained earlier are gone from here on.
    if (result.isEmpty()) {
        d->clear();
        d->load(d->root);
    }
    return result;
}

// The caller owns the returned object. A null return means that the package behind a found
// signature is no longer available; a point without a signature yields a result with a message
// instead.
OPGVerifyResult* OPGSignManager::verifySignature(int page, QPointF point, void* sealFunctions, bool withNative)
{
    auto* result = new OPGVerifyResult;
    const int i = d->hit(page, point);
    if (i >= 0) {
        int local = 0;
        OPGComponent* c = d->componentByIndex(i, local);
        if (!c || !c->signature()) {
            delete result;
            return nullptr;
        }
        OPGSignature* list = c->signature();
        result->message = list->veritySign(sealFunctions, local);
        result->company = list->getAttritute(local, QStringLiteral("Company")).toString();
        result->dateTime = list->getAttritute(local, QStringLiteral("SignatureDateTime")).toString();
        result->sealData = list->getSealData(local);
        result->signValue = list->getSignData(local);
        return result;
    }
    vdx_document_s* doc = nullptr;
    // doc is set whenever sign is non-null, so the engine calls below can rely on it.
    vdx_sign_s* sign = withNative ? d->nativeSign(page, point, &doc) : nullptr;
    if (!sign) {
        // Nothing verified must not read as verified.
        result->message = QString::fromUtf8(NoSign);
        return result;
    }
    const int code = vdx_verify(doc, sealFunctions, sign, 0);
    if (code != 0) {
        char* text = vdx_get_error_msg(doc, code);
        result->message = text ? QString::fromUtf8(text) : QString();
        vdx_free(text);
        // A failed check must leave a non-empty message, even when the engine has no text for its
        // code.
        if (result->message.isEmpty())
            result->message = QString::fromUtf8(Unknown);
    }
    if (!fetch(vdx_get_doc_sign_data, doc, sign, result->sealData)
        || !fetch(vdx_get_doc_sign_value_dat_content, doc, sign, result->signValue)) {
        // Replaces any message from the check above, and leaves company and date empty.
        result->message = QString::fromUtf8(NoSealData);
        return result;
    }
    const char* date = vdx_sign_get_dosign_date(doc, sign);
    const char* company = vdx_sign_get_company(doc, sign);
    result->dateTime = date ? OPGSeal::decode(QByteArray(date)) : QString();
    result->company = company ? OPGSeal::decode(QByteArray(company)) : QString();
    return result;
}

QString OPGSignManager::veritySign(int index, void* sealFunctions)
{
    int local = 0;
    OPGComponent* c = d->componentByIndex(index, local);
    if (!c || !c->signature())
        return QString();
    return c->signature()->veritySign(sealFunctions, local);
}

QString OPGSignManager::deleteSignature(int page, QPointF point, void* sealFunctions)
{
    Q_UNUSED(page);
    Q_UNUSED(point);
    Q_UNUSED(sealFunctions);
    return QString();
}
