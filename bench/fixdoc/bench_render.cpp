// Speed against pdftoppm and mutool, fairly: ours and the peers run as whole processes
// (bench_pagerender against pdftoppm, mutool draw, pdfinfo, mutool info), in the same state,
// interleaved round by round after a warm-up; every page each of them writes is checked for ink
// and for the same pixel size, and peak memory comes from each process (GNU time).
// The peers read the same text set in a real font in a PDF made here, and for a picture a PDF
// carrying the same JPEG bytes. Two in-process sections (threads, zoom) compare the engine
// with itself only; the threads section also renders the largest real sample in fresh
// processes on 1 and on 4 threads, and a page again after its idle page buffer went back.
// Usage: bench_render [sample folder [section...]]   (run on 2 cores: taskset -c 6-7 bench_render;
// the threads section on 4 or more: taskset -c 4-7 bench_render <samples> threads)
// Sections: startup text cold long jpeg pdf bulk search samples threads zoom (all when none is named).
// BENCH_ROUNDS sets the rounds (default 7); BENCH_THREAD_SCALE the threads section's zoom (default 2);
// BENCH_BEFORE another build's bench_pagerender, run beside ours as "before" (the bulk section first checks
// that both write every page to the same bytes).
#include "fixdoc/fixdocument.h"
#include "fixdoc/pageobject.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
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

// Median, fastest and slowest of `v`; zeros when it is empty.
Stat statOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? Stat{} : Stat{v[v.size() / 2], v.front(), v.back()};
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
    return Pair{statOf(ta), statOf(tb), statOf(r).median};
}

QString fmt(const Stat& s)
{
    return QStringLiteral("%1 ms [%2..%3]").arg(s.median, 0, 'f', 1).arg(s.min, 0, 'f', 1).arg(s.max, 0, 'f', 1);
}


// The system's load over the last minute, as /proc/loadavg gives it.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QString();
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

// `pages` A4 pages, each holding its own copy of `jpeg` over 190 x 253 mm (as a scanned
// document holds one picture a page).
QByteArray jpegOfd(const QByteArray& jpeg, int pages = 1)
{
    ZipOut z;
    auto put = [&z](const QString& name, const QByteArray& data) { z.put(name, data); };
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    put("OFD.xml", "<ofd:OFD " + ns + "><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    QByteArray media, pageList;
    for (int i = 0; i < pages; ++i) {
        const QByteArray n = QByteArray::number(i);
        media += "<ofd:MultiMedia ID=\"" + QByteArray::number(1000 + i)
                 + "\" Type=\"Image\" Format=\"JPEG\"><ofd:MediaFile>photo" + n
                 + ".jpg</ofd:MediaFile></ofd:MultiMedia>";
        pageList += "<ofd:Page ID=\"" + QByteArray::number(1 + i) + "\" BaseLoc=\"Pages/Page_" + n + "/Content.xml\"/>";
        put("Doc_0/Res/photo" + n + ".jpg", jpeg);
        put("Doc_0/Pages/Page_" + n + "/Content.xml",
            "<ofd:Page " + ns + "><ofd:Content><ofd:Layer ID=\"" + QByteArray::number(2000 + i)
                + "\"><ofd:ImageObject ID=\"" + QByteArray::number(3000 + i)
                + "\" Boundary=\"10 22 190 253\" CTM=\"190 0 0 253 0 0\" ResourceID=\"" + QByteArray::number(1000 + i)
                + "\"/></ofd:Layer></ofd:Content></ofd:Page>");
    }
    put("Doc_0/DocumentRes.xml",
        "<ofd:Res " + ns + " BaseLoc=\"Res\"><ofd:MultiMedias>" + media + "</ofd:MultiMedias></ofd:Res>");
    put("Doc_0/Document.xml",
        "<ofd:Document " + ns
            + "><ofd:CommonData><ofd:MaxUnitID>9999</ofd:MaxUnitID><ofd:PageArea>"
              "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml"
              "</ofd:DocumentRes></ofd:CommonData><ofd:Pages>"
            + pageList + "</ofd:Pages></ofd:Document>");
    return z.finish();
}

// An A4 PDF of `pages` pages written by hand, each showing its own image object of `jpeg`
// (its very bytes, DCTDecode) over the same 190 x 253 mm at 10, 22 mm as jpegOfd.
QByteArray jpegPdf(const QByteArray& jpeg, int pages = 1)
{
    const QImage img = QImage::fromData(jpeg, "JPEG");
    const double mm = 72 / 25.4;
    const QByteArray content = QStringLiteral("q %1 0 0 %2 %3 %4 cm /Im0 Do Q\n")
                                   .arg(190 * mm, 0, 'f', 3)
                                   .arg(253 * mm, 0, 'f', 3)
                                   .arg(10 * mm, 0, 'f', 3)
                                   .arg((297 - 22 - 253) * mm, 0, 'f', 3)
                                   .toLatin1();
    QByteArray pdf = "%PDF-1.4\n";
    QVector<int> offsets;
    auto object = [&](const QByteArray& body) {
        offsets << pdf.size();
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Objects 1 and 2, then per page its page (3 + 3i), image (4 + 3i) and content (5 + 3i).
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + 3 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Resources << /XObject << /Im0 "
               + QByteArray::number(4 + 3 * i) + " 0 R >> >> /Contents " + QByteArray::number(5 + 3 * i) + " 0 R >>");
        object("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(img.width()) + " /Height "
               + QByteArray::number(img.height())
               + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length "
               + QByteArray::number(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream");
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (int o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A peer for a real document: its pictures at their own size (Qt's writer may re-encode them)
// and its characters set in a real font at their places; paths, annotations and seals are left
// out, so the peers do less than we do.
QByteArray samplePdf(const Document& doc)
{
    QByteArray pdf;
    QBuffer buf(&pdf);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    w.setResolution(96);
    w.setPageMargins(QMarginsF());
    QPainter p;
    for (int i = 1; i <= doc.pageCount(); ++i) {
        w.setPageSize(QPageSize(doc.pageSize(i) * (72.0 / 96.0), QPageSize::Point, QString(), QPageSize::ExactMatch));
        w.setPageMargins(QMarginsF());
        if (i == 1 ? !p.begin(&w) : !w.newPage())
            return QByteArray();
        for (const fixdoc::PageObject& o : doc.pageObjects(i)) {
            if (o.kind != fixdoc::PageObjectKind::Image)
                continue;
            const QImage img = QImage::fromData(doc.resourceData(o.resourceId));
            if (!img.isNull())
                p.drawImage(o.boundary, img);
        }
        for (const fixdoc::TextChar& c : doc.pageText(i)) {
            if (c.text.trimmed().isEmpty() || c.rect.height() <= 0)
                continue;
            QFont font(QStringLiteral("Noto Serif CJK SC"));
            font.setPixelSize(qMax(1, qRound(c.rect.height())));
            p.setFont(font);
            const QFontMetricsF fm(font);
            p.drawText(QPointF(c.rect.left(), c.rect.bottom() - fm.descent()), c.text);
        }
    }
    p.end();
    return pdf;
}

QString g_tmp;   // removed when a fault ends the benchmark

[[noreturn]] void fault(const QString& what)
{
    printf("FAULT: %s\n", qPrintable(what));
    if (!g_tmp.isEmpty())
        QDir(g_tmp).removeRecursively();
    exit(3);
}

// One program run of a row: its arguments, and the pages it writes into its own folder
// (0: it writes none, as start-up and open runs).
struct Run {
    QString name;
    QStringList argv;
    int pages = 0;
    QString outDir;
};

int rounds()
{
    return qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS")) : 7;
}

// Wall and CPU time (user and system, all threads) of one run, in milliseconds; wall -1 when
// it could not start or did not exit with 0. CPU time is the steadier figure on a busy machine.
struct Times {
    double wall = -1, cpu = 0;
};

// Starts `argv` with its output thrown away and waits.
Times spawnTimed(const QStringList& argv)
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
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    if (!started)
        return Times();
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    Times r;
    r.cpu = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        r.wall = t.nsecsElapsed() / 1e6;
    return r;
}

// Size and ink of a binary PPM/PNM page as the programs write them; a null size when unreadable.
QSize ppmPage(const QString& path, bool* ink)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QSize();
    const QByteArray data = f.readAll();
    QList<QByteArray> fields;
    int pos = 0;
    while (fields.size() < 4 && pos < data.size()) {
        while (pos < data.size() && (isspace(uchar(data[pos])) || data[pos] == '#')) {
            if (data[pos] == '#')
                pos = data.indexOf('\n', pos);
            ++pos;
        }
        const int start = pos;
        while (pos < data.size() && !isspace(uchar(data[pos])))
            ++pos;
        fields << data.mid(start, pos - start);
    }
    ++pos;
    const int w = fields.value(1).toInt(), h = fields.value(2).toInt();
    if (fields.value(0) != "P6" || w <= 0 || h <= 0 || data.size() - pos < qint64(w) * h * 3)
        return QSize();
    *ink = false;
    const uchar* px = reinterpret_cast<const uchar*>(data.constData()) + pos;
    for (qint64 i = 0; i < qint64(w) * h * 3 && !*ink; i += 3 * 7)
        *ink = px[i] < 250 || px[i + 1] < 250 || px[i + 2] < 250;
    return QSize(w, h);
}

// The page number in a written page's file name (p-7.ppm, p-007.ppm, p7.pnm); 0 when none.
int pageNumberOf(const QString& fileName)
{
    static const QRegularExpression number(QStringLiteral("(\\d+)\\.p[pn]m$"));
    return number.match(fileName).captured(1).toInt();
}

// Checks and then removes the pages `run` wrote: their count, ink, and that every page has the
// size the first program gave the same page (*sizes, filled on first use; 1 pixel of rounding
// allowed). Exits on a fault.
void checkPages(const Run& run, QMap<int, QSize>* sizes)
{
    QDir dir(run.outDir);
    const QFileInfoList files = dir.entryInfoList(QDir::Files);
    if (files.size() != run.pages)
        fault(QStringLiteral("%1 wrote %2 pages, not %3").arg(run.name).arg(files.size()).arg(run.pages));
    for (const QFileInfo& fi : files) {
        bool ink = false;
        const QSize s = ppmPage(fi.absoluteFilePath(), &ink);
        if (s.isEmpty() || !ink)
            fault(QStringLiteral("%1 wrote a blank or unreadable page %2").arg(run.name, fi.fileName()));
        QSize& expected = (*sizes)[pageNumberOf(fi.fileName())];
        if (!expected.isValid())
            expected = s;
        if (qAbs(s.width() - expected.width()) > 1 || qAbs(s.height() - expected.height()) > 1)
            fault(QStringLiteral("%1 wrote %2 in %3x%4 pixels where the first program wrote %5x%6")
                      .arg(run.name, fi.fileName()).arg(s.width()).arg(s.height()).arg(expected.width()).arg(expected.height()));
        QFile::remove(fi.absoluteFilePath());
    }
}

// One checked run. Exits when the program fails.
Times timedRun(const Run& run, QMap<int, QSize>* size, const QStringList& prefix = QStringList())
{
    const Times ms = spawnTimed(prefix + run.argv);
    if (ms.wall < 0) {
        fault(QStringLiteral("%1 failed: %2").arg(run.name, run.argv.join(QLatin1Char(' '))));
    }
    if (run.pages > 0)
        checkPages(run, size);
    return ms;
}

// Peak resident memory of one checked run, in KB (GNU time measures the process alone).
long peakKb(const Run& run, QMap<int, QSize>* size, const QString& tmp)
{
    const QString out = tmp + QStringLiteral("/peak.txt");
    timedRun(run, size, {QStringLiteral("/usr/bin/time"), QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), out});
    QFile f(out);
    f.open(QIODevice::ReadOnly);
    return f.readAll().trimmed().toLong();
}

QString fmtRatio(const Stat& s)
{
    return QStringLiteral("%1 [%2..%3]").arg(s.median, 0, 'f', 2).arg(s.min, 0, 'f', 2).arg(s.max, 0, 'f', 2);
}

// Per program, the ratio of the first program's values to its own, round by round.
// A value made of several runs (a difference) is too unsteady for ratios per round: there the
// ratio of the medians is printed.
void printRatios(const char* what, const QList<QList<Run>>& programs, const std::vector<std::vector<double>>& values)
{
    for (int i = 1; i < programs.size(); ++i) {
        const QString label = QStringLiteral("%1: ours / %2").arg(QLatin1String(what), programs[i].first().name);
        if (programs[i].size() > 1) {
            const double peer = statOf(values[i]).median;
            printf("    %-36s %6.2f (of the medians)\n", qPrintable(label), peer > 0 ? statOf(values[0]).median / peer : 0.0);
            continue;
        }
        std::vector<double> r;
        for (size_t k = 0; k < values[0].size(); ++k)
            r.push_back(values[i][k] > 0 ? values[0][k] / values[i][k] : 0.0);
        printf("    %-36s %s\n", qPrintable(label), qPrintable(fmtRatio(statOf(r))));
    }
}

// With a "before" run second in the row, its own ratios to the peers after it, per round, so
// that before and after are both set against the peers of the same rounds.
void printBeforeRatios(const QList<QList<Run>>& programs, const std::vector<std::vector<double>>& wall,
                       const std::vector<std::vector<double>>& cpu)
{
    if (programs.size() < 3 || programs[1].first().name != QLatin1String("before") || programs[1].size() > 1)
        return;
    for (const auto& [what, values] : {std::make_pair("wall", &wall), std::make_pair("cpu", &cpu)})
        for (int i = 2; i < programs.size(); ++i) {
            if (programs[i].size() > 1)
                continue;
            std::vector<double> r;
            for (size_t k = 0; k < (*values)[1].size(); ++k)
                r.push_back((*values)[i][k] > 0 ? (*values)[1][k] / (*values)[i][k] : 0.0);
            const QString label = QStringLiteral("%1: before / %2").arg(QLatin1String(what), programs[i].first().name);
            printf("    %-36s %s\n", qPrintable(label), qPrintable(fmtRatio(statOf(r))));
        }
}

// With BENCH_BEFORE naming another build's bench_pagerender, every row also runs it as
// "before", second, so that one run compares the engine before and after a change.
QList<QList<Run>> withBefore(QList<QList<Run>> programs)
{
    const QString before = qEnvironmentVariable("BENCH_BEFORE");
    if (before.isEmpty())
        return programs;
    QList<Run> copy = programs.first();
    for (Run& r : copy) {
        const QString ownDir = r.outDir;
        r.name = QStringLiteral("before");
        r.argv[0] = before;
        if (!ownDir.isEmpty()) {
            r.outDir = ownDir + QStringLiteral("-before");
            QDir().mkpath(r.outDir);
            r.argv.replaceInStrings(ownDir + QLatin1Char('/'), r.outDir + QLatin1Char('/'));
        }
    }
    programs.insert(1, copy);
    return programs;
}

// Runs every program of a row once to warm up, then rounds() rounds, each program once per
// round in a rotating order; per program the value of a round is value(times of this round),
// for wall and for CPU time. Prints each program's median [min..max] and the first's ratio to
// every other, taken per round. With `memory`, three more runs each under GNU time give the
// median peak memory and its ratios.
void row(const QString& title, const QList<QList<Run>>& rowPrograms, const QString& tmp,
         const std::function<double(const std::vector<double>&)>& value, bool memory)
{
    const QList<QList<Run>> programs = withBefore(rowPrograms);
    QMap<int, QSize> size;   // page number -> pixels
    for (const QList<Run>& variants : programs)
        for (const Run& r : variants)
            timedRun(r, &size);
    const int n = programs.size();
    std::vector<std::vector<double>> wall(n), cpu(n);
    for (int round = 0; round < rounds(); ++round) {
        for (int k = 0; k < n; ++k) {
            const int i = (round + k) % n;
            std::vector<double> w, c;
            for (const Run& r : programs[i]) {
                const Times t = timedRun(r, &size);
                w.push_back(t.wall);
                c.push_back(t.cpu);
            }
            wall[i].push_back(value(w));
            cpu[i].push_back(value(c));
        }
    }
    const QSize first = size.value(size.isEmpty() ? 0 : size.firstKey());
    printf("  %s%s\n", qPrintable(title),
           first.isValid() ? qPrintable(QStringLiteral(" (%1x%2 px first page)").arg(first.width()).arg(first.height())) : "");
    for (int i = 0; i < n; ++i)
        printf("    %-16s wall %s, cpu %s\n", qPrintable(programs[i].first().name), qPrintable(fmt(statOf(wall[i]))),
               qPrintable(fmt(statOf(cpu[i]))));
    printRatios("wall", programs, wall);
    printRatios("cpu", programs, cpu);
    printBeforeRatios(programs, wall, cpu);
    if (!memory)
        return;
    std::vector<std::vector<double>> peaks(n);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < n; ++i)
            peaks[i].push_back(peakKb(programs[i].last(), &size, tmp));
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QStringLiteral("%1 %2 KB").arg(programs[i].first().name).arg(statOf(peaks[i]).median, 0, 'f', 0);
    printf("    peak memory: %s\n", qPrintable(parts.join(QStringLiteral(", "))));
    for (int i = 1; i < n; ++i)
        printf("    %-36s %6.2f\n", qPrintable(QStringLiteral("memory: ours / %1").arg(programs[i].first().name)),
               statOf(peaks[0]).median / qMax(1.0, statOf(peaks[i]).median));
}

double single(const std::vector<double>& t)
{
    return t.front();
}

// Programs that write pages: ours, pdftoppm and mutool draw on their own inputs, pages
// first..last at `dpi`, each into its own folder.
class Programs {
public:
    Programs(const QString& self, const QString& tmp) : m_self(self), m_tmp(tmp) {}
    Run ours(const QString& file, int dpi, int first, int last) const
    {
        const QString dir = folder(QStringLiteral("ours"));
        return Run{QStringLiteral("ours"),
                   {m_self, QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(first),
                    QStringLiteral("-l"), QString::number(last), QStringLiteral("-o"), dir + QStringLiteral("/p"), file},
                   last - first + 1, dir};
    }
    Run pdftoppm(const QString& pdf, int dpi, int first, int last) const
    {
        const QString dir = folder(QStringLiteral("pdftoppm"));
        return Run{QStringLiteral("pdftoppm"),
                   {QStringLiteral("pdftoppm"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                    QString::number(first), QStringLiteral("-l"), QString::number(last), pdf, dir + QStringLiteral("/p")},
                   last - first + 1, dir};
    }
    Run mutool(const QString& pdf, int dpi, int first, int last) const
    {
        const QString dir = folder(QStringLiteral("mutool"));
        return Run{QStringLiteral("mutool"),
                   {QStringLiteral("mutool"), QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-c"),
                    QStringLiteral("rgb"), QStringLiteral("-r"),
                    QString::number(dpi), QStringLiteral("-o"), dir + QStringLiteral("/p%d.pnm"), pdf,
                    QStringLiteral("%1-%2").arg(first).arg(last)},
                   last - first + 1, dir};
    }
    // The three on the same pages: ours on `ours`, the peers on `pdf`.
    QList<QList<Run>> all(const QString& ours, const QString& pdf, int dpi, int first, int last) const
    {
        return {{this->ours(ours, dpi, first, last)}, {pdftoppm(pdf, dpi, first, last)}, {mutool(pdf, dpi, first, last)}};
    }
    QString self() const { return m_self; }

private:
    QString folder(const QString& name) const
    {
        const QString dir = m_tmp + QStringLiteral("/out-") + name;
        QDir().mkpath(dir);
        return dir;
    }
    QString m_self, m_tmp;
};

void startup(const Programs& run, const QString& tmp)
{
    printf("\n== Start-up of an empty program (pdftoppm -v, mutool -v) ==\n");
    const QList<Run> peers{{QStringLiteral("pdftoppm"), {QStringLiteral("pdftoppm"), QStringLiteral("-v")}},
                           {QStringLiteral("mutool"), {QStringLiteral("mutool"), QStringLiteral("-v")}}};
    row(QStringLiteral("ours: libraries loaded, main returns"),
        {{{QStringLiteral("ours"), {run.self(), QStringLiteral("--linked")}}}, {peers[0]}, {peers[1]}}, tmp, single, true);
    row(QStringLiteral("ours: ready to open a file (QCoreApplication made: the engine needs no GUI application)"),
        {{{QStringLiteral("ours"), {run.self(), QStringLiteral("--ready")}}}, {peers[0]}, {peers[1]}}, tmp, single, true);
    // The desktop document library, which every window of the suite loads (built with it only).
    const QString desktop = QFileInfo(run.self()).absolutePath() + QStringLiteral("/bench_fvdocstart");
    if (QFileInfo::exists(desktop) && qEnvironmentVariableIsEmpty("BENCH_BEFORE"))
        row(QStringLiteral("ours: the desktop document library linked, main returns"),
            {{{QStringLiteral("ours"), {desktop}}}, {peers[0]}, {peers[1]}}, tmp, single, true);
}

void textPages(const Programs& run, const QString& tmp)
{
    printf("\n== Text: pages of 30 CJK lines, OFD (ours) vs the same text in a font PDF (peers) ==\n");
    const QString ofd = tmp + QStringLiteral("/text10.ofd"), pdf = tmp + QStringLiteral("/text10.pdf");
    save(ofd, textOfd(10));
    save(pdf, textPdf(10));
    for (int dpi : {96, 300})
        row(QStringLiteral("cold: a fresh process renders page 1 at %1 dpi").arg(dpi), run.all(ofd, pdf, dpi, 1, 1), tmp,
            single, true);
    // Every program pays its start and its first page in both runs; the difference is what
    // nine more pages cost in a process that is already warm.
    for (int dpi : {96, 300}) {
        QList<QList<Run>> pairs;
        const auto one = run.all(ofd, pdf, dpi, 1, 1), ten = run.all(ofd, pdf, dpi, 1, 10);
        for (int i = 0; i < one.size(); ++i)
            pairs << QList<Run>{ten[i].first(), one[i].first()};
        row(QStringLiteral("warm: each further page at %1 dpi ((10 pages - 1 page) / 9)").arg(dpi), pairs, tmp,
            [](const std::vector<double>& t) { return (t[0] - t[1]) / 9; }, false);
    }
}

// One page of 30 CJK lines in the font the PDF embeds, and its OFD twin (the PDF converted by the
// engine, the subset font embedded): a fresh process each, against mutool draw on the PDF.
void coldPage(const Programs& run, const QString& tmp)
{
    printf("\n== One CJK text page, cold: the PDF and its OFD twin against mutool draw (load %s) ==\n",
           qPrintable(loadAverage()));
    const QString pdf = tmp + QStringLiteral("/cold1.pdf"), ofd = tmp + QStringLiteral("/cold1.ofd");
    save(pdf, textPdf(1));
    auto source = Document::open(pdf);
    auto twin = source ? Document::convertToOfd(*source, {1}) : nullptr;
    if (!twin || !twin->saveAs(ofd))
        fault(QStringLiteral("the OFD twin of %1 could not be written").arg(pdf));
    for (const QString& file : {pdf, ofd}) {
        QList<QList<Run>> programs = run.all(file, pdf, 96, 1, 1);
        programs.removeAt(1); // pdftoppm: the text section has it
        // What the huge pages the engine asks for save: the same process given none.
        Run plain = programs[0][0];
        plain.name = QStringLiteral("ours, no huge pages");
        plain.argv.insert(1, QStringLiteral("-H"));
        programs.insert(1, {plain});
        row(QStringLiteral("page 1 at 96 dpi, ours on the %1").arg(QFileInfo(file).suffix().toUpper()), programs, tmp,
            single, true);
    }
    printf("  load after: %s\n", qPrintable(loadAverage()));
}

void longDocument(const Programs& run, const QString& tmp)
{
    const int n = 10000;
    printf("\n== %d pages: opening and the first page ==\n", n);
    const QString ofd = tmp + QStringLiteral("/text%1.ofd").arg(n), pdf = tmp + QStringLiteral("/text%1.pdf").arg(n);
    save(ofd, textOfd(n));
    save(pdf, textPdf(n));
    row(QStringLiteral("page 1 at 96 dpi"), run.all(ofd, pdf, 96, 1, 1), tmp, single, true);
    row(QStringLiteral("open: page count (pdfinfo, mutool info)"),
        {{{QStringLiteral("ours"), {run.self(), QStringLiteral("--open"), ofd}}},
         {{QStringLiteral("pdfinfo"), {QStringLiteral("pdfinfo"), pdf}}},
         {{QStringLiteral("mutool info"), {QStringLiteral("mutool"), QStringLiteral("info"), pdf}}}},
        tmp, single, true);
}

void jpegPage(const Programs& run, const QString& tmp)
{
    printf("\n== Pages holding a 2736x3648 JPEG; the peers' PDF carries the same JPEG bytes ==\n");
    const QByteArray jpeg = photoJpeg(QSize(2736, 3648));
    const QString ofd = tmp + QStringLiteral("/photo.ofd"), pdf = tmp + QStringLiteral("/photo.pdf");
    save(ofd, jpegOfd(jpeg));
    save(pdf, jpegPdf(jpeg));
    row(QStringLiteral("cold: page 1 at 96 dpi"), run.all(ofd, pdf, 96, 1, 1), tmp, single, true);
    // A scanned document: what is kept of one page's picture while the next pages render.
    const int pages = 12;
    const QString ofdN = tmp + QStringLiteral("/photos.ofd"), pdfN = tmp + QStringLiteral("/photos.pdf");
    save(ofdN, jpegOfd(jpeg, pages));
    save(pdfN, jpegPdf(jpeg, pages));
    row(QStringLiteral("cold: %1 pages, each its own copy of the picture, 96 dpi").arg(pages),
        run.all(ofdN, pdfN, 96, 1, pages), tmp, single, true);
}

void pdfPages(const Programs& run, const QString& tmp, const QString& samples)
{
    printf("\n== PDF through the engine (poppler's core classes) vs the peers on the same file, all pages, 96 dpi ==\n");
    const QString text = tmp + QStringLiteral("/text300.pdf");
    save(text, textPdf(300));
    QStringList files{text};
    for (const QFileInfo& fi : QDir(samples + QStringLiteral("/pdf")).entryInfoList({QStringLiteral("*.pdf")}))
        if (!fi.fileName().startsWith(QLatin1String("locked")))
            files << fi.absoluteFilePath();
    for (const QString& file : files) {
        auto doc = Document::open(file);
        if (!doc)
            continue;
        row(QStringLiteral("%1, %2 pages").arg(QFileInfo(file).fileName()).arg(doc->pageCount()),
            run.all(file, file, 96, 1, doc->pageCount()), tmp, single, true);
    }
}

// With BENCH_BEFORE, `ours` and the same run of the before build write every page once more, and
// the pages must be the same bytes: a change that only speeds the engine up keeps every pixel.
// Exits on a fault.
void samePagesAsBefore(const Run& ours, const QString& tmp)
{
    const QString before = qEnvironmentVariable("BENCH_BEFORE");
    if (before.isEmpty())
        return;
    QStringList dirs;
    for (const QString& program : {ours.argv[0], before}) {
        const QString dir = tmp + QStringLiteral("/same-%1").arg(dirs.size());
        QDir().mkpath(dir);
        QStringList argv = ours.argv;
        argv[0] = program;
        argv.replaceInStrings(ours.outDir + QLatin1Char('/'), dir + QLatin1Char('/'));
        if (spawnTimed(argv).wall < 0)
            fault(QStringLiteral("%1 failed: %2").arg(program, argv.join(QLatin1Char(' '))));
        dirs << dir;
    }
    const QStringList pages = QDir(dirs[0]).entryList(QDir::Files);
    if (pages.size() != ours.pages || QDir(dirs[1]).entryList(QDir::Files) != pages)
        fault(QStringLiteral("ours and before wrote different pages"));
    for (const QString& page : pages) {
        QFile a(dirs[0] + QLatin1Char('/') + page), b(dirs[1] + QLatin1Char('/') + page);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
            fault(QStringLiteral("%1 differs from before's").arg(page));
    }
    for (const QString& dir : dirs)
        QDir(dir).removeRecursively();
    printf("  every page the same bytes as before's: %d of %d\n", int(pages.size()), ours.pages);
}

// 300 pages of 30 CJK lines in a font the PDF embeds, as a long PDF turned into pictures: whole
// processes writing every page, ours on one thread (and, as before its devices kept glyphs, with
// every glyph through poppler's own path) and on several threads of one document, against
// pdftoppm and mutool draw on the same file. Cores and load are printed before and after.
void bulkPages(const Programs& run, const QString& tmp)
{
    const int pages = 300, threads = qBound(1, usableCores(), 4);
    printf("\n== %d text pages in bulk, 96 dpi, one PDF for all (cores: %d, load %s) ==\n", pages, usableCores(),
           qPrintable(loadAverage()));
    const QString pdf = tmp + QStringLiteral("/bulk%1.pdf").arg(pages);
    save(pdf, textPdf(pages));
    QList<QList<Run>> programs = run.all(pdf, pdf, 96, 1, pages);
    Run splashGlyphs = programs[0][0];
    splashGlyphs.name = QStringLiteral("ours, poppler's glyphs");
    splashGlyphs.argv.insert(1, QStringLiteral("-g"));
    splashGlyphs.outDir += QStringLiteral("-g");
    QDir().mkpath(splashGlyphs.outDir);
    splashGlyphs.argv.replaceInStrings(programs[0][0].outDir + QLatin1Char('/'),
                                       splashGlyphs.outDir + QLatin1Char('/'));
    programs.insert(1, {splashGlyphs});
    samePagesAsBefore(programs[0][0], tmp);
    row(QStringLiteral("ours on 1 thread"), programs, tmp, single, true);
    if (threads > 1) {
        QList<QList<Run>> parallel = run.all(pdf, pdf, 96, 1, pages);
        Run& ours = parallel[0][0];
        ours.name = QStringLiteral("ours, %1 threads").arg(threads);
        ours.argv.insert(1, QStringLiteral("-j"));
        ours.argv.insert(2, QString::number(threads));
        row(QStringLiteral("ours on %1 threads of one document").arg(threads), parallel, tmp, single, true);
    }
    printf("  load after: %s\n", qPrintable(loadAverage()));
}

// The find dialog's search of a word over 1,000 pages of 30 CJK lines (bench_fvdocsearch, built
// beside this program with the desktop document library) against pdftotext reading every page's
// text, whole processes; with BENCH_BEFORE, the bench_fvdocsearch beside that program as before.
void searchPages(const QString& self, const QString& tmp)
{
    const int pages = 1000;
    const QString ours = QFileInfo(self).absolutePath() + QStringLiteral("/bench_fvdocsearch");
    if (!QFileInfo::exists(ours)) {
        printf("\n== search: %s not built ==\n", qPrintable(ours));
        return;
    }
    printf("\n== Search of %d text pages for one word, one PDF for all (cores: %d, load %s) ==\n", pages, usableCores(),
           qPrintable(loadAverage()));
    const QString pdf = tmp + QStringLiteral("/search%1.pdf").arg(pages);
    save(pdf, textPdf(pages));
    // A word on the last page only: every page is searched.
    const QString word = QStringLiteral("第%1").arg(pages);
    QList<QList<Run>> programs{
        {{QStringLiteral("ours"), {ours, pdf, word}}},
        {{QStringLiteral("pdftotext"), {QStringLiteral("pdftotext"), QStringLiteral("-q"), pdf, QStringLiteral("-")}}}};
    const QString before = qEnvironmentVariable("BENCH_BEFORE");
    if (!before.isEmpty())
        programs.insert(1, {{QStringLiteral("before"),
                             {QFileInfo(before).absolutePath() + QStringLiteral("/bench_fvdocsearch"), pdf, word}}});
    // Not withBefore: its before is the page renderer.
    qunsetenv("BENCH_BEFORE");
    row(QStringLiteral("search every page"), programs, tmp, single, true);
    // The same pages with a sparse cross-reference table of 600,000 objects (24 MB in poppler):
    // the trailer follows the table, so its /Size grows without moving an object.
    QByteArray sparse = textPdf(pages);
    const int size = sparse.lastIndexOf("/Size ");
    sparse.replace(size, sparse.indexOf('\n', size) - size, "/Size 600000");
    const QString huge = tmp + QStringLiteral("/searchsparse%1.pdf").arg(pages);
    save(huge, sparse);
    // Without the before build: one that copies the table for each page takes minutes a run.
    if (!before.isEmpty())
        programs.removeAt(1);
    for (QList<Run>& r : programs)
        r[0].argv.replaceInStrings(pdf, huge);
    row(QStringLiteral("search every page, a table of 600,000 objects"), programs, tmp, single, true);
    if (!before.isEmpty())
        qputenv("BENCH_BEFORE", before.toLocal8Bit());
    printf("  load after: %s\n", qPrintable(loadAverage()));
}

// A page rendered again at once, and again after the view stayed idle longer than the engine
// keeps idle page buffers (2 s; they go back to the system then): what giving them back costs
// the next render. The application's event loop runs meanwhile, as in the program.
void idleBuffers()
{
    printf("\n== A page again at once, and after its page buffer went back (idle 2.5 s) ==\n");
    auto doc = Document::openData(textOfd(1), QStringLiteral("t.ofd"));
    const int rounds = 5;
    for (double dpi : {96.0, 300.0}) {
        auto page = [&doc, dpi]() {
            QElapsedTimer t;
            t.start();
            requireInk(doc->render(1, dpi / 96), QStringLiteral("page again"));
            return t.nsecsElapsed() / 1e6;
        };
        page();
        std::vector<double> atOnce, afterIdle;
        for (int r = 0; r < rounds; ++r) {
            atOnce.push_back(page());
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 2500)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            afterIdle.push_back(page());
        }
        printf("  %3.0f dpi: at once %s, after the buffer went back %s\n", dpi, qPrintable(fmt(statOf(atOnce))),
               qPrintable(fmt(statOf(afterIdle))));
    }
}

// Whole processes: every page of the real sample with the most pages, on 1 and on 4 threads of
// one document, less a run that only opens it (start-up is no thread's work); the wall ratio
// is the speed-up. It needs 4 idle cores (taskset -c 4-7).
void threadProcesses(const Programs& run, const QString& tmp, const QString& samples)
{
    QString file;
    int pages = 0;
    for (const QFileInfo& fi : QDir(samples + QStringLiteral("/ofd")).entryInfoList({QStringLiteral("*.ofd")})) {
        auto doc = Document::open(fi.absoluteFilePath());
        if (doc && doc->pageCount() > pages) {
            file = fi.absoluteFilePath();
            pages = doc->pageCount();
        }
    }
    if (file.isEmpty())
        return;
    printf("\n== %s, its %d pages at 96 dpi in a fresh process on 1 and on 4 threads (cores: %d, load %s) ==\n",
           qPrintable(QFileInfo(file).fileName()), pages, usableCores(), qPrintable(loadAverage()));
    const Run open{QStringLiteral("open"), {run.self(), QStringLiteral("--open"), file}};
    QList<QList<Run>> programs;
    for (int threads : {1, 4}) {
        Run r = run.ours(file, 96, 1, pages);
        r.name = threads == 1 ? QStringLiteral("1 thread") : QStringLiteral("%1 threads").arg(threads);
        r.argv.insert(1, QStringLiteral("-j"));
        r.argv.insert(2, QString::number(threads));
        programs << QList<Run>{r, open};
    }
    row(QStringLiteral("rendering (all pages - open only); ours / 4 threads is the speed-up"), programs, tmp,
        [](const std::vector<double>& t) { return t[0] - t[1]; }, false);
}

void realSamples(const Programs& run, const QString& tmp, const QString& samples)
{
    printf("\n== Real OFD samples, all pages, 96 dpi; peers read their text set in a real font and their pictures ==\n");
    for (const QFileInfo& fi : QDir(samples + QStringLiteral("/ofd")).entryInfoList({QStringLiteral("*.ofd")})) {
        auto doc = Document::open(fi.absoluteFilePath());
        if (!doc)
            continue;
        const QString pdf = tmp + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".pdf");
        save(pdf, samplePdf(*doc));
        // A page that has nothing the peers draw would be reported as blank: leave the sample out.
        auto peer = Document::open(pdf);
        bool inkEverywhere = peer && peer->pageCount() == doc->pageCount();
        for (int p = 1; inkEverywhere && p <= doc->pageCount(); ++p)
            inkEverywhere = inked(peer->render(p, 1.0)) && inked(doc->render(p, 1.0));
        if (!inkEverywhere) {
            printf("  %s: left out (a page without text or pictures)\n", qPrintable(fi.fileName()));
            continue;
        }
        row(QStringLiteral("%1, %2 pages").arg(fi.fileName()).arg(doc->pageCount()),
            run.all(fi.absoluteFilePath(), pdf, 96, 1, doc->pageCount()), tmp, single, true);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString samples = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(FV_SAMPLES_DIR);
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    auto wanted = [&only](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    // Pages are written to memory-backed storage where there is some, alike for every program.
    QTemporaryDir tmpDir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/bench_render-XXXXXX")
                                                                    : QString());
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) {   // keep the generated files for profiling
        tmpDir.setAutoRemove(false);
        printf("files in %s\n", qPrintable(tmpDir.path()));
    }
    const QString tmp = tmpDir.path();
    if (tmpDir.autoRemove())
        g_tmp = tmp;
    const Programs run(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_pagerender"), tmp);
    printf("Whole processes, interleaved: a warm-up run each, then %d rounds; times are median [min..max] ms,\n"
           "ratios ours / peer taken per round, median [min..max] (below 1: we are faster). The OS file cache\n"
           "is warm for every program (no cache is dropped on a shared machine); \"cold\" is a fresh process.\n",
           rounds());
    if (wanted("startup"))
        startup(run, tmp);
    if (wanted("text"))
        textPages(run, tmp);
    if (wanted("cold"))
        coldPage(run, tmp);
    if (wanted("long"))
        longDocument(run, tmp);
    if (wanted("jpeg"))
        jpegPage(run, tmp);
    if (wanted("pdf"))
        pdfPages(run, tmp, samples);
    if (wanted("bulk"))
        bulkPages(run, tmp);
    if (wanted("search"))
        searchPages(run.self(), tmp);
    if (wanted("samples"))
        realSamples(run, tmp, samples);
    if (wanted("threads"))
        threadProcesses(run, tmp, samples);
    printf("\n== In process, the engine against itself ==\n");
    if (wanted("threads")) {
        threads();
        idleBuffers();
    }
    if (wanted("zoom"))
        zoomToFirstTile(samples);
    return 0;
}
