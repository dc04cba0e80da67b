/*
 * Lets the user pick an insertion point and reduces it to one page number. The page count is read
 * once, in the constructor; insertPageNo then combines the chosen radio button with the
 * before/after box. FVInsertPosition_check is the gate the insert dialogs pass before they accept.
 */
#include "FVInsertPosition.h"

#include "FVChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

FVInsertPosition::FVInsertPosition(int page, FVMainWindow* mainWindow, QWidget* parent) : QWidget(parent)
{
    if (mainWindow) {
        // The count is asked for by method name; a result that does not convert to a number gives
        // 0.
        if (FVChildFrame* child = mainWindow->activeMdiChild())
            m_pageCount = child->dynamicCall(QStringLiteral("getPageCount"), {}).toInt();
    }
    m_start = new QRadioButton(tr("文档开头"), this);
    m_end = new QRadioButton(tr("文档末尾"), this);
    m_pageChoice = new QRadioButton(tr("指定页面："), this);
    m_page = new QLineEdit(this);
    m_page->setValidator(new QIntValidator(1, 1000000, m_page));
    m_place = new QComboBox(this);
    m_place->addItems({tr("之前"), tr("之后")});
    auto* count = new QLabel(tr("（共%1页）").arg(m_pageCount), this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_start, 0, 0);
    grid->addWidget(m_end, 1, 0);
    grid->addWidget(m_pageChoice, 2, 0);
    grid->addWidget(m_page, 2, 1);
    grid->addWidget(count, 2, 2);
    grid->addWidget(new QLabel(tr("插入位置："), this), 3, 0);
    grid->addWidget(m_place, 3, 1);

    if (page > 0) {
        m_page->setText(QString::number(page));
        m_pageChoice->setChecked(true);
    } else {
        // Preselecting the end makes the position complete without any typing.
        m_end->setChecked(true);
    }
}

int FVInsertPosition::insertPageNo() const
{
    int at = m_page->text().toInt();
    if (m_start->isChecked())
        at = 1;
    else if (m_end->isChecked())
        at = m_pageCount;
    // With 10 pages, the end gives 10 for before and 11 for after; a typed 4 with after gives 5.
    return at + (m_place->currentIndex() == 1 ? 1 : 0);
}

bool FVInsertPosition::isComplete() const
{
    return !(m_pageChoice->isChecked() && m_page->text().trimmed().isEmpty());
}

bool FVInsertPosition_check(const FVInsertPosition* position, QWidget* parent)
{
    if (position->isComplete())
        return true;
    FVMessageBox::information(parent, QCoreApplication::translate("FVInsertPosition", "错误"),
                              QCoreApplication::translate("FVInsertPosition", "请指定插入位置！"), 0x400, 1);
    return false;
}
