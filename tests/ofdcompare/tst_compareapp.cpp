// The desktop frame on the test display, driven by real input (xdotool): from an OFD window the
// user presses "文件对比", names the document's PDF conversion, and reads both side by side.
#include "CentralWidget.h"
#include "CompareScene.h"
#include "FVBusyMark.h"
#include "FVDocManager.h"
#include "FVFrame.h"
#include "FVNaviPanel_Compare.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVNavigationBar.h"
#include "FVTitleBarTabItem.h"
#include "InputFromFileDialog.h"
#include "TwinsDoc.h"
#include "compareChildFrame.h"
#include "framewindow.h"
#include "modaldriver.h"
#include "samples.h"
#include "xinput.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QtTest>

namespace {

QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

FVRibbonControl* controlOf(FVChildFrame* w, const QString& id)
{
    return w->ribbonBar() ? w->ribbonBar()->findChild<FVRibbonControl*>(id) : nullptr;
}

// The text of the ribbon tab that holds `control`.
QString tabTextOf(FVRibbonBar* bar, QWidget* control)
{
    auto* tabs = bar->findChild<QTabBar*>();
    for (int i = 0; tabs && i < bar->pageCount(); ++i) {
        if (bar->getPage(i) && bar->getPage(i)->isAncestorOf(control))
            return tabs->tabText(i);
    }
    return QString();
}

} // namespace

class TestCompareApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void compareFromOfdWindow();

private:
    void click(QWidget* w);
    void clickRibbon(FVChildFrame* w, const QString& id);
    void shot(QWidget* w, const QString& name);

    QString m_ofd;
    QString m_pdf;
    QString m_shots;
};

void TestCompareApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    FV_REQUIRE_SAMPLES();
    m_shots = fvShotDir(QStringLiteral("compare"));
    m_ofd = QDir::current().absoluteFilePath(QStringLiteral("layout.ofd"));
    m_pdf = QDir::current().absoluteFilePath(QStringLiteral("layout.pdf"));
    QFile::remove(m_ofd);
    QVERIFY(QFile::copy(fvSample(QStringLiteral("ofd/layout__Page5.ofd")), m_ofd));
    QCOMPARE(FVDocManager::documentConvert(m_ofd, m_pdf, QStringLiteral("ofd"), QStringLiteral("pdf")), 0);
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestCompareApp::click(QWidget* w)
{
    QTRY_VERIFY(w->isVisible());
    QVERIFY(fvXdoClick(centreOf(w)));
}

void TestCompareApp::clickRibbon(FVChildFrame* w, const QString& id)
{
    FVRibbonControl* c = controlOf(w, id);
    QVERIFY2(c && c->contentWidget(), qPrintable(id));
    click(c->contentWidget());
}

void TestCompareApp::shot(QWidget* w, const QString& name)
{
    QTest::qWait(150);
    QVERIFY(w->grab().save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void TestCompareApp::compareFromOfdWindow()
{
    FVTestSeams::reset();
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* source = nullptr;
    FV_SHOW_AND_OPEN(&frame, m_ofd, QRect(0, 0, 1400, 950), source);
    frame.activateWindow();

    // The compare button sits in the ribbon tab of "显示遮盖".
    FVRibbonBar* bar = source->ribbonBar();
    FVRibbonControl* mask = controlOf(source, QStringLiteral("annot_button_display_mask"));
    FVRibbonControl* compare = controlOf(source, QStringLiteral("modify_button_compareofd"));
    QVERIFY(mask && compare);
    const QString tab = tabTextOf(bar, mask);
    QVERIFY(!tab.isEmpty());
    QCOMPARE(tabTextOf(bar, compare), tab);
    fvXdoSelectTab(bar->findChild<QTabBar*>(), tab, false);
    const QString sourceFile = source->currentFile();
    QPointer<FVFixedChildFrame> sourceWindow(source);

    // The source dialog's modal loop runs inside the click; the answers start from a timer.
    bool answered = false;
    QString preset;
    QTimer::singleShot(300, [&] {
        InputFromFileDialog* dlg = nullptr;
        QTRY_VERIFY((dlg = qobject_cast<InputFromFileDialog*>(QApplication::activeModalWidget())) != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        preset = dlg->fileName();
        QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", QString::number(dlg->winId())}));
        auto* compared = dlg->findChild<QLineEdit*>(QStringLiteral("saveFilename"));
        QVERIFY(fvXdoClick(centreOf(compared)));
        QVERIFY(fvXdo({"type", "--delay", "20", m_pdf}));
        QTRY_COMPARE(compared->text(), m_pdf);
        QVERIFY(fvXdoClick(centreOf(dlg->findChild<QRadioButton*>(QStringLiteral("texttype")))));
        QTRY_VERIFY(dlg->compareType() == 2);
        QVERIFY(fvShoot(dlg, m_shots, QStringLiteral("app-1-source-dialog")));
        QVERIFY(fvXdoClick(centreOf(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")))));
        answered = true;
    });
    click(compare->contentWidget());
    QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    QCOMPARE(preset, sourceFile);

    compareChildFrame* w = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((w = qobject_cast<compareChildFrame*>(frame.activeMdiChild())) != nullptr, 30000);
    QTRY_VERIFY(w->busyMark->isHidden());
    // The source's own window was closed for the comparison.
    QTRY_VERIFY(!sourceWindow);
    QVERIFY(!frame.findChildFrame(m_ofd));
    FVTitleBarTabItem* item = frame.titleBar()->naviBar()->findItem(w);
    QVERIFY(item);
    QCOMPARE(item->text(), w->twinsDoc->getDocName());
    QVERIFY(item->text().contains(QStringLiteral("layout.ofd_")));
    CentralWidget* c = w->central;
    QCOMPARE(c->leftScene->curPageNo(), 1);
    QCOMPARE(c->rightScene->curPageNo(), 1);
    QCOMPARE(controlOf(w, QStringLiteral("ribbon_button_zongyeshu"))->widgetProperty("text", false).toString(),
             QStringLiteral("共5页"));
    shot(&frame, QStringLiteral("app-2-window"));

    clickRibbon(w, QStringLiteral("ribbon_button_xiayiye"));
    QTRY_COMPARE(c->leftScene->curPageNo(), 2);
    QCOMPARE(c->rightScene->curPageNo(), 2);
    QCOMPARE(controlOf(w, QStringLiteral("ribbon_button_goto"))->widgetProperty("text", false).toString(),
             QStringLiteral("2"));

    clickRibbon(w, QStringLiteral("ribbon_button_bilijia"));
    auto* zoom = qobject_cast<QComboBox*>(controlOf(w, QStringLiteral("ribbon_button_bili"))->contentWidget());
    QTRY_COMPARE(zoom->currentText(), QStringLiteral("110.0%"));
    QCOMPARE(c->leftScene->getScale(), c->rightScene->getScale());
    shot(&frame, QStringLiteral("app-3-page2-110"));

    // The wheel over the right pane scrolls the left one along.
    const int before = c->leftScene->verticalScrollBar()->value();
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(centreOf(c->rightScene->viewport()).x()),
                   QString::number(centreOf(c->rightScene->viewport()).y())}));
    QVERIFY(fvXdo({"click", "--repeat", "3", "5"}));
    QTRY_VERIFY(c->rightScene->verticalScrollBar()->value() > before);
    QTRY_COMPARE(c->leftScene->verticalScrollBar()->value(), c->rightScene->verticalScrollBar()->value());

    clickRibbon(w, QStringLiteral("ribbon_button_diff_result"));
    QTRY_VERIFY(w->resultPanel->isVisible());
    QVERIFY(controlOf(w, QStringLiteral("ribbon_button_diff_result"))->widgetProperty("checked", false).toBool());
    shot(&frame, QStringLiteral("app-4-result-dock"));

    frame.closeWindow();
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestCompareApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_compareapp.moc"
