// What the seal commands of both document windows share: the component lists handed to the
// signature manager, seal names, the unsaved-changes refusal and the click position.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVMessageBox.h"
#include "FVSignVerifyResultDlg.h"
#include "OESPluginManager.h"
#include "OESUtil.h"

#include <QScrollBar>
#include <QUrl>

// Each entry is a new object carrying only a component's function table and provider name; the
// caller receives bare pointers to them.
QVector<stOESinterface*> FVFixedChildFrame::componentList(DefaultComponent withDefault)
{
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    // infos is a local copy, so adding the default at either end leaves the manager's own list
    // alone. A default that is also among the listed components then appears twice.
    QVector<OES::stOESInfo*> infos = pm->getVecOESInfo();
    if (withDefault == DefaultFirst)
        infos.prepend(pm->getDefaultOES());
    else if (withDefault == DefaultLast)
        infos.append(pm->getDefaultOES());
    QVector<stOESinterface*> list;
    for (OES::stOESInfo* info : infos) {
        if (!info)
            continue;
        auto* c = new stOESinterface;
        c->funcTable = info->funcTable;
        c->providerName = info->providerName;
        list << c;
    }
    return list;
}

// Names are decoded the one way the signature manager decodes them.
int FVFixedChildFrame::sealIndexOf(const QString& signName) const
{
    // The answer is -2 when no component is current, -1 when no seal has that name, otherwise the
    // first match. The callers below stop only on -2 and pass -1 on.
    OES::stOESInfo* component = OES::OESPluginManager::instance()->currentOES();
    if (!component)
        return -2;
    for (int i = 0; i < component->sealList.size(); ++i)
        if (OES::util_decode_text(QByteArray::fromStdString(component->sealList.at(i).sealName)) == signName)
            return i;
    return -1;
}

bool FVFixedChildFrame::savesToRemote() const { return !m_uploadUrl.isEmpty() || isMyCloudFile(); }

bool FVFixedChildFrame::refusedForUnsavedChanges()
{
    if (!getDocChanged())
        return false;
    FVMessageBox::information(this, tr("提示"), tr("文档已经修改，请先保存然后签章"), FVMessageBox::Ok, 1);
    return true;
}

bool FVFixedChildFrame::pagePointAt(const QPoint& globalPos, int* page, QPointF* point) const
{
    *page = 0;
    if (!m_viewScene)
        return false;
    const QPoint at = m_viewScene->viewport()->mapFromGlobal(globalPos);
    *page = m_viewScene->getPageNoByPos(at);
    if (*page <= 0)
        return false;
    // Adding the scroll offsets turns a viewport position into one in the whole scrolled view;
    // taking off the page's corner makes it relative to the page. At (100, 50), scrolled down by
    // 900, with the corner at (20, 800), this gives (100, 950) and then (80, 150).
    const QPoint scrolled(at.x() + m_viewScene->horizontalScrollBar()->value(),
                          at.y() + m_viewScene->verticalScrollBar()->value());
    *point =
        m_viewScene->viewPagePosTophysicalPagePos(*page, QPointF(scrolled - m_viewScene->getPageArea(*page).topLeft()));
    return true;
}

bool FVFixedChildFrame::storeRemoteAfterSeal()
{
    // False means there is no document or it came from a local file, and nothing is stored.
    // Otherwise the result is true, whether the document was saved or only marked as changed.
    if (!m_document || QUrl::fromUserInput(m_document->originFileName()).isLocalFile())
        return false;
    if (savesToRemote())
        saveFile(m_document->fileName(), false);
    else
        m_document->changeDocStatus(true);
    return true;
}

void FVFixedChildFrame::onVeritySignatureFail(QString message)
{
    FVMessageBox::information(this, tr("提示"), message, FVMessageBox::Ok, 1);
}

void FVFixedChildFrame::onAddSignatureFail(QString message) { onVeritySignatureFail(message); }

void FVFixedChildFrame::onVeritySignatureSuccess(QString signName, bool valid)
{
    // This must precede the lookup, because sealIndexOf reads the manager's current component and
    // its seals.
    OES::OESPluginManager::instance()->loadOES();
    const int index = sealIndexOf(signName);
    if (index != -2)
        OnModSignature(index, valid);
}

void FVFixedChildFrame::onDeleteSignatureSuccess(QString signName)
{
    storeRemoteAfterSeal();
    const int index = sealIndexOf(signName);
    if (index != -2)
        OnDelSignature(index);
}

void FVFixedChildFrame::onSignFinished()
{
    onMoveaction();
    OES::OESPluginManager::instance()->oesLogOut();
}

void FVFixedChildFrame::showVerifyResults(const QVector<stVerifySignData*>& results, bool batch)
{
    auto* dlg = new FVSignVerifyResultDlg(batch, this);
    dlg->setModal(true);
    if (!dlg->initData(results)) {
        dlg->deleteLater();
        return;
    }
    // Set only once the dialog has data, since the failed path disposes of it itself. setVisible
    // returns while the modal dialog is still up, so closing it has to delete it.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    shapeVerifyDialog(dlg, batch);
    dlg->setVisible(true);
}

void FVFixedChildFrame::showVerifyResult(const stVerifySignData& result)
{
    showVerifyResults({const_cast<stVerifySignData*>(&result)}, false);
}

void FVFixedChildFrame::shapeVerifyDialog(FVSignVerifyResultDlg* dlg, bool batch) const
{
    // The message part is hidden for single and batch results alike.
    Q_UNUSED(batch)
    dlg->setSignMsgVisible(false);
}
