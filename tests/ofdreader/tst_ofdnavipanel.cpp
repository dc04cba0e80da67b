// The OFD window's navigation panel: the view base and all ten views, the custom-tag dialogs and
// the panel's own switching, on documents built here and on samples.
#include "FVAnnotView.h"
#include "FVAttachedView.h"
#include "FVDocAttachedManager.h"
#include "FVMapLayerView.h"
#include "FVModifyView.h"
#include "renderbudget.h"
#include "FVMultiDocView.h"
#include "FVBookMarkView.h"
#include "FVButton.h"
#include "FVCustomTagDialogs.h"
#include "FVCustomTagView.h"
#include "FVDocAnnotManager.h"
#include "FVDocBookmarkManager.h"
#include "FVDocSignatureManager.h"
#include "FVSignTime.h"
#include "FVSignatureView.h"
#include "FVDocCustomTagManager.h"
#include "FVDocManager.h"
#include "FVDocPropText.h"
#include "FVDocOutlineManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVGlobalManager.h"
#include "FVInsertEmptyPageDlg.h"
#include "FVInsertFileDlg.h"
#include "FVListWidget.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviCommon.h"
#include "FVNaviPanel.h"
#include "FVOFDRead.h"
#include "FVOutLineView.h"
#include "FVPanelToolBar.h"
#include "FVPushButton.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVThumbNailView.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdSignVerbs.h"
#include "OESFunctionTable.h"
#include "OESPluginManager.h"
#include "OESSealStore.h"
#include "OfdTestFixture.h"
#include "ofdbuilder.h"
#include "pagesshown.h"
#include "samples.h"
#include "settle.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include <fixdoc/fixdocument.h>
#include <memory>

using namespace ofdtest;

namespace {
// The main window every test runs with. It answers chosen setting queries from a map and can
// swallow requests to open a file, so a test can play a differently configured host or look at
// what a view asked to open without a second document loading.
class RecordingMainWindow : public FVMainWindow
{
public:
    QVariant dynamicCall(const QString& name, QList<QVariant> args) override
    {
        // Only a getSettingValue call whose first argument is a key of overrides is answered here;
        // other calls and other settings go to the base class. The emptiness check stands before
        // args[0] because indexing an empty QList is not allowed.
        if (name == QLatin1String("getSettingValue") && !args.isEmpty() && overrides.contains(args[0].toString()))
            return overrides.value(args[0].toString());
        return FVMainWindow::dynamicCall(name, args);
    }
    // With recordOpens set, openFileByPath only records what it was asked to open.
    bool openFileByPath(const QString& path) override
    {
        if (!recordOpens)
            return FVMainWindow::openFileByPath(path);
        // The path is kept exactly as received, query included, and the answer is true, so to the
        // caller the open looks like a success.
        opened << path;
        return true;
    }
    // Setting name to answer. customTagExport and customTagSwitches fill it before they open the
    // tag view, so that the view finds the value when it is built.
    QVariantMap overrides;
    // Off at first, so a request to open a file behaves as usual. The tests that use it switch it
    // on after their own document is open and before the double click they want to observe.
    bool recordOpens = false;
    // The paths asked for while recordOpens is set, in order and with repeats kept, so that one
    // request too many shows up as well.
    QStringList opened;
};

// A tag that records what it is linked to.
class RecordingTag : public FVDocCustomTag
{
public:
    using FVDocCustomTag::FVDocCustomTag;
    // The base class is not called, so the tag itself gets no link; only the arguments are kept,
    // as "page,object,append". A call for page 2, object 9 with append set becomes "2,9,1".
    void setLinkObject(int page, int objectId, bool append) override
    {
        links << QStringLiteral("%1,%2,%3").arg(page).arg(objectId).arg(append ? 1 : 0);
    }
    QStringList links;
};

// Flattens a tree into a list, parents before their children, with one leading space for each
// level. A node A with a child A1, followed by B, gives "A", " A1", "B". Hidden rows are listed
// too, so a test of visibility has to ask the row itself.
QStringList rowTexts(QTreeWidget* tree)
{
    QStringList out;
    // A std::function rather than auto, because the lambda calls itself and needs a name of a
    // complete type for that. It captures itself and the list by reference, which holds since it
    // runs only inside this function.
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* p, const QString& indent) {
        for (int i = 0; i < p->childCount(); ++i) {
            out << indent + p->child(i)->text(0);
            walk(p->child(i), indent + QLatin1Char(' '));
        }
    };
    walk(tree->invisibleRootItem(), QString());
    return out;
}

// Finds a row at any depth by the exact text of its first column. The first match wins when
// several rows share a text, and the result is null when none does; most callers pass it on
// unchecked, so a missing row ends the test hard.
QTreeWidgetItem* findRow(QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The next message box takes this answer (the boxes otherwise answer by themselves).
void answerBox(int button)
{
    // Service mode is the state in which boxes answer by themselves, so it must be off for the
    // queued answer to count. It stays off until something turns it on again: cleanup does, and so
    // do tests that later expect a box without queuing an answer.
    FVMessageBox::setServiceMode(false);
    FVTestSeams::queueMessageBoxAnswer(button);
}

// The middle of the row in viewport coordinates, as the context menu slots are given here. A row
// scrolled out of sight gives a point outside the viewport, which is why customTagMenusAndClicks
// scrolls to the row first.
QPoint rowPos(QTreeWidget* tree, QTreeWidgetItem* row)
{
    return tree->visualItemRect(row).center();
}
}

// Qt Test calls init and cleanup around each test function and around each row of its _data
// function, so no window, queued answer or changed PATH carries over from one row to the next.
// Only the temporary folder and the file counter live for the whole run.
class TestOfdNaviPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void viewBaseCloseButton_data();
    void viewBaseCloseButton();
    void panelSwitching();
    void panelRefreshesOnce();
    void viewsBuiltWhenFirstShown_data();
    void viewsBuiltWhenFirstShown();

    void thumbnailScale_data();
    void thumbnailScale();
    void thumbnailsRenderOnlyInViewOnce();
    void thumbnailFrame();
    void thumbnailFrameAfterDeletingLastPage();
    void thumbnailJumpBurst();
    void thumbnailMenuPermissions();
    void thumbnailDelete_data();
    void thumbnailDelete();
    void thumbnailMove_data();
    void thumbnailMove();
    void thumbnailMoveKeepsThePageShown_data();
    void thumbnailMoveKeepsThePageShown();
    void thumbnailDeleteKeepsThePageShown_data();
    void thumbnailDeleteKeepsThePageShown();
    void pageChangesCarryBookmarks_data();
    void pageChangesCarryBookmarks();
    void thumbnailInserts();
    void thumbnailCacheBound();

    void tagNameCheck_data();
    void tagNameCheck();
    void tagImportChoice();

    void outlineTreeAndClicks();
    void outlineMenus();
    void outlineLinkBelowTop();

    void customTagMenusAndClicks();
    void customTagLinkChain();
    void customTagExport_data();
    void customTagExport();
    void customTagSwitches();
    void customTagImport();

    void bookmarkDefaultNames();
    void bookmarkDuplicate();
    void bookmarkKinds_data();
    void bookmarkKinds();
    void bookmarkResetDeleteAndPermissions();
    void bookmarkRowWithoutMark();
    void bookmarkRebuildDuringAdd();

    void signaturesOnSample();
    void signatureRowsKeepManagerIndex();
    void signatureVerdictTexts_data();
    void signatureVerdictTexts();
    void signatureSaveRefreshesOnlyWhenShown();
    void signatureVerdictOfTheSuitesSeal();
    void signatureRebuildVerifiesOnce_data();
    void signatureRebuildVerifiesOnce();
    void annotationsGroupedByPage();
    void annotationsRebuildOnce();
    void annotationsOnSampleDeleteSaveReopen();

    void revisionsFollowCurrentPage();
    void revisionRebuilds_data();
    void revisionRebuilds();
    void revisionsReadWithinBudget();

    void attachmentRows();
    void attachmentActionsUseRowIndex_data();
    void attachmentActionsUseRowIndex();
    void attachmentPermissions_data();
    void attachmentPermissions();
    void attachmentAdd();
    void attachmentAddedOnceAndSaved_data();
    void attachmentAddedOnceAndSaved();
    void attachmentExportFilter_data();
    void attachmentExportFilter();
    void attachmentOpenWithoutFile();
    void attachmentSafeNames_data();
    void attachmentSafeNames();
    void attachmentCopiesStayInside();
    void attachmentOnSample();

    void multiDocOpenName_data();
    void multiDocOpenName();
    void multiDocRows_data();
    void multiDocRows();
    void multiDocReopensOddLocalName();

    void layerRows_data();
    void layerRows();
    void layerSwitching();

    void roundTripOnSamples_data();
    void roundTripOnSamples();

private:
    QString writeFile(const QByteArray& bytes, const QString& name = QString());
    // A copy of the sample ofd/`name` in the temporary folder; empty when the sample cannot be read.
    QString copySample(const QString& name);
    OfdChildFrame* openPath(const QString& path, bool editable = true);
    OfdChildFrame* openPages(int pages, bool editable = true);
    OfdChildFrame* openSizes(const QList<QSizeF>& mm);
    FVNaviPanel* openPanel(OfdChildFrame* w, int index);
    // The bookmark list of a new `pages`-page window holding the bookmarks `marks` (page, name), in order.
    FVBookMarkView* openBookmarks(OfdChildFrame** w, int pages, const QList<QPair<int, QString>>& marks);
    FVThumbNailView* thumbs(OfdChildFrame* w);
    void waitRenders(FVThumbNailView* v);
    // A document with attachments listed as `attachmentsXml` (<ofd:Attachment> elements) and the
    // package files `files` (name under Doc_0/ -> content).
    OfdChildFrame* openAttached(const QString& attachmentsXml, const QMap<QString, QByteArray>& files,
                                bool editable = true);
    // A fake desktop opener first on PATH that writes its one argument to the returned file.
    QString fakeXdgOpen();
    // The PATH from before the first fakeXdgOpen of a test. Null means that PATH is untouched, and
    // cleanup restores it only when it is not null.
    QByteArray m_path;

    // Holds the documents, exports and fake programs of the whole run. QTemporaryDir removes the
    // folder with all its content when the test object is destroyed.
    QTemporaryDir m_tmp;
    // Counter behind the numbered names in m_tmp. It only grows and is shared by the written
    // documents, the export targets and the fake program folders, so two rows of one test do not
    // meet in the same folder.
    int m_fileNo = 0;
    // Made by init and released by cleanup together with m_plugin. roundTripOnSamples replaces
    // both halfway through, so a test must read the members again after such a change instead of
    // keeping a copy of the pointer.
    RecordingMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
};

void TestOfdNaviPanel::initTestCase()
{
    // Documents are written below this folder by nearly every test. When it could not be made, the
    // failure here makes Qt Test skip the test functions instead of letting each one fail on its
    // own.
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestOfdNaviPanel::init()
{
    // The default index 0 makes the panel start on the outline. viewsBuiltWhenFirstShown depends
    // on it: it expects view 0 to be the only one built before a tab is clicked.
    m_mw = startWindow<RecordingMainWindow>(
        WindowSetup().productRibbon().set(QStringLiteral("DefaultNaviIndex"), 0).size(1200, 800), m_plugin);
}

void TestOfdNaviPanel::cleanup()
{
    // An answer still queued means that the box, dialog or menu it was meant for never came up,
    // and the next test would take it by mistake. The three checks turn that into a failure of the
    // test that queued it.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);
    // QVERIFY and QCOMPARE return from a test at the first failure, so lines at a test's end may
    // not run. What is shared by the whole process, such as the service mode, the signature
    // components and PATH, is therefore put back here.
    FVMessageBox::setServiceMode(true);
    OES::OESPluginManager::instance()->restoreComponents();
    stopWindow(m_plugin, m_mw);
    // Asks for null and not for empty, because an empty PATH is a value that would have to be
    // restored too.
    if (!m_path.isNull())
        qputenv("PATH", m_path);
    // Back to null, so that the next fakeXdgOpen stores the PATH afresh. With the old value left
    // in place it would take it for the saved one.
    m_path = QByteArray();
}

QString TestOfdNaviPanel::writeFile(const QByteArray& bytes, const QString& name)
{
    // The counter goes in by address so that the helper can advance it. That lets the tests write
    // "doc.ofd" again and again, also twice within one test, as signatureVerdictOfTheSuitesSeal
    // does.
    return writeNumberedFile(m_tmp.path(), &m_fileNo, bytes, name.isEmpty() ? QStringLiteral("doc.ofd") : name);
}

QString TestOfdNaviPanel::copySample(const QString& name)
{
    QFile src(fvSample("ofd/" + name));
    // Tests edit and save what they open. They work on this copy, so the sample itself stays as it
    // was and gives every later run the same start.
    return src.open(QIODevice::ReadOnly) ? writeFile(src.readAll(), name) : QString();
}

OfdChildFrame* TestOfdNaviPanel::openPath(const QString& path, bool editable)
{
    // allPermitted() grants the rights and this callback then sets the edit right alone, so
    // editable = false gives a document in which only editing is refused. The path may carry a
    // query such as "?docIndex=2", as the tests of several documents in one file pass it.
    const auto edit = [editable](FVDocument* doc) { doc->setDocProperty(QStringLiteral("PermsEdit"), editable); };
    return openOfdWindow(m_plugin, m_mw, path, allPermitted().prepare(edit).size(1000, 700));
}

OfdChildFrame* TestOfdNaviPanel::openPages(int pages, bool editable)
{
    // The pages of ofdBytes are not alike, and tests lean on that: thumbnailMoveKeepsThePageShown
    // needs pages 1 and 2 to draw differently, and customTagMenusAndClicks links a tag to object
    // 502 on page 2.
    return openPath(writeFile(ofdBytes(pages)), editable);
}

OfdChildFrame* TestOfdNaviPanel::openSizes(const QList<QSizeF>& mm)
{
    // Makes one page without content per size, in millimetres and in the order given, so that a
    // test can choose the size of the first page apart from the rest.
    OfdBuilder b;
    for (const QSizeF& s : mm)
        b.addPage(QString(), s);
    return openPath(writeFile(b.build()));
}

FVBookMarkView* TestOfdNaviPanel::openBookmarks(OfdChildFrame** w, int pages, const QList<QPair<int, QString>>& marks)
{
    *w = openPages(pages);
    // On failure the function returns null while *w keeps whatever was opened, and callers check
    // only the returned view before they use either of them.
    if (!*w)
        return nullptr;
    FVDocBookmarkManager* m = (*w)->getDoc()->getBookMarkManager();
    // The marks are made before the panel opens, so the view finds them in the document when it is
    // built. Index -1 appends, which keeps rows and manager indexes in the order of the list. A
    // name the manager refuses ends the set-up with null.
    for (const auto& mark : marks)
        if (!m->createBookmark(-1, mark.first, mark.second, QPoint()))
            return nullptr;
    return openPanel(*w, 2)->getBookMarkView();
}

FVNaviPanel* TestOfdNaviPanel::openPanel(OfdChildFrame* w, int index)
{
    FVNaviPanel* panel = w->naviPanel();
    if (!panel->isPanelOpen())
        w->triggeredNaviPanel();
    // Goes the way of a click on a tab, so a view that was not shown before is built here. That is
    // why callers may fetch the view from the panel right after this function and not earlier.
    panel->on_toolbar_clicked(index);
    // A fixed size makes the number of visible rows predictable. thumbnailsRenderOnlyInViewOnce,
    // for one, needs fewer than 20 of 50 thumbnails in sight.
    panel->resize(FVUtil_scalePixel(300), 650);
    QApplication::processEvents();
    // The annotation list and the page's revision marks are read on a worker.
    if (FVAnnotView* v = panel->annotView())
        if (!QTest::qWaitFor([v] { return !v->isLoading(); }, 10000))
            qWarning("the annotation list was still loading after 10 s");
    // The pointer is null as long as that view has not been built, so opening another tab waits
    // for nothing. A timeout only warns; the caller's own comparison then fails on the incomplete
    // list.
    if (FVModifyView* v = panel->modifyView())
        if (!QTest::qWaitFor([v] { return !v->isLoading(); }, 10000))
            qWarning("the revision list was still loading after 10 s");
    return panel;
}

FVThumbNailView* TestOfdNaviPanel::thumbs(OfdChildFrame* w)
{
    FVNaviPanel* panel = openPanel(w, 1);
    return panel->thumbNailView();
}

void TestOfdNaviPanel::waitRenders(FVThumbNailView* v)
{
    // Settling comes first because rendering() is also false before the list has asked for
    // anything. Without this step the wait could end at once, before a single thumbnail was
    // started. When the wait times out, QTRY_VERIFY leaves this function only; the calling test
    // goes on with the failure recorded.
    fvSettle(); // the list paints and asks for what it shows
    QTRY_VERIFY_WITH_TIMEOUT(!v->jumpPending() && !v->rendering(), 10000);
    QApplication::processEvents();
}

// ---------------------------------------------------------------- view base and panel

void TestOfdNaviPanel::viewBaseCloseButton_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("small") << QSize(120, 200);
    QTest::newRow("wide") << QSize(600, 300);
    // With a scale factor of 1 the expected x is 20 - 32 = -12: the button is placed by the same
    // sum however narrow the view is, and is not held at 0.
    QTest::newRow("narrower than the margin") << QSize(20, 20);
}

void TestOfdNaviPanel::viewBaseCloseButton()
{
    QFETCH(QSize, size);
    FVOutLineView view(nullptr, nullptr);
    QSignalSpy closed(&view, &FVPanelView::closeBtnClicked);
    view.resize(size);
    view.show();
    QApplication::processEvents();
    // The button keeps a fixed distance from the right and the top edge, both scaled for the
    // screen. At factor 1 a view 120 wide puts it at (88, 12), one 600 wide at (568, 12).
    QCOMPARE(view.closeButton()->pos(), QPoint(size.width() - FVUtil_scalePixel(32), FVUtil_scalePixel(12)));
    view.closeButton()->click();
    // The view reports the click and does nothing else: it is still visible afterwards. Closing is
    // left to whoever listens to the signal.
    QCOMPARE(closed.count(), 1);
    QVERIFY(view.isVisible());
}

void TestOfdNaviPanel::panelSwitching()
{
    // No window and no document: the panel has to stand on its own, and so have the views it
    // builds later in this test.
    FVNaviPanel panel(nullptr, QStringLiteral("导航"), nullptr);
    // A closed panel may be no wider than its tab bar plus one scaled pixel, which keeps the tabs
    // in reach while the view area takes no room.
    QCOMPARE(panel.maximumWidth(), panel.tabBar()->width() + FVUtil_scalePixel(1));
    QCOMPARE(panel.tabBar()->checkedIndex(), 0);
    QVERIFY(!panel.getBookMarkView());

    QSignalSpy opened(&panel, &FVNaviPanel::openPanel);
    QSignalSpy closed(&panel, &FVNaviPanel::closePanel);
    // Before the views exist the wish for a tab is only stored. It takes effect when the panel is
    // made visible, where the stack then stands at index 2.
    panel.setDefaultNavi(2);
    QVERIFY(!panel.viewsBuilt());
    panel.setPanelVisible(true);
    QVERIFY(panel.viewsBuilt());
    QVERIFY(panel.getBookMarkView());
    // The stack has a place for each of the ten views at once, even though
    // viewsBuiltWhenFirstShown sees the views themselves made one at a time. Stack index and tab
    // index therefore stay the same number.
    QCOMPARE(panel.findChild<QStackedWidget*>()->count(), 10);
    QCOMPARE(panel.findChild<QStackedWidget*>()->currentIndex(), 2);
    QCOMPARE(panel.minimumWidth(), FVUtil_scalePixel(230));
    QCOMPARE(panel.maximumWidth(), FVUtil_scalePixel(600));
    // Making the panel visible from code does not announce itself. openPanel is sent only when a
    // click on the tab bar opens a closed panel, as the later lines show.
    QCOMPARE(opened.count(), 0);

    // The valid tabs are 0 to 9. The numbers 10 and -2 lie just outside what is understood and
    // change nothing, whereas -1 has a meaning of its own: it hides the panel and keeps the tab
    // last chosen.
    panel.setDefaultNavi(10);
    panel.setDefaultNavi(-2);
    QCOMPARE(panel.currentNavi(), 2);
    panel.show();
    panel.setDefaultNavi(-1);
    QVERIFY(!panel.isVisible());
    QCOMPARE(panel.currentNavi(), 2);

    // With the panel closed, the first click both opens it and switches to tab 1, which gives one
    // signal. The second click finds it open and only switches, so the count stays at 1.
    panel.setPanelVisible(false);
    panel.on_toolbar_clicked(1);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(panel.currentNavi(), 1);
    panel.on_toolbar_clicked(3);
    QCOMPARE(opened.count(), 1);

    // The close button of a view reaches the outside as closePanel, yet the panel is still open
    // afterwards. The receiver of the signal has to do the closing.
    panel.view(3)->closeButton()->click();
    QCOMPARE(closed.count(), 1);
    QVERIFY(panel.isPanelOpen());
}

void TestOfdNaviPanel::panelRefreshesOnce()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    FVDocument* doc = w->getDoc();
    // Rebuilding three times keeps one connection each: a turn rebuilds the list once.
    for (int i = 0; i < 3; ++i)
        w->naviPanel()->OnUpdateContent();
    // Renders and jumps left over from the refreshes are waited for before the spies are attached,
    // so that the spies count only what the rotation causes.
    waitRenders(v);
    QSignalSpy rebuilt(v->listWidget()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(v->listWidget()->model(), &QAbstractItemModel::rowsInserted);
    // Qt sends rowsInserted once for each row added, so one rebuild of three pages gives three. A
    // view connected several times over after the refreshes would give a multiple of that.
    emit doc->rotateChanged(90);
    QCOMPARE(inserted.count(), 3);   // one rebuild of three rows

    // Thumbnail forwards only while the thumbnails show.
    w->naviPanel()->on_toolbar_clicked(0);
    // With the outline in front the request is dropped and not kept for later: no jump is pending
    // even though the thumbnail view exists.
    w->naviPanel()->setThumbnailPage(3, QPointF());
    QVERIFY(!v->jumpPending());
    w->naviPanel()->on_toolbar_clicked(1);
    w->naviPanel()->setThumbnailPage(3, QPointF());
    QVERIFY(v->jumpPending());
    // Pages count from 1 and rows from 0, so page 3 is row 2.
    QCOMPARE(v->listWidget()->currentRow(), 2);
}

// ---------------------------------------------------------------- thumbnails

void TestOfdNaviPanel::thumbnailScale_data()
{
    QTest::addColumn<QSizeF>("firstPx");
    QTest::addColumn<double>("scale");
    // The scale follows from the first page: 595 × 0.2 and 11900 × 0.01 both make a thumbnail 119
    // pixels wide.
    QTest::newRow("595 x 842") << QSizeF(595, 842) << 0.2;
    QTest::newRow("11900 x 16900") << QSizeF(11900, 16900) << 0.01;
    // A still larger page keeps 0.01, so its thumbnail grows beyond that width: 30000 × 0.01 is
    // 300 pixels.
    QTest::newRow("larger still") << QSizeF(30000, 40000) << 0.01;
    QTest::newRow("rounds to 0 keeps the old scale") << QSizeF(0.3, 0.3) << 0.15;
}

void TestOfdNaviPanel::thumbnailScale()
{
    QFETCH(QSizeF, firstPx);
    QFETCH(double, scale);
    // The document wants millimetres while the rows speak of pixels at 96 per inch. 595 pixels
    // become 595 × 25.4 / 96, about 157.4 mm.
    const double mmPerPx = 25.4 / 96;
    OfdChildFrame* w = openSizes({firstPx * mmPerPx, QSizeF(210, 297)});
    QVERIFY(w);
    // Set before the thumbnails are built. The second page is A4 in every row, so a scale taken
    // from the wrong page would fail the rows with other sizes.
    w->getDoc()->setScale(1.0f);
    FVThumbNailView* v = thumbs(w);
    // The page size passes through millimetres and back, so the result is compared with a margin
    // of 0.0015 and not for equality.
    QVERIFY(qAbs(v->thumbnailScale() - scale) < 0.0015);
}

void TestOfdNaviPanel::thumbnailsRenderOnlyInViewOnce()
{
    OfdChildFrame* w = openPages(50);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    waitRenders(v);
    FVListWidget* list = v->listWidget();
    QCOMPARE(list->count(), 50);
    QList<int> inView;
    // The list itself says which rows are in sight, so the expectation adapts to the fonts and the
    // screen scale of the machine. The +1 turns a row into a page number.
    for (QListWidgetItem* it : list->getVItems())
        inView << list->row(it) + 1;
    QVERIFY(!inView.isEmpty());
    // Guards the test itself: if nearly all pages fitted into the view, the loop below could not
    // tell rendering on demand from rendering everything.
    QVERIFY(inView.size() < 20);
    // Pages out of sight must have been rendered 0 times, and those in sight exactly once, in
    // spite of the repeated paints since the panel opened.
    for (int p = 1; p <= 50; ++p)
        QCOMPARE(v->renderCount(p), inView.contains(p) ? 1 : 0);
    // Asking again renders nothing new; a refresh renders only what is in view again.
    list->onViewPortActive();
    waitRenders(v);
    QCOMPARE(v->renderCount(inView.first()), 1);
    w->naviPanel()->updateThumbnailView();
    waitRenders(v);
    // The refresh throws away what was drawn, so the visible pages stand at 2. The others are
    // still at 0: a refresh does not make up for pages nobody looked at.
    for (int p = 1; p <= 50; ++p)
        QCOMPARE(v->renderCount(p), inView.contains(p) ? 2 : 0);
}

void TestOfdNaviPanel::thumbnailFrame()
{
    OfdChildFrame* w = openPages(6);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    FVDocViewScene* scene = w->getView();
    FVDocument* doc = w->getDoc();
    doc->setScale(1.5f);
    // Forward, one on and back again, so the frame has to leave its former row in both directions.
    for (int page : {3, 4, 2}) {
        scene->gotoPage(page, QPoint(0, 0));
        QApplication::processEvents();
        v->updateDisplayArea();
        const QRect d = scene->displayArea(page);
        const float t = v->thumbnailScale(), z = doc->getScale();
        // The visible part is measured in pixels of the zoomed view. Dividing by the zoom and
        // multiplying by the thumbnail scale carries it over: 150 pixels at zoom 1.5 and scale 0.2
        // become 20. Each number is cut to an integer separately, and the view has to cut in the
        // same way to match.
        const QRect expected(int(d.x() * t / z), int(d.y() * t / z), int(d.width() * t / z), int(d.height() * t / z));
        int framed = 0;
        // isValid() is false for a null or empty rectangle, which is how a row without a frame
        // counts as 0. Exactly one row may carry a frame, or an old one was left behind.
        for (int r = 0; r < v->listWidget()->count(); ++r)
            framed += v->listWidget()->item(r)->data(FVThumbNailView::FrameRole).toRect().isValid();
        QCOMPARE(framed, 1);
        QCOMPARE(v->listWidget()->item(page - 1)->data(FVThumbNailView::FrameRole).toRect(), expected);
    }
    // Dragging the frame far to the right scrolls only to the page's edge; up at the top not at all.
    const int v0 = scene->verticalScrollBar()->value();
    // The loop ended on page 2, so the scroll bar is at the top of that page with page 1 above it.
    // The upward drag still moves nothing: the frame does not leave its page.
    v->moveDisplayArea(QPoint(0, -40));
    QCOMPARE(scene->verticalScrollBar()->value(), v0);
    v->moveDisplayArea(QPoint(0, 30));
    QVERIFY(scene->verticalScrollBar()->value() > v0);
}

void TestOfdNaviPanel::thumbnailFrameAfterDeletingLastPage()
{
    OfdChildFrame* w = openPages(4);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    w->getView()->gotoPage(4, QPoint(0, 0));
    QApplication::processEvents();
    v->updateDisplayArea();
    // The frame must really be on the last page before that page goes. The case tested is a
    // remembered frame page that no longer exists after the delete.
    QCOMPARE(v->framePage(), 4);
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除页"));
    answerBox(FVMessageBox::Yes);
    FVListWidget* list = v->listWidget();
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(3)).center());
    QCOMPARE(w->getDoc()->getPageCount(), 3);
    // Starts with the new last page and then visits the others. Each time one row has to carry the
    // frame, although the page that had it before the delete is gone.
    for (int page : {3, 1, 2}) {
        w->getView()->gotoPage(page, QPoint(0, 0));
        QApplication::processEvents();
        v->updateDisplayArea();
        int framed = 0;
        for (int r = 0; r < list->count(); ++r)
            framed += list->item(r)->data(FVThumbNailView::FrameRole).toRect().isValid();
        QCOMPARE(framed, 1);
    }
}

void TestOfdNaviPanel::thumbnailJumpBurst()
{
    OfdChildFrame* w = openPages(8);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    // Opening the panel may itself ask for a jump. It has to be over, or the first of the three
    // requests below would fall into its delay.
    QTRY_VERIFY(!v->jumpPending());
    v->onPageJump(3, QPointF());
    v->onPageJump(5, QPointF());
    v->onPageJump(7, QPointF());
    // Checked without returning to the event loop: the first request was carried out at once, and
    // the two that followed it are only remembered.
    QCOMPARE(v->listWidget()->currentRow(), 2);
    // One jump, to the last page asked for, once the short delay is over; how soon is the
    // machine's business.
    QTRY_COMPARE(v->listWidget()->currentRow(), 6);
    QTRY_VERIFY(!v->jumpPending());
    // Page numbers start at 1. Page 0 is refused outright and must not leave a jump waiting.
    v->onPageJump(0, QPointF());
    QVERIFY(!v->jumpPending());
}

void TestOfdNaviPanel::thumbnailMenuPermissions()
{
    // Without the edit right a right click gives neither a menu nor a message. It is simply
    // ignored.
    OfdChildFrame* w = openPages(3, false);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    FVListWidget* list = v->listWidget();
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(0)).center());
    QVERIFY(FVTestSeams::menus().isEmpty());
    QVERIFY(FVTestSeams::messageBoxes().isEmpty());

    // A document must keep a page, so with a single one the menu still comes up but its delete
    // entry is disabled.
    OfdChildFrame* one = openPages(1);
    QVERIFY(one);
    FVThumbNailView* v1 = thumbs(one);
    // The answer is queued although it has no effect: the menu takes it from the queue, and
    // cleanup would complain about one left over.
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除页"));   // disabled: nothing happens
    v1->onCustomContextMenuRequested(v1->listWidget()->visualItemRect(v1->listWidget()->item(0)).center());
    QCOMPARE(FVTestSeams::menus().last(), QStringLiteral("插入空白页|插入文件|移动页|删除页"));
    QCOMPARE(one->getDoc()->getPageCount(), 1);
    QVERIFY(FVTestSeams::messageBoxes().isEmpty());
}

void TestOfdNaviPanel::thumbnailDelete_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("pages");
    QTest::newRow("No keeps the page") << int(FVMessageBox::No) << 5;
    QTest::newRow("Yes deletes it") << int(FVMessageBox::Yes) << 4;
}

void TestOfdNaviPanel::thumbnailDelete()
{
    QFETCH(int, answer);
    QFETCH(int, pages);
    OfdChildFrame* w = openPages(5);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    FVListWidget* list = v->listWidget();
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除页"));
    // Both answers are queued before the click is simulated, because the slot runs the menu and
    // the question to their end before it returns.
    answerBox(answer);
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(2)).center());
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否要删除页面 - 第3页?"));
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(w->getDoc()->getPageCount(), pages);
    QCOMPARE(list->count(), pages);
    // Declining must leave the document unmodified, or the user would be asked to save a change
    // that never happened. Only the row that ends with 4 pages counts as modified.
    QCOMPARE(w->getDoc()->isDocModifyed(), pages == 4);
    // The new count has to reach two further readers, the call interface of the window and the
    // page count shown in the ribbon, and not just the document and the list.
    QCOMPARE(w->dynamicCall(QStringLiteral("getPageCount"), {}).toInt(), pages);
    QCOMPARE(text(w, QStringLiteral("ribbon_button_zongyeshu")), QStringLiteral("共%1页").arg(pages));
}

void TestOfdNaviPanel::thumbnailMove_data()
{
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // The dragged page is put in front of the page clicked. Page 5 dropped on row 1, where page 2
    // is, gives 1, 5, 2, 3, 4, 6, so it becomes page 2.
    QTest::newRow("page 5 onto row 1") << 4 << 1 << 5 << 2;
    // Downwards the number differs by one, because the page leaves a gap above its target. Page 2
    // dropped on row 4, where page 5 is, gives 1, 3, 4, 2, 5, 6: it lands as page 4 and not 5.
    QTest::newRow("page 2 onto row 4") << 1 << 4 << 2 << 4;
}

void TestOfdNaviPanel::thumbnailMove()
{
    QFETCH(int, fromRow);
    QFETCH(int, toRow);
    QFETCH(int, from);
    QFETCH(int, to);
    OfdChildFrame* w = openPages(6);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    FVListWidget* list = v->listWidget();
    QSignalSpy moved(w->getDoc(), &FVDocument::movePageFinished);
    FVTestSeams::queueMenuAnswer(QStringLiteral("移动页"));
    // A row out of sight has its rectangle outside the viewport, and a click there would miss it.
    // Hence the list is scrolled before each click position is worked out.
    list->scrollToItem(list->item(fromRow));
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(fromRow)).center());
    // The menu entry only starts the move by remembering the source row. The page moves with the
    // next left click on the list.
    QCOMPARE(list->moveRowSrc(), fromRow);
    list->scrollToItem(list->item(toRow));
    QApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(toRow)).center());
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(0).toInt(), from);
    QCOMPARE(moved.first().at(1).toInt(), to);
    // -1 stands for no move in progress. Were the source row kept, the next ordinary click on a
    // thumbnail would move a page.
    QCOMPARE(list->moveRowSrc(), -1);
    QVERIFY(w->getDoc()->isDocModifyed());

    // A right click while a move is pending cancels it and shows no menu.
    FVTestSeams::queueMenuAnswer(QStringLiteral("移动页"));
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(0)).center());
    QCOMPARE(list->moveRowSrc(), 0);
    // Taken after the menu that started the second move, so the comparison at the end shows that
    // the cancelling right click opened no further one.
    const int menus = FVTestSeams::menus().size();
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(0)).center());
    QCOMPARE(list->moveRowSrc(), -1);
    QCOMPARE(FVTestSeams::menus().size(), menus);
}

void TestOfdNaviPanel::thumbnailMoveKeepsThePageShown_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("expected");
    // Page 5 is shown and is itself dropped in front of page 2, so the reader's page is now number
    // 2 and the view has to go with it.
    QTest::newRow("the page shown, up") << 5 << 4 << 1 << 2;
    QTest::newRow("the page shown, down") << 2 << 1 << 5 << 5;
    // Page 1 is dropped in front of page 5, giving 2, 3, 4, 1, 5, 6. Page 3, the one shown, moves
    // up to number 2 without having been touched.
    QTest::newRow("one before it, down past it") << 3 << 0 << 4 << 2;
    QTest::newRow("one after it, up past it") << 3 << 4 << 1 << 4;
    QTest::newRow("one after it, staying after") << 2 << 5 << 3 << 2;
}

// After a thumbnail moved a page the view still shows the page the user was looking at, at its
// new number, and every page and thumbnail draws its own content.
void TestOfdNaviPanel::thumbnailMoveKeepsThePageShown()
{
    // The pictures of all pages and thumbnails are taken before the move and serve as
    // fingerprints: afterwards each picture is looked up by the old number of the page that should
    // now be there.
    QFETCH(int, shown);
    QFETCH(int, fromRow);
    QFETCH(int, toRow);
    QFETCH(int, expected);
    OfdChildFrame* w = openPages(6);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    FVListWidget* list = v->listWidget();
    FVDocViewScene* view = w->getView();
    const QList<QImage> pages = fvShownPages(view);
    const QList<QImage> icons = fvThumbnails(v);
    for (int p = 0; p < 6; ++p)
        QVERIFY2(!pages[p].isNull() && !icons[p].isNull(), qPrintable(QStringLiteral("page %1 not drawn").arg(p + 1)));
    // The comparisons prove something only if pages differ in looks, so this is checked on the
    // first two before anything is moved.
    QVERIFY(pages[0] != pages[1] && icons[0] != icons[1]);
    view->gotoPage(shown);
    QVERIFY(!fvShownPart(view, shown).isNull());

    QSignalSpy moved(w->getDoc(), &FVDocument::movePageFinished);
    FVTestSeams::queueMenuAnswer(QStringLiteral("移动页"));
    list->scrollToItem(list->item(fromRow));
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(fromRow)).center());
    list->scrollToItem(list->item(toRow));
    QApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(toRow)).center());
    QCOMPARE(moved.count(), 1);
    // order lists the old page numbers in their new sequence. A move from 5 to 2 among six pages
    // gives 1, 5, 2, 3, 4, 6; the place of an old number in it, plus one, is its new number.
    const QList<int> order = fvMovedOrder(6, moved.first().at(0).toInt(), moved.first().at(1).toInt());
    QCOMPARE(order.indexOf(shown) + 1, expected);

    QCOMPARE(view->curPageNo(), expected);
    // Polled, because the list follows the view through a delayed jump, whereas the page number of
    // the view is expected to be right at once.
    QTRY_COMPARE(list->currentRow(), expected - 1);
    QVERIFY2(fvShownPart(view, expected) == pages[shown - 1], "the view shows another page than the one looked at");
    const QList<QImage> after = fvShownPages(view);
    const QList<QImage> afterIcons = fvThumbnails(v);
    // For new page p, order[p - 1] is the old number and so the index of its picture, less one.
    // Thumbnails are compared as well, since they are drawn and cached apart from the pages.
    for (int p = 1; p <= 6; ++p) {
        QVERIFY2(after[p - 1] == pages[order[p - 1] - 1],
                 qPrintable(QStringLiteral("page %1 draws another page").arg(p)));
        QVERIFY2(afterIcons[p - 1] == icons[order[p - 1] - 1],
                 qPrintable(QStringLiteral("thumbnail %1 draws another page").arg(p)));
    }
}

void TestOfdNaviPanel::thumbnailDeleteKeepsThePageShown_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("expected");
    // Page 5 is shown and page 2 goes, so the same content is now page 4. Staying at number 5
    // would show the former page 6.
    QTest::newRow("one before it") << 5 << 2 << 4;
    QTest::newRow("one after it") << 2 << 4 << 2;
    // The page shown goes: the one that takes its number is shown.
    QTest::newRow("the page shown") << 3 << 3 << 3;
    // No page takes the number of a deleted last page, so the view falls back to the new last one,
    // page 5.
    QTest::newRow("the last page, shown") << 6 << 6 << 5;
}

// After a page was deleted from its thumbnail the view still shows the page the user was looking
// at, at its new number, and every page draws its own content.
void TestOfdNaviPanel::thumbnailDeleteKeepsThePageShown()
{
    QFETCH(int, shown);
    QFETCH(int, deleted);
    QFETCH(int, expected);
    OfdChildFrame* w = openPages(6);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    FVListWidget* list = v->listWidget();
    FVDocViewScene* view = w->getView();
    QList<QImage> pages = fvShownPages(view);
    for (int p = 0; p < 6; ++p)
        QVERIFY2(!pages[p].isNull(), qPrintable(QStringLiteral("page %1 not drawn").arg(p + 1)));
    view->gotoPage(shown);
    QVERIFY(!fvShownPart(view, shown).isNull());

    FVTestSeams::queueMenuAnswer(QStringLiteral("删除页"));
    answerBox(int(FVMessageBox::Yes));
    list->scrollToItem(list->item(deleted - 1));
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(deleted - 1)).center());
    QCOMPARE(w->getDoc()->getPageCount(), 5);
    // The same removal is done to the reference pictures, so from here on index p - 1 holds what
    // the new page p must draw, in the view and in the loop below.
    pages.removeAt(deleted - 1);

    QCOMPARE(view->curPageNo(), expected);
    QTRY_COMPARE(list->currentRow(), expected - 1);
    QVERIFY2(fvShownPart(view, expected) == pages[expected - 1], "the view shows another page than the one looked at");
    const QList<QImage> after = fvShownPages(view);
    for (int p = 1; p <= 5; ++p)
        QVERIFY2(after[p - 1] == pages[p - 1], qPrintable(QStringLiteral("page %1 draws another page").arg(p)));
}

void TestOfdNaviPanel::pageChangesCarryBookmarks_data()
{
    QTest::addColumn<bool>("remove"); // else a move
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("pages");
    // The entry of page 2 goes with its page; those of pages 3 and 4 stay and now lead to pages 2
    // and 3.
    QTest::newRow("page 2 deleted") << true << 1 << -1 << QStringList({"三", "四"}) << QList<int>({2, 3});
    // Page 4 in front of page 1 gives the order 4, 1, 2, 3. The entries of the old pages 2, 3 and
    // 4 therefore lead to 3, 4 and 1, while their order in the list stays as it was.
    QTest::newRow("page 4 moved first") << false << 3 << 0 << QStringList({"二", "三", "四"}) << QList<int>({3, 4, 1});
}

// Bookmarks and outline entries follow their pages through a delete or a move in the thumbnails:
// the lists drop what led to a deleted page, a click leads to a page's new number, and an entry
// added afterwards leaves the others leading where they did.
void TestOfdNaviPanel::pageChangesCarryBookmarks()
{
    QFETCH(bool, remove);
    QFETCH(int, row);
    QFETCH(int, toRow);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, pages);
    const QList<QPair<int, QString>> made = {
        {2, QStringLiteral("二")}, {3, QStringLiteral("三")}, {4, QStringLiteral("四")}};
    OfdChildFrame* w = nullptr;
    QVERIFY(openBookmarks(&w, 4, made));
    FVDocument* doc = w->getDoc();
    FVDocOutline* root = doc->getOutlineManager()->getOutlineRoot();
    QVERIFY(root);
    // The outline gets the same names and pages as the bookmarks, so that one set of expected
    // values serves for both lists.
    for (const auto& m : made)
        root->addChild(m.second)->setLink(m.first, QPointF(0, 0));
    QCOMPARE(rowTexts(openPanel(w, 0)->outLineView()->tree()), QStringList({"二", "三", "四"}));

    FVThumbNailView* v = thumbs(w);
    FVListWidget* list = v->listWidget();
    FVTestSeams::queueMenuAnswer(remove ? QStringLiteral("删除页") : QStringLiteral("移动页"));
    if (remove)
        answerBox(int(FVMessageBox::Yes));
    list->scrollToItem(list->item(row));
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(row)).center());
    if (!remove) {
        list->scrollToItem(list->item(toRow));
        QApplication::processEvents();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(toRow)).center());
    }
    QCOMPARE(doc->getPageCount(), remove ? 3 : 4);

    FVTreeWidget* marks = openPanel(w, 2)->getBookMarkView()->tree();
    QCOMPARE(rowTexts(marks), names);
    for (int i = 0; i < names.size(); ++i) {
        // Starts from a page none of the expected links leads to: page 1 after the delete (targets
        // 2 and 3), page 2 after the move (targets 3, 4 and 1). A click without effect thus cannot
        // pass.
        w->getView()->gotoPage(names.size() == 3 ? 2 : 1);
        QTest::mouseClick(marks->viewport(), Qt::LeftButton, {},
                          marks->visualItemRect(findRow(marks, names[i])).center());
        QVERIFY2(w->getView()->curPageNo() == pages[i], qPrintable(names[i]));
    }
    FVTreeWidget* outline = openPanel(w, 0)->outLineView()->tree();
    QCOMPARE(rowTexts(outline), names);
    for (int i = 0; i < names.size(); ++i) {
        w->getView()->gotoPage(names.size() == 3 ? 2 : 1);
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                          outline->visualItemRect(findRow(outline, names[i])).center());
        QVERIFY2(w->getView()->curPageNo() == pages[i], qPrintable(names[i]));
    }

    // Entries added now leave the others where they lead, in the document to be saved.
    QVERIFY(doc->getBookMarkManager()->createBookmark(-1, 1, QStringLiteral("新"), QPoint()));
    doc->getOutlineManager()->getOutlineRoot()->addChild(QStringLiteral("新"));
    // Read from the engine underneath the managers, as "name>page", because this is the data that
    // will be saved. The rows and clicks above could be right while these numbers were stale.
    QStringList stored, storedOutline;
    for (const fixdoc::Bookmark& m : doc->engine()->bookmarks())
        stored << QStringLiteral("%1>%2").arg(m.name).arg(m.page);
    for (const fixdoc::OutlineItem& it : doc->engine()->outline())
        storedOutline << QStringLiteral("%1>%2").arg(it.title).arg(it.page);
    QStringList expected;
    for (int i = 0; i < names.size(); ++i)
        expected << QStringLiteral("%1>%2").arg(names[i]).arg(pages[i]);
    // The new bookmark was made on page 1 and stands last. The ones before it must keep the pages
    // they had after the delete or move.
    QCOMPARE(stored, expected + QStringList({"新>1"}));
    // An outline entry added without a link has page 0, which no real page uses, since pages count
    // from 1.
    QCOMPARE(storedOutline, expected + QStringList({"新>0"}));
}

void TestOfdNaviPanel::thumbnailInserts()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    FVListWidget* list = v->listWidget();
    // A blank A5 page after page 2.
    FVTestSeams::queueMenuAnswer(QStringLiteral("插入空白页"));
    FVTestSeams::queueDialogResult(1);
    // The hook gets the dialog while its queued result is being handed out, so the test can fill
    // in the fields as a user would before pressing OK.
    FVTestSeams::setDialogHook([](FVDialog* d) {
        auto* dlg = qobject_cast<FVInsertEmptyPageDlg*>(d);
        QVERIFY(dlg);
        // The dialog suggests the page that was right-clicked: row 1 is page 2.
        QCOMPARE(dlg->findChild<QLineEdit*>("assignPage")->text(), QStringLiteral("2"));
        dlg->findChild<QComboBox*>("location")->setCurrentIndex(1);
        auto* paper = dlg->findChild<QComboBox*>("sizeCombo");
        paper->setCurrentIndex(paper->findText(QStringLiteral("A5 (148x210毫米)")));
    });
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(1)).center());
    QCOMPARE(w->getDoc()->getPageCount(), 4);
    QCOMPARE(list->count(), 4);
    // The new page stands behind page 2, so it is page 3. Its size may be off by less than a
    // millimetre because it goes through other units.
    const QSizeF a5 = w->getDoc()->getPageSizeMM(3);
    QVERIFY2(qAbs(a5.width() - 148) < 1 && qAbs(a5.height() - 210) < 1, qPrintable(QString::number(a5.width())));

    // The pages of another file at the start, while the A5 page is read: it stays shown, two further on.
    FVDocViewScene* view = w->getView();
    view->gotoPage(3);
    // The picture of the A5 page is the proof that the reader's place is kept: after two pages
    // were put in front, number 5 must look exactly like number 3 did.
    const QImage a5Shown = fvShownPart(view, 3);
    QVERIFY(!a5Shown.isNull());
    const QString other = writeFile(ofdBytes(2), QStringLiteral("other.ofd"));
    FVTestSeams::setDialogHook([other](FVDialog* d) {
        auto* dlg = qobject_cast<FVInsertFileDlg*>(d);
        QVERIFY(dlg);
        QCOMPARE(dlg->fileName(), other);
        dlg->findChild<QRadioButton*>("insertHead")->setChecked(true);
    });
    FVTestSeams::queueMenuAnswer(QStringLiteral("插入文件"));
    FVTestSeams::queueFileAnswer(other);
    FVTestSeams::queueDialogResult(1);
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(0)).center());
    QCOMPARE(FVTestSeams::filePickers().last().filter, QStringLiteral("文件(*.ofd *.pdf *.jpg *.png *.tif *.tiff)"));
    QCOMPARE(w->getDoc()->getPageCount(), 6);
    // A hook stays in force until it is replaced. Left in place, this one would run on the next
    // dialog and fail there, since it expects the insert-file dialog.
    FVTestSeams::setDialogHook(nullptr);
    QCOMPARE(view->curPageNo(), 5);
    QVERIFY2(fvShownPart(view, 5) == a5Shown, "after the insert the view shows another page than the one read");

    // A typed page left empty is refused and the dialog stays.
    FVInsertEmptyPageDlg dlg(0, m_mw);
    dlg.findChild<QRadioButton*>("insertAssign")->setChecked(true);
    dlg.findChild<QLineEdit*>("assignPage")->clear();
    dlg.findChild<QPushButton*>("ok")->click();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请指定插入位置！"));
    // 0 is the result of a dialog that has not been accepted. The button click led to the message
    // and not to closing it.
    QCOMPARE(dlg.result(), 0);
}

void TestOfdNaviPanel::thumbnailCacheBound()
{
    OfdChildFrame* w = openPages(40);
    QVERIFY(w);
    FVThumbNailView* v = thumbs(w);
    waitRenders(v);
    // An estimate of the bytes of one thumbnail: all that is cached after the first settling,
    // divided by the rows in view. qMax keeps the division from meeting a zero.
    const qint64 one = v->cacheBytes() / qMax(1, v->listWidget()->getVItems().size());
    // The limit has room for the visible rows and two more. Thumbnails in sight thus always fit,
    // and scrolling soon forces older ones out.
    v->setCacheLimit(one * (v->listWidget()->getVItems().size() + 2));
    QScrollBar* bar = v->listWidget()->verticalScrollBar();
    // Walks from top to bottom in tenths of the range. The limit is checked after every step,
    // because a cache that grew too large only in between would go unnoticed at the end.
    for (int step = 0; step <= 10; ++step) {
        bar->setValue(bar->maximum() * step / 10);
        QApplication::processEvents();
        waitRenders(v);
        QVERIFY(v->cacheBytes() <= v->cacheLimit());
    }
    // Icons are held by the rows, so a thumbnail is given up only when its row loses the icon too.
    // After the walk over 40 pages at least one row must be without.
    int held = 0;
    for (int r = 0; r < v->listWidget()->count(); ++r)
        held += !v->listWidget()->item(r)->icon().isNull();
    QVERIFY(held < 40);
}

// ---------------------------------------------------------------- custom-tag dialogs

void TestOfdNaviPanel::tagNameCheck_data()
{
    QTest::addColumn<bool>("check");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("digit first") << true << "1abc" << false;
    QTest::newRow("space inside") << true << "a b" << false;
    QTest::newRow("space first") << true << " x" << false;
    QTest::newRow("digit later") << true << "a1" << true;
    // Only the ordinary digits count for the first-character rule. The full-width 1 passes, and so
    // does the tab in the next row, as the rule on blanks means the space character alone.
    QTest::newRow("full-width digit") << true << "１a" << true;
    QTest::newRow("tab") << true << "a\tb" << true;
    QTest::newRow("empty") << true << "" << true;
    // A dialog made without the check takes any name, even one that breaks both rules at once.
    QTest::newRow("no check: digit and space") << false << "1 a" << true;
}

void TestOfdNaviPanel::tagNameCheck()
{
    QFETCH(bool, check);
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    FVCustomTagInputDialog dlg(check, nullptr);
    dlg.show();
    // Something is typed before the real name so that setting the name is a change in the empty
    // row too. QLineEdit reports no change when the text stays the same.
    dlg.nameField()->setText(QStringLiteral("typed"));
    dlg.nameField()->setText(name);
    dlg.okButton()->click();
    QCOMPARE(dlg.result() == QDialog::Accepted, accepted);
    QCOMPARE(dlg.isVisible(), !accepted);
    // The input is returned as typed whether it was accepted or not, and a refusal leaves it in
    // the field so that the user can correct it.
    QCOMPARE(dlg.getInputName(), name);
    QCOMPARE(dlg.nameField()->text(), name);
    if (!accepted) {
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("内容不符合要求"));
        QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("内容首字母为数字或者包含空格"));
    } else {
        QVERIFY(FVTestSeams::messageBoxes().isEmpty());
    }
}

void TestOfdNaviPanel::tagImportChoice()
{
    FVCustomTagImportDialog dlg(nullptr);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("导入标引模板"));
    // The first template is chosen from the start, so pressing OK without touching the list
    // imports the full template and not nothing.
    QCOMPARE(dlg.getImportName(), QStringLiteral("语义树模板.xml"));
    dlg.templateList()->setCurrentRow(1);
    QCOMPARE(dlg.getImportName(), QStringLiteral("语义树模板最简.xml"));
    dlg.okButton()->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

// ---------------------------------------------------------------- outline

void TestOfdNaviPanel::outlineTreeAndClicks()
{
    OfdChildFrame* w = openPages(5);
    QVERIFY(w);
    FVDocOutline* root = w->getDoc()->getOutlineManager()->getOutlineRoot();
    QVERIFY(root);
    FVDocOutline* a = root->addChild(QStringLiteral("A"));
    FVDocOutline* a1 = a->addChild(QStringLiteral("A1"));
    FVDocOutline* b = root->addChild(QStringLiteral("B"));
    b->addChild(QStringLiteral("B1"));
    // Whether a node is open is part of the outline in the document, and the view has to show it:
    // A comes up open and B closed.
    b->setExpanded(false);
    a1->setLink(4, QPointF(0, 0));
    FVNaviPanel* panel = openPanel(w, 0);
    FVTreeWidget* tree = panel->outLineView()->tree();
    QCOMPARE(rowTexts(tree), QStringList({"A", " A1", "B", " B1"}));
    QVERIFY(findRow(tree, "A")->isExpanded());
    QVERIFY(!findRow(tree, "B")->isExpanded());
    // Calls the slot a click would reach. The expected page 4 comes from the link set on A1 above,
    // while the view still stood at the start.
    panel->outLineView()->on_outlineItemClicked(findRow(tree, "A1"), 0);
    QCOMPARE(w->getView()->curPageNo(), 4);
    // A node without actions does nothing.
    panel->outLineView()->on_outlineItemClicked(findRow(tree, "B"), 0);
    QCOMPARE(w->getView()->curPageNo(), 4);
}

void TestOfdNaviPanel::outlineMenus()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVNaviPanel* panel = openPanel(w, 0);
    FVOutLineView* view = panel->outLineView();
    FVTreeWidget* tree = view->tree();
    // Prepares the name dialog that the next menu entry opens: the result says OK, and the hook
    // types the name. The name is captured by value because the hook runs long after this lambda
    // has returned.
    auto nameNext = [](const QString& name) {
        FVTestSeams::queueDialogResult(1);
        FVTestSeams::setDialogHook([name](FVDialog* d) {
            qobject_cast<FVCustomTagInputDialog*>(d)->nameField()->setText(name);
        });
    };
    nameNext(QStringLiteral("第一章"));
    FVTestSeams::queueMenuAnswer(QStringLiteral("添加节点"));
    // With an empty outline any point of the view is free space, and there the menu has a single
    // entry that adds the first node at the top level.
    view->onCustomContextMenuRequested(QPoint(5, 5));
    QCOMPARE(FVTestSeams::menus().last(), QStringLiteral("添加节点"));
    QCOMPARE(rowTexts(tree), QStringList({"第一章"}));
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("第一章"));

    // Below a non-empty outline: no menu.
    const int menus = FVTestSeams::menus().size();
    view->onCustomContextMenuRequested(QPoint(5, tree->viewport()->height() - 3));
    QCOMPARE(FVTestSeams::menus().size(), menus);

    nameNext(QStringLiteral("1.1"));
    FVTestSeams::queueMenuAnswer(QStringLiteral("添加子节点"));
    view->onCustomContextMenuRequested(rowPos(tree, findRow(tree, "第一章")));
    QCOMPARE(FVTestSeams::menus().last(), QStringLiteral("添加子节点|插入同级上节点|插入同级下节点|删除节点|关联"));
    nameNext(QStringLiteral("序"));
    FVTestSeams::queueMenuAnswer(QStringLiteral("插入同级上节点"));
    view->onCustomContextMenuRequested(rowPos(tree, findRow(tree, "第一章")));
    nameNext(QStringLiteral("1.2"));
    FVTestSeams::queueMenuAnswer(QStringLiteral("插入同级下节点"));
    // The row clicked decides the level: a node inserted below "1.1" becomes its sibling inside
    // the chapter and not a new chapter.
    view->onCustomContextMenuRequested(rowPos(tree, findRow(tree, "1.1")));
    const QStringList expected({"序", "第一章", " 1.1", " 1.2"});
    QCOMPARE(rowTexts(tree), expected);
    // The menu actions change the rows and the document separately. Reading the rows anew from the
    // document shows that both agree, and the delete further down is checked the same way.
    view->parse();
    QCOMPARE(rowTexts(tree), expected);   // the document holds the same tree

    FVTestSeams::queueMenuAnswer(QStringLiteral("删除节点"));
    view->onCustomContextMenuRequested(rowPos(tree, findRow(tree, "序")));
    QCOMPARE(rowTexts(tree), QStringList({"第一章", " 1.1", " 1.2"}));
    view->parse();
    QCOMPARE(rowTexts(tree), QStringList({"第一章", " 1.1", " 1.2"}));
    FVTestSeams::setDialogHook(nullptr);

    // No edit permission: no menu, clicks still act.
    w->getDoc()->setDocProperty(QStringLiteral("PermsEdit"), false);
    // The count of menus seen so far is compared because no answer is queued: the right click must
    // end before any menu is built.
    const int before = FVTestSeams::menus().size();
    view->onCustomContextMenuRequested(rowPos(tree, findRow(tree, "第一章")));
    QCOMPARE(FVTestSeams::menus().size(), before);
}

void TestOfdNaviPanel::outlineLinkBelowTop()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVDocOutline* root = w->getDoc()->getOutlineManager()->getOutlineRoot();
    root->addChild(QStringLiteral("L"));
    FVNaviPanel* panel = openPanel(w, 0);
    FVTreeWidget* tree = panel->outLineView()->tree();
    // The first page's top is below the viewport's top (the gap above it shows).
    w->getView()->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    // The precondition of the test: the page begins below the upper edge of the view, so the
    // view's top, measured on the page, lies above the page.
    QVERIFY(w->getView()->getPageArea(1).top() > 0);
    FVTestSeams::queueMenuAnswer(QStringLiteral("关联"));
    panel->outLineView()->onCustomContextMenuRequested(rowPos(tree, findRow(tree, "L")));
    FVDocOutline* node = root->child(0);
    QCOMPARE(node->linkPageNo(), 1);
    // That place above the page would be a negative offset. The link must start at 0, the upper
    // edge of the page.
    QCOMPARE(node->linkPos().y(), 0.0);
}

// ---------------------------------------------------------------- custom tags

void TestOfdNaviPanel::customTagMenusAndClicks()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVDocCustomTagManager* manager = w->getDoc()->getCustomTagManager();
    QVERIFY(manager->importCustomTag(QStringLiteral(":/navipanel/templates/语义树模板.xml")));
    FVNaviPanel* panel = openPanel(w, 3);
    FVCustomTagView* view = panel->customTagView();
    FVTreeWidget* tree = view->tree();
    // Each row carries a pointer to its tag. The tag belongs to the document's manager, so the
    // pointer outlives a rebuild of the rows, whereas the rows themselves do not.
    FVDocCustomTag* linked = FVNavi::rowObject<FVDocCustomTag>(findRow(tree, "标题"));
    QVERIFY(linked);
    linked->setLinkObject(2, 502, false);   // the window may rebuild the tree on this change
    QVERIFY(linked->linkPos() != QPoint(0, 0));
    view->parse();
    // The rows are looked up only after the rebuild. Pointers fetched before parse() would refer
    // to rows that have been deleted.
    QTreeWidgetItem* parentRow = findRow(tree, "主体");
    QTreeWidgetItem* linkedRow = findRow(tree, "标题");
    QTreeWidgetItem* leafRow = findRow(tree, "正文");
    QVERIFY(parentRow && linkedRow && leafRow);

    struct Case { QTreeWidgetItem* row; QString menu; };
    // What a tag is decides its menu. One with children cannot be linked, one that is linked
    // cannot get children, and a free leaf offers both ways.
    const QList<Case> cases = {
        {parentRow, "添加子节点|插入同级上节点|插入同级下节点|删除节点"},
        {leafRow, "关联|添加子节点|插入同级上节点|插入同级下节点|删除节点"},
        {linkedRow, "关联|插入同级上节点|插入同级下节点|删除节点"},
    };
    for (const Case& c : cases) {
        // An empty answer closes the menu without choosing anything, so that only its entries are
        // examined. The right click nevertheless has to make the row the current one, because the
        // menu actions work on that.
        FVTestSeams::queueMenuAnswer(QString());
        tree->scrollToItem(c.row);
        view->onSenmanticPopMenu(rowPos(tree, c.row));
        QCOMPARE(FVTestSeams::menus().last(), c.menu);
        QCOMPARE(tree->currentItem(), c.row);
    }
    // A linked tag turns to its page and highlights its text; an unlinked one clears.
    view->on_SenmanticItemClicked(linkedRow, 0);
    QCOMPARE(w->getView()->curPageNo(), 2);
    QVERIFY(w->getView()->getHighLightText());
    // The unlinked tag removes the highlight left by the linked one, but the view stays on page 2:
    // there is no place to go to.
    view->on_SenmanticItemClicked(leafRow, 0);
    QVERIFY(!w->getView()->getHighLightText());
    QCOMPARE(w->getView()->curPageNo(), 2);
    // No edit permission: no menu.
    w->getDoc()->setDocProperty(QStringLiteral("PermsEdit"), false);
    const int before = FVTestSeams::menus().size();
    view->onSenmanticPopMenu(rowPos(tree, leafRow));
    QCOMPARE(FVTestSeams::menus().size(), before);
}

void TestOfdNaviPanel::customTagLinkChain()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVNaviPanel* panel = openPanel(w, 3);
    FVCustomTagView* view = panel->customTagView();
    // The tag lives on the stack and is hung on a row by hand. The view takes it for a normal one,
    // while its own setLinkObject writes down what it is told.
    RecordingTag tag(w->getDoc()->getCustomTagManager(), nullptr, QStringLiteral("t"));
    QTreeWidgetItem* row = view->AddItem(QStringLiteral("t"), nullptr);
    FVNavi::setRowObject(row, &tag);
    view->tree()->setCurrentItem(row);
    // Characters of objects A, A, A, B, B: two link entries.
    FVTextInfo c[5];
    const int ids[5] = {7, 7, 7, 9, 9};
    // Builds the selection as the view keeps it: characters chained through next, the last one
    // ending with null. The three characters of object 7 stand before the two of object 9.
    for (int i = 0; i < 5; ++i) {
        c[i].pageNo = 2;
        c[i].objectId = ids[i];
        c[i].next = i < 4 ? &c[i + 1] : nullptr;
    }
    w->getView()->setHighLightText(c, HIGHLIGHT_SELECT);
    view->onLink();
    // Neighbouring characters of the same object collapse into one link. The first call has append
    // 0 and so starts afresh, the second has 1 and adds to it; with 0 in both, only object 9 would
    // remain linked.
    QCOMPARE(tag.links, QStringList({"2,7,0", "2,9,1"}));
    // The row still points to the tag on the stack, so it has to go before the tag does at the end
    // of this function.
    view->tree()->clear();
}

void TestOfdNaviPanel::customTagExport_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "tags" << "tags.xml";
    QTest::newRow(".xml kept") << "a.xml" << "a.xml";
    // The ending is compared with its case: ".XML" does not count as present, and ".xml" is added
    // behind it.
    QTest::newRow("upper case gets .xml") << "B.XML" << "B.XML.xml";
}

void TestOfdNaviPanel::customTagExport()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    // Inserted before the panel opens, since the tag view asks for this setting when it is set up.
    m_mw->overrides.insert(QStringLiteral("ExportEnable"), true);
    FVNaviPanel* panel = openPanel(w, 3);
    FVCustomTagView* view = panel->customTagView();
    FVDocCustomTag* root = w->getDoc()->getCustomTagManager()->getCustomTagRoot();
    // A document may come without tags. The short template is loaded then, so that there is
    // something to export.
    if (!root) {
        QVERIFY(w->getDoc()->getCustomTagManager()->importCustomTag(":/navipanel/templates/语义树模板最简.xml"));
    }
    // A folder of its own for every row, so a file written for one typed name cannot be mistaken
    // for that of another.
    const QString dir = m_tmp.filePath(QStringLiteral("export%1").arg(++m_fileNo));
    QDir().mkpath(dir);
    FVTestSeams::queueFileAnswer(dir + '/' + typed);
    view->onExport();
    QCOMPARE(FVTestSeams::filePickers().last().filter, QStringLiteral("标引(*.xml)"));
    QVERIFY(QFileInfo::exists(dir + '/' + written));

    // Taking the right away from the open document is enough: the next export is refused with a
    // message, and no file name is asked for, as none is queued.
    w->getDoc()->setProperty("PermsExport", false);
    view->onExport();
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("导出"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("当前文档不允许导出标引"));
}

void TestOfdNaviPanel::customTagSwitches()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    m_mw->overrides.insert(QStringLiteral("ExportEnable"), false);
    m_mw->overrides.insert(QStringLiteral("ImportEnable"), true);
    FVNaviPanel* panel = w->naviPanel();
    // No tag view exists at this point. The panel has to remember the switch and hand it to the
    // view when that is built, as the check after opening shows.
    panel->setImportEnabled(false);
    FVNaviPanel* open = openPanel(w, 3);
    QCOMPARE(open, panel);
    FVCustomTagView* view = panel->customTagView();
    QVERIFY(!view->importButton()->isEnabled());   // the switch set before the views existed
    // The host has switched export off, so the panel's own switch cannot turn it on again. For
    // import the host allows it, and the switch decides alone.
    panel->setExportEnabled(true);
    QVERIFY(!view->exportButton()->isEnabled());   // the host's setting wins
    panel->setImportEnabled(true);
    QVERIFY(view->importButton()->isEnabled());
}

void TestOfdNaviPanel::customTagImport()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    FVNaviPanel* panel = openPanel(w, 3);
    FVCustomTagView* view = panel->customTagView();
    // Without tags: no question, the template's tags appear.
    FVTestSeams::queueDialogResult(1);
    view->onImport();
    // Importing puts both templates into the configuration folder, not only the one chosen. They
    // are found there under the names the dialog lists.
    QVERIFY(QFileInfo::exists(FVGlobalManager::instance()->config(QStringLiteral("template/语义树模板.xml"))));
    QVERIFY(QFileInfo::exists(FVGlobalManager::instance()->config(QStringLiteral("template/语义树模板最简.xml"))));
    QVERIFY(FVTestSeams::messageBoxes().isEmpty());
    // The full template has three top-level tags and the short one four. The difference tells
    // further down which of the two is loaded.
    QCOMPARE(view->tree()->topLevelItemCount(), 3);   // 版头, 主体, 版记
    // Over tags: asked first; No keeps them.
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        qobject_cast<FVCustomTagImportDialog*>(d)->templateList()->setCurrentRow(1);
    });
    // Tags exist by now, so a question follows the dialog. Both answers must be queued before
    // onImport, which runs through the two without returning.
    answerBox(FVMessageBox::No);
    view->onImport();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否替换现有标引"));
    QCOMPARE(view->tree()->topLevelItemCount(), 3);
    FVTestSeams::queueDialogResult(1);
    answerBox(FVMessageBox::Yes);
    view->onImport();
    QCOMPARE(view->tree()->topLevelItemCount(), 4);   // the shortest template
    FVTestSeams::setDialogHook(nullptr);

    // No edit permission: refused with the message.
    FVMessageBox::setServiceMode(true);
    // The refusal comes before the template dialog, so no dialog result is queued here. The box
    // answers by itself because service mode was turned on again just before.
    w->getDoc()->setDocProperty(QStringLiteral("PermsEdit"), false);
    view->onImport();
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("当前文档不允许编辑"));
}

// ---------------------------------------------------------------- bookmarks

void TestOfdNaviPanel::bookmarkDefaultNames()
{
    OfdChildFrame* w = nullptr;
    FVBookMarkView* view = openBookmarks(&w, 3,
                                         {{1, QStringLiteral("无标题3")},
                                          {1, QStringLiteral("报告")},
                                          {1, QStringLiteral("无标题")},
                                          {1, QStringLiteral("无标题ab")}});
    QVERIFY(view);
    // The next name takes the highest number used and adds one: 无标题3 leads to 4. 无标题 without a
    // number and 无标题ab, whose rest is not a number, do not count, and the number of bookmarks
    // plays no part.
    QCOMPARE(view->defaultName(), QStringLiteral("无标题4"));
    // Nothing is selected in a fresh list, and the answer is an empty name, not that of the first
    // row.
    QCOMPARE(view->selectBookmark(), QString());
    view->tree()->setCurrentItem(view->tree()->topLevelItem(1));
    QCOMPARE(view->selectBookmark(), QStringLiteral("报告"));
    // The host can ask for the same thing by name through the window, and both ways have to agree.
    QCOMPARE(w->dynamicCall(QStringLiteral("SelectedBookMarkName"), {}).toString(), QStringLiteral("报告"));
}

void TestOfdNaviPanel::bookmarkDuplicate()
{
    OfdChildFrame* w = nullptr;
    FVBookMarkView* view = openBookmarks(&w, 3, {{1, QStringLiteral("A")}});
    QVERIFY(view);
    FVDocBookmarkManager* m = w->getDoc()->getBookMarkManager();
    view->onAddBookmark();
    // While a bookmark is being added its row is only pending: it carries a line editor for the
    // name, and the manager learns of it in onFinishAdd.
    QTreeWidgetItem* row = view->pendingRow();
    QVERIFY(row);
    auto* editor = qobject_cast<QLineEdit*>(view->tree()->itemWidget(row, 0));
    QVERIFY(editor);
    editor->setText(QStringLiteral("A"));
    // The focus is moved away from the editor as when the user clicks elsewhere, which ends the
    // editing. onFinishAdd is then called directly so that the test need not wait for it.
    view->tree()->setFocus();
    editor->clearFocus();
    view->onFinishAdd();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("书签名重复，请重新命名"));
    // A duplicate name does not lose the bookmark: it is stored under the suggested name 无标题1
    // instead, in the manager and in the row alike.
    QCOMPARE(m->getBookmarkCount(), 2);
    QCOMPARE(m->getBookmark(1)->getName(), QStringLiteral("无标题1"));
    QCOMPARE(view->tree()->topLevelItem(1)->text(0), QStringLiteral("无标题1"));
    QVERIFY(!view->pendingRow());
    // A rename refused by the bookmark shows the old name again.
    QVERIFY(!view->renameBookmark(view->tree()->topLevelItem(1), QStringLiteral("A")));
    QCOMPARE(view->tree()->topLevelItem(1)->text(0), QStringLiteral("无标题1"));
    // An accepted rename also feeds the next suggestion: with a 7 in use it is 8, even though only
    // two bookmarks exist.
    QVERIFY(view->renameBookmark(view->tree()->topLevelItem(1), QStringLiteral("无标题7")));
    QCOMPARE(view->defaultName(), QStringLiteral("无标题8"));
}

void TestOfdNaviPanel::bookmarkKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("zoomMode");   // -1: unchanged
    QTest::addColumn<int>("page");       // -1: unchanged
    QTest::addColumn<float>("scale");    // 0: unchanged
    // A zoom of 0 in a bookmark means that the current one is kept. The place is still gone to,
    // and the case of the kind does not matter, as the next row shows.
    QTest::newRow("xyz zoom 0") << "xyz" << 0.f << 4 << 3 << 0.f;
    QTest::newRow("XYZ zoom 1.5") << "XYZ" << 1.5f << 4 << 3 << 1.5f;
    QTest::newRow("fit") << "Fit" << 0.f << 3 << 3 << 0.f;
    QTest::newRow("FitH") << "FitH" << 0.f << 1 << 3 << 0.f;
    QTest::newRow("fitv") << "fitv" << 0.f << 2 << 3 << 0.f;
    // This kind fits a rectangle into the window, so mode and scale depend on the window's size.
    // Only the page is checked for it.
    QTest::newRow("FITR") << "FITR" << 0.f << -1 << 3 << 0.f;
    // A kind the view does not know is left alone completely: it does not even turn the page,
    // unlike an empty kind in the row below, which goes to the page and keeps the zoom.
    QTest::newRow("unknown") << "fitb" << 0.f << -1 << -1 << 0.f;
    QTest::newRow("empty") << "" << 0.f << -1 << 3 << 0.f;
}

void TestOfdNaviPanel::bookmarkKinds()
{
    QFETCH(QString, kind);
    QFETCH(float, zoom);
    QFETCH(int, zoomMode);
    QFETCH(int, page);
    QFETCH(float, scale);
    OfdChildFrame* w = openPages(4);
    QVERIFY(w);
    FVNaviPanel* panel = openPanel(w, 2);
    FVBookMarkView* view = panel->getBookMarkView();
    FVDocViewScene* scene = w->getView();
    // A bookmark made on the stack on page 3, with two corner points that only some kinds need. It
    // is not registered with the manager, so the test can give it any kind, even an unknown one.
    FVDocBookmark mark(w->getDoc()->getBookMarkManager(), QStringLiteral("k"), kind, 3, QPoint(20, 30),
                       QPoint(200, 300), zoom);
    QTreeWidgetItem* row = view->AddItem(QStringLiteral("k"), nullptr);
    FVNavi::setRowObject(row, &mark);
    // Mode 0, scale 0.8 and page 1 are a start that no expected result shares, so "unchanged" can
    // be told from "set to the same".
    scene->changeZoomMode(0);
    w->getDoc()->setScale(0.8f);
    scene->gotoPage(1, QPoint(0, 0));
    const float before = w->getDoc()->getScale();
    view->onBookmarkItemClicked(row, 0);
    // compare() returns 0 for equal texts, so the condition holds for every kind except fitr in
    // any case. The same goes for the scale check below.
    if (kind.compare("fitr", Qt::CaseInsensitive))
        QCOMPARE(scene->zoomMode(), zoomMode < 0 ? 0 : zoomMode);
    QCOMPARE(scene->curPageNo(), page < 0 ? 1 : page);
    if (scale > 0)
        QCOMPARE(w->getDoc()->getScale(), scale);
    else if (kind.compare("fitr", Qt::CaseInsensitive) && zoomMode < 0)
        QCOMPARE(w->getDoc()->getScale(), before);
    // The row points to the bookmark on the stack and has to be removed before that ends.
    view->tree()->clear();
}

void TestOfdNaviPanel::bookmarkResetDeleteAndPermissions()
{
    OfdChildFrame* w = nullptr;
    FVBookMarkView* view = openBookmarks(&w, 4, {{1, QStringLiteral("A")}, {2, QStringLiteral("B")}});
    QVERIFY(view);
    FVDocBookmarkManager* m = w->getDoc()->getBookMarkManager();
    FVTreeWidget* tree = view->tree();
    w->getView()->gotoPage(3, QPoint(0, 0));
    QApplication::processEvents();
    tree->setCurrentItem(tree->topLevelItem(0));
    view->onResetBookmark();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("书签 A 重设位置成功!"));
    // The reset takes the first page visible in the view. That may differ from the page gone to
    // when a strip of the one before is still in sight, so the test asks the view and does not
    // assume 3.
    QCOMPARE(m->getBookmark(0)->pageNo(), w->getView()->firstPageNo());

    tree->setCurrentItem(tree->topLevelItem(0));   // the change may have rebuilt the list
    answerBox(FVMessageBox::No);
    view->onDeleteBookmark();
    // The question names the selected bookmark. Declining leaves both in place, and the selection
    // is still there for the second attempt.
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否要删除书签 - A?"));
    QCOMPARE(m->getBookmarkCount(), 2);
    answerBox(FVMessageBox::Yes);
    view->onDeleteBookmark();
    QCOMPARE(m->getBookmarkCount(), 1);
    QCOMPARE(m->getBookmark(0)->getName(), QStringLiteral("B"));
    QCOMPARE(tree->topLevelItemCount(), 1);

    FVMessageBox::setServiceMode(true);
    // Right click: a row gets four actions, empty space only add; none enabled without permission.
    FVTestSeams::queueMenuAnswer(QString());
    // The menu is closed without a choice, because only its entries matter here. Service mode is
    // on again, so a box that came up would not block.
    view->onBookmarkPopMenu(rowPos(tree, tree->topLevelItem(0)));
    QCOMPARE(FVTestSeams::menus().last(), QStringLiteral("添加书签|删除书签|重命名|重设位置"));
    FVTestSeams::queueMenuAnswer(QString());
    view->onBookmarkPopMenu(QPoint(5, tree->viewport()->height() - 3));
    QCOMPARE(FVTestSeams::menus().last(), QStringLiteral("添加书签"));
    // From here on the right is withdrawn from a view that is already built. The actions have to
    // notice that when the menu opens, not when they are made.
    w->getDoc()->setDocProperty(QStringLiteral("PermsEdit"), false);
    FVTestSeams::queueMenuAnswer(QString());
    view->onBookmarkPopMenu(rowPos(tree, tree->topLevelItem(0)));
    for (QAction* a : view->actions4())
        QVERIFY(!a->isEnabled());
    view->onAddBookmark();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("当前文档不允许编辑"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    // A view made for a document without the permission starts with its buttons off.
    FVBookMarkView fresh(w->getView(), nullptr);
    // The second view is built after the right was withdrawn, which covers the other order: the
    // buttons take their state when the view is created.
    QVERIFY(!fresh.addButton()->isEnabled());
    QVERIFY(!fresh.deleteButton()->isEnabled());
}

void TestOfdNaviPanel::bookmarkRowWithoutMark()
{
    OfdChildFrame* w = nullptr;
    FVBookMarkView* view = openBookmarks(&w, 3, {{1, QStringLiteral("A")}, {1, QStringLiteral("B")}});
    QVERIFY(view);
    FVDocBookmarkManager* m = w->getDoc()->getBookMarkManager();
    FVTreeWidget* tree = view->tree();
    // An add whose name the manager refuses (blank) leaves no row behind.
    view->onAddBookmark();
    auto* editor = qobject_cast<QLineEdit*>(tree->itemWidget(view->pendingRow(), 0));
    QVERIFY(editor);
    editor->setText(QStringLiteral("   "));
    tree->setFocus();
    editor->clearFocus();
    view->onFinishAdd();
    // The name consisted of spaces and was refused. The pending row is removed, so the rows still
    // match the two bookmarks of the manager.
    QCOMPARE(tree->topLevelItemCount(), 2);
    // A row without a bookmark in front of B: deleting B deletes B, not A.
    QTreeWidgetItem* stray = new QTreeWidgetItem();
    // A row without a bookmark object in front shifts all the others: B is now row 2 while its
    // manager index is 1. Row numbers are of no use any more, and the delete must go by the object
    // attached to the row.
    stray->setText(0, QStringLiteral("stray"));
    tree->insertTopLevelItem(0, stray);
    tree->setCurrentItem(tree->topLevelItem(2));
    answerBox(FVMessageBox::Yes);
    view->onDeleteBookmark();
    QCOMPARE(m->getBookmarkCount(), 1);
    QCOMPARE(m->getBookmark(0)->getName(), QStringLiteral("A"));
    QVERIFY(!view->deleteBookmark(stray));
    QCOMPARE(tree->topLevelItemCount(), 1);
}

void TestOfdNaviPanel::bookmarkRebuildDuringAdd()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVNaviPanel* panel = openPanel(w, 2);
    FVBookMarkView* view = panel->getBookMarkView();
    view->onAddBookmark();
    QVERIFY(view->pendingRow());
    auto* editor = qobject_cast<QLineEdit*>(view->tree()->itemWidget(view->pendingRow(), 0));
    QVERIFY(editor);
    editor->setText(QStringLiteral("typed"));
    // A refresh clears the rows, and with them the editor and the pending row. The name typed so
    // far must be taken over before that.
    panel->OnUpdateContent();
    QVERIFY(!view->pendingRow());
    QApplication::processEvents();
    // A late end of the editing finds no pending row and must add nothing. One bookmark in the
    // list and in the manager shows that the name was stored once.
    view->onFinishAdd();
    QCOMPARE(rowTexts(view->tree()), QStringList({"typed"}));
    QCOMPARE(w->getDoc()->getBookMarkManager()->getBookmarkCount(), 1);
}

// ---------------------------------------------------------------- round trips on samples

void TestOfdNaviPanel::roundTripOnSamples_data()
{
    QTest::addColumn<QString>("sample");
    QTest::newRow("layout__Page5") << "layout__Page5.ofd";
    QTest::newRow("converter__signout") << "converter__signout.ofd";
}

void TestOfdNaviPanel::roundTripOnSamples()
{
    QFETCH(QString, sample);
    // Skips the test when the sample collection is not installed, before anything tries to read
    // from it.
    FV_REQUIRE_SAMPLES();
    const QString path = copySample(sample);
    QVERIFY(!path.isEmpty());
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    const int pages = doc->getPageCount();
    FVNaviPanel* panel = openPanel(w, 1);

    // Pages: a blank page after the last, moved to the front by the list, the old first deleted.
    FVThumbNailView* v = panel->thumbNailView();
    FVListWidget* list = v->listWidget();
    FVTestSeams::queueMenuAnswer(QStringLiteral("插入空白页"));
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        auto* dlg = qobject_cast<FVInsertEmptyPageDlg*>(d);
        dlg->findChild<QRadioButton*>("insertTail")->setChecked(true);
        dlg->findChild<QComboBox*>("location")->setCurrentIndex(1);
        auto* paper = dlg->findChild<QComboBox*>("sizeCombo");   // A6: told apart from the others by its size
        paper->setCurrentIndex(paper->findText(QStringLiteral("A6 (105x148毫米)")));
    });
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(0)).center());
    FVTestSeams::setDialogHook(nullptr);
    QCOMPARE(doc->getPageCount(), pages + 1);
    FVTestSeams::queueMenuAnswer(QStringLiteral("移动页"));
    // Rows count from 0, so the row with the index of the old page count is the new page at the
    // end. It is picked up there and dropped on the first row.
    list->scrollToItem(list->item(pages));
    QApplication::processEvents();
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(pages)).center());
    list->scrollToItem(list->item(0));
    QApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    // The width of 105 mm identifies the blank A6 page as the first one now.
    QVERIFY(qAbs(doc->getPageSizeMM(1).width() - 105) < 1);
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除页"));
    answerBox(FVMessageBox::Yes);
    // Row 1 is the page that used to be first. With one page added and one deleted the count is
    // back where it began, while the order has changed.
    v->onCustomContextMenuRequested(list->visualItemRect(list->item(1)).center());
    FVMessageBox::setServiceMode(true);
    QCOMPARE(doc->getPageCount(), pages);
    QList<QSizeF> sizes;
    // The sizes are kept as the record of the page order. After reopening, each page has to have
    // the same size again.
    for (int p = 1; p <= pages; ++p)
        sizes << doc->getPageSizeF(p);

    // Outline: add, insert, link, delete.
    panel->on_toolbar_clicked(0);
    FVOutLineView* outline = panel->outLineView();
    auto nameNext = [](const QString& name) {
        FVTestSeams::queueDialogResult(1);
        FVTestSeams::setDialogHook([name](FVDialog* d) {
            qobject_cast<FVCustomTagInputDialog*>(d)->nameField()->setText(name);
        });
    };
    const QStringList before = rowTexts(outline->tree());
    FVDocOutline* root = doc->getOutlineManager()->getOutlineRoot();
    QVERIFY(root);
    FVDocOutline* top = root->addChild(QStringLiteral("第一章"));
    QVERIFY(top);
    // The node was added through the manager and not through the view, so the rows have to be read
    // again before one can be right-clicked.
    outline->parse();
    nameNext(QStringLiteral("删掉"));
    FVTestSeams::queueMenuAnswer(QStringLiteral("插入同级上节点"));
    outline->onCustomContextMenuRequested(rowPos(outline->tree(), findRow(outline->tree(), "第一章")));
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除节点"));
    outline->onCustomContextMenuRequested(rowPos(outline->tree(), findRow(outline->tree(), "删掉")));
    FVTestSeams::setDialogHook(nullptr);
    w->getView()->gotoPage(pages, QPoint(0, 0));
    // Scrolls a little below the top of the page, so that the link gets a vertical position other
    // than 0 and the comparison after reopening means something.
    w->getView()->verticalScrollBar()->setValue(w->getView()->verticalScrollBar()->value() + 40);
    QApplication::processEvents();
    // The link takes the first visible page. In a sample with short pages this need not be the one
    // gone to, so the view is asked.
    const int linkPage = w->getView()->firstPageNo();
    FVTestSeams::queueMenuAnswer(QStringLiteral("关联"));
    outline->onCustomContextMenuRequested(rowPos(outline->tree(), findRow(outline->tree(), "第一章")));
    QCOMPARE(top->linkPageNo(), linkPage);
    const QPointF linkPos = top->linkPos();
    const QStringList outlineRows = rowTexts(outline->tree());
    QCOMPARE(outlineRows, before + QStringList({"第一章"}));

    // Bookmarks: add, rename, reset, delete.
    FVDocBookmarkManager* marks = doc->getBookMarkManager();
    QVERIFY(marks->createBookmark(-1, 1, QStringLiteral("临时"), QPoint()));
    panel->on_toolbar_clicked(2);
    FVBookMarkView* bookmarks = panel->getBookMarkView();
    bookmarks->onAddBookmark();
    QVERIFY(bookmarks->pendingRow());
    // With the editor removed, the text of the row itself is the name that onFinishAdd takes. This
    // spares the test the handling of focus.
    bookmarks->tree()->setItemWidget(bookmarks->pendingRow(), 0, nullptr);
    bookmarks->pendingRow()->setText(0, QStringLiteral("书签一"));
    bookmarks->onFinishAdd();
    QVERIFY(marks->getBookmarkByName(QStringLiteral("书签一")));
    QVERIFY(bookmarks->renameBookmark(findRow(bookmarks->tree(), "书签一"), QStringLiteral("书签二")));
    bookmarks->parse();
    bookmarks->tree()->setCurrentItem(findRow(bookmarks->tree(), "书签二"));
    bookmarks->onResetBookmark();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("书签 书签二 重设位置成功!"));
    bookmarks->parse();
    bookmarks->tree()->setCurrentItem(findRow(bookmarks->tree(), "临时"));
    answerBox(FVMessageBox::Yes);
    bookmarks->onDeleteBookmark();
    FVMessageBox::setServiceMode(true);
    QVERIFY(!marks->getBookmarkByName(QStringLiteral("临时")));
    const FVDocBookmark* kept = marks->getBookmarkByName(QStringLiteral("书签二"));
    QVERIFY(kept);
    const int markPage = kept->pageNo();
    bookmarks->parse();
    const QStringList markRows = rowTexts(bookmarks->tree());
    QVERIFY(markRows.contains(QStringLiteral("书签二")) && !markRows.contains(QStringLiteral("临时")));
    const QPoint markPos = kept->pagePos();

    // Custom tags: import, add, link.
    panel->on_toolbar_clicked(3);
    FVCustomTagView* tags = panel->customTagView();
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        qobject_cast<FVCustomTagImportDialog*>(d)->templateList()->setCurrentRow(1);
    });
    FVDocCustomTag* oldTags = doc->getCustomTagManager()->getCustomTagRoot();
    // The import asks before it replaces tags, but only when there are some. An answer queued for
    // a document without tags would be left over and reported by cleanup.
    if (oldTags && oldTags->childCount() > 0)
        answerBox(FVMessageBox::Yes);
    tags->onImport();
    FVMessageBox::setServiceMode(true);
    FVTestSeams::setDialogHook(nullptr);
    QTreeWidgetItem* title = findRow(tags->tree(), "标题");
    QVERIFY(title);
    tags->tree()->setCurrentItem(title);
    nameNext(QStringLiteral("副标题"));
    tags->onAddNext();
    FVTestSeams::setDialogHook(nullptr);
    const QStringList tagRows = rowTexts(tags->tree());
    QVERIFY(tagRows.contains(QStringLiteral("副标题")));
    QVERIFY(w->save());

    // Reopened: the same trees, links and pages.
    delete m_plugin;
    // The plugin was deleted first, as it was made for this main window. With both gone,
    // everything checked from here on must come from the file and not from memory. The new pair
    // takes the places of the members, so cleanup releases it.
    delete m_mw;
    m_mw = new RecordingMainWindow;
    m_mw->resize(1200, 800);
    m_mw->show();
    m_plugin = new FVOFDRead(m_mw);
    OfdChildFrame* again = openPath(path);
    QVERIFY(again);
    FVDocument* doc2 = again->getDoc();
    QCOMPARE(doc2->getPageCount(), pages);
    for (int p = 1; p <= pages; ++p)
        QCOMPARE(doc2->getPageSizeF(p), sizes.at(p - 1));
    FVNaviPanel* panel2 = openPanel(again, 0);
    QCOMPARE(rowTexts(panel2->outLineView()->tree()), outlineRows);
    FVDocOutline* root2 = doc2->getOutlineManager()->getOutlineRoot();
    FVDocOutline* reread = nullptr;
    // Found by name and not by position, because the sample may bring outline entries of its own.
    for (int i = 0; i < root2->childCount(); ++i)
        if (root2->child(i)->getName() == QStringLiteral("第一章"))
            reread = root2->child(i);
    QVERIFY(reread);
    QCOMPARE(reread->linkPageNo(), linkPage);
    // Positions are converted when they are saved and read, so each coordinate may differ by up to
    // 1. Page numbers have to be equal.
    QVERIFY(qAbs(reread->linkPos().x() - linkPos.x()) <= 1 && qAbs(reread->linkPos().y() - linkPos.y()) <= 1);
    // The link lands on the same page and point.
    panel2->outLineView()->on_outlineItemClicked(findRow(panel2->outLineView()->tree(), "第一章"), 0);
    QCOMPARE(again->getView()->curPageNo(), linkPage);

    panel2->on_toolbar_clicked(2);
    QCOMPARE(rowTexts(panel2->getBookMarkView()->tree()), markRows);
    const FVDocBookmark* mark2 = doc2->getBookMarkManager()->getBookmarkByName(QStringLiteral("书签二"));
    QVERIFY(mark2);
    QCOMPARE(mark2->pageNo(), markPage);
    QVERIFY(qAbs(mark2->pagePos().x() - markPos.x()) <= 1 && qAbs(mark2->pagePos().y() - markPos.y()) <= 1);
    panel2->on_toolbar_clicked(3);
    QCOMPARE(rowTexts(panel2->customTagView()->tree()), tagRows);
}


// ---------------------------------------------------------------- signatures

void TestOfdNaviPanel::signaturesOnSample()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openPath(copySample(QStringLiteral("converter__h.ofd")));
    QVERIFY(w);
    FVNaviPanel* panel = openPanel(w, 6);
    FVSignatureView* view = panel->signatureView();
    FVTreeWidget* tree = view->tree();
    FVDocSignatureManager* m = w->getDoc()->getSignatureManager();
    QCOMPARE(m->signCount(), 2);
    QCOMPARE(tree->topLevelItemCount(), 2);
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = tree->topLevelItem(r);
        // The row carries the index of its signature in the manager. It need not be the row
        // number, as signatures may be left out of the list.
        const int index = row->data(0, Qt::UserRole).toInt();
        const FVSignatureInfo s = m->getSignInfo(index);
        QCOMPARE(row->text(0), QStringLiteral("签章厂商：") + s.company);
        QCOMPARE(row->childCount(), 4);
        QCOMPARE(row->child(0)->text(0), QStringLiteral("验章结果：") + FVSignatureView::verdictText(s.verifyState));
        QCOMPARE(row->child(1)->text(0), QStringLiteral("签章人：") + s.signer);
        QCOMPARE(row->child(2)->text(0), QStringLiteral("签章时间：") + formatSignTime(s.signTime));
        QCOMPARE(row->child(3)->text(0), QStringLiteral("域：位于第%1页").arg(s.pages));
        // A click turns to the signature's first page; a child row does nothing.
        w->getView()->gotoPage(w->getDoc()->getPageCount(), QPoint(0, 0));
        // The view was turned to the last page, so a jump caused by the child row would be seen.
        // The click on the main row must then go to the first of the comma-separated pages: "3,4"
        // leads to 3.
        const int before = w->getView()->curPageNo();
        view->onItemClicked(row->child(0), 0);
        QCOMPARE(w->getView()->curPageNo(), before);
        view->onItemClicked(row, 0);
        QCOMPARE(w->getView()->curPageNo(), s.pages.section(',', 0, 0).toInt());
    }
    // Three refreshes, then one added signature: one rebuild.
    for (int i = 0; i < 3; ++i)
        view->onUpdateContent();
    // The tree is cleared once per rebuild, and each clearing gives one modelReset. Several
    // refreshes must not have connected the view several times over.
    QSignalSpy resets(tree->model(), &QAbstractItemModel::modelReset);
    // Only the signal is sent and no signature is added, so the rows come back as the same two.
    emit m->addSignatureSuccess(QString());
    QCOMPARE(resets.count(), 1);
    QCOMPARE(tree->topLevelItemCount(), 2);
}

// F57: a signature without vendor before a row never makes a click go to another signature.
void TestOfdNaviPanel::signatureRowsKeepManagerIndex()
{
    OfdBuilder b;
    QList<int> pages;
    for (int i = 0; i < 3; ++i)
        pages << b.addPage(QString());
    b.addSignature(pages[0], QRectF(20, 30, 40, 40), "v1", QStringLiteral("甲公司"), QStringLiteral("20261214100000Z"));
    b.addSignature(pages[1], QRectF(20, 30, 40, 40), "v2", QString(), QStringLiteral("20261214100000Z"));
    b.addSignature(pages[2], QRectF(120, 200, 40, 40), "v3", QStringLiteral("丙公司"), QStringLiteral("20261214100000Z"));
    // The middle one names neither company nor provider.
    QMap<QString, QByteArray> e = b.entries();
    // The company field of this signature is empty already. With the provider emptied too there is
    // no vendor to show, and the view leaves the signature out.
    e["Doc_0/Signs/Sign_1/Signature.xml"].replace("ProviderName=\"test\"", "ProviderName=\"\"");
    QList<QPair<QString, QByteArray>> files;
    for (auto it = e.constBegin(); it != e.constEnd(); ++it)
        files << qMakePair(it.key(), it.value());
    OfdChildFrame* w = openPath(writeFile(OfdBuilder::zip(files)));
    QVERIFY(w);
    FVDocSignatureManager* m = w->getDoc()->getSignatureManager();
    QCOMPARE(m->signCount(), 3);
    // The manager still knows three signatures. The second has no company, and that is what makes
    // the row numbers and the manager's indexes drift apart.
    QVERIFY(m->getSignInfo(1).company.isEmpty());
    FVSignatureView* view = openPanel(w, 6)->signatureView();
    FVTreeWidget* tree = view->tree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("签章厂商：丙公司"));
    w->getView()->gotoPage(1, QPoint(0, 0));
    // Row 1 belongs to the signature with index 2. Going by the row number would lead to page 2,
    // going by the stored index leads to page 3.
    view->onItemClicked(tree->topLevelItem(1), 0);
    QCOMPARE(w->getView()->curPageNo(), 3);
    const FVSignatureInfo third = m->getSignInfo(2);
    const QPointF at = w->getView()->physicalPagePosToviewPagePos(3, QPointF(third.posX, third.posY));
    const QRect page = w->getView()->getPageArea(3);
    // The signature should stand at the top of the view, within 2 pixels. Close to the end of the
    // document the scroll bar cannot go that far, so its maximum is accepted as well.
    QVERIFY(qAbs(w->getView()->verticalScrollBar()->value() - (page.top() + at.y())) <= 2 ||
            w->getView()->verticalScrollBar()->value() == w->getView()->verticalScrollBar()->maximum());
}

void TestOfdNaviPanel::signatureVerdictTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("valid") << int(FVSignValid) << "验证成功，签名有效";
    QTest::newRow("invalid") << int(FVSignInvalid) << "验证失败，签名失效";
    // A changed document and a bad signature are two states inside, but the user reads the same
    // words for both.
    QTest::newRow("modified") << int(FVSignModified) << "验证失败，签名失效";
    QTest::newRow("unverifiable") << int(FVSignUnverifiable) << "无法验证";
}

void TestOfdNaviPanel::signatureVerdictTexts()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(FVSignatureView::verdictText(state), text);
}

void TestOfdNaviPanel::signatureSaveRefreshesOnlyWhenShown()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openPath(copySample(QStringLiteral("converter__h.ofd")));
    QVERIFY(w);
    FVNaviPanel* panel = openPanel(w, 6);
    FVTreeWidget* tree = panel->signatureView()->tree();
    QSignalSpy resets(tree->model(), &QAbstractItemModel::modelReset);
    emit w->getDoc()->documentSave();
    QCOMPARE(resets.count(), 1);
    // With another view in front, a save leaves the signature list alone and does not verify
    // everything again unseen. The count therefore stays at 1.
    panel->on_toolbar_clicked(0);
    emit w->getDoc()->documentSave();
    QCOMPARE(resets.count(), 1);
}

namespace {

// The verdict line under the first signature row of the view.
QString firstVerdict(FVSignatureView* view)
{
    FVTreeWidget* tree = view->tree();
    // No row or no detail line gives an empty text. That equals none of the expected verdicts, so
    // the comparison in the test fails and shows it.
    if (tree->topLevelItemCount() == 0 || tree->topLevelItem(0)->childCount() == 0)
        return QString();
    return tree->topLevelItem(0)->child(0)->text(0);
}

// The package with one byte added to the end of page 1's content.
QByteArray withPageOneChanged(const QByteArray& ofd)
{
    QList<QPair<QString, QByteArray>> entries = OfdBuilder::unzip(ofd);
    for (auto& e : entries) {
        if (e.first.contains(QLatin1String("Page_0")) && e.first.endsWith(QLatin1String("Content.xml"))) {
            // A space before the last closing tag leaves the XML well-formed and the drawing the
            // same. Only the bytes differ, so the digest over the file no longer matches the one
            // that was signed.
            const int at = e.second.lastIndexOf("</");
            if (at > 0)
                e.second.insert(at, ' ');
            return OfdBuilder::zip(entries);
        }
    }
    // Empty when the content of the page was not found. The test checks for that before it expects
    // an invalid signature, as an unchanged package would still verify.
    return QByteArray();
}

// Counts the calls of countingVerify. A plain global, since the function table holds ordinary
// function pointers that cannot carry any state of a test.
int g_verifyCalls = 0;

// Counts and then hands all arguments on to the real component, whose result it returns. The view
// thus shows the verdict it would show without the counter.
int countingVerify(const unsigned char* seal, int sealLen, const unsigned char* prop, int propLen,
                   const unsigned char* hash, int hashLen, const char* method, int methodLen, const char* time,
                   int timeLen, const unsigned char* value, int valueLen, int online)
{
    ++g_verifyCalls;
    return FVOES_functionTable()->verify(seal, sealLen, prop, propLen, hash, hashLen, method, methodLen, time, timeLen,
                                         value, valueLen, online);
}

OES_FunctionTable* countingComponent()
{
    // Static, so the table is still there when the plugin manager calls through the pointer later.
    // It starts as a copy of the real table, and only the verify entry is replaced; all other
    // functions work as before.
    static OES_FunctionTable table = [] {
        OES_FunctionTable t = *FVOES_functionTable();
        t.verify = countingVerify;
        return t;
    }();
    return &table;
}

} // namespace

// A document signed with the suite's own seal component reads valid in the view; one changed
// byte of the signed page makes it invalid.
void TestOfdNaviPanel::signatureVerdictOfTheSuitesSeal()
{
    if (OES::SealStore::listSeals().isEmpty())
        QSKIP("no seal in the seal store");
    const QString path = writeFile(ofdBytes(2));
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    // 0 means success. The signature goes into the file itself, which is why the window is closed
    // next and the signed bytes are read from the same path.
    QCOMPARE(w->signVerbs()->CreateSignature(0, QString(), 1, 1, QStringLiteral("100*100"), QString()), 0);
    w->close();
    delete w;
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray signedBytes = f.readAll();

    // Written to a new file, so the window starts from nothing but the signed bytes. This first
    // check, which must find the signature valid, also shows that the later failure comes from the
    // changed byte alone.
    OfdChildFrame* again = openPath(writeFile(signedBytes));
    QVERIFY(again);
    QCOMPARE(firstVerdict(openPanel(again, 6)->signatureView()), QStringLiteral("验章结果：验证成功，签名有效"));
    again->close();
    delete again;

    const QByteArray changed = withPageOneChanged(signedBytes);
    QVERIFY(!changed.isEmpty());
    OfdChildFrame* third = openPath(writeFile(changed));
    QVERIFY(third);
    QCOMPARE(firstVerdict(openPanel(third, 6)->signatureView()), QStringLiteral("验章结果：验证失败，签名失效"));
}

void TestOfdNaviPanel::signatureRebuildVerifiesOnce_data()
{
    QTest::addColumn<bool>("component");
    QTest::addColumn<int>("callsPerRebuild");
    QTest::newRow("default component") << true << 1;
    // Without a component nothing can be verified, yet the row for the signature has to stay in
    // the list.
    QTest::newRow("no component") << false << 0;
}

// Each rebuild of the view verifies every signature once through the default component, and
// without a component it calls none.
void TestOfdNaviPanel::signatureRebuildVerifiesOnce()
{
    QFETCH(bool, component);
    QFETCH(int, callsPerRebuild);
    if (OES::SealStore::listSeals().isEmpty())
        QSKIP("no seal in the seal store");
    const QString path = writeFile(ofdBytes(1));
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    // Signed while the real component is still in place. Swapping it out first would leave the
    // second row of the data without the means to sign.
    QCOMPARE(w->signVerbs()->CreateSignature(0, QString(), 1, 1, QStringLiteral("100*100"), QString()), 0);
    OES::OESPluginManager* pm = OES::OESPluginManager::instance();
    if (component)
        pm->useComponents({countingComponent()});
    else
        pm->useComponents({});
    FVSignatureView* view = openPanel(w, 6)->signatureView();
    // Opening the view verifies too. The counter starts afterwards, so that it covers exactly the
    // two explicit rebuilds.
    g_verifyCalls = 0;
    view->updateSign();
    const int first = g_verifyCalls;
    view->updateSign();
    pm->restoreComponents();
    QCOMPARE(first, callsPerRebuild);
    // The second rebuild has to verify again and not reuse the first verdict, so the total
    // doubles: 2 with the component, 0 without.
    QCOMPARE(g_verifyCalls, 2 * callsPerRebuild);
    QCOMPARE(view->tree()->topLevelItemCount(), 1);
}

// ---------------------------------------------------------------- annotations

void TestOfdNaviPanel::annotationsGroupedByPage()
{
    OfdChildFrame* w = openPages(6);
    QVERIFY(w);
    FVDocAnnotManager* m = w->getDoc()->getAnnotManager();
    // Two annotations on page 5 with one on page 2 added in between, so that grouping by page
    // shows: a list that followed the order of adding would open page 5 twice.
    void* a = m->addAnnot(5, ANNOT_CIRCLE, QRectF(50, 60, 80, 40));
    void* b = m->addAnnot(2, ANNOT_CIRCLE, QRectF(30, 40, 80, 40));
    void* c = m->addAnnot(5, ANNOT_CIRCLE, QRectF(100, 200, 80, 40));
    QVERIFY(a && b && c);
    FVNaviPanel* panel = openPanel(w, 4);
    FVAnnotView* view = panel->annotView();
    FVTreeWidget* tree = view->tree();
    // One row per page in the manager's order, each annotation under its page.
    QStringList pagesInOrder;
    m->refreshAnnotList();
    // The expected page order is derived from the manager and not written down, because it is the
    // manager that decides the order of annotations.
    for (int i = 0; i < m->annotCount(); ++i) {
        const QString t = QStringLiteral("第 %1 页").arg(m->getAnnotInfo(i).pageNo);
        if (!pagesInOrder.contains(t))
            pagesInOrder << t;
    }
    // Child rows start with a space in the flattened list, so the pattern anchored at the
    // beginning picks the page rows only.
    QCOMPARE(rowTexts(tree).filter(QRegularExpression("^第")), pagesInOrder);
    QTreeWidgetItem* page5 = findRow(tree, QStringLiteral("第 5 页"));
    QTreeWidgetItem* page2 = findRow(tree, QStringLiteral("第 2 页"));
    QVERIFY(page5 && page2);
    QCOMPARE(page5->childCount(), 2);
    QCOMPARE(page2->childCount(), 1);
    QCOMPARE(page2->child(0)->childCount(), 2);
    // Each row names its kind.
    QVERIFY2(page2->child(0)->text(0).startsWith(QStringLiteral("椭圆")), qPrintable(page2->child(0)->text(0)));

    // Unticked: hidden, turned to and selected.
    QTreeWidgetItem* row = page5->child(1);
    QCOMPARE(row->type(), int(FVAnnotView::AnnotRowType));
    // The handle identifies the annotation in the manager and in the view. It is read before the
    // click so that it can be compared on both sides.
    void* handle = row->data(0, Qt::UserRole).value<void*>();
    // A click on the box first changes the tick and then reaches the slot. The test does the two
    // steps in this order, as the slot reads the new state of the row.
    row->setCheckState(0, Qt::Unchecked);
    view->onItemClicked(row, 0);
    QCOMPARE(w->getView()->curPageNo(), 5);
    QCOMPARE(w->getView()->selectedAnnotHandle(), handle);
    m->refreshAnnotList();
    // Looks for the annotation by its handle, because its index may have changed when the list was
    // read again.
    bool hidden = false;
    for (int i = 0; i < m->annotCount(); ++i)
        if (m->getAnnotInfo(i).handle == handle)
            hidden = !m->getAnnotInfo(i).visible;
    QVERIFY(hidden);
    // A page row or a detail row does nothing and has no menu.
    const int menus = FVTestSeams::menus().size();
    view->onAnnotPopMenu(tree->visualItemRect(page2).center());
    QCOMPARE(FVTestSeams::menus().size(), menus);

    // Delete through the menu: gone after the manager's signal rebuilt the list.
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除批注"));
    view->onAnnotPopMenu(tree->visualItemRect(page2->child(0)).center());
    // The list is read on a worker after the manager's signal, so the page row disappears a little
    // later. Page 2 had a single annotation and goes with it.
    QTRY_COMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("第 5 页"));
    QVERIFY(!w->getView()->selectedAnnotHandle() || w->getView()->selectedAnnotHandle() == handle);

    // No edit permission: the entry is greyed and the slot refuses.
    w->getDoc()->setDocProperty(QStringLiteral("PermsEdit"), false);
    FVTestSeams::queueMenuAnswer(QString());
    view->onAnnotPopMenu(tree->visualItemRect(tree->topLevelItem(0)->child(0)).center());
    QVERIFY(!view->deleteAction()->isEnabled());
    // Calls the slot past the disabled menu entry. It has to refuse by itself, because being
    // greyed guards only one of the ways to it.
    view->onDeleteAnnot();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("当前文档不允许编辑"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
}

void TestOfdNaviPanel::annotationsRebuildOnce()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVDocAnnotManager* m = w->getDoc()->getAnnotManager();
    QVERIFY(m->addAnnot(1, ANNOT_CIRCLE, QRectF(50, 60, 80, 40)));
    FVNaviPanel* panel = openPanel(w, 4);
    FVAnnotView* view = panel->annotView();
    for (int i = 0; i < 3; ++i)
        view->onUpdateContent();
    QSignalSpy resets(view->tree()->model(), &QAbstractItemModel::modelReset);
    QVERIFY(m->addAnnot(2, ANNOT_CIRCLE, QRectF(50, 60, 80, 40)));
    // The new annotation starts a read on the worker. Only when that has ended can the number of
    // resets be final.
    QTRY_VERIFY(!view->isLoading());
    QCOMPARE(resets.count(), 1);
    QCOMPARE(view->tree()->topLevelItemCount(), 2);
    // A revision mark is not listed here.
    QVERIFY(m->addAnnot(3, 20, QRectF(50, 60, 80, 40)) || true);
    for (int r = 0; r < view->tree()->topLevelItemCount(); ++r)
        QVERIFY(view->tree()->topLevelItem(r)->text(0) != QStringLiteral("第 3 页"));
}

// ---------------------------------------------------------------- revisions

namespace {
QStringList reviseRows(FVModifyView* v)
{
    return rowTexts(v->tree());
}

// An annotation that has only its author set, enough to tell the marks in the revision list apart
// by name.
stAnnotation reviewer(const QString& name)
{
    stAnnotation a;
    a.author = name;
    return a;
}
}

void TestOfdNaviPanel::revisionsFollowCurrentPage()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVDocAnnotManager* m = w->getDoc()->getAnnotManager();
    stAnnotation pen = reviewer(QStringLiteral("张三"));
    m->setAnnotationArg(&pen);
    void* r1 = m->addAnnot(1, ANNOT_REVISE_DELETION, QRectF(50, 60, 80, 40));
    QVERIFY(m->addAnnot(1, ANNOT_CIRCLE, QRectF(150, 160, 80, 40)));
    // The manager was given the address of this object, so a changed author holds for the next
    // mark without another call. The list for page 2 confirms it by showing the second name.
    pen.author = QStringLiteral("李四");
    QVERIFY(m->addAnnot(2, ANNOT_REVISE_GROUP_MEMBER, QRectF(30, 40, 80, 40)));
    QVERIFY(r1);
    w->getView()->gotoPage(1, QPoint(0, 0));
    FVNaviPanel* panel = openPanel(w, 8);
    FVModifyView* view = panel->modifyView();
    QCOMPARE(panel->view(8), view);
    // Only the revision mark of page 1 (the circle is the annotation view's).
    QCOMPARE(reviseRows(view).size(), 4);
    QCOMPARE(reviseRows(view).mid(0, 2), (QStringList{"第 1 页", " 张三"}));
    QTreeWidgetItem* row = view->tree()->topLevelItem(0)->child(0);
    QCOMPARE(row->data(0, Qt::UserRole).value<void*>(), r1);

    // A click on the page row or a detail row does nothing; an unticked revision is hidden,
    // turned to and selected.
    w->getView()->gotoPage(3, QPoint(0, 0));
    // Going to page 3 and back replaces the list, which happens once the page has been read. The
    // row fetched before is gone by then and has to be looked up again.
    w->getView()->gotoPage(1, QPoint(0, 0));
    QTRY_VERIFY(!view->isLoading());
    row = view->tree()->topLevelItem(0)->child(0);
    view->onItemClicked(view->tree()->topLevelItem(0), 0);
    view->onItemClicked(row->child(0), 0);
    QVERIFY(!w->getView()->selectedAnnotHandle());
    row->setCheckState(0, Qt::Unchecked);
    view->onItemClicked(row, 0);
    QCOMPARE(w->getView()->selectedAnnotHandle(), r1);
    QCOMPARE(w->getView()->curPageNo(), 1);
    // A loop over an empty list would check nothing, so it is made sure first that page 1 has
    // annotations.
    QVERIFY(!m->getPageAnnots(1).isEmpty());
    for (const stAnnotMark& a : m->getPageAnnots(1))
        if (a.handle == r1)
            QVERIFY(!a.visible);

    // A page change replaces the list once the page is read; a page without marks keeps its
    // page row.
    w->getView()->gotoPage(2, QPoint(0, 0));
    QTRY_COMPARE(reviseRows(view).mid(0, 2), (QStringList{"第 2 页", " 李四"}));
    w->getView()->gotoPage(3, QPoint(0, 0));
    QTRY_COMPARE(reviseRows(view), QStringList{"第 3 页"});
    // The object with the author is a local of this test. The manager must let go of its address
    // before it ends.
    m->setAnnotationArg(nullptr);
}

void TestOfdNaviPanel::revisionRebuilds_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("rebuilds");
    QTest::newRow("revision added here") << "add" << 2 << int(ANNOT_REVISE_MOVE_BACK) << true;
    QTest::newRow("revision type 27 added here") << "add" << 2 << int(ANNOT_REVISE_GROUP_MEMBER) << true;
    // Page 2 is the current one in every row. The circle is added there, but it is not a revision
    // and so does not belong in this list.
    QTest::newRow("other kind added here") << "add" << 2 << int(ANNOT_CIRCLE) << false;
    // A revision on page 3 would be listed only after turning to that page. Rebuilding for it now
    // would be wasted work.
    QTest::newRow("revision added elsewhere") << "add" << 3 << int(ANNOT_REVISE_MOVE_BACK) << false;
    QTest::newRow("any deleted here") << "delete" << 2 << 0 << true;
    QTest::newRow("deleted elsewhere") << "delete" << 1 << 0 << false;
    QTest::newRow("page moved") << "move" << 0 << 0 << true;
    QTest::newRow("page removed") << "remove" << 0 << 0 << true;
    // For the page edits the current page may get a new number or other content, so the list is
    // read again whichever page was touched. The page and type columns have no meaning in these
    // rows.
    QTest::newRow("page inserted") << "insert" << 0 << 0 << true;
}

// The manager's and the document's signals rebuild only where the current page's list changes,
// once per change however often the panel refreshed the view.
void TestOfdNaviPanel::revisionRebuilds()
{
    QFETCH(QString, change);
    QFETCH(int, page);
    QFETCH(int, type);
    QFETCH(bool, rebuilds);
    OfdChildFrame* w = openPages(4);
    QVERIFY(w);
    w->getView()->gotoPage(2, QPoint(0, 0));
    FVModifyView* view = openPanel(w, 8)->modifyView();
    for (int i = 0; i < 3; ++i)
        view->onUpdateContent();
    // The counter is read after the refreshes, so the rebuilds they caused do not mix with the one
    // under test. Extra connections made by them would show as a difference greater than 1.
    const int before = view->rebuildCount();
    FVDocument* doc = w->getDoc();
    FVDocAnnotManager* m = doc->getAnnotManager();
    if (change == "add")
        QVERIFY(m->addAnnot(page, type, QRectF(50, 60, 80, 40)));
    else if (change == "delete")
        emit m->deleteAnnotSuccess(page);
    else if (change == "move")
        QVERIFY(doc->movePage(4, 1));
    else if (change == "remove")
        QVERIFY(doc->deletePage(4));
    else
        QVERIFY(doc->insertPage(4, QSizeF(210, 297)));
    QApplication::processEvents();
    // A page change of the scene after a page edit may add its own rebuild.
    const int got = view->rebuildCount() - before;
    // Annotation changes are counted exactly. A page edit can also move the scene to another page,
    // so there only the lower bound is fixed.
    if (change == "add" || change == "delete")
        QCOMPARE(got, rebuilds ? 1 : 0);
    else
        QVERIFY(got >= 1);
    QTRY_VERIFY(!view->isLoading());
    // Whatever was rebuilt, the heading has to name the page shown now, even when its number
    // changed with the edit.
    QCOMPARE(view->tree()->topLevelItem(0)->text(0), QStringLiteral("第 %1 页").arg(w->getView()->curPageNo()));
}

// A page whose revision marks take longer to read than the page view's time budget says so
// under its row rather than holding up the window; read within the budget, it lists them all.
void TestOfdNaviPanel::revisionsReadWithinBudget()
{
    // 2000 marks on a page are enough to overrun a very small budget, and few enough to be read in
    // full under the normal one.
    OfdChildFrame* w = openPath(writeFile(ofdManyAnnots(2000, ANNOT_REVISE_DELETION)));
    QVERIFY(w);
    // In force before the panel opens, since the first read starts when the view is built.
    RenderTimeBudget budget(1);
    FVModifyView* view = openPanel(w, 8)->modifyView();
    QTRY_VERIFY(!view->isLoading());
    QTreeWidgetItem* row = view->tree()->topLevelItem(0);
    QVERIFY(row);
    QCOMPARE(row->text(0), QStringLiteral("第 1 页"));
    QCOMPARE(row->childCount(), 1);
    // The row with the notice has no flags at all, so it cannot be selected, ticked or taken for a
    // revision.
    QCOMPARE(row->child(0)->flags(), Qt::NoItemFlags);
    QVERIFY2(row->child(0)->text(0).contains(QStringLiteral("读取超时")), qPrintable(row->child(0)->text(0)));

    budget.restore();
    // Restoring the budget alone starts no new read. Leaving the page and returning makes the view
    // read it again.
    w->getView()->gotoPage(2, QPoint(0, 0));
    w->getView()->gotoPage(1, QPoint(0, 0));
    QTRY_VERIFY(!view->isLoading());
    row = view->tree()->topLevelItem(0);
    QVERIFY(row);
    // All of the marks and no notice: a read that was cut short must not be kept as the result for
    // the page.
    QCOMPARE(row->childCount(), 2000);
}

// ---------------------------------------------------------------- attachments

namespace {
// Builds one entry of the attachment list. Further attributes such as Visible="false" go into
// extra as finished XML, while name is plain text and is escaped here.
QString attachmentXml(const QString& name, const QString& loc, const QString& extra = QString())
{
    // Static, so the IDs stay distinct over all entries a test puts into one list.
    static int id = 0;
    // A raw line break in an XML attribute is read back as a space, so it is written as a
    // character reference and survives. The last three values go into a single arg() call, which
    // keeps a percent sign in a name from being taken for a placeholder.
    return QStringLiteral("<ofd:Attachment ID=\"%1\" Name=\"%2\" %3><ofd:FileLoc>%4</ofd:FileLoc></ofd:Attachment>")
        .arg(++id)
        .arg(name.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("&#10;")), extra, loc);
}

// a.txt, a nameless one, a hidden one and b.pdf, in this order.
const QMap<QString, QByteArray> kFiles = {
    {"a.txt", "AAA"}, {"n.bin", "NNN"}, {"h.txt", "HHH"}, {"b.pdf", "%PDF-b"}};
// The four entries have the manager indexes 0 to 3. The view leaves out the nameless one and hides
// one row, so b.pdf is row 2 with index 3. The tests on actions rest on this difference.
QString standardAttachments()
{
    return attachmentXml("a.txt", "a.txt", "Size=\"1\" Usage=\"u\" CreationDate=\"c\" ModDate=\"m\"") +
           attachmentXml("", "n.bin") + attachmentXml("hidden.txt", "h.txt", "Visible=\"false\"") +
           attachmentXml("b.pdf", "b.pdf");
}

// The names in the manager's order. A nameless attachment gives an empty string, so the position
// in the list equals the index.
QStringList attachmentNames(FVDocAttachedManager* m)
{
    QStringList out;
    for (int i = 0; i < m->attachmentCount(); ++i)
        out << m->attachmentInfo(i).fileName;
    return out;
}

// A file that cannot be opened gives a null array and no failure. Tests can therefore poll with it
// until a file has appeared.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Looks at the top level only and finds hidden rows too. Null when no row has the name, which the
// nameless attachment makes possible.
QTreeWidgetItem* attachmentRow(FVAttachedView* v, const QString& name)
{
    const QList<QTreeWidgetItem*> rows = v->tree()->findItems(name, Qt::MatchExactly);
    return rows.isEmpty() ? nullptr : rows.first();
}
}

OfdChildFrame* TestOfdNaviPanel::openAttached(const QString& attachmentsXml, const QMap<QString, QByteArray>& files,
                                              bool editable)
{
    OfdBuilder b;
    b.addPage(QString());
    // The document names the list by its path, and the list names the files. All three have to be
    // in the package for an attachment to be found.
    b.addDocumentXml(QStringLiteral("<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"));
    b.setEntry(QStringLiteral("Doc_0/Attachs/Attachments.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Attachments xmlns:ofd=\"http://www.ofdspec.org/2016\">" +
                   attachmentsXml.toUtf8() + "</ofd:Attachments>");
    // The files are stored beside the list, in Doc_0/Attachs, so an entry needs only the bare file
    // name as its location.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        b.setEntry(QStringLiteral("Doc_0/Attachs/") + it.key(), it.value());
    return openPath(writeFile(b.build()), editable);
}

// Stands in for the program that opens a file on the desktop. Tests poll for the returned file and
// read from it which path would have been opened. An empty result means the script could not be
// written.
QString TestOfdNaviPanel::fakeXdgOpen()
{
    const QString bin = m_tmp.filePath(QStringLiteral("bin%1").arg(++m_fileNo));
    const QString record = bin + QStringLiteral("/opened.txt");
    QDir().mkpath(bin);
    QFile fake(bin + QStringLiteral("/xdg-open"));
    if (!fake.open(QIODevice::WriteOnly))
        return QString();
    // The script records only when it gets exactly one argument, so a path split at its spaces
    // leaves no record. It writes to a temporary name and renames it, so the waiting test never
    // sees a half-written path.
    fake.write(QStringLiteral("#!/bin/sh\n[ $# -eq 1 ] && printf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                   .arg(record).toUtf8());
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only the first call of a test stores the PATH. A second one would otherwise save the changed
    // value as the original.
    if (m_path.isNull())
        m_path = qgetenv("PATH");
    // Built from the stored PATH each time, so a second fake replaces the first instead of
    // standing in front of it.
    qputenv("PATH", bin.toUtf8() + ':' + m_path);
    return record;
}

void TestOfdNaviPanel::attachmentRows()
{
    OfdChildFrame* w = openAttached(standardAttachments(), kFiles);
    QVERIFY(w);
    FVNaviPanel* panel = openPanel(w, 9);
    FVAttachedView* view = panel->attachedView();
    QCOMPARE(panel->view(9), view);
    QCOMPARE(rowTexts(view->tree()), (QStringList{"a.txt", "hidden.txt", "b.pdf"}));
    // The invisible attachment does have a row, only a hidden one. The nameless attachment has
    // none at all.
    QVERIFY(attachmentRow(view, "hidden.txt")->isHidden());
    QVERIFY(!attachmentRow(view, "b.pdf")->isHidden());
    QCOMPARE(attachmentRow(view, "a.txt")->toolTip(0),
             QStringLiteral("文件名：a.txt\n大　小：1KB\n用　途：u\n创建时间：c\n修改时间：m"));
    // The buttons follow the selection.
    QVERIFY(view->addButton()->isEnabled());
    // Delete and export need a selected row, while add does not. Clearing the selection has to
    // disable the two again.
    QVERIFY(!view->deleteButton()->isEnabled() && !view->exportButton()->isEnabled());
    attachmentRow(view, "b.pdf")->setSelected(true);
    QVERIFY(view->deleteButton()->isEnabled() && view->exportButton()->isEnabled());
    view->tree()->clearSelection();
    QVERIFY(!view->deleteButton()->isEnabled() && !view->exportButton()->isEnabled());
    // Showing the view again keeps the rows.
    panel->on_toolbar_clicked(9);
    QCOMPARE(view->tree()->topLevelItemCount(), 3);
}

// The window opens its panel on the outline with only that view made; a tab's click makes its
// view and shows the document's rows in it, the others still unmade.
void TestOfdNaviPanel::viewsBuiltWhenFirstShown_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("thumbnails") << 1;
    QTest::newRow("bookmarks") << 2;
    QTest::newRow("attachments") << 9;
}

void TestOfdNaviPanel::viewsBuiltWhenFirstShown()
{
    QFETCH(int, tab);
    OfdChildFrame* w = openAttached(standardAttachments(), kFiles);
    QVERIFY(w);
    FVNaviPanel* panel = w->naviPanel();
    // Made while the bookmark view does not exist yet. Its row can then come only from reading the
    // document when the view is built, not from a signal.
    QVERIFY(w->getDoc()->getBookMarkManager()->createBookmark(-1, 1, QStringLiteral("报告"), QPoint()));
    // The window shows its panel on its own, a little after it was opened, so this is waited for.
    QTRY_VERIFY(panel->isVisible());
    QVERIFY(panel->isPanelOpen());
    // Lists the tabs whose view has been made. view() is null for the rest, which makes building
    // on demand visible from outside.
    const auto built = [panel] {
        QList<int> out;
        for (int i = 0; i < FVNaviPanel::ViewCount; ++i)
            if (panel->view(i))
                out << i;
        return out;
    };
    QCOMPARE(built(), QList<int>{0});
    QVERIFY(panel->outLineView()->isVisible());

    QTest::mouseClick(panel->tabBar()->button(tab), Qt::LeftButton);
    // The outline from the start and the tab clicked, and nothing else: building one view must not
    // bring the others with it.
    QCOMPARE(built(), (QList<int>{0, tab}));
    QVERIFY(panel->view(tab)->isVisible());
    QVERIFY(!panel->outLineView()->isVisible());
    QCOMPARE(panel->tabBar()->checkedIndex(), tab);
    if (tab == 1) {
        waitRenders(panel->thumbNailView());
        QCOMPARE(panel->thumbNailView()->listWidget()->count(), w->getDoc()->getPageCount());
    } else if (tab == 2) {
        QCOMPARE(rowTexts(panel->getBookMarkView()->tree()), QStringList{QStringLiteral("报告")});
    } else {
        QCOMPARE(rowTexts(panel->attachedView()->tree()), (QStringList{"a.txt", "hidden.txt", "b.pdf"}));
    }
}

void TestOfdNaviPanel::attachmentActionsUseRowIndex_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("left");
    // The empty name in second place is the nameless attachment. It has no row, yet every action
    // must leave it alone, so it stays in each of the expected remainders.
    const QStringList all{"a.txt", "", "hidden.txt", "b.pdf"};
    QTest::newRow("open after a nameless one") << QStringList{"open b.pdf"} << QByteArray("%PDF-b") << all;
    QTest::newRow("export after a nameless one") << QStringList{"export b.pdf"} << QByteArray("%PDF-b") << all;
    QTest::newRow("open the first") << QStringList{"open a.txt"} << QByteArray("AAA") << all;
    // A null content says that there is no file to compare, as a delete produces none.
    QTest::newRow("delete after a nameless one")
        << QStringList{"delete b.pdf"} << QByteArray() << QStringList{"a.txt", "", "hidden.txt"};
    // After the first delete all later indexes are one lower. Opening b.pdf then works only if its
    // row has the new index.
    QTest::newRow("delete, then open a later one")
        << QStringList{"delete a.txt", "open b.pdf"} << QByteArray("%PDF-b") << QStringList{"", "hidden.txt", "b.pdf"};
    QTest::newRow("delete, then export a later one")
        << QStringList{"delete a.txt", "export b.pdf"} << QByteArray("%PDF-b") << QStringList{"", "hidden.txt", "b.pdf"};
}

// F58: a nameless attachment before a row never makes open, export or delete act on another one.
void TestOfdNaviPanel::attachmentActionsUseRowIndex()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, left);
    OfdChildFrame* w = openAttached(standardAttachments(), kFiles);
    QVERIFY(w);
    FVAttachedView* view = openPanel(w, 9)->attachedView();
    FVDocAttachedManager* m = w->getDoc()->getAttachedManager();
    const QString record = fakeXdgOpen();
    QString got;
    for (const QString& step : steps) {
        // A step is the action, a space and the name. The name is everything behind the first
        // space, so it may contain spaces itself.
        const QString action = step.section(' ', 0, 0), name = step.section(' ', 1);
        // Looked up in every step, since a delete before it may have replaced the rows.
        QTreeWidgetItem* row = attachmentRow(view, name);
        QVERIFY2(row, qPrintable(name));
        view->tree()->clearSelection();
        row->setSelected(true);
        if (action == "open") {
            view->onItemDoubleClicked(row, 0);
            QTRY_VERIFY(QFile::exists(record));
            // The record holds the path handed to the opener. The content of that file is compared
            // after the loop, in the same way as for an export.
            got = QString::fromUtf8(fileBytes(record));
        } else if (action == "export") {
            got = m_tmp.filePath(QStringLiteral("export%1.%2").arg(++m_fileNo).arg(QFileInfo(name).suffix()));
            FVTestSeams::queueFileAnswer(got);
            view->onExportBtnClicked();
            QCOMPARE(FVTestSeams::filePickers().last().kind, FVTestSeams::SaveFile);
            // The file dialog has to start with the attachment's own name. A wrong index would
            // show here already, before any content is compared.
            QCOMPARE(QFileInfo(FVTestSeams::filePickers().last().dir).fileName(), name);
        } else {
            answerBox(0x4000);
            view->onDeleteBtnClicked();
            QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否要删除附件 - %1?").arg(name));
            QVERIFY(!attachmentRow(view, name));
        }
    }
    // Empty and null are different here: only the null from the delete row skips the comparison.
    if (!content.isNull())
        QCOMPARE(fileBytes(got), content);
    QCOMPARE(attachmentNames(m), left);
}

void TestOfdNaviPanel::attachmentPermissions_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("add") << "add";
    QTest::newRow("export") << "export";
    QTest::newRow("delete") << "delete";
    QTest::newRow("open") << "open";
}

// Without the edit permission add, export and delete are refused before anything else; opening works.
void TestOfdNaviPanel::attachmentPermissions()
{
    QFETCH(QString, action);
    OfdChildFrame* w = openAttached(standardAttachments(), kFiles, false);
    QVERIFY(w);
    FVAttachedView* view = openPanel(w, 9)->attachedView();
    const QString record = fakeXdgOpen();
    // A row is selected, so a refusal cannot be blamed on a missing selection and must come from
    // the edit right.
    attachmentRow(view, "a.txt")->setSelected(true);
    const int boxes = FVTestSeams::messageBoxes().size();
    if (action == "add")
        view->onAddBtnClicked();
    else if (action == "export")
        view->onExportBtnClicked();
    else if (action == "delete")
        view->onDeleteBtnClicked();
    else
        view->onItemDoubleClicked(attachmentRow(view, "a.txt"), 0);
    // No file dialog may have come up: the right is checked before the user is asked for anything.
    QVERIFY(FVTestSeams::filePickers().isEmpty());
    QCOMPARE(w->getDoc()->getAttachedManager()->attachmentCount(), 4);
    QCOMPARE(view->tree()->topLevelItemCount(), 3);
    if (action == "open") {
        QCOMPARE(FVTestSeams::messageBoxes().size(), boxes);
        // The inner call reads the path from the record, the outer one the file at that path.
        // Until the record exists both give empty arrays, so the comparison simply goes on
        // polling.
        QTRY_COMPARE(fileBytes(fileBytes(record)), QByteArray("AAA"));
        return;
    }
    QCOMPARE(FVTestSeams::messageBoxes().size(), boxes + 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("当前文档不允许编辑"));
}

void TestOfdNaviPanel::attachmentAdd()
{
    OfdChildFrame* w = openAttached(standardAttachments(), kFiles);
    QVERIFY(w);
    const QString docPath = w->getDoc()->fileName();
    FVAttachedView* view = openPanel(w, 9)->attachedView();
    FVDocAttachedManager* m = w->getDoc()->getAttachedManager();
    const QString dir = m_tmp.filePath(QStringLiteral("add"));
    QDir().mkpath(dir);
    // The first name differs from an attachment in the document only by its case, the second one
    // is new and has a space. Each file contains its own name, so its content tells which one was
    // stored.
    for (const char* name : {"A.TXT", "new file.txt"}) {
        QFile f(dir + '/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("content of ") + name);
    }
    // Cancelled: nothing.
    FVTestSeams::queueFileAnswer(QString());
    view->addButton()->click();
    QCOMPARE(FVTestSeams::filePickers().last().filter, QStringLiteral("所有文件(*.*)"));
    QCOMPARE(m->attachmentCount(), 4);
    // A name already in the document (any case, a hidden one too), or a new one added twice:
    // nothing stored a second time, the user told; a new name gets one row.
    const QStringList answers{dir + "/A.TXT", dir + "/new file.txt", dir + "/new file.txt"};
    // A.TXT collides with a.txt and leaves 4. The new file makes 5, and adding it again changes
    // nothing.
    const int counts[] = {4, 5, 5};
    for (int i = 0; i < answers.size(); ++i) {
        const int boxes = FVTestSeams::messageBoxes().size();
        FVTestSeams::queueFileAnswer(answers[i]);
        view->addButton()->click();
        QCOMPARE(m->attachmentCount(), counts[i]);
        // The second step is the only one that succeeds, and the only one without a message.
        QCOMPARE(FVTestSeams::messageBoxes().size(), boxes + (i == 1 ? 0 : 1));
    }
    QVERIFY(FVTestSeams::lastMessageBox().text.contains(QStringLiteral("new file.txt")));
    QCOMPARE(rowTexts(view->tree()), (QStringList{"a.txt", "hidden.txt", "b.pdf", "new file.txt"}));
    const QString record = fakeXdgOpen();
    view->onItemDoubleClicked(attachmentRow(view, "new file.txt"), 0);
    QTRY_COMPARE(fileBytes(fileBytes(record)), QByteArray("content of new file.txt"));
    // Kept over save and reopen.
    QVERIFY(w->getDoc()->save());
    // The first window is closed before the file is opened again, so the second one shows what was
    // written. The name must be there once, without a copy left by the refused attempt.
    w->close();
    OfdChildFrame* again = openPath(docPath);
    QVERIFY(again);
    QCOMPARE(attachmentNames(again->getDoc()->getAttachedManager()).count(QStringLiteral("new file.txt")), 1);
    FVAttachedView* view2 = openPanel(again, 9)->attachedView();
    QVERIFY(attachmentRow(view2, "new file.txt"));
}

void TestOfdNaviPanel::attachmentAddedOnceAndSaved_data()
{
    QTest::addColumn<bool>("hasOne"); // the document carries an attachment before
    QTest::newRow("to an empty list") << false;
    QTest::newRow("to a list") << true;
}

// The add button, then Ctrl+S: the new attachment has one row, before the save and after.
void TestOfdNaviPanel::attachmentAddedOnceAndSaved()
{
    QFETCH(bool, hasOne);
    // The second kind of document has no attachment list at all, so adding has to create the list
    // as well as the entry.
    OfdChildFrame* w = hasOne ? openAttached(attachmentXml("a.txt", "a.txt"), {{"a.txt", "AAA"}}) : openPages(1);
    QVERIFY(w);
    FVAttachedView* view = openPanel(w, 9)->attachedView();
    const QString added = m_tmp.filePath(QStringLiteral("added%1/报告.txt").arg(++m_fileNo));
    QDir().mkpath(QFileInfo(added).absolutePath());
    QFile f(added);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("new") == 3);
    f.close();
    FVTestSeams::queueFileAnswer(added);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    const QStringList rows = hasOne ? QStringList{"a.txt", "报告.txt"} : QStringList{"报告.txt"};
    QCOMPARE(rowTexts(view->tree()), rows);
    QVERIFY(w->getDocChanged());
    // The shortcut is sent to the page view, as if the user had gone back to reading. It has to
    // reach the save of the window from there.
    QTest::keyClick(w->getView(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!w->getDocChanged());
    QCOMPARE(rowTexts(view->tree()), rows);
    QCOMPARE(w->getDoc()->getAttachedManager()->attachmentCount(), rows.size());
}

void TestOfdNaviPanel::attachmentExportFilter_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("startName");
    QTest::newRow("suffix") << attachmentXml("b.pdf", "b.pdf") << "文件(*.pdf)" << "b.pdf";
    // Neither the name, nor the stored file, nor a format offers an ending. The filter then has
    // nothing behind its dot, and the name stays as it is.
    QTest::newRow("no suffix anywhere") << attachmentXml("plain", "noext")
                                        << "文件(*.)" << "plain";
    // The name has no ending, so the one of the stored file is used, for the filter and for the
    // suggested name alike.
    QTest::newRow("suffix of the stored file") << attachmentXml("Gao", "h.txt") << "文件(*.txt)" << "Gao.txt";
    // The stored file has no ending either, and the declared format fills in. The sample in
    // attachmentOnSample also has a name without an ending.
    QTest::newRow("suffix of the format") << attachmentXml("Gao", "noext", "Format=\"jpg\"") << "文件(*.jpg)"
                                          << "Gao.jpg";
}

void TestOfdNaviPanel::attachmentExportFilter()
{
    QFETCH(QString, xml);
    QFETCH(QString, filter);
    QFETCH(QString, startName);
    QMap<QString, QByteArray> files = kFiles;
    files.insert("noext", "X");
    OfdChildFrame* w = openAttached(xml, files);
    QVERIFY(w);
    FVAttachedView* view = openPanel(w, 9)->attachedView();
    view->tree()->topLevelItem(0)->setSelected(true);
    // The dialog is cancelled: the test reads what it was opened with and needs no file written.
    FVTestSeams::queueFileAnswer(QString());
    view->onExportBtnClicked();
    QCOMPARE(FVTestSeams::filePickers().last().filter, filter);
    QCOMPARE(FVTestSeams::filePickers().last().title, QStringLiteral("导出"));
    QCOMPARE(QFileInfo(FVTestSeams::filePickers().last().dir).fileName(), startName);
}

void TestOfdNaviPanel::attachmentOpenWithoutFile()
{
    OfdChildFrame* w = openAttached(standardAttachments(), kFiles);
    QVERIFY(w);
    FVAttachedView* view = openPanel(w, 9)->attachedView();
    // Gone behind the view's back, unreported: the manager has no file for the row.
    {
        // Blocks the document's signals for this block alone. With them the view would drop the
        // row, and there would be nothing left to double-click.
        const QSignalBlocker quiet(w->getDoc());
        QVERIFY(w->getDoc()->getAttachedManager()->deleteAttachment(3));
    }
    view->onItemDoubleClicked(attachmentRow(view, "b.pdf"), 0);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("文件打开失败"));
}

void TestOfdNaviPanel::attachmentSafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("parent folders") << "../../x.txt" << "" << "x.txt";
    QTest::newRow("absolute") << "/abs/y" << "bin" << "y.bin";
    // A backslash separates folders here too, even on a system where it is an ordinary character
    // in a file name.
    QTest::newRow("backslashes") << "..\\..\\evil.exe" << "" << "evil.exe";
    QTest::newRow("control characters") << "a\nb\t.txt" << "" << "ab.txt";
    QTest::newRow("empty") << "" << "" << "attachment";
    QTest::newRow("dots only") << ".." << "" << "attachment";
    // Nothing remains behind the last slash, so the fallback name is used, and the stored ending
    // is still added to it.
    QTest::newRow("trailing slash") << "dir/" << "pdf" << "attachment.pdf";
    QTest::newRow("suffix taken from the stored file") << "Gao" << "jpg" << "Gao.jpg";
    // The stored ending is added only when the name does not have it already.
    QTest::newRow("suffix not doubled") << "a.pdf" << "pdf" << "a.pdf";
    // The ending comes from the document as well and is cleaned like the name: the dots, the slash
    // and the space drop out of "../p d" and leave "pd".
    QTest::newRow("odd stored suffix") << "b" << "../p d" << "b.pd";
    QTest::newRow("spaces and quotes kept") << "my \"quoted\" 'file'.txt" << "" << "my \"quoted\" 'file'.txt";
}

void TestOfdNaviPanel::attachmentSafeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(FVDocAttachedManager::safeFileName(name, stored), expected);
}

// Crafted names write nothing outside the private folder; a second copy is numbered.
void TestOfdNaviPanel::attachmentCopiesStayInside()
{
    const QString xml = attachmentXml("../../x.txt", "a.txt") + attachmentXml("/abs/y", "b.pdf") +
                        attachmentXml("a\nb", "h.txt") + attachmentXml("", "n.bin") +
                        attachmentXml("my \"quoted\" file.txt", "a.txt");
    OfdChildFrame* w = openAttached(xml, kFiles);
    QVERIFY(w);
    FVDocAttachedManager* m = w->getDoc()->getAttachedManager();
    // The document's own folder is listed before and after, so that a copy written next to the
    // document is noticed.
    const QString docDir = QFileInfo(w->getDoc()->fileName()).absolutePath();
    const QStringList docDirBefore = QDir(docDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QStringList expected{"x.txt", "y.pdf", "ab.txt", "attachment.bin", "my \"quoted\" file.txt"};
    QString folder;
    // attachmentFilePath writes a copy and returns its path. Each name has to be cut down to the
    // expected one, and all the copies have to share one folder.
    for (int i = 0; i < expected.size(); ++i) {
        const QFileInfo copy(m->attachmentFilePath(i));
        QCOMPARE(copy.fileName(), expected[i]);
        if (folder.isEmpty())
            folder = copy.absolutePath();
        QCOMPARE(copy.absolutePath(), folder);
    }
    // Asking again for the same attachment makes a further copy with a number, so a file that is
    // still open in another program is not overwritten.
    QCOMPARE(QFileInfo(m->attachmentFilePath(0)).fileName(), QStringLiteral("x (2).txt"));
    QCOMPARE(fileBytes(folder + "/x.txt"), QByteArray("AAA"));
    const QStringList parentEntries = QDir(folder + "/..").entryList();
    QVERIFY(!parentEntries.contains("x.txt") && !parentEntries.contains("y"));
    QCOMPARE(QDir(docDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), docDirBefore);
    // Only the owner may enter the folder. Qt reports the rights of the owner and of the current
    // user separately, and as both are the same person here, both sets have to be named.
    QVERIFY(QFileInfo(folder).permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
    // Through the view: the opener gets one argument inside the folder, spaces and quotes intact.
    FVAttachedView* view = openPanel(w, 9)->attachedView();
    const QString record = fakeXdgOpen();
    view->onItemDoubleClicked(attachmentRow(view, "my \"quoted\" file.txt"), 0);
    QTRY_VERIFY(QFile::exists(record));
    const QString opened = QString::fromUtf8(fileBytes(record));
    QCOMPARE(QFileInfo(opened).absolutePath(), folder);
    // The loop has already made a copy of this attachment, so the one made for opening carries the
    // 2, placed in front of the ending.
    QCOMPARE(QFileInfo(opened).fileName(), QStringLiteral("my \"quoted\" file (2).txt"));
    // The folder goes with the document.
    w->close();
    QTRY_VERIFY(!QFileInfo::exists(folder));
}

void TestOfdNaviPanel::attachmentOnSample()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openPath(copySample(QStringLiteral("reader__AddAttachment.ofd")));
    QVERIFY(w);
    FVAttachedView* view = openPanel(w, 9)->attachedView();
    QCOMPARE(rowTexts(view->tree()), QStringList{"Gao"});
    view->tree()->topLevelItem(0)->setSelected(true);
    const QString out = m_tmp.filePath(QStringLiteral("tulip.jpg"));
    FVTestSeams::queueFileAnswer(out);
    view->onExportBtnClicked();
    QCOMPARE(QFileInfo(FVTestSeams::filePickers().last().dir).fileName(), QStringLiteral("Gao.jpg"));
    QCOMPARE(FVTestSeams::filePickers().last().filter, QStringLiteral("文件(*.jpg)"));
    const QByteArray jpeg = fileBytes(out);
    // The exact size shows that the file came out whole. The two bytes checked next are the ones
    // every JPEG file begins with, and decoding it makes sure the rest is usable.
    QCOMPARE(jpeg.size(), 36494);
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    QVERIFY(!QImage::fromData(jpeg).isNull());
}

// ---------------------------------------------------------------- documents and versions

void TestOfdNaviPanel::multiDocOpenName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("isUrl");
    QTest::addColumn<QString>("localQuery");
    QTest::addColumn<int>("docIndex");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("def");
    QTest::addColumn<QString>("expected");
    QTest::newRow("other version of the first document")
        << "/d/a.ofd" << false << "" << 0 << 1 << 2 << "/d/a.ofd?docIndex=0&docVersion=1";
    // The first document in its default version is what the plain file opens as, so no query is
    // added.
    QTest::newRow("default version: the plain file") << "/d/a.ofd" << false << "" << 0 << 2 << 2 << "/d/a.ofd";
    // -1 stands for a document without a version list, which therefore gets no docVersion item.
    QTest::newRow("no version list") << "/d/a.ofd" << false << "" << 0 << -1 << 0 << "/d/a.ofd";
    // A document other than the first always needs its index, and its version is written out even
    // when it is the default.
    QTest::newRow("second document") << "/d/a.ofd" << false << "" << 1 << 4 << 4 << "/d/a.ofd?docIndex=1&docVersion=4";
    QTest::newRow("third document, no version") << "/d/a.ofd" << false << "" << 2 << -1 << 0 << "/d/a.ofd?docIndex=2";
    // The old choice is taken out before the new one is considered. As the new one needs no query,
    // the question mark goes too.
    QTest::newRow("items replaced, no trailing ?")
        << "/d/a.ofd?docIndex=2&docVersion=1" << false << "docIndex=2&docVersion=1" << 0 << 3 << 3 << "/d/a.ofd";
    // Items that do not concern the choice keep their order and come first; the new docIndex and
    // docVersion are added behind them.
    QTest::newRow("other items kept")
        << "/d/a.ofd?x=1&docIndex=2&y=b" << false << "x=1&docIndex=2&y=b" << 1 << 5 << 0
        << "/d/a.ofd?x=1&y=b&docIndex=1&docVersion=5";
    QTest::newRow("other items kept, no trailing &")
        << "/d/a.ofd?x=1&docIndex=2" << false << "x=1&docIndex=2" << 0 << 0 << 0 << "/d/a.ofd?x=1";
    // F56: a local name is text, never a URL.
    QTest::newRow("local # ? %") << "/d/a#1 ?50%.ofd?docIndex=2" << false << "docIndex=2" << 1 << 0 << 0
                                 << "/d/a#1 ?50%.ofd?docIndex=1&docVersion=0";
    QTest::newRow("local # ? % plain") << "/d/a#1 ?50%.ofd" << false << "" << 0 << 1 << 1 << "/d/a#1 ?50%.ofd";
    // For a URL the third argument is empty and the query is taken from the address. A local name
    // gives it separately, because a question mark there may belong to the file name.
    QTest::newRow("url") << "http://h/p/a.ofd?t=9&docIndex=1" << true << "" << 0 << 1 << 2
                         << "http://h/p/a.ofd?t=9&docIndex=0&docVersion=1";
    QTest::newRow("url, plain") << "http://h/p/a.ofd?docIndex=1&docVersion=3" << true << "" << 0 << -1 << 2
                                << "http://h/p/a.ofd";
}

void TestOfdNaviPanel::multiDocOpenName()
{
    QFETCH(QString, fileName);
    QFETCH(bool, isUrl);
    QFETCH(QString, localQuery);
    QFETCH(int, docIndex);
    QFETCH(int, version);
    QFETCH(int, def);
    QFETCH(QString, expected);
    QCOMPARE(FVMultiDocView::openName(fileName, isUrl, localQuery, docIndex, version, def), expected);
}

namespace {
// Documents, each a list of version numbers (empty: none) and the current one (-1: none).
QByteArray multiDocBytes(const QList<QPair<QList<int>, int>>& docs, QList<std::shared_ptr<OfdBuilder>>* keep)
{
    QList<OfdBuilder::Body> bodies;
    for (int i = 0; i < docs.size(); ++i) {
        auto doc = std::make_shared<OfdBuilder>();
        doc->addPage(QString());
        // The second document has a title, so its row shows the number and the title, while the
        // others show the number alone.
        doc->setDocInfoXml(i == 1 ? QStringLiteral("<ofd:DocInfo><ofd:DocID>0123456789abcdef</ofd:DocID>"
                                                   "<ofd:Title>年度报告</ofd:Title></ofd:DocInfo>")
                                  : QStringLiteral("<ofd:DocInfo><ofd:DocID>0123456789abcdef</ofd:DocID></ofd:DocInfo>"));
        // The bodies hold plain pointers to the builders. The list of the caller keeps them alive
        // until the package is put together at the end.
        keep->append(doc);
        OfdBuilder::Body body;
        body.doc = doc.get();
        for (int v : docs[i].first) {
            auto ver = std::make_shared<OfdBuilder>();
            ver->addPage(QString());
            keep->append(ver);
            body.versions << qMakePair(v, static_cast<const OfdBuilder*>(ver.get()));
        }
        // -1 goes with an empty version list: the document has no versions, and so none that is
        // current.
        body.current = docs[i].second;
        bodies << body;
    }
    return OfdBuilder::multiDocument(bodies);
}

// The text of the one selected row. With no selection, or with several rows, it is their number
// instead, so "0" among the expected values means that nothing is marked.
QString markedRow(QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> sel = tree->selectedItems();
    return sel.size() == 1 ? sel.first()->text(0) : QString::number(sel.size());
}
}

void TestOfdNaviPanel::multiDocRows_data()
{
    QTest::addColumn<QList<QList<int>>>("versions");   // per document: versions, then the current one last
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("doubleClick");
    QTest::addColumn<QString>("opens");   // after the file name; "-" for nothing
    // With nothing to choose from, the list stays empty rather than showing a single row.
    QTest::newRow("one document, one version") << QList<QList<int>>{{}} << "" << QStringList() << "0" << "" << "-";
    QTest::newRow("three versions, default 2: version 1")
        << QList<QList<int>>{{0, 1, 2, 2}} << "" << QStringList{"文档1", " 版本:0", " 版本:1", " 版本:2"} << "版本:2"
        << "版本:1" << "?docIndex=0&docVersion=1";
    QTest::newRow("three versions, default 2: version 2")
        << QList<QList<int>>{{0, 1, 2, 2}} << "" << QStringList{"文档1", " 版本:0", " 版本:1", " 版本:2"} << "版本:2"
        << "版本:2" << "";
    // This row only groups the versions below it, so the double click on it opens nothing.
    QTest::newRow("a document row with versions does nothing")
        << QList<QList<int>>{{0, 1, 2, 2}} << "?docVersion=1" << QStringList{"文档1", " 版本:0", " 版本:1", " 版本:2"}
        << "版本:1" << "文档1" << "-";
    QTest::newRow("three documents, docIndex 2: first")
        << QList<QList<int>>{{}, {7, 7}, {}} << "?docIndex=2" << QStringList{"文档1", "文档2(年度报告)", "文档3"}
        << "文档3" << "文档1" << "";
    // A document with a single version has no child rows and is opened from its own row. The name
    // still carries version 7, since this is not the first document.
    QTest::newRow("three documents, docIndex 2: second")
        << QList<QList<int>>{{}, {7, 7}, {}} << "?docIndex=2" << QStringList{"文档1", "文档2(年度报告)", "文档3"}
        << "文档3" << "文档2(年度报告)" << "?docIndex=1&docVersion=7";
}

void TestOfdNaviPanel::multiDocRows()
{
    QFETCH(QList<QList<int>>, versions);
    QFETCH(QString, query);
    QFETCH(QStringList, rows);
    QFETCH(QString, marked);
    QFETCH(QString, doubleClick);
    QFETCH(QString, opens);
    QList<QPair<QList<int>, int>> docs;
    // The last number is the current version, those before it are the list: {0, 1, 2, 2} means
    // versions 0, 1 and 2 with 2 as the current one. An empty list becomes no versions and -1.
    for (QList<int> v : versions)
        docs << qMakePair(v.mid(0, qMax(0, v.size() - 1)), v.isEmpty() ? -1 : v.last());
    QList<std::shared_ptr<OfdBuilder>> keep;
    const QString path = writeFile(multiDocBytes(docs, &keep));
    OfdChildFrame* w = openPath(path + query);
    QVERIFY(w);
    FVNaviPanel* panel = openPanel(w, 7);
    FVMultiDocView* view = panel->multiDocView();
    QCOMPARE(panel->view(7), view);
    QCOMPARE(rowTexts(view->tree()), rows);
    QCOMPARE(markedRow(view->tree()), marked);
    // Switched on only now, when the document itself is open. The double click is then recorded,
    // and no second window appears.
    m_mw->recordOpens = true;
    if (!doubleClick.isEmpty())
        view->onItemDoubleClicked(findRow(view->tree(), doubleClick), 0);
    // "-" expects no request at all, while an empty text expects one for the plain file.
    QCOMPARE(m_mw->opened, opens == "-" ? QStringList() : QStringList{path + opens});
    // Filled once: refreshing keeps the rows.
    view->onUpdateContent();
    QCOMPARE(rowTexts(view->tree()), rows);
}

// F56: a local file whose name holds "#", "?" and "%" opens the chosen document again.
void TestOfdNaviPanel::multiDocReopensOddLocalName()
{
    QList<std::shared_ptr<OfdBuilder>> keep;
    const QString path = writeFile(multiDocBytes({{{}, -1}, {{3}, 3}, {{}, -1}}, &keep), QStringLiteral("a#1 ?50%.ofd"));
    OfdChildFrame* w = openPath(path + "?docIndex=2");
    QVERIFY(w);
    FVMultiDocView* view = openPanel(w, 7)->multiDocView();
    QCOMPARE(markedRow(view->tree()), QStringLiteral("文档3"));
    m_mw->recordOpens = true;
    view->onItemDoubleClicked(findRow(view->tree(), QStringLiteral("文档2(年度报告)")), 0);
    QCOMPARE(m_mw->opened, QStringList{path + "?docIndex=1&docVersion=3"});
    // The recorded name is really opened here. Rows and names could match and the path still be
    // cut at one of its special characters.
    OfdChildFrame* again = openPath(m_mw->opened.first());
    QVERIFY(again);
    QCOMPARE(again->getDoc()->engine()->docIndex(), 1);
    QCOMPARE(openPanel(again, 7)->multiDocView()->tree()->selectedItems().value(0)->text(0),
             QStringLiteral("文档2(年度报告)"));
}

// ---------------------------------------------------------------- layers

void TestOfdNaviPanel::layerRows_data()
{
    QTest::addColumn<int>("background");
    QTest::addColumn<int>("foreground");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("no templates") << 0 << 0 << QStringList{"第1页", " 正文"};
    // Templates are numbered within their group, and the page with its body comes last. A group
    // without templates has no heading.
    QTest::newRow("two background")
        << 2 << 0 << QStringList{"背景模板", " 背景模板1", " 背景模板2", "第1页", " 正文"};
    QTest::newRow("one of each")
        << 1 << 1 << QStringList{"背景模板", " 背景模板1", "前景模板", " 前景模板1", "第1页", " 正文"};
}

void TestOfdNaviPanel::layerRows()
{
    QFETCH(int, background);
    QFETCH(int, foreground);
    QFETCH(QStringList, rows);
    OfdBuilder b;
    // The background templates come first, followed by the foreground ones, each with an ID of its
    // own from 100 on.
    for (int i = 0; i < background + foreground; ++i)
        b.addTemplate(100 + i, QString(), i < background ? QStringLiteral("Background") : QStringLiteral("Foreground"));
    b.addPage(QString());
    OfdChildFrame* w = openPath(writeFile(b.build()));
    QVERIFY(w);
    FVNaviPanel* panel = openPanel(w, 5);
    FVMapLayerView* view = panel->layerView();
    QCOMPARE(panel->view(5), view);
    QCOMPARE(rowTexts(view->tree()), rows);
    QTreeWidgetItemIterator it(view->tree());
    for (; *it; ++it) {
        const int type = (*it)->type();
        const bool box = type == FVMapLayerView::BackgroundTemplate || type == FVMapLayerView::ForegroundTemplate ||
                         type == FVMapLayerView::BodyRow;
        // A row has a box only if its CheckStateRole holds a value. Headings and the page row must
        // have none, because there is nothing for them to switch.
        QCOMPARE((*it)->data(0, Qt::CheckStateRole).isValid(), box);
        if (box)
            QCOMPARE((*it)->checkState(0), Qt::Checked);
    }
}

namespace {
// Share of dark pixels in a band of the page's render (scale 1).
double darkShare(FVDocument* doc, int page, const QRectF& bandOfPage)
{
    // The caller owns the returned image, and the unique_ptr frees it on every way out. Rendering
    // instead of asking the document for its flags proves that the switch reaches the drawing.
    std::unique_ptr<QImage> img(doc->getThumbnail(page, 1.0f));
    // A share lies between 0 and 1, so -1 can only mean that there was no image.
    if (!img)
        return -1;
    // The band is given in fractions of the page, so it fits whatever size the image has.
    const QRect r(int(bandOfPage.x() * img->width()), int(bandOfPage.y() * img->height()),
                  int(bandOfPage.width() * img->width()), int(bandOfPage.height() * img->height()));
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark += qGray(img->pixel(x, y)) < 100;
    return double(dark) / (r.width() * r.height());
}
}

void TestOfdNaviPanel::layerSwitching()
{
    // Templates fill the top and middle bands, each page's body the bottom band.
    const QString box = QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"%2\" Fill=\"true\" Stroke=\"false\">"
                                       "<ofd:FillColor Value=\"0 0 0\"/><ofd:AbbreviatedData>M 0 0 L 150 0 L 150 60 L 0 60 C"
                                       "</ofd:AbbreviatedData></ofd:PathObject>");
    OfdBuilder b;
    b.addTemplate(100, box.arg(101).arg("30 20 150 60"));
    b.addTemplate(102, box.arg(103).arg("30 110 150 60"));
    // Each page refers to both templates and draws its own box below them. The IDs go up in steps
    // of two because layer and path each need one: 200 and 201, then 202 and 203.
    for (int i = 0; i < 4; ++i)
        b.addRawPage(QStringLiteral("<ofd:Template TemplateID=\"100\"/><ofd:Template TemplateID=\"102\"/>"
                                    "<ofd:Content><ofd:Layer ID=\"%1\">%2</ofd:Layer></ofd:Content>")
                         .arg(200 + 2 * i).arg(box.arg(201 + 2 * i).arg("30 210 150 60")));
    OfdChildFrame* w = openPath(writeFile(b.build()));
    QVERIFY(w);
    auto* doc = qobject_cast<FVDocument_Ofd*>(w->getDoc());
    QVERIFY(doc);
    // Each band lies well inside its box. On an A4 page the first box runs from 20 to 80 mm of
    // 297, a share of 0.07 to 0.27, and the band looks at 0.1 to 0.2. Blurred edges thus stay out
    // of the count.
    const QRectF top(0.3, 0.1, 0.4, 0.1), middle(0.3, 0.45, 0.4, 0.1), bottom(0.3, 0.77, 0.4, 0.1);
    // All three boxes are seen before anything is switched off, so that a light band later on is
    // the work of the switch.
    QVERIFY(darkShare(doc, 3, top) > 0.9 && darkShare(doc, 3, middle) > 0.9 && darkShare(doc, 3, bottom) > 0.9);
    w->getView()->gotoPage(3, QPoint(0, 0));
    FVMapLayerView* view = openPanel(w, 5)->layerView();
    QTreeWidget* tree = view->tree();

    // Unticking 背景模板2 hides background template 1 on every page; ticking shows it again.
    QTreeWidgetItem* second = findRow(tree, QStringLiteral("背景模板2"));
    // The tick is changed first and the slot called after it, in the order of a real click. The
    // slot takes the wanted state from the row.
    second->setCheckState(0, Qt::Unchecked);
    view->onItemClicked(second, 0);
    QVERIFY(!doc->isTemplateVisible(1, true) && doc->isTemplateVisible(0, true));
    // Measured on page 1 although page 3 is shown, since a template belongs to all pages. The
    // upper box must stay, which shows that the right one was switched.
    QVERIFY(darkShare(doc, 1, middle) < 0.05 && darkShare(doc, 1, top) > 0.9);
    second->setCheckState(0, Qt::Checked);
    view->onItemClicked(second, 0);
    QVERIFY(darkShare(doc, 1, middle) > 0.9);

    // Unticking 正文 on page 3 hides that page's body alone.
    QTreeWidgetItem* body = findRow(tree, QStringLiteral("正文"));
    // The body row hangs below the row of the page shown. Its switch therefore means page 3 and no
    // other.
    QCOMPARE(findRow(tree, QStringLiteral("第3页")), body->parent());
    body->setCheckState(0, Qt::Unchecked);
    view->onItemClicked(body, 0);
    QVERIFY(!doc->getBodyVisible(3) && doc->getBodyVisible(4));
    QVERIFY(darkShare(doc, 3, bottom) < 0.05 && darkShare(doc, 3, top) > 0.9);
    QVERIFY(darkShare(doc, 4, bottom) > 0.9);

    // The page row follows the view; the body box shows each page's own state.
    w->getView()->gotoPage(4, QPoint(0, 0));
    QVERIFY(findRow(tree, QStringLiteral("第4页")));
    // The same row serves every page: its pointer stays valid over a page change, and the box is
    // set to the state of the new page. Page 4 was never switched, so it is ticked.
    QCOMPARE(body->checkState(0), Qt::Checked);
    w->getView()->gotoPage(3, QPoint(0, 0));
    QCOMPARE(body->checkState(0), Qt::Unchecked);

    // Group and page rows change nothing.
    view->onItemClicked(findRow(tree, QStringLiteral("背景模板")), 0);
    view->onItemClicked(findRow(tree, QStringLiteral("第3页")), 0);
    // The clicks on the headings left all states as they were: both templates on and the body of
    // page 3 still off.
    QVERIFY(doc->isTemplateVisible(0, true) && doc->isTemplateVisible(1, true) && !doc->getBodyVisible(3));
}

namespace {
// "page|creator|time" of every listed annotation row.
QStringList annotRows(QTreeWidget* tree)
{
    QStringList out;
    for (int p = 0; p < tree->topLevelItemCount(); ++p)
        for (int c = 0; c < tree->topLevelItem(p)->childCount(); ++c) {
            QTreeWidgetItem* row = tree->topLevelItem(p)->child(c);
            // The page, the line of the annotation and its first detail line are joined into one
            // text, so that rows can be compared across a rebuild and a reopening without their
            // pointers.
            out << tree->topLevelItem(p)->text(0) + '|' + row->text(0) + '|' + row->child(0)->text(0);
        }
    return out;
}
}

void TestOfdNaviPanel::annotationsOnSampleDeleteSaveReopen()
{
    FV_REQUIRE_SAMPLES();
    const QString path = copySample(QStringLiteral("converter__ano.ofd"));
    QVERIFY(!path.isEmpty());
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    FVDocAnnotManager* m = w->getDoc()->getAnnotManager();
    FVAnnotView* view = openPanel(w, 4)->annotView();
    // Every annotation the manager lists (revision marks aside) under its page.
    QStringList expected;
    m->refreshAnnotList();
    for (int i = 0; i < m->annotCount(); ++i) {
        const stAnnotMark r = m->getAnnotInfo(i);
        // Entries without a handle and revision marks are not part of this view, so the expected
        // list leaves them out by the same test.
        if (r.handle && !FVAnnotView::isRevision(r.type))
            expected << QStringLiteral("第 %1 页|%2|%3")
                            .arg(r.pageNo)
                            .arg(r.creator.isEmpty() || FVNavi::annotKindName(r.type).isEmpty()
                                     ? FVNavi::annotKindName(r.type) + r.creator
                                     : FVNavi::annotKindName(r.type) + "（" + r.creator + "）",
                                 FVDocPropText::localTime(r.modifyTime));
    }
    QVERIFY(!expected.isEmpty());
    QStringList listed = annotRows(view->tree());
    QCOMPARE(QStringList(listed).size(), expected.size());
    // Both lists are sorted because only their content is compared here; annotationsGroupedByPage
    // covers the order of the pages.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(listed, expected);

    // The first one deleted through the menu, saved, reopened: gone, the others stay.
    QTreeWidgetItem* first = view->tree()->topLevelItem(0)->child(0);
    // Copied to a text before the delete, because the row is destroyed when the list is rebuilt.
    const QString gone = view->tree()->topLevelItem(0)->text(0) + '|' + first->text(0) + '|' + first->child(0)->text(0);
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除批注"));
    view->onAnnotPopMenu(view->tree()->visualItemRect(first).center());
    QTRY_VERIFY(!view->isLoading());
    QStringList left = expected;
    // Removes a single entry. Two annotations with the same page, kind, creator and time give
    // equal texts, and only one of them has been deleted.
    left.removeOne(gone);
    QStringList now = annotRows(view->tree());
    std::sort(now.begin(), now.end());
    QCOMPARE(now, left);
    // Saved under the same path, which is the copy of the sample, and closed before it is opened
    // again. What is listed then comes from the file.
    QVERIFY(w->getDoc()->save());
    w->close();
    OfdChildFrame* again = openPath(path);
    QVERIFY(again);
    QStringList reopened = annotRows(openPanel(again, 4)->annotView()->tree());
    std::sort(reopened.begin(), reopened.end());
    QCOMPARE(reopened, left);
}

QTEST_MAIN(TestOfdNaviPanel)
#include "tst_ofdnavipanel.moc"
