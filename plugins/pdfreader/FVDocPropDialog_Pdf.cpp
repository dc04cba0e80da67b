#include "FVDocPropDialog_Pdf.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

FVDocPropDialog_Pdf::FVDocPropDialog_Pdf(FVFixedChildFrame* window) : FVDialog(window)
{
    setWindowTitle(tr("文档属性"));
    auto* form = new QFormLayout(this);
    FVDocument* doc = window ? window->getDoc() : nullptr;
    auto yesNo = [doc](const char* key) {
        return doc && doc->getDocProperty(QString::fromLatin1(key), -1, true).toBool() ? tr("允许") : tr("不允许");
    };
    const QString path = window ? window->getTitle(3) : QString();
    form->addRow(tr("文件："), new QLabel(path, this));
    form->addRow(tr("大小："), new QLabel(tr("%1 KB").arg(QFileInfo(path).size() / 1024), this));
    form->addRow(tr("页数："), new QLabel(QString::number(doc ? doc->getPageCount() : 0), this));
    form->addRow(tr("打印："), new QLabel(yesNo("PermsPrint"), this));
    form->addRow(tr("编辑："), new QLabel(yesNo("PermsEdit"), this));
    form->addRow(tr("批注："), new QLabel(yesNo("PermsAnnot"), this));
    form->addRow(tr("复制："), new QLabel(yesNo("PermsExport"), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("dlgOK"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确认"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    form->addRow(buttons);
}
