// Verifying the document's signatures through the installed seal components: on opening,
// before printing, and as a batch with the result dialog.
#include "OfdChildFrame.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel.h"
#include "FVSignVerifyResultDlg.h"
#include "Log.h"
#include "OESPluginManager.h"

namespace {

// One new record per usable component; the caller deletes them with qDeleteAll.
QVector<stOESinterface*> componentList(bool defaultFirst)
{
    // The list is built from what the manager holds at this moment, so callers run loadOES first.
    // With components A and B and default D, the order is D, A, B when defaultFirst is set and A,
    // B, D otherwise.
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    QVector<OES::stOESInfo*> infos = pm->getVecOESInfo();
    OES::stOESInfo* def = pm->getDefaultOES();
    if (defaultFirst)
        infos.prepend(def);
    else
        infos.append(def);
    QVector<stOESinterface*> list;
    for (OES::stOESInfo* info : infos) {
        // The default may be null and is added above without a test, so null entries are dropped
        // here. An empty result therefore means that no component is usable.
        if (!info)
            continue;
        auto* c = new stOESinterface;
        c->funcTable = info->funcTable;
        c->providerName = info->providerName;
        list << c;
    }
    return list;
}

} // namespace

// Verifies with the default component last in the list and collects no results; the outcome shows
// through the repaint. A missing component is reported in a message box, whereas the batch command
// just returns.
void OfdChildFrame::autoVerifySign()
{
    Log::instance()->info(4, QStringLiteral("OfdChildFrame::autoVerifySign"));
    OES::OESPluginManager::instance()->loadOES();
    QVector<stOESinterface*> list = componentList(false);
    if (list.isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("加载签章库失败！"), FVMessageBox::Ok, 1);
        return;
    }
    if (m_document)
        m_document->getSignatureManager()->verifyAllSigns(list);
    // The records are needed until verification has returned, and this function owns them. The
    // repaint comes last so that pages and thumbnails are drawn after the signatures have been
    // checked.
    qDeleteAll(list);
    repaintAfterVerify();
}

void OfdChildFrame::triggeredBatchVerify()
{
    OES::OESPluginManager::instance()->loadOES();
    QVector<stOESinterface*> list = componentList(true);
    if (list.isEmpty() || !m_document)
        return;
    // The provider name from the settings goes along with the list, in which the default component
    // comes first.
    const QString provider = setting(QStringLiteral("OESProviderName")).toString();
    QVector<stVerifySignData*> results;
    m_document->getSignatureManager()->batchVerifySigns(provider, list, results);
    qDeleteAll(list);
    repaintAfterVerify();
    if (results.isEmpty())
        FVMessageBox::information(this, tr("提示"), tr("该文档没有可用签章！"), FVMessageBox::Ok, 1);
    else
        showVerifyResults(results, true);
    // The results belong to this function. They can be deleted while the dialog is still open,
    // because it works on its own copies.
    qDeleteAll(results);
    sendUsageEvent(QStringLiteral("BatchVerify"));
}

void OfdChildFrame::onVerifySignData(void* data)
{
    // The pointer must really be a stVerifySignData, since the cast checks nothing. The record is
    // only wrapped for the call and is not deleted here.
    QVector<stVerifySignData*> one{static_cast<stVerifySignData*>(data)};
    showVerifyResults(one, false);
}

// The dialog keeps copies of the results and is shown without blocking the window.
void OfdChildFrame::showVerifyResults(QVector<stVerifySignData*>& results, bool batch)
{
    auto* dlg = new FVSignVerifyResultDlg(batch, this);
    dlg->setModal(true);
    // A dialog that is never shown is never closed either, so delete-on-close would not free it.
    // The failure branch therefore deletes it explicitly.
    if (dlg->initData(results)) {
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->setSignMsgVisible(false);
        dlg->setVisible(true);
    } else {
        dlg->deleteLater();
    }
}

void OfdChildFrame::repaintAfterVerify()
{
    if (m_viewScene)
        m_viewScene->updateView(-1);
    if (FVNaviPanel* panel = naviPanel())
        panel->updateThumbnailView();
}
