// Page marks in the real frame on an X display, by real pointer and keyboard input (xdotool):
// an anti-fake mark from the ribbon's "防伪溯源", then a stamp mark from "戳记" placed on
// page 2, both kept by Ctrl+S. Screenshots of both dialogs and of the marked pages.
#include "FVAntiFakeDialog.h"
#include "FVChapterDialog.h"
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTreeWidget.h"
#include "OfdTestFixture.h"
#include "framewindow.h"
#include "modaldriver.h"
#include "standinofds.h"
#include "xinput.h"
#include "settle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

bool xdo(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    return QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 15000) && p.exitCode() == 0;
}

bool clickAt(QWidget* w, const QPoint& local)
{
    return fvXdoClick(w->mapToGlobal(local));
}

bool clickOn(QWidget* w)
{
    return clickAt(w, w->rect().center());
}

// Opens the combo box's list with a click and clicks the entry `text` in it.
bool pickFromList(QComboBox* box, const QString& text)
{
    const int row = box->findText(text, Qt::MatchExactly);
    // An editable box opens its list from the arrow only.
    const QPoint opener = box->isEditable() ? QPoint(box->width() - 8, box->height() / 2) : box->rect().center();
    if (row < 0 || !clickAt(box, opener) || !QTest::qWaitFor([box] { return box->view()->isVisible(); }, 5000))
        return false;
    QAbstractItemView* list = box->view();
    list->scrollTo(list->model()->index(row, box->modelColumn()));
    fvSettle(); // the list lays out its scrolled rows
    const QRect item = list->visualRect(list->model()->index(row, box->modelColumn()));
    return clickAt(list->viewport(), item.center())
           && QTest::qWaitFor([box, row] { return box->currentIndex() == row; }, 5000);
}

// Clicks the combo box (its list opens), closes the list and presses `key` on the box.
bool keyOnCombo(QComboBox* box, const QString& key)
{
    return clickOn(box) && QTest::qWaitFor([box] { return box->view()->isVisible(); }, 5000)
           && xdo({"key", "Escape"}) && QTest::qWaitFor([box] { return !box->view()->isVisible(); }, 5000)
           && xdo({"key", key});
}

int reddish(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
        }
    return n;
}

// Stamp annotations on a page of doc.
int stamps(FVDocument* doc, int page)
{
    doc->getAnnotManager()->refreshAnnotList();
    int n = 0;
    for (const stAnnotMark& a : doc->getAnnotManager()->getPageAnnots(page))
        n += a.type == int(ANNOT_STAMP);
    return n;
}

// Runs `step` once a modal dialog of type T is up. It polls without waiting, so a dialog that
// a real click opens later runs its modal loop outside of this and the step runs inside it.
template <typename T>
void whenUp(std::function<void(T*)> step)
{
    auto* poll = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, step] {
        T* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool up = dlg && dlg->isVisible();
        if (!up && waited->elapsed() < 20000)
            return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (!up) {
            qWarning("no dialog came up");
            return;
        }
        if (!QTest::qWaitForWindowExposed(dlg)) {
            QTest::qFail("the dialog never showed on the display", __FILE__, __LINE__);
            dlg->reject(); // ends its modal loop
            return;
        }
        step(dlg);
    });
    poll->start();
}

// Closes a dialog that a failed step left open, so that its modal loop ends.
struct CloseLeftOpen {
    QDialog* dlg;
    ~CloseLeftOpen()
    {
        if (dlg->isVisible())
            dlg->reject();
    }
};

} // namespace

class TestMarksApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void antiFakeAndStampMarkFromTheRibbon();

private:
    // Clicks the ribbon's tab, then the command's button; `then` runs once the dialog is up.
    template <typename T>
    bool clickRibbon(const QString& tabText, const QString& id, std::function<void(T*)> then);
    QString m_shots;
    QTemporaryDir m_tmp;
    QString m_path;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
};

void TestMarksApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_path = standin::ofdSampleAt("ofd/layout__Page5.ofd", m_tmp.filePath("marks.ofd"));
    QVERIFY(!m_path.isEmpty());
    m_shots = fvShotDir(QStringLiteral("marks"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
    m_window = fvOpenInFrame(m_frame, m_path, QRect(0, 0, 1500, 950));
    QVERIFY(m_window);
}

void TestMarksApp::cleanupTestCase()
{
    delete m_frame;
    FVTestSeams::reset();
}

template <typename T>
bool TestMarksApp::clickRibbon(const QString& tabText, const QString& id, std::function<void(T*)> then)
{
    auto* tabs = m_window->ribbonBar()->findChild<QTabBar*>();
    int tab = -1;
    for (int i = 0; tabs && i < tabs->count(); ++i)
        tab = tabs->tabText(i) == tabText ? i : tab;
    if (tab < 0) {
        qWarning("no tab %s", qPrintable(tabText));
        return false;
    }
    if (!clickAt(tabs, tabs->tabRect(tab).center()))
        return false;
    auto* control = m_window->ribbonBar()->control(id);
    QWidget* button = control ? control->contentWidget() : nullptr;
    if (!button || !QTest::qWaitFor([button] { return button->isVisible(); }, 5000)) {
        qWarning("the button %s does not show", qPrintable(id));
        return false;
    }
    whenUp<T>(then);
    // The dialog's modal loop runs inside this click; xdotool is left to finish on its own.
    const QPoint at = button->mapToGlobal(button->rect().center());
    QProcess::startDetached("xdotool",
                            {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    return true;
}

void TestMarksApp::antiFakeAndStampMarkFromTheRibbon()
{
    FVDocument* doc = m_window->getDoc();
    FVDocViewScene* view = m_window->getView();
    const QString shots = m_shots;

    // "防伪溯源": "违者必究", level 18, "倾斜", "添加防伪".
    bool antiFakeDone = false;
    QVERIFY(clickRibbon<FVAntiFakeDialog>(QStringLiteral("工具"), "handle_button_antifake", [&antiFakeDone, shots](FVAntiFakeDialog* dlg) {
        CloseLeftOpen guard{dlg};
        QVERIFY(pickFromList(ofdtest::comboWithItem(dlg, QStringLiteral("严禁复制")), QStringLiteral("违者必究")));
        QComboBox* level = ofdtest::comboWithItem(dlg, QStringLiteral("1"));   // only the level box lists "1"
        QVERIFY(keyOnCombo(level, "End"));
        QTRY_COMPARE(level->currentText(), QStringLiteral("18"));
        QVERIFY(pickFromList(ofdtest::comboWithItem(dlg, QStringLiteral("倾斜")), QStringLiteral("倾斜")));
        QTRY_VERIFY(!QApplication::activePopupWidget()); // the list closed
        QVERIFY(fvShoot(dlg, shots, "1-antifake-dialog"));
        QPushButton* add = nullptr;
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            add = b->text() == QStringLiteral("添加防伪") ? b : add;
        QVERIFY(add && clickOn(add));
        antiFakeDone = true;
    }));
    QTRY_VERIFY_WITH_TIMEOUT(antiFakeDone && !QApplication::activeModalWidget(), 30000);
    const QList<stWatermarkEntry> marks = doc->getWatermarkManager()->listWatermarks();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first().param.text, QStringLiteral("违者必究"));
    QCOMPARE(marks.first().param.angle, -45.0f);
    // Level 18 at the default 50 %, counted once: half-way between the colour and white paper.
    const QColor half(254, 254, 232);
    const QImage page1 = doc->renderTile(1, QRectF(QPointF(0, 0), doc->getPageSizeF(1)), 4.0, 0, {});
    QVERIFY2(ofdtest::pixelsNear(page1, half, 2) > 2000, qPrintable(QString::number(ofdtest::pixelsNear(page1, half, 2))));
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    QVERIFY(fvShoot(m_frame, shots, "2-page-with-antifake-mark"));

    // "戳记": "戳记模型三", serial "12", "红色", OK.
    bool chapterDone = false;
    QVERIFY(clickRibbon<FVChapterDialog>(QStringLiteral("签章"), "stamp_button_chapter", [&chapterDone, shots](FVChapterDialog* dlg) {
        CloseLeftOpen guard{dlg};
        auto* tree = dlg->findChild<FVTreeWidget*>();
        QVERIFY(tree);
        QTreeWidgetItem* three = tree->topLevelItem(0)->child(2);
        QVERIFY(clickAt(tree->viewport(), tree->visualItemRect(three).center()));
        QLineEdit* serial = nullptr;
        for (QLineEdit* e : dlg->findChildren<QLineEdit*>())
            serial = e->text() == QStringLiteral("0001") ? e : serial;
        QVERIFY(serial && clickOn(serial));
        QVERIFY(xdo({"key", "ctrl+a", "type", "12"}));
        QTRY_COMPARE(serial->text(), QStringLiteral("12"));
        QVERIFY(pickFromList(ofdtest::comboWithItem(dlg, QStringLiteral("红色")), QStringLiteral("红色")));
        QTRY_VERIFY(!QApplication::activePopupWidget()); // the list closed
        QVERIFY(fvShoot(dlg, shots, "3-stamp-mark-dialog"));
        QVERIFY(clickOn(dlg->findChild<QPushButton*>("dlgOK")));
        chapterDone = true;
    }));
    QTRY_VERIFY_WITH_TIMEOUT(chapterDone && !QApplication::activeModalWidget(), 30000);
    QTRY_COMPARE(view->tool(), 20);

    // A click on page 2 places the mark; Ctrl+S keeps both marks.
    view->gotoPage(2);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    const QPointF spot(60, 60);
    const QPoint at = view->physicalPagePosToclientViewPos(2, spot).toPoint();
    QVERIFY(view->viewport()->rect().contains(at));
    QVERIFY(clickAt(view->viewport(), at));
    QTRY_COMPARE(stamps(doc, 2), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    QVERIFY(fvShoot(m_frame, shots, "4-page2-with-stamp-mark"));
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    QVERIFY(xdo({"key", "ctrl+s"}));
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isDocModifyed(), 15000);

    FVDocument back;
    QVERIFY(back.loadFile(m_path));
    QCOMPARE(back.getWatermarkManager()->listWatermarks().size(), 1);
    QCOMPARE(stamps(&back, 2), 1);
    QCOMPARE(stamps(&back, 1), 0);
    const QImage page2 = back.renderTile(2, QRectF(QPointF(0, 0), back.getPageSizeF(2)), 4.0, 0, {});
    QVERIFY(reddish(page2) > 200);
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestMarksApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_marksapp.moc"
