// Verifying the document's signatures through the installed seal components: on opening,
// before printing, as a batch with the result dialog and from a signature's menu; revoking
// one; and the signature manager's notifications.
#include "OfdChildFrame.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OESUtil.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QUrl>
#include <memory>

namespace {

// Runs signature checks and revocation through seal components, which each command loads with
// loadOES first. Opening and batch verifying work through a whole list from componentList, while
// the context menu settles on one component. onRightSignMenu keeps the clicked page and point in
// m_ctxPage and m_ctxPoint and the provider in the menu's object name; onRightSignMenuEvent reads
// them back, so it depends on the menu having been opened first. Verifying ends with a repaint of
// the view and the thumbnails.
const char kRememberKey[] = "Folvane/sign/vertifySign";

} // namespace

void OfdChildFrame::autoVerifySign()
{
    Log::instance()->info(4, QStringLiteral("OfdChildFrame::autoVerifySign"));
    OES::OESPluginManager::instance()->loadOES();
    QVector<stOESinterface*> list = componentList(DefaultLast);
    if (list.isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("加载签章库失败！"), FVMessageBox::Ok, 1);
        return;
    }
    if (m_document)
        m_document->getSignatureManager()->verifyAllSigns(list);
    // The list's entries belong to this method and are freed only after the manager has finished
    // with them. They are freed without a document too, since the list was filled before that
    // check.
    qDeleteAll(list);
    repaintAfterVerify();
}

void OfdChildFrame::triggeredBatchVerify()
{
    OES::OESPluginManager::instance()->loadOES();
    QVector<stOESinterface*> list = componentList(DefaultFirst);
    if (list.isEmpty() || !m_document)
        return;
    const QString provider = setting(QStringLiteral("OESProviderName")).toString();
    QVector<stVerifySignData*> results;
    m_document->getSignatureManager()->batchVerifySigns(provider, list, results);
    qDeleteAll(list);
    repaintAfterVerify();
    if (results.isEmpty())
        FVMessageBox::information(this, tr("提示"), tr("该文档没有可用签章！"), FVMessageBox::Ok, 1);
    else
        showVerifyResults(results, true);
    // showVerifyResults only borrows the results, so it must be done with them when it returns.
    qDeleteAll(results);
    sendUsageEvent(QStringLiteral("BatchVerify"));
}

void OfdChildFrame::repaintAfterVerify()
{
    // Verifying can concern signatures on several pages, so -1 is passed instead of a single page
    // number.
    if (m_viewScene)
        m_viewScene->updateView(-1);
    if (FVNaviPanel* panel = naviPanel())
        panel->updateThumbnailView();
}

void OfdChildFrame::onRightSignMenu(QPoint pos, QString providerName, bool isLast)
{
    Q_UNUSED(isLast)
    if (!m_viewScene)
        return;
    // A right click can come before the delayed set-up has made the menu.
    if (!m_signMenu)
        createRightMenu();
    const bool show = setting(QStringLiteral("ShowDeleteSign")).toBool();
    const bool revoke = setting(QStringLiteral("DeleteSignEnable")).toBool();
    const bool verify = setting(QStringLiteral("VerifySignEnable")).toBool();
    // Two settings act separately: ShowDeleteSign true with DeleteSignEnable false leaves the
    // entry visible but greyed.
    m_revokeSignAction->setVisible(show);
    m_revokeSignAction->setEnabled(revoke);
    const QList<QAction*> actions = m_signMenu->actions();
    // The menu's first two actions are taken by position, so an action inserted ahead of them in
    // createRightMenu would shift which ones VerifySignEnable controls.
    for (int i = 0; i < 2 && i < actions.size(); ++i)
        actions[i]->setEnabled(verify);
    // A click that matches no page point opens no menu.
    if (!pagePointAt(pos, &m_ctxPage, &m_ctxPoint))
        return;
    // The object name carries the provider to onRightSignMenuEvent, which has no other way to
    // learn it.
    m_signMenu->setObjectName(providerName);
    FVExecMenu(m_signMenu, pos);
}

// The component for verifying: the signature's own, else the configured or default one
// after the user agreed (or agreed once for all). Null: stop.
OES::stOESInfo* OfdChildFrame::verifyingComponent(const QString& provider)
{
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    if (OES::stOESInfo* own = pm->getOES(provider))
        return own;
    OES::stOESInfo* fallback = pm->getOES(setting(QStringLiteral("OESProviderName")).toString());
    if (!fallback)
        fallback = pm->getDefaultOES();
    if (!fallback) {
        FVMessageBox::information(this, tr("提示"), tr("没有找到对应的签章插件！"), FVMessageBox::Ok, 1);
        return nullptr;
    }
    QSettings config(FVGlobalManager::instance()->configData(QStringLiteral("Config.ini")), QSettings::IniFormat);
    bool remember = config.value(QLatin1String(kRememberKey), false).toBool();
    if (!remember) {
        const int answer = FVMessageBox::informationByRemember(
            this, tr("提示"), tr("没有找到匹配签名插件，是否用默认签名插件进行处理？"), remember,
            FVMessageBox::Yes | FVMessageBox::No, 1);
        // Leaves before setValue, so a refusal is not stored and the question comes again next
        // time.
        if (answer != FVMessageBox::Yes)
            return nullptr;
    } else {
        remember = true;
    }
    // The key is shared by all providers: once true is stored, a signature with no component of
    // its own goes to the fallback without a question, whichever provider it names.
    config.setValue(QLatin1String(kRememberKey), remember);
    return fallback;
}

void OfdChildFrame::onRightSignMenuEvent()
{
    if (!m_signMenu || !m_document)
        return;
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    pm->loadOES();
    auto* action = qobject_cast<QAction*>(sender());
    // The command number comes from the action that sent the signal. Called directly, without a
    // sender, n is 0 and nothing is done.
    const int n = action ? action->data().toInt() : 0;
    const QString provider = m_signMenu->objectName();
    // The manager is asked with whole coordinates: a click at (120.4, 80.5) becomes (120, 81).
    const QPoint at(roundHalfUp(m_ctxPoint.x()), roundHalfUp(m_ctxPoint.y()));
    FVDocSignatureManager* sm = m_document->getSignatureManager();
    // Both commands verify; they differ only in the last argument of verifySignAt, which is true
    // for 2.
    if (n == 1 || n == 2) {
        OES::stOESInfo* component = verifyingComponent(provider);
        if (!component)
            return;
        std::unique_ptr<stSignature> record(OES::recordFor(component));
        std::unique_ptr<stVerifySignData> data(sm->verifySignAt(m_ctxPage, at, record.get(), n == 2));
        // A null result opens no dialog, but the repaint and the log entry still follow.
        if (data)
            showVerifyResult(*data);
        repaintAfterVerify();
        Log::instance()->info(13, QStringLiteral("菜单验章"));
    } else if (n == 3) {
        if (FVMessageBox::information(this, tr("提示"),
                                      tr("您选择了“撤销签章”，该操作将使文档不再受数字签名保护且无法回退，是否进行该操作？"),
                                      FVMessageBox::Yes | FVMessageBox::No, 1)
            != FVMessageBox::Yes)
            return;
        // Revoking accepts only the signature's own component; unlike verifying, it does not fall
        // back to the configured or default one.
        OES::stOESInfo* component = pm->getOES(provider);
        if (!component) {
            FVMessageBox::information(this, tr("提示"), tr("没有找到对应的签章插件，无法删除该印章！"),
                                      FVMessageBox::Ok, 1);
            return;
        }
        std::unique_ptr<stSignature> record(OES::recordFor(component));
        sm->deleteSignAt(m_ctxPage, at, record.get());
        if (m_viewScene)
            m_viewScene->updateView(-1);
        Log::instance()->info(13, QStringLiteral("删除印章"));
    }
}

// When storeRemoteAfterSeal returns true the local save is skipped. Either way storing comes
// before OnAddSignature is raised.
void OfdChildFrame::onAddSignatureSuccess(QString signName)
{
    // A signature is saved into a local file at once.
    if (m_document && !storeRemoteAfterSeal())
        m_document->save();
    const int index = sealIndexOf(signName);
    // Only -2 holds the notification back; other values, -1 included, are passed on.
    if (index != -2)
        OnAddSignature(index);
}
