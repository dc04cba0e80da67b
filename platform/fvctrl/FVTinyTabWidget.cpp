/*
 * Shows one page of a stack at a time, chosen by a strip of checkable buttons that can sit on any
 * of the four sides. A button's id in the group, its place in m_buttons and its page's place in
 * the stack are the same number, and the switching relies on that. Clicks and calls from code both
 * go through setCurrentIndex, and the stack reports the change as currentChanged.
 */
#include "FVTinyTabWidget.h"

#include "FVUtil.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QStackedWidget>
#include <QToolButton>

FVTinyTabWidget::FVTinyTabWidget(QWidget* parent, bool)
    : QWidget(parent)
{
    m_main = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_main->setContentsMargins(0, 0, 0, 0);
    m_main->setSpacing(0);
    m_tabArea = new QWidget(this);
    m_tabArea->setObjectName(QStringLiteral("FVTinyTabBar"));
    m_tabs = new QBoxLayout(QBoxLayout::LeftToRight, m_tabArea);
    m_tabs->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &FVTinyTabWidget::setCurrentIndex);
    connect(m_stack, &QStackedWidget::currentChanged, this, &FVTinyTabWidget::currentChanged);
    m_main->addWidget(m_tabArea);
    m_main->addWidget(m_stack, 1);
    relayout();
}

// Positions are 0 top, 1 bottom, 2 left and 3 right; anything else falls back to 0.
void FVTinyTabWidget::setTabPosition(int pos)
{
    if (pos < 0 || pos > 3)
        pos = 0;
    m_position = pos;
    relayout();
}

void FVTinyTabWidget::setTabSpace(int px)
{
    m_space = px;
    m_tabs->setSpacing(FVUtil_scalePixel(px));
}

int FVTinyTabWidget::addTab(QWidget* page, const QPixmap& icon, const QString& text)
{
    auto* b = new QToolButton(m_tabArea);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setText(text);
    b->setIcon(QIcon(icon));
    if (!icon.isNull())
        b->setIconSize(icon.size());
    b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    // Taken before the append, so it is the new tab's index: with two tabs present it is 2.
    const int index = m_buttons.size();
    m_buttons.append(b);
    m_group->addButton(b, index);
    // Keep the trailing stretch last.
    m_tabs->insertWidget(index, b);
    m_stack->addWidget(page);
    // The stack makes its first page current by itself, but the matching button still has to be
    // checked.
    if (index == 0)
        setCurrentIndex(0);
    relayout();
    return index;
}

int FVTinyTabWidget::count() const { return m_stack->count(); }

QWidget* FVTinyTabWidget::widget(int index) const { return m_stack->widget(index); }

QString FVTinyTabWidget::tabText(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index)->text() : QString();
}

int FVTinyTabWidget::currentIndex() const { return m_stack->currentIndex(); }

// An index out of range changes nothing. Checking the button from code does not emit idClicked, so
// this does not call itself again.
void FVTinyTabWidget::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_buttons.size())
        return;
    m_buttons.at(index)->setChecked(true);
    m_stack->setCurrentIndex(index);
}

// Can be run repeatedly: it drops the old stretch before adding a new one, and addTab counts on
// finding exactly one at the end.
void FVTinyTabWidget::relayout()
{
    const bool vertical = m_position == 2 || m_position == 3;
    m_tabs->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // One trailing stretch packs the tabs at the start.
    for (int i = m_tabs->count() - 1; i >= 0; --i) {
        // Going backwards keeps the remaining indexes valid after a removal. takeAt hands over
        // ownership, hence the delete.
        if (m_tabs->itemAt(i)->spacerItem())
            delete m_tabs->takeAt(i);
    }
    m_tabs->addStretch(1);
    // The tab strip was added to m_main first, so the direction alone decides its side:
    // BottomToTop puts it at the bottom, RightToLeft at the right.
    switch (m_position) {
    case 1: m_main->setDirection(QBoxLayout::BottomToTop); break;
    case 2: m_main->setDirection(QBoxLayout::LeftToRight); break;
    case 3: m_main->setDirection(QBoxLayout::RightToLeft); break;
    default: m_main->setDirection(QBoxLayout::TopToBottom); break;
    }
    for (QAbstractButton* b : m_buttons)
        b->setSizePolicy(vertical ? QSizePolicy::Preferred : QSizePolicy::Maximum, QSizePolicy::Fixed);
}
