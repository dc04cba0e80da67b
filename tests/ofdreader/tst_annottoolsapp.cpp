// The annotation tools in the real frame on an X display, driven by real pointer and keyboard
// input (xdotool): a pen zig-zag, a diagonal line, an arrow, a polyline, a polygon and a cloud
// set by clicks and closed by a double-click, a text box and a note typed where they are made.
// The file is saved with Ctrl+S, and a second run of this program opens it and compares what
// is stored with the paths given. Screenshots of each step and of the reopened page.
#include "pathpoints.h"
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "OfdTestFixture.h"
#include "fixdoc/fixdocument.h"
#include "framewindow.h"
#include "secondrun.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The second run is told where the first one left its file and what it drew.
const char kFileVar[] = "FV_ANNOTTOOLS_FILE";

struct Drawing {
    QString button;          // the ribbon control
    int type;                // the annotation type stored
    QVector<QPointF> points; // page units: the path given, or the vertices clicked
    bool vertices;           // set by clicks and closed by a double-click
    QString typed;           // text typed into a text box or note
};

QJsonArray toJson(const QVector<QPointF>& pts)
{
    QJsonArray a;
    for (const QPointF& p : pts)
        a << QJsonArray{p.x(), p.y()};
    return a;
}

QVector<QPointF> fromJson(const QJsonArray& a)
{
    QVector<QPointF> pts;
    for (const QJsonValue& v : a)
        pts << QPointF(v.toArray().at(0).toDouble(), v.toArray().at(1).toDouble());
    return pts;
}

bool hasNear(const QVector<QPointF>& v, const QPointF& p, double tolerance)
{
    return std::any_of(v.begin(), v.end(), [&](const QPointF& x) {
        return qAbs(x.x() - p.x()) <= tolerance && qAbs(x.y() - p.y()) <= tolerance;
    });
}
} // namespace

class TestAnnotToolsApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void drawSaveAndReopen();
    void reopenedKeepsTheDrawing();

private:
    QWidget* content(const QString& id) const;
    void chooseTool(const QString& button);
    QPoint global(const QPointF& unit) const;
    QStringList to(const QPointF& unit) const;
    void shot(const QString& name);

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
};

void TestAnnotToolsApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("annottools"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
}

void TestAnnotToolsApp::cleanupTestCase() { delete m_frame; }

QWidget* TestAnnotToolsApp::content(const QString& id) const
{
    auto* c = m_window->ribbonBar()->control(id);
    return c ? c->contentWidget() : nullptr;
}

void TestAnnotToolsApp::chooseTool(const QString& button)
{
    fvXdoSelectTab(m_window->ribbonBar()->findChild<QTabBar*>(), QStringLiteral("注释"), false);
    QWidget* b = content(button);
    QVERIFY2(b && b->isVisible(), qPrintable(button));
    QVERIFY(fvXdoClick(b->mapToGlobal(b->rect().center())));
    QTRY_COMPARE(m_window->getView()->tool(), 5);
}

QPoint TestAnnotToolsApp::global(const QPointF& unit) const
{
    FVDocViewScene* v = m_window->getView();
    return v->viewport()->mapToGlobal(v->physicalPagePosToclientViewPos(1, unit).toPoint());
}

// xdotool's arguments that move the pointer to a page point, paced so moves are not merged.
QStringList TestAnnotToolsApp::to(const QPointF& unit) const
{
    const QPoint g = global(unit);
    return {"sleep", "0.1", "mousemove", "--sync", QString::number(g.x()), QString::number(g.y())};
}

void TestAnnotToolsApp::shot(const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    fvSettle();
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

void TestAnnotToolsApp::drawSaveAndReopen()
{
    if (!qEnvironmentVariableIsEmpty(kFileVar))
        QSKIP("the second run only reopens");
    const QString path = m_tmp.filePath("tools.ofd");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(ofdtest::ofdBytes(1)) > 0);
    }
    FV_SHOW_AND_OPEN(m_frame, path, QRect(0, 0, 1400, 960), m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    FVDocAnnotManager* am = m_window->getDoc()->getAnnotManager();
    QTRY_VERIFY_WITH_TIMEOUT(am->getAnnotationArg(), 10000); // made by the window's delayed set-up
    am->getAnnotationArg()->penColor = QColor(200, 0, 0);
    am->getAnnotationArg()->lineWidth = 2;
    FVDocViewScene* view = m_window->getView();
    view->gotoPage(1);
    QCoreApplication::processEvents();

    const QList<Drawing> drawings = {
        {"annot_button_pen", 0, {{60, 60}, {90, 120}, {120, 60}, {150, 120}, {180, 60}, {210, 120}}, false, {}},
        {"annot_button_line", 5, {{260, 60}, {300, 90}, {350, 110}, {400, 140}}, false, {}},
        {"annot_button_arrow", 6, {{460, 140}, {500, 110}, {560, 80}, {620, 60}}, false, {}},
        {"annot_button_polyline", 10, {{60, 200}, {160, 240}, {120, 320}, {220, 330}}, true, {}},
        {"annot_button_polygon", 9, {{280, 200}, {400, 210}, {380, 320}, {270, 300}}, true, {}},
        {"annot_button_cloud", 12, {{460, 200}, {620, 200}, {620, 320}, {460, 320}}, true, {}},
        {"annot_button_free_text", 7, {{60, 400}, {200, 430}, {300, 460}}, false, "Minutes of the meeting, page two"},
        {"annot_button_note_box", 8, {{400, 420}}, false, "Please check item 3"},
    };
    QJsonArray record;
    int step = 0;
    // Handwriting shows while the button is still down.
    chooseTool("annot_button_wacom");
    {
        const QVector<QPointF> stroke{{660, 60}, {680, 90}, {700, 60}, {720, 90}, {740, 60}};
        QStringList args = to(stroke.first()) << "mousedown"
                                              << "1";
        for (const QPointF& p : stroke.mid(1))
            args << to(p);
        QVERIFY(fvXdo(args));
        const QRect box = QRectF(view->physicalPagePosToclientViewPos(1, {655, 55}),
                                 view->physicalPagePosToclientViewPos(1, {745, 95}))
                              .toRect();
        const bool shown = QTest::qWaitFor(
            [&] { return ofdtest::pixelsNear(view->viewport()->grab(box).toImage(), QColor(200, 0, 0), 60) > 20; },
            5000);
        QVERIFY(m_frame->grab().save(m_shots + "/0-handwriting-held.png"));
        QVERIFY2(shown, "nothing shows while the button is down");
        QVERIFY(fvXdo({"mouseup", "1"}));
        QVERIFY(fvXdoClick(global({650, 500}), 3)); // another button ends the handwriting
        QTRY_COMPARE_WITH_TIMEOUT(am->getPageAnnots(1).size(), 1, 5000);
        QTRY_COMPARE(view->tool(), 0);
        record << QJsonObject{
            {"type", ANNOT_HANDWRITING}, {"points", toJson(stroke)}, {"typed", ""}, {"vertices", false}};
    }
    for (const Drawing& d : drawings) {
        chooseTool(d.button);
        QStringList args;
        if (d.vertices) {
            for (int i = 0; i < d.points.size(); ++i) {
                args << to(d.points[i]);
                args << "click"
                     << (i + 1 == d.points.size() ? QStringList{"--repeat", "2", "--delay", "80", "1"}
                                                  : QStringList{"1"});
                if (i + 1 < d.points.size())
                    args << to((d.points[i] + d.points[i + 1]) / 2);
            }
        } else {
            args << to(d.points.first()) << "mousedown"
                 << "1";
            for (const QPointF& p : d.points.mid(1))
                args << to(p);
            args << "mouseup"
                 << "1";
        }
        QVERIFY(fvXdo(args));
        if (!d.typed.isEmpty()) {
            QTRY_VERIFY(view->viewport()->findChild<QPlainTextEdit*>());
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->inherits("QPlainTextEdit"));
            QVERIFY(fvXdo({"type", "--delay", "20", d.typed}));
            shot(QStringLiteral("%1-%2-typing").arg(++step).arg(d.type));
            // The text box ends with a click beside it, the note with Ctrl+Enter.
            if (d.type == ANNOT_FREETEXT)
                QVERIFY(fvXdoClick(global({650, 500})));
            else
                QVERIFY(fvXdo({"key", "ctrl+Return"}));
        }
        QTRY_COMPARE(am->getPageAnnots(1).size(), record.size() + 1);
        shot(QStringLiteral("%1-%2").arg(++step).arg(d.type));
        record << QJsonObject{
            {"type", d.type}, {"points", toJson(d.points)}, {"typed", d.typed}, {"vertices", d.vertices}};
        if (d.type == ANNOT_PEN) {
            QCOMPARE(view->tool(), 5); // the pen stays armed until another button ends it
            QVERIFY(fvXdoClick(global({650, 500}), 3));
        }
        QTRY_COMPARE(view->tool(), 0);
    }
    // Ctrl+S keeps the drawing.
    QVERIFY(fvXdo({"key", "ctrl+s"}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getDocChanged(), 10000);
    const QString recordPath = m_tmp.filePath("drawn.json");
    {
        QFile f(recordPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(record).toJson());
    }
    m_frame->close();
    QCoreApplication::processEvents();

    // The second run: this program again, on the saved file alone.
    QString failures;
    QVERIFY2(fvRunAgain("TestAnnotToolsApp", "reopenedKeepsTheDrawing",
                        {{kFileVar, path}, {"FV_SCREENSHOT_DIR", m_shots}}, &failures),
             qPrintable(failures));
}

void TestAnnotToolsApp::reopenedKeepsTheDrawing()
{
    const QString path = qEnvironmentVariable(kFileVar);
    if (path.isEmpty())
        QSKIP("run by drawSaveAndReopen on the file it saved");
    QFile rf(QFileInfo(path).dir().filePath("drawn.json"));
    QVERIFY(rf.open(QIODevice::ReadOnly));
    const QJsonArray record = QJsonDocument::fromJson(rf.readAll()).array();
    FV_SHOW_AND_OPEN(m_frame, path, QRect(0, 0, 1400, 960), m_window);
    shot(QStringLiteral("99-reopened"));
    const QList<fixdoc::Annotation> stored = m_window->getDoc()->engine()->annotations(1);
    QCOMPARE(stored.size(), record.size());
    const double tolerance = 2; // a pixel of the pointer at the view's zoom, in page units
    for (int i = 0; i < record.size(); ++i) {
        const QJsonObject r = record[i].toObject();
        const fixdoc::Annotation& a = stored[i];
        QPainterPath path;
        for (const QPainterPath& p : a.appearance.paths)
            path.addPath(p.translated(a.boundary.topLeft()));
        const QVector<QPointF> given = fromJson(r["points"].toArray());
        const QVector<QPointF> v = fvPathVertices(path);
        const int type = r["type"].toInt();
        const QString what = QStringLiteral("type %1: %2 elements").arg(type).arg(path.elementCount());
        if (type == ANNOT_HANDWRITING) {
            // An outline around the stroke, tapered at its ends: about the box of the points given.
            const QRectF drawn = QPolygonF(given).boundingRect();
            QVERIFY2(a.boundary.contains(drawn.center()) && drawn.adjusted(-8, -8, 8, 8).contains(a.boundary)
                         && a.boundary.width() > drawn.width() * 0.8,
                     qPrintable(what));
            continue;
        }
        if (type == ANNOT_FREETEXT || type == ANNOT_NOTEBOX) {
            QCOMPARE(a.remark, r["typed"].toString());
            QVERIFY2(a.boundary.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(given.first()),
                     qPrintable(what));
            continue;
        }
        // The line and the arrow keep the press and the release; the others every point given.
        const QVector<QPointF> kept =
            type == ANNOT_LINE || type == ANNOT_ARROW ? QVector<QPointF>{given.first(), given.last()} : given;
        for (const QPointF& p : kept)
            QVERIFY2(hasNear(v, p, tolerance), qPrintable(what + QStringLiteral(" lacks %1,%2").arg(p.x()).arg(p.y())));
        if (type == ANNOT_CLOUD)
            QVERIFY2(path.elementCount() > 40, qPrintable(what)); // its arcs
        else if (type == ANNOT_LINE)
            QCOMPARE(v.size(), 2);
        else if (type != ANNOT_ARROW)
            QCOMPARE(v.size(), given.size() + (type == ANNOT_POLYGON ? 1 : 0));
    }
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestAnnotToolsApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_annottoolsapp.moc"
