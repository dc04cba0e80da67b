#include "FVConvertThread.h"
#include "FVDocManager.h"

#include <fixdoc/fixdocument.h>

#include <QFileInfo>
#include <QSet>

namespace {
std::function<void(int, int)> g_pageHook;
}

FVConvertThread::FVConvertThread(FVDocument* document) : m_document(document) {}

void FVConvertThread::setPageHook(std::function<void(int, int)> hook) { g_pageHook = std::move(hook); }

void FVConvertThread::setConverFileList(const QList<QPair<QString, QString>>& list)
{
    m_jobs = list;
    m_cancel = false;
}

void FVConvertThread::run()
{
    // Two sources of one name into one folder would overwrite each other's output: the later
    // job is not run.
    QSet<QString> targets;
    for (int i = 0; i < m_jobs.size() && !stopping() && !m_cancel; ++i) {
        const QString source = m_jobs.at(i).first;
        const QString target = m_jobs.at(i).second;
        emit converResult(source, tr("转换中..."));
        const QString key = QFileInfo(target).absoluteFilePath();
        if (targets.contains(key)) {
            emit converResult(source, tr("转换失败"));
            continue;
        }
        targets.insert(key);
        int shown = 0, hooked = -1;
        const auto progress = [this, &source, &shown, &hooked](int done, int total) {
            if (m_cancel || stopping())
                return false;
            // The page now being converted; the last one stays up while the file is written.
            const int page = qMin(done + 1, total);
            // Asked again inside a long page: the row and the hook hear of each page once.
            if (page != shown) {
                shown = page;
                emit converProgress(source, page, total);
            }
            if (g_pageHook && done != hooked) {
                hooked = done;
                g_pageHook(done, total);
            }
            return !m_cancel && !stopping();
        };
        fixdoc::ConvertReport report;
        const int rc = FVDocManager::documentConvertWithReport(source, target, QFileInfo(target).suffix(),
                                                               QStringLiteral("*"), progress, &report);
        if (rc == 0) {
            const QString note = FVDocManager::reportText(report);
            if (!note.isEmpty())
                emit converNote(source, note);
        }
        emit converResult(source, resultText(rc));
        if (rc == 6)
            break;
    }
}

QString FVConvertThread::resultText(int rc)
{
    switch (rc) {
    case 0: return tr("转换成功");
    case 2: return tr("转换失败：文档已加密");
    case 6: return tr("已取消");
    default: return tr("转换失败");
    }
}
