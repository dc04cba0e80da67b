// Annotations of other writers in the PDF window of the desktop frame on an X display, driven by
// real input (xdotool): a seal and a check box (and an OFD window's seal) stay what they are
// whatever the user clicks and presses, typing into a foreign note changes its text alone, and
// a link to an address in Chinese still leads there after saving and "PDF转OFD".
#include "FVConvertDlg.h"
#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVLinkAnnotDialog.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "handmadepdf.h"
#include "navipanel.h"
#include "onepagedoc.h"
#include "sealfixture.h"
#include "xinput.h"
#include "xmodal.h"
#include "inputseen.h"
#include "settle.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

namespace {

QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// A real click at `p`; the pointer comes from beside it, since xdotool's synced move to where
// the pointer already is never ends.
bool clickAt(const QPoint& p, int button = 1)
{
    return fvXdo({"mousemove", QString::number(p.x() + 20), QString::number(p.y() + 20)}) && fvXdoClick(p, button);
}

QByteArray stream(const QByteArray& dict, const QByteArray& body)
{
    return "<< " + dict + " /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body + "\nendstream";
}

// An A4 page with a seal (a signed signature field whose widget shows a picture) over
// [100 600 200 700], a ticked check box over [300 600 320 620] and a square of another writer
// over [100 400 200 500].
QByteArray formPdf()
{
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 7 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R 7 0 R 11 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (seal1) /V 5 0 R /Rect [100 600 200 700] /P 3 0 R /F 4 "
        "/AP << /N 6 0 R >> >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 0 0 0] /Contents <00> "
        "/M (D:20240102030405Z) /Prop_Build << /App << /Name /Brantel >> >> >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Seal 9 0 R >> >>",
               "q 100 0 0 100 0 0 cm /Seal Do Q"),
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [300 600 320 620] /P 3 0 R "
        "/F 4 /AP << /N << /Yes 8 0 R /Off 10 0 R >> >> >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 1 rg 2 2 16 16 re f"),
        stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
               QByteArray("\xff\x00\x00", 3)),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""),
        "<< /Type /Annot /Subtype /Square /Rect [100 400 200 500] /T (Zhang) /C [1 0 0] >>",
    });
}

// An A4 page with a note of another writer over [100 700 124 724] (object 4) and its pop-up.
QByteArray notePdf(const QByteArray& noteKeys)
{
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Text /Rect [100 700 124 724] /Contents (old text) /T (Li) "
        "/M (D:20200101000000Z) /NM (note-1) /Popup 5 0 R /P 3 0 R "
            + noteKeys + " >>",
        "<< /Type /Annot /Subtype /Popup /Rect [130 650 330 724] /Parent 4 0 R /Open false >>",
    });
}

// An A4 page saying "Link" with, when `uri` is given, a link over [100 700 250 740] to it as
// stored (bytes as they are).
QByteArray linkPdf(const QByteArray& uri)
{
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R "
            + QByteArray(uri.isEmpty() ? "" : "/Annots [6 0 R] ") + ">>",
        stream("", "BT /F1 24 Tf 100 710 Td (Link) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    if (!uri.isEmpty())
        objects << "<< /Type /Annot /Subtype /Link /Rect [100 700 250 740] /Border [0 0 0] /A << /S /URI /URI (" + uri
                       + ") >> >>";
    return handMadePdf(objects);
}

// The objects of the file as qpdf reads them, by "obj:N 0 R" (dictionaries keyed with their slash).
QJsonObject objectsOf(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QJsonObject();
    const QJsonArray parts = QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("qpdf").toArray();
    return parts.size() == 2 ? parts[1].toObject() : QJsonObject();
}

QJsonObject objectOf(const QString& path, int num)
{
    return objectsOf(path).value(QStringLiteral("obj:%1 0 R").arg(num)).toObject().value("value").toObject();
}

// The /URI of every link action in the file, as qpdf shows strings ("u:" text, "b:" other bytes).
QStringList urisOf(const QString& path)
{
    QStringList r;
    const QJsonObject all = objectsOf(path);
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject action = it.value().toObject().value("value").toObject().value("/A").toObject();
        if (action.contains("/URI"))
            r << action.value("/URI").toString();
    }
    return r;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestPdfAnnotApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fieldsAreNoAnnotations_data();
    void fieldsAreNoAnnotations();
    void noteEditKeepsItsKind_data();
    void noteEditKeepsItsKind();
    void chineseLinkSurvivesConversion_data();
    void chineseLinkSurvivesConversion();

private:
    // The window of `bytes` written to `name`, opened in m_frame with its first page shown.
    FVFixedChildFrame* open(const QString& name, const QByteArray& bytes);
    QPoint onPage(FVFixedChildFrame* w, const QPointF& at) const;
    void clickRibbon(FVFixedChildFrame* w, const QString& tab, const QString& id);
    void focusFrame();
    void saveByKeys(FVFixedChildFrame* w);

    QTemporaryDir m_tmp;
    std::unique_ptr<FVFrame> m_frame;
    QString m_path;
};

void TestPdfAnnotApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
}

void TestPdfAnnotApp::init()
{
    FVTestSeams::reset();
    m_frame.reset(new FVFrame(nullptr, false));
}

void TestPdfAnnotApp::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    FVTestSeams::reset();
    // Whatever a failed step left changed is dropped without a question.
    if (auto* w = qobject_cast<FVFixedChildFrame*>(m_frame->activeMdiChild()))
        w->getDoc()->changeDocStatus(false);
    m_frame.reset();
}

FVFixedChildFrame* TestPdfAnnotApp::open(const QString& name, const QByteArray& bytes)
{
    m_path = m_tmp.filePath(name);
    if (!writeFile(m_path, bytes))
        return nullptr;
    FVFixedChildFrame* w = fvOpenInFrame(m_frame.get(), m_path, QRect(0, 0, 1280, 900));
    if (w)
        w->getView()->gotoPage(1, QPoint(0, 0));
    return w && QTest::qWaitFor([w] { return !w->getView()->isRendering(); }, 30000) ? w : nullptr;
}

// Global position of the page-1 point `at` (PDF points from the bottom-left of the A4 page).
QPoint TestPdfAnnotApp::onPage(FVFixedChildFrame* w, const QPointF& at) const
{
    FVDocViewScene* view = w->getView();
    const QPointF units(at.x() * 96 / 72, (842 - at.y()) * 96 / 72);
    return view->viewport()->mapToGlobal(view->physicalPagePosToclientViewPos(1, units).toPoint());
}

void TestPdfAnnotApp::clickRibbon(FVFixedChildFrame* w, const QString& tab, const QString& id)
{
    fvXdoSelectTab(w->ribbonBar()->findChild<QTabBar*>(), tab, false);
    auto* c = w->ribbonBar()->findChild<FVRibbonControl*>(id);
    QVERIFY2(c && c->contentWidget()->isVisible() && c->contentWidget()->isEnabled(), qPrintable(id));
    QVERIFY(fvXdoClick(centreOf(c->contentWidget())));
}

void TestPdfAnnotApp::focusFrame()
{
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", QString::number(m_frame->winId())}));
    QTRY_VERIFY(m_frame->isActiveWindow());
}

void TestPdfAnnotApp::saveByKeys(FVFixedChildFrame* w)
{
    focusFrame();
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+s"}));
    QTRY_VERIFY_WITH_TIMEOUT(!w->getDocChanged(), 20000);
}

// ---------------------------------------------------------------- seals and form fields

void TestPdfAnnotApp::fieldsAreNoAnnotations_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QPointF>("at"); // PDF points; null: the middle of the first seal's stamp
    QTest::addColumn<QString>("rightMenu");
    QTest::newRow("PDF seal") << "form.pdf" << QPointF(150, 650) << QStringLiteral("签章验证|撤销签章");
    QTest::newRow("PDF check box") << "form.pdf" << QPointF(310, 610) << QString();
    QTest::newRow("OFD seal") << "sealed.ofd" << QPointF() << QStringLiteral("签章验证|在线验证|撤销签章");
}

// A click on a seal or a check box selects nothing; Delete, the right-click menu and the
// annotation panel offer no way to remove it; the file stays as it was.
void TestPdfAnnotApp::fieldsAreNoAnnotations()
{
    QFETCH(QString, file);
    QFETCH(QPointF, at);
    QFETCH(QString, rightMenu);
    const bool pdf = file.endsWith(QLatin1String(".pdf"));
    const QByteArray bytes =
        pdf ? formPdf() : SealFixture().sign(onePageDocument(QStringLiteral("ofd")), SealFixture::Layout::SesV4);
    FVFixedChildFrame* w = open(file, bytes);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    QCOMPARE(view->tool(), 0);
    QCOMPARE(w->getDoc()->getSignatureManager()->signCount(), 1);
    QPoint target;
    if (pdf) {
        target = onPage(w, at);
    } else {
        auto doc = fixdoc::Document::open(m_path);
        QVERIFY(doc && !doc->signatures().isEmpty() && !doc->signatures().first().stamps.isEmpty());
        const fixdoc::SignatureStamp stamp = doc->signatures().first().stamps.first();
        QCOMPARE(stamp.page, 1);
        target =
            view->viewport()->mapToGlobal(view->physicalPagePosToclientViewPos(1, stamp.boundary.center()).toPoint());
    }

    FVInputSeen releases(QEvent::MouseButtonRelease);
    QVERIFY(clickAt(target));
    QVERIFY2(QTest::qWaitFor([&] { return releases.count() > 0; }, 10000), "the click never arrived");
    QVERIFY(!view->selectedAnnotHandle());
    focusFrame();
    FVInputSeen keys(QEvent::KeyRelease);
    QVERIFY(fvXdo({"key", "--clearmodifiers", "Delete"}));
    QVERIFY2(QTest::qWaitFor([&] { return keys.count() > 0; }, 10000), "Delete never arrived");
    fvSettle(); // what Delete set going
    QVERIFY(!w->getDocChanged());
    QCOMPARE(w->getDoc()->getSignatureManager()->signCount(), 1);

    // A seal offers its signature menu, a check box the page's menu: neither has "删除".
    FVTestSeams::queueMenuAnswer(QString());
    QVERIFY(clickAt(target, 3));
    QTRY_COMPARE(FVTestSeams::menus().size(), 1);
    const QString entries = FVTestSeams::menus().first();
    QVERIFY2(!entries.split(QLatin1Char('|')).contains(QStringLiteral("删除")), qPrintable(entries));
    if (!rightMenu.isEmpty())
        QCOMPARE(entries, rightMenu);

    if (pdf) {
        // The panel lists the other writer's square alone.
        QVERIFY(fvClickNaviTab(m_frame.get(), w, 2));
        QTreeWidget* tree = nullptr;
        for (QWidget* v : fvNaviPanel(w)->findChildren<QWidget*>())
            if (v->inherits("FVAnnotView"))
                tree = v->findChild<QTreeWidget*>();
        QVERIFY(tree);
        QTRY_COMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->childCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("矩形（Zhang）"));
    }
    QVERIFY(!w->getDocChanged());
    QCOMPARE(readFile(m_path), bytes);
}

// ---------------------------------------------------------------- notes of other writers

void TestPdfAnnotApp::noteEditKeepsItsKind_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::newRow("key icon, blue, locked") << QByteArray("/Name /Key /C [0 0 1] /F 156 /CA 0.5");
    QTest::newRow("comment icon, no colour") << QByteArray("/Name /Comment /F 4");
}

// Typing into a note another program made changes its text and time; every other key stays.
void TestPdfAnnotApp::noteEditKeepsItsKind()
{
    QFETCH(QByteArray, keys);
    FVFixedChildFrame* w = open(QStringLiteral("note.pdf"), notePdf(keys));
    QVERIFY(w);
    const QJsonObject before = objectOf(m_path, 4);
    QCOMPARE(before.value(QStringLiteral("/Subtype")).toString(), QStringLiteral("/Text"));
    FVDocViewScene* view = w->getView();

    QVERIFY(clickAt(onPage(w, QPointF(112, 712))));
    QPlainTextEdit* editor = nullptr;
    QTRY_VERIFY((editor = view->viewport()->findChild<QPlainTextEdit*>(QStringLiteral("annotTextEditor")))
                && editor->isVisible());
    QCOMPARE(editor->toPlainText(), QStringLiteral("old text"));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+a"}));
    QVERIFY(fvXdo({"type", "--delay", "30", "new text"}));
    QTRY_COMPARE(editor->toPlainText(), QStringLiteral("new text"));
    // A click beside it ends the typing.
    QVERIFY(clickAt(onPage(w, QPointF(400, 650))));
    QTRY_VERIFY(w->getDocChanged());
    saveByKeys(w);

    QJsonObject after = objectOf(m_path, 4);
    QCOMPARE(after.value(QStringLiteral("/Contents")).toString(), QStringLiteral("u:new text"));
    QVERIFY(after.value(QStringLiteral("/M")) != before.value(QStringLiteral("/M")));
    for (const QString& changed : {QStringLiteral("/Contents"), QStringLiteral("/M")}) {
        after.remove(changed);
        after.insert(changed, before.value(changed));
    }
    QCOMPARE(after, before);
}

// ---------------------------------------------------------------- links

void TestPdfAnnotApp::chineseLinkSurvivesConversion_data()
{
    QTest::addColumn<QByteArray>("stored"); // empty: drawn with the link tool
    QTest::newRow("drawn with 链接") << QByteArray();
    QTest::newRow("raw UTF-8 of an older build") << QStringLiteral("https://例子.cn/文档?名=值").toUtf8();
}

// A link to an address with Chinese in it is written as the format wants (ASCII) and, like one
// stored as raw UTF-8, still leads to that address in the OFD that "PDF转OFD" makes.
void TestPdfAnnotApp::chineseLinkSurvivesConversion()
{
    QFETCH(QByteArray, stored);
    const QString target = QStringLiteral("https://例子.cn/文档?名=值");
    FVFixedChildFrame* w = open(QStringLiteral("link.pdf"), linkPdf(stored));
    QVERIFY(w);
    if (stored.isEmpty()) {
        clickRibbon(w, QStringLiteral("注释"), QStringLiteral("annot_button_link"));
        FVTestSeams::queueDialogResult(1);
        FVTestSeams::setDialogHook([&](FVDialog* d) {
            auto* dlg = qobject_cast<FVLinkAnnotDialog*>(d);
            QVERIFY(dlg && dlg->typeBox());
            dlg->typeBox()->setCurrentIndex(1);
            dlg->linkEdit()->setText(target);
        });
        const QPoint a = onPage(w, QPointF(100, 740)), b = onPage(w, QPointF(250, 700)), mid = (a + b) / 2;
        QVERIFY(
            fvXRun("xdotool", {"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1",
                               "mousemove", "--sync", QString::number(mid.x()), QString::number(mid.y()), "mousemove",
                               "--sync", QString::number(b.x()), QString::number(b.y()), "mouseup", "1"}));
        QTRY_COMPARE(FVTestSeams::dialogs(), QStringList{QStringLiteral("链接")});
        FVTestSeams::setDialogHook(nullptr);
        QTRY_VERIFY(w->getDocChanged());
        saveByKeys(w);
        // Stored in 7-bit ASCII.
        const QStringList stored = urisOf(m_path);
        QCOMPARE(stored.size(), 1);
        QVERIFY2(stored.first().startsWith("u:"), qPrintable(stored.first()));
        const QByteArray uri = stored.first().mid(2).toUtf8();
        for (char c : uri)
            QVERIFY2(uchar(c) < 0x80, uri.constData());
        QCOMPARE(QUrl::fromEncoded(uri), QUrl(target));
    }

    bool converted = false;
    QString status;
    whenShown<FVConvertDlg>(
        [&](FVConvertDlg* dlg) {
            QVERIFY(fvXdoClick(centreOf(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")))));
            QTRY_VERIFY_WITH_TIMEOUT(dlg->statusText(0).startsWith(QStringLiteral("转换成功")), 60000);
            status = dlg->statusText(0);
        },
        &converted);
    clickRibbon(w, QStringLiteral("处理"), QStringLiteral("modify_button_PDF2OFD"));
    QTRY_VERIFY_WITH_TIMEOUT(converted, 60000);
    QVERIFY2(status.startsWith(QStringLiteral("转换成功")), qPrintable(status));

    const QString ofd = m_tmp.filePath(QStringLiteral("link.ofd"));
    auto written = fixdoc::Document::open(ofd);
    QVERIFY(written);
    QStringList uris;
    for (const fixdoc::Annotation& a : written->annotations(1))
        for (const fixdoc::DocAction& act : a.actions)
            if (act.type == QLatin1String("URI"))
                uris << act.uri;
    QCOMPARE(uris.size(), 1);
    QCOMPARE(QUrl(uris.first()), QUrl(target));
    QFile::remove(ofd);
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestPdfAnnotApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdfannotapp.moc"
