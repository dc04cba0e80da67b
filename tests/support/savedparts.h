#pragma once

// The parts of a saved package as a fresh engine reads them, and which of them a save changed:
// for tests that check a save writes back only what was changed.

#include <fixdoc/fixdocument.h>

#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QXmlStreamReader>

// Every part of the package at `path` by name; empty when it does not open.
inline QMap<QString, QByteArray> fvPackageParts(const QString& path)
{
    QMap<QString, QByteArray> r;
    auto doc = fixdoc::Document::open(path);
    for (const QString& name : doc ? doc->partNames() : QStringList())
        r.insert(name, doc->partData(name));
    return r;
}

// The names of the parts whose bytes differ between `before` and `after`.
inline QStringList fvChangedParts(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList changed;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (after.value(it.key()) != it.value())
            changed << it.key();
    return changed;
}

// The elements of an XML part from depth `from` to depth `to` (the root is depth 1), each as its
// local name and its whole content written out with every attribute as stored (children in any
// order: the writer may put other writers' elements into the standard's).
inline QList<QPair<QString, QString>> fvStoredElements(const QByteArray& xml, int from = 2, int to = 3)
{
    QList<QPair<QString, QString>> out;
    struct Open {
        QString head, text;
        QStringList children;
    };
    QList<Open> open;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            QString s = QLatin1Char('<') + r.name().toString();
            for (const QXmlStreamAttribute& a : r.attributes())
                s += QLatin1Char(' ') + a.name().toString() + QStringLiteral("=\"") + a.value().toString()
                     + QLatin1Char('"');
            open << Open{s + QLatin1Char('>'), QString(), QStringList()};
        } else if (t == QXmlStreamReader::Characters && !r.isWhitespace() && !open.isEmpty()) {
            open.last().text += r.text().toString();
        } else if (t == QXmlStreamReader::EndElement && !open.isEmpty()) {
            const int depth = open.size();
            Open e = open.takeLast();
            e.children.sort();
            const QString s = e.head + e.text + e.children.join(QString()) + QStringLiteral("</>");
            if (depth >= from && depth <= to)
                out << qMakePair(r.name().toString(), s);
            if (!open.isEmpty())
                open.last().children << s;
        }
    }
    return out;
}
