// Saving, save-as, uploading and closing of the OFD and PDF windows. Nothing a user wrote may
// be lost: a failed write says so and leaves the old file as it was, and a close that would drop
// changes waits for a save that succeeded.
#include "FVChangedFile.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVGlobalManager.h"
#include "FVHttpFile.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVRecentFileManager.h"
#include "FVSignedEdit.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "Log.h"
#include "FVFixedChildFrame.h"
#include "FVDocViewScene.h"

#include <fvbase/location.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace {

bool isLocalName(const QString& name)
{
    return !fvbase::isRemoteLocation(name);
}

// A local name without the query items ("docIndex", "docVersion") that may follow it.
QString localPart(const QString& name)
{
    const QString path = fvbase::localPathOf(name);
    const int q = path.indexOf(QLatin1Char('?'));
    return q < 0 ? path : path.left(q);
}

// The query items of a name; a local path is never parsed as a URL.
QUrlQuery queryOf(const QString& name)
{
    if (!isLocalName(name))
        return QUrlQuery(QUrl(name));
    const QString path = fvbase::localPathOf(name);
    const int q = path.indexOf(QLatin1Char('?'));
    return q < 0 ? QUrlQuery() : QUrlQuery(path.mid(q + 1));
}

// The upload target: the address without "docIndex" and "docVersion", and without a "?" or
// "&" left dangling at its end.
QString uploadTarget(const QString& url)
{
    QUrl u(url);
    QUrlQuery q(u);
    q.removeAllQueryItems(QStringLiteral("docIndex"));
    q.removeAllQueryItems(QStringLiteral("docVersion"));
    u.setQuery(q);
    QString text = u.toString();
    if (text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('&')))
        text.chop(1);
    return text;
}

} // namespace

void FVFixedChildFrame::addSavedToRecent(const QString& path)
{
    FVGlobalManager::instance()->recentFileManager()->add(QFileInfo(path).fileName(), path, documentKind());
}

QString FVFixedChildFrame::tabText() const
{
    if (!m_mainWindow || !m_mainWindow->titleBar())
        return QString();
    FVTitleBarTabItem* item = m_mainWindow->titleBar()->naviBar()->findItem(const_cast<FVFixedChildFrame*>(this));
    return item ? item->text() : QString();
}

bool FVFixedChildFrame::reportWrite(bool ok, const QString& reason)
{
    if (ok)
        return true;
    const QString why = !reason.isEmpty() ? reason : m_document ? m_document->lastError() : QString();
    QString text = tr("保存失败！");
    if (!why.isEmpty())
        text += QLatin1Char('\n') + tr("原因：%1").arg(why);
    FVMessageBox::information(this, tr("错误"), text, FVMessageBox::Ok, 1);
    return false;
}

bool FVFixedChildFrame::saveDocument(const QString& path, bool flag)
{
    FVDocument* doc = m_document;
    if (!doc)
        return false;
    const QString before = doc->fileName();
    if (m_viewScene)
        m_viewScene->commitTextEditor(); // what is being typed into a note or text box is saved too
    // Declined, nothing is written and the changes stay in the window.
    if (!FVSignedEdit::confirmSave(this, doc))
        return false;
    const bool ok = m_bSaveAs ? saveAsRoad(path, flag) : saveRoad(path, flag);
    if (ok && m_document) {
        setFilePath(m_document->fileName());
        // A save-as moved the window to the new file: its tab and title followed, and so
        // does the recent list.
        if (m_document->fileName() != before)
            addSavedToRecent(localPart(m_document->fileName()));
    }
    return ok;
}

bool FVFixedChildFrame::saveRoad(const QString& path, bool flag)
{
    FVDocument* doc = m_document;
    const QString file = doc->fileName();
    if (isLocalName(file)) {
        if (doc->isNew()) {
            if (!saveAs(QString()))
                return false;
            if (m_document)
                addSavedToRecent(m_document->fileName());
            return true;
        }
        if (isLocalName(doc->originFileName()))
            return saveOwnFile();
        return reportWrite(doc->saveAs(path, flag, true));
    }
    if (isMyCloudFile()) {
        const QVariant answer = m_mainWindow ? m_mainWindow->dynamicCall(QStringLiteral("uploadMyCloudFile"),
                                                                         {tabText(),
                                                                          queryOf(file).queryItemValue(
                                                                              QStringLiteral("fileID")),
                                                                          doc->getFileStream(), !m_bClosing})
                                             : QVariant();
        if (!answer.toBool())
            return false;
        doc->changeDocStatus(false);
        return true;
    }
    if (!m_uploadUrl.isEmpty()) {
        if (!doc->uploadFile(m_uploadUrl))
            return false;
        doc->changeDocStatus(false);
        return true;
    }
    // A remote document without an upload address: the user keeps a local copy, which is
    // then sent to where the document came from.
    m_savedAsPath.clear();
    m_saveCopyOnly = true;
    const bool copied = saveAs(QString());
    m_saveCopyOnly = false;
    if (!copied || m_savedAsPath.isEmpty())
        return false;
    auto* http = new FVHttpFile;
    connect(http, &FVHttpFile::uploadURLError, this, &FVChildFrame::onUploadURLError);
    connect(http, &FVHttpFile::uploadURLFinished, this, &FVChildFrame::onUploadURLFinished);
    connect(http, &FVHttpFile::uploadURLError, http, &QObject::deleteLater);
    connect(http, &FVHttpFile::uploadURLFinished, http, &QObject::deleteLater);
    http->uploadFile(uploadTarget(path), m_savedAsPath);
    return true;
}

bool FVFixedChildFrame::saveAsRoad(const QString& path, bool flag)
{
    FVDocument* doc = m_document;
    const QString file = doc->fileName();
    if (!isLocalName(path)) {
        if (!isLocalName(file))
            return doc->uploadFile(path);
        const bool ok = doc->saveAs(path, flag, true);
        updateRibbons(0xffff);
        return reportWrite(ok);
    }
    const QString origin = localPart(doc->originFileName());
    const QString target = localPart(path);
    m_savedAsPath = target;
    if (QFileInfo(target).filePath() == QFileInfo(origin).filePath()) {
        if (!m_bModified) {
            updateRibbons(0xffff);
            return true;
        }
        const bool ok = saveOwnFile();
        updateRibbons(0xffff);
        return ok;
    }
    if (!isLocalName(doc->originFileName()) || doc->isNew()) {
        if (saveAsOpensCopy() && !m_saveCopyOnly && !doc->isNew())
            return saveCopyAndOpen(target, flag);
        const bool ok = doc->saveAs(target, flag, !m_saveCopyOnly);
        updateRibbons(0xffff);
        return reportWrite(ok);
    }
    QString why;
    const bool ok = saveCopy(origin, target, flag, &why);
    updateRibbons(0xffff);
    return reportWrite(ok, why);
}

bool FVFixedChildFrame::saveOwnFile()
{
    FVDocument* doc = m_document;
    if (doc->changedOnDisk()) {
        // Whatever the answer, the edits stay in the window until a save succeeds.
        switch (FVChangedFile::ask(this, localPart(doc->fileName()))) {
        case FVChangedFile::SaveWhole: break;
        case FVChangedFile::SaveAs: return saveAs(QString());
        case FVChangedFile::Cancel: return false;
        }
    }
    return reportWrite(doc->save());
}

// The document stays where it is, as modified as it was; the copy opens in a window of its own.
bool FVFixedChildFrame::saveCopyAndOpen(const QString& target, bool flag)
{
    FVDocument* doc = m_document;
    const bool modified = doc->isDocModifyed();
    if (!reportWrite(doc->saveAs(target, flag, false)))
        return false;
    doc->changeDocStatus(modified);
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("openFile"), {target});
    return true;
}

// The document is written into the target, which takes the origin file's permissions (and its
// owner's write permission) as a copy of it would. The engine writes through a nameless
// temporary file that replaces the target only once complete: a failure leaves an existing
// target as it was, and a save killed part-way leaves no copy of the document beside it. Then
// the document lives in the target, unless only a copy was asked for.
bool FVFixedChildFrame::saveCopy(const QString& origin, const QString& target, bool flag, QString* why)
{
    Q_UNUSED(why) // the document says why its write failed
    if (!m_document->saveAs(target, flag, false))
        return false;
    const QFileDevice::Permissions rights = QFile::permissions(origin);
    if (rights != QFileDevice::Permissions())
        QFile::setPermissions(target, rights | QFileDevice::WriteOwner);
    if (!m_saveCopyOnly)
        m_document->adoptFile(target);
    return true;
}

QString FVFixedChildFrame::closePromptName() const
{
    FVDocument* doc = m_document;
    const QString file = doc->fileName();
    QString name = isLocalName(file) ? localPart(file) : QUrl(file).toString(QUrl::RemoveQuery);
    if (doc->isNew()) {
        name = QStringLiteral("\"%1\"").arg(QFileInfo(localPart(file)).fileName());
    } else if (isMyCloudFile()) {
        const QString tab = tabText();
        if (!tab.isEmpty())
            name = QStringLiteral("\"%1\"").arg(tab);
    }
    const QUrlQuery q = queryOf(file);
    if (q.hasQueryItem(QStringLiteral("docIndex")))
        name += QStringLiteral("(文档:%1)").arg(q.queryItemValue(QStringLiteral("docIndex")).toInt() + 1);
    if (q.hasQueryItem(QStringLiteral("docVersion")))
        name += QStringLiteral("(版本:%1)").arg(q.queryItemValue(QStringLiteral("docVersion")).toInt());
    return name;
}

void FVFixedChildFrame::dropDocument(const QString& managerName)
{
    releaseDocument(managerName);
    OnClose();
}

bool FVFixedChildFrame::closeDocument()
{
    FVDocument* doc = m_document;
    const bool saveEnable = setting(QStringLiteral("SaveEnable")).toBool();
    if (!m_bModified || !saveEnable || !m_bCanSave) {
        dropDocument(doc->isNew() ? doc->originFileName() : doc->fileName());
        return true;
    }
    if (setting(QStringLiteral("SaveDocBeforeClose")).toBool()) {
        // The changes are kept: a save that fails (it said so) leaves the window open.
        m_bClosing = true;
        const bool saved = save();
        m_bClosing = false;
        if (!saved || !m_document)
            return false;
        dropDocument(m_document->fileName());
        return true;
    }
    auto* box = new FVMessageBox(this);
    box->setObjectName(QLatin1String(kClosePrompt));
    box->setModal(true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setStandardButtons(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel);
    box->setButtonText(FVMessageBox::Yes, tr("保存"));
    box->setButtonText(FVMessageBox::No, tr("不保存"));
    box->setButtonText(FVMessageBox::Cancel, tr("取消"));
    box->setIcon(FVMessageBox::Information);
    box->setText(tr("提示"), tr("是否保存对文件") + closePromptName() + tr("的修改?"));
    connect(box, &QDialog::accepted, this, &FVFixedChildFrame::onCloseFile);
    connect(box, &QDialog::rejected, this, &FVFixedChildFrame::onCloseFile);
    box->setVisible(true);
    return false;
}

void FVFixedChildFrame::onCloseFile()
{
    auto* box = qobject_cast<FVMessageBox*>(sender());
    if (!box || !m_document)
        return;
    m_bClosing = true;
    FVDocument* doc = m_document;
    const bool isNew = doc->isNew();
    const QString file = doc->fileName();
    const QString origin = doc->originFileName();
    const int button = box->getStandardButtons();
    bool close = false;
    if (button == FVMessageBox::Yes) {
        // A save that failed or was cancelled keeps the window and its changes, as Cancel does.
        if (isNew ? saveAs(QString()) : save()) {
            close = true;
            if (isNew) {
                const QString saved = m_document->fileName();
                dropDocument(origin);
                QFile::remove(origin);
                addSavedToRecent(saved);
            } else {
                dropDocument(file);
            }
        }
    } else if (button == FVMessageBox::No) {
        close = true;
        dropDocument(isNew ? origin : file);
        if (isNew)
            QFile::remove(origin);
    }
    if (close)
        m_bModified = false;
    if (m_mainWindow)
        m_mainWindow->sureCloseFile(this, close);
    m_bClosing = false;
}
