#pragma once

// A PDF file's objects as qpdf lists them from its cross-reference data, unreferenced ones
// included, and those of them that nothing reaches from the trailer.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

// The objects of the file as qpdf lists them from its cross-reference data, by "obj:N G R",
// with "trailer"; empty when qpdf cannot read it.
inline QJsonObject fvQpdfObjects(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QJsonObject();
    const QJsonArray parts = QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("qpdf").toArray();
    return parts.size() == 2 ? parts[1].toObject() : QJsonObject();
}

// The references ("N G R") anywhere in `v`.
inline void fvRefsIn(const QJsonValue& v, QStringList* out)
{
    static const QRegularExpression ref(QStringLiteral("^\\d+ \\d+ R$"));
    if (v.isString() && ref.match(v.toString()).hasMatch())
        *out << v.toString();
    else if (v.isArray())
        for (const QJsonValue& x : v.toArray())
            fvRefsIn(x, out);
    else if (v.isObject())
        for (const QJsonValue& x : v.toObject())
            fvRefsIn(x, out);
}

// The file's objects in use that nothing reaches from its trailer ("N G R"), cross-reference
// and object streams aside; "unreadable" when qpdf cannot read the file.
inline QStringList fvUnreachedObjects(const QString& path)
{
    const QJsonObject all = fvQpdfObjects(path);
    if (!all.contains(QStringLiteral("trailer")))
        return {QStringLiteral("unreadable")};
    QSet<QString> reached;
    QStringList todo;
    fvRefsIn(all.value(QStringLiteral("trailer")), &todo);
    while (!todo.isEmpty()) {
        const QString r = todo.takeLast();
        if (!reached.contains(r)) {
            reached.insert(r);
            fvRefsIn(all.value(QStringLiteral("obj:") + r), &todo);
        }
    }
    QStringList left;
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const QString type = o.value("stream").toObject().value("dict").toObject().value("/Type").toString();
        if (it.key().startsWith(QLatin1String("obj:")) && type != QLatin1String("/XRef")
            && type != QLatin1String("/ObjStm") && !reached.contains(it.key().mid(4)))
            left << it.key().mid(4);
    }
    return left;
}
