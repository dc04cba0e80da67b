#pragma once
#include <QString>

// What the print job asks CUPS directly: Qt's CUPS engine does not report a failed hand-over.
namespace FVPrintQueue {

// True when the queue exists and accepts jobs.
bool isAccepting(const QString& printer);
// The highest job id CUPS knows for the queue (finished jobs included); 0 when there is none.
int lastJobId(const QString& printer);
// True when CUPS holds a job newer than afterId for the queue with this title.
bool hasJobSince(const QString& printer, int afterId, const QString& title);

// One job's hand-over to a queue, watched from before its first sheet to its end.
class HandOver {
public:
    // Notes the queue's newest job now.
    explicit HandOver(const QString& printer) : m_printer(printer), m_lastJob(lastJobId(printer)) {}
    bool accepting() const { return isAccepting(m_printer); }
    // True when the queue took a job of this title since construction.
    bool arrived(const QString& title) const { return hasJobSince(m_printer, m_lastJob, title); }

private:
    QString m_printer;
    int m_lastJob = 0;
};

} // namespace FVPrintQueue
