#pragma once
#include "FVBatchThread.h"

#include <QList>
#include <QPair>
#include <QString>

class FVDocument;

// Converts a batch of files, one after the other, away from the GUI thread. Each job reports
// twice: "转换中..." and then its result.
class FVConvertThread : public FVBatchThread
{
    Q_OBJECT
public:
    // `document` is the window's document (not owned, not used by the conversion).
    explicit FVConvertThread(FVDocument* document);

    // Jobs (source path, target path) in table order; only while the worker is not running.
    void setConverFileList(const QList<QPair<QString, QString>>& list);

signals:
    // fileName: the job's source path; msg: "转换中...", "转换成功", "转换失败：文档已加密" or "转换失败".
    void converResult(QString fileName, QString msg);

protected:
    void run() override;

private:
    FVDocument* m_document;
    QList<QPair<QString, QString>> m_jobs;
};
