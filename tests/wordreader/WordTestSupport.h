#pragma once
// Shared pieces of the office-document tests: a small OFD to stand for a conversion's result,
// and the office files the real-conversion tests convert.
#include "handmadepdf.h"
#include "ofdbuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// An OFD of `pages` pages, each with the text "page <n>", written to `path`.
inline bool fvWriteSmallOfd(const QString& path, int pages = 2)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    for (int i = 1; i <= pages; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 20 120 12\" Font=\"1\" Size=\"8\">"
                                 "<ofd:TextCode X=\"0\" Y=\"8\">page %2</ofd:TextCode></ofd:TextObject>")
                      .arg(500 + i)
                      .arg(i));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b.build()) > 0;
}

// Writes three.docx (3 pages, one known word each: "wordb", "wordc", "wordd"), sheets.xlsx
// (2 sheets) and headings.docx (chapters on pages 1 and 2) into `folder` with the system's python; false when python's
// office modules miss.
inline bool fvMakeOfficeFiles(const QString& folder, int pages = 3)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(FV_SOURCE_DIR "/tests/wordreader/make_office_files.py"), folder, QString::number(pages)});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A PDF of `pages` pages that share one content stream of text and a long stroked path: quick
// for the office program's stand-in to hand over, slow for the OFD step to go through.
inline QByteArray fvLongPdf(int pages)
{
    QByteArray content = "BT /F1 9 Tf 40 800 Td 11 TL\n";
    for (int line = 0; line < 60; ++line)
        content += "(Line " + QByteArray::number(line) + " of a long converted document, text to carry) '\n";
    content += "ET 0.3 w 40 40 m\n";
    for (int i = 0; i < 3000; ++i)
        content += QByteArray::number(40 + (i * 7) % 500) + ' ' + QByteArray::number(40 + (i * 13) % 740) + " l\n";
    content += "S\n";
    QList<QByteArray> objects;
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(5 + i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>"
            << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
            << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    for (int i = 0; i < pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents 4 0 R >>";
    return handMadePdf(objects);
}
