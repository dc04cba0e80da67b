// A text edited in place is never lost or damaged on the way out of the edit: every road that
// writes or leaves the document writes the open edit back first, a hidden object cannot be
// opened (and so not emptied), an edit that changed nothing changes nothing, typed text wraps
// inside the page, and the text tab's commands lead where the user expects.
#include "FVDocObjectManager_Ofd.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "GraphicsEditRectItem.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "editfixture.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QTimer>
#include <QtTest>

using namespace ofdtest;

namespace {
const QString kTyped = QStringLiteral(" Draft");
const QString kLine = QStringLiteral("Invoice 2026");

// The edit fixture with one more line that the page does not draw.
QByteArray withHiddenLine()
{
    OfdBuilder b;
    b.addFont(4, QStringLiteral("DejaVu Sans"), editFixtureFontProgram(), QStringLiteral("DejaVu Sans"));
    b.addPage(QStringLiteral(
        "<ofd:TextObject ID=\"101\" Boundary=\"20 20 120 8\" Font=\"4\" Size=\"5\">"
        "<ofd:TextCode X=\"0\" Y=\"5\">Invoice 2026</ofd:TextCode></ofd:TextObject>"
        "<ofd:TextObject ID=\"102\" Boundary=\"20 60 120 8\" Font=\"4\" Size=\"5\" Visible=\"false\">"
        "<ofd:TextCode X=\"0\" Y=\"5\">Hidden note</ofd:TextCode></ofd:TextObject>"));
    return b.build();
}
} // namespace

class TestEditSafety : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roadsWriteTheOpenEditFirst_data();
    void roadsWriteTheOpenEditFirst();
    void hiddenObjectCannotBeOpened();
    void unchangedEditChangesNothing();
    void typedTextWrapsInsideThePage();
    void addTextStartsTheNewTextTool();
    void ribbonFollowsTheEdit();

private:
    FVFixedDocViewScene* view() const { return static_cast<FVFixedDocViewScene*>(m_w->getView()); }
    FVFixedDocEditScene* overlay() const { return view()->editScene(); }
    FVFixedDocEditScenePrivate* dp() const { return overlay()->d_func(); }
    QTextEdit* editor() const { return dp()->textEditor(); }
    FVRibbonBar* bar() const { return m_w->ribbonBar(); }
    // Clicks the button of ribbon control `id`, as the user does.
    void click(const QString& id);
    // The edit tool from the ribbon, then a double click on the page where `boxMm` (page units)
    // lies; true when an editor opened.
    bool doubleClickAt(const QRectF& box);
    // Opens the first line in the editor and types kTyped at its end.
    void openAndType();
    // The page objects of `path` as saved, or of the open document when empty.
    QList<fixdoc::PageObject> objects(const QString& path = QString()) const;

    QTemporaryDir m_tmp;
    EditWindow m_win{m_tmp.filePath(QStringLiteral("docs"))};
    QPointer<OfdChildFrame> m_w;
};

void TestEditSafety::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    if (editFixtureFontProgram().isEmpty())
        QSKIP("DejaVu Sans (fonts-dejavu-core) is not installed");
}

void TestEditSafety::init()
{
    m_win.start();
    m_w = m_win.open(editFixture());
    QVERIFY(m_w);
    m_win.mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_win.mainWindow()));
}

void TestEditSafety::cleanup()
{
    m_win.stop();
    m_w = nullptr;
}

void TestEditSafety::click(const QString& id)
{
    FVRibbonControl* c = bar() ? bar()->control(id) : nullptr;
    auto* b = c ? qobject_cast<QAbstractButton*>(c->contentWidget()) : nullptr;
    QVERIFY2(b, qPrintable("no ribbon button " + id));
    b->click();
    QCoreApplication::processEvents();
}

bool TestEditSafety::doubleClickAt(const QRectF& box)
{
    bar()->selectTab(QStringLiteral("ribbon_tab_edit"));
    click(QStringLiteral("ribbon_edit_edittxt"));
    if (view()->tool() != 35)
        return false;
    const QPoint at = view()->physicalPagePosToclientViewPos(1, box.center()).toPoint();
    QTest::mouseDClick(overlay()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    return editor() != nullptr;
}

void TestEditSafety::openAndType()
{
    const QList<fixdoc::PageObject> before = objects();
    QVERIFY(doubleClickAt(before[0].boundary));
    QCOMPARE(editor()->toPlainText(), kLine);
    QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor(), kTyped);
    QCOMPARE(editor()->toPlainText(), kLine + kTyped);
    overlay()->setFocus();
}

QList<fixdoc::PageObject> TestEditSafety::objects(const QString& path) const
{
    if (path.isEmpty())
        return m_w->getDoc()->engine()->pageObjects(1);
    auto reopened = fixdoc::Document::open(path);
    return reopened ? reopened->pageObjects(1) : QList<fixdoc::PageObject>();
}

void TestEditSafety::roadsWriteTheOpenEditFirst_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("saves"); // the file on disk has it, else the open document
    QTest::newRow("Ctrl+S") << "ctrl+s" << true;
    QTest::newRow("quick-access save") << "quick_access_save" << true;
    QTest::newRow("save as") << "saveas" << true;
    QTest::newRow("close the tab, 保存") << "close" << true;
    QTest::newRow("save verb") << "saveFile" << true;
    QTest::newRow("host verb") << "verb" << false;
    QTest::newRow("print") << "ctrl+p" << false;
    QTest::newRow("export") << "export" << false;
    QTest::newRow("another tool") << "ribbon_button_xuanze" << false;
}

// Each road: the typed text reaches the document, the line shows, and no hidden copy is left.
void TestEditSafety::roadsWriteTheOpenEditFirst()
{
    QFETCH(QString, road);
    QFETCH(bool, saves);
    openAndType();
    if (QTest::currentTestFailed())
        return;
    QString path = m_win.lastPath();
    if (road == "ctrl+s") {
        QTest::keyClick(overlay(), Qt::Key_S, Qt::ControlModifier);
    } else if (road == "ctrl+p") {
        QTest::keyClick(overlay(), Qt::Key_P, Qt::ControlModifier);
    } else if (road == "quick_access_save") {
        QToolButton* save = nullptr;
        for (QToolButton* b : bar()->quickAccessBar()->entries())
            if (b->objectName() == road)
                save = b;
        QVERIFY(save);
        save->click();
    } else if (road == "saveas") {
        path = m_tmp.filePath(QStringLiteral("saved-as.ofd"));
        FVTestSeams::queueFileAnswer(path);
        QTest::keyClick(overlay(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    } else if (road == "close") {
        // The prompt takes the queued answer, as a click on "保存".
        FVMessageBox::setServiceMode(false);
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
        m_w->closeFile();
        QTRY_VERIFY(!m_w || !m_w->getDoc());
        FVMessageBox::setServiceMode(true);
        QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    } else if (road == "saveFile") {
        QVERIFY(m_w->dynamicCall(road, {}).toBool());
    } else if (road == "verb") {
        // Any verb of the host sees the document with the edit written back.
        m_w->dynamicCall(QStringLiteral("ContentText"), {});
    } else if (road == "export") {
        // The system menu's entry; its dialog is closed as soon as it shows.
        QToolButton* entry = nullptr;
        for (QToolButton* b : bar()->systemMenu()->entries())
            if (b->objectName() == QLatin1String("ribbon_start_action_export"))
                entry = b;
        QVERIFY(entry);
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* m = QApplication::activeModalWidget())
                m->close();
        });
        closer.start(50);
        entry->click();
    } else {
        click(road);
    }
    QCoreApplication::processEvents();
    // A print dialog left open is closed.
    if (QWidget* m = QApplication::activeModalWidget())
        m->close();
    if (m_w && m_w->getDoc()) {
        QVERIFY(!editor());
        // Saved into another file, the document stays bound to its own, still unsaved.
        if (saves && road != "saveas")
            QVERIFY(!m_w->getDoc()->isDocModifyed());
    }
    const QList<fixdoc::PageObject> objs = objects(saves ? path : QString());
    QStringList shown, hidden;
    for (const fixdoc::PageObject& o : objs)
        (o.visible ? shown : hidden) << o.text();
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join('|')));
    QVERIFY2(shown.join(' ').contains(kLine + kTyped), qPrintable(shown.join('|')));
    QCOMPARE(shown.join('|').count(kLine), 1);
}

// A line the page does not draw gets no frame: a double click there opens nothing, and leaving
// the edit tool keeps the line as it was.
void TestEditSafety::hiddenObjectCannotBeOpened()
{
    m_w->close();
    m_w = m_win.open(withHiddenLine());
    QVERIFY(m_w);
    const QList<fixdoc::PageObject> before = objects();
    QCOMPARE(before.size(), 2);
    QVERIFY(!before[1].visible);
    QVERIFY(!doubleClickAt(before[1].boundary));
    click(QStringLiteral("ribbon_button_yidong"));
    const QList<fixdoc::PageObject> after = objects();
    QCOMPARE(after.size(), 2);
    QCOMPARE(after[1].text(), QStringLiteral("Hidden note"));
    QVERIFY(!m_w->getDoc()->isDocModifyed());
}

// Opened and left through the text tab's exit without a change: the document is not modified
// and the line is as it was.
void TestEditSafety::unchangedEditChangesNothing()
{
    const QList<fixdoc::PageObject> before = objects();
    QVERIFY(doubleClickAt(before[1].boundary));
    QTest::keyClick(editor(), Qt::Key_End);
    click(QStringLiteral("ribbon_txtedit_exit"));
    QVERIFY(!editor());
    QVERIFY(!m_w->getDoc()->isDocModifyed());
    const QList<fixdoc::PageObject> after = objects();
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].text(), before[i].text());
        QCOMPARE(after[i].boundary, before[i].boundary);
        QCOMPARE(after[i].visible, before[i].visible);
    }
}

// Typing at the end of a line runs to the page's right edge and wraps there; the line below it
// in the same text moves down instead of being written over.
void TestEditSafety::typedTextWrapsInsideThePage()
{
    const QList<fixdoc::PageObject> before = objects();
    QVERIFY(doubleClickAt(before[1].boundary));
    QCOMPARE(editor()->document()->blockCount(), 2);
    QTest::keyClick(editor(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(editor(), Qt::Key_End);
    // Typed key by key (QTest types Latin-1 only).
    const QString more = QStringLiteral("，另有附加条款").repeated(6);
    for (const QChar ch : more) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(editor(), &press);
    }
    QCoreApplication::processEvents();
    const QRect page = view()->getPageArea(1);
    const double pageRight = page.right() - view()->horizontalScrollBar()->value();
    const QRectF shown = dp()->m_editProxy->sceneBoundingRect();
    QVERIFY2(shown.right() <= pageRight + 1, qPrintable(QStringLiteral("%1 > %2").arg(shown.right()).arg(pageRight)));
    QVERIFY(editor()->document()->firstBlock().layout()->lineCount() > 1);
    click(QStringLiteral("ribbon_txtedit_exit"));
    QVERIFY(!editor());
    const QSizeF size = m_w->getDoc()->engine()->pageSize(1);
    double firstBottom = 0, secondTop = -1;
    for (const fixdoc::PageObject& o : objects()) {
        if (o.kind != fixdoc::PageObjectKind::Text || !o.visible)
            continue;
        QVERIFY2(o.boundary.right() <= size.width() + 0.5, qPrintable(QStringLiteral("%1 ends at %2 of %3").arg(o.text()).arg(o.boundary.right()).arg(size.width())));
        if (o.text().contains(QStringLiteral("乙方签字")))
            secondTop = o.boundary.top();
        else if (o.text().contains(QStringLiteral("条款")) || o.text().contains(QStringLiteral("合同")))
            firstBottom = qMax(firstBottom, o.boundary.bottom());
    }
    QVERIFY(secondTop >= 0);
    QVERIFY2(secondTop >= firstBottom - 0.5,
             qPrintable(QStringLiteral("second line at %1, first ends at %2").arg(secondTop).arg(firstBottom)));
}

// The text tab's "添加文本" writes the open text back and arms the new-text tool.
void TestEditSafety::addTextStartsTheNewTextTool()
{
    openAndType();
    click(QStringLiteral("ribbon_txtedit_addtxt"));
    QVERIFY(!editor());
    QCOMPARE(view()->tool(), 36);
    QVERIFY(isChecked(m_w, QStringLiteral("object_button_addText")));
    QStringList texts;
    for (const fixdoc::PageObject& o : objects())
        texts << o.text();
    QVERIFY2(texts.join(' ').contains(kLine + kTyped), qPrintable(texts.join('|')));
    // The next press on the page starts a new text there.
    const QPoint at = view()->physicalPagePosToclientViewPos(1, QPointF(300, 600)).toPoint();
    QTest::mouseClick(overlay()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_VERIFY(editor());
    QVERIFY(dp()->m_isNewText);
}

// The font box shows the edited run's font as soon as the edit opens; ending the edit shows
// the tab the user came from.
void TestEditSafety::ribbonFollowsTheEdit()
{
    const QList<fixdoc::PageObject> before = objects();
    QVERIFY(doubleClickAt(before[0].boundary));
    QCOMPARE(bar()->getPage(bar()->currentIndex())->objectName(), QStringLiteral("ribbon_tab_txtedittab"));
    QTextCursor first(editor()->document());
    first.setPosition(1);
    auto* fonts = qobject_cast<QComboBox*>(control(m_w, QStringLiteral("ribbon_txtedit_font"))->contentWidget());
    QVERIFY(fonts);
    QCOMPARE(fonts->currentText(), first.charFormat().font().family());
    QCOMPARE(fonts->currentText(), QStringLiteral("DejaVu Sans"));
    click(QStringLiteral("ribbon_txtedit_exit"));
    QVERIFY(!bar()->page(QStringLiteral("ribbon_tab_txtedittab")));
    QCOMPARE(bar()->getPage(bar()->currentIndex())->objectName(), QStringLiteral("ribbon_tab_edit"));
}

QTEST_MAIN(TestEditSafety)
#include "tst_editsafety.moc"
