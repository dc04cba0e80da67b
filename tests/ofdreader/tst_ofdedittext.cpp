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
#include "ofdbuilder.h"
#include "samples.h"

#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>
#include <algorithm>
#include <cmath>

using namespace ofdtest;

// Two lines of the spaced fixture: U+20BB7 (a name character) is two UTF-16 units.
const QString kOutsideBmpLine = QString::fromUtf8("丙丁\U00020BB7戊己庚");
// Six characters with the tab counted as one, so the fixture's five distances fit it as they fit
// the other lines. The tab stands third, which leaves the second character free to be typed over.
const QString kTabLine = QString::fromUtf8("丑寅\t卯辰巳");

// Each test opens a text object of page 1 in the editor, changes it there, ends the edit and then
// checks the engine's objects or the saved file. init() loads the common fixture into m_w; tests
// that need another page open it over that and so replace m_w and m_path. endEdit(0) has to come
// before save(), and save() before anything is read back from m_path.
class TestOfdEditText : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs initTestCase() once, then init() and cleanup() around each test function and
    // around each of its data rows, so a row starts from a newly opened document.
    void initTestCase();
    void init();
    void cleanup();

    void groupOpensAsBlocks_data();
    void groupOpensAsBlocks();
    void partialWriteKeepsEditorOpen();
    void undoStopsAtTheOpenedText();
    void textTabCommands();
    void cursorMovesNeverRealign();
    void editedGroupReadsBackAfterReopen_data();
    void editedGroupReadsBackAfterReopen();
    void newTextWithTheAddTextTool();
    void spacedLineKeepsItsAdvances_data();
    void spacedLineKeepsItsAdvances();
    void longLineStaysOnItsLine_data();
    void longLineStaysOnItsLine();
    void editedLinesStayInPlace_data();
    void editedLinesStayInPlace();
    void scaledLineKeepsItsSize_data();
    void scaledLineKeepsItsSize();
    void turnedLineKeepsItsTurn_data();
    void turnedLineKeepsItsTurn();

private:
    // The casts are unchecked and m_w is dereferenced at once, so these helpers may be used only
    // after the test has verified m_w.
    FVFixedDocViewScene* view() const { return static_cast<FVFixedDocViewScene*>(m_w->getView()); }
    FVFixedDocEditScene* overlay() const { return view()->editScene(); }
    // Goes past the public interface to the overlay's private object, where the editor, its proxy
    // and the frames are reached.
    FVFixedDocEditScenePrivate* dp() const { return overlay()->d_func(); }
    fixdoc::Document* engine() const { return m_w->getDoc()->engine(); }
    QTextEdit* editor() const { return dp()->textEditor(); }
    bool hasTab(const QString& id) const { return m_w->ribbonBar() && m_w->ribbonBar()->page(id); }
    // Gives null when there is no ribbon bar, no control of that id, or a content widget of
    // another type than T, so callers verify the result before using it.
    template <typename T> T* control(const QString& id) const
    {
        FVRibbonControl* c = m_w->ribbonBar() ? m_w->ribbonBar()->control(id) : nullptr;
        return c ? qobject_cast<T*>(c->contentWidget()) : nullptr;
    }
    // Calls the overlay's ribbon handler directly instead of clicking a widget. The handler gets a
    // plain QObject that carries the control's id as its object name, and that lives only for the
    // call. The values are addresses of the caller's own variables, which must match the types
    // named in the signature.
    void event(const QString& id, const QString& signature, const QList<void*>& values = {})
    {
        QObject probe;
        probe.setObjectName(id);
        overlay()->onRibbonControlEvent(&probe, signature, values);
    }
    // Opens text group `group` of page 1 in the editor, as a double click on its frame does.
    bool openGroup(int group);
    // Sets a free zoom (fit-width would take the window's) and lets the view follow.
    void zoomTo(double zoom);
    static void zoomRows();
    // Opens the bytes as a document in the test window and notes its file in m_path; the caller
    // stores the result in m_w.
    OfdChildFrame* openDoc(const QByteArray& bytes);
    // The page-1 object that reads `text`, -1 when none does.
    int objectWithText(const QString& text) const;
    // The saved file's page-1 characters by line (centres within 1 unit), top to bottom, each
    // line's characters left to right.
    QList<QList<fixdoc::TextChar>> savedLines() const;

    // Must stay declared before m_win, whose initialiser takes a path from it: members are
    // initialised in the order of declaration and destroyed in the reverse order.
    QTemporaryDir m_tmp;
    // The file behind m_w. savedLines() and the tests that reopen the document read this path, so
    // it has to change together with m_w.
    QString m_path;
    EditWindow m_win{m_tmp.filePath(QStringLiteral("docs"))};
    OfdChildFrame* m_w = nullptr;
};

void TestOfdEditText::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    // A skip in initTestCase() skips the whole class, so no test runs against a fixture whose font
    // program is empty.
    if (editFixtureFontProgram().isEmpty())
        QSKIP("DejaVu Sans (fonts-dejavu-core) is not installed");
}

void TestOfdEditText::init()
{
    m_win.start();
    m_w = openDoc(editFixture());
    // When this fails QtTest does not run the test function, so tests on the common fixture can
    // use m_w without checking it again.
    QVERIFY(m_w);
}

void TestOfdEditText::cleanup()
{
    m_win.stop();
    // Cleared after the window has stopped, so that no pointer to the finished test's frame is
    // carried into the next init().
    m_w = nullptr;
}

// The path is read after open(), which is what gives m_win its last path. A failed open comes back
// as null and is left to the caller's QVERIFY.
OfdChildFrame* TestOfdEditText::openDoc(const QByteArray& bytes)
{
    OfdChildFrame* w = m_win.open(bytes);
    m_path = m_win.lastPath();
    return w;
}

bool TestOfdEditText::openGroup(int group)
{
    view()->setTool(35);
    GraphicsEditRectItem* f = dp()->frameOf(1, group);
    if (!f)
        return false;
    // The click point lies two units inside the frame's top left corner, so it falls on the frame
    // and not on its edge.
    dp()->openTextAt(f, 1, group, f->rect().topLeft().toPoint() + QPoint(2, 2));
    // True only when an editor really exists afterwards; a missing frame has already returned
    // false.
    return editor() != nullptr;
}

void TestOfdEditText::zoomTo(double zoom)
{
    // The mode is changed before the scale is set, since a mode that fits the window would put its
    // own scale in place of the one asked for.
    view()->changeZoomMode(4);
    m_w->getDoc()->setScale(float(zoom));
    // Lets queued layout and view events run before the caller looks up frames or maps positions
    // at the new scale.
    QCoreApplication::processEvents();
}

void TestOfdEditText::zoomRows()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("200 %") << 2.0;
}

void TestOfdEditText::groupOpensAsBlocks_data()
{
    zoomRows();
}

void TestOfdEditText::groupOpensAsBlocks()
{
    QFETCH(double, zoom);
    zoomTo(zoom);
    // Checks that the zoom took hold before anything is measured; the expected text of the size
    // box below is worked out from this scale. getScale() is compared with a float because
    // setScale() was given one.
    QCOMPARE(m_w->getDoc()->getScale(), float(zoom));
    QVERIFY(openGroup(1));
    QTextDocument* doc = editor()->document();
    // The group's two lines become two paragraphs, not one paragraph with a wrap or a line
    // separator in it.
    QCOMPARE(doc->blockCount(), 2);
    QCOMPARE(doc->begin().text(), QStringLiteral("合同编号甲方"));
    QCOMPARE(doc->begin().next().text(), QStringLiteral("乙方签字"));
    // Both lines start at the group's left edge.
    QCOMPARE(doc->begin().blockFormat().leftMargin(), doc->begin().next().blockFormat().leftMargin());
    QVERIFY(hasTab(QStringLiteral("ribbon_tab_txtedittab")));
    QVERIFY(!engine()->pageObjects(1)[1].visible); // the page no longer draws it under the editor
    // The size box shows the editor's zoomed size.
    QTextCursor c = editor()->textCursor();
    // A cursor's character format is that of the character before it, so position 1 reads the
    // first character. textCursor() returns a copy, and the editor moves only when it is set back.
    c.setPosition(1);
    editor()->setTextCursor(c);
    auto* sizes = control<QComboBox>(QStringLiteral("ribbon_txtedit_fontsize"));
    QVERIFY(sizes);
    // The fixture's 12 points times the scale, with one decimal: "12.0" at 100 % and "24.0" at 200
    // %.
    QCOMPARE(sizes->currentText(), QString::number(12 * m_w->getDoc()->getScale(), 'f', 1));
}

// endEdit(1) takes the text tab away but leaves the editor alive and the document's object as it
// was. The text typed over the selection is therefore not in the engine yet, unlike after
// endEdit(0), which the saving tests use. The expected string is the two lines read as one,
// without a break between them.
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

void TestOfdEditText::undoStopsAtTheOpenedText()
{
    QVERIFY(openGroup(1));
    QTextEdit* e = editor();
    e->setFocus();
    const QString opened = e->toPlainText();
    QTest::keyClicks(e, QStringLiteral("xy"));
    // Proves that the keys reached the editor; without it the final comparison would also hold if
    // nothing had been typed.
    QVERIFY(e->toPlainText() != opened);
    // Two typed letters need at most two undo steps. The further ones would take back the filling
    // of the editor if that were on the undo stack, and the text would then differ from the opened
    // one.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e->toPlainText(), opened);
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
    // Only the first two characters turn italic, so the selection of four set next covers two
    // formats. The merged format holds nothing but the italic flag and leaves their other
    // properties alone.
    c.mergeCharFormat([] { QTextCharFormat f; f.setFontItalic(true); return f; }());
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    bool on = true;
    event(QStringLiteral("ribbon_txtedit_bold"), QStringLiteral("clicked(bool)"), {&on});
    // Positions 1 to 4 read characters 0 to 3, because a cursor reports the format of the
    // character before it. Each is checked by itself: the format at the cursor alone would not
    // show a character that was left out.
    for (int i = 1; i <= 4; ++i) {
        QTextCursor at(e->document());
        at.setPosition(i);
        QCOMPARE(at.charFormat().fontWeight(), int(QFont::Bold));
    }
    QVERIFY(e->hasFocus());
    // A font choice gives the focus back to the editor.
    auto* fonts = control<QComboBox>(QStringLiteral("ribbon_txtedit_font"));
    QVERIFY(fonts);
    // The focus is first moved away to the font box, as when a user picks from it; otherwise its
    // return could not be seen.
    fonts->setFocus();
    QString family = QStringLiteral("DejaVu Serif");
    event(QStringLiteral("ribbon_txtedit_font"), QStringLiteral("currentIndexChanged(QString)"), {&family});
    QCOMPARE(e->currentCharFormat().fontFamily(), family);
    // Retries while events run, so the focus may also come back after the handler has returned.
    QTRY_VERIFY(e->hasFocus());
    // A size typed and confirmed with Enter (no value comes with it).
    auto* sizes = control<QComboBox>(QStringLiteral("ribbon_txtedit_fontsize"));
    QVERIFY(sizes);
    // The event below carries no value, so the size can only come from the text standing in the
    // box.
    sizes->setEditText(QStringLiteral("20"));
    event(QStringLiteral("ribbon_txtedit_fontsize"), QStringLiteral("editingFinished()"));
    QCOMPARE(e->currentCharFormat().fontPointSize(), 20.0);
    // Exit writes the text and returns to the move tool.
    event(QStringLiteral("ribbon_txtedit_exit"), QStringLiteral("clicked()"));
    // Leaving through the tab ends the edit completely: the proxy is gone, the tool is back at 0,
    // and the object hidden while it was edited is drawn again with the bold set above.
    QVERIFY(!dp()->m_editProxy);
    QCOMPARE(view()->tool(), 0);
    QVERIFY(engine()->pageObjects(1)[1].visible);
    QVERIFY(engine()->pageObjects(1)[1].bold);
}

// Moving the cursor makes the tab show the state of the new place, and that update must not come
// back as a command. Here the first paragraph is centred and a selection is drawn from it into the
// second, which has to keep its own alignment.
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
    // Filling the ribbon again while a selection stands must not act on the selected text either.
    dp()->initRibbon();
    QCOMPARE(e->toPlainText(), before);
}

void TestOfdEditText::editedGroupReadsBackAfterReopen_data()
{
    zoomRows();
}

void TestOfdEditText::editedGroupReadsBackAfterReopen()
{
    QFETCH(double, zoom);
    zoomTo(zoom);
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
    // The new line is a paragraph of its own, and its text is inserted with the changed format
    // given explicitly, so the Latin line above keeps its format.
    c.insertBlock();
    c.insertText(QStringLiteral("合计"), f);
    e->setTextCursor(c);
    // Lets the editor fit itself to the added line before the line's position is measured.
    QCoreApplication::processEvents();
    // Where the editor shows the new line's first character, in page units.
    QTextCursor first(e->document());
    first.setPosition(e->document()->lastBlock().position());
    // cursorRect() counts from the viewport, so the point is mapped into the text edit and then
    // shifted by the proxy's position to become an overlay point. It must be taken before
    // endEdit(0), after which there is no editor left to ask.
    const QPointF shownOverlay = QPointF(e->viewport()->mapTo(e, e->cursorRect(first).topLeft()))
                                 + dp()->m_editProxy->pos();
    const QPointF shown = view()->clientViewPosTophysicalPagePos(1, shownOverlay);
    overlay()->endEdit(0);
    QVERIFY(m_w->getDoc()->save());
    // Reads the file again from disk, so the checks below see what was written and not the state
    // of the open document.
    auto reopened = fixdoc::Document::open(m_path);
    QVERIFY(reopened);
    fixdoc::PageObject added;
    QStringList texts;
    for (const fixdoc::PageObject& o : reopened->pageObjects(1)) {
        texts << o.text();
        if (o.text() == QStringLiteral("合计"))
            added = o;
    }
    // The order matters as well as the text: the edited line comes first on the page, the new line
    // directly after it as an object of its own, and the group that followed is still behind them.
    QVERIFY2(texts.join('|').startsWith(QStringLiteral("Invoice 2026|合计|")), qPrintable(texts.join('|')));
    QVERIFY(added.bold);
    QCOMPARE(added.fillColor, QColor(255, 0, 0));
    // The same 5 is expected at both zooms, so the editor's enlarged size must have been divided
    // by the scale when it was written.
    QVERIFY2(qAbs(added.fontSize - 5.0) < 0.05, qPrintable(QString::number(added.fontSize)));
    for (const fixdoc::FontResource& fr : reopened->fontResources())
        if (fr.id == added.fontId)
            QVERIFY2(fr.file.isEmpty(), "characters the embedded font lacks need a system font");
    const QList<fixdoc::TextChar> chars = reopened->pageText(1);
    // The first character of the new object marks where the line was written; it may stand at most
    // one page unit, 1/96 inch, from where the editor showed it.
    QRectF firstRect;
    for (const fixdoc::TextChar& ch : chars)
        if (ch.objectId == added.id) {
            firstRect = ch.rect;
            break;
        }
    QVERIFY2(qAbs(firstRect.x() - shown.x()) <= 1.0 && qAbs(firstRect.y() - shown.y()) <= 1.0,
             qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(firstRect.x()).arg(firstRect.y()).arg(shown.x()).arg(shown.y())));
}

// Places an empty editor at a page position, types into it and expects exactly one new object at
// the end of the page. Its size in millimetres is turned into points with 72 / 25.4 and compared
// with 9 divided by the scale: at a scale of 1.5 the document would have to hold 6 points.
void TestOfdEditText::newTextWithTheAddTextTool()
{
    view()->setTool(36);
    // createNewTextEdit() takes a view position, so the page point is converted first; the text
    // then lands at the same place on the page whatever the scale.
    const QPointF at = view()->physicalPagePosToclientViewPos(1, QPointF(100, 700));
    dp()->createNewTextEdit(1, at);
    QTextEdit* e = editor();
    QVERIFY(e);
    QVERIFY(hasTab(QStringLiteral("ribbon_tab_txtedittab")));
    QTest::keyClicks(e, QStringLiteral("Note"));
    QTest::keyClick(e, Qt::Key_Tab);
    QTest::keyClicks(e, QStringLiteral("x"));
    // The Tab key leaves spaces in the text, not a tab character: four of them after "Note".
    QCOMPARE(e->toPlainText(), QStringLiteral("Note    x"));
    // Counted while the editor is still open, so the object that the end of the edit adds is not
    // in the number yet.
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

// Compares the object's whole text and returns the first match. The result is an index into
// pageObjects(1), the same number openGroup() takes; it can change once an edit is written, so it
// is looked up anew for each document.
int TestOfdEditText::objectWithText(const QString& text) const
{
    const QList<fixdoc::PageObject> objs = engine()->pageObjects(1);
    for (int i = 0; i < objs.size(); ++i)
        if (objs[i].text() == text)
            return i;
    return -1;
}

// Reads the file at m_path, so save() has to come first; a file that cannot be opened gives an
// empty list. The grouping goes by height on the page and therefore suits horizontal lines only.
QList<QList<fixdoc::TextChar>> TestOfdEditText::savedLines() const
{
    QList<QList<fixdoc::TextChar>> lines;
    auto reopened = fixdoc::Document::open(m_path);
    if (!reopened)
        return lines;
    QList<fixdoc::TextChar> chars = reopened->pageText(1);
    std::sort(chars.begin(), chars.end(), [](const fixdoc::TextChar& a, const fixdoc::TextChar& b) {
        return a.rect.center().y() < b.rect.center().y();
    });
    for (const fixdoc::TextChar& ch : chars) {
        // Each character is compared with the one added just before it, not with the first of its
        // line. Centres at 100, 100.4 and 126 give two lines: 0.4 stays within the limit, 25.6
        // starts a new one.
        if (lines.isEmpty() || ch.rect.center().y() - lines.last().last().rect.center().y() > 1.0)
            lines.append(QList<fixdoc::TextChar>());
        lines.last() << ch;
    }
    // Sorting by height left the characters of one line in no useful order, so each line is now
    // put in order from left to right.
    for (auto& line : lines)
        std::sort(line.begin(), line.end(),
                  [](const fixdoc::TextChar& a, const fixdoc::TextChar& b) { return a.rect.x() < b.rect.x(); });
    return lines;
}

// Lines of the system font 宋体 (5 mm): two of six characters 8 mm apart, 10 mm from one
// another, further down "ABCDEF" 6 mm apart, and below it kOutsideBmpLine and kTabLine, 8 mm
// apart.
static QByteArray spacedFixture()
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    // Six characters take five distances, since the last has none after it. The objects are not in
    // page order: 202 stands at 60 mm but comes before 203 at 40 mm, so reading order and object
    // order differ. One arg() call fills both markers, so nothing in the first text can be taken
    // for the second marker.
    b.addPage(QStringLiteral(
        "<ofd:TextObject ID=\"201\" Boundary=\"20 30 60 10\" Font=\"3\" Size=\"5\">"
        "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"8 8 8 8 8\">甲乙丙丁戊己</ofd:TextCode></ofd:TextObject>"
        "<ofd:TextObject ID=\"202\" Boundary=\"20 60 50 10\" Font=\"3\" Size=\"5\">"
        "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"6 6 6 6 6\">ABCDEF</ofd:TextCode></ofd:TextObject>"
        "<ofd:TextObject ID=\"203\" Boundary=\"20 40 60 10\" Font=\"3\" Size=\"5\">"
        "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"8 8 8 8 8\">子丑寅卯辰巳</ofd:TextCode></ofd:TextObject>"
        "<ofd:TextObject ID=\"204\" Boundary=\"20 80 60 10\" Font=\"3\" Size=\"5\">"
        "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"8 8 8 8 8\">%1</ofd:TextCode></ofd:TextObject>"
        "<ofd:TextObject ID=\"205\" Boundary=\"20 100 60 10\" Font=\"3\" Size=\"5\">"
        "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"8 8 8 8 8\">%2</ofd:TextCode></ofd:TextObject>")
                      .arg(kOutsideBmpLine, kTabLine));
    return b.build();
}

// The rows cover a pitch wider than the characters, the zoom, letters of different widths, a
// surrogate pair, a tab and a real document. The second character of each line is a single UTF-16
// unit, which the test relies on when it selects positions 1 to 2.
void TestOfdEditText::spacedLineKeepsItsAdvances_data()
{
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("pitchMm");    // the line's distance from character to character
    QTest::addColumn<QString>("replacing"); // typed over the second character
    QTest::addColumn<QString>("appended");  // typed after the last one
    // Page units the typed character may stand off the line's distance: a Latin letter
    // keeps the line's letter spacing at its own width.
    QTest::addColumn<double>("appendedTolerance");
    QTest::newRow("wide CJK line") << false << "甲乙丙丁戊己" << 1.0 << 8.0 << "改"
                                   << "庚" << 0.1;
    QTest::newRow("wide CJK line at 200 %") << false << "甲乙丙丁戊己" << 2.0 << 8.0 << "改"
                                            << "庚" << 0.1;
    // 6 mm is about 22.7 page units. The wide tolerance of 9 applies to the appended "i" alone;
    // the "W" typed inside the line still has to keep the distance within 0.1.
    QTest::newRow("wide Latin line") << false << "ABCDEF" << 1.0 << 6.0 << "W"
                                     << "i" << 9.0;
    QTest::newRow("a character outside the BMP")
        << false << kOutsideBmpLine << 1.0 << 8.0 << "改" << QString::fromUtf8("\U00020BB7") << 0.1;
    QTest::newRow("a tab") << false << kTabLine << 1.0 << 8.0 << "改"
                           << "午" << 0.1;
    QTest::newRow("sample line") << true << "北京女子师范大学为十八日在段祺瑞执政" << 1.0 << 8.0 << "改"
                                 << "府" << 0.1;
}

void TestOfdEditText::spacedLineKeepsItsAdvances()
{
    QFETCH(bool, sample);
    QFETCH(QString, line);
    QFETCH(double, zoom);
    QFETCH(double, pitchMm);
    QFETCH(QString, replacing);
    QFETCH(QString, appended);
    QFETCH(double, appendedTolerance);
    if (sample) {
        FV_REQUIRE_SAMPLES();
        // The test saves over the file it opens, so it works on a copy in the temporary folder.
        // This branch does not go through openDoc(), so m_path is set here by hand for
        // savedLines().
        m_path = fvCopySample(QStringLiteral("ofd/layout__AddWatermarkAnnot.ofd"),
                              m_tmp.filePath(QStringLiteral("spaced-sample.ofd")));
        QVERIFY(!m_path.isEmpty());
        m_w = m_win.openPath(m_path);
    } else {
        m_w = openDoc(spacedFixture());
    }
    QVERIFY(m_w);
    zoomTo(zoom);
    const int group = objectWithText(line);
    QVERIFY(group >= 0);
    // Taken before the edit, as the written line may get another boundary or another index.
    const QRectF band = engine()->pageObjects(1)[group].boundary;
    QVERIFY(openGroup(group));
    QTextEdit* e = editor();
    // The editor holds the line unchanged, a tab still being a tab; it turns into spaces only in
    // what is written.
    QCOMPARE(e->toPlainText(), line);
    QTextCursor c = e->textCursor();
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    e->insertPlainText(replacing);
    // c follows the document's changes, so it is still valid after the replacement; moving to the
    // end also drops its selection.
    c.movePosition(QTextCursor::End);
    e->setTextCursor(c);
    e->insertPlainText(appended);
    overlay()->endEdit(0);
    QVERIFY(m_w->getDoc()->save());

    QString read;
    QList<double> xs;
    // Picks the edited line's characters by height only. The band's own centre stands in for x, so
    // the appended character counts too although it lies beyond the old boundary.
    for (const auto& saved : savedLines())
        for (const fixdoc::TextChar& ch : saved)
            if (band.contains(QPointF(band.center().x(), ch.rect.center().y()))) {
                read += ch.text;
                xs << ch.rect.x();
            }
    // What the page reads, and each character's place in pitches from the first: a tab is
    // written as four spaces sharing its distance.
    QString expected;
    QList<double> places;
    // Works in code points, so U+20BB7 takes one place like any other character and not the two of
    // its UTF-16 units.
    const QVector<uint> edited = (line.left(1) + replacing + line.mid(2) + appended).toUcs4();
    for (int k = 0; k < edited.size(); ++k) {
        const bool tab = edited[k] == '\t';
        // A tab in place 2 gives four spaces at 2, 2.25, 2.5 and 2.75, and the next character
        // stands at 3. Any other character gives a single entry at its whole number.
        for (int j = 0; j < (tab ? 4 : 1); ++j) {
            expected += tab ? QStringLiteral(" ") : QString::fromUcs4(&edited[k], 1);
            places << k + j / 4.0;
        }
    }
    QCOMPARE(read, expected);
    const int kept = line.toUcs4().size(); // the page's characters, the appended one after them
    // 8 mm make about 30.24 page units, so two neighbours must stand that far apart and the spaces
    // of a tab a quarter of it, about 7.56.
    const double pitch = pitchMm * 96 / 25.4; // page units
    for (int i = 1; i < xs.size(); ++i) {
        const double want = (places[i] - places[i - 1]) * pitch;
        // Places below kept belong to the old line, the replaced character included, and get the
        // strict limit; only the appended character has the row's own tolerance.
        QVERIFY2(qAbs(xs[i] - xs[i - 1] - want) <= (places[i] < kept ? 0.1 : appendedTolerance),
                 qPrintable(QStringLiteral("character %1 stands %2 after the one before, not %3")
                                .arg(i)
                                .arg(xs[i] - xs[i - 1])
                                .arg(want)));
    }
}

// In the first row 17 characters follow six that start at 20 mm. At 8 mm each the last one starts
// at 196 mm, and the line must still not wrap. In the second row only the user's own Enter makes a
// new line, which has to appear between the old line and the one 10 mm below it.
void TestOfdEditText::longLineStaysOnItsLine_data()
{
    QTest::addColumn<QString>("appended");
    QTest::addColumn<bool>("lineBreak");    // Enter pressed before typing
    QTest::addColumn<QStringList>("lines"); // what the page reads afterwards, line by line
    QTest::newRow("typed past the page's margin")
        << "一二三四五六七八九十一二三四五六七" << false
        << QStringList{"甲乙丙丁戊己一二三四五六七八九十一二三四五六七", "子丑寅卯辰巳", "ABCDEF", kOutsideBmpLine,
                       kTabLine};
    QTest::newRow("a line break of the user's")
        << "庚辛" << true << QStringList{"甲乙丙丁戊己", "庚辛", "子丑寅卯辰巳", "ABCDEF", kOutsideBmpLine, kTabLine};
}

void TestOfdEditText::longLineStaysOnItsLine()
{
    QFETCH(QString, appended);
    QFETCH(bool, lineBreak);
    QFETCH(QStringList, lines);
    m_w = openDoc(spacedFixture());
    QVERIFY(m_w);
    QVERIFY(openGroup(objectWithText(QStringLiteral("甲乙丙丁戊己"))));
    QTextEdit* e = editor();
    e->setFocus();
    QTextCursor c = e->textCursor();
    c.movePosition(QTextCursor::End);
    e->setTextCursor(c);
    if (lineBreak)
        QTest::keyClick(e, Qt::Key_Return);
    for (const QChar ch : appended)
        e->insertPlainText(ch); // one by one, as typed: the editor fits itself after each
    QCoreApplication::processEvents();
    overlay()->endEdit(0);
    QVERIFY(m_w->getDoc()->save());
    QStringList read;
    for (const auto& saved : savedLines()) {
        QString text;
        for (const fixdoc::TextChar& ch : saved)
            text += ch.text;
        read << text;
    }
    // The whole page is compared, so a neighbouring line that was pushed away, merged or lost
    // fails the test as well.
    QCOMPARE(read, lines);
}

void TestOfdEditText::editedLinesStayInPlace_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("line"); // the line edited
    QTest::newRow("first line at 100 %") << 1.0 << 0;
    QTest::newRow("second line at 100 %") << 1.0 << 1;
    QTest::newRow("first line at 200 %") << 2.0 << 0;
    QTest::newRow("second line at 200 %") << 2.0 << 1;
}

void TestOfdEditText::editedLinesStayInPlace()
{
    QFETCH(double, zoom);
    QFETCH(int, line);
    zoomTo(zoom);
    // A copy made before the edit: its id selects the old characters now and its boundary finds
    // the new ones after saving.
    const fixdoc::PageObject group = engine()->pageObjects(1)[1]; // two lines 7 mm apart
    QList<fixdoc::TextChar> before;
    for (const fixdoc::TextChar& ch : engine()->pageText(1))
        if (ch.objectId == group.id)
            before << ch;
    QVERIFY(openGroup(1));
    QTextEdit* e = editor();
    e->setFocus();
    QTextBlock b = e->document()->begin();
    for (int i = 0; i < line; ++i)
        b = b.next();
    QTextCursor c(b);
    // Selects the second character of the chosen line. One character replaces one, so old and new
    // lists have equal length and can be compared index by index.
    c.setPosition(b.position() + 1);
    c.setPosition(b.position() + 2, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    e->insertPlainText(QStringLiteral("改")); // the editor fits itself to the text
    QCoreApplication::processEvents();
    overlay()->endEdit(0);
    QVERIFY(m_w->getDoc()->save());

    // The saved characters are found by their place and not by the object's id, which need not
    // survive the edit. The margin of four units still catches characters that moved a little, so
    // that a shift is reported with its amount.
    const QRectF band = group.boundary.adjusted(-4, -4, 4, 4);
    QList<fixdoc::TextChar> after;
    for (const auto& saved : savedLines())
        for (const fixdoc::TextChar& ch : saved)
            if (band.contains(ch.rect.center()))
                after << ch;
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        QVERIFY2(qAbs(after[i].rect.x() - before[i].rect.x()) <= 0.1
                     && qAbs(after[i].rect.bottom() - before[i].rect.bottom()) <= 0.1,
                 qPrintable(QStringLiteral("%1 moved by %2, %3")
                                .arg(after[i].text)
                                .arg(after[i].rect.x() - before[i].rect.x())
                                .arg(after[i].rect.bottom() - before[i].rect.bottom())));
}

void TestOfdEditText::scaledLineKeepsItsSize_data()
{
    QTest::addColumn<QString>("ctm");
    QTest::addColumn<double>("size"); // the object's font size: 10 mm once scaled
    // In each row size times scale is 10: 10 x 1, about 28.34 x 0.3528, and 5 x 2. The page thus
    // shows the same line, and only the way it is written differs.
    QTest::newRow("no matrix") << QString() << 10.0;
    QTest::newRow("sizes in points under a 0.3528 scale") << "0.3528 0 0 0.3528 0 0" << 10 / 0.3528;
    QTest::newRow("doubled") << "2 0 0 2 0 0" << 5.0;
}

// Real files often write a line's size in points under a scaling matrix: an edit keeps the
// size the page shows, for the old characters and the typed one.
void TestOfdEditText::scaledLineKeepsItsSize()
{
    QFETCH(QString, ctm);
    QFETCH(double, size);
    const double scale = 10 / size;
    const QString line = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
    QStringList given;
    // The distances are in the object's own units, so they are divided by the scale to come out as
    // 10 mm on the page: about 28.34 under 0.3528 and 5 under 2. Seventeen digits keep the double
    // exact. Starting at 1 gives nine distances for ten characters.
    for (int i = 1; i < line.size(); ++i)
        given << QString::number(10 / scale, 'g', 17);
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"301\" Boundary=\"31.7 30 150 15\" %1 Font=\"3\" Size=\"%2\">"
                             "<ofd:TextCode X=\"0\" Y=\"%3\" DeltaX=\"%4\">%5</ofd:TextCode></ofd:TextObject>")
                  .arg(ctm.isEmpty() ? QString() : QStringLiteral("CTM=\"%1\"").arg(ctm))
                  .arg(size, 0, 'g', 17)
                  .arg(size * 0.9, 0, 'g', 17)
                  .arg(given.join(QLatin1Char(' ')), line));
    // Closes the window that init() opened on the common fixture and starts afresh, so only this
    // test's page is open.
    m_win.stop();
    m_win.start();
    m_w = openDoc(b.build());
    QVERIFY(m_w);
    const int group = objectWithText(line);
    QVERIFY(group >= 0);
    QList<fixdoc::TextChar> before;
    for (const fixdoc::TextChar& ch : engine()->pageText(1))
        if (ch.objectId == 301)
            before << ch;
    QCOMPARE(before.size(), line.size());
    QVERIFY(openGroup(group));
    QTextCursor c = editor()->textCursor();
    c.movePosition(QTextCursor::End);
    editor()->setTextCursor(c);
    editor()->insertPlainText(QStringLiteral("子"));
    overlay()->endEdit(0);
    QVERIFY(m_w->getDoc()->save());

    const QList<QList<fixdoc::TextChar>> lines = savedLines();
    // The page holds nothing but this line, so a second entry would mean that the typed character
    // wrapped or left the line's height.
    QCOMPARE(lines.size(), 1);
    const QList<fixdoc::TextChar>& after = lines.first();
    QCOMPARE(after.size(), line.size() + 1);
    const double height = before.first().rect.height();
    for (const fixdoc::TextChar& ch : after)
        QVERIFY2(qAbs(ch.rect.height() - height) <= 0.05 * height,
                 qPrintable(QStringLiteral("%1 is %2 high, not %3").arg(ch.text).arg(ch.rect.height()).arg(height)));
    QVERIFY(qAbs((after[1].rect.x() - after[0].rect.x()) - (before[1].rect.x() - before[0].rect.x())) <= 0.1);
    // The old characters' distance is written as it was given, without digits of rounding noise.
    auto reopened = fixdoc::Document::open(m_path);
    QVERIFY(reopened);
    const QString content = QString::fromUtf8(reopened->partData(QStringLiteral("Doc_0/Pages/Page_0/Content.xml")));
    const QString deltas = QRegularExpression(QStringLiteral("DeltaX=\"([^\"]*)\"")).match(content).captured(1);
    // The typed character adds a tenth distance, which may differ; only the nine between the old
    // characters are compared.
    const QStringList written = deltas.split(QLatin1Char(' ')).mid(0, line.size() - 1);
    // Compared as text, so 9.9999 or 10.0001 fails. The expected value is 10 in each row, the
    // distance in millimetres on the page, also where the source gave 28.34 or 5 under a matrix.
    QVERIFY2(written == QVector<QString>(line.size() - 1, QStringLiteral("10")).toList(), qPrintable(deltas));
}

void TestOfdEditText::turnedLineKeepsItsTurn_data()
{
    QTest::addColumn<QString>("placing"); // the text object's Boundary and turning attributes
    QTest::addColumn<QString>("code");    // its TextCode's place and distances
    QTest::addColumn<double>("zoom");
    const QString cos30 = QString::number(std::cos(M_PI / 6), 'g', 17);
    // One arg() call replaces both %1 markers, giving the turn's matrix cos, sin, -sin, cos with
    // sin 30 = 0.5.
    const QString turned30 = QStringLiteral("Boundary=\"30 120 70 50\" CTM=\"%1 0.5 -0.5 %1 5 5\"").arg(cos30);
    // This matrix maps (x, y) to (15 - y, x). The first character at (0, 5) lands at (10, 0) in
    // the boundary and the second at (8, 5) lands at (10, 8), so the line runs down the page.
    QTest::newRow("turned a quarter") << "Boundary=\"60 40 15 80\" CTM=\"0 1 -1 0 15 0\""
                                      << "X=\"0\" Y=\"5\" DeltaX=\"8 8 8 8 8\"" << 1.0;
    QTest::newRow("turned a quarter at 200 %") << "Boundary=\"60 40 15 80\" CTM=\"0 1 -1 0 15 0\""
                                               << "X=\"0\" Y=\"5\" DeltaX=\"8 8 8 8 8\"" << 2.0;
    QTest::newRow("turned 30 degrees") << turned30 << "X=\"0\" Y=\"5\" DeltaX=\"8 8 8 8 8\"" << 1.0;
    // The distances are in the object's units: 22.675736961451 times 0.3528 is 8 mm on the page,
    // and 14.172335600907 times 0.3528 is 5 mm.
    QTest::newRow("turned 30 degrees, sizes in points")
        << QStringLiteral("Boundary=\"30 120 70 50\" CTM=\"%1 0.1764 -0.1764 %2 5 5\"")
               .arg(0.3528 * std::cos(M_PI / 6), 0, 'g', 17)
               .arg(0.3528 * std::cos(M_PI / 6), 0, 'g', 17)
        << "X=\"0\" Y=\"14.172335600907\" DeltaX=\"22.675736961451 22.675736961451 22.675736961451 "
           "22.675736961451 22.675736961451\""
        << 1.0;
    // Here (x, y) maps to (y, 70 - x): the characters land at (5, 70), (5, 62) and so on, and the
    // line runs up the page.
    QTest::newRow("turned three quarters") << "Boundary=\"60 40 15 80\" CTM=\"0 -1 1 0 0 70\""
                                           << "X=\"0\" Y=\"5\" DeltaX=\"8 8 8 8 8\"" << 1.0;
    // No matrix at all: the characters stay upright and DeltaY alone sets them below one another.
    QTest::newRow("vertical column") << "Boundary=\"100 40 10 80\" ReadDirection=\"90\""
                                     << "X=\"2\" Y=\"8\" DeltaY=\"8 8 8 8 8\"" << 1.0;
    QTest::newRow("vertical column by the page's right edge") << "Boundary=\"190 40 10 80\" ReadDirection=\"90\""
                                                              << "X=\"2\" Y=\"8\" DeltaY=\"8 8 8 8 8\"" << 1.0;
    QTest::newRow("vertical column of turned characters")
        << "Boundary=\"100 40 10 80\" ReadDirection=\"90\" CharDirection=\"90\""
        << "X=\"2\" Y=\"0\" DeltaY=\"8 8 8 8 8\"" << 1.0;
}

// A line written along a turned matrix or down a column is edited as one line: its characters
// keep their places, the typed ones follow them in the line's direction, at the line's size, and
// the rest of the page stays as it was.
void TestOfdEditText::turnedLineKeepsItsTurn()
{
    QFETCH(QString, placing);
    QFETCH(QString, code);
    QFETCH(double, zoom);
    const QString line = QStringLiteral("甲乙丙丁戊己");
    const double size = placing.contains(QLatin1String("0.3528")) ? 5 / 0.3528 : 5.0;
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    // Object 402 is a plain horizontal line that nobody edits; it shows whether the edit disturbs
    // the rest of the page.
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"401\" %1 Font=\"3\" Size=\"%2\">"
                             "<ofd:TextCode %3>%4</ofd:TextCode></ofd:TextObject>"
                             "<ofd:TextObject ID=\"402\" Boundary=\"20 20 60 10\" Font=\"3\" Size=\"5\">"
                             "<ofd:TextCode X=\"0\" Y=\"5\">子丑寅</ofd:TextCode></ofd:TextObject>")
                  .arg(placing)
                  .arg(size, 0, 'g', 17)
                  .arg(code, line));
    m_win.stop();
    m_win.start();
    m_w = openDoc(b.build());
    QVERIFY(m_w);
    zoomTo(zoom);
    const int group = objectWithText(line);
    QVERIFY(group >= 0);
    // Both objects are copied before the edit, since they are the measure for what the reopened
    // file holds.
    const fixdoc::PageObject turned = engine()->pageObjects(1)[group];
    const fixdoc::PageObject other = engine()->pageObjects(1)[objectWithText(QStringLiteral("子丑寅"))];
    QList<fixdoc::TextChar> before;
    for (const fixdoc::TextChar& ch : engine()->pageText(1))
        if (ch.objectId == turned.id)
            before << ch;
    QCOMPARE(before.size(), line.size());

    // The second character typed over, one typed after the last, as the user does in the editor.
    QVERIFY(openGroup(group));
    QTextEdit* e = editor();
    QCOMPARE(e->toPlainText(), line); // one line, as the page reads it
    QTextCursor c = e->textCursor();
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    e->insertPlainText(QStringLiteral("改"));
    c.movePosition(QTextCursor::End);
    e->setTextCursor(c);
    e->insertPlainText(QStringLiteral("庚"));
    QCoreApplication::processEvents();
    overlay()->endEdit(0);
    QVERIFY(!dp()->m_editProxy);
    QVERIFY(m_w->getDoc()->save());

    // Reopened here instead of through savedLines(), whose grouping by height would tear a turned
    // line or a column into single characters.
    auto reopened = fixdoc::Document::open(m_path);
    QVERIFY(reopened);
    const QString edited = line.left(1) + QStringLiteral("改") + line.mid(2) + QStringLiteral("庚");
    fixdoc::PageObject after;
    QStringList texts;
    for (const fixdoc::PageObject& o : reopened->pageObjects(1)) {
        texts << o.text();
        // The whole edited text must sit in one object; a line split into several never matches
        // and leaves after as it was made.
        if (o.text() == edited)
            after = o;
        if (o.id == other.id) {
            QCOMPARE(o.boundary, other.boundary);
            QCOMPARE(o.ctm, other.ctm);
            // value(0) gives a default entry for an object without codes, where an index would run
            // past the end.
            QCOMPARE(o.codes.value(0).pos, other.codes.value(0).pos);
            QCOMPARE(o.text(), other.text());
        }
    }
    QVERIFY2(after.id, qPrintable(texts.join('|')));
    // The same turn and scale, at the same size on the page.
    const auto same = [](double a, double b) { return qAbs(a - b) <= 1e-5 * qMax(1.0, qAbs(b)); };
    // The two shift entries of the matrix are left out: an edit may move them together with the
    // boundary, and the characters' places below cover the position.
    QVERIFY2(same(after.ctm.m11(), turned.ctm.m11()) && same(after.ctm.m12(), turned.ctm.m12())
                 && same(after.ctm.m21(), turned.ctm.m21()) && same(after.ctm.m22(), turned.ctm.m22()),
             qPrintable(QStringLiteral("CTM %1 %2 %3 %4")
                            .arg(after.ctm.m11())
                            .arg(after.ctm.m12())
                            .arg(after.ctm.m21())
                            .arg(after.ctm.m22())));
    QVERIFY2(qAbs(after.fontSize - turned.fontSize) <= 1e-6 * turned.fontSize,
             qPrintable(QString::number(after.fontSize)));

    QList<fixdoc::TextChar> chars;
    for (const fixdoc::TextChar& ch : reopened->pageText(1))
        if (ch.objectId == after.id)
            chars << ch;
    QCOMPARE(chars.size(), line.size() + 1);
    // A character's box reaches as far as the next one along the line: its corner where the
    // reading starts is its place.
    const auto place = [](const fixdoc::TextChar& ch) {
        // Text read at 180 starts at the right of its box and text read at 270 at the bottom; the
        // other directions start at the top left corner.
        switch (ch.direction) {
        case 180: return ch.rect.topRight();
        case 270: return ch.rect.bottomLeft();
        default: return ch.rect.topLeft();
        }
    };
    // A vector and not a length, so one formula serves all directions: for the quarter turn it
    // points about 30.24 units straight down.
    const QPointF pitch = place(before[1]) - place(before[0]);
    for (int i = 0; i < chars.size(); ++i) {
        // The six old places are expected unchanged, the replaced character's among them; the
        // seventh character belongs one pitch beyond the last.
        const QPointF want = i < before.size() ? place(before[i]) : place(before.last()) + pitch;
        const QPointF off = place(chars[i]) - want;
        QVERIFY2(
            qAbs(off.x()) <= 0.5 && qAbs(off.y()) <= 0.5,
            qPrintable(QStringLiteral("%1 stands %2, %3 off its place").arg(chars[i].text).arg(off.x()).arg(off.y())));
        QCOMPARE(chars[i].direction, before.first().direction);
        // The boundary must have grown along the line to take in the typed character; half a unit
        // is allowed for rounding.
        QVERIFY2(after.boundary.adjusted(-0.5, -0.5, 0.5, 0.5).contains(chars[i].rect),
                 qPrintable(QStringLiteral("%1 is outside the boundary").arg(chars[i].text)));
    }
    // The last old character keeps its size (the others reach to the next as before).
    QVERIFY(qAbs(chars.last().rect.width() - before.last().rect.width()) <= 0.5
            && qAbs(chars.last().rect.height() - before.last().rect.height()) <= 0.5);
}

int main(int argc, char** argv)
{
    // Has to be set before QApplication exists, as Qt reads it while setting up its fonts. At 96
    // dpi 12 points are 16 pixels on any screen, so the measured places do not depend on the
    // machine.
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    // Created after the application object and destroyed before it, as widgets cannot exist
    // without one.
    TestOfdEditText t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ofdedittext.moc"
