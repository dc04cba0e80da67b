/*
 * Checks the footer text of package pages at two levels. The bare conversion of a number into
 * decimal, Roman or Chinese numerals is called directly on the document's private class;
 * getPageFooter() is then tried on whole packages, written to a temporary folder and opened. Each
 * data function supplies the rows that the test of the same name fetches by column name. The
 * package tests show how a section's start index, or -1 in its place, decides which number reaches
 * the conversion.
 */
#include "OPGDocument.h"
#include "OPGDocumentPrivate.h"
#include "OpgDocTestUtil.h"

#include <QTemporaryDir>
#include <QtTest>
#include <climits>

using namespace OpgTest;
using namespace OpgDocTest;

class TestOpgFooter : public QObject
{
    Q_OBJECT
private slots:
    void pageNumber_data();
    void pageNumber();
    void chineseNumerals_data();
    void chineseNumerals();
    void footerOfPackagePages_data();
    void footerOfPackagePages();
    void pagesWithoutFooter();
};

void TestOpgFooter::pageNumber_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    QTest::newRow("decimal") << 12 << "decimal" << "12";
    QTest::newRow("decimal other case") << 12 << "DECIMAL" << "12";
    // An empty or unknown format falls back to decimal, and the case of a format name does not
    // matter.
    QTest::newRow("empty format") << 12 << "" << "12";
    QTest::newRow("unknown format") << 12 << "hebrew" << "12";
    QTest::newRow("upper roman other case") << 4 << "Upper-Roman" << "IV";
    QTest::newRow("lower roman") << 6 << "lower-roman" << "vi";
    QTest::newRow("ordinal") << 6 << "ordinal" << QString::fromUtf8("六");
    QTest::newRow("cardinal text") << 6 << "cardinal-text" << QString::fromUtf8("第6页");
    QTest::newRow("ordinal text") << 6 << "ordinal-text" << QString::fromUtf8("第六页");
    // Zero has no Roman or Chinese numeral, so the numeral is empty, while the text form still
    // puts its two characters around nothing. A null QString would match too, since it compares
    // equal to "".
    QTest::newRow("0 upper roman") << 0 << "upper-roman" << "";
    QTest::newRow("0 ordinal") << 0 << "ordinal" << "";
    QTest::newRow("0 ordinal text") << 0 << "ordinal-text" << QString::fromUtf8("第页");
    QTest::newRow("0 decimal") << 0 << "decimal" << "0";
    QTest::newRow("3999 upper roman") << 3999 << "upper-roman" << "MMMCMXCIX";
    // Thousands are written as repeated Ms up to nine of them: 9999 is nine Ms, then CM, XC and
    // IX.
    QTest::newRow("4000 upper roman") << 4000 << "upper-roman" << "MMMM";
    QTest::newRow("7000 upper roman") << 7000 << "upper-roman" << "MMMMMMM";
    QTest::newRow("8000 upper roman") << 8000 << "upper-roman" << "MMMMMMMM";
    QTest::newRow("8000 lower roman") << 8000 << "lower-roman" << "mmmmmmmm";
    QTest::newRow("9999 upper roman") << 9999 << "upper-roman" << "MMMMMMMMMCMXCIX";
    QTest::newRow("1994 upper roman") << 1994 << "upper-roman" << "MCMXCIV";
    // Outside the tables the decimal number stands in.
    QTest::newRow("10000 upper roman") << 10000 << "upper-roman" << "10000";
    QTest::newRow("-5 lower roman") << -5 << "lower-roman" << "-5";
    QTest::newRow("max int roman") << INT_MAX << "upper-roman" << QString::number(INT_MAX);
    // INT_MIN cannot be negated within int, so the range has to be settled before any sign change
    // or table lookup.
    QTest::newRow("min int roman") << INT_MIN << "upper-roman" << QString::number(INT_MIN);
    QTest::newRow("-5 ordinal") << -5 << "ordinal" << "-5";
    // Only the numeral falls back to digits here; the text around it stays.
    QTest::newRow("100000 ordinal text") << 100000 << "ordinal-text" << QString::fromUtf8("第100000页");
    QTest::newRow("min int ordinal") << INT_MIN << "ordinal" << QString::number(INT_MIN);
}

void TestOpgFooter::pageNumber()
{
    QFETCH(int, number);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    OPGDocument doc;
    // The document is not opened, so the conversion must work without a package behind it.
    QCOMPARE(doc.d_func()->pageNumber(number, format), expected);
}

void TestOpgFooter::chineseNumerals_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    // The row name is a temporary, which is enough because QTest copies it.
    const auto row = [](int n, const char* text) { QTest::newRow(QByteArray::number(n)) << n << QString::fromUtf8(text); };
    row(0, "");
    row(7, "七");
    row(10, "十");
    row(15, "十五");
    row(20, "二十");
    row(21, "二十一");
    row(105, "一百零五");
    row(1234, "一千二百三十四");
    row(12345, "一万二千三百四十五");
    // Mended round numbers: standard numerals instead of a trailing or missing 零/一.
    row(100, "一百");
    // Ten drops its leading 一 at the start of a number, as in 十五, but keeps it after a higher
    // place.
    row(110, "一百一十");
    row(1000, "一千");
    row(1010, "一千零一十");
    row(1100, "一千一百");
    row(10000, "一万");
    // Thousands and hundreds are both empty here, yet a single 零 covers the gap.
    row(10010, "一万零一十");
    row(10001, "一万零一");
    row(20500, "二万零五百");
    row(99999, "九万九千九百九十九");
}

void TestOpgFooter::chineseNumerals()
{
    QFETCH(int, number);
    QFETCH(QString, expected);
    QCOMPARE(OPGDocumentPrivate::intToOrdinal(number), expected);
}

void TestOpgFooter::footerOfPackagePages_data()
{
    QTest::addColumn<QString>("format");
    // The columns are named after the package page asked for, not the number printed on it.
    QTest::addColumn<QString>("fourth");
    QTest::addColumn<QString>("fifth");

    QTest::newRow("lower roman") << "lower-roman" << "v" << "vi";
    QTest::newRow("cardinal text") << "cardinal-text" << QString::fromUtf8("第5页") << QString::fromUtf8("第6页");
    QTest::newRow("ordinal text") << "ordinal-text" << QString::fromUtf8("第五页") << QString::fromUtf8("第六页");
    QTest::newRow("no format") << "" << "5" << "6";
    QTest::newRow("upper roman other case") << "UPPER-roman" << "V" << "VI";
}

void TestOpgFooter::footerOfPackagePages()
{
    QFETCH(QString, format);
    QFETCH(QString, fourth);
    QFETCH(QString, fifth);

    QTemporaryDir dir;
    const QString path = dir.filePath("footer.opg");
    // The section governs b, whose two pages are package pages 4 and 5 and are numbered from 5.
    // That start is already odd and the page count stays 5, so no blank page goes in.
    QVERIFY(writeFile(path, makePackage(ofdComponent("a") + section("Odd", 5, format) + ofdComponent("b"),
                                        {{"Component/a.ofd", makeOfd(3)}, {"Component/b.ofd", makeOfd(2)}})));
    OPGDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.pageCount(), 5);
    QCOMPARE(doc.getPageFooter(4), fourth);
    QCOMPARE(doc.getPageFooter(5), fifth);
    // The first document has no section, so no footer.
    QCOMPARE(doc.getPageFooter(1), QString());
    QCOMPARE(doc.getPageFooter(0), QString());
    // Pages count from 1, so 0 and 6 lie just outside this package.
    QCOMPARE(doc.getPageFooter(6), QString());
}

void TestOpgFooter::pagesWithoutFooter()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("blank.opg");
    // Component a has two pages but must start on an even one, so a blank page 1 without a footer
    // comes first. With -1 as start index the package page number is printed: 2 and 3.
    QVERIFY(writeFile(path, makePackage(section("Even", -1, "decimal") + ofdComponent("a"),
                                        {{"Component/a.ofd", makeOfd(2)}})));
    OPGDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.getPageFooter(1), QString());
    QCOMPARE(doc.getPageFooter(2), QString("2"));
    QCOMPARE(doc.getPageFooter(3), QString("3"));
    QCOMPARE(doc.getPageFooter(-1), QString());
}

QTEST_GUILESS_MAIN(TestOpgFooter)
#include "tst_opgfooter.moc"
