/*
 * Gives access to the files embedded in a document by asking its engine afresh each time, so no
 * list is cached here and an index is good only until the list changes. To open an attachment, its
 * stored name is reduced to a plain file name, a free path is picked in a temporary folder and the
 * content is written there. Adding and deleting go straight to the engine and mark the document
 * changed only once the engine accepts.
 */
#include "FVDocAttachedManager.h"
#include "FVSaveFile.h"
#include "FVDocument.h"
#include "FVPrivatePath.h"

#include <fixdoc/fixdocument.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

FVDocAttachedManager::FVDocAttachedManager(FVDocument* doc) : QObject(doc), m_doc(doc) {}

FVDocAttachedManager::~FVDocAttachedManager()
{
    // The folder is unregistered here while its path can still be read; m_tmp deletes it from disk
    // after this body ends.
    if (m_tmp)
        FVRemovePrivatePath(m_tmp->path());
}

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
    // A bad index or a missing engine (empty list) gives a default-constructed record.
    if (index < 0 || index >= all.size())
        return info;
    const fixdoc::Attachment& a = all[index];
    // Two decimals at most, without trailing zeros ("1KB", "0.5KB").
    info.fileSize = QString::number(qRound64(a.sizeKB * 100) / 100.0, 'f', 2);
    // The text has exactly two decimals here, so the zeros of a whole number are protected by the
    // point: "10.00" becomes "10", "0.50" becomes "0.5".
    info.fileSize.remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    info.fileSize += QStringLiteral("KB");
    info.fileName = a.name;
    info.createTime = a.creationDate;
    info.modifyTime = a.modDate;
    info.usage = a.usage;
    info.visible = a.visible;
    return info;
}

// Each call writes a new copy, so asking twice for "a.txt" gives "a.txt" and then "a (2).txt". The
// copies live as long as this manager.
QString FVDocAttachedManager::attachmentFilePath(int index)
{
    const QString name = attachmentFileName(index);
    // A non-empty name also proves that the engine exists and the index is in range, which the
    // write below relies on.
    if (name.isEmpty())
        return QString();
    if (!m_tmp) {
        m_tmp.reset(new QTemporaryDir);
        // Removed with the manager: no picker may offer it as a place to keep a file.
        if (m_tmp->isValid())
            FVAddPrivatePath(m_tmp->path());
    }
    if (!m_tmp->isValid())
        return QString();
    const QString path = FVDocAttachedManager::freePath(m_tmp->path(), name);
    return FVUtil_saveFile(path, m_doc->engine()->attachmentData(index)) ? path : QString();
}

QString FVDocAttachedManager::attachmentFileName(int index)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    const QList<fixdoc::Attachment> all = eng ? eng->attachments() : QList<fixdoc::Attachment>();
    if (index < 0 || index >= all.size())
        return QString();
    const fixdoc::Attachment& a = all[index];
    const QString stored = a.format.isEmpty() ? QFileInfo(a.fileLoc).suffix() : a.format;
    return FVDocAttachedManager::safeFileName(a.name, stored);
}

// The stored name is outside input: only its last component stays, as a plain file name.
QString FVDocAttachedManager::safeFileName(const QString& name, const QString& storedSuffix)
{
    QString last = name;
    last.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name; "x\y/b.txt" becomes
    // "b.txt".
    last = last.mid(last.lastIndexOf(QLatin1Char('/')) + 1);
    QString out;
    for (const QChar c : qAsConst(last))
        if (c.category() != QChar::Other_Control)
            out += c;
    out = out.trimmed();
    // Names made only of dots, such as "..", would mean a folder rather than a file.
    if (out.isEmpty() || out.count(QLatin1Char('.')) == out.size())
        out = QStringLiteral("attachment");
    QString suffix = storedSuffix;
    suffix.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    // The stored suffix is added only when the name has none: "scan" with "pdf" becomes
    // "scan.pdf".
    if (QFileInfo(out).suffix().isEmpty() && !suffix.isEmpty())
        out += QLatin1Char('.') + suffix.left(10);
    return out;
}

// `name` in `folder`, numbered "name (2).ext", "name (3).ext"... when taken.
QString FVDocAttachedManager::freePath(const QString& folder, const QString& name)
{
    const QFileInfo fi(name);
    // Only the last suffix is split off, so "a.tar.gz" is numbered "a.tar (2).gz".
    const QString base = fi.completeBaseName(), suffix = fi.suffix();
    QString path = folder + QLatin1Char('/') + name;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + QLatin1Char('/') + base + QStringLiteral(" (%1)").arg(n) +
               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return path;
}

int FVDocAttachedManager::addAttachment(const QString& localPath)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    QFile f(localPath);
    // isFile() turns away folders and missing paths before the whole content is read into memory.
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
    // The index is not checked here; a refusal by the engine is what returns 0.
    if (!eng || !eng->removeAttachment(index))
        return 0;
    m_doc->changeDocStatus(true);
    return 1;
}

bool FVDocAttachedManager::saveAttachment(int index, const QString& destPath, QString* error)
{
    fixdoc::Document* eng = m_doc ? m_doc->engine() : nullptr;
    if (!eng || index < 0 || index >= eng->attachments().size() || destPath.isEmpty()) {
        if (error)
            *error = tr("附件不存在");
        return false;
    }
    return FVUtil_saveFile(destPath, eng->attachmentData(index), error); // a failure is logged too
}
