// "从多个文件新建" in the program's frame: two PDFs, each with its own outline, chosen in the file
// picker make one new document whose outline holds both, in the order the files were chosen.
#include "FVBusyMark.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "convertfixtures.h"
#include "framewindow.h"
#include "xinput.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// `titles.size()` A4 pages of Helvetica, each named by an outline entry of that title.
QByteArray outlinedPdf(const QStringList& titles)
{
    using convfix::PdfObjects;
    PdfObjects o;
    // The catalog, page tree and outline root get their numbers first, because pages and entries
    // refer to them before their own text can be written; set() fills them in at the end.
    const int catalog = o.reserve(), pagesObj = o.reserve(), outlines = o.reserve();
    const int font = o.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QList<int> pages, entries;
    for (int i = 0; i < titles.size(); ++i) {
        const int content = o.add(
            convfix::stream(QByteArray(), "BT /F1 24 Tf 72 720 Td (Page " + QByteArray::number(i + 1) + ") Tj ET"));
        pages << o.add("<< /Type /Page /Parent " + PdfObjects::ref(pagesObj)
                       + " /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + PdfObjects::ref(font)
                       + " >> >> /Contents " + PdfObjects::ref(content) + " >>");
    }
    // All entry numbers are reserved before any entry is written, since an entry names the one
    // after it. With two titles, the first gets only /Next and the second only /Prev.
    for (int i = 0; i < titles.size(); ++i)
        entries << o.reserve();
    for (int i = 0; i < titles.size(); ++i) {
        QByteArray e = "<< /Title " + convfix::textString(titles[i]) + " /Parent " + PdfObjects::ref(outlines);
        if (i > 0)
            e += " /Prev " + PdfObjects::ref(entries[i - 1]);
        if (i + 1 < titles.size())
            e += " /Next " + PdfObjects::ref(entries[i + 1]);
        // The destination is the top left corner of the page: 842 is the height of the MediaBox,
        // and null leaves the zoom as it is.
        o.set(entries[i], e + " /Dest [" + PdfObjects::ref(pages[i]) + " /XYZ 0 842 null] >>");
    }
    QByteArray kids;
    for (int p : pages)
        kids += PdfObjects::ref(p) + ' ';
    o.set(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    // first() and last() need at least one entry, so `titles` must not be empty. The entries have
    // no children, so /Count is simply their number.
    o.set(outlines, "<< /Type /Outlines /First " + PdfObjects::ref(entries.first()) + " /Last "
                        + PdfObjects::ref(entries.last()) + " /Count " + QByteArray::number(entries.size()) + " >>");
    o.set(catalog,
          "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " /Outlines " + PdfObjects::ref(outlines) + " >>");
    return o.build();
}

// "title -> page" of each entry, depth first.
void flatten(const QList<fixdoc::OutlineItem>& items, QStringList* out)
{
    // A parent is written before its children and siblings keep their order, so the flat list also
    // shows a wrong order or nesting that moved an entry.
    for (const fixdoc::OutlineItem& i : items) {
        *out << QStringLiteral("%1 -> %2").arg(i.title).arg(i.page);
        flatten(i.children, out);
    }
}

} // namespace

class TestNewFromFilesApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before each test function, so answers queued by one test cannot reach the next.
    void init() { FVTestSeams::reset(); }
    void twoPdfsKeepBothOutlines();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_tmp;
};

void TestNewFromFilesApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
}

QString TestNewFromFilesApp::write(const QString& name, const QByteArray& bytes)
{
    QFile f(m_tmp.filePath(name));
    // Empty input, a file that cannot be opened and a short write all give an empty path, which
    // the caller tests once for all its files. The file is closed when `f` goes out of scope,
    // before the caller uses the path.
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return f.fileName();
}

void TestNewFromFilesApp::twoPdfsKeepBothOutlines()
{
    // Two pages here and one in the second file, so the joined document must have three, and the
    // second file's only entry has to move from page 1 to page 3.
    const QString first =
        write(QStringLiteral("first.pdf"), outlinedPdf({QStringLiteral("甲 第一章"), QStringLiteral("甲 第二章")}));
    const QString second = write(QStringLiteral("second.pdf"), outlinedPdf({QStringLiteral("乙 附录")}));
    const QString start = write(QStringLiteral("start.ofd"), ofdtest::ofdBytes(1));
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !start.isEmpty());
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = fvOpenInFrame(&frame, start, QRect(0, 0, 1280, 900));
    QVERIFY2(w, "the starting document did not open");

    // The file picker answers with both files; the menu entry is clicked as a user clicks it.
    FVTestSeams::queueFileAnswers({first, second});
    // The picker's answers must be queued before this call, because the command asks for them
    // while it runs.
    fvRunSystemMenuEntry(w, QStringLiteral("ribbon_start_popup_new_fromfiles"));
    // The starting window is itself an active child, so the wait is for a different one; a null
    // active child does not count either.
    QVERIFY2(QTest::qWaitFor([&] { return frame.activeMdiChild() && frame.activeMdiChild() != w; }, 60000),
             "no window of the new document opened");
    // The busy mark hangs on the window that gave the command, not on the new one, so it is looked
    // for under `w`.
    QTRY_VERIFY(!w->findChild<FVBusyMark*>(QStringLiteral("fvNewFromFileBusy")));
    auto* made = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    QVERIFY(made && made->getDoc() && made->getDoc()->isNew());
    fixdoc::Document* engine = made->getDoc()->engine();
    QVERIFY(engine);
    QCOMPARE(engine->pageCount(), 3);
    QStringList outline;
    flatten(engine->outline(), &outline);
    // Checks titles, order and targets together: "乙 附录" pointed to page 1 in its own file and is 3
    // here because two pages come before it.
    QCOMPARE(outline, (QStringList{QStringLiteral("甲 第一章 -> 1"), QStringLiteral("甲 第二章 -> 2"),
                                   QStringLiteral("乙 附录 -> 3")}));
    // The grab below would otherwise catch a page that is still being drawn.
    QTRY_VERIFY_WITH_TIMEOUT(!made->getView()->isRendering(), 30000);
    QVERIFY(frame.grab().save(fvShotDir(QStringLiteral("newfromfiles")) + QStringLiteral("/new-from-files.png")));
}

int main(int argc, char** argv)
{
    // Has to come before QApplication, which connects to the display when it is constructed.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestNewFromFilesApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_newfromfilesapp.moc"
