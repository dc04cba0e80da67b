#include "FVConvertThread.h"
#include "FVDocManager.h"

#include <QFileInfo>
#include <QSet>

FVConvertThread::FVConvertThread(FVDocument* document) : m_document(document) {}

void FVConvertThread::setConverFileList(const QList<QPair<QString, QString>>& list)
{
    m_jobs = list;
}

void FVConvertThread::run()
{
    // Two sources of one name into one folder would overwrite each other's output: the later
    // job is not run.
    QSet<QString> targets;
    for (int i = 0; i < m_jobs.size() && !stopping(); ++i) {
        const QString source = m_jobs.at(i).first;
        const QString target = m_jobs.at(i).second;
        emit converResult(source, tr("转换中..."));
        const QString key = QFileInfo(target).absoluteFilePath();
        if (targets.contains(key)) {
            emit converResult(source, tr("转换失败"));
            continue;
        }
        targets.insert(key);
        const int rc = FVDocManager::documentConvert(source, target, QFileInfo(source).suffix(),
                                                     QFileInfo(target).suffix(), 1, QStringLiteral("*"), 0.0f);
        emit converResult(source, rc == 0 ? tr("转换成功") : rc == 2 ? tr("转换失败：文档已加密") : tr("转换失败"));
    }
}
