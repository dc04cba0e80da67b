/*
 * Hands the stored target and file list to one conversion call in run(); both are unlocked, so set
 * them before start().
 */
#include "FVMergeThread_Pdf.h"
#include "FVDocManager.h"

FVMergeThread_Pdf::FVMergeThread_Pdf(FVDocument* document) : m_document(document) {}

void FVMergeThread_Pdf::setMergeFiles(const QString& target, const QStringList& files)
{
    m_target = target;
    m_files = files;
}

void FVMergeThread_Pdf::run()
{
    emit mergeResult(tr("合并中..."));
    const int result = FVDocManager::docConvertFromMutilFile(m_target, QString(), m_files);
    // Any result other than 1 is reported as a failure.
    emit mergeResult(result == 1 ? tr("合并成功") : tr("合并失败"));
}
