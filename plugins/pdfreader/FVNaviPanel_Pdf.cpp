#include "FVNaviPanel_Pdf.h"
#include "FVButton.h"
#include "FVDocViewScene.h"
#include "FVPanelToolBar.h"
#include "FVUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

namespace {
const char* const kTips[] = {"大纲", "缩略图", "批注", "数字签名", "附件"};
}

FVNaviPanel_Pdf::FVNaviPanel_Pdf(FVDocViewScene* view, const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : FVPanel(title, parent, flags), m_view(view)
{
    auto* content = new QWidget(this);
    auto* lay = new QHBoxLayout(content);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_tabBar = new FVPanelToolBar(content);
    m_stack = new QStackedWidget(content);
    for (int i = 0; i < ViewCount; ++i) {
        auto* button = new FVButton(m_tabBar);
        button->setToolTip(tr(kTips[i]));
        m_tabBar->addTab(button);
        auto* page = new QLabel(m_stack);
        page->setObjectName(QString::fromLatin1(kTips[i]));
        m_stack->addWidget(page);
    }
    m_tabBar->addStretch(1);
    lay->addWidget(m_tabBar);
    lay->addWidget(m_stack, 1);
    setWidget(content);
    // A tab of the open panel closes it; a tab of the closed panel shows its view and opens it.
    connect(m_tabBar, &FVPanelToolBar::toolBarClicked, this, [this](int index) {
        if (index < 0 || index >= ViewCount)
            return;
        const bool same = index == m_stack->currentIndex();
        m_stack->setCurrentIndex(index);
        OnUpdateContent();
        if (isPanelOpen() && same)
            emit closePanel();
        else if (!isPanelOpen())
            emit openPanel();
    });
}

void FVNaviPanel_Pdf::OnUpdateContent()
{
    if (m_stack && m_stack->currentWidget())
        m_stack->currentWidget()->update();
}

void FVNaviPanel_Pdf::updateThumbnailView()
{
    if (m_stack && m_stack->widget(1))
        m_stack->widget(1)->update();
}

void FVNaviPanel_Pdf::setDefaultNavi(int index)
{
    if (index == -1) {
        setVisible(false);
        return;
    }
    if (index < 0 || index >= ViewCount)
        return;
    m_tabBar->setChecked(index);
    m_stack->setCurrentIndex(index);
    OnUpdateContent();
}

void FVNaviPanel_Pdf::setPanelVisible(bool open)
{
    if (open) {
        setMinimumWidth(FVUtil_scalePixel(230));
        setMaximumWidth(FVUtil_scalePixel(600));
        m_stack->setVisible(true);
        return;
    }
    m_stack->setVisible(false);
    const int w = m_tabBar->sizeHint().width();
    setMinimumWidth(w);
    setMaximumWidth(w + FVUtil_scalePixel(1));
}

void FVNaviPanel_Pdf::setExportEnabled(bool enabled)
{
    Q_UNUSED(enabled)
}

void FVNaviPanel_Pdf::setImportEnabled(bool enabled)
{
    Q_UNUSED(enabled)
}

int FVNaviPanel_Pdf::currentNavi() const
{
    return m_stack->currentIndex();
}

bool FVNaviPanel_Pdf::isPanelOpen() const
{
    return !m_stack->isHidden();
}
