#ifndef OPGSIGNMANAGER_H
#define OPGSIGNMANAGER_H

#include "OPGCoreGlobal.h"
#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

class AbstractComponent;
class OPGComponent;
class OPGSignManagerPrivate;
struct vdx_document_s;

namespace OPGCore {
// One package signature as the reader shows it; the three lists run in parallel,
// one entry per appearance that was found on a package page.
struct FVOPGCORE_EXPORT FVSignInfo
{
    QString company;
    QString version;
    QString dateTime;
    QList<QString> pages;
    QList<QRect> boundaries;
    QList<QRect> clips;
};
}

// The outcome of verifying the signature under a point; the caller owns it.
// A non-empty message means the verification failed.
struct FVOPGCORE_EXPORT OPGVerifyResult
{
    QByteArray sealData;
    QByteArray signValue;
    QString dateTime;
    QString company;
    QString message;
};

// What the manager needs of its package document: the page mapping and the
// engine documents of the components. The package document's private part provides it.
class FVOPGCORE_EXPORT OPGSignPageMap
{
public:
    virtual ~OPGSignPageMap();
    // The document holding a package page and the page inside it; null for a blank page.
    virtual vdx_document_s* getFileDocByPageNo(int page, int& inner) = 0;
    virtual AbstractComponent* getComponentByPageNo(int page) = 0;
    virtual vdx_document_s* getVdxDoc(AbstractComponent* component) = 0;
    virtual int innerPageNoToPageNo(vdx_document_s* doc, int inner) = 0;
};

// The package document's single entry point for signatures: package signatures of the
// root and all nested packages in one numbered list, plus OFD-native ones on request.
class FVOPGCORE_EXPORT OPGSignManager
{
public:
    OPGSignManager(OPGSignPageMap* document, OPGComponent* root);
    virtual ~OPGSignManager();

    void loadSign();
    int signCount() const;
    OPGCore::FVSignInfo* getSignInfo(int index) const;

    // page: package page from 1; point: page units at scale 1 (1/96 inch).
    bool hasSign(int page, QPointF point, bool withNative);
    QString getProviderName(int page, QPoint point, bool withNative);
    bool getSignValid(int index);
    QByteArray getSignPixmap(int index);

    // rect in millimetres on the page; empty result on success.
    QString addSignature(int page, QRectF rect, void* sealFunctions, QByteArray sealData);
    OPGVerifyResult* verifySignature(int page, QPointF point, void* sealFunctions, bool withNative);
    QString veritySign(int index, void* sealFunctions);
    QString deleteSignature(int page, QPointF point, void* sealFunctions);

    // Millimetre rectangles to whole millimetres, each field rounded on its own.
    static QRect toRect(const QRectF& rect);

private:
    Q_DISABLE_COPY(OPGSignManager)
    OPGSignManagerPrivate* d;
};

#endif
