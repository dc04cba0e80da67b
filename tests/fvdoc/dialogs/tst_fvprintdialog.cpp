/*
 * Tests the print dialog's base class through a small derived dialog that records the calls it
 * receives. The tests act either through the public setters or on the widgets, found by object
 * name, and then compare getters, widgets and recorded calls. Two inputs decide the pages: the
 * chosen range and the page info with current page and page count. They may arrive in either
 * order, and the page list, the preview and the check on OK must follow from both. Some tests need
 * an installed printer and skip themselves without one.
 */
#include "FVAbstractPrintDialog.h"
#include "FVTestSeams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

// QtTest stores column values by meta type, and the data tables below use page lists as columns.
Q_DECLARE_METATYPE(QList<int>)

// A derived dialog as the readers write it: content boxes plus a recording preview.
class RecordingPrintDialog : public FVAbstractPrintDialog
{
public:
    // The derived constructor has to call initPrintContent itself: during the base constructor a
    // virtual call does not reach this override.
    explicit RecordingPrintDialog(QWidget* parent = nullptr)
        : FVAbstractPrintDialog(parent)
    {
        initPrintContent(contentGroupLayout());
    }
    // Connects the box to updatePreview, so that toggling it redraws just as the dialog's own
    // settings do; previewGetsShownPage counts on this.
    void initPrintContent(QLayout* layout) override
    {
        body = new QCheckBox(QStringLiteral("正文"));
        layout->addWidget(body);
        connect(body, &QCheckBox::toggled, this, &FVAbstractPrintDialog::updatePreview);
    }
    // Records each request instead of drawing. Pages count from 1, and 0 means that there is no
    // page to show.
    void updatePreviewImg(int page, QLabel* label) override
    {
        previews.append(page);
        labels.append(label);
    }
    // Collects the method numbers in the order they were announced, so tests can see both repeated
    // and missing notifications.
    void printMethodChaged(int method) override { methods.append(method); }

    template <class T> T* child(const char* name) { return findChild<T*>(QLatin1String(name)); }

    QCheckBox* body = nullptr;
    QList<int> previews;
    QList<QLabel*> labels;
    QList<int> methods;
};

class TstFVPrintDialog : public QObject
{
    Q_OBJECT
private slots:
    void init() { FVTestSeams::reset(); }

    void setterShowsValue_data();
    void setterShowsValue();
    void parsePageRange_data();
    void parsePageRange();
    void pageAreaFollowsPageInfo_data();
    void pageAreaFollowsPageInfo();
    void methodGridMarginGetters();
    void paperOrientationAndScale();
    void previewGetsShownPage();
    void previewStepsWholeSheetsInGridMethod();
    void printerListHasTestPrinter();
    void acceptChecksSettings_data();
    void acceptChecksSettings();
};

// "setter" names the branch to run, and the values are QVariant because their types differ. Two
// rows expect something other than what was set: 0 copies become 1, and an unknown printer leaves
// the name empty.
void TstFVPrintDialog::setterShowsValue_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("copies") << "copies" << QVariant(3) << QVariant(3);
    QTest::newRow("copies below one") << "copies" << QVariant(0) << QVariant(1);
    QTest::newRow("duplex on") << "duplex" << QVariant(true) << QVariant(true);
    QTest::newRow("duplex off") << "duplex" << QVariant(false) << QVariant(false);
    QTest::newRow("range text") << "range" << QVariant(QStringLiteral("2,4-5")) << QVariant(QStringLiteral("2,4-5"));
    QTest::newRow("printer not installed") << "printer" << QVariant(QStringLiteral("no-such-printer"))
                                           << QVariant(QString());
}

void TstFVPrintDialog::setterShowsValue()
{
    QFETCH(QString, setter);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    RecordingPrintDialog dlg;
    // Provides nine pages, so that the range row "2,4-5" lies within the document and can be
    // resolved.
    dlg.setPageInfo(1, 9);
    if (setter == QLatin1String("copies")) {
        dlg.setCopyCount(value.toInt(), false);
        QCOMPARE(dlg.copyCount(), expected.toInt());
        QCOMPARE(dlg.child<QSpinBox>("copiesSpin")->value(), expected.toInt());
    } else if (setter == QLatin1String("duplex")) {
        // Sets the opposite first, so the second call has to change the state; otherwise a row
        // that equals the default would pass without the setter doing anything.
        dlg.setDoublePrint(!value.toBool(), true);
        dlg.setDoublePrint(value.toBool(), true);
        QCOMPARE(dlg.doublePrint(), expected.toBool());
        QCOMPARE(dlg.child<QCheckBox>("duplexCheck")->isChecked(), expected.toBool());
    } else if (setter == QLatin1String("range")) {
        // Setting a range must also select the "assign" button and show the text as given, while
        // pageArea returns it expanded: "2,4-5" becomes 2, 4, 5.
        dlg.setPageArea(value.toString(), true);
        QVERIFY(dlg.child<QRadioButton>("assign")->isChecked());
        QCOMPARE(dlg.child<QLineEdit>("assignPage")->text(), expected.toString());
        QCOMPARE(dlg.pageArea(), (QList<int>{2, 4, 5}));
    } else if (setter == QLatin1String("printer")) {
        dlg.setPrinerName(value.toString(), false);
        QCOMPARE(dlg.printerName(), expected.toString());
        // An index of -1 is how QComboBox says that nothing is selected, so an unknown name must
        // clear the choice and not keep the previous printer.
        QCOMPARE(dlg.child<QComboBox>("printerCombo")->currentIndex(), -1);
    }
}

// One bad part rejects the whole text: "9-11" with 10 pages yields an empty list, not 9 and 10,
// and "1,a" does not yield 1. Accepted pages keep the typed order and run from 1 to count.
void TstFVPrintDialog::parsePageRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("single") << "3" << 10 << true << QList<int>{3};
    QTest::newRow("list and range") << "1,3,5-8" << 10 << true << QList<int>{1, 3, 5, 6, 7, 8};
    QTest::newRow("print order kept") << "5,1,2" << 10 << true << QList<int>{5, 1, 2};
    QTest::newRow("spaces and full-width comma") << " 2 - 3 ，9" << 10 << true << QList<int>{2, 3, 9};
    // An empty part after the last comma is tolerated, whereas a text that is empty altogether is
    // refused.
    QTest::newRow("trailing comma") << "1,2," << 10 << true << QList<int>{1, 2};
    QTest::newRow("last page") << "10" << 10 << true << QList<int>{10};
    QTest::newRow("past the count") << "9-11" << 10 << false << QList<int>{};
    QTest::newRow("page zero") << "0" << 10 << false << QList<int>{};
    QTest::newRow("descending range") << "5-3" << 10 << false << QList<int>{};
    QTest::newRow("open range") << "3-" << 10 << false << QList<int>{};
    QTest::newRow("negative") << "-1" << 10 << false << QList<int>{};
    QTest::newRow("two dashes") << "1-2-3" << 10 << false << QList<int>{};
    QTest::newRow("letters") << "1,a" << 10 << false << QList<int>{};
    QTest::newRow("empty") << "" << 10 << false << QList<int>{};
    QTest::newRow("no pages") << "1" << 0 << false << QList<int>{};
    // Too large for a 32-bit int, whose maximum is 2147483647, so the conversion itself has to be
    // seen to fail.
    QTest::newRow("huge number") << "99999999999" << 10 << false << QList<int>{};
}

void TstFVPrintDialog::parsePageRange()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(bool, ok);
    QFETCH(QList<int>, pages);
    // Starts with the opposite of the expected value, so the comparison fails if the function does
    // not write the flag.
    bool parsed = !ok;
    QCOMPARE(FVAbstractPrintDialog::parsePageRange(text, count, &parsed), pages);
    QCOMPARE(parsed, ok);
}

// Here an empty range means all pages, unlike in parsePageRange, which refuses an empty text. With
// no pages in the document the result is empty as well.
void TstFVPrintDialog::pageAreaFollowsPageInfo_data()
{
    QTest::addColumn<QString>("range"); // "<current>" picks the current-page choice
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("empty text is all pages") << "" << 2 << 4 << QList<int>{1, 2, 3, 4};
    QTest::newRow("all") << "all" << 1 << 3 << QList<int>{1, 2, 3};
    QTest::newRow("range set before page info") << "2-3" << 1 << 5 << QList<int>{2, 3};
    QTest::newRow("range past the count") << "7" << 1 << 5 << QList<int>{};
    QTest::newRow("current page") << "<current>" << 3 << 5 << QList<int>{3};
    QTest::newRow("no document pages") << "" << 0 << 0 << QList<int>{};
}

// The choice is made before the page info arrives, so the dialog must resolve it against the later
// count: "2-3" is set first, and pageArea gives 2, 3 once setPageInfo has announced five pages.
void TstFVPrintDialog::pageAreaFollowsPageInfo()
{
    QFETCH(QString, range);
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(QList<int>, pages);
    RecordingPrintDialog dlg;
    if (range == QLatin1String("<current>"))
        dlg.child<QRadioButton>("curPage")->setChecked(true);
    else
        dlg.setPageArea(range, true);
    dlg.setPageInfo(current, count);
    QCOMPARE(dlg.pageArea(), pages);
    // A later page info moves the current-page choice along.
    if (range == QLatin1String("<current>")) {
        dlg.setPageInfo(4, count);
        QCOMPARE(dlg.pageArea(), QList<int>{4});
    }
}

// Changes the print method and the grid through the widgets and reads them back, checking that
// each change of method is announced once.
void TstFVPrintDialog::methodGridMarginGetters()
{
    RecordingPrintDialog dlg;
    QCOMPARE(dlg.printMethod(), 0);
    int rows = 0, columns = 0;
    // The starting grid has at least one row and one column, so that a sheet can hold at least one
    // page from the outset.
    dlg.pageNumber(rows, columns);
    QVERIFY(rows >= 1 && columns >= 1);
    QVERIFY(dlg.pageMargin() >= 0);

    dlg.child<QComboBox>("methodCombo")->setCurrentIndex(2);
    QCOMPARE(dlg.printMethod(), 2);
    // The list holds a single entry, so constructing the dialog has left none behind and one
    // change gives one call.
    QCOMPARE(dlg.methods, QList<int>{2});
    dlg.child<QSpinBox>("rowsSpin")->setValue(3);
    dlg.child<QSpinBox>("columnsSpin")->setValue(2);
    dlg.child<QSpinBox>("marginSpin")->setValue(12);
    dlg.pageNumber(rows, columns);
    QCOMPARE(rows, 3);
    QCOMPARE(columns, 2);
    QCOMPARE(dlg.pageMargin(), 12);

    dlg.child<QComboBox>("methodCombo")->setCurrentIndex(1);
    QCOMPARE(dlg.methods, (QList<int>{2, 1}));
    // The number of sheets is kept as item data, independent of the text shown. Index 1 of 4, 9,
    // 16 must therefore make paperNumber return 9.
    QComboBox* sheets = dlg.child<QComboBox>("sheetCombo");
    QList<int> offered;
    for (int i = 0; i < sheets->count(); ++i)
        offered << sheets->itemData(i).toInt();
    QCOMPARE(offered, (QList<int>{4, 9, 16}));
    sheets->setCurrentIndex(1);
    QCOMPARE(dlg.paperNumber(), 9);
}

// Checks paper, orientation, scale and the simple switches against the widgets that set them.
void TstFVPrintDialog::paperOrientationAndScale()
{
    RecordingPrintDialog dlg;
    // An impossible size, so that paperSize has to fill it in. The result is in millimetres, and
    // toSize rounds it for the comparison.
    QSizeF size(-1, -1);
    QCOMPARE(dlg.paperSize(size), QPrinter::A4);
    QCOMPARE(size.toSize(), QSize(210, 297));
    QComboBox* paper = dlg.child<QComboBox>("paperCombo");
    // Together with the loops below this proves that each code from 0 to 23 occurs exactly once:
    // 24 entries that cover 24 different codes leave no room for a duplicate.
    QCOMPARE(paper->count(), 24);
    QSet<int> codes;
    for (int i = 0; i < paper->count(); ++i)
        codes.insert(paper->itemData(i).toInt());
    for (int code = 0; code < 24; ++code)
        QVERIFY2(codes.contains(code), qPrintable(QString::number(code)));
    // Looks the entry up by its code, so the test does not depend on the order in the list.
    paper->setCurrentIndex(paper->findData(int(QPrinter::B5)));
    QCOMPARE(dlg.paperSize(size), QPrinter::B5);
    QCOMPARE(size.toSize(), QSize(176, 250));

    QCOMPARE(dlg.printDirection(), QPrinter::Portrait);
    dlg.child<QRadioButton>("landscape")->setChecked(true);
    QCOMPARE(int(dlg.printDirection()), 1);

    float factor = 1.0f;
    // The return value tells whether the dialog is without a fixed scale. Once the percent choice
    // is made it turns false and the factor is the percentage over 100, so 150 gives 1.5.
    QVERIFY(dlg.pageScale(factor));
    dlg.child<QRadioButton>("scaleRadio")->setChecked(true);
    dlg.child<QSpinBox>("scalePercent")->setValue(150);
    QVERIFY(!dlg.pageScale(factor));
    QCOMPARE(factor, 1.5f);

    dlg.child<QCheckBox>("greyCheck")->setChecked(true);
    dlg.child<QCheckBox>("reverseCheck")->setChecked(true);
    dlg.child<QCheckBox>("autoRotate")->setChecked(false);
    dlg.child<QCheckBox>("autoCentre")->setChecked(false);
    QVERIFY(dlg.grayPrint());
    QVERIFY(dlg.reversePrint());
    QVERIFY(!dlg.autoRevolve());
    QVERIFY(!dlg.autoVAlign());
}

// Follows the preview from the window's page 2 of 5: one step forward to 3, two back to 1, where
// the previous button must be disabled.
void TstFVPrintDialog::previewGetsShownPage()
{
    RecordingPrintDialog dlg;
    dlg.setPageInfo(2, 5);
    dlg.show();
    QVERIFY(!dlg.previews.isEmpty());
    QCOMPARE(dlg.previews.last(), 2); // starts at the window's page
    QCOMPARE(dlg.labels.last(), dlg.previewLabel());

    dlg.child<QPushButton>("nextPage")->click();
    QCOMPARE(dlg.previews.last(), 3);
    QCOMPARE(dlg.previewPage(), 3);
    dlg.child<QPushButton>("prevPage")->click();
    dlg.child<QPushButton>("prevPage")->click();
    QCOMPARE(dlg.previews.last(), 1);
    QVERIFY(!dlg.child<QPushButton>("prevPage")->isEnabled());

    // A content box and a setting both redraw.
    const int before = dlg.previews.size();
    dlg.body->toggle();
    dlg.child<QCheckBox>("greyCheck")->toggle();
    // Exactly two more entries: one redraw for each box, none doubled.
    QCOMPARE(dlg.previews.size(), before + 2);

    // A new range restarts the preview at its first page, so "4,5" shows 4.
    dlg.setPageArea(QStringLiteral("4,5"), true);
    QCOMPARE(dlg.previews.last(), 4);
    dlg.setPageArea(QStringLiteral("8"), true); // past the count: nothing to show
    QCOMPARE(dlg.previews.last(), 0);
}

// With two rows and two columns a sheet takes four pages, so eight pages fill two sheets that
// start at pages 1 and 5. The preview gets the first page of a sheet.
void TstFVPrintDialog::previewStepsWholeSheetsInGridMethod()
{
    RecordingPrintDialog dlg;
    dlg.setPageInfo(3, 8);
    dlg.show();
    dlg.child<QSpinBox>("rowsSpin")->setValue(2);
    dlg.child<QSpinBox>("columnsSpin")->setValue(2);
    dlg.child<QComboBox>("methodCombo")->setCurrentIndex(2);
    QCOMPARE(dlg.previews.last(), 1); // the sheet holding page 3 starts with page 1
    // The position counts sheets, not pages; with single pages it could not be "1/2" for an
    // eight-page document.
    QCOMPARE(dlg.child<QLabel>("previewPos")->text(), QStringLiteral("1/2"));
    dlg.child<QPushButton>("nextPage")->click();
    QCOMPARE(dlg.previews.last(), 5);
    // The second sheet is the last, so there is nothing to step to although pages 6 to 8 follow
    // page 5.
    QVERIFY(!dlg.child<QPushButton>("nextPage")->isEnabled());
}

void TstFVPrintDialog::printerListHasTestPrinter()
{
    const QString printer = qEnvironmentVariable("FV_TEST_PRINTER");
    // The printer has to exist on the machine, so its name comes from the environment and the test
    // is skipped without it.
    if (printer.isEmpty())
        QSKIP("FV_TEST_PRINTER not set");
    RecordingPrintDialog dlg;
    QComboBox* combo = dlg.child<QComboBox>("printerCombo");
    QVERIFY(combo->findText(printer) >= 0);
    // Clears the selection first, so the next call must really select the printer, even if it was
    // the one preselected.
    dlg.setPrinerName(QStringLiteral("no-such-printer"), false);
    dlg.setPrinerName(printer, false);
    QCOMPARE(dlg.printerName(), printer);
    dlg.setPrinerName(QString(), false); // an empty name keeps the choice
    QCOMPARE(dlg.printerName(), printer);
}

// "printer" is empty in the rows that need a usable printer. Each refused row breaks one
// condition: the printer, the range "2-9" with three pages, or a document with no pages.
void TstFVPrintDialog::acceptChecksSettings_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::newRow("no printer") << "no-such-printer" << "1" << 3 << QStringLiteral("请选择打印机！");
    QTest::newRow("bad range") << "" << "2-9" << 3 << QStringLiteral("页面范围输入有误，请重新输入！");
    QTest::newRow("no pages") << "" << "" << 0 << QStringLiteral("没有可打印的页面！");
    QTest::newRow("good") << "" << "1,3" << 3 << QString();
}

// Presses OK without running the dialog and tells acceptance from refusal by the accepted signal.
void TstFVPrintDialog::acceptChecksSettings()
{
    QFETCH(QString, printer);
    QFETCH(QString, range);
    QFETCH(int, count);
    QFETCH(QString, message);
    RecordingPrintDialog dlg;
    if (printer.isEmpty()) {
        const QString test = qEnvironmentVariable("FV_TEST_PRINTER");
        if (QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("no printer installed");
        // Without FV_TEST_PRINTER this passes an empty name, which keeps the current choice, so an
        // installed printer that was preselected serves as well.
        dlg.setPrinerName(test, false);
    } else {
        dlg.setPrinerName(printer, false);
    }
    dlg.setPageArea(range, true);
    dlg.setPageInfo(1, count);
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    // Queued for each row, although the accepted one must not use it: there the list of message
    // boxes has to stay empty.
    FVTestSeams::queueMessageBoxAnswer(0x400);
    dlg.child<QPushButton>("dlgOK")->click();
    if (message.isEmpty()) {
        QCOMPARE(accepted.count(), 1);
        QVERIFY(FVTestSeams::messageBoxes().isEmpty());
    } else {
        // A refusal must show the message and keep the dialog from being accepted.
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(FVTestSeams::lastMessageBox().text, message);
    }
}

// The moc output is included below since the classes with Q_OBJECT are declared in this source
// file.
QTEST_MAIN(TstFVPrintDialog)
#include "tst_fvprintdialog.moc"
