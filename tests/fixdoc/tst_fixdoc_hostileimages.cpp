// Hostile pictures made in the test, each opened and drawn as a thumbnail by a child process of
// this program, which reports whether it opened and drew, and its peak resident memory.
#include "selfchild.h"
#include "bigpng.h"
#include "peakmemory.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

using namespace fixdoc;

namespace {

const char kChildEnv[] = "FIXDOC_HOSTILE_IMAGE";
const qint64 kPeakLimitKb = 500 * 1024;

// `megabytes` of zeros as one zlib stream, streamed so that the test never holds them.
QByteArray zlibZeros(int megabytes)
{
    static const QByteArray zeros(1024 * 1024, '\0');
    z_stream z{};
    deflateInit(&z, 9);
    QByteArray packed;
    char out[65536];
    for (int i = 0; i < megabytes; ++i) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(zeros.size());
        const int flush = i + 1 == megabytes ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof(out);
            deflate(&z, flush);
            packed.append(out, int(sizeof(out) - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return packed;
}

// A small real PNG with one compressed text chunk, before the pixels, that inflates to 1 GB.
QByteArray pngWithText(const char* type)
{
    static const QByteArray gigabyte = zlibZeros(1024);
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "png").write(img);
    // keyword, NUL, then zTXt: method; iTXt: compressed flag, method, language, NUL, keyword, NUL.
    const QByteArray body = QByteArray(type) == "zTXt" ? QByteArray("Comment\0\0", 9) + gigabyte
                                                       : QByteArray("Comment\0\1\0\0\0", 12) + gigabyte;
    const int afterHeader = 8 + 25;
    return png.left(afterHeader) + pngChunk(type, body) + png.mid(afterHeader);
}

void marker(QByteArray& b, int code, const QByteArray& body)
{
    b.append(char(0xff)).append(char(code));
    const int len = body.size() + 2;
    b.append(char(len >> 8)).append(char(len & 0xff)).append(body);
}

// A progressive JPEG of `side` × `side` pixels with `components` components and `scans` empty
// DC scans: every scan passes over every block of the picture.
QByteArray progressiveJpeg(int side, int components, int scans)
{
    QByteArray b("\xff\xd8", 2);
    marker(b, 0xdb, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray sof;
    sof.append(char(8))
        .append(char(side >> 8))
        .append(char(side & 0xff))
        .append(char(side >> 8))
        .append(char(side & 0xff));
    sof.append(char(components));
    for (int c = 1; c <= components; ++c)
        sof.append(char(c)).append(char(0x11)).append(char(0));
    marker(b, 0xc2, sof);
    // One DC code: length 1, symbol 0.
    marker(b, 0xc4, QByteArray(1, '\0') + QByteArray(1, '\1') + QByteArray(15, '\0') + QByteArray(1, '\0'));
    QByteArray sos;
    sos.append(char(components));
    for (int c = 1; c <= components; ++c)
        sos.append(char(c)).append(char(0));
    sos.append(char(0)).append(char(0)).append(char(0));
    for (int i = 0; i < scans; ++i)
        marker(b, 0xda, sos);
    return b.append("\xff\xd9", 2);
}

// The child's part: opens the picture, draws its first page as a thumbnail and reports.
int openInChild(const QString& path, const QString& name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    QString why;
    auto doc = Document::openData(f.readAll(), name, &why);
    bool drawn = false;
    if (doc)
        drawn = !doc->render(1, 0.1).isNull();
    std::printf("opened=%d drawn=%d peak=%lld\n%s\n", int(bool(doc)), int(drawn), fvPeakResidentKb(),
                why.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestHostileImages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void openAndDrawEndInBoundedMemory_data();
    void openAndDrawEndInBoundedMemory();

private:
    QTemporaryDir m_dir;
};

void TestHostileImages::openAndDrawEndInBoundedMemory_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("PNG, zTXt of 1 GB") << pngWithText("zTXt") << "text.png" << true;
    QTest::newRow("PNG, iTXt of 1 GB") << pngWithText("iTXt") << "text.png" << true;
    QTest::newRow("JPEG 8000x8000 grey, 20000 scans") << progressiveJpeg(8000, 1, 20000) << "scans.jpg" << false;
    QTest::newRow("JPEG 8000x8000 colour, 20000 scans") << progressiveJpeg(8000, 3, 20000) << "scans.jpg" << false;
    QTest::newRow("JPEG 800x800 colour, 10 scans") << progressiveJpeg(800, 3, 10) << "few.jpg" << true;
}

void TestHostileImages::openAndDrawEndInBoundedMemory()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(bool, drawn);
    const QString path = m_dir.filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    QString why;
    const QByteArray first = fvSelfChildLines(kChildEnv, path, &why).value(0);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^opened=1 drawn=(\\d) peak=(\\d+)$")).match(QString::fromUtf8(first));
    QVERIFY2(m.hasMatch(), first.constData());
    QCOMPARE(m.captured(1) == QLatin1String("1"), drawn);
    QVERIFY2(m.captured(2).toLongLong() < kPeakLimitKb, qPrintable(m.captured(2) + " kB at the peak"));
}

int main(int argc, char** argv)
{
    const QString child = qEnvironmentVariable(kChildEnv);
    QGuiApplication app(argc, argv);
    if (!child.isEmpty())
        return openInChild(child, QFileInfo(child).fileName());
    TestHostileImages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fixdoc_hostileimages.moc"
