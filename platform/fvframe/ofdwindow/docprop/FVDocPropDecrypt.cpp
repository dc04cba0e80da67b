/*
 * Builds a small password window of fixed size from its form and runs the check behind its OK
 * button. An empty or wrong entry leaves the window open with a red message, and the next change
 * to the text clears that message again. The caller learns the outcome only from whether the
 * window was accepted.
 */
#include "FVDocPropDecrypt.h"
#include "ui_FVDocPropDecrypt.h"

#include "FVDocument.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

FVDocPropDecrypt::FVDocPropDecrypt(QWidget* parent, FVDocument* doc)
    : FVDialog(parent, Qt::WindowFlags()), ui(new Ui::FVDocPropDecrypt), m_doc(doc)
{
    FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
    ui->setupUi(this);
    setFixedSize(FVUtil_scalePixel(450), FVUtil_scalePixel(262));
    ui->verticalLayout->setContentsMargins(FVUtil_scalePixel(30), ui->verticalLayout->contentsMargins().top(),
                                           FVUtil_scalePixel(30), 0);
    ui->errorRow->setContentsMargins(FVUtil_scalePixel(46), 0, 0, 0);
    ui->errorTips->setStyleSheet(QStringLiteral("color:red;"));
    ui->label->setStyleSheet(QStringLiteral("color:#666666;"));
    ui->errorTips->setText(QString());
    ui->passwordEdit->setStyleSheet(QStringLiteral("QDialog QLineEdit{background-color:white;min-width:350px;"
                                                   "max-width:350px;min-height:28px;max-height:28px;}"));
    ui->passwordEdit->setEchoMode(QLineEdit::Password);
    QFont font;
    font.setPointSize(16);
    ui->label->setFont(font);
    setCentralWidget(ui->pCentralWidget);
    connect(ui->passwordEdit, &QLineEdit::textChanged, this, &FVDocPropDecrypt::passwordChanged);
    setWindowTitle(tr("权限已加密"));
    setTitleFontSize(20);
}

FVDocPropDecrypt::~FVDocPropDecrypt() { delete ui; }

void FVDocPropDecrypt::passwordChanged(const QString&) { ui->errorTips->clear(); }

void FVDocPropDecrypt::on_dlgOK_clicked()
{
    if (!m_doc) {
        accept();
        return;
    }
    const QString text = ui->passwordEdit->text();
    // An empty entry is caught first and does not reach the document. Of the results of
    // verifyDocproperty, 1 counts as a wrong password here; other results go on to accept(). The
    // same condition picks the message, so the two cases share the red line and the return of the
    // focus to the field.
    if (text.isEmpty() || m_doc->verifyDocproperty(text) == 1) {
        ui->errorTips->setText(text.isEmpty() ? tr("请输入口令") : tr("口令错误"));
        ui->passwordEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    accept();
}
