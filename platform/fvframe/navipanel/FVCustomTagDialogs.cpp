/*
 * Two small dialogs: one picks a template from a fixed list, the other asks for a node name. Both
 * create their widgets first and connect the change signals afterwards, since the connections need
 * the widgets. A change is copied at once into m_importName or m_name, and OK merely accepts the
 * dialog, after a name check where one was asked for. The caller reads the result once exec() has
 * returned.
 */
#include "FVCustomTagDialogs.h"

#include "FVMessageBox.h"
#include "FVNaviCommon.h"
#include "FVUtil.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
QPushButton* newOkButton(QWidget* parent)
{
    // Free functions have no tr() of their own, so the text names its translation context here.
    auto* ok = new QPushButton(QCoreApplication::translate("FVCustomTagDialogs", "确定"), parent);
    ok->setObjectName(QStringLiteral("dlgOK"));
    return ok;
}

QHBoxLayout* buttonRow(QPushButton* ok)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(FVUtil_scalePixel(5));
    // The stretch comes first and pushes the button to the right edge.
    row->addStretch(1);
    row->addWidget(ok);
    return row;
}

// `bottom` is in unscaled pixels, 37 and 10 from the two callers; the scaling happens here.
QVBoxLayout* centralLayout(QWidget* central, int bottom)
{
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(FVUtil_scalePixel(30), 0, FVUtil_scalePixel(37), FVUtil_scalePixel(bottom));
    lay->setSpacing(FVUtil_scalePixel(10));
    return lay;
}

void applySkin(QWidget* dlg)
{
    FVTool::setModelSkin(dlg, FVNavi::themeResource(QStringLiteral("dialog/dialog.qss")));
}
}

FVCustomTagImportDialog::FVCustomTagImportDialog(QWidget* parent) : FVDialog(parent, Qt::WindowFlags())
{
    createWindow();
    setFixedSize(FVUtil_scalePixel(576), FVUtil_scalePixel(283));
    setWindowTitle(tr("导入标引模板"));
    applySkin(this);
    initDlgData();
    createConnects();
    // Has the last word, as createConnects() has already selected row 0 and stored its file name.
    // The two names must stay the same, or the preselected row and the result would disagree.
    m_importName = QStringLiteral("语义树模板.xml");
}

void FVCustomTagImportDialog::createWindow()
{
    auto* central = new QWidget();
    QVBoxLayout* lay = centralLayout(central, 37);
    m_list = new QListWidget(central);
    auto* first = new QListWidgetItem(tr("电子公文"), m_list);
    // The label is only for show; the file name in the user data is what the dialog returns.
    first->setData(Qt::UserRole, QStringLiteral("语义树模板.xml"));
    auto* second = new QListWidgetItem(tr("最简公文"), m_list);
    second->setData(Qt::UserRole, QStringLiteral("语义树模板最简.xml"));
    auto* listRow = new QHBoxLayout();
    listRow->setContentsMargins(0, 0, 0, 0);
    listRow->addWidget(m_list);
    lay->addLayout(listRow);
    m_ok = newOkButton(central);
    lay->addLayout(buttonRow(m_ok));
    setCentralWidget(central);
    connect(m_ok, &QPushButton::clicked, this, &FVCustomTagImportDialog::slotOkClicked);
}

void FVCustomTagImportDialog::createConnects()
{
    connect(m_list, &QListWidget::itemSelectionChanged, this, &FVCustomTagImportDialog::slotItemClicked);
    // Selected after the connection is made, so slotItemClicked() runs for the first row as well.
    m_list->setCurrentRow(0);
}

void FVCustomTagImportDialog::slotItemClicked()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // An emptied selection keeps the last name.
    if (!selected.isEmpty())
        m_importName = selected.first()->data(Qt::UserRole).toString();
}

void FVCustomTagImportDialog::slotOkClicked()
{
    // sender() is set only while a signal is being delivered, so calling this slot directly does
    // nothing.
    if (qobject_cast<QPushButton*>(sender()) == m_ok)
        accept();
}

FVCustomTagInputDialog::FVCustomTagInputDialog(bool checkName, QWidget* parent)
    : FVDialog(parent, Qt::WindowFlags()), m_checkName(checkName)
{
    createWindow();
    setFixedSize(FVUtil_scalePixel(376), FVUtil_scalePixel(183));
    setWindowTitle(tr("节点名"));
    applySkin(this);
    createConnects();
}

void FVCustomTagInputDialog::createWindow()
{
    auto* central = new QWidget();
    QVBoxLayout* lay = centralLayout(central, 10);
    auto* inner = new QHBoxLayout();
    inner->addStretch(1);
    inner->addWidget(new QLabel(tr("请输入节点名:"), central));
    m_field = new QLineEdit(central);
    // A placeholder is not text: OK on an untouched field yields an empty name.
    m_field->setPlaceholderText(tr("新节点"));
    inner->addWidget(m_field);
    inner->addStretch(1);
    auto* fieldRow = new QHBoxLayout();
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->addLayout(inner);
    lay->addLayout(fieldRow);
    m_ok = newOkButton(central);
    lay->addLayout(buttonRow(m_ok));
    setCentralWidget(central);
    connect(m_ok, &QPushButton::clicked, this, &FVCustomTagInputDialog::slotOkClicked);
    initDlgData();
}

void FVCustomTagInputDialog::initDlgData()
{
    m_name.clear();
}

void FVCustomTagInputDialog::createConnects()
{
    connect(m_field, &QLineEdit::textChanged, this, &FVCustomTagInputDialog::slotNameChanged);
}

void FVCustomTagInputDialog::slotNameChanged(const QString& text)
{
    m_name = text;
}

void FVCustomTagInputDialog::slotOkClicked()
{
    if (qobject_cast<QPushButton*>(sender()) != m_ok)
        return;
    static const QRegularExpression leadingDigit(QStringLiteral("^[0-9]+"));
    // Tested only when the caller asked for it: "3a" and "a b" are refused, "a3" passes, and so
    // does an empty name.
    if (m_checkName && (m_name.contains(QLatin1Char(' ')) || leadingDigit.match(m_name).hasMatch())) {
        FVMessageBox::information(this, tr("内容不符合要求"), tr("内容首字母为数字或者包含空格"), 0x400, 1);
        // The dialog stays open with the text in place for another try.
        return;
    }
    accept();
}
