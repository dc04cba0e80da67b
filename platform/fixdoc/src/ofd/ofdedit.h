// What the OFD document edits share (ofdextra.cpp, ofdannots.cpp, ofdnavigation.cpp): unit
// conversions, new part roots and the element orders the format's sequences want.
#pragma once

#include "ofd/ofd.h"
#include "ofd/ofdutil.h"
#include "ofd/ofdwrite.h"

#include <QRectF>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>

namespace fixdoc {

AnnotAppearance appearanceOf(const XNode& ap);   // ofdobjects.cpp
void writeAppearance(XNode& ap, const AnnotAppearance& a, const QSizeF& boxMm, const std::function<QString()>& newId);

namespace ofdedit {

inline qint64 idOf(const QString& s)
{
    return s.trimmed().toLongLong();
}

inline QRectF toPx(const QRectF& mm)
{
    return QRectF(mm.x() * kMmToPx, mm.y() * kMmToPx, mm.width() * kMmToPx, mm.height() * kMmToPx);
}

inline QRectF toMm(const QRectF& px)
{
    return QRectF(px.x() / kMmToPx, px.y() / kMmToPx, px.width() / kMmToPx, px.height() / kMmToPx);
}

inline std::shared_ptr<XNode> newRoot(const QString& local)
{
    auto r = std::make_shared<XNode>();
    r->name = local;
    r->qname = QStringLiteral("ofd:") + local;
    r->attrs.push_back({QStringLiteral("xmlns:ofd"), QStringLiteral("http://www.ofdspec.org/2016")});
    return r;
}

// The actions of a page block's objects, and a link annotation's appearance area holding them
// (ofdnavigation.cpp).
QList<DocAction> objectActions(const OfdBackend* b, const XNode& block);
void writeLinkArea(XNode& ap, const QList<DocAction>& actions, const QSizeF& boxMm, const QString& id,
                   const OfdBackend* b);

// The elements of the document's root and of its CommonData, and of a DocInfo, in the order
// the format's sequences want them.
inline const QStringList kDocumentOrder = {"CommonData",  "Pages",     "Outlines",   "Permissions",
                                           "Actions",     "VPreferences", "Bookmarks", "Annotations",
                                           "CustomTags",  "Attachments",  "Extensions"};
inline const QStringList kCommonDataOrder = {"MaxUnitID", "PageArea", "PublicRes", "DocumentRes", "TemplatePage",
                                             "DefaultCS"};
inline const QStringList kDocInfoOrder = {"DocID",   "Title",    "Author",   "Subject",  "Abstract",
                                          "CreationDate", "ModDate", "DocUsage", "Cover", "Keywords",
                                          "Creator", "CreatorVersion", "CustomDatas"};

// Puts the children of `n` named in `order` into that order (unknown ones last, each group
// keeping its own order), so that what the writer keeps of other writers' files passes the check.
inline void sortChildren(XNode& n, const QStringList& order)
{
    const auto rank = [&order](const XNode& c) {
        const int i = order.indexOf(c.name);
        return i < 0 ? order.size() : i;
    };
    std::stable_sort(n.children.begin(), n.children.end(),
                     [&rank](const XNode& a, const XNode& b) { return rank(a) < rank(b); });
}

} // namespace ofdedit
} // namespace fixdoc
