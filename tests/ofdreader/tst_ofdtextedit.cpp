// The in-place text editor widget: what a user typing over a page relies on.
#include "FVTextEdit.h"
#include "FVTextEditFormat.h"

#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QTextBlock>
#include <QtTest>

using Run = FVDocObjectManager_Ofd::FontInfo;

namespace {

// The pinned test font: installed with fonts-dejavu-core on every test machine.
const char kFamily[] = "DejaVu Sans";

// Spacing is in per cent. At 0 the property stays unset, and typedTextBecomesRuns then expects the
// run to report 100.
QTextCharFormat format(double pt, int weight = QFont::Normal, double spacing = 0)
{
    QTextCharFormat f;
    f.setFontFamily(QString::fromLatin1(kFamily));
    f.setFontPointSize(pt);
    f.setFontWeight(weight);
    if (spacing != 0) {
        f.setFontLetterSpacingType(QFont::PercentageSpacing);
        f.setFontLetterSpacing(spacing);
    }
    return f;
}

// One insertion into the editor's document. newBlock starts a paragraph before the text, so the
// first piece of a row leaves it false.
struct Piece {
    QString text;
    QTextCharFormat fmt;
    bool newBlock = false;
};

} // namespace

// Lets a list of pieces travel through the test data table as a QVariant. The macro specialises a
// Qt template, so it has to stand at global scope, after Piece is complete and before the first
// addColumn or QFETCH that uses it.
Q_DECLARE_METATYPE(QList<Piece>)

class TestTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void tabTypesFourSpaces_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("anchor"); // selection from here to the end; -1: cursor at the end
        QTest::addColumn<QString>("typed");
        QTest::newRow("at the end") << "ab" << -1 << "ab    ";
        // Position 1 to the end selects "bcd"; the four spaces replace it and leave "a" in front.
        QTest::newRow("over a selection") << "abcd" << 1 << "a    ";
        QTest::newRow("empty editor") << "" << -1 << "    ";
    }

    // Sends a real Tab key to an editor that shares its window with another focusable widget.
    // Without the combo box, a Tab that moved the focus would have nowhere to go and the last
    // check would prove little.
    void tabTypesFourSpaces()
    {
        QFETCH(QString, start);
        QFETCH(int, anchor);
        QFETCH(QString, typed);
        QWidget w;
        auto* lay = new QHBoxLayout(&w);
        auto* edit = new FVTextEdit(&w);
        auto* next = new QComboBox(&w);
        lay->addWidget(edit);
        lay->addWidget(next);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        edit->setPlainText(start);
        edit->setFocus();
        QTextCursor c = edit->textCursor();
        c.movePosition(QTextCursor::End);
        // setPosition drops the cursor at the anchor, and KeepAnchor then stretches the selection
        // to the end. With -1 the cursor stays at the end with nothing selected.
        if (anchor >= 0) {
            c.setPosition(anchor);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        edit->setTextCursor(c);
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(edit->toPlainText(), typed);
        QVERIFY(!edit->toPlainText().contains(QLatin1Char('\t')));
        QVERIFY(edit->hasFocus()); // the key never moves the focus
    }

    // Tells the two highlight states apart by colour: the palette gets pure red for the active
    // group and pure green for the inactive one, then the pixels of a grab are counted after the
    // focus has gone to the combo box.
    void selectionStaysLitWhileTheRibbonHasFocus()
    {
        QWidget w;
        auto* lay = new QHBoxLayout(&w);
        auto* edit = new FVTextEdit(&w);
        auto* ribbonCombo = new QComboBox(&w);
        lay->addWidget(edit);
        lay->addWidget(ribbonCombo);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Active, QPalette::Highlight, QColor(255, 0, 0));
        pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 255, 0));
        edit->setPalette(pal);
        edit->setPlainText(QStringLiteral("MMMMMMMM"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        edit->setFocus();
        edit->selectAll();
        ribbonCombo->setFocus();
        QTRY_VERIFY(ribbonCombo->hasFocus());
        const QImage shot = edit->viewport()->grab().toImage();
        // Only exact matches count, so the blended edges of the glyphs fall in neither group. A
        // single green pixel fails the test.
        int active = 0, inactive = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                active += p == qRgb(255, 0, 0);
                inactive += p == qRgb(0, 255, 0);
            }
        QVERIFY2(active > 0 && inactive == 0, qPrintable(QStringLiteral("%1 lit, %2 dimmed").arg(active).arg(inactive)));
    }

    // Compares the smallest size a proxy grants our editor with that of a plain QTextEdit under
    // the same style sheet and scroll bar policies, so the difference can only come from the
    // class.
    void fitsBelowAScrollAreasMinimum()
    {
        // The editor over a page is sized to its text, smaller than a text box usually goes.
        auto smallest = [](QTextEdit* e) {
            QGraphicsScene scene;
            e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            e->setStyleSheet(QStringLiteral("QTextEdit{background:transparent;border:1px solid gray;}"));
            // The scene takes ownership of the proxy and the editor with it, so both go when the
            // lambda returns; the size is handed back by value.
            QGraphicsProxyWidget* proxy = scene.addWidget(e);
            // A size of 1 by 1 is below the widget's minimum, so the proxy is held at that
            // minimum, which is what gets measured.
            proxy->resize(1, 1);
            return proxy->size();
        };
        const QSizeF ours = smallest(new FVTextEdit), plain = smallest(new QTextEdit);
        QVERIFY2(ours.width() < plain.width() && ours.height() < plain.height(),
                 qPrintable(QStringLiteral("%1x%2 vs %3x%4").arg(ours.width()).arg(ours.height())
                                .arg(plain.width()).arg(plain.height())));
        // An absolute bound as well, because being a little smaller than a plain editor would
        // already pass the comparison above.
        QVERIFY(ours.width() <= 20);
    }

    void editorFontFollowsStyleNameAndZoom_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<double>("pt");
        QTest::newRow("Bold Italic") << "Bold Italic" << 1.0 << int(QFont::Bold) << true << 10.0;
        QTest::newRow("Black") << "Black" << 1.0 << int(QFont::Black) << false << 10.0;
        // The style name is matched with its case: "bold" leaves the weight normal, while "Bold
        // Italic" sets both weight and slant.
        QTest::newRow("lower-case bold changes nothing") << "bold" << 1.0 << int(QFont::Normal) << false << 10.0;
        QTest::newRow("zoom 2 doubles the size") << "" << 2.0 << int(QFont::Normal) << false << 20.0;
    }

    // Setting a style name on a QFont does not change its weight() or italic(), so the expected
    // values can only come from fvEditorFont reading the name. The size is the run's 10 points
    // times the zoom, 20 at zoom 2.
    void editorFontFollowsStyleNameAndZoom()
    {
        QFETCH(QString, style);
        QFETCH(double, scale);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QFETCH(double, pt);
        QFont run(QString::fromLatin1(kFamily));
        run.setPointSizeF(10);
        run.setStyleName(style);
        const QFont f = fvEditorFont(run, scale);
        QCOMPARE(f.weight(), weight);
        QCOMPARE(f.italic(), italic);
        QCOMPARE(f.pointSizeF(), pt);
    }

    // Each row gives the pieces to insert and the runs expected back. texts, sizes and spacings
    // must have the same length, as the test indexes them together.
    void typedTextBecomesRuns_data()
    {
        QTest::addColumn<QList<Piece>>("pieces");
        QTest::addColumn<int>("width"); // editor width in pixels
        QTest::addColumn<double>("scale");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<double>>("sizes");   // written point sizes
        QTest::addColumn<QList<double>>("spacings"); // written letter spacing, per cent
        const QTextCharFormat plain = format(12), bold = format(12, QFont::Bold);
        QTest::newRow("one line, two formats")
            << QList<Piece>{{"Total ", plain}, {"42", bold}} << 400 << 1.0 << QStringList{"Total ", "42"}
            << QList<double>{12, 12} << QList<double>{100, 100};
        QTest::newRow("two paragraphs")
            << QList<Piece>{{"first", plain}, {"second", plain, true}} << 400 << 1.0 << QStringList{"first", "second"}
            << QList<double>{12, 12} << QList<double>{100, 100};
        // At 60 pixels each word takes a line of its own. The space before a soft break stays with
        // the earlier line's run, hence "aaaa " and not "aaaa".
        QTest::newRow("a run wrapped over three lines")
            << QList<Piece>{{"aaaa bbbb cccc", plain}} << 60 << 1.0 << QStringList{"aaaa ", "bbbb ", "cccc"}
            << QList<double>{12, 12, 12} << QList<double>{100, 100, 100};
        QTest::newRow("a run ending at a soft break leaves no empty piece")
            << QList<Piece>{{"aaaa ", plain}, {"bbbb", bold}} << 60 << 1.0 << QStringList{"aaaa ", "bbbb"}
            << QList<double>{12, 12} << QList<double>{100, 100};
        // Inserted through a cursor, the tab never passes the key handling, so it is still a tab
        // in the document and has to be expanded when the runs are made.
        QTest::newRow("a pasted tab is four spaces")
            << QList<Piece>{{"a\tb", plain}} << 400 << 1.0 << QStringList{"a    b"} << QList<double>{12}
            << QList<double>{100};
        // The editor shows 24 points at zoom 2, so 24 / 2 = 12 is written to the page.
        QTest::newRow("zoom 2 halves the size") << QList<Piece>{{"big", format(24)}} << 400 << 2.0
                                                << QStringList{"big"} << QList<double>{12} << QList<double>{100};
        QTest::newRow("letter spacing kept") << QList<Piece>{{"ab", format(12, QFont::Normal, 120)}} << 400 << 1.0
                                             << QStringList{"ab"} << QList<double>{12} << QList<double>{120};
    }

    // Fills the editor's document piece by piece, turns it into runs with fvTextRuns, then
    // compares text, size and spacing, and finally checks each run's place against where the
    // editor draws its first character.
    void typedTextBecomesRuns()
    {
        QFETCH(QList<Piece>, pieces);
        QFETCH(int, width);
        QFETCH(double, scale);
        QFETCH(QStringList, texts);
        QFETCH(QList<double>, sizes);
        QFETCH(QList<double>, spacings);
        FVTextEdit edit;
        // A scroll bar would take part of the width and move the soft breaks that the narrow rows
        // depend on.
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit.resize(width, 200);
        QTextCursor c(edit.document());
        for (int i = 0; i < pieces.size(); ++i) {
            if (pieces[i].newBlock)
                c.insertBlock();
            c.insertText(pieces[i].text, pieces[i].fmt);
        }
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // Not at the origin, so that a conversion which forgot the proxy's offset would miss the
        // expected places.
        const QPointF proxyPos(30, 40);
        const QList<Run> runs = fvTextRuns(&edit, proxyPos, scale, 96.0, [&](const QPointF& p) { return p / scale; });
        QStringList got;
        for (const Run& r : runs)
            got << r.text;
        // Returns on a mismatch, so past this line there are as many runs as expected entries and
        // the indexing below stays in range.
        QCOMPARE(got, texts);
        for (int i = 0; i < runs.size(); ++i) {
            QCOMPARE(runs[i].font.pointSizeF(), sizes[i]);
            QCOMPARE(runs[i].font.letterSpacing(), spacings[i]);
            QVERIFY(runs[i].rect.width() > 1 && runs[i].rect.height() > 1);
        }
        // Each piece starts where the editor shows its first character, line after line.
        QTextCursor at(edit.document());
        // Document position of the current run's first character. It has to count what the
        // document holds, not what the run's text holds.
        int pos = 0;
        double lastY = -1;
        for (int i = 0; i < runs.size(); ++i) {
            at.setPosition(pos);
            const QRect caret = edit.cursorRect(at);
            // cursorRect is relative to the viewport. mapTo adds the editor's frame, proxyPos the
            // place in the scene, and the division by scale brings it to page units, as the lambda
            // given to fvTextRuns does.
            const QPointF shown = (QPointF(edit.viewport()->mapTo(&edit, caret.topLeft())) + proxyPos) / scale;
            QVERIFY2(qAbs(runs[i].rect.x() - shown.x()) <= 1.0 && qAbs(runs[i].rect.y() - shown.y()) <= 1.5,
                     qPrintable(QStringLiteral("piece %1 at %2,%3, shown at %4,%5")
                                    .arg(i).arg(runs[i].rect.x()).arg(runs[i].rect.y()).arg(shown.x()).arg(shown.y())));
            // Half a unit of slack lets runs on the same line differ slightly, while a step back
            // to an earlier line fails.
            QVERIFY(runs[i].rect.y() >= lastY - 0.5);
            lastY = runs[i].rect.y();
            // A tab is one character in the document but four in the run, so three come off for
            // each group: "a    b" has 6 characters, 6 - 3 = 3, the length of "a\tb". A row that
            // typed four spaces itself would upset this count.
            pos += runs[i].text.size() - 3 * runs[i].text.count(QStringLiteral("    "));
            const QTextBlock b = edit.document()->findBlock(pos - 1);
            // A block's length includes its separator. "first" starts at 0 with length 6, so pos 5
            // is its end and becomes 6, where "second" starts. A soft break adds no character, so
            // pos is left alone there.
            if (pos == b.position() + b.length() - 1 && b.next().isValid())
                ++pos; // the paragraph break
        }
    }
};

// The variable must be set before the application object exists, because Qt reads it while setting
// up the platform. QTEST_MAIN would construct the application first.
int main(int argc, char** argv)
{
    // Font sizes in pixels as on a 96 dpi desktop, whatever the test platform reports.
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    TestTextEdit t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ofdtextedit.moc"
