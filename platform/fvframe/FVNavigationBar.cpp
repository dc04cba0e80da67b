#include "FVNavigationBar.h"
#include "FVUtil.h"
#include "FVChildFrame.h"
#include "FVTitleBarTabItem.h"

#include <QHBoxLayout>
#include <QPointer>

FVNavigationBar::FVNavigationBar(QWidget* parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    m_layout->addStretch(1);
    // The tabs share what room there is; their count never widens the window.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize FVNavigationBar::minimumSizeHint() const
{
    return QSize(FVUtil_scalePixel(120), QWidget::minimumSizeHint().height());
}

FVTitleBarTabItem* FVNavigationBar::findItem(QWidget* window) const
{
    for (FVTitleBarTabItem* item : m_items) {
        if (item->window() == window)
            return item;
    }
    return nullptr;
}

bool FVNavigationBar::removeTab(FVTitleBarTabItem* item)
{
    if (!item || !m_items.contains(item))
        return false;
    QWidget* window = item->window();
    if (auto* frame = qobject_cast<FVChildFrame*>(window)) {
        frame->closeFile();
        // The main window drops the tab when the window really closed.
        return !m_items.contains(item);
    }
    dropTab(window);
    return true;
}

FVTitleBarTabItem* FVNavigationBar::currentItem() const
{
    for (FVTitleBarTabItem* item : m_items) {
        if (item->isCurrent())
            return item;
    }
    return nullptr;
}

FVTitleBarTabItem* FVNavigationBar::addTab(QWidget* window)
{
    auto* item = new FVTitleBarTabItem(window, this);
    m_layout->insertWidget(m_items.size(), item);
    m_items.append(item);
    connect(item, &FVTitleBarTabItem::clicked, this,
            [this](FVTitleBarTabItem* it) { emit tabActivated(it->window()); });
    connect(item, &FVTitleBarTabItem::closeRequested, this,
            [this](FVTitleBarTabItem* it) { removeTab(it); });
    item->show();
    return item;
}

void FVNavigationBar::dropTab(QWidget* window)
{
    for (int i = 0; i < m_items.size(); ++i) {
        FVTitleBarTabItem* item = m_items.at(i);
        if (item->window() == window) {
            m_items.removeAt(i);
            item->hide();
            // Later: the drop may come from the item's own close button.
            item->deleteLater();
            return;
        }
    }
}

void FVNavigationBar::setCurrentWindow(QWidget* window)
{
    for (FVTitleBarTabItem* item : m_items)
        item->setCurrent(item->window() == window);
}
