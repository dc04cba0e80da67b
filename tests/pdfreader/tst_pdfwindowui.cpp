// The PDF window in the real frame on an X display, driven by real input events (xdotool):
// paging, zoom, reading modes, the find dialog and the view's context menu.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFindDialog.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "samples.h"
#include "xinput.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

class TestPdfWindowUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagingZoomModesFindAndLink();

private:
    QWidget* content(const QString& id) const;
    void clickAt(QWidget* w, int button = 1);
    void selectTab(const QString& text);
    void shot(const QString& name);

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
    QString m_path;
};

void TestPdfWindowUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    FV_REQUIRE_SAMPLES();
    QVERIFY(m_tmp.isValid());
    m_path = m_tmp.filePath("outline__Page6.pdf");
    QVERIFY(QFile::copy(fvSample("pdf/outline__Page6.pdf"), m_path));
    m_shots = fvShotDir(QStringLiteral("pdfwindow"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
    FV_SHOW_AND_OPEN(m_frame, m_path, QRect(0, 0, 1280, 900), m_window);
    QVERIFY(m_window->inherits("PdfChildFrame"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
}

void TestPdfWindowUi::cleanupTestCase()
{
    delete m_frame;
}

QWidget* TestPdfWindowUi::content(const QString& id) const
{
    auto* c = m_window->ribbonBar()->findChild<FVRibbonControl*>(id);
    return c ? c->contentWidget() : nullptr;
}

void TestPdfWindowUi::clickAt(QWidget* w, int button)
{
    QVERIFY(w && w->isVisible());
    w->window()->raise();
    QCoreApplication::processEvents();
    QVERIFY(fvXdoClick(w->mapToGlobal(w->rect().center()), button));
}

void TestPdfWindowUi::selectTab(const QString& text)
{
    auto* tabs = m_window->ribbonBar()->findChild<QTabBar*>();
    QVERIFY(tabs);
    fvXdoSelectTab(tabs, text);
}

void TestPdfWindowUi::shot(const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    QTest::qWait(100);
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

void TestPdfWindowUi::pagingZoomModesFindAndLink()
{
    FVDocViewScene* view = m_window->getView();
    auto* total = m_window->ribbonBar()->findChild<FVRibbonControl*>("ribbon_button_zongyeshu");
    QVERIFY(total);
    QCOMPARE(total->widgetProperty("text", false).toString(), QStringLiteral("共6页"));
    auto* gotoEdit = qobject_cast<QLineEdit*>(content("ribbon_button_goto"));
    QVERIFY(gotoEdit);
    shot("0-opened");

    clickAt(content("ribbon_button_xiayiye"));
    QTRY_COMPARE(gotoEdit->text(), QStringLiteral("2"));
    shot("1-next-page");

    clickAt(content("ribbon_button_zuihouyiye"));
    QTRY_COMPARE(gotoEdit->text(), QStringLiteral("6"));
    QTRY_VERIFY(!content("ribbon_button_xiayiye")->isEnabled());
    shot("2-last-page");

    auto* zoom = qobject_cast<QComboBox*>(content("ribbon_button_bili"));
    QVERIFY(zoom);
    const double before = zoom->currentText().chopped(1).toDouble();
    const QRect pageBefore = view->getPageArea(6);
    clickAt(content("ribbon_button_bilijia"));
    QTRY_COMPARE(zoom->currentText(), QString::number(before + 10, 'f', 1) + "%");
    QTRY_VERIFY(view->getPageArea(6).width() > pageBefore.width());
    shot("3-zoom-in");

    selectTab(QStringLiteral("视图"));
    clickAt(content("page_button_double"));
    QTRY_COMPARE(view->readMode(), 2);
    shot("4-double-pages");
    clickAt(content("page_button_single"));
    QTRY_COMPARE(view->readMode(), 0);
    shot("5-single-continuous");

    // Ctrl+F: the find dialog at the right edge of a window centred on its screen.
    selectTab(QStringLiteral("开始"));
    m_window->window()->activateWindow();
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+f"}));
    FVFindDialog* dlg = nullptr;
    QTRY_VERIFY((dlg = m_frame->findChild<FVFindDialog*>()) && dlg->isVisible());
    const QRect screen = m_window->window()->screen()->geometry();
    QCOMPARE(dlg->x(), screen.left() + (screen.width() - m_window->width()) / 2 + m_window->width() - dlg->width());
    auto* edit = dlg->findChild<QLineEdit*>("findText");
    QVERIFY(edit);
    edit->setText(QStringLiteral("Sample text 4.3"));
    clickAt(dlg->findChild<QWidget*>("findNext"));
    QTRY_COMPARE(view->curPageNo(), 4);
    shot("6-found-on-page-4");
    dlg->hide();

    // The context menu under the pointer: "复制超链接", the entry after "全屏显示", puts the link on
    // this display's clipboard.
    QApplication::clipboard()->clear();
    const QPoint p = view->mapToGlobal(view->rect().center());
    QProcess::startDetached("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()),
                                        "click", "3", "sleep", "0.8", "key", "Down", "sleep", "0.2", "key", "Down",
                                        "sleep", "0.2", "key", "Return"});
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::clipboard()->text().startsWith("ofdfile://"), 15000);
    const QJsonObject link =
        QJsonDocument::fromJson(QByteArray::fromBase64(QApplication::clipboard()->text().mid(10).toLatin1())).object();
    QCOMPARE(link.value("interface").toString(), QStringLiteral("openFile"));
    QCOMPARE(link.value("params").toObject().value("openUrl").toString(), m_path);
    shot("7-link-copied");
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestPdfWindowUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdfwindowui.moc"
