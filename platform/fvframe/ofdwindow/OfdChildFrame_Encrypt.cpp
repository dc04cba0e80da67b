// The encryption command of the OFD window: protect with a password, bind to this machine or
// remove the protection. The encryption manager writes the file itself, changes included, so the
// document is saved afterwards; the tab's encrypted mark follows. The user hears of that write before it
// happens.
#include "FVDocEncryptManager.h"
#include "FVDocument.h"
#include "FVEncryptDlg.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "OfdChildFrame.h"

#include <QDir>

namespace {
const int kEncryptedMark = 2;
}

// The host's setting, so that every window and the comparison pair pass the same name.
QString OfdChildFrame::encryptUserName() const
{
    const QString name = setting(QStringLiteral("EncryptUserName")).toString();
    return name.isEmpty() ? QStringLiteral("admin") : name;
}

bool OfdChildFrame::agreeToWriteNow(const QString& command)
{
    if (!m_document)
        return false;
    QString file = m_document->fileName();
    if (!m_document->localQuery().isEmpty())
        file.chop(m_document->localQuery().size() + 1);
    QString text = tr("%1会立即写入文件：\n%2").arg(command, QDir::toNativeSeparators(file));
    if (getDocChanged())
        text += QLatin1Char('\n') + tr("尚未保存的修改也会一并保存。");
    text += QLatin1Char('\n') + tr("是否继续？");
    return FVMessageBox::information(this, tr("提示"), text, FVMessageBox::Yes | FVMessageBox::No,
                                     FVMessageBox::Information)
           == FVMessageBox::Yes;
}

void OfdChildFrame::on_appmenu_docEncrypt_clicked()
{
    FVDocument* doc = m_document;
    if (!doc)
        return;
    FVEncryptDlg dlg(this, doc);
    if (!dlg.doModel())
        return;
    int type = 0;
    QString text;
    dlg.getEncryptType(type, text);
    FVDocEncryptManager* em = doc->getEncryptManager();
    if (!em || type < 1 || type > 3)
        return;
    if (!agreeToWriteNow(type == 3 ? tr("解除加密") : tr("文档加密")))
        return;
    const QString user = encryptUserName();
    bool ok = false;
    const char* failure = nullptr;
    if (type == 1) {
        ok = em->encryptByPassword(user, text);
        failure = "文档口令加密失败！";
    } else if (type == 2) {
        ok = em->bindMachine(user, text);
        failure = "绑定机器失败！";
    } else {
        ok = em->removeEncrypt(user);
        failure = "解除加密失败！";
    }
    if (!ok) {
        FVMessageBox::information(this, tr("提示"), tr(failure), FVMessageBox::Ok, 1);
        return;
    }
    // The file written holds every change, so nothing is left unsaved.
    doc->changeDocStatus(false);
    FVTitleBarTabItem* item = m_mainWindow && m_mainWindow->titleBar()
                                  ? m_mainWindow->titleBar()->naviBar()->findItem(this)
                                  : nullptr;
    if (!item)
        return;
    if (type == 3)
        item->decrypt(kEncryptedMark);
    else
        item->setEncrypt(kEncryptedMark);
}
