/*
 * Unlocks a protected document, either by this machine's code without asking or by a password
 * typed into the dialog. unlockOpened() chooses the way and then makes sure the document has an
 * engine; accept() does the password check itself, so the dialog closes as accepted only after the
 * encryption manager has taken the password.
 */
#include "FVDecryptDlg.h"

#include "FVComputerInfo.h"
#include "FVDialogParts.h"
#include "FVDocEncryptManager.h"
#include "FVDocument.h"
#include "FVMessageBox.h"
#include "FVUtil.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

FVDecryptDlg::FVDecryptDlg(QWidget* parent, FVDocument* doc)
    : FVDialog(parent)
    , m_doc(doc)
{
    setWindowTitle(QStringLiteral("文档解密"));
    setTitleFontSize(14);
    setFixedSize(FVUtil_scalePixel(420), FVUtil_scalePixel(200));

    QVBoxLayout* root = FVDialogParts::newBody(QMargins(30, 16, 30, 16));
    root->addWidget(new QLabel(QStringLiteral("该文档已加密，请输入文档口令：")));
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    root->addWidget(m_password);
    root->addStretch();
    FVDialogParts::endBody(this, root);
}

FVDecryptDlg::~FVDecryptDlg() = default;

// The name the file was locked for, whatever the settings say today.
static QString lockedFor(FVDocEncryptManager* manager)
{
    return manager && !manager->protectedFor().isEmpty() ? manager->protectedFor() : FVDocEncryptManager::userName();
}

// True means the document is unlocked and has an engine. A null document, a missing manager, a
// failed unlock or a cancelled dialog gives false.
bool FVDecryptDlg::unlockOpened(QWidget* parent, FVDocument* doc, const QString& path)
{
    FVDocEncryptManager* manager = doc ? doc->getEncryptManager() : nullptr;
    if (!manager)
        return false;
    const QString user = lockedFor(manager);
    // A machine-bound file never falls back to the password dialog.
    if (manager->isBoundToMachine(user)) {
        if (!manager->unlockByMachine(user, FVComputerInfo::instance()->getMachineCodeMd5())) {
            FVMessageBox::information(parent, QStringLiteral("提示"), QStringLiteral("该文档只能在指定的机器上打开!"),
                                      FVMessageBox::Ok, 1);
            return false;
        }
    } else {
        // Nobody is there to answer (a background service): the password is not asked for.
        if (FVMessageBox::serviceMode())
            return false;
        FVDecryptDlg dlg(parent, doc);
        if (!dlg.doModel())
            return false;
    }
    // A PDF is open once its password is taken; a protected package opens from its plain bytes.
    return (doc->engine() || doc->openLocalFile(path)) && doc->engine();
}

void FVDecryptDlg::accept()
{
    if (m_password->text().isEmpty()) {
        FVMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("口令不能为空！"), FVMessageBox::Ok);
        return;
    }
    FVDocEncryptManager* manager = m_doc ? m_doc->getEncryptManager() : nullptr;
    // A missing manager gets the same message as a wrong password. The dialog stays open with an
    // emptied field, so the user can try again.
    if (!manager || !manager->unlockByPassword(lockedFor(manager), m_password->text())) {
        m_password->clear();
        FVMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("口令错误，请重新输入！"),
                                  FVMessageBox::Ok);
        return;
    }
    // The password has done its work by now and should not linger in the field.
    m_password->clear();
    FVDialog::accept();
}
