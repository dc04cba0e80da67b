// Render speed against pdftoppm and mutool, honestly: every figure is the median of
// several runs after a warm-up (with min and max), every render is checked for ink,
// and the peers render the same text set in a real font in a PDF made here.
// Usage: bench_render [sample folder [section...]]   (run on 2 cores: taskset -c 0,1 bench_render;
// the threads section on 4 or more: taskset -c 0-3 bench_render <samples> threads)
// Sections: text threads zoom print jpeg pdf samples long (all when none is named).
// BENCH_THREAD_SCALE sets the threads section's zoom (default 2: 192 dpi).
#include "fixdoc/fixdocument.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;
using fixdoc::Document;

namespace {

const int kRuns = 7;

struct Stat {
    double median = 0, min = 0, max = 0;
};

// Runs `f` once to warm up, then kRuns times; milliseconds.
Stat measure(const std::function<void()>& f)
{
    f();
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer e;
        e.start();
        f();
        t.push_back(e.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return Stat{t[t.size() / 2], t.front(), t.back()};
}

// Runs `a` and `b` once each to warm up, then kRuns times in turn, so that both meet the
// machine in the same state; milliseconds, and the median of the ratios a / b.
struct Pair {
    Stat a, b;
    double ratio = 0;
};
Pair measurePair(const std::function<void()>& a, const std::function<void()>& b)
{
    a();
    b();
    std::vector<double> ta, tb, r;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer e;
        e.start();
        a();
        ta.push_back(e.nsecsElapsed() / 1e6);
        e.restart();
        b();
        tb.push_back(e.nsecsElapsed() / 1e6);
        r.push_back(tb.back() > 0 ? ta.back() / tb.back() : 0.0);
    }
    auto stat = [](std::vector<double> t) {
        std::sort(t.begin(), t.end());
        return Stat{t[t.size() / 2], t.front(), t.back()};
    };
    return Pair{stat(ta), stat(tb), stat(r).median};
}

QString fmt(const Stat& s)
{
    return QStringLiteral("%1 ms [%2..%3]").arg(s.median, 0, 'f', 1).arg(s.min, 0, 'f', 1).arg(s.max, 0, 'f', 1);
}

void ratio(const char* what, const Stat& ours, const Stat& peer)
{
    printf("    %-44s %6.2f\n", what, peer.median > 0 ? ours.median / peer.median : 0.0);
}

// The cores this process may run on (taskset narrows them; idealThreadCount does not see that).
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
}

// This process's CPU time so far (all threads, user and system), in ms, and its context
// switches: waits (a lock, the disk) and preemptions (the machine had no free core).
struct Cpu {
    double ms = 0;
    long waits = 0, preempted = 0;
    Cpu operator-(const Cpu& o) const { return Cpu{ms - o.ms, waits - o.waits, preempted - o.preempted}; }
};
Cpu cpuNow()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Cpu{(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3,
               u.ru_nvcsw, u.ru_nivcsw};
}

bool inked(const QImage& img)
{
    if (img.isNull())
        return false;
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; y += 3) {
        const QRgb* l = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if ((l[x] & 0xffffff) != 0xffffff)
                return true;
    }
    return false;
}

void requireInk(const QImage& img, const QString& what)
{
    if (!inked(img)) {
        printf("BLANK RENDER: %s\n", qPrintable(what));
        exit(2);
    }
}

long rssKB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Runs a program and waits.
bool runPeer(const QStringList& argv)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : argv)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> args;
    for (QByteArray& b : bytes)
        args.push_back(b.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0)
        return false;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString line(int page, int line)
{
    return QStringLiteral("第%1页第%2行：这是用于测量渲染速度的一行中文文字内容示例").arg(page).arg(line);
}

// A zip package written in memory.
class ZipOut {
public:
    ZipOut() : m_buf(&m_out), m_zip(&m_buf)
    {
        m_buf.open(QIODevice::WriteOnly);
        m_zip.open(QuaZip::mdCreate);
    }
    void put(const QString& name, const QByteArray& data)
    {
        QuaZipFile f(&m_zip);
        f.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        f.write(data);
        f.close();
    }
    QByteArray finish()
    {
        m_zip.close();
        return m_out;
    }

private:
    QByteArray m_out;
    QBuffer m_buf;
    QuaZip m_zip;
};

// `pages` pages of 30 CJK lines (OFD, text in a system font by name).
QByteArray textOfd(int pages)
{
    ZipOut z;
    auto put = [&z](const QString& name, const QByteArray& data) { z.put(name, data); };
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    put("OFD.xml", "<ofd:OFD " + ns + "><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    put("Doc_0/PublicRes.xml", "<ofd:Res " + ns + "><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\"/></ofd:Fonts></ofd:Res>");
    QByteArray list;
    for (int i = 0; i < pages; ++i) {
        list += QStringLiteral("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(i + 10).arg(i).toUtf8();
        QByteArray content = "<ofd:Page " + ns + "><ofd:Content><ofd:Layer ID=\"2\">";
        for (int l = 0; l < 30; ++l)
            content += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 8\" Font=\"1\" Size=\"4.2\">"
                                      "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 37 4.2\">%3</ofd:TextCode></ofd:TextObject>")
                           .arg(1000 + l).arg(20 + l * 8.5).arg(line(i + 1, l + 1)).toUtf8();
        content += "</ofd:Layer></ofd:Content></ofd:Page>";
        put(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i), content);
    }
    put("Doc_0/Document.xml", "<ofd:Document " + ns + "><ofd:CommonData><ofd:MaxUnitID>99999</ofd:MaxUnitID><ofd:PageArea>"
                              "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml"
                              "</ofd:PublicRes></ofd:CommonData><ofd:Pages>" + list + "</ofd:Pages></ofd:Document>");
    return z.finish();
}

// The same text set in a real font (embedded by Qt's PDF writer), A4.
QByteArray textPdf(int pages)
{
    QByteArray pdf;
    QBuffer buf(&pdf);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    w.setResolution(72);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF());
    QPainter p(&w);
    QFont f(QStringLiteral("Noto Serif CJK SC"));
    f.setPixelSize(12);   // 4.2 mm in points
    p.setFont(f);
    const double mm = 72 / 25.4;
    for (int i = 0; i < pages; ++i) {
        if (i)
            w.newPage();
        for (int l = 0; l < 30; ++l)
            p.drawText(QPointF(20 * mm, (20 + l * 8.5 + 5) * mm), line(i + 1, l + 1));
    }
    p.end();
    return pdf;
}

void save(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

// Times a program (median of runs); with `peak`, one more run under GNU time gives its
// peak memory in KB (the rusage of a process spawned from this one would start at our own peak).
Stat peerTime(const QStringList& argv, long* peak = nullptr)
{
    const Stat s = measure([&]() {
        if (!runPeer(argv)) {
            printf("peer failed: %s\n", qPrintable(argv.join(' ')));
            exit(3);
        }
    });
    if (peak) {
        QTemporaryFile out;
        out.open();
        if (!runPeer(QStringList{QStringLiteral("/usr/bin/time"), QStringLiteral("-f"), QStringLiteral("%M"),
                                 QStringLiteral("-o"), out.fileName()} + argv)) {
            printf("peer failed under /usr/bin/time: %s\n", qPrintable(argv.join(' ')));
            exit(3);
        }
        *peak = out.readAll().trimmed().toLong();
    }
    return s;
}

QStringList pdftoppm(const QString& pdf, int dpi, int first, int last, const QString& out)
{
    return {QStringLiteral("pdftoppm"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
            QString::number(first), QStringLiteral("-l"), QString::number(last), pdf, out};
}

QStringList mutool(const QString& pdf, int dpi, int first, int last, const QString& out)
{
    return {QStringLiteral("mutool"), QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
            QString::number(dpi), QStringLiteral("-o"), out + QStringLiteral("%d.pnm"), pdf,
            QStringLiteral("%1-%2").arg(first).arg(last)};
}

void textPages(const QTemporaryDir& tmp)
{
    printf("\n== 10 pages of 30 CJK lines: OFD (ours) vs the same text in a font PDF (peers) ==\n");
    auto doc = Document::openData(textOfd(10), QStringLiteral("t.ofd"));
    const QString pdf = tmp.filePath(QStringLiteral("text10.pdf"));
    save(pdf, textPdf(10));
    for (int dpi : {96, 300}) {
        const double scale = dpi / 96.0;
        const Stat ours = measure([&]() {
            for (int p = 1; p <= 10; ++p)
                requireInk(doc->render(p, scale), QStringLiteral("text page %1").arg(p));
        });
        const Stat pp = peerTime(pdftoppm(pdf, dpi, 1, 10, tmp.filePath(QStringLiteral("pp"))));
        const Stat mu = peerTime(mutool(pdf, dpi, 1, 10, tmp.filePath(QStringLiteral("mu"))));
        printf("  %d dpi, 10 pages: ours %s, pdftoppm %s, mutool %s\n", dpi, qPrintable(fmt(ours)), qPrintable(fmt(pp)),
               qPrintable(fmt(mu)));
        ratio(qPrintable(QStringLiteral("ours / pdftoppm at %1 dpi").arg(dpi)), ours, pp);
        ratio(qPrintable(QStringLiteral("ours / mutool at %1 dpi").arg(dpi)), ours, mu);
    }
    // The reference path (outline fills) in the same run: what the glyph store saves.
    const Stat outlines = measure([&]() {
        for (int p = 1; p <= 10; ++p)
            doc->render(p, 1.0, 0, QRectF(), fixdoc::RenderDefault | fixdoc::RenderGlyphOutlines);
    });
    const Stat cached = measure([&]() {
        for (int p = 1; p <= 10; ++p)
            doc->render(p, 1.0);
    });
    printf("  96 dpi, stored glyphs %s vs outline fills %s\n", qPrintable(fmt(cached)), qPrintable(fmt(outlines)));
    ratio("stored glyphs / outline fills", cached, outlines);
}

// Four pages of one document, each as a view would ask for it at 200 %: one thread renders
// them in turn, four threads at once, each its own page, kRounds times over (as while
// scrolling, a render thread goes from one render to the next). A job of one page each
// is shown too: there, waking four sleeping threads is part of every run.
// Run without taskset (or on 4 cores): 2 cores cannot show it.
void threads()
{
    const double scale = qEnvironmentVariableIsSet("BENCH_THREAD_SCALE") ? qgetenv("BENCH_THREAD_SCALE").toDouble() : 2.0;
    const int kRounds = 8;
    printf("\n== Four pages of one document on 1 and on 4 threads (%.0f dpi) ==\n", 96 * scale);
    auto doc = Document::openData(textOfd(4), QStringLiteral("t.ofd"));
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    auto page = [&doc, scale](int p) { requireInk(doc->render(p, scale), QStringLiteral("thread page")); };
    auto onPool = [&pool](const std::function<void(int)>& job) {
        QList<QFuture<void>> jobs;
        for (int p = 1; p <= 4; ++p)
            jobs << QtConcurrent::run(&pool, [&job, p]() { job(p); });
        for (auto& j : jobs)
            j.waitForFinished();
    };
    // Every pool thread keeps its own glyph store: fill each with every page first, as a
    // while of scrolling does, so that the runs compare warm with warm.
    for (int i = 0; i < 2; ++i)
        onPool([&page](int) {
            for (int p = 1; p <= 4; ++p)
                page(p);
        });
    // Work done, not time waited: equal CPU time on 1 and 4 threads means nothing is
    // redone or spun on, and a missing speed-up is cores the machine did not give.
    Cpu one, four;
    auto timed = [](Cpu* sum, const std::function<void()>& f) {
        const Cpu before = cpuNow();
        f();
        const Cpu d = cpuNow() - before;
        sum->ms += d.ms, sum->waits += d.waits, sum->preempted += d.preempted;
    };
    const Pair rounds = measurePair(
        [&]() {
            timed(&one, [&]() {
                for (int r = 0; r < kRounds; ++r)
                    for (int p = 1; p <= 4; ++p)
                        page(p);
            });
        },
        [&]() {
            timed(&four, [&]() {
                onPool([&page](int p) {
                    for (int r = 0; r < kRounds; ++r)
                        page(p);
                });
            });
        });
    const Pair single = measurePair(
        [&]() {
            for (int p = 1; p <= 4; ++p)
                page(p);
        },
        [&]() { onPool(page); });
    printf("  %d rounds of the four pages: 1 thread %s, 4 threads %s (cores this process may use: %d)\n", kRounds,
           qPrintable(fmt(rounds.a)), qPrintable(fmt(rounds.b)), usableCores());
    printf("  same %d renders: CPU time 1 thread %.0f ms, 4 threads %.0f ms; waits %ld / %ld, preempted %ld / %ld\n",
           4 * kRounds * (kRuns + 1), one.ms, four.ms, one.waits, four.waits, one.preempted, four.preempted);
    printf("  one page a job: 1 thread %s, 4 threads %s (%.2f; waking the pool's threads is in each run)\n",
           qPrintable(fmt(single.a)), qPrintable(fmt(single.b)), single.ratio);
    printf("    %-44s %6.2f\n", "speed-up of 4 threads over 1", rounds.ratio);
}

void longDocument(const QTemporaryDir& tmp)
{
    const int n = 10000;
    printf("\n== %d pages: opening and the first page ==\n", n);
    const QByteArray ofd = textOfd(n);
    const QString pdf = tmp.filePath(QStringLiteral("text10000.pdf"));
    save(pdf, textPdf(n));
    const Stat open = measure([&]() { Document::openData(ofd, QStringLiteral("t.ofd")); });
    const Stat first = measure([&]() {
        auto d = Document::openData(ofd, QStringLiteral("t.ofd"));
        requireInk(d->render(1, 1.0), QStringLiteral("first page"));
    });
    const Stat pp = peerTime(pdftoppm(pdf, 96, 1, 1, tmp.filePath(QStringLiteral("lp"))));
    const Stat mu = peerTime(mutool(pdf, 96, 1, 1, tmp.filePath(QStringLiteral("lm"))));
    printf("  open %s; open + first page %s; pdftoppm first page %s; mutool %s\n", qPrintable(fmt(open)),
           qPrintable(fmt(first)), qPrintable(fmt(pp)), qPrintable(fmt(mu)));
    ratio("first page: ours / pdftoppm", first, pp);
    ratio("first page: ours / mutool", first, mu);

    auto d = Document::openData(ofd, QStringLiteral("t.ofd"));
    const long before = rssKB();
    for (int p = 1; p <= 1000; ++p)
        d->render(p, 1.0);
    printf("  memory rise paging through 1,000 pages: %ld KB\n", rssKB() - before);
    QElapsedTimer t;
    t.start();
    int hits = 0;
    for (int p = 1; p <= 1000; ++p)
        hits += d->search(p, QStringLiteral("渲染速度")).size();
    const double s1 = t.nsecsElapsed() / 1e6;
    t.restart();
    for (int p = 1; p <= 1000; ++p)
        hits += d->search(p, QStringLiteral("中文文字")).size();
    const double s2 = t.nsecsElapsed() / 1e6;
    printf("  search of 1,000 pages: first %.1f ms, second %.1f ms (%d hits)\n", s1, s2, hits);
    printf("    %-44s %6.2f\n", "second search / first", s1 > 0 ? s2 / s1 : 0.0);
}

void pdfPages(const QTemporaryDir& tmp, const QString& samples)
{
    printf("\n== PDF through the engine (poppler-qt5) vs pdftoppm, 96 dpi ==\n");
    const QString pdf = tmp.filePath(QStringLiteral("text300.pdf"));
    const QByteArray bytes = textPdf(300);
    save(pdf, bytes);
    QStringList files{pdf};
    for (const QFileInfo& fi : QDir(samples + QStringLiteral("/pdf")).entryInfoList({QStringLiteral("*.pdf")}))
        if (!fi.fileName().startsWith(QLatin1String("locked")))
            files << fi.absoluteFilePath();
    for (const QString& file : files) {
        auto doc = Document::open(file);
        if (!doc)
            continue;
        const int pages = doc->pageCount();
        const Stat ours = measure([&]() {
            for (int p = 1; p <= pages; ++p)
                requireInk(doc->render(p, 1.0), file);
        });
        const Stat pp = peerTime(pdftoppm(file, 96, 1, pages, tmp.filePath(QStringLiteral("pdf"))));
        printf("  %-28s %4d pages: ours %s, pdftoppm %s\n", qPrintable(QFileInfo(file).fileName()), pages,
               qPrintable(fmt(ours)), qPrintable(fmt(pp)));
        ratio("ours / pdftoppm", ours, pp);
    }
}

void samplesAsPdf(const QTemporaryDir& tmp, const QString& samples)
{
    printf("\n== OFD samples vs pdftoppm on their own converted PDF (engine's vector export), 96 dpi ==\n");
    for (const QFileInfo& fi : QDir(samples + QStringLiteral("/ofd")).entryInfoList({QStringLiteral("*.ofd")})) {
        auto doc = Document::open(fi.absoluteFilePath());
        if (!doc)
            continue;
        QByteArray pdfBytes;
        {
            QBuffer buf(&pdfBytes);
            buf.open(QIODevice::WriteOnly);
            QPdfWriter w(&buf);
            w.setResolution(96);
            w.setPageMargins(QMarginsF());
            QPainter p;
            for (int i = 1; i <= doc->pageCount(); ++i) {
                const QSizeF s = doc->pageSize(i);
                w.setPageSize(QPageSize(QSizeF(s.width() * 72 / 96, s.height() * 72 / 96), QPageSize::Point));
                if (i == 1)
                    p.begin(&w);
                else
                    w.newPage();
                doc->paint(&p, i);
            }
            p.end();
        }
        const QString pdf = tmp.filePath(fi.baseName() + QStringLiteral(".pdf"));
        save(pdf, pdfBytes);
        const int pages = doc->pageCount();
        const Stat ours = measure([&]() {
            for (int p = 1; p <= pages; ++p)
                doc->render(p, 1.0);
        });
        const Stat pp = peerTime(pdftoppm(pdf, 96, 1, pages, tmp.filePath(QStringLiteral("s"))));
        printf("  %-34s %2d pages: ours %s, pdftoppm %s  ratio %.2f\n", qPrintable(fi.fileName()), pages,
               qPrintable(fmt(ours)), qPrintable(fmt(pp)), pp.median > 0 ? ours.median / pp.median : 0.0);
    }
}

// Time from a zoom change to the first tile of the new zoom while four tiles of the
// old zoom render: waiting for them (as before) and stopping them (abort predicate).
void zoomToFirstTile(const QString& samples)
{
    printf("\n== Zoom 100%% -> 400%%: time to the first new tile while 4 old tiles render ==\n");
    auto doc = Document::open(samples + QStringLiteral("/ofd/crypto__hello-integrity.ofd"));
    if (!doc) {
        printf("  (sample missing)\n");
        return;
    }
    auto once = [&](bool cancel) {
        std::atomic<bool> stop{false};
        fixdoc::RenderRequest stale;
        stale.abort = [&stop]() { return stop.load(); };
        QList<QFuture<QImage>> old;
        for (int i = 0; i < 4; ++i)
            old << QtConcurrent::run([&, i]() {
                return doc->render(1, 4.0, 0, QRectF(i * 100, 0, 400, 1000), stale);
            });
        QThread::msleep(5);
        QElapsedTimer t;
        t.start();
        if (cancel)
            stop = true;
        else
            for (auto& f : old)
                f.waitForFinished();   // a single worker finishing what it started
        const QImage first = doc->render(1, 4.0, 0, QRectF(200, 300, 128, 128));
        const double ms = t.nsecsElapsed() / 1e6;
        requireInk(first, QStringLiteral("new tile"));
        for (auto& f : old)
            f.waitForFinished();
        return ms;
    };
    std::vector<double> before, after;
    once(false);
    for (int i = 0; i < kRuns; ++i) {
        before.push_back(once(false));
        after.push_back(once(true));
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    printf("  waiting for stale tiles: %.1f ms [%.1f..%.1f]; stopping them: %.1f ms [%.1f..%.1f]\n",
           before[kRuns / 2], before.front(), before.back(), after[kRuns / 2], after.front(), after.back());
}

// What printing asks of the engine: whole pages at 600 dpi for the printer, beside the
// peers rasterising the same text at 600 dpi.
void printPages(const QTemporaryDir& tmp)
{
    printf("\n== Print renders: 4 pages of 30 CJK lines at 600 dpi ==\n");
    const QByteArray ofd = textOfd(4);
    save(tmp.filePath(QStringLiteral("text4.ofd")), ofd);
    auto doc = Document::openData(ofd, QStringLiteral("t.ofd"));
    const QString pdf = tmp.filePath(QStringLiteral("text4.pdf"));
    save(pdf, textPdf(4));
    const int flags = fixdoc::RenderForPrint | fixdoc::RenderContent | fixdoc::RenderAnnotations | fixdoc::RenderSignatures;
    const Stat ours = measure([&]() {
        for (int p = 1; p <= 4; ++p)
            requireInk(doc->render(p, 600 / 96.0, 0, QRectF(), flags), QStringLiteral("print page %1").arg(p));
    });
    const Stat pp = peerTime(pdftoppm(pdf, 600, 1, 4, tmp.filePath(QStringLiteral("pr"))));
    const Stat mu = peerTime(mutool(pdf, 600, 1, 4, tmp.filePath(QStringLiteral("mr"))));
    printf("  ours %s (%.0f ms a page), pdftoppm %s, mutool %s\n", qPrintable(fmt(ours)), ours.median / 4,
           qPrintable(fmt(pp)), qPrintable(fmt(mu)));
    ratio("ours / pdftoppm at 600 dpi", ours, pp);
    ratio("ours / mutool at 600 dpi", ours, mu);
}

// A photograph-like picture: gradients, shapes and grain, so that JPEG has work to do.
QByteArray photoJpeg(const QSize& size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(230, 180, 90));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromHsv((i * 37) % 360, 120 + i % 100, 100 + (i * 13) % 155));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF((i * 7919) % size.width(), (i * 104729) % size.height()), 30 + i % 170, 20 + (i * 3) % 140);
    }
    p.end();
    quint32 seed = 1;
    for (int y = 0; y < img.height(); ++y) {
        QRgb* l = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            l[x] = qRgb(qBound(0, qRed(l[x]) + n, 255), qBound(0, qGreen(l[x]) + n, 255), qBound(0, qBlue(l[x]) + n, 255));
        }
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 90);
    return out;
}

// One A4 page holding `jpeg` over 190 x 253 mm.
QByteArray jpegOfd(const QByteArray& jpeg)
{
    ZipOut z;
    auto put = [&z](const QString& name, const QByteArray& data) { z.put(name, data); };
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    put("OFD.xml", "<ofd:OFD " + ns + "><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    put("Doc_0/DocumentRes.xml", "<ofd:Res " + ns + " BaseLoc=\"Res\"><ofd:MultiMedias><ofd:MultiMedia ID=\"5\" Type=\"Image\" "
                                 "Format=\"JPEG\"><ofd:MediaFile>photo.jpg</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias></ofd:Res>");
    put("Doc_0/Res/photo.jpg", jpeg);
    put("Doc_0/Pages/Page_0/Content.xml", "<ofd:Page " + ns + "><ofd:Content><ofd:Layer ID=\"2\"><ofd:ImageObject ID=\"3\" "
                                          "Boundary=\"10 22 190 253\" CTM=\"190 0 0 253 0 0\" ResourceID=\"5\"/>"
                                          "</ofd:Layer></ofd:Content></ofd:Page>");
    put("Doc_0/Document.xml", "<ofd:Document " + ns + "><ofd:CommonData><ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea>"
                              "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml"
                              "</ofd:DocumentRes></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                              "</ofd:Pages></ofd:Document>");
    return z.finish();
}

// The same picture on an A4 PDF page (Qt's PDF writer keeps it at its own size).
QByteArray jpegPdf(const QByteArray& jpeg)
{
    QByteArray pdf;
    QBuffer buf(&pdf);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    w.setResolution(72);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF());
    QPainter p(&w);
    const double mm = 72 / 25.4;
    if (jpeg.isEmpty())
        p.drawLine(QPointF(10 * mm, 22 * mm), QPointF(200 * mm, 22 * mm));   // a blank page, as far as peers go
    else
        p.drawImage(QRectF(10 * mm, 22 * mm, 190 * mm, 253 * mm), QImage::fromData(jpeg, "JPEG"));
    p.end();
    return pdf;
}

// In a child process: open `file`, render page 1 at 96 dpi unless `render` is false.
int jpegChild(const QString& file, bool render)
{
    auto doc = Document::open(file);
    if (!doc)
        return 4;
    if (render && !inked(doc->render(1, 1.0)))
        return 5;
    return 0;
}

void jpegPage(const QTemporaryDir& tmp, const char* self)
{
    printf("\n== A page holding a 2736x3648 JPEG, 96 dpi ==\n");
    const QByteArray jpeg = photoJpeg(QSize(2736, 3648));
    const QString ofd = tmp.filePath(QStringLiteral("photo.ofd")), pdf = tmp.filePath(QStringLiteral("photo.pdf"));
    save(ofd, jpegOfd(jpeg));
    save(pdf, jpegPdf(jpeg));
    QByteArray bytes;
    {
        QFile f(ofd);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    // Cold: a new document each time, so the picture is decoded anew.
    std::vector<double> t;
    for (int i = 0; i <= kRuns; ++i) {
        auto doc = Document::openData(bytes, QStringLiteral("photo.ofd"));
        QElapsedTimer e;
        e.start();
        const QImage img = doc->render(1, 1.0);
        const double ms = e.nsecsElapsed() / 1e6;
        requireInk(img, QStringLiteral("JPEG page"));
        if (i > 0)
            t.push_back(ms);
    }
    std::sort(t.begin(), t.end());
    const Stat cold{t[t.size() / 2], t.front(), t.back()};
    long oursPeak = 0, basePeak = 0, ppPeak = 0, muPeak = 0;
    const Stat ours = peerTime({QString::fromLocal8Bit(self), QStringLiteral("--jpeg-child"), ofd}, &oursPeak);
    peerTime({QString::fromLocal8Bit(self), QStringLiteral("--open-child"), ofd}, &basePeak);
    const Stat pp = peerTime(pdftoppm(pdf, 96, 1, 1, tmp.filePath(QStringLiteral("jp"))), &ppPeak);
    const Stat mu = peerTime(mutool(pdf, 96, 1, 1, tmp.filePath(QStringLiteral("jm"))), &muPeak);
    // The peer's own start: the same page without the picture.
    const QString blank = tmp.filePath(QStringLiteral("blank.pdf"));
    save(blank, jpegPdf(QByteArray()));
    long ppBase = 0;
    peerTime(pdftoppm(blank, 96, 1, 1, tmp.filePath(QStringLiteral("jb"))), &ppBase);
    printf("  cold render in process %s (target <= 30 ms)\n", qPrintable(fmt(cold)));
    printf("  as processes: ours %s, pdftoppm %s, mutool %s\n", qPrintable(fmt(ours)), qPrintable(fmt(pp)),
           qPrintable(fmt(mu)));
    ratio("process: ours / pdftoppm", ours, pp);
    printf("  peak memory: ours %ld KB (opening without rendering %ld KB, rise %ld KB), pdftoppm %ld KB (blank page %ld KB,"
           " rise %ld KB), mutool %ld KB\n",
           oursPeak, basePeak, oursPeak - basePeak, ppPeak, ppBase, ppPeak - ppBase, muPeak);
    printf("    %-44s %6.2f\n", "peak memory: ours / pdftoppm", ppPeak > 0 ? double(oursPeak) / ppPeak : 0.0);
    printf("    %-44s %6.2f\n", "peak rise for the picture: ours / pdftoppm",
           ppPeak > ppBase ? double(oursPeak - basePeak) / (ppPeak - ppBase) : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 3 && (qstrcmp(argv[1], "--jpeg-child") == 0 || qstrcmp(argv[1], "--open-child") == 0))
        return jpegChild(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[1], "--jpeg-child") == 0);
    const QString samples = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(FV_SAMPLES_DIR);
    // Further arguments name the sections to run; none runs them all.
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    auto wanted = [&only](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    QTemporaryDir tmp;
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) {   // keep the generated files for profiling
        tmp.setAutoRemove(false);
        printf("files in %s\n", qPrintable(tmp.path()));
    }
    printf("Medians of %d runs after a warm-up, [min..max]; ratios are ours / peer (below 1: we are faster).\n", kRuns);
    printf("Peers run as processes (start-up and parsing included); ours renders in process.\n");
    if (wanted("text"))
        textPages(tmp);
    if (wanted("threads"))
        threads();
    if (wanted("zoom"))
        zoomToFirstTile(samples);
    if (wanted("print"))
        printPages(tmp);
    if (wanted("jpeg"))
        jpegPage(tmp, argv[0]);
    if (wanted("pdf"))
        pdfPages(tmp, samples);
    if (wanted("samples"))
        samplesAsPdf(tmp, samples);
    if (wanted("long"))
        longDocument(tmp);
    return 0;
}
