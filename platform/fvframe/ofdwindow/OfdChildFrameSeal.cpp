// Placing seals with the mouse: a seal or a cross-page seal chosen in the seal chooser, and a
// stamp annotation turned into a signature.
#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMessageBox.h"
#include "FVSignatureDlg.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OfdChildFrame.h"

#include <fixdoc/fixdocument.h>

#include <QRect>
#include <cmath>
#include <memory>

// Halves go upward: 10.5 gives 11, -0.5 gives 0, -1.5 gives -1. Positions read back from
// millimetres (kept to 0.0001 mm) are within 0.0002 units of what was placed, which must not
// turn a half downward.
int OfdChildFrame::roundHalfUp(double v) { return int(std::floor(v + 0.5 + 1e-3)); }

// The checks every interactive seal command makes before the chooser; false: stop.
bool OfdChildFrame::readyToSign()
{
    if (refusedForUnsavedChanges())
        return false;
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    if (pm->loadOES() != 0) {
        FVMessageBox::information(this, tr("提示"), tr("签章插件没有安装或安装失败！"), FVMessageBox::Ok, 1);
        return false;
    }
    return pm->loadSealList(nullptr) != 0;
}

// Runs the chooser and arms the seal tool with its record; false when cancelled.
bool OfdChildFrame::chooseSealForTool(bool crossPage)
{
    FVSignatureDlg dlg(crossPage, this);
    if (crossPage)
        dlg.setPageCount(getPageCount());
    if (dlg.exec() != 1)
        return false;
    // A placed seal is saved into the file at once: the user hears of it before the tool is armed.
    if (!agreeToWriteNow(crossPage ? tr("加盖骑缝章") : tr("盖章")))
        return false;
    if (m_viewScene)
        m_viewScene->setSimpleSign(dlg.getSignInfo());
    if (crossPage)
        setTool(6, 6);
    else
        setTool(4, 5);
    return true;
}

void OfdChildFrame::triggeredSignStamp()
{
    Log::instance()->info(13, QStringLiteral("盖章"));
    if (readyToSign())
        chooseSealForTool(false);
    updateMouseBtn();
}

void OfdChildFrame::triggeredCrossSignStamp()
{
    if (readyToSign() && chooseSealForTool(true))
        sendUsageEvent(QStringLiteral("CrossSignStamp"));
    updateMouseBtn();
}

bool OfdChildFrame::ShowSignDlg(int kind)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::ShowSignDlg: %1").arg(kind));
    switch (kind) {
    case 0: triggeredCrossSignStamp(); return true;
    case 1: triggeredSignStamp(); return true;
    case 2: triggeredBatchVerify(); return true;
    default: return false;
    }
}

// The view placed a stamp annotation that is to become a signature. The signature replaces
// the stamp only once the signature manager accepted it.
void OfdChildFrame::onStartUseSign(int pageno, QPoint pos, void* annot, stMakeSealData sealData)
{
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    pm->loadOES();
    if (!m_document)
        return;
    FVDocSignatureManager* sm = m_document->getSignatureManager();
    FVDocAnnotManager* am = m_document->getAnnotManager();
    const QRectF stamp = am && annot ? am->getAnnotProperty(annot, ANNOT_PROP_RECT).toRectF() : QRectF();
    // Declined, the stamp stays an annotation, not yet saved.
    if (!agreeToWriteNow(tr("应用签名")))
        return;
    if (sealData.fromImage) {
        std::unique_ptr<stSignature> record(pm->makeSealDateByImage(sealData));
        if (!record)
            return;
        const QPointF at =
            stamp.isValid() ? QPointF(roundHalfUp(stamp.left()), roundHalfUp(stamp.top())) : QPointF(pos.x(), pos.y());
        // The signature protects the page's annotations: the stamp leaves before signing.
        std::unique_ptr<fixdoc::Annotation> taken = am && annot ? am->takeAnnot(annot) : nullptr;
        if (!sm->addSignature(pageno, at, record.get(), false) && taken)
            am->putBackAnnot(*taken);
        if (m_viewScene)
            m_viewScene->updateView(pageno);
        return;
    }
    if (pm->loadOES() != 0) {
        FVMessageBox::information(this, tr("提示"), tr("签章插件没有安装或安装失败！"), FVMessageBox::Ok, 1);
        return;
    }
    if (pm->loadSealList(nullptr) == 0)
        return;
    FVSignatureDlg dlg(false, this);
    if (dlg.exec() != 1)
        return;
    std::unique_ptr<stSignature> record(dlg.getSignInfo());
    if (!record)
        return;
    pm->loadSealList(pm->currentOES());
    stSeal* seal = nullptr;
    pm->getSealImage(record->sealIndex, &seal, nullptr);
    if (!seal)
        return;
    OES::fillFromSeal(record.get(), seal);
    record->funcTable = pm->currentOES() ? pm->currentOES()->funcTable : nullptr;
    const int w = int(m_document->pxConvertToMM(float(stamp.width())));
    const int h = int(m_document->pxConvertToMM(float(stamp.height())));
    if (sm->addSignatureOnAnnot(pageno, QPointF(pos.x(), pos.y()), record.get(), annot, w, h) && m_viewScene)
        m_viewScene->updateView(pageno);
    record.reset();
    OES::freeSeal(seal);
}

// "应用签名" on a stamp annotation: the seal named by the stamp is placed where the stamp is.
void OfdChildFrame::onUsedSignMenuEvent()
{
    if (!m_document || m_ctxPage <= 0 || m_ctxPage > m_document->getPageCount())
        return;
    FVDocAnnotManager* am = m_document->getAnnotManager();
    const QString sealId = am->getSealIdAtPos(m_ctxPoint, m_ctxPage);
    if (refusedForUnsavedChanges())
        return;
    QRectF rect(0, 0, 0, 0), unused;
    am->getAnnotRectAtPos(m_ctxPoint, m_ctxPage, rect, unused);
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    pm->loadOES();
    OES::stOESInfo* component = pm->currentOES();
    if (!component) {
        FVMessageBox::information(this, tr("提示"), tr("未找到对应签名插件，应用签名失败"), FVMessageBox::Ok, 1);
        return;
    }
    pm->loadSealList(component);
    stSeal* seal = nullptr;
    pm->getSealByID(sealId, &seal, nullptr);
    if (!seal) {
        FVMessageBox::information(this, tr("提示"), tr("未找到指定印章，应用签名失败"), FVMessageBox::Ok, 1);
        return;
    }
    auto* record = new stNormalSignature;
    OES::fillFromSeal(record, seal);
    record->funcTable = component->funcTable;
    const QPointF at(roundHalfUp(rect.left()), roundHalfUp(rect.top()));
    if (!agreeToWriteNow(tr("应用签名"))) {
        delete record;
        OES::freeSeal(seal);
        return;
    }
    // The signature protects the page's annotations, so the stamp leaves before signing and
    // comes back when the signature manager refuses.
    std::unique_ptr<fixdoc::Annotation> taken = am->takeAnnotAtPos(m_ctxPoint, m_ctxPage);
    if (!taken) {
        delete record;
        OES::freeSeal(seal);
        return;
    }
    if (m_viewScene)
        m_viewScene->unSelectedAnnot();
    if (!m_document->getSignatureManager()->addSignature(m_ctxPage, at, record, false))
        am->putBackAnnot(*taken);
    if (m_viewScene)
        m_viewScene->updateView(m_ctxPage);
    delete record;
    OES::freeSeal(seal);
}
