#include "FVNaviPanel_Compare.h"

#include "FVPushButton.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QIcon>
#include <QStackedWidget>
#include <QVBoxLayout>

FVNaviPanel_Compare::FVNaviPanel_Compare(CentralWidget* workspace, const QString& title, QWidget* parent,
                                         Qt::WindowFlags flags)
    : FVPanel(title, parent, flags), m_workspace(workspace)
{
    auto* content = new QWidget(this);
    // Wide enough to read the result lines beside the panes.
    content->setMinimumWidth(FVUtil_scalePixel(240));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(content);
    column->addWidget(m_stack);
    auto* view = new QWidget;
    m_stack->addWidget(view);
    m_closeButton = new FVPushButton(view);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setSize(FVUtil_scalePixel(6), FVUtil_scalePixel(6));
    const FVTheme* theme = FVThemeManager::instance()->theme();
    m_closeButton->setIcon(QIcon(theme ? theme->resource(QStringLiteral("tab_close.png")) : QString()));
    m_closeButton->setToolTip(tr("关闭"));
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, FVUtil_scalePixel(12), FVUtil_scalePixel(12), 0);
    top->addStretch();
    top->addWidget(m_closeButton);
    auto* viewColumn = new QVBoxLayout(view);
    viewColumn->addLayout(top);
    viewColumn->addStretch();
    connect(m_closeButton, &QPushButton::clicked, this, &FVNaviPanel_Compare::closePanel);
    setWidget(content);
}

void FVNaviPanel_Compare::OnUpdateContent() {}

void FVNaviPanel_Compare::on_toolbar_clicked(int index)
{
    m_stack->setCurrentIndex(qMax(0, index));
    if (m_stack->isHidden()) {
        m_stack->show();
        emit openPanel();
    }
}

void FVNaviPanel_Compare::on_closeConnect_clicked() { m_stack->hide(); }
