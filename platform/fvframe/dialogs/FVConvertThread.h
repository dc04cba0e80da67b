#pragma once
#include "FVBatchThread.h"

#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

class FVDocument;

// Converts a batch of files, one after the other, away from the GUI thread. Each job reports
// "转换中...", its pages as they go, and then its result; a cancel stops the running job between
// two pages and leaves the rest unrun, with no file written for either.
class FVConvertThread : public FVBatchThread
{
    Q_OBJECT
public:
    // `document` is the window's document (not owned, not used by the conversion).
    explicit FVConvertThread(FVDocument* document);

    // Jobs (source path, target path) in table order; only while the worker is not running.
    void setConverFileList(const QList<QPair<QString, QString>>& list);
    // Stops the running batch at the next page (any thread); the next start runs again.
    void cancel() { m_cancel = true; }

    // Test seam: called on the worker after each page's progress went out (pages done, total),
    // so that a test can hold a conversion in the middle; empty: none.
    static void setPageHook(std::function<void(int, int)> hook);
    // The result a job reports for documentConvert's code `rc`.
    static QString resultText(int rc);

signals:
    // fileName: the job's source path; msg: "转换中...", "转换成功", "转换失败：文档已加密",
    // "转换失败" or "已取消".
    void converResult(QString fileName, QString msg);
    // The job of `fileName` is at page `page` of `total` (from 1).
    void converProgress(QString fileName, int page, int total);
    // What a finished job's user should know (FVDocManager::reportText), sent before its result.
    void converNote(QString fileName, QString note);

protected:
    void run() override;

private:
    FVDocument* m_document;
    QList<QPair<QString, QString>> m_jobs;
    std::atomic<bool> m_cancel{false};
};
