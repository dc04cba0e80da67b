// The PDF window: plug-in, loading, ribbon dispatch, verbs, ribbon state and context menus.
#include "FVDocEncryptManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVDocument_Pdf.h"
#include "FVFindDialog.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPluginHost.h"
#include "FVBusyMark.h"
#include "httpserver.h"
#include "FVNaviPanel_Pdf.h"
#include "FVPDFDocViewScene.h"
#include "FVPrintDialog_Pdf.h"
#include "FVPDFRead.h"
#include "FVRecentFileManager.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "PdfChildFrame.h"
#include "PdfTestFixture.h"
#include "ribbonprobe.h"
#include "samples.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace pdftest;

namespace {
// A PDF document reporting a chosen type code.
class TypedPdf : public FVDocument_Pdf
{
public:
    explicit TypedPdf(int type) : m_type(type) {}
    int getDocType() const override { return m_type; }

private:
    int m_type;
};

using ribbonprobe::click;
using ribbonprobe::control;
using ribbonprobe::isChecked;
using ribbonprobe::isEnabled;
using ribbonprobe::text;

QJsonObject linkObject(const QString& link)
{
    if (!link.startsWith(QLatin1String("ofdfile://")))
        return QJsonObject();
    return QJsonDocument::fromJson(QByteArray::fromBase64(link.mid(10).toLatin1())).object();
}
} // namespace

class TestPdfWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pluginTable_data();
    void pluginTable();
    void recentSuffix_data();
    void recentSuffix();
    void loadSetsUp();
    void firstScreenAtOpen_data();
    void firstScreenAtOpen();
    void hiddenDock();
    void damagedFile();
    void remoteSlow();
    void remoteCancel();
    void remoteMissing();
    void pageKeysAtOpen();
    void shortcuts();
    void manualAndFavourites_data();
    void manualAndFavourites();
    void twoLoadsOneRibbon();
    void nineConnections_data();
    void nineConnections();
    void everyNamedIdOnTheRibbon();
    void permissions_data();
    void permissions();
    void lockedPdf_data();
    void lockedPdf();
    void findDialogGoesWithWindow();
    void selectRibbinPage_data();
    void selectRibbinPage();

    void dispatch_data();
    void dispatch();
    void readModeButtons_data();
    void readModeButtons();
    void wrongArgCounts_data();
    void wrongArgCounts();
    void unknownVerbReachesBase();
    void setSelectState_data();
    void setSelectState();
    void enableTools_data();
    void enableTools();
    void dispMaskWithoutPath();

    void updateRibbonsBits_data();
    void updateRibbonsBits();
    void endOfDocument_data();
    void endOfDocument();
    void zoomField_data();
    void zoomField();
    void zoomModeThree();
    void mouseToolFive();

    void contextEntries_data();
    void contextEntries();
    void documentLink_data();
    void documentLink();
    void copyLinkFromMenu();
    void signatureMenu();
    void annotClickOffPages();

private:
    PdfChildFrame* open(int pages, const QString& name = QStringLiteral("doc.pdf"), bool flag = false);
    QString makePdf(int pages, const QString& name = QStringLiteral("doc.pdf"));
    // A path in a folder of its own; the file is not made.
    QString freshPath(const QString& name);

    FVMainWindow* m_mw = nullptr;
    FVPDFRead* m_plugin = nullptr;
    QTemporaryDir m_tmp;
    int m_n = 0;
};

void TestPdfWindow::init()
{
    FVTestSeams::reset();
    FVMessageBox::setServiceMode(true);
    FVMainWindow::setTestSettings(baseSettings());
    m_mw = new FVMainWindow;
    m_mw->resize(1200, 800);
    m_mw->show();
    m_plugin = new FVPDFRead(m_mw);
}

void TestPdfWindow::cleanup()
{
    delete m_plugin;
    m_plugin = nullptr;
    delete m_mw;
    m_mw = nullptr;
    FVMainWindow::setTestSettings(QVariantMap());
}

QString TestPdfWindow::freshPath(const QString& name)
{
    const QString dir = m_tmp.path() + QStringLiteral("/%1").arg(++m_n);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

QString TestPdfWindow::makePdf(int pages, const QString& name)
{
    const QString path = freshPath(name);
    return writePdf(path, pages) ? path : QString();
}

PdfChildFrame* TestPdfWindow::open(int pages, const QString& name, bool flag)
{
    const QString path = makePdf(pages, name);
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (!doc || !m_plugin->openFile(doc, flag))
        return nullptr;
    return qobject_cast<PdfChildFrame*>(m_mw->activeMdiChild());
}

// ---------------------------------------------------------------- plug-in and loading

void TestPdfWindow::pluginTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("answer");
    QTest::newRow("pdf") << 4 << true;
    QTest::newRow("ofd") << 0 << false;
    QTest::newRow("image") << 5 << false;
}

void TestPdfWindow::pluginTable()
{
    QFETCH(int, type);
    QFETCH(bool, answer);
    QVERIFY(!m_plugin->openFile(nullptr, false));
    TypedPdf doc(type);
    QCOMPARE(m_plugin->openFile(&doc, false), answer);
    QCOMPARE(m_mw->findChildren<PdfChildFrame*>().size(), answer ? 1 : 0);
    QCOMPARE(m_plugin->supportFileFormat(), QStringList{"pdf"});
}

void TestPdfWindow::recentSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("type");
    QTest::newRow("upper") << "A.PDF" << false << "pdf";
    QTest::newRow("no dot") << "plain" << false << "";
    QTest::newRow("flag set") << "b.pdf" << true << "-";
}

void TestPdfWindow::recentSuffix()
{
    QFETCH(QString, name);
    QFETCH(bool, flag);
    QFETCH(QString, type);
    PdfChildFrame* w = open(2, name, flag);
    QVERIFY(w);
    const QList<FVRecentFile> files = FVGlobalManager::instance()->recentFileManager()->files();
    const bool recorded = !files.isEmpty() && files.first().path == w->getTitle(3);
    QCOMPARE(recorded, !flag);
    if (!flag) {
        QCOMPARE(files.first().type, type);
        QCOMPARE(files.first().name, name);
    }
}

void TestPdfWindow::loadSetsUp()
{
    QVariantMap s = baseSettings();
    s.insert(QStringLiteral("ZoomPercent"), 150);
    FVMainWindow::setTestSettings(s);
    PdfChildFrame* w = open(3);
    QVERIFY(w);
    QVERIFY(w->getView()->getDoc());
    QCOMPARE(w->getDoc()->getScale(), 1.5f);
    QCOMPARE(text(w, "ribbon_button_zongyeshu"), QStringLiteral("共3页"));
    QVERIFY(!w->busyMark());
    QVERIFY(w->isPanelOpen());
}

void TestPdfWindow::firstScreenAtOpen_data()
{
    QTest::addColumn<int>("zoomMode");
    QTest::addColumn<int>("readMode");
    QTest::newRow("fit width") << 1 << 0;
    QTest::newRow("fit width, two pages") << 1 << 2;
    QTest::newRow("fit width, one page at a time") << 1 << 1;
}

// The window is laid out in its width when the plug-in's openFile returns: the width-fitted
// zoom of the first screen (whose renders start then) is the one it keeps; the splitter
// between panel and pages is in the page background.
void TestPdfWindow::firstScreenAtOpen()
{
    QFETCH(int, zoomMode);
    QFETCH(int, readMode);
    QVariantMap s = baseSettings();
    s.insert(QStringLiteral("ZoomMode"), zoomMode);
    s.insert(QStringLiteral("PageLayout"), readMode);
    s.insert(QStringLiteral("PageBG"), QStringLiteral("#3366cc"));
    FVMainWindow::setTestSettings(s);
    PdfChildFrame* w = open(3);
    QVERIFY(w);
    const float scale = w->getDoc()->getScale();
    const int viewportWidth = w->getView()->viewport()->width();
    QTRY_VERIFY(!w->getView()->isRendering());
    QCOMPARE(w->getDoc()->getScale(), scale);
    QCOMPARE(w->getView()->viewport()->width(), viewportWidth);
    QVERIFY(w->naviPanel()->isVisible());
    const QImage shot = w->grab().toImage();
    const QRect dock = w->naviPanel()->geometry();
    const QPoint splitter(dock.right() + 2, dock.center().y());
    QCOMPARE(QColor(shot.pixel(splitter)), QColor(QStringLiteral("#3366cc")));
}

void TestPdfWindow::hiddenDock()
{
    QVariantMap s = baseSettings();
    s.insert(QStringLiteral("DefaultNaviIndex"), -1);
    FVMainWindow::setTestSettings(s);
    auto* w = new PdfChildFrame(m_mw, false);
    QVERIFY(w->naviPanel()->isHidden());
    QVERIFY(!w->isPanelOpen());
    delete w;
}

void TestPdfWindow::damagedFile()
{
    const QString path = m_tmp.path() + QStringLiteral("/bad.pdf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\nthis is not a document");
    f.close();
    auto* w = new PdfChildFrame(m_mw, false);
    m_mw->addChildFrame(w, true);
    QVERIFY(!w->loadFile(path));
    bool told = false;
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        told = told || (r.title == QStringLiteral("错误") && r.text == QStringLiteral("文件打开失败"));
    QVERIFY(told);
}

void TestPdfWindow::permissions_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<bool>("locked");
    QTest::newRow("edit") << "PermsEdit" << true << false;
    QTest::newRow("watermark") << "PermsWatermark" << true << false;
    QTest::newRow("annot") << "PermsAnnot" << true << true;
    QTest::newRow("export") << "PermsExport" << true << false;
}

// Each right follows its bit; an unencrypted file allows everything.
void TestPdfWindow::permissions()
{
    QFETCH(QString, key);
    QFETCH(bool, plain);
    QFETCH(bool, locked);
    FV_REQUIRE_SAMPLES();
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    QCOMPARE(w->getDoc()->getDocProperty(key, -1, true).toBool(), plain);
    QVERIFY(w->getDoc()->getDocProperty(QStringLiteral("PermsAssemble"), -1, true).toBool());
    QVERIFY(w->getDoc()->getDocProperty(QStringLiteral("PermsSignature"), -1, true).toBool());

    const QString path = fvCopySample(QStringLiteral("pdf/locked__user.pdf"),
                                      freshPath(QStringLiteral("perm.pdf")));
    QVERIFY(!path.isEmpty());
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    QCOMPARE(status, 5);
    QVERIFY(doc->getEncryptManager()->unlockByPassword(QString(), QStringLiteral("fv-user-1")));
    QCOMPARE(doc->getDocProperty(key, -1, true).toBool(), locked);
    QVERIFY(m_plugin->openFile(doc, true));
    auto* lw = qobject_cast<PdfChildFrame*>(m_mw->activeMdiChild());
    QVERIFY(lw && lw->getDoc() == doc);
    // Annotating needs the change right too: none of the annotation tools is offered, the
    // display mask included, as in the OFD window.
    QVERIFY(!isEnabled(lw, "annot_button_pen"));
    QVERIFY(!isEnabled(lw, "annot_button_display_mask"));
    QVERIFY(isEnabled(w, "annot_button_pen"));
    QVERIFY(isEnabled(w, "annot_button_display_mask"));
}

void TestPdfWindow::lockedPdf_data()
{
    QTest::addColumn<QString>("cipher"); // qpdf's --encrypt key length and options
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("scripted");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("message");
    QTest::newRow("AES-256, right") << "256"
                                    << "fv-user-1" << 1 << true << QString();
    QTest::newRow("RC4 40, right") << "40"
                                   << "fv-user-1" << 1 << true << QString();
    // The owner's password opens the file as well.
    QTest::newRow("AES-256, owner's") << "256"
                                      << "owner-fv-user-1" << 1 << true << QString();
    QTest::newRow("RC4 128, owner's") << "128 --use-aes=n"
                                      << "owner-fv-user-1" << 1 << true << QString();
    QTest::newRow("locked sample, owner's") << "sample"
                                            << "fv-owner-1" << 1 << true << QString();
    QTest::newRow("AES-128, wrong") << "128 --use-aes=y"
                                    << "guess" << 1 << false << QStringLiteral("口令错误，请重新输入！");
    QTest::newRow("RC4 128, cancelled") << "128 --use-aes=n"
                                        << "fv-user-1" << 0 << false << QString();
}

// The frame opens a file locked by a user password through the decrypt dialog; the password
// stays out of every store.
void TestPdfWindow::lockedPdf()
{
    QFETCH(QString, cipher);
    QFETCH(QString, typed);
    QFETCH(int, scripted);
    QFETCH(bool, opened);
    QFETCH(QString, message);
    const QString path = freshPath(QStringLiteral("locked.pdf"));
    if (cipher == QLatin1String("sample")) {
        FV_REQUIRE_SAMPLES();
        QCOMPARE(fvCopySample(QStringLiteral("pdf/locked__user.pdf"), path), path);
    } else {
        QVERIFY(writeLockedPdf(path, QStringLiteral("fv-user-1"), cipher, 6));
    }
    OnePluginHost host(m_plugin);
    m_mw->setPluginHost(&host);
    FVMessageBox::setServiceMode(false);
    FVTestSeams::queueDialogResult(scripted);
    FVTestSeams::setDialogHook([&](FVDialog* d) {
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("password")))
            edit->setText(typed);
    });
    if (!message.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QCOMPARE(m_mw->openFileByPath(path), opened);
    FVTestSeams::setDialogHook(nullptr);
    m_mw->setPluginHost(nullptr);
    QCOMPARE(m_mw->findChildren<PdfChildFrame*>().size(), opened ? 1 : 0);
    // Each row's file has a name of its own: only an opened one is listed as recent.
    const QStringList recent = FVGlobalManager::instance()->recentFileManager()->paths();
    QCOMPARE(recent.contains(path) || recent.contains(QFileInfo(path).absoluteFilePath()), opened);
    if (!message.isEmpty())
        QCOMPARE(FVTestSeams::lastMessageBox().text, message);
    if (opened) {
        auto* w = m_mw->findChildren<PdfChildFrame*>().first();
        QCOMPARE(text(w, "ribbon_button_zongyeshu"), QStringLiteral("共6页"));
    }
    QFile store(FVGlobalManager::instance()->recentFileManager()->storePath());
    if (store.open(QIODevice::ReadOnly))
        QVERIFY(!store.readAll().contains("fv-user-1"));
}

void TestPdfWindow::remoteSlow()
{
    QFile f(makePdf(2));
    QVERIFY(f.open(QIODevice::ReadOnly));
    fvtest::HttpServer server;
    server.setFile(QStringLiteral("/slow.pdf"), f.readAll());
    server.setHold(true);
    auto* w = new PdfChildFrame(m_mw, false);
    m_mw->addChildFrame(w, true);
    QVERIFY(w->loadFile(server.url(QStringLiteral("/slow.pdf"))));
    QVERIFY(w->busyMark());
    QCOMPARE(w->busyMark()->geometry(), w->rect());
    w->resize(w->width() - 100, w->height() - 50);
    QCOMPARE(w->busyMark()->geometry(), w->rect());
    QTRY_COMPARE(server.pending(), 1);
    server.release();
    QTRY_VERIFY(w->getView()->getDoc());
    QVERIFY(!w->busyMark());
    QCOMPARE(text(w, "ribbon_button_zongyeshu"), QStringLiteral("共2页"));
}

void TestPdfWindow::remoteCancel()
{
    fvtest::HttpServer server;
    server.setFile(QStringLiteral("/held.pdf"), QByteArray("%PDF-1.4"));
    server.setHold(true);
    QPointer<PdfChildFrame> w = new PdfChildFrame(m_mw, false);
    m_mw->addChildFrame(w, true);
    QVERIFY(w->loadFile(server.url(QStringLiteral("/held.pdf"))));
    QVERIFY(w->busyMark());
    emit w->busyMark()->cancelBtnClicked();
    QTRY_VERIFY(!w);
    QVERIFY(m_mw->findChildren<PdfChildFrame*>().isEmpty());
}

void TestPdfWindow::remoteMissing()
{
    fvtest::HttpServer server;
    auto* w = new PdfChildFrame(m_mw, false);
    m_mw->addChildFrame(w, true);
    w->loadFile(server.url(QStringLiteral("/missing.pdf")));
    auto told = [] {
        for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
            if (r.title == QStringLiteral("错误") && r.text == QStringLiteral("文件下载失败"))
                return true;
        return false;
    };
    QTRY_VERIFY(told());
}

// The window's keys reach their commands while it is the active window.
// The page keys reach the pages as soon as a document is open, before any click into them.
void TestPdfWindow::pageKeysAtOpen()
{
    PdfChildFrame* w = open(3);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(m_mw));
    m_mw->activateWindow();
    QTRY_VERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->getView()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(w->getView()->curPageNo(), 3);
}

void TestPdfWindow::shortcuts()
{
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(m_mw));
    m_mw->activateWindow();
    w->setFocus();
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(w->findChild<QObject*>() && !m_mw->findChildren<FVFindDialog*>().isEmpty()
                && m_mw->findChildren<FVFindDialog*>().first()->isVisible());
    FVFindDialog* dlg = m_mw->findChildren<FVFindDialog*>().first();
    const QRect screen = w->window()->screen()->geometry();
    QCOMPARE(dlg->x(), screen.left() + (screen.width() - w->width()) / 2 + w->width() - dlg->width());
    dlg->hide();
    QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(!w->findChildren<FVPrintDialog_Pdf*>().isEmpty() && w->findChild<FVPrintDialog_Pdf*>()->isVisible());
    w->findChild<FVPrintDialog_Pdf*>()->reject();
}

namespace {
// Takes the files it is asked to open, so that the manual needs no OFD plug-in here.
class OpenRecorder : public FVMainWindow {
public:
    bool openFileByPath(const QString& path) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};
} // namespace

void TestPdfWindow::manualAndFavourites_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("F1") << "F1";
    QTest::newRow("用户手册") << "ribbon";
    QTest::newRow("添加至收藏夹") << "menu";
}

// F1 and 用户手册 open the shipped manual, as in the OFD window; 添加至收藏夹 says that no
// favourites service is configured.
void TestPdfWindow::manualAndFavourites()
{
    QFETCH(QString, road);
    delete m_plugin;
    delete m_mw;
    auto* recorder = new OpenRecorder;
    m_mw = recorder;
    m_mw->resize(1200, 800);
    m_mw->show();
    m_plugin = new FVPDFRead(m_mw);
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    if (road == "F1") {
        QVERIFY(QTest::qWaitForWindowExposed(m_mw));
        m_mw->activateWindow();
        w->setFocus();
        QTest::keyClick(w, Qt::Key_F1);
    } else if (road == "ribbon") {
        auto* entry = qobject_cast<QAbstractButton*>(
            w->ribbonBar()->getSystemMenu()->findChild<QWidget*>(QStringLiteral("ribbon_start_popup_help_manual")));
        QVERIFY(entry);
        entry->click();
    } else {
        w->onRightContextMenu(12);
    }
    const QString manual = FVGlobalManager::instance()->programPath() + "/docs/Folvane用户手册.ofd";
    QStringList texts;
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        texts << r.text;
    if (road == "menu") {
        QVERIFY(recorder->opened.isEmpty());
        QCOMPARE(texts, QStringList{"未配置收藏夹服务，无法添加至收藏夹。"});
    } else {
        QTRY_COMPARE(recorder->opened, QStringList{manual});
        QVERIFY(texts.isEmpty());
        QVERIFY(QFile::exists(manual));
    }
}

void TestPdfWindow::twoLoadsOneRibbon()
{
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    FVRibbonBar* bar = w->ribbonBar();
    w->loadRibbonBar();
    QCOMPARE(w->findChildren<FVRibbonBar*>().size(), 1);
    QCOMPARE(w->ribbonBar(), bar);
}

void TestPdfWindow::findDialogGoesWithWindow()
{
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    QCOMPARE(m_mw->findChildren<FVFindDialog*>().size(), 1);
    w->closeFile();
    QTRY_COMPARE(m_mw->findChildren<FVFindDialog*>().size(), 0);
}

void TestPdfWindow::selectRibbinPage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tab");
    QTest::newRow("start") << "tab_start" << "ribbon_tab_start";
    QTest::newRow("annot ignored") << "tab_annot" << "";
    QTest::newRow("case") << "TAB_START" << "";
}

void TestPdfWindow::selectRibbinPage()
{
    QFETCH(QString, name);
    QFETCH(QString, tab);
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    w->ribbonBar()->selectTab(QStringLiteral("ribbon_tab_annot"));
    const QString before = w->ribbonBar()->getPage(w->ribbonBar()->currentIndex())->objectName();
    QVERIFY(!w->dynamicCall(QStringLiteral("selectRibbinPage"), {name}).isValid());
    const QString after = w->ribbonBar()->getPage(w->ribbonBar()->currentIndex())->objectName();
    QCOMPARE(after, tab.isEmpty() ? before : tab);
}

// ---------------------------------------------------------------- dispatch and verbs

void TestPdfWindow::dispatch_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("page");
    QTest::newRow("next") << "ribbon_button_xiayiye" << "clicked()" << 2;
    QTest::newRow("last") << "ribbon_button_zuihouyiye" << "clicked()" << 5;
    QTest::newRow("next other event") << "ribbon_button_xiayiye" << "editingFinished()" << 1;
    QTest::newRow("goto clicked") << "ribbon_button_goto" << "clicked()" << 1;
    QTest::newRow("goto edited") << "ribbon_button_goto" << "editingFinished()" << 4;
    QTest::newRow("unknown id") << "no_such_button" << "clicked()" << 1;
}

void TestPdfWindow::dispatch()
{
    QFETCH(QString, id);
    QFETCH(QString, event);
    QFETCH(int, page);
    PdfChildFrame* w = open(5);
    QVERIFY(w);
    auto* edit = qobject_cast<QLineEdit*>(control(w, "ribbon_button_goto")->contentWidget());
    edit->setText(QStringLiteral("4"));
    QObject fake;
    fake.setObjectName(id);
    QObject* sender = control(w, id) ? static_cast<QObject*>(control(w, id)) : &fake;
    w->onRibbonControlEvent(sender, event, {});
    QCOMPARE(w->getView()->curPageNo(), page);
}

void TestPdfWindow::readModeButtons_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("single 2") << "page_button_single" << 2 << 0;
    QTest::newRow("single 3") << "page_button_single" << 3 << 1;
    QTest::newRow("continuity 5") << "page_button_continuity" << 5 << 4;
    QTest::newRow("continuity 4") << "page_button_continuity" << 4 << 5;
    QTest::newRow("double 1") << "page_button_double" << 1 << 3;
    QTest::newRow("right 0") << "page_button_right" << 0 << 4;
}

void TestPdfWindow::readModeButtons()
{
    QFETCH(QString, id);
    QFETCH(int, from);
    QFETCH(int, to);
    PdfChildFrame* w = open(4);
    QVERIFY(w);
    w->getView()->changeReadMode(from);
    click(w, id);
    QCOMPARE(w->getView()->readMode(), to);
    QCOMPARE(isChecked(w, "page_button_continuity"), to % 2 == 0);
}

void TestPdfWindow::wrongArgCounts_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<int>("count");
    const QList<QPair<QString, int>> verbs = {{"autoVerifySign", 0}, {"SetSelectState", 1}, {"WebPrint", 6},
                                              {"PrintOut", 5},       {"SetPostilPenColor", 0}, {"EnableTools", 2},
                                              {"setZoomMode", 1},    {"RibbonControlAction", 1}, {"selectRibbinPage", 1}};
    for (const auto& v : verbs) {
        if (v.second > 0)
            QTest::newRow(qPrintable(v.first + " fewer")) << v.first << v.second - 1;
        QTest::newRow(qPrintable(v.first + " more")) << v.first << v.second + 1;
    }
}

void TestPdfWindow::wrongArgCounts()
{
    QFETCH(QString, verb);
    QFETCH(int, count);
    PdfChildFrame* w = open(3);
    QVERIFY(w);
    w->getView()->changeZoomMode(2);
    QList<QVariant> args;
    for (int i = 0; i < count; ++i)
        args << QVariant(1);
    QVERIFY(!w->dynamicCall(verb, args).isValid());
    QCOMPARE(w->getView()->zoomMode(), 2);
    QCOMPARE(FVTestSeams::colorRequests().size(), 0);
}

void TestPdfWindow::unknownVerbReachesBase()
{
    PdfChildFrame* w = open(3);
    QVERIFY(w);
    QCOMPARE(w->dynamicCall(QStringLiteral("getPageCount"), {}).toInt(), 3);
}

void TestPdfWindow::setSelectState_data()
{
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<int>("tool");
    QTest::newRow("0") << QVariant(0) << 0;
    QTest::newRow("1 keeps") << QVariant(1) << 20;
    QTest::newRow("17 display mask") << QVariant(17) << 20;
    QTest::newRow("4 pen") << QVariant(4) << 4;
    QTest::newRow("20") << QVariant(20) << 0;
    QTest::newRow("-1") << QVariant(-1) << 0;
    QTest::newRow("abc") << QVariant("abc") << 0;
}

void TestPdfWindow::setSelectState()
{
    QFETCH(QVariant, state);
    QFETCH(int, tool);
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    w->setToolMode(20);
    w->updateMouseBtn();
    QCOMPARE(w->dynamicCall(QStringLiteral("SetSelectState"), {state}), QVariant(true));
    QCOMPARE(w->toolMode(), tool);
    QCOMPARE(isChecked(w, "ribbon_button_yidong"), tool == 0);
}

void TestPdfWindow::enableTools_data()
{
    QTest::addColumn<int>("enabled");
    QTest::newRow("0") << 0;
    QTest::newRow("2") << 2;
    QTest::newRow("1") << 1;
}

void TestPdfWindow::enableTools()
{
    QFETCH(int, enabled);
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    const QVariantMap stored = m_mw->settingValue(QStringLiteral("ToolEnabled")).toMap();
    QCOMPARE(w->dynamicCall(QStringLiteral("EnableTools"), {"page_button_single;page_button_continuity", enabled}),
             QVariant(true));
    QCOMPARE(isEnabled(w, "page_button_single"), enabled == 1);
    QCOMPARE(isEnabled(w, "page_button_continuity"), enabled == 1);
    QMenu* menu = w->pdfView()->buildContextMenu(w);
    for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("单页") || a->text() == QStringLiteral("单页连续"))
            QCOMPARE(a->isEnabled(), enabled == 1);
    }
    delete menu;
    QCOMPARE(m_mw->settingValue(QStringLiteral("ToolEnabled")).toMap(), stored);
    QCOMPARE(w->dynamicCall(QStringLiteral("EnableTools"), {QString(), 1}), QVariant(true));
}

void TestPdfWindow::dispMaskWithoutPath()
{
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    const QStringList before = QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(w->dynamicCall(QStringLiteral("saveFileWithDispMask"), {}), QVariant(false));
    QCOMPARE(QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// ---------------------------------------------------------------- ribbon state

void TestPdfWindow::updateRibbonsBits_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<bool>("full");
    QTest::newRow("0") << 0 << false << false;
    QTest::newRow("0x41") << 0x41 << true << false;
    QTest::newRow("-1") << -1 << true << true;
    QTest::newRow("0xFFFF") << 0xFFFF << true << true;
}

void TestPdfWindow::updateRibbonsBits()
{
    QFETCH(int, bits);
    QFETCH(bool, mouse);
    QFETCH(bool, full);
    PdfChildFrame* w = open(3);
    QVERIFY(w);
    w->setToolMode(1);
    w->updateControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text"), QStringLiteral("x"), QString());
    w->updateRibbons(bits);
    QCOMPARE(isChecked(w, "ribbon_button_xuanze"), mouse);
    QCOMPARE(text(w, "ribbon_button_zongyeshu"), full ? QStringLiteral("共3页") : QStringLiteral("x"));
}

void TestPdfWindow::endOfDocument_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("m0 4 at 3") << 4 << 0 << 3 << false;
    QTest::newRow("m1 4 at 4") << 4 << 1 << 4 << true;
    QTest::newRow("m2 4 at 3") << 4 << 2 << 3 << true;
    QTest::newRow("m3 5 at 4") << 5 << 3 << 4 << false;
    QTest::newRow("m2 5 at 5") << 5 << 2 << 5 << true;
    QTest::newRow("m4 5 at 4") << 5 << 4 << 4 << true;
    QTest::newRow("m5 4 at 3") << 4 << 5 << 3 << false;
    QTest::newRow("m4 4 at 4") << 4 << 4 << 4 << true;
}

void TestPdfWindow::endOfDocument()
{
    QFETCH(int, pages);
    QFETCH(int, mode);
    QFETCH(int, page);
    QFETCH(bool, atEnd);
    PdfChildFrame* w = open(pages);
    QVERIFY(w);
    w->getView()->changeReadMode(mode);
    w->getView()->gotoPage(page);
    QTRY_COMPARE(w->getView()->curPageNo(), page);
    w->updateRibbons(0x08);
    QCOMPARE(isEnabled(w, "ribbon_button_xiayiye"), !atEnd);
    QCOMPARE(isEnabled(w, "ribbon_button_zuihouyiye"), !atEnd);
}

void TestPdfWindow::zoomField_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("out");
    QTest::addColumn<bool>("in");
    QTest::newRow("0.755") << 0.755f << "75.5%" << true << true;
    QTest::newRow("0.1") << 0.1f << "10.0%" << false << true;
    QTest::newRow("0.1005") << 0.1005f << "10.1%" << false << true;
    QTest::newRow("0.102") << 0.102f << "10.2%" << true << true;
    QTest::newRow("12") << 12.0f << "1200.0%" << true << false;
}

void TestPdfWindow::zoomField()
{
    QFETCH(float, scale);
    QFETCH(QString, field);
    QFETCH(bool, out);
    QFETCH(bool, in);
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    w->getDoc()->setScale(scale);
    auto* combo = qobject_cast<QComboBox*>(control(w, "ribbon_button_bili")->contentWidget());
    QCOMPARE(combo->currentText(), field);
    QCOMPARE(isEnabled(w, "ribbon_button_bilijian"), out);
    QCOMPARE(isEnabled(w, "ribbon_button_bilijia"), in);
}

void TestPdfWindow::zoomModeThree()
{
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    QVERIFY(!w->dynamicCall(QStringLiteral("setZoomMode"), {3}).isValid());
    for (const char* id : {"ribbon_button_shiyingye", "page_button_shiyingye"})
        QVERIFY2(isChecked(w, id), id);
    QVERIFY(!isChecked(w, "ribbon_button_shiying"));
}

void TestPdfWindow::mouseToolFive()
{
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    w->setToolMode(5);
    w->updateMouseBtn();
    QVERIFY(!isChecked(w, "ribbon_button_yidong"));
    QCOMPARE(w->getControlProp(QStringLiteral("esign_button_sign"), QStringLiteral("checked")).toBool(),
             control(w, "esign_button_sign") != nullptr);
}

// ---------------------------------------------------------------- context menus

void TestPdfWindow::contextEntries_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("readMode");
    QTest::addColumn<float>("scale");
    QTest::newRow("1 up") << 1 << 0 << 1.1f;
    QTest::newRow("2 down") << 2 << 0 << 0.9f;
    QTest::newRow("3 single") << 3 << 1 << 1.0f;
    QTest::newRow("4 continuous") << 4 << 0 << 1.0f;
    QTest::newRow("0 nothing") << 0 << 2 << 1.0f;
    QTest::newRow("11 nothing") << 11 << 2 << 1.0f;
    QTest::newRow("14 nothing") << 14 << 2 << 1.0f;
    QTest::newRow("-1 nothing") << -1 << 2 << 1.0f;
}

void TestPdfWindow::contextEntries()
{
    QFETCH(int, entry);
    QFETCH(int, readMode);
    QFETCH(float, scale);
    PdfChildFrame* w = open(3);
    QVERIFY(w);
    w->getDoc()->setScale(1.0f);
    w->getView()->changeReadMode(2);
    emit w->getView()->rightContextMenu(entry);
    if (entry == 3 || entry == 4)
        QCOMPARE(w->getView()->readMode(), readMode);
    else
        QCOMPARE(w->getView()->readMode(), 2);
    QVERIFY(qAbs(w->getDoc()->getScale() - scale) < 0.001f);
}

void TestPdfWindow::documentLink_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/tmp/a.pdf" << "/tmp/a.pdf";
    QTest::newRow("cjk") << "/tmp/文档/报告.pdf" << "/tmp/文档/报告.pdf";
    QTest::newRow("quote backslash") << "/tmp/a\"b\\c.pdf" << "/tmp/a\"b\\c.pdf";
    QTest::newRow("password") << "http://user:secret@example.com/a.pdf" << "http://example.com/a.pdf";
}

void TestPdfWindow::documentLink()
{
    QFETCH(QString, target);
    QFETCH(QString, expected);
    const QJsonObject o = linkObject(PdfChildFrame::documentLink(target));
    const QJsonObject want{{"interface", "openFile"}, {"params", QJsonObject{{"openUrl", expected}}}};
    QCOMPARE(o, want);
}

void TestPdfWindow::copyLinkFromMenu()
{
    PdfChildFrame* w = open(2, QStringLiteral("链接.pdf"));
    QVERIFY(w);
    FVTestSeams::queueMenuAnswer(QStringLiteral("复制超链接"));
    w->getView()->createContextMenu();
    const QJsonObject o = linkObject(QApplication::clipboard()->text(QClipboard::Clipboard));
    QCOMPARE(o.value("params").toObject().value("openUrl").toString(), w->getTitle(3));
}

void TestPdfWindow::signatureMenu()
{
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    QStringList texts;
    QList<int> data;
    for (QAction* a : w->signMenu()->actions()) {
        texts << a->text();
        data << a->data().toInt();
    }
    QCOMPARE(texts, (QStringList{"签章验证", "撤销签章"}));
    QCOMPARE(data, (QList<int>{1, 3}));
    QCOMPARE(w->revokeSignAction(), w->signMenu()->actions().at(1));
}

void TestPdfWindow::annotClickOffPages()
{
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    FVDocViewScene* v = w->getView();
    const QRect page = v->getPageArea(1);
    const QPoint on = v->viewport()->mapToGlobal(QPoint(page.center().x() - v->horizontalScrollBar()->value(),
                                                        page.top() + 20 - v->verticalScrollBar()->value()));
    FVTestSeams::queueMenuAnswer(QString()); // the annotation menu, dismissed
    emit v->rightAnnotMenu(on, ANNOT_NONE);
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);
    QVERIFY(w->contextPage() >= 1);
    const QPointF kept = w->contextPoint();
    emit v->rightAnnotMenu(v->viewport()->mapToGlobal(QPoint(-50, -50)), ANNOT_NONE);
    QCOMPARE(w->contextPage(), 0);
    QCOMPARE(w->contextPoint(), kept);
}

// ---------------------------------------------------------------- ribbon contents and connections

namespace {
// QObject::receivers for a test: how many connections a signal of `o` has.
struct ReceiverCount : QObject
{
    using QObject::receivers;
};
int receiversOf(QObject* o, const char* signal)
{
    return (o->*(&ReceiverCount::receivers))(signal);
}

// The document's and the signature manager's signals the window takes.
struct WindowSignal
{
    bool ofManager;
    const char* signal;
};
const WindowSignal kWindowSignals[] = {
    {false, SIGNAL(scaleChanged(float))},
    {false, SIGNAL(docModifyed(bool))},
    {false, SIGNAL(openURLError())},
    {false, SIGNAL(downloadCloudFileFinished())},
    {true, SIGNAL(veritySignatureFail(QString))},
    {true, SIGNAL(addSignatureFail(QString))},
    {true, SIGNAL(addSignatureSuccess(QString))},
    {true, SIGNAL(deleteSignatureSuccess(QString))},
    {true, SIGNAL(veritySignatureSuccess(QString, bool))},
};
} // namespace

void TestPdfWindow::nineConnections_data()
{
    QTest::addColumn<bool>("byPath");
    QTest::newRow("document from the plug-in") << false;
    QTest::newRow("file loaded by path") << true;
}

// Each of the nine signals reaches the window exactly once, whichever road loaded the document.
void TestPdfWindow::nineConnections()
{
    QFETCH(bool, byPath);
    PdfChildFrame* w = nullptr;
    if (byPath) {
        w = new PdfChildFrame(m_mw, false);
        m_mw->addChildFrame(w, true);
        QVERIFY(w->loadFile(makePdf(2)));
    } else {
        w = open(2);
    }
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    QObject* manager = doc->getSignatureManager();
    QVERIFY(manager);
    QList<int> before;
    for (const WindowSignal& s : kWindowSignals)
        before << receiversOf(s.ofManager ? manager : doc, s.signal);
    doc->disconnect(w);
    manager->disconnect(w);
    for (int i = 0; i < int(sizeof(kWindowSignals) / sizeof(kWindowSignals[0])); ++i) {
        const WindowSignal& s = kWindowSignals[i];
        QCOMPARE(receiversOf(s.ofManager ? manager : doc, s.signal), before.at(i) - 1);
    }
}

// The ribbon holds every control id the window's commands and state name; a shown button
// always has a command.
void TestPdfWindow::everyNamedIdOnTheRibbon()
{
    static const char ids[] =
    "annot_button_arrow annot_button_circle annot_button_cloud annot_button_display_mask "
    "annot_button_free_text annot_button_high_light annot_button_line annot_button_link "
    "annot_button_note_box annot_button_pen annot_button_polygon annot_button_polyline "
    "annot_button_print_mask annot_button_range annot_button_setting_color annot_button_setting_line "
    "annot_button_squiggly_line annot_button_strikeout_line annot_button_under_line annot_button_wacom "
    "esign_button_sign handle_button_antifake modify_button_OFD2PDF modify_button_PDF2OFD "
    "modify_button_PDF2PNG modify_button_PNG2PDF modify_button_docmerge modify_button_docsplit "
    "object_button_addImage object_button_addText page_button_appendfile page_button_bili "
    "page_button_bilijia page_button_bilijian page_button_clippage page_button_continuity "
    "page_button_cover page_button_deletepage page_button_double page_button_extractpage "
    "page_button_insertempty page_button_insertfile page_button_ni page_button_ni_page "
    "page_button_replacepage page_button_right page_button_shiying page_button_shiyingye "
    "page_button_single page_button_sjdx page_button_ssz page_button_ssz_page page_button_watermark "
    "page_button_watermark_mng page_button_yegao quick_access_open quick_access_print quick_access_save "
    "quick_access_saveas review_button_annotrevise review_button_clearrevise review_button_deleterevise "
    "review_button_incspacerevise review_button_insertrevise review_button_movebackrevise "
    "review_button_moveforwardrevise review_button_moverevise review_button_reducespacerevise "
    "review_button_replacerevise review_button_showrevise ribbon_button_bili ribbon_button_bilijia "
    "ribbon_button_bilijian ribbon_button_copypage ribbon_button_dhck ribbon_button_diyiye "
    "ribbon_button_exchange ribbon_button_fullscreen ribbon_button_goto ribbon_button_movepage "
    "ribbon_button_print ribbon_button_shangyiye ribbon_button_shiying ribbon_button_shiyingye "
    "ribbon_button_sjdx ribbon_button_textfind ribbon_button_xiayiye ribbon_button_xuanze "
    "ribbon_button_yegao ribbon_button_yidong ribbon_button_zongyeshu ribbon_button_zuihouyiye "
    "ribbon_edit_edittxt ribbon_start_action_close ribbon_start_action_exit ribbon_start_action_export "
    "ribbon_start_action_exportImg ribbon_start_action_print ribbon_start_action_property "
    "ribbon_start_action_recentFile ribbon_start_action_save ribbon_start_action_saveAs "
    "ribbon_start_action_setting ribbon_start_popup_help_about ribbon_start_popup_help_fileAssico "
    "ribbon_start_popup_help_manual ribbon_start_popup_help_thanks ribbon_start_popup_help_update "
    "ribbon_start_popup_help_website ribbon_start_popup_new_blankfile ribbon_start_popup_new_fromfile "
    "ribbon_start_popup_new_fromfiles ribbon_start_popup_open_openlocal "
    "ribbon_start_popup_open_openremote scan_button_sign stamp_button_affix stamp_button_batch_verify "
    "stamp_button_chapter stamp_button_preseal stamp_button_stamp ukey_button_sign ";
    PdfChildFrame* w = open(2);
    QVERIFY(w);
    FVRibbonBar* bar = w->ribbonBar();
    QVERIFY(bar);
    for (const QString& id : QString::fromLatin1(ids).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool found = bar->control(id) || bar->getSystemMenu()->findChild<QWidget*>(id)
                           || bar->getQuickAccessBar()->findChild<QWidget*>(id);
        QVERIFY2(found, qPrintable(id));
    }
    for (const char* tab : {"ribbon_tab_start", "ribbon_tab_stamp", "ribbon_tab_handle"})
        QVERIFY2(bar->page(QString::fromLatin1(tab)), tab);
    const QStringList commands = PdfChildFrame::ribbonCommandIds();
    // Every tab as the user opens it.
    for (int i = 0; i < bar->pageCount(); ++i)
        bar->selectTab(i);
    for (FVRibbonControl* c : bar->findChildren<FVRibbonControl*>()) {
        if (qobject_cast<QAbstractButton*>(c->contentWidget()) && !c->isHidden())
            QVERIFY2(commands.contains(c->objectName()), qPrintable(c->objectName()));
    }
    for (QToolButton* entry : bar->systemMenu()->entries())
        if (!entry->isHidden())
            QVERIFY2(commands.contains(entry->objectName()), qPrintable(entry->objectName()));
}

QTEST_MAIN(TestPdfWindow)
#include "tst_pdfwindow.moc"
