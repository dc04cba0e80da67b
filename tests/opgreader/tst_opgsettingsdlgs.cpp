/*
 * Drives the separator-page and catalogue settings dialogs with simulated mouse and key input,
 * then checks what reaches the document. A test builds a small package with open(), creates a
 * dialog on its second component, compares the form with the stored settings, edits it and presses
 * OK or Escape. The result is read back from the component tree, and in the last test also from
 * the saved file. The open document and its path are shared members, and cleanup() drops the
 * document after each data row, so component pointers must not outlive a test.
 */
#include "CatalogueSetDlg.h"
#include "ContentComponent.h"
#include "FVTestSeams.h"
#include "OPGDocument.h"
#include "OpgDocTestUtil.h"
#include "modaldriver.h"
#include "SectionSetDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace OpgTest;
using namespace OpgDocTest;

namespace {

// Looks a child up by object name and type together, so the names used here are a contract with
// the dialogs. A missing name or another widget type gives null plus a warning that says which
// field it was.
template <class W>
W* field(QWidget* dlg, const char* name)
{
    W* w = dlg->findChild<W*>(QLatin1String(name));
    if (!w)
        qWarning("no field %s", name);
    return w;
}

// Replaces a field's text as a user does: select all, delete, type.
void typeInto(QWidget* w, const QString& text)
{
    QTest::mouseClick(w, Qt::LeftButton);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    // An empty text leaves the field cleared.
    if (!text.isEmpty())
        fvTypeInto(w, text);
}

// Moves a closed list's selection to the item with the text, by arrow keys.
void chooseItem(QComboBox* box, const QString& text)
{
    const int target = box->findText(text);
    // A text that is not in the list gives -1. Without this check the second loop would press Up
    // for ever, since the index stops at 0. The macro returns from this helper only, so the
    // calling test runs on, already marked as failed.
    QVERIFY2(target >= 0, qPrintable(text));
    // One key press moves one item: from index 0 to 3 takes three Down presses, and the Up loop
    // then has nothing to do.
    while (box->currentIndex() < target)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > target)
        QTest::keyClick(box, Qt::Key_Up);
}

// Clicks 6 pixels from the left edge, on the box itself. The default click position is the
// widget's centre, which in a wide check box can lie beyond the label, where a click does nothing.
void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2)); }

} // namespace

class TestOpgSettingsDlgs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once, cleanup() after each data row even if it failed, and a
    // function ending in _data before the test of the same name, to supply its rows.
    void initTestCase();
    void cleanup();
    void sectionRoundTrip_data();
    void sectionRoundTrip();
    void catalogueRoundTrip_data();
    void catalogueRoundTrip();
    void emptyTitleWritesNothing_data();
    void emptyTitleWritesNothing();
    void escapeWritesNothing_data();
    void escapeWritesNothing();
    void noComponentKeepsTheDesign();
    void packageFollowsAndKeepsTheSettings();

private:
    // A package whose second component "b" is governed by `settings` (empty: by nothing).
    ContentComponent* open(const QString& settings);
    QString storedDescription() const;

    // Deletes itself and the packages in it when the test object goes.
    QTemporaryDir m_dir;
    QString m_path;
    // Declared after m_dir and so destroyed before it: the document is gone by the time the
    // directory is deleted.
    std::unique_ptr<OPGDocument> m_doc;
};

void TestOpgSettingsDlgs::initTestCase() { QVERIFY(m_dir.isValid()); }

void TestOpgSettingsDlgs::cleanup()
{
    // The document goes first, because the next open() removes and rewrites the same file.
    m_doc.reset();
    // Message boxes are counted from zero in each row, so none may carry over from the row before.
    FVTestSeams::reset();
}

// Writes the package, opens it in m_doc and returns component b, or null if any of this fails;
// callers check that before going on. The settings element is not expected to count as a child, so
// b is at index 1 with or without it.
ContentComponent* TestOpgSettingsDlgs::open(const QString& settings)
{
    m_path = m_dir.filePath(QStringLiteral("settings.opg"));
    QFile::remove(m_path);
    // Three nested levels, given to b only, so there is an outline that the catalogue settings can
    // show or leave out.
    const QString outline = outlineElem("章", 1, 0, 0, outlineElem("节", 1, 0, 0, outlineElem("款", 1)));
    // The settings stand between the two components because they apply to the one that follows
    // them.
    if (!writeFile(m_path, makePackage(ofdComponent("a") + settings + ofdComponent("b"),
                                       {{"Component/a.ofd", makeOfd(3)}, {"Component/b.ofd", makeOfd(2, outline)}})))
        return nullptr;
    m_doc.reset(new OPGDocument);
    if (!m_doc->open(m_path))
        return nullptr;
    return m_doc->getComponentRoot()->childrenComponent().value(1);
}

QString TestOpgSettingsDlgs::storedDescription() const
{
    return QString::fromUtf8(entryData(readZip(readFile(m_path)), "OPG.xml"));
}

void TestOpgSettingsDlgs::sectionRoundTrip_data()
{
    QTest::addColumn<QString>("stored");
    // The form as it opens.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<int>("number");
    // The user's change: a page-number format to choose, a click on "起始编号", a number.
    QTest::addColumn<QString>("chooseFormat");
    QTest::addColumn<bool>("toggleNumbered");
    // -1 types nothing; 0 could not serve for that, as it is a valid start number.
    QTest::addColumn<int>("typeNumber");
    // What OK writes.
    QTest::addColumn<int>("writtenType");
    QTest::addColumn<QString>("writtenFormat");
    // -1 means no start number. It is expected whenever the box ends up unticked, whatever the
    // number field still shows.
    QTest::addColumn<int>("writtenStart");

    QTest::newRow("no section") << ""
                                << "奇数页"
                                << "无" << false << 1 << "" << false << -1 << 1 << "" << -1;
    // The stored name is matched without regard to case and written back in lower case.
    QTest::newRow("format of any case") << section("Even", -1, "Upper-Roman") << "偶数页"
                                        << "I,II,III,......" << false << 1 << "" << false << -1 << 2 << "upper-roman"
                                        << -1;
    // A format the list does not offer opens as the "无" item, and OK then writes that choice in
    // place of the stored name.
    QTest::newRow("unknown format") << section("Next", -1, "hebrew") << "下一页"
                                    << "无" << false << 1 << "" << false << -1 << 0 << "" << -1;
    QTest::newRow("start 5 kept") << section("Odd", 5, "decimal") << "奇数页"
                                  << "1,2,3,......" << true << 5 << "" << false << -1 << 1 << "decimal" << 5;
    // Start 0 must tick the box and survive OK; only -1 counts as absent.
    QTest::newRow("start 0 is a number") << section("Odd", 0, "lower-roman") << "奇数页"
                                         << "i,ii,iii,......" << true << 0 << "" << false << -1 << 1 << "lower-roman"
                                         << 0;
    // The field still holds 5 when the box is unticked, yet -1 is written.
    QTest::newRow("unchecked writes none") << section("Odd", 5, "decimal") << "奇数页"
                                           << "1,2,3,......" << true << 5 << "" << true << -1 << 1 << "decimal" << -1;
    QTest::newRow("checked and typed") << ""
                                       << "奇数页"
                                       << "无" << false << 1 << "第1页,第2页,第3页,......" << true << 12 << 1
                                       << "cardinal-text" << 12;
}

void TestOpgSettingsDlgs::sectionRoundTrip()
{
    QFETCH(QString, stored);
    ContentComponent* b = open(stored);
    QVERIFY(b);
    SectionSetDlg dlg(b, nullptr);
    dlg.show();
    // Simulated clicks and keys need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.windowTitle(), QString("分隔页设置"));
    auto* title = field<QLineEdit>(&dlg, "title");
    auto* type = field<QComboBox>(&dlg, "sectionType");
    auto* format = field<QComboBox>(&dlg, "displayFormat");
    auto* numbered = field<QCheckBox>(&dlg, "useStartIndex");
    auto* number = field<QSpinBox>(&dlg, "startIndex");
    // Checked together before first use, since field() may return null.
    QVERIFY(title && type && format && numbered && number);
    QCOMPARE(title->text(), QString());
    QTEST(type->currentText(), "type");
    QTEST(format->currentText(), "format");
    QTEST(numbered->isChecked(), "numbered");
    QCOMPARE(number->isEnabled(), numbered->isChecked());
    QTEST(number->value(), "number");

    QFETCH(QString, chooseFormat);
    QFETCH(bool, toggleNumbered);
    QFETCH(int, typeNumber);
    // OK refuses an empty title, so each row types one.
    typeInto(title, QStringLiteral("附件一"));
    if (!chooseFormat.isEmpty())
        chooseItem(format, chooseFormat);
    // The box is toggled before the number is typed, because the number field is enabled only
    // while the box is ticked.
    if (toggleNumbered) {
        const bool was = numbered->isChecked();
        clickBox(numbered);
        QCOMPARE(numbered->isChecked(), !was);
        QCOMPARE(number->isEnabled(), !was);
    }
    if (typeNumber >= 0)
        typeInto(number, QString::number(typeNumber));
    QTest::mouseClick(field<QPushButton>(&dlg, "dlgOK"), Qt::LeftButton);
    // A dialog that was never closed reports Rejected, so Accepted proves that OK went through.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(m_doc->isDocModifyed());

    // The component is looked up again in the tree, so the check does not depend on b still being
    // the object there after OK.
    const ContentComponent::SectionSetting s =
        m_doc->getComponentRoot()->childrenComponent().value(1)->getSectionSetting();
    QCOMPARE(s.title, QString("附件一"));
    QTEST(s.sectionType, "writtenType");
    QTEST(s.displayFormat, "writtenFormat");
    QTEST(s.startIndex, "writtenStart");
}

void TestOpgSettingsDlgs::catalogueRoundTrip_data()
{
    QTest::addColumn<QString>("stored");
    // The file-name box is never clicked, so this is both the state it opens with and the value
    // expected after OK.
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("outlines");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("toggleOutlines");
    QTest::addColumn<bool>("writtenOutlines");
    QTest::addColumn<int>("writtenDepth");

    QTest::newRow("no catalogue") << "" << true << true << 2 << false << true << 2;
    // The depth field is disabled here but still shows the stored 4, and OK writes that 4 back.
    QTest::newRow("outlines off shows the depth")
        << catalogue(false, false, 4) << false << false << 4 << false << false << 4;
    QTest::newRow("ticked again") << catalogue(true, false, 4) << true << false << 4 << true << true << 4;
    QTest::newRow("unticked keeps the depth") << catalogue(true, true, 3) << true << true << 3 << true << false << 3;
    // The depth field holds 1 to 10: a stored 15 shows as 10 and a stored 0 as 1. OK writes the
    // limited value even though the user never touched the field.
    QTest::newRow("depth past the top") << catalogue(true, true, 15) << true << true << 10 << false << true << 10;
    QTest::newRow("depth below the bottom") << catalogue(true, true, 0) << true << true << 1 << false << true << 1;
}

void TestOpgSettingsDlgs::catalogueRoundTrip()
{
    QFETCH(QString, stored);
    QFETCH(bool, names);
    ContentComponent* b = open(stored);
    QVERIFY(b);
    CatalogueSetDlg dlg(b, nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.windowTitle(), QString("目录设置"));
    auto* title = field<QLineEdit>(&dlg, "title");
    auto* includeFile = field<QCheckBox>(&dlg, "includeFile");
    auto* outlines = field<QCheckBox>(&dlg, "fileoutline");
    auto* depth = field<QSpinBox>(&dlg, "depth");
    QVERIFY(title && includeFile && outlines && depth);
    QCOMPARE(includeFile->isChecked(), names);
    QTEST(outlines->isChecked(), "outlines");
    QTEST(depth->value(), "depth");
    QCOMPARE(depth->isEnabled(), outlines->isChecked());

    QFETCH(bool, toggleOutlines);
    if (toggleOutlines) {
        clickBox(outlines);
        QCOMPARE(depth->isEnabled(), outlines->isChecked());
        // Only the number field follows the box; its label stays enabled either way.
        QVERIFY(field<QWidget>(&dlg, "depthLabel")->isEnabled());
    }
    typeInto(title, QStringLiteral("目录"));
    QTest::mouseClick(field<QPushButton>(&dlg, "dlgOK"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));

    const ContentComponent::CatalogSetting s =
        m_doc->getComponentRoot()->childrenComponent().value(1)->getCatalogSetting();
    QCOMPARE(s.title, QString("目录"));
    QCOMPARE(s.includeFileName, names);
    QTEST(s.includeFileOutline, "writtenOutlines");
    QTEST(s.fileOutlineDepth, "writtenDepth");
}

void TestOpgSettingsDlgs::emptyTitleWritesNothing_data()
{
    QTest::addColumn<bool>("catalogue");
    QTest::newRow("separator page") << false;
    QTest::newRow("catalogue") << true;
}

void TestOpgSettingsDlgs::emptyTitleWritesNothing()
{
    QFETCH(bool, catalogue);
    ContentComponent* b = open(QString());
    QVERIFY(b);
    // The cast gives both branches the common base type, which the conditional expression needs.
    std::unique_ptr<FVDialog> dlg(catalogue ? static_cast<FVDialog*>(new CatalogueSetDlg(b, nullptr))
                                            : new SectionSetDlg(b, nullptr));
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    // Queued before the click, because the message box comes up while the click is being handled.
    FVTestSeams::queueMessageBoxAnswer(1024);
    QTest::mouseClick(field<QPushButton>(dlg.get(), "dlgOK"), Qt::LeftButton);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QString("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QString("请输入标题！"));
    // After the refusal the dialog stays open, the document is unchanged and the tree still holds
    // the same object.
    QVERIFY(dlg->isVisible());
    QVERIFY(!m_doc->isDocModifyed());
    QCOMPARE(m_doc->getComponentRoot()->childrenComponent().value(1), b);

    // A title of blanks is a title.
    typeInto(field<QLineEdit>(dlg.get(), "title"), QStringLiteral("  "));
    QTest::mouseClick(field<QPushButton>(dlg.get(), "dlgOK"), Qt::LeftButton);
    // Still one box in total, so the second OK raised none.
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(m_doc->isDocModifyed());
}

// Both tests use the same two rows, one for each dialog.
void TestOpgSettingsDlgs::escapeWritesNothing_data() { emptyTitleWritesNothing_data(); }

void TestOpgSettingsDlgs::escapeWritesNothing()
{
    QFETCH(bool, catalogue);
    // Both kinds of setting are stored, so either dialog has something it could wrongly overwrite.
    // The helper's name is qualified because the local bool catalogue hides it.
    ContentComponent* b = open(section("Odd", 2, "decimal") + OpgDocTest::catalogue(true, true, 2));
    QVERIFY(b);
    std::unique_ptr<FVDialog> dlg(catalogue ? static_cast<FVDialog*>(new CatalogueSetDlg(b, nullptr))
                                            : new SectionSetDlg(b, nullptr));
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    typeInto(field<QLineEdit>(dlg.get(), "title"), QStringLiteral("改了"));
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    // Rejected is also the result of a dialog still open, so closing is checked separately.
    QVERIFY(!dlg->isVisible());
    QVERIFY(!m_doc->isDocModifyed());
    QCOMPARE(m_doc->getComponentRoot()->childrenComponent().value(1), b);
    QCOMPARE(b->getSectionSetting().startIndex, 2);
}

// Without a component the dialogs keep the values they were designed with: the start-number box is
// ticked here, while a component with no section opens with it unticked. OK then neither closes
// the dialog nor shows a message, even with a title typed.
void TestOpgSettingsDlgs::noComponentKeepsTheDesign()
{
    SectionSetDlg section(nullptr, nullptr);
    QVERIFY(field<QCheckBox>(&section, "useStartIndex")->isChecked());
    QCOMPARE(field<QComboBox>(&section, "sectionType")->currentIndex(), 0);
    QCOMPARE(field<QComboBox>(&section, "displayFormat")->count(), 7);
    QCOMPARE(section.getDisplayFormat(), QString());
    CatalogueSetDlg catalogue(nullptr, nullptr);
    QCOMPARE(field<QSpinBox>(&catalogue, "depth")->value(), 2);
    for (FVDialog* dlg : QList<FVDialog*>{&section, &catalogue}) {
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        typeInto(field<QLineEdit>(dlg, "title"), QStringLiteral("标题"));
        QTest::mouseClick(field<QPushButton>(dlg, "dlgOK"), Qt::LeftButton);
        QVERIFY(dlg->isVisible());
        QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    }
}

void TestOpgSettingsDlgs::packageFollowsAndKeepsTheSettings()
{
    // a has 3 pages, b 2.
    ContentComponent* b = open(QString());
    QVERIFY(b);
    // 3 pages of a plus 2 of b.
    QCOMPARE(m_doc->pageCount(), 5);
    {
        SectionSetDlg dlg(b, nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        typeInto(field<QLineEdit>(&dlg, "title"), QStringLiteral("第二部分"));
        chooseItem(field<QComboBox>(&dlg, "displayFormat"), QStringLiteral("I,II,III,......"));
        QTest::mouseClick(field<QPushButton>(&dlg, "dlgOK"), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    // b, numbered on from the page before, starts on the odd page 5 after a blank page.
    QCOMPARE(m_doc->pageCount(), 6);
    // Pages count from 1: a fills 1 to 3, the blank page is 4 and b takes 5 and 6. Page 5 in
    // upper-case Roman numerals is V.
    QVERIFY(m_doc->isSectionPage(4));
    QCOMPARE(m_doc->getPageFooter(5), QString("V"));
    {
        CatalogueSetDlg dlg(m_doc->getComponentRoot()->childrenComponent().value(1), nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        typeInto(field<QLineEdit>(&dlg, "title"), QStringLiteral("目录"));
        // With no stored catalogue the box opens ticked, so one click turns the outlines off.
        clickBox(field<QCheckBox>(&dlg, "fileoutline"));
        QTest::mouseClick(field<QPushButton>(&dlg, "dlgOK"), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    // Only file entries: b's own outline is left out.
    OPGDocument::OPGOutlineItem* root = m_doc->getOutlineRoot();
    QVERIFY(root);
    // One entry for each of the two components, b's being the second.
    QCOMPARE(root->children.size(), 2);
    QVERIFY(root->children.at(1)->children.isEmpty());
    // The file is reopened from m_path below, so this save has to write back to where the package
    // came from.
    QVERIFY(m_doc->save(QString()));

    // A second document object reads the file afresh, so these checks see what was saved and not
    // what m_doc holds in memory.
    OPGDocument reopened;
    QVERIFY(reopened.open(m_path));
    QCOMPARE(reopened.pageCount(), 6);
    QCOMPARE(reopened.getPageFooter(5), QString("V"));
    ContentComponent* again = reopened.getComponentRoot()->childrenComponent().value(1);
    QCOMPARE(again->getSectionSetting().title, QString("第二部分"));
    QCOMPARE(again->getCatalogSetting().includeFileOutline, false);
    QVERIFY(reopened.getOutlineRoot()->children.at(1)->children.isEmpty());
}

// Supplies main() with an application object for the widgets. The test class is declared in a
// .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestOpgSettingsDlgs)
#include "tst_opgsettingsdlgs.moc"
