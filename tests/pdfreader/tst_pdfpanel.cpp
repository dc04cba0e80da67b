// The PDF window's navigation panel and its views, the properties dialog and the insert dialogs.
#include "FVAnnotView.h"
#include "FVButton.h"
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocOutlineManager.h"
#include "FVDocPropDialog_Pdf.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVInsertPageDlgs_Pdf.h"
#include "FVListView.h"
#include "FVListWidget.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel_Pdf.h"
#include "FVNaviViews_Pdf.h"
#include "FVPDFRead.h"
#include "FVPanelToolBar.h"
#include "FVPushButton.h"
#include "FVRibbonBar.h"
#include "FVTestSeams.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"
#include "OESFunctionTable.h"
#include "OESRecords.h"
#include "OESSealStore.h"
#include "OESUtil.h"
#include "PdfChildFrame.h"
#include "PdfTestFixture.h"
#include "filebytes.h"
#include "fvdocopen.h"
#include "pagesshown.h"
#include "ribbonprobe.h"
#include "samples.h"
#include "settle.h"

#include <poppler-qt5.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace pdftest;

namespace {

// The text of one page of a PDF on disk, read by poppler (page from 1).
QString pageText(const QString& path, int page)
{
    // Poppler counts pages from 0, so page 1 is asked for as index 0. A file that fails to load or
    // a page out of range ends as an empty string, which makes a caller's contains() check fail
    // and not crash. The page is declared after the document and so is destroyed before it.
    std::unique_ptr<Poppler::Document> d(Poppler::Document::load(path));
    std::unique_ptr<Poppler::Page> p(d ? d->page(page - 1) : nullptr);
    return p ? p->text(QRectF()) : QString();
}

// Flattens the first two levels of a tree into lines, a child marked by one leading space: a
// chapter with one section gives "第1章", " 第2节". Deeper levels are left out. The tests compare
// against this form, so expected child lines carry the space.
QStringList treeLines(QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        out << top->text(0);
        for (int c = 0; c < top->childCount(); ++c)
            out << QStringLiteral(" ") + top->child(c)->text(0);
    }
    return out;
}

// Searches at any depth for a row whose text matches exactly. With duplicates the first hit wins;
// without a hit the result is null, and clickRow does not check for that.
QTreeWidgetItem* findRow(QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> hits = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? nullptr : hits.first();
}

// The row is scrolled into view before its rectangle is read, because visualItemRect gives
// viewport coordinates that change with scrolling. The click goes to the viewport for the same
// reason.
void clickRow(QTreeWidget* tree, QTreeWidgetItem* row)
{
    tree->scrollToItem(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row).center());
}

// A left-button drag inside the list's viewport from row `from` to row `to`, as a hand does it.
void dragRow(FVListWidget* list, int from, int to)
{
    // Delivers the event at once, without the event queue. `held` is the button state after the
    // event, so the release passes NoButton while the press and the moves pass the left button.
    auto send = [list](QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &e);
    };
    // Scrolling and pending layout have to be finished before the row's centre is read, or the
    // press could land on another row.
    list->scrollToItem(list->item(from));
    QApplication::processEvents();
    const QPoint start = list->visualItemRect(list->item(from)).center();
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The first move stays near the source row, before the list scrolls. Its 30 pixels exceed Qt's
    // default drag start distance of 10.
    send(QEvent::MouseMove, start + QPoint(0, 30), Qt::LeftButton);
    // The scroll happens with the button still held and shifts the rows under the pointer, so the
    // end point is measured after it and not together with the start point.
    list->scrollToItem(list->item(to));
    QApplication::processEvents();
    const QPoint end = list->visualItemRect(list->item(to)).center();
    send(QEvent::MouseMove, end, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
}

// Places the demo seal on `page` of the file and saves it, as the signing command does.
bool placeSeal(const QString& path, int page)
{
    // The loop has no break, so with several seals of this name the last one is used. Without one
    // the function returns false, and the callers' QVERIFY stops the test there.
    QString id;
    for (const OES::SealEntry& e : OES::SealStore::listSeals())
        if (e.name == QStringLiteral("测试印章"))
            id = e.id;
    stSeal* seal = id.isEmpty() ? nullptr : OES::SealStore::getSeal(id);
    if (!seal)
        return false;
    auto doc = fvOpenDocument(path);
    stNormalSignature r;
    r.funcTable = FVOES_functionTable();
    OES::fillFromSeal(&r, seal);
    // The page counts from 1: a seal placed with 3 is later listed as being on page 3. When
    // signing fails, the && skips the save and the file on disk is left as it was.
    const bool ok = doc->getSignatureManager()->addSignature(page, QPointF(200, 300), &r, false) && doc->save();
    // Freed after both signing and saving, since the record r was filled from this seal and is
    // used until then.
    OES::freeSeal(seal);
    return ok;
}

} // namespace

// Each test gets a new main window and plugin from init() and loses them in cleanup(); the
// temporary directory and the copy counter live as long as the test object. A slot with a _data
// partner runs once for each row of that table, with init() and cleanup() around every row.
class TestPdfPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultNavi_data();
    void defaultNavi();
    void widthsAndTabs();
    void closeButtonAsksTheWindow();
    void fitWidthBesideThePanel_data();
    void fitWidthBesideThePanel();

    void outline();
    void signatures_data();
    void signatures();
    void signaturesAfterSave();
    void signatureRowsTellWholeText();
    void thumbnailClickAndNoMenu();
    void pageChangeThenClose();
    void thumbnailDrag_data();
    void thumbnailDrag();
    void thumbnailDragNeedsEdit();
    void thumbnailDragKeepsThePageShown_data();
    void thumbnailDragKeepsThePageShown();

    void properties_data();
    void properties();
    void propertiesOk_data();
    void propertiesOk();
    void fitWidthPath_data();
    void fitWidthPath();

    void insertDialogs_data();
    void insertDialogs();

private:
    // The open helpers return null on failure and callers check the result before going on.
    PdfChildFrame* openPath(const QString& path);
    PdfChildFrame* openSample(const QString& sample);
    QString copySample(const QString& sample);
    PdfChildFrame* openLocked();
    FVPanelView* showTab(PdfChildFrame* w, int index);
    void runProperties(PdfChildFrame* w);

    // Owned by the fixture: created in init(), deleted in cleanup() after the plugin that was
    // built on it.
    FVMainWindow* m_mw = nullptr;
    FVPDFRead* m_plugin = nullptr;
    // Shared by the whole run, so tests write their files under different names or take a numbered
    // copy through copySample.
    QTemporaryDir m_tmp;
    // Number of sample copies made so far; it names the next copy's directory.
    int m_n = 0;
};

// Set before init() builds the first window, so that the whole run works with a directory inside
// the temporary one.
void TestPdfPanel::initTestCase() { qputenv("FV_DATA_DIR", m_tmp.filePath(QStringLiteral("data")).toUtf8()); }

void TestPdfPanel::init()
{
    FVTestSeams::reset();
    // openLocked turns this mode off and leaves it off; setting it here gives the next test the
    // same start whatever ran before.
    FVMessageBox::setServiceMode(true);
    // The settings are in place before the window is constructed, so its constructor can already
    // see them.
    FVMainWindow::setTestSettings(baseSettings());
    m_mw = new FVMainWindow;
    m_mw->resize(1200, 800);
    // The window is really shown because the tests send mouse events and measure widths, which
    // need laid-out widgets.
    m_mw->show();
    m_plugin = new FVPDFRead(m_mw);
}

void TestPdfPanel::cleanup()
{
    // A hook may hold references to locals of a test that has already returned, as the one in
    // properties() does. It goes first, so that nothing shown during teardown can call it.
    FVTestSeams::setDialogHook(nullptr);
    // The plugin was constructed with the window, so it is deleted while the window still exists.
    delete m_plugin;
    m_plugin = nullptr;
    delete m_mw;
    m_mw = nullptr;
    FVMainWindow::setTestSettings(QVariantMap());
}

// Puts every copy into a directory of its own while keeping the file name: the first call with
// "pdf/outline__Page6.pdf" gives "1/outline__Page6.pdf" under the temporary directory, the second
// "2/outline__Page6.pdf". Two tests can therefore change the same sample without meeting each
// other's edits.
QString TestPdfPanel::copySample(const QString& sample)
{
    const QString dir = m_tmp.filePath(QString::number(++m_n));
    QDir().mkpath(dir);
    return fvCopySample(sample, dir + QLatin1Char('/') + sample.section(QLatin1Char('/'), -1));
}

// Opens the document through the manager, hands it to the plugin and takes the frame that is then
// the active MDI child. Null stands for a failed open, a refused file or an active child of
// another type.
PdfChildFrame* TestPdfPanel::openPath(const QString& path)
{
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (!doc || !m_plugin->openFile(doc, false))
        return nullptr;
    auto* w = qobject_cast<PdfChildFrame*>(m_mw->activeMdiChild());
    // Page areas and row rectangles are measured right after opening, so the frame has to be on
    // screen before a test gets it.
    if (w && !QTest::qWaitForWindowExposed(w)) {
        // QVERIFY returns without a value and cannot be used in a function that returns a pointer.
        // The failure is recorded by hand, and the null makes the caller stop too.
        QTest::qFail("the window was never shown", __FILE__, __LINE__);
        return nullptr;
    }
    return w;
}

PdfChildFrame* TestPdfPanel::openSample(const QString& sample)
{
    const QString path = copySample(sample);
    return path.isEmpty() ? nullptr : openPath(path);
}

// locked__user.pdf through the frame's password dialog.
PdfChildFrame* TestPdfPanel::openLocked()
{
    const QString path = copySample(QStringLiteral("pdf/locked__user.pdf"));
    // The host is a local object; the window's pointer to it is cleared again below, before it
    // goes out of scope.
    pdftest::OnePluginHost host(m_plugin);
    m_mw->setPluginHost(&host);
    FVMessageBox::setServiceMode(false);
    // The answer and the hook are both prepared before the open, because the password dialog comes
    // up inside openFileByPath. The hook fills in the field, and the queued 1 is
    // QDialog::Accepted.
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("password")))
            edit->setText(QStringLiteral("fv-user-1"));
    });
    const bool opened = m_mw->openFileByPath(path);
    FVTestSeams::setDialogHook(nullptr);
    m_mw->setPluginHost(nullptr);
    return opened ? qobject_cast<PdfChildFrame*>(m_mw->activeMdiChild()) : nullptr;
}

// Clicks the panel's tab `index`, as a hand does; the view it shows.
FVPanelView* TestPdfPanel::showTab(PdfChildFrame* w, int index)
{
    FVNaviPanel_Pdf* panel = w->naviPanel();
    QTest::mouseClick(panel->tabBar()->button(index), Qt::LeftButton);
    // The view is looked up by the panel's current index and not by the one asked for. If the
    // click did not switch, the caller gets the old view, and a qobject_cast to the expected type
    // gives null.
    return panel->view(panel->currentNavi());
}

// The application menu's "文档属性" entry, clicked.
void TestPdfPanel::runProperties(PdfChildFrame* w)
{
    auto* entry = w->ribbonBar()->systemMenu()->findChild<QToolButton*>(QStringLiteral("ribbon_start_action_property"));
    // In a helper QVERIFY leaves just the helper: the test is marked failed, but the caller runs
    // on to its own comparisons.
    QVERIFY(entry);
    // The click runs the whole dialog before it returns. Callers install their hook and queued
    // result beforehand and read what the hook collected right afterwards.
    entry->click();
}

// ---------------------------------------------------------------- panel

void TestPdfPanel::defaultNavi_data()
{
    // `index` goes to setDefaultNavi, `current` is the tab expected afterwards, and `dockShown`
    // tells whether the panel widget stays visible. The tabs run from 0 to 5, so 7 names none and
    // the panel ends on 1, where it started; -1 hides the dock and also keeps tab 1.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("dockShown");
    QTest::newRow("signatures while collapsed") << 3 << 3 << true;
    QTest::newRow("an OFD-only index") << 7 << 1 << true;
    QTest::newRow("hide") << -1 << 1 << false;
}

// The window's road: a collapsed panel, then a default index; the panel stays collapsed, and a
// hidden dock stays hidden when only the panel is opened again.
void TestPdfPanel::defaultNavi()
{
    QFETCH(int, index);
    QFETCH(int, current);
    QFETCH(bool, dockShown);
    // The setting has to be there before the file opens, since the new frame's panel is expected
    // to start on tab 1.
    QVariantMap s = baseSettings();
    s.insert(QStringLiteral("DefaultNaviIndex"), 1);
    FVMainWindow::setTestSettings(s);
    QVERIFY(writePdf(m_tmp.filePath(QStringLiteral("d.pdf")), 3));
    PdfChildFrame* w = openPath(m_tmp.filePath(QStringLiteral("d.pdf")));
    QVERIFY(w);
    FVNaviPanel_Pdf* panel = w->naviPanel();
    QCOMPARE(panel->currentNavi(), 1);
    // This call toggles. The panel starts open, so one call collapses it.
    w->triggeredNaviPanel();
    QVERIFY(!panel->isPanelOpen());

    panel->setDefaultNavi(index);
    QCOMPARE(panel->currentNavi(), current);
    QCOMPARE(panel->tabBar()->checkedIndex(), current);
    QVERIFY(!panel->isPanelOpen());
    QCOMPARE(panel->isVisible(), dockShown);
    panel->setPanelVisible(true);
    QCOMPARE(panel->isVisible(), dockShown);
    // The written file carries no signature, so a refreshed list has no rows.
    if (index == 3) // the signature view refreshed: the page view was redrawn for it
        QCOMPARE(static_cast<FVSignatureView*>(panel->view(3))->tree()->topLevelItemCount(), 0);
}

void TestPdfPanel::widthsAndTabs()
{
    QVERIFY(writePdf(m_tmp.filePath(QStringLiteral("w.pdf")), 3));
    PdfChildFrame* w = openPath(m_tmp.filePath(QStringLiteral("w.pdf")));
    QVERIFY(w);
    FVNaviPanel_Pdf* panel = w->naviPanel();
    FVPanelToolBar* bar = panel->tabBar();
    QCOMPARE(bar->count(), 6);
    // The order of these tips fixes the tab numbers used with showTab in the other tests: 0
    // outline, 1 thumbnails, 2 annotations, 3 signatures, 4 attachments. Tab 5 has an empty tip
    // and no view is checked for it.
    const QStringList tips = {"大纲", "缩略图", "批注", "数字签名", "附件", ""};
    for (int i = 0; i < bar->count(); ++i)
        QCOMPARE(bar->button(i)->toolTip(), tips[i]);
    QVERIFY(qobject_cast<FVOutLineView_Pdf*>(panel->view(0)));
    QVERIFY(qobject_cast<FVThumbNailView_Pdf*>(panel->view(1)));
    QVERIFY(qobject_cast<FVAnnotView*>(panel->view(2)));
    QVERIFY(qobject_cast<FVSignatureView_Pdf*>(panel->view(3)));
    QVERIFY(qobject_cast<FVAttachedView*>(panel->view(4)));
    // An open panel can be resized between 230 and 600 pixels before scaling; a collapsed one is
    // held to the tab bar's width plus at most one scaled pixel.
    QCOMPARE(panel->minimumWidth(), FVUtil_scalePixel(230));
    QCOMPARE(panel->maximumWidth(), FVUtil_scalePixel(600));

    // The spies start before the window collapses the panel, yet closePanel is still expected at 0
    // below. The signals carry the panel's requests to the window and are not sent when the window
    // itself toggles the panel.
    QSignalSpy opened(panel, &FVNaviPanel_Pdf::openPanel);
    QSignalSpy closed(panel, &FVNaviPanel_Pdf::closePanel);
    w->triggeredNaviPanel();
    QCOMPARE(panel->minimumWidth(), bar->width());
    QCOMPARE(panel->maximumWidth(), bar->width() + FVUtil_scalePixel(1));

    // The logo changes nothing; a tab of the collapsed panel opens it once, on that view.
    QTest::mouseClick(bar->button(5), Qt::LeftButton);
    QCOMPARE(opened.count(), 0);
    QVERIFY(!panel->isPanelOpen());
    showTab(w, 1);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(closed.count(), 0);
    QVERIFY(panel->isPanelOpen());
    // The frame and the panel must agree on the state after the request has gone from the one to
    // the other.
    QVERIFY(w->isPanelOpen());
    QCOMPARE(panel->currentNavi(), 1);
    QCOMPARE(panel->minimumWidth(), FVUtil_scalePixel(230));
    // With the panel already open, a tab click switches the view and asks for nothing, so the
    // count stays at 1.
    showTab(w, 2);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(panel->currentNavi(), 2);
}

// The close button only asks: the panel collapses because the window answers.
void TestPdfPanel::closeButtonAsksTheWindow()
{
    QVERIFY(writePdf(m_tmp.filePath(QStringLiteral("c.pdf")), 2));
    PdfChildFrame* w = openPath(m_tmp.filePath(QStringLiteral("c.pdf")));
    QVERIFY(w);
    FVNaviPanel_Pdf* panel = w->naviPanel();
    QSignalSpy opened(panel, &FVNaviPanel_Pdf::openPanel);
    QSignalSpy closed(panel, &FVNaviPanel_Pdf::closePanel);
    // The button belongs to the view being shown, so it is fetched through the current tab.
    QTest::mouseClick(panel->view(panel->currentNavi())->closeButton(), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(opened.count(), 0);
    QVERIFY(!w->isPanelOpen());
    QVERIFY(!panel->isPanelOpen());
}

// "适应页宽" fits the current page into the view, wholly shown, whether the panel opens or
// closes before or after it; page 6 of the sample is landscape, wider than the others.
void TestPdfPanel::fitWidthBesideThePanel_data()
{
    // The panel changes once in each row, away from `startOpen`: a row that starts open closes it
    // and the others open it. `fitFirst` puts the fit command before or after that change. The
    // last row uses a written file and needs no samples.
    QTest::addColumn<bool>("mixedSizes");
    QTest::addColumn<bool>("startOpen");
    QTest::addColumn<bool>("fitFirst");
    QTest::newRow("fit, then the panel opens") << true << false << true;
    QTest::newRow("the panel opens, then fit") << true << false << false;
    QTest::newRow("fit, then the panel closes") << true << true << true;
    QTest::newRow("the panel closes, then fit") << true << true << false;
    QTest::newRow("pages of one size") << false << false << true;
}

void TestPdfPanel::fitWidthBesideThePanel()
{
    QFETCH(bool, mixedSizes);
    QFETCH(bool, startOpen);
    QFETCH(bool, fitFirst);
    PdfChildFrame* w = nullptr;
    if (mixedSizes) {
        FV_REQUIRE_SAMPLES();
        w = openSample(QStringLiteral("pdf/outline__Page6.pdf"));
    } else {
        QVERIFY(writePdf(m_tmp.filePath(QStringLiteral("fit.pdf")), 4));
        w = openPath(m_tmp.filePath(QStringLiteral("fit.pdf")));
    }
    QVERIFY(w);
    // Maximizing changes the view's width, so the test waits for the window again before it
    // measures.
    w->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    FVNaviPanel_Pdf* panel = w->naviPanel();
    FVDocViewScene* view = w->getView();
    // The toggle is called only when the state differs from the wanted start, since it would
    // otherwise undo it.
    if (panel->isPanelOpen() != startOpen)
        w->triggeredNaviPanel();
    QTRY_COMPARE(panel->isPanelOpen(), startOpen);
    // Page 5 of the sample is not the landscape page, so a fit measured on the widest page of the
    // document would leave it too narrow and fail the check.
    const int page = mixedSizes ? 5 : 2;
    w->getView()->gotoPage(page);
    QTRY_COMPARE(view->curPageNo(), page);
    // Both directions go through a click, so the panel's request and the window's answer are part
    // of what is tested.
    auto toggle = [&] {
        if (startOpen)
            QTest::mouseClick(panel->view(panel->currentNavi())->closeButton(), Qt::LeftButton);
        else
            showTab(w, 1);
    };
    if (!fitFirst)
        toggle();
    ribbonprobe::click(w, QStringLiteral("ribbon_button_shiying"));
    if (fitFirst)
        toggle();
    QTRY_COMPARE(panel->isPanelOpen(), !startOpen);
    // The mode must still be 1 when the panel changed after the fit: the fit stays in force and is
    // applied again to the new width.
    QCOMPARE(view->zoomMode(), 1);
    // The page fills the width but for the margins, wholly in view.
    auto onScreen = [view, page] { return view->getPageArea(page).translated(-view->horizontalScrollBar()->value(), 0); };
    auto fitted = [&] {
        // In a view 1000 pixels wide the page must be 978 to 982 wide, start at 0 or later and end
        // at 999 or earlier.
        const QRect r = onScreen();
        return qAbs(r.width() - (view->viewport()->width() - 20)) <= 2 && r.left() >= 0
               && r.right() < view->viewport()->width();
    };
    // The new layout may arrive with later events, so the condition is polled. The message shows
    // the edges that were measured.
    QTRY_VERIFY2(fitted(), qPrintable(QStringLiteral("page %1 to %2 px, view %3 px wide")
                                          .arg(onScreen().left())
                                          .arg(onScreen().right())
                                          .arg(view->viewport()->width())));
    // With pages of one size nothing may stick out sideways. The sample is left out of this check
    // because its wider page 6 can need a scroll range at the same zoom.
    if (!mixedSizes)
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
}

// ---------------------------------------------------------------- views

void TestPdfPanel::outline()
{
    FV_REQUIRE_SAMPLES();
    PdfChildFrame* w = openSample(QStringLiteral("pdf/outline__Page6.pdf"));
    QVERIFY(w);
    auto* view = qobject_cast<FVOutLineView_Pdf*>(showTab(w, 0));
    QVERIFY(view);
    QCOMPARE(treeLines(view->tree()), QStringList({"第1章", " 第2节", " 第3节", "第2章", " 第5节", " 第6节"}));
    FVDocViewScene* scene = w->getView();
    // Distance from the view's top edge to the page's top edge: 0 puts the page exactly at the
    // top, and a negative value means that much of it has scrolled out above.
    auto topOffset = [scene](int page) { return scene->getPageArea(page).top() - scene->verticalScrollBar()->value(); };

    // A whole-page destination shows its page from the top.
    clickRow(view->tree(), findRow(view->tree(), QStringLiteral("第5节")));
    QCOMPARE(scene->curPageNo(), 5);
    // Up to 20 pixels of gap above the page are accepted, but no part of its top may be cut off.
    QVERIFY(topOffset(5) >= 0 && topOffset(5) <= 20);

    // A positioned link: that point of the page at the view's top left, within a pixel.
    FVDocOutline* root = w->getDoc()->getOutlineManager()->getOutlineRoot();
    // This is the entry "第2节". The link is changed after the tree was filled, so the click must
    // take the target from the outline entry at that moment.
    FVDocOutline* placed = root->child(0)->child(0);
    placed->setLink(3, QPointF(0, 400));
    clickRow(view->tree(), findRow(view->tree(), QStringLiteral("第2节")));
    QCOMPARE(scene->curPageNo(), 3);
    // The wanted point is converted at the current zoom into pixels from the page's top. If it
    // lies 533 pixels down, topOffset(3) has to be between -534 and -532.
    const QPointF want = scene->physicalPagePosToviewPagePos(3, QPointF(0, 400));
    QVERIFY2(qAbs(-topOffset(3) - want.y()) <= 1, qPrintable(QString::number(topOffset(3))));

    // A link without a page does nothing.
    root->child(1)->child(0)->setLink(0, QPointF(10, 10));
    const int before = scene->verticalScrollBar()->value();
    clickRow(view->tree(), findRow(view->tree(), QStringLiteral("第5节")));
    QCOMPARE(scene->curPageNo(), 3);
    QCOMPARE(scene->verticalScrollBar()->value(), before);
}

void TestPdfPanel::signatures_data()
{
    // `afterSigning` names what happens to the file once it is signed: nothing, one changed byte,
    // or an annotation added and saved. `verdict` is the text expected in the signature's top row.
    QTest::addColumn<QString>("afterSigning");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("signed") << ""
                            << "验章结果：验证成功，签名有效";
    QTest::newRow("tampered") << "byte"
                              << "验章结果：验证失败，签名失效";
    QTest::newRow("changed after signing") << "annot"
                                           << "验章结果：文档有效性未知";
}

void TestPdfPanel::signatures()
{
    QFETCH(QString, afterSigning);
    QFETCH(QString, verdict);
    FV_REQUIRE_SAMPLES();
    const QString path = copySample(QStringLiteral("pdf/outline__Page6.pdf"));
    QVERIFY(placeSeal(path, 3));
    if (afterSigning == QLatin1String("byte")) {
        QByteArray bytes = fvReadBytes(path);
        // Turning "/Title" into "/title" keeps the length, so the file's cross-reference offsets
        // still fit and the signed content alone differs. The check on `at` also catches the -1 of
        // a failed search before it is used as an index.
        const int at = bytes.indexOf("/Title");
        QVERIFY(at > 0);
        bytes[at + 1] = 't';
        QVERIFY(fvWriteBytes(path, bytes));
    } else if (afterSigning == QLatin1String("annot")) {
        // This document goes out of scope before the window opens the same path. A save appends to
        // the file, as thumbnailDrag checks, so the signed bytes stay as they were; the expected
        // verdict is therefore "unknown" and not "failed".
        auto doc = fvOpenDocument(path);
        QVERIFY(doc->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(50, 50, 80, 40)));
        QVERIFY(doc->save());
    }
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    auto* view = qobject_cast<FVSignatureView_Pdf*>(showTab(w, 3));
    QVERIFY(view);
    const QStringList lines = treeLines(view->tree());
    // One signature gives its verdict row and three children: signer, time and place.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], verdict);
    // The label with its leading space is 5 characters long, so a size above 5 means that a
    // signer's name follows it.
    QVERIFY2(lines[1].startsWith(QStringLiteral(" 签章人：")) && lines[1].size() > 5, qPrintable(lines[1]));
    QVERIFY2(QRegularExpression(QStringLiteral("^ 签章时间：\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                 .match(lines[2])
                 .hasMatch(),
             qPrintable(lines[2]));
    QCOMPARE(lines[3], QStringLiteral(" 签章：位于第3页"));

    // A child line does not jump; the signature's row does.
    clickRow(view->tree(), view->tree()->topLevelItem(0)->child(0));
    // The document opened on page 1, and a click on the child line must leave it there.
    QCOMPARE(w->getView()->curPageNo(), 1);
    clickRow(view->tree(), view->tree()->topLevelItem(0));
    QCOMPARE(w->getView()->curPageNo(), 3);
}

// A save while the list shows brings the verdict up to date.
void TestPdfPanel::signaturesAfterSave()
{
    FV_REQUIRE_SAMPLES();
    const QString path = copySample(QStringLiteral("pdf/outline__Page6.pdf"));
    QVERIFY(placeSeal(path, 3));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    auto* view = qobject_cast<FVSignatureView_Pdf*>(showTab(w, 3));
    QCOMPARE(view->tree()->topLevelItem(0)->text(0), QStringLiteral("验章结果：验证成功，签名有效"));
    QVERIFY(w->getDoc()->getAnnotManager()->addAnnot(2, ANNOT_RANGE, QRectF(50, 50, 80, 40)));
    QVERIFY(w->save());
    // The count guards against a refresh that adds rows to the old ones. The row is fetched again
    // after the save, as the refresh may have replaced the item.
    QCOMPARE(view->tree()->topLevelItemCount(), 1);
    QCOMPARE(view->tree()->topLevelItem(0)->text(0), QStringLiteral("验章结果：文档有效性未知"));
}

// At the panel's first width every line of a signature either shows whole or, cut, shows
// whole as tool tip when the pointer rests on it.
void TestPdfPanel::signatureRowsTellWholeText()
{
    FV_REQUIRE_SAMPLES();
    const QString path = copySample(QStringLiteral("pdf/outline__Page6.pdf"));
    QVERIFY(placeSeal(path, 3));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    auto* view = qobject_cast<FVSignatureView_Pdf*>(showTab(w, 3));
    QVERIFY(view && view->tree()->topLevelItemCount() == 1);
    QTreeWidget* tree = view->tree();
    // The verdict row and its children are checked alike, though they have different widths
    // because of the indentation.
    QList<QTreeWidgetItem*> rows{tree->topLevelItem(0)};
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
        rows << tree->topLevelItem(0)->child(i);
    int cut = 0;
    for (QTreeWidgetItem* row : rows) {
        const QRect cell = tree->visualItemRect(row);
        const QString line = row->text(0);
        // Eight pixels are allowed for the margins around the text. A line of 220 pixels in a cell
        // of 225 counts as cut, since 228 is more than 225, and has to offer its tool tip.
        if (tree->fontMetrics().horizontalAdvance(line) + 8 <= cell.width())
            continue;
        ++cut;
        // The event is sent straight to the viewport, so the test does not depend on the real
        // pointer or on the hover delay.
        QHelpEvent hover(QEvent::ToolTip, cell.center(), tree->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(tree->viewport(), &hover);
        QTRY_COMPARE(QToolTip::text(), line);
        // The tip is taken away so that the next cut row has to bring up its own.
        QToolTip::hideText();
    }
    // How many lines are cut depends on the font. None at all also passes, so the number is logged
    // to tell what a run really covered.
    qInfo("%d of %d lines cut at %d pixels", cut, int(rows.size()), tree->viewport()->width());
}

void TestPdfPanel::thumbnailClickAndNoMenu()
{
    QVERIFY(writePdf(m_tmp.filePath(QStringLiteral("t.pdf")), 6));
    PdfChildFrame* w = openPath(m_tmp.filePath(QStringLiteral("t.pdf")));
    QVERIFY(w);
    auto* view = qobject_cast<FVThumbNailView_Pdf*>(showTab(w, 1));
    QVERIFY(view);
    FVListWidget* list = view->listWidget();
    QCOMPARE(list->count(), 6);
    list->scrollToItem(list->item(3));
    // Rows count from 0 and pages from 1: a click on row 3 shows page 4.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
    QCOMPARE(w->getView()->curPageNo(), 4);
    // The page view's page moves the selection back.
    w->getView()->gotoPage(2);
    // The thumbnails follow the page view with a delay, so the selection is polled and not
    // compared at once.
    QTRY_COMPARE(list->currentRow(), 1);

    const int menus = FVTestSeams::menus().size();
    // An answer is queued so that a menu, if one did open, would pick the move entry and leave its
    // mark on moveRowSrc as well as on the menu count.
    FVTestSeams::queueMenuAnswer(QStringLiteral("移动页"));
    emit list->customContextMenuRequested(list->visualItemRect(list->item(1)).center());
    QCOMPARE(FVTestSeams::menus().size(), menus);
    // -1 means that no row is marked as the source of a move.
    QCOMPARE(list->moveRowSrc(), -1);
}

// Closing the file releases the page view before the panel: a page change the thumbnails were
// about to follow must not reach the released view.
void TestPdfPanel::pageChangeThenClose()
{
    QVERIFY(writePdf(m_tmp.filePath(QStringLiteral("j.pdf")), 4));
    // A QPointer, because closing may delete the frame. The last check accepts both a deleted
    // frame and one that no longer has a page view.
    QPointer<PdfChildFrame> w = openPath(m_tmp.filePath(QStringLiteral("j.pdf")));
    QVERIFY(w);
    auto* view = qobject_cast<FVThumbNailView_Pdf*>(showTab(w, 1));
    QVERIFY(view);
    w->getView()->gotoPage(2);
    w->getView()->gotoPage(3); // lands while the thumbnails' follow-up is pending
    w->closeFile();
    fvSettle(); // the pending follow-up runs
    QVERIFY(w.isNull() || !w->getView());
}

void TestPdfPanel::thumbnailDrag_data()
{
    // Rows count from 0; `from` and `to` are the page numbers that movePageFinished reports. Page
    // 5 dropped on row 1 becomes page 2. Page 2 dropped on row 4 is reported as 4 although that
    // row holds page 5, since the later pages move up by one when page 2 is taken out.
    // `secondPage` is text found on page 2 after the save.
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("secondPage");
    QTest::newRow("page 5 onto row 1") << 4 << 1 << 5 << 2 << "第5页";
    QTest::newRow("page 2 onto row 4") << 1 << 4 << 2 << 4 << "第3页";
}

// A dragged thumbnail moves its page; the save appends to the file and a fresh read has the order.
void TestPdfPanel::thumbnailDrag()
{
    QFETCH(int, fromRow);
    QFETCH(int, toRow);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, secondPage);
    FV_REQUIRE_SAMPLES();
    const QString path = copySample(QStringLiteral("pdf/outline__Page6.pdf"));
    const QByteArray before = fvReadBytes(path);
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    auto* view = qobject_cast<FVThumbNailView_Pdf*>(showTab(w, 1));
    QSignalSpy moved(w->getDoc(), &FVDocument::movePageFinished);
    dragRow(view->listWidget(), fromRow, toRow);
    // One drag must give one move, even though it consists of several mouse events.
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(0).toInt(), from);
    QCOMPARE(moved.first().at(1).toInt(), to);
    QCOMPARE(view->listWidget()->moveRowSrc(), -1);
    QVERIFY(w->getDoc()->isDocModifyed());
    QVERIFY(w->save());
    const QByteArray after = fvReadBytes(path);
    // The old bytes must be the exact beginning of the new file, which shows that the save
    // appended and rewrote nothing.
    QVERIFY(after.size() > before.size() && after.startsWith(before));
    // Poppler reads the saved file on its own, so the check does not rest on the document object
    // that made the change.
    QVERIFY2(pageText(path, 2).contains(secondPage), qPrintable(pageText(path, 2)));
}

// Without the edit permission a drag moves nothing.
void TestPdfPanel::thumbnailDragNeedsEdit()
{
    FV_REQUIRE_SAMPLES();
    PdfChildFrame* w = openLocked();
    QVERIFY(w);
    // If the file did allow editing, the rest of the test would prove nothing, so this is settled
    // first.
    QVERIFY(!w->getDoc()->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool());
    auto* view = qobject_cast<FVThumbNailView_Pdf*>(showTab(w, 1));
    QSignalSpy moved(w->getDoc(), &FVDocument::movePageFinished);
    // The same drag moves page 5 in thumbnailDrag, so a missing move here comes from the
    // permission and not from the gesture.
    dragRow(view->listWidget(), 4, 1);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(view->listWidget()->moveRowSrc(), -1);
    QVERIFY(!w->getDoc()->isDocModifyed());
}

void TestPdfPanel::thumbnailDragKeepsThePageShown_data()
{
    // `shown` is the page being looked at and `expected` its number after the move. In the last
    // row page 5 goes up to place 2, pages 2 to 4 each move down by one, and the page shown goes
    // from 3 to 4.
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("expected");
    QTest::newRow("the page shown, up") << 5 << 4 << 1 << 2;
    QTest::newRow("one before it, down past it") << 3 << 0 << 4 << 2;
    QTest::newRow("one after it, up past it") << 3 << 4 << 1 << 4;
}

// After a dragged thumbnail moved a page the view still shows the page the user was looking at,
// at its new number, and every page and thumbnail draws its own content.
void TestPdfPanel::thumbnailDragKeepsThePageShown()
{
    QFETCH(int, shown);
    QFETCH(int, fromRow);
    QFETCH(int, toRow);
    QFETCH(int, expected);
    // The row's name becomes part of the file name, so the three rows do not share a file.
    const QString path = m_tmp.filePath(QStringLiteral("moved-%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(writePdf(path, 6));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    auto* v = qobject_cast<FVThumbNailView_Pdf*>(showTab(w, 1));
    QVERIFY(v);
    FVDocViewScene* view = w->getView();
    // These pictures, taken before the move, are the reference for everything below. Index 0 holds
    // page 1.
    const QList<QImage> pages = fvShownPages(view);
    const QList<QImage> icons = fvThumbnails(v);
    // Two null images compare equal, so a page that was never drawn would let the later
    // comparisons pass.
    for (int p = 0; p < 6; ++p)
        QVERIFY2(!pages[p].isNull() && !icons[p].isNull(), qPrintable(QStringLiteral("page %1 not drawn").arg(p + 1)));
    // If the first pages looked alike, the comparisons could not tell one page from the other.
    QVERIFY(pages[0] != pages[1] && icons[0] != icons[1]);
    // Comes after the pictures were collected, so the page the view was left on by that does not
    // matter.
    view->gotoPage(shown);
    QVERIFY(!fvShownPart(view, shown).isNull());

    QSignalSpy moved(w->getDoc(), &FVDocument::movePageFinished);
    dragRow(v->listWidget(), fromRow, toRow);
    QCOMPARE(moved.count(), 1);
    // Holds the old page numbers in their new order. A move from 5 to 2 gives 1, 5, 2, 3, 4, 6;
    // page 5 stands at index 1 and so has the new number 2.
    const QList<int> order = fvMovedOrder(6, moved.first().at(0).toInt(), moved.first().at(1).toInt());
    QCOMPARE(order.indexOf(shown) + 1, expected);

    // The view's page number has to be right at once, while the selection in the thumbnails may
    // follow later.
    QCOMPARE(view->curPageNo(), expected);
    QTRY_COMPARE(v->listWidget()->currentRow(), expected - 1);
    QVERIFY2(fvShownPart(view, expected) == pages[shown - 1], "the view shows another page than the one looked at");
    const QList<QImage> after = fvShownPages(view);
    const QList<QImage> afterIcons = fvThumbnails(v);
    for (int p = 1; p <= 6; ++p) {
        // Place p must show the old picture of the page now standing there. In the order above,
        // place 2 is compared with pages[4], the picture of old page 5.
        QVERIFY2(after[p - 1] == pages[order[p - 1] - 1],
                 qPrintable(QStringLiteral("page %1 draws another page").arg(p)));
        QVERIFY2(afterIcons[p - 1] == icons[order[p - 1] - 1],
                 qPrintable(QStringLiteral("thumbnail %1 draws another page").arg(p)));
    }
}

// ---------------------------------------------------------------- properties

void TestPdfPanel::properties_data()
{
    // An empty `sample` means a file written by the test, and an empty `title` skips the metadata
    // checks. In `perms` 1 is allowed and 0 is not: the locked file has 0 for edit, which agrees
    // with thumbnailDragNeedsEdit.
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<int>>("perms");
    QTest::addColumn<QString>("fontState");
    // print, edit, copy, annotate, forms, extract, assemble, sign
    QTest::newRow("outline") << "pdf/outline__Page6.pdf"
                             << "测试文档：大纲" << QList<int>{1, 1, 1, 1, 1, 1, 1, 1}
                             << "状态：未找到（已用宋体替代）";
    QTest::newRow("locked") << "pdf/locked__user.pdf"
                            << "测试文档：大纲" << QList<int>{0, 0, 0, 1, 1, 0, 1, 1} << "状态：未找到（已用宋体替代）";
    QTest::newRow("written here") << ""
                                  << "" << QList<int>{1, 1, 1, 1, 1, 1, 1, 1} << "状态：已加载";
}

// The ribbon's properties command shows the document's information, permissions and fonts.
void TestPdfPanel::properties()
{
    QFETCH(QString, sample);
    QFETCH(QString, title);
    QFETCH(QList<int>, perms);
    QFETCH(QString, fontState);
    PdfChildFrame* w = nullptr;
    QString path;
    if (sample.isEmpty()) {
        path = m_tmp.filePath(QStringLiteral("written.pdf"));
        QVERIFY(writePdf(path, 1));
        w = openPath(path);
    } else {
        FV_REQUIRE_SAMPLES();
        // The samples are opened as copies, so the path to compare with is taken from the opened
        // document.
        w = sample.contains(QLatin1String("locked")) ? openLocked() : openSample(sample);
        path = w ? w->getDoc()->fileName() : QString();
    }
    QVERIFY(w);
    QMap<QString, QString> seen;
    QList<int> shownPerms;
    QStringList fonts;
    // Queued after the file is open, because openLocked queues a result and sets and clears a hook
    // of its own. 0 is QDialog::Rejected, so the dialog ends without OK.
    FVTestSeams::queueDialogResult(0);
    // What the dialog shows is copied into locals here, while it is up. The locals are captured by
    // reference, so the hook must not be called once this test has returned.
    FVTestSeams::setDialogHook([&](FVDialog* d) {
        auto* dlg = qobject_cast<FVDocPropDialog_Pdf*>(d);
        if (!dlg)
            return;
        seen["name"] = dlg->fileNameLabel()->text();
        seen["path"] = dlg->pathLabel()->text();
        seen["type"] = dlg->docTypeLabel()->text();
        // The line edits are stored under running numbers: three entries exist already, so the
        // keys start at "3". The checks below look at the values alone, which keeps them
        // independent of the order of the fields.
        for (QLineEdit* e : dlg->findChildren<QLineEdit*>())
            seen[QString::number(seen.size())] = e->text();
        for (QComboBox* c : dlg->permissionBoxes())
            shownPerms << c->currentIndex();
        fonts = treeLines(dlg->fontList());
    });
    runProperties(w);
    QCOMPARE(FVTestSeams::dialogs().last(), QStringLiteral("文档属性"));
    QCOMPARE(seen["name"], QFileInfo(path).fileName());
    // The dialog must shorten the path just as the static function does with 61; fitWidthPath
    // tests that function by itself.
    QCOMPARE(seen["path"], FVDocPropDialog_Pdf::GetFitWidthPath(path, QFileInfo(path).fileName(), 61));
    QCOMPARE(seen["type"], QStringLiteral("普通文档"));
    QCOMPARE(shownPerms, perms);
    if (!title.isEmpty()) {
        QVERIFY(seen.values().contains(title));
        QVERIFY(seen.values().contains(QStringLiteral("测试")));
        QVERIFY(seen.values().contains(QStringLiteral("outline sample")));
    }
    // The state is a child line under its font, hence the added space. One font in that state is
    // enough.
    QVERIFY2(!fonts.isEmpty() && fonts.contains(QStringLiteral(" ") + fontState), qPrintable(fonts.join('|')));
}

void TestPdfPanel::propertiesOk_data()
{
    QTest::addColumn<bool>("modified");
    QTest::newRow("unchanged") << false;
    QTest::newRow("with an annotation") << true;
}

// OK writes only a changed document: an unchanged file keeps its bytes and its time.
void TestPdfPanel::propertiesOk()
{
    QFETCH(bool, modified);
    const QString path = m_tmp.filePath(QStringLiteral("ok%1.pdf").arg(modified));
    QVERIFY(writePdf(path, 2));
    // An hour back, so that any write shows in the time. With the present time, a write within the
    // same second would go unnoticed.
    const QDateTime oldTime = QDateTime::currentDateTime().addSecs(-3600);
    {
        // The inner block closes the file before its bytes are read and the document is opened.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(oldTime, QFileDevice::FileModificationTime));
    }
    const QByteArray before = fvReadBytes(path);
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    if (modified)
        QVERIFY(w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(50, 50, 80, 40)));
    FVTestSeams::queueDialogResult(1);
    // The button is really clicked, as the saving belongs to OK; a queued result alone would not
    // press it.
    FVTestSeams::setDialogHook([](FVDialog* d) {
        if (auto* ok = d->findChild<QPushButton*>(QStringLiteral("dlgOK")))
            ok->click();
    });
    runProperties(w);
    // Each comparison has to come out true for the unchanged document and false for the changed
    // one.
    QCOMPARE(fvReadBytes(path) == before, !modified);
    // Compared in whole seconds, since a file system may store the time less finely than QDateTime
    // does.
    QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch() == oldTime.toSecsSinceEpoch(), !modified);
    // Holds in both rows: one document was never changed, the other has been saved by OK.
    QVERIFY(!w->getDoc()->isDocModifyed());
}

void TestPdfPanel::fitWidthPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    const QString name10 = QStringLiteral("abcdef.pdf");
    const QString dir70 = QStringLiteral("/") + QString(69, QLatin1Char('d'));
    QTest::newRow("short") << "/home/u/docs/a.pdf"
                           << "a.pdf"
                           << "/home/u/docs/a.pdf";
    // The directory has 70 bytes and the name 9, with the slash 80 in all. The result keeps the
    // name whole and cuts the directory: 48 + 4 for ".../" + 9 = 61, exactly the limit.
    QTest::newRow("80 bytes, name 9") << dir70 + "/" + name10.left(9) << name10.left(9)
                                      << dir70.left(48) + ".../" + name10.left(9);
    // A CJK name of 41 bytes in UTF-8: both cuts fall inside a character, which is dropped.
    const QString dir = QStringLiteral("/") + QString(38, QLatin1Char('d')) + QStringLiteral("/");
    const QString cjk = QStringLiteral("文档名称甲乙丙丁戊己庚辛壬.p");
    // Here the directory of 40 bytes stays whole and the name is cut in its middle. The result has
    // 40 + 9 + 3 + 5 = 57 bytes; it stays below 61 because characters that were cut through are
    // dropped.
    QTest::newRow("cjk name") << dir + cjk << cjk << dir + QStringLiteral("文档名...壬.p");
}

void TestPdfPanel::fitWidthPath()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(FVDocPropDialog_Pdf::GetFitWidthPath(path, name, 61), shown);
}

// ---------------------------------------------------------------- insert dialogs

void TestPdfPanel::insertDialogs_data()
{
    // `side` is the index in the location box, 0 for before the page and 1 for after it.
    // `insertAt` is the page number the dialog should report, so "after 4" gives 5, and -1 marks a
    // page that must be refused. The document has 6 pages, which makes 7 the first one past the
    // end.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("insertAt");
    QTest::newRow("page 4") << 4 << 0 << 4;
    QTest::newRow("page 4, after") << 4 << 1 << 5;
    QTest::newRow("page 0") << 0 << 0 << -1;
    QTest::newRow("past the end") << 7 << 0 << -1;
}

// Both dialogs insert before the given page unless told otherwise, and refuse a page the
// document does not have while staying open.
void TestPdfPanel::insertDialogs()
{
    QFETCH(int, page);
    QFETCH(int, side);
    QFETCH(int, insertAt);
    QVERIFY(writePdf(m_tmp.filePath(QStringLiteral("i.pdf")), 6));
    // The blank-page dialog is given a page number and the window but no document, so the file has
    // to be open before it is built.
    QVERIFY(openPath(m_tmp.filePath(QStringLiteral("i.pdf"))));
    FVInsertEmptyPageDlg_Pdf blank(page, m_mw);
    FVInsertFileDlg_Pdf file(page, m_tmp.filePath(QStringLiteral("i.pdf")), m_mw);
    // Both dialogs use the same object names for their fields, so one loop can drive them.
    for (FVDialog* d : QList<FVDialog*>{&blank, &file}) {
        QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("assignPage"))->text(), QString::number(page));
        QVERIFY(d->findChild<QRadioButton*>(QStringLiteral("insertAssign"))->isChecked());
        d->findChild<QComboBox*>(QStringLiteral("location"))->setCurrentIndex(side);
        const int boxes = FVTestSeams::messageBoxes().size();
        // Queued before the click, because a refused page brings up the message box from inside
        // it.
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
        // Shown without a loop of its own, so the test goes on and can click the button itself.
        d->show();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        if (insertAt < 0) {
            QCOMPARE(FVTestSeams::messageBoxes().size(), boxes + 1);
            QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请指定插入位置！"));
            QVERIFY(d->isVisible());
        } else {
            QCOMPARE(FVTestSeams::messageBoxes().size(), boxes);
            QCOMPARE(d->result(), int(QDialog::Accepted));
        }
    }
    // The numbers are read after both dialogs were accepted; the rows with a refused page have
    // none to compare.
    if (insertAt > 0) {
        QCOMPARE(blank.getInsertPageNo(), insertAt);
        QCOMPARE(file.getInsertPageNo(), insertAt);
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPdfPanel)
#include "tst_pdfpanel.moc"
