// The desktop program on an X display, driven by real input (xdotool): a package built here is
// opened through the frame's open dialog, paged, zoomed, panned, read full screen, extended
// and saved; a second run finds the added component.
#include "FVButton.h"
#include "FVMessageBox.h"
#include "FVOPGPanel.h"
#include "FVSignVerifyResultDlg.h"
#include "FVSignatureDlg.h"
#include "FVThemeManager.h"
#include "OPGScene.h"
#include "OPGSignManager.h"
#include "OpgFrameFixture.h"
#include "framewindow.h"
#include "modaldriver.h"
#include "samples.h"
#include "xinput.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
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

QPoint centreOf(QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

}

class TestOpgReaderApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readExtendAndSave();
    void secondRunFindsAdditions();

private:
    void click(QWidget* w);
    void clickRibbon(OPGChildFrame* w, const QString& tab, const QString& id);
    void shot(QWidget* w, const QString& name);
    OPGChildFrame* openThroughDialog(FVFrame* frame);

    QTemporaryDir m_tmp;
    QString m_package;
    QString m_added;
    QString m_shots;
};

void TestOpgReaderApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    FV_REQUIRE_SAMPLES();
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("opgreader"));
    m_package = m_tmp.filePath(QStringLiteral("报告.opg"));
    m_added = m_tmp.filePath(QStringLiteral("added.ofd"));
    QVERIFY(QFile::copy(fvSample(QStringLiteral("ofd/reader__AddAttachment.ofd")), m_added)
            || OpgTest::writeFile(m_added, OpgDocTest::makeOfd(2)));
    const QString outline = OpgDocTest::outlineElem(QStringLiteral("第二章"), 2, 0, 20);
    const QString body =
        OpgDocTest::ofdComponent(QStringLiteral("layout")) + OpgDocTest::section(QStringLiteral("Odd"), 1, QStringLiteral("upper-roman"))
        + QStringLiteral("<Component ID=\"text\" Title=\"text\" Format=\"PDF\"><Attachs>"
                         "<Attach Name=\"说明.txt\">/Attachs/readme.txt</Attach></Attachs>"
                         "<FileLoc>/Component/text.pdf</FileLoc></Component>")
        + OpgDocTest::ofdComponent(QStringLiteral("outline"));
    OpgTest::Entries files{{QStringLiteral("Component/layout.ofd"), OpgTest::readFile(fvSample(QStringLiteral("ofd/layout__Page5.ofd")))},
                           {QStringLiteral("Component/text.pdf"), pdfWithText(QStringLiteral("OPG PDF"))},
                           {QStringLiteral("Component/outline.ofd"), OpgDocTest::makeOfd(3, outline, QVector<QSize>(3, QSize(600, 1200)).toList())},
                           {QStringLiteral("Attachs/readme.txt"), "readme"}};
    QVERIFY(OpgTest::writeFile(m_package, OpgDocTest::makePackage(OpgDocTest::catalogue(true, true, 2) + body, files)));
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

OPGChildFrame* TestOpgReaderApp::openThroughDialog(FVFrame* frame)
{
    frame->setGeometry(0, 0, 1400, 950);
    frame->show();
    frame->activateWindow();
    if (!QTest::qWaitForWindowExposed(frame))
        return nullptr;
    FVTestSeams::queueFileAnswer(m_package);
    frame->openFileByPath(QString());
    return activeWindow(*frame);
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

    // Ctrl+wheel zooms in one step.
    const float before = s->getScale();
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(centreOf(s).x()), QString::number(centreOf(s).y()),
                   "keydown", "ctrl", "click", "4", "keyup", "ctrl"}));
    QTRY_COMPARE(s->getScale(), before + 0.1f);
    // A hand drag pans the page.
    const int v = s->verticalScrollBar()->value();
    const QPoint from = centreOf(s);
    QVERIFY(fvXdo({"mousemove", QString::number(from.x() + 5), QString::number(from.y()), "mousedown", "1",
                   "mousemove", "--sync", QString::number(from.x() + 5), QString::number(from.y() - 150), "mouseup", "1"}));
    QTRY_VERIFY(s->verticalScrollBar()->value() > v);
    clickRibbon(w, QStringLiteral("开始"), QStringLiteral("ribbon_button_shiying"));
    QTRY_COMPARE(s->zoomMode(), 2);
    clickRibbon(w, QStringLiteral("开始"), QStringLiteral("ribbon_button_xiayiye"));
    QTRY_COMPARE(s->curPageNo(), 2);
    clickRibbon(w, QStringLiteral("开始"), QStringLiteral("ribbon_button_zuihouyiye"));
    QTRY_COMPARE(s->curPageNo(), pages);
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
    QTRY_VERIFY((chapter = outline->model()->match(outline->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("第二章"), 1,
                                                   Qt::MatchRecursive).value(0)).isValid());
    outline->scrollTo(chapter);
    QVERIFY(fvXdoClick(outline->viewport()->mapToGlobal(outline->visualRect(chapter).center())));
    QTRY_VERIFY(s->curPageNo() > 1);
    shot(&frame, QStringLiteral("4-outline"));

    // "添加文件", Ctrl+S.
    FVTestSeams::queueFileAnswer(m_added);
    clickRibbon(w, QStringLiteral("编辑"), QStringLiteral("edit_button_add"));
    QTRY_VERIFY(w->getDoc()->pageCount() > pages);
    QVERIFY(w->getDoc()->isDocModifyed());
    QVERIFY(fvXdo({"key", "ctrl+s"}));
    QTRY_VERIFY(!w->getDoc()->isDocModifyed());

    shot(&frame, QStringLiteral("5-saved"));
    QVERIFY(w->close());
}

void TestOpgReaderApp::secondRunFindsAdditions()
{
    FVTestSeams::reset();
    FVFrame frame(nullptr, false);
    OPGChildFrame* w = openThroughDialog(&frame);
    QVERIFY(w);
    QVERIFY(w->getPanel()->view(3)->model()->rowCount() >= 4); // the added component is there
    shot(&frame, QStringLiteral("7-second-run"));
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
