/*
 * Lets the user choose between a password, binding to this machine and removing the protection,
 * and hands that choice to the caller. Nothing is encrypted here: accept() checks the input and
 * stores a type with its text, and getEncryptType() reports them once the dialog has been
 * accepted.
 */
#include "FVEncryptDlg.h"

#include "FVComputerInfo.h"
#include "FVDialogParts.h"
#include "FVDocEncryptManager.h"
#include "FVDocument.h"
#include "FVMessageBox.h"
#include "FVUtil.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

FVEncryptDlg::FVEncryptDlg(QWidget* parent, FVDocument* doc)
    : FVDialog(parent)
    , m_doc(doc)
{
    setWindowTitle(QStringLiteral("文档加密"));
    setTitleFontSize(14);
    setFixedSize(FVUtil_scalePixel(460), FVUtil_scalePixel(300));

    QVBoxLayout* root = FVDialogParts::newBody(QMargins(30, 12, 30, 16));
    auto* grid = new QGridLayout;
    m_byPassword = new QRadioButton(QStringLiteral("口令加密"));
    m_byPassword->setObjectName(QStringLiteral("encryptPassword"));
    m_byMachine = new QRadioButton(QStringLiteral("绑定本机"));
    m_byMachine->setObjectName(QStringLiteral("encryptMachine"));
    m_remove = new QRadioButton(QStringLiteral("解除加密"));
    m_remove->setObjectName(QStringLiteral("encryptRemove"));
    auto* group = new QButtonGroup(this);
    group->addButton(m_byPassword);
    group->addButton(m_byMachine);
    group->addButton(m_remove);
    m_byPassword->setChecked(true);

    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm = new QLineEdit;
    m_confirm->setObjectName(QStringLiteral("confirmPassword"));
    m_confirm->setEchoMode(QLineEdit::Password);
    // The field is both display and source: accept() returns its text as the machine code, so it
    // is read-only.
    m_machineCode = new QLineEdit(FVComputerInfo::instance()->getMachineCodeMd5());
    m_machineCode->setObjectName(QStringLiteral("machineCode"));
    m_machineCode->setReadOnly(true);

    grid->addWidget(m_byPassword, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("输入口令：")), 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("确认口令：")), 2, 0);
    grid->addWidget(m_confirm, 2, 1);
    grid->addWidget(m_byMachine, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("本机机器码：")), 4, 0);
    grid->addWidget(m_machineCode, 4, 1);
    grid->addWidget(m_remove, 5, 0, 1, 2);
    root->addLayout(grid);
    root->addStretch();

    FVDialogParts::endBody(this, root);

    // Removing makes sense only for a protected document.
    FVDocEncryptManager* manager = doc ? doc->getEncryptManager() : nullptr;
    m_remove->setEnabled(manager && manager->isEncrypted());

    // The remove button needs no connection. Choosing it switches one of these two off, and that
    // raises their signal as well.
    connect(m_byPassword, &QRadioButton::toggled, this, &FVEncryptDlg::updateFields);
    connect(m_byMachine, &QRadioButton::toggled, this, &FVEncryptDlg::updateFields);
    updateFields();
}

FVEncryptDlg::~FVEncryptDlg() = default;

// Enables just the fields of the chosen way; with removal chosen all three are disabled. Typed
// passwords stay in place when the choice changes.
void FVEncryptDlg::updateFields()
{
    m_password->setEnabled(m_byPassword->isChecked());
    m_confirm->setEnabled(m_byPassword->isChecked());
    m_machineCode->setEnabled(m_byMachine->isChecked());
}

void FVEncryptDlg::accept()
{
    QString problem;
    if (m_byPassword->isChecked()) {
        if (m_password->text().isEmpty())
            problem = QStringLiteral("口令不能为空！");
        else if (m_password->text() != m_confirm->text())
            problem = QStringLiteral("两次输入的口令不一致！");
    } else if (m_byMachine->isChecked()) {
        // Without a code there would be nothing to bind the document to, so an empty one is
        // refused.
        if (m_machineCode->text().isEmpty())
            problem = QStringLiteral("无法获取本机机器码！");
    } else if (!m_remove->isChecked() || !m_remove->isEnabled()) {
        // Reached when no usable choice is left, for instance when removal is checked but disabled
        // because the document is not encrypted.
        problem = QStringLiteral("请选择加密方式！");
    }
    if (!problem.isEmpty()) {
        FVMessageBox::information(this, QStringLiteral("提示"), problem, FVMessageBox::Ok);
        return;
    }
    // The members are written only after every check has passed, so a refused attempt leaves them
    // as they were.
    if (m_byPassword->isChecked()) {
        m_type = Password;
        m_text = m_password->text();
    } else if (m_byMachine->isChecked()) {
        m_type = BindMachine;
        m_text = m_machineCode->text();
    } else {
        m_type = Remove;
        m_text.clear();
    }
    FVDialog::accept();
}

void FVEncryptDlg::getEncryptType(int& type, QString& text)
{
    // The members keep their values when an accepted dialog is run again and cancelled. Going by
    // the dialog result makes such a run answer None with an empty text.
    const bool accepted = result() == QDialog::Accepted;
    type = accepted ? m_type : int(None);
    text = accepted ? m_text : QString();
}
