// Signing and verifying in the PDF window: the three seal commands, the placed-seal notice,
// the automatic and batch checks, and the signature menu's verify and revoke entries.
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVSignVerifyResultDlg.h"
#include "FVSignatureDlg.h"
#include "Log.h"
#include "OESFunctionTable.h"
#include "OESPluginManager.h"
#include "OESSealStore.h"
#include "OESTGUCManager.h"
#include "PdfChildFrame.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>
#include <cstdlib>
#include <cstring>
#include <memory>

char* bt_relloc_memory(QString text)
{
    if (text.isEmpty())
        return nullptr;
    const QByteArray utf8 = text.toUtf8();
    // One byte more than the text, for the terminator: "签" is 3 bytes in UTF-8 and takes a 4-byte
    // block. It comes from malloc because callers release it with free().
    auto* block = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
    if (!block)
        return nullptr;
    // QByteArray keeps a NUL after its data, so copying size + 1 bytes brings the terminator
    // along.
    std::memcpy(block, utf8.constData(), size_t(utf8.size()) + 1);
    return block;
}

namespace {

remoteContext* remoteContextOf(const OES::stOESInfo* component)
{
    auto* table = component ? static_cast<OES_FunctionTable*>(component->funcTable) : nullptr;
    return table ? table->remoteContext : nullptr;
}

// Tells onRightSignMenuEvent whether a signature's named component can verify; a null component or
// a missing table counts as no.
bool hasVerifyEntry(const OES::stOESInfo* component)
{
    auto* table = component ? static_cast<OES_FunctionTable*>(component->funcTable) : nullptr;
    return table && table->verify;
}

} // namespace

// ---------------------------------------------------------------- signing

struct PdfChildFrame::SignCommand {
    const char* logText;
    bool refuseRemote; // a remote document is refused first
    bool needsClient;  // only through the remote-signing client
    const char* action;
    bool needsAuthOrg; // the query asks the client for the signer's organisation
    const char* title;
    // Stored in m_toolMode once a seal is ready; updateMouseBtn pairs 5 and 7 with the seal
    // buttons.
    int toolMode;
};

void PdfChildFrame::triggeredSign()
{
    static const SignCommand c{
        "电子签章", true, false, OES::strModeAction, true, "电子签章", 5};
    runSignCommand(c);
}

void PdfChildFrame::triggeredUKeySign()
{
    static const SignCommand c{"电子签章", true, false, OES::strUKeyAction, false, "电子签章", 5};
    runSignCommand(c);
}

void PdfChildFrame::triggeredScanSign()
{
    // The values follow the field order of SignCommand. Here a remote document is not refused, and
    // without the remote-signing client there is no seal chooser to fall back on.
    static const SignCommand c{"扫码盖章", false, true, OES::strScanAction, false, "扫码签章", 7};
    runSignCommand(c);
}

void PdfChildFrame::runSignCommand(const SignCommand& c)
{
    Log::instance()->info(13, QString::fromUtf8(c.logText));
    OES::TGUCManager* client = OES::TGUCManager::instance();
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    const auto notice = [this](const QString& text) {
        FVMessageBox::information(this, tr("提示"), text, FVMessageBox::Ok, 1);
    };
    // The first obstacle ends the command. The order also decides what gets loaded: the scan
    // command without a client is refused before loadOES runs, and the seal list is loaded only
    // when no client is installed.
    if (c.refuseRemote && m_document && m_document->isUrl())
        notice(tr("远程文档不支持签章！"));
    else if (refusedForUnsavedChanges())
        ;
    else if ((c.needsClient && !client->hasTGUCManager()) || pm->loadOES() != 0)
        notice(tr("签章插件没有安装或安装失败！"));
    else if (client->hasTGUCManager())
        remoteSign(c);
    else if (!c.needsClient && pm->loadSealList(nullptr) != 0) {
        FVSignatureDlg dlg(false, this);
        // Cancelling leaves tool and mode alone. Otherwise the view gets the seal before tool 4 is
        // set, so it is there when the click comes.
        if (dlg.exec() == 1 && m_viewScene) {
            m_viewScene->setSimpleSign(dlg.getSignInfo());
            m_viewScene->setTool(4);
            m_toolMode = c.toolMode;
        }
    }
    // Reached on every path: a click toggles a checkable button by itself, so after a refusal or a
    // cancel the checks have to be brought back in line with the current mode.
    updateMouseBtn();
}

bool PdfChildFrame::remoteSign(const SignCommand& c)
{
    OES::TGUCManager* client = OES::TGUCManager::instance();
    client->SetParent(this);
    const int mode = setting(QStringLiteral("SignatureMode")).toInt();
    // The page count, not a page size, is what the client reads as "pagesize".
    const QString name = m_document ? QFileInfo(m_document->fileName()).fileName() : QString();
    const QString query = OES::remoteSignQuery(getPageCount(), name, mode, c.needsAuthOrg);
    const long windowId = topLevelWindowId();
    stSignature* record = client->ShowSignDialog(c.action, query.toUtf8(), QByteArray(c.title), windowId, -1, -1);
    // Without a record the view, its tool and m_toolMode stay as they were.
    if (!record)
        return false;
    if (remoteContext* rc = remoteContextOf(OES::OESPluginManager::instance()->currentOES()))
        rc->remoteSigning = 1;
    record->signatureMode = mode;
    record->windowId = windowId;
    // The record is this method's until it is handed to the view, so without a view it is deleted
    // here.
    if (!m_viewScene) {
        delete record;
        return false;
    }
    m_viewScene->setSimpleSign(record);
    // Kind 2 goes straight to doKeywordSign and sets no tool; kind 1 sets tool 6, and other kinds
    // set tool 4 as the seal chooser does.
    if (record->signKind == 2)
        m_viewScene->doKeywordSign();
    else
        m_viewScene->setTool(record->signKind == 1 ? 6 : 4);
    m_toolMode = c.toolMode;
    return true;
}

// winId() makes Qt create the native window when there is none yet.
long PdfChildFrame::topLevelWindowId() { return long(window()->winId()); }

void PdfChildFrame::onAddSignatureSuccess(QString signName)
{
    storeRemoteAfterSeal();
    const int index = sealIndexOf(signName);
    // -2 is the one result kept from the frame; -1 would still be passed on.
    if (index != -2)
        OnAddSignature(index);
}

// ---------------------------------------------------------------- verifying

void PdfChildFrame::autoVerifySign()
{
    Log::instance()->info(4, tr("PdfChildFrame::autoVerifySign"));
    // Nothing may have loaded a component yet in this session.
    OES::OESPluginManager::instance()->loadOES();
    QVector<stOESinterface*> list;
    // The wrapper is allocated here, hence qDeleteAll at the end; the early return below is taken
    // only with an empty list and has nothing to free.
    if (OES::stOESInfo* info = OES::OESPluginManager::instance()->getDefaultOES())
        list << new stOESinterface{info->funcTable, info->providerName};
    if (list.isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("加载签章库失败！"), FVMessageBox::Ok, 1);
        return;
    }
    if (m_document)
        m_document->getSignatureManager()->verifyAllSigns(list);
    if (m_viewScene)
        m_viewScene->updateView(-1);
    qDeleteAll(list);
}

void PdfChildFrame::triggeredBatchVerify()
{
    OES::OESPluginManager::instance()->loadOES();
    // The default component is listed twice when the list holds it too; the manager answers once per signature.
    QVector<stOESinterface*> list = componentList(DefaultFirst);
    if (list.isEmpty() || !m_document) {
        qDeleteAll(list);
        return;
    }
    // Filled by the manager but freed here, after showVerifyResults has used them.
    QVector<stVerifySignData*> results;
    m_document->getSignatureManager()->batchVerifySigns(setting(QStringLiteral("OESProviderName")).toString(), list,
                                                        results);
    if (m_viewScene)
        m_viewScene->updateView(-1);
    if (results.isEmpty())
        FVMessageBox::information(this, tr("提示"), tr("该文档没有可用签章！"), FVMessageBox::Ok, 1);
    else
        showVerifyResults(results, true);
    qDeleteAll(results);
    qDeleteAll(list);
}

// The PDF result dialog names neither the seal's details nor a document id; the batch list
// verifies with the default component.
void PdfChildFrame::shapeVerifyDialog(FVSignVerifyResultDlg* dlg, bool batch) const
{
    if (batch)
        dlg->useDefaultOES(true);
    dlg->setSealInfoVisible(false);
    dlg->setDocIdVisible(false);
}

void PdfChildFrame::onRightSignMenu(QPoint pos, QString providerName, bool isLast)
{
    const bool show = setting(QStringLiteral("ShowDeleteSign")).toBool();
    const bool revoke = setting(QStringLiteral("DeleteSignEnable")).toBool();
    const bool verify = setting(QStringLiteral("VerifySignEnable")).toBool();
    // With ShowDeleteSign on and DeleteSignEnable off, the last signature shows this entry greyed;
    // for an earlier signature it is hidden.
    m_revokeSignAction->setVisible(show && isLast);
    m_revokeSignAction->setEnabled(isLast && revoke);
    // Relies on createRightMenu adding the verify entry first.
    m_signMenu->actions().first()->setEnabled(verify);
    if (!pagePointAt(pos, &m_ctxPage, &m_ctxPoint))
        return;
    // The object name carries the provider to onRightSignMenuEvent, so it has to be set before the
    // menu runs.
    m_signMenu->setObjectName(providerName);
    FVExecMenu(m_signMenu, pos);
}

void PdfChildFrame::onRightSignMenuEvent()
{
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    pm->loadOES();
    // sender() is set only while a signal is being delivered; in a direct call the number is 0 and
    // neither branch runs.
    auto* action = qobject_cast<QAction*>(sender());
    const int n = action ? action->data().toInt() : 0;
    const QString provider = m_signMenu->objectName();
    // The signature manager is given whole page units: (10.4, 20.6) becomes (10, 21).
    const QPoint at(qRound(m_ctxPoint.x()), qRound(m_ctxPoint.y()));
    FVDocSignatureManager* sm = m_document ? m_document->getSignatureManager() : nullptr;
    if (!sm)
        return;
    if (n == 1) {
        OES::stOESInfo* named = pm->getOES(provider);
        // The named component wins if it can verify, then the default one. Without a default the
        // named one is used even with no verify entry; the command stops only when both are
        // missing.
        OES::stOESInfo* component = hasVerifyEntry(named) ? named : pm->getDefaultOES();
        if (!component)
            component = named;
        if (!component)
            return;
        std::unique_ptr<stSignature> record(OES::recordFor(component));
        // A null answer shows no dialog, but the view is refreshed all the same.
        std::unique_ptr<stVerifySignData> data(sm->verifySignAt(m_ctxPage, at, record.get(), false));
        if (data)
            showVerifyResult(*data);
        if (m_viewScene)
            m_viewScene->updateView(-1);
        Log::instance()->info(13, QStringLiteral("菜单验章"));
    } else if (n == 3) {
        revokeSignAt(provider, at);
    }
}

// Revoking needs the signature's own component, else the suite's default one; a remote-signing
// client is told when the component works through it.
void PdfChildFrame::revokeSignAt(const QString& provider, const QPoint& at)
{
    if (FVMessageBox::information(
            this, tr("提示"), tr("您选择了“撤销签章”，该操作将使文档不再受数字签名保护且无法回退，是否进行该操作？"),
            FVMessageBox::Yes | FVMessageBox::No, 1)
        != FVMessageBox::Yes)
        return;
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    // Matters only when the signature's provider has no component: the configured name, or the
    // SealStore's when that setting is empty.
    QString fallback = setting(QStringLiteral("DefaultOESProvider")).toString();
    if (fallback.isEmpty())
        fallback = QString::fromLatin1(OES::SealStore::providerName());
    OES::stOESInfo* component = pm->getOES(provider);
    if (!component)
        component = pm->getOES(fallback);
    if (!component) {
        FVMessageBox::information(this, tr("提示"), tr("没有找到对应的签章插件，无法删除该印章！"), FVMessageBox::Ok,
                                  1);
        return;
    }
    std::unique_ptr<stSignature> record(OES::recordFor(component));
    OES::TGUCManager* client = OES::TGUCManager::instance();
    remoteContext* rc = remoteContextOf(component);
    // The context is filled before deleteSignAt runs. clientCode is set only while null, so later
    // revokes reuse the block; an empty code gives null and is asked for again next time.
    if (client->hasTGUCManager() && rc) {
        client->SetParent(this);
        rc->remoteSigning = 1;
        rc->parentWindowId = topLevelWindowId();
        // The component keeps the block.
        if (!rc->clientCode)
            rc->clientCode = bt_relloc_memory(client->ClientCode());
    }
    // m_document is not tested here: onRightSignMenuEvent calls this only after getting the
    // signature manager from it.
    m_document->getSignatureManager()->deleteSignAt(m_ctxPage, at, record.get());
    if (m_viewScene)
        m_viewScene->updateView(-1);
    Log::instance()->info(13, QStringLiteral("删除印章"));
}
