/*
 * Checks the ribbon definitions in the application's resources against the ids the program
 * expects. The main ribbon and two extra tabs are loaded once, and the tests then share that bar
 * and the recorded list of created ids. One side of the comparison comes from UILoad, the other
 * from fixed tables or from reading the same XML directly with QDomDocument. Since the bar is
 * shared, tests should leave it unchanged.
 */
#include <algorithm>

#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>

#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "UILoad.h"

namespace {

const QString kOfd = QStringLiteral(":/resources/ribbon/ribbon_ofd.xml");
const QString kTxtEdit = QStringLiteral(":/resources/ribbon/ribbon_txtedit.xml");
const QString kImageEdit = QStringLiteral(":/resources/ribbon/ribbon_imageedit.xml");

// Says which checks controls() applies. Button and Toggle differ only in being checkable, Combo
// and EditCombo only in being editable. The last two kinds are entries of the system menu and the
// quick access bar, which are not FVRibbonControl objects.
enum Kind { Button, Toggle, Combo, EditCombo, LineEdit, Label, MenuEntry, QuickEntry };

// The id serves both as the object name to look up and as the name of the test row.
struct Row { const char* id; Kind kind; };

// Ids of the OFD window's command dispatch.
const Row kDispatch[] = {
    { "ribbon_button_yidong", Toggle }, { "ribbon_button_xuanze", Toggle }, { "ribbon_button_dhck", Toggle },
    { "ribbon_button_bili", EditCombo }, { "ribbon_button_bilijian", Button }, { "ribbon_button_bilijia", Button },
    { "ribbon_button_sjdx", Toggle }, { "ribbon_button_shiying", Toggle }, { "ribbon_button_yegao", Toggle },
    { "ribbon_button_shiyingye", Toggle }, { "ribbon_button_diyiye", Button }, { "ribbon_button_shangyiye", Button },
    { "ribbon_button_xiayiye", Button }, { "ribbon_button_zuihouyiye", Button }, { "ribbon_button_goto", LineEdit },
    { "ribbon_button_textfind", Button }, { "ribbon_button_movepage", Toggle }, { "ribbon_button_copypage", Toggle },
    { "ribbon_button_exchange", Toggle }, { "ribbon_button_fullscreen", Button },
    { "page_button_bili", EditCombo }, { "page_button_bilijian", Button }, { "page_button_bilijia", Button },
    { "page_button_sjdx", Toggle }, { "page_button_shiying", Toggle }, { "page_button_yegao", Toggle },
    { "page_button_shiyingye", Toggle }, { "page_button_continuity", Toggle }, { "page_button_single", Toggle },
    { "page_button_double", Toggle }, { "page_button_right", Toggle }, { "page_button_cover", Toggle },
    { "page_button_fm", Button }, { "page_button_ssz", Button }, { "page_button_ni", Button },
    { "page_button_ssz_page", Button }, { "page_button_ni_page", Button }, { "page_button_watermark", Button },
    { "page_button_watermark_mng", Button }, { "page_button_extractpage", Button },
    { "page_button_insertempty", Button }, { "page_button_insertfile", Button }, { "page_button_replacepage", Button },
    { "page_button_clippage", Button }, { "page_button_appendfile", Button }, { "page_button_deletepage", Button },
    { "annot_button_pen", Toggle }, { "annot_button_range", Toggle }, { "annot_button_print_mask", Toggle },
    { "annot_button_display_mask", Toggle }, { "annot_button_circle", Toggle }, { "annot_button_line", Toggle },
    { "annot_button_arrow", Toggle }, { "annot_button_free_text", Toggle }, { "annot_button_note_box", Toggle },
    { "annot_button_polygon", Toggle }, { "annot_button_polyline", Toggle }, { "annot_button_wacom", Toggle },
    { "annot_button_cloud", Toggle }, { "annot_button_high_light", Toggle }, { "annot_button_under_line", Toggle },
    { "annot_button_squiggly_line", Toggle }, { "annot_button_strikeout_line", Toggle },
    { "annot_button_link", Toggle }, { "annot_button_print_area", Toggle },
    { "annot_button_setting_line", Button }, { "annot_button_setting_color", Button },
    { "review_button_showrevise", Toggle }, { "review_button_incspacerevise", Toggle },
    { "review_button_reducespacerevise", Toggle }, { "review_button_movebackrevise", Toggle },
    { "review_button_moveforwardrevise", Toggle }, { "review_button_annotrevise", Toggle },
    { "review_button_deleterevise", Toggle }, { "review_button_insertrevise", Toggle },
    { "review_button_replacerevise", Toggle }, { "review_button_moverevise", Toggle },
    { "review_button_clearrevise", Button }, { "review_button_prerevise", Button },
    { "review_button_nextrevise", Button },
    { "modify_button_OFD2PDF", Button }, { "modify_button_PDF2OFD", Button }, { "modify_button_OFD2PNG", Button },
    { "modify_button_OFD2JPG", Button }, { "modify_button_PDF2PNG", Button }, { "modify_button_PDF2JPG", Button },
    { "modify_button_PNG2OFD", Button }, { "modify_button_PNG2PDF", Button }, { "modify_button_JPG2OFD", Button },
    { "modify_button_JPG2PDF", Button }, { "modify_button_docmerge", Button }, { "modify_button_docsplit", Button },
    { "stamp_button_sign", Toggle }, { "stamp_button_cross_page_sign", Toggle },
    { "stamp_button_batch_verify", Button }, { "stamp_button_chapter", Toggle }, { "stamp_button_preseal", Toggle },
    { "stamp_button_stamp", Toggle }, { "stamp_button_affix", Toggle }, { "stamp_button_encrypt", Button },
    { "quick_access_open", QuickEntry }, { "quick_access_save", QuickEntry }, { "quick_access_saveas", QuickEntry },
    { "quick_access_print", QuickEntry },
    { "ribbon_start_popup_open_openlocal", MenuEntry }, { "ribbon_start_popup_new_fromfile", MenuEntry },
    { "ribbon_start_popup_new_fromfiles", MenuEntry }, { "ribbon_start_popup_new_blankfile", MenuEntry },
    { "ribbon_start_popup_open_openremote", MenuEntry }, { "ribbon_start_action_save", MenuEntry },
    { "ribbon_start_action_saveAs", MenuEntry }, { "ribbon_start_action_export", MenuEntry },
    { "ribbon_start_action_exportImg", MenuEntry }, { "ribbon_start_action_print", MenuEntry },
    { "ribbon_start_action_property", MenuEntry }, { "ribbon_start_action_encrypt", MenuEntry },
    { "ribbon_start_action_setting", MenuEntry }, { "ribbon_start_popup_help_about", MenuEntry },
    { "ribbon_start_popup_help_manual", MenuEntry }, { "ribbon_start_popup_help_website", MenuEntry },
    { "ribbon_start_popup_help_thanks", MenuEntry }, { "ribbon_start_action_exit", MenuEntry },
    { "ribbon_start_action_close", MenuEntry }, { "ribbon_start_popup_help_update", MenuEntry },
    { "ribbon_start_popup_help_fileAssico", MenuEntry }, { "ribbon_start_action_recentFile", MenuEntry },
    { "object_button_addText", Toggle }, { "object_button_addImage", Toggle },
    { "handle_button_antifake", Button }, { "handle_button_schemacheck", Button },
    { "ribbon_edit_edittxt", Toggle },
};

// Further ids of the enabled-state and page-state refreshes.
const Row kRefresh[] = {
    { "ribbon_start_action_open", MenuEntry },
    { "ribbon_button_zongyeshu", Label },
};

// Ids of the two in-place editing tabs.
const Row kEditing[] = {
    { "ribbon_txtedit_addtxt", Button }, { "ribbon_txtedit_font", Combo }, { "ribbon_txtedit_fontsize", EditCombo },
    { "ribbon_txtedit_bold", Toggle }, { "ribbon_txtedit_underline", Toggle }, { "ribbon_txtedit_italic", Toggle },
    { "ribbon_txtedit_fontcolor", Button }, { "ribbon_txtedit_alignleft", Toggle },
    { "ribbon_txtedit_aligncenter", Toggle }, { "ribbon_txtedit_alignright", Toggle },
    { "ribbon_txtedit_exit", Button },
    { "ribbon_imageedit_clip", Toggle }, { "ribbon_imageedit_rotate", Button }, { "ribbon_imageedit_invert", Button },
    { "ribbon_imageedit_replace", Button }, { "ribbon_imageedit_trans", Button }, { "ribbon_imageedit_exit", Button },
};

const char* const kTabs[] = { "ribbon_tab_start", "ribbon_tab_page", "ribbon_tab_annot", "ribbon_tab_stamp",
                              "ribbon_tab_review", "ribbon_tab_handle", "ribbon_tab_edit",
                              "ribbon_tab_txtedittab", "ribbon_tab_imageedittab" };

// Reads the XML without UILoad, so the expected values do not depend on the code under test. If
// the file can't be opened, the result is a null element, from which collect() gathers nothing.
QDomElement readRoot(const QString& path)
{
    QFile f(path);
    QDomDocument doc;
    if (f.open(QIODevice::ReadOnly))
        doc.setContent(&f);
    return doc.documentElement();
}

// Adds an element before its children and visits siblings in order, so the list follows document
// order. everyNodeBuilt() depends on this when it compares the list with the order of creation.
void collect(const QDomElement& e, const QString& attr, QList<QDomElement>& out)
{
    if (e.hasAttribute(attr))
        out << e;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        collect(c, attr, out);
}

} // namespace

// Lets Kind be a column type for addColumn() and QFETCH. The macro has to stand outside the class
// and any namespace.
Q_DECLARE_METATYPE(Kind)

class TestRibbonOfd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyNodeBuilt();
    void tabs_data();
    void tabs();
    void controls_data();
    void controls();
    void zoomItems();
    void images_data();
    void images();

private:
    // Made in initTestCase() and deleted in cleanupTestCase(); the tests in between only use it.
    UILoad* m_loader = nullptr;
    // Fetched from the loader after the main ribbon is loaded, and not deleted here.
    FVRibbonBar* m_bar = nullptr;
    // Ids in the order createControl reported them, across all three loads.
    QStringList m_created;
};

// Qt Test runs this first and skips the tests if it fails, so they can use m_bar without checking
// it.
void TestRibbonOfd::initTestCase()
{
    QVERIFY(FVThemeManager::instance()->theme());
    m_loader = new UILoad;
    // Connected before the first load, or the ids of the main ribbon would be missing from
    // m_created.
    connect(m_loader, &UILoad::createControl, this, [this](const QString& id, const QString&) { m_created << id; });
    m_loader->loadRibbonXml(kOfd);
    QVERIFY2(m_loader->errorString().isEmpty(), qPrintable(m_loader->errorString()));
    m_bar = m_loader->bar();
    QVERIFY(m_bar);
    // A tab can be added only once a bar exists, so the main ribbon comes first. everyNodeBuilt()
    // reads the files in this same order, and both places must change together.
    for (const QString& tab : { kTxtEdit, kImageEdit }) {
        m_loader->addRibbonTabXml(tab);
        QVERIFY2(m_loader->errorString().isEmpty(), qPrintable(m_loader->errorString()));
    }
}

void TestRibbonOfd::cleanupTestCase()
{
    // Also runs when the setup failed; if no loader was made, deleting the null pointer does
    // nothing.
    delete m_loader;
}

// Every element with an id became a control or an entry: nothing was left out as misplaced.
void TestRibbonOfd::everyNodeBuilt()
{
    QStringList expected;
    for (const QString& file : { kOfd, kTxtEdit, kImageEdit }) {
        QList<QDomElement> withId;
        collect(readRoot(file), QStringLiteral("id"), withId);
        for (const QDomElement& e : withId) {
            const QString tag = e.tagName();
            // These containers may carry ids but send no createControl, so they are not expected
            // in m_created. Any other tag with an id is.
            if (tag != QLatin1String("SystemMenu") && tag != QLatin1String("FVRibbonQuickAccessBar")
                && tag != QLatin1String("FVRibbonTab"))
                expected << e.attribute(QStringLiteral("id"));
        }
    }
    // Compares order as well as content, so a skipped, additional or moved node fails.
    QCOMPARE(m_created, expected);
    // A set drops repeats: an id used twice makes it one smaller than the list. Lookups go by id,
    // so ids must be unique across all three files.
    QCOMPARE(QSet<QString>(expected.begin(), expected.end()).size(), expected.size());
}

// One row for each tab id, so a missing tab is reported by name and does not hide the others.
void TestRibbonOfd::tabs_data()
{
    QTest::addColumn<QString>("id");
    for (const char* tab : kTabs)
        QTest::newRow(tab) << QString::fromLatin1(tab);
}

void TestRibbonOfd::tabs()
{
    QFETCH(QString, id);
    QVERIFY(m_bar->page(id));
}

void TestRibbonOfd::controls_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<Kind>("kind");
    // A generic lambda, because the tables are arrays of different lengths. Taking them by
    // reference keeps the array type that the range loop needs.
    auto add = [](const auto& table) {
        for (const Row& r : table)
            QTest::newRow(r.id) << QString::fromLatin1(r.id) << r.kind;
    };
    add(kDispatch);
    add(kRefresh);
    add(kEditing);
}

// Finds each id from the tables and checks that it was built as the kind given there. A mismatch
// means that either the XML or the table has to change.
void TestRibbonOfd::controls()
{
    QFETCH(QString, id);
    QFETCH(Kind, kind);
    if (kind == MenuEntry || kind == QuickEntry) {
        // Searches only the list that belongs to the kind, so an entry placed in the quick access
        // bar instead of the menu is not found.
        const QList<QToolButton*> entries =
            kind == MenuEntry ? m_bar->systemMenu()->entries() : m_bar->quickAccessBar()->entries();
        const bool found = std::any_of(entries.begin(), entries.end(), [&](QToolButton* b) { return b->objectName() == id; });
        QVERIFY(found);
        return;
    }
    // Collects all matches instead of the first, so a second control with the same id fails the
    // test.
    const QList<FVRibbonControl*> found = m_bar->findChildren<FVRibbonControl*>(id);
    QCOMPARE(found.size(), 1);
    FVRibbonControl* c = found.first();
    switch (kind) {
    case Button:
    case Toggle: {
        QCOMPARE(c->kind(), FVRibbonControl::Button);
        auto* b = qobject_cast<QToolButton*>(c->contentWidget());
        // Buttons need both a text and an icon, whether checkable or not.
        QVERIFY(b && !b->text().isEmpty() && !b->icon().isNull());
        QCOMPARE(b->isCheckable(), kind == Toggle);
        break;
    }
    case Combo:
    case EditCombo:
        QCOMPARE(c->kind(), FVRibbonControl::ComboBox);
        QCOMPARE(qobject_cast<QComboBox*>(c->contentWidget())->isEditable(), kind == EditCombo);
        break;
    case LineEdit:
        QCOMPARE(c->kind(), FVRibbonControl::LineEdit);
        break;
    // Of the kinds in the enum only Label gets here, since the two entry kinds have returned
    // above. A new kind needs its own case, or it would be checked as a label.
    default:
        QCOMPARE(c->kind(), FVRibbonControl::Label);
    }
}

// Both zoom boxes must offer the same fourteen steps in the same order. Comparing the item texts
// also catches stray spaces or an empty item from a trailing semicolon.
void TestRibbonOfd::zoomItems()
{
    const QStringList items = QStringLiteral("10%;25%;50%;75%;100%;125%;150%;200%;400%;800%;1600%;2400%;3200%;6400%")
                                  .split(QLatin1Char(';'));
    for (const char* id : { "ribbon_button_bili", "page_button_bili" }) {
        auto* combo = qobject_cast<QComboBox*>(m_bar->findChild<FVRibbonControl*>(id)->contentWidget());
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        QCOMPARE(shown, items);
    }
}

// Makes one row for each element with an image attribute, so an image shared by several buttons is
// checked against the size each of them needs.
void TestRibbonOfd::images_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("size");
    for (const QString& xml : { kOfd, kTxtEdit, kImageEdit }) {
        const QDomElement root = readRoot(xml);
        const QString base = root.attribute(QStringLiteral("imagePath"));
        QList<QDomElement> withImage;
        collect(root, QStringLiteral("image"), withImage);
        // Without this, a file that could not be read would give no rows and its images would go
        // unchecked unnoticed.
        QVERIFY(!withImage.isEmpty());
        for (const QDomElement& e : withImage) {
            // Large buttons carry 32-pixel icons, every other image 16 or more.
            const bool large = e.tagName() == QLatin1String("FVRibbonControlButton")
                               && e.attribute(QStringLiteral("btnStyle"), QStringLiteral("3")) == QLatin1String("3");
            // Also true for large buttons, so large has to be tested first when the size is
            // chosen. A button with btnStyle 2 gets 16, one with btnStyle 3 or none gets 32, and a
            // tag such as a menu entry gets 0, which means that its size is not checked.
            const bool small = e.tagName() == QLatin1String("FVRibbonControlButton")
                               || e.tagName() == QLatin1String("QuickAccessAction");
            // Resolved through the current theme, from the root's imagePath and the image name
            // joined by a slash.
            const QString file = FVThemeManager::instance()->theme()->resource(base + QLatin1Char('/') + e.attribute(QStringLiteral("image")));
            // Joins id and image name, so a failing row shows both which element and which drawing
            // is concerned.
            QTest::newRow(qPrintable(e.attribute(QStringLiteral("id")) + QLatin1Char(' ') + e.attribute(QStringLiteral("image"))))
                << file << (large ? 32 : small ? 16 : 0);
        }
    }
}

void TestRibbonOfd::images()
{
    QFETCH(QString, file);
    QFETCH(int, size);
    // Checked first, so a missing file is reported with its path and not as an invalid drawing.
    QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
    QSvgRenderer svg(file);
    QVERIFY(svg.isValid());
    if (size)
        QCOMPARE(svg.defaultSize(), QSize(size, size));
}

// The tests build widgets and icons, so they need the application object this macro creates.
QTEST_MAIN(TestRibbonOfd)
#include "tst_ribbonofd.moc"
