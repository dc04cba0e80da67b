#pragma once
#include "DiffLoc.h"

#include <QList>
#include <QString>
#include <QStringList>

class FVDocument;

// What the result dock and the report's summary tell about a comparison.
namespace CompareDocInfo {

// The file name of the document without its folder.
QString baseName(const FVDocument* doc);
// The file's last modification, local time, "yyyy-MM-dd hh:mm:ss"; empty when unknown.
QString modifiedTime(const FVDocument* doc);
// "名称：%1", "修改时间：%1", "页数：%1" for the document.
QStringList lines(const FVDocument* doc);
// The pages of the records, each once, ascending: "2, 4, 9".
QString pageList(const QList<_diff_loc>& records);
// Ascending pages with runs joined: "3–11, 14".
QString pageRanges(const QList<int>& pages);

} // namespace CompareDocInfo
