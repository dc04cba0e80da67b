/*
 * Runs the two signature tasks of the package window: placing a seal and verifying an existing
 * signature. For placing, the dialog's choice arms the scene with a seal and a tool, and the seal
 * name reported after signing is turned back into a list index. For verifying, the right click
 * stores page, position and provider, the menu action reads them back, and the verdict goes to the
 * result dialog.
 */
#include "OPGChildFrame.h"
#include "FVMenuStyle.h"

#include "FVDocRecords.h"
#include "FVFileDialog.h"
#include "FVMessageBox.h"
#include "FVSignVerifyResultDlg.h"
#include "FVSignatureDlg.h"
#include "FVUtil.h"
#include "OESPluginManager.h"
#include "OESRecords.h"
#include "OESUtil.h"
#include "OPGDocument.h"
#include "OPGScene.h"
#include "OPGSignManager.h"

#include <QMenu>
#include <QScrollBar>
#include <memory>

namespace {

// The result may be null, so callers set the matching length to 0 in that case.
unsigned char* copyBytes(const QByteArray& bytes)
{
    return stVerifySignData::copyBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
}

}

void OPGChildFrame::triggeredSignStamp()
{
    if (!m_document || !m_scene)
        return;
    OES::OESPluginManager* oes = OES::OESPluginManager::instance();
    if (m_document->isDocModifyed()) {
        FVMessageBox::information(this, tr("提示"), tr("文档已经修改，请先保存然后签章"), 1024, 1);
    } else if (oes->loadOES() != 0) {
        // The two loaders report in opposite ways: loadOES returns 0 on success, while
        // loadSealList must return non-zero for the dialog to open.
        FVMessageBox::information(this, tr("提示"), tr("签章插件没有安装或安装失败！"), 1024, 1);
    } else if (oes->loadSealList(nullptr) != 0) {
        FVSignatureDlg dialog(false, this);
        dialog.setPosMode(0, false);
        if (dialog.exec() == 1) {
            // The returned record is owned here and freed once its seal index has been passed on.
            std::unique_ptr<stSignature> chosen(dialog.getSignInfo());
            if (chosen) {
                m_scene->setSealIndex(chosen->sealIndex);
                m_scene->setTool(OPGScene::ToolSealPlace);
            }
        }
    }
    // Also reached after a refusal or a cancel, so the ribbon matches the scene's tool on those
    // paths too.
    updateMouseBtn();
}

void OPGChildFrame::onAddSignatureSuccess(QString sealName)
{
    OES::stOESInfo* component = OES::OESPluginManager::instance()->currentOES();
    if (!component)
        return;
    // Stays -1 when no seal has that name, and is passed on as such. Of two seals with the same
    // name, the first is taken.
    int index = -1;
    for (int i = 0; i < component->sealList.size(); ++i) {
        // The same decoding as the view's, so that both sides of the match agree.
        if (OES::util_decode_text(QByteArray::fromStdString(component->sealList.at(i).sealName)) == sealName) {
            index = i;
            break;
        }
    }
    OnAddSignature(index);
}

void OPGChildFrame::onRightSignMenu(QPoint globalPos, QString providerName)
{
    if (!m_scene)
        return;
    // Built on first use and kept for later clicks.
    if (!m_signMenu) {
        m_signMenu = new QMenu(this);
        m_signMenu->setStyleSheet(FVMenu_styleSheet(30, false));
        QAction* verify = m_signMenu->addAction(tr("签章验证"));
        verify->setParent(this);
        verify->setData(1);
        connect(verify, &QAction::triggered, this, &OPGChildFrame::onRightSignMenuEvent);
    }
    const QPoint pos = m_scene->mapFromGlobal(globalPos);
    m_signPage = m_scene->getPageNoByPos(pos);
    if (m_signPage <= 0)
        return;
    const QRect area = m_scene->getPageArea(m_signPage);
    // Page areas are in scrolled content coordinates, so the scroll offset is added first: a click
    // at x 100, scrolled by 300, on a page whose left edge is 50 lies 350 into the page.
    const QPointF onPage(pos.x() + m_scene->horizontalScrollBar()->value() - area.left(),
                         pos.y() + m_scene->verticalScrollBar()->value() - area.top());
    m_signPos = m_scene->viewPagePosTophysicalPagePos(m_signPage, onPage);
    // The object name carries the provider to onRightSignMenuEvent, so it must be set before the
    // menu opens.
    m_signMenu->setObjectName(providerName);
    FVExecMenu(m_signMenu, globalPos);
}

void OPGChildFrame::onRightSignMenuEvent()
{
    if (!m_signMenu || !m_document || !m_document->signManager())
        return;
    const QString provider = m_signMenu->objectName();
    OES::OESPluginManager* oes = OES::OESPluginManager::instance();
    oes->loadOES();
    OES::stOESInfo* component = oes->getOES(provider);
    // An unknown provider falls back to the default component.
    if (!component)
        component = oes->getDefaultOES();
    if (!component)
        return;
    // The position is rounded to whole units, so (12.4, 30.6) is looked up as (12, 31).
    const QPointF at(qRound(m_signPos.x()), qRound(m_signPos.y()));
    std::unique_ptr<OPGVerifyResult> record(
        m_document->signManager()->verifySignature(m_signPage, at, component->funcTable, true));
    if (record)
        onVerifySignData(*record, provider);
    // The view is refreshed even when no record came back.
    if (m_scene)
        m_scene->updateView(-1);
}

void OPGChildFrame::onVerifySignData(const OPGVerifyResult& verdict, const QString& providerName)
{
    const OPGVerifyResult* result = &verdict;
    OnModSignature(-1, !result->message.isEmpty());
    stVerifySignData data;
    // An empty message means the signature passed, giving 1; OnModSignature above receives the
    // opposite sense, true for a failure.
    data.result = result->message.isEmpty() ? 1 : 0;
    data.flag = false;
    data.third = 1;
    data.sealData = copyBytes(result->sealData);
    data.sealDataLen = data.sealData ? result->sealData.size() : 0;
    data.signData = copyBytes(result->signValue);
    data.signDataLen = data.signData ? result->signValue.size() : 0;
    data.text3 = result->dateTime;
    data.text4 = result->company;
    data.text5 = providerName;
    auto* dialog = new FVSignVerifyResultDlg(false, this);
    dialog->setModal(true);
    QVector<stVerifySignData*> records{&data};
    if (dialog->initData(records)) {
        dialog->setSealInfoVisible(!result->sealData.isEmpty());
        dialog->setSignMsgVisible(false);
        dialog->setDocIdVisible(false);
        // show() returns at once, so the dialog deletes itself when closed. One that was never
        // shown gets no close, hence deleteLater in the other branch.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    } else {
        dialog->deleteLater();
    }
}
