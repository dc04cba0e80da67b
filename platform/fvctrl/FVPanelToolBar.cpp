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
    m_layout->addWidget(button, 0, Qt::AlignHCenter);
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
    m_layout->addStretch(factor);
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
