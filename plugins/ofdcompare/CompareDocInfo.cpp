/*
 * Turns a document's file details and lists of page numbers into display text, keeping no state
 * between calls. The document pointers must not be null.
 */
#include "CompareDocInfo.h"

#include "FVDocument.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

namespace CompareDocInfo {

namespace {
// Free functions have no QObject::tr, so this one looks texts up under a fixed context.
QString tr(const char* text) { return QCoreApplication::translate("CompareDocInfo", text); }
} // namespace

QString baseName(const FVDocument* doc) { return QFileInfo(doc->fileName()).fileName(); }

// Reads the disk at each call; a file that no longer exists gives an empty string.
QString modifiedTime(const FVDocument* doc)
{
    const QFileInfo info(doc->fileName());
    return info.exists() ? info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

QStringList lines(const FVDocument* doc)
{
    return {tr("名称：%1").arg(baseName(doc)), tr("修改时间：%1").arg(modifiedTime(doc)),
            tr("页数：%1").arg(doc->getPageCount())};
}

QString pageList(const QList<_diff_loc>& records)
{
    QList<int> pages;
    for (const _diff_loc& r : records)
        pages.append(r.page);
    // std::unique drops only neighbouring duplicates, hence the sort: 3, 1, 3 becomes "1, 3".
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    QStringList out;
    for (int p : pages)
        out.append(QString::number(p));
    return out.join(QStringLiteral(", "));
}

// Expects ascending pages without duplicates, as runs are found by comparing neighbours: 1, 2, 3,
// 7 gives "1–3, 7".
QString pageRanges(const QList<int>& pages)
{
    QStringList out;
    for (int i = 0; i < pages.size();) {
        int j = i;
        while (j + 1 < pages.size() && pages.at(j + 1) == pages.at(j) + 1)
            ++j;
        out.append(i == j ? QString::number(pages.at(i))
                          : QStringLiteral("%1\u2013%2").arg(pages.at(i)).arg(pages.at(j)));
        i = j + 1;
    }
    return out.join(QStringLiteral(", "));
}

} // namespace CompareDocInfo
