#include "FVSplitThread.h"
#include "FVDocManager.h"

#include <QFileInfo>
#include <cmath>
#include <cstdlib>

FVSplitThread::FVSplitThread(FVDocument* doc) : m_document(doc) {}

void FVSplitThread::setSplitFiles(const QList<QPair<splitInfo, QString>>& jobs)
{
    m_jobs = jobs;
}

void FVSplitThread::run()
{
    for (int i = 0; i < m_jobs.size() && !stopping(); ++i) {
        emit splitResult(i, tr("拆分中..."));
        emit splitResult(i, splitOne(m_jobs.at(i).first, m_jobs.at(i).second) ? tr("成功") : tr("失败"));
    }
}

// The name keeps every dot but the last, so that "report.final.ofd" and "report.ofd" do not
// overwrite each other's parts.
QList<QPair<QString, QString>> FVSplitThread::partsOf(const splitInfo& info, const QString& folder)
{
    const QFileInfo fi(info.filePath);
    const QString base = fi.completeBaseName();
    const QString suffix = fi.suffix();
    const auto target = [&](int k) { return folder + base + QLatin1Char('_') + QString::number(k) + QLatin1Char('.') + suffix; };
    QList<QPair<QString, QString>> parts;
    if (info.splitType != 0)
        return {qMakePair(target(1), info.rangeText)};

    // An empty or non-positive N would ask for no part or an unbounded number of them.
    bool ok = false;
    const int n = info.rangeText.toInt(&ok, 10);
    if (!ok || n < 1)
        return parts;
    const int span = std::abs(info.maxPage - info.minPage + 1);
    const int count = int(std::ceil(float(span) / float(n)));
    for (int k = 0; k < count; ++k) {
        const int first = info.minPage + n * k;
        const QString range = n < 2 ? QString::number(first)
                                    : QStringLiteral("%1-%2").arg(first).arg(qMin(info.minPage + n * (k + 1) - 1, info.maxPage));
        parts.append(qMakePair(target(k + 1), range));
    }
    return parts;
}

bool FVSplitThread::splitOne(const splitInfo& info, const QString& folder) const
{
    // An empty or non-positive N fails; an empty span writes nothing and succeeds.
    bool ok = info.splitType != 0;
    if (!ok && (info.rangeText.toInt(&ok, 10) < 1 || !ok))
        return false;
    const QList<QPair<QString, QString>> parts = partsOf(info, folder);
    const QString suffix = QFileInfo(info.filePath).suffix();
    for (const auto& part : parts)
        if (FVDocManager::documentSplit(info.filePath, part.first, suffix, part.second) != 1)
            return false;
    return true;
}
