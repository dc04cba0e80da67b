/*
 * Decides whether files may be written, without writing anything itself. mayWrite passes each
 * target through notOpenDocument, which refuses and reports a path that isOpenDocument finds among
 * the open documents, and then asks one question about the files that already exist. A caller goes
 * ahead only when the answer is true.
 */
#include "FVWriteTargets.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVMessageBox.h"
#include "Log.h"

#include <fvbase/location.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FVWriteTargets", text);
}

// The local file a document lives in, without the query items it was opened with.
QString fileOf(const FVDocument* doc)
{
    // A document opened from a URL has no local file to compare, hence the empty string.
    if (doc->isUrl())
        return QString();
    QString file = doc->fileName();
    const QString query = doc->localQuery();
    // One character more than the query is cut, for the separator in front of it: a query of 3
    // characters takes 4 off the end.
    if (!query.isEmpty())
        file.chop(query.size() + 1);
    return file;
}

// At most `max` names, one a line, then how many more there are.
QString listed(const QStringList& paths, int max)
{
    QStringList lines;
    for (int i = 0; i < paths.size() && i < max; ++i)
        lines << QDir::toNativeSeparators(paths.at(i));
    if (paths.size() > max)
        lines << tr("等共 %1 个文件").arg(paths.size());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

namespace FVWriteTargets {

bool isOpenDocument(const QString& path)
{
    if (path.isEmpty())
        return false;
    for (const FVDocument* doc : FVDocManager::instance()->documents()) {
        // A local document is matched by its current file and by its origin name, so neither can
        // be overwritten while it is open.
        if (fvbase::sameLocation(fileOf(doc), path) || (!doc->isUrl() && fvbase::sameLocation(doc->originFileName(), path)))
            return true;
    }
    return false;
}

bool notOpenDocument(QWidget* parent, const QString& path)
{
    if (!isOpenDocument(path))
        return true;
    Log::instance()->info(1, QStringLiteral("FVWriteTargets: refused, open document: %1").arg(path));
    FVMessageBox::information(parent, tr("提示"),
                              tr("“%1”是已打开的文档，不能覆盖。\n请选择其他文件夹或文件名。")
                                  .arg(QDir::toNativeSeparators(path)),
                              FVMessageBox::Ok, FVMessageBox::Information);
    return false;
}

bool mayWrite(QWidget* parent, const QStringList& targets)
{
    QStringList existing;
    // The first open document ends the check, before any question about replacing files is asked.
    for (const QString& t : targets) {
        if (!notOpenDocument(parent, t))
            return false;
        // Agreed to in the save picker that named it: asked once.
        if (QFileInfo::exists(t) && !FVReplaceAgreed(t))
            existing << t;
    }
    if (existing.isEmpty())
        return true;
    // With 7 existing files the question lists the first 5 and adds a line giving the total of 7.
    const QString text = existing.size() == 1
                             ? tr("文件已存在：\n%1\n是否替换？").arg(listed(existing, 1))
                             : tr("以下文件已存在：\n%1\n是否全部替换？").arg(listed(existing, 5));
    const int answer = FVMessageBox::information(parent, tr("提示"), text, FVMessageBox::Yes | FVMessageBox::No,
                                                 FVMessageBox::Information);
    // Any answer other than Yes counts as a refusal of the whole list.
    return answer == FVMessageBox::Yes;
}

} // namespace FVWriteTargets
