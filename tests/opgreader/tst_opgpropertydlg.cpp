/*
 * Drives the document property dialog with simulated mouse and key input and compares what its
 * tabs show with what the OPGDocument behind it holds. Before each test a package without
 * properties is written, opened in a new document and shown in a new dialog. The tests address the
 * four property groups by index, 0 to 3, through PropertyForm, which finds the widgets and turns
 * them into input steps and "name=value" lists. A group's tab has to be shown before input goes to
 * its fields. One test also saves and reopens the package to check the file itself.
 */
#include "FVScrollCentralArea.h"
#include "FVTinyTabWidget.h"
#include "OPGDocument.h"
#include "OPGPropertyDlg.h"
#include "OpgDocTestUtil.h"
#include "modaldriver.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace OpgTest;
using namespace OpgDocTest;

using Props = QMap<QString, QString>;
// Lets the map be a test data column. The alias is needed because the comma in QMap<QString,
// QString> would split the macro's argument.
Q_DECLARE_METATYPE(Props)

namespace {

// The position is the group number, used alike for the tab index and for getProperty().
const QStringList kTabs{"原始属性", "环境属性", "行为属性", "主体属性"};

// The dialog as a user sees it: tabs, and per tab its edit box and property rows.
class PropertyForm {
public:
    // Only the tab widget is kept. Pages, boxes and fields are looked up at each call, since
    // adding or deleting rebuilds the page and would leave older pointers dangling.
    explicit PropertyForm(OPGPropertyDlg* dlg) : dlg(dlg), tabs(dlg->findChild<FVTinyTabWidget*>()) {}

    FVScrollCentralArea* page(int group) const
    {
        return tabs ? qobject_cast<FVScrollCentralArea*>(tabs->widget(group)) : nullptr;
    }
    // Null when the page has no edit box, which is what a dialog without a document is expected to
    // give.
    QGroupBox* box(int group) const
    {
        FVScrollCentralArea* p = page(group);
        return p && p->widget() ? p->widget()->findChild<QGroupBox*>() : nullptr;
    }
    // Searches inside the edit box only, so a property that is itself called "prop" cannot be
    // taken for the name field.
    template <class W>
    W* inBox(int group, const char* name) const
    {
        QGroupBox* b = box(group);
        return b ? b->findChild<W*>(QLatin1String(name)) : nullptr;
    }
    // The rows' value fields in screen order, "name=value".
    QStringList rows(int group) const
    {
        QStringList out;
        FVScrollCentralArea* p = page(group);
        if (!p || !p->widget())
            return out;
        // Property rows are direct children of the page's content, while the edit fields sit
        // deeper, in the group box, and are left out.
        QList<QLineEdit*> edits = p->widget()->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        // findChildren() follows the object tree, not the screen, so the vertical position decides
        // the order.
        std::sort(edits.begin(), edits.end(), [](QLineEdit* a, QLineEdit* b) { return a->y() < b->y(); });
        for (QLineEdit* e : edits)
            out << e->objectName() + "=" + e->text();
        return out;
    }
    QLineEdit* row(int group, const QString& name) const
    {
        FVScrollCentralArea* p = page(group);
        return p && p->widget() ? p->widget()->findChild<QLineEdit*>(name, Qt::FindDirectChildrenOnly) : nullptr;
    }
    void showTab(int group)
    {
        // The tab buttons carry the tab texts.
        for (QAbstractButton* b : tabs->findChildren<QAbstractButton*>()) {
            if (b->text() == kTabs.at(group))
                QTest::mouseClick(b, Qt::LeftButton);
        }
        QCOMPARE(tabs->currentIndex(), group);
        QApplication::processEvents();
    }
    // Selects and deletes the old content first, so the text replaces it instead of being added to
    // it.
    static void type(QLineEdit* e, const QString& text)
    {
        QTest::mouseClick(e, Qt::LeftButton);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Delete);
        fvTypeInto(e, text);
    }
    void add(int group, const QString& name, const QString& value)
    {
        type(inBox<QLineEdit>(group, "prop"), name);
        type(inBox<QLineEdit>(group, "propValue"), value);
        QTest::mouseClick(inBox<QPushButton>(group, "addBtn"), Qt::LeftButton);
        QApplication::processEvents();
    }
    // Only the name counts here; the value field is left as it is.
    void del(int group, const QString& name)
    {
        type(inBox<QLineEdit>(group, "prop"), name);
        QTest::mouseClick(inBox<QPushButton>(group, "delBtn"), Qt::LeftButton);
        QApplication::processEvents();
    }

    OPGPropertyDlg* dlg;
    FVTinyTabWidget* tabs;
};

} // namespace

class TestOpgPropertyDlg : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyPackageShowsFourEditBoxes();
    void addingAndDeleting_data();
    void addingAndDeleting();
    void finishedEditsWrite_data();
    void finishedEditsWrite();
    void manyRoundsAndReopen();
    void noDocumentOnlyCloses();

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<OPGDocument> m_doc;
    // Declared after m_doc, so it is also destroyed first: the dialog is built on a raw pointer to
    // the document.
    std::unique_ptr<OPGPropertyDlg> m_dlg;
};

void TestOpgPropertyDlg::initTestCase() { QVERIFY(m_dir.isValid()); }

void TestOpgPropertyDlg::init()
{
    m_path = m_dir.filePath("props.opg");
    QFile::remove(m_path);
    QVERIFY(writeFile(m_path, makePackage(ofdComponent("a"), {{"Component/a.ofd", makeOfd(1)}})));
    m_doc.reset(new OPGDocument);
    QVERIFY(m_doc->open(m_path));
    m_dlg.reset(new OPGPropertyDlg(m_doc.get(), nullptr));
    m_dlg->show();
    m_dlg->activateWindow();
    // Key presses and focus changes need an active window, so no test starts before it is.
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
}

void TestOpgPropertyDlg::cleanup()
{
    m_dlg.reset();
    m_doc.reset();
}

void TestOpgPropertyDlg::emptyPackageShowsFourEditBoxes()
{
    PropertyForm form(m_dlg.get());
    QCOMPARE(m_dlg->windowTitle(), QString("文档属性"));
    QVERIFY(form.tabs);
    QCOMPARE(form.tabs->count(), 4);
    for (int g = 0; g < 4; ++g) {
        QCOMPARE(form.tabs->tabText(g), kTabs.at(g));
        QVERIFY(form.box(g));
        QCOMPARE(form.box(g)->title(), QString("编辑属性"));
        QCOMPARE(form.inBox<QPushButton>(g, "addBtn")->text(), QString("   添加   "));
        QCOMPARE(form.inBox<QPushButton>(g, "delBtn")->text(), QString("  删除  "));
        QVERIFY(form.rows(g).isEmpty());
    }
    QTest::mouseClick(m_dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    QVERIFY(!m_doc->isDocModifyed());
}

// `rebuilt` tells whether the value field is empty after the last step. For "+=v" nothing is
// stored and the typed "v" stays in the field, hence false.
void TestOpgPropertyDlg::addingAndDeleting_data()
{
    QTest::addColumn<int>("group");
    // Steps: "+name=value" adds, "-name" deletes.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Props>("stored");
    QTest::addColumn<bool>("rebuilt");

    // b is added before a, yet a is expected first, because QMap iterates in key order.
    QTest::newRow("rows by name") << 1 << QStringList{"+b=2", "+a=1"} << Props{{"a", "1"}, {"b", "2"}} << true;
    QTest::newRow("a known name replaced") << 0 << QStringList{"+k=1", "+k=2"} << Props{{"k", "2"}} << true;
    QTest::newRow("empty value kept") << 3 << QStringList{"+k="} << Props{{"k", ""}} << true;
    QTest::newRow("empty name ignored") << 2 << QStringList{"+=v"} << Props{} << false;
    QTest::newRow("absent name deleted") << 2 << QStringList{"+k=v", "-x"} << Props{{"k", "v"}} << true;
    QTest::newRow("deleted") << 1 << QStringList{"+k=v", "+m=w", "-k"} << Props{{"m", "w"}} << true;
    QTest::newRow("names of the edit fields")
        << 0 << QStringList{"+prop=1", "+propValue=2"} << Props{{"prop", "1"}, {"propValue", "2"}} << true;
}

void TestOpgPropertyDlg::addingAndDeleting()
{
    QFETCH(int, group);
    QFETCH(QStringList, steps);
    QFETCH(Props, stored);
    QFETCH(bool, rebuilt);
    PropertyForm form(m_dlg.get());
    form.showTab(group);
    for (const QString& step : steps) {
        // Split at the first '=': "+k=1" gives the name "k" and the value "1", "+k=" an empty
        // value, and "+=v" an empty name.
        const QString body = step.mid(1);
        if (step.startsWith('+'))
            form.add(group, body.section('=', 0, 0), body.section('=', 1));
        else
            form.del(group, body);
    }
    QCOMPARE(m_doc->getProperty(group), stored);
    QStringList shown;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        shown << it.key() + "=" + it.value();
    QCOMPARE(form.rows(group), shown);
    // After a rebuild the edit fields come back empty; other groups are untouched.
    QCOMPARE(form.inBox<QLineEdit>(group, "propValue")->text().isEmpty(), rebuilt);
    for (int g = 0; g < 4; ++g) {
        if (g != group)
            QVERIFY(m_doc->getProperty(g).isEmpty());
    }
}

void TestOpgPropertyDlg::finishedEditsWrite_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressReturn");
    QTest::newRow("environment, Return") << 1 << "新值" << true;
    QTest::newRow("behaviour, focus moved") << 2 << "x" << false;
    // An empty `typed` means the field is clicked and left with its text as it was. The document
    // is still expected to become modified, with one signal.
    QTest::newRow("subject, unchanged") << 3 << QString() << true;
    QTest::newRow("original, typed, focus moved") << 0 << "y" << false;
}

void TestOpgPropertyDlg::finishedEditsWrite()
{
    QFETCH(int, group);
    QFETCH(QString, typed);
    QFETCH(bool, pressReturn);
    PropertyForm form(m_dlg.get());
    form.showTab(group);
    form.add(group, "a", "1");
    form.add(group, "b", "2");
    // The two additions have already modified the document. Clearing the status here, before the
    // spy exists, makes the checks below see the edit of "a" alone.
    m_doc->changeDocStatus(false);
    QSignalSpy modified(m_doc.get(), &OPGDocument::docModifyed);

    QLineEdit* a = form.row(group, "a");
    QVERIFY(a);
    QTest::mouseClick(a, Qt::LeftButton);
    if (!typed.isEmpty())
        PropertyForm::type(a, typed);
    if (pressReturn)
        QTest::keyClick(a, Qt::Key_Return);
    else
        QTest::mouseClick(form.row(group, "b"), Qt::LeftButton);
    QCOMPARE(m_doc->getProperty(group).value("a"), typed.isEmpty() ? QString("1") : typed);
    QVERIFY(m_doc->isDocModifyed());
    // Exactly one signal: finishing an edit must not write twice.
    QCOMPARE(modified.count(), 1);

    // Escape closes; what was written stays.
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    QVERIFY(!m_dlg->isVisible());
    QCOMPARE(m_doc->getProperty(group).value("a"), typed.isEmpty() ? QString("1") : typed);
}

void TestOpgPropertyDlg::manyRoundsAndReopen()
{
    PropertyForm form(m_dlg.get());
    form.showTab(1);
    // Each click rebuilds the page that holds the clicked button.
    for (int i = 0; i < 20; ++i) {
        // Round 0 adds k0 and deletes the absent k1; round 2 adds k2 and deletes k0. Round 19 adds
        // k1=19 and deletes k2, which leaves k0=18 and k1=19.
        form.add(1, QStringLiteral("k%1").arg(i % 3), QString::number(i));
        form.del(1, QStringLiteral("k%1").arg((i + 1) % 3));
    }
    // Taken before the last addition, which is inserted into the expected map separately below.
    const Props expected = m_doc->getProperty(1);
    QCOMPARE(form.rows(1).size(), expected.size());
    form.add(1, "部门", "办公室");
    m_dlg->close();
    QVERIFY(m_doc->save(QString()));

    // A second document reads the properties back from disk, so nothing held in m_doc can make the
    // comparison pass.
    OPGDocument reopened;
    QVERIFY(reopened.open(m_path));
    Props stored = expected;
    stored.insert("部门", "办公室");
    QCOMPARE(reopened.getProperty(1), stored);
    OPGPropertyDlg again(&reopened, nullptr);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    PropertyForm seen(&again);
    QVERIFY(seen.rows(1).contains("部门=办公室"));
}

// With a null document the dialog still shows its four tabs, but without edit boxes, and OK still
// accepts.
void TestOpgPropertyDlg::noDocumentOnlyCloses()
{
    OPGPropertyDlg dlg(nullptr, nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    PropertyForm form(&dlg);
    QCOMPARE(form.tabs->count(), 4);
    for (int g = 0; g < 4; ++g)
        QVERIFY(!form.box(g));
    QTest::mouseClick(dlg.findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestOpgPropertyDlg)
#include "tst_opgpropertydlg.moc"
