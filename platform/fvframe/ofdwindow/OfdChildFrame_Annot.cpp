// Annotation commands of the OFD window: arming the annotation and revision tools, the pen
// panel's pop-ups and the annotation context menu (delete, properties).
#include "AnnotPropSettingDlg.h"
#include "FVAnnotPanel.h"
#include "FVDocAnnotManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocument.h"
#include "FVDocViewScene.h"
#include "FVFileDialog.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVUtil.h"
#include "Log.h"
#include "OfdChildFrame.h"

#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QWidgetAction>

// Translates an annotation kind into the view's tool and mode, answering kind 33 itself and
// leaving the rest to FVFixedChildFrame. Pen settings live in the annotation panel and are changed
// there in place. onRightAnnotMenu stores the clicked page and point in m_ctxPage and m_ctxPoint,
// and the delete and properties handlers look the annotation up again from these, so they depend
// on the menu having been opened first.
bool OfdChildFrame::annotToolOf(int kind, int* viewTool, int* mode) const
{
    if (kind == 33) {
        *viewTool = 5;
        *mode = 41;
        return true;
    }
    return FVFixedChildFrame::annotToolOf(kind, viewTool, mode);
}

// Gives the panel's own settings, not a copy, or null while there is no panel.
stAnnotation* OfdChildFrame::annotPenSettings()
{
    FVAnnotPanel* panel = annotPanel();
    return panel ? panel->getAnnotSetting() : nullptr;
}

void OfdChildFrame::SetPostilPenColor()
{
    Log::instance()->info(2, tr("OfdChildFrame::SetPostilPenColor"));
    choosePenColor();
}

void OfdChildFrame::SetPostilPenWidth(int width)
{
    Log::instance()->info(2, tr("OfdChildFrame::SetPostilPenWidth: width(%1)").arg(width));
    // The menu is made first so that a width set before its first use still finds a panel to go
    // to.
    if (!m_annotMenu)
        createAnnotMenu();
    if (FVAnnotPanel* panel = annotPanel())
        panel->getAnnotSetting()->lineWidth = width;
}

bool OfdChildFrame::canAnnotate() const
{
    return permitted("PermsEdit") && permitted("PermsAnnot");
}

void OfdChildFrame::onRightAnnotMenu(QPoint pos, enAnnotType type)
{
    if (!m_viewScene)
        return;
    const QPoint viewPos = m_viewScene->mapFromGlobal(pos);
    m_ctxPage = m_viewScene->getPageNoByPos(viewPos);
    if (m_ctxPage <= 0)
        return;
    const QRect area = m_viewScene->getPageArea(m_ctxPage);
    // From view to page: add the scroll offset, then subtract the page's origin. A click at x 300
    // with the view scrolled by 500 and the page starting at 20 gives 780.
    const QPointF onPage(viewPos.x() + m_viewScene->horizontalScrollBar()->value() - area.left(),
                         viewPos.y() + m_viewScene->verticalScrollBar()->value() - area.top());
    m_ctxPoint = m_viewScene->viewPagePosTophysicalPagePos(m_ctxPage, onPage);
    if (!m_signMenu)
        createRightMenu();
    // Stamps get the menu for applying a signature, and types 29 to 31 the delete menu.
    QMenu* menu = type == ANNOT_STAMP ? m_applySignMenu
                  : (type >= 29 && type <= 31) ? m_deleteAnnotMenu
                                                : m_annotCtxMenu;
    if (!menu)
        return;
    // Changing or deleting an annotation needs the rights that drawing one needs.
    const bool allowed = canAnnotate();
    // Entries are recognised by their visible text, so renaming one in createRightMenu without
    // changing it here would drop it from the rights check.
    for (QMenu* m : {m_annotCtxMenu, m_deleteAnnotMenu, m_applySignMenu})
        if (m)
            for (QAction* a : m->actions())
                if (a->text() == QStringLiteral("删除") || a->text() == QStringLiteral("属性设置"))
                    a->setEnabled(allowed);
    FVExecMenu(menu, pos);
}

void OfdChildFrame::onAnnotPropSettingMenuEvent()
{
    if (!m_document || !m_viewScene)
        return;
    FVDocAnnotManager* am = m_document->getAnnotManager();
    stAnnotMark mark;
    if (!am || !am->getAnnotAtPos(m_ctxPoint, m_ctxPage, &mark))
        return;
    AnnotPropSettingDlg dlg(mark, m_viewScene);
    dlg.exec();
}

void OfdChildFrame::onDelAnnotMenuEvent()
{
    // The rights are checked again here, so the deletion does not rest on the menu entry being
    // greyed.
    if (!m_document || !m_viewScene || !canAnnotate())
        return;
    FVDocAnnotManager* am = m_document->getAnnotManager();
    // The selection is dropped only after a successful deletion, when it could still point to the
    // removed annotation.
    if (am && am->deleteAnnotAtPos(m_ctxPoint, m_ctxPage))
        m_viewScene->unSelectedAnnot();
    m_viewScene->updateView(m_ctxPage);
}
