/*
 * Checks the comparison of two pages' text, from single characters up to the workspace. Lines are
 * written to OFD files, opened, and turned by pageChars() into a text with one rectangle per
 * UTF-16 unit; diffPageText() then appends records to a left and a right list. A recorded change
 * that exists on one side only leaves a one-unit marker on the other. Expected records are
 * computed from the same rectangles, so they do not depend on font metrics. Hand-made boxes cover
 * the line threshold and code points outside the BMP, and the last test runs compareCurrentText()
 * on whole documents.
 */
#include "CentralWidget.h"
#include "CompareFixture.h"
#include "FVDocManager.h"
#include "FVDocRecords.h"
#include "FVDocTextManager.h"
#include "FVDocument.h"
#include "TextCompare.h"
#include "fvdocopen.h"

#include <QtTest>

namespace {

// Page 1's characters of a document of `lines`, as the engine places them.
PageChars charsOf(const QString& name, const QStringList& lines)
{
    // The document is closed on return; the tests go on working with the PageChars alone.
    auto doc = fvOpenDocument(writeLinesOfd(name, lines));
    return pageChars(doc->getTextManager()->getPageText(1));
}

QString show(const QList<_diff_loc>& list)
{
    QStringList out;
    for (const _diff_loc& d : list)
        out << QString("{%1,%2,%3,%4,%5,%6}").arg(d.page).arg(d.x).arg(d.y).arg(d.w).arg(d.h).arg(d.type);
    return out.join(' ');
}

// Expected records written against the characters: "1-2:0" the characters 1 to 2 of this side
// joined on one line, type 0; "mR3:1" a one-unit marker at character 3 of the right side.
QList<_diff_loc> expected(const QString& items, const PageChars& own, const PageChars& left, const PageChars& right)
{
    QList<_diff_loc> out;
    for (const QString& item : items.split(' ', Qt::SkipEmptyParts)) {
        // The data uses type 0 for deleted text, 1 for added and 2 for replaced, with the same
        // number on both sides of a change.
        const int type = item.section(':', 1).toInt();
        const QString where = item.section(':', 0, 0);
        if (where.startsWith('m')) {
            // "mL3:0" yields a marker with the x, y and height of left character 3 but width 1,
            // even in the right page's list, because that page may have no character there.
            const QRectF r = (where.at(1) == 'L' ? left : right).rects.at(where.mid(2).toInt());
            out.append({1, int(r.x()), int(r.y()), 1, int(r.height()), type});
        } else {
            const int from = where.section('-', 0, 0).toInt();
            const int to = where.section('-', 1).toInt();
            const QRectF a = own.rects.at(from);
            const QRectF b = own.rects.at(to);
            // The width runs from the truncated x of the first character to the right edge of the
            // last and is cut once: 14 to 18 with width 3.5 gives 18 - 14 + 3.5 = 7.5, so 7. A
            // single character uses its own width, because at x 10.6 the joined formula would give
            // 0.6 + 3.5 = 4.1, so 4 instead of 3.
            const int w = from == to ? int(a.width()) : int(b.x() - int(a.x()) + b.width());
            out.append({1, int(a.x()), int(a.y()), w, int(a.height()), type});
        }
    }
    return out;
}

QRectF box(double x, double y) { return QRectF(x, y, 3.5, 4.2); }

} // namespace

class TestTextCompare : public QObject {
    Q_OBJECT
private slots:
    void oneLinePages_data();
    void oneLinePages();
    void deletedLinesAreRecordedLineByLine();
    void lineBreakThreshold_data();
    void lineBreakThreshold();
    void fullCodePointsNeverMatchByHalf();
    void movedParagraph();
    void againstPdfConversion_data();
    void againstPdfConversion();
    void workspacePages_data();
    void workspacePages();
};

void TestTextCompare::oneLinePages_data()
{
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("leftSpec");
    QTest::addColumn<QString>("rightSpec");
    QTest::newRow("same text") << "abc"
                               << "abc"
                               << ""
                               << "";
    // A change inside a Latin word or a number takes the whole word.
    QTest::newRow("one letter replaced") << "abc"
                                         << "aXc"
                                         << "0-2:2"
                                         << "0-2:2";
    QTest::newRow("word replaced by one of its length") << "a friendly note"
                                                        << "a amicable note"
                                                        << "2-9:2"
                                                        << "2-9:2";
    QTest::newRow("word replaced by a longer one") << "the cat sat"
                                                   << "the cats sat"
                                                   << "4-6:2"
                                                   << "4-7:2";
    QTest::newRow("one by two") << QStringLiteral("甲乙丙") << QStringLiteral("甲子丑丙") << "1-1:2"
                                << "1-2:2";
    // The missing part is " cd", characters 2 to 4, but the record starts at 3: the space is left
    // out. The right page has no character there, so its marker borrows the place of left
    // character 3.
    QTest::newRow("word cut at the end") << "ab cd"
                                         << "ab"
                                         << "3-4:0"
                                         << "mL3:0";
    QTest::newRow("word added at the end") << "ab"
                                           << "ab cd"
                                           << "mR3:1"
                                           << "3-4:1";
    // Only 5 became 8, at index 6, yet the whole number at 4 to 7 is marked.
    QTest::newRow("number changed") << QStringLiteral("合同金额1250元") << QStringLiteral("合同金额1280元") << "4-7:2"
                                    << "4-7:2";
    QTest::newRow("space added") << "ab cd"
                                 << "ab  cd"
                                 << ""
                                 << "";
    QTest::newRow("space dropped") << "ab cd"
                                   << "abcd"
                                   << ""
                                   << "";
    // A letter shared by chance inside a larger change does not split it.
    QTest::newRow("lines with nothing in common") << "Budget approved today"
                                                  << "Minutes of the meeting"
                                                  << "0-20:2"
                                                  << "0-21:2";
    // The second character is the same on both sides; marking 0 to 5 in one piece swallows that
    // match.
    QTest::newRow("run with a chance match")
        << QStringLiteral("今天天气很好") << QStringLiteral("明天阳光灿烂") << "0-5:2"
        << "0-5:2";
    // Both characters begin with the same high surrogate, D840, and differ in the low one.
    // Compared by UTF-16 unit, only index 2 would change; the record must cover the pair, 1 to 2.
    QTest::newRow("outside the BMP") << QStringLiteral("甲𠀀乙") << QStringLiteral("甲𠀁乙") << "1-2:2"
                                     << "1-2:2";
    // Of the two equal characters on the right the first counts as added, so the left marker
    // stands at character 1, before the existing one.
    QTest::newRow("a character outside the BMP added beside its twin")
        << QStringLiteral("甲𠀀乙") << QStringLiteral("甲𠀀𠀀乙") << "mL1:1"
        << "1-2:1";
    // With no character on the left to measure from, the marker takes its place from the first
    // character on the right.
    QTest::newRow("source empty") << ""
                                  << "ab"
                                  << "mR0:1"
                                  << "0-1:1";
}

// Records against the engine's own character rectangles.
void TestTextCompare::oneLinePages()
{
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QString, leftSpec);
    QFETCH(QString, rightSpec);
    const PageChars left = charsOf("left.ofd", text1.isEmpty() ? QStringList() : QStringList{text1});
    const PageChars right = charsOf("right.ofd", {text2});
    // The specs count characters by index, so the text read back must match the written one before
    // the records mean anything.
    QCOMPARE(left.text, text1);
    QCOMPARE(right.text, text2);
    QList<_diff_loc> newLeft, newRight;
    diffPageText(1, left, right, newLeft, newRight);
    QCOMPARE(show(newLeft), show(expected(leftSpec, left, left, right)));
    QCOMPARE(show(newRight), show(expected(rightSpec, right, left, right)));
}

void TestTextCompare::deletedLinesAreRecordedLineByLine()
{
    const QStringList five{"first line", "second line", "third line", "fourth line", "fifth line"};
    const PageChars left = charsOf("five.ofd", five);
    const PageChars right = charsOf("two.ofd", {five.first(), five.last()});
    QList<_diff_loc> newLeft, newRight;
    diffPageText(1, left, right, newLeft, newRight);
    // Three neighbouring deleted lines give three records, since each record holds a single
    // rectangle.
    QCOMPARE(newLeft.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(newLeft.at(i).type, 0);
        const QRectF first = left.rects.at(left.text.indexOf(five.at(i + 1)));
        QCOMPARE(newLeft.at(i).y, int(first.y()));
        QCOMPARE(newLeft.at(i).x, int(first.x()));
    }
    // One marker on the right, where the missing lines would stand.
    QCOMPARE(newRight.size(), 1);
    QCOMPARE(newRight.first().w, 1);
    QCOMPARE(newRight.first().type, 0);
}

void TestTextCompare::lineBreakThreshold_data()
{
    QTest::addColumn<double>("drop");
    QTest::addColumn<int>("records");
    // The rows pin the limit between 1.9 and 2.0: a step of 2.0 in either direction splits the
    // run, while 1.9 keeps it in one record.
    QTest::newRow("2.0 below") << 2.0 << 2;
    QTest::newRow("1.9 below") << 1.9 << 1;
    QTest::newRow("2.0 above") << -2.0 << 2;
}

void TestTextCompare::lineBreakThreshold()
{
    QFETCH(double, drop);
    QFETCH(int, records);
    const PageChars left{QStringLiteral("甲乙丙"), {box(10, 10), box(14, 10), box(18, 10 + drop)}};
    const PageChars right{QStringLiteral("甲"), {box(10, 10)}};
    QList<_diff_loc> newLeft, newRight;
    diffPageText(3, left, right, newLeft, newRight);
    QCOMPARE(newLeft.size(), records);
    // The joined record keeps the y and height of its first character, although the last one sits
    // at 11.9: x 14, y 10, width 7 from 18 - 14 + 3.5, height 4 from 4.2.
    if (records == 1)
        QCOMPARE(show(newLeft), QString("{3,14,10,7,4,0}"));
}

void TestTextCompare::fullCodePointsNeverMatchByHalf()
{
    FVTextInfo a, b;
    a.charCode = 0x20000;
    a.rect = box(10, 10);
    b.charCode = 0x20001;
    b.rect = box(10, 10);
    const PageChars left = pageChars(&a);
    QCOMPARE(left.text, QStringLiteral("𠀀"));
    // One code point above FFFF takes two UTF-16 units, and each unit gets a rectangle so that
    // text and rects share one index.
    QCOMPARE(left.rects.size(), 2);
    QList<_diff_loc> newLeft, newRight;
    diffPageText(1, left, pageChars(&b), newLeft, newRight);
    QCOMPARE(show(newLeft), QString("{1,10,10,3,4,2}"));
    QCOMPARE(show(newRight), QString("{1,10,10,3,4,2}"));
}

// A short Latin paragraph moved after a longer Chinese one (no shared characters).
void TestTextCompare::movedParagraph()
{
    // The lengths matter: 23 Chinese characters against 19 Latin ones, so the longer run is kept
    // as common and the shorter one is reported as moved. Kept the other way round, each side
    // would have four records, three lines and a marker.
    const QStringList latin{"Short note", "two lines"};
    const QStringList cjk{QStringLiteral("第一段较长的中文内容"), QStringLiteral("第二行继续写下去"),
                          QStringLiteral("第三行结束")};
    const PageChars left = charsOf("before.ofd", latin + cjk);
    const PageChars right = charsOf("after.ofd", cjk + latin);
    QList<_diff_loc> newLeft, newRight;
    diffPageText(1, left, right, newLeft, newRight);
    QCOMPARE(newLeft.size(), 3);
    QCOMPARE(newRight.size(), 3);
    const auto typesOf = [](const QList<_diff_loc>& list) {
        QList<int> types;
        for (const _diff_loc& d : list)
            types << d.type;
        return types;
    };
    // Left: the Latin lines deleted, then a marker where the moved text is inserted.
    QCOMPARE(typesOf(newLeft), (QList<int>{0, 0, 1}));
    QCOMPARE(newLeft.at(0).y, int(left.rects.at(0).y()));
    QCOMPARE(newLeft.at(2).w, 1);
    // Right: a marker where the Latin lines were, then those lines inserted at their new place.
    QCOMPARE(typesOf(newRight), (QList<int>{0, 1, 1}));
    QCOMPARE(newRight.at(0).w, 1);
    QCOMPARE(newRight.at(1).y, int(right.rects.at(right.text.indexOf("Short")).y()));
}

void TestTextCompare::againstPdfConversion_data()
{
    QTest::addColumn<QString>("compared");
    QTest::addColumn<int>("records");
    QTest::newRow("its own conversion") << QStringLiteral("合同金额1250元") << 0;
    QTest::newRow("number changed") << QStringLiteral("合同金额1280元") << 1;
}

// The source in the suite's PDF conversion marks the characters the OFD source marks (within 2 units).
void TestTextCompare::againstPdfConversion()
{
    QFETCH(QString, compared);
    QFETCH(int, records);
    const QString source = writeLinesOfd("source.ofd", {QStringLiteral("合同金额1250元")});
    const QString pdf = QDir::current().absoluteFilePath("source.pdf");
    QCOMPARE(FVDocManager::documentConvert(source, pdf, "ofd", "pdf"), 0);
    auto pdfDoc = fvOpenDocument(pdf);
    const PageChars fromPdf = pageChars(pdfDoc->getTextManager()->getPageText(1));
    const PageChars fromOfd = charsOf("again.ofd", {QStringLiteral("合同金额1250元")});
    const PageChars right = charsOf("compared.ofd", {compared});
    // Records can be matched one to one only if both engines return the same text.
    QCOMPARE(fromPdf.text, fromOfd.text);
    QList<_diff_loc> pdfLeft, pdfRight, ofdLeft, ofdRight;
    diffPageText(1, fromPdf, right, pdfLeft, pdfRight);
    diffPageText(1, fromOfd, right, ofdLeft, ofdRight);
    QCOMPARE(pdfLeft.size(), records);
    QCOMPARE(pdfRight.size(), records);
    QCOMPARE(ofdLeft.size(), records);
    for (int i = 0; i < records; ++i) {
        QCOMPARE(pdfLeft.at(i).type, 2);
        // Along the line the two engines agree; their character boxes differ in height today.
        QVERIFY2(qAbs(pdfLeft.at(i).x - ofdLeft.at(i).x) <= 2 && qAbs(pdfLeft.at(i).w - ofdLeft.at(i).w) <= 2,
                 qPrintable(show(pdfLeft) + " / " + show(ofdLeft)));
        // Both runs use the same right page, so here the records must agree exactly, without the
        // tolerance.
        QCOMPARE(show(pdfRight), show(ofdRight));
    }
}

void TestTextCompare::workspacePages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("marked");
    QTest::newRow("page with one change") << 2 << 1 << 1 << true;
    QTest::newRow("equal page") << 1 << 0 << 0 << true;
    // The compared document does have a page 5, but the source ends at 4, so the page is neither
    // compared nor marked.
    QTest::newRow("page 5 of a 4-page source") << 5 << 0 << 0 << false;
    QTest::newRow("no page 0") << 0 << 0 << 0 << false;
}

// Through the workspace: records of one page appended once, the page marked, the kind set.
void TestTextCompare::workspacePages()
{
    QFETCH(int, page);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(bool, marked);
    auto source = fvOpenDocument(writeNumberedOfd("source.ofd", 4));
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    // Only page 2 differs, its digit replaced by X, and a fifth page goes beyond the source.
    for (const QString& text : {QStringLiteral("第1页"), QStringLiteral("第X页"), QStringLiteral("第3页"),
                                QStringLiteral("第4页"), QStringLiteral("第5页")})
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"600\" Boundary=\"20 20 120 12\" Font=\"1\" Size=\"8\">"
                                 "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"8\">%1</ofd:TextCode>"
                                 "</ofd:TextObject>")
                      .arg(text));
    QFile f("compared.ofd");
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(b.build()) > 0);
    f.close();
    auto compared = fvOpenDocument(QDir::current().absoluteFilePath("compared.ofd"));
    // Declared after the documents, so it is destroyed before them while holding their plain
    // pointers.
    CentralWidget w;
    w.loadDoc(source.get(), compared.get());
    w.compareCurrentText(page);
    // The second call meets a page already marked and must append nothing: page 2 still has one
    // record per side.
    w.compareCurrentText(page);
    QCOMPARE(w.leftDiffArea.size(), left);
    QCOMPARE(w.rightDiffArea.size(), right);
    QCOMPARE(w.comparedPages.value(page) == 1, marked);
    // Mode 2 is set once a page was really compared, equal or not; a page out of range leaves the
    // mode at 0.
    QCOMPARE(w.compareMode, marked ? 2 : 0);
    if (left)
        QCOMPARE(w.leftDiffArea.first().type, 2);
}

QTEST_MAIN(TestTextCompare)
#include "tst_textcompare.moc"
