// A file that another program changes while it is open in the desktop frame (a PDF, an OFD, a
// package): Ctrl+S, pressed by real input, asks before it writes over it, and the answer
// decides. "保存整个文档" writes the whole document as the window holds it (never an update
// after bytes it did not read), "另存为" writes it under the name picked and leaves the changed
// file alone, "取消" writes nothing; the edit stays in the window until a save succeeded. An
// unchanged file saves without a question.
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "OPGChildFrame.h"
#include "OPGDocument.h"
#include "OPGScene.h"
#include "OpgDocTestUtil.h"
#include "filebytes.h"
#include "ofdbuilder.h"
#include "xinput.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QByteArray pdfOf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i)
            writer.newPage();
        painter.drawText(QRect(0, 0, 2000, 400), Qt::AlignCenter, QStringLiteral("第 %1 页").arg(i + 1));
    }
    painter.end();
    return bytes;
}

QByteArray ofdOf(int pages)
{
    OfdBuilder b;
    for (int i = 0; i < pages; ++i)
        b.addPage(QString());
    return b.build();
}

QByteArray packageOf(int pages)
{
    return OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("c")),
                                   {{QStringLiteral("Component/c.ofd"), OpgDocTest::makeOfd(pages)}});
}

QByteArray documentOf(const QString& kind, int pages)
{
    if (kind == QLatin1String("pdf"))
        return pdfOf(pages);
    return kind == QLatin1String("ofd") ? ofdOf(pages) : packageOf(pages);
}

// Pages of the file and whether it holds an annotation; -1 pages when it does not open.
int pagesIn(const QString& kind, const QString& path, bool* annotated)
{
    *annotated = false;
    if (kind == QLatin1String("opg")) {
        OPGDocument doc;
        return doc.open(path) ? doc.pageCount() : -1;
    }
    auto doc = fixdoc::Document::open(path);
    if (!doc)
        return -1;
    for (int p = 1; p <= doc->pageCount(); ++p)
        *annotated |= !doc->annotations(p).isEmpty();
    return doc->pageCount();
}

// Runs `program` with `args` as another program of the machine would; true when it succeeded.
bool runOther(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestChangedOnDiskApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void askedBeforeWriting_data();
    void askedBeforeWriting();

private:
    // Changes `file` the way `how` says, from a second process, with `theirs` as its content.
    bool changeFile(const QString& how, const QString& file, const QString& theirs);
    bool isModified(QWidget* w) const;
    void focusView(QWidget* w) const;
    void dropEdits(QWidget* w) const;

    QTemporaryDir m_tmp;
    int m_case = 0;
};

void TestChangedOnDiskApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(false);
}

bool TestChangedOnDiskApp::changeFile(const QString& how, const QString& file, const QString& theirs)
{
    if (how == QLatin1String("overwritten"))
        return runOther(QStringLiteral("cp"), {theirs, file});
    if (how == QLatin1String("replaced"))
        return runOther(QStringLiteral("mv"), {theirs, file});
    if (how == QLatin1String("appended"))
        return runOther(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$1\" >> \"$2\""),
                                               QStringLiteral("sh"), theirs, file});
    // Same size, same modification time: only the bytes tell.
    return runOther(QStringLiteral("touch"), {QStringLiteral("-r"), file, theirs})
           && runOther(QStringLiteral("cp"), {QStringLiteral("--preserve=timestamps"), theirs, file});
}

bool TestChangedOnDiskApp::isModified(QWidget* w) const
{
    if (auto* fixed = qobject_cast<FVFixedChildFrame*>(w))
        return fixed->getDocChanged();
    auto* package = qobject_cast<OPGChildFrame*>(w);
    return package && package->getDoc() && package->getDoc()->isDocModifyed();
}

void TestChangedOnDiskApp::focusView(QWidget* w) const
{
    if (auto* fixed = qobject_cast<FVFixedChildFrame*>(w))
        fixed->getView()->setFocus();
    else if (auto* package = qobject_cast<OPGChildFrame*>(w))
        package->getScene()->setFocus();
}

void TestChangedOnDiskApp::dropEdits(QWidget* w) const
{
    if (auto* fixed = qobject_cast<FVFixedChildFrame*>(w))
        fixed->getDoc()->changeDocStatus(false);
    else if (auto* package = qobject_cast<OPGChildFrame*>(w))
        package->getDoc()->changeDocStatus(false);
}

void TestChangedOnDiskApp::askedBeforeWriting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("how"); // empty: left alone
    QTest::addColumn<int>("answer");  // the button pressed in the question
    const int whole = FVMessageBox::Yes, saveAs = FVMessageBox::No, cancel = FVMessageBox::Cancel;
    for (const char* kind : {"pdf", "ofd", "opg"})
        QTest::addRow("%s left alone", kind) << kind << QString() << 0;
    for (const char* how : {"overwritten", "replaced", "appended", "rewritten keeping size and time"})
        QTest::addRow("pdf %s, whole", how) << "pdf" << how << whole;
    QTest::addRow("pdf overwritten, save as") << "pdf"
                                              << "overwritten" << saveAs;
    QTest::addRow("pdf appended, cancel") << "pdf"
                                          << "appended" << cancel;
    QTest::addRow("ofd overwritten, whole") << "ofd"
                                            << "overwritten" << whole;
    QTest::addRow("ofd overwritten, cancel") << "ofd"
                                             << "overwritten" << cancel;
    QTest::addRow("opg overwritten, whole") << "opg"
                                            << "overwritten" << whole;
    QTest::addRow("opg overwritten, save as") << "opg"
                                              << "overwritten" << saveAs;
    QTest::addRow("opg replaced, cancel") << "opg"
                                          << "replaced" << cancel;
}

void TestChangedOnDiskApp::askedBeforeWriting()
{
    QFETCH(QString, kind);
    QFETCH(QString, how);
    QFETCH(int, answer);
    const QString folder = m_tmp.filePath(QStringLiteral("case%1").arg(++m_case));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/文档.") + kind;
    const QString theirs = folder + QStringLiteral("/theirs.") + kind;
    const QString elsewhere = folder + QStringLiteral("/另存.") + kind;
    const QByteArray ours = documentOf(kind, 6);
    QVERIFY(fvWriteBytes(file, ours));
    QByteArray other = documentOf(kind, 1);
    if (how.startsWith(QLatin1String("rewritten"))) {
        other = ours;
        other[other.size() / 2] = other.at(other.size() / 2) == ' ' ? '\n' : ' ';
    }
    QVERIFY(fvWriteBytes(theirs, other));

    FVFrame frame(nullptr, false);
    frame.setGeometry(QRect(0, 0, 1280, 900));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(frame.openFileByPath(file));
    QWidget* w = frame.activeMdiChild();
    QVERIFY(w);
    // The user's edit: a rectangle on the first page, or a change of the package.
    if (auto* fixed = qobject_cast<FVFixedChildFrame*>(w)) {
        QTRY_VERIFY_WITH_TIMEOUT(!fixed->getView()->isRendering(), 30000);
        QVERIFY(fixed->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(50, 50, 80, 40)));
    } else {
        auto* package = qobject_cast<OPGChildFrame*>(w);
        QVERIFY(package && package->getDoc());
        package->getDoc()->changeDocStatus(true);
    }
    QTRY_VERIFY(isModified(w));

    if (!how.isEmpty())
        QVERIFY2(changeFile(how, file, theirs), qPrintable(how));
    const QByteArray changed = fvReadBytes(file);

    FVTestSeams::reset();
    if (answer)
        FVTestSeams::queueMessageBoxAnswer(answer);
    if (answer == FVMessageBox::No)
        FVTestSeams::queueFileAnswer(elsewhere);
    frame.activateWindow();
    focusView(w);
    QVERIFY(fvXdo({"key", "ctrl+s"}));
    if (answer == FVMessageBox::Cancel)
        QTRY_VERIFY_WITH_TIMEOUT(!FVTestSeams::messageBoxes().isEmpty(), 10000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!isModified(w), 10000);

    const QList<FVTestSeams::MessageBoxRecord> boxes = FVTestSeams::messageBoxes();
    if (!answer) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().title, QStringLiteral("提示"));
        QVERIFY2(boxes.first().text.contains(QStringLiteral("已被其他程序修改")), qPrintable(boxes.first().text));
        QCOMPARE(boxes.first().buttons, int(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel));
        QCOMPARE(boxes.first().answer, answer);
        QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
        QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    }

    // Where the document went, it went whole: its six pages and the edit.
    const bool wrote = answer != FVMessageBox::Cancel;
    const QString written = answer == FVMessageBox::No ? elsewhere : file;
    if (answer == FVMessageBox::No || answer == FVMessageBox::Cancel)
        QCOMPARE(fvReadBytes(file), changed);
    QCOMPARE(isModified(w), !wrote);
    if (wrote) {
        bool annotated = false;
        QCOMPARE(pagesIn(kind, written, &annotated), 6);
        if (kind != QLatin1String("opg"))
            QVERIFY(annotated);
    }
    dropEdits(w); // the frame closes without a question
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestChangedOnDiskApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_changedondiskapp.moc"
