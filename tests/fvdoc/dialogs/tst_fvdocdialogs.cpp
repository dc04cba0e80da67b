/*
 * Runs the signature, encryption, decryption and verification result dialogs without a user and
 * checks what they return and show. For the first three, a test queues the dialog's result, and an
 * answer when it expects a message box, then installs a hook that fills in the widgets; all this
 * must be in place before exec or doModel runs. Afterwards the test reads the outcome from the
 * dialog's getters and the last message box. FVTestSeams holds this scripting as shared state, so
 * it is reset before each test. The seal list is shared too: initTestCase loads it once for the
 * tests that follow.
 */
#include "FVComputerInfo.h"
#include "FVDecryptDlg.h"
#include "FVDocEncryptManager.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVEncryptDlg.h"
#include "FVSignVerifyResultDlg.h"
#include "FVSignatureDlg.h"
#include "FVTestSeams.h"
#include "OESFunctionTable.h"
#include "OESPluginManager.h"
#include "OESSealStore.h"
#include <fvbase/datafolder.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
// The answer queued ahead of a dialog run in the cases that expect a message box.
const int kOk = 0x400;

// Reaches a dialog's inner widgets by object name, at any depth. The names are therefore a
// contract between dialogs and tests: findChild returns null when no descendant has both this name
// and this type, so renaming a widget or changing its class means changing the lookups here.
template <class T> T* child(QObject* o, const char* name)
{
    return o->findChild<T*>(QLatin1String(name));
}
} // namespace

class TstFVDocDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // QtTest calls this before each test function and before each data row, so an answer or hook
    // left over from one row cannot reach the next.
    void init() { FVTestSeams::reset(); }

    void sealManagerLookups();
    void signatureDlgListsCurrentComponent();
    void signatureDlgAnswered_data();
    void signatureDlgAnswered();

    void encryptDlgAnswered_data();
    void encryptDlgAnswered();
    void encryptDlgOffersRemoveForProtectedDocument();

    void decryptDlgUnlocks_data();
    void decryptDlgUnlocks();
    void encryptUserNameFromSettings_data();
    void encryptUserNameFromSettings();

    void verifyResultDlgShowsCopies();

private:
    // A new document protected by password for user (empty: the configured user name).
    FVDocument* newProtectedDocument(const QString& password, const QString& user = QString());
};

// Loads the component, then makes sure there is a second seal, since later tests pick row 1 as
// well as row 0: a store that lists one seal gets another here. A failed check in this function
// stops the whole run, as QtTest then skips the remaining tests.
void TstFVDocDialogs::initTestCase()
{
    OES::OESPluginManager* oes = OES::OESPluginManager::instance();
    QCOMPARE(oes->loadOES(), 0);
    if (OES::SealStore::listSeals().size() < 2)
        QCOMPARE(OES::SealStore::createSeal(QStringLiteral("财务专用章"),
                                            OES::SealStore::demoPicture(QStringLiteral("财务专用章")), 40, 30),
                 0);
    // Comes after the seal was created, because sealManagerLookups expects the loaded list to be
    // as long as the store's. Mind the return values: here nonzero is success, while loadOES and
    // createSeal report success with 0.
    QVERIFY(oes->loadSealList(nullptr) != 0);
}

// Checks the lookups on the shared plugin manager: the component by provider name, and a seal by
// its index in the list.
void TstFVDocDialogs::sealManagerLookups()
{
    OES::OESPluginManager* oes = OES::OESPluginManager::instance();
    QCOMPARE(oes->loadOES(), 0); // repeated calls keep the same component
    QCOMPARE(oes->getVecOESInfo().size(), 1);
    OES::stOESInfo* current = oes->currentOES();
    QVERIFY(current);
    // Compares pointers, so the lookup has to return the very object that currentOES gives, not an
    // equal copy.
    QCOMPARE(oes->getOES(current->providerName), current);
    QVERIFY(!oes->getOES(QStringLiteral("no-such-provider")));
    QCOMPARE(current->sealList.size(), OES::SealStore::listSeals().size());

    stSeal* seal = nullptr;
    // On success the caller receives a seal that it has to release with OES::freeSeal. Index 1
    // must be the second entry of the store, which ties the component's order to the order of
    // listSeals.
    QCOMPARE(oes->getSealImage(1, &seal, nullptr), 0);
    QVERIFY(seal);
    QCOMPARE(QString::fromStdString(seal->sealId), OES::SealStore::listSeals().at(1).id);
    QVERIFY(seal->imageData && seal->imageLength > 0);
    OES::freeSeal(seal);
    // The two nearest indexes outside the valid range: with two seals these are -1 and 2.
    for (int index : {-1, int(current->sealList.size())}) {
        // Starts from null for each index, so that the check after the call shows that a refused
        // lookup hands out nothing to free.
        seal = nullptr;
        QVERIFY(oes->getSealImage(index, &seal, nullptr) != 0);
        QVERIFY(!seal);
    }
}

// The dialog is constructed but not run, so the list, the preselected first row and its picture
// all have to be there once the constructor returns.
void TstFVDocDialogs::signatureDlgListsCurrentComponent()
{
    FVSignatureDlg dlg(false, nullptr);
    QListWidget* list = child<QListWidget>(&dlg, "sealList");
    const QList<OES::SealEntry> seals = OES::SealStore::listSeals();
    QCOMPARE(list->count(), seals.size());
    for (int i = 0; i < seals.size(); ++i)
        QCOMPARE(list->item(i)->text(), seals[i].name);
    QCOMPARE(list->currentRow(), 0);
    // Qt::ReturnByValue selects the overload that returns a pixmap object; a null one would mean
    // the preselected seal shows no picture.
    QVERIFY(!child<QLabel>(&dlg, "sealImage")->pixmap(Qt::ReturnByValue).isNull());
}

// "scripted" is the result queued for the dialog and "expected" is what exec returns. They differ
// in the last row, where the dialog is accepted with no seal chosen: 1 goes in, 0 comes out and
// the message is shown.
void TstFVDocDialogs::signatureDlgAnswered_data()
{
    QTest::addColumn<bool>("crossPage");
    QTest::addColumn<int>("row"); // -1: no seal selected
    QTest::addColumn<int>("scripted");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("message");
    QTest::newRow("first seal") << false << 0 << 1 << 1 << QString();
    QTest::newRow("second seal, cross-page") << true << 1 << 1 << 1 << QString();
    // A seal is selected here as well, so the row shows that cancelling wins over a valid
    // selection.
    QTest::newRow("cancel") << false << 1 << 0 << 0 << QString();
    QTest::newRow("nothing selected") << false << -1 << 1 << 0 << QStringLiteral("请选择印章！");
}

// Runs the dialog once per row and then checks the sign info it hands out, which exists just for
// an accepted dialog.
void TstFVDocDialogs::signatureDlgAnswered()
{
    QFETCH(bool, crossPage);
    QFETCH(int, row);
    QFETCH(int, scripted);
    QFETCH(int, expected);
    QFETCH(QString, message);
    FVSignatureDlg dlg(crossPage, nullptr);
    if (crossPage)
        dlg.setPageCount(7);
    dlg.setPosMode(0, false);
    FVTestSeams::queueDialogResult(scripted);
    // Replaces the first row that the dialog preselects. For the "nothing selected" row,
    // setCurrentRow(-1) leaves the list without a current item.
    FVTestSeams::setDialogHook([row](FVDialog* d) { child<QListWidget>(d, "sealList")->setCurrentRow(row); });
    if (!message.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(kOk);
    QCOMPARE(dlg.exec(), expected);
    if (!message.isEmpty())
        QCOMPARE(FVTestSeams::lastMessageBox().text, message);

    // The test takes ownership of the returned object, so unique_ptr deletes it on each way out,
    // including the early return for refused or cancelled dialogs, where it is null.
    std::unique_ptr<stSignature> info(dlg.getSignInfo());
    if (!expected) {
        QVERIFY(!info);
        return;
    }
    QVERIFY(info);
    OES::stOESInfo* current = OES::OESPluginManager::instance()->currentOES();
    // The seal is identified by its row in the list, which works because the list, the component
    // and the store share one order. For "second seal, cross-page" this gives sealIndex 1 and
    // signKind 1.
    QCOMPARE(info->sealIndex, row);
    QCOMPARE(info->signKind, crossPage ? 1 : 0);
    QCOMPARE(info->signatureMode, 1);
    QCOMPARE(info->funcTable, static_cast<void*>(FVOES_functionTable()));
    QCOMPARE(info->providerName, current->providerName);
    QVERIFY(!info->providerName.isEmpty());
}

// "choice" is the object name of the radio button to check. "type" is the expected kind of
// protection, 1 for a password and 2 for the machine, or 0 when the dialog was cancelled or
// refused the input; "text" is then empty.
void TstFVDocDialogs::encryptDlgAnswered_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<int>("scripted");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Read at run time because the value depends on the computer the test runs on.
    const QString machine = FVComputerInfo::instance()->getMachineCodeMd5();
    QTest::newRow("password") << "encryptPassword" << "s3cret" << "s3cret" << 1 << 1 << "s3cret" << QString();
    QTest::newRow("bind machine") << "encryptMachine" << "" << "" << 1 << 2 << machine << QString();
    QTest::newRow("cancel") << "encryptPassword" << "s3cret" << "s3cret" << 0 << 0 << "" << QString();
    QTest::newRow("password mismatch") << "encryptPassword" << "s3cret" << "other" << 1 << 0 << ""
                                       << QStringLiteral("两次输入的口令不一致！");
    QTest::newRow("empty password") << "encryptPassword" << "" << "" << 1 << 0 << ""
                                    << QStringLiteral("口令不能为空！");
    // The remove button is disabled without a document, but setChecked also works on a disabled
    // button, so the hook can make a choice that a user could not click. The dialog has to refuse
    // it.
    QTest::newRow("remove without protection") << "encryptRemove" << "" << "" << 1 << 0 << ""
                                               << QStringLiteral("请选择加密方式！");
}

void TstFVDocDialogs::encryptDlgAnswered()
{
    QFETCH(QString, choice);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(int, scripted);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The second argument is the document. With null there is no protection to take off, hence the
    // disabled remove button.
    FVEncryptDlg dlg(nullptr, nullptr);
    QVERIFY(!child<QRadioButton>(&dlg, "encryptRemove")->isEnabled());
    FVTestSeams::queueDialogResult(scripted);
    // Fills both password fields in each row, even for choices that do not use them. Capturing by
    // reference works since doModel runs while the row's values are still in scope.
    FVTestSeams::setDialogHook([&](FVDialog* d) {
        child<QRadioButton>(d, qPrintable(choice))->setChecked(true);
        child<QLineEdit>(d, "password")->setText(password);
        child<QLineEdit>(d, "confirmPassword")->setText(confirm);
    });
    if (!message.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(kOk);
    // doModel returns 1 exactly in the rows that expect a protection type. "password mismatch" is
    // scripted with 1 but has type 0, so 0 is expected.
    QCOMPARE(dlg.doModel(), type ? 1 : 0);
    if (!message.isEmpty())
        QCOMPARE(FVTestSeams::lastMessageBox().text, message);
    // Start values that no row expects, so the comparisons prove that getEncryptType writes both
    // outputs, also after a cancel or a refusal.
    int gotType = -1;
    QString gotText = QStringLiteral("x");
    dlg.getEncryptType(gotType, gotText);
    QCOMPARE(gotType, type);
    QCOMPARE(gotText, text);
}

// Returns null when the document cannot be created or protected. The document stays registered
// with FVDocManager, so the caller does not delete it but closes it there by file name.
FVDocument* TstFVDocDialogs::newProtectedDocument(const QString& password, const QString& user)
{
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->newDocument(status);
    if (!doc || status != 0)
        return nullptr;
    FVDocEncryptManager* manager = doc->getEncryptManager();
    if (!manager || !manager->encryptByPassword(user.isEmpty() ? FVDocEncryptManager::userName() : user, password))
        return nullptr;
    return doc;
}

// The counterpart of the "remove without protection" row: with a protected document the same
// choice is enabled and accepted, and is reported as type 3 with an empty text.
void TstFVDocDialogs::encryptDlgOffersRemoveForProtectedDocument()
{
    FVDocument* doc = newProtectedDocument(QStringLiteral("pw1"));
    QVERIFY(doc);
    FVEncryptDlg dlg(nullptr, doc);
    QVERIFY(child<QRadioButton>(&dlg, "encryptRemove")->isEnabled());
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) { child<QRadioButton>(d, "encryptRemove")->setChecked(true); });
    QCOMPARE(dlg.doModel(), 1);
    int type = 0;
    QString text = QStringLiteral("x");
    dlg.getEncryptType(type, text);
    QCOMPARE(type, 3);
    QVERIFY(text.isEmpty());
    FVDocManager::instance()->close(doc->fileName());
}

// Each row faces a document locked with "open-me". "typed" is what goes into the password field,
// so "wrong password" enters "guess", accepts the dialog with 1 and still expects 0 plus a
// message.
void TstFVDocDialogs::decryptDlgUnlocks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("scripted");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("lockedFor"); // empty: the configured user name
    QTest::newRow("right password") << "open-me" << 1 << 1 << QString() << QString();
    QTest::newRow("wrong password") << "guess" << 1 << 0 << QStringLiteral("口令错误，请重新输入！") << QString();
    QTest::newRow("empty password") << "" << 1 << 0 << QStringLiteral("口令不能为空！") << QString();
    QTest::newRow("cancel") << "open-me" << 0 << 0 << QString() << QString();
    // Locked under another name (the setting changed since, or another host's): the file's own name opens it.
    QTest::newRow("locked for another user") << "open-me" << 1 << 1 << QString() << QStringLiteral("张三");
}

void TstFVDocDialogs::decryptDlgUnlocks()
{
    QFETCH(QString, typed);
    QFETCH(int, scripted);
    QFETCH(int, expected);
    QFETCH(QString, message);
    QFETCH(QString, lockedFor);
    FVDocument* doc = newProtectedDocument(QStringLiteral("open-me"), lockedFor);
    QVERIFY(doc);
    FVDecryptDlg dlg(nullptr, doc);
    FVTestSeams::queueDialogResult(scripted);
    // Enters the password while the dialog runs; the document was locked before the dialog was
    // constructed.
    FVTestSeams::setDialogHook([&](FVDialog* d) { child<QLineEdit>(d, "password")->setText(typed); });
    if (!message.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(kOk);
    QCOMPARE(dlg.doModel(), expected);
    if (!message.isEmpty())
        QCOMPARE(FVTestSeams::lastMessageBox().text, message);
    // A result of 1 is not enough: the document's encrypt manager must also hold decrypted
    // content.
    if (expected)
        QVERIFY(!doc->getEncryptManager()->plainData().isEmpty());
    FVDocManager::instance()->close(doc->fileName());

    // Accepting the dialog without a document must end in 0 as well. An answer is queued for a
    // message box here, but its text is not checked.
    FVDecryptDlg noDocument(nullptr, nullptr);
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::queueMessageBoxAnswer(kOk);
    QCOMPARE(noDocument.doModel(), 0);
}

// The value has to be read afresh for each row: the middle row expects the name from the file, and
// the last one expects the default again.
void TstFVDocDialogs::encryptUserNameFromSettings_data()
{
    QTest::addColumn<QByteArray>("ini"); // Settings.ini in the data folder; empty: none
    QTest::addColumn<QString>("expected");
    QTest::newRow("no settings file") << QByteArray() << "admin";
    QTest::newRow("set") << QByteArray("[General]\nEncryptUserName=李四\n") << "李四";
    QTest::newRow("empty value") << QByteArray("[General]\nEncryptUserName=\n") << "admin";
}

// The same store the windows read for the name they encrypt under.
void TstFVDocDialogs::encryptUserNameFromSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    // Checked before anything is written or removed, as an empty root would turn the path into
    // /Settings.ini.
    QVERIFY(!fvbase::dataRoot().isEmpty());
    QVERIFY(QDir().mkpath(fvbase::dataRoot()));
    QFile file(fvbase::dataRoot() + QStringLiteral("/Settings.ini"));
    // Gives the row without a settings file its starting state; remove on a file that does not
    // exist just returns false.
    file.remove();
    if (!ini.isEmpty()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
    }
    QCOMPARE(FVDocEncryptManager::userName(), expected);
    // Keeps the row's name from reaching later tests, which lock documents under the configured
    // user name.
    file.remove();
}

// Feeds the dialog one valid and one invalid result, then checks the table, the summary, the
// details of the selected row and the switches that hide parts of the window.
void TstFVDocDialogs::verifyResultDlgShowsCopies()
{
    FVSignVerifyResultDlg dlg(true, nullptr);
    // A list that holds nothing but a null entry counts as no data, and initData reports false.
    QVector<stVerifySignData*> none{nullptr};
    QVERIFY(!dlg.initData(none));

    const QString id = OES::SealStore::listSeals().first().id;
    const QByteArray seal = OES::SealStore::sealData(id);
    QVERIFY(!seal.isEmpty());
    auto* valid = new stVerifySignData;
    valid->result = 1;
    // The struct gets a buffer of its own, since the bytes of the local QByteArray must not be
    // tied to the result's lifetime.
    valid->sealData = stVerifySignData::copyBuffer(reinterpret_cast<const unsigned char*>(seal.constData()),
                                                    seal.size());
    valid->sealDataLen = seal.size();
    valid->text3 = QStringLiteral("2024-05-06 10:11:12");
    valid->text4 = QStringLiteral("某某单位");
    valid->text5 = QStringLiteral("Brantel");
    auto* invalid = new stVerifySignData;
    invalid->text6 = QStringLiteral("文档已被修改");
    QVector<stVerifySignData*> results{valid, invalid};
    QVERIFY(dlg.initData(results));
    qDeleteAll(results); // the dialog keeps its own copies
    results.clear();

    QCOMPARE(dlg.resultCount(), 2);
    QTreeWidget* table = child<QTreeWidget>(&dlg, "resultTable");
    QCOMPARE(table->topLevelItemCount(), 2);
    // Column 1 holds the verdict and column 3 the value passed in as text4.
    QCOMPARE(table->topLevelItem(0)->text(1), QStringLiteral("有效"));
    QCOMPARE(table->topLevelItem(0)->text(3), QStringLiteral("某某单位"));
    QCOMPARE(table->topLevelItem(1)->text(1), QStringLiteral("无效"));
    QCOMPARE(child<QLabel>(&dlg, "summary")->text(), QStringLiteral("共2个签章，1个有效，1个无效"));
    // No row has been selected by the test yet, so the first result must already be shown, with
    // the seal's name taken from the seal data.
    QVERIFY(child<QLabel>(&dlg, "sealText")->text().contains(OES::SealStore::listSeals().first().name));
    // Moving to the second row must refresh the details: the message is that result's text6.
    table->setCurrentItem(table->topLevelItem(1));
    QCOMPARE(child<QLabel>(&dlg, "signMsg")->text(), QStringLiteral("文档已被修改"));

    // The dialog has to be shown before its parts are hidden. isVisible is false for a child of a
    // hidden window, so without this the three checks below would pass even if nothing had been
    // hidden.
    dlg.setModal(true);
    dlg.setVisible(true);
    dlg.setSignMsgVisible(false);
    dlg.setSealInfoVisible(false);
    dlg.setDocIdVisible(false);
    QVERIFY(!child<QWidget>(&dlg, "signMsgRow")->isVisible());
    QVERIFY(!child<QWidget>(&dlg, "sealInfo")->isVisible());
    QVERIFY(!child<QWidget>(&dlg, "docIdRow")->isVisible());
    QVERIFY(dlg.isVisible());
}

// The test class is declared in this source file, so the moc output has to be included after it.
QTEST_MAIN(TstFVDocDialogs)
#include "tst_fvdocdialogs.moc"
