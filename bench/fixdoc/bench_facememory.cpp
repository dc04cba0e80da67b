// FreeType's memory: the engine's huge-page allocator (fonts.cpp) against FreeType's plain heap,
// which the engine uses when FIXDOC_FT_PLAIN_HEAP is set. Each run is a whole process
// (bench_pagerender): start, open, render page 1 at 96 dpi, exit. The two roads alternate within
// each round (ABBA), and each document is rendered once untimed first so that its files are cached.
// Usage: bench_facememory [sample folder]   (BENCH_ROUNDS sets the rounds, default 9)
// Documents: 30 lines of CJK text in an installed font (Noto Sans CJK SC through fontconfig);
// the sample converter__signout.ofd with embedded CJK subset fonts (left out when absent).
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct Cost {
    double wallMs = 0;
    double cpuMs = 0; // user + system
    long faults = 0;  // minor page faults
};

double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// One run of `argv` with FIXDOC_FT_PLAIN_HEAP set or not; exits the bench when the run fails.
Cost runOnce(const std::vector<QByteArray>& args, bool plainHeap)
{
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (plainHeap)
            setenv("FIXDOC_FT_PLAIN_HEAP", "1", 1);
        else
            unsetenv("FIXDOC_FT_PLAIN_HEAP");
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args.back().constData(), status);
        std::exit(1);
    }
    Cost c;
    c.wallMs = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
    c.cpuMs = ms(ru.ru_utime) + ms(ru.ru_stime);
    c.faults = ru.ru_minflt;
    return c;
}

template <typename T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

// A zip package of `parts`, deflated.
QByteArray zipStored(const QList<QPair<QString, QByteArray>>& parts)
{
    QByteArray out;
    QBuffer buf(&out);
    QuaZip zip(&buf);
    zip.open(QuaZip::mdCreate);
    for (const auto& p : parts) {
        QuaZipFile f(&zip);
        f.open(QIODevice::WriteOnly, QuaZipNewInfo(p.first));
        f.write(p.second);
        f.close();
    }
    zip.close();
    return out;
}

// One page of 30 CJK lines in an installed font asked for by name.
QByteArray systemFontOfd()
{
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    QByteArray content = "<ofd:Page " + ns + "><ofd:Content><ofd:Layer ID=\"2\">";
    for (int l = 0; l < 30; ++l)
        content += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 8\" Font=\"1\" Size=\"4.2\">"
                                  "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 29 "
                                  "4.2\">第%3行：这是用于测量字体内存的一行中文文字内容</ofd:TextCode>"
                                  "</ofd:TextObject>")
                       .arg(1000 + l)
                       .arg(20 + l * 8.5)
                       .arg(l + 1, 2, 10, QLatin1Char('0'))
                       .toUtf8();
    content += "</ofd:Layer></ofd:Content></ofd:Page>";
    const QList<QPair<QString, QByteArray>> parts{
        {QStringLiteral("OFD.xml"),
         "<ofd:OFD " + ns + "><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
        {QStringLiteral("Doc_0/Document.xml"),
         "<ofd:Document " + ns
             + "><ofd:CommonData><ofd:MaxUnitID>9999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
               "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></"
               "ofd:CommonData><ofd:Pages>"
               "<ofd:Page ID=\"10\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages></ofd:Document>"},
        {QStringLiteral("Doc_0/PublicRes.xml"),
         "<ofd:Res " + ns + "><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"Noto Sans CJK SC\"/></ofd:Fonts></ofd:Res>"},
        {QStringLiteral("Doc_0/Pages/Page_0/Content.xml"), content}};
    return zipStored(parts);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString samples = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(FV_SAMPLES_DIR);
    const int rounds = qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS") ?: 9);
    const QByteArray renderer = QFile::encodeName(QCoreApplication::applicationDirPath() + "/bench_pagerender");
    QTemporaryDir tmp;
    const QString system = tmp.filePath(QStringLiteral("cjk-system.ofd"));
    QFile f(system);
    if (!f.open(QIODevice::WriteOnly) || f.write(systemFontOfd()) <= 0)
        return 1;
    f.close();
    QList<QPair<QString, QString>> docs{{QStringLiteral("installed CJK font (Noto Sans CJK SC)"), system}};
    const QString embedded = samples + QStringLiteral("/ofd/converter__signout.ofd");
    if (QFileInfo::exists(embedded))
        docs << qMakePair(QStringLiteral("embedded CJK subsets (converter__signout.ofd)"), embedded);
    else
        std::printf("skipped: %s not found (embedded fonts)\n", qPrintable(embedded));

    std::printf("load average at start: %s\n", loadAverage().constData());
    std::printf("%d rounds, each document both ways (ABBA), whole processes: start, open, page 1 at 96 dpi\n", rounds);
    for (const auto& d : docs) {
        const std::vector<QByteArray> args{renderer, "-r", "96", "-f", "1", "-l", "1", QFile::encodeName(d.second)};
        runOnce(args, false); // files into the cache
        runOnce(args, true);
        std::vector<double> wall[2], cpu[2], wallGain, cpuGain; // gains: plain heap minus allocator, per round
        std::vector<long> faults[2];
        int allocatorFaster = 0;
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 2; ++k) {
                const bool plain = (k + r) % 2 == 1;
                const Cost c = runOnce(args, plain);
                wall[plain].push_back(c.wallMs);
                cpu[plain].push_back(c.cpuMs);
                faults[plain].push_back(c.faults);
            }
            wallGain.push_back(wall[1].back() - wall[0].back());
            cpuGain.push_back(cpu[1].back() - cpu[0].back());
            allocatorFaster += wallGain.back() > 0;
        }
        std::printf("\n%s\n  %-22s %9s %9s %12s\n", qPrintable(d.first), "FreeType memory", "wall ms", "cpu ms",
                    "minor faults");
        for (int plain : {0, 1}) {
            const auto range = std::minmax_element(wall[plain].begin(), wall[plain].end());
            std::printf("  %-22s %9.1f %9.1f %12ld   (wall %.1f..%.1f)\n", plain ? "plain heap" : "huge-page allocator",
                        median(wall[plain]), median(cpu[plain]), median(faults[plain]), *range.first, *range.second);
        }
        std::printf("  same round, plain heap minus allocator: median wall %+.1f ms, cpu %+.1f ms; allocator faster in "
                    "%d of %d rounds\n",
                    median(wallGain), median(cpuGain), allocatorFaster, rounds);
    }
    std::printf("\nload average at end: %s\n", loadAverage().constData());
    return 0;
}
