// Renders side by side, renders cut short by their abort predicate, and edits
// between renders.
#include "fixdoc/fixdocument.h"
#include "handmadepdf.h"
#include "ofdbuilder.h"
#include "peakmemory.h"
#include "pngbytes.h"
#include "samples.h"
#include "threebytes.h"

#include <QBuffer>
#include <cmath>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <QtTest>
#include <atomic>
#include <cmath>

using namespace fixdoc;

namespace {
// One page of `count` filled squares: each is one page object.
QByteArray squaresPage(int count)
{
    OfdBuilder b;
    QString objects;
    for (int i = 0; i < count; ++i)
        objects += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 20 20\" Fill=\"true\"><ofd:FillColor Value=\"0 0 0\"/>"
                                  "<ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>")
                       .arg(100 + i).arg(i % 19 * 10).arg(i / 19 * 10 % 280);
    b.addPage(objects, QSizeF(210, 297));
    return b.build();
}
// Differences of the cached glyphs from their outlines that antialiasing explains:
// edge pixels differ, shapes do not. Empty when within that.
QString textDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    qint64 sum = 0, bad = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = qAbs(qRed(la[x]) - qRed(lb[x])) + qAbs(qGreen(la[x]) - qGreen(lb[x]))
                          + qAbs(qBlue(la[x]) - qBlue(lb[x]));
            sum += d;
            bad += d > 3 * 96;
        }
    }
    const double pixels = double(a.width()) * a.height();
    if (qEnvironmentVariableIsSet("FIXDOC_PRINT_DIFFS"))
        qInfo("mean %.3f far %.5f%%", sum / pixels, bad * 100.0 / pixels);
    if (sum / pixels < 6.0 && bad / pixels < 0.0005)
        return QString();
    return QStringLiteral("mean %1, %2 pixels apart").arg(sum / pixels).arg(bad);
}

QString compareTextPaths(const Document& doc, int page, double scale)
{
    const QImage cached = doc.render(page, scale);
    const QImage outlines = doc.render(page, scale, 0, QRectF(), RenderDefault | RenderGlyphOutlines);
    if (cached.isNull() || outlines.isNull())
        return QStringLiteral("no image");
    const QString d = textDifference(cached, outlines);
    if (!d.isEmpty() && qEnvironmentVariableIsSet("FIXDOC_KEEP_DIFFS")) {
        cached.save(QStringLiteral("/tmp/textdiff-%1-cached.png").arg(page));
        outlines.save(QStringLiteral("/tmp/textdiff-%1-outlines.png").arg(page));
    }
    return d;
}
// The runs of columns of `img` with ink between rows `top` and `bottom`, as (first, last).
QVector<QPair<int, int>> inkColumns(const QImage& img, int top, int bottom)
{
    QVector<QPair<int, int>> runs;
    for (int x = 0; x < img.width(); ++x) {
        bool ink = false;
        for (int y = top; y <= bottom && !ink; ++y)
            ink = qGray(img.pixel(x, y)) < 128;
        if (!ink)
            continue;
        if (!runs.isEmpty() && runs.last().second == x - 1)
            runs.last().second = x;
        else
            runs << qMakePair(x, x);
    }
    return runs;
}

// Runs the no-GUI render helper with `args`; its standard error when it did not exit with 0,
// else an empty string.
QString runCoreRender(const QStringList& args)
{
    QProcess helper;
    // fontconfig loses one block while it loads its configuration and has no frame pointers:
    // the slow unwind lets the leak checker's suppression of that load match in this process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(FIXDOC_CORERENDER), args);
    if (!helper.waitForFinished(60000))
        return QStringLiteral("the helper did not finish");
    if (helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0)
        return QString();
    const QString err = QString::fromLocal8Bit(helper.readAllStandardError());
    return QStringLiteral("exit %1: %2")
        .arg(helper.exitCode())
        .arg(err.isEmpty() ? QStringLiteral("(no message)") : err);
}

// Page 1 of `file` at `scale` as the no-GUI render helper draws it in a fresh process, into
// *page (RGB32); the helper's failure, or an empty string.
QString freshProcessPage(const QString& file, double scale, QImage* page)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString png = dir.filePath(QStringLiteral("page.png"));
    const QString failed = runCoreRender({file, QStringLiteral("1"), QString::number(scale), png});
    if (failed.isEmpty())
        *page = QImage(png).convertToFormat(QImage::Format_RGB32);
    return failed;
}

// Font 1 of `b`: the installed family `name` in a style when `programFile` is empty, else the
// program in that file, embedded; false when the file cannot be read.
bool addTestFont(OfdBuilder& b, const QString& programFile, const QString& name, bool bold, bool italic)
{
    if (programFile.isEmpty()) {
        b.addSystemFont(1, name, bold, italic);
        return true;
    }
    QFile f(programFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    b.addFont(1, name, f.readAll());
    return true;
}

// Writes `data` to `path`; false when it cannot.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}

// `program` with the italic marks of its OS/2 selection and head style cleared, so that only the
// italic angle of its post table tells it is slanted; empty when it lacks those tables.
QByteArray onlyItalicAngle(QByteArray program)
{
    if (program.size() < 12)
        return QByteArray();
    const int tables = qFromBigEndian<quint16>(program.constData() + 4);
    bool os2 = false, head = false;
    for (int i = 0; i < tables && 12 + 16 * (i + 1) <= program.size(); ++i) {
        const char* record = program.constData() + 12 + 16 * i;
        const QByteArray tag(record, 4);
        const qint64 offset = qFromBigEndian<quint32>(record + 8);
        if (tag == "OS/2" && offset + 64 <= program.size()) {
            const quint16 selection = qFromBigEndian<quint16>(program.constData() + offset + 62);
            qToBigEndian<quint16>((selection & ~0x0201) | 0x0040, program.data() + offset + 62);
            os2 = true;
        } else if (tag == "head" && offset + 46 <= program.size()) {
            const quint16 style = qFromBigEndian<quint16>(program.constData() + offset + 44);
            qToBigEndian<quint16>(style & ~0x0002, program.data() + offset + 44);
            head = true;
        }
    }
    return os2 && head ? program : QByteArray();
}

} // namespace

class TestFixDocRender : public QObject
{
    Q_OBJECT
private slots:
    void rendersRunSideBySide();
    void abortStopsBetweenObjects();
    void editsBetweenRenders();
    void textOnThreadsAsAlone();
    void freshProcessOnThreadsDrawsAsOne_data();
    void freshProcessOnThreadsDrawsAsOne();
    void exitWhileAFontLoads();
    void pageBuffersGoBackAfterAJob();
    void fontsSharedAcrossDocumentsByTheirProgram();
    void textRendersWithoutAGuiApplication_data();
    void textRendersWithoutAGuiApplication();
    void italicProgramsSlantedOnce_data();
    void italicProgramsSlantedOnce();
    void glyphsKeepTheirColourWhereverMadeFirst();
    void separatorsReadAlike_data();
    void separatorsReadAlike();
    void cachedTextMatchesOutlines_data();
    void cachedTextMatchesOutlines();
    void cachedTextOnSamples();
    void largeCachedGlyphsMatchOutlines_data();
    void largeCachedGlyphsMatchOutlines();
    void vectorOutputKeepsOutlines();
    void imagesDecodedForTheZoom();
    void abortStopsInsideAPicture();
    void sharedPictureOnThreads();
    void picturesLetGoAfterTheirPages();
    void pictureAlikeWhicheverDrawsItFirst_data();
    void pictureAlikeWhicheverDrawsItFirst();
    void pictureKeptForTheViewAndTheThumbnails();
    void pictureKeptAtTwoSizesAtMost();
    void jpegKindsKeepTheirColours_data();
    void jpegKindsKeepTheirColours();
    void picturesAveragedToTheDrawnSize_data();
    void picturesAveragedToTheDrawnSize();
    void pictureParts_data();
    void pictureParts();
    void fileReadAcrossSaves();
    void standInLettersKeepTheirCells();
    void glyphsKeepTheirFontWidths_data();
    void glyphsKeepTheirFontWidths();
    void strokesAsQtStrokesThem_data();
    void strokesAsQtStrokesThem();
    void threeBytePages_data();
    void threeBytePages();
    void printSheetsLargerThanViews();
};

// The first render waits inside its abort predicate until the second one is under
// way too; renders that excluded each other would wait out the timeout instead.
void TestFixDocRender::rendersRunSideBySide()
{
    auto doc = Document::openData(squaresPage(50), QStringLiteral("a.ofd"));
    QVERIFY(doc);
    QSemaphore secondStarted;
    std::atomic<bool> met{false};
    std::atomic<bool> firstInside{false};
    RenderRequest first;
    first.abort = [&]() {
        if (!firstInside.exchange(true))
            met = secondStarted.tryAcquire(1, 10000);
        return false;
    };
    RenderRequest second;
    second.abort = [&]() {
        secondStarted.release();
        return false;
    };
    auto a = QtConcurrent::run([&]() { return doc->render(1, 0.5, 0, QRectF(), first); });
    QTRY_VERIFY(firstInside.load());
    QImage b = doc->render(1, 0.5, 0, QRectF(), second);
    QVERIFY(!a.result().isNull());
    QVERIFY(!b.isNull());
    QVERIFY2(met, "the second render could not start while the first one ran");
}

// The predicate is asked between objects: a render told to stop does so at once,
// reports why, and leaves the document fit for the next render.
void TestFixDocRender::abortStopsBetweenObjects()
{
    auto doc = Document::openData(squaresPage(400), QStringLiteral("a.ofd"));
    QVERIFY(doc);
    int asked = 0;
    RenderRequest r;
    r.abort = [&asked]() { return ++asked >= 5; };
    QString err;
    const QImage cut = doc->render(1, 1.0, 0, QRectF(), r, &err);
    QVERIFY(cut.isNull());
    QCOMPARE(err, QStringLiteral("渲染已取消"));
    QVERIFY2(asked <= 8, qPrintable(QStringLiteral("asked %1 times after the answer").arg(asked)));

    asked = 0;
    r.abort = [&asked]() { ++asked; return false; };
    const QImage whole = doc->render(1, 1.0, 0, QRectF(), r, &err);
    QVERIFY(!whole.isNull());
    QVERIFY2(asked >= 400, qPrintable(QString::number(asked)));
    QCOMPARE(whole, doc->render(1, 1.0));
}

// Four threads render while this one adds and removes annotations and saves: every
// edit gets the document, every render gets a whole page.
void TestFixDocRender::editsBetweenRenders()
{
    auto doc = Document::openData(squaresPage(200), QStringLiteral("a.ofd"));
    QVERIFY(doc);
    const QImage reference = doc->render(1, 0.3, 0, QRectF(), RenderContent);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, renders{0};
    QList<QFuture<void>> workers;
    for (int i = 0; i < 4; ++i)
        workers << QtConcurrent::run([&]() {
            while (!stop) {
                if (doc->render(1, 0.3, 0, QRectF(), RenderContent) != reference)
                    ++bad;
                doc->pageText(1);
                ++renders;
            }
        });
    QTemporaryDir dir;
    for (int i = 0; i < 20; ++i) {
        Annotation a;
        a.page = 1;
        a.boundary = QRectF(10, 10, 40, 40);
        const qint64 id = doc->addAnnotation(a);
        QVERIFY(id > 0);
        QVERIFY(doc->annotations(1).size() == 1);
        QVERIFY(doc->saveAs(dir.filePath(QStringLiteral("a.ofd"))));
        QVERIFY(doc->removeAnnotation(1, id));
    }
    stop = true;
    for (auto& w : workers)
        w.waitForFinished();
    QCOMPARE(bad.load(), 0);
    QVERIFY(renders > 0);
}

// Four threads draw text at several zooms from the one glyph store they share, which
// fills past its bound and starts again meanwhile: every page is the page drawn alone.
// Documents share loaded fonts and their rasterised glyphs: two documents whose embedded
// programs differ under the same file name each show their own, and a document opened after
// both looks as the first of its kind did.
void TestFixDocRender::fontsSharedAcrossDocumentsByTheirProgram()
{
    auto withFont = [](const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        OfdBuilder b;
        b.addFont(4, QStringLiteral("Embedded"), f.readAll());
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"5 5 100 20\" Font=\"4\" Size=\"8\">"
                                 "<ofd:TextCode X=\"0\" Y=\"10\">Hamburgefonts</ofd:TextCode></ofd:TextObject>"),
                  QSizeF(110, 30));
        return b.build();
    };
    const QByteArray sans = withFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const QByteArray serif = withFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"));
    if (sans.isEmpty() || serif.isEmpty())
        QSKIP("DejaVu fonts (fonts-dejavu-core) are not installed");
    auto first = Document::openData(sans, QStringLiteral("a.ofd"));
    auto second = Document::openData(serif, QStringLiteral("b.ofd"));
    QVERIFY(first && second);
    const QImage a = first->render(1, 2.0), b = second->render(1, 2.0);
    QVERIFY(!a.isNull() && !b.isNull());
    QVERIFY(a != b);
    auto again = Document::openData(sans, QStringLiteral("c.ofd"));
    QVERIFY(again);
    QCOMPARE(again->render(1, 2.0), a);
}

void TestFixDocRender::textRendersWithoutAGuiApplication_data()
{
    QTest::addColumn<QString>("programFile");   // empty: an installed font by name
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("embedded CFF program") << QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf")
                                          << QStringLiteral("NimbusSans") << false << false;
    QTest::newRow("embedded TrueType program") << QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")
                                               << QStringLiteral("DejaVuSerif") << false << false;
    QTest::newRow("installed serif") << QString() << QStringLiteral("宋体") << false << false;
    QTest::newRow("installed sans, bold") << QString() << QStringLiteral("黑体") << true << false;
    QTest::newRow("installed serif, italic") << QString() << QStringLiteral("宋体") << false << true;
}

// A renderer without a display makes only a QCoreApplication: its text is drawn as in the
// program, glyph for glyph, whatever the font's source and style.
void TestFixDocRender::textRendersWithoutAGuiApplication()
{
    QFETCH(QString, programFile);
    QFETCH(QString, fontName);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    OfdBuilder b;
    if (!addTestFont(b, programFile, fontName, bold, italic))
        QSKIP("the font program is not installed (fonts-urw-base35, fonts-dejavu-core)");
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"5 5 150 30\" Font=\"1\" Size=\"6\">"
                             "<ofd:TextCode X=\"0\" Y=\"8\">Hamburgefonstiv 0123 &amp;?!</ofd:TextCode>"
                             "<ofd:TextCode X=\"0\" Y=\"20\">中文字体 WAVY jiggly</ofd:TextCode></ofd:TextObject>"),
              QSizeF(160, 40));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("text.ofd"));
    QVERIFY(writeFile(file, b.build()));
    QVERIFY(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    auto doc = Document::open(file);
    QVERIFY(doc);
    const QImage here = doc->render(1, 2.0).convertToFormat(QImage::Format_RGB32);
    QImage there;
    const QString failed = freshProcessPage(file, 2.0, &there);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    int ink = 0;
    for (int y = 0; y < here.height(); ++y)
        for (int x = 0; x < here.width(); ++x)
            ink += qGray(here.pixel(x, y)) < 128;
    QVERIFY2(ink > 2000, qPrintable(QStringLiteral("%1 dark pixels").arg(ink)));
    QCOMPARE(there, here);
}

void TestFixDocRender::italicProgramsSlantedOnce_data()
{
    QTest::addColumn<QString>("programFile");
    QTest::addColumn<bool>("angleOnly"); // only the post table's italic angle says it is slanted
    QTest::addColumn<bool>("slanted");   // marked Italic, it is drawn slanted
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    const QString urw = QStringLiteral("/usr/share/fonts/opentype/urw-base35/");
    QTest::newRow("oblique TrueType") << dejavu + "DejaVuSans-Oblique.ttf" << false << false;
    QTest::newRow("italic TrueType") << dejavu + "DejaVuSerif-Italic.ttf" << false << false;
    QTest::newRow("italic CFF") << urw + "NimbusSans-Italic.otf" << false << false;
    QTest::newRow("oblique by its italic angle only") << dejavu + "DejaVuSans-Oblique.ttf" << true << false;
    QTest::newRow("upright TrueType") << dejavu + "DejaVuSans.ttf" << false << true;
    QTest::newRow("upright CFF") << urw + "NimbusSans-Regular.otf" << false << true;
}

// An embedded program marked Italic is slanted by the renderer only when it is upright: an
// italic or oblique program draws the same glyphs marked or not.
void TestFixDocRender::italicProgramsSlantedOnce()
{
    QFETCH(QString, programFile);
    QFETCH(bool, angleOnly);
    QFETCH(bool, slanted);
    QFile f(programFile);
    if (!f.open(QIODevice::ReadOnly))
        QSKIP("the font program is not installed (fonts-urw-base35, fonts-dejavu-core)");
    QByteArray program = f.readAll();
    if (angleOnly) {
        program = onlyItalicAngle(program);
        QVERIFY(!program.isEmpty());
    }
    const auto page = [&program](bool marked) {
        OfdBuilder b;
        b.addResourceXml(QStringLiteral("<ofd:Fonts><ofd:Font ID=\"1\" FontName=\"Embedded\" Italic=\"%1\">"
                                        "<ofd:FontFile>embedded.ttf</ofd:FontFile></ofd:Font></ofd:Fonts>")
                             .arg(QLatin1String(marked ? "true" : "false")));
        b.setEntry(QStringLiteral("Doc_0/Res/embedded.ttf"), program);
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"5 5 100 20\" Font=\"1\" Size=\"8\">"
                                 "<ofd:TextCode X=\"0\" Y=\"10\">Hamburgefonts HIL</ofd:TextCode></ofd:TextObject>"),
                  QSizeF(110, 30));
        auto doc = Document::openData(b.build(), QStringLiteral("italic.ofd"));
        return doc ? doc->render(1, 3.0).convertToFormat(QImage::Format_RGB32) : QImage();
    };
    const QImage plain = page(false), marked = page(true);
    QVERIFY(!plain.isNull() && !marked.isNull());
    int ink = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            ink += qGray(plain.pixel(x, y)) < 128;
    QVERIFY2(ink > 1000, qPrintable(QStringLiteral("%1 dark pixels").arg(ink)));
    if (slanted)
        QVERIFY2(marked != plain, "an upright program marked Italic is drawn upright");
    else
        QVERIFY2(marked == plain, "an italic program marked Italic is slanted again");
}

// Rasterised glyphs are kept once for every colour. Lines of one text in several colours,
// opaque and translucent, come out the same whether this process met the glyphs in black
// first or a fresh process meets them in the lines' own colours.
void TestFixDocRender::glyphsKeepTheirColourWhereverMadeFirst()
{
    // Each line: the text object's attributes and its fill colour. Lines 24 device pixels apart
    // at 96 dpi, so that every line's glyphs fall on the same sub-pixel offsets.
    using Line = QPair<QString, QString>;
    auto page = [](const QList<Line>& lines) {
        OfdBuilder b;
        b.addFont(3, QStringLiteral("宋体"));
        QString objects;
        for (int i = 0; i < lines.size(); ++i)
            objects += QStringLiteral(
                           "<ofd:TextObject ID=\"%1\" Boundary=\"4.13 %2 150 6.35\" Font=\"3\" Size=\"4.2\" %3>%4"
                           "<ofd:TextCode X=\"0.37\" Y=\"4.6\" DeltaX=\"g 9 4.61\">国家标准文字永Ag&amp;</ofd:TextCode>"
                           "</ofd:TextObject>")
                           .arg(10 + i)
                           .arg(3.3 + i * 6.35)
                           .arg(lines[i].first, lines[i].second);
        b.addPage(objects, QSizeF(160, 6.35 * lines.size() + 8));
        return b.build();
    };
    const QList<Line> coloured{{QString(), QStringLiteral("<ofd:FillColor Value=\"200 30 0\"/>")},
                               {QString(), QStringLiteral("<ofd:FillColor Value=\"0 0 200\" Alpha=\"128\"/>")},
                               {QStringLiteral("Alpha=\"100\""), QStringLiteral("<ofd:FillColor Value=\"0 150 60\"/>")},
                               {QString(), QStringLiteral("<ofd:FillColor Value=\"250 250 250\" Alpha=\"3\"/>")},
                               {QString(), QString()}};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("colours.ofd"));
    QVERIFY(writeFile(file, page(coloured)));
    auto black = Document::openData(page(QVector<Line>(coloured.size()).toList()), QStringLiteral("b.ofd"));
    QVERIFY(black);
    QVERIFY(!black->render(1, 1.0).isNull());
    auto doc = Document::open(file);
    QVERIFY(doc);
    const QImage here = doc->render(1, 1.0).convertToFormat(QImage::Format_RGB32);
    QImage there;
    const QString failed = freshProcessPage(file, 1.0, &there);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QSet<QRgb> inks;
    for (int y = 0; y < here.height(); ++y)
        for (int x = 0; x < here.width(); ++x)
            inks.insert(here.pixel(x, y));
    QVERIFY2(inks.size() > 100, "the lines drew too few colours");
    QCOMPARE(there, here);
}

void TestFixDocRender::textOnThreadsAsAlone()
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    QString objects;
    for (int line = 0; line < 40; ++line) {
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QChar(0x4e00 + line * 40 + i);
        objects +=
            QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"5 %2 170 5\" Font=\"3\" Size=\"4\">"
                           "<ofd:TextCode X=\"0\" Y=\"4\" DeltaX=\"g 39 4.13\">%3</ofd:TextCode></ofd:TextObject>")
                .arg(10 + line)
                .arg(5 + line * 4.3)
                .arg(text);
    }
    b.addPage(objects, QSizeF(180, 180));
    auto doc = Document::openData(b.build(), QStringLiteral("t.ofd"));
    QVERIFY(doc);
    const QList<double> scales{1.0, 1.7, 2.4, 3.1, 3.8, 4.5};
    QList<QImage> alone;
    for (double s : scales)
        alone << doc->render(1, s);
    std::atomic<int> differ{0}, renders{0};
    QList<QFuture<void>> workers;
    for (int t = 0; t < 4; ++t)
        workers << QtConcurrent::run([&, t]() {
            for (int round = 0; round < 2; ++round)
                for (int i = 0; i < scales.size(); ++i) {
                    const int k = (i + t) % scales.size();
                    differ += doc->render(1, scales[k]) != alone[k];
                    ++renders;
                }
        });
    for (auto& w : workers)
        w.waitForFinished();
    QCOMPARE(renders.load(), 4 * 2 * scales.size());
    QCOMPARE(differ.load(), 0);
    QCOMPARE(doc->render(1, 1.0), alone.first());
}

void TestFixDocRender::freshProcessOnThreadsDrawsAsOne_data()
{
    QTest::addColumn<QString>("programFile"); // empty: an installed font by name
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("threads");
    QTest::newRow("installed serif, 4 threads") << QString() << QStringLiteral("宋体") << false << 4;
    QTest::newRow("installed sans bold, 4 threads") << QString() << QStringLiteral("黑体") << true << 4;
    QTest::newRow("installed serif, 9 threads") << QString() << QStringLiteral("宋体") << false << 9;
    QTest::newRow("embedded program with stand-ins, 4 threads")
        << QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf") << QStringLiteral("NimbusSans")
        << false << 4;
}

// A fresh process starts with nothing of a font loaded: no configuration read, no face open, no
// outline or glyph picture made. Threads that meet all of that together, each on pages of its
// own that share many characters, draw every page as one thread draws it.
void TestFixDocRender::freshProcessOnThreadsDrawsAsOne()
{
    QFETCH(QString, programFile);
    QFETCH(QString, fontName);
    QFETCH(bool, bold);
    QFETCH(int, threads);
    OfdBuilder b;
    if (!addTestFont(b, programFile, fontName, bold, false))
        QSKIP("the font program is not installed (fonts-urw-base35)");
    const int pages = 8;
    for (int page = 0; page < pages; ++page) {
        QString objects;
        for (int line = 0; line < 12; ++line) {
            // Half of each line is on every page, half is the page's own; Latin letters too.
            QString text;
            for (int i = 0; i < 24; ++i)
                text += QChar(0x4e00 + (i % 2 ? line * 24 + i : 400 + page * 300 + line * 24 + i));
            text += QStringLiteral(" Quick %1 fox").arg(page * 12 + line);
            objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"5 %2 190 9\" Font=\"1\" Size=\"%3\">"
                                      "<ofd:TextCode X=\"0\" Y=\"6\">%4</ofd:TextCode></ofd:TextObject>")
                           .arg(10 + line)
                           .arg(5 + line * 10)
                           .arg(line % 3 ? 3.5 : 6.5)
                           .arg(text);
        }
        b.addPage(objects, QSizeF(200, 130));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("text.ofd")), prefix = dir.filePath(QStringLiteral("page"));
    QVERIFY(writeFile(file, b.build()));
    const QString failed =
        runCoreRender({QStringLiteral("-j"), QString::number(threads), file, QStringLiteral("1.5"), prefix});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    auto doc = Document::open(file);
    QVERIFY(doc);
    for (int page = 1; page <= pages; ++page) {
        const QImage alone = doc->render(page, 1.5).convertToFormat(QImage::Format_RGB32);
        int ink = 0;
        for (int y = 0; y < alone.height(); ++y)
            for (int x = 0; x < alone.width(); ++x)
                ink += qGray(alone.pixel(x, y)) < 128;
        QVERIFY2(ink > 3000, qPrintable(QStringLiteral("page %1: %2 dark pixels").arg(page).arg(ink)));
        const QImage together =
            QImage(QStringLiteral("%1-%2.png").arg(prefix).arg(page)).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(together == alone, qPrintable(QStringLiteral("page %1 differs").arg(page)));
    }
}

// The installed fonts a document names are loaded on a pool thread as soon as its resources are
// read; a process that ends meanwhile ends cleanly (under the sanitizer: no error, no leak).
void TestFixDocRender::exitWhileAFontLoads()
{
    OfdBuilder b;
    b.addSystemFont(1, QStringLiteral("宋体"), false, false);
    b.addSystemFont(2, QStringLiteral("黑体"), true, false);
    b.addSystemFont(3, QStringLiteral("楷体"), false, true);
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"5 5 100 20\" Font=\"1\" Size=\"6\">"
                             "<ofd:TextCode X=\"0\" Y=\"8\">字体</ofd:TextCode></ofd:TextObject>"),
              QSizeF(110, 30));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("fonts.ofd"));
    QVERIFY(writeFile(file, b.build()));
    for (int run = 0; run < 3; ++run) {
        const QString failed = runCoreRender({QStringLiteral("--resources"), file});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
}

namespace {
// A sum of every pixel of `img`, to tell a render again from the first without keeping it.
quint64 pixelSum(const QImage& img)
{
    quint64 sum = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            sum = sum * 31 + (line[x] & 0xffffff);
    }
    return sum;
}
} // namespace

// A print job at 300 dpi on four threads leaves four page buffers of about 35 MB each idle. They
// are kept for the next pages only: once the job is over, the memory goes back to the system
// without another render asking, and a render after that draws the same page.
void TestFixDocRender::pageBuffersGoBackAfterAJob()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    const int pages = 4;
    for (int i = 0; i < pages; ++i)
        b.addPage(QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"20 20 100 100\" Fill=\"true\">"
                                 "<ofd:AbbreviatedData>M 0 0 L 100 0 L 50 %2 C</ofd:AbbreviatedData></ofd:PathObject>"
                                 "<ofd:TextObject ID=\"%3\" Boundary=\"20 150 150 20\" Font=\"1\" Size=\"10\">"
                                 "<ofd:TextCode X=\"0\" Y=\"10\">第%4页</ofd:TextCode></ofd:TextObject>")
                      .arg(10 + 2 * i)
                      .arg(40 + 15 * i)
                      .arg(11 + 2 * i)
                      .arg(i + 1),
                  QSizeF(210, 297));
    auto doc = Document::openData(b.build(), QStringLiteral("print.ofd"));
    QVERIFY(doc);
    const double scale = 300 / 96.0;
    const qint64 pageKb = qint64(std::round(210 / 25.4 * 300)) * qint64(std::round(297 / 25.4 * 300)) * 4 / 1024;
    // Everything but the buffers is made once: fonts, glyphs, the first page's parts.
    const quint64 firstSum = pixelSum(doc->render(1, scale));
    const qint64 before = fvResidentKb();
    QVERIFY(before > 0);
    QList<QFuture<QImage>> job;
    for (int page = 1; page <= pages; ++page)
        job << QtConcurrent::run([&doc, page, scale]() { return doc->render(page, scale); });
    QList<QImage> printed;
    for (auto& f : job)
        printed << f.result();
    for (const QImage& img : printed)
        QVERIFY(!img.isNull());
    QCOMPARE(pixelSum(printed.first()), firstSum);
    printed.clear();
    job.clear();
    // However many of the renders a busy machine ran side by side, less than one page buffer stays
    // above what the first render left.
    const qint64 held = fvResidentKb();
    QTRY_VERIFY2_WITH_TIMEOUT(fvResidentKb() < before + pageKb,
                              qPrintable(QStringLiteral("%1 kB resident, %2 kB before the job, %3 kB after it")
                                             .arg(fvResidentKb())
                                             .arg(before)
                                             .arg(held)),
                              15000);
    QCOMPARE(pixelSum(doc->render(1, scale)), firstSum);
}

// A page whose number lists are joined by `sep` (and by `listSep` where commas may stand).
QByteArray separatedPage(const QString& sep, const QString& listSep)
{
    auto join = [](const QString& list, const QString& by) { return list.split(QLatin1Char(' ')).join(by); };
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(QStringLiteral(
                  "<ofd:PathObject ID=\"10\" Boundary=\"%1\" CTM=\"%2\" Fill=\"true\" Stroke=\"true\">"
                  "<ofd:FillColor Value=\"%3\"/><ofd:StrokeColor Value=\"%4\"/>"
                  "<ofd:AbbreviatedData>%5</ofd:AbbreviatedData></ofd:PathObject>"
                  "<ofd:TextObject ID=\"11\" Boundary=\"%6\" Font=\"3\" Size=\"8\">"
                  "<ofd:FillColor Value=\"%7\"/><ofd:TextCode X=\"5\" Y=\"20\" DeltaX=\"%8\">文字间距Ag</ofd:TextCode>"
                  "</ofd:TextObject>")
                  .arg(join(QStringLiteral("10 10 60 50"), listSep), join(QStringLiteral("1 0 0.5 1 3 4"), listSep),
                       join(QStringLiteral("200 30 0"), sep), join(QStringLiteral("0 0 160"), sep),
                       join(QStringLiteral("M 0 0 L 40 5 B 50 20 30 40 10 30 A 5 5 0 0 1 0 0 C"), sep),
                       join(QStringLiteral("5 70 120 40"), listSep), join(QStringLiteral("0 90 0"), sep),
                       join(QStringLiteral("g 3 9 4.5 7"), listSep)),
              QSizeF(150, 150));
    return b.build();
}

void TestFixDocRender::separatorsReadAlike_data()
{
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QString>("listSep");
    QTest::newRow("spaces") << QStringLiteral("   ") << QStringLiteral("  ");
    QTest::newRow("tabs") << QStringLiteral("\t") << QStringLiteral("\t \t");
    QTest::newRow("line breaks") << QStringLiteral("\r\n") << QStringLiteral("\n");
    QTest::newRow("commas in lists") << QStringLiteral(" ") << QStringLiteral(",");
    QTest::newRow("comma and space") << QStringLiteral(" \n") << QStringLiteral(" , ");
}

// Number lists separated by any run of white space (and commas, in the lists that
// allow them) read as with single spaces: same picture, same character positions.
void TestFixDocRender::separatorsReadAlike()
{
    QFETCH(QString, sep);
    QFETCH(QString, listSep);
    auto plain = Document::openData(separatedPage(QStringLiteral(" "), QStringLiteral(" ")), QStringLiteral("p.ofd"));
    auto other = Document::openData(separatedPage(sep, listSep), QStringLiteral("o.ofd"));
    QVERIFY(plain && other);
    const QImage expected = plain->render(1, 2.0);
    QCOMPARE(other->render(1, 2.0), expected);
    auto inked = [&expected](const QRectF& mm) {
        const QRect r = QRectF(mm.topLeft() * 2.0 * 96 / 25.4, mm.size() * 2.0 * 96 / 25.4).toRect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (expected.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    };
    QVERIFY2(inked(QRectF(10, 10, 60, 50)) && inked(QRectF(5, 70, 120, 40)), "the path or the text is missing");
    const auto a = plain->pageText(1), b = other->pageText(1);
    QCOMPARE(b.size(), a.size());
    QVERIFY(a.size() >= 6);
    for (int i = 0; i < a.size(); ++i)
        QCOMPARE(b[i].rect, a[i].rect);
}

void TestFixDocRender::cachedTextMatchesOutlines_data()
{
    QTest::addColumn<QString>("objects");
    auto text = [](const QString& attrs, const QString& inner = QString(), const QString& code = QStringLiteral("竖排文字Ag"),
                   const QString& deltas = QStringLiteral("DeltaX=\"g 5 9\"")) {
        const QString size = attrs.contains(QLatin1String("Size=")) ? QString() : QStringLiteral("Size=\"8\"");
        return QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 10 120 120\" Font=\"3\" %1 %2>%3"
                              "<ofd:TextCode X=\"5\" Y=\"40\" %4>%5</ofd:TextCode></ofd:TextObject>")
            .arg(size, attrs, inner, deltas, code);
    };
    QTest::newRow("plain") << text(QString());
    QTest::newRow("vertical") << text(QStringLiteral("ReadDirection=\"90\""), QString(), QStringLiteral("竖排文字"),
                                      QStringLiteral("DeltaY=\"g 3 10\""));
    for (int dir : {90, 180, 270})
        QTest::newRow(qPrintable(QStringLiteral("char direction %1").arg(dir)))
            << text(QStringLiteral("CharDirection=\"%1\"").arg(dir));
    QTest::newRow("turned object") << text(QStringLiteral("CTM=\"0.7 0.7 -0.7 0.7 60 0\""));
    QTest::newRow("horizontal scale") << text(QStringLiteral("HScale=\"0.6\""));
    QTest::newRow("italic") << text(QStringLiteral("Italic=\"true\""));
    QTest::newRow("large") << text(QStringLiteral("Size=\"30\""), QString(), QStringLiteral("大字"), QStringLiteral("DeltaX=\"32\""));
    QTest::newRow("transparent") << text(QStringLiteral("Alpha=\"100\""), QStringLiteral("<ofd:FillColor Value=\"200 0 0\" Alpha=\"128\"/>"));
    QTest::newRow("stroked") << text(QStringLiteral("Stroke=\"true\" Fill=\"false\" LineWidth=\"0.2\""));
    QTest::newRow("stroked and filled") << text(QStringLiteral("Stroke=\"true\" LineWidth=\"0.3\""),
                                                QStringLiteral("<ofd:FillColor Value=\"0 0 200\"/>"));
    QTest::newRow("clipped") << text(QString(), QStringLiteral("<ofd:Clips><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 40 38\">"
                                                                "<ofd:AbbreviatedData>M 0 0 L 40 0 L 40 38 L 0 38 C</ofd:AbbreviatedData>"
                                                                "</ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>"));
    QTest::newRow("gradient") << text(QString(), QStringLiteral("<ofd:FillColor><ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"60 0\">"
                                                                 "<ofd:Segment><ofd:Color Value=\"255 0 0\"/></ofd:Segment>"
                                                                 "<ofd:Segment><ofd:Color Value=\"0 0 255\"/></ofd:Segment>"
                                                                 "</ofd:AxialShd></ofd:FillColor>"));
}

// Text through the glyph cache looks as its outlines do, in every direction and at
// 96 and 300 dpi; what the cache cannot draw is filled from outlines anyway.
void TestFixDocRender::cachedTextMatchesOutlines()
{
    QFETCH(QString, objects);
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(objects, QSizeF(150, 150));
    auto doc = Document::openData(b.build(), QStringLiteral("t.ofd"));
    QVERIFY(doc);
    for (double scale : {1.0, 300.0 / 96}) {
        const QImage img = doc->render(1, scale);
        QVERIFY(!img.isNull());
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ink += img.pixel(x, y) != qRgb(255, 255, 255);
        QVERIFY2(ink > 50, "blank");
        const QString d = compareTextPaths(*doc, 1, scale);
        QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("scale %1: %2").arg(scale).arg(d)));
    }
}

void TestFixDocRender::cachedTextOnSamples()
{
    FV_REQUIRE_SAMPLES();
    const QFileInfoList files = QDir(fvSample(QStringLiteral("ofd"))).entryInfoList({QStringLiteral("*.ofd")});
    QVERIFY(!files.isEmpty());
    for (const QFileInfo& f : files) {
        auto doc = Document::open(f.absoluteFilePath());
        QVERIFY2(doc, qPrintable(f.fileName()));
        for (int p = 1; p <= doc->pageCount(); ++p) {
            for (double scale : {1.0, 2.0}) {
                const QString d = compareTextPaths(*doc, p, scale);
                QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("%1 page %2 scale %3: %4").arg(f.fileName()).arg(p).arg(scale).arg(d)));
            }
        }
    }
}

void TestFixDocRender::largeCachedGlyphsMatchOutlines_data()
{
    QTest::addColumn<double>("px");     // device pixels per em at 96 dpi
    QTest::addColumn<QString>("attrs"); // more attributes of the text object
    QTest::addColumn<QString>("inner"); // elements before the text codes
    for (double px : {24.0, 31.3, 47.9, 50.0, 73.6, 99.0})
        QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(px))) << px << QString() << QString();
    QTest::newRow("60 px turned") << 60.0 << QStringLiteral("CTM=\"0.8 0.6 -0.6 0.8 40 -10\"") << QString();
    QTest::newRow("40 px coloured") << 40.0 << QString() << QStringLiteral("<ofd:FillColor Value=\"200 40 0\"/>");
}

// Large glyphs through the glyph cache, at positions off the pixel grid in x and y,
// look as their outlines do.
void TestFixDocRender::largeCachedGlyphsMatchOutlines()
{
    QFETCH(double, px);
    QFETCH(QString, attrs);
    QFETCH(QString, inner);
    const double mm = px * 25.4 / 96;
    // Advances a little off whole pixels, so that each glyph lands on another sub-pixel offset.
    const double advance = mm * 1.07 + 0.0371;
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(
        QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"3.13 2.71 190 90\" Font=\"3\" Size=\"%1\" %2>%6"
                       "<ofd:TextCode X=\"0.29\" Y=\"%3\" DeltaX=\"g 5 %4\">永字Ag国家</ofd:TextCode>"
                       "<ofd:TextCode X=\"0.53\" Y=\"%5\" DeltaX=\"g 5 %4\">测量渲染速</ofd:TextCode></ofd:TextObject>")
            .arg(mm)
            .arg(attrs)
            .arg(mm * 1.03 + 0.11)
            .arg(advance)
            .arg(mm * 2.2 + 0.07)
            .arg(inner),
        QSizeF(200, 100));
    auto doc = Document::openData(b.build(), QStringLiteral("t.ofd"));
    QVERIFY(doc);
    const QString d = compareTextPaths(*doc, 1, 1.0);
    QVERIFY2(d.isEmpty(), qPrintable(d));
}

// Painting onto PDF (export, printing) writes glyph outlines, never pictures of glyphs.
void TestFixDocRender::vectorOutputKeepsOutlines()
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 10 120 20\" Font=\"3\" Size=\"4\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 3 4\">矢量文字</ofd:TextCode></ofd:TextObject>"),
              QSizeF(150, 50));
    auto doc = Document::openData(b.build(), QStringLiteral("t.ofd"));
    QVERIFY(doc);
    QByteArray pdf;
    {
        QBuffer buf(&pdf);
        buf.open(QIODevice::WriteOnly);
        QPdfWriter w(&buf);
        w.setResolution(96);
        QPainter p(&w);
        QVERIFY(doc->paint(&p, 1));
    }
    QVERIFY(pdf.size() > 500);
    QVERIFY2(!pdf.contains("/Subtype /Image"), "glyphs went into the PDF as pictures");
}

namespace {
// A JPEG whose left half is a black and white checkerboard of 4-pixel squares, right half grey.
QByteArray checkerJpeg(const QSize& size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, x >= size.width() / 2 ? qRgb(128, 128, 128) : ((x / 4 + y / 4) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255)));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 100);
    return out;
}

// Largest minus smallest grey value: the checkerboard's contrast.
int contrast(const QImage& img)
{
    int lo = 255, hi = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGray(img.pixel(x, y));
            lo = qMin(lo, g);
            hi = qMax(hi, g);
        }
    return hi - lo;
}
} // namespace

// A picture is decoded at the size drawn; a later, larger zoom decodes it again rather
// than enlarging the small decode (the checkerboard would turn grey), and a small render
// after it still looks the same.
void TestFixDocRender::imagesDecodedForTheZoom()
{
    OfdBuilder b;
    b.addImage(5, checkerJpeg(QSize(2400, 1600)), QStringLiteral("JPEG"));
    b.addPage(QStringLiteral("<ofd:ImageObject ID=\"10\" Boundary=\"0 0 120 80\" CTM=\"120 0 0 80 0 0\" ResourceID=\"5\"/>"),
              QSizeF(120, 80));
    auto doc = Document::openData(b.build(), QStringLiteral("i.ofd"));
    QVERIFY(doc);
    const double perMm = 96 / 25.4;
    const QImage small = doc->render(1, 0.25);   // about 113 x 76 pixels for 2400 x 1600
    QVERIFY(!small.isNull());
    auto grey = [](const QImage& img) { return qGray(img.pixel(img.width() * 3 / 4, img.height() / 2)); };
    QVERIFY2(qAbs(grey(small) - 128) < 12, qPrintable(QString::number(grey(small))));
    // A strip of the checkerboard at two device pixels per picture pixel.
    const double scale = 2400.0 / (120 * perMm) * 2;
    const QImage zoomed = doc->render(1, scale, 0, QRectF(10 * perMm, 40 * perMm, 20 * perMm, 2 * perMm));
    QVERIFY(!zoomed.isNull());
    QVERIFY2(contrast(zoomed) > 200, qPrintable(QString::number(contrast(zoomed))));
    const QImage smallAgain = doc->render(1, 0.25);
    QCOMPARE(smallAgain.size(), small.size());
    QVERIFY2(qAbs(grey(smallAgain) - 128) < 12, qPrintable(QString::number(grey(smallAgain))));
}

// A scanned page is one picture, most of its render: a render told to stop while the picture
// decodes stops there, and the decode cut short is not what the next render draws.
void TestFixDocRender::abortStopsInsideAPicture()
{
    OfdBuilder b;
    b.addImage(5, checkerJpeg(QSize(2400, 1600)), QStringLiteral("JPEG"));
    b.addPage(
        QStringLiteral("<ofd:ImageObject ID=\"10\" Boundary=\"0 0 120 80\" CTM=\"120 0 0 80 0 0\" ResourceID=\"5\"/>"),
        QSizeF(120, 80));
    auto doc = Document::openData(b.build(), QStringLiteral("scan.ofd"));
    QVERIFY(doc);
    // Between its parts a page of one object asks a few times: the tenth question comes from
    // inside the picture's decode.
    int asked = 0;
    RenderRequest r;
    r.abort = [&asked]() { return ++asked >= 10; };
    QString err;
    QVERIFY2(doc->render(1, 2.0, 0, QRectF(), r, &err).isNull(), "the render went on past its stop");
    QCOMPARE(err, QStringLiteral("渲染已取消"));
    const QImage whole = doc->render(1, 2.0);
    QVERIFY(!whole.isNull());
    const int grey = qGray(whole.pixel(whole.width() * 3 / 4, whole.height() / 2));
    QVERIFY2(qAbs(grey - 128) < 12, qPrintable(QStringLiteral("the picture's grey half drew %1").arg(grey)));
}

// Pages that share a picture (a watermark on every page) are rendered side by side: one render
// decodes it while the others wait for that decode. Every page looks as when the pages are
// rendered one by one.
void TestFixDocRender::sharedPictureOnThreads()
{
    OfdBuilder b;
    b.addImage(5, checkerJpeg(QSize(1200, 800)), QStringLiteral("JPEG"));
    const int pages = 6;
    for (int page = 0; page < pages; ++page)
        b.addPage(QStringLiteral(
                      "<ofd:ImageObject ID=\"10\" Boundary=\"%1 10 60 40\" CTM=\"60 0 0 40 0 0\" ResourceID=\"5\"/>")
                      .arg(page * 10),
                  QSizeF(120, 80));
    const QByteArray data = b.build();
    auto alone = Document::openData(data, QStringLiteral("alone.ofd"));
    QVERIFY(alone);
    QList<QImage> expected;
    for (int page = 1; page <= pages; ++page)
        expected << alone->render(page, 1.0);
    for (int round = 0; round < 3; ++round) {
        auto together = Document::openData(data, QStringLiteral("together.ofd"));
        QVERIFY(together);
        QList<QFuture<QImage>> jobs;
        for (int page = 1; page <= pages; ++page)
            jobs << QtConcurrent::run([&together, page]() { return together->render(page, 1.0); });
        for (int page = 1; page <= pages; ++page) {
            QVERIFY(!expected[page - 1].isNull());
            QVERIFY2(jobs[page - 1].result() == expected[page - 1], qPrintable(QStringLiteral("page %1").arg(page)));
        }
    }
}

// A print job or export paints every page once: the pictures of pages painted long ago are
// let go (memory stays that of a few pages), and a page painted again decodes its own picture
// again to the same pixels.
void TestFixDocRender::picturesLetGoAfterTheirPages()
{
    const int pages = 14, side = 1200;
    OfdBuilder b;
    QList<QColor> colours;
    for (int i = 0; i < pages; ++i) {
        colours << QColor::fromHsv(i * 360 / pages, 200, 220);
        QImage picture(side, side, QImage::Format_RGB32);
        picture.fill(colours.last());
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buf, "JPEG"));
        b.addImage(50 + i, jpeg, QStringLiteral("JPEG"));
        b.addPage(QStringLiteral("<ofd:ImageObject ID=\"%1\" Boundary=\"0 0 100 100\" CTM=\"100 0 0 100 0 0\" "
                                 "ResourceID=\"%2\"/>")
                      .arg(200 + i)
                      .arg(50 + i),
                  QSizeF(100, 100));
    }
    auto doc = Document::openData(b.build(), QStringLiteral("scans.ofd"));
    QVERIFY(doc);
    // A small strip at a zoom where the picture is drawn at its full size: the page buffer is
    // small, the decoded picture is side x side x 4 bytes.
    const double perMm = 96 / 25.4;
    const double scale = side / (100 * perMm) * 1.01;
    const QRectF strip(40 * perMm, 40 * perMm, 10 * perMm, 2 * perMm);
    const QImage first = doc->render(1, scale, 0, strip);
    QVERIFY(!first.isNull());
    const qint64 before = fvPeakResidentFromNowKb();
    for (int i = 2; i <= pages; ++i) {
        const QImage img = doc->render(i, scale, 0, strip);
        QVERIFY(!img.isNull());
        const QColor got(img.pixel(img.width() / 2, img.height() / 2));
        const QColor& want = colours[i - 1];
        QVERIFY2(qAbs(got.red() - want.red()) < 8 && qAbs(got.green() - want.green()) < 8
                     && qAbs(got.blue() - want.blue()) < 8,
                 qPrintable(QStringLiteral("page %1: %2 for %3").arg(i).arg(got.name(), want.name())));
    }
    const qint64 grownKb = fvPeakResidentKb() - before;
    const qint64 pictureKb = qint64(side) * side * 4 / 1024;
    // Every picture kept would be 13 of them; the pages painted last keep 2 besides the one drawn.
    QVERIFY2(before > 0 && grownKb < 6 * pictureKb,
             qPrintable(QStringLiteral("%1 kB for pictures of %2 kB").arg(grownKb).arg(pictureKb)));
    QCOMPARE(doc->render(1, scale, 0, strip), first);
}

namespace {
// A `size` picture of fine grain in `format` ("JPEG" or "PNG"): any other resampling shows.
QByteArray grainPicture(const QSize& size, const char* format)
{
    QImage img(size, QImage::Format_RGB32);
    quint32 seed = 11;
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb(int(seed >> 24), int((seed >> 16) & 255), int((seed >> 8) & 255));
        }
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, 90);
    return out;
}
} // namespace

void TestFixDocRender::pictureAlikeWhicheverDrawsItFirst_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<double>("firstScale");
    QTest::addColumn<bool>("firstTile"); // the first render is one tile of its page, as the view asks
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("scale");
    // Page 1 shows the picture as a small logo, page 2 across the page.
    for (const char* format : {"JPEG", "PNG"}) {
        QTest::addRow("%s: logo page after the large one", format)
            << QByteArray(format) << 2 << 1.0 << false << 1 << 1.0;
        QTest::addRow("%s: large page after the logo", format) << QByteArray(format) << 1 << 1.0 << false << 2 << 1.0;
        QTest::addRow("%s: zoomed out after zoomed in", format) << QByteArray(format) << 2 << 1.5 << false << 2 << 0.8;
        QTest::addRow("%s: zoomed in after zoomed out", format) << QByteArray(format) << 2 << 0.8 << false << 2 << 1.5;
        QTest::addRow("%s: thumbnail after a tile", format) << QByteArray(format) << 2 << 1.5 << true << 2 << 0.15;
    }
}

// One picture drawn at two sizes (a logo on one page, across the next; one page at two zooms)
// comes out the same whichever page or zoom drew it first.
void TestFixDocRender::pictureAlikeWhicheverDrawsItFirst()
{
    QFETCH(QByteArray, format);
    QFETCH(int, firstPage);
    QFETCH(double, firstScale);
    QFETCH(bool, firstTile);
    QFETCH(int, page);
    QFETCH(double, scale);
    OfdBuilder b;
    b.addImage(5, grainPicture(QSize(1200, 900), format.constData()), QString::fromLatin1(format));
    b.addPage(
        QStringLiteral("<ofd:ImageObject ID=\"10\" Boundary=\"20 20 40 30\" CTM=\"40 0 0 30 0 0\" ResourceID=\"5\"/>"),
        QSizeF(180, 140));
    b.addPage(QStringLiteral(
                  "<ofd:ImageObject ID=\"11\" Boundary=\"10 10 160 120\" CTM=\"160 0 0 120 0 0\" ResourceID=\"5\"/>"),
              QSizeF(180, 140));
    const QByteArray data = b.build();
    auto alone = Document::openData(data, QStringLiteral("alone.ofd"));
    QVERIFY(alone);
    const QImage expected = alone->render(page, scale);
    QVERIFY(!expected.isNull());
    auto after = Document::openData(data, QStringLiteral("after.ofd"));
    QVERIFY(after);
    const QSizeF size = after->pageSize(firstPage);
    const QRectF tile =
        firstTile ? QRectF(size.width() / 4, size.height() / 4, size.width() / 3, size.height() / 3) : QRectF();
    QVERIFY(!after->render(firstPage, firstScale, 0, tile).isNull());
    const QImage got = after->render(page, scale);
    QCOMPARE(got.size(), expected.size());
    int differ = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            differ += got.pixel(x, y) != expected.pixel(x, y);
    QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1 of %2 pixels differ from the page drawn alone")
                                         .arg(differ)
                                         .arg(got.width() * got.height())));
}

namespace {
const QRgb kQuadrants[4] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220), qRgb(240, 220, 30)};

// A 1600 x 1200 picture of four coloured quarters (left to right, top to bottom).
QImage quadrants(bool grey)
{
    QImage img(1600, 1200, QImage::Format_RGB32);
    QPainter p(&img);
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRect(i % 2 * 800, i / 2 * 600, 800, 600), QColor(kQuadrants[i]));
    p.end();
    return grey ? img.convertToFormat(QImage::Format_Grayscale8) : img;
}

QByteArray jpegOf(const QImage& img, bool progressive, int quality = 90)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "JPEG");
    w.setQuality(quality);
    w.setProgressiveScanWrite(progressive);
    w.write(img);
    return out;
}
} // namespace

void TestFixDocRender::jpegKindsKeepTheirColours_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<int>("quarters");   // the quarters the data holds (a cut file: the top two)
    const QByteArray colour = jpegOf(quadrants(false), false);
    QTest::newRow("colour") << colour << false << 4;
    QTest::newRow("grey") << jpegOf(quadrants(true), false) << true << 4;
    QTest::newRow("progressive") << jpegOf(quadrants(false), true) << false << 4;
    QTest::newRow("cut short") << colour.left(colour.size() * 2 / 3) << false << 2;
}

// Pictures decoded small (zoomed out) and whole (zoomed in) keep their colours and layout:
// channel order, grey pictures and damaged files in the decoder's own path.
void TestFixDocRender::jpegKindsKeepTheirColours()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, grey);
    QFETCH(int, quarters);
    OfdBuilder b;
    b.addImage(5, jpeg, QStringLiteral("JPEG"));
    b.addPage(QStringLiteral("<ofd:ImageObject ID=\"10\" Boundary=\"0 0 160 120\" CTM=\"160 0 0 120 0 0\" ResourceID=\"5\"/>"),
              QSizeF(160, 120));
    auto doc = Document::openData(b.build(), QStringLiteral("j.ofd"));
    QVERIFY(doc);
    for (double scale : {0.2, 2.7}) {   // about 1/8 and the whole picture
        const QImage img = doc->render(1, scale);
        QVERIFY(!img.isNull());
        for (int i = 0; i < quarters; ++i) {
            const QRgb want = grey ? qRgb(qGray(kQuadrants[i]), qGray(kQuadrants[i]), qGray(kQuadrants[i])) : kQuadrants[i];
            const QRgb got = img.pixel(img.width() * (1 + i % 2 * 2) / 4, img.height() * (1 + i / 2 * 2) / 4);
            const int off = qAbs(qRed(got) - qRed(want)) + qAbs(qGreen(got) - qGreen(want)) + qAbs(qBlue(got) - qBlue(want));
            QVERIFY2(off < 40, qPrintable(QStringLiteral("scale %1, quarter %2: %3 for %4").arg(scale).arg(i)
                                              .arg(QColor(got).name(), QColor(want).name())));
        }
    }
}

namespace {
// A JPEG of `size`, left half `left`, right half `right`.
QByteArray halvesJpeg(const QSize& size, QColor left, QColor right, bool grey)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    p.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    p.end();
    return jpegOf(grey ? img.convertToFormat(QImage::Format_Grayscale8) : img, false);
}

int colourOff(QRgb got, QRgb want)
{
    return qAbs(qRed(got) - qRed(want)) + qAbs(qGreen(got) - qGreen(want)) + qAbs(qBlue(got) - qBlue(want));
}

// A one-page document whose page is `mm` wide and high and shows picture 5 all over.
QByteArray pictureDocument(const QByteArray& jpeg, const QSizeF& mm)
{
    OfdBuilder b;
    b.addImage(5, jpeg, QStringLiteral("JPEG"));
    b.addPage(
        QStringLiteral("<ofd:ImageObject ID=\"10\" Boundary=\"0 0 %1 %2\" CTM=\"%1 0 0 %2 0 0\" ResourceID=\"5\"/>")
            .arg(mm.width())
            .arg(mm.height()),
        mm);
    return b.build();
}
} // namespace

// The view's tiles at one zoom and the thumbnails draw one page's picture at two sizes, turn
// about: each keeps its own decode rather than decoding the picture again for the other.
void TestFixDocRender::pictureKeptForTheViewAndTheThumbnails()
{
    auto doc = Document::openData(pictureDocument(grainPicture(QSize(1600, 1200), "JPEG"), QSizeF(160, 120)),
                                  QStringLiteral("scan.ofd"));
    QVERIFY(doc);
    const double perMm = 96 / 25.4;
    // What a render allocates itself; a picture it decodes is counted in.
    auto allocated = [&doc](double scale, const QRectF& region) {
        const RenderAccount account;
        return doc->render(1, scale, 0, region).isNull() ? qint64(-1) : account.bytes();
    };
    const QRectF tile(10 * perMm, 40 * perMm, 100 * perMm, 2 * perMm);
    const qint64 firstTile = allocated(1.5, tile), firstThumbnail = allocated(0.15, QRectF());
    QVERIFY(firstTile > 0 && firstThumbnail > 0);
    const qint64 tileAgain = allocated(1.5, tile.translated(0, 2 * perMm)), thumbnailAgain = allocated(0.15, QRectF());
    // The tile's decode is about 900 x 680 pixels, the tile itself a strip.
    QVERIFY2(tileAgain > 0 && tileAgain < firstTile / 4,
             qPrintable(QStringLiteral("the next tile took %1 bytes, the first %2").arg(tileAgain).arg(firstTile)));
    QVERIFY2(
        thumbnailAgain > 0 && thumbnailAgain < firstThumbnail,
        qPrintable(
            QStringLiteral("the thumbnail again took %1 bytes, at first %2").arg(thumbnailAgain).arg(firstThumbnail)));
}

// A large scan zoomed through many steps on one page is decoded for each zoom, but kept at two
// sizes at most, not at every zoom drawn.
void TestFixDocRender::pictureKeptAtTwoSizesAtMost()
{
    const QSize side(2000, 1500);
    auto doc =
        Document::openData(pictureDocument(grainPicture(side, "JPEG"), QSizeF(160, 120)), QStringLiteral("scan.ofd"));
    QVERIFY(doc);
    const double perMm = 96 / 25.4;
    const double whole = side.width() / (160 * perMm); // the zoom that draws the picture at its own size
    // A strip of the page: its buffer is small beside the decoded picture.
    const QRectF strip(40 * perMm, 60 * perMm, 10 * perMm, 2 * perMm);
    QVERIFY(!doc->render(1, whole * 0.5, 0, strip).isNull());
    const qint64 before = fvPeakResidentFromNowKb();
    const int steps = 10;
    for (int i = 1; i <= steps; ++i)
        QVERIFY(!doc->render(1, whole * (0.5 + 0.45 * i / steps), 0, strip).isNull());
    const qint64 grownKb = fvPeakResidentKb() - before;
    const qint64 pictureKb = qint64(side.width()) * side.height() * 4 / 1024;
    // Every zoom kept would be about five pictures; two kept and one decoding stay under three.
    QVERIFY2(before > 0 && grownKb < 3 * pictureKb,
             qPrintable(QStringLiteral("%1 kB for pictures of %2 kB").arg(grownKb).arg(pictureKb)));
}

void TestFixDocRender::picturesAveragedToTheDrawnSize_data()
{
    QTest::addColumn<QSize>("native");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("grey");
    // Pages of 160 x 120 mm: at scale 1 about 605 x 454 pixels.
    QTest::newRow("from 1/8") << QSize(1600, 1200) << 0.3 << false;
    QTest::newRow("from 4/8") << QSize(1600, 1200) << 1.0 << false;
    QTest::newRow("from 4/8, grey") << QSize(1600, 1200) << 1.0 << true;
    QTest::newRow("from the whole picture") << QSize(1600, 1200) << 1.9 << false;
    QTest::newRow("odd sizes") << QSize(1001, 777) << 0.77 << false;
    QTest::newRow("large, on a second thread") << QSize(2400, 1800) << 1.0 << false;
    QTest::newRow("drawn larger than the picture") << QSize(400, 300) << 1.0 << false;
    QTest::newRow("tiny: many picture pixels a pixel") << QSize(1600, 1200) << 0.02 << false;
}

// A picture decoded smaller than the picture itself keeps its colours to every edge (no row or
// column left out or shifted) and its halves meet in the middle.
void TestFixDocRender::picturesAveragedToTheDrawnSize()
{
    QFETCH(QSize, native);
    QFETCH(double, scale);
    QFETCH(bool, grey);
    const QRgb left = grey ? qRgb(60, 60, 60) : qRgb(200, 40, 30),
               right = grey ? qRgb(220, 220, 220) : qRgb(30, 90, 210);
    auto doc = Document::openData(pictureDocument(halvesJpeg(native, left, right, grey), QSizeF(160, 120)),
                                  QStringLiteral("h.ofd"));
    QVERIFY(doc);
    const QImage img = doc->render(1, scale);
    QVERIFY(!img.isNull());
    const int w = img.width(), h = img.height();
    int split = -1;
    for (int y : {1, h / 3, h / 2, h - 2}) {
        for (int x = 1; x < w - 1; ++x) {
            const QRgb want = x < w / 2 - 2 ? left : x > w / 2 + 1 ? right : 0;
            if (want)
                QVERIFY2(
                    colourOff(img.pixel(x, y), want) < 24,
                    qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(QColor(img.pixel(x, y)).name())));
        }
        for (int x = 1; x < w - 1 && split < 0; ++x)
            if (colourOff(img.pixel(x, y), right) < colourOff(img.pixel(x, y), left))
                split = x;
    }
    QVERIFY2(qAbs(split - w / 2) <= 1, qPrintable(QStringLiteral("halves meet at %1 of %2").arg(split).arg(w)));
}

namespace {
// A JPEG of grain that hardly compresses: `bytes` or more of data.
QByteArray grainJpeg(int bytes)
{
    QImage img(1400, 1100, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb(int(seed >> 24) / 2, int((seed >> 16) & 255) / 2, int((seed >> 8) & 255) / 2);
        }
    }
    const QByteArray out = jpegOf(img, false, 98);
    return out.size() >= bytes ? out : QByteArray();
}

// `zip` with one byte in the middle of the packed data of `name` turned over.
QByteArray damagePart(QByteArray zip, const QByteArray& name)
{
    for (int pos = zip.indexOf("PK\x03\x04"); pos >= 0; pos = zip.indexOf("PK\x03\x04", pos + 4)) {
        const uchar* h = reinterpret_cast<const uchar*>(zip.constData() + pos);
        const int nameLen = h[26] | h[27] << 8, extraLen = h[28] | h[29] << 8;
        const quint32 packed = quint32(h[18] | h[19] << 8 | h[20] << 16 | quint32(h[21]) << 24);
        if (zip.mid(pos + 30, nameLen) != name)
            continue;
        const int at = pos + 30 + nameLen + extraLen + int(packed / 2);
        zip[at] = char(zip[at] ^ 0x5a);
        return zip;
    }
    return QByteArray();
}

// The mean grey of the middle half of `img`.
int meanGrey(const QImage& img)
{
    qint64 sum = 0, n = 0;
    for (int y = img.height() / 4; y < img.height() * 3 / 4; y += 3)
        for (int x = img.width() / 4; x < img.width() * 3 / 4; x += 3, ++n)
            sum += qGray(img.pixel(x, y));
    return n ? int(sum / n) : 255;
}
} // namespace

void TestFixDocRender::pictureParts_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("replaced"); // the part as an edit left it, not as read from the package
    QTest::addColumn<bool>("fromFile"); // opened from a file (parts read from it) or from bytes
    const QByteArray small = jpegOf(quadrants(false), false), large = grainJpeg(1200 * 1024);
    QVERIFY(!large.isEmpty());
    for (bool file : {false, true}) {
        const char* from = file ? "file" : "bytes";
        QTest::addRow("small, %s", from) << small << false << false << file;
        QTest::addRow("small, damaged, %s", from) << small << true << false << file;
        QTest::addRow("large, inflated ahead, %s", from) << large << false << false << file;
        QTest::addRow("large, damaged, %s", from) << large << true << false << file;
        QTest::addRow("replaced by an edit, %s", from) << large << false << true << file;
    }
}

// Pictures read piece by piece (from the package's bytes or its file) show as when read whole;
// a part whose data does not match its checksum shows nothing rather than a half-read picture.
void TestFixDocRender::pictureParts()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, damaged);
    QFETCH(bool, replaced);
    QFETCH(bool, fromFile);
    QImage blank(16, 16, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QByteArray ofd = pictureDocument(replaced ? jpegOf(blank, false) : jpeg, QSizeF(160, 120));
    if (damaged)
        ofd = damagePart(ofd, "Doc_0/Res/image_5.jpeg");
    QVERIFY(!ofd.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ofd"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(ofd) == ofd.size());
    f.close();
    auto doc = fromFile ? Document::open(path) : Document::openData(ofd, QStringLiteral("p.ofd"));
    QVERIFY(doc);
    if (replaced)
        QVERIFY(doc->setPartData(QStringLiteral("Doc_0/Res/image_5.jpeg"), jpeg));
    for (double scale : {0.5, 2.0}) {
        const QImage img = doc->render(1, scale);
        QVERIFY(!img.isNull());
        const int grey = meanGrey(img);
        if (damaged)
            QVERIFY2(grey == 255, qPrintable(QStringLiteral("scale %1: grey %2").arg(scale).arg(grey)));
        else
            QVERIFY2(grey < 200, qPrintable(QStringLiteral("scale %1: grey %2").arg(scale).arg(grey)));
    }
}

// A document opened from a file keeps the file as it was opened: writing over it, saving over
// it and going on editing, rendering and saving keeps every part.
void TestFixDocRender::fileReadAcrossSaves()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ofd"));
    const QByteArray ofd = pictureDocument(jpegOf(quadrants(false), false), QSizeF(160, 120));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(ofd) == ofd.size());
    f.close();
    auto doc = Document::open(path);
    QVERIFY(doc);
    // Another program writing over the file in place changes nothing of the open document.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(ofd.size(), 'x')) == ofd.size());
    f.close();
    QCOMPARE(doc->content(), ofd);
    const QImage before = doc->render(1, 0.5);
    QVERIFY(meanGrey(before) < 200);
    for (int round = 1; round <= 2; ++round) {
        Annotation a;
        a.page = 1;
        a.type = QStringLiteral("Highlight");
        a.boundary = QRectF(10 * round, 10, 20, 10);
        QVERIFY(doc->addAnnotation(a) > 0);
        QString err;
        QVERIFY2(doc->save(&err), qPrintable(err));
        QCOMPARE(doc->render(1, 0.5, 0, QRectF(), RenderContent), before);
    }
    auto again = Document::open(path);
    QVERIFY(again);
    QCOMPARE(again->annotations(1).size(), 2);
    QCOMPARE(again->render(1, 0.5, 0, QRectF(), RenderContent), before);
    QCOMPARE(again->partData(QStringLiteral("Doc_0/Res/image_5.jpeg")), jpegOf(quadrants(false), false));
}

// Latin letters of a Chinese font the system lacks are drawn from a stand-in whose letters are
// wider than the half-width cells the document gives them: each stays in its own cell, here and
// in the exported PDF as poppler shows it.
void TestFixDocRender::standInLettersKeepTheirCells()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 10 100 20\" Font=\"1\" Size=\"10\">"
                             "<ofd:TextCode X=\"0\" Y=\"10\" DeltaX=\"5 5 5 5 5\">OOOWWW</ofd:TextCode></ofd:TextObject>"),
              QSizeF(120, 40));
    QString err;
    auto doc = Document::openData(b.build(), QStringLiteral("cells.ofd"), &err);
    QVERIFY2(doc, qPrintable(err));
    const double scale = 2;   // 7.56 pixels a millimetre
    const QImage page = doc->render(1, scale);
    const int top = int(12 * 96 / 25.4 * scale), bottom = int(20 * 96 / 25.4 * scale);
    const QVector<QPair<int, int>> ours = inkColumns(page, top, bottom);
    QCOMPARE(ours.size(), 6);
    const double cell = 5 * 96 / 25.4 * scale;
    for (int i = 0; i < ours.size(); ++i)
        QVERIFY2(ours[i].first >= (10 + 5 * i) * 96 / 25.4 * scale - 1 && ours[i].second <= (10 + 5 * i) * 96 / 25.4 * scale + cell + 1,
                 qPrintable(QStringLiteral("letter %1 at %2..%3").arg(i).arg(ours[i].first).arg(ours[i].second)));

    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        QSKIP("pdftoppm is not installed");
    QTemporaryDir dir;
    QVERIFY2(doc->exportPdf(dir.filePath(QStringLiteral("cells.pdf")), {1}, &err), qPrintable(err));
    QProcess p;
    p.start(pdftoppm, {QStringLiteral("-r"), QString::number(96 * scale), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                       dir.filePath(QStringLiteral("cells.pdf")), dir.filePath(QStringLiteral("poppler"))});
    QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    const QImage theirs = QImage(dir.filePath(QStringLiteral("poppler.png")));
    QCOMPARE(theirs.size(), page.size());
    const QVector<QPair<int, int>> shown = inkColumns(theirs, top, bottom);
    QCOMPARE(shown.size(), ours.size());
    for (int i = 0; i < ours.size(); ++i)
        QVERIFY2(qAbs(shown[i].first - ours[i].first) <= 2 && qAbs(shown[i].second - ours[i].second) <= 2,
                 qPrintable(QStringLiteral("letter %1: %2..%3 in poppler, %4..%5 here").arg(i).arg(shown[i].first)
                                .arg(shown[i].second).arg(ours[i].first).arg(ours[i].second)));
}

namespace {
// One page of 100 x 30 mm with `codes` (TextCode elements) in font 1, named `font`, 10 mm high.
std::unique_ptr<Document> runPage(const QString& font, const QString& codes)
{
    OfdBuilder b;
    b.addFont(1, font);
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"0 0 100 30\" Font=\"1\" Size=\"10\">%1"
                             "</ofd:TextObject>")
                  .arg(codes),
              QSizeF(100, 30));
    return Document::openData(b.build(), QStringLiteral("run.ofd"));
}

// A TextCode at `x` (mm) with the distances `deltas` (ems of 10 mm; OFD writers give none to a
// run's last character).
QString runCode(double x, const QString& text, const QVector<double>& deltas)
{
    QStringList d;
    for (double w : deltas)
        d << QString::number(w * 10);
    return QStringLiteral("<ofd:TextCode X=\"%1\" Y=\"20\"%2>%3</ofd:TextCode>")
        .arg(x)
        .arg(d.isEmpty() ? QString() : QStringLiteral(" DeltaX=\"%1\"").arg(d.join(QLatin1Char(' '))))
        .arg(text);
}

// Pixels inked (grey below 128) in `a` with no ink within a pixel of them in `b`.
int inkApart(const QImage& a, const QImage& b)
{
    auto ink = [](const QImage& img, int x, int y) {
        return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
    };
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!ink(a, x, y))
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = ink(b, x + dx, y + dy);
            apart += near ? 0 : 1;
        }
    return apart;
}

int inkCount(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}
} // namespace

void TestFixDocRender::glyphsKeepTheirFontWidths_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<double>>("widths"); // ems, as the named font sets the characters
    QTest::addColumn<QByteArray>("twin");        // the standard PDF font that draws the same, or none
    // Chinese fonts the system lacks: their stand-ins set Chinese a whole cell wide, as the fonts do.
    for (const char* font : {"宋体", "黑体", "楷体"}) {
        const QString name = QString::fromUtf8(font);
        QTest::addRow("%s, last wider", font)
            << name << QStringLiteral("2022年") << QVector<double>{0.5, 0.5, 0.5, 0.5, 1} << QByteArray();
        QTest::addRow("%s, last narrower", font)
            << name << QStringLiteral("数量") << QVector<double>{1.5, 1} << QByteArray();
    }
    QTest::newRow("Times, last wider") << QStringLiteral("Times-Roman") << QStringLiteral("iW")
                                       << QVector<double>{0.278, 0.944} << QByteArray("Times-Roman");
    QTest::newRow("Times, last narrower") << QStringLiteral("Times-Roman") << QStringLiteral("Wi")
                                          << QVector<double>{0.944, 0.278} << QByteArray("Times-Roman");
    QTest::newRow("Helvetica, last wider")
        << QStringLiteral("Helvetica") << QStringLiteral("page 2")
        << QVector<double>{0.556, 0.556, 0.556, 0.556, 0.278, 0.556} << QByteArray("Helvetica");
    QTest::newRow("Helvetica, last narrower") << QStringLiteral("Helvetica") << QStringLiteral("Wi")
                                              << QVector<double>{0.944, 0.222} << QByteArray("Helvetica");
    QTest::newRow("Courier") << QStringLiteral("Courier") << QStringLiteral("i W") << QVector<double>{0.6, 0.6, 0.6}
                             << QByteArray("Courier");
}

// A run's last character, which DeltaX gives no distance, is as wide as its font makes it (a
// standard PDF font: its standard widths), whatever the distance before it: in the page's
// character boxes, and drawn as the font draws it alone and as poppler draws the same text in
// the standard font.
void TestFixDocRender::glyphsKeepTheirFontWidths()
{
    QFETCH(QString, font);
    QFETCH(QString, text);
    QFETCH(QVector<double>, widths);
    QFETCH(QByteArray, twin);
    const QVector<double> deltas = widths.mid(0, widths.size() - 1);
    auto doc = runPage(font, runCode(10, text, deltas));
    QVERIFY(doc);
    const QList<TextChar> chars = doc->pageText(1);
    QCOMPARE(chars.size(), text.size());
    for (int i = 0; i < chars.size(); ++i) {
        const double want = widths[i] * 10 * 96 / 25.4;
        QVERIFY2(qAbs(chars[i].rect.width() - want) <= 1, qPrintable(QStringLiteral("%1: box %2 px wide, the font's %3")
                                                                         .arg(chars[i].text)
                                                                         .arg(chars[i].rect.width())
                                                                         .arg(want)));
    }

    // The last character drawn as a run of its own draws it, where DeltaX would have put it.
    double last = 10;
    for (int i = 0; i + 1 < widths.size(); ++i)
        last += widths[i] * 10;
    auto alone = runPage(font, runCode(10, text.chopped(1), deltas) + runCode(last, text.right(1), {}));
    QVERIFY(alone);
    const double scale = 2;
    const QImage page = doc->render(1, scale), apart = alone->render(1, scale);
    QVERIFY(!page.isNull());
    const int ink = inkCount(page);
    QVERIFY(ink > 0);
    QVERIFY2(inkApart(page, apart) + inkApart(apart, page) <= ink / 100,
             qPrintable(QStringLiteral("%1 of %2 inked pixels differ from the last character drawn alone")
                            .arg(inkApart(page, apart) + inkApart(apart, page))
                            .arg(ink)));

    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        QSKIP("pdftoppm is not installed");
    QTemporaryDir dir;
    // A PDF file's page as poppler draws it, with as many inked pixels as ours apart from ours at most.
    auto drawnAlike = [&](const QString& file, const char* what) {
        QProcess p;
        p.start(pdftoppm, {QStringLiteral("-r"), QString::number(96 * scale), QStringLiteral("-png"),
                           QStringLiteral("-singlefile"), file, dir.filePath(QStringLiteral("poppler"))});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("%1: pdftoppm failed").arg(QLatin1String(what));
        const QImage theirs(dir.filePath(QStringLiteral("poppler.png")));
        // A written page size may be rounded to whole points.
        if (qAbs(theirs.width() - page.width()) > 2 || qAbs(theirs.height() - page.height()) > 2)
            return QStringLiteral("%1: poppler's page is of another size").arg(QLatin1String(what));
        const int differ = inkApart(page, theirs) + inkApart(theirs, page);
        return differ <= ink * 3 / 100 ? QString()
                                       : QStringLiteral("%1: %2 of %3 inked pixels differ from poppler's")
                                             .arg(QLatin1String(what))
                                             .arg(differ)
                                             .arg(ink);
    };
    // The page converted to PDF keeps the widths.
    QString err;
    QVERIFY2(doc->exportPdf(dir.filePath(QStringLiteral("exported.pdf")), {1}, &err), qPrintable(err));
    const QString exported = drawnAlike(dir.filePath(QStringLiteral("exported.pdf")), "exported");
    QVERIFY2(exported.isEmpty(), qPrintable(exported));

    if (twin.isEmpty())
        return;
    const double pt = 72 / 25.4;
    const QByteArray content = "BT /F1 " + QByteArray::number(10 * pt) + " Tf " + QByteArray::number(10 * pt) + " "
                               + QByteArray::number(10 * pt) + " Td (" + text.toLatin1() + ") Tj ET";
    const QByteArray pdf = handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(100 * pt) + " "
            + QByteArray::number(30 * pt) + "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /" + twin + " >>",
    });
    QFile f(dir.filePath(QStringLiteral("twin.pdf")));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(pdf) == pdf.size());
    f.close();
    const QString twinDrawn = drawnAlike(f.fileName(), "twin");
    QVERIFY2(twinDrawn.isEmpty(), qPrintable(twinDrawn));
}

namespace {
// The colour channel two renders differ most in, and where.
int channelApart(const QImage& a, const QImage& b, QPoint* at)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = qMax(qMax(qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q))), qAbs(qBlue(p) - qBlue(q)));
            if (d > worst) {
                worst = d;
                *at = QPoint(x, y);
            }
        }
    return worst;
}
} // namespace

void TestFixDocRender::strokesAsQtStrokesThem_data()
{
    QTest::addColumn<QString>("data"); // path data, mm
    QTest::addColumn<double>("width"); // line width, mm
    QTest::addColumn<int>("join");     // a Qt::PenJoinStyle
    QTest::addColumn<int>("cap");      // a Qt::PenCapStyle
    QTest::addColumn<QString>("ctm");  // empty: none
    QTest::addColumn<int>("alpha");    // of the stroke colour
    // A pen stroke as handwriting pads write it: many short, gently turning lines.
    QString hand = QStringLiteral("M 8 30");
    for (int i = 1; i <= 60; ++i)
        hand += QStringLiteral(" L %1 %2").arg(8 + i * 0.7).arg(30 + 12 * std::sin(i * 0.23) + 3 * std::sin(i * 1.7));
    const QString zigzag = QStringLiteral("M 6 50 L 16 10 L 24 48 L 30 14 L 40 52 L 41 12 L 54 30");
    // Segments far shorter than the pen is wide, turning every way.
    QString shortSteps = QStringLiteral("M 30 30");
    for (int i = 1; i <= 40; ++i)
        shortSteps +=
            QStringLiteral(" L %1 %2").arg(30 + 0.3 * i * std::cos(i * 2.1)).arg(30 + 0.3 * i * std::sin(i * 2.1));
    const QString spike = QStringLiteral("M 10 40 L 50 30 L 12 34 L 48 12");
    const QString crossing = QStringLiteral("M 10 10 L 50 50 L 52 20 M 10 50 L 50 10 L 20 8");
    QTest::newRow("handwriting, round") << hand << 0.35 << int(Qt::RoundJoin) << int(Qt::RoundCap) << QString() << 255;
    QTest::newRow("handwriting, thick, see-through")
        << hand << 1.6 << int(Qt::RoundJoin) << int(Qt::RoundCap) << QString() << 128;
    QTest::newRow("zigzag, thick round") << zigzag << 3.0 << int(Qt::RoundJoin) << int(Qt::RoundCap) << QString()
                                         << 255;
    QTest::newRow("zigzag, bevel and butt")
        << zigzag << 2.0 << int(Qt::BevelJoin) << int(Qt::FlatCap) << QString() << 255;
    QTest::newRow("zigzag, square caps") << zigzag << 1.5 << int(Qt::RoundJoin) << int(Qt::SquareCap) << QString()
                                         << 255;
    QTest::newRow("short steps under a wide pen")
        << shortSteps << 2.5 << int(Qt::RoundJoin) << int(Qt::RoundCap) << QString() << 255;
    QTest::newRow("sharp spikes") << spike << 1.2 << int(Qt::RoundJoin) << int(Qt::RoundCap) << QString() << 255;
    QTest::newRow("crossing subpaths") << crossing << 0.8 << int(Qt::RoundJoin) << int(Qt::RoundCap) << QString()
                                       << 200;
    QTest::newRow("turned and mirrored") << zigzag << 0.9 << int(Qt::RoundJoin) << int(Qt::RoundCap)
                                         << "0.6 -0.7 -0.7 -0.6 60 60" << 255;
    QTest::newRow("scaled unit") << hand << 1.0 << int(Qt::RoundJoin) << int(Qt::RoundCap) << "0.3528 0 0 0.3528 10 10"
                                 << 255;
    // Hairlines, squeezed pens, curves, miters, closed shapes, turning back.
    QTest::newRow("hairline") << hand << 0.0 << int(Qt::RoundJoin) << int(Qt::RoundCap) << QString() << 255;
    QTest::newRow("under a pixel") << zigzag << 0.2 << int(Qt::RoundJoin) << int(Qt::RoundCap) << QString() << 255;
    QTest::newRow("squeezed") << zigzag << 1.0 << int(Qt::RoundJoin) << int(Qt::RoundCap) << "1 0 0 0.4 0 10" << 255;
    QTest::newRow("curves") << "M 10 10 B 60 10 0 50 50 50" << 1.5 << int(Qt::RoundJoin) << int(Qt::RoundCap)
                            << QString() << 255;
    QTest::newRow("miter") << zigzag << 1.5 << int(Qt::MiterJoin) << int(Qt::FlatCap) << QString() << 255;
    QTest::newRow("closed") << "M 10 10 L 50 12 L 30 50 C" << 2.0 << int(Qt::RoundJoin) << int(Qt::RoundCap)
                            << QString() << 255;
    QTest::newRow("straight back") << "M 10 20 L 50 20 L 30 20" << 2.0 << int(Qt::RoundJoin) << int(Qt::RoundCap)
                                   << QString() << 255;
    QTest::newRow("repeated point") << "M 10 20 L 30 20 L 30 20 L 40 40" << 2.0 << int(Qt::RoundJoin)
                                    << int(Qt::RoundCap) << QString() << 255;
}

// A stroked path looks as Qt's stroker draws it with the pen its attributes name (the
// painter's own strokePath under the object's and the page's transform), at 96 and 300 dpi.
// Any faster way of stroking must keep to this: the edge pixels of Qt's outline, arcs that
// overlap the segments included, are what every page shows today.
void TestFixDocRender::strokesAsQtStrokesThem()
{
    QFETCH(QString, data);
    QFETCH(double, width);
    QFETCH(int, join);
    QFETCH(int, cap);
    QFETCH(QString, ctm);
    QFETCH(int, alpha);
    const QColor colour(30, 60, 200, alpha);
    OfdBuilder b;
    const auto joinName = QHash<int, QString>{{Qt::RoundJoin, QStringLiteral("Round")},
                                              {Qt::BevelJoin, QStringLiteral("Bevel")},
                                              {Qt::MiterJoin, QStringLiteral("Miter")}}
                              .value(join);
    const auto capName = QHash<int, QString>{{Qt::RoundCap, QStringLiteral("Round")},
                                             {Qt::SquareCap, QStringLiteral("Square")},
                                             {Qt::FlatCap, QStringLiteral("Butt")}}
                             .value(cap);
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"10\" Boundary=\"0 0 60 60\" LineWidth=\"%1\" Join=\"%2\" Cap=\"%3\""
                             " MiterLimit=\"4\"%4>"
                             "<ofd:StrokeColor Value=\"30 60 200\" Alpha=\"%5\"/>"
                             "<ofd:AbbreviatedData>%6</ofd:AbbreviatedData></ofd:PathObject>")
                  .arg(width)
                  .arg(joinName, capName, ctm.isEmpty() ? QString() : QStringLiteral(" CTM=\"%1\"").arg(ctm))
                  .arg(alpha)
                  .arg(data),
              QSizeF(60, 60));
    auto doc = Document::openData(b.build(), QStringLiteral("t.ofd"));
    QVERIFY(doc);
    QPainterPath path;
    const QStringList t = data.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < t.size();) {
        const QString op = t[i++];
        auto at = [&](int k) { return QPointF(t[i + 2 * k].toDouble(), t[i + 2 * k + 1].toDouble()); };
        if (op == QLatin1String("M"))
            path.moveTo(at(0)), i += 2;
        else if (op == QLatin1String("L"))
            path.lineTo(at(0)), i += 2;
        else if (op == QLatin1String("B"))
            path.cubicTo(at(0), at(1), at(2)), i += 6;
        else if (op == QLatin1String("C"))
            path.closeSubpath();
    }
    QTransform objectCtm;
    const QStringList m = ctm.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (m.size() == 6)
        objectCtm = QTransform(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble(), m[4].toDouble(),
                               m[5].toDouble());
    QPen pen(colour, width, Qt::SolidLine, Qt::PenCapStyle(cap), Qt::PenJoinStyle(join));
    pen.setMiterLimit(4);
    pen.setCosmetic(width <= 0);
    for (double scale : {1.0, 300.0 / 96}) {
        const QImage ours = doc->render(1, scale);
        QImage qts(ours.size(), QImage::Format_RGB32);
        qts.fill(Qt::white);
        QPainter p(&qts);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const double px = 96 / 25.4 * scale;
        p.setTransform(objectCtm * QTransform::fromScale(px, px));
        p.strokePath(path, pen);
        p.end();
        QPoint at;
        QImage paper(qts.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QVERIFY2(channelApart(qts, paper, &at) > 100, "nothing drawn");
        const int apart = channelApart(ours, qts, &at);
        if (apart > 10 && qEnvironmentVariableIsSet("FIXDOC_KEEP_DIFFS")) { // into the run's folder
            ours.save(QStringLiteral("stroke-ours.png"));
            qts.save(QStringLiteral("stroke-qt.png"));
        }
        // Edge coverage may differ by what antialiasing rounds (4 %), nothing more.
        QVERIFY2(
            apart <= 10,
            qPrintable(QStringLiteral("scale %1: %2 apart at %3,%4").arg(scale).arg(apart).arg(at.x()).arg(at.y())));
        if (qEnvironmentVariableIsSet("FIXDOC_PRINT_DIFFS"))
            qInfo("scale %.2f: %d apart", scale, apart);
    }
}

namespace {
// An A4 page of text in an installed font, see-through coloured squares and a picture.
QByteArray mixedPage()
{
    OfdBuilder b;
    b.addSystemFont(1, QStringLiteral("宋体"), false, false);
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(20, 120, 220, 160));
    QPainter(&picture).fillRect(QRect(5, 5, 20, 10), QColor(230, 200, 10));
    b.addImage(5, pngBytes(picture));
    QString objects = QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 10 180 30\" Font=\"1\" Size=\"7\">"
                                     "<ofd:FillColor Value=\"30 60 200\"/>"
                                     "<ofd:TextCode X=\"0\" Y=\"10\">中文字体 Hamburgefonstiv</ofd:TextCode></ofd:TextObject>"
                                     "<ofd:ImageObject ID=\"11\" Boundary=\"30 150 90 60\" CTM=\"90 0 0 60 0 0\" "
                                     "ResourceID=\"5\"/>");
    for (int i = 0; i < 6; ++i)
        objects += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 40.3 40.7\" Fill=\"true\" Alpha=\"%4\">"
                                  "<ofd:FillColor Value=\"%5 90 %6\"/>"
                                  "<ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 L 0 40 C</ofd:AbbreviatedData>"
                                  "</ofd:PathObject>")
                       .arg(20 + i)
                       .arg(15.3 + 25 * i)
                       .arg(60.7 + 9 * i)
                       .arg(90 + 30 * i)
                       .arg(40 * i)
                       .arg(250 - 40 * i);
    b.addPage(objects);
    return b.build();
}
} // namespace

void TestFixDocRender::threeBytePages_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QRectF>("region");
    const QByteArray page = mixedPage();
    // Over two megabytes: the page is painted on mapped memory of the document's own.
    QTest::newRow("whole page") << page << "p.ofd" << 1.0 << 0.0 << QRectF();
    QTest::newRow("odd part") << page << "p.ofd" << 1.7 << 0.0 << QRectF(41.3, 200.1, 333.3, 97.7);
    QTest::newRow("turned") << page << "p.ofd" << 0.9 << 270.0 << QRectF();
    QImage picture(91, 37, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 90, 100));
    QTest::newRow("see-through picture file") << pngBytes(picture) << "p.png" << 1.0 << 0.0 << QRectF();
}

// Pages asked for in three-byte pixels are today's four-byte pages, packed in place, and
// keep their memory after the document that made them is gone.
void TestFixDocRender::threeBytePages()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(double, scale);
    QFETCH(double, rotation);
    QFETCH(QRectF, region);
    auto doc = Document::openData(file, name);
    QVERIFY(doc);
    QImage four;
    QString differs = threeByteRenderDiffers(*doc, 1, scale, rotation, region, RenderDefault, &four);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QImage paper(four.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QVERIFY(four != paper);
    RenderRequest request;
    request.format = QImage::Format_RGB888;
    const QImage kept = doc->render(1, scale, rotation, region, request);
    doc.reset();
    differs = threeBytesDiffer(kept, four);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

QTEST_MAIN(TestFixDocRender)
// A view refuses a raster past its bound, but a print render is one sheet at the printer's
// resolution (an A4 sheet at 1200 dpi has 139 million pixels) and must still come.
void TestFixDocRender::printSheetsLargerThanViews()
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::black);
    auto doc = Document::openData(pngBytes(picture), QStringLiteral("p.png"));
    QVERIFY(doc);
    const QSizeF size = doc->pageSize(1);
    // About 80 million pixels: past the view's bound, within the print bound; three bytes a pixel.
    const double scale = std::sqrt(80e6 / (size.width() * size.height()));
    RenderRequest view;
    view.format = QImage::Format_RGB888;
    QVERIFY(doc->render(1, scale, 0, QRectF(), view).isNull());
    RenderRequest print = view;
    print.flags = RenderForPrint | RenderContent;
    const QImage sheet = doc->render(1, scale, 0, QRectF(), print);
    QVERIFY(!sheet.isNull());
    QVERIFY(qint64(sheet.width()) * sheet.height() > Document::kMaxRenderPixels);
    QCOMPARE(sheet.pixelColor(sheet.width() / 2, sheet.height() / 2), QColor(Qt::black));
}

#include "tst_fixdoc_render.moc"
