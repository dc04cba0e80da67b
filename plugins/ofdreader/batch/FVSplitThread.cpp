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

// Parts are "<name>_<k>.<suffix>", k from 1; the name keeps every dot but the last, so that
// "report.final.ofd" and "report.ofd" do not overwrite each other's parts.
bool FVSplitThread::splitOne(const splitInfo& info, const QString& folder) const
{
    const QFileInfo fi(info.filePath);
    const QString base = fi.completeBaseName();
    const QString suffix = fi.suffix();
    const auto target = [&](int k) { return folder + base + QLatin1Char('_') + QString::number(k) + QLatin1Char('.') + suffix; };
    if (info.splitType != 0)
        return FVDocManager::documentSplit(info.filePath, target(1), suffix, info.rangeText) == 1;

    // An empty or non-positive N would ask for no part or an unbounded number of them.
    bool ok = false;
    const int n = info.rangeText.toInt(&ok, 10);
    if (!ok || n < 1)
        return false;
    const int span = std::abs(info.maxPage - info.minPage + 1);
    const int parts = int(std::ceil(float(span) / float(n)));
    for (int k = 0; k < parts; ++k) {
        const int first = info.minPage + n * k;
        const QString range = n < 2 ? QString::number(first)
                                    : QStringLiteral("%1-%2").arg(first).arg(qMin(info.minPage + n * (k + 1) - 1, info.maxPage));
        if (FVDocManager::documentSplit(info.filePath, target(k + 1), suffix, range) != 1)
            return false;
    }
    return true;
}
