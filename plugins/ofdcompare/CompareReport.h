#pragma once
#include <QDate>
#include <QImage>
#include <QString>

class CentralWidget;

// The comparison report: a summary page, then every page of the compared document with its
// marks, written as one OFD file through the document manager's image conversion.
namespace CompareReport {

// "<compared file name without folder and last suffix>_对比结果<yyyyMMdd>.ofd".
QString defaultName(const QString& comparedFile, const QDate& date);
// True when neither document forbids export ("PermsExport").
bool exportPermitted(const CentralWidget& central);
// The summary page at the size of the compared document's first page: differences, pages,
// mode, both documents and, after a text comparison, the colour legend. Null without documents.
QImage summaryImage(const CentralWidget& central);

} // namespace CompareReport
