// The engine's XML reader against the Qt reader it replaced, in one process: every XML part of
// every real sample is read into the element tree by both, round after round, interleaved; the
// trees are checked equal. Times are medians per sample (ms) and their ratio; the bytes held by
// the trees of one round follow (heap in use, malloc's count).
//   bench_xmlread [sample folder] [rounds]      (pin it: taskset -c 6-7 bench_xmlread)
#include "core/xmlnode.h"
#include "ofdbuilder.h"
#include "../support/benchutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <malloc.h>
#include <vector>

using namespace fixdoc;

namespace {

using Reader = std::shared_ptr<XNode> (*)(const QByteArray&);

std::shared_ptr<XNode> byExpat(const QByteArray& xml) { return parseXmlWithExpat(xml); }
std::shared_ptr<XNode> byQt(const QByteArray& xml) { return parseXmlWithQt(xml, nullptr); }

// Milliseconds to read all `parts` once with `read`; the trees are kept in `trees`.
double readAll(const std::vector<QByteArray>& parts, Reader read, std::vector<std::shared_ptr<XNode>>* trees)
{
    trees->clear();
    QElapsedTimer t;
    t.start();
    for (const QByteArray& p : parts)
        trees->push_back(read(p));
    return t.nsecsElapsed() / 1e6;
}

// Heap bytes (kB) the trees of one reading of `parts` hold.
long heldKb(const std::vector<QByteArray>& parts, Reader read)
{
    std::vector<std::shared_ptr<XNode>> trees;
    const size_t before = mallinfo2().uordblks;
    for (const QByteArray& p : parts)
        trees.push_back(read(p));
    return long((mallinfo2().uordblks - before) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QDir dir(QString::fromLocal8Bit(argc > 1 ? argv[1] : FV_SAMPLES_DIR) + QStringLiteral("/ofd"));
    const int rounds = argc > 2 ? qMax(3, atoi(argv[2])) : 21;
    std::printf("%-32s %8s %9s %9s %7s %9s %9s\n", "sample (XML parts)", "kB", "expat ms", "Qt ms", "ratio", "expat kB",
                "Qt kB");
    for (const QString& file : dir.entryList({QStringLiteral("*.ofd")})) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        std::vector<QByteArray> parts;
        qint64 bytes = 0;
        for (const auto& part : OfdBuilder::unzip(f.readAll()))
            if (part.first.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
                parts.push_back(part.second);
                bytes += part.second.size();
            }
        std::vector<std::shared_ptr<XNode>> a, b;
        std::vector<double> ta, tb, ratio;
        for (int r = 0; r <= rounds; ++r) { // round 0 warms up
            const double x = readAll(parts, byExpat, &a), y = readAll(parts, byQt, &b);
            if (r) {
                ta.push_back(x);
                tb.push_back(y);
                ratio.push_back(x / y);
            }
        }
        for (size_t i = 0; i < parts.size(); ++i)
            if (!a[i] || !b[i] || writeXml(*a[i]) != writeXml(*b[i])) {
                std::fprintf(stderr, "%s: part %zu is read otherwise\n", qPrintable(file), i);
                return 1;
            }
        std::printf("%-32s %8.1f %9.3f %9.3f %7.2f %9ld %9ld\n",
                    qPrintable(QStringLiteral("%1 (%2)").arg(file).arg(parts.size())), bytes / 1024.0, median(ta),
                    median(tb), median(ratio), heldKb(parts, byExpat), heldKb(parts, byQt));
    }
    return 0;
}
