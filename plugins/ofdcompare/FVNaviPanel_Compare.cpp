/*
 * Sets up the result dock around a single view, which createViews makes for the workspace stored
 * by the constructor.
 */
#include "FVNaviPanel_Compare.h"

#include "FVPanelToolBar.h"
#include "FVResultView_Compare.h"

FVNaviPanel_Compare::FVNaviPanel_Compare(CentralWidget* workspace, const QString& title, QWidget* parent,
                                         Qt::WindowFlags flags)
    : FVNaviDock({{"panel/outline.png", "panel/outline_hover.png", "对比结果"}}, 6, true, title, parent, flags),
      m_workspace(workspace)
{
    tabBar()->hide();
    makeViewsLive();
    setPanelVisible(true);
}

QList<FVPanelView*> FVNaviPanel_Compare::createViews()
{
    resultView = new FVResultView_Compare(m_workspace, nullptr);
    return {resultView};
}

// Dereferences the view without a check, so createViews must have run before this is called.
FVPushButton* FVNaviPanel_Compare::closeButton() const { return resultView->closeButton(); }
