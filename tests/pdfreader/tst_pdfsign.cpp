// Signing and verifying in the PDF window through its ribbon and signature menu: the seal
// commands with the seal chooser or a recording remote-signing client, the placed seal read
// back by pdfsig, the automatic and batch checks and revoking.
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPDFRead.h"
#include "FVSignVerifyResultDlg.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OESFunctionTable.h"
#include "OESPluginManager.h"
#include "OESSealStore.h"
#include "OESTGUCManager.h"
#include "PdfChildFrame.h"
#include "PdfTestFixture.h"
#include "filebytes.h"
#include "fvdocopen.h"
#include "httpserver.h"
#include "pdfobjects.h"
#include "pdfsig.h"
#include "ribbonprobe.h"
#include "samples.h"

#include <fixdoc/fixdocument.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QtTest>
#include <cstdlib>

using namespace pdftest;

namespace {

remoteContext g_remote{nullptr, 0, 0};

// The suite's own component working through a remote-signing client.
OES_FunctionTable* remoteComponent()
{
    static OES_FunctionTable table = [] {
        OES_FunctionTable t = *FVOES_functionTable();
        t.remoteContext = &g_remote;
        return t;
    }();
    return &table;
}

// A record as the remote client hands it back: the demo seal by its identifier.
stSignature* remoteRecord(int signKind, const QString& keyword)
{
    static QByteArray id;
    id = OES::SealStore::listSeals().first().id.toUtf8();
    auto* r = new stNormalSignature;
    r->signKind = signKind;
    r->sealId = reinterpret_cast<unsigned char*>(id.data());
    r->sealIdLen = id.size();
    r->widthMM = 30;
    r->heightMM = 30;
    r->text = keyword;
    return r;
}

QStringList boxTexts()
{
    QStringList texts;
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        texts << r.text;
    return texts;
}

} // namespace

class TestPdfSign : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusals_data();
    void refusals();
    void remoteQueries_data();
    void remoteQueries();
    void remoteSealKinds_data();
    void remoteSealKinds();
    void chooserSealPlacedAndSaved();
    void sealNoticeIndex();
    void copiedText();

    void checksWithoutComponents();
    void checkOnOpen_data();
    void checkOnOpen();
    void batchVerify();
    void batchVerifyWithUnsavedEdits();
    void signatureMenu_data();
    void signatureMenu();
    void revoke();
    void revokeThroughRemoteClient();

private:
    QString freshPath(const QString& name);
    PdfChildFrame* openPath(const QString& path);
    // A document with the demo seal placed on page `page` through the window and saved.
    PdfChildFrame* signedWindow(const QString& path, int page);
    QPoint onPage(PdfChildFrame* w, int page, const QPointF& at) const;

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVPDFRead* m_plugin = nullptr;
    OnePluginHost* m_host = nullptr;
    QStringList m_log;
    int m_n = 0;
};

void TestPdfSign::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    Log::instance()->setDebugEnabled(true);
    Log::instance()->setThreshold(0);
    Log::instance()->setCaptureHook([this](Log::Severity, int, const QString& text) { m_log << text; });
}

void TestPdfSign::init()
{
    OES::OESPluginManager::instance()->restoreComponents();
    OES::TGUCManager::instance()->uninstall();
    g_remote = remoteContext{nullptr, 0, 0};
    m_log.clear();
    startHost(&m_mw, &m_plugin, &m_host);
}

void TestPdfSign::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    stopHost(m_mw, m_plugin, m_host);
    OES::OESPluginManager::instance()->restoreComponents();
    OES::TGUCManager::instance()->uninstall();
    std::free(g_remote.clientCode);
    g_remote = remoteContext{nullptr, 0, 0};
}

QString TestPdfSign::freshPath(const QString& name) { return pdftest::freshPath(m_tmp, &m_n, name); }

PdfChildFrame* TestPdfSign::openPath(const QString& path) { return openInHost(m_mw, m_plugin, path); }

QPoint TestPdfSign::onPage(PdfChildFrame* w, int page, const QPointF& at) const
{
    FVDocViewScene* view = w->getView();
    view->gotoPage(page, QPoint(-1, -1));
    return view->physicalPagePosToclientViewPos(page, at).toPoint();
}

PdfChildFrame* TestPdfSign::signedWindow(const QString& path, int page)
{
    PdfChildFrame* w = openPath(path);
    if (!w)
        return nullptr;
    FVTestSeams::queueDialogResult(1);
    ribbonprobe::click(w, QStringLiteral("esign_button_sign"));
    if (w->getView()->tool() != 4)
        return nullptr;
    QTest::mouseClick(w->getView()->viewport(), Qt::LeftButton, Qt::NoModifier, onPage(w, page, QPointF(200, 300)));
    if (w->getDoc()->getSignatureManager()->signCount() != 1 || !w->save())
        return nullptr;
    return w;
}

// ---------------------------------------------------------------- signing

void TestPdfSign::refusals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("state"); // remote, modified, no client, no component, cancelled
    QTest::addColumn<QString>("message");
    const QString remote = QStringLiteral("远程文档不支持签章！");
    const QString modified = QStringLiteral("文档已经修改，请先保存然后签章");
    const QString missing = QStringLiteral("签章插件没有安装或安装失败！");
    QTest::newRow("seal: remote") << "esign_button_sign"
                                  << "remote" << remote;
    QTest::newRow("key: remote") << "ukey_button_sign"
                                 << "remote" << remote;
    // The scan command goes on to the changes test.
    QTest::newRow("scan: remote and modified") << "scan_button_sign"
                                               << "remote+modified" << modified;
    QTest::newRow("seal: modified") << "esign_button_sign"
                                    << "modified" << modified;
    QTest::newRow("scan: no client") << "scan_button_sign"
                                     << "" << missing;
    QTest::newRow("seal: no component") << "esign_button_sign"
                                        << "no component" << missing;
    QTest::newRow("scan: client, no component") << "scan_button_sign"
                                                << "client+no component" << missing;
    QTest::newRow("seal: chooser cancelled") << "esign_button_sign"
                                             << "cancelled"
                                             << "";
    QTest::newRow("key: chooser cancelled") << "ukey_button_sign"
                                            << "cancelled"
                                            << "";
}

// A refused or cancelled command says why (or nothing) and leaves the tool as it was.
void TestPdfSign::refusals()
{
    QFETCH(QString, button);
    QFETCH(QString, state);
    QFETCH(QString, message);
    fvtest::HttpServer server;
    const QString local = freshPath(QStringLiteral("s.pdf"));
    QVERIFY(writePdf(local, 2));
    PdfChildFrame* w = nullptr;
    if (state.contains(QLatin1String("remote"))) {
        server.setFile(QStringLiteral("/s.pdf"), fvReadBytes(local));
        w = new PdfChildFrame(m_mw, false);
        m_mw->addChildFrame(w, true);
        QVERIFY(w->loadFile(server.url(QStringLiteral("/s.pdf"))));
        QVERIFY(QTest::qWaitFor([w] { return w->getView()->getDoc(); }, 10000));
    } else {
        w = openPath(local);
    }
    QVERIFY(w);
    if (state.contains(QLatin1String("modified")))
        QVERIFY(w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(20, 20, 60, 40)));
    if (state.contains(QLatin1String("client")))
        OES::TGUCManager::instance()->installStandIn(nullptr, QString());
    if (state.contains(QLatin1String("no component")))
        OES::OESPluginManager::instance()->useComponents({});
    if (state == QLatin1String("cancelled"))
        FVTestSeams::queueDialogResult(0);
    if (!message.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    ribbonprobe::click(w, button);
    QCOMPARE(boxTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(w->getView()->tool(), 0);
    QCOMPARE(w->toolMode(), 0);
    QVERIFY(!ribbonprobe::isChecked(w, button));
    QVERIFY(OES::TGUCManager::instance()->requests().isEmpty());
}

void TestPdfSign::remoteQueries_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QVariant>("signatureMode"); // invalid: the setting is missing
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("toolMode");
    QTest::newRow("seal, no setting") << "esign_button_sign"
                                      << "合同 1.pdf" << QVariant() << OES::strModeAction
                                      << "pagesize=12&fileName=合同 1.pdf&SignatureMode=0&isNeedAuthOrg=1"
                                      << "电子签章" << 5;
    // A name's separators are encoded: it can neither add nor override a key.
    QTest::newRow("key, name with separators") << "ukey_button_sign"
                                               << "x&SignatureMode=1.pdf" << QVariant(2) << OES::strUKeyAction
                                               << "pagesize=12&fileName=x%26SignatureMode%3D1.pdf&SignatureMode=2"
                                               << "电子签章" << 5;
    QTest::newRow("key, name with an escape") << "ukey_button_sign"
                                              << "a%3b.pdf" << QVariant(2) << OES::strUKeyAction
                                              << "pagesize=12&fileName=a%253b.pdf&SignatureMode=2"
                                              << "电子签章" << 5;
    QTest::newRow("key, name with plus, semicolon and hash")
        << "ukey_button_sign"
        << "a+b;c#d.pdf" << QVariant(2) << OES::strUKeyAction
        << "pagesize=12&fileName=a%2Bb%3Bc%23d.pdf&SignatureMode=2"
        << "电子签章" << 5;
    QTest::newRow("scan") << "scan_button_sign"
                          << "合同 1.pdf" << QVariant(3) << OES::strScanAction
                          << "pagesize=12&fileName=合同 1.pdf&SignatureMode=3"
                          << "扫码签章" << 7;
}

// The remote-signing client gets the command's action, query and title and the top-level
// window's id; the record it answers is stamped with the mode and that id.
void TestPdfSign::remoteQueries()
{
    QFETCH(QString, button);
    QFETCH(QString, fileName);
    QFETCH(QVariant, signatureMode);
    QFETCH(QString, action);
    QFETCH(QString, query);
    QFETCH(QString, title);
    QFETCH(int, toolMode);
    QVariantMap s = baseSettings();
    if (signatureMode.isValid())
        s.insert(QStringLiteral("SignatureMode"), signatureMode);
    FVMainWindow::setTestSettings(s);
    OES::OESPluginManager::instance()->useComponents({remoteComponent()});
    stSignature* handed = nullptr;
    OES::TGUCManager::instance()->installStandIn(
        [&handed](const OES::TGUCManager::SignRequest&) { return handed = remoteRecord(0, QString()); }, "c-1");
    const QString path = freshPath(fileName);
    QVERIFY(writePdf(path, 12));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    ribbonprobe::click(w, button);
    const QList<OES::TGUCManager::SignRequest> requests = OES::TGUCManager::instance()->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].action, action);
    QCOMPARE(QString::fromUtf8(requests[0].query), query);
    // Read back as a standard query, the name is the file's own.
    const QUrlQuery read(QString::fromUtf8(requests[0].query));
    QCOMPARE(read.queryItemValue(QStringLiteral("fileName"), QUrl::FullyDecoded), fileName);
    QCOMPARE(read.allQueryItemValues(QStringLiteral("SignatureMode")).size(), 1);
    QCOMPARE(QString::fromUtf8(requests[0].title), title);
    const long id = long(w->window()->winId());
    QCOMPARE(requests[0].windowId, id);
    QCOMPARE(OES::TGUCManager::instance()->parentWindow(), w);
    QVERIFY(handed);
    QCOMPARE(handed->windowId, id);
    QCOMPARE(handed->signatureMode, signatureMode.toInt());
    QCOMPARE(g_remote.remoteSigning, 1);
    QCOMPARE(w->getView()->tool(), 4);
    QCOMPARE(w->toolMode(), toolMode);
    QVERIFY(ribbonprobe::isChecked(w, button));
}

void TestPdfSign::remoteSealKinds_data()
{
    QTest::addColumn<int>("signKind");
    QTest::addColumn<int>("viewTool");
    QTest::addColumn<int>("signedPage"); // 0: nothing placed yet
    QTest::newRow("2 keyword") << 2 << 0 << 2;
    QTest::newRow("1 cross-page") << 1 << 6 << 0;
    QTest::newRow("0 single") << 0 << 4 << 0;
    QTest::newRow("3 single") << 3 << 4 << 0;
    QTest::newRow("-1 single") << -1 << 4 << 0;
}

// The record's kind chooses the road: keyword signing at once, else the cross-page or the
// single seal tool.
void TestPdfSign::remoteSealKinds()
{
    QFETCH(int, signKind);
    QFETCH(int, viewTool);
    QFETCH(int, signedPage);
    OES::TGUCManager::instance()->installStandIn(
        [signKind](const OES::TGUCManager::SignRequest&) { return remoteRecord(signKind, QStringLiteral("page2")); },
        QString());
    const QString path = freshPath(QStringLiteral("k.pdf"));
    QVERIFY(writePdf(path, 3));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    ribbonprobe::click(w, QStringLiteral("esign_button_sign"));
    QCOMPARE(w->getView()->tool(), viewTool);
    QCOMPARE(w->toolMode(), 5);
    FVDocSignatureManager* sm = w->getDoc()->getSignatureManager();
    QCOMPARE(sm->signCount(), signedPage ? 1 : 0);
    if (signedPage)
        QCOMPARE(w->getDoc()->engine()->signatures().first().stamps.first().page, signedPage);
}

// The seal chooser arms the seal tool; a click places the demo seal, Ctrl+S writes it, and
// another reader finds one signature covering the whole file.
void TestPdfSign::chooserSealPlacedAndSaved()
{
    FV_REQUIRE_SAMPLES();
    const QString path = fvCopySample(QStringLiteral("pdf/outline__Page6.pdf"), freshPath(QStringLiteral("o.pdf")));
    QVERIFY(!path.isEmpty());
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    FVTestSeams::queueDialogResult(1);
    ribbonprobe::click(w, QStringLiteral("esign_button_sign"));
    QCOMPARE(w->getView()->tool(), 4);
    QCOMPARE(w->toolMode(), 5);
    QVERIFY(ribbonprobe::isChecked(w, QStringLiteral("esign_button_sign")));
    QTest::mouseClick(w->getView()->viewport(), Qt::LeftButton, Qt::NoModifier, onPage(w, 3, QPointF(200, 300)));
    // Placed: back to the move tool; the seal's position in the chooser's list reaches the frame.
    QCOMPARE(w->getView()->tool(), 0);
    QCOMPARE(w->toolMode(), 0);
    QVERIFY(m_log.contains(QStringLiteral("FVChildFrame::OnAddSignature: 0")));
    QVERIFY(w->getDocChanged());
    m_mw->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_mw));
    QTest::keyClick(w->getView(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!w->getDocChanged());
    const QString report = fvPdfsig(path);
    if (report.isEmpty())
        QSKIP("pdfsig is not installed");
    QCOMPARE(report.count(QStringLiteral("Signature #")), 1);
    QVERIFY2(report.contains(QStringLiteral("测试印章")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("Total document signed")), qPrintable(report));
    std::unique_ptr<FVDocument> again = fvOpenDocument(path);
    QVERIFY(again && again->engine());
    QCOMPARE(again->engine()->signatures().size(), 1);
    QCOMPARE(again->engine()->signatures().first().stamps.first().page, 3);
}

// The add notice passes the seal's position in the current component's list, -1 for a name
// it does not hold.
void TestPdfSign::sealNoticeIndex()
{
    const QString path = freshPath(QStringLiteral("n.pdf"));
    QVERIFY(writePdf(path, 1));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    OES::OESPluginManager::instance()->loadOES();
    OES::OESPluginManager::instance()->loadSealList(nullptr);
    m_log.clear();
    w->getDoc()->getSignatureManager()->addSignatureSuccess(QStringLiteral("无此印章"));
    QVERIFY(m_log.contains(QStringLiteral("FVChildFrame::OnAddSignature: -1")));
    // A local document is left as it is: no save.
    QVERIFY(!w->getDocChanged());
}

void TestPdfSign::copiedText()
{
    char* two = bt_relloc_memory(QStringLiteral("签章"));
    QVERIFY(two);
    QCOMPARE(QByteArray(two), QByteArray("\xe7\xad\xbe\xe7\xab\xa0"));
    QCOMPARE(std::strlen(two), size_t(6));
    std::free(two);
    QCOMPARE(bt_relloc_memory(QString()), static_cast<char*>(nullptr));
    QCOMPARE(bt_relloc_memory(QStringLiteral("")), static_cast<char*>(nullptr));
}

// ---------------------------------------------------------------- verifying

// Without any component the automatic check says so and the batch command stays silent; with
// components but no signature the batch command says there is none.
void TestPdfSign::checksWithoutComponents()
{
    const QString path = freshPath(QStringLiteral("v.pdf"));
    QVERIFY(writePdf(path, 1));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    OES::OESPluginManager::instance()->useComponents({});
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    w->dynamicCall(QStringLiteral("autoVerifySign"), {});
    QCOMPARE(boxTexts(), QStringList{"加载签章库失败！"});
    ribbonprobe::click(w, QStringLiteral("stamp_button_batch_verify"));
    QCOMPARE(boxTexts().size(), 1);
    OES::OESPluginManager::instance()->restoreComponents();
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    ribbonprobe::click(w, QStringLiteral("stamp_button_batch_verify"));
    QCOMPARE(boxTexts(), (QStringList{"加载签章库失败！", "该文档没有可用签章！"}));
    QVERIFY(!w->findChild<FVSignVerifyResultDlg*>());
}

// With "CheckSignOnOpen" a fresh session loads the default component before the check and
// opens without a word; only a session that has no component at all is told so.
void TestPdfSign::checkOnOpen_data()
{
    QTest::addColumn<bool>("components");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("fresh session") << true << QStringList();
    QTest::newRow("no component") << false << QStringList{"加载签章库失败！"};
}

void TestPdfSign::checkOnOpen()
{
    QFETCH(bool, components);
    QFETCH(QStringList, texts);
    const QString path = freshPath(QStringLiteral("o.pdf"));
    QVERIFY(writePdf(path, 1));
    QVariantMap s = baseSettings();
    s.insert(QStringLiteral("CheckSignOnOpen"), true);
    FVMainWindow::setTestSettings(s);
    if (!components)
        OES::OESPluginManager::instance()->useComponents({});
    QVERIFY(!OES::OESPluginManager::instance()->getDefaultOES());
    // Answered as a service would, so that a box shown before the mend cannot block the run.
    FVMessageBox::setServiceMode(true);
    PdfChildFrame* w = openPath(path);
    FVMessageBox::setServiceMode(false);
    QVERIFY(w);
    QCOMPARE(boxTexts(), texts);
    QCOMPARE(OES::OESPluginManager::instance()->getDefaultOES() != nullptr, components);
}

// "批量验证" shows one result per signature, valid for a fresh seal and invalid once a signed
// byte changed.
void TestPdfSign::batchVerify()
{
    const QString path = freshPath(QStringLiteral("b.pdf"));
    QVERIFY(writePdf(path, 2));
    PdfChildFrame* w = signedWindow(path, 2);
    QVERIFY(w);
    ribbonprobe::click(w, QStringLiteral("stamp_button_batch_verify"));
    auto* dlg = w->findChild<FVSignVerifyResultDlg*>();
    QVERIFY(dlg);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->resultCount(), 1);
    QCOMPARE(dlg->result(0).result, int(FVSignValid));
    // The signing time is stored as a PDF date ("D:2026..."), shown as a plain one.
    QVERIFY2(dlg->result(0).text3.startsWith(QStringLiteral("D:")), qPrintable(dlg->result(0).text3));
    const QRegularExpression shown(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    auto* table = dlg->findChild<QTreeWidget*>(QStringLiteral("resultTable"));
    QVERIFY(table && table->isVisible());
    QVERIFY2(shown.match(table->topLevelItem(0)->text(2)).hasMatch(), qPrintable(table->topLevelItem(0)->text(2)));
    auto* detail = dlg->findChild<QLabel*>(QStringLiteral("sealText"));
    QVERIFY(detail);
    const QString line = detail->text().section(QStringLiteral("签章时间："), 1).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(shown.match(line).hasMatch(), qPrintable(detail->text()));
    w->close();
    delete dlg;

    // A byte inside the signed range changed: the check fails.
    QByteArray bytes = fvReadBytes(path);
    const int at = bytes.indexOf("/Type /Page") > 0 ? bytes.indexOf("/Type /Page") + 1 : 10;
    bytes[at] = bytes[at] == 'T' ? 't' : 'T';
    QVERIFY(fvWriteBytes(path, bytes));
    PdfChildFrame* again = openPath(path);
    QVERIFY(again);
    ribbonprobe::click(again, QStringLiteral("stamp_button_batch_verify"));
    dlg = again->findChild<FVSignVerifyResultDlg*>();
    QVERIFY(dlg);
    QCOMPARE(dlg->resultCount(), 1);
    QCOMPARE(dlg->result(0).result, int(FVSignInvalid));
}

// A signed file with an annotation added and not saved: the file still holds what was signed,
// so "批量验证" finds the signature valid; saved, the annotation is an update after signing.
void TestPdfSign::batchVerifyWithUnsavedEdits()
{
    const QString path = freshPath(QStringLiteral("u.pdf"));
    QVERIFY(writePdf(path, 2));
    PdfChildFrame* w = signedWindow(path, 2);
    QVERIFY(w);
    QVERIFY(w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(50, 50, 80, 40)));
    QVERIFY(w->getDoc()->isDocModifyed());
    ribbonprobe::click(w, QStringLiteral("stamp_button_batch_verify"));
    auto* dlg = w->findChild<FVSignVerifyResultDlg*>();
    QVERIFY(dlg);
    QCOMPARE(dlg->resultCount(), 1);
    QCOMPARE(dlg->result(0).result, int(FVSignValid));
    delete dlg;
    QVERIFY(w->getDoc()->save());
    ribbonprobe::click(w, QStringLiteral("stamp_button_batch_verify"));
    dlg = w->findChild<FVSignVerifyResultDlg*>();
    QVERIFY(dlg);
    QCOMPARE(dlg->result(0).result, int(FVSignUnknown));
    delete dlg;
}

void TestPdfSign::signatureMenu_data()
{
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("deleteEnable");
    QTest::addColumn<bool>("verifyEnable");
    QTest::addColumn<bool>("isLast");
    QTest::newRow("all on, last") << true << true << true << true;
    QTest::newRow("all on, not last") << true << true << true << false;
    QTest::newRow("revoke hidden") << false << true << true << true;
    QTest::newRow("revoke and verify off") << true << false << false << true;
}

// The menu's entries follow the settings and whether the signature is the last one; a click
// off every page shows no menu.
void TestPdfSign::signatureMenu()
{
    QFETCH(bool, show);
    QFETCH(bool, deleteEnable);
    QFETCH(bool, verifyEnable);
    QFETCH(bool, isLast);
    QVariantMap s = baseSettings();
    s.insert(QStringLiteral("ShowDeleteSign"), show);
    s.insert(QStringLiteral("DeleteSignEnable"), deleteEnable);
    s.insert(QStringLiteral("VerifySignEnable"), verifyEnable);
    FVMainWindow::setTestSettings(s);
    const QString path = freshPath(QStringLiteral("m.pdf"));
    QVERIFY(writePdf(path, 1));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    FVTestSeams::queueMenuAnswer(QString());
    w->onRightSignMenu(view->viewport()->mapToGlobal(onPage(w, 1, QPointF(100, 120))), QStringLiteral("P"), isLast);
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);
    QCOMPARE(w->signMenu()->objectName(), QStringLiteral("P"));
    QCOMPARE(w->revokeSignAction()->isVisible(), show && isLast);
    QCOMPARE(w->revokeSignAction()->isEnabled(), show && isLast && deleteEnable);
    QCOMPARE(w->signMenu()->actions().first()->isEnabled(), verifyEnable);
    QCOMPARE(w->contextPage(), 1);
    QVERIFY(qAbs(w->contextPoint().x() - 100) < 1.5 && qAbs(w->contextPoint().y() - 120) < 1.5);
    FVTestSeams::queueMenuAnswer(QString());
    w->onRightSignMenu(view->viewport()->mapToGlobal(QPoint(1, 1)), QStringLiteral("P"), isLast);
    QVERIFY(w->contextPage() <= 0);
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 1);
    FVTestSeams::reset();
}

// Verify and revoke from a right click on the seal: the question verbatim, No keeps it, an
// unknown component with no default removes nothing, Yes removes it for good.
void TestPdfSign::revoke()
{
    QVariantMap s = baseSettings();
    s.insert(QStringLiteral("ShowDeleteSign"), true);
    s.insert(QStringLiteral("DeleteSignEnable"), true);
    s.insert(QStringLiteral("VerifySignEnable"), true);
    FVMainWindow::setTestSettings(s);
    const QString path = freshPath(QStringLiteral("r.pdf"));
    QVERIFY(writePdf(path, 2));
    PdfChildFrame* w = signedWindow(path, 1);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    const auto rightClickSeal = [&](const QString& entry) {
        FVTestSeams::queueMenuAnswer(entry);
        QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, onPage(w, 1, QPointF(200, 300)));
    };
    // Verify from the menu.
    rightClickSeal(QStringLiteral("签章验证"));
    auto* dlg = w->findChild<FVSignVerifyResultDlg*>();
    QVERIFY(dlg);
    QCOMPARE(dlg->result(0).result, int(FVSignValid));
    delete dlg;

    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    rightClickSeal(QStringLiteral("撤销签章"));
    QCOMPARE(FVTestSeams::lastMessageBox().text,
             QStringLiteral("您选择了“撤销签章”，该操作将使文档不再受数字签名保护且无法回退，是否进行该操作？"));
    QCOMPARE(FVTestSeams::lastMessageBox().buttons, int(FVMessageBox::Yes | FVMessageBox::No));
    QCOMPARE(w->getDoc()->getSignatureManager()->signCount(), 1);

    // The signature names a component that is not installed, and the default one is missing.
    s.insert(QStringLiteral("DefaultOESProvider"), QStringLiteral("Nobody"));
    FVMainWindow::setTestSettings(s);
    const QString unknownProvider = QStringLiteral("Unknown");
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    FVTestSeams::queueMenuAnswer(QStringLiteral("撤销签章"));
    w->onRightSignMenu(view->viewport()->mapToGlobal(onPage(w, 1, QPointF(200, 300))), unknownProvider, true);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("没有找到对应的签章插件，无法删除该印章！"));
    QCOMPARE(w->getDoc()->getSignatureManager()->signCount(), 1);
    s.remove(QStringLiteral("DefaultOESProvider"));
    FVMainWindow::setTestSettings(s);

    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    rightClickSeal(QStringLiteral("撤销签章"));
    QCOMPARE(w->getDoc()->getSignatureManager()->signCount(), 0);
    QVERIFY(w->getDocChanged());
    QVERIFY(w->save());
    // What the seal wrote goes with it: nothing in the file is left without a referrer.
    QCOMPARE(fvUnreachedObjects(path), QStringList());
    const QString report = fvPdfsig(path);
    if (!report.isEmpty())
        QVERIFY2(!report.contains(QStringLiteral("Signature #")), qPrintable(report));
    std::unique_ptr<FVDocument> again = fvOpenDocument(path);
    QVERIFY(again && again->engine());
    QCOMPARE(again->engine()->signatures().size(), 0);
}

// With a remote-signing client and a component working through it, revoking hands the
// component the client's code (kept by the component), the window id and the remote switch.
void TestPdfSign::revokeThroughRemoteClient()
{
    QVariantMap s = baseSettings();
    s.insert(QStringLiteral("ShowDeleteSign"), true);
    s.insert(QStringLiteral("DeleteSignEnable"), true);
    FVMainWindow::setTestSettings(s);
    const QString path = freshPath(QStringLiteral("t.pdf"));
    QVERIFY(writePdf(path, 1));
    PdfChildFrame* w = signedWindow(path, 1);
    QVERIFY(w);
    OES::OESPluginManager::instance()->useComponents({remoteComponent()});
    OES::TGUCManager::instance()->installStandIn(nullptr, QStringLiteral("客户端-7"));
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    FVTestSeams::queueMenuAnswer(QStringLiteral("撤销签章"));
    QTest::mouseClick(w->getView()->viewport(), Qt::RightButton, Qt::NoModifier, onPage(w, 1, QPointF(200, 300)));
    QCOMPARE(g_remote.remoteSigning, 1);
    QCOMPARE(g_remote.parentWindowId, long(w->window()->winId()));
    QVERIFY(g_remote.clientCode);
    QCOMPARE(QString::fromUtf8(g_remote.clientCode), QStringLiteral("客户端-7"));
    QCOMPARE(OES::TGUCManager::instance()->parentWindow(), w);
    QCOMPARE(w->getDoc()->getSignatureManager()->signCount(), 0);
}

QTEST_MAIN(TestPdfSign)
#include "tst_pdfsign.moc"
