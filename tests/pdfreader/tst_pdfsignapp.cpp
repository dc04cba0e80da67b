// The PDF window in the desktop frame on an X display, driven by real input (xdotool): a
// rectangle and a highlight dragged on a copy of the form sample, saved, the demo seal placed
// and saved; a second run shows both and "批量验证" finds the seal valid; the locked sample opens
// once its password is typed.
#include "FVDecryptDlg.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVSignVerifyResultDlg.h"
#include "FVSignatureDlg.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "pdfsig.h"
#include "samples.h"
#include "standinpdfs.h"
#include "xinput.h"
#include "xmodal.h"
#include "settle.h"

#include <poppler-qt5.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Global screen position of the widget's middle, the coordinate space xdotool works in.
QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// The kinds of the annotations on page `index` (from 0) as poppler reads them.
QList<int> annotKinds(const QString& path, int index)
{
    // A file that can't be loaded or a page that isn't there gives an empty list, not a crash. The
    // page is declared after the document, so it is destroyed first, while the document it belongs
    // to still exists.
    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(path));
    std::unique_ptr<Poppler::Page> page(pdf ? pdf->page(index) : nullptr);
    QList<int> kinds;
    if (!page)
        return kinds;
    // Poppler hands over ownership of the returned annotations, so they are deleted once their
    // kinds are noted.
    QList<Poppler::Annotation*> annots = page->annotations();
    for (Poppler::Annotation* a : annots)
        kinds << int(a->subType());
    qDeleteAll(annots);
    return kinds;
}

// The box of the first word on page `index`, in page units (96 per inch).
QRectF firstWord(const QString& path, int index)
{
    // Returns an empty rectangle if the file, the page or its text is missing; the caller tests
    // isValid() before dragging over it.
    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(path));
    std::unique_ptr<Poppler::Page> page(pdf ? pdf->page(index) : nullptr);
    if (!page)
        return QRectF();
    QList<Poppler::TextBox*> words = page->textList();
    // The box is copied out before the word objects that hold it are deleted.
    const QRectF box = words.isEmpty() ? QRectF() : words.first()->boundingBox();
    qDeleteAll(words);
    // Poppler measures in points, 72 per inch, and the view in units of 96 per inch. A word
    // starting 54 pt from the left is therefore at 54 * 96 / 72 = 72 units.
    const double k = 96.0 / 72.0;
    return QRectF(box.x() * k, box.y() * k, box.width() * k, box.height() * k);
}

} // namespace

// Qt Test runs the slots in the order declared here, and that order matters: annotateSignAndSave
// writes the marks and the seal into m_path, and secondRunShowsAndVerifies expects to find them
// there. lockedOpensWithPassword works on its own copy. A QVERIFY that fails inside a helper marks
// the test as failed but returns only from that helper, so the calling slot goes on with its next
// line.
class TestPdfSignApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void annotateSignAndSave();
    void secondRunShowsAndVerifies();
    void lockedOpensWithPassword();

private:
    void clickRibbon(FVFixedChildFrame* w, const QString& tab, const QString& id);
    // Global position of the page point `at` (page units) on `page`.
    QPoint onPage(FVFixedChildFrame* w, int page, const QPointF& at) const;
    void dragOnPage(FVFixedChildFrame* w, int page, const QPointF& from, const QPointF& to);
    void toPage2(FVFixedChildFrame* w);
    void saveByKeys(FVFrame* frame, FVFixedChildFrame* w);
    void shot(QWidget* w, const QString& name);

    // Holds the copies the tests write to; the directory is removed with the test object.
    QTemporaryDir m_tmp;
    QString m_path;
    QString m_shots;
    // Annotation kinds on page 2 of the copy before anything was drawn, the baseline for the
    // counts after saving.
    QList<int> m_kindsBefore;
};

void TestPdfSignApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_path = standin::pdfSampleAt(QStringLiteral("pdf/annots__form.pdf"), m_tmp.filePath(QStringLiteral("form.pdf")));
    QVERIFY(!m_path.isEmpty());
    // Has to be read before the first save, because the test saves over this same file. Index 1 is
    // page 2.
    m_kindsBefore = annotKinds(m_path, 1);
    m_shots = fvShotDir(QStringLiteral("pdfsignapp"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    // Stays on for all but the password prompt, where lockedOpensWithPassword turns it off for the
    // length of one call.
    FVMessageBox::setServiceMode(true);
}

void TestPdfSignApp::clickRibbon(FVFixedChildFrame* w, const QString& tab, const QString& id)
{
    fvXdoSelectTab(w->ribbonBar()->findChild<QTabBar*>(), tab, false);
    // Searched only after the tab is selected, since the check below wants the control visible as
    // well as enabled.
    auto* c = w->ribbonBar()->findChild<FVRibbonControl*>(id);
    QVERIFY2(c && c->contentWidget()->isVisible() && c->contentWidget()->isEnabled(), qPrintable(id));
    QVERIFY(fvXdoClick(centreOf(c->contentWidget())));
}

QPoint TestPdfSignApp::onPage(FVFixedChildFrame* w, int page, const QPointF& at) const
{
    // Goes from page units to view position to screen pixels. The result holds for the current
    // scroll position and zoom only, so compute it after toPage2 and not before.
    FVDocViewScene* view = w->getView();
    return view->viewport()->mapToGlobal(view->physicalPagePosToclientViewPos(page, at).toPoint());
}

void TestPdfSignApp::dragOnPage(FVFixedChildFrame* w, int page, const QPointF& from, const QPointF& to)
{
    const QPoint a = onPage(w, page, from);
    const QPoint b = onPage(w, page, to);
    // The visible page area in screen coordinates, the same space as a and b. Both ends are
    // checked before the button goes down, as a press outside would land on some other widget.
    const QRect shown(w->getView()->viewport()->mapToGlobal(QPoint(0, 0)), w->getView()->viewport()->size());
    QVERIFY2(shown.contains(a) && shown.contains(b), "the drag would leave the page view");
    const QPoint mid = (a + b) / 2;
    // The whole gesture is one xdotool call, so the button is never left down between two
    // processes. The stop halfway gives the view more than one move while the button is held.
    QVERIFY(fvXRun("xdotool", {"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1",
                               "mousemove", "--sync", QString::number(mid.x()), QString::number(mid.y()), "mousemove",
                               "--sync", QString::number(b.x()), QString::number(b.y()), "mouseup", "1"}));
}

// "下一页" from page 1 puts page 2 at the top of the view.
void TestPdfSignApp::toPage2(FVFixedChildFrame* w)
{
    // The view counts pages from 1, whereas the poppler helpers above count from 0. The wait for
    // rendering keeps later drags and screenshots from meeting a half-drawn page.
    clickRibbon(w, QStringLiteral("开始"), QStringLiteral("ribbon_button_xiayiye"));
    QTRY_COMPARE(w->getView()->curPageNo(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
}

void TestPdfSignApp::saveByKeys(FVFrame* frame, FVFixedChildFrame* w)
{
    // Keys go to the focused window, so the frame must be active before ctrl+s is sent.
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", QString::number(frame->winId())}));
    QTRY_VERIFY(frame->isActiveWindow());
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+s"}));
    // The cleared change flag is the sign that the save is done and the file can be read again.
    // With no change pending this passes at once, so call it only after an edit has registered.
    QTRY_VERIFY_WITH_TIMEOUT(!w->getDocChanged(), 20000);
}

void TestPdfSignApp::shot(QWidget* w, const QString& name)
{
    fvSettle();
    QVERIFY(w->grab().save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void TestPdfSignApp::annotateSignAndSave()
{
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = nullptr;
    FV_SHOW_AND_OPEN(&frame, m_path, QRect(0, 0, 1280, 900), w);
    // Checks the class by its name, which needs no header of the PDF window here.
    QVERIFY(w->inherits("PdfChildFrame"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    toPage2(w);

    // A rectangle, then a highlight over the page's first word.
    clickRibbon(w, QStringLiteral("注释"), QStringLiteral("annot_button_range"));
    // Draws a box of 140 by 80 page units.
    dragOnPage(w, 2, QPointF(420, 260), QPointF(560, 340));
    QTRY_VERIFY(w->getDocChanged());
    // Read from the file on disk, which nothing has been saved to yet. An empty result ends the
    // test at the next line.
    const QRectF word = firstWord(m_path, 1);
    QVERIFY(word.isValid());
    clickRibbon(w, QStringLiteral("注释"), QStringLiteral("annot_button_high_light"));
    // Three units of margin on each side let the drag start and end just outside the word and
    // cover all of it.
    dragOnPage(w, 2, word.topLeft() - QPointF(3, 3), word.bottomRight() + QPointF(3, 3));
    shot(&frame, QStringLiteral("1-annotated"));
    saveByKeys(&frame, w);
    QList<int> kinds = annotKinds(m_path, 1);
    // Compared with the baseline instead of a fixed number, so annotations already in the sample
    // don't matter. The change flag was set by the rectangle already, so it is this count in the
    // file that proves the highlight.
    QCOMPARE(kinds.count(Poppler::Annotation::AGeom), m_kindsBefore.count(Poppler::Annotation::AGeom) + 1);
    QCOMPARE(kinds.count(Poppler::Annotation::AHighlight), m_kindsBefore.count(Poppler::Annotation::AHighlight) + 1);

    // "电子签章", the demo seal, a click on page 2, saved.
    bool chosen = false;
    // Set up before the click that brings up the chooser, so that it is ready when the chooser
    // appears.
    chooseSealWhenShown(
        QStringLiteral("测试印章"), [this](QWidget* picker) { shot(picker, QStringLiteral("2-seal-chooser")); }, &chosen);
    clickRibbon(w, QStringLiteral("签章"), QStringLiteral("esign_button_sign"));
    QTRY_VERIFY_WITH_TIMEOUT(chosen, 20000);
    // The view holds tool 4 while the seal waits to be placed and is back at 0 after the click; a
    // click sent before tool 4 is set would not place it.
    QTRY_COMPARE(w->getView()->tool(), 4);
    const QPoint sealAt = onPage(w, 2, QPointF(250, 420));
    // Stops 20 pixels to the right first, so that the pointer really moves over the page before
    // the click.
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(sealAt.x() + 20), QString::number(sealAt.y())}));
    QVERIFY(fvXdoClick(sealAt));
    FVDocSignatureManager* sm = w->getDoc()->getSignatureManager();
    QTRY_COMPARE(sm->signCount(), 1);
    QTRY_COMPARE(w->getView()->tool(), 0);
    shot(&frame, QStringLiteral("3-sealed"));
    saveByKeys(&frame, w);

    const QString report = fvPdfsig(m_path);
    // With no output from pdfsig these checks are skipped. Otherwise there must be exactly one
    // signature, and it must cover the whole file as saved.
    if (!report.isEmpty()) {
        QCOMPARE(report.count(QStringLiteral("Signature #")), 1);
        QVERIFY2(report.contains(QStringLiteral("Total document signed")), qPrintable(report));
    }
    QVERIFY(w->close());
}

void TestPdfSignApp::secondRunShowsAndVerifies()
{
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = nullptr;
    FV_SHOW_AND_OPEN(&frame, m_path, QRect(0, 0, 1280, 900), w);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    toPage2(w);
    // Nothing was sealed in this frame, so the signature counted here was read from the file.
    QCOMPARE(w->getDoc()->getSignatureManager()->signCount(), 1);
    shot(&frame, QStringLiteral("4-second-run"));
    clickRibbon(w, QStringLiteral("签章"), QStringLiteral("stamp_button_batch_verify"));
    FVSignVerifyResultDlg* dlg = nullptr;
    // The search is repeated on each try because the dialog doesn't exist until the check has run;
    // the null test comes before isVisible().
    QTRY_VERIFY_WITH_TIMEOUT((dlg = w->findChild<FVSignVerifyResultDlg*>()) && dlg->isVisible(), 20000);
    QCOMPARE(dlg->resultCount(), 1);
    QCOMPARE(dlg->result(0).result, int(FVSignValid));
    shot(dlg, QStringLiteral("5-batch-verify"));
    dlg->close();
    QVERIFY(w->close());
}

void TestPdfSignApp::lockedOpensWithPassword()
{
    const QString locked = m_tmp.filePath(QStringLiteral("locked.pdf"));
    QVERIFY(!standin::pdfSampleAt(QStringLiteral("pdf/locked__user.pdf"), locked).isEmpty());
    FVFrame frame(nullptr, false);
    frame.setGeometry(QRect(0, 0, 1280, 900));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Someone is at the screen to type the password.
    FVMessageBox::setServiceMode(false);
    bool typed = false;
    // Registered before the file is opened: typed is checked straight after openFileByPath
    // returns, so the dialog has to be answered while that call is still running.
    whenShown<FVDecryptDlg>(
        [this](FVDecryptDlg* dlg) {
            auto* field = dlg->findChild<QLineEdit*>(QStringLiteral("password"));
            QVERIFY(field);
            QVERIFY(fvXdoClick(centreOf(field)));
            QVERIFY(fvXdo({"type", "--delay", "40", "fv-user-1"}));
            // Keys arrive asynchronously; pressing OK before the field holds the full text would
            // submit part of the password.
            QTRY_COMPARE(field->text(), QStringLiteral("fv-user-1"));
            shot(dlg, QStringLiteral("6-password"));
            QVERIFY(fvXdoClick(centreOf(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")))));
        },
        &typed);
    const bool opened = frame.openFileByPath(locked);
    // Put back before the checks, since a failed QVERIFY leaves the function and the mode would
    // stay off.
    FVMessageBox::setServiceMode(true);
    QVERIFY(opened);
    QVERIFY(typed);
    auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    QVERIFY(w && w->inherits("PdfChildFrame"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    QCOMPARE(w->getPageCount(), 6);
    shot(&frame, QStringLiteral("7-locked-opened"));
}

int main(int argc, char** argv)
{
    // Comes before QApplication, which connects to the display as it is constructed.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestPdfSignApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdfsignapp.moc"
