// Comparison speed, each against a baseline timed in the same run:
// text: a warm text run over two 100-page documents (40 lines of 40 characters, 3 changes a
// page) against `diff` of the extracted texts (median of 5; goal at most 10x and under 1 s), a
// cold run (goal under 5 s) and the slowest page of an all-different pair (goal under 1.1 s);
// layout: a layout run over 100 page pairs against renders at 288 dpi plus cv::absdiff, fresh
// documents each (goal at most 1.5x), and its peak memory against a 10-page run's (goal + 50 MB);
// memory: peak memory of layout runs over 10 and 100 page pairs, each in a process of its own;
// peer: the layout run over 100 PDF page pairs, checked against the changes made, the bare renders
// at 288 dpi and diffpdf's appearance mode under a private Xvfb, each a whole process (goal: layout
// <= 1.5x diffpdf);
// strokes: resident memory after layout runs over 1 and 4 page pairs whose compared pages each
// fill one path of 4,000 strokes over the page, each run in a process of its own (medians of 3;
// goal: the 4-page run keeps no more than the 1-page one, +50 MB), and their peak, which is one
// such page's render at the comparison's resolution;
// dense: two A4 pages of unrelated fine print (tens of thousands of difference areas) compared
// (median of 3; goal under 2 s), and the merge of 111,556 boxes alone (goal under 1 s). Peak memory is the process's:
// run one kind per process.
#include "CentralWidget.h"
#include "CompareRun.h"
#include "LayoutCompare.h"
#include "FVDocManager.h"
#include "FVDocTextManager.h"
#include "FVDocRenderQueue.h"
#include "FVDocument.h"
#include "benchutil.h"
#include "ofdbuilder.h"
#include "strokespdf.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QPainter>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

const QString kAlphabet =
    QStringLiteral("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过");

// A page of 40 lines of 40 characters; `changed` turns 3 characters of the page into others.
QByteArray textDocument(int pages, quint32 seed, bool changed, bool allDifferent = false)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int page = 1; page <= pages; ++page) {
        QRandomGenerator rng(seed + quint32(page));
        QStringList lines;
        for (int line = 0; line < 40; ++line) {
            QString text;
            for (int i = 0; i < 40; ++i)
                text += kAlphabet.at(int(rng.bounded(kAlphabet.size())));
            lines << text;
        }
        if (changed)
            for (int c = 0; c < 3; ++c)
                lines[int(rng.bounded(40))][int(rng.bounded(40))] = QChar(u'Ж');
        if (allDifferent)
            for (QString& line : lines)
                std::reverse(line.begin(), line.end());
        QString objects;
        for (int line = 0; line < 40; ++line)
            objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"10 %2 190 6\" Font=\"1\" Size=\"4.2\">"
                                      "<ofd:TextCode X=\"0\" Y=\"4.5\" DeltaX=\"g 39 4.4\">%3</ofd:TextCode>"
                                      "</ofd:TextObject>")
                           .arg(1000 + line)
                           .arg(15 + line * 6.5)
                           .arg(lines.at(line));
        b.addPage(objects);
    }
    return b.build();
}

// A page of boxes and a line of text; on every other page `changed` moves one box.
QByteArray layoutDocument(int pages, bool changed)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int page = 1; page <= pages; ++page) {
        QString objects =
            QStringLiteral("<ofd:TextObject ID=\"900\" Boundary=\"20 20 170 10\" Font=\"1\" Size=\"6\">"
                           "<ofd:TextCode X=\"0\" Y=\"6\">第%1页 版面对比</ofd:TextCode></ofd:TextObject>")
                .arg(page);
        for (int i = 0; i < 12; ++i) {
            const int dx = changed && page % 2 == 0 && i == 5 ? 8 : 0;
            objects += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 30 15\" Fill=\"true\">"
                                      "<ofd:FillColor Value=\"40 40 40\"/><ofd:AbbreviatedData>M 0 0 L 30 0 L 30 15 "
                                      "L 0 15 C</ofd:AbbreviatedData></ofd:PathObject>")
                           .arg(1000 + i)
                           .arg(20 + (i % 3) * 60 + dx)
                           .arg(50 + (i / 3) * 55);
        }
        b.addPage(objects);
    }
    return b.build();
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

std::unique_ptr<FVDocument> open(const QString& path)
{
    std::unique_ptr<FVDocument> doc(new FVDocument);
    if (!doc->loadFile(path))
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
    return doc;
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The text of every page, one line per page, as `diff` reads it.
QString extractText(FVDocument* doc, const QTemporaryDir& dir, const QString& name)
{
    QString all;
    for (int page = 1; page <= doc->getPageCount(); ++page) {
        for (const FVTextInfo* c = doc->getTextManager()->getPageText(page); c; c = c->next)
            all += QChar(ushort(c->charCode));
        all += QLatin1Char('\n');
    }
    return write(dir, name, all.toUtf8());
}

void benchText(const QTemporaryDir& dir)
{
    const QString a = write(dir, "a.ofd", textDocument(100, 7, false));
    const QString b = write(dir, "b.ofd", textDocument(100, 7, true));
    auto left = open(a), right = open(b);
    CentralWidget w;
    w.loadDoc(left.get(), right.get());
    QElapsedTimer t;
    t.start();
    compareAllPagesByText(w, 100);
    const double cold = msSince(t);
    const int records = w.leftDiffArea.size();
    QVector<double> warm, diff;
    const QString ta = extractText(left.get(), dir, "a.txt"), tb = extractText(right.get(), dir, "b.txt");
    for (int i = 0; i < 5; ++i) {
        w.clearCompareResult();
        t.restart();
        compareAllPagesByText(w, 100);
        warm << msSince(t);
        t.restart();
        QProcess diffRun;
        diffRun.setStandardOutputFile(QProcess::nullDevice());
        diffRun.start(QStringLiteral("diff"), {ta, tb});
        diffRun.waitForFinished(-1);
        diff << msSince(t);
    }
    std::printf("text, 100 pages, 3 changes a page: cold %.0f ms (goal < 5000), warm median %.1f ms "
                "(goal < 1000), diff median %.1f ms, ratio %.1fx (goal <= 10), %d records, peak %ld MB\n",
                cold, median(warm), median(diff), median(warm) / median(diff), records, peakMb());

    const QString c = write(dir, "c.ofd", textDocument(100, 7, false, true));
    auto other = open(c);
    w.loadDoc(left.get(), other.get());
    w.clearCompareResult();
    double slowest = 0;
    for (int page = 1; page <= 100; ++page) {
        t.restart();
        w.compareCurrentText(page);
        slowest = qMax(slowest, msSince(t));
    }
    std::printf("text, all different: slowest page %.0f ms (goal < 1100), %d records\n", slowest,
                w.leftDiffArea.size());
}

// Renders of both documents and their absolute difference at 288 dpi, the finest resolution the
// run compares at (pages of small text or none).
double baselineLayout(const QString& a, const QString& b, int pages)
{
    auto left = open(a), right = open(b);
    QElapsedTimer t;
    t.start();
    long nonBlank = 0;
    for (int page = 1; page <= pages; ++page) {
        std::unique_ptr<QImage> l(left->getThumbnail(page, 3.0f)), r(right->getThumbnail(page, 3.0f));
        if (!l || !r)
            continue;
        cv::Mat ml(l->height(), l->width(), CV_8UC4, l->bits(), size_t(l->bytesPerLine()));
        cv::Mat mr(r->height(), r->width(), CV_8UC4, r->bits(), size_t(r->bytesPerLine()));
        cv::Mat d;
        cv::absdiff(ml, mr, d);
        nonBlank += cv::countNonZero(d.reshape(1)) > 0;
    }
    const double ms = msSince(t);
    std::printf("  baseline: %ld of %d page pairs differ\n", nonBlank, pages);
    return ms;
}

double runLayout(const QString& a, const QString& b, int pages, int* records)
{
    auto left = open(a), right = open(b);
    CentralWidget w;
    w.loadDoc(left.get(), right.get());
    const std::atomic_bool abort(false);
    QElapsedTimer t;
    t.start();
    compareAllPagesByLayout(w, pages, abort);
    *records = w.rightDiffArea.size();
    return msSince(t);
}

void benchLayout(const QTemporaryDir& dir)
{
    const QString a10 = write(dir, "l10.ofd", layoutDocument(10, false));
    const QString b10 = write(dir, "r10.ofd", layoutDocument(10, true));
    int records = 0;
    runLayout(a10, b10, 10, &records);
    const long peak10 = peakMb();
    const QString a = write(dir, "l100.ofd", layoutDocument(100, false));
    const QString b = write(dir, "r100.ofd", layoutDocument(100, true));
    QVector<double> base, run;
    for (int i = 0; i < 3; ++i) {
        base << baselineLayout(a, b, 100);
        run << runLayout(a, b, 100, &records);
    }
    std::printf("layout, 100 page pairs: run median %.0f ms, renders at 288 dpi + absdiff median %.0f ms, ratio "
                "%.2fx (goal <= 1.5), %d records; peak %ld MB against %ld MB after 10 pages (goal + 50)\n",
                median(run), median(base), median(run) / median(base), records, peakMb(), peak10);
}

// One layout run over `pages` page pairs in this process, the child of `memory`: prints the
// resident memory (MB) before and after the run, the run's results still held, and the peak.
void layoutMemoryChild(const QString& a, const QString& b, int pages)
{
    auto left = open(a), right = open(b);
    CentralWidget w;
    w.loadDoc(left.get(), right.get());
    const long before = residentKb() / 1024;
    for (int page = 1; page <= pages; ++page)
        w.compareCurrentImage(page, [] { return false; });
    std::printf("%ld %ld %ld %d\n", before, residentKb() / 1024, peakMb(), w.rightDiffArea.size());
}

// Peak memory of a layout run over 10 and over 100 page pairs, each in a process of its own,
// interleaved (medians of 3; goal: the 100-page run at most 50 MB above the 10-page one).
void benchLayoutMemory(const QTemporaryDir& dir, const QString& self)
{
    const QString a = write(dir, "m-l100.ofd", layoutDocument(100, false));
    const QString b = write(dir, "m-r100.ofd", layoutDocument(100, true));
    QMap<int, QVector<double>> peak, after;
    for (int run = 0; run < 3; ++run) {
        for (int pages : {10, 100}) {
            QProcess child;
            child.start(self, {QStringLiteral("memory-child"), a, b, QString::number(pages)});
            child.waitForFinished(-1);
            const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
            // Each moved box leaves two strips: two records on every other page.
            if (v.size() != 4 || v[3].toInt() != pages) {
                std::printf("layout memory, %d page pairs: the run failed or found %s records (expected %d)\n", pages,
                            v.value(3).constData(), pages);
                return;
            }
            after[pages] << v[1].toDouble();
            peak[pages] << v[2].toDouble();
        }
    }
    std::printf("layout memory: peak median %.0f MB over 10 page pairs, %.0f MB over 100 (growth %+.0f MB, "
                "goal <= +50); resident after the run %.0f / %.0f MB\n",
                median(peak[10]), median(peak[100]), median(peak[100]) - median(peak[10]), median(after[10]),
                median(after[100]));
}

// Child of `strokes`: a layout run over the first `pages` page pairs as the window runs it, every
// page rendered whole however long it takes; prints the resident memory (MB) before the run, after
// it once every render has ended, the peak, and the records.
void strokesMemoryChild(const QString& a, const QString& b, int pages)
{
    FVDocRenderQueue::setDefaultBudget({24 * 3600 * 1000LL, FVDocRenderQueue::defaultBudget().bytes});
    auto left = open(a), right = open(b);
    CentralWidget w;
    w.loadDoc(left.get(), right.get());
    const long before = residentKb() / 1024;
    const std::atomic_bool abort(false);
    compareAllPagesByLayout(w, pages, abort);
    FVDocRenderQueue::waitForWorkers(-1);
    std::printf("%ld %ld %ld %d\n", before, residentKb() / 1024, peakMb(), w.rightDiffArea.size());
}

// What layout runs over pages of 4,000 strokes keep: 1 and 4 page pairs, a process each,
// interleaved (medians of 3).
void benchStrokesMemory(const QTemporaryDir& dir, const QString& self)
{
    const QString a = write(dir, "s-plain.pdf", pdfWithSlowPage(4, 0, 0));
    const QString b = write(dir, "s-strokes.pdf", pdfWithSlowPage(4, -1, 4000));
    QMap<int, QVector<double>> peak, after;
    for (int run = 0; run < 3; ++run) {
        for (int pages : {1, 4}) {
            QProcess child;
            child.start(self, {QStringLiteral("strokes-child"), a, b, QString::number(pages)});
            child.waitForFinished(-1);
            const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
            if (v.size() != 4 || v[3].toInt() < pages) {
                std::printf("strokes memory, %d page pairs: the run failed or found %s records\n", pages,
                            v.value(3).constData());
                return;
            }
            after[pages] << v[1].toDouble() - v[0].toDouble();
            peak[pages] << v[2].toDouble();
        }
    }
    std::printf("strokes memory: kept after the run median %.0f MB over 1 page pair, %.0f MB over 4 (growth %+.0f MB, "
                "goal <= +50); peak %.0f / %.0f MB\n",
                median(after[1]), median(after[4]), median(after[4]) - median(after[1]), median(peak[1]),
                median(peak[4]));
}

// The layout pair of `pages` pages as PDF files in `dir` ("l<pages>.pdf", "r<pages>.pdf"), by way
// of the program's own conversion; false when one could not be written.
bool writeLayoutPdfs(const QString& dir, int pages)
{
    QTemporaryDir ofds;
    for (const bool changed : {false, true}) {
        const QString stem = changed ? QStringLiteral("r%1") : QStringLiteral("l%1");
        const QString ofd = write(ofds, stem.arg(pages) + QStringLiteral(".ofd"), layoutDocument(pages, changed));
        const QString pdf = QDir(dir).filePath(stem.arg(pages) + QStringLiteral(".pdf"));
        if (ofd.isEmpty() || FVDocManager::documentConvert(ofd, pdf, QStringLiteral("ofd"), QStringLiteral("pdf")) != 0)
            return false;
    }
    return true;
}

// How far the records of a layout run over layoutDocument's pair miss the changes it made: on
// every even page the strip the moved box left and the strip it took, each one record holding it
// and reaching at most 3 mm past it; records elsewhere and strips not found count each.
int layoutMisses(const QList<_diff_loc>& compared, const QList<_diff_loc>& source, int pages)
{
    const double u = 96 / 25.4;
    const QRectF strips[2] = {QRectF(140 * u, 105 * u, 8 * u, 15 * u), QRectF(170 * u, 105 * u, 8 * u, 15 * u)};
    QMap<int, int> found; // page * 2 + strip: records
    int misses = source.size();
    for (const _diff_loc& r : compared) {
        const QRectF box(r.x, r.y, r.w, r.h);
        int strip = -1;
        for (int i = 0; i < 2; ++i) {
            if (r.page % 2 == 0 && box.contains(strips[i])
                && strips[i].adjusted(-3 * u, -3 * u, 3 * u, 3 * u).contains(box))
                strip = i;
        }
        if (strip < 0)
            ++misses;
        else
            ++found[r.page * 2 + strip];
    }
    for (int page = 2; page <= pages; page += 2)
        for (int i = 0; i < 2; ++i)
            misses += qAbs(found.value(page * 2 + i) - 1);
    return misses;
}

// Child of `peer`: the layout comparison of two files as the program runs it (open both, every
// page pair at the comparison's resolution); prints the records, how far they miss the changes
// made (layoutMisses) and the peak memory in MB.
void peerLayoutChild(const QString& a, const QString& b)
{
    auto left = open(a), right = open(b);
    CentralWidget w;
    w.loadDoc(left.get(), right.get());
    const std::atomic_bool abort(false);
    const int pages = qMax(left->getPageCount(), right->getPageCount());
    compareAllPagesByLayout(w, pages, abort);
    std::printf("%d %d %ld\n", w.rightDiffArea.size(), layoutMisses(w.rightDiffArea, w.leftDiffArea, pages), peakMb());
}

// Child of `peer`: bare renders of both documents, the pages of a pair side by side at 288 dpi
// (the comparison's finest); prints how many of the pages rendered with any ink.
void peerRenderChild(const QString& a, const QString& b)
{
    auto left = open(a), right = open(b);
    int inked = 0;
    for (int page = 1; page <= qMax(left->getPageCount(), right->getPageCount()); ++page) {
        FVDocPageRender l(left.get(), page, 3.0), r(right.get(), page, 3.0);
        for (const QImage& image : {l.wait(nullptr), r.wait(nullptr)}) {
            // Any pixel other than white, from the top: the first line of text comes soon.
            bool ink = false;
            for (int y = 0; y < image.height() && !ink && image.depth() == 32; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                ink = std::any_of(line, line + image.width(), [](QRgb c) { return (c & 0xffffff) != 0xffffff; });
            }
            inked += ink;
        }
    }
    std::printf("%d\n", inked);
}

// Milliseconds of CPU `pid` has used so far (user and system); -1 once it is gone.
qint64 cpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which may hold spaces, from the state on.
    const QList<QByteArray> v = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return v.size() > 12 ? (v[11].toLongLong() + v[12].toLongLong()) * 1000 / sysconf(_SC_CLK_TCK) : -1;
}

// A private X display for diffpdf; its number, or -1.
int startXvfb(QProcess* xvfb)
{
    for (int n = 240; n < 300; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        xvfb->start(QStringLiteral("Xvfb"),
                    {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
            QThread::msleep(50);
        if (QFile::exists(socket))
            return n;
        xvfb->terminate();
        xvfb->waitForFinished();
    }
    return -1;
}

// diffpdf's appearance mode on `a` and `b` on display `display`, timed from its start to the end
// of its last busy stretch: it compares every page pair on its GUI thread at full CPU, then shows
// "N differ M/M compared" and waits for the user, using (nearly) no CPU. The process has gone
// idle once it used under 5% of a CPU for 3 s. *highlighted gets the screen's pixels of its red
// difference highlighting then, a check that it has compared. -1 when it did not start or end.
double timeDiffPdf(const QString& a, const QString& b, int display, long* highlighted)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    run.start(QStringLiteral("diffpdf"), {QStringLiteral("-a"), a, b});
    if (!run.waitForStarted())
        return -1;
    struct Sample {
        qint64 at, cpu;
    };
    QVector<Sample> samples;
    qint64 busyUntil = -1;
    while (t.elapsed() < 600000) {
        const qint64 cpu = cpuMs(run.processId());
        if (cpu < 0)
            return -1;
        samples.append({t.elapsed(), cpu});
        // Busy: over half a CPU in the last 200 ms.
        int from = samples.size() - 1;
        while (from > 0 && samples.last().at - samples.at(from).at < 200)
            --from;
        const Sample& first = samples.at(from);
        if (samples.last().at > first.at && (samples.last().cpu - first.cpu) * 2 > samples.last().at - first.at)
            busyUntil = samples.last().at;
        if (busyUntil > 0 && samples.last().at - busyUntil >= 3000) {
            int since = samples.size() - 1;
            while (since > 0 && samples.last().at - samples.at(since).at < 3000)
                --since;
            if ((samples.last().cpu - samples.at(since).cpu) * 20 < samples.last().at - samples.at(since).at)
                break;
        }
        QThread::msleep(20);
    }
    QProcess shot;
    shot.start(QStringLiteral("import"), {QStringLiteral("-display"), QStringLiteral(":%1").arg(display),
                                          QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    shot.waitForFinished(-1);
    const QImage screen = QImage::fromData(shot.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    *highlighted = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb c = screen.pixel(x, y);
            *highlighted += qRed(c) > 200 && qGreen(c) < qRed(c) - 20 && qBlue(c) < qRed(c) - 20;
        }
    const bool ended = t.elapsed() < 600000;
    run.kill();
    run.waitForFinished();
    return ended ? double(busyUntil) : -1;
}

// A child process of this program; the numbers of its one line of output and its wall time.
double timeChild(const QString& self, const QStringList& args, QList<int>* results)
{
    QProcess child;
    QElapsedTimer t;
    t.start();
    child.start(self, args);
    child.waitForFinished(-1);
    const double ms = msSince(t);
    bool ok = true;
    results->clear();
    for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' ')) {
        bool number = false;
        results->append(word.toInt(&number));
        ok &= number;
    }
    return ok && child.exitCode() == 0 ? ms : -1;
}

// Whole processes on the same two 100-page PDFs, interleaved, medians of `runs`: this program's
// layout comparison, the bare renders of both documents at 288 dpi, and diffpdf's appearance mode
// under a private X display; the ratio to diffpdf is each round's, their median given.
void benchPeer(const QTemporaryDir& dir, const QString& self, int runs)
{
    if (!writeLayoutPdfs(dir.path(), 100)) {
        std::printf("peer: the PDFs could not be written\n");
        return;
    }
    const QString a = dir.filePath(QStringLiteral("l100.pdf")), b = dir.filePath(QStringLiteral("r100.pdf"));
    QProcess xvfb;
    const int display = startXvfb(&xvfb);
    QVector<double> ours, renders, peer, ratio, peak;
    int missed = 0;
    for (int run = 0; run < runs; ++run) {
        QList<int> layout, inked;
        long highlighted = 0;
        ours << timeChild(self, {QStringLiteral("peer-layout"), a, b}, &layout);
        renders << timeChild(self, {QStringLiteral("peer-render"), a, b}, &inked);
        if (display >= 0) {
            peer << timeDiffPdf(a, b, display, &highlighted);
            ratio << ours.last() / peer.last();
        }
        peak << layout.value(2);
        missed += layout.value(1, 1);
        std::printf("  run %d: layout %.0f ms (%d records, goal 100, %d missing or misplaced, peak %d MB), renders "
                    "%.0f ms (%d of 200 pages inked), diffpdf -a %.0f ms (%ld highlighted pixels on screen)\n",
                    run + 1, ours.last(), layout.value(0), layout.value(1, -1), layout.value(2), renders.last(),
                    inked.value(0), peer.isEmpty() ? -1.0 : peer.last(), highlighted);
        std::fflush(stdout);
    }
    // Asked to end, not killed: it removes its socket and lock file.
    xvfb.terminate();
    xvfb.waitForFinished();
    std::printf("layout against peers, 100 page pairs of PDF, whole processes: layout median %.0f ms (peak %.0f MB, "
                "%s), bare renders at 288 dpi %.0f ms, diffpdf appearance mode %.0f ms, layout / diffpdf median "
                "of the rounds %.2fx (goal <= 1.5)%s\n",
                median(ours), median(peak), missed ? "CHANGES MISSED OR MISPLACED" : "every change found",
                median(renders), median(peer), ratio.isEmpty() ? -1.0 : median(ratio),
                display < 0 ? " (no X display: diffpdf not run)" : "");
}

// An A4 page at 96 dpi filled with lines of random 8-pixel letters, 10 pixels apart.
QImage finePrint(quint32 seed)
{
    QImage image(794, 1123, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font;
    font.setPixelSize(8);
    p.setFont(font);
    p.setPen(Qt::black);
    QRandomGenerator rng(seed);
    for (int y = 10; y < image.height(); y += 10) {
        QString line;
        for (int i = 0; i < 180; ++i)
            line += rng.bounded(6) == 0 ? QLatin1Char(' ') : QLatin1Char(char('a' + rng.bounded(26)));
        p.drawText(2, y, line);
    }
    return image;
}

// Separate areas of differing pixels, as many boxes as the merge would get without tolerance.
int differingAreas(const QImage& a, const QImage& b)
{
    const cv::Mat ma(a.height(), a.width(), CV_8UC4, const_cast<uchar*>(a.bits()), size_t(a.bytesPerLine()));
    const cv::Mat mb(b.height(), b.width(), CV_8UC4, const_cast<uchar*>(b.bits()), size_t(b.bytesPerLine()));
    cv::Mat d, grey;
    cv::absdiff(ma, mb, d);
    cv::cvtColor(d, grey, cv::COLOR_BGRA2GRAY);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(grey > 0, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    return int(contours.size());
}

void benchDense()
{
    const QImage a = finePrint(1), b = finePrint(2);
    QVector<double> runs;
    int records = 0;
    for (int i = 0; i < 3; ++i) {
        QList<_diff_loc> found;
        QElapsedTimer t;
        t.start();
        diffPageImages(1, a, b, &found);
        runs << msSince(t);
        records = found.size();
    }
    std::printf("dense, two pages of unrelated fine print (%d separate differing areas): median %.0f ms "
                "(goal < 2000), %d records\n",
                differingAreas(a, b), median(runs), records);
    // The merge alone over as many boxes as two dense pages gave: one-pixel specks grown by 4.
    QList<QRect> boxes;
    for (int y = 0; y < 334; ++y)
        for (int x = 0; x < 334; ++x)
            boxes << QRect(x * 3 - 4, y * 3 - 4, 9, 9);
    QVector<double> merges;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        records = mergeNearBoxes(boxes, 16).size();
        merges << msSince(t);
    }
    std::printf("merge of %d boxes: median %.0f ms (goal < 1000), %d left; peak %ld MB\n", boxes.size(), median(merges),
                records, peakMb());
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (which.isEmpty() || which == QLatin1String("text"))
        benchText(dir);
    if (which.isEmpty() || which == QLatin1String("layout"))
        benchLayout(dir);
    if (which.isEmpty() || which == QLatin1String("dense"))
        benchDense();
    if (which == QLatin1String("pdfs") && argc > 2)
        return writeLayoutPdfs(QString::fromLocal8Bit(argv[2]), argc > 3 ? atoi(argv[3]) : 100) ? 0 : 1;
    if (which == QLatin1String("peer"))
        benchPeer(dir, QCoreApplication::applicationFilePath(), argc > 2 ? atoi(argv[2]) : 5);
    if (which == QLatin1String("peer-layout") && argc > 3)
        peerLayoutChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (which == QLatin1String("peer-render") && argc > 3)
        peerRenderChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (which == QLatin1String("memory"))
        benchLayoutMemory(dir, QCoreApplication::applicationFilePath());
    if (which == QLatin1String("strokes"))
        benchStrokesMemory(dir, QCoreApplication::applicationFilePath());
    if (which == QLatin1String("strokes-child") && argc > 4)
        strokesMemoryChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    if (which == QLatin1String("memory-child") && argc > 4)
        layoutMemoryChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    return 0;
}
