/*
 * Ties the ribbon to the page view: a clicked control reaches a slot here, the slot changes the
 * scene, and the new state is then written back to the controls. Zoom and tool changes are read
 * back from the scene, so the ribbon shows what the scene holds rather than what was asked for.
 * Scene, document and panel may be null, and the slots test for that before using them. Page
 * numbers start at 1.
 */
#include "OPGChildFrame.h"

#include "FVOPGPanel.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVRibbonState.h"
#include "OPGDocument.h"
#include "OPGScene.h"
#include "UILoad.h"

void OPGChildFrame::loadRibbonBar()
{
    UILoad* loader = loadRibbonDescription(QStringLiteral("ribbon/ribbon_opg.xml"));
    FVRibbon_answer(loader, this, [this](const QString& id) { return ribbonRows(id); });
}

QList<FVRibbonRow> OPGChildFrame::ribbonRows(const QString& id)
{
    const QString clicked = QStringLiteral("clicked()");
    // The rows from FVRibbon_viewRows come first, then the package's own. Only the former depend
    // on id; the latter are returned whatever it is. One row may serve several controls, as the
    // two save buttons do.
    return FVRibbon_viewRows(this, id)
           + QList<FVRibbonRow>{
               {{"ribbon_button_dhck"}, {clicked}, [this] { triggeredNaviPanel(); }},
               {{"ribbon_button_fullscreen"}, {clicked}, [this] { switchFullScreenRead(); }},
               {{"ribbon_start_action_property"}, {clicked}, [this] { on_appmenu_docproperty_clicked(); }},
               {{"stamp_button_sign"}, {clicked}, [this] { triggeredSignStamp(); }},
               {{"ribbon_start_action_save", "quick_access_save"}, {clicked}, [this] { on_appmenu_save_clicked(); }},
               {{"ribbon_start_action_saveAs"}, {clicked}, [this] { on_appmenu_saveAs_clicked(); }},
               {{"edit_button_add"}, {clicked}, [this] { onAddFile(); }},
           };
}

void OPGChildFrame::updatePageBtn()
{
    if (!m_scene || !m_document)
        return;
    FVRibbon_showPage(this, m_scene->curPageNo(), m_document->pageCount());
}

void OPGChildFrame::updateZoom()
{
    if (!m_scene)
        return;
    showZoomInRibbon(m_scene->getScale());
    FVRibbon_showZoomLimits(this, m_scene->getScale(), m_scene->zoomMode());
}

// The caller must have checked m_scene. The mode becomes custom before the scale is set, and 125
// percent is handed over as 1.25.
void OPGChildFrame::setZoomPercent(float percent)
{
    m_scene->changeZoomMode(OPGScene::ZoomCustom);
    m_scene->setScale(percent / 100.0f);
    updateZoom();
}

void OPGChildFrame::onScaleUp()
{
    if (m_scene)
        setZoomPercent(FVRibbon_steppedZoomPercent(m_scene->getScale(), 10.0f));
}

void OPGChildFrame::onScaleDown()
{
    if (m_scene)
        setZoomPercent(FVRibbon_steppedZoomPercent(m_scene->getScale(), -10.0f));
}

void OPGChildFrame::onScaleChange(QString objName)
{
    float percent = 0;
    if (!FVRibbon_readZoomBox(this, objName, &percent))
        return;
    // A value within 0.1 percent of the current scale is not applied, so confirming an unchanged
    // 100 at scale 1.0 leaves the zoom mode alone. The box is rewritten either way.
    if (m_document && m_scene && qAbs(double(percent) / 100.0 - double(m_scene->getScale())) > 0.001)
        setZoomPercent(percent);
    FVRibbon_writeZoomBox(this, objName, percent);
}

void OPGChildFrame::triggeredShowRate(int mode)
{
    if (!m_scene)
        return;
    m_scene->changeZoomMode(mode);
    updateZoom();
}

void OPGChildFrame::triggeredHeadPage()
{
    if (m_scene)
        m_scene->gotoPage(1, QPoint(-1, -1));
}

void OPGChildFrame::triggeredTailPage()
{
    if (m_scene && m_document)
        m_scene->gotoPage(m_document->pageCount(), QPoint(-1, -1));
}

void OPGChildFrame::triggeredFrontPage()
{
    if (!m_scene || !m_document)
        return;
    const int cur = m_scene->curPageNo();
    // Steps over a blank section page: from page 5 with page 4 blank it goes to 3.
    m_scene->gotoPage(m_document->isSectionPage(cur - 1) ? cur - 2 : cur - 1, QPoint(-1, -1));
}

void OPGChildFrame::triggeredNextPage()
{
    if (!m_scene || !m_document)
        return;
    const int cur = m_scene->curPageNo();
    m_scene->gotoPage(m_document->isSectionPage(cur + 1) ? cur + 2 : cur + 1, QPoint(-1, -1));
}

void OPGChildFrame::onGotoAction()
{
    if (!m_scene)
        return;
    // Text that is not a number reads as 0 and so leads to page 1.
    const int page = getControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text")).toString().toInt();
    m_scene->gotoPage(page > 0 ? page : 1, QPoint(-1, -1));
}

void OPGChildFrame::triggeredNaviPanel()
{
    if (!m_panel)
        return;
    m_panel->setVisible(!m_panel->isVisible());
    // Visibility is read again after the change, so the button shows the panel's actual state.
    updateControlProp(QStringLiteral("ribbon_button_dhck"), QStringLiteral("checked"), m_panel->isVisible(), QString());
}

void OPGChildFrame::switchFullScreenRead()
{
    if (m_scene)
        m_scene->switchFullScreenRead(0);
}

void OPGChildFrame::updateMouseBtn()
{
    FVRibbon_showTool(this, m_scene ? m_scene->tool() : 0);
}

void OPGChildFrame::onMouseBtnaction(int tool)
{
    if (!m_scene)
        return;
    m_scene->setTool(tool);
    updateMouseBtn();
    m_scene->viewport()->update();
}

void OPGChildFrame::onSignFinished()
{
    // Goes through the tool slot so that the button and viewport are refreshed too.
    onMouseBtnaction(0);
}

void OPGChildFrame::updateSaveBtn()
{
    FVRibbonBar* bar = ribbonBar();
    if (!bar)
        return;
    // Without a document both save buttons are disabled.
    const bool modified = m_document && m_document->isDocModifyed();
    updateToolEnabled(QStringLiteral("ribbon_start_action_save"), modified, bar->getSystemMenu());
    updateToolEnabled(QStringLiteral("quick_access_save"), modified, bar->getQuickAccessBar());
}
