// The PDF window's navigation panel, display mask and printing in the desktop frame
// on an X display, driven by real input (xdotool) on a copy of outline__Page6.pdf.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFrame.h"
#include "FVListWidget.h"
#include "FVMessageBox.h"
#include "FVNaviPanel_Pdf.h"
#include "FVNaviViews_Pdf.h"
#include "FVPDFDocViewScene.h"
#include "FVPanelToolBar.h"
#include "FVPrintDialog_Pdf.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FVTreeWidget.h"
#include "PdfChildFrame.h"
#include "PrintTestSupport.h"
#include "framewindow.h"
#include "navipanel.h"
#include "samples.h"
#include "xinput.h"

#include <poppler-qt5.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

QString num(int v) { return QString::number(v); }

// The text of one page of the file on disk (page from 1).
QString pageText(const QString& path, int page)
{
    std::unique_ptr<Poppler::Document> d(Poppler::Document::load(path));
    std::unique_ptr<Poppler::Page> p(d ? d->page(page - 1) : nullptr);
    return p ? p->text(QRectF()) : QString();
}

// Turns the mouse wheel over `w` until `visible` holds; false after 20 turns.
bool wheelUntil(QWidget* w, int button, const std::function<bool()>& visible)
{
    if (visible())
        return true;
    // Without --sync: a move to where the pointer already is never reports done.
    const QPoint c = w->mapToGlobal(w->rect().center());
    if (!fvXdo({"mousemove", num(c.x()), num(c.y())}))
        return false;
    QTest::qWait(100);
    for (int i = 0; i < 20 && !visible(); ++i) {
        if (!fvXdo({"click", num(button)}))
            return false;
        QTest::qWait(150);
    }
    return visible();
}

} // namespace

class TestPdfPanelApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void panelMaskAndProperties();
    void printPagesTwoToThree();

private:
    void shot(QWidget* w, const QString& name);

    QTemporaryDir m_tmp;
    QString m_shots;
};

void TestPdfPanelApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    FV_REQUIRE_SAMPLES();
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("pdfpanelapp"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
}

void TestPdfPanelApp::shot(QWidget* w, const QString& name)
{
    QTest::qWait(200);
    QVERIFY(w->grab().save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void TestPdfPanelApp::panelMaskAndProperties()
{
    const QString path = m_tmp.filePath(QStringLiteral("panelapp.pdf"));
    QVERIFY(QFile::copy(fvSample("pdf/outline__Page6.pdf"), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const qint64 before = QFileInfo(path).size();
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* window = nullptr;
    FV_SHOW_AND_OPEN(&frame, path, QRect(0, 0, 1280, 900), window);
    auto* w = qobject_cast<PdfChildFrame*>(window);
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    FVDocViewScene* view = w->getView();
    FVNaviPanel_Pdf* panel = w->naviPanel();

    // An outline entry turns to its page.
    QVERIFY(fvClickNaviTab(&frame, w, 0));
    FVTreeWidget* tree = static_cast<FVOutLineView_Pdf*>(panel->view(0))->tree();
    QTRY_VERIFY(!tree->findItems(QStringLiteral("第5节"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    QTreeWidgetItem* entry = tree->findItems(QStringLiteral("第5节"), Qt::MatchExactly | Qt::MatchRecursive).first();
    QVERIFY(fvXdoClick(tree->viewport()->mapToGlobal(tree->visualItemRect(entry).center())));
    QTRY_COMPARE(view->curPageNo(), 5);
    shot(&frame, QStringLiteral("1-outline-page5"));

    // Thumbnail 4 turns to page 4.
    QVERIFY(fvClickNaviTab(&frame, w, 1));
    FVListWidget* list = static_cast<FVThumbNailView_Pdf*>(panel->view(1))->listWidget();
    QTRY_COMPARE(list->count(), 6);
    auto rowShown = [list](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        return r.top() >= 0 && r.bottom() < list->viewport()->height();
    };
    QVERIFY(wheelUntil(list->viewport(), 4, [&] { return rowShown(0); }));
    QVERIFY(wheelUntil(list->viewport(), 5, [&] { return rowShown(3); }));
    QVERIFY(fvXdoClick(list->viewport()->mapToGlobal(list->visualItemRect(list->item(3)).center())));
    QTRY_COMPARE(view->curPageNo(), 4);
    shot(&frame, QStringLiteral("2-thumbnail-page4"));

    // Thumbnail 5 dragged to the top, then Ctrl+S.
    QSignalSpy moved(w->getDoc(), &FVDocument::movePageFinished);
    QVERIFY(wheelUntil(list->viewport(), 5, [&] { return rowShown(4); }));
    const QPoint grab = list->viewport()->mapToGlobal(list->visualItemRect(list->item(4)).center());
    QVERIFY(fvXdo({"mousemove", "--sync", num(grab.x()), num(grab.y()), "mousedown", "1", "mousemove", "--sync",
                   num(grab.x()), num(grab.y() - 40)}));
    QTest::qWait(200);
    for (int i = 0; i < 20 && !rowShown(0); ++i) {
        QVERIFY(fvXdo({"click", "4"}));
        QTest::qWait(150);
    }
    const QPoint drop = list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center());
    QVERIFY(fvXdo({"mousemove", "--sync", num(drop.x()), num(drop.y()), "mouseup", "1"}));
    QTRY_COMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(0).toInt(), 5);
    QCOMPARE(moved.first().at(1).toInt(), 1);
    shot(&frame, QStringLiteral("3-thumbnail5-on-top"));
    QVERIFY(fvXdoClick(view->mapToGlobal(view->rect().center())));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+s"}));
    QTRY_VERIFY_WITH_TIMEOUT(!w->getDoc()->isDocModifyed(), 15000);
    QVERIFY(QFileInfo(path).size() > before);
    QVERIFY2(pageText(path, 1).contains(QStringLiteral("第5页")), qPrintable(pageText(path, 1)));

    // The display mask dragged over the text of the top of the current page: covered on screen.
    auto* tabs = w->ribbonBar()->findChild<QTabBar*>();
    QVERIFY(tabs);
    fvXdoSelectTab(tabs, QStringLiteral("注释"));
    auto* mask = w->ribbonBar()->findChild<FVRibbonControl*>(QStringLiteral("annot_button_display_mask"));
    QVERIFY(mask && mask->contentWidget());
    QTRY_VERIFY(mask->contentWidget()->isVisible());
    QVERIFY(fvXdoClick(mask->contentWidget()->mapToGlobal(mask->contentWidget()->rect().center())));
    QTRY_VERIFY(qobject_cast<QAbstractButton*>(mask->contentWidget())->isChecked());
    view->gotoPage(1);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    const QRect page =
        view->getPageArea(1).translated(-view->horizontalScrollBar()->value(), -view->verticalScrollBar()->value());
    const QRect box(page.left() + page.width() / 8, page.top() + page.height() / 12, page.width() / 2,
                    page.height() / 10);
    const QPoint from = view->viewport()->mapToGlobal(box.topLeft());
    const QPoint to = view->viewport()->mapToGlobal(box.bottomRight());
    QVERIFY(fvXdo({"mousemove", "--sync", num(from.x()), num(from.y()), "mousedown", "1", "mousemove", "--sync",
                   num((from.x() + to.x()) / 2), num((from.y() + to.y()) / 2), "mousemove", "--sync", num(to.x()),
                   num(to.y()), "mouseup", "1"}));
    auto* pdfView = qobject_cast<FVPDFDocViewScene*>(view);
    QTRY_VERIFY(pdfView->indexOfDispMask(1, view->clientViewPosTophysicalPagePos(1, box.center())) >= 0);
    QTest::qWait(300);
    const QImage screen = view->viewport()->grab().toImage();
    screen.save(m_shots + QStringLiteral("/4-display-mask.png"));
    QCOMPARE(pdfView->dispMasks().size(), 1);
    const QColor colour = pdfView->dispMasks().first().color;
    int covered = 0;
    const QRect inner = box.adjusted(4, 4, -4, -4);
    for (int y = inner.top(); y < inner.bottom(); y += 3)
        for (int x = inner.left(); x < inner.right(); x += 3)
            covered += QColor(screen.pixel(x, y)) == colour;
    const int samples = ((inner.height() + 2) / 3) * ((inner.width() + 2) / 3);
    QVERIFY2(covered >= samples * 95 / 100, qPrintable(QStringLiteral("%1 of %2").arg(covered).arg(samples)));

    // A second run shows the new order.
    frame.hide();
    FVFrame second(nullptr, false);
    FVFixedChildFrame* again = nullptr;
    FV_SHOW_AND_OPEN(&second, path, QRect(0, 0, 1280, 900), again);
    QTRY_VERIFY_WITH_TIMEOUT(!again->getView()->isRendering(), 30000);
    QCOMPARE(again->getDoc()->getPageCount(), 6);
    shot(&second, QStringLiteral("6-second-run"));
    QVERIFY(pageText(again->getDoc()->fileName(), 1).contains(QStringLiteral("第5页")));
}

// Ctrl+P opens the print dialog; "2-3" typed into the range and OK print those two pages as the
// engine renders them.
void TestPdfPanelApp::printPagesTwoToThree()
{
    if (printtest::printer().isEmpty())
        QSKIP("no test printer: run through scripts/test (FV_TEST_PRINTER, FV_TEST_PRINTER_OUT)");
    const QString path = m_tmp.filePath(QStringLiteral("pdfsheets23.pdf"));
    QVERIFY(QFile::copy(fvSample("pdf/outline__Page6.pdf"), path));
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = nullptr;
    FV_SHOW_AND_OPEN(&frame, path, QRect(0, 0, 1280, 900), w);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    QVERIFY(fvXdoClick(w->getView()->mapToGlobal(w->getView()->rect().center())));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+p"}));
    FVPrintDialog_Pdf* dlg = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dlg = w->findChild<FVPrintDialog_Pdf*>()) && dlg->isVisible(), 15000);
    dlg->setPrinerName(printtest::printer(), false);
    auto* assign = dlg->findChild<QRadioButton*>(QStringLiteral("assign"));
    auto* range = dlg->findChild<QLineEdit*>(QStringLiteral("assignPage"));
    QVERIFY(assign && range);
    QVERIFY(fvXdoClick(assign->mapToGlobal(QPoint(6, assign->height() / 2))));
    QTRY_VERIFY(assign->isChecked() && range->isEnabled());
    QVERIFY(fvXdoClick(range->mapToGlobal(range->rect().center())));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+a"}));
    QVERIFY(fvXdo({"type", "--delay", "50", "2-3"}));
    QTRY_COMPARE(range->text(), QStringLiteral("2-3"));
    shot(dlg, QStringLiteral("7-print-dialog"));
    auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
    QVERIFY(ok);
    QVERIFY(fvXdoClick(ok->mapToGlobal(ok->rect().center())));
    const QString pdf = printtest::waitForPdf(QStringLiteral("pdfsheets23"));
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    const QList<printtest::PdfPage> pages = printtest::readPdf(pdf);
    QCOMPARE(pages.size(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY(printtest::meanDiff(pages[i].image, printtest::engineSheet(w->getDoc(), i + 2, false, 0x0b)) < 8);
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestPdfPanelApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdfpanelapp.moc"
