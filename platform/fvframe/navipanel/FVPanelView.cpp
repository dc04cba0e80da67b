/*
 * Base of the side panels: it owns the close button, passes its click on as closeBtnClicked and
 * keeps it near the right edge.
 */
#include "FVPanelView.h"

#include "FVNaviCommon.h"
#include "FVPushButton.h"
#include "FVUtil.h"

#include <QIcon>

FVPanelView::FVPanelView(QWidget* parent) : QWidget(parent, Qt::WindowFlags())
{
    m_closeBtn = new FVPushButton(this);
    m_closeBtn->setSize(FVUtil_scalePixel(6), FVUtil_scalePixel(6));
    m_closeBtn->setColor(QColor(255, 255, 255, 255));
    m_closeBtn->setHoverColor(QColor(242, 242, 244, 255));
    // Read by its own format: QIcon would load every image plug-in of Qt first.
    m_closeBtn->setIcon(QPixmap::fromImage(FVUtil_readImage(FVNavi::themeResource(QStringLiteral("tab_close.png")))));
    m_closeBtn->setToolTip(tr("关闭"));
    connect(m_closeBtn, &QPushButton::clicked, this, &FVPanelView::closeBtnClicked);
}

void FVPanelView::resizeEvent(QResizeEvent*)
{
    // The place depends on the current width, so a subclass that overrides resizeEvent has to call
    // this one.
    if (m_closeBtn)
        m_closeBtn->move(width() - FVUtil_scalePixel(32), FVUtil_scalePixel(12));
}
