// The PDF window's menus: the view's context-menu commands, the annotation pop-up and the
// signature menu.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPDFDocViewScene.h"
#include "FVUtil.h"
#include "PdfChildFrame.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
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
}

// Records where the click fell; no menu. Off every page only the page (0) changes.
void PdfChildFrame::onRightAnnotMenu(QPoint pos, enAnnotType type)
{
    Q_UNUSED(type)
    FVDocViewScene* v = m_viewScene;
    if (!v)
        return;
    const QPoint at = v->viewport()->mapFromGlobal(pos);
    m_ctxPage = v->getPageNoByPos(at);
    if (m_ctxPage < 1)
        return;
    const QPointF onPage = QPointF(at) + QPointF(v->horizontalScrollBar()->value(), v->verticalScrollBar()->value())
                           - QPointF(v->getPageArea(m_ctxPage).topLeft());
    m_ctxPoint = v->viewPagePosTophysicalPagePos(m_ctxPage, onPage);
}

void PdfChildFrame::onRightSignMenu(QPoint pos, QString providerName, bool isLast)
{
    Q_UNUSED(providerName)
    if (m_viewScene) {
        const QPoint at = m_viewScene->viewport()->mapFromGlobal(pos);
        m_ctxPage = m_viewScene->getPageNoByPos(at);
    }
    m_revokeSignAction->setVisible(isLast);
    FVExecMenu(m_signMenu, pos);
}

// Verification and revocation of PDF signatures come with the signing road; until then the
// user is told.
void PdfChildFrame::onRightSignMenuEvent()
{
    FVMessageBox::information(m_mainWindow, tr("提示"), tr("此版本暂不支持PDF签章的验证与撤销。"), 0x400, 1);
}
