// Annotation commands of the OFD window and the annotation properties dialog: tools armed per
// command, annotations drawn with the mouse and read back by the engine after save and reopen,
// deletion, properties written only when changed, permissions, link annotations.
#include "AnnotPropSettingDlg.h"
#include "AnnotPropSettingDlg_ui.h"
#include "FVAnnotPanel.h"
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVInsertEmptyPageDlg.h"
#include "FVLinkAnnotDialog.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVSensors.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "samples.h"

#include <fixdoc/fixdocument.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdtest;

namespace {
// Values of one annotation copied out of a document, so that they outlive it. The defaults, type
// -1 and page 0, match no real annotation, so a failed read shows up in the caller's comparisons.
struct Drawn
{
    int type = -1;
    int page = 0;
    QRectF box;
    QColor stroke, fill;
    float width = 0;
    QString author;
};
} // namespace

// Each test row gets its own main window and plugin from init() and gives them back in cleanup().
// Dialogs, menus and colour choosers are answered from queues filled beforehand, and results are
// checked both in the open document and in the file read again after a save.
class TestOfdAnnot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandArmsTool_data();
    void commandArmsTool();
    void drawnAnnotationReopens_data();
    void drawnAnnotationReopens();
    void deleteFromMenu();
    void menusFollowPermissions();
    void penColourAndWidthVerbs();
    void iconRecolouring_data();
    void iconRecolouring();
    void linkWithoutTarget();
    void linkKeepsItsPage();

    void transparencyShown_data();
    void transparencyShown();
    void transparencyWritten_data();
    void transparencyWritten();
    void okWithoutChangeWritesNothing();
    void clampedWidthStays();
    void markupNoteStaysPlain();
    void readOnlyWithoutAnnotRight();
    void cancelledColourKeepsColour();

private:
    QString copySample(const QString& name);
    OfdChildFrame* openPath(const QString& path);
    OfdChildFrame* openSample();
    void* addRect(OfdChildFrame* w);
    void drag(OfdChildFrame* w, int page, const QPointF& from, const QPointF& to);
    QList<stAnnotMark> annots(FVDocument* doc, int page);
    Drawn readBack(const QString& path, int page, int index);

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    // Counts on through the whole run and is not reset between tests, so every numbered directory
    // is new.
    int m_fileNo = 0;
};

void TestOfdAnnot::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestOfdAnnot::init() { m_mw = startWindow(WindowSetup().serviceMode(false).size(1200, 900), m_plugin); }

void TestOfdAnnot::cleanup()
{
    // An answer still queued means that the question a test expected was not asked. Tests rely on
    // this and need not check separately that a menu or dialog came up.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    QCOMPARE(FVTestSeams::pendingColorAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);
    stopWindow(m_plugin, m_mw);
}

QString TestOfdAnnot::copySample(const QString& name)
{
    // Each copy goes into a directory of its own, since QFile::copy does not overwrite and the
    // tests take the same sample again and again under its own name. An empty path reports a
    // failed copy.
    const QString dir = m_tmp.filePath(QString::number(++m_fileNo));
    QDir().mkpath(dir);
    const QString path = dir + '/' + name;
    return QFile::copy(fvSample("ofd/" + name), path) ? path : QString();
}

OfdChildFrame* TestOfdAnnot::openPath(const QString& path)
{
    // Both rights are granted here; a test about a missing right takes it away from the open
    // document later.
    auto* w = openOfdWindow(m_plugin, m_mw, path,
                            OpenSetup().grant({"PermsEdit", "PermsAnnot"}).unmodified().size(1000, 800));
    if (w)
        w->delayInit(); // the pen panel and the menus, as the window's timer makes them
    return w;
}

OfdChildFrame* TestOfdAnnot::openSample()
{
    const QString path = copySample(QStringLiteral("converter__ano.ofd"));
    return path.isEmpty() ? nullptr : openPath(path);
}

// The record the properties dialog takes for annotation `h` on page 1.
static stAnnotMark pageOneMark(void* h)
{
    // Only the handle and the page are filled in; the other fields keep their defaults, and the
    // dialog has to get the annotation's values through the handle.
    stAnnotMark mark;
    mark.handle = h;
    mark.pageNo = 1;
    return mark;
}

void* TestOfdAnnot::addRect(OfdChildFrame* w)
{
    // Covers x 100 to 180 and y 100 to 150 in page units. The menu tests click its centre, (140,
    // 125), so they must change along with this rectangle.
    return w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(100, 100, 80, 50));
}

// A drag with the left button from one page point to another (page units).
void TestOfdAnnot::drag(OfdChildFrame* w, int page, const QPointF& from, const QPointF& to)
{
    FVDocViewScene* v = w->getView();
    // The page is brought into view and pending events are handled before the points are mapped,
    // because client positions depend on the scroll position.
    v->gotoPage(page);
    QCoreApplication::processEvents();
    const QPoint a = v->physicalPagePosToclientViewPos(page, from).toPoint();
    const QPoint b = v->physicalPagePosToclientViewPos(page, to).toPoint();
    QTest::mousePress(v->viewport(), Qt::LeftButton, Qt::NoModifier, a);
    // The move is built by hand so that it reports the left button as held: no button causes the
    // event, but the button state contains it, as Qt delivers a drag. A single move straight to
    // the end point is enough for the tools drawn here.
    QMouseEvent move(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v->viewport(), &move);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, Qt::NoModifier, b);
}

QList<stAnnotMark> TestOfdAnnot::annots(FVDocument* doc, int page)
{
    // The list is refreshed first, so that it includes annotations made or removed since it was
    // last read.
    doc->getAnnotManager()->refreshAnnotList();
    return doc->getAnnotManager()->getPageAnnots(page);
}

Drawn TestOfdAnnot::readBack(const QString& path, int page, int index)
{
    // Opens the file in a document of its own, so nothing comes from the window's memory. A file
    // that does not load or an index out of range returns the defaults.
    Drawn d;
    FVDocument doc;
    if (!doc.loadFile(path))
        return d;
    FVDocAnnotManager* am = doc.getAnnotManager();
    const QList<stAnnotMark> list = annots(&doc, page);
    if (index < 0 || index >= list.size())
        return d;
    // The handle belongs to the local document, so every property is read here, before that
    // document is destroyed on return.
    void* h = list[index].handle;
    d.type = list[index].type;
    d.page = am->getAnnotProperty(h, ANNOT_PROP_PAGE).toInt();
    d.box = am->getAnnotProperty(h, ANNOT_PROP_RECT).toRectF();
    d.stroke = am->getAnnotProperty(h, ANNOT_PROP_BORDER_COLOR).value<QColor>();
    d.fill = am->getAnnotProperty(h, ANNOT_PROP_FILL_COLOR).value<QColor>();
    d.width = am->getAnnotProperty(h, ANNOT_PROP_LINE_WIDTH).toFloat();
    d.author = list[index].creator;
    return d;
}

// ---------------------------------------------------------------- commands

void TestOfdAnnot::commandArmsTool_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("tool");  // -1: unchanged
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("event");
    // Each row is command, expected tool, expected mode: {13, 7, 8} means command 13 arms tool 7
    // and sets mode 8. Commands 27, 34 and -1 must change neither.
    const int rows[][3] = {{0, 5, 4},    {1, 5, 3},    {2, 5, 19},   {3, 5, 20},   {4, 5, 13},   {5, 5, 2},
                           {6, 5, 15},   {7, 5, 9},    {8, 5, 14},   {9, 5, 16},   {10, 5, 17},  {11, 5, 18},
                           {12, 5, 21},  {13, 7, 8},   {14, 8, 10},  {15, 9, 11},  {16, 10, 12}, {17, 5, 22},
                           {18, 28, 31}, {19, 29, 32}, {20, 31, 34}, {21, 30, 33}, {22, 24, 27}, {23, 25, 28},
                           {24, 27, 29}, {25, 26, 30}, {26, 32, 35}, {33, 5, 41},  {27, -1, -1}, {34, -1, -1},
                           {-1, -1, -1}};
    for (const auto& r : rows) {
        // Only commands 2, 3 and 11 record a usage event; for the others the empty name means that
        // no record is expected.
        const QString event = r[0] == 2 ? "PrintMask" : r[0] == 3 ? "DisplayMask" : r[0] == 11 ? "WacomAnnot" : "";
        QTest::newRow(qPrintable(QString::number(r[0]))) << r[0] << r[1] << r[2] << event;
    }
}

void TestOfdAnnot::commandArmsTool()
{
    QFETCH(int, index);
    QFETCH(int, tool);
    QFETCH(int, mode);
    QFETCH(QString, event);
    // The file is written inside the lambda so that it is closed, and its contents flushed, before
    // openPath() reads it.
    OfdChildFrame* w = openPath([this] {
        const QString dir = m_tmp.filePath(QString::number(++m_fileNo));
        QDir().mkpath(dir);
        QFile f(dir + "/doc.ofd");
        f.open(QIODevice::WriteOnly);
        f.write(ofdBytes(2));
        return f.fileName();
    }());
    QVERIFY(w);
    FVDocViewScene* v = w->getView();
    w->triggeredAnnotPanel(2); // print masks shown first: every command switches them off
    // Counted after the preparing command, which records a "PrintMask" event itself; mid(events)
    // below then holds only what the command under test added.
    const int events = sensors_analytics::Sdk::pendingRecords().size();
    w->triggeredAnnotPanel(index);
    // The preparing command 2 left tool 5 and mode 19, so these are the values an unchanged row
    // must still show.
    QCOMPARE(v->tool(), tool < 0 ? 5 : tool);
    QCOMPARE(w->toolMode(), mode < 0 ? 19 : mode);
    QCOMPARE(v->maskAnnotVisible(ANNOT_PRINT_MASK), index == 2);
    QVERIFY(v->maskAnnotVisible(ANNOT_DISPLAY_MASK)); // they cover the page on screen under every tool
    // Checked here because the next check goes through the pointer.
    QVERIFY(w->getDoc()->getAnnotManager()->getAnnotationArg());
    if (tool >= 0)
        QCOMPARE(w->getDoc()->getAnnotManager()->getAnnotationArg()->type, index);
    const QList<FVSensorsRecord> records = sensors_analytics::Sdk::pendingRecords().mid(events);
    QCOMPARE(records.size(), event.isEmpty() ? 0 : 1);
    if (!event.isEmpty()) {
        QCOMPARE(records.first().event, event);
        QCOMPARE(records.first().user, m_mw->dynamicCall("getUserName", {}).toString());
    }
    // Commands 18 to 26 make revision marks, which have to be visible once one of these tools is
    // armed.
    if (index >= 18 && index <= 26)
        QVERIFY(v->reviseVisible());
}

void TestOfdAnnot::drawnAnnotationReopens_data()
{
    QTest::addColumn<int>("index");
    // Text boxes, notes and the vertex tools are not dragged: tst_ofdannottools draws them.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 11, 18, 19, 20, 21, 22, 23, 24, 25, 26, 33})
        QTest::newRow(qPrintable(QString::number(i))) << i;
}

// Drawn as a user draws it, saved with the window's save, read back from the file.
void TestOfdAnnot::drawnAnnotationReopens()
{
    FV_REQUIRE_SAMPLES();
    QFETCH(int, index);
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    const QString path = w->getDoc()->fileName();
    // Also serves as the index of the new annotation after reopening: with two annotations before,
    // the new one is expected at index 2. This holds as long as new annotations go to the end of
    // the list and saving keeps the order.
    const int before = annots(w->getDoc(), 1).size();
    FVTestSeams::queueColorAnswer(QColor(0, 128, 255));
    // Asks for a colour and takes the answer queued above. Colour and width are set before the
    // tool is armed and the drag is made.
    w->SetPostilPenColor();
    w->SetPostilPenWidth(3);
    w->triggeredAnnotPanel(index);
    const QRectF area(120, 150, 160, 90);
    drag(w, 1, area.topLeft(), area.bottomRight());
    // Handwriting is committed when the pen has rested for a second.
    QTRY_COMPARE_WITH_TIMEOUT(annots(w->getDoc(), 1).size(), before + 1, 5000);
    // The change flag has to be set by the drawing and cleared by the save; checking only the
    // second would pass if drawing never set it.
    QVERIFY(w->getDocChanged());
    QVERIFY(w->save());
    QVERIFY(!w->getDocChanged());

    const Drawn d = readBack(path, 1, before);
    QCOMPARE(d.type, index);
    QCOMPARE(d.page, 1);
    QCOMPARE(d.author, m_mw->dynamicCall("getUserName", {}).toString());
    // The box holds the dragged area and the stroke around it (one unit for the pixel grid); a
    // handwriting outline may reach a whole pen width out where the pen rests.
    const double margin = (index == 11 ? 2 * 3 : 3) + 1;
    // A revision mark's proofreading symbol reaches out of the text it marks.
    const bool revision = index >= 18 && index <= 26;
    // The box must hold the area to within one unit and must not reach out further than the
    // margin. With pen width 3 the margin is 4, so a box around 120..280 by 150..240 may extend to
    // 116..284 by 146..244; for handwriting the margin is 7. Revision marks only need to touch the
    // area.
    QVERIFY2(revision ? d.box.intersects(area)
                      : d.box.adjusted(-1, -1, 1, 1).contains(area) && area.adjusted(-margin, -margin, margin, margin).contains(d.box),
             qPrintable(QStringLiteral("box %1,%2 %3x%4").arg(d.box.x()).arg(d.box.y()).arg(d.box.width()).arg(d.box.height())));
    if (index == 33)
        return; // the print area has no appearance
    const QColor pen(0, 128, 255);
    // Either colour may carry the pen's, since some kinds are filled and not stroked. rgb() leaves
    // out the alpha, so a translucent mark also matches.
    QVERIFY(d.stroke.rgb() == pen.rgb() || d.fill.rgb() == pen.rgb());
    // A width is only meaningful where there is a stroke; rounding absorbs the loss from
    // converting units in the file.
    if (d.stroke.isValid())
        QCOMPARE(qRound(d.width), 3);
}

void TestOfdAnnot::deleteFromMenu()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    const QString path = w->getDoc()->fileName();
    const int before = annots(w->getDoc(), 1).size();
    QVERIFY(addRect(w));
    FVDocViewScene* v = w->getView();
    v->gotoPage(1);
    QCoreApplication::processEvents();
    const QPoint inside = v->physicalPagePosToclientViewPos(1, QPointF(140, 125)).toPoint();
    // Queued before the press, because the menu opens and takes its answer while the press is
    // being handled. No release is needed.
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除"));
    QTest::mousePress(v->viewport(), Qt::RightButton, Qt::NoModifier, inside);
    // The exact text pins down which entries an annotation's menu has and their order.
    QCOMPARE(FVTestSeams::menus().last(), QStringLiteral("属性设置|删除"));
    QCOMPARE(w->contextPage(), 1);
    // The context point is in page units. It went through whole screen pixels on the way, hence
    // the tolerance of 1.5.
    QVERIFY(qAbs(w->contextPoint().x() - 140) < 1.5 && qAbs(w->contextPoint().y() - 125) < 1.5);
    QCOMPARE(annots(w->getDoc(), 1).size(), before);
    QVERIFY(w->save());
    // A second document read from the file shows that the deletion was saved and not only made in
    // the window.
    FVDocument reread;
    QVERIFY(reread.loadFile(path));
    QCOMPARE(annots(&reread, 1).size(), before);
}

// Without "PermsAnnot" the annotation menu offers nothing that changes the annotation.
void TestOfdAnnot::menusFollowPermissions()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    QVERIFY(addRect(w));
    // The right is withdrawn only after the rectangle has been added, so there is an annotation to
    // open the menu on.
    w->getDoc()->setDocProperty(QStringLiteral("PermsAnnot"), false);
    FVDocViewScene* v = w->getView();
    v->gotoPage(1);
    QCoreApplication::processEvents();
    // The answer names a disabled entry. cleanup() requires it to be used up, which shows that the
    // menu did open.
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除"));
    QTest::mousePress(v->viewport(), Qt::RightButton, Qt::NoModifier,
                      v->physicalPagePosToclientViewPos(1, QPointF(140, 125)).toPoint());
    for (QAction* a : w->annotCtxMenu()->actions())
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    // The rectangle must still be found at its centre although "删除" was answered.
    QVERIFY(w->getDoc()->getAnnotManager()->getAnnotAtPos(QPointF(140, 125), 1, nullptr));
}

void TestOfdAnnot::penColourAndWidthVerbs()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    // Points to the arguments the manager keeps, so what the verbs set is seen through it without
    // fetching it again; `before` is a copy and stays as it was.
    stAnnotation* pen = w->getDoc()->getAnnotManager()->getAnnotationArg();
    QVERIFY(pen);
    const QColor before = pen->penColor;
    FVTestSeams::queueColorAnswer(QColor()); // cancelled (F16)
    // An invalid colour stands for a cancelled chooser: the verb returns an invalid QVariant and
    // the pen keeps its colour.
    QVERIFY(!w->dynamicCall("SetPostilPenColor", {}).isValid());
    QCOMPARE(pen->penColor, before);
    FVTestSeams::queueColorAnswer(QColor(10, 20, 30));
    w->dynamicCall("SetPostilPenColor", {});
    QCOMPARE(pen->penColor, QColor(10, 20, 30));
    // The verb stores the width as given; zero and negative values are neither refused nor
    // clamped.
    for (int width : {0, -4, 7}) {
        w->dynamicCall("SetPostilPenWidth", {width});
        QCOMPARE(pen->lineWidth, width);
    }
}

void TestOfdAnnot::iconRecolouring_data()
{
    // The limit lies between 100 and 101: a pixel is recoloured only if its alpha is above 100.
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("recoloured");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("100") << 100 << false;
    QTest::newRow("101") << 101 << true;
    QTest::newRow("255") << 255 << true;
}

void TestOfdAnnot::iconRecolouring()
{
    QFETCH(int, alpha);
    QFETCH(bool, recoloured);
    QImage src(4, 4, QImage::Format_ARGB32);
    src.fill(QColor(10, 200, 30, alpha));
    const QColor pen(255, 0, 0, 200);
    const QPixmap icon = QPixmap::fromImage(src);
    // The unchanged colour is taken from the pixmap and not from `src`, because a pixmap may store
    // premultiplied values. At alpha 0 the colour is then lost altogether, which is no fault of
    // the recolouring.
    const QImage shown = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage out = OfdChildFrame::changeColor(pen, icon).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(out.size(), src.size());
    // A recoloured pixel takes the pen's alpha too, so 200 is expected for a source alpha of 101
    // as well as 255.
    const QColor expected = recoloured ? pen : QColor::fromRgba(shown.pixel(2, 2));
    const QColor got = QColor::fromRgba(out.pixel(2, 2));
    QCOMPARE(got.alpha(), expected.alpha());
    // Alpha must match exactly, but colours may differ by 3 through premultiplied rounding: blue
    // 30 at alpha 100 is held as 12, which comes back as about 31.
    for (int d : {got.red() - expected.red(), got.green() - expected.green(), got.blue() - expected.blue()})
        QVERIFY2(qAbs(d) <= 3, qPrintable(got.name(QColor::HexArgb) + " / " + expected.name(QColor::HexArgb)));
}

// The link dialog confirmed with nothing to point at: a notice and no annotation.
void TestOfdAnnot::linkWithoutTarget()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    const int before = annots(w->getDoc(), 1).size();
    // Arms the link tool once; it has to stay armed after the failed attempt, because the second
    // drag below does not arm it again.
    w->triggeredAnnotPanel(17);
    FVTestSeams::queueDialogResult(1);
    // The hook fills in the dialog before the queued result closes it. The cast leaves other kinds
    // of dialog alone.
    FVTestSeams::setDialogHook([](FVDialog* d) {
        if (auto* link = qobject_cast<FVLinkAnnotDialog*>(d))
            link->typeBox()->setCurrentIndex(1); // a URI, left empty
    });
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    drag(w, 1, QPointF(100, 100), QPointF(200, 150));
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("没有关联可用资源,创建链接失败！"));
    QCOMPARE(annots(w->getDoc(), 1).size(), before);

    // With a URI typed the link is made.
    FVTestSeams::queueDialogResult(1);
    // The first result has been used up, so one is queued again, and this hook takes the place of
    // the one that left the address empty.
    FVTestSeams::setDialogHook([](FVDialog* d) {
        if (auto* link = qobject_cast<FVLinkAnnotDialog*>(d)) {
            link->typeBox()->setCurrentIndex(1);
            link->linkEdit()->setText(QStringLiteral("https://example.org/"));
        }
    });
    drag(w, 1, QPointF(100, 100), QPointF(200, 150));
    const QList<stAnnotMark> after = annots(w->getDoc(), 1);
    QCOMPARE(after.size(), before + 1);
    QCOMPARE(after.last().type, int(ANNOT_LINK));
}

// A link made with 链接 to page 2 still leads to that page once 插入空白页 put a page before it,
// and the saved file holds it as the format's go-to to that page.
void TestOfdAnnot::linkKeepsItsPage()
{
    const QString path = writeNumberedFile(m_tmp.path(), &m_fileNo, ofdtest::ofdBytes(3));
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    FVDocViewScene* v = w->getView();
    w->triggeredAnnotPanel(17);
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        if (auto* link = qobject_cast<FVLinkAnnotDialog*>(d)) {
            // Type 0 takes a page number, where type 1 takes a URI.
            link->typeBox()->setCurrentIndex(0);
            link->linkEdit()->setText(QStringLiteral("2"));
        }
    });
    const QRectF area(100, 100, 100, 50);
    drag(w, 1, area.topLeft(), area.bottomRight());
    // The generated file starts without annotations, so the link is the only one and can be
    // counted directly.
    QCOMPARE(annots(w->getDoc(), 1).size(), 1);

    // A blank page before page 2, through the ribbon and its dialog.
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        if (auto* dlg = qobject_cast<FVInsertEmptyPageDlg*>(d)) {
            // With a page inserted before page 2, the old page 2 becomes page 3 and the count goes
            // from 3 to 4. The link was made for the old page 2, so it has to follow to 3.
            dlg->findChild<QRadioButton*>("insertAssign")->setChecked(true);
            dlg->findChild<QLineEdit*>("assignPage")->setText(QStringLiteral("2"));
            dlg->findChild<QComboBox*>("location")->setCurrentIndex(0); // before
        }
    });
    // The handler is given a plain object that carries only the button's name, so no ribbon
    // control has to be found or shown.
    QObject insert;
    insert.setObjectName(QStringLiteral("page_button_insertempty"));
    w->onRibbonControlEvent(&insert, QStringLiteral("clicked()"), {});
    // Cleared so that the hook does not act on dialogs opened by later steps.
    FVTestSeams::setDialogHook(nullptr);
    QCOMPARE(w->getDoc()->getPageCount(), 4);

    // A click on the link with the hand tool goes to the page it was made for.
    QObject hand;
    // Link drawing was armed earlier; the hand tool is needed so that the click follows the link
    // and does not start a new one.
    hand.setObjectName(QStringLiteral("ribbon_button_yidong"));
    w->onRibbonControlEvent(&hand, QStringLiteral("clicked()"), {});
    v->gotoPage(1);
    QCoreApplication::processEvents();
    // The wait below takes any page other than 1 as a jump, so the view must really be on page 1
    // first.
    QCOMPARE(v->curPageNo(), 1);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier,
                      v->physicalPagePosToclientViewPos(1, area.center()).toPoint());
    QVERIFY2(QTest::qWaitFor([v] { return v->curPageNo() != 1; }), "the click on the link went nowhere");
    QCOMPARE(v->curPageNo(), 3);

    // Saved, the link is the format's go-to to that page.
    QVERIFY(w->save());
    // Read with the engine itself to see the type and page of the stored action, independent of
    // how the window presents links.
    auto saved = fixdoc::Document::open(path);
    QVERIFY(saved);
    const QList<fixdoc::Annotation> links = saved->annotations(1);
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.first().type, QStringLiteral("Link"));
    QCOMPARE(links.first().actions.size(), 1);
    QCOMPARE(links.first().actions.first().type, QStringLiteral("Goto"));
    QCOMPARE(links.first().actions.first().page, 3);
}

// ---------------------------------------------------------------- properties dialog

void TestOfdAnnot::transparencyShown_data()
{
    QTest::addColumn<int>("opacity");
    QTest::addColumn<int>("shown");
    // The dialog shows transparency in percent, the reverse of the stored opacity: 100 - 128 * 100
    // / 255 is 49.8, shown as 50. Opacity 1 gives 99.6 and so shows 100, the same as 0.
    QTest::newRow("255") << 255 << 0;
    QTest::newRow("0") << 0 << 100;
    QTest::newRow("1") << 1 << 100;
    QTest::newRow("128") << 128 << 50;
}

void TestOfdAnnot::transparencyShown()
{
    FV_REQUIRE_SAMPLES();
    QFETCH(int, opacity);
    QFETCH(int, shown);
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    void* h = addRect(w);
    QVERIFY(am->setAnnotProperty(h, ANNOT_PROP_OPACITY, opacity));
    // Created after the opacity is set, because the constructor loads the values. The form can be
    // used without running the dialog modally.
    AnnotPropSettingDlg dlg(pageOneMark(h), w->getView());
    QCOMPARE(dlg.form()->alpha->value(), shown);
    QCOMPARE(dlg.form()->tabWidget->currentIndex(), 0);
    QVERIFY(dlg.form()->appearanceTab->isEnabled());
}

void TestOfdAnnot::transparencyWritten_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("stored");
    // The way back from percent is (100 - typed) * 255 / 100, rounded: 50 gives 127.5, stored as
    // 128, and 99 gives 2.55, stored as 3.
    QTest::newRow("50") << 50 << 128;
    QTest::newRow("100") << 100 << 0;
    QTest::newRow("99") << 99 << 3;
}

void TestOfdAnnot::transparencyWritten()
{
    FV_REQUIRE_SAMPLES();
    QFETCH(int, typed);
    QFETCH(int, stored);
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    const QString path = w->getDoc()->fileName();
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    void* h = addRect(w);
    // The handle is used again below, so it has to remain valid across a save.
    QVERIFY(w->save());
    AnnotPropSettingDlg dlg(pageOneMark(h), w->getView());
    dlg.form()->alpha->setValue(typed);
    QTest::mouseClick(dlg.form()->ok, Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(am->getAnnotProperty(h, ANNOT_PROP_OPACITY).toInt(), stored);
    QVERIFY(w->save());
    FVDocument reread;
    QVERIFY(reread.loadFile(path));
    // The rectangle was added last and is therefore taken from the end of the list. The handle
    // from the window's document would mean nothing here; this one belongs to `reread`.
    const QList<stAnnotMark> list = annots(&reread, 1);
    QCOMPARE(reread.getAnnotManager()->getAnnotProperty(list.last().handle, ANNOT_PROP_OPACITY).toInt(), stored);
}

void TestOfdAnnot::okWithoutChangeWritesNothing()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    void* h = addRect(w);
    // Adding the rectangle set the change flag. The save clears it, so that a change found at the
    // end can only come from the dialog.
    QVERIFY(w->save());
    AnnotPropSettingDlg dlg(pageOneMark(h), w->getView());
    QTest::mouseClick(dlg.form()->ok, Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!w->getDocChanged());
}

// A stored width above the box's 11 is kept when the user leaves the box alone (F17).
void TestOfdAnnot::clampedWidthStays()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    void* h = addRect(w);
    QVERIFY(am->setAnnotProperty(h, ANNOT_PROP_LINE_WIDTH, 15.0));
    QVERIFY(w->save());
    AnnotPropSettingDlg dlg(pageOneMark(h), w->getView());
    // The box can show no more than 11 while 15 is stored. OK must therefore compare with what the
    // box first showed, and not write the box's value whenever it differs from the stored one.
    QCOMPARE(dlg.form()->penWidth->value(), 11.0);
    QTest::mouseClick(dlg.form()->ok, Qt::LeftButton);
    QVERIFY(qAbs(am->getAnnotProperty(h, ANNOT_PROP_LINE_WIDTH).toDouble() - 15) < 0.001); // as stored, to 0.0001 mm
    QVERIFY(!w->getDocChanged());
}

void TestOfdAnnot::markupNoteStaysPlain()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    void* h = addRect(w);
    QVERIFY(am->setAnnotProperty(h, ANNOT_PROP_NOTE, QStringLiteral("<b>x</b>")));
    QVERIFY(w->save());
    AnnotPropSettingDlg dlg(pageOneMark(h), w->getView());
    // Were the note taken as rich text, the box would show just "x", and OK would see a changed
    // note and overwrite the stored one.
    QCOMPARE(dlg.form()->remark->toPlainText(), QStringLiteral("<b>x</b>"));
    QTest::mouseClick(dlg.form()->ok, Qt::LeftButton);
    QVERIFY(!w->getDocChanged());
    QCOMPARE(am->getAnnotProperty(h, ANNOT_PROP_NOTE).toString(), QStringLiteral("<b>x</b>"));
}

// Without "PermsAnnot" the appearance cannot be changed and the note is not written (U3).
void TestOfdAnnot::readOnlyWithoutAnnotRight()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    void* h = addRect(w);
    QVERIFY(w->save());
    w->getDoc()->setDocProperty(QStringLiteral("PermsAnnot"), false);
    // Clears the change flag after the property was set, so the last check speaks only of the
    // dialog.
    w->getDoc()->changeDocStatus(false);
    AnnotPropSettingDlg dlg(pageOneMark(h), w->getView());
    QVERIFY(!dlg.form()->appearanceTab->isEnabled());
    QVERIFY(dlg.form()->normalTab->isEnabled());
    QVERIFY(dlg.form()->remark->isReadOnly());
    // A read-only text box blocks typing but still accepts setPlainText(), so this reaches the
    // dialog's own check of the right on OK.
    dlg.form()->remark->setPlainText(QStringLiteral("changed"));
    QTest::mouseClick(dlg.form()->ok, Qt::LeftButton);
    QVERIFY(am->getAnnotProperty(h, ANNOT_PROP_NOTE).toString().isEmpty());
    QVERIFY(!w->getDocChanged());
}

void TestOfdAnnot::cancelledColourKeepsColour()
{
    FV_REQUIRE_SAMPLES();
    OfdChildFrame* w = openSample();
    QVERIFY(w);
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    void* h = addRect(w);
    const QColor stroke = am->getAnnotProperty(h, ANNOT_PROP_BORDER_COLOR).value<QColor>();
    QVERIFY(w->save());
    AnnotPropSettingDlg dlg(pageOneMark(h), w->getView());
    FVTestSeams::queueColorAnswer(QColor());
    // The click on the colour button asks for a colour at once and uses up the invalid answer,
    // which stands for cancelling.
    QTest::mouseClick(dlg.form()->strokeColor, Qt::LeftButton);
    QTest::mouseClick(dlg.form()->ok, Qt::LeftButton);
    QCOMPARE(am->getAnnotProperty(h, ANNOT_PROP_BORDER_COLOR).value<QColor>(), stroke);
    QVERIFY(!w->getDocChanged());

    // A chosen colour is written and redraws the page.
    AnnotPropSettingDlg again(pageOneMark(h), w->getView());
    FVTestSeams::queueColorAnswer(QColor(0, 200, 0));
    QTest::mouseClick(again.form()->fillColor, Qt::LeftButton);
    // The button shows the new colour before OK; the annotation itself is compared only after OK
    // has been clicked.
    QVERIFY(again.form()->fillColor->styleSheet().contains(QStringLiteral("rgb(0,200,0)")));
    QTest::mouseClick(again.form()->ok, Qt::LeftButton);
    // Compared without alpha, since only the colour was chosen here.
    QCOMPARE(am->getAnnotProperty(h, ANNOT_PROP_FILL_COLOR).value<QColor>().rgb(), QColor(0, 200, 0).rgb());
    QVERIFY(w->getDocChanged());
}

QTEST_MAIN(TestOfdAnnot)
#include "tst_ofdannot.moc"
