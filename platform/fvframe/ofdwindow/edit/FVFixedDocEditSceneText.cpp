// Text editing in place: the editor over a text group, the new text, the cursor's format in the
// text tab and the write-back of the typed text.
#include "FVDocObjectManager_Ofd.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVEditLog.h"
#include "FVFixedChildFrame.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTextEdit.h"
#include "FVTextEditFormat.h"
#include "FVThemeManager.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const char kTextTabXml[] = "ribbon/ribbon_txtedit.xml";
const char kTextTab[] = "ribbon_tab_txtedittab";

// The screen's physical horizontal resolution (dots per inch) for a widget.
double physicalDpiX(const QWidget* w)
{
    const QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->physicalDotsPerInchX() : 96.0;
}

// The format the ribbon shows for the caret: at a line's start, that of the line's first
// character, which the typed text takes.
QTextCharFormat caretFormat(const QTextEdit* editor)
{
    QTextCursor c = editor->textCursor();
    if (!c.hasSelection() && c.atBlockStart() && !c.atBlockEnd())
        c.movePosition(QTextCursor::NextCharacter);
    return c.charFormat();
}

} // namespace

// ---------------------------------------------------------------- ribbon helpers

// The content widget of ribbon control `id` as a `T`; null when either is missing.
template <typename T>
static T* ribbonWidget(FVRibbonBar* bar, const QString& id)
{
    FVRibbonControl* c = bar ? bar->control(id) : nullptr;
    return c ? qobject_cast<T*>(c->contentWidget()) : nullptr;
}

static void recolourButton(FVFixedDocEditScenePrivate* d, FVRibbonBar* bar, const QColor& colour)
{
    if (auto* b = ribbonWidget<QToolButton>(bar, QStringLiteral("ribbon_txtedit_fontcolor")))
        b->setIcon(d->changeColor(colour, b->icon().pixmap(b->iconSize(), QIcon::Normal, QIcon::Off)));
}

// ---------------------------------------------------------------- opening an editor

// Adds the text tab when no editor is open yet and sets up a new editor in the overlay's scene;
// null when the window has no ribbon to carry the tab.
static FVTextEdit* newEditor(FVFixedDocEditScenePrivate* d, QGraphicsProxyWidget** proxy)
{
    if (!d->m_editProxy && !d->addEditTab(QString::fromLatin1(kTextTabXml), QString::fromLatin1(kTextTab)))
        return nullptr;
    if (!d->q->scene())
        return nullptr;
    // The editor is placed with the view's present scroll values; the write-back maps with them
    // (the view may have moved without telling, e.g. while laying out a new zoom).
    if (FVDocViewScene* v = d->view()) {
        d->m_hScroll = v->horizontalScrollBar()->value();
        d->m_vScroll = v->verticalScrollBar()->value();
    }
    auto* editor = new FVTextEdit;
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setStyleSheet(QStringLiteral("QTextEdit{background:transparent;border:1px solid gray;}"));
    editor->setContentsMargins(0, 0, 0, 0);
    *proxy = d->q->scene()->addWidget(editor);
    // The page view may delete the scene, and the editor with it, before the overlay.
    QObject::connect(*proxy, &QObject::destroyed, d->q, [d, p = *proxy] {
        if (d->m_editProxy == p)
            d->m_editProxy = nullptr;
    });
    return editor;
}

static void connectEditor(FVFixedDocEditScenePrivate* d, QTextEdit* editor)
{
    QObject::connect(editor, &QTextEdit::textChanged, d->q, &FVFixedDocEditScene::onEditTxtChanged);
    QObject::connect(editor, &QTextEdit::cursorPositionChanged, d->q, &FVFixedDocEditScene::onCursorPositionChanged);
}

// The spacing given to the character before a line's last one: its letter spacing in per cent
// and its place (kFvAdvanceProperty, kFvSourceCharProperty), with its font.
struct LineSpacing {
    QTextCharFormat fmt;
    QFont font;
};

// Gives the line's last character, before the cursor, the letter spacing of the one before
// it, so that characters typed after it keep the line's spacing.
static void spaceLineEnd(const QTextCursor& cursor, const LineSpacing& before)
{
    if (!before.fmt.hasProperty(kFvAdvanceProperty))
        return;
    QTextCursor last = cursor;
    last.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    const uint ch = last.selectedText().toUcs4().value(0);
    const uint prev = uint(before.fmt.intProperty(kFvSourceCharProperty));
    QTextCharFormat f = before.fmt;
    f.setProperty(kFvAdvanceProperty, f.doubleProperty(kFvAdvanceProperty) + fvEmAdvance(last.charFormat().font(), ch)
                                          - fvEmAdvance(before.font, prev));
    f.setProperty(kFvSourceCharProperty, int(ch));
    last.mergeCharFormat(f);
}

// The height (pixels) of `block` as `editor` lays it out, without a line distance of its own.
static double laidOutHeight(QTextEdit* editor, const QTextBlock& block)
{
    return editor->document()->documentLayout()->blockBoundingRect(block).height();
}

// Moves the proxy so that the editor shows its first character where the page has it
// (`firstAt`, overlay pixels).
static void placeFirstCharacter(QGraphicsProxyWidget* proxy, QTextEdit* editor, const QPointF& firstAt)
{
    const QPointF shown =
        proxy->pos() + QPointF(editor->viewport()->mapTo(editor, QPoint(0, 0))) + fvCaretRect(editor, 0).topLeft();
    proxy->setGeometry(proxy->geometry().translated(firstAt - shown));
}

// Moves the proxy's top edge up by `lift` pixels and its bottom edge down by twice that.
static void liftProxy(QGraphicsProxyWidget* proxy, double lift)
{
    QRectF g = proxy->geometry();
    g.setTop(g.top() - lift);
    g.setBottom(g.bottom() + 2 * lift);
    proxy->setGeometry(g);
}

void FVFixedDocEditScenePrivate::createTextEdit(int page, int group, const QRectF& rect)
{
    QGraphicsProxyWidget* proxy = nullptr;
    FVTextEdit* editor = newEditor(this, &proxy);
    if (!editor)
        return;
    // Filled unwrapped, so that the lines measure at their own width; wrapping at the page's
    // edge is set once they are in.
    editor->setLineWrapMode(QTextEdit::NoWrap);
    proxy->setGeometry(QRectF(rect.x() - 5, rect.y() - 6, rect.width() + 17, rect.height() + 16));
    m_editPage = page;
    m_editProxy = proxy;
    m_editGroup = group;
    m_isNewText = false;

    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    QTextCharFormat charFmt;
    QTextBlockFormat blockFmt;
    FVDocObjectManager_Ofd* om = manager();
    FVDocViewScene* v = view();
    FVDocument* d = doc();
    if (!om || !v || !d)
        return;
    const float scale = d->getScale();
    const auto runs = om->getText(page, group);
    // The previous character's top in whole and exact view pixels from the group's.
    double prevY = 0, prevExactY = 0, prevW = 0, prevH = 0, lift = 0;
    // The previous character (code point), its place in view pixels and in page units, its font
    // size in page units, and the spacing given to the character before it on the line.
    uint prevCode = 0;
    double prevViewX = 0, prevPageX = 0, prevSize = 0;
    LineSpacing lineSpacing;
    bool firstLine = true;
    QPointF firstAt; // the first character's place in view pixels
    bool hasFirst = false;
    for (const auto& run : runs) {
        const double size = run.first.font.pointSizeF() * 96.0 / 72.0;
        charFmt.setFont(fvEditorFont(run.first.font, scale), QTextCharFormat::FontPropertiesAll);
        charFmt.clearProperty(kFvAdvanceProperty);
        charFmt.clearProperty(kFvSourceCharProperty);
        charFmt.setForeground(QBrush(run.first.color));
        // Spacing and lines are measured as the editor draws: its font at the editor's resolution.
        const QFontMetricsF shown(charFmt.font());
        FVTextInfo* next = nullptr;
        for (FVTextInfo* c = run.second; c; c = next) {
            next = c->next;
            QString ch(QChar(ushort(c->charCode & 0xFFFF)));
            // A character outside the BMP comes as two records of one place: one character here.
            if (ch.at(0).isHighSurrogate() && next && QChar(ushort(next->charCode & 0xFFFF)).isLowSurrogate()) {
                ch += QChar(ushort(next->charCode & 0xFFFF));
                FVTextInfo* low = next;
                next = low->next;
                delete low;
            }
            const QPointF p = v->physicalPagePosToclientViewPos(page, c->rect.topLeft());
            if (!hasFirst) {
                firstAt = p;
                hasFirst = true;
            }
            const double pageX = c->rect.x();
            delete c;
            const double dx = p.x() - rect.x();
            const int dy = qRound(p.y()) - qRound(rect.y());
            const double exactY = p.y() - rect.y();
            qCDebug(lcOfdEdit, "createTextEdit:%s(%.1f,%d) charH:%d", ch.toUtf8().constData(), dx, dy, int(prevH));
            if (dy < prevY + prevH) { // same line
                if (firstLine)
                    lift = lift == 0 ? shown.leading() - exactY : qMax(lift, shown.leading() - exactY);
                if (prevW == 0) {
                    blockFmt.setLeftMargin(dx);
                    cursor.setBlockFormat(blockFmt);
                    cursor.setCharFormat(charFmt);
                    cursor.insertText(ch);
                } else {
                    // The previous character's spacing places this one where the page has it.
                    QTextCharFormat f = cursor.charFormat();
                    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
                    double spacing = (p.x() - prevViewX) / prevW * 100.0;
                    if (spacing == 0)
                        spacing = 1;
                    qCDebug(lcOfdEdit, "lastCharFormat font:%s", f.font().family().toUtf8().constData());
                    lineSpacing = LineSpacing{QTextCharFormat(), f.font()};
                    lineSpacing.fmt.setFontLetterSpacingType(QFont::PercentageSpacing);
                    lineSpacing.fmt.setFontLetterSpacing(spacing);
                    // The distance on the page, which the write-back keeps exactly.
                    if (prevSize > 0) {
                        lineSpacing.fmt.setProperty(kFvAdvanceProperty, (pageX - prevPageX) / prevSize);
                        lineSpacing.fmt.setProperty(kFvSourceCharProperty, int(prevCode));
                    }
                    f.merge(lineSpacing.fmt);
                    cursor.setCharFormat(f);
                    cursor.movePosition(QTextCursor::EndOfLine);
                    charFmt.setFontLetterSpacingType(QFont::PercentageSpacing);
                    charFmt.setFontLetterSpacing(100);
                    qCDebug(lcOfdEdit, "charFormat font:%s", charFmt.font().family().toUtf8().constData());
                    cursor.setCharFormat(charFmt);
                    cursor.insertText(ch);
                }
            } else { // a new line
                if (prevW != 0) {
                    spaceLineEnd(cursor, lineSpacing);
                    lineSpacing = LineSpacing();
                    if (firstLine)
                        liftProxy(proxy, lift);
                    // From the line as laid out: a character drawn from a fallback font makes it
                    // taller than the run's own font says.
                    const double distance = exactY - prevExactY - laidOutHeight(editor, cursor.block());
                    blockFmt.setLineHeight(distance, QTextBlockFormat::LineDistanceHeight);
                    cursor.setBlockFormat(blockFmt);
                    cursor.insertBlock();
                    firstLine = false;
                }
                blockFmt.setLeftMargin(dx);
                blockFmt.setLineHeight(0, QTextBlockFormat::LineDistanceHeight);
                cursor.setBlockFormat(blockFmt);
                cursor.setCharFormat(charFmt);
                cursor.insertText(ch);
            }
            prevCode = ch.toUcs4().value(0);
            prevW = shown.horizontalAdvance(ch);
            prevH = shown.height();
            prevY = dy;
            prevExactY = exactY;
            prevViewX = p.x();
            prevPageX = pageX;
            prevSize = size;
        }
    }
    spaceLineEnd(cursor, lineSpacing);
    if (firstLine)
        liftProxy(proxy, lift);
    if (hasFirst)
        placeFirstCharacter(proxy, editor, firstAt);
    m_editPos = proxy->pos();
    // Typed text wraps at the page's right edge; a line already wider than that keeps its width.
    // The wrapped part moves the lines below it down, in the editor and in the write-back.
    const double room = v->getPageArea(page).right() - v->horizontalScrollBar()->value() - proxy->pos().x() - 14;
    editor->setLineWrapMode(QTextEdit::FixedPixelWidth);
    editor->setLineWrapColumnOrWidth(int(std::ceil(std::max(room, editor->document()->idealWidth() + 1))));
    // Ctrl+Z undoes the user's typing, never the filling: the group's text would go with it.
    editor->document()->clearUndoRedoStacks();
    editor->document()->setModified(false);
    initRibbon();
    m_docWasModified = d->isDocModifyed();
    om->setGroupVisible(page, group, false);
    d->changeDocStatus(true);
    v->updateView(page);
    connectEditor(this, editor);
}

void FVFixedDocEditScenePrivate::createNewTextEdit(int page, const QPointF& pos)
{
    QGraphicsProxyWidget* proxy = nullptr;
    FVTextEdit* editor = newEditor(this, &proxy);
    if (!editor)
        return;
    proxy->setGeometry(QRectF(pos.x(), pos.y(), 10, 20));
    m_editGroup = -1;
    m_isNewText = true;
    m_editProxy = proxy;
    m_editPage = page;
    m_editPos = proxy->pos();
    editor->setFocus(Qt::OtherFocusReason);
    QTextCharFormat fmt;
    FVTheme* theme = FVThemeManager::instance()->theme();
    if (theme)
        fmt.setFontFamily(theme->fontName());
    fmt.setFontPointSize(9.0);
    fmt.setFontLetterSpacingType(QFont::PercentageSpacing);
    fmt.setFontLetterSpacing(100);
    editor->setCurrentCharFormat(fmt);
    // The text tab shows the format the new text is typed in.
    initRibbon();
    connectEditor(this, editor);
    q->onEditTxtChanged();
}

void FVFixedDocEditScenePrivate::handleEditTxtChanged()
{
    QTextEdit* editor = textEditor();
    FVDocViewScene* v = view();
    FVDocument* d = doc();
    if (!m_frame || !v || !d || !editor)
        return;
    const QRect page = v->getPageArea(m_editPage);
    if (!page.isValid())
        return;
    const int right = page.right() - v->horizontalScrollBar()->value();
    const int maxW = int(float(right - m_editProxy->pos().x()) - d->mmConvertToPx(19.1f) * d->getScale());
    int widest = 0;
    for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
        int w = int(b.blockFormat().leftMargin());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QFont font = f.charFormat().font();
            const QFontMetrics fm(font, editor);
            w += font.style() == QFont::StyleNormal ? fm.horizontalAdvance(f.text()) : fm.boundingRect(f.text()).width();
        }
        widest = qMax(widest, w);
    }
    const QSize before = editor->size();
    if (editor->lineWrapMode() == QTextEdit::FixedPixelWidth) {
        // An existing text's editor widens with its lines up to where they wrap, so it never scrolls.
        widest = qMin(qMax(widest, int(std::ceil(editor->document()->idealWidth()))), editor->lineWrapColumnOrWidth());
        editor->resize(widest + 14, 1);
        editor->horizontalScrollBar()->setValue(0);
    } else {
        editor->resize(qMin(widest + 14, maxW), 1);
    }
    qCDebug(lcOfdEdit, "maxLineW:%d, maxW:%d", widest + 14, maxW);
    const QScrollBar* sb = editor->verticalScrollBar();
    qCDebug(lcOfdEdit, "maximum:%d, minimum:%d, height:%d", sb->maximum(), sb->minimum(), editor->height());
    editor->resize(editor->width(), editor->height() + sb->maximum() - sb->minimum());
    if (editor->size() != before)
        q->viewport()->update();
}

// ---------------------------------------------------------------- the text tab

void FVFixedDocEditScenePrivate::handleCursorPosChanged()
{
    QTextEdit* editor = textEditor();
    if (!m_frame || !view() || !doc() || !editor)
        return;
    QTextCharFormat fmt = caretFormat(editor);
    if (editor->toPlainText().isEmpty()) {
        // An emptied editor goes on typing in the format it had.
        fmt = m_lastCharFormat;
        editor->setCurrentCharFormat(fmt);
    }
    FVRibbonBar* bar = ribbonBar();
    auto* fonts = ribbonWidget<QComboBox>(bar, QStringLiteral("ribbon_txtedit_font"));
    if (!fonts)
        return;
    m_syncingRibbon = true;
    const int at = fonts->findText(fmt.font().family(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) {
        fonts->setCurrentIndex(at);
    } else {
        fonts->insertItem(0, fmt.font().family());
        fonts->setCurrentIndex(0);
    }
    auto* sizes = ribbonWidget<QComboBox>(bar, QStringLiteral("ribbon_txtedit_fontsize"));
    if (!sizes) {
        m_syncingRibbon = false;
        return;
    }
    sizes->setEditText(QString::number(fmt.font().pointSizeF(), 'f', 1));
    recolourButton(this, bar, fmt.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : fmt.foreground().color());
    setControlChecked(QStringLiteral("ribbon_txtedit_bold"), editor->fontWeight() == QFont::Bold);
    setControlChecked(QStringLiteral("ribbon_txtedit_underline"), editor->fontUnderline());
    setControlChecked(QStringLiteral("ribbon_txtedit_italic"), editor->fontItalic());
    updateAlignBtn(int(editor->alignment()));
    m_syncingRibbon = false;
    m_lastCharFormat = fmt;
}

void FVFixedDocEditScenePrivate::initRibbon()
{
    QTextEdit* editor = textEditor();
    FVRibbonBar* bar = ribbonBar();
    if (!m_frame || !editor || !bar)
        return;
    auto* fonts = ribbonWidget<QComboBox>(bar, QStringLiteral("ribbon_txtedit_font"));
    if (!fonts)
        return;
    // Filling the lists must not come back as the user's choices.
    const bool wasSyncing = m_syncingRibbon;
    m_syncingRibbon = true;
    fonts->setFocusPolicy(Qt::NoFocus);
    fonts->clear();
    fonts->addItems(QFontDatabase().families());
    const QTextCharFormat fmt = caretFormat(editor);
    const QFont font = editor->toPlainText().isEmpty() ? editor->currentCharFormat().font() : fmt.font();
    const QString family = font.family();
    if (family.isEmpty()) {
        fonts->setCurrentIndex(0);
    } else if (fonts->findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        fonts->setCurrentIndex(fonts->findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else {
        fonts->insertItem(0, family);
        fonts->setCurrentIndex(0);
    }
    auto* sizes = ribbonWidget<QComboBox>(bar, QStringLiteral("ribbon_txtedit_fontsize"));
    if (sizes) {
        sizes->setFocusPolicy(Qt::TabFocus);
        sizes->clear();
        for (int s : QFontDatabase::standardSizes())
            sizes->addItem(QString::number(s));
        if (FVRibbonControl* c = bar->control(QStringLiteral("ribbon_txtedit_fontsize")))
            c->setEditable(true); // also hears the line edit's Enter
        else
            sizes->setEditable(true);
        auto* validator = new QDoubleValidator(sizes);
        validator->setDecimals(2);
        sizes->setValidator(validator);
        sizes->setEditText(QString::number(font.pointSizeF(), 'f', 1));
        recolourButton(this, bar,
                       fmt.foreground().style() == Qt::NoBrush ? editor->textColor() : fmt.foreground().color());
        setControlChecked(QStringLiteral("ribbon_txtedit_bold"), font.weight() == QFont::Bold);
        setControlChecked(QStringLiteral("ribbon_txtedit_underline"), font.underline());
        setControlChecked(QStringLiteral("ribbon_txtedit_italic"), font.italic());
        updateAlignBtn(int(editor->alignment()));
        if (FVDocViewScene* v = view())
            setControlChecked(QStringLiteral("object_button_addText"), v->tool() == 36);
    }
    m_syncingRibbon = wasSyncing;
}

void FVFixedDocEditScenePrivate::updateAlignBtn(int alignment)
{
    // Shows the alignment only; the three alignment commands apply it.
    if (!m_frame || !textEditor())
        return;
    setControlChecked(QStringLiteral("ribbon_txtedit_alignleft"), alignment & Qt::AlignLeft);
    setControlChecked(QStringLiteral("ribbon_txtedit_aligncenter"), (alignment & Qt::AlignCenter) == Qt::AlignCenter);
    setControlChecked(QStringLiteral("ribbon_txtedit_alignright"), alignment & Qt::AlignRight);
}

QPixmap FVFixedDocEditScenePrivate::changeColor(const QColor& colour, const QPixmap& pixmap) const
{
    const QImage src = pixmap.toImage();
    QImage out(src.width(), src.height(), QImage::Format_ARGB32);
    QColor c = colour;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            c.setAlpha(qAlpha(src.pixel(x, y)));
            out.setPixel(x, y, c.rgba());
        }
    return QPixmap::fromImage(out);
}

void FVFixedDocEditScenePrivate::onTextRibbonEvent(const QString& id, const QString& eventName,
                                                   const QList<void*>& values)
{
    QTextEdit* editor = textEditor();
    FVRibbonBar* bar = ribbonBar();
    const bool clicked = eventName == QLatin1String("clicked()");
    // Character commands change one property of the format at the cursor and set it back whole.
    auto setFormat = [&](const std::function<void(QTextCharFormat&)>& change, bool focus) {
        if (!editor)
            return;
        QTextCharFormat f = editor->currentCharFormat();
        change(f);
        editor->setCurrentCharFormat(f);
        if (focus)
            editor->setFocus(Qt::OtherFocusReason);
    };
    const bool one = values.size() == 1;
    auto flag = [&]() { return one && values[0] && *static_cast<bool*>(values[0]); };
    if (id == QLatin1String("ribbon_txtedit_font") && eventName == QLatin1String("currentIndexChanged(QString)") && one
        && values[0]) {
        const QString family = *static_cast<QString*>(values[0]);
        setFormat([&](QTextCharFormat& f) { f.setFontFamily(family); }, true);
    } else if (id == QLatin1String("ribbon_txtedit_fontsize")
               && ((eventName == QLatin1String("currentIndexChanged(int)") && one)
                   || eventName == QLatin1String("editingFinished()"))) {
        // A typed size confirmed with Enter carries no value: it is applied all the same.
        auto* sizes = ribbonWidget<QComboBox>(bar, id);
        bool ok = false;
        const double pt = sizes ? sizes->currentText().toDouble(&ok) : 0;
        if (ok && pt > 0)
            setFormat([&](QTextCharFormat& f) { f.setFontPointSize(pt); }, true);
    } else if (id == QLatin1String("ribbon_txtedit_bold") && eventName == QLatin1String("clicked(bool)") && one) {
        const bool on = flag();
        setFormat([&](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); }, false);
    } else if (id == QLatin1String("ribbon_txtedit_underline") && eventName == QLatin1String("clicked(bool)") && one) {
        const bool on = flag();
        setFormat([&](QTextCharFormat& f) { f.setFontUnderline(on); }, false);
    } else if (id == QLatin1String("ribbon_txtedit_italic") && eventName == QLatin1String("clicked(bool)") && one) {
        const bool on = flag();
        setFormat([&](QTextCharFormat& f) { f.setFontItalic(on); }, false);
    } else if (id == QLatin1String("ribbon_txtedit_fontcolor") && clicked) {
        const QColor c = QColorDialog::getColor(QColor(), q);
        if (!c.isValid())
            return;
        setFormat([&](QTextCharFormat& f) { f.setForeground(QBrush(c)); }, true);
        recolourButton(this, bar, c);
    } else if (clicked
               && (id == QLatin1String("ribbon_txtedit_alignleft") || id == QLatin1String("ribbon_txtedit_aligncenter")
                   || id == QLatin1String("ribbon_txtedit_alignright"))) {
        const Qt::Alignment a = id.endsWith(QLatin1String("left"))     ? Qt::AlignLeft
                                : id.endsWith(QLatin1String("center")) ? Qt::AlignCenter
                                                                        : Qt::AlignRight;
        updateAlignBtn(int(a));
        if (editor)
            editor->setAlignment(a);
    } else if (id == QLatin1String("ribbon_txtedit_exit") && clicked) {
        endEdit(0);
        if (m_frame)
            m_frame->dynamicCall(QStringLiteral("onMoveaction"), {});
    } else if (id == QLatin1String("ribbon_txtedit_addtxt") && clicked) {
        // The text is written back, then the window's own add-text command arms the new-text tool.
        endEdit(0);
        auto* addText = ribbonWidget<QAbstractButton>(ribbonBar(), QStringLiteral("object_button_addText"));
        if (addText && addText->isEnabled())
            addText->click();
    }
}

// ---------------------------------------------------------------- write-back

bool FVFixedDocEditScenePrivate::textChanged() const
{
    const QTextEdit* editor = textEditor();
    return editor && editor->document()->isModified();
}

bool FVFixedDocEditScenePrivate::writeBackText(bool keepOnFailure)
{
    QTextEdit* editor = textEditor();
    FVDocObjectManager_Ofd* om = manager();
    FVDocViewScene* v = view();
    FVDocument* d = doc();
    const QRect area = v ? v->getPageArea(m_editPage) : QRect();
    bool written = true;
    if (!editor || !om || !d || !area.isValid()) {
        // Nothing can be written: the group shows as it was.
        if (om && !m_isNewText && m_editGroup >= 0)
            om->setGroupVisible(m_editPage, m_editGroup, true);
        written = false;
    } else if (!m_isNewText && !textChanged()) {
        // Nothing changed: the group shows again and the document is as it was.
        om->setGroupVisible(m_editPage, m_editGroup, true);
        d->changeDocStatus(m_docWasModified);
    } else {
        const QList<FVDocObjectManager_Ofd::FontInfo> runs =
            fvTextRuns(editor, m_editPos, d->getScale(), physicalDpiX(q),
                       [&](const QPointF& overlay) {
                           const QPointF pagePx = overlay + QPointF(m_hScroll - area.left(), m_vScroll - area.top());
                           return v->viewPagePosTophysicalPagePos(m_editPage, pagePx);
                       });
        if (m_isNewText) {
            for (const FVDocObjectManager_Ofd::FontInfo& r : runs)
                written = (r.text.trimmed().isEmpty() || om->createTextBlock(m_editPage, r)) && written;
        } else {
            written = om->setGroupContent(m_editPage, m_editGroup, runs);
        }
        if (written)
            d->changeDocStatus(true);
    }
    if (!written && keepOnFailure)
        return false;
    if (q->scene())
        q->scene()->clear();
    m_groupRects.clear();
    m_editProxy = nullptr;
    q->loadGroup();
    return written;
}
