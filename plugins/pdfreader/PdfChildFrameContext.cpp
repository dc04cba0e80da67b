// The PDF window's menus: the view's context-menu commands, the annotation pop-up and the
// signature menu.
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
}

// Records where the click fell; no menu. Off every page only the page (0) changes.
void PdfChildFrame::onRightAnnotMenu(QPoint pos, enAnnotType type)
{
    Q_UNUSED(type)
    pagePointAt(pos, &m_ctxPage, &m_ctxPoint);
}
