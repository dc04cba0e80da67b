#pragma once
// poppler's pdfsig in another process, to judge the PDF signatures the suite writes.
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// pdfsig's report on `path`; empty when pdfsig is not installed.
inline QString fvPdfsig(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdfsig"));
    if (tool.isEmpty())
        return QString();
    QProcess p;
    p.start(tool, {path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}
