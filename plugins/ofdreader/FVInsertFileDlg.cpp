/*
 * Asks which file to insert, which of its pages to take and where they go. The path and the range
 * leave as typed text; onOk checks only the position, through FVInsertPosition_check. The getters
 * read the widgets directly, so they give what the controls hold at the time of the call.
 */
#include "FVInsertFileDlg.h"

#include "FVInsertPosition.h"
#include "FVMainWindow.h"
#include "FVUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

FVInsertFileDlg::FVInsertFileDlg(int page, const QString& fileName, FVMainWindow* mainWindow)
    : FVDialog(mainWindow)
{
    setWindowTitle(tr("插入文件"));
    auto* central = new QWidget();
    auto* lay = new QVBoxLayout(central);
    auto* fileRow = new QHBoxLayout();
    fileRow->addWidget(new QLabel(tr("文件："), central));
    m_file = new QLineEdit(fileName, central);
    fileRow->addWidget(m_file, 1);
    lay->addLayout(fileRow);

    // Qt makes radio buttons with the same parent exclusive, so these two form one pair. The
    // buttons inside FVInsertPosition have that widget as parent and stay independent of them.
    m_all = new QRadioButton(tr("全部页面"), central);
    m_some = new QRadioButton(tr("部分页面："), central);
    m_range = new QLineEdit(central);
    m_all->setChecked(true);
    auto* rangeRow = new QHBoxLayout();
    rangeRow->addWidget(m_all);
    rangeRow->addWidget(m_some);
    rangeRow->addWidget(m_range, 1);
    lay->addLayout(rangeRow);

    m_position = new FVInsertPosition(page, mainWindow, central);
    lay->addWidget(m_position);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_ok = new QPushButton(tr("确认"), central);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    auto* cancel = new QPushButton(tr("取消"), central);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    setCentralWidget(central);
    setFixedSize(FVUtil_scalePixel(440), FVUtil_scalePixel(300));
    connect(m_ok, &QPushButton::clicked, this, &FVInsertFileDlg::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

FVInsertFileDlg::~FVInsertFileDlg() = default;

void FVInsertFileDlg::onOk()
{
    if (FVInsertPosition_check(m_position, this))
        accept();
}

QString FVInsertFileDlg::fileName() const
{
    return m_file->text();
}

QString FVInsertFileDlg::getPageDesc() const
{
    // A range typed while all pages are chosen is ignored: "2-5" in the field still gives "*".
    return m_all->isChecked() ? QStringLiteral("*") : m_range->text();
}

int FVInsertFileDlg::getInsertPageNo() const
{
    return m_position->insertPageNo();
}
