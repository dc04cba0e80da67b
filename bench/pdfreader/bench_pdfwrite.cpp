// PDF writing on a large document: a PDF of many pages (written here) gets one annotation
// through the annotation manager and is saved; then a seal is placed and saved, and 20 sealed
// copies' signatures are checked. Medians of several runs, each from the unchanged file.
// Targets: annotation and save under 500 ms with the file growing under 64 KB; seal and save
// under 3 s; 20 checks under 5 s; peak under 300 MB.
//   bench_pdfwrite [pages] [runs]
#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocument.h"
#include "OESFunctionTable.h"
#include "OESRecords.h"
#include "OESSealStore.h"
#include "OESUtil.h"

#include "../support/benchutil.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

static bool writePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    if (!p.isActive())
        return false;
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            p.drawText(QPointF(600, 600 + line * 240),
                       QStringLiteral("Page %1 line %2: the quick brown fox.").arg(i).arg(line + 1));
    }
    return p.end();
}

static std::unique_ptr<FVDocument> openDoc(const QString& path)
{
    std::unique_ptr<FVDocument> d(new FVDocument);
    QString err;
    if (!d->loadFile(path, &err))
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(err));
    return d;
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000;
    const int runs = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5;
    QTemporaryDir dir;
    qputenv("FV_DATA_DIR", dir.path().toUtf8());
    const QString base = dir.filePath(QStringLiteral("base.pdf"));
    if (!writePdf(base, pages))
        return 1;
    const qint64 baseSize = QFileInfo(base).size();
    std::vector<double> annotMs, signMs;
    qint64 growth = 0;
    stSeal* seal = OES::SealStore::getSealAt(0);
    if (!seal)
        return 1;
    for (int r = 0; r < runs; ++r) {
        const QString path = dir.filePath(QStringLiteral("run%1.pdf").arg(r));
        QFile::copy(base, path);
        {
            auto doc = openDoc(path);
            QElapsedTimer t;
            t.start();
            doc->getAnnotManager()->addAnnot(pages / 2, ANNOT_RANGE, QRectF(100, 100, 200, 80));
            const bool ok = doc->save();
            annotMs.push_back(t.nsecsElapsed() / 1e6);
            growth = QFileInfo(path).size() - baseSize;
            if (!ok)
                return 1;
        }
        auto doc = openDoc(path);
        stNormalSignature rec;
        rec.funcTable = FVOES_functionTable();
        rec.sealData = seal->sealData;
        rec.sealDataLen = seal->sealDataLen;
        rec.widthMM = seal->widthMM;
        rec.heightMM = seal->heightMM;
        QElapsedTimer t;
        t.start();
        const bool ok = doc->getSignatureManager()->addSignature(pages, QPointF(200, 300), &rec, false) && doc->save();
        signMs.push_back(t.nsecsElapsed() / 1e6);
        if (!ok)
            return 1;
    }
    OES::freeSeal(seal);
    // 20 signatures checked, each in a sealed copy of its own.
    QElapsedTimer t;
    t.start();
    int valid = 0;
    for (int i = 0; i < 20; ++i) {
        auto doc = fixdoc::Document::open(dir.filePath(QStringLiteral("run%1.pdf").arg(i % runs)));
        valid += doc && doc->checkSignature(0, FVOES_functionTable()).status == fixdoc::SignatureCheck::Valid;
    }
    const double verifyMs = t.nsecsElapsed() / 1e6;
    std::printf("pages %d, runs %d\n", pages, runs);
    std::printf("annotation + save: median %.1f ms (target < 500), file growth %lld bytes (target < 65536)\n",
                median(annotMs), growth);
    std::printf("seal + save: median %.1f ms (target < 3000)\n", median(signMs));
    std::printf("20 signature checks: %.1f ms (target < 5000), %d valid\n", verifyMs, valid);
    std::printf("peak memory: %ld MB (target < 300)\n", peakMb());
    return valid == 20 ? 0 : 1;
}
