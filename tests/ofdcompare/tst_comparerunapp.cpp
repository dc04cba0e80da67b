// The comparison in the program, driven by real input on the test display: the frame loads the
// OFD and comparison plug-ins; from an OFD window the user runs "文件对比", picks the compared
// document and "文本对比", steps to the difference, opens the result dock, switches to "版面对比",
// turns to the moved picture's page from the dock and exports the report, which opens in a tab
// of its own. Screenshots go to screenshots/comparerunapp.
#include "CentralWidget.h"
#include "CompareScene.h"
#include "CompareScenePrivate.h"
#include "FVBusyMark.h"
#include "FVDocument.h"
#include "FVGlobalManager.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVNaviPanel_Compare.h"
#include "FVResultView_Compare.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVTreeWidget.h"
#include "FVThemeManager.h"
#include "InputFromFileDialog.h"
#include "compareChildFrame.h"
#include "framewindow.h"
#include "modaldriver.h"
#include "ofdbuilder.h"
#include "pngbytes.h"
#include "xinput.h"
#include "settle.h"

#include <QBuffer>
#include <QDate>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Five A4 pages; page 3 states an amount, page 4 holds a picture whose left edge is at `pictureMm`.
QByteArray fivePages(const QString& amount, double pictureMm)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addImage(5, plainPng(QColor(30, 60, 120), 80, 60));
    for (int page = 1; page <= 5; ++page) {
        const QString text =
            page == 3 ? QStringLiteral("合同金额%1元").arg(amount) : QStringLiteral("第%1页").arg(page);
        QString objects =
            QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 20 150 12\" Font=\"1\" Size=\"8\">"
                           "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"8\">%2</ofd:TextCode>"
                           "</ofd:TextObject>")
                .arg(500 + page)
                .arg(text);
        if (page == 4)
            objects += QStringLiteral("<ofd:ImageObject ID=\"600\" Boundary=\"%1 60 40 30\" CTM=\"40 0 0 30 0 0\" "
                                      "ResourceID=\"5\"/>")
                           .arg(pictureMm);
        b.addPage(objects);
    }
    return b.build();
}

QWidget* button(compareChildFrame* w, const char* id)
{
    auto* c = w->ribbonBar() ? w->ribbonBar()->control(QLatin1String(id)) : nullptr;
    return c ? c->contentWidget() : nullptr;
}

void click(QWidget* widget)
{
    QVERIFY(widget);
    QTRY_VERIFY(widget->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(widget->window()));
    fvSettle(); // the window lays out before the pointer aims
    QVERIFY(fvXdoClick(widget->mapToGlobal(widget->rect().center())));
}

// The layout records of `page`, left to right.
QList<_diff_loc> recordsOf(const QList<_diff_loc>& records, int page)
{
    QList<_diff_loc> out;
    for (const _diff_loc& r : records)
        if (r.page == page)
            out.append(r);
    std::sort(out.begin(), out.end(), [](const _diff_loc& a, const _diff_loc& b) { return a.x < b.x; });
    return out;
}

// Pixels of a pane tinted by a layout mark's yellow fill.
int markedPixels(CompareScene* pane)
{
    const QImage image = pane->viewport()->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 200 && c.green() > 200 && c.blue() < 160;
        }
    return n;
}

// The dock's line "第 <page> 页: <n> 处"; null when missing.
QTreeWidgetItem* pageLine(QTreeWidget* tree, int page)
{
    QTreeWidgetItem* total = tree->topLevelItem(0)->child(0);
    for (int i = 0; total && i < total->childCount(); ++i)
        if (total->child(i)->text(0).startsWith(QStringLiteral("第 %1 页:").arg(page)))
            return total->child(i);
    return nullptr;
}

} // namespace

class TestCompareRunApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textDifferenceAndResultDock();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_tmp;
};

void TestCompareRunApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

QString TestCompareRunApp::write(const QString& name, const QByteArray& bytes)
{
    QFile f(m_tmp.filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? f.fileName() : QString();
}

void TestCompareRunApp::textDifferenceAndResultDock()
{
    FV_REQUIRE_X_INPUT();
    const QString source = write("contract-v1.ofd", fivePages("1250", 20));
    const QString compared = write("contract-v2.ofd", fivePages("1280", 80));
    QVERIFY(!source.isEmpty() && !compared.isEmpty());
    const QString shots = fvShotDir(QStringLiteral("comparerunapp"));
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* reader = fvOpenInFrame(&frame, source, QRect(0, 0, 1400, 900));
    QVERIFY(reader);

    // "文件对比" in the annotation tab, then the source dialog: the compared file, "文本对比", "确认".
    reader->dynamicCall(QStringLiteral("selectRibbinPage"), {QStringLiteral("tab_annot")});
    auto* compare = reader->findChild<FVRibbonControl*>(QStringLiteral("modify_button_compareofd"));
    QVERIFY(compare);
    frame.raise();
    QTRY_VERIFY(compare->contentWidget()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!reader->getView()->isRendering(), 30000);
    QVERIFY(fvShoot(&frame, shots, QStringLiteral("0-reader")));
    bool dialogDone = false;
    // The dialog's steps run inside its modal loop, once it is up and active.
    QTimer poll;
    poll.setInterval(100);
    connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<InputFromFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isActiveWindow())
            return;
        poll.stop();
        fvTypeInto(dlg->findChild<QLineEdit*>(QStringLiteral("saveFilename")), compared);
        click(dlg->findChild<QRadioButton*>(QStringLiteral("texttype")));
        QTRY_VERIFY(dlg->findChild<QRadioButton*>(QStringLiteral("texttype"))->isChecked());
        fvShoot(dlg, shots, QStringLiteral("1-source-dialog"));
        click(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")));
        dialogDone = true;
    });
    poll.start();
    click(compare->contentWidget());
    QTRY_VERIFY_WITH_TIMEOUT(dialogDone, 20000);
    compareChildFrame* w = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((w = qobject_cast<compareChildFrame*>(frame.activeMdiChild())) != nullptr, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w->busyMark->isHidden(), 20000);
    QCOMPARE(w->compareType, 2);
    QCOMPARE(w->central->leftDiffArea.size(), 1);

    // "下个差异": both panes on page 3, the changed digit highlighted.
    click(button(w, "ribbon_button_diff_next"));
    QTRY_COMPARE(w->central->leftScene->curPageNo(), 3);
    QTRY_COMPARE(w->central->rightScene->curPageNo(), 3);
    const _diff_loc digit = w->central->leftDiffArea.first();
    QCOMPARE(digit.type, 2);
    const _diff_loc shown = w->central->leftScene->d_func()->curDiff;
    QCOMPARE(QRect(shown.x, shown.y, shown.w, shown.h), QRect(digit.x, digit.y, digit.w, digit.h));
    QVERIFY(fvShoot(&frame, shots, QStringLiteral("2-text-difference")));

    // "对比结果": the dock counts the one difference once.
    click(button(w, "ribbon_button_diff_result"));
    QTRY_VERIFY(w->resultPanel->isVisible());
    QTreeWidget* tree = w->resultPanel->view()->tree();
    QTRY_COMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("总差异数: 1处"));
    QVERIFY(fvShoot(&frame, shots, QStringLiteral("3-result-dock")));

    // "版面对比": page 4 gets two areas, the picture's old and new place, each grown by 4 pixels.
    click(button(w, "ribbon_button_diff_image"));
    QTRY_COMPARE(w->compareType, 1);
    QTRY_VERIFY_WITH_TIMEOUT(w->busyMark->isHidden(), 20000);
    const QList<_diff_loc> moved = recordsOf(w->central->rightDiffArea, 4);
    QCOMPARE(moved.size(), 2);
    const double px = 96 / 25.4;
    for (int i = 0; i < 2; ++i) {
        const QRectF box((i ? 80 : 20) * px - 4, 60 * px - 4, 40 * px + 8, 30 * px + 8);
        const _diff_loc& r = moved.at(i);
        QVERIFY2(qAbs(r.x - box.x()) <= 2 && qAbs(r.y - box.y()) <= 2 && qAbs(r.w - box.width()) <= 2
                     && qAbs(r.h - box.height()) <= 2,
                 qPrintable(QStringLiteral("record %1: %2,%3 %4x%5").arg(i).arg(r.x).arg(r.y).arg(r.w).arg(r.h)));
    }
    QVERIFY(w->central->leftDiffArea.isEmpty());

    // The dock's line of page 4 turns both panes there; the marks lie on the compared pane only.
    QTreeWidgetItem* line = nullptr;
    QTRY_VERIFY((line = pageLine(tree, 4)) != nullptr);
    QCOMPARE(line->text(0), QStringLiteral("第 4 页: 2 处"));
    tree->scrollToItem(line);
    QVERIFY(fvXdoClick(tree->viewport()->mapToGlobal(tree->visualItemRect(line).center())));
    QTRY_COMPARE(w->central->leftScene->curPageNo(), 4);
    QTRY_COMPARE(w->central->rightScene->curPageNo(), 4);
    QTRY_VERIFY(markedPixels(w->central->rightScene) > 0);
    QCOMPARE(markedPixels(w->central->leftScene), 0);
    QVERIFY(fvShoot(&frame, shots, QStringLiteral("4-layout-page-4")));

    // "结果导出": the default name in the save folder, a name typed over it, Enter; the report
    // opens in a new tab with the summary page and the five compared pages.
    FVGlobalManager::instance()->setLastSaveFilePath(m_tmp.path());
    const QString typed = m_tmp.filePath(QStringLiteral("typed-report.ofd"));
    const QString offered =
        QStringLiteral("contract-v2_对比结果%1.ofd").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    const int tabsBefore = frame.childFrames().size();
    QString offeredName;
    bool saved = false;
    QTimer savePoll;
    savePoll.setInterval(100);
    connect(&savePoll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isActiveWindow())
            return;
        savePoll.stop();
        // The name field takes the focus once the dialog has settled.
        const bool focused = QTest::qWaitFor(
            [dlg] {
                return qobject_cast<QLineEdit*>(QApplication::focusWidget())
                       && dlg->isAncestorOf(QApplication::focusWidget());
            },
            10000);
        const QStringList chosen = dlg->selectedFiles();
        offeredName = chosen.isEmpty() ? QString() : QFileInfo(chosen.first()).fileName();
        fvShoot(dlg, shots, QStringLiteral("5-save-dialog"));
        saved = focused && fvXdo({"key", "--clearmodifiers", "ctrl+a"})
                && fvXdo({"type", "--delay", "30", "typed-report.ofd"}) && fvXdo({"key", "Return"});
    });
    savePoll.start();
    click(button(w, "ribbon_button_diff_export"));
    QTRY_VERIFY_WITH_TIMEOUT(saved, 20000);
    QCOMPARE(offeredName, offered);
    QTRY_COMPARE_WITH_TIMEOUT(frame.childFrames().size(), tabsBefore + 1, 30000);
    auto* report = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    QVERIFY(report);
    QVERIFY(report->getDoc());
    QCOMPARE(QFileInfo(report->getDoc()->fileName()).canonicalFilePath(), QFileInfo(typed).canonicalFilePath());
    QCOMPARE(report->getDoc()->getPageCount(), 6);
    QTRY_VERIFY_WITH_TIMEOUT(!report->getView()->isRendering(), 30000);
    QVERIFY(fvShoot(&frame, shots, QStringLiteral("6-report-tab")));
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestCompareRunApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_comparerunapp.moc"
