#pragma once
// The texts both properties dialogs show: the document's address, shortened to a width,
// its type and its font list.
#include <QList>
#include <QString>

struct FVFontInfo;

namespace FVDocPropText {

// A URL without its "docIndex" and "docVersion" items and a trailing "?" or "&"; a local path as is.
QString displayPath(const QString& fileName);
// `path` cut to about `maxLen` bytes of the local encoding, keeping the file name's end; a
// character is never split. Paths shorter than maxLen, and limits below 12, come back whole.
QString fitWidthPath(const QString& path, const QString& fileName, int maxLen);
// "DocUsage" as shown: e-book, e-newspaper, e-magazine, else an ordinary document.
QString usageText(const QString& usage);
// An ISO date and time as the reader's local "yyyy-MM-dd hh:mm:ss" (zone-less text counts as local);
// a bare date as "yyyy-MM-dd"; other text comes back unchanged.
QString localTime(const QString& stored);
// The font list's tree as the list view reads it: per font its encoding, type and state.
QString fontListXml(const QList<FVFontInfo>& fonts);

} // namespace FVDocPropText
