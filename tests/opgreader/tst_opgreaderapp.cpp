// The desktop program on an X display, driven by real input (xdotool): a package built here is
// opened through the frame's open dialog, paged, zoomed, panned, read full screen; an
// attachment opened; separator page, catalogue and properties set in their dialogs; a file
// added, saved and sealed; the seals verified; a second run finds everything again.
#include "ContentComponent.h"
#include "FVButton.h"
#include "FVMessageBox.h"
#include "FVOPGPanel.h"
#include "FVSignVerifyResultDlg.h"
#include "FVSignatureDlg.h"
#include "FVThemeManager.h"
#include "OPGScene.h"
#include "OESPluginManager.h"
#include "OPGSignManager.h"
#include "OpgFrameFixture.h"
#include "OpgReaderTestUtil.h"
#include "OpgSignTestUtil.h"
#include "framewindow.h"
#include "inkpixels.h"
#include "modaldriver.h"
#include "standinofds.h"
#include "xinput.h"
#include "xmodal.h"
#include "settle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <QPainter>
#include <QPointer>
#include <QPdfWriter>
#include <QPushButton>
#include <QTabBar>
#include <QTreeView>

using namespace OpgFrameTest;

namespace {

QByteArray pdfWithText(const QString& text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    QFont font;
    font.setPixelSize(400);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, painter.device()->width(), 1200), Qt::AlignCenter, text);
    painter.end();
    return bytes;
}

QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// A click on the field, then the text typed with real keys over what it held.
bool typeInto(QWidget* w, const QString& text)
{
    return w && fvXdoClick(centreOf(w)) && fvXdo({"key", "ctrl+a"}) && fvXdo({"type", "--delay", "30", text});
}

// Moves the keyboard focus on with Tab `tabs` times, then steps through the list of the combo
// box it lands on with the arrow keys until `text` shows; true when it does.
bool chooseByKeys(QComboBox* box, int tabs, const QString& text)
{
    for (int i = 0; i < tabs; ++i)
        if (!fvXdo({"key", "Tab"}))
            return false;
    if (!box || !QTest::qWaitFor([box] { return box->hasFocus(); }, 5000))
        return false;
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        if (!fvXdo({"key", box->findText(text) > box->currentIndex() ? "Down" : "Up"}))
            return false;
    return box->currentText() == text;
}

// The labels' texts of the verification result window, once one shows.
QString verdictOf(QWidget* owner)
{
    FVSignVerifyResultDlg* result = nullptr;
    if (!QTest::qWaitFor([&] { return (result = owner->findChild<FVSignVerifyResultDlg*>()) && result->isVisible(); },
                         10000))
        return QString();
    QStringList texts;
    for (QLabel* l : result->findChildren<QLabel*>())
        texts << l->text();
    QPointer<FVSignVerifyResultDlg> shown(result);
    result->close();
    if (!QTest::qWaitFor([&shown] { return !shown || !shown->isVisible(); }, 10000))
        return QStringLiteral("<the result window stayed open>");
    fvSettle();
    return texts.join(QLatin1Char('|'));
}

} // namespace

class TestOpgReaderApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readExtendAndSave();
    void secondRunFindsAdditions();
    void changedCopyShowsBrokenSeal();

private:
    void click(QWidget* w);
    void clickRibbon(OPGChildFrame* w, const QString& tab, const QString& id);
    void shot(QWidget* w, const QString& name);
    OPGChildFrame* openThroughDialog(FVFrame* frame, const QString& path = QString());
    // The viewport point of `mm` on page `page`, the page brought into view first.
    QPoint showPoint(OPGChildFrame* w, int page, const QPointF& mm);
    // Right-clicks the component row titled `title` and runs `step` in the dialog of `entry`.
    template <typename T>
    void componentDialog(OPGChildFrame* w, const QString& title, const QString& entry, std::function<void(T*)> step);
    // Hovers over the seal at `mm` on `page`, presses, picks "签章验证": the verdict's texts.
    QString verifySealAt(OPGChildFrame* w, int page, const QPointF& mm);
    // Moves the pointer onto `mm` of `page` from beside it: whether the view shows its seal hover.
    bool hoverFindsSeal(OPGChildFrame* w, int page, const QPointF& mm);
    // Picks `id` of the window's 文件 menu with the pointer.
    void fileMenuEntry(OPGChildFrame* w, const QString& id);

    QTemporaryDir m_tmp;
    QString m_package;
    QString m_added;
    QString m_added2;
    QString m_shots;
    QString m_opened; // the fake desktop opener's record
};

void TestOpgReaderApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("opgreader"));
    m_package = m_tmp.filePath(QStringLiteral("报告.opg"));
    m_added = m_tmp.filePath(QStringLiteral("added.ofd"));
    QVERIFY(!standin::ofdSampleAt(QStringLiteral("ofd/reader__AddAttachment.ofd"), m_added).isEmpty());
    m_added2 = m_tmp.filePath(QStringLiteral("added2.pdf"));
    QVERIFY(OpgTest::writeFile(m_added2, pdfWithText(QStringLiteral("PDF 2"))));
    // catalogue, layout (5 pages, two attachments), separator page, outline (3), the sample
    // with its own seal, a nested package, the PDF last.
    const QString outline = OpgDocTest::outlineElem(QStringLiteral("第二章"), 2, 0, 20);
    const QByteArray inner =
        OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("c"), QStringLiteral("内层文档")),
                                {{QStringLiteral("Component/c.ofd"), OpgDocTest::makeOfd(1)}});
    const QString body =
        OpgDocTest::catalogue(true, true, 2)
        + OpgReaderTest::component(
            QStringLiteral("layout"), QStringLiteral("layout"), QStringLiteral("/Component/layout.ofd"),
            {QStringLiteral("说明.txt=/Attachs/readme.txt"), QStringLiteral("附录.txt=/Attachs/appendix.txt")})
        + OpgDocTest::section(QStringLiteral("Odd"), 1, QStringLiteral("upper-roman"))
        + OpgDocTest::ofdComponent(QStringLiteral("outline")) + OpgDocTest::ofdComponent(QStringLiteral("sealed"))
        + OpgReaderTest::nestedPackage(QStringLiteral("inner"), QStringLiteral("inner"),
                                       QStringLiteral("/Component/inner.opg"))
        + QStringLiteral("<Component ID=\"text\" Title=\"text\" Format=\"PDF\"><Attachs/>"
                         "<FileLoc>/Component/text.pdf</FileLoc></Component>");
    OpgTest::Entries files{
        {QStringLiteral("Component/layout.ofd"), standin::ofdSampleBytes(QStringLiteral("ofd/layout__Page5.ofd"))},
        {QStringLiteral("Component/text.pdf"), pdfWithText(QStringLiteral("OPG PDF"))},
        {QStringLiteral("Component/outline.ofd"),
         OpgDocTest::makeOfd(3, outline, QVector<QSize>(3, QSize(600, 1200)).toList())},
        {QStringLiteral("Component/sealed.ofd"), standin::ofdSampleBytes(QStringLiteral("ofd/converter__h.ofd"))},
        {QStringLiteral("Component/inner.opg"), inner},
        {QStringLiteral("Attachs/readme.txt"), "readme"},
        {QStringLiteral("Attachs/appendix.txt"), "appendix"}};
    QVERIFY(OpgTest::writeFile(m_package, OpgDocTest::makePackage(body, files)));
    // The package seal the test makes with the demo seal: page 2, (20, 30) mm, 40 mm wide.
    {
        OPGDocument doc;
        QVERIFY(doc.open(m_package));
        QCOMPARE(doc.signManager()->addSignature(2, QRectF(20, 30, 40, 40), OpgSignTest::real(), OpgSignTest::sealId()),
                 QString());
        QVERIFY(doc.save(QString()));
    }
    m_opened = OpgFrameTest::installFakeOpener(m_tmp.filePath(QStringLiteral("bin")));
    QVERIFY(!m_opened.isEmpty());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestOpgReaderApp::cleanupTestCase() {}

void TestOpgReaderApp::click(QWidget* w)
{
    QTRY_VERIFY(w->isVisible());
    QVERIFY(fvXdoClick(centreOf(w)));
}

void TestOpgReaderApp::clickRibbon(OPGChildFrame* w, const QString& tab, const QString& id)
{
    auto* tabs = w->ribbonBar()->findChild<QTabBar*>();
    QVERIFY(tabs);
    fvXdoSelectTab(tabs, tab, false);
    FVRibbonControl* c = control(w, id);
    QVERIFY2(c && c->contentWidget(), qPrintable(id));
    click(c->contentWidget());
}

void TestOpgReaderApp::shot(QWidget* w, const QString& name)
{
    QApplication::processEvents();
    QVERIFY(w->grab().save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png")));
}

OPGChildFrame* TestOpgReaderApp::openThroughDialog(FVFrame* frame, const QString& path)
{
    frame->setGeometry(0, 0, 1400, 950);
    frame->show();
    frame->activateWindow();
    if (!QTest::qWaitForWindowExposed(frame))
        return nullptr;
    FVTestSeams::queueFileAnswer(path.isEmpty() ? m_package : path);
    frame->openFileByPath(QString());
    return activeWindow(*frame);
}

QPoint TestOpgReaderApp::showPoint(OPGChildFrame* w, int page, const QPointF& mm)
{
    OPGScene* s = w->getScene();
    OPGDocument* doc = w->getDoc();
    const QPoint units(int(doc->mmConvertToPx(float(mm.x()))), int(doc->mmConvertToPx(float(mm.y()))));
    // The point a little below the top-left corner, so that it is well inside the viewport.
    s->gotoPage(page, units - QPoint(50, 50));
    QApplication::processEvents();
    const QPointF view = s->physicalPagePosToviewPagePos(page, QPointF(units));
    return s->getPageArea(page).topLeft() + view.toPoint()
           - QPoint(s->horizontalScrollBar()->value(), s->verticalScrollBar()->value());
}

template <typename T>
void TestOpgReaderApp::componentDialog(OPGChildFrame* w, const QString& title, const QString& entry,
                                       std::function<void(T*)> step)
{
    FVOPGPanel* panel = w->getPanel();
    click(panel->findChildren<FVButton*>().at(3));
    QTRY_COMPARE(panel->currentIndex(), 3);
    QTreeView* tree = panel->view(3);
    tree->expandAll();
    QModelIndex row;
    // A row tells the titles of its separator page and catalogue after the component's name.
    QTRY_VERIFY((row = tree->model()
                           ->match(tree->model()->index(0, 0), Qt::DisplayRole, title, 1,
                                   Qt::MatchRecursive | Qt::MatchStartsWith)
                           .value(0))
                    .isValid());
    tree->scrollTo(row);
    bool done = false;
    whenMenuShown(entry, [step, &done] { whenShown<T>(step, &done); });
    QVERIFY(fvXdoClick(tree->viewport()->mapToGlobal(tree->visualRect(row).center()), 3));
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
}

QString TestOpgReaderApp::verifySealAt(OPGChildFrame* w, int page, const QPointF& mm)
{
    OPGScene* s = w->getScene();
    const QPoint at = showPoint(w, page, mm);
    if (!s->viewport()->rect().contains(at))
        return QStringLiteral("seal not in view");
    // Onto the seal from beside it: the hover tool shows.
    fvXdo({"mousemove", "--sync", QString::number(s->viewport()->mapToGlobal(at).x() - 200),
           QString::number(s->viewport()->mapToGlobal(at).y())});
    fvXdo({"mousemove", "--sync", QString::number(s->viewport()->mapToGlobal(at).x()),
           QString::number(s->viewport()->mapToGlobal(at).y())});
    if (!QTest::qWaitFor([s] { return s->tool() == OPGScene::ToolSignHover; }, 5000))
        return QStringLiteral("no hover over the seal");
    whenMenuShown(QStringLiteral("签章验证"));
    // The pointer is there already: a move to where it is would wait for a motion that never comes.
    fvXdo({"click", "1"});
    return verdictOf(w);
}

bool TestOpgReaderApp::hoverFindsSeal(OPGChildFrame* w, int page, const QPointF& mm)
{
    OPGScene* s = w->getScene();
    const QPoint at = showPoint(w, page, mm);
    if (!s->viewport()->rect().contains(at))
        return false;
    const QPoint global = s->viewport()->mapToGlobal(at);
    // Off the page to the left first, so that the move onto the point is a move.
    fvXdo({"mousemove", "--sync", QString::number(s->viewport()->mapToGlobal(QPoint(2, at.y())).x()),
           QString::number(global.y())});
    const bool away = QTest::qWaitFor([s] { return s->tool() != OPGScene::ToolSignHover; }, 2000);
    Q_UNUSED(away);
    fvXdo({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
    return QTest::qWaitFor([s] { return s->tool() == OPGScene::ToolSignHover; }, 5000);
}

void TestOpgReaderApp::fileMenuEntry(OPGChildFrame* w, const QString& id)
{
    FVRibbonBar* bar = w->ribbonBar();
    QAbstractButton* opener = nullptr;
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("文件") && b->isVisible())
            opener = b;
    QVERIFY(opener);
    click(opener);
    auto* entry = bar->systemMenu()->findChild<QToolButton*>(id);
    QTRY_VERIFY(entry && entry->isVisible());
    QVERIFY(fvXdoClick(centreOf(entry)));
}

void TestOpgReaderApp::readExtendAndSave()
{
    FVTestSeams::reset();
    FVFrame frame(nullptr, false);
    OPGChildFrame* w = openThroughDialog(&frame);
    QVERIFY(w);
    OPGScene* s = w->getScene();
    shot(&frame, QStringLiteral("1-opened"));
    const int pages = w->getDoc()->pageCount();
    // The test's own package seal, made before any change, verifies as valid.
    const QString untouched = verifySealAt(w, 2, QPointF(40, 50));
    QVERIFY2(untouched.contains(QStringLiteral("签章有效")), qPrintable(untouched));
    s->gotoPage(1);

    // Ctrl+wheel zooms in one step.
    const float before = s->getScale();
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(centreOf(s).x()), QString::number(centreOf(s).y()), "keydown",
                   "ctrl", "click", "4", "keyup", "ctrl"}));
    QTRY_COMPARE(s->getScale(), before + 0.1f);
    // A hand drag pans the page.
    const int v = s->verticalScrollBar()->value();
    const QPoint from = centreOf(s);
    QVERIFY(fvXdo({"mousemove", QString::number(from.x() + 5), QString::number(from.y()), "mousedown", "1", "mousemove",
                   "--sync", QString::number(from.x() + 5), QString::number(from.y() - 150), "mouseup", "1"}));
    QTRY_VERIFY(s->verticalScrollBar()->value() > v);
    clickRibbon(w, QStringLiteral("开始"), QStringLiteral("ribbon_button_shiying"));
    QTRY_COMPARE(s->zoomMode(), 2);
    clickRibbon(w, QStringLiteral("开始"), QStringLiteral("ribbon_button_xiayiye"));
    QTRY_COMPARE(s->curPageNo(), 2);
    clickRibbon(w, QStringLiteral("开始"), QStringLiteral("ribbon_button_zuihouyiye"));
    QTRY_COMPARE(s->curPageNo(), pages);
    // The last page is the PDF's: its text is drawn.
    QTRY_VERIFY(fvInkPixels(s->viewport()->grab().toImage(), 128) > 200);
    shot(&frame, QStringLiteral("2-last-page"));
    // Full screen, then Escape.
    clickRibbon(w, QStringLiteral("开始"), QStringLiteral("ribbon_button_fullscreen"));
    QTRY_VERIFY(s->isFullScreenRead());
    QVERIFY(QTest::qWaitForWindowExposed(s));
    shot(s, QStringLiteral("3-full-screen"));
    QVERIFY(fvXdo({"key", "Escape"}));
    QTRY_VERIFY(!s->isFullScreenRead());

    // The panel's four tabs; an outline entry; an attachment opened.
    FVOPGPanel* panel = w->getPanel();
    const auto tabs = panel->findChildren<FVButton*>();
    QCOMPARE(tabs.size(), 4);
    for (int i = 3; i >= 0; --i) {
        click(tabs.at(i));
        QTRY_COMPARE(panel->currentIndex(), i);
    }
    QTreeView* outline = panel->view(0);
    outline->expandAll();
    QModelIndex chapter;
    QTRY_VERIFY((chapter = outline->model()
                               ->match(outline->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("第二章"), 1,
                                       Qt::MatchRecursive)
                               .value(0))
                    .isValid());
    outline->scrollTo(chapter);
    QVERIFY(fvXdoClick(outline->viewport()->mapToGlobal(outline->visualRect(chapter).center())));
    QTRY_VERIFY(s->curPageNo() > 1);
    shot(&frame, QStringLiteral("4-outline"));

    // An attachment double-clicked: the desktop opener gets a copy in the window's own folder.
    click(tabs.at(2));
    QTreeView* attached = panel->view(2);
    attached->expandAll();
    QModelIndex readme;
    QTRY_VERIFY((readme = attached->model()
                              ->match(attached->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("说明"), 1,
                                      Qt::MatchRecursive | Qt::MatchStartsWith)
                              .value(0))
                    .isValid());
    attached->scrollTo(readme);
    const QPoint readmeAt = attached->viewport()->mapToGlobal(attached->visualRect(readme).center());
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(readmeAt.x()), QString::number(readmeAt.y()), "click",
                   "--repeat", "2", "--delay", "80", "1"}));
    QTRY_VERIFY(QFileInfo::exists(m_opened));
    const QString opened = QString::fromUtf8(OpgTest::readFile(m_opened));
    QCOMPARE(QFileInfo(opened).absolutePath(), QFileInfo(w->attachmentFolder()->path()).absoluteFilePath());
    QCOMPARE(OpgTest::readFile(opened), QByteArray("readme"));

    // "分隔页设置" on the outline component: a title, "I,II,III,......", start 5.
    OPGDocument* doc = w->getDoc();
    const int beforeSection = doc->pageCount();
    componentDialog<QDialog>(w, QStringLiteral("outline"), QStringLiteral("分隔页设置"), [this](QDialog* dlg) {
        QCOMPARE(dlg->objectName(), QStringLiteral("SectionSetDlg"));
        QVERIFY(typeInto(dlg->findChild<QLineEdit*>(QStringLiteral("title")), QStringLiteral("Part B")));
        // From the title on to "衔接关系", then "页码格式".
        QVERIFY(chooseByKeys(dlg->findChild<QComboBox*>(QStringLiteral("sectionType")), 1, QStringLiteral("奇数页")));
        QVERIFY(chooseByKeys(dlg->findChild<QComboBox*>(QStringLiteral("displayFormat")), 1,
                             QStringLiteral("I,II,III,......")));
        auto* start = dlg->findChild<QCheckBox*>(QStringLiteral("useStartIndex"));
        if (!start->isChecked())
            QVERIFY(fvXdoClick(start->mapToGlobal(QPoint(8, start->height() / 2))));
        QTRY_VERIFY(dlg->findChild<QSpinBox*>(QStringLiteral("startIndex"))->isEnabled());
        QVERIFY(typeInto(dlg->findChild<QSpinBox*>(QStringLiteral("startIndex")), QStringLiteral("5")));
        QTRY_COMPARE(dlg->findChild<QSpinBox*>(QStringLiteral("startIndex"))->value(), 5);
        shot(dlg, QStringLiteral("5-separator-dialog"));
        QVERIFY(fvXdoClick(centreOf(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")))));
    });
    // The component is numbered from V on, after a blank separator page only when it has to move.
    int numbered = 0;
    for (int p = 1; p <= doc->pageCount() && !numbered; ++p)
        if (doc->getPageFooter(p) == QLatin1String("V"))
            numbered = p;
    QVERIFY2(numbered > 0, "no page is numbered V");
    // Odd and even ask for the page number: 5 is odd already, so no blank page comes before.
    QCOMPARE(doc->getPageFooter(numbered + 1), QStringLiteral("VI"));
    QCOMPARE(doc->pageCount() - beforeSection, doc->isSectionPage(numbered - 1) ? 1 : 0);
    QVERIFY(doc->isDocModifyed());
    s->gotoPage(numbered);
    QTRY_COMPARE(s->curPageNo(), numbered);
    fvSettle();
    shot(&frame, QStringLiteral("6-separator-page"));

    // "目录设置" on the same component with its outline left out: only the file entry stays.
    componentDialog<QDialog>(w, QStringLiteral("outline"), QStringLiteral("目录设置"), [this](QDialog* dlg) {
        QCOMPARE(dlg->objectName(), QStringLiteral("CatalogueSetDlg"));
        QVERIFY(typeInto(dlg->findChild<QLineEdit*>(QStringLiteral("title")), QStringLiteral("Contents")));
        auto* box = dlg->findChild<QCheckBox*>(QStringLiteral("fileoutline"));
        QVERIFY(box->isChecked());
        QVERIFY(fvXdoClick(box->mapToGlobal(QPoint(8, box->height() / 2))));
        QTRY_VERIFY(!box->isChecked());
        QVERIFY(fvXdoClick(centreOf(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")))));
    });
    QTRY_VERIFY(
        !outline->model()
             ->match(outline->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("outline"), 1, Qt::MatchRecursive)
             .isEmpty());
    QVERIFY(outline->model()
                ->match(outline->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("第二章"), 1, Qt::MatchRecursive)
                .isEmpty());
    // Neither setting draws a page of its own: the component's row tells both titles.
    QTRY_VERIFY(!panel->view(3)
                     ->model()
                     ->match(panel->view(3)->model()->index(0, 0), Qt::DisplayRole,
                             QStringLiteral("outline（分隔页：Part B；目录：Contents）"), 1, Qt::MatchRecursive)
                     .isEmpty());
    click(tabs.at(3));
    QTRY_VERIFY(panel->view(3)->isVisible());
    fvSettle();
    shot(&frame, QStringLiteral("6b-settings-in-tree"));

    // "删除" on a component inside the nested package: it stays, and the user is told why.
    {
        QTreeView* tree = panel->view(3);
        tree->expandAll();
        QModelIndex innerDoc;
        QTRY_VERIFY((innerDoc = tree->model()
                                    ->match(tree->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("内层文档"), 1,
                                            Qt::MatchRecursive)
                                    .value(0))
                        .isValid());
        tree->scrollTo(innerDoc);
        const int pagesBefore = doc->pageCount();
        const int boxes = FVTestSeams::messageBoxes().size();
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
        whenMenuShown(QStringLiteral("删除"));
        QVERIFY(fvXdoClick(tree->viewport()->mapToGlobal(tree->visualRect(innerDoc).center()), 3));
        QTRY_COMPARE(FVTestSeams::messageBoxes().size(), boxes + 1);
        QVERIFY2(FVTestSeams::messageBoxes().last().text.contains(QStringLiteral("内层文档")),
                 qPrintable(FVTestSeams::messageBoxes().last().text));
        QCOMPARE(doc->pageCount(), pagesBefore);
        QVERIFY(
            !tree->model()
                 ->match(tree->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("内层文档"), 1, Qt::MatchRecursive)
                 .isEmpty());
    }

    // "文档属性" from the application menu: a property typed and added.
    FVRibbonBar* bar = w->ribbonBar();
    QAbstractButton* opener = nullptr;
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("文件") && b->isVisible())
            opener = b;
    QVERIFY(opener);
    click(opener);
    auto* entry = bar->systemMenu()->findChild<QToolButton*>(QStringLiteral("ribbon_start_action_property"));
    QTRY_VERIFY(entry && entry->isVisible());
    bool propertyDone = false;
    whenShown<QDialog>(
        [this](QDialog* dlg) {
            // The name field of the tab on show.
            QLineEdit* box = nullptr;
            QTRY_VERIFY([&] {
                for (QLineEdit* e : dlg->findChildren<QLineEdit*>(QStringLiteral("prop")))
                    if (e->isVisible())
                        box = e;
                return box != nullptr;
            }());
            QWidget* group = box->parentWidget();
            QVERIFY(typeInto(box, QStringLiteral("author")));
            QVERIFY(typeInto(group->findChild<QLineEdit*>(QStringLiteral("propValue")), QStringLiteral("Li Lei")));
            QVERIFY(fvXdoClick(centreOf(group->findChild<QPushButton*>(QStringLiteral("addBtn")))));
            QTRY_VERIFY(dlg->findChild<QLineEdit*>(QStringLiteral("author")));
            shot(dlg, QStringLiteral("7-property"));
            QVERIFY(fvXdoClick(centreOf(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")))));
        },
        &propertyDone);
    QVERIFY(fvXdoClick(centreOf(entry)));
    QTRY_VERIFY_WITH_TIMEOUT(propertyDone, 20000);
    QCOMPARE(doc->getProperty(0).value(QStringLiteral("author")), QStringLiteral("Li Lei"));

    // "添加文件" with two files chosen at once: both join, in the order chosen; Ctrl+S.
    const int beforeAdd = doc->pageCount();
    const int componentsBefore = panel->view(3)->model()->rowCount();
    FVTestSeams::queueFileAnswers({m_added, m_added2});
    clickRibbon(w, QStringLiteral("编辑"), QStringLiteral("edit_button_add"));
    QTRY_VERIFY(doc->pageCount() > beforeAdd + 1);
    QVERIFY(doc->isDocModifyed());
    QAbstractItemModel* components = panel->view(3)->model();
    QTRY_COMPARE(components->rowCount(), componentsBefore + 2);
    QCOMPARE(components->index(componentsBefore, 0).data().toString(), QStringLiteral("added"));
    QCOMPARE(components->index(componentsBefore + 1, 0).data().toString(), QStringLiteral("added2"));
    // The PDF's one page ends the package.
    QTRY_VERIFY(w->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString()
                == QStringLiteral("共%1页").arg(doc->pageCount()));
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", QString::number(frame.winId())}));
    QVERIFY(fvXdo({"key", "ctrl+s"}));
    QTRY_VERIFY(!doc->isDocModifyed());
    shot(&frame, QStringLiteral("8-saved"));

    // "电子签章", the demo seal "测试印章" chosen, a click on page 3: signed and saved.
    const int seals = doc->signManager()->signCount();
    const QPoint sealAt = showPoint(w, 3, QPointF(60, 80));
    QVERIFY(s->viewport()->rect().contains(sealAt));
    bool chosen = false;
    chooseSealWhenShown(
        QStringLiteral("测试印章"), [this](QWidget* picker) { shot(picker, QStringLiteral("9-seal-chooser")); }, &chosen);
    clickRibbon(w, QStringLiteral("签章"), QStringLiteral("stamp_button_sign"));
    QTRY_VERIFY_WITH_TIMEOUT(chosen, 20000);
    QTRY_COMPARE(s->tool(), int(OPGScene::ToolSealPlace));
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(s->viewport()->mapToGlobal(sealAt).x() + 30),
                   QString::number(s->viewport()->mapToGlobal(sealAt).y())}));
    QVERIFY(fvXdoClick(s->viewport()->mapToGlobal(sealAt)));
    QTRY_COMPARE(doc->signManager()->signCount(), seals + 1);
    QTRY_COMPARE(s->tool(), 0);
    QVERIFY(!doc->isDocModifyed());
    QTRY_COMPARE(panel->view(1)->model()->rowCount(), seals + 1);
    fvSettle();
    shot(&frame, QStringLiteral("10-sealed"));
    // Stored where and as large as placed: the demo seal is 40 mm square, centred on the click.
    const OPGCore::FVSignInfo* placed = doc->signManager()->getSignInfo(seals);
    QVERIFY(placed && !placed->boundaries.isEmpty());
    const QRect mm = placed->boundaries.first();
    const QString stored =
        QStringLiteral("stored at %1,%2 mm, %3 x %4 mm").arg(mm.x()).arg(mm.y()).arg(mm.width()).arg(mm.height());
    QVERIFY2(qAbs(mm.width() - 40) <= 1 && qAbs(mm.height() - 40) <= 1, qPrintable(stored));
    QVERIFY2(qAbs(mm.center().x() - 60) <= 1 && qAbs(mm.center().y() - 80) <= 1, qPrintable(stored));
    // Found under the pointer at its centre and near each corner, and not just outside it.
    for (const QPointF& p :
         {QPointF(60, 80), QPointF(mm.left() + 2, mm.top() + 2), QPointF(mm.right() - 2, mm.top() + 2),
          QPointF(mm.left() + 2, mm.bottom() - 2), QPointF(mm.right() - 2, mm.bottom() - 2)})
        QVERIFY2(hoverFindsSeal(w, 3, p),
                 qPrintable(QStringLiteral("no seal under %1,%2 mm; ").arg(p.x()).arg(p.y()) + stored));
    QVERIFY2(!hoverFindsSeal(w, 3, QPointF(mm.right() + 6, mm.bottom() + 6)), qPrintable(stored));

    // 另存为 with a name typed without its suffix: saved as a package that opens again.
    const QString copyBase = m_tmp.filePath(QStringLiteral("另存副本"));
    FVTestSeams::queueFileAnswer(copyBase);
    fileMenuEntry(w, QStringLiteral("ribbon_start_action_saveAs"));
    QTRY_VERIFY(QFileInfo::exists(copyBase + QStringLiteral(".opg")));
    QTRY_COMPARE(w->getTitle(3), copyBase + QStringLiteral(".opg"));
    {
        OPGDocument copy;
        QVERIFY(copy.open(copyBase + QStringLiteral(".opg")));
        QCOMPARE(copy.pageCount(), doc->pageCount());
        QCOMPARE(copy.signManager()->signCount(), doc->signManager()->signCount());
    }

    // The package changed after the test's own seal was made: that seal no longer holds.
    const QString after = verifySealAt(w, 2, QPointF(40, 50));
    QVERIFY2(after.contains(QStringLiteral("签章无效")), qPrintable(after));

    // "创建OPG" in the title bar opens a new package window.
    QToolButton* create = frame.findChild<QToolButton*>(QStringLiteral("fromTwainBtn"));
    QVERIFY(create);
    click(create);
    QTRY_VERIFY(activeWindow(frame) && activeWindow(frame) != w);
    QVERIFY(activeWindow(frame)->getTitle(0).startsWith(QStringLiteral("未命名_")));
    shot(&frame, QStringLiteral("11-new-package"));
    QVERIFY(activeWindow(frame)->close());
    QVERIFY(w->close());
}

void TestOpgReaderApp::secondRunFindsAdditions()
{
    FVTestSeams::reset();
    FVFrame frame(nullptr, false);
    OPGChildFrame* w = openThroughDialog(&frame);
    QVERIFY(w);
    OPGDocument* doc = w->getDoc();
    // The added component, the separator page's footer, the property, the outline without the
    // component's own entries, both seals.
    QTreeView* components = w->getPanel()->view(3);
    for (const char* added : {"added", "added2"})
        QVERIFY2(!components->model()
                      ->match(components->model()->index(0, 0), Qt::DisplayRole, QString::fromLatin1(added), 1,
                              Qt::MatchRecursive | Qt::MatchExactly)
                      .isEmpty(),
                 added);
    bool numbered = false;
    for (int p = 1; p <= doc->pageCount(); ++p)
        numbered = numbered || doc->getPageFooter(p) == QLatin1String("V");
    QVERIFY(numbered);
    QCOMPARE(doc->getProperty(0).value(QStringLiteral("author")), QStringLiteral("Li Lei"));
    QTreeView* outline = w->getPanel()->view(0);
    QVERIFY(outline->model()
                ->match(outline->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("第二章"), 1, Qt::MatchRecursive)
                .isEmpty());
    QCOMPARE(doc->signManager()->signCount(), 2);
    QCOMPARE(w->getPanel()->view(1)->model()->rowCount(), 2);
    shot(&frame, QStringLiteral("12-second-run"));
    // The seal placed through the window verifies as valid.
    const QString verdict = verifySealAt(w, 3, QPointF(60, 80));
    QVERIFY2(verdict.contains(QStringLiteral("签章有效")), qPrintable(verdict));
    shot(&frame, QStringLiteral("13-verified"));
    // The sample component's own seal (its page 1, (50, 50) mm, 40 mm wide; the stand-in's at
    // (20, 20) mm) answers with the engine's verdict; the pages before it hold none there but
    // the package seals of pages 2, 3.
    const QPointF own = fvHaveSamples() ? QPointF(70, 70) : standin::ofdSignedTwiceStampCentre();
    const QPointF ownUnits(doc->mmConvertToPx(float(own.x())), doc->mmConvertToPx(float(own.y())));
    int ownPage = 0;
    for (int p = 4; p <= doc->pageCount() && !ownPage; ++p)
        if (doc->signManager()->hasSign(p, ownUnits, true))
            ownPage = p;
    QVERIFY2(ownPage > 0, "the sample's own seal is not on any page");
    const QString engine = verifySealAt(w, ownPage, own);
    QVERIFY2(engine.contains(QStringLiteral("签章有效")) || engine.contains(QStringLiteral("签章无效")),
             qPrintable(engine));
    qInfo("the sample's own seal: %s", qPrintable(engine));
    QVERIFY(w->close());
}

// A copy whose description was changed after signing: "签章无效", and the mark turns grey
// with its two black bars.
void TestOpgReaderApp::changedCopyShowsBrokenSeal()
{
    FVTestSeams::reset();
    OpgTest::Entries entries = OpgTest::readZip(OpgTest::readFile(m_package));
    bool changed = false;
    for (auto& e : entries) {
        if (e.first == QLatin1String("OPG.xml")) {
            changed = e.second.contains("Title=\"layout\"");
            e.second.replace("Title=\"layout\"", "Title=\"changed\"");
        }
    }
    QVERIFY(changed);
    const QString copy = m_tmp.filePath(QStringLiteral("changed.opg"));
    QVERIFY(OpgTest::writeFile(copy, OpgTest::makeZip(entries)));
    FVFrame frame(nullptr, false);
    OPGChildFrame* w = openThroughDialog(&frame, copy);
    QVERIFY(w);
    const QString verdict = verifySealAt(w, 2, QPointF(40, 50));
    QVERIFY2(verdict.contains(QStringLiteral("签章无效")) && !verdict.contains(QStringLiteral("签章有效")),
             qPrintable(verdict));
    OPGScene* s = w->getScene();
    const QPoint inside = showPoint(w, 2, QPointF(25, 35));
    // Looked at once the page's blocks are drawn: the seal's first black bar shows.
    const QPoint firstBar =
        inside
        + QPoint(0, qRound(s->physicalPagePosToviewPagePos(
                                2, QPointF(0, w->getDoc()->mmConvertToPx(float(30 + 40 * 0.40 - 35))))
                               .y()));
    QTRY_VERIFY_WITH_TIMEOUT(qGray(s->viewport()->grab().toImage().pixel(firstBar)) < 60, 20000);
    const QImage view = s->viewport()->grab().toImage();
    const QRgb p = view.pixel(inside);
    QCOMPARE(qRed(p), qGreen(p));
    QCOMPARE(qGreen(p), qBlue(p));
    // Its black bars at 35 % and 65 % of its height, 10 % high: (20, 30) mm, 40 mm high.
    OPGDocument* doc = w->getDoc();
    for (double y : {30 + 40 * 0.40, 30 + 40 * 0.70}) {
        const QPointF down = s->physicalPagePosToviewPagePos(2, QPointF(0, doc->mmConvertToPx(float(y - 35))));
        const QPoint bar = inside + QPoint(0, qRound(down.y()));
        QVERIFY2(qGray(view.pixel(bar)) < 60, qPrintable(QStringLiteral("no black bar at %1 mm").arg(y)));
    }
    shot(&frame, QStringLiteral("14-changed-copy"));
    QVERIFY(w->close());
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOpgReaderApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_opgreaderapp.moc"
