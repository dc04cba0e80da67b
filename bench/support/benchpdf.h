#pragma once
// The PDF that a cups-pdf queue writes for a benchmark's print job, read back with poppler.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QThread>
#include <poppler-qt5.h>

#include <memory>

// The page count of the PDF in `outDir` whose name holds `token`, once cups-pdf has stopped
// writing it (its size unchanged over half a second); 0 after ten minutes without one.
inline int benchPdfPages(const QString& outDir, const QString& token)
{
    qint64 lastSize = -1;
    for (int i = 0; i < 1200; ++i) {
        for (const QFileInfo& f : QDir(outDir).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
            if (!f.fileName().contains(token))
                continue;
            if (f.size() > 0 && f.size() == lastSize) {
                std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(f.absoluteFilePath()));
                if (doc && doc->numPages() > 0)
                    return doc->numPages();
            }
            lastSize = f.size();
        }
        QThread::msleep(500);
    }
    return 0;
}

// Removes the PDFs in `outDir` whose names hold `token`.
inline void benchRemovePdfs(const QString& outDir, const QString& token)
{
    for (const QFileInfo& pdf :
         QDir(outDir).entryInfoList({QLatin1Char('*') + token + QStringLiteral("*.pdf")}, QDir::Files))
        QFile::remove(pdf.absoluteFilePath());
}
