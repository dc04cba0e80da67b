// The document properties dialog: information and fonts, the permission-password dialogs, the
// security tab, the metadata tabs, and what is really in the saved file afterwards.
#include "FVDocManager.h"
#include "FVDocPropDecrypt.h"
#include "FVDocPropDialog.h"
#include "FVDocPropEncrypt.h"
#include "FVDocument_Ofd.h"
#include "FVFixedChildFrame.h"
#include "FVListView.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTinyTabWidget.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"
#include "samples.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// Finds a label of the permission summary by its object name, "summary0" and up. The tests read
// row 9 as the validity period and the other rows as allowed or not allowed.
QLabel* summary(QWidget* dlg, int row) { return dlg->findChild<QLabel*>(QStringLiteral("summary%1").arg(row)); }

// Flattens the first column of a tree, each top item followed by its direct children. Deeper
// levels are not visited. An empty tree gives an empty list, which is what the PDF test compares
// with.
QStringList treeTexts(QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        out << top->text(0);
        for (int j = 0; j < top->childCount(); ++j)
            out << top->child(j)->text(0);
    }
    return out;
}

// setText alone does not emit editingFinished, so the signal is sent by hand to imitate the user
// leaving the field. The dialog takes over the text at that moment.
void leave(QLineEdit* e, const QString& text)
{
    e->setText(text);
    emit e->editingFinished();
}

// Maps each entry's name to its unpacked bytes, so two archives can be compared whatever their
// compression. An archive that does not open gives an empty map, and an entry that does not open
// is left out; callers have to notice that themselves.
QMap<QString, QByteArray> zipEntries(const QString& path)
{
    QMap<QString, QByteArray> out;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return out;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        if (f.open(QIODevice::ReadOnly))
            out.insert(zip.getCurrentFileName(), f.readAll());
    }
    return out;
}

} // namespace

// Qt Test runs init and cleanup around each test and each data row, so every run gets its own main
// window and frame. The usual path is builtDoc or copySample for a file, openDoc to load it into
// the frame, then dialog() on that frame. Message boxes and nested dialogs are answered through
// FVTestSeams, where answers must be queued before the action that opens them.
class TestDocProp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void displayPathDropsDocumentSelection_data();
    void displayPathDropsDocumentSelection();
    void fitWidthPath_data();
    void fitWidthPath();
    void informationTab_data();
    void informationTab();
    void fontList();
    void pdfReadsNothing();

    void encryptDialog_data();
    void encryptDialog();
    void encryptSelectAll();
    void encryptOpensWithKnownPassword();
    void decryptDialog();

    void securityWithoutPassword();
    void securityWithPassword();
    void clearingPassword();
    void editPermissionDisablesTabs();

    void metadataAdd();
    void officialFields();

    void writtenMeansStored_data();
    void writtenMeansStored();
    void passwordStorage();
    void failedSaveKeepsDialogOpen();
    void writerNamedAfterSave_data();
    void writerNamedAfterSave();

private:
    QString copySample(const QString& name);
    QString builtDoc(const QString& infoXml = QString());
    FVDocument* openDoc(const QString& path);
    FVDocPropDialog* dialog();

    // Lives as long as the test object and removes its directory, with the documents written
    // there, when destroyed.
    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVFixedChildFrame* m_frame = nullptr;
    // Opened and closed through FVDocManager, not deleted here. A test that closes the document
    // itself must set this to nullptr, or cleanup would use a pointer to a closed document.
    FVDocument* m_doc = nullptr;
    // Counted up for each file made, which gives each its own numbered directory. Two copies of
    // one sample therefore never share a path, and a test may delete its whole directory without
    // touching others.
    int m_n = 0;
};

void TestDocProp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestDocProp::init()
{
    // Starts with no recorded boxes or dialogs; tests compare the complete list of dialog titles
    // and the number of message boxes, so leftovers from the previous test would fail them.
    FVTestSeams::reset();
    FVMessageBox::setServiceMode(false);
    m_mw = new FVMainWindow;
    m_frame = new FVFixedChildFrame(m_mw, false);
    m_mw->addChildFrame(m_frame, true);
}

void TestDocProp::cleanup()
{
    // An answer still waiting means that a box or dialog the test counted on did not open.
    // Checking here covers each test without a line of its own.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    FVTestSeams::reset();
    // The window goes before the document is closed, since its frame has that document loaded. The
    // frame was handed to the window in init and is not deleted separately.
    delete m_mw;
    m_mw = nullptr;
    if (m_doc)
        FVDocManager::instance()->close(m_doc->fileName());
    m_doc = nullptr;
}

QString TestDocProp::copySample(const QString& name)
{
    const QString dir = m_tmp.filePath(QString::number(++m_n));
    QDir().mkpath(dir);
    const QString path = dir + '/' + name;
    QFile::copy(fvSample(QStringLiteral("ofd/") + name), path);
    // QFile::copy takes over the permissions of the source, so a copy of a read-only sample could
    // not be saved. Owner read and write access is set explicitly.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Writes a one-page document with one text in each of two fonts, the second under a name that no
// system should have, for the font list test. infoXml, when not empty, sets the document
// information; otherwise the builder's own is used.
QString TestDocProp::builtDoc(const QString& infoXml)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("Noto Sans CJK SC"));
    b.addFont(2, QStringLiteral("NoSuchFontAnywhere"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 10 100 20\" Font=\"1\" Size=\"5\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\">甲</ofd:TextCode></ofd:TextObject>"
                             "<ofd:TextObject ID=\"11\" Boundary=\"10 40 100 20\" Font=\"2\" Size=\"5\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\">乙</ofd:TextCode></ofd:TextObject>"));
    if (!infoXml.isEmpty())
        b.setDocInfoXml(infoXml);
    const QString dir = m_tmp.filePath(QString::number(++m_n));
    QDir().mkpath(dir);
    const QString path = dir + "/built.ofd";
    // Not closed explicitly: the destructor flushes and closes the file when the function returns,
    // before a caller can open the path.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b.build());
    return path;
}

// Returns null when the document cannot be opened, so callers wrap it in QVERIFY. Loading it into
// the frame matters because the dialog is given the frame, not the document.
FVDocument* TestDocProp::openDoc(const QString& path)
{
    int status = 0;
    m_doc = FVDocManager::instance()->open(path, status);
    if (m_doc)
        m_frame->loadFile(m_doc);
    return m_doc;
}

// The caller owns the result and keeps it in a QScopedPointer. It reads the document of m_frame,
// so openDoc has to come first.
FVDocPropDialog* TestDocProp::dialog() { return new FVDocPropDialog(m_frame); }

// ---------------------------------------------------------------- information and fonts

void TestDocProp::displayPathDropsDocumentSelection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("both dropped") << "http://h/a.ofd?docIndex=1&docVersion=2"
                                  << "http://h/a.ofd";
    // Removing a query item from the middle must leave exactly one "&" between its neighbours:
    // "?x=1&docIndex=1&y=2" becomes "?x=1&y=2".
    QTest::newRow("others kept") << "http://h/a.ofd?x=1&docIndex=1&y=2"
                                 << "http://h/a.ofd?x=1&y=2";
    QTest::newRow("none") << "https://h/a.ofd"
                          << "https://h/a.ofd";
    // In a URL a "#" would start the fragment. A local path has to come back untouched, with the
    // part after the "#" still there.
    QTest::newRow("local with #") << "/tmp/a#b.ofd"
                                  << "/tmp/a#b.ofd";
}

void TestDocProp::displayPathDropsDocumentSelection()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(FVDocPropDialog::displayPath(name), shown);
}

void TestDocProp::fitWidthPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shown");
    const QString name12 = QStringLiteral("abcdefgh.ofd");
    // 1 + 46 + 1 + 12 = 60 bytes, just below the limit of 61 that the test passes, so nothing is
    // cut.
    const QString p60 = QStringLiteral("/") + QString(46, 'd') + '/' + name12;
    QTest::newRow("60 bytes whole") << p60 << name12 << p60;
    const QString p61 = QStringLiteral("/") + QString(47, 'd') + '/' + name12;
    // At 61 bytes the length has reached the limit, yet with this 12-byte name the path stays
    // whole; the next row has the same length and a long name, and is cut.
    QTest::newRow("61 bytes, short name") << p61 << name12 << p61;
    const QString name30 = QString(26, 'n') + ".ofd";
    const QString p61b = QStringLiteral("/") + QString(29, 'd') + '/' + name30;
    // The 30-byte name is too long to be kept whole, so the cut goes through it: 51 bytes from the
    // front, three dots and the last 7 bytes of the name make 61 again.
    QTest::newRow("61 bytes, long name") << p61b << name30 << p61b.left(51) + "..." + name30.right(7);
    const QString p80 = QStringLiteral("/") + QString(66, 'd') + '/' + name12;
    // The directory part gives way and the name stays complete: 45 bytes, ".../" and the 12-byte
    // name add up to 61.
    QTest::newRow("80 bytes") << p80 << name12 << p80.left(45) + ".../" + name12;
    const QString back = QStringLiteral("C:\\") + QString(65, 'd') + '\\' + name12;
    // The separator before the name is taken from the path itself, so a path with backslashes gets
    // "...\" and not ".../".
    QTest::newRow("backslashes") << back << name12 << back.left(45) + "...\\" + name12;
    // Run with a limit of 11, which is less than the name alone. No useful shortening is possible,
    // and the path comes back whole.
    QTest::newRow("short limit") << p80 << name12 << p80;
    // A cut inside a Chinese character drops the broken character (3 bytes each in UTF-8).
    const QString cjk = QStringLiteral("/") + QString(30, QChar(0x6587)) + '/' + name12;
    // The first 45 bytes hold the slash, 14 characters of 3 bytes and 2 bytes of the fifteenth: 1
    // + 42 + 2. Those 2 bytes are dropped, so 14 characters remain before the dots.
    QTest::newRow("cut in a character") << cjk << name12
                                        << QStringLiteral("/") + QString(14, QChar(0x6587)) + ".../" + name12;
}

void TestDocProp::fitWidthPath()
{
    QFETCH(QString, path);
    QFETCH(QString, file);
    QFETCH(QString, shown);
    // The limit is chosen by the row's name, not by a column. Renaming the "short limit" row would
    // run it with 61 and make it fail.
    const int limit = QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("short limit") ? 11 : 61;
    QCOMPARE(FVDocPropDialog::GetFitWidthPath(path, file, limit), shown);
}

void TestDocProp::informationTab_data()
{
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QString>("shown");
    QTest::newRow("EBook") << "EBook"
                           << "电子书";
    // The usage is matched with its exact case: "ebook" is not "EBook" and is shown as an ordinary
    // document, like a missing value.
    QTest::newRow("ebook") << "ebook"
                           << "普通文档";
    QTest::newRow("ENewsPaper") << "ENewsPaper"
                                << "电子报刊";
    QTest::newRow("missing") << ""
                             << "普通文档";
}

void TestDocProp::informationTab()
{
    QFETCH(QString, usage);
    QFETCH(QString, shown);
    QVERIFY(openDoc(builtDoc()));
    // The "missing" row leaves the property unset instead of storing an empty string.
    if (!usage.isEmpty())
        m_doc->setDocProperty(QStringLiteral("DocUsage"), usage, -1);
    m_doc->setDocProperty(QStringLiteral("Title"), QStringLiteral("标题一"), -1);
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    QCOMPARE(dlg->windowTitle(), QStringLiteral("文档属性"));
    QVERIFY(dlg->findChildren<QLabel*>().end()
            != std::find_if(dlg->findChildren<QLabel*>().begin(), dlg->findChildren<QLabel*>().end(),
                            [&](QLabel* l) { return l->text() == shown; }));
    QCOMPARE(dlg->findChild<QLineEdit*>("docTitle")->text(), QStringLiteral("标题一"));
    // With neither a start nor an end date the permissions are shown as valid for ever.
    QCOMPARE(summary(dlg.data(), 9)->text(), QStringLiteral("永久有效"));
    m_doc->setDocProperty(QStringLiteral("PermsValidPriodEnd"), QDate(2030, 1, 2), -1);
    QScopedPointer<FVDocPropDialog> again(dialog());
    // With an end date alone the text keeps the blank before "到", where the start date would
    // stand. A new dialog is built after each change, because the property is set directly on the
    // document and not through the dialog.
    QCOMPARE(summary(again.data(), 9)->text(), QStringLiteral(" 到 2030-01-02"));
    m_doc->setDocProperty(QStringLiteral("PermsValidPriodStart"), QDate(2029, 1, 2), -1);
    QScopedPointer<FVDocPropDialog> third(dialog());
    QCOMPARE(summary(third.data(), 9)->text(), QStringLiteral("2029-01-02 到 2030-01-02"));
}

void TestDocProp::fontList()
{
    QVERIFY(openDoc(builtDoc()));
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    const QStringList rows = treeTexts(dlg->findChild<FVListView*>());
    QVERIFY2(rows.contains(QStringLiteral("状态：已加载")), qPrintable(rows.join('|')));
    // A font that is not found is listed under its own name, with a state saying that Song type is
    // used instead. The joined rows in the message show what was really listed when the check
    // fails.
    QVERIFY2(rows.contains(QStringLiteral("状态：未找到（已用宋体替代）")), qPrintable(rows.join('|')));
    QVERIFY(rows.contains(QStringLiteral("NoSuchFontAnywhere")));
}

void TestDocProp::pdfReadsNothing()
{
    const QString path = m_tmp.filePath("plain.pdf");
    {
        // The painter is declared after the writer and so destroyed first; the block must end
        // before the document is opened, as the PDF is completed only then.
        QPdfWriter w(path);
        QPainter p(&w);
        p.drawText(100, 100, QStringLiteral("pdf"));
    }
    QVERIFY(openDoc(path));
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    // The dialog must still open for a PDF, with an empty title, no fonts and no metadata rows,
    // instead of failing on a document that is not OFD.
    QVERIFY(dlg->findChild<QLineEdit*>("docTitle")->text().isEmpty());
    QCOMPARE(treeTexts(dlg->findChild<FVListView*>()), QStringList());
    QCOMPARE(dlg->findChild<QTableWidget*>()->rowCount(), 0);
}

// ---------------------------------------------------------------- password dialogs

void TestDocProp::encryptDialog_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << false << ""
                           << "" << false << "请输入密码";
    QTest::newRow("differ") << false << "a"
                            << "b" << false << "两次密码不一致";
    // "Locked" means that the file already carries another password which has not been entered
    // since it was opened. A new password must then be refused even though both fields agree.
    QTest::newRow("refused") << true << "a"
                             << "a" << false << "加密失败";
    QTest::newRow("reversed period") << false << "a"
                                     << "a" << true << "有效期结束时间不应该早于开始时间";
    // An empty message marks the row in which the dialog is accepted; the test queues no message
    // box answer for it.
    QTest::newRow("accepted") << false << "a"
                              << "a" << false << "";
}

void TestDocProp::encryptDialog()
{
    QFETCH(bool, locked);
    QFETCH(QString, password);
    QFETCH(QString, again);
    QFETCH(bool, reversed);
    QFETCH(QString, message);
    const QString path = builtDoc();
    if (locked) {
        // Sets the old password, saves and closes. Opening the file afresh is what makes the
        // password unknown to the document; in the same session it would count as entered.
        int status = 0;
        FVDocument* first = FVDocManager::instance()->open(path, status);
        QVERIFY(first->encryptDocproperty(QStringLiteral("old")));
        QVERIFY(first->save());
        FVDocManager::instance()->close(path);
    }
    QVERIFY(openDoc(path));
    // Sets the modified state to false before the dialog is made, so that the check after a
    // refusal sees changes from the dialog alone.
    m_doc->changeDocStatus(false);
    FVDocPropEncrypt dlg(nullptr, m_doc);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("加密"));
    QCOMPARE(dlg.findChild<QDateEdit*>("endDate")->date(), QDate::currentDate().addDays(7));
    // The password fields stay disabled until the encryption box is ticked. They are filled after
    // that, in the order a user would have to follow.
    QVERIFY(!dlg.findChild<QLineEdit*>("passwordEdit")->isEnabled());
    dlg.findChild<QCheckBox*>("openEncrypt")->setChecked(true);
    QVERIFY(dlg.findChild<QLineEdit*>("passwordEdit")->isEnabled());
    dlg.findChild<QLineEdit*>("passwordEdit")->setText(password);
    dlg.findChild<QLineEdit*>("repasswordEdit")->setText(again);
    // The boxes forbid: a ticked printCB ends as PermsPrint "0,-1", while the unticked exportCB
    // leaves PermsExport true.
    dlg.findChild<QCheckBox*>("printCB")->setChecked(true);
    dlg.findChild<QCheckBox*>("exportCB")->setChecked(false);
    if (reversed) {
        dlg.findChild<QCheckBox*>("validPeriodCB")->setChecked(true);
        dlg.findChild<QDateEdit*>("endDate")->setDate(dlg.findChild<QDateEdit*>("startDate")->date().addDays(-1));
    }
    // Queued before the click, because the box is opened and answered while click() is still
    // running.
    if (!message.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    dlg.findChild<QPushButton*>("dlgOK")->click();
    if (!message.isEmpty()) {
        QCOMPARE(FVTestSeams::lastMessageBox().text, message);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // Nothing was written: the document is as it was opened.
        QVERIFY(!m_doc->isDocModifyed());
        // verifyDocproperty gives 2 for a document without a password, 1 for a wrong password and
        // 0 for the right one. The locked file therefore still answers 1 to an empty password, and
        // the others still have none.
        QCOMPARE(m_doc->verifyDocproperty(QString()), locked ? 1 : 2);
        return;
    }
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The first number says whether printing is allowed, the second is the number of copies, with
    // -1 as used when no count is set. Clearing the password later gives "1,-1".
    QCOMPARE(m_doc->getDocProperty("PermsPrint", -1, false).toString(), QStringLiteral("0,-1"));
    QCOMPARE(m_doc->getDocProperty("PermsExport", -1, true).toBool(), true);
    // These four have no box ticked or unticked here, yet setting a password turns them off.
    for (const char* key : {"PermsEdit", "PermsSignature", "PermsWatermark", "PermsAnnot"})
        QCOMPARE(m_doc->getDocProperty(QLatin1String(key), -1, true).toBool(), false);
    QCOMPARE(m_doc->verifyDocproperty(QStringLiteral("a")), 0);
}

void TestDocProp::encryptSelectAll()
{
    QVERIFY(openDoc(builtDoc()));
    FVDocPropEncrypt dlg(nullptr, m_doc);
    auto* all = dlg.findChild<QCheckBox*>("selectAll");
    auto* print = dlg.findChild<QCheckBox*>("printCB");
    auto* exp = dlg.findChild<QCheckBox*>("exportCB");
    auto* valid = dlg.findChild<QCheckBox*>("validPeriodCB");
    all->setChecked(true);
    QVERIFY(print->isChecked() && exp->isChecked() && valid->isChecked());
    all->setChecked(false);
    QVERIFY(!print->isChecked() && !exp->isChecked() && !valid->isChecked());
    all->setChecked(true);
    exp->setChecked(false);
    // Unticking a single box takes the tick off "select all" but must not pass that on to the
    // other two, otherwise one click would clear everything.
    QVERIFY(!all->isChecked());
    QVERIFY(print->isChecked() && valid->isChecked());
    exp->setChecked(true);
    // The link back is one way: with all three boxes ticked again one by one, "select all" stays
    // unticked.
    QVERIFY(!all->isChecked());
}

void TestDocProp::encryptOpensWithKnownPassword()
{
    QVERIFY(openDoc(builtDoc()));
    // The password is set on the open document without saving and reopening, so it is known in
    // this session. That is why the dialog can fill both password fields and show the stored
    // permissions.
    QVERIFY(m_doc->encryptDocproperty(QStringLiteral("pw")));
    m_doc->setDocProperty(QStringLiteral("PermsPrint"), QStringLiteral("0,-1"), -1);
    FVDocPropEncrypt dlg(nullptr, m_doc);
    QVERIFY(dlg.findChild<QCheckBox*>("openEncrypt")->isChecked());
    QVERIFY(dlg.findChild<QLineEdit*>("passwordEdit")->isEnabled());
    QCOMPARE(dlg.findChild<QLineEdit*>("passwordEdit")->text(), QStringLiteral("pw"));
    QCOMPARE(dlg.findChild<QLineEdit*>("repasswordEdit")->text(), QStringLiteral("pw"));
    QVERIFY(dlg.findChild<QCheckBox*>("printCB")->isChecked());
    // Export was not forbidden, so its box is empty. This shows that the boxes follow the stored
    // values and are not simply ticked because a password exists.
    QVERIFY(!dlg.findChild<QCheckBox*>("exportCB")->isChecked());
}

void TestDocProp::decryptDialog()
{
    const QString path = builtDoc();
    {
        // Saved and closed here so that the document opened below has a password that nobody has
        // entered yet.
        int status = 0;
        FVDocument* first = FVDocManager::instance()->open(path, status);
        QVERIFY(first->encryptDocproperty(QStringLiteral("right")));
        QVERIFY(first->save());
        FVDocManager::instance()->close(path);
    }
    QVERIFY(openDoc(path));
    FVDocPropDecrypt dlg(nullptr, m_doc);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("权限已加密"));
    auto* tips = dlg.findChild<QLabel*>("errorTips");
    auto* edit = dlg.findChild<QLineEdit*>("passwordEdit");
    QVERIFY(tips->text().isEmpty());
    dlg.findChild<QPushButton*>("dlgOK")->click();
    QCOMPARE(tips->text(), QStringLiteral("请输入口令"));
    edit->setText(QStringLiteral("wrong"));
    // Any change of the text clears the old error message, here already when the next password is
    // put in and before OK is pressed.
    QVERIFY(tips->text().isEmpty());
    dlg.findChild<QPushButton*>("dlgOK")->click();
    QCOMPARE(tips->text(), QStringLiteral("口令错误"));
    // Rejected is also the result a QDialog starts with, so this shows that OK with a wrong
    // password did not accept the dialog. Trying must not mark the document as changed either.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!m_doc->isDocModifyed());
    // A real key press is sent to check typing as well as setText: Backspace shortens the wrong
    // password, and the message has to go.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(tips->text().isEmpty());
    edit->setText(QStringLiteral("right"));
    dlg.findChild<QPushButton*>("dlgOK")->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The accepted password is remembered by the document itself, not just by the dialog, so later
    // steps can ask whether it has been unlocked.
    QVERIFY(m_doc->getDocProperty("docPremsDecrypt", -1, true).toBool());
}

// ---------------------------------------------------------------- security tab

void TestDocProp::securityWithoutPassword()
{
    QVERIFY(openDoc(builtDoc()));
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    auto* mode = dlg->findChild<QComboBox*>("securityMode");
    QCOMPARE(mode->currentText(), QStringLiteral("无安全设置"));
    // Without a password there are no settings to change, so the button is off while the combo
    // stands at index 0.
    QVERIFY(!dlg->findChild<QPushButton*>("changeSecurity")->isEnabled());
    // Choosing a password opens only the encrypt dialog; cancelling it leaves the tab unmarked.
    FVTestSeams::queueDialogResult(0);
    mode->setCurrentIndex(1);
    QCOMPARE(FVTestSeams::dialogs(), QStringList{"加密"});
    // The combo had already moved to index 1 when the dialog was cancelled and must be put back to
    // 0, or the tab would claim a password that does not exist.
    QCOMPARE(mode->currentIndex(), 0);
    // Now with a password set through it.
    FVTestSeams::queueDialogResult(1);
    // The hook receives the dialog that would have been shown and works on it. The queued result
    // alone would report success without writing anything; calling the OK slot makes the dialog
    // store the password and the permissions.
    FVTestSeams::setDialogHook([](FVDialog* d) {
        d->findChild<QCheckBox*>("openEncrypt")->setChecked(true);
        d->findChild<QLineEdit*>("passwordEdit")->setText("pw");
        d->findChild<QLineEdit*>("repasswordEdit")->setText("pw");
        d->findChild<QCheckBox*>("printCB")->setChecked(true);
        QMetaObject::invokeMethod(d, "on_dlgOK_clicked");
    });
    mode->setCurrentIndex(1);
    // Taken out straight away, since it would otherwise run on each later dialog and capture its
    // fields.
    FVTestSeams::setDialogHook(nullptr);
    QCOMPARE(mode->currentIndex(), 1);
    // The summary is refreshed in the open dialog. The ticked print box shows as not allowed,
    // while export, left unticked, stays allowed.
    QCOMPARE(summary(dlg.data(), 2)->text(), QStringLiteral("不允许"));
    QCOMPARE(summary(dlg.data(), 4)->text(), QStringLiteral("允许"));
}

void TestDocProp::securityWithPassword()
{
    const QString path = builtDoc();
    {
        int status = 0;
        FVDocument* first = FVDocManager::instance()->open(path, status);
        QVERIFY(first->encryptDocproperty(QStringLiteral("pw")));
        QVERIFY(first->save());
        FVDocManager::instance()->close(path);
    }
    QVERIFY(openDoc(path));
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    auto* mode = dlg->findChild<QComboBox*>("securityMode");
    // Index 1 is selected from the start because the file already has a password; no dialog has
    // been asked for yet.
    QCOMPARE(mode->currentIndex(), 1);
    // The password is asked first; rejecting it writes nothing and puts the combo back.
    FVTestSeams::queueDialogResult(0);
    mode->setCurrentIndex(0);
    QCOMPARE(FVTestSeams::dialogs(), QStringList{"权限已加密"});
    QCOMPARE(mode->currentIndex(), 1);
    QVERIFY(!m_doc->isDocModifyed());
    // "更改设置": the password first, then the encrypt dialog.
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::queueDialogResult(0);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        // Both dialogs have a field named "passwordEdit", so the window title decides. Without
        // that check the hook would also write into the encrypt dialog. It does not press OK: the
        // queued results decide how each dialog ends.
        if (auto* e = d->findChild<QLineEdit*>("passwordEdit"); e && d->windowTitle() == "权限已加密")
            e->setText("pw");
    });
    dlg->findChild<QPushButton*>("changeSecurity")->click();
    FVTestSeams::setDialogHook(nullptr);
    // The list keeps growing through the test. The first title comes from the rejected attempt
    // above, the last two from this click, in the order password first, then settings.
    QCOMPARE(FVTestSeams::dialogs(), QStringList({"权限已加密", "权限已加密", "加密"}));
}

void TestDocProp::clearingPassword()
{
    QVERIFY(openDoc(builtDoc()));
    // Set in this session and therefore known, so clearing asks for a confirmation but not for the
    // password. That differs from the reopened file in securityWithPassword.
    QVERIFY(m_doc->encryptDocproperty(QStringLiteral("pw")));
    m_doc->setDocProperty(QStringLiteral("PermsPrint"), QStringLiteral("0,-1"), -1);
    m_doc->setDocProperty(QStringLiteral("PermsEdit"), false, -1);
    m_doc->setDocProperty(QStringLiteral("PermsValidPriodEnd"), QDate(2030, 1, 1), -1);
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    auto* mode = dlg->findChild<QComboBox*>("securityMode");
    // No: nothing written.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    mode->setCurrentIndex(0);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("确定清除权限密码吗？"));
    QCOMPARE(mode->currentIndex(), 1);
    // Anything but 2 means that a password is still there, which is what answering No has to leave
    // behind.
    QVERIFY(m_doc->verifyDocproperty(QString()) != 2);
    // Yes: cleared, every permission open again.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    mode->setCurrentIndex(0);
    QCOMPARE(m_doc->verifyDocproperty(QString()), 2);
    // The three permissions set above are checked one by one: printing goes back from 0 to 1,
    // editing becomes true again and the end date is gone.
    QCOMPARE(m_doc->getDocProperty("PermsPrint", -1, false).toString(), QStringLiteral("1,-1"));
    QVERIFY(m_doc->getDocProperty("PermsEdit", -1, true).toBool());
    QVERIFY(m_doc->getDocProperty("PermsValidPriodEnd", -1, true).toDate().isNull());
    QCOMPARE(mode->currentIndex(), 0);
    // Row 3 is left out of the list on purpose; editPermissionDisablesTabs checks that this row is
    // hidden.
    for (int row : {0, 1, 2, 4, 5, 6, 7, 8})
        QCOMPARE(summary(dlg.data(), row)->text(), QStringLiteral("允许"));
    QCOMPARE(summary(dlg.data(), 9)->text(), QStringLiteral("永久有效"));
}

void TestDocProp::editPermissionDisablesTabs()
{
    QVERIFY(openDoc(builtDoc()));
    // Set without any password, so the tabs must obey the stored permission itself and not the
    // presence of a password.
    m_doc->setDocProperty(QStringLiteral("PermsEdit"), false, -1);
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    QVERIFY(!dlg->findChild<QLineEdit*>("docTitle")->isEnabled());
    QVERIFY(!dlg->findChild<QTableWidget*>()->isEnabled());
    QVERIFY(!dlg->findChild<QLineEdit*>("official1")->isEnabled());
    // Forbidding editing shows in three summary rows at once, not in one.
    for (int row : {6, 7, 8})
        QCOMPARE(summary(dlg.data(), row)->text(), QStringLiteral("不允许"));
    // isHidden tells whether the label was hidden explicitly, which works although the dialog is
    // never shown. isVisible would be false for each of its labels here.
    QVERIFY(summary(dlg.data(), 3)->isHidden());
}

// ---------------------------------------------------------------- metadata tabs

void TestDocProp::metadataAdd()
{
    QVERIFY(openDoc(builtDoc()));
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    auto* name = dlg->findChild<QComboBox*>("metaName");
    auto* type = dlg->findChild<QComboBox*>("metaType");
    auto* value = dlg->findChild<QLineEdit*>("metaValue");
    auto* add = dlg->findChild<QPushButton*>("addMeta");
    auto* table = dlg->findChild<QTableWidget*>();
    // The metadata calls belong to the OFD document class. The built document is an OFD, so the
    // cast succeeds.
    auto* ofd = dynamic_cast<FVDocument_Ofd*>(m_doc);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    add->click();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("数据值不能为空"));
    // Index 1 is the date type. From here on the value has to look like a date, while the empty
    // value above was refused before any type was chosen.
    type->setCurrentIndex(1);
    value->setText(QStringLiteral("2024.01.02"));
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    add->click();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("日期格式错误"));
    QCOMPARE(ofd->getDocumentMetaDataCount(), 0);
    // The pattern alone is checked, not the calendar: month 13, day 45 and mixed separators pass,
    // while the dots above were refused. No answer is queued, so adding it must open no box.
    value->setText(QStringLiteral("2024/13-45"));
    name->setCurrentText(QStringLiteral("成文日期"));
    add->click();
    QCOMPARE(ofd->getDocumentMetaData(QStringLiteral("成文日期")), QStringLiteral("2024/13-45"));
    QCOMPARE(table->rowCount(), 1);
    // The name belongs to an official field, so the value appears in that field on the other tab
    // as well as in the table.
    QCOMPARE(dlg->findChild<QLineEdit*>("official13")->text(), QStringLiteral("2024/13-45"));
    // An existing name asks; "取消" writes nothing.
    value->setText(QStringLiteral("2025-01-01"));
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    add->click();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否覆盖现有公文数据?"));
    // Answering No must keep the old value. The same click with Yes replaces it, and since the
    // name is the key, the entry is overwritten instead of added a second time.
    QCOMPARE(ofd->getDocumentMetaData(QStringLiteral("成文日期")), QStringLiteral("2024/13-45"));
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    add->click();
    QCOMPARE(ofd->getDocumentMetaData(QStringLiteral("成文日期")), QStringLiteral("2025-01-01"));
    // Deleting the row empties the official field.
    table->setCurrentCell(0, 0);
    dlg->findChild<QPushButton*>("removeMeta")->click();
    QCOMPARE(table->rowCount(), 0);
    // Both views have to follow the deletion: a field still holding the old date would no longer
    // match the document.
    QVERIFY(dlg->findChild<QLineEdit*>("official13")->text().isEmpty());
    QCOMPARE(ofd->getDocumentMetaDataCount(), 0);
}

void TestDocProp::officialFields()
{
    QVERIFY(openDoc(builtDoc()));
    auto* ofd = dynamic_cast<FVDocument_Ofd*>(m_doc);
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    // Leaving an untouched field writes nothing.
    emit dlg->findChild<QLineEdit*>("official1")->editingFinished();
    // The signal also comes when a user merely tabs through the form. Writing an empty entry then
    // would mark the document as changed for nothing.
    QCOMPARE(ofd->getDocumentMetaDataCount(), 0);
    QVERIFY(!m_doc->isDocModifyed());
    leave(dlg->findChild<QLineEdit*>("official13"), QStringLiteral("2024-05-06"));
    QCOMPARE(ofd->getDocumentMetaData(QStringLiteral("成文日期")), QStringLiteral("2024-05-06"));
    auto* table = dlg->findChild<QTableWidget*>();
    QCOMPARE(table->rowCount(), 1);
    // No type was chosen for this entry. The dialog gives the date type to this official field by
    // itself and shows its description in the third column.
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("日期(例:YYYY/MM/DD或YYYY-MM-DD)"));
}

// ---------------------------------------------------------------- stored in the file

void TestDocProp::writtenMeansStored_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("what");
    // Two samples with six changes each make 12 rows, named after both, for example
    // "layout__Page5.ofd info".
    for (const char* s : {"reader__AddAttachment.ofd", "layout__Page5.ofd"})
        for (const char* w : {"info", "metadata", "permissions", "validity", "cleared validity", "password cleared"})
            QTest::addRow("%s %s", s, w) << QString::fromLatin1(s) << QString::fromLatin1(w);
}

void TestDocProp::writtenMeansStored()
{
    FV_REQUIRE_SAMPLES();
    QFETCH(QString, sample);
    QFETCH(QString, what);
    const QString path = copySample(sample);
    // Taken before the document is opened, as the reference for the entries that must come out of
    // the save unchanged.
    const QMap<QString, QByteArray> before = zipEntries(path);
    QVERIFY(openDoc(path));
    // The password has to exist before the dialog is built, so that the combo starts at index 1
    // and moving it to 0 counts as a change.
    if (what == "password cleared")
        QVERIFY(m_doc->encryptDocproperty(QStringLiteral("pw")));
    {
        QScopedPointer<FVDocPropDialog> dlg(dialog());
        auto* ofd = dynamic_cast<FVDocument_Ofd*>(m_doc);
        if (what == "info") {
            // The fields after the title are found by their position in this list, counting on
            // from docTitle. Adding or moving a line edit between them shifts the positions, and
            // the values would land in the wrong fields.
            const QList<QLineEdit*> edits = dlg->findChildren<QLineEdit*>();
            leave(dlg->findChild<QLineEdit*>("docTitle"), QStringLiteral("新标题"));
            // Subject, author, abstract and keywords follow the title in the form.
            const int at = edits.indexOf(dlg->findChild<QLineEdit*>("docTitle"));
            leave(edits.at(at + 1), QStringLiteral("主题"));
            leave(edits.at(at + 2), QStringLiteral("作者"));
            leave(edits.at(at + 3), QStringLiteral("摘要文本"));
            // One field holds the whole list, with semicolons between the words. Read back from
            // the file it must be two separate keywords.
            leave(edits.at(at + 4), QStringLiteral("甲;乙"));
        } else if (what == "metadata") {
            dlg->findChild<QComboBox*>("metaName")->setCurrentText(QStringLiteral("自定义名"));
            dlg->findChild<QLineEdit*>("metaValue")->setText(QStringLiteral("中文值"));
            dlg->findChild<QPushButton*>("addMeta")->click();
            // Fills an official field next to the custom entry. Both ways must end in the same
            // custom data, this one under the name "发文字号".
            leave(dlg->findChild<QLineEdit*>("official7"), QStringLiteral("国发〔2024〕1号"));
            Q_UNUSED(ofd);
        } else if (what == "permissions" || what == "validity" || what == "cleared validity") {
            FVTestSeams::queueDialogResult(1);
            FVTestSeams::setDialogHook([what](FVDialog* d) {
                d->findChild<QCheckBox*>("openEncrypt")->setChecked(true);
                d->findChild<QLineEdit*>("passwordEdit")->setText("pw");
                d->findChild<QLineEdit*>("repasswordEdit")->setText("pw");
                d->findChild<QCheckBox*>("printCB")->setChecked(true);
                // Dates are put in for each of the three cases, but the box is ticked for
                // "validity" alone. The other two show that dates left in the fields are not
                // stored when the box is off.
                d->findChild<QCheckBox*>("validPeriodCB")->setChecked(what == "validity");
                d->findChild<QDateEdit*>("startDate")->setDate(QDate(2024, 1, 1));
                d->findChild<QDateEdit*>("endDate")->setDate(QDate(2031, 12, 31));
                QMetaObject::invokeMethod(d, "on_dlgOK_clicked");
            });
            dlg->findChild<QComboBox*>("securityMode")->setCurrentIndex(1);
            FVTestSeams::setDialogHook(nullptr);
        } else if (what == "password cleared") {
            FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
            dlg->findChild<QComboBox*>("securityMode")->setCurrentIndex(0);
        }
        // Until here the changes live in the open document. OK saves them to the file, and the
        // dialog is accepted only after that worked.
        dlg->findChild<QPushButton*>("dlgOK")->click();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    }
    FVDocManager::instance()->close(path);
    // Closed by the test itself, so the pointer is dropped to keep cleanup from using it.
    m_doc = nullptr;

    // Read back by the engine from the file itself.
    QString error;
    // Opened with the engine directly, past FVDocument and its manager, so the values compared
    // below come from the file and not from an object still in memory.
    std::unique_ptr<fixdoc::Document> e = fixdoc::Document::open(path, &error);
    QVERIFY2(e, qPrintable(error));
    const fixdoc::DocInfo info = e->docInfo();
    const fixdoc::Permissions perms = e->permissions();
    // Returns the first entry of that name, or an empty string if there is none. The cleared
    // password relies on the second case: its digest entry has to be missing or empty.
    auto custom = [&info](const QString& name) {
        for (const auto& kv : info.customData)
            if (kv.first == name)
                return kv.second;
        return QString();
    };
    if (what == "info") {
        QCOMPARE(info.title, QStringLiteral("新标题"));
        QCOMPARE(info.subject, QStringLiteral("主题"));
        QCOMPARE(info.author, QStringLiteral("作者"));
        QCOMPARE(info.abstract, QStringLiteral("摘要文本"));
        QCOMPARE(info.keywords, QStringList({"甲", "乙"}));
    } else if (what == "metadata") {
        QCOMPARE(custom(QStringLiteral("自定义名")), QStringLiteral("中文值"));
        QCOMPARE(custom(QStringLiteral("发文字号")), QStringLiteral("国发〔2024〕1号"));
    } else if (what == "password cleared") {
        QVERIFY(custom(QStringLiteral("PermsPassWordDigest")).isEmpty());
        QVERIFY(perms.edit && perms.printable && perms.exportable);
    } else {
        // Shared by the three permission cases: the ticked print box forbids printing, export
        // stays allowed, and the four remaining permissions are off because a password was set.
        QVERIFY(!perms.printable);
        QCOMPARE(perms.copies, -1);
        QVERIFY(perms.exportable);
        QVERIFY(!perms.edit && !perms.annot && !perms.signature && !perms.watermark);
        if (what == "validity") {
            // Compared by its beginning, so a time written after the date does not matter.
            QVERIFY(perms.startDate.startsWith("2024-01-01"));
            QVERIFY(perms.endDate.startsWith("2031-12-31"));
        } else {
            QVERIFY(perms.startDate.isEmpty() && perms.endDate.isEmpty());
        }
    }
    // Entries the dialog did not touch keep their bytes.
    const QMap<QString, QByteArray> after = zipEntries(path);
    int kept = 0;
    for (auto it = before.begin(); it != before.end(); ++it) {
        // These are the parts in which the saved values may change the XML, so their bytes are not
        // compared. For any other name that was there before, a lost entry reads as empty bytes
        // and differs from its old content.
        if (it.key().endsWith(QLatin1String("Document.xml")) || it.key() == QLatin1String("OFD.xml"))
            continue;
        QCOMPARE(after.value(it.key()), it.value());
        ++kept;
    }
    // Guards the loop itself: if the first archive could not be read, `before` would be empty and
    // the comparison would pass without having looked at anything.
    QVERIFY(kept > 0);
}

void TestDocProp::passwordStorage()
{
    FV_REQUIRE_SAMPLES();
    QStringList digests;
    // Two fresh copies of one sample get the same password, so a difference between their digests
    // cannot come from the password or the document.
    for (int i = 0; i < 2; ++i) {
        const QString path = copySample(QStringLiteral("layout__Page5.ofd"));
        int status = 0;
        FVDocument* doc = FVDocManager::instance()->open(path, status);
        QVERIFY(doc);
        QVERIFY(doc->encryptDocproperty(QStringLiteral("s3cret!")));
        QVERIFY(doc->save());
        FVDocManager::instance()->close(path);
        const QByteArray utf8 = QByteArray("s3cret!");
        // Seven characters of two bytes each, hence the length 14. The plain text is searched for
        // in this form as well, since QString holds its text as UTF-16.
        const QByteArray utf16(reinterpret_cast<const char*>(QStringLiteral("s3cret!").utf16()), 14);
        const QByteArray b64 = utf8.toBase64();
        // zipEntries unpacks the content, so compression cannot hide a password that was stored
        // readably.
        for (const QByteArray& bytes : zipEntries(path)) {
            QVERIFY(!bytes.contains(utf8));
            QVERIFY(!bytes.contains(utf16));
            QVERIFY(!bytes.contains(b64));
            // The first 8 Base64 characters stand for the first 6 bytes. They would also turn up
            // if something had been appended to the password before encoding, where the complete
            // string with its padding would not match.
            QVERIFY(!bytes.contains(b64.left(8)));
        }
        doc = FVDocManager::instance()->open(path, status);
        // A password that is one character short must count as wrong. The document is opened again
        // first, so the answer depends on what was stored and not on the password set before.
        QCOMPARE(doc->verifyDocproperty(QStringLiteral("s3cret")), 1);
        QCOMPARE(doc->verifyDocproperty(QStringLiteral("s3cret!")), 0);
        FVDocManager::instance()->close(path);
        std::unique_ptr<fixdoc::Document> e = fixdoc::Document::open(path);
        for (const auto& kv : e->docInfo().customData)
            if (kv.first == QLatin1String("PermsPassWordDigest"))
                digests << kv.second;
    }
    QCOMPARE(digests.size(), 2);
    // Equal digests would reveal that two files share a password. The stored value must therefore
    // depend on more than the password.
    QVERIFY(digests.at(0) != digests.at(1));
}

void TestDocProp::failedSaveKeepsDialogOpen()
{
    const QString path = builtDoc();
    QVERIFY(openDoc(path));
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    leave(dlg->findChild<QLineEdit*>("docTitle"), QStringLiteral("不会保存"));
    // Takes the directory away under the open document, so saving has no place to write to. That
    // builtDoc gives each file its own directory keeps other tests out of this.
    QVERIFY(QDir(QFileInfo(path).absolutePath()).removeRecursively());
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    dlg->findChild<QPushButton*>("dlgOK")->click();
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    QVERIFY(FVTestSeams::lastMessageBox().text.startsWith(QStringLiteral("保存失败！")));
    // The failure passes through both the document and the dialog, but the user should see one
    // message, not one from each.
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1); // told once
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QVERIFY(!QFile::exists(path));
    // The change stays in the open document although nothing reached the disk, so the user can try
    // to save again without typing it anew.
    QCOMPARE(m_doc->getDocProperty("Title", -1, true).toString(), QStringLiteral("不会保存"));
}

void TestDocProp::writerNamedAfterSave_data()
{
    QTest::addColumn<bool>("changed");
    QTest::newRow("title changed") << true;
    QTest::newRow("nothing changed") << false;
}

// A change saved through the dialog's save button names the suite as the document's writer and
// today as its change day on the information tab; a save without a change keeps the file's own.
void TestDocProp::writerNamedAfterSave()
{
    QFETCH(bool, changed);
    // Names another program, another version and an old date, so each of the three values can be
    // told apart from what a save would write.
    const QString path =
        builtDoc(QStringLiteral("<ofd:DocInfo><ofd:DocID>0123456789abcdef</ofd:DocID>"
                                "<ofd:ModDate>2020-01-02</ofd:ModDate><ofd:Creator>其他软件</ofd:Creator>"
                                "<ofd:CreatorVersion>9.9</ofd:CreatorVersion></ofd:DocInfo>"));
    QVERIFY(openDoc(path));
    // The day is taken before and after the save, and either is accepted, so a run across midnight
    // does not fail.
    const QDate before = QDate::currentDate();
    {
        QScopedPointer<FVDocPropDialog> dlg(dialog());
        if (changed)
            leave(dlg->findChild<QLineEdit*>("docTitle"), QStringLiteral("新标题"));
        dlg->findChild<QPushButton*>("dlgOK")->click();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    }
    const QDate after = QDate::currentDate();
    FVDocManager::instance()->close(path);
    m_doc = nullptr;

    // Opened again from the file, so the labels show what was saved and not what the first dialog
    // had in memory.
    QVERIFY(openDoc(path));
    QScopedPointer<FVDocPropDialog> dlg(dialog());
    auto shown = [&dlg](const char* name) { return dlg->findChild<QLabel*>(QLatin1String(name))->text(); };
    if (!changed) {
        // OK without a change is also accepted, but it must not claim the document: creator,
        // version and date are still those of the file.
        QCOMPARE(shown("docCreator"), QStringLiteral("其他软件"));
        QCOMPARE(shown("docVersion"), QStringLiteral("9.9"));
        QCOMPARE(shown("docModified"), QStringLiteral("2020-01-02"));
        return;
    }
    QCOMPARE(shown("docCreator"), FVMainWindow::applicationTitle());
    // The suite's own version is not fixed here, so a new release does not break the test; it just
    // has to be present and differ from the old one.
    QVERIFY(!shown("docVersion").isEmpty() && shown("docVersion") != QLatin1String("9.9"));
    const QString day = shown("docModified");
    QVERIFY2(day == before.toString(Qt::ISODate) || day == after.toString(Qt::ISODate), qPrintable(day));
    QCOMPARE(dlg->findChild<QLineEdit*>("docTitle")->text(), QStringLiteral("新标题"));
}

// Creates a QApplication, which the windows and dialogs need; the guiless variant would not do
// here.
QTEST_MAIN(TestDocProp)
#include "tst_docprop.moc"
