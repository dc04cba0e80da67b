// "PDF转OFD" in the desktop frame on an X display, driven by real input (xdotool): a PDF with an
// outline and a link is converted from the PDF window's ribbon, the result opened from the
// dialog's link; in the OFD window an outline entry goes to its page, a click on the converted
// link follows it, and text dragged over in the page view is copied with Ctrl+C.
#include "FVConvertDlg.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "handmadepdf.h"
#include "navipanel.h"
#include "xinput.h"
#include "xmodal.h"
#include "settle.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

QByteArray stream(const QByteArray& body)
{
    return "<< /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body + "\nendstream";
}

// Two A4 pages of Helvetica text; an outline entry for each page, and a link on page 1 to page 2.
QByteArray outlinedPdf()
{
    const QByteArray font = "/Resources << /Font << /F1 5 0 R >> >>";
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + font + " /Contents 6 0 R /Annots [10 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + font + " /Contents 11 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        stream("BT /F1 28 Tf 72 720 Td (Alpha Beta Gamma) Tj ET BT /F1 14 Tf 72 600 Td (Go to chapter two) Tj ET"),
        "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>",
        "<< /Title (Chapter One) /Parent 7 0 R /Next 9 0 R /Dest [3 0 R /XYZ 0 842 0] >>",
        "<< /Title (Chapter Two) /Parent 7 0 R /Prev 8 0 R /Dest [4 0 R /XYZ 0 842 0] >>",
        "<< /Type /Annot /Subtype /Link /Rect [70 590 250 620] /Border [0 0 0] /Dest [4 0 R /XYZ 0 842 0] >>",
        stream("BT /F1 28 Tf 72 720 Td (Chapter Two Delta) Tj ET"),
    });
}

} // namespace

class TestPdf2OfdApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void convertOpenFollowAndCopy();

private:
    void clickRibbon(FVFixedChildFrame* w, const QString& tab, const QString& id);
    void shot(QWidget* w, const QString& name);

    QTemporaryDir m_tmp;
    QString m_shots;
};

void TestPdf2OfdApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("pdf2ofdapp"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
}

void TestPdf2OfdApp::clickRibbon(FVFixedChildFrame* w, const QString& tab, const QString& id)
{
    fvXdoSelectTab(w->ribbonBar()->findChild<QTabBar*>(), tab, false);
    auto* c = w->ribbonBar()->findChild<FVRibbonControl*>(id);
    QVERIFY2(c && c->contentWidget()->isVisible() && c->contentWidget()->isEnabled(), qPrintable(id));
    QVERIFY(fvXdoClick(centreOf(c->contentWidget())));
}

void TestPdf2OfdApp::shot(QWidget* w, const QString& name)
{
    fvSettle();
    QVERIFY(w->grab().save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void TestPdf2OfdApp::convertOpenFollowAndCopy()
{
    const QString pdf = m_tmp.filePath(QStringLiteral("chapters.pdf"));
    const QString ofd = m_tmp.filePath(QStringLiteral("chapters.ofd"));
    {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(outlinedPdf());
    }
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = nullptr;
    FV_SHOW_AND_OPEN(&frame, pdf, QRect(0, 0, 1280, 900), w);
    QVERIFY(w->inherits("PdfChildFrame"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);

    // "PDF转OFD": the open PDF is listed; "开始转换", then the row's "打开" link.
    QString status;
    bool converted = false;
    whenShown<FVConvertDlg>(
        [&](FVConvertDlg* dlg) {
            QCOMPARE(dlg->files(), QStringList{pdf});
            QVERIFY(fvXdoClick(centreOf(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")))));
            QTRY_VERIFY_WITH_TIMEOUT(dlg->statusText(0).startsWith(QStringLiteral("转换成功")), 60000);
            status = dlg->statusText(0);
            shot(dlg, QStringLiteral("1-converted"));
            auto* table = dlg->findChild<QTableWidget*>();
            auto* label = qobject_cast<QLabel*>(table->cellWidget(0, 1));
            QVERIFY(label);
            // The link is the text's last word but the closing bracket, the text centred.
            const QFontMetrics fm(label->font());
            const int before = fm.horizontalAdvance(QStringLiteral("转换成功 ("));
            const int link = fm.horizontalAdvance(QStringLiteral("打开"));
            const int whole = fm.horizontalAdvance(QStringLiteral("转换成功 (打开)"));
            const int firstLine =
                label->height() / 2 - (label->text().contains(QStringLiteral("<br>")) ? fm.height() / 2 : 0);
            const QPoint at(label->width() / 2 - whole / 2 + before + link / 2, firstLine);
            QVERIFY(fvXdoClick(label->mapToGlobal(at)));
        },
        &converted);
    clickRibbon(w, QStringLiteral("处理"), QStringLiteral("modify_button_PDF2OFD"));
    QTRY_VERIFY_WITH_TIMEOUT(converted, 60000);
    QVERIFY2(status.startsWith(QStringLiteral("转换成功")), qPrintable(status));
    QVERIFY(QFileInfo(ofd).isFile());

    FVFixedChildFrame* o = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((o = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild())) && o != w
                                 && o->inherits("OfdChildFrame") && o->getView(),
                             20000);
    QCOMPARE(o->getTitle(3), ofd);
    QTRY_VERIFY_WITH_TIMEOUT(!o->getView()->isRendering(), 30000);
    QCOMPARE(o->getView()->curPageNo(), 1);

    // The outline panel lists both chapters; a click on the second goes to page 2.
    QVERIFY(fvClickNaviTab(&frame, o, 0));
    QTreeWidget* tree = nullptr;
    for (QWidget* v : fvNaviPanel(o)->findChildren<QWidget*>())
        if (v->inherits("FVOutLineView"))
            tree = v->findChild<QTreeWidget*>();
    QVERIFY(tree);
    QTRY_COMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0).trimmed(), QStringLiteral("Chapter One"));
    QCOMPARE(tree->topLevelItem(1)->text(0).trimmed(), QStringLiteral("Chapter Two"));
    shot(&frame, QStringLiteral("2-outline"));
    QVERIFY(fvXdoClick(tree->viewport()->mapToGlobal(tree->visualItemRect(tree->topLevelItem(1)).center())));
    QTRY_COMPARE(o->getView()->curPageNo(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!o->getView()->isRendering(), 30000);

    // The outline is the file's own, and page 1's link to page 2 came along as the format's own
    // Goto action.
    auto written = fixdoc::Document::open(ofd);
    QVERIFY(written);
    QCOMPARE(written->outline().size(), 2);
    QStringList links;
    for (const fixdoc::Annotation& a : written->annotations(1))
        if (a.type == QLatin1String("Link"))
            for (const fixdoc::DocAction& act : a.actions)
                links << act.type + QLatin1Char(' ') + QString::number(act.page);
    QCOMPARE(links, QStringList{QStringLiteral("Goto 2")});

    // Back on page 1 by the outline, a click on the link's words goes to page 2.
    QVERIFY(fvXdoClick(tree->viewport()->mapToGlobal(tree->visualItemRect(tree->topLevelItem(0)).center())));
    QTRY_COMPARE(o->getView()->curPageNo(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!o->getView()->isRendering(), 30000);
    QCOMPARE(o->getView()->tool(), 0);
    {
        // Rect [70 590 250 620] of the 842 pt page, in page units from the top-left.
        FVDocViewScene* view = o->getView();
        const QPoint on = view->physicalPagePosToclientViewPos(1, QPointF(160, 842 - 605) * (96.0 / 72)).toPoint();
        QVERIFY2(view->viewport()->rect().contains(on), qPrintable(QStringLiteral("%1,%2").arg(on.x()).arg(on.y())));
        QVERIFY(fvXdoClick(view->viewport()->mapToGlobal(on)));
        QTRY_COMPARE(view->curPageNo(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    }

    // "选择", a drag over page 2's line, Ctrl+C.
    clickRibbon(o, QStringLiteral("开始"), QStringLiteral("ribbon_button_xuanze"));
    QTRY_COMPARE(o->getView()->tool(), 3);
    FVDocViewScene* view = o->getView();
    const QPoint a = view->viewport()->mapToGlobal(view->physicalPagePosToclientViewPos(2, QPointF(80, 150)).toPoint());
    const QPoint b =
        view->viewport()->mapToGlobal(view->physicalPagePosToclientViewPos(2, QPointF(520, 150)).toPoint());
    const QPoint mid = (a + b) / 2;
    QVERIFY(fvXRun("xdotool", {"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1",
                               "mousemove", "--sync", QString::number(mid.x()), QString::number(mid.y()), "mousemove",
                               "--sync", QString::number(b.x()), QString::number(b.y()), "mouseup", "1"}));
    QTRY_VERIFY(view->hasSelectedText());
    QApplication::clipboard()->clear();
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", QString::number(frame.winId())}));
    QTRY_VERIFY(frame.isActiveWindow());
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+c"}));
    QTRY_VERIFY2(QApplication::clipboard()->text().simplified().contains(QStringLiteral("Chapter Two Delta")),
                 qPrintable(QApplication::clipboard()->text()));
    shot(&frame, QStringLiteral("3-selected"));
    QVERIFY(fvXRun("import", {"-window", "root", m_shots + QStringLiteral("/4-screen.png")}));
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestPdf2OfdApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdf2ofdapp.moc"
