// Name stamps and seal moulds: date and time formats, rendering sizes, the list files of both
// libraries, the name-stamp editor, the add-mould dialog and both library dialogs.
#include "FVAddAffixDialog.h"
#include "FVAddSealDialog.h"
#include "FVAffixDialog.h"
#include "FVAffixInfo.h"
#include "FVDrawPicCtrl.h"
#include "FVFixedChildFrame.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPreSealDialog.h"
#include "FVSignatureDlg.h"
#include "FVStampLibrary.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTinyTabWidget.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"
#include "OESSealStore.h"
#include "pngbytes.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kFont = QStringLiteral("Noto Sans CJK SC");

// Builds the font renderSizes measures with, so it has to match the one affix::render uses;
// otherwise the expected sizes drift. The weights are on the Qt 5 scale, where 50 is normal and 75
// is bold. Italic is not carried over, so a record with italic set would need a line here first.
QFont fontOf(const stAffixInfo& r)
{
    QFont f;
    f.setPixelSize(r.fontsize);
    f.setFamily(r.fontfamily);
    f.setWeight(r.fontbold ? 75 : 50);
    return f;
}

// Makes a typed record without date, time or picture. The two spacings differ on purpose to the
// reader's benefit: with 5 and 7, a layout that took the wrong one would give a different size.
// affixtype is left at the struct's own default, and renderSizes overrides it for picture stamps.
stAffixInfo typed(const QString& name, const QString& dept, bool oneLine)
{
    stAffixInfo r;
    r.name = name;
    r.department = dept;
    r.fontfamily = kFont;
    r.fontsize = 16;
    r.linespace = 5;
    r.fieldspace = 7;
    // The flag runs opposite to its use here: boneline true means name, department and date stand
    // on separate lines, and false puts them on one line. The editor tests rely on the same sense.
    r.boneline = !oneLine;
    return r;
}

QPixmap solid(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::red);
    return p;
}

// Returns the path it was given so that a call can be nested straight into queueFileAnswer or
// addMould.
QString writePng(const QString& path, int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    img.save(path, "PNG");
    return path;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Tests that care
// whether a file exists therefore ask QFile::exists instead.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, because QFile does not make them when it opens a file. QVERIFY
// returns only from the function it stands in, so a failed open is recorded as a test failure but
// the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The order is by file name. Library pictures have random names, so this order says nothing about
// the order in which stamps were added; callers compare counts, membership or sets.
QStringList pngsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

// Both libraries show one heading item with the stamps as its children, so index i here is the
// position of a stamp under the first heading. A missing heading or an index past the end gives
// null.
QTreeWidgetItem* childItem(FVTreeWidget* list, int i)
{
    QTreeWidgetItem* top = list->topLevelItem(0);
    return top && i < top->childCount() ? top->child(i) : nullptr;
}

} // namespace

// QtTest runs each private slot between init and cleanup, and feeds a slot from the one with the
// same name plus _data when there is one. init gives every run, and so every data row, its own
// data folder and main window, so tests share no list files and can run in any order.
class TestStamps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // formats and rendering
    void formatRecognisesItsOwnSample_data();
    void formatRecognisesItsOwnSample();
    void leapDaySamplesKeepTheirDate_data();
    void leapDaySamplesKeepTheirDate();
    void formatLists();
    void renderedDateIsTheMomentOfRendering();
    void renderSizes_data();
    void renderSizes();
    void invalidColourDrawsBlack();
    void hugeNegativeSpacingGivesNullPicture();

    // list files
    void writerKeepsAttributeOrderAndIndent();
    void pictureNamesStayInTheFolder_data();
    void pictureNamesStayInTheFolder();

    // name-stamp editor
    void editorTabsKeepTheirOwnRecords();
    void editorSpacingFollowsLayout();
    void editorColourAndPicker();

    // name-stamp library
    void affixLibraryAddsAndWrites();
    void affixCancelledEditorWritesNothing();
    void affixImportedStampWritesPicture();
    void affixDeleteRenumbersAndRemovesPicture();
    void affixKeepRatio_data();
    void affixKeepRatio();
    void affixNotices();
    void affixDamagedFileIsBackedUp();
    void affixBadEntriesDoNotSpoilOthers();
    void affixFailedWriteKeepsOldFile();
    void affixUnsafePictureNameIsIgnored();

    // add-mould dialog
    void mouldPictureIsReduced_data();
    void mouldPictureIsReduced();
    void mouldOkChecks_data();
    void mouldOkChecks();
    void mouldImportFromSealComponent();

    // mould library
    void mouldLibraryAddsAndWrites();
    void mouldSameIdOverwrite();
    void mouldSameIdNoShowsDialogAgain();
    void mouldDeleteAndNotices();
    void mouldSizesRound_data();
    void mouldSizesRound();
    void mouldMissingPictureIsKept();

private:
    // The folder is asked for on every call and not stored, because init moves the data folder for
    // each test. File names are appended without a separator, so the returned path has to keep its
    // closing slash.
    QString affixDir() const { return FVGlobalManager::instance()->config(QStringLiteral("stamp/affix/")); }
    QString sealDir() const { return FVGlobalManager::instance()->config(QStringLiteral("stamp/preseal/")); }
    QString affixList() const { return affixDir() + QStringLiteral("affixlist.xml"); }
    QString sealList() const { return sealDir() + QStringLiteral("seallist.xml"); }
    // Runs the name-stamp editor inside the library: the hook fills it, then it is accepted.
    void addAffix(FVAffixDialog& dlg, std::function<void(FVAddAffixDialog*)> fill);
    // Drives the mould library's add command with the add dialog filled in by a hook. An ID that
    // is already in the list raises a question, so the caller must queue a message box answer
    // before calling, as mouldSameIdOverwrite does.
    void addMould(FVPreSealDialog& dlg, const QString& name, const QString& id, const QString& w, const QString& h,
                  const QString& png);
    QStringList messages() const;

    // Holds the data folders of the whole run and the pictures the tests write as input.
    // QTemporaryDir deletes it all when the test object goes.
    QTemporaryDir m_tmp;
    QString m_dataDir;
    FVMainWindow* m_mw = nullptr;
    // Incremented before use in init, so the data folders are named 1, 2, 3 and so on, and no two
    // tests meet in the same one.
    int m_run = 0;
};

// Runs once before the first test. If the temporary folder could not be made, QtTest skips all the
// tests, which is right since each of them writes below it.
void TestStamps::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

// Order matters here: leftovers in the test seams are dropped first, then the data folder is
// switched, and only then is the main window built, so that whatever it sets up already belongs to
// this test's folder.
void TestStamps::init()
{
    FVTestSeams::reset();
    FVMessageBox::setServiceMode(false);
    // A fresh data folder per test: every library starts empty.
    m_dataDir = m_tmp.filePath(QString::number(++m_run));
    qputenv("FV_DATA_DIR", m_dataDir.toUtf8());
    OES::SealStore::setFolder(QString());
    m_mw = new FVMainWindow;
    m_mw->addChildFrame(new FVFixedChildFrame(m_mw, false), true);
}

// A queued answer that nobody took means that a box or dialog the test expected never opened, so
// the leftover counts are compared before reset would wipe them out. Tests must therefore queue
// exactly as many answers as the code asks for.
void TestStamps::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    FVTestSeams::reset();
    delete m_mw;
    m_mw = nullptr;
}

// Flattens the recorded message boxes, in order, to title, slash and text, for example 提示/保存失败.
// One comparison then checks the number of boxes, their order and their wording together.
QStringList TestStamps::messages() const
{
    QStringList out;
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        out << r.title + QLatin1Char('/') + r.text;
    return out;
}

// ---------------------------------------------------------------- formats and rendering

void TestStamps::formatRecognisesItsOwnSample_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("isDate");
    // Each format is tried under two default locales, since a sample or a parser that followed the
    // default locale could work under one and fail under the other.
    for (const char* loc : {"C", "zh_CN"}) {
        for (const QString& f : affix::dateFormats())
            QTest::addRow("%s %s", loc, qPrintable(f)) << QString::fromLatin1(loc) << f << true;
        for (const QString& f : affix::timeFormats())
            QTest::addRow("%s %s", loc, qPrintable(f)) << QString::fromLatin1(loc) << f << false;
    }
}

void TestStamps::formatRecognisesItsOwnSample()
{
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QFETCH(bool, isDate);
    // The default locale belongs to the whole process, so the last line of this test puts C back
    // for the tests that follow.
    QLocale::setDefault(QLocale(locale));
    // An afternoon time on a day > 12, so day and month, 12 and 24 hours cannot be mixed up.
    const QDateTime at(QDate(2026, 12, 14), QTime(15, 4, 5));
    const QStringList list = affix::formatList(isDate ? 0 : 1, at);
    const int i = (isDate ? affix::dateFormats() : affix::timeFormats()).indexOf(format);
    // Entry 0 of the list is the choice for no date or no time, so the sample of format i sits at
    // i + 1. The first date format, index 0, is read from entry 1.
    const QString sample = list.at(i + 1);
    // This round trip is what a stored stamp depends on: the record keeps a sample text, not a
    // format, and the format has to be found again from the sample alone.
    QCOMPARE(isDate ? getDateFormat(sample) : getTimeFormat(sample), format);
    QLocale::setDefault(QLocale::c());
}

// Qt fills in 1900 when a date is parsed without a year, and 1900 was not a leap year. 02-29
// parsed that way is invalid, so the formats without a year need special care to recognise this
// one day. The row with a year, 2024-02-29, has no such trouble.
void TestStamps::leapDaySamplesKeepTheirDate_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("format");
    QTest::newRow("MM月dd日") << "02月29日"
                              << "MM月dd日";
    QTest::newRow("MM/dd") << "02/29"
                           << "MM/dd";
    QTest::newRow("MM.dd") << "02.29"
                           << "MM.dd";
    QTest::newRow("MM-dd") << "02-29"
                           << "MM-dd";
    QTest::newRow("with year") << "2024-02-29"
                               << "yyyy-MM-dd";
    // Read as month and day this has month 31, and no other format fits either, so the answer is
    // an empty format and not the nearest guess.
    QTest::newRow("not a date") << "31/02"
                                << "";
    // Free text typed into a list file must also give an empty format.
    QTest::newRow("hand edited") << "明天"
                                 << "";
}

void TestStamps::leapDaySamplesKeepTheirDate()
{
    QFETCH(QString, sample);
    QFETCH(QString, format);
    QCOMPARE(getDateFormat(sample), format);
}

void TestStamps::formatLists()
{
    const QStringList dates = FVAddAffixDialog::getDateTimeFormatList(0);
    const QStringList times = FVAddAffixDialog::getDateTimeFormatList(1);
    // Eight date formats and four time formats, each list led by the entry 无. Adding a format
    // changes these counts, and also the fixed positions such as at(2) that other tests use.
    QCOMPARE(dates.size(), 9);
    QCOMPARE(times.size(), 5);
    QCOMPARE(dates.first(), QStringLiteral("无"));
    QCOMPARE(times.first(), QStringLiteral("无"));
    QCOMPARE(dates.at(2), QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy年MM月dd日")));
    // A kind that is neither 0 nor 1 does not fail; it gives a list of five entries, the size of
    // the time list.
    QCOMPARE(FVAddAffixDialog::getDateTimeFormatList(7).size(), 5);
}

// The date in a record is a sample that names a format, not a fixed day. One record holds
// 2026年12月13日 and the other 2026年12月14日, yet both must draw the same picture when rendered at the
// same moment. The last check renders one record at two moments and expects different pictures,
// which rules out a date that is never drawn.
void TestStamps::renderedDateIsTheMomentOfRendering()
{
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 0));
    stAffixInfo made = typed(QStringLiteral("张三"), QStringLiteral("办公室"), false);
    made.date = affix::formatList(0, now.addDays(-1)).at(2); // yesterday, "yyyy年MM月dd日"
    stAffixInfo today = made;
    today.date = affix::formatList(0, now).at(2);
    QVERIFY(made.date != today.date);
    QCOMPARE(affix::render(made, now).toImage(), affix::render(today, now).toImage());
    QVERIFY(affix::render(made, now).toImage() != affix::render(made, now.addDays(-1)).toImage());
}

// The rows with an empty name, department or date matter most: they show that an empty part still
// takes its line in the separate layout.
void TestStamps::renderSizes_data()
{
    QTest::addColumn<int>("kind"); // 0 typed separate, 1 typed one line, 2 picture, 3 picture without picture
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dept");
    QTest::addColumn<bool>("withDateTime");
    QTest::newRow("separate lines") << 0 << "张三"
                                    << "办公室" << true;
    QTest::newRow("separate, empty name") << 0 << ""
                                          << "办公室" << false;
    QTest::newRow("separate, date and time none") << 0 << "张三"
                                                  << "" << false;
    QTest::newRow("one line") << 1 << "张三"
                              << "办公室" << true;
    QTest::newRow("one line, name only") << 1 << "张三"
                                         << "" << false;
    QTest::newRow("picture") << 2 << ""
                             << "" << true;
    QTest::newRow("picture, date and time none") << 2 << ""
                                                 << "" << false;
    QTest::newRow("no picture") << 3 << ""
                                << "" << true;
}

// Works out the expected size from font metrics instead of fixed numbers, because the font and the
// screen scale depend on the machine. The formulas mirror the layout in affix::render, so a change
// of margins or spacing there has to be made here as well.
void TestStamps::renderSizes()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, dept);
    QFETCH(bool, withDateTime);
    const QDateTime now(QDate(2026, 3, 9), QTime(8, 7, 6));
    stAffixInfo r = typed(name, dept, kind == 1);
    if (withDateTime) {
        r.date = affix::formatList(0, now).at(2);
        r.time = affix::formatList(1, now).at(1);
    }
    if (kind >= 2) {
        // Kind 3 sets a picture type but leaves the image null. Its width and height are then 0,
        // so the expected size comes from the text line and the margins alone.
        r.affixtype = kind == 2 ? 2 : 3;
        if (kind == 2)
            r.image = solid(300, 120);
    }
    const QFontMetrics fm(fontOf(r));
    const int fh = fm.height();
    // Without date and time the text is a single space, not an empty string, and its width still
    // counts in each of the three formulas.
    const QString dt = withDateTime ? QStringLiteral("2026年03月09日 08:07:06") : QStringLiteral(" ");
    // The spacings are in points and are turned into pixels at 96 per inch. A line space of 5
    // becomes 6.67 pixels and a field space of 7 becomes 9.33.
    const double L = r.linespace * 96.0 / 72.0;
    const double F = r.fieldspace * 96.0 / 72.0;
    QSize expected;
    // Separate lines take the widest of the three texts and the height of three lines with two
    // gaps, and the sum is cut to a whole number only at the end. With a line height of 20 and a
    // margin of 10 that is 60 + 13.33 + 10 = 83.33, so 83. Cutting each gap first would give 82.
    if (kind == 0)
        expected = QSize(qMax(qMax(fm.horizontalAdvance(name), fm.horizontalAdvance(dept)), fm.horizontalAdvance(dt))
                             + FVUtil_scalePixel(10),
                         int(3 * fh + 2 * L + FVUtil_scalePixel(10)));
    else if (kind == 1)
        expected = QSize(int(fm.horizontalAdvance(name + dept + dt) + 2 * F + FVUtil_scalePixel(10)),
                         fh + FVUtil_scalePixel(10));
    else
        expected = QSize(qMax(fm.horizontalAdvance(dt) + FVUtil_scalePixel(2), r.image.width()),
                         r.image.height() + fh + FVUtil_scalePixel(6));
    QCOMPARE(affix::render(r, now).size(), expected);
}

// A record whose colour was never chosen holds an invalid QColor and must draw in black. The large
// font gives strokes thick enough to contain fully covered pixels.
void TestStamps::invalidColourDrawsBlack()
{
    stAffixInfo r = typed(QStringLiteral("黑"), QString(), false);
    r.fontsize = 40;
    QVERIFY(!r.fontcolor.isValid());
    const QImage img = affix::render(r, QDateTime::currentDateTime()).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            // Only fully opaque pixels are compared. Smoothed glyph edges are partly transparent,
            // and their colour can be off by rounding after the conversion from premultiplied
            // alpha.
            if (qAlpha(px) == 255) {
                ++opaque;
                QCOMPARE(qRgb(qRed(px), qGreen(px), qBlue(px)), qRgb(0, 0, 0));
            }
        }
    // Without this count an empty picture would pass, because the loop would have found nothing to
    // compare.
    QVERIFY(opaque > 20);
}

void TestStamps::hugeNegativeSpacingGivesNullPicture()
{
    stAffixInfo r = typed(QStringLiteral("张三"), QString(), false);
    // Two gaps of -1000 points are about -2667 pixels, far more than three lines of 16 pixel text
    // can make up for. The height turns negative, and the result must be a null pixmap.
    r.linespace = -1000;
    QVERIFY(affix::render(r, QDateTime::currentDateTime()).isNull());
    // The same check for the other layout: on one line the field space takes part in the width, so
    // it is the one that has to be made hugely negative.
    r.boneline = false;
    r.fieldspace = -1000;
    QVERIFY(affix::render(r, QDateTime::currentDateTime()).isNull());
}

// ---------------------------------------------------------------- list files

void TestStamps::writerKeepsAttributeOrderAndIndent()
{
    FVStampLibrary lib(QStringLiteral("stamp/preseal/"), QStringLiteral("seallist.xml"), QStringLiteral("preseal"),
                       QStringLiteral("x"));
    FVStampLibrary::Entry read;
    // The attributes are given out of alphabetical order and mix known and unknown names.
    // Rewriting puts the new ones first in the order passed in, replaces the old name and image
    // instead of repeating them, and appends the unknown ones sorted, so alpha comes before zeta
    // although it was read after it.
    read.attributes = {{"zeta", "z"}, {"image", "old.png"}, {"alpha", "a"}, {"name", "old"}};
    const FVStampLibrary::Entry e =
        read.rewritten({{"name", "印"}, {"id", "7"}, {"widthMM", "40"}, {"heightMM", "30"}, {"image", "{a}.png"}});
    // The whole text is compared, so indentation, line ends and attribute order are all part of
    // the file format. Attributes the program does not know survive a rewrite.
    QCOMPARE(QString::fromUtf8(lib.serialize({e})),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<preseal>\n"
                            "    <files>\n"
                            "        <files name=\"印\" id=\"7\" widthMM=\"40\" heightMM=\"30\" image=\"{a}.png\" "
                            "alpha=\"a\" zeta=\"z\"/>\n"
                            "    </files>\n"
                            "</preseal>\n"));
    // A list without entries still writes its container, as a self-closing element.
    QCOMPARE(QString::fromUtf8(lib.serialize({})),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preseal>\n    <files/>\n</preseal>\n"));
}

// A picture name read from a list file is used only when it is a bare file name. Separators of
// both kinds, a lone pair of dots, absolute paths and the empty name are refused, on every
// platform alike.
void TestStamps::pictureNamesStayInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    QTest::newRow("uuid") << "{0a1b2c3d-0000-1111-2222-333344445555}.png" << true;
    QTest::newRow("plain") << "sign.png" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << "../x.png" << false;
    QTest::newRow("dots only") << ".." << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("sub folder") << "a/b.png" << false;
    QTest::newRow("backslash") << "..\\x.png" << false;
}

void TestStamps::pictureNamesStayInTheFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    FVStampLibrary lib(QStringLiteral("stamp/affix/"), QStringLiteral("affixlist.xml"), QStringLiteral("affix"),
                       QStringLiteral("x"));
    const QString path = lib.picturePath(name);
    // An empty path is the sign of refusal, so callers have to test for it before they load or
    // delete a picture.
    QCOMPARE(!path.isEmpty(), usable);
    if (usable)
        QCOMPARE(path, affixDir() + name);
    // Generated names are a UUID in braces with lower-case hex digits. Other tests lean on this
    // form: some look for the opening brace, and mouldDeleteAndNotices relies on the lower case.
    QVERIFY(
        QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}\\.png$"))
            .match(FVStampLibrary::newPictureName())
            .hasMatch());
}

// ---------------------------------------------------------------- name-stamp editor

void TestStamps::editorTabsKeepTheirOwnRecords()
{
    FVAddAffixDialog dlg(m_mw);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("创建署名章"));
    auto* tabs = dlg.findChild<FVTinyTabWidget*>();
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("输入签名"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("导入签名"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("绘制签名"));
    dlg.findChild<QLineEdit*>("affixName")->setText(QStringLiteral("张三"));
    QCOMPARE(dlg.getAffixInfo().affixtype, 1);
    QCOMPARE(dlg.getAffixInfo().name, QStringLiteral("张三"));
    QPushButton* clear = nullptr;
    // The button is found by its caption, so renaming it breaks the search and the QVERIFY below
    // reports it.
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("重新绘制"))
            clear = b;
    QVERIFY(clear);
    // isHidden is used because the dialog has not been shown yet. isVisible would be false for
    // every child at this point, whereas isHidden tells whether the button itself was hidden.
    QVERIFY(clear->isHidden());
    tabs->setCurrentIndex(1);
    QVERIFY(clear->isHidden());
    QCOMPARE(dlg.getAffixInfo().affixtype, 2);
    // The name typed on the first tab must not leak into the import record; each tab fills a
    // record of its own, and getAffixInfo returns the one for the current tab.
    QVERIFY(dlg.getAffixInfo().name.isEmpty());
    QVERIFY(dlg.getAffixInfo().image.isNull());
    QVERIFY(dlg.getAffixInfo().imagename.isEmpty());
    tabs->setCurrentIndex(2);
    QVERIFY(!clear->isHidden());
    // Strokes on the pad are taken when the record is asked for.
    auto* pad = dlg.findChild<FVDrawPicCtrl*>();
    QVERIFY(pad);
    // The pad gets its real size only when the dialog is laid out and shown, and both the mouse
    // positions and the width comparison below depend on that size.
    dlg.show();
    QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(pad, QPoint(80, 60));
    QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, QPoint(80, 60));
    const stAffixInfo drawn = dlg.getAffixInfo();
    QCOMPARE(drawn.affixtype, 3);
    QVERIFY(!drawn.image.isNull());
    // The result is narrower than the pad, so the picture is cut down towards the strokes and is
    // not a copy of the whole drawing area.
    QVERIFY(drawn.image.width() < pad->width());
    // Going back to the first tab brings its record back with the name still in it, so switching
    // tabs discards nothing.
    tabs->setCurrentIndex(0);
    QCOMPARE(dlg.getAffixInfo().name, QStringLiteral("张三"));
}

void TestStamps::editorSpacingFollowsLayout()
{
    FVAddAffixDialog dlg(m_mw);
    QList<QLineEdit*> spacing;
    // The two spacing fields are recognised by their limit of two characters. The line spacing is
    // taken as the first and the field spacing as the second, so the order in which the dialog
    // creates them matters to this test.
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
        if (e->maxLength() == 2)
            spacing << e;
    QCOMPARE(spacing.size(), 2);
    QLineEdit* line = spacing.at(0);
    QLineEdit* field = spacing.at(1);
    QVERIFY(line->isEnabled());
    QVERIFY(!field->isEnabled());
    QButtonGroup* group = nullptr;
    // Button ids decide the layout: 1 is the one-line choice and 0 the separate lines. A group
    // without a button 1 gives null there, hence the check before its text is read.
    for (QButtonGroup* g : dlg.findChildren<QButtonGroup*>())
        if (g->button(1) && g->button(1)->text() == QStringLiteral("签名与日期同行")) {
            group = g;
            break;
        }
    QVERIFY(group);
    group->button(1)->click();
    QVERIFY(!line->isEnabled());
    QVERIFY(field->isEnabled());
    QCOMPARE(dlg.getAffixInfo().boneline, false);
    // An emptied field counts as 0. Clearing from code also works on the line spacing field, which
    // is disabled at this point, and its value is still read into the record.
    field->clear();
    line->clear();
    QCOMPARE(dlg.getAffixInfo().fieldspace, 0);
    QCOMPARE(dlg.getAffixInfo().linespace, 0);
    field->setText(QStringLiteral("9"));
    QCOMPARE(dlg.getAffixInfo().fieldspace, 9);
    group->button(0)->click();
    QVERIFY(line->isEnabled());
    QVERIFY(!field->isEnabled());
    QCOMPARE(dlg.getAffixInfo().boneline, true);
}

void TestStamps::editorColourAndPicker()
{
    FVAddAffixDialog dlg(m_mw);
    auto* tabs = dlg.findChild<FVTinyTabWidget*>();
    tabs->setCurrentIndex(1);
    auto* colourBtn = dlg.findChild<QPushButton*>(QStringLiteral("importColorBtn"));
    QVERIFY(colourBtn);
    // The answer has to be queued before the click, since the chooser is answered while click is
    // still running.
    FVTestSeams::queueColorAnswer(QColor(255, 0, 16));
    colourBtn->click();
    // 255, 0 and 16 are ff, 00 and 10 in hex.
    QCOMPARE(colourBtn->styleSheet(), QStringLiteral("background-color:#ff0010"));
    QCOMPARE(dlg.getAffixInfo().fontcolor, QColor(255, 0, 16));
    // The recorded request is the colour the chooser was opened with. No colour had been picked on
    // this tab yet, so it starts from white.
    QCOMPARE(FVTestSeams::colorRequests().last(), QColor(Qt::white));
    // A cancelled chooser changes nothing.
    FVTestSeams::queueColorAnswer(QColor());
    colourBtn->click();
    QCOMPARE(dlg.getAffixInfo().fontcolor, QColor(255, 0, 16));
    // The typed tab kept its own colour.
    tabs->setCurrentIndex(0);
    QVERIFY(!dlg.getAffixInfo().fontcolor.isValid());
    // A cancelled file picker leaves the imported record without a picture.
    tabs->setCurrentIndex(1);
    QPushButton* browse = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("浏览"))
            browse = b;
    QVERIFY(browse);
    FVTestSeams::queueFileAnswer(QString());
    // The null image after a cancelled pick also shows that cancelling is not treated as choosing
    // a file with an empty name.
    browse->click();
    QVERIFY(dlg.getAffixInfo().image.isNull());
    QCOMPARE(FVTestSeams::filePickers().last().title, QStringLiteral("选择图片"));
    QCOMPARE(FVTestSeams::filePickers().last().filter, QStringLiteral("图片(*.jpg *.png)"));
    const QString png = writePng(m_tmp.filePath("sig.png"), 60, 30);
    FVTestSeams::queueFileAnswer(png);
    browse->click();
    QCOMPARE(dlg.getAffixInfo().image.size(), QSize(60, 30));
    // The record keeps the bare file name, without the folder the picture came from.
    QCOMPARE(dlg.getAffixInfo().imagename, QStringLiteral("sig.png"));
}

// ---------------------------------------------------------------- name-stamp library

void TestStamps::addAffix(FVAffixDialog& dlg, std::function<void(FVAddAffixDialog*)> fill)
{
    // The result and the hook must both be in place before the slot runs, because the editor opens
    // and closes inside that call. The hook receives any FVDialog, so the cast picks out the
    // editor. It is removed afterwards so that a later dialog in the same test is not filled by
    // mistake.
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([fill](FVDialog* d) {
        if (auto* editor = qobject_cast<FVAddAffixDialog*>(d))
            fill(editor);
    });
    QMetaObject::invokeMethod(&dlg, "onAddAffix");
    FVTestSeams::setDialogHook(nullptr);
}

// Matches the fill parameter of addAffix, so it can be passed directly or called from a longer
// lambda.
static void typeStamp(FVAddAffixDialog* editor)
{
    editor->findChild<QLineEdit*>("affixName")->setText(QStringLiteral("张三"));
    editor->findChild<QLineEdit*>("affixDepartment")->setText(QStringLiteral("办公室"));
}

void TestStamps::affixLibraryAddsAndWrites()
{
    QVERIFY(!QFile::exists(affixList()));
    FVAffixDialog dlg(m_mw);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("署名章管理"));
    auto* list = dlg.findChild<FVTreeWidget*>();
    // With no list file there is not even a heading. It appears with the first stamp, unlike the
    // empty container in affixNotices, which shows the heading at once.
    QCOMPARE(list->topLevelItemCount(), 0);
    addAffix(dlg, [](FVAddAffixDialog* e) {
        typeStamp(e);
        FVTestSeams::queueColorAnswer(QColor(255, 0, 16));
        e->findChild<QPushButton*>(QStringLiteral("typedColorBtn"))->click();
    });
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("署名章列表"));
    QCOMPARE(childItem(list, 0)->text(0), QStringLiteral("署名章 1"));
    QCOMPARE(list->currentItem(), childItem(list, 0));
    const QString xml = QString::fromUtf8(readAll(affixList()));
    // The comparison stops at the font family, whose value depends on the fonts of the machine.
    // The rest of the entry is matched by the pattern below, with the font size left open for the
    // same reason.
    QVERIFY2(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<affix>\n    <files>\n        "
                                           "<files name=\"张三\" department=\"办公室\" fontfamily=\"")),
             qPrintable(xml));
    QVERIFY(xml.contains(QRegularExpression(
        "fontsize=\"\\d+\" fontcolor=\"#ff0010\" fontbold=\"0\" fontitalic=\"0\" postype=\"0\" linespace=\"5\" "
        "fieldspace=\"5\" date=\"\" time=\"\" boneline=\"1\" affixtype=\"1\" imagename=\"\"/>")));
    // A typed stamp is drawn from its text, so it has no picture file and its imagename is empty.
    QVERIFY(pngsIn(affixDir()).isEmpty());
    // Read back by a new dialog, the colour is the same.
    FVAffixDialog again(m_mw);
    const stStampInfo out = again.getAffiInfo();
    QVERIFY(out.image && !out.image->isNull());
    // The picture in the returned record belongs to the caller, so each test that asks for it
    // deletes it.
    delete out.image;
    QVERIFY(messages().isEmpty());
}

void TestStamps::affixCancelledEditorWritesNothing()
{
    FVAffixDialog dlg(m_mw);
    FVTestSeams::queueDialogResult(0);
    QMetaObject::invokeMethod(&dlg, "onAddAffix");
    QVERIFY(!QFile::exists(affixList()));
    QCOMPARE(dlg.findChild<FVTreeWidget*>()->topLevelItemCount(), 0);
}

// An imported picture is copied into the library folder under a generated name, and the list file
// refers to that copy. The library then no longer depends on the file the user chose.
void TestStamps::affixImportedStampWritesPicture()
{
    FVAffixDialog dlg(m_mw);
    const QString png = writePng(m_tmp.filePath("pic.png"), 80, 40);
    addAffix(dlg, [png](FVAddAffixDialog* e) {
        e->findChild<FVTinyTabWidget*>()->setCurrentIndex(1);
        FVTestSeams::queueFileAnswer(png);
        QMetaObject::invokeMethod(e, "slotImportClicked");
    });
    const QStringList pictures = pngsIn(affixDir());
    QCOMPARE(pictures.size(), 1);
    QVERIFY(pictures.first().startsWith('{'));
    QVERIFY(readAll(affixList())
                .contains(QStringLiteral("affixtype=\"2\" imagename=\"%1\"").arg(pictures.first()).toUtf8()));
    FVAffixDialog again(m_mw);
    const stStampInfo out = again.getAffiInfo();
    // A stamp is at least as wide as its picture, so a width below 80 would mean that the copy was
    // not found or not loaded.
    QVERIFY(out.image->width() >= 80);
    delete out.image;
}

// The three stamps are typed, imported and typed again. Deleting the middle one must remove its
// picture, and the third one moves up and is shown as 署名章 2.
void TestStamps::affixDeleteRenumbersAndRemovesPicture()
{
    FVAffixDialog dlg(m_mw);
    const QString png = writePng(m_tmp.filePath("pic.png"), 80, 40);
    addAffix(dlg, typeStamp);
    addAffix(dlg, [png](FVAddAffixDialog* e) {
        e->findChild<FVTinyTabWidget*>()->setCurrentIndex(1);
        FVTestSeams::queueFileAnswer(png);
        QMetaObject::invokeMethod(e, "slotImportClicked");
    });
    addAffix(dlg, [](FVAddAffixDialog* e) { e->findChild<QLineEdit*>("affixName")->setText(QStringLiteral("李四")); });
    QCOMPARE(pngsIn(affixDir()).size(), 1);
    auto* list = dlg.findChild<FVTreeWidget*>();
    // Adding a stamp makes it the current one, so the selection is emptied first to leave only the
    // intended stamp marked for deletion.
    list->clearSelection();
    childItem(list, 1)->setSelected(true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    QMetaObject::invokeMethod(&dlg, "onDeleteAffix");
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否要删除该署名章？"));
    QCOMPARE(list->topLevelItem(0)->childCount(), 2);
    QCOMPARE(childItem(list, 1)->text(0), QStringLiteral("署名章 2"));
    QVERIFY(pngsIn(affixDir()).isEmpty());
    const QByteArray xml = readAll(affixList());
    QVERIFY(xml.contains("李四"));
    QVERIFY(!xml.contains("affixtype=\"2\""));
    // The heading item names no stamp: nothing removed, nothing written.
    const QDateTime before = QFileInfo(affixList()).lastModified();
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    QMetaObject::invokeMethod(&dlg, "onDeleteAffix");
    QCOMPARE(list->topLevelItem(0)->childCount(), 2);
    // Both the bytes and the time of the last change are compared, because rewriting the same
    // content would leave the bytes equal.
    QCOMPARE(readAll(affixList()), xml);
    QCOMPARE(QFileInfo(affixList()).lastModified(), before);
}

void TestStamps::affixKeepRatio_data()
{
    // The height follows from the rounded millimetres and is cut, not rounded: at 40 by 20, a
    // width of 3 gives 1.5 and so 1. The 10 by 100 row shows that whole millimetres are used,
    // since 150 * 100 / 10 is 1500 while the pixel ratio 378 / 38 would give about 1492.
    QTest::addColumn<QSize>("picture"); // pixels of an imported stamp's picture, text line included below
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("startWidth");
    QTest::addColumn<QString>("startHeight");
    // 152 px = 40.2 mm, 77 px = 20.4 mm (96 dpi).
    QTest::newRow("40x20, 100") << QSize(152, 77) << "100"
                                << "50"
                                << "40"
                                << "20";
    QTest::newRow("40x20, 3") << QSize(152, 77) << "3"
                              << "1"
                              << "40"
                              << "20";
    // 38 px = 10.05 mm, 378 px = 100.01 mm: the height is set in full.
    QTest::newRow("10x100, 150") << QSize(38, 378) << "150"
                                 << "1500"
                                 << "10"
                                 << "100";
}

// Checks the ratio in both directions of the check box: switched on, the fields start at the
// stamp's size and the height follows the width; switched off, the fields are emptied and the
// picture's own size is reported.
void TestStamps::affixKeepRatio()
{
    QFETCH(QSize, picture);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, startWidth);
    QFETCH(QString, startHeight);
    // The picture is chosen so that the whole stamp (picture, then the text line) has that size.
    FVAffixDialog dlg(m_mw);
    QSize stampSize;
    // Capturing by reference is fine here, because addAffix runs the lambda before it returns.
    addAffix(dlg, [&](FVAddAffixDialog* e) {
        e->findChild<FVTinyTabWidget*>()->setCurrentIndex(1);
        // Find the text-line height of this tab's font, then size the picture to it.
        QString png = m_tmp.filePath("probe.png");
        writePng(png, picture.width(), 10);
        FVTestSeams::queueFileAnswer(png);
        QMetaObject::invokeMethod(e, "slotImportClicked");
        stAffixInfo probe = e->getAffixInfo();
        // The probe picture is 10 pixels high, so whatever the stamp has beyond 10 is the text
        // line with its margins. If the probe stamp came out 36 high, extra would be 26, and a
        // target of 77 would need a picture of 51.
        const int extra = FVAddAffixDialog::getPixmapByAffix(probe).height() - 10;
        png = m_tmp.filePath("pic.png");
        writePng(png, picture.width(), picture.height() - extra);
        FVTestSeams::queueFileAnswer(png);
        QMetaObject::invokeMethod(e, "slotImportClicked");
        stAffixInfo r = e->getAffixInfo();
        stampSize = FVAddAffixDialog::getPixmapByAffix(r).size();
    });
    // Guards the preparation itself: if the stamp missed the wanted pixel size, the millimetre
    // values checked below would mean nothing.
    QCOMPARE(stampSize, picture);
    auto* keep = dlg.findChild<QCheckBox*>();
    QCOMPARE(keep->text(), QStringLiteral("等比例"));
    auto* w = dlg.findChild<QLineEdit*>(QStringLiteral("affixWidth"));
    auto* h = dlg.findChild<QLineEdit*>(QStringLiteral("affixHeight"));
    QVERIFY(!w->isEnabled());
    keep->setChecked(true);
    QVERIFY(w->isEnabled());
    QCOMPARE(w->text(), startWidth);
    QCOMPARE(h->text(), startHeight);
    w->setText(width);
    QCOMPARE(h->text(), height);
    stStampInfo out = dlg.getAffiInfo();
    QVERIFY(out.keepRatio);
    // With the ratio kept, width and height are the numbers from the fields while the image stays
    // at its full pixel size. With it off, the same two members carry the picture's pixel size.
    QCOMPARE(out.width, width.toInt());
    QCOMPARE(out.height, height.toInt());
    QCOMPARE(out.image->size(), picture);
    delete out.image;
    keep->setChecked(false);
    QVERIFY(w->text().isEmpty() && !w->isEnabled() && h->text().isEmpty());
    out = dlg.getAffiInfo();
    QVERIFY(!out.keepRatio);
    QCOMPARE(QSize(out.width, out.height), picture);
    delete out.image;
}

void TestStamps::affixNotices()
{
    // An empty container: the heading alone, and OK refuses.
    writeFile(affixList(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><affix><files></files></affix>");
    {
        FVAffixDialog dlg(m_mw);
        QCOMPARE(dlg.findChild<FVTreeWidget*>()->topLevelItemCount(), 1);
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
        dlg.findChild<QPushButton*>(QStringLiteral("dlgOK"))->click();
        QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请选择动态章！"));
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    }
    FVAffixDialog dlg(m_mw);
    addAffix(dlg, typeStamp);
    auto* list = dlg.findChild<FVTreeWidget*>();
    auto* keep = dlg.findChild<QCheckBox*>();
    keep->setChecked(true);
    // The height follows the width, so both are 0 now, and OK has to refuse before the dialog
    // closes.
    dlg.findChild<QLineEdit*>(QStringLiteral("affixWidth"))->setText(QStringLiteral("0"));
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    dlg.findChild<QPushButton*>(QStringLiteral("dlgOK"))->click();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("等比缩放的高度和宽度不能为0！"));
    // The dialog was never shown, so its visibility alone proves little; the result of 0 is what
    // shows that it was not accepted.
    QVERIFY(dlg.isVisible() == false && dlg.result() == 0);
    list->clearSelection();
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QMetaObject::invokeMethod(&dlg, "onDeleteAffix");
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请选择要删除的署名章！"));
    // "应用签名" off: sign mode 0; on: the combo's index.
    keep->setChecked(false);
    stStampInfo out = dlg.getAffiInfo();
    QVERIFY(!out.applySign);
    QCOMPARE(out.signMode, 0);
    delete out.image;
    QCheckBox* apply = nullptr;
    // The dialog has more than one check box, and the plain findChild above returns the ratio box,
    // so this one is looked up by its caption.
    for (QCheckBox* c : dlg.findChildren<QCheckBox*>())
        if (c->text() == QStringLiteral("应用签名"))
            apply = c;
    apply->setChecked(true);
    out = dlg.getAffiInfo();
    QVERIFY(out.applySign);
    // The combo stands at index 0, so the mode is 0 with signing on as well. Only applySign tells
    // the two states apart.
    QCOMPARE(out.signMode, 0);
    delete out.image;
}

// The file breaks off in the middle of the third entry. The two complete entries are still listed,
// nothing is reported on reading, and the backup and its notice come only with the first change
// that would overwrite the file.
void TestStamps::affixDamagedFileIsBackedUp()
{
    const QByteArray broken = "<?xml version=\"1.0\"?><affix><files>"
                              "<files name=\"甲\" affixtype=\"1\" boneline=\"1\"/>"
                              "<files name=\"乙\" affixtype=\"1\" boneline=\"1\"/>"
                              "<files name=\"丙\" affixtype=";
    writeFile(affixList(), broken);
    FVAffixDialog dlg(m_mw);
    QCOMPARE(dlg.findChild<FVTreeWidget*>()->topLevelItem(0)->childCount(), 2);
    QVERIFY(messages().isEmpty());
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    addAffix(dlg, typeStamp);
    QCOMPARE(messages(), QStringList{QStringLiteral("提示/署名章列表文件已损坏，已备份为 affixlist.xml.bak")});
    // The backup must be the damaged file byte for byte, since the cut-off third entry survives
    // nowhere else.
    QCOMPARE(readAll(affixList() + ".bak"), broken);
    const QByteArray xml = readAll(affixList());
    QVERIFY(xml.contains("甲") && xml.contains("乙") && xml.contains("张三"));
    // Shown once: the next change writes without a notice.
    addAffix(dlg, typeStamp);
    QCOMPARE(messages().size(), 1);
    // The second write must not make a new backup, or the healthy list would replace the only copy
    // of the damaged one.
    QCOMPARE(readAll(affixList() + ".bak"), broken);
}

void TestStamps::affixBadEntriesDoNotSpoilOthers()
{
    writeFile(affixList(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<affix><files>"
              "<files name=\"甲\" affixtype=\"2\" imagename=\"gone.png\" boneline=\"1\"/>"
              "<!-- a note -->"
              "<files name=\"乙\" affixtype=\"1\" boneline=\"1\" owner=\"x\" fontcolor=\"#00FF00\" fontbold=\"yes\"/>"
              "</files></affix>");
    FVAffixDialog dlg(m_mw);
    auto* list = dlg.findChild<FVTreeWidget*>();
    // Three children for two stamps: in this library the XML comment between them takes a place in
    // the list too, and the count of four after adding one includes it. The mould library skips
    // such a node, as mouldMissingPictureIsKept shows.
    QCOMPARE(list->topLevelItem(0)->childCount(), 3);
    addAffix(dlg, typeStamp);
    const QString xml = QString::fromUtf8(readAll(affixList()));
    // The trailing space in the search text counts the entries only, because the container is
    // written without attributes.
    QCOMPARE(xml.count(QStringLiteral("<files ")), 4);
    QVERIFY(xml.contains(QStringLiteral("imagename=\"gone.png\"")));
    // Values are normalised on writing: the colour becomes lower case, and a bold flag that is not
    // a number becomes 0.
    QVERIFY(xml.contains(QStringLiteral("fontcolor=\"#00ff00\" fontbold=\"0\"")));
    // The unknown owner attribute is kept and follows the last known one.
    QVERIFY(xml.contains(QStringLiteral("imagename=\"\" owner=\"x\"/>")));
    QVERIFY(messages().isEmpty());
}

void TestStamps::affixFailedWriteKeepsOldFile()
{
    FVAffixDialog dlg(m_mw);
    addAffix(dlg, typeStamp);
    // The list's place is taken by a folder: the write fails and the folder stays as it was.
    QVERIFY(QFile::remove(affixList()));
    // The file inside keeps the folder from being empty, so it cannot simply be removed or
    // replaced to make room for the list.
    QVERIFY(QDir().mkpath(affixList()));
    writeFile(affixList() + "/keep.txt", "keep");
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    addAffix(dlg, typeStamp);
    QCOMPARE(messages(), QStringList{QStringLiteral("提示/保存失败")});
    QCOMPARE(readAll(affixList() + "/keep.txt"), QByteArray("keep"));
    // The stamp stays in the open dialog although it could not be saved, so the user's work is not
    // lost with the failed write.
    QCOMPARE(dlg.findChild<FVTreeWidget*>()->topLevelItem(0)->childCount(), 2);
}

void TestStamps::affixUnsafePictureNameIsIgnored()
{
    // This is where ../x.png leads from the name-stamp folder. The size of 300 by 300 makes it
    // easy to tell whether the file was loaded after all.
    const QString outside = FVGlobalManager::instance()->config(QStringLiteral("stamp/")) + "x.png";
    writePng(outside, 300, 300);
    writeFile(affixList(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><affix><files>"
                           "<files name=\"甲\" affixtype=\"2\" imagename=\"../x.png\" boneline=\"1\"/>"
                           "</files></affix>");
    FVAffixDialog dlg(m_mw);
    const stStampInfo out = dlg.getAffiInfo();
    QVERIFY(out.image->height() < 300); // the picture outside the folder was not loaded
    delete out.image;
    auto* list = dlg.findChild<FVTreeWidget*>();
    addAffix(dlg, typeStamp);
    list->clearSelection();
    childItem(list, 0)->setSelected(true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    QMetaObject::invokeMethod(&dlg, "onDeleteAffix");
    // Deleting a stamp normally removes its picture, so the name has to be checked on that path as
    // well as on loading.
    QVERIFY(QFile::exists(outside));
    QVERIFY(!readAll(affixList()).contains("../x.png"));
}

// ---------------------------------------------------------------- add-mould dialog

void TestStamps::mouldPictureIsReduced_data()
{
    // Pictures are fitted into a box of 160 by 160 with their proportions kept, and small ones are
    // enlarged. 1000x500 shrinks by 6.25 to 160x80, 100x50 grows by 1.6 to the same size, and
    // 50x200 is limited by its height and becomes 40x160.
    QTest::addColumn<QSize>("file");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("1000x500") << QSize(1000, 500) << QSize(160, 80);
    QTest::newRow("100x50") << QSize(100, 50) << QSize(160, 80);
    QTest::newRow("50x200") << QSize(50, 200) << QSize(40, 160);
}

void TestStamps::mouldPictureIsReduced()
{
    QFETCH(QSize, file);
    QFETCH(QSize, shown);
    FVAddSealDialog dlg(m_mw);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("添加印模"));
    FVTestSeams::queueFileAnswer(writePng(m_tmp.filePath("m.png"), file.width(), file.height()));
    QMetaObject::invokeMethod(&dlg, "onBtnAddSeal");
    QString name, id, w, h;
    // Returns a new pixmap that the caller deletes and fills the four texts by reference, name
    // first and ID second. FVPreSealDialog::getPixmap takes the ID first.
    QPixmap* out = dlg.getPixmap(name, id, w, h);
    QCOMPARE(out->size(), QSize(FVUtil_scalePixel(shown.width()), FVUtil_scalePixel(shown.height())));
    delete out;
    // Not a picture: nothing changes.
    writeFile(m_tmp.filePath("bad.png"), "not a picture");
    FVTestSeams::queueFileAnswer(m_tmp.filePath("bad.png"));
    QMetaObject::invokeMethod(&dlg, "onBtnAddSeal");
    out = dlg.getPixmap(name, id, w, h);
    // The earlier picture stays in place when the chosen file cannot be read as one.
    QCOMPARE(out->size(), QSize(FVUtil_scalePixel(shown.width()), FVUtil_scalePixel(shown.height())));
    delete out;
}

// The rows fix the order of the checks: picture, name, ID, width, height. Only the first problem
// is reported, so the row with everything missing names the picture, and the row without width and
// height names the width. A size of 0 or 00 counts as empty.
void TestStamps::mouldOkChecks_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QStringList>("fields"); // name, id, width, height
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << false << QStringList{"", "", "", ""} << "请添加印模图片";
    QTest::newRow("no picture") << false << QStringList{"a", "1", "40", "40"} << "请添加印模图片";
    QTest::newRow("no name") << true << QStringList{"", "", "40", "40"} << "印模名称不能为空！";
    QTest::newRow("no id") << true << QStringList{"a", "", "40", "40"} << "印模ID不能为空！";
    QTest::newRow("no width") << true << QStringList{"a", "1", "", ""} << "印模宽度不能为空！";
    QTest::newRow("width 0") << true << QStringList{"a", "1", "0", "40"} << "印模宽度不能为空！";
    QTest::newRow("no height") << true << QStringList{"a", "1", "40", ""} << "印模高度不能为空！";
    QTest::newRow("height 00") << true << QStringList{"a", "1", "40", "00"} << "印模高度不能为空！";
    QTest::newRow("complete") << true << QStringList{"a", "1", "40", "30"} << "";
}

void TestStamps::mouldOkChecks()
{
    QFETCH(bool, picture);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    FVAddSealDialog dlg(m_mw);
    if (picture) {
        FVTestSeams::queueFileAnswer(writePng(m_tmp.filePath("m.png"), 40, 40));
        QMetaObject::invokeMethod(&dlg, "onBtnAddSeal");
    }
    // The fields are filled after the picture is chosen, because choosing a picture file empties
    // them.
    const char* names[] = {"sealName", "sealId", "sealWidth", "sealHeight"};
    for (int i = 0; i < 4; ++i)
        dlg.findChild<QLineEdit*>(QLatin1String(names[i]))->setText(fields.at(i));
    // An answer is queued only when a box is expected; otherwise it would be left over and cleanup
    // would fail the complete row.
    if (!message.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    dlg.findChild<QPushButton*>(QStringLiteral("dlgOK"))->click();
    QCOMPARE(dlg.result(), message.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(messages(), message.isEmpty() ? QStringList() : QStringList{"提示/" + message});
}

void TestStamps::mouldImportFromSealComponent()
{
    QString newId;
    const QByteArray png = plainPng(Qt::red, 90, 90, QImage::Format_ARGB32);
    OES::SealStore::listSeals(); // the demo seal comes with the store's first use
    QCOMPARE(OES::SealStore::createSeal(QStringLiteral("财务专用章"), png, 42.0, 42.0, &newId), 0);
    FVAddSealDialog dlg(m_mw);
    QLineEdit* fields[] = {dlg.findChild<QLineEdit*>("sealName"), dlg.findChild<QLineEdit*>("sealId"),
                           dlg.findChild<QLineEdit*>("sealWidth"), dlg.findChild<QLineEdit*>("sealHeight")};
    // The picker closes on the seal named by the hook.
    auto pick = [](const QString& name) {
        FVTestSeams::queueDialogResult(1);
        FVTestSeams::setDialogHook([name](FVDialog* d) {
            if (auto* list = d->findChild<QListWidget*>(QStringLiteral("sealList")))
                list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
        });
    };
    pick(QStringLiteral("财务专用章"));
    // Values taken from a stored seal are locked, because they describe that seal and are not
    // meant to be edited here.
    QMetaObject::invokeMethod(&dlg, "onBtnExportSeal");
    QCOMPARE(fields[0]->text(), QStringLiteral("财务专用章"));
    QCOMPARE(fields[1]->text(), newId);
    QCOMPARE(fields[2]->text(), QStringLiteral("42"));
    QCOMPARE(fields[3]->text(), QStringLiteral("42"));
    for (QLineEdit* f : fields)
        QVERIFY(!f->isEnabled());
    QString name, id, w, h;
    QPixmap* out = dlg.getPixmap(name, id, w, h);
    QCOMPARE(QStringList({name, id, w, h}), QStringList({"财务专用章", newId, "42", "42"}));
    // The seal picture of 90 by 90 is enlarged to the same box as a picture file.
    QCOMPARE(out->size(), QSize(FVUtil_scalePixel(160), FVUtil_scalePixel(160)));
    delete out;
    // The demo seal's name reads correctly too.
    pick(QString::fromUtf8(OES::SealStore::demoSealName()));
    QMetaObject::invokeMethod(&dlg, "onBtnExportSeal");
    QCOMPARE(fields[0]->text(), QStringLiteral("测试印章"));
    QCOMPARE(fields[2]->text(), QStringLiteral("40"));
    // A cancelled picker changes nothing.
    FVTestSeams::queueDialogResult(0);
    QMetaObject::invokeMethod(&dlg, "onBtnExportSeal");
    QCOMPARE(fields[0]->text(), QStringLiteral("测试印章"));
    // A picture file afterwards empties and unlocks the fields.
    FVTestSeams::setDialogHook(nullptr);
    FVTestSeams::queueFileAnswer(writePng(m_tmp.filePath("m.png"), 40, 40));
    QMetaObject::invokeMethod(&dlg, "onBtnAddSeal");
    for (QLineEdit* f : fields) {
        QVERIFY(f->isEnabled());
        QVERIFY(f->text().isEmpty());
    }
}

// ---------------------------------------------------------------- mould library

void TestStamps::addMould(FVPreSealDialog& dlg, const QString& name, const QString& id, const QString& w,
                          const QString& h, const QString& png)
{
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([=](FVDialog* d) {
        auto* add = qobject_cast<FVAddSealDialog*>(d);
        if (!add)
            return;
        // The picture comes first and the texts after it, since choosing a picture file clears the
        // four fields.
        FVTestSeams::queueFileAnswer(png);
        QMetaObject::invokeMethod(add, "onBtnAddSeal");
        add->findChild<QLineEdit*>("sealName")->setText(name);
        add->findChild<QLineEdit*>("sealId")->setText(id);
        add->findChild<QLineEdit*>("sealWidth")->setText(w);
        add->findChild<QLineEdit*>("sealHeight")->setText(h);
    });
    QMetaObject::invokeMethod(&dlg, "onAddSeal");
    FVTestSeams::setDialogHook(nullptr);
}

void TestStamps::mouldLibraryAddsAndWrites()
{
    FVPreSealDialog dlg(m_mw);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("预盖章"));
    auto* list = dlg.findChild<FVTreeWidget*>();
    QCOMPARE(list->topLevelItemCount(), 0);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    dlg.findChild<QPushButton*>(QStringLiteral("dlgOK"))->click();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请选择印章！"));
    // A cancelled add writes nothing.
    FVTestSeams::queueDialogResult(0);
    QMetaObject::invokeMethod(&dlg, "onAddSeal");
    QVERIFY(!QFile::exists(sealList()));
    addMould(dlg, "合同章", "A1", "40", "30", writePng(m_tmp.filePath("a.png"), 400, 300));
    addMould(dlg, "公章", "B2", "42", "42", writePng(m_tmp.filePath("b.png"), 200, 200));
    const QStringList pictures = pngsIn(sealDir());
    QCOMPARE(pictures.size(), 2);
    QCOMPARE(childItem(list, 0)->text(0), QStringLiteral("合同章"));
    QCOMPARE(childItem(list, 1)->text(0), QStringLiteral("公章"));
    // The details still belong to the first mould after the second was added, so adding does not
    // move the display to the new entry.
    QCOMPARE(dlg.findChild<QLabel*>("sealIdValue")->text(), QStringLiteral("A1"));
    QCOMPARE(dlg.findChild<QLabel*>("sealWidthValue")->text(), QStringLiteral("40 mm"));
    QCOMPARE(dlg.findChild<QLabel*>("sealHeightValue")->text(), QStringLiteral("30 mm"));
    const QString xml = QString::fromUtf8(readAll(sealList()));
    // The pattern is anchored at both ends and covers the whole file. Only the generated picture
    // names are left open, and they are captured to be compared with the files in the folder.
    const QRegularExpression rx(QStringLiteral(
        "^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n<preseal>\n    <files>\n"
        "        <files name=\"合同章\" id=\"A1\" widthMM=\"40\" heightMM=\"30\" image=\"(\\{[-0-9a-f]+\\}\\.png)\"/>\n"
        "        <files name=\"公章\" id=\"B2\" widthMM=\"42\" heightMM=\"42\" image=\"(\\{[-0-9a-f]+\\}\\.png)\"/>\n"
        "    </files>\n</preseal>\n$"));
    const QRegularExpressionMatch m = rx.match(xml);
    QVERIFY2(m.hasMatch(), qPrintable(xml));
    const QStringList got{m.captured(1), m.captured(2)};
    // Compared as sets, because the folder lists the random names in sorted order and the file
    // lists them in the order of adding.
    QCOMPARE(QSet<QString>(got.begin(), got.end()), QSet<QString>(pictures.begin(), pictures.end()));
    // Read again: both listed, the picture scaled into the preview.
    FVPreSealDialog again(m_mw);
    QCOMPARE(again.findChild<FVTreeWidget*>()->topLevelItem(0)->childCount(), 2);
    QString id, name;
    int w = 0, h = 0;
    QPixmap* out = again.getPixmap(id, name, w, h);
    QCOMPARE(QStringList({id, name}), QStringList({"A1", "合同章"}));
    QCOMPARE(QSize(w, h), QSize(40, 30));
    // 400 by 300 fitted into 160 by 160 is reduced by 2.5 to 160 by 120.
    QCOMPARE(out->size(), QSize(FVUtil_scalePixel(160), FVUtil_scalePixel(120)));
    delete out;
}

void TestStamps::mouldSameIdOverwrite()
{
    FVPreSealDialog dlg(m_mw);
    addMould(dlg, "合同章", "A1", "40", "30", writePng(m_tmp.filePath("a.png"), 400, 300));
    addMould(dlg, "公章", "B2", "42", "42", writePng(m_tmp.filePath("b.png"), 200, 200));
    // The first image attribute in the file belongs to A1, the mould that is about to be replaced.
    const QString oldPicture =
        QRegularExpression("image=\"([^\"]+)\"").match(QString::fromUtf8(readAll(sealList()))).captured(1);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    addMould(dlg, "新合同章", "A1", "50", "50", writePng(m_tmp.filePath("c.png"), 100, 100));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("此印模ID已存在,是否覆盖？"));
    const QString xml = QString::fromUtf8(readAll(sealList()));
    // The new entry takes the place of the old one instead of moving to the end.
    QVERIFY2(xml.indexOf("新合同章") < xml.indexOf("公章"), qPrintable(xml));
    // The quotes are needed: the new name 新合同章 contains the old one, so a search without them
    // would find it.
    QVERIFY(!xml.contains("\"合同章\""));
    QVERIFY(xml.contains("id=\"A1\" widthMM=\"50\" heightMM=\"50\""));
    QVERIFY(!xml.contains(oldPicture));
    // Two moulds and two pictures: the new picture was copied in, and the replaced one was
    // deleted.
    QCOMPARE(pngsIn(sealDir()).size(), 2);
    QVERIFY(!pngsIn(sealDir()).contains(oldPicture));
}

void TestStamps::mouldSameIdNoShowsDialogAgain()
{
    FVPreSealDialog dlg(m_mw);
    addMould(dlg, "合同章", "A1", "40", "30", writePng(m_tmp.filePath("a.png"), 400, 300));
    const QByteArray before = readAll(sealList());
    // No: the same dialog comes back with the typed values; then it is cancelled.
    QStringList seenNames;
    // The results are used in order: the first showing is accepted, the question about the ID is
    // answered with No, and the second showing is cancelled.
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::queueDialogResult(0);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    const QString png = writePng(m_tmp.filePath("b.png"), 100, 100);
    FVTestSeams::setDialogHook([&](FVDialog* d) {
        auto* add = qobject_cast<FVAddSealDialog*>(d);
        if (!add)
            return;
        seenNames << add->findChild<QLineEdit*>("sealName")->text();
        // The hook runs at each showing, so the number of names seen tells which one it is. Only
        // the first fills the fields; the second just records what is still there.
        if (seenNames.size() == 1) {
            FVTestSeams::queueFileAnswer(png);
            QMetaObject::invokeMethod(add, "onBtnAddSeal");
            add->findChild<QLineEdit*>("sealName")->setText("别的");
            add->findChild<QLineEdit*>("sealId")->setText("A1");
            add->findChild<QLineEdit*>("sealWidth")->setText("1");
            add->findChild<QLineEdit*>("sealHeight")->setText("1");
        }
    });
    QMetaObject::invokeMethod(&dlg, "onAddSeal");
    FVTestSeams::setDialogHook(nullptr);
    // The second showing starts with the typed name, so answering No does not cost the user the
    // input.
    QCOMPARE(seenNames, QStringList({"", "别的"}));
    QCOMPARE(readAll(sealList()), before);
    // The picture of the refused mould must not be left behind in the library folder.
    QCOMPARE(pngsIn(sealDir()).size(), 1);
}

void TestStamps::mouldDeleteAndNotices()
{
    FVPreSealDialog dlg(m_mw);
    addMould(dlg, "合同章", "A1", "40", "30", writePng(m_tmp.filePath("a.png"), 40, 30));
    addMould(dlg, "公章", "B2", "42", "42", writePng(m_tmp.filePath("b.png"), 40, 40));
    auto* list = dlg.findChild<FVTreeWidget*>();
    // Without a selection the command stops with a notice and asks no question, so a single answer
    // is enough.
    list->clearSelection();
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QMetaObject::invokeMethod(&dlg, "onDeleteSeal");
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请选择要删除的印章！"));
    // The heading: asked, nothing removed.
    list->topLevelItem(0)->setSelected(true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    QMetaObject::invokeMethod(&dlg, "onDeleteSeal");
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否要删除该印模？"));
    QCOMPARE(list->topLevelItem(0)->childCount(), 2);
    // The heading stands for no mould: the question is asked, but neither an entry nor a picture
    // goes.
    QCOMPARE(pngsIn(sealDir()).size(), 2);
    // No keeps it.
    list->clearSelection();
    childItem(list, 0)->setSelected(true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    QMetaObject::invokeMethod(&dlg, "onDeleteSeal");
    QCOMPARE(list->topLevelItem(0)->childCount(), 2);
    list->clearSelection();
    childItem(list, 0)->setSelected(true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    QMetaObject::invokeMethod(&dlg, "onDeleteSeal");
    QCOMPARE(list->topLevelItem(0)->childCount(), 1);
    QCOMPARE(childItem(list, 0)->text(0), QStringLiteral("公章"));
    QCOMPARE(pngsIn(sealDir()).size(), 1);
    // A plain search is enough, since generated picture names use lower-case hex digits and cannot
    // contain A1 by chance.
    QVERIFY(!readAll(sealList()).contains("A1"));
}

// Sizes in the file may be fractions and are rounded to the nearest millimetre: 40.5 gives 41 and
// 39.4 gives 39. Text that is not a number, or none at all, gives 0.
void TestStamps::mouldSizesRound_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("whole") << "40"
                           << "30" << 40 << 30;
    QTest::newRow("fraction") << "40.5"
                              << "39.4" << 41 << 39;
    QTest::newRow("not a number") << "abc"
                                  << "" << 0 << 0;
}

void TestStamps::mouldSizesRound()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(int, w);
    QFETCH(int, h);
    const QString pic = FVStampLibrary::newPictureName();
    writePng(sealDir() + pic, 20, 20);
    writeFile(sealList(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><preseal><files>"
                                         "<files name=\"印\" id=\"1\" widthMM=\"%1\" heightMM=\"%2\" image=\"%3\"/>"
                                         "</files></preseal>")
                              .arg(width, height, pic)
                              .toUtf8());
    FVPreSealDialog dlg(m_mw);
    // The label shows the text from the file as it stands, such as 40.5 mm. Rounding happens only
    // when the mould is handed out.
    QCOMPARE(dlg.findChild<QLabel*>("sealWidthValue")->text(), width + " mm");
    QString id, name;
    // Starting from -1 shows that getPixmap really writes both values, also in the row where the
    // result is 0.
    int ow = -1, oh = -1;
    delete dlg.getPixmap(id, name, ow, oh);
    QCOMPARE(ow, w);
    QCOMPARE(oh, h);
}

void TestStamps::mouldMissingPictureIsKept()
{
    const QString pic1 = FVStampLibrary::newPictureName();
    const QString pic3 = FVStampLibrary::newPictureName();
    writePng(sealDir() + pic1, 20, 20);
    // The file lies one folder above the moulds, exactly where the third entry's name points, so a
    // careless delete would hit it.
    const QString outside = FVGlobalManager::instance()->config(QStringLiteral("stamp/")) + pic3;
    writePng(outside, 20, 20);
    writeFile(
        sealList(),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><preseal><files>"
                       "<files name=\"一\" id=\"1\" widthMM=\"40\" heightMM=\"40\" image=\"%1\"/>"
                       "<files name=\"二\" id=\"2\" widthMM=\"40\" heightMM=\"40\" image=\"gone.png\" note=\"n\"/>"
                       "<!-- c -->"
                       "<files name=\"三\" id=\"3\" widthMM=\"40\" heightMM=\"40\" image=\"../%2\"/>"
                       "</files></preseal>")
            .arg(pic1, pic3)
            .toUtf8());
    FVPreSealDialog dlg(m_mw);
    // The XML comment in the list is not counted here, so the three children are the three moulds,
    // including those whose picture is missing or refused.
    QCOMPARE(dlg.findChild<FVTreeWidget*>()->topLevelItem(0)->childCount(), 3);
    addMould(dlg, "四", "4", "40", "40", writePng(m_tmp.filePath("d.png"), 20, 20));
    const QString xml = QString::fromUtf8(readAll(sealList()));
    QCOMPARE(xml.count("<files "), 4);
    // An entry with a missing picture is written back with its name and its unknown attribute
    // unchanged, so the mould works again once the picture returns.
    QVERIFY(xml.contains("image=\"gone.png\" note=\"n\""));
    QVERIFY(xml.contains(QStringLiteral("image=\"../%1\"").arg(pic3)));
    // Deleting the mould with the unsafe name deletes no file.
    auto* list = dlg.findChild<FVTreeWidget*>();
    list->clearSelection();
    // Index 2 is the third mould, the one whose picture name leads out of the folder.
    childItem(list, 2)->setSelected(true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    QMetaObject::invokeMethod(&dlg, "onDeleteSeal");
    QVERIFY(QFile::exists(outside));
    QCOMPARE(QString::fromUtf8(readAll(sealList())).count("<files "), 3);
}

// Supplies a main function with the application object that widgets need. The class is declared in
// this source file, so the moc output has to be included below it.
QTEST_MAIN(TestStamps)
#include "tst_stamps.moc"
