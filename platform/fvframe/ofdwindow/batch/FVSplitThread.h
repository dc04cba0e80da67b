#pragma once
#include "FVBatchThread.h"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

class FVDocument;

// One document of a split batch.
struct splitInfo
{
    QString filePath;   // full path of the source
    int pageCount = 0;  // shown by the dialog only
    int splitType = 0;  // 0: parts of N pages over minPage..maxPage; otherwise one document of rangeText
    int minPage = 0;    // 1-based
    int maxPage = 0;
    QString rangeText;  // N in decimal (type 0), or a page range such as "1,3,5-12"
};

// Cuts each document of a batch into smaller ones of its own format, away from the GUI thread.
// Each job reports twice: "拆分中..." and then "成功" or "失败".
class FVSplitThread : public FVBatchThread
{
    Q_OBJECT
public:
    // `doc` is the window's document (not owned, not used by the run).
    explicit FVSplitThread(FVDocument* doc);

    // Jobs: the record and its output folder (ending with "/"); only while not running.
    void setSplitFiles(const QList<QPair<splitInfo, QString>>& jobs);

    // The parts a job writes, in order: (target path, page range). Parts are
    // "<name>_<k>.<suffix>" in `folder`, k from 1. Empty when the record asks for none.
    static QList<QPair<QString, QString>> partsOf(const splitInfo& info, const QString& folder);

signals:
    // index: the job's position in the list.
    void splitResult(int index, QString msg);

protected:
    void run() override;

private:
    bool splitOne(const splitInfo& info, const QString& folder) const;

    FVDocument* m_document;
    QList<QPair<splitInfo, QString>> m_jobs;
};
