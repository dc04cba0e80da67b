// Text edited in place in the OFD window: the editor opened over a group, the text tab's
// commands, and what the end of the edit writes into the document.
#include "FVDocObjectManager_Ofd.h"
#include "FVDocTextManager.h"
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

#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

using namespace ofdtest;

class TestOfdEditText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void groupOpensAsBlocks_data();
    void groupOpensAsBlocks();
    void partialWriteKeepsEditorOpen();
    void textTabCommands();
    void cursorMovesNeverRealign();
    void editedGroupReadsBackAfterReopen_data();
    void editedGroupReadsBackAfterReopen();
    void newTextWithTheAddTextTool();

private:
    FVFixedDocViewScene* view() const { return static_cast<FVFixedDocViewScene*>(m_w->getView()); }
    FVFixedDocEditScene* overlay() const { return view()->editScene(); }
    FVFixedDocEditScenePrivate* dp() const { return overlay()->d_func(); }
    fixdoc::Document* engine() const { return m_w->getDoc()->engine(); }
    QTextEdit* editor() const { return dp()->textEditor(); }
    bool hasTab(const QString& id) const { return m_w->ribbonBar() && m_w->ribbonBar()->page(id); }
    template <typename T> T* control(const QString& id) const
    {
        FVRibbonControl* c = m_w->ribbonBar() ? m_w->ribbonBar()->findChild<FVRibbonControl*>(id) : nullptr;
        return c ? qobject_cast<T*>(c->contentWidget()) : nullptr;
    }
    void event(const QString& id, const QString& signature, const QList<void*>& values = {})
    {
        QObject probe;
        probe.setObjectName(id);
        overlay()->onRibbonControlEvent(&probe, signature, values);
    }
    // Opens text group `group` of page 1 in the editor, as a double click on its frame does.
    bool openGroup(int group);
    OfdChildFrame* openDoc(const QByteArray& bytes);

    QTemporaryDir m_tmp;
    int m_fileNo = 0;
    QString m_path;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    OfdChildFrame* m_w = nullptr;
};

void TestOfdEditText::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    if (editFixtureFontProgram().isEmpty())
        QSKIP("DejaVu Sans (fonts-dejavu-core) is not installed");
}

void TestOfdEditText::init()
{
    FVTestSeams::reset();
    FVMessageBox::setServiceMode(true);
    QVariantMap settings = baseSettings();
    settings.remove(QStringLiteral("RibbonXml")); // the product's own ribbon, with the editing tabs
    FVMainWindow::setTestSettings(settings);
    m_mw = new FVMainWindow;
    m_mw->resize(1200, 900);
    m_mw->show();
    m_plugin = new FVOFDRead(m_mw);
    m_w = openDoc(editFixture());
    QVERIFY(m_w);
}

void TestOfdEditText::cleanup()
{
    delete m_plugin;
    m_plugin = nullptr;
    delete m_mw;
    m_mw = nullptr;
    m_w = nullptr;
    FVMainWindow::setTestSettings(QVariantMap());
}

OfdChildFrame* TestOfdEditText::openDoc(const QByteArray& bytes)
{
    m_path = m_tmp.filePath(QStringLiteral("doc%1.ofd").arg(++m_fileNo));
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return nullptr;
    f.close();
    OfdChildFrame* w = openOfdWindow(m_plugin, m_mw, m_path);
    if (!w)
        return nullptr;
    w->resize(1000, 800);
    QCoreApplication::processEvents();
    w->getDoc()->changeDocStatus(false);
    return w;
}

bool TestOfdEditText::openGroup(int group)
{
    view()->setTool(35);
    GraphicsEditRectItem* f = dp()->frameOf(1, group);
    if (!f)
        return false;
    dp()->openTextAt(f, 1, group, f->rect().topLeft().toPoint() + QPoint(2, 2));
    return editor() != nullptr;
}

void TestOfdEditText::groupOpensAsBlocks_data()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("200 %") << 2.0;
}

void TestOfdEditText::groupOpensAsBlocks()
{
    QFETCH(double, zoom);
    view()->changeZoomMode(4); // a free zoom: fit-width would take the window's
    m_w->getDoc()->setScale(float(zoom));
    QCoreApplication::processEvents();
    QCOMPARE(m_w->getDoc()->getScale(), float(zoom));
    QVERIFY(openGroup(1));
    QTextDocument* doc = editor()->document();
    QCOMPARE(doc->blockCount(), 2);
    QCOMPARE(doc->begin().text(), QStringLiteral("合同编号甲方"));
    QCOMPARE(doc->begin().next().text(), QStringLiteral("乙方签字"));
    // Both lines start at the group's left edge.
    QCOMPARE(doc->begin().blockFormat().leftMargin(), doc->begin().next().blockFormat().leftMargin());
    QVERIFY(hasTab(QStringLiteral("ribbon_tab_txtedittab")));
    QVERIFY(!engine()->pageObjects(1)[1].visible); // the page no longer draws it under the editor
    // The size box shows the editor's zoomed size.
    QTextCursor c = editor()->textCursor();
    c.setPosition(1);
    editor()->setTextCursor(c);
    auto* sizes = control<QComboBox>(QStringLiteral("ribbon_txtedit_fontsize"));
    QVERIFY(sizes);
    QCOMPARE(sizes->currentText(), QString::number(12 * m_w->getDoc()->getScale(), 'f', 1));
}

void TestOfdEditText::partialWriteKeepsEditorOpen()
{
    QVERIFY(openGroup(1));
    editor()->selectAll();
    editor()->insertPlainText(QStringLiteral("改"));
    overlay()->endEdit(1);
    QVERIFY(!hasTab(QStringLiteral("ribbon_tab_txtedittab")));
    QVERIFY(editor());
    QCOMPARE(engine()->pageObjects(1)[1].text(), QStringLiteral("合同编号甲方乙方签字"));
}

void TestOfdEditText::textTabCommands()
{
    QVERIFY(openGroup(1));
    QTextEdit* e = editor();
    e->setFocus();
    // Bold over a selection of two formats: every selected character takes the cursor's format, bold.
    QTextCursor c = e->textCursor();
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    c.mergeCharFormat([] { QTextCharFormat f; f.setFontItalic(true); return f; }());
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    bool on = true;
    event(QStringLiteral("ribbon_txtedit_bold"), QStringLiteral("clicked(bool)"), {&on});
    for (int i = 1; i <= 4; ++i) {
        QTextCursor at(e->document());
        at.setPosition(i);
        QCOMPARE(at.charFormat().fontWeight(), int(QFont::Bold));
    }
    QVERIFY(e->hasFocus());
    // A font choice gives the focus back to the editor.
    auto* fonts = control<QComboBox>(QStringLiteral("ribbon_txtedit_font"));
    QVERIFY(fonts);
    fonts->setFocus();
    QString family = QStringLiteral("DejaVu Serif");
    event(QStringLiteral("ribbon_txtedit_font"), QStringLiteral("currentIndexChanged(QString)"), {&family});
    QCOMPARE(e->currentCharFormat().fontFamily(), family);
    QTRY_VERIFY(e->hasFocus());
    // A size typed and confirmed with Enter (no value comes with it).
    auto* sizes = control<QComboBox>(QStringLiteral("ribbon_txtedit_fontsize"));
    QVERIFY(sizes);
    sizes->setEditText(QStringLiteral("20"));
    event(QStringLiteral("ribbon_txtedit_fontsize"), QStringLiteral("editingFinished()"));
    QCOMPARE(e->currentCharFormat().fontPointSize(), 20.0);
    // Exit writes the text and returns to the move tool.
    event(QStringLiteral("ribbon_txtedit_exit"), QStringLiteral("clicked()"));
    QVERIFY(!dp()->m_editProxy);
    QCOMPARE(view()->tool(), 0);
    QVERIFY(engine()->pageObjects(1)[1].visible);
    QVERIFY(engine()->pageObjects(1)[1].bold);
}

void TestOfdEditText::cursorMovesNeverRealign()
{
    QVERIFY(openGroup(1));
    QTextEdit* e = editor();
    QTextCursor c = e->textCursor();
    c.setPosition(0);
    e->setTextCursor(c);
    event(QStringLiteral("ribbon_txtedit_aligncenter"), QStringLiteral("clicked()"));
    QCOMPARE(e->document()->begin().blockFormat().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // A selection from the centred paragraph into the next moves the cursor only.
    c.setPosition(1);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    QVERIFY(!(e->document()->begin().next().blockFormat().alignment() & Qt::AlignHCenter));
    const QString before = e->toPlainText();
    dp()->initRibbon();
    QCOMPARE(e->toPlainText(), before);
}

void TestOfdEditText::editedGroupReadsBackAfterReopen_data()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("200 %") << 2.0;
}

void TestOfdEditText::editedGroupReadsBackAfterReopen()
{
    QFETCH(double, zoom);
    view()->changeZoomMode(4); // a free zoom: fit-width would take the window's
    m_w->getDoc()->setScale(float(zoom));
    QCoreApplication::processEvents();
    QCOMPARE(m_w->getDoc()->getScale(), float(zoom));
    QVERIFY(openGroup(0)); // the line in the embedded Latin font
    QTextEdit* e = editor();
    QTextCursor c = e->textCursor();
    c.movePosition(QTextCursor::End);
    // New words with characters the embedded font lacks, on a new line, red and bold.
    QTextCharFormat f = c.charFormat();
    f.setForeground(QColor(255, 0, 0));
    f.setFontWeight(QFont::Bold);
    f.setFontLetterSpacing(100);
    c.insertBlock();
    c.insertText(QStringLiteral("合计"), f);
    e->setTextCursor(c);
    QCoreApplication::processEvents();
    // Where the editor shows the new line's first character, in page units.
    QTextCursor first(e->document());
    first.setPosition(e->document()->lastBlock().position());
    const QPointF shownOverlay = QPointF(e->viewport()->mapTo(e, e->cursorRect(first).topLeft()))
                                 + dp()->m_editProxy->pos();
    const QPointF shown = view()->clientViewPosTophysicalPagePos(1, shownOverlay);
    overlay()->endEdit(0);
    QVERIFY(m_w->getDoc()->save());
    auto reopened = fixdoc::Document::open(m_path);
    QVERIFY(reopened);
    fixdoc::PageObject added;
    QStringList texts;
    for (const fixdoc::PageObject& o : reopened->pageObjects(1)) {
        texts << o.text();
        if (o.text() == QStringLiteral("合计"))
            added = o;
    }
    QVERIFY2(texts.join('|').startsWith(QStringLiteral("Invoice 2026|合计|")), qPrintable(texts.join('|')));
    QVERIFY(added.bold);
    QCOMPARE(added.fillColor, QColor(255, 0, 0));
    QVERIFY2(qAbs(added.fontSize - 5.0) < 0.05, qPrintable(QString::number(added.fontSize)));
    for (const fixdoc::FontResource& fr : reopened->fontResources())
        if (fr.id == added.fontId)
            QVERIFY2(fr.file.isEmpty(), "characters the embedded font lacks need a system font");
    const QList<fixdoc::TextChar> chars = reopened->pageText(1);
    QRectF firstRect;
    for (const fixdoc::TextChar& ch : chars)
        if (ch.objectId == added.id) {
            firstRect = ch.rect;
            break;
        }
    QVERIFY2(qAbs(firstRect.x() - shown.x()) <= 1.0 && qAbs(firstRect.y() - shown.y()) <= 1.0,
             qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(firstRect.x()).arg(firstRect.y()).arg(shown.x()).arg(shown.y())));
}

void TestOfdEditText::newTextWithTheAddTextTool()
{
    view()->setTool(36);
    const QPointF at = view()->physicalPagePosToclientViewPos(1, QPointF(100, 700));
    dp()->createNewTextEdit(1, at);
    QTextEdit* e = editor();
    QVERIFY(e);
    QVERIFY(hasTab(QStringLiteral("ribbon_tab_txtedittab")));
    QTest::keyClicks(e, QStringLiteral("Note"));
    QTest::keyClick(e, Qt::Key_Tab);
    QTest::keyClicks(e, QStringLiteral("x"));
    QCOMPARE(e->toPlainText(), QStringLiteral("Note    x"));
    const int before = engine()->pageObjects(1).size();
    overlay()->endEdit(0);
    QVERIFY(!dp()->m_editProxy);
    const QList<fixdoc::PageObject> objs = engine()->pageObjects(1);
    QCOMPARE(objs.size(), before + 1);
    QCOMPARE(objs.last().text(), QStringLiteral("Note    x"));
    // Typed at 9 points whatever the zoom, written at the document's size.
    QVERIFY(qAbs(objs.last().fontSize * 72 / 25.4 - 9 / m_w->getDoc()->getScale()) < 1e-3);
    QVERIFY(m_w->getDoc()->isDocModifyed());
}

int main(int argc, char** argv)
{
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    TestOfdEditText t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ofdedittext.moc"
