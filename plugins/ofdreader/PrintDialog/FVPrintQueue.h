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

} // namespace FVPrintQueue
