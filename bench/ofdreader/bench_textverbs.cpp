// Text verbs of the OFD window on a long document: SearchText and ContentText over 1,000 pages
// of 30 lines with one hit per page. Each run opens the document anew (nothing extracted yet);
// the second call on the same window is shown too. Median of several runs with min and max,
// and the process's peak memory. Run it on two cores: taskset -c 0,1 bench_textverbs [pages] [runs]
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdViewVerbs.h"
#include "ofdbuilder.h"

#include "../support/benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

static QByteArray generated(int pages)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int i = 0; i < pages; ++i) {
        QString objects;
        for (int line = 0; line < 30; ++line) {
            // One line per page holds the word searched for.
            const QString text = line == 7 ? QStringLiteral("第%1页：本页唯一的检索目标词语在这里").arg(i + 1)
                                           : QStringLiteral("第%1页第%2行：公文正文的一行普通内容").arg(i + 1).arg(line + 1);
            objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 8\" Font=\"1\" Size=\"4.2\">"
                                      "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g %3 4.2\">%4</ofd:TextCode></ofd:TextObject>")
                           .arg(1000 + line).arg(20 + line * 8.5).arg(text.size() - 1).arg(text);
        }
        b.addPage(objects);
    }
    return b.build();
}

struct Stat {
    double median = 0, min = 0, max = 0;
};

static Stat stat(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? Stat() : Stat{v[v.size() / 2], v.front(), v.back()};
}

static double timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

static OfdChildFrame* openWindow(FVOFDRead* plugin, FVMainWindow* mw, const QString& path)
{
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (!doc || !plugin->openFile(doc, false))
        return nullptr;
    return qobject_cast<OfdChildFrame*>(mw->activeMdiChild());
}

static void print(const char* what, const Stat& s, double target)
{
    std::printf("  %-34s %8.1f ms [%.1f..%.1f]   target < %.0f ms: %s\n", what, s.median, s.min, s.max, target,
                s.median < target ? "met" : "NOT met");
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 5;
    FVMessageBox::setServiceMode(true);
    Log::instance()->setEchoToStderr(false);
    FVMainWindow mw;
    mw.resize(1400, 1000);
    mw.show();
    FVOFDRead plugin(&mw);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("text%1.ofd").arg(pages));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(generated(pages));
    }
    QVector<double> search, searchAgain, content, contentAgain;
    QStringList afterClose;   // resident MB after each window closed
    int hits = 0, chars = 0;
    long firstPeak = 0;
    for (int i = 0; i <= runs; ++i) {   // run 0 warms up
        for (bool searchFirst : {true, false}) {
            OfdChildFrame* w = openWindow(&plugin, &mw, path);
            if (!w) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
                return 1;
            }
            QString answer;
            if (searchFirst) {
                const double a = timed([&] { answer = w->viewVerbs()->SearchText(QStringLiteral("检索目标")); });
                const double b = timed([&] { answer = w->viewVerbs()->SearchText(QStringLiteral("检索目标")); });
                hits = answer.split(QLatin1Char(',')).size();
                if (i > 0) {
                    search << a;
                    searchAgain << b;
                }
            } else {
                const double a = timed([&] { answer = w->viewVerbs()->ContentText(); });
                const double b = timed([&] { answer = w->viewVerbs()->ContentText(); });
                chars = answer.size();
                if (i > 0) {
                    content << a;
                    contentAgain << b;
                }
            }
            w->close();
            // A closed window and its document go by deleteLater: without a running event
            // loop they would pile up here, as they never do in the program.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
            afterClose << QString::number(residentKb() / 1024);
        }
        if (i == 0)
            firstPeak = peakMb();
    }
    if (hits != pages) {
        std::printf("WRONG ANSWER: %d hits on %d pages\n", hits, pages);
        return 2;
    }
    std::printf("%d pages, %d hits, %d characters; median of %d runs [min..max], each on a newly opened document\n",
                pages, hits, chars, runs);
    print("SearchText, first call", stat(search), 2000);
    print("SearchText, second call", stat(searchAgain), 2000);
    print("ContentText, first call", stat(content), 1000);
    print("ContentText, second call", stat(contentAgain), 1000);
    std::printf("  peak memory with the first document (both verbs): %ld MB   target < 300 MB: %s\n", firstPeak,
                firstPeak < 300 ? "met" : "NOT met");
    std::printf("  peak memory of the whole run (%d documents opened and closed): %ld MB\n", 2 * (runs + 1), peakMb());
    std::printf("  resident after each close (MB): %s\n", qPrintable(afterClose.join(QLatin1Char(' '))));
    return 0;
}
