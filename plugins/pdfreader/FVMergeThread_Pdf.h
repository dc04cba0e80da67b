#pragma once
#include <QString>
#include <QStringList>
#include <QThread>

class FVDocument;

// Merges documents into one file on its own thread. Created without parent; the caller sets
// the files, connects mergeResult (queued to the GUI thread) and starts it.
class FVMergeThread_Pdf : public QThread {
    Q_OBJECT
public:
    // `document` is kept but not owned nor used.
    explicit FVMergeThread_Pdf(FVDocument* document);

    void setMergeFiles(const QString& target, const QStringList& files);
    QString getDestFile() const { return m_target; }
    // Nothing to stop: the merge runs as one call.
    void closeThread() {}

signals:
    // "合并中..." when the merge starts, then "合并成功" or "合并失败".
    void mergeResult(QString msg);

protected:
    void run() override;

private:
    FVDocument* m_document;
    QStringList m_files;
    QString m_target;
};
