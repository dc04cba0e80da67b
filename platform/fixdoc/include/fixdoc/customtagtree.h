// The content of a custom tag file as a typed tree, read and written by the engine so
// that the layers above never parse its XML.
#pragma once

#include "fixdoc/fixdocument.h"

namespace fixdoc {

// One element of a custom tag tree; its "ObjectRef" children are held as `objects`.
struct CustomTagNode {
    QString name;                                // qualified, as written ("fp:Name")
    QList<QPair<QString, QString>> attributes;   // qualified names, namespace declarations included
    QString text;                                // trimmed
    QList<QPair<int, qint64>> objects;           // (page, object ID) of the linked page objects
    QList<CustomTagNode> children;
};

// Reads a custom tag file; false and *error set on malformed XML. Object references to
// pages `doc` does not have are dropped.
FIXDOC_EXPORT bool readCustomTagTree(const QByteArray& xml, const Document& doc, CustomTagNode* root,
                                     QString* error = nullptr);
// The tree as a custom tag file; page numbers become `doc`'s page IDs.
FIXDOC_EXPORT QByteArray customTagTreeXml(const CustomTagNode& root, const Document& doc);

} // namespace fixdoc
