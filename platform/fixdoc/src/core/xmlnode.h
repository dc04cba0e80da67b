// A small element tree read with expat (QXmlStreamReader for what expat leaves to it);
// elements and attributes are matched by local name so that any namespace prefix (or none) works.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace fixdoc {

struct XAttr {
    QString qname;
    QString value;
};

struct XNode {
    QString qname;
    QString name;   // local name
    QVector<XAttr> attrs;
    QString text;
    std::vector<XNode> children;

    const XNode* child(const QString& local) const;
    XNode* child(const QString& local);
    std::vector<const XNode*> childrenNamed(const QString& local) const;
    QString attr(const QString& local, const QString& def = QString()) const;
    bool hasAttr(const QString& local) const;
    void setAttr(const QString& local, const QString& value);
    void removeAttr(const QString& local);
    QString childText(const QString& local) const;
    QString prefix() const;  // "ofd:" or ""
    XNode& addChild(const QString& local);
    void removeChildren(const QString& local);
};

// Null and *error set on malformed input.
std::shared_ptr<XNode> parseXml(const QByteArray& input, QString* error);
// The same, but the entries of the root's first child named `list` are handed to `item` as
// they are read (names and attributes only; their content skipped) and not kept: a list of
// thousands costs no tree. The list element itself stays, empty. Each entry is handed once.
std::shared_ptr<XNode> parseXmlWithoutList(const QByteArray& input, QString* error, const QString& list,
                                           const std::function<void(const XNode&)>& item);
// The same tree read with QXmlStreamReader: what parseXml falls back to for a document type
// declaration, an encoding expat lacks and malformed input, so that those read and fail as
// they always did.
std::shared_ptr<XNode> parseXmlWithQt(const QByteArray& input, QString* error);
// The tree by expat alone; null where it leaves the document to parseXmlWithQt.
std::shared_ptr<XNode> parseXmlWithExpat(const QByteArray& input);
// The root element's qualified name when the whole of `data` is well-formed XML, else empty;
// no tree is built and nothing is skipped before the markup.
QString xmlRootName(const QByteArray& data);
QByteArray writeXml(const XNode& root);
// Appends elements given as an XML fragment; false on malformed input.
bool appendFragment(XNode& parent, const QString& fragment);

} // namespace fixdoc
