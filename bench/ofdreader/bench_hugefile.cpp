// Memory of a file that lists very many pages: a small file whose Document.xml names
// 100,000 pages sharing one content part is opened in the OFD window and its first screen
// painted; the bench prints the process's peak resident memory, median of several runs,
// with a 10-page file of the same kind as the peer. Target: under 200 MB.
//   bench_hugefile [pages] [runs]
//   bench_hugefile --write <pages> <file>    (the file alone, e.g. for heaptrack with --open)
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "ofdbuilder.h"

#include "../support/benchutil.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

// One page of text, then `pages` page entries that all point at its content.
static QByteArray generated(int pages)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"1000\" Boundary=\"20 20 170 8\" Font=\"1\" Size=\"4.2\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 5 4.2\">同一页内容</ofd:TextCode></ofd:TextObject>"));
    QMap<QString, QByteArray> e = b.entries();
    QByteArray doc = e.value(QStringLiteral("Doc_0/Document.xml"));
    const int from = doc.indexOf("<ofd:Page ID=");
    const int to = doc.indexOf("/>", from) + 2;
    QByteArray list;
    list.reserve(pages * 64);
    for (int i = 0; i < pages; ++i)
        list += "<ofd:Page ID=\"" + QByteArray::number(100000 + i) + "\" BaseLoc=\"Pages/Page_0/Content.xml\"/>";
    doc.replace(from, to - from, list);
    e.insert(QStringLiteral("Doc_0/Document.xml"), doc);
    QList<QPair<QString, QByteArray>> entries;
    for (auto it = e.constBegin(); it != e.constEnd(); ++it)
        entries << qMakePair(it.key(), it.value());
    return OfdBuilder::zip(entries);
}

// Peak resident memory of this process, in MB.
static double peakMegabytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString s = QString::fromLatin1(f.readAll());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("VmHWM:\\s*(\\d+) kB")).match(s);
    return m.hasMatch() ? m.captured(1).toDouble() / 1024 : -1;
}

// Child: opens the file in the OFD window, paints the first screen, prints its peak memory.
static int openOnce(const QString& path)
{
    FVMessageBox::setServiceMode(true);
    Log::instance()->setEchoToStderr(false);
    FVMainWindow mw;
    mw.resize(1400, 1000);
    mw.show();
    FVOFDRead plugin(&mw);
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (qEnvironmentVariableIsSet("FV_BENCH_MODEL_ONLY")) {
        std::printf("%.1f %d\n", peakMegabytes(), doc ? doc->getPageCount() : 0);
        return 0;
    }
    if (!doc || !plugin.openFile(doc, false))
        return 1;
    auto* w = qobject_cast<OfdChildFrame*>(mw.activeMdiChild());
    if (!w || !w->getView())
        return 1;
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (w->getView()->isRendering());
    w->getView()->viewport()->repaint();
    std::printf("%.1f %d\n", peakMegabytes(), doc->getPageCount());
    return 0;
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--open")
        return openOnce(QString::fromLocal8Bit(argv[2]));
    if (argc > 3 && QByteArray(argv[1]) == "--write") {   // the file alone, for a profiler
        QFile f(QString::fromLocal8Bit(argv[3]));
        return f.open(QIODevice::WriteOnly) && f.write(generated(atoi(argv[2]))) > 0 ? 0 : 1;
    }
    const int pages = argc > 1 ? atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? atoi(argv[2]) : 3;
    QTemporaryDir tmp;
    for (int n : {10, pages}) {
        const QString path = tmp.filePath(QStringLiteral("huge%1.ofd").arg(n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(generated(n));
        f.close();
        QVector<double> mb;
        int shown = 0;
        for (int i = 0; i < runs; ++i) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), path});
            if (!p.waitForFinished(600000) || p.exitCode() != 0) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
                return 1;
            }
            const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
            mb << out.value(0).toDouble();
            shown = out.value(1).toInt();
        }
        std::printf("%6d pages (%lld bytes, %d shown): peak %7.1f MB   (median of %d, target < 200)\n", n,
                    QFileInfo(path).size(), shown, median(mb), runs);
    }
    return 0;
}
