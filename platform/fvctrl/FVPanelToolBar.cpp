#include "FVPanelToolBar.h"

#include "FVButton.h"

#include <QVBoxLayout>

FVPanelToolBar::FVPanelToolBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FVPanelToolBar"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The tabs stack at the top of however tall a bar, until the owner places its own stretch.
    m_layout->addStretch(1);
}

FVPanelToolBar::~FVPanelToolBar()
{
    // The buttons die in QWidget's destructor, after this object's members.
    for (FVButton* b : qAsConst(m_buttons))
        disconnect(b, nullptr, this, nullptr);
}

void FVPanelToolBar::addTab(FVButton* button)
{
    if (!button || m_buttons.contains(button))
        return;
    button->setParent(this);
    button->setCheckable(true);
    m_buttons.append(button);
    if (m_ownStretch)
        m_layout->addWidget(button, 0, Qt::AlignHCenter);
    else
        m_layout->insertWidget(m_layout->count() - 1, button, 0, Qt::AlignHCenter);
    connect(button, &FVButton::clicked, this, [this, button]() {
        const int index = m_buttons.indexOf(button);
        if (index < 0)
            return;
        // A click on the checked tab must not uncheck it.
        setChecked(index);
        emit toolBarClicked(index);
    });
    connect(button, &QObject::destroyed, this, [this, button]() { m_buttons.removeAll(button); });
}

void FVPanelToolBar::addStretch(int factor)
{
    if (m_ownStretch) {
        m_layout->addStretch(factor);
        return;
    }
    // The first stretch the owner asks for takes the place of the built-in one at the end.
    m_layout->setStretch(m_layout->count() - 1, factor);
    m_ownStretch = true;
}

void FVPanelToolBar::setChecked(int index)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(i == index);
}

int FVPanelToolBar::checkedIndex() const
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i)->isChecked())
            return i;
    }
    return -1;
}
