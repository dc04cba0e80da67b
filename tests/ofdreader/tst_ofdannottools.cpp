// The annotation tools draw what the pointer drew: freehand strokes, segments, vertex paths
// closed by a double-click, clouds, text boxes and notes typed where they are made. Each is
// drawn with pointer events on the page view, saved with the window's save and read back
// from the file.
#include "pathpoints.h"
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVLinkAnnotDialog.h"
#include "FVRibbonControl.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVModifyView.h"
#include "FVNaviPanel.h"
#include "FVTreeWidget.h"
#include "FVOFDRead.h"
#include "FVStatusBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"
#include "ribbonprobe.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdtest;

namespace {
using Points = QVector<QPointF>;

// One stored annotation of a reopened file: its type, note and outline on the page.
struct Stored {
    int type = -1;
    QString note;
    QRectF box;
    QPainterPath path; // page units
};

bool near(const QPointF& a, const QPointF& b, double tolerance = 1.5)
{
    return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
}

QString text(const Points& pts)
{
    QStringList s;
    for (const QPointF& p : pts)
        s << QStringLiteral("(%1,%2)").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
    return s.join(' ');
}
} // namespace

class TestOfdAnnotTools : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void strokesKeepTheirPath_data();
    void strokesKeepTheirPath();
    void penStaysArmed();
    void vertexToolsCloseOnDoubleClick_data();
    void vertexToolsCloseOnDoubleClick();
    void cloudHasScallops();
    void textBoxTakesText();
    void noteShowsIconAndOpensText();
    void saveKeepsTextBeingTyped();
    void displayMaskStaysShown();
    void textMarkAlongALine_data();
    void textMarkAlongALine();
    void textMarkDownAColumn_data();
    void textMarkDownAColumn();
    void linkFollowsWhenClicked_data();
    void revisionMarksHaveTheirSymbols_data();
    void revisionMarksHaveTheirSymbols();
    void insertionByClick();
    void revisionStepsShowTheCurrentMark();
    void revisionCommentShowsItsText();
    void linkFollowsWhenClicked();
    void inkStaysInItsBox_data();
    void inkStaysInItsBox();

private:
    OfdChildFrame* openNew(const QByteArray& ofd = ofdBytes(3));
    QPoint at(const QPointF& unit) const;
    void press(const QPointF& unit);
    void moveTo(const QPointF& unit, Qt::MouseButtons buttons);
    void release(const QPointF& unit);
    // Press at the first point, a move through every other point, release at the last.
    void drawPath(const Points& pts);
    void click(const QPointF& unit);
    void doubleClick(const QPointF& unit);
    QList<Stored> saveAndReopen();
    // Draws with annotation tool `command` through `pts` as a user does (a drag, or clicks
    // closed by a double-click for the vertex tools).
    void drawWith(int command, const Points& pts);

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    OfdChildFrame* m_w = nullptr;
    int m_fileNo = 0;
};

void TestOfdAnnotTools::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestOfdAnnotTools::init()
{
    m_mw = startWindow(WindowSetup().serviceMode(false).size(1200, 900), m_plugin);
    m_w = openNew();
    QVERIFY(m_w);
}

void TestOfdAnnotTools::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    m_w = nullptr;
    stopWindow(m_plugin, m_mw);
}

OfdChildFrame* TestOfdAnnotTools::openNew(const QByteArray& ofd)
{
    const QString dir = m_tmp.filePath(QString::number(++m_fileNo));
    QDir().mkpath(dir);
    QFile f(dir + "/doc.ofd");
    if (!f.open(QIODevice::WriteOnly) || f.write(ofd) <= 0)
        return nullptr;
    f.close();
    // The ribbon with the revision steps as well.
    QVariantMap settings = FVMainWindow::testSettings();
    settings.insert("RibbonXml",
                    QVariantMap{{"ofd", ribbonXml({"review_button_prerevise", "review_button_nextrevise"})}});
    FVMainWindow::setTestSettings(settings);
    auto* w = openOfdWindow(m_plugin, m_mw, f.fileName(),
                            OpenSetup().grant({"PermsEdit", "PermsAnnot"}).unmodified().size(1000, 800));
    // No wait for the window's delayed set-up: a user can pick a tool at once.
    if (w) {
        w->getView()->gotoPage(1);
        QCoreApplication::processEvents();
    }
    return w;
}

QPoint TestOfdAnnotTools::at(const QPointF& unit) const
{
    return m_w->getView()->physicalPagePosToclientViewPos(1, unit).toPoint();
}

void TestOfdAnnotTools::press(const QPointF& unit)
{
    QTest::mousePress(m_w->getView()->viewport(), Qt::LeftButton, Qt::NoModifier, at(unit));
}

void TestOfdAnnotTools::moveTo(const QPointF& unit, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, at(unit), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(m_w->getView()->viewport(), &move);
}

void TestOfdAnnotTools::release(const QPointF& unit)
{
    QTest::mouseRelease(m_w->getView()->viewport(), Qt::LeftButton, Qt::NoModifier, at(unit));
}

void TestOfdAnnotTools::drawPath(const Points& pts)
{
    press(pts.first());
    for (int i = 1; i < pts.size(); ++i)
        moveTo(pts[i], Qt::LeftButton);
    release(pts.last());
}

void TestOfdAnnotTools::click(const QPointF& unit)
{
    moveTo(unit, Qt::NoButton);
    press(unit);
    release(unit);
}

// As the window system sends it: a click, then the second press as a double-click.
void TestOfdAnnotTools::doubleClick(const QPointF& unit)
{
    click(unit);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at(unit), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_w->getView()->viewport(), &dbl);
    release(unit);
}

QList<Stored> TestOfdAnnotTools::saveAndReopen()
{
    QList<Stored> out;
    const QString path = m_w->getDoc()->fileName();
    if (!m_w->save())
        return out;
    FVDocument doc;
    if (!doc.loadFile(path))
        return out;
    FVDocAnnotManager* am = doc.getAnnotManager();
    am->refreshAnnotList();
    const QList<stAnnotMark> marks = am->getPageAnnots(1);
    const QList<fixdoc::Annotation> stored = doc.engine()->annotations(1);
    for (int i = 0; i < marks.size() && i < stored.size(); ++i) {
        Stored s;
        s.type = marks[i].type;
        s.note = am->getAnnotProperty(marks[i].handle, ANNOT_PROP_NOTE).toString();
        s.box = stored[i].boundary;
        for (const QPainterPath& p : stored[i].appearance.paths)
            s.path.addPath(p.translated(s.box.topLeft()));
        out << s;
    }
    return out;
}

// ---------------------------------------------------------------- drags

void TestOfdAnnotTools::strokesKeepTheirPath_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<Points>("path");
    QTest::addColumn<Points>("stored"); // the vertices kept
    const Points zigzag{{100, 100}, {130, 160}, {160, 100}, {190, 160}, {220, 100}, {250, 160}};
    QTest::newRow("pen zig-zag") << 0 << zigzag << zigzag;
    const Points diagonal{{100, 120}, {140, 150}, {200, 190}, {260, 230}};
    QTest::newRow("line diagonal") << 5 << diagonal << Points{diagonal.first(), diagonal.last()};
    QTest::newRow("arrow") << 6 << diagonal << Points{diagonal.first(), diagonal.last()};
}

// Drawn with press, moves and release; a press of the previous tool elsewhere changes nothing.
void TestOfdAnnotTools::strokesKeepTheirPath()
{
    QFETCH(int, command);
    QFETCH(Points, path);
    QFETCH(Points, stored);
    m_w->triggeredAnnotPanel(1); // a rectangle first: its press must not leak into the next tool
    drawPath({{400, 400}, {420, 420}, {450, 440}});
    m_w->triggeredAnnotPanel(command);
    drawPath(path);
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 2);
    const Stored& s = list.last();
    QCOMPARE(s.type, command);
    const Points v = fvPathVertices(s.path);
    // An arrow's head follows its segment.
    const Points line = command == 6 ? v.mid(0, 2) : v;
    QVERIFY2(line.size() == stored.size(), qPrintable(text(v)));
    for (int i = 0; i < stored.size(); ++i)
        QVERIFY2(near(line[i], stored[i]), qPrintable(text(v) + " / " + text(stored)));
    if (command == 6)
        QVERIFY2(v.size() > 2 && near(v[3], stored.last()), qPrintable(text(v)));
}

// The pen draws stroke after stroke; a right click ends it.
void TestOfdAnnotTools::penStaysArmed()
{
    FVDocViewScene* v = m_w->getView();
    m_w->triggeredAnnotPanel(0);
    drawPath({{100, 100}, {150, 140}, {200, 100}});
    QCOMPARE(v->tool(), 5);
    drawPath({{100, 200}, {150, 240}, {200, 200}});
    QCOMPARE(v->tool(), 5);
    QTest::mouseClick(v->viewport(), Qt::RightButton, Qt::NoModifier, at({300, 300}));
    QCOMPARE(v->tool(), 0);
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 2);
    QVERIFY(near(fvPathVertices(list[1].path).value(1), {150, 240}));
}

// ---------------------------------------------------------------- vertices

void TestOfdAnnotTools::vertexToolsCloseOnDoubleClick_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("closed");
    QTest::newRow("polyline") << 10 << false;
    QTest::newRow("polygon") << 9 << true;
}

void TestOfdAnnotTools::vertexToolsCloseOnDoubleClick()
{
    QFETCH(int, command);
    QFETCH(bool, closed);
    const Points corners{{100, 100}, {260, 120}, {230, 260}, {120, 220}};
    m_w->triggeredAnnotPanel(11); // handwriting first: it stops following the pointer between strokes
    m_w->triggeredAnnotPanel(command);
    QVERIFY(m_w->getView()->viewport()->hasMouseTracking()); // the rubber line follows it
    for (int i = 0; i + 1 < corners.size(); ++i) {
        click(corners[i]);
        moveTo((corners[i] + corners[i + 1]) / 2, Qt::NoButton); // the pointer wanders between clicks
    }
    QVERIFY(m_w->getDoc()->getAnnotManager()->getPageAnnots(1).isEmpty()); // nothing before the double-click
    doubleClick(corners.last());
    QCOMPARE(m_w->getView()->tool(), 0);
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].type, command);
    Points v = fvPathVertices(list[0].path);
    if (closed && v.size() == corners.size() + 1)
        QVERIFY(near(v.takeLast(), corners.first())); // the closing edge
    QVERIFY2(v.size() == corners.size(), qPrintable(text(v)));
    for (int i = 0; i < corners.size(); ++i)
        QVERIFY2(near(v[i], corners[i]), qPrintable(text(v)));
    const QPainterPath::Element last = list[0].path.elementAt(list[0].path.elementCount() - 1);
    QCOMPARE(near(QPointF(last.x, last.y), corners.first()), closed);
}

// A cloud runs through its vertices in arcs that bulge out of the polygon.
void TestOfdAnnotTools::cloudHasScallops()
{
    const Points corners{{100, 100}, {300, 100}, {300, 250}, {100, 250}};
    m_w->triggeredAnnotPanel(12);
    for (const QPointF& c : corners.mid(0, 3))
        click(c);
    doubleClick(corners.last());
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].type, 12);
    const QPainterPath& p = list[0].path;
    QVERIFY2(p.elementCount() > 3 * 20, qPrintable(QString::number(p.elementCount()))); // many arcs
    const Points v = fvPathVertices(p);
    for (const QPointF& c : corners)
        QVERIFY2(std::any_of(v.begin(), v.end(), [&](const QPointF& x) { return near(x, c); }), qPrintable(text(v)));
    const QRectF inner = QRectF(corners[0], corners[2]);
    const QRectF bound = p.boundingRect();
    QVERIFY(bound.contains(inner.adjusted(-3, -3, 3, 3)));
    QVERIFY(inner.adjusted(-15, -15, 15, 15).contains(bound));
    QVERIFY(list[0].box.contains(bound.adjusted(1, 1, -1, -1)));
}

// ---------------------------------------------------------------- text

// Chinese comes from the input method as committed text.
void type(QWidget* w, const QString& text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(w, &e);
}

QPlainTextEdit* editorOf(FVDocViewScene* v)
{
    for (QPlainTextEdit* e : v->viewport()->findChildren<QPlainTextEdit*>(QStringLiteral("annotTextEditor")))
        if (e->isVisible())
            return e;
    return nullptr;
}

void TestOfdAnnotTools::textBoxTakesText()
{
    FVDocViewScene* v = m_w->getView();
    m_w->triggeredAnnotPanel(7);
    drawPath({{100, 100}, {200, 130}, {300, 160}});
    QPlainTextEdit* e = editorOf(v);
    QVERIFY(e);
    // Typed where the box was drawn.
    QVERIFY(e->geometry().contains(at({110, 110})));
    const QString typed =
        QStringLiteral("会议纪要：第二页的记录，一行写不下的长句子要折到下一行 and some words that wrap too");
    type(e, typed);
    QCOMPARE(v->tool(), 5);
    click({500, 500}); // beside the box: the text is kept
    QVERIFY(!editorOf(v));
    QCOMPARE(v->tool(), 0);
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].type, 7);
    QCOMPARE(list[0].note, typed);
    // The box holds its frame and the outlines of its text, in lines inside the drawn width.
    QVERIFY(near(list[0].box.topLeft(), {100, 100}, 2));
    QVERIFY(qAbs(list[0].box.width() - 200) < 3);
    QVERIFY(list[0].path.elementCount() > 200);
    QVERIFY(list[0].box.height() > 60); // it grew to hold the wrapped lines
}

void TestOfdAnnotTools::noteShowsIconAndOpensText()
{
    FVDocViewScene* v = m_w->getView();
    m_w->triggeredAnnotPanel(8);
    click({200, 200});
    QPlainTextEdit* e = editorOf(v);
    QVERIFY(e);
    type(e, QStringLiteral("请核对第三条"));
    QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!editorOf(v));
    QCOMPARE(v->tool(), 0);
    // A click on the icon opens the text again.
    click({208, 210});
    e = editorOf(v);
    QVERIFY(e);
    QCOMPARE(e->toPlainText(), QStringLiteral("请核对第三条"));
    QTest::keyClick(e, Qt::Key_Escape);
    QVERIFY(!editorOf(v));
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].type, 8);
    QCOMPARE(list[0].note, QStringLiteral("请核对第三条"));
    // A small icon where it was clicked, not a box as large as a drag.
    QVERIFY(list[0].box.contains(QPointF(200, 200)) && list[0].box.width() < 30 && list[0].box.height() < 30);
    QVERIFY(list[0].path.elementCount() > 8);
}

// Saving while a text box is typed into keeps what was typed.
void TestOfdAnnotTools::saveKeepsTextBeingTyped()
{
    m_w->triggeredAnnotPanel(7);
    drawPath({{100, 100}, {300, 160}});
    QPlainTextEdit* e = editorOf(m_w->getView());
    QVERIFY(e);
    type(e, QStringLiteral("未完的句子"));
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].note, QStringLiteral("未完的句子"));
    QVERIFY(!editorOf(m_w->getView()));
}

// ---------------------------------------------------------------- masks

// Pixels of the pen's colour the view shows inside a page rectangle.
static int shown(FVDocViewScene* v, const QRectF& unit, const QColor& colour)
{
    v->viewport()->update();
    if (!QTest::qWaitFor([v] { return !v->isRendering(); }, 10000))
        return -1;
    QCoreApplication::processEvents();
    const QRect r = QRectF(v->physicalPagePosToclientViewPos(1, unit.topLeft()),
                           v->physicalPagePosToclientViewPos(1, unit.bottomRight()))
                        .toRect();
    return pixelsNear(v->viewport()->grab(r).toImage(), colour, 40);
}

// A display mask covers the page on screen as soon as it is drawn, whatever tool comes next.
void TestOfdAnnotTools::textMarkAlongALine_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("overText"); // false: the drag runs under the line, on blank paper
    QTest::newRow("highlight") << "annot_button_high_light" << 13 << true;
    QTest::newRow("underline") << "annot_button_under_line" << 14 << true;
    QTest::newRow("squiggly") << "annot_button_squiggly_line" << 15 << true;
    QTest::newRow("strike-out") << "annot_button_strikeout_line" << 16 << true;
    QTest::newRow("highlight on blank paper") << "annot_button_high_light" << 13 << false;
}

// A level drag along the page's line of text, the usual gesture, marks the line's characters;
// the same drag on blank paper marks nothing and says so.
void TestOfdAnnotTools::textMarkAlongALine()
{
    QFETCH(QString, button);
    QFETCH(int, type);
    QFETCH(bool, overText);
    QRectF line;
    for (const fixdoc::TextChar& c : m_w->getDoc()->engine()->pageText(1))
        line |= c.rect;
    QVERIFY(line.isValid());
    const double y = overText ? line.center().y() : line.bottom() + 200;
    auto* control = m_w->ribbonBar()->control(button);
    QVERIFY(control && qobject_cast<QAbstractButton*>(control->contentWidget()));
    qobject_cast<QAbstractButton*>(control->contentWidget())->click();
    FVStatusBar::clearMessages();
    drawPath({{line.left() - 4, y}, {line.center().x(), y}, {line.right() + 4, y}});
    if (!overText) {
        QVERIFY(!m_w->getDocChanged());
        QVERIFY(!FVStatusBar::messages().isEmpty());
        return;
    }
    QCOMPARE(m_w->getView()->tool(), 0);
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().type, type);
    // The mark spans the line from its first character to its last.
    const QRectF drawn = list.first().path.boundingRect();
    QVERIFY2(drawn.left() <= line.left() + 1 && drawn.right() >= line.right() - 1
                 && drawn.top() >= line.top() - 3 && drawn.bottom() <= line.bottom() + 3,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(drawn.left()).arg(drawn.top()).arg(drawn.right()).arg(drawn.bottom())));
}

void TestOfdAnnotTools::textMarkDownAColumn_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<double>("across"); // where the mark lies across the column: 0 its left, 1 its right
    QTest::newRow("underline") << "annot_button_under_line" << 0.0;
    QTest::newRow("squiggly") << "annot_button_squiggly_line" << 0.0;
    QTest::newRow("strike-out") << "annot_button_strikeout_line" << 0.5;
}

// A mark on a column of vertical text runs down the column, at the foot of its characters (the
// column's left side, where Chinese vertical text takes its side lines) or through its middle.
void TestOfdAnnotTools::textMarkDownAColumn()
{
    QFETCH(QString, button);
    QFETCH(double, across);
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"401\" Boundary=\"100 40 10 80\" ReadDirection=\"90\" Font=\"3\" "
                             "Size=\"8\"><ofd:TextCode X=\"1\" Y=\"8\" DeltaY=\"8 8 8 8 8\">甲乙丙丁戊己</ofd:TextCode>"
                             "</ofd:TextObject>"));
    m_w = openNew(b.build());
    QVERIFY(m_w);
    QRectF line;
    for (const fixdoc::TextChar& c : m_w->getDoc()->engine()->pageText(1)) {
        QCOMPARE(c.direction, 90);
        line |= c.rect;
    }
    QVERIFY(line.height() > line.width() * 3);
    auto* control = m_w->ribbonBar()->control(button);
    QVERIFY(control && qobject_cast<QAbstractButton*>(control->contentWidget()));
    qobject_cast<QAbstractButton*>(control->contentWidget())->click();
    const double x = line.center().x();
    drawPath({{x, line.top() + 2}, {x, line.center().y()}, {x, line.bottom() - 2}});
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    const QRectF drawn = list.first().path.boundingRect();
    const QString shown = QStringLiteral("mark %1 %2 %3 %4 on a column %5 %6 %7 %8")
                              .arg(drawn.left())
                              .arg(drawn.top())
                              .arg(drawn.right())
                              .arg(drawn.bottom())
                              .arg(line.left())
                              .arg(line.top())
                              .arg(line.right())
                              .arg(line.bottom());
    QVERIFY2(drawn.top() <= line.top() + 1 && drawn.bottom() >= line.bottom() - 1, qPrintable(shown));
    const double at = line.left() + across * line.width();
    QVERIFY2(drawn.left() >= at - line.width() * 0.3 - 1 && drawn.right() <= at + line.width() * 0.3 + 1,
             qPrintable(shown));
}

void TestOfdAnnotTools::displayMaskStaysShown()
{
    FVDocViewScene* v = m_w->getView();
    const QColor green(0, 160, 0);
    m_w->triggeredAnnotPanel(0);
    m_w->getDoc()->getAnnotManager()->getAnnotationArg()->penColor = green;
    m_w->triggeredAnnotPanel(3);
    drawPath({{100, 100}, {180, 150}, {250, 200}});
    const QRectF inside(120, 120, 100, 60);
    QTRY_VERIFY(shown(v, inside, green) > 1000);
    m_w->triggeredAnnotPanel(5); // another tool
    QVERIFY(shown(v, inside, green) > 1000);
    m_w->onMoveaction();
    QVERIFY(shown(v, inside, green) > 1000);
}

// ---------------------------------------------------------------- links

void TestOfdAnnotTools::linkFollowsWhenClicked_data()
{
    QTest::addColumn<int>("tool"); // the tool the link is clicked with
    QTest::addColumn<int>("kind"); // the dialog's link type
    QTest::addColumn<QString>("target");
    QTest::newRow("move tool, page") << 0 << 0 << "3";
    QTest::newRow("select tool, page") << 3 << 0 << "2";
    QTest::newRow("move tool, address") << 0 << 1 << "https://example.org/minutes";
    QTest::newRow("select tool, address") << 3 << 1 << "https://example.org/a?b=1";
}

void TestOfdAnnotTools::linkFollowsWhenClicked()
{
    QFETCH(int, tool);
    QFETCH(int, kind);
    QFETCH(QString, target);
    // The desktop's opener is a script that notes what it was given.
    const QString bin = m_tmp.filePath(QStringLiteral("bin%1").arg(++m_fileNo));
    const QString record = bin + "/opened.txt";
    QDir().mkpath(bin);
    QFile fake(bin + "/xdg-open");
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8());
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);

    FVDocViewScene* v = m_w->getView();
    m_w->triggeredAnnotPanel(17);
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([kind, target](FVDialog* d) {
        if (auto* link = qobject_cast<FVLinkAnnotDialog*>(d)) {
            link->typeBox()->setCurrentIndex(kind);
            link->linkEdit()->setText(target);
        }
    });
    drawPath({{100, 100}, {150, 120}, {200, 150}});
    FVTestSeams::setDialogHook(nullptr);
    QCOMPARE(m_w->getDoc()->getAnnotManager()->getPageAnnots(1).size(), 1);
    if (tool == 0)
        m_w->onMoveaction();
    else
        m_w->onSelectaction();
    QCOMPARE(v->tool(), tool);
    v->gotoPage(1);
    // An address is opened only once the user agrees to the question that names it.
    if (kind == 1)
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    click({150, 125});
    if (kind == 0) {
        QTRY_COMPARE(v->curPageNo(), target.toInt());
    } else {
        QTRY_VERIFY(QFile::exists(record));
        QVERIFY2(FVTestSeams::lastMessageBox().text.contains(target), qPrintable(FVTestSeams::lastMessageBox().text));
    }
    QFile opened(record);
    if (kind == 1) {
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(opened.readAll()), target);
    }
    qputenv("PATH", path);
}

// ---------------------------------------------------------------- revision marks

void TestOfdAnnotTools::revisionMarksHaveTheirSymbols_data()
{
    // Dragged over the text at (100, 300, 120, 20): the points each proofreading mark passes.
    QTest::addColumn<int>("command");
    QTest::addColumn<Points>("passes");
    QTest::addColumn<QString>("comment");
    QTest::newRow("increase spacing") << 18 << Points{{100, 326}, {220, 326}, {105.5, 323.7}} << "";
    QTest::newRow("reduce spacing") << 19 << Points{{100, 326}, {220, 326}, {152.5, 323.7}} << "";
    QTest::newRow("move back") << 20 << Points{{220, 300}, {220, 320}, {244, 310}} << "";
    QTest::newRow("move forward") << 21 << Points{{100, 300}, {100, 320}, {76, 310}} << "";
    QTest::newRow("comment") << 22 << Points{{100, 320}, {220, 320}, {236, 296}} << "改为“会议纪要”";
    QTest::newRow("deletion") << 23 << Points{{100, 310}, {220, 310}} << "";
    QTest::newRow("insertion") << 24 << Points{{152, 330}, {160, 320}, {168, 330}} << "";
    QTest::newRow("replacement") << 25 << Points{{240, 290}} << "";
    QTest::newRow("move") << 26 << Points{{100, 300}, {220, 320}, {250, 310}} << "";
}

void TestOfdAnnotTools::revisionMarksHaveTheirSymbols()
{
    QFETCH(int, command);
    QFETCH(Points, passes);
    QFETCH(QString, comment);
    FVDocViewScene* v = m_w->getView();
    m_w->triggeredAnnotPanel(command);
    drawPath({{100, 300}, {160, 310}, {220, 320}});
    if (!comment.isEmpty()) {
        QPlainTextEdit* e = editorOf(v); // the comment is asked for
        QVERIFY(e);
        type(e, comment);
        QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
    }
    QVERIFY(!editorOf(v));
    QCOMPARE(v->tool(), 0);
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].type, command);
    QCOMPARE(list[0].note, comment);
    const Points ends = fvPathVertices(list[0].path);
    for (const QPointF& p : passes)
        QVERIFY2(std::any_of(ends.begin(), ends.end(), [&](const QPointF& x) { return near(x, p, 2.5); }),
                 qPrintable(QStringLiteral("%1,%2 not in %3").arg(p.x()).arg(p.y()).arg(text(ends))));
    // Only the deletion is a line struck through the text.
    const bool struck = std::any_of(ends.begin(), ends.end(),
                                    [&](const QPointF& x) {
                                        return near(x, {100, 310});
                                    })
                        && std::any_of(ends.begin(), ends.end(), [&](const QPointF& x) {
                               return near(x, {220, 310});
                           });
    QCOMPARE(struck, command == 23);
}

// 修订 -> 插入: a click without a drag marks the place with the caret under a line's height.
void TestOfdAnnotTools::insertionByClick()
{
    ribbonprobe::click(m_w, QStringLiteral("review_button_insertrevise"));
    click({160, 310});
    QCOMPARE(m_w->getView()->tool(), 0);
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].type, 24);
    const Points ends = fvPathVertices(list[0].path);
    for (const QPointF& p : Points{{153.6, 326}, {160, 318}, {166.4, 326}})
        QVERIFY2(std::any_of(ends.begin(), ends.end(), [&](const QPointF& x) { return near(x, p, 2.5); }),
                 qPrintable(QStringLiteral("%1,%2 not in %3").arg(p.x()).arg(p.y()).arg(text(ends))));
}

// A comment's text is written in its balloon and listed under its time in the revision panel.
void TestOfdAnnotTools::revisionCommentShowsItsText()
{
    FVDocViewScene* v = m_w->getView();
    FVNaviPanel* panel = m_w->naviPanel();
    if (!panel->isPanelOpen())
        m_w->triggeredNaviPanel();
    panel->on_toolbar_clicked(8);
    QCoreApplication::processEvents();
    FVModifyView* revisions = panel->modifyView();
    QVERIFY(revisions);
    m_w->triggeredAnnotPanel(22);
    drawPath({{100, 300}, {160, 310}, {220, 320}});
    QPlainTextEdit* e = editorOf(v);
    QVERIFY(e);
    const QString comment = QStringLiteral("改为会议纪要");
    type(e, comment);
    QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
    // The page's marks are read again on a worker.
    QTRY_VERIFY(!revisions->isLoading());
    QTreeWidgetItem* page = revisions->tree()->topLevelItem(0);
    QVERIFY(page && page->childCount() == 1);
    QTreeWidgetItem* row = page->child(0);
    QCOMPARE(row->childCount(), 2);
    // The date the format stores (a time where one is stored, as a local time), never the raw ISO text.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d( \\d\\d:\\d\\d:\\d\\d)?$"))
                 .match(row->child(0)->text(0))
                 .hasMatch(),
             qPrintable(row->child(0)->text(0)));
    QCOMPARE(row->child(1)->text(0), comment);

    // The empty balloon is about 28 units wide from x 236; six characters of 10 points need
    // about 80, and their outlines many more points than the mark's few lines.
    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].note, comment);
    const QRectF drawn = list[0].path.boundingRect();
    QVERIFY2(drawn.right() > 236 + 70, qPrintable(QString::number(drawn.right())));
    QVERIFY(list[0].path.elementCount() > 100);
    QVERIFY(list[0].box.contains(drawn.adjusted(1, 1, -1, -1)));
}

// "上一处" and "下一处" go from mark to mark and frame the one they are on.
void TestOfdAnnotTools::revisionStepsShowTheCurrentMark()
{
    FVDocViewScene* v = m_w->getView();
    FVDocAnnotManager* am = m_w->getDoc()->getAnnotManager();
    m_w->triggeredAnnotPanel(23);
    drawPath({{100, 100}, {160, 110}, {220, 120}});
    m_w->triggeredAnnotPanel(24);
    drawPath({{100, 400}, {160, 410}, {220, 420}});
    const QList<stAnnotMark> marks = am->getPageAnnots(1);
    QCOMPARE(marks.size(), 2);
    const QColor frame(0, 120, 215);
    const auto framed = [&](int i) {
        const QRectF u = am->getAnnotProperty(marks[i].handle, ANNOT_PROP_RECT).toRectF().adjusted(-4, -4, 4, 4);
        return shown(v, u, frame);
    };
    const auto press = [&](const char* id) {
        auto* b = qobject_cast<QAbstractButton*>(control(m_w, id)->contentWidget());
        QVERIFY(b && b->isEnabled());
        b->click(); // on a ribbon tab not shown
    };
    QCOMPARE(framed(0), 0);
    press("review_button_nextrevise");
    QCOMPARE(v->selectedAnnotHandle(), marks[0].handle);
    QVERIFY(framed(0) > 100);
    QCOMPARE(framed(1), 0);
    press("review_button_nextrevise");
    QCOMPARE(v->selectedAnnotHandle(), marks[1].handle);
    QVERIFY(framed(1) > 100);
    QCOMPARE(framed(0), 0);
    press("review_button_prerevise");
    QCOMPARE(v->selectedAnnotHandle(), marks[0].handle);
}

// ---------------------------------------------------------------- ink and box

namespace {

// Ink pixels of page 1 (annotations drawn over the page as rendered without them) whose centre
// lies more than a pixel outside `box`, at `scale` pixels a unit.
int inkOutside(const fixdoc::Document& doc, const QRectF& box, double scale, int* inkTotal)
{
    const QImage bare = doc.render(1, scale, 0, QRectF(), fixdoc::RenderContent);
    const QImage all = doc.render(1, scale, 0, QRectF(), fixdoc::RenderContent | fixdoc::RenderAnnotations);
    if (bare.isNull() || bare.size() != all.size())
        return -1;
    const QRectF inPixels(box.topLeft() * scale, box.size() * scale);
    const QRectF allowed = inPixels.adjusted(-1, -1, 1, 1);
    int outside = 0;
    *inkTotal = 0;
    for (int y = 0; y < all.height(); ++y)
        for (int x = 0; x < all.width(); ++x) {
            const QRgb a = bare.pixel(x, y), b = all.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) < 24)
                continue;
            ++*inkTotal;
            if (!allowed.contains(QPointF(x + 0.5, y + 0.5)))
                ++outside;
        }
    return outside;
}

} // namespace

void TestOfdAnnotTools::drawWith(int command, const Points& pts)
{
    m_w->triggeredAnnotPanel(command);
    if (command != 10) {
        drawPath(pts);
        return;
    }
    for (int i = 0; i + 1 < pts.size(); ++i)
        click(pts[i]);
    doubleClick(pts.last());
}

void TestOfdAnnotTools::inkStaysInItsBox_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<Points>("path");
    QTest::addColumn<int>("drawnWidth"); // the pen panel's width when drawing
    QTest::addColumn<double>("width");   // then set through the properties
    // Sharp turns: their miter joins reach furthest beyond the vertices.
    const Points zigzag{{100, 100}, {110, 170}, {120, 100}, {130, 170}, {140, 100}};
    const Points diagonal{{100, 120}, {160, 160}, {220, 200}};
    const Points corners{{100, 100}, {220, 140}};
    const struct {
        const char* name;
        int command;
        Points path;
    } tools[] = {{"pen", 0, zigzag},
                 {"handwriting", 11, zigzag},
                 {"polyline", 10, zigzag},
                 {"arrow", 6, diagonal},
                 {"rectangle", 1, corners}};
    for (const auto& t : tools) {
        QTest::addRow("%s 6 to 0.5", t.name) << t.command << t.path << 6 << 0.5;
        QTest::addRow("%s 1 to 6", t.name) << t.command << t.path << 1 << 6.0;
    }
}

// The box of a drawn shape holds all of its ink, as drawn and after its width changed through
// the properties; the shape stays where it was drawn, in the saved file too.
void TestOfdAnnotTools::inkStaysInItsBox()
{
    QFETCH(int, command);
    QFETCH(Points, path);
    QFETCH(int, drawnWidth);
    QFETCH(double, width);
    const double scale = 3;
    m_w->SetPostilPenWidth(drawnWidth);
    drawWith(command, path);
    FVDocAnnotManager* am = m_w->getDoc()->getAnnotManager();
    // The pen worker commits its strokes once the pen rests.
    QTRY_COMPARE_WITH_TIMEOUT(am->getPageAnnots(1).size(), 1, 15000);
    const QList<stAnnotMark> marks = am->getPageAnnots(1);
    QCOMPARE(marks[0].type, command);
    fixdoc::Document* eng = m_w->getDoc()->engine();
    const auto onPage = [&] {
        const fixdoc::Annotation a = eng->annotations(1).value(0);
        QPainterPath p;
        for (const QPainterPath& part : a.appearance.paths)
            p.addPath(part.translated(a.boundary.topLeft()));
        return p;
    };
    const QPainterPath drawn = onPage();
    QVERIFY(!drawn.isEmpty());
    int ink = 0;
    const int drawnOutside =
        inkOutside(*eng, am->getAnnotProperty(marks[0].handle, ANNOT_PROP_RECT).toRectF(), scale, &ink);
    QVERIFY(ink > 0);
    QVERIFY2(drawnOutside == 0,
             qPrintable(QStringLiteral("as drawn: %1 of %2 ink pixels outside").arg(drawnOutside).arg(ink)));

    QVERIFY(am->setAnnotProperty(marks[0].handle, ANNOT_PROP_LINE_WIDTH, width));
    QVERIFY(qAbs(am->getAnnotProperty(marks[0].handle, ANNOT_PROP_LINE_WIDTH).toDouble() - width) < 0.01);
    const Points before = fvPathVertices(drawn);
    const Points after = fvPathVertices(onPage());
    QVERIFY2(after.size() == before.size(), qPrintable(text(after) + " / " + text(before)));
    for (int i = 0; i < before.size(); ++i)
        QVERIFY2(near(after[i], before[i], 0.05), qPrintable(text(after) + " / " + text(before)));
    const QRectF box = am->getAnnotProperty(marks[0].handle, ANNOT_PROP_RECT).toRectF();
    const int changedOutside = inkOutside(*eng, box, scale, &ink);
    QVERIFY2(
        changedOutside == 0,
        qPrintable(QStringLiteral("width %1: %2 of %3 ink pixels outside").arg(width).arg(changedOutside).arg(ink)));

    const QList<Stored> list = saveAndReopen();
    QCOMPARE(list.size(), 1);
    QVERIFY(qAbs(list[0].box.left() - box.left()) < 0.01 && qAbs(list[0].box.bottom() - box.bottom()) < 0.01);
    const Points stored = fvPathVertices(list[0].path);
    QVERIFY2(stored.size() == before.size(), qPrintable(text(stored)));
    for (int i = 0; i < before.size(); ++i)
        QVERIFY2(near(stored[i], before[i], 0.05), qPrintable(text(stored) + " / " + text(before)));
    FVDocument reread;
    QVERIFY(reread.loadFile(m_w->getDoc()->fileName()));
    const QList<fixdoc::Annotation> again = reread.engine()->annotations(1);
    QCOMPARE(again.size(), 1);
    QVERIFY(qAbs(again[0].appearance.lineWidth - width) < 0.01);
    const int savedOutside = inkOutside(*reread.engine(), again[0].boundary, scale, &ink);
    QVERIFY2(savedOutside == 0,
             qPrintable(QStringLiteral("reopened: %1 of %2 ink pixels outside").arg(savedOutside).arg(ink)));
}

QTEST_MAIN(TestOfdAnnotTools)
#include "tst_ofdannottools.moc"
