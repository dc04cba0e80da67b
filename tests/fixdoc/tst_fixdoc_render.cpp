// Renders side by side, renders cut short by their abort predicate, and edits
// between renders.
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <atomic>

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
} // namespace

class TestFixDocRender : public QObject
{
    Q_OBJECT
private slots:
    void rendersRunSideBySide();
    void abortStopsBetweenObjects();
    void editsBetweenRenders();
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

QTEST_MAIN(TestFixDocRender)
#include "tst_fixdoc_render.moc"
