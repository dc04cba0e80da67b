// The CJK documents of the desktop benchmark (bench/desktop/makedocs.py): cjk-N.pdf, N A4 pages
// of 40 red lines of Chinese in Noto Serif CJK SC, which Qt's PDF writer embeds as a subset, and
// cjk-N.ofd, the same pages converted into OFD by the engine (the subset embedded there too).
// Usage: bench_cjkdocs DIR [pages...]   (default 1 1000)
#include <fixdoc/fixdocument.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>

namespace {

QString line(int page, int line)
{
    return QStringLiteral("第%1页第%2行：这是用于测量打开速度的一行中文文字，内容各页不同。").arg(page).arg(line);
}

bool writePdf(const QString& path, int pages)
{
    QPdfWriter w(path);
    w.setResolution(72);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF());
    QPainter p(&w);
    QFont f(QStringLiteral("Noto Serif CJK SC"));
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(QColor(220, 16, 16));
    for (int i = 0; i < pages; ++i) {
        if (i && !w.newPage())
            return false;
        for (int l = 0; l < 40; ++l)
            p.drawText(QPointF(56, 52 + l * 18.5), line(i + 1, l + 1));
    }
    return p.end();
}

bool writeOfd(const QString& pdf, const QString& ofd, int pages)
{
    QString why;
    std::unique_ptr<fixdoc::Document> source = fixdoc::Document::open(pdf, &why);
    QList<int> all;
    for (int i = 1; i <= pages; ++i)
        all << i;
    std::unique_ptr<fixdoc::Document> out =
        source ? fixdoc::Document::convertToOfd(*source, all, {}, nullptr, &why) : nullptr;
    if (!out || !out->saveAs(ofd, &why)) {
        fprintf(stderr, "%s: %s\n", qPrintable(ofd), qPrintable(why));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: bench_cjkdocs DIR [pages...]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QList<int> counts;
    for (int i = 2; i < argc; ++i)
        counts << atoi(argv[i]);
    if (counts.isEmpty())
        counts = {1, 1000};
    for (int n : counts) {
        const QString pdf = dir.filePath(QStringLiteral("cjk-%1.pdf").arg(n));
        if (!writePdf(pdf, n) || !writeOfd(pdf, dir.filePath(QStringLiteral("cjk-%1.ofd").arg(n)), n))
            return 1;
    }
    return 0;
}
