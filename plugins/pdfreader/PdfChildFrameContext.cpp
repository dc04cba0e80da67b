// The PDF window's menus: the view's context-menu commands, the annotation pop-up and the
// signature menu.
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVMainWindow.h"
#include "FVPDFDocViewScene.h"
#include "FVUtil.h"
#include "PdfChildFrame.h"

#include <QAction>
#include <QMenu>
#include <QWidgetAction>

void PdfChildFrame::createRightMenu()
{
    m_signMenu = new QMenu(this);
    auto add = [this](const QString& text, int data) {
        auto* a = new QAction(text, this);
        a->setData(data);
        connect(a, &QAction::triggered, this, &PdfChildFrame::onRightSignMenuEvent);
        m_signMenu->addAction(a);
        return a;
    };
    add(tr("签章验证"), 1);
    m_revokeSignAction = add(tr("撤销签章"), 3);
    m_signMenu->setStyleSheet(FVPDFDocViewScene::menuStyle());

    m_annotCtxMenu = new QMenu(this);
    auto* remove = new QAction(tr("删除"), this);
    remove->setData(1);
    connect(remove, &QAction::triggered, this, &PdfChildFrame::onDelAnnotMenuEvent);
    m_annotCtxMenu->addAction(remove);
    m_annotCtxMenu->setStyleSheet(FVPDFDocViewScene::menuStyle());
}

// Records where the click fell and offers "删除" for the annotation there. Off every page
// only the page (0) changes.
void PdfChildFrame::onRightAnnotMenu(QPoint pos, enAnnotType type)
{
    Q_UNUSED(type)
    if (!pagePointAt(pos, &m_ctxPage, &m_ctxPoint) || !m_annotCtxMenu || !m_document)
        return;
    // Removing an annotation needs the rights that drawing one needs.
    const bool allowed = m_document->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool()
                         && m_document->getDocProperty(QStringLiteral("PermsAnnot"), -1, true).toBool();
    for (QAction* a : m_annotCtxMenu->actions())
        a->setEnabled(allowed);
    FVExecMenu(m_annotCtxMenu, pos);
}

void PdfChildFrame::onDelAnnotMenuEvent()
{
    if (!m_document || !m_viewScene || m_ctxPage <= 0)
        return;
    FVDocAnnotManager* am = m_document->getAnnotManager();
    if (am && am->deleteAnnotAtPos(m_ctxPoint, m_ctxPage))
        m_viewScene->unSelectedAnnot();
    m_viewScene->updateView(m_ctxPage);
}
