/*
 * Builds the dialog that asks where a blank page goes and how large it is in millimetres. A preset
 * table fills a combo box whose item data carries each size; choosing an item runs onPaperChanged,
 * which writes that size into the two fields or unlocks them for typing. The result is read back
 * from the fields, so preset and typed sizes leave by the same path. The position comes from an
 * embedded FVInsertPosition, which also decides whether OK may close the dialog.
 */
#include "FVInsertEmptyPageDlg.h"

#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVInsertPosition.h"
#include "FVMainWindow.h"
#include "FVUtil.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct Paper
{
    const char* name;
    double w, h;   // millimetres
};
const Paper kPapers[] = {{"A1", 594, 841}, {"A2", 420, 594}, {"A3", 297, 420}, {"A4", 210, 297},
                         {"A5", 148, 210}, {"A6", 105, 148}, {"B1", 707, 1000}, {"B2", 500, 707},
                         {"B3", 353, 500}, {"B4", 250, 353}, {"B5", 176, 250}, {"B6", 125, 176}};
}

FVInsertEmptyPageDlg::FVInsertEmptyPageDlg(int page, FVMainWindow* mainWindow) : FVDialog(mainWindow)
{
    setWindowTitle(tr("插入空白页"));
    auto* central = new QWidget();
    auto* lay = new QVBoxLayout(central);
    m_position = new FVInsertPosition(page, mainWindow, central);
    lay->addWidget(new QLabel(tr("指定页面："), central));
    lay->addWidget(m_position);

    m_paper = new QComboBox(central);
    for (const Paper& p : kPapers)
        m_paper->addItem(QString::fromLatin1(p.name), QSizeF(p.w, p.h));
    // The document's own page size: the size of its first page.
    QSizeF docSize(210, 297);
    if (mainWindow) {
        auto* child = qobject_cast<FVFixedChildFrame*>(mainWindow->activeMdiChild());
        if (FVDocument* doc = child ? child->getDoc() : nullptr) {
            const QSizeF mm = doc->getPageSizeMM(1);
            // A size of zero or less keeps the 210 x 297 fallback; stored as item data it would
            // make onPaperChanged take this entry for the custom one.
            if (mm.width() > 0 && mm.height() > 0)
                docSize = mm;
        }
    }
    m_paper->addItem(tr("文档默认"), docSize);
    // The empty size is the marker of the custom entry: onPaperChanged tests the data with
    // isEmpty(), not the index or the text.
    m_paper->addItem(tr("自定义"), QSizeF());
    m_width = new QLineEdit(central);
    m_height = new QLineEdit(central);
    m_width->setValidator(new QDoubleValidator(1, 5000, 2, m_width));
    m_height->setValidator(new QDoubleValidator(1, 5000, 2, m_height));
    auto* form = new QFormLayout();
    form->addRow(tr("纸张大小："), m_paper);
    form->addRow(tr("宽度(毫米)："), m_width);
    form->addRow(tr("高度(毫米)："), m_height);
    lay->addLayout(form);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_ok = new QPushButton(tr("确认"), central);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    auto* cancel = new QPushButton(tr("取消"), central);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    setCentralWidget(central);
    setFixedSize(FVUtil_scalePixel(420), FVUtil_scalePixel(360));

    connect(m_paper, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVInsertEmptyPageDlg::onPaperChanged);
    connect(m_ok, &QPushButton::clicked, this, &FVInsertEmptyPageDlg::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Twelve presets plus two entries give a count of 14, so this picks index 12, the document's
    // own size. Entries added after it would shift the choice.
    m_paper->setCurrentIndex(m_paper->count() - 2);
    onPaperChanged(m_paper->currentIndex());
}

FVInsertEmptyPageDlg::~FVInsertEmptyPageDlg() = default;

void FVInsertEmptyPageDlg::onPaperChanged(int index)
{
    // For the custom entry the fields keep their last text as a starting point: after A4 they
    // still show 210 and 297, now editable.
    const QSizeF s = m_paper->itemData(index).toSizeF();
    const bool custom = s.isEmpty();
    m_width->setEnabled(custom);
    m_height->setEnabled(custom);
    if (!custom) {
        m_width->setText(QString::number(s.width()));
        m_height->setText(QString::number(s.height()));
    }
}

void FVInsertEmptyPageDlg::onOk()
{
    if (FVInsertPosition_check(m_position, this))
        accept();
}

int FVInsertEmptyPageDlg::getInsertPageNo() const
{
    return m_position->insertPageNo();
}

QSizeF FVInsertEmptyPageDlg::getPageSize() const
{
    // Text that does not parse as a number yields 0 for that side.
    return QSizeF(m_width->text().toDouble(), m_height->text().toDouble());
}
