// 导出 PDF through the export command: the PDF carries the OFD's text as text (pdftotext reads
// what the engine reads, once, in order), each font embedded once as a subset, pictures at their
// own pixels, and stays near the OFD's size.
#include "FVDocManager.h"
#include "ofdbuilder.h"
#include "samples.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What `program` prints for `args`; empty when it fails.
QString output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString withoutSpace(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); }

QString textObject(int id, double x, double y, int font, const QString& text, const QString& dx = QString())
{
    return QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"%2 %3 150 10\" Font=\"%4\" Size=\"5\">"
                          "<ofd:TextCode X=\"0\" Y=\"5\"%5>%6</ofd:TextCode></ofd:TextObject>")
        .arg(id)
        .arg(x)
        .arg(y)
        .arg(font)
        .arg(dx.isEmpty() ? QString() : QStringLiteral(" DeltaX=\"%1\"").arg(dx), text);
}

// A picture of `size` with detail in every pixel, as JPEG bytes.
QByteArray jpeg(const QSize& size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    return bytes;
}

// The bytes of the font programs `pdf` embeds (their streams as stored).
qint64 embeddedFontBytes(const QByteArray& pdf)
{
    qint64 sum = 0;
    const QString latin = QString::fromLatin1(pdf.constData(), pdf.size());
    const QRegularExpression ref(QStringLiteral("/FontFile[23]?\\s+(\\d+)\\s+0\\s+R"));
    auto length = [&latin](const QString& num) {
        const QRegularExpression obj(
            QStringLiteral("(?:^|\\n)%1 0 obj\\s*<<[^>]*?/Length\\s+(\\d+)(\\s+0\\s+R)?").arg(num));
        const auto m = obj.match(latin);
        if (!m.hasMatch() || m.captured(2).isEmpty())
            return m.captured(1).toLongLong();
        const QRegularExpression value(QStringLiteral("(?:^|\\n)%1 0 obj\\s*(\\d+)").arg(m.captured(1)));
        return value.match(latin).captured(1).toLongLong();
    };
    for (auto it = ref.globalMatch(latin); it.hasNext();)
        sum += length(it.next().captured(1));
    return sum;
}

// The engine's text of `page` without spaces, a character drawn again over itself (a bold
// imitation) read once.
QString engineText(const fixdoc::Document& doc, int page)
{
    QString text;
    QList<fixdoc::TextChar> kept;
    for (const fixdoc::TextChar& c : doc.pageText(page)) {
        if (c.text.trimmed().isEmpty())
            continue;
        bool again = false;
        for (const fixdoc::TextChar& k : kept)
            again =
                again
                || (k.text == c.text
                    && QLineF(k.rect.center(), c.rect.center()).length() < 0.2 * qMax(c.rect.height(), c.rect.width()));
        if (again)
            continue;
        kept << c;
        text += c.text;
    }
    return withoutSpace(text);
}

// Pixels inked in `a` with no inked pixel of `b` at or next to them; *ink: how many `a` inks.
int inkApart(const QImage& a, const QImage& b, int* ink)
{
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8), gb = b.convertToFormat(QImage::Format_Grayscale8);
    int apart = 0;
    *ink = 0;
    for (int y = 0; y < ga.height(); ++y)
        for (int x = 0; x < ga.width(); ++x) {
            if (ga.constScanLine(y)[x] >= 128)
                continue;
            ++*ink;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = gb.valid(x + dx, y + dy) && gb.constScanLine(y + dy)[x + dx] < 160;
            apart += near ? 0 : 1;
        }
    return apart;
}

} // namespace

class TestPdfExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_n = 0;

    QString write(const QByteArray& bytes, const QString& suffix = QStringLiteral("ofd"))
    {
        const QString path = m_dir.filePath(QStringLiteral("doc%1.%2").arg(++m_n).arg(suffix));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const char* tool : {"pdftotext", "pdffonts", "pdfimages"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 (poppler-utils) is not installed").arg(QLatin1String(tool))));
    }

    void textReadsBackAsText_data()
    {
        QTest::addColumn<QString>("ofd");
        // Documents built here are read in the engine's order; the samples' text, laid out on
        // the page in ways the reading order may take apart, character for character.
        QTest::addColumn<bool>("inOrder");
        QTest::addColumn<QString>("font"); // what the name of a font embedded has; empty: any
        const QByteArray dejavu = readFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        const QByteArray nimbus =
            readFile(QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"));
        {
            OfdBuilder b;
            b.addFont(3, QStringLiteral("宋体"));
            b.addFont(4, QStringLiteral("黑体"));
            b.addPage(textObject(10, 10, 20, 3, QStringLiteral("合同编号甲方乙方"), QStringLiteral("g 7 5"))
                      + textObject(11, 10, 40, 4, QStringLiteral("2022年09月01日 Total 128.00"))
                      + textObject(12, 10, 60, 3, QStringLiteral("言语长见")));
            b.addPage(textObject(20, 10, 20, 3, QStringLiteral("第二页乙方")));
            QTest::newRow("installed fonts") << write(b.build()) << true << QString();
        }
        if (!dejavu.isEmpty()) {
            OfdBuilder b;
            // Two fonts of the document carry the same program: it is embedded once.
            b.addFont(3, QStringLiteral("DejaVu Sans"), dejavu);
            b.addFont(4, QStringLiteral("DejaVuSans"), dejavu);
            b.addPage(textObject(10, 10, 20, 3, QStringLiteral("Sample text 1.1 again"))
                      + textObject(11, 10, 40, 4, QStringLiteral("page 2")));
            QTest::newRow("embedded TrueType") << write(b.build()) << true << QStringLiteral("DejaVuSans");
        }
        if (!nimbus.isEmpty()) {
            OfdBuilder b;
            b.addFont(3, QStringLiteral("NimbusSans-Regular"), nimbus);
            b.addPage(textObject(10, 10, 20, 3, QStringLiteral("Compact font format")));
            QTest::newRow("embedded CFF") << write(b.build()) << true << QStringLiteral("NimbusSans-Regular");
        }
        {
            // A bold imitation: the same words drawn again a little to the right.
            OfdBuilder b;
            b.addFont(3, QStringLiteral("宋体"));
            b.addPage(textObject(10, 10, 20, 3, QStringLiteral("建设单位"))
                      + textObject(11, 10.75, 20, 3, QStringLiteral("建设单位"))
                      + textObject(12, 10, 40, 3, QStringLiteral("施工单位")));
            QTest::newRow("drawn twice") << write(b.build()) << true << QString();
        }
        {
            // Words laid unseen over a scanned page, and outlined words.
            OfdBuilder b;
            b.addFont(3, QStringLiteral("宋体"));
            QString hidden = textObject(10, 10, 20, 3, QStringLiteral("扫描件文字"));
            hidden.replace(QStringLiteral("Size=\"5\""), QStringLiteral("Size=\"5\" Fill=\"false\""));
            QString outlined = textObject(11, 10, 40, 3, QStringLiteral("空心字"));
            outlined.replace(QStringLiteral("Size=\"5\""), QStringLiteral("Size=\"5\" Fill=\"false\" Stroke=\"true\""));
            b.addPage(hidden + outlined);
            QTest::newRow("unseen and outlined") << write(b.build()) << true << QString();
        }
        {
            // Slanted and emboldened by the engine (no installed face has that style): drawn
            // as the engine draws it, its text written all the same.
            OfdBuilder b;
            b.addFont(3, QStringLiteral("宋体"));
            QString slanted = textObject(10, 10, 20, 3, QStringLiteral("斜体标题"));
            slanted.replace(QStringLiteral("Size=\"5\""), QStringLiteral("Size=\"5\" Italic=\"true\" Weight=\"900\""));
            b.addPage(slanted + textObject(11, 10, 40, 3, QStringLiteral("正文")));
            QTest::newRow("slanted") << write(b.build()) << true << QString();
        }
        {
            // An e-invoice: many lines in the installed fonts it names.
            OfdBuilder b;
            const QStringList fonts{QStringLiteral("宋体"), QStringLiteral("楷体"), QStringLiteral("黑体"),
                                    QStringLiteral("Courier New")};
            for (int i = 0; i < fonts.size(); ++i)
                b.addFont(3 + i, fonts[i]);
            QString objects;
            for (int line = 0; line < 40; ++line)
                objects += textObject(
                    100 + line, 10, 10 + line * 6, 3 + line % 4,
                    line % 4 == 3 ? QStringLiteral("No.%1 ¥%2.00").arg(20220901 + line).arg(line * 37)
                                  : QStringLiteral("货物或应税劳务服务名称%1规格型号单位数量单价金额税率").arg(line));
            b.addPage(objects);
            QTest::newRow("invoice") << write(b.build()) << true << QString();
        }
        if (!fvHaveSamples()) {
            QTest::newRow("samples") << QString() << false << QString();
            return;
        }
        for (const QString& name : QDir(fvSample(QStringLiteral("ofd"))).entryList({"*.ofd"}, QDir::Files))
            QTest::newRow(qPrintable(name)) << fvSample(QStringLiteral("ofd/") + name) << false << QString();
    }
    void textReadsBackAsText()
    {
        QFETCH(QString, ofd);
        QFETCH(bool, inOrder);
        QFETCH(QString, font);
        if (ofd.isEmpty())
            FV_REQUIRE_SAMPLES();
        QVERIFY(!ofd.isEmpty());
        auto engine = fixdoc::Document::open(ofd);
        if (!engine)
            QSKIP("the engine does not open this document");
        const QString pdf = m_dir.filePath(QStringLiteral("out%1.pdf").arg(++m_n));
        QList<int> pages;
        for (int i = 1; i <= engine->pageCount(); ++i)
            pages << i;
        QCOMPARE(FVDocManager::exportPages(*engine, pages, pdf, 96, {}), 0);
        for (int page : pages) {
            const QString read = output(QStringLiteral("pdftotext"), {"-enc", "UTF-8", "-f", QString::number(page),
                                                                      "-l", QString::number(page), pdf, "-"});
            const QString expected = engineText(*engine, page);
            if (inOrder) {
                QCOMPARE(withoutSpace(read), expected);
                // It looks as the page does.
                auto back = fixdoc::Document::open(pdf);
                QVERIFY(back);
                const QImage ours = engine->render(page, 2.0), theirs = back->render(page, 2.0);
                // A written page size may be rounded to whole points.
                QVERIFY(qAbs(theirs.width() - ours.width()) <= 2 && qAbs(theirs.height() - ours.height()) <= 2);
                int ink = 0, inkBack = 0;
                const int apart = inkApart(ours, theirs, &ink) + inkApart(theirs, ours, &inkBack);
                QVERIFY2(apart <= ink * 3 / 100,
                         qPrintable(QStringLiteral("%1 of %2 inked pixels apart").arg(apart).arg(ink)));
                continue;
            }
            // The samples' reading order is the layout's: every character the engine reads is
            // there as often, and no other.
            QString got = withoutSpace(read), want = expected;
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            QCOMPARE(got, want);
        }
        // Every font is embedded, once, as a subset.
        const QStringList fonts =
            output(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QStringList names;
        for (const QString& line : fonts) {
            const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QVERIFY2(f.size() >= 7, qPrintable(line));
            QVERIFY2(f[f.size() - 5] == QLatin1String("yes") && f[f.size() - 4] == QLatin1String("yes"),
                     qPrintable(line));
            const QString name = f.first().section(QLatin1Char('+'), 1);
            QVERIFY2(!names.contains(name), qPrintable(QStringLiteral("%1 is embedded twice").arg(name)));
            names << name;
        }
        if (!font.isEmpty())
            QVERIFY2(names.contains(font), qPrintable(names.join(QLatin1Char(' '))));
        const QByteArray bytes = readFile(pdf);
        const qint64 ofdSize = QFileInfo(ofd).size();
        QVERIFY2(bytes.size() <= ofdSize * 3 / 2 + embeddedFontBytes(bytes) + 8192,
                 qPrintable(QStringLiteral("PDF %1 bytes, OFD %2, fonts %3")
                                .arg(bytes.size())
                                .arg(ofdSize)
                                .arg(embeddedFontBytes(bytes))));
    }

    // Latin words in a Chinese font the system lacks, each letter in a half-em cell as converters
    // write them: the stand-in's wider letters are narrowed and its narrower ones centred, and the
    // PDF still holds each word whole, in order (as written and as laid out).
    void wordsOfSubstitutedLatinReadWhole()
    {
        const QString line = QStringLiteral("The remaining balance is due");
        QStringList cells;
        for (int i = 0; i + 1 < line.size(); ++i)
            cells << QStringLiteral("2.5");
        OfdBuilder b;
        b.addFont(3, QStringLiteral("SimSun"));
        b.addPage(textObject(10, 10, 20, 3, line, cells.join(QLatin1Char(' '))));
        auto engine = fixdoc::Document::open(write(b.build()));
        QVERIFY(engine);
        const QString pdf = m_dir.filePath(QStringLiteral("latin.pdf"));
        QCOMPARE(FVDocManager::exportPages(*engine, {1}, pdf, 96, {}), 0);
        for (const QString& mode : {QStringLiteral("-layout"), QStringLiteral("-raw")}) {
            const QString read = output(QStringLiteral("pdftotext"), {"-enc", "UTF-8", mode, pdf, "-"});
            QCOMPARE(read.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts), line.split(' '));
        }
    }

    // Pictures are written with their own pixels, whatever size the page draws them at.
    void picturesKeepTheirPixels()
    {
        OfdBuilder b;
        const QByteArray photo = jpeg(QSize(400, 280));
        b.addImage(5, photo, QStringLiteral("JPEG"));
        b.addImage(6, jpeg(QSize(640, 48)), QStringLiteral("JPEG"));
        b.addPage(QStringLiteral(
            "<ofd:ImageObject ID=\"10\" Boundary=\"10 10 40 28\" CTM=\"40 0 0 28 0 0\" ResourceID=\"5\"/>"
            "<ofd:ImageObject ID=\"11\" Boundary=\"10 60 20 1.5\" CTM=\"20 0 0 1.5 0 0\" ResourceID=\"6\"/>"));
        const QString ofd = write(b.build());
        auto engine = fixdoc::Document::open(ofd);
        QVERIFY(engine);
        const QString pdf = m_dir.filePath(QStringLiteral("pictures.pdf"));
        QCOMPARE(FVDocManager::exportPages(*engine, {1}, pdf, 96, {}), 0);
        QStringList sizes;
        for (const QString& line :
             output(QStringLiteral("pdfimages"), {"-list", pdf}).split(QLatin1Char('\n')).mid(2)) {
            const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (f.size() > 4 && f[2] == QLatin1String("image"))
                sizes << f[3] + QLatin1Char('x') + f[4];
        }
        sizes.sort();
        QCOMPARE(sizes, QStringList({"400x280", "640x48"}));
        // The JPEG is written as its own bytes, not decoded and compressed again.
        const QString prefix = m_dir.filePath(QStringLiteral("picture"));
        output(QStringLiteral("pdfimages"), {"-j", pdf, prefix});
        bool found = false;
        for (const QString& name : QDir(m_dir.path()).entryList({"picture*.jpg"}, QDir::Files))
            found = found || readFile(m_dir.filePath(name)) == photo;
        QVERIFY(found);
        const qint64 ofdSize = QFileInfo(ofd).size();
        QVERIFY2(QFileInfo(pdf).size() <= ofdSize * 3 / 2 + 8192,
                 qPrintable(QStringLiteral("PDF %1 bytes, OFD %2").arg(QFileInfo(pdf).size()).arg(ofdSize)));
    }
};

QTEST_MAIN(TestPdfExport)
#include "tst_fvdoc_pdfexport.moc"
