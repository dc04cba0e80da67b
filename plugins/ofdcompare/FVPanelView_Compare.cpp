/*
 * Gives a panel one close button: the constructor creates it and passes its click on as
 * closeBtnClicked, and each resize places it again.
 */
#include "FVPanelView_Compare.h"

#include "FVPushButton.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QIcon>

FVPanelView_Compare::FVPanelView_Compare(QWidget* parent) : QWidget(parent, Qt::WindowFlags())
{
    m_closeBtn = new FVPushButton(this);
    m_closeBtn->setSize(FVUtil_scalePixel(6), FVUtil_scalePixel(6));
    m_closeBtn->setColor(QColor(255, 255, 255, 255));
    m_closeBtn->setHoverColor(QColor(242, 242, 244, 255));
    FVTheme* theme = FVThemeManager::instance()->theme();
    if (theme)
        m_closeBtn->setIcon(QIcon(theme->resource(QStringLiteral("tab_close.png"))));
    m_closeBtn->setToolTip(tr("关闭"));
    connect(m_closeBtn, &QPushButton::clicked, this, &FVPanelView_Compare::closeBtnClicked);
}

void FVPanelView_Compare::resizeEvent(QResizeEvent*)
{
    // Measured from the right edge, so the button keeps its distance from the top right corner at
    // every width.
    m_closeBtn->move(width() - FVUtil_scalePixel(32), FVUtil_scalePixel(12));
}
