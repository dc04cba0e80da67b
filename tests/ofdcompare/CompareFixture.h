#pragma once
// Small documents for the comparison tests, written into the test's working folder.

#include "FVDocEncryptManager.h"
#include "FVDocument.h"
#include "fvdocopen.h"
#include "ofdbuilder.h"

#include <QDir>
#include <QFile>
#include <QString>

// Writes an OFD of `pages` pages, page i reading "第i页", to `name`; its absolute path.
inline QString writeNumberedOfd(const QString& name, int pages)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    for (int i = 1; i <= pages; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 20 120 12\" Font=\"1\" Size=\"8\">"
                                 "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"8\">第%2页</ofd:TextCode>"
                                 "</ofd:TextObject>")
                      .arg(500 + i)
                      .arg(i));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(b.build()) < 0)
        return QString();
    return QDir::current().absoluteFilePath(name);
}

// Writes a one-page OFD whose lines (one text object each, 10 mm apart) read `lines`; its path.
inline QString writeLinesOfd(const QString& name, const QStringList& lines)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    QString objects;
    for (int i = 0; i < lines.size(); ++i)
        objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"10 %2 190 8\" Font=\"1\" Size=\"5\">"
                                  "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"5\">%3</ofd:TextCode>"
                                  "</ofd:TextObject>")
                       .arg(500 + i)
                       .arg(20 + 10 * i)
                       .arg(lines.at(i).toHtmlEscaped());
    b.addPage(objects);
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(b.build()) < 0)
        return QString();
    return QDir::current().absoluteFilePath(name);
}

// Writes an OFD of blank pages of these sizes in page units (1/96 inch) to `path`.
inline bool writeSizedOfd(const QString& path, const QList<QSize>& units)
{
    OfdBuilder b;
    for (const QSize& s : units)
        b.addPage(QString(), QSizeF(s.width() * 25.4 / 96, s.height() * 25.4 / 96));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b.build()) >= 0;
}

enum Lock { Password, ThisMachine, OtherMachine };

// Locks the file at `path` as the OFD window does, for the configured encryption user.
inline bool lockFile(const QString& path, Lock lock)
{
    auto doc = fvOpenDocument(path);
    FVDocEncryptManager* m = doc->getEncryptManager();
    const QString user = FVDocEncryptManager::userName();
    switch (lock) {
    case Password: return m->encryptByPassword(user, QStringLiteral("pw"));
    case ThisMachine: return m->bindMachine(user, QString());
    case OtherMachine: return m->bindMachine(user, QStringLiteral("0123456789abcdef0123456789abcdef"));
    }
    return false;
}
