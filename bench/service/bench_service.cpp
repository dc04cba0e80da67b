// The print service under load: 8 clients send 25 requests each, alternating a one-page "printFile"
// to the PDF queue and "getPrinterNameList". Reports requests per second, latency (median, p95) and
// the service's resident memory after the first 20 requests and after all of them. Exits non-zero
// when a request is lost or answered wrongly, or when the queue did not write one PDF per print.
#include "ServiceHarness.h"
#include "ofdbuilder.h"

#include "../support/benchutil.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <thread>
#include <vector>

using namespace svctest;

namespace {
const int kClients = 8;
const int kPerClient = 25;
// Compared byte for byte, so a change in the answer's tabs or line breaks also counts as a wrong
// answer.
const QByteArray kPrintOk = "{\n\t\"ret_code\":\t0,\n\t\"msg\":\t\"打印成功\"\n}";

// The removal of the request segment is the sign of an answer. Linux keeps a removed segment while
// a process is still attached and marks it SHM_DEST, so both a failed IPC_STAT and that flag
// count; false means the time ran out.
bool waitAnswered(const Segments& seg, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        shmid_ds ds;
        if (::shmctl(seg.requestId(), IPC_STAT, &ds) != 0 || (ds.shm_perm.mode & SHM_DEST))
            return true;
        QThread::msleep(5);
    }
    return false;
}

// A file counts as soon as it exists under a matching name, whether or not it is fully written.
int countPdfs(const QString& folder, const QString& token)
{
    int n = 0;
    for (const QString& f : QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files))
        n += f.contains(token) ? 1 : 0;
    return n;
}
} // namespace

int main(int argc, char* argv[])
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const QString printer = qEnvironmentVariableIsEmpty("FV_TEST_PRINTER") ? QStringLiteral("PDF")
                                                                           : qEnvironmentVariable("FV_TEST_PRINTER");
    const QString out = qEnvironmentVariableIsEmpty("FV_TEST_PRINTER_OUT")
                            ? QDir::homePath() + QStringLiteral("/PDF")
                            : qEnvironmentVariable("FV_TEST_PRINTER_OUT");
    // Declared ahead of the folder and the service, so it is destroyed after both.
    MachineLock lock;
    QTemporaryDir tmp;
    ServiceCopy service;
    if (!tmp.isValid() || !service.make() || !service.start()) {
        std::fprintf(stderr, "bench_service: the service did not start\n");
        return 2;
    }
    OfdBuilder b;
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"100\" Boundary=\"20 20 100 60\" Fill=\"true\">"
                             "<ofd:FillColor Value=\"200 0 0\"/><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 60 L 0 60 C"
                             "</ofd:AbbreviatedData></ofd:PathObject>"));
    const QByteArray onePage = b.build();
    // The closing x keeps process 12 from matching the files of process 123, since names are
    // searched for the token as a substring.
    const QString token = QStringLiteral("svcbench%1x").arg(QCoreApplication::applicationPid());

    std::mutex lockResults;
    std::vector<double> latencies;
    std::atomic<int> done{0}, wrong{0};
    std::atomic<long> rssAfter20{0};
    const qint64 pid = service.pid();
    QElapsedTimer all;
    all.start();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // `c` is copied because the loop goes on changing it while the thread runs; the rest is
        // shared by reference, which holds because main joins the threads before those variables
        // go.
        clients.emplace_back([&, c] {
            // Even clients print in 13 of their 25 rounds and odd ones in 12, so 4 * 13 + 4 * 12 =
            // 100 prints, the number the PDF count is held against.
            for (int i = 0; i < kPerClient; ++i) {
                // Half the clients start with a print: 100 prints and 100 lists in all.
                const bool print = (i + c) % 2 == 0;
                // Client and round make the name unique, so documents, segments and PDFs of
                // parallel requests never share one: client 3, round 7 ends in c3r7.
                const QString name = QStringLiteral("%1c%2r%3").arg(token).arg(c).arg(i);
                QByteArray request = R"({"interface":"getPrinterNameList","params":{}})";
                if (print) {
                    QFile f(tmp.filePath(name + QStringLiteral(".ofd")));
                    if (f.open(QIODevice::WriteOnly))
                        f.write(onePage);
                    // Closing flushes the bytes to disk before the service is told of the file.
                    f.close();
                    request = printRequest(f.fileName(), printer, QStringLiteral("1"));
                }
                Segments seg(tmp.path(), name + QStringLiteral(".req"));
                QElapsedTimer t;
                t.start();
                // Each step runs only if the one before succeeded, and an answer may take up to
                // ten minutes.
                bool ok = seg.create(request) && service.send(seg.path()) && waitAnswered(seg, 600000);
                const QByteArray answer = seg.response();
                ok = ok && (print ? answer == kPrintOk : answer.contains(printer.toUtf8()));
                if (!ok) {
                    ++wrong;
                    std::fprintf(stderr, "request %s: %s\n", qPrintable(name), answer.left(120).constData());
                }
                {
                    // Failed requests are timed too, so the percentiles cover all 200. The lock is
                    // needed because push_back may move the vector's storage.
                    std::lock_guard<std::mutex> g(lockResults);
                    latencies.push_back(t.elapsed() / 1000.0);
                }
                // The atomic increment hands each value to one thread, so the memory is sampled
                // exactly once, while other requests may still be running.
                if (++done == 20)
                    rssAfter20 = residentKb(pid);
            }
        });
    }
    for (std::thread& t : clients)
        t.join();
    const double seconds = all.elapsed() / 1000.0;
    const long rssEnd = residentKb(pid);

    // The queue writes the PDFs after the service handed the jobs over.
    const int prints = kClients * kPerClient / 2;
    QElapsedTimer wait;
    wait.start();
    // Gives up after five minutes, so a lost print shows as a low count instead of a hang.
    while (countPdfs(out, token) < prints && wait.elapsed() < 300000)
        QThread::msleep(500);
    const int pdfs = countPdfs(out, token);
    service.terminate();

    std::sort(latencies.begin(), latencies.end());
    // With 200 sorted latencies the median is index 100 and p95 is index 200 * 95 / 100 = 190.
    const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    const double p95 = latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    std::printf("requests: %d in %.1f s, %.2f requests/s\n", int(latencies.size()), seconds,
                latencies.size() / std::max(seconds, 0.001));
    std::printf("latency: median %.2f s, p95 %.2f s\n", median, p95);
    std::printf("service memory: %ld kB after 20 requests, %ld kB after %d (growth %ld kB)\n", long(rssAfter20), rssEnd,
                int(latencies.size()), rssEnd - long(rssAfter20));
    std::printf("wrong or lost answers: %d; PDFs: %d of %d\n", int(wrong), pdfs, prints);
    // Only names with this run's token are removed, as the folder may hold other PDFs.
    for (const QString& f : QDir(out).entryList({QStringLiteral("*.pdf")}, QDir::Files))
        if (f.contains(token))
            QFile::remove(QDir(out).filePath(f));
    return wrong == 0 && pdfs == prints ? 0 : 1;
}
