#include "FVTitleBar.h"
#include "FVNavigationBar.h"
#include "FVUtil.h"

#include <QHBoxLayout>
#include <QLabel>

FVTitleBar::FVTitleBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FVTitleBar"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(FVUtil_scalePixel(6), FVUtil_scalePixel(2), FVUtil_scalePixel(6), 0);
    lay->setSpacing(FVUtil_scalePixel(10));
    m_title = new QLabel(this);
    m_navi = new FVNavigationBar(this);
    lay->addWidget(m_title);
    lay->addWidget(m_navi, 1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC9, 0xD3, 0xDE));
    setPalette(pal);
}

void FVTitleBar::setTitle(const QString& title)
{
    m_title->setText(title);
}

void FVTitleBar::setFuncButtons(const QList<QWidget*>& buttons)
{
    qDeleteAll(m_funcButtons);
    m_funcButtons = buttons;
    // Before the tab bar, so that its right end (quick access, window buttons) stays in place.
    auto* lay = static_cast<QHBoxLayout*>(layout());
    for (QWidget* b : buttons) {
        b->setParent(this);
        lay->insertWidget(lay->indexOf(m_navi), b);
        b->show();
    }
}
