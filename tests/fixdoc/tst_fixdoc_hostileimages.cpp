// Hostile pictures made in the test, each opened and drawn as a thumbnail by a child process of
// this program, which reports whether it opened and drew, and its peak resident memory.
#include "selfchild.h"
#include "hostilepictures.h"
#include "ofdbuilder.h"
#include "peakmemory.h"

#include <fixdoc/fixdocument.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

using namespace fixdoc;

namespace {

const char kChildEnv[] = "FIXDOC_HOSTILE_IMAGE";
const qint64 kPeakLimitKb = 500 * 1024;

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
    void framesPastTheBoundRefusedWithWords();

private:
    QTemporaryDir m_dir;
};

void TestHostileImages::openAndDrawEndInBoundedMemory_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("PNG, zTXt of 1 GB") << hostilePngWithText("zTXt") << "text.png" << true << true;
    QTest::newRow("PNG, iTXt of 1 GB") << hostilePngWithText("iTXt") << "text.png" << true << true;
    // A chunk that runs past the file's end is refused before any reader trusts its length; a page
    // drawing such a picture is drawn without it.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "sCAL", "pCAL"}) {
        QTest::addRow("PNG cut off in a %s of 2 GB", type) << truncatedChunkPng(type) << "cut.png" << false << false;
        OfdBuilder b;
        b.addImage(5, truncatedChunkPng(type));
        b.addPage(QStringLiteral("<ofd:ImageObject ID=\"10\" Boundary=\"0 0 120 80\" CTM=\"120 0 0 80 0 0\" "
                                 "ResourceID=\"5\"/>"));
        QTest::addRow("OFD page drawing a PNG cut off in a %s", type) << b.build() << "cut.ofd" << true << true;
    }
    QTest::newRow("JPEG 8000x8000 grey, 20000 scans")
        << hostileProgressiveJpeg(8000, 1, 20000) << "scans.jpg" << true << false;
    QTest::newRow("JPEG 8000x8000 colour, 20000 scans")
        << hostileProgressiveJpeg(8000, 3, 20000) << "scans.jpg" << true << false;
    QTest::newRow("JPEG 800x800 colour, 10 scans") << hostileProgressiveJpeg(800, 3, 10) << "few.jpg" << true << true;
}

void TestHostileImages::openAndDrawEndInBoundedMemory()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(bool, opened);
    QFETCH(bool, drawn);
    const QString path = m_dir.filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    QString why;
    const QByteArray first = fvSelfChildLines(kChildEnv, path, &why).value(0);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^opened=(\\d) drawn=(\\d) peak=(\\d+)$")).match(QString::fromUtf8(first));
    QVERIFY2(m.hasMatch(), first.constData());
    QCOMPARE(m.captured(1) == QLatin1String("1"), opened);
    QCOMPARE(m.captured(2) == QLatin1String("1"), drawn);
    QVERIFY2(m.captured(3).toLongLong() < kPeakLimitKb, qPrintable(m.captured(3) + " kB at the peak"));
}

// A picture of more frames than the engine takes is refused whole, saying why, rather than
// opened with its first frames as though they were all of it.
void TestHostileImages::framesPastTheBoundRefusedWithWords()
{
    QString why;
    QVERIFY(!Document::openData(hostileManyFramesGif(16, 10001), QStringLiteral("frames.gif"), &why));
    QVERIFY2(why.contains(QStringLiteral("图像帧数过多（10001 帧）")), qPrintable(why));
    auto doc = Document::openData(hostileManyFramesGif(16, 10000), QStringLiteral("frames.gif"), &why);
    QVERIFY2(doc, qPrintable(why));
    QCOMPARE(doc->pageCount(), 10000);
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
