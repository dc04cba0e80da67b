#include "FVNaviPanel_Compare.h"

#include "FVButton.h"
#include "FVNaviCommon.h"
#include "FVPanelToolBar.h"
#include "FVResultView_Compare.h"
#include "FVUtil.h"

#include <QStackedWidget>


FVNaviPanel_Compare::FVNaviPanel_Compare(CentralWidget* workspace, const QString& title, QWidget* parent,
                                         Qt::WindowFlags flags)
    : FVPanel(title, parent, flags)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setTitleBarWidget(new QWidget());
    auto* content = new QWidget();
    setWidget(content);
    initTabBar(content);

    stackWidget = new QStackedWidget(content);
    resultView = new FVResultView_Compare(workspace, nullptr);
    connect(resultView, &FVPanelView_Compare::closeBtnClicked, this, &FVNaviPanel_Compare::closePanel);
    stackWidget->addWidget(resultView);
    stackWidget->show();

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setMinimumWidth(toolBar->width() + FVUtil_scalePixel(230));
    setMaximumWidth(FVUtil_scalePixel(600));
    setContentsMargins(0, 0, 0, FVUtil_scalePixel(10));
}

void FVNaviPanel_Compare::initTabBar(QWidget* content)
{
    const int s = FVUtil_scalePixel(6);
    toolBar = new FVPanelToolBar(content);
    connect(toolBar, &FVPanelToolBar::toolBarClicked, this, &FVNaviPanel_Compare::on_toolbar_clicked);
    toolBar->setFixedWidth(s);
    setTitleBarWidget(new QWidget());
    FVButton* result =
        FVNavi::newTabButton(s, QStringLiteral("panel/outline.png"), QStringLiteral("panel/outline_hover.png"), Qt::AlignTop);
    result->setCheckable(true);
    result->setChecked(true);
    result->setToolTip(tr("对比结果"));
    const QString logo = QStringLiteral("panel/logo.png");
    FVButton* logoButton = FVNavi::newTabButton(s, logo, logo, Qt::AlignBottom);
    toolBar->addTab(result);
    toolBar->addStretch(1);
    toolBar->addTab(logoButton);
    toolBar->hide();
}

void FVNaviPanel_Compare::resizeEvent(QResizeEvent*)
{
    QWidget* content = widget();
    toolBar->setGeometry(0, 0, toolBar->width(), content->height());
    const int x = toolBar->width() + FVUtil_scalePixel(6);
    stackWidget->setGeometry(x, 0, content->width() - x, content->height());
}

void FVNaviPanel_Compare::setPanelVisible(bool visible)
{
    setMinimumWidth(FVUtil_scalePixel(230));
    setMaximumWidth(FVUtil_scalePixel(600));
    stackWidget->setVisible(visible);
}

void FVNaviPanel_Compare::updateView(int index)
{
    if (auto* view = qobject_cast<FVPanelView_Compare*>(stackWidget->widget(index)))
        view->onUpdateContent();
}

void FVNaviPanel_Compare::OnUpdateContent() { updateView(stackWidget->currentIndex()); }

void FVNaviPanel_Compare::setDefaultNavi(int index)
{
    toolBar->setChecked(index);
    stackWidget->setCurrentIndex(index);
    updateView(index);
}

void FVNaviPanel_Compare::on_toolbar_clicked(int index)
{
    if (!stackWidget->isVisible())
        emit openPanel();
    setPanelVisible(true);
    stackWidget->setCurrentIndex(index);
    toolBar->setChecked(index);
    updateView(index);
}

void FVNaviPanel_Compare::on_closeConnect_clicked() { setPanelVisible(false); }

FVPushButton* FVNaviPanel_Compare::closeButton() const { return resultView->closeButton(); }
