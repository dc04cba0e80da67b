// Signing timings: one signature placed and saved through the window's verb, and 50 signatures
// verified as a batch. Median of several runs, with a short document as the peer; peak memory
// at the end. Run it on two cores: taskset -c 0,1 bench_ofdsign
#include "FVDocManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OfdChildFrame.h"
#include "OfdSignVerbs.h"
#include "ofdbuilder.h"

#include "../support/benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

static QByteArray generated(int pages)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int i = 0; i < pages; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 20 170 8\" Font=\"1\" Size=\"4.2\">"
                                 "<ofd:TextCode X=\"0\" Y=\"5\">第%2页：签章的计时内容</ofd:TextCode></ofd:TextObject>")
                      .arg(1000 + i)
                      .arg(i + 1));
    return b.build();
}

static bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Success means that all bytes were accepted. The file is flushed and closed when f goes out
    // of scope, so a caller can open it straight after the return.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Milliseconds of "CreateSignature" on a fresh copy, until the signed file is on disk.
static double signOnce(FVOFDRead* plugin, FVMainWindow* mw, const QString& path, const QByteArray& bytes)
{
    // Saving changes the file at this path, so without rewriting it each run would sign a document
    // that already carries the earlier signatures. A failed step returns -1, which main keeps
    // among its samples: with 5 runs, three failures make the printed median -1.
    if (!write(path, bytes))
        return -1;
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (!doc || !plugin->openFile(doc, false))
        return -1;
    auto* w = qobject_cast<OfdChildFrame*>(mw->activeMdiChild());
    // The clock starts once the document is open and is read before the window closes, so neither
    // is counted.
    QElapsedTimer t;
    t.start();
    const int r = w->signVerbs()->CreateSignature(0, QString(), 1, 2, QStringLiteral("50*50"), QString());
    const double ms = t.nsecsElapsed() / 1e6;
    w->close();
    // The window is deleted at once, so it is gone before the next run writes and opens the same
    // path again.
    delete w;
    return r == 0 ? ms : -1;
}

// Milliseconds of one batch verification of `count` signatures.
static QVector<double> verifyBatch(const QString& path, const QByteArray& bytes, int count, int runs)
{
    QVector<double> times;
    if (!write(path, bytes))
        return times;
    {
        int status = 0;
        FVDocument* doc = FVDocManager::instance()->open(path, status);
        // It starts as null so that the test below can tell whether a seal was delivered. If not,
        // the empty list of times goes back to the caller.
        stSeal* seal = nullptr;
        OES::OESPluginManager* pm = OES::OESPluginManager::instance();
        pm->loadOES();
        pm->loadSealList(nullptr);
        pm->getSealImage(0, &seal, nullptr);
        if (!doc || !seal)
            return times;
        stNormalSignature record;
        OES::fillFromSeal(&record, seal);
        // Set after fillFromSeal, so that filling the record cannot replace it.
        record.funcTable = pm->currentOES()->funcTable;
        const int pages = doc->getPageCount();
        // Signatures go round the pages: 50 of them put five on each page of a 10-page document,
        // but one on each of pages 1 to 50 of a 1000-page one.
        for (int i = 0; i < count; ++i)
            doc->getSignatureManager()->addSignature(i % pages + 1, QPointF(100, 100), &record, false);
        // One save after the last signature writes them all; the timed runs below then open this
        // file from disk.
        doc->save();
        OES::freeSeal(seal);
        FVDocManager::instance()->close(path);
    }
    for (int i = 0; i < runs; ++i) {
        int status = 0;
        // Each run opens the document anew, outside the clock, and closes it at the end, so no run
        // verifies a document object that an earlier one used.
        FVDocument* doc = FVDocManager::instance()->open(path, status);
        QVector<stOESinterface*> list{new stOESinterface};
        list[0]->funcTable = OES::OESPluginManager::instance()->getDefaultOES()->funcTable;
        list[0]->providerName = OES::OESPluginManager::instance()->getDefaultOES()->providerName;
        QVector<stVerifySignData*> results;
        QElapsedTimer t;
        t.start();
        doc->getSignatureManager()->batchVerifySigns(QString(), list, results);
        times << t.nsecsElapsed() / 1e6;
        int valid = 0;
        for (stVerifySignData* r : results)
            valid += r->flag ? 1 : 0;
        // A missing result lowers the count just as an invalid one does, so both are reported. The
        // time is kept either way.
        if (valid != count)
            std::fprintf(stderr, "only %d of %d signatures valid\n", valid, count);
        // Both the results and the one-entry interface list are owned here and freed on every run.
        qDeleteAll(results);
        qDeleteAll(list);
        FVDocManager::instance()->close(path);
    }
    return times;
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    // Declared before the application and the window, the directory is removed after them, so the
    // data path set from it stays valid while they exist.
    QTemporaryDir tmp;
    qputenv("FV_DATA_DIR", tmp.path().toUtf8());
    QApplication app(argc, argv);
    // The cap keeps the global pool at two threads on machines with more cores, so that timings
    // compare better.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 5;
    FVMessageBox::setServiceMode(true);
    Log::instance()->setEchoToStderr(false);
    FVMainWindow::setTestSettings(FVMainWindow::defaultSettings());
    FVMainWindow mw;
    mw.resize(1400, 1000);
    mw.show();
    FVOFDRead plugin(&mw);
    // The bytes are built once per size, outside the clocks, and serve both signing and verifying
    // under separate file names.
    for (int n : {10, pages}) {
        const QByteArray bytes = generated(n);
        QVector<double> sign;
        for (int i = 0; i < runs; ++i)
            sign << signOnce(&plugin, &mw, tmp.filePath(QStringLiteral("sign%1.ofd").arg(n)), bytes);
        const QVector<double> verify =
            verifyBatch(tmp.filePath(QStringLiteral("verify%1.ofd").arg(n)), bytes, 50, runs);
        std::printf("%5d pages: sign and save %7.1f ms (target < 3000)   verify 50 %7.1f ms (target < 5000)   "
                    "(median of %d)\n",
                    n, median(sign), median(verify), runs);
    }
    rusage usage{};
    // Linux gives ru_maxrss in kilobytes, so 307200 prints as 300 MB. It is the peak of the whole
    // process, covering both document sizes.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB (target < 300)\n", usage.ru_maxrss / 1024.0);
    return 0;
}
