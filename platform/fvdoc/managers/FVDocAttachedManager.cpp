#include "FVDocAttachedManager.h"
#include "FVSaveFile.h"
#include "FVDocument.h"

#include <fixdoc/fixdocument.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

FVDocAttachedManager::FVDocAttachedManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

FVDocAttachedManager::~FVDocAttachedManager() = default;

int FVDocAttachedManager::attachmentCount()
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    return eng ? eng->attachments().size() : 0;
}

FVAttachedInfo FVDocAttachedManager::attachmentInfo(int index)
{
    FVAttachedInfo info;
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    const QList<fixdoc::Attachment> all = eng ? eng->attachments() : QList<fixdoc::Attachment>();
    if (index < 0 || index >= all.size())
        return info;
    const fixdoc::Attachment& a = all[index];
    info.fileSize = QString::number(a.sizeKB, 'f', 2) + QStringLiteral("KB");
    info.fileName = a.name;
    info.createTime = a.creationDate;
    info.modifyTime = a.modDate;
    info.usage = a.usage;
    info.visible = a.visible;
    return info;
}

QString FVDocAttachedManager::attachmentFilePath(int index)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    const QList<fixdoc::Attachment> all = eng ? eng->attachments() : QList<fixdoc::Attachment>();
    if (index < 0 || index >= all.size())
        return QString();
    if (!m_tmp)
        m_tmp.reset(new QTemporaryDir);
    if (!m_tmp->isValid())
        return QString();
    // The stored name is outside input: keep only its last component, in a folder of its own.
    QString name = QFileInfo(QString(all[index].name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        name = QStringLiteral("attachment");
    const QString dir = m_tmp->filePath(QString::number(index));
    if (!QDir().mkpath(dir))
        return QString();
    const QString path = dir + QLatin1Char('/') + name;
    return FVUtil_saveFile(path, eng->attachmentData(index)) ? path : QString();
}

int FVDocAttachedManager::addAttachment(const QString& localPath)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    QFile f(localPath);
    if (!eng || !QFileInfo(localPath).isFile() || !f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray data = f.readAll();
    const QFileInfo fi(localPath);
    if (!eng->addAttachment(fi.fileName(), data, fi.suffix()))
        return 0;
    m_doc->changeDocStatus(true);
    return 1;
}

int FVDocAttachedManager::deleteAttachment(int index)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || !eng->removeAttachment(index))
        return 0;
    m_doc->changeDocStatus(true);
    return 1;
}

void FVDocAttachedManager::saveAttachment(int index, const QString& destPath)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || index < 0 || index >= eng->attachments().size() || destPath.isEmpty())
        return;
    FVUtil_saveFile(destPath, eng->attachmentData(index)); // a failure is logged with its reason
}
