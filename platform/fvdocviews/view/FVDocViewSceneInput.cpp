// The page view's input: the tools, mouse, wheel and keys.
#include "FVDocViewScene.h"
#include "FVDocViewSceneParts.h"
#include "FVLauncher.h"
#include "FVMenuStyle.h"
#include "FVMessageBox.h"

#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocRenderQueue.h"
#include "FVDocViewsLog.h"
#include "FVDocViewPageCached.h"
#include "FVDocument.h"
#include "FVStatusBar.h"
#include "FVServerWindow.h"
#include "FVUtil.h"
#include "Log.h"
#include "fixdoc/fixdocument.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {
using FVDocViewSceneParts::kMaxScale;
using FVDocViewSceneParts::kMinScale;

// Tool 5 covers shapes that are not rectangles too, but drawPress takes those presses first, so
// with tool 5 a rectangle is started just for the shapes whose gesture is Gesture::Rect.
bool isRectTool(int tool)
{
    return tool == 5 || (tool >= 24 && tool <= 32);
}
// Highlight, underline, squiggly underline and strike-out mark the text a drag runs over.
bool isTextMarkTool(int tool) { return tool >= 7 && tool <= 10; }
// The revision mark each revision tool draws (comment, deletion, replacement, insertion,
// increase and reduce spacing, move forward, move back, move).
int revisionTypeOfTool(int tool)
{
    // Indexed by tool - 24, so the order has to follow the tool numbers: tool 26 reads types[2],
    // which is 25. The index is not checked here; callers test for 24 to 32 first, as
    // finishRectTool does.
    static const int types[] = {22, 23, 25, 24, 18, 19, 21, 20, 26};
    return types[tool - 24];
}
} // namespace

// Ends whatever the old tool had in progress before the new one takes over. The editor is
// committed while m_tool still holds the old tool, because closing it can emit annotFinished; the
// assignment below then has the last word even if a slot called directly changes the tool.
void FVDocViewScene::setTool(int tool)
{
    // What is typed is kept; a stroke half drawn is not.
    commitTextEditor();
    // drawMove and drawRelease take a non-empty m_stroke for a gesture in progress, so points left
    // here would be carried on by the next drawing tool.
    m_stroke.clear();
    m_tool = tool;
    m_rubber = QRect();
    // With this cleared, the release of a button still held during the change is ignored instead
    // of being finished by the new tool.
    m_pressed = false;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (tool == 0)
        shape = Qt::OpenHandCursor;
    else if (tool == 3 || isTextMarkTool(tool))
        shape = Qt::IBeamCursor;
    else if (tool == 4 || tool == 6 || isRectTool(tool) || (tool >= 20 && tool <= 23) || tool == 37)
        shape = Qt::CrossCursor;
    viewport()->setCursor(shape);
    if (tool != 3)
        clearSelection();
}

// Records where the press fell, then offers it to one handler after another; the first that takes
// it returns. The position, page and page point are set before the branches because drawPress
// reads m_pressPage and the release handler goes back to m_pressUnit.
void FVDocViewScene::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    m_pressPos = m_lastPos = e->pos();
    m_pressPage = getPageNoByPos(e->pos());
    m_pressUnit = m_pressPage > 0 ? clientViewPosTophysicalPagePos(m_pressPage, e->pos()) : QPointF();
    if (e->button() == Qt::RightButton) {
        // A right click undoes one thing at a time. During a pen stroke the first click drops the
        // stroke and the next ends the pen; the menus further down come up when nothing is left to
        // give up.
        if (cancelDrawing())
            return;
        if (drawingType() == ANNOT_PEN || drawingType() == ANNOT_HANDWRITING) {
            emit annotFinished(); // the pen draws stroke after stroke until another button ends it
            return;
        }
        if (m_tool == 4 || m_tool == 6 || (m_tool >= 20 && m_tool <= 23)) {
            emit SignFinished();   // given up
            return;
        }
        // A rectangle dragged up or to the left has a negative width or height and so is not
        // valid; m_pressed catches that case.
        if (m_rubber.isValid() || m_pressed) {
            m_rubber = QRect();
            m_pressed = false;
            if (isTextMarkTool(m_tool))
                clearSelection();
            viewport()->update();
            return;
        }
        if (m_doc && m_pressPage > 0) {
            // Signatures are looked up before annotations, so where the two overlap the
            // signature's menu is the one shown.
            if (FVDocSignatureManager* sm = m_doc->getSignatureManager()) {
                const int idx = sm->signAt(m_pressPage, m_pressUnit);
                if (idx >= 0) {
                    // The last argument tells whether this is the last signature in the manager's
                    // order: with three signatures it is true for index 2.
                    emit rightSignMenu(e->globalPos(), sm->getSignInfo(idx).text2, idx == sm->signCount() - 1);
                    return;
                }
            }
            if (FVDocAnnotManager* am = m_doc->getAnnotManager()) {
                stAnnotMark mark;
                am->getAnnotAtPos(m_pressUnit, m_pressPage, &mark);
                if (!mark.creator.isEmpty() || mark.handle) {
                    emit rightAnnotMenu(e->globalPos(), enAnnotType(mark.type));
                    return;
                }
            }
        }
        emit contextMenu();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    if (m_text.editor) {
        commitTextEditor(); // a click beside the editor ends the typing
        return;
    }
    // Strokes, segments, vertex paths and notes end here and leave m_pressed false; their moves
    // and releases are handled through m_stroke instead.
    if (drawPress(e))
        return;
    m_pressed = true;
    if (m_tool == 0) {
        viewport()->setCursor(Qt::ClosedHandCursor);
    } else if (m_tool == 3 || isTextMarkTool(m_tool)) {
        clearSelection();
        if (m_pressPage > 0) {
            m_selAnchorPage = m_pressPage;
            m_selAnchor = m_pressUnit;
        }
    } else if (isRectTool(m_tool) && m_pressPage > 0) {
        // One point makes a rectangle one pixel wide and high, which is not null. The release
        // therefore treats a click without a drag as a rectangle too, which text boxes and
        // insertions depend on.
        m_rubber = QRect(e->pos(), e->pos());
    }
}

void FVDocViewScene::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint delta = e->pos() - m_lastPos;
    // Moved on with each event after delta is taken, so delta is the step since the previous event
    // and panning adds up small steps.
    m_lastPos = e->pos();
    // Asked before the button test, because the open end of a vertex path follows the pointer with
    // no button held.
    if (drawMove(e))
        return;
    if (!m_pressed || !(e->buttons() & Qt::LeftButton))
        return;
    if (m_tool == 0) {
        // The scroll value goes against the pointer so that the page follows the hand: a move 10
        // pixels right lowers it by 10.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
    } else if (m_tool == 3 && m_selAnchorPage > 0) {
        // The selection may run over several pages. In the gaps between them the last page
        // reached, or the anchor's page at first, supplies the coordinates, so the focus point can
        // lie outside that page.
        int page = getPageNoByPos(e->pos());
        if (page <= 0)
            page = m_selFocusPage > 0 ? m_selFocusPage : m_selAnchorPage;
        m_selFocusPage = page;
        m_selFocus = clientViewPosTophysicalPagePos(page, e->pos());
        viewport()->update();
    } else if (isTextMarkTool(m_tool) && m_selAnchorPage > 0) {
        // A mark stays on the page it started on; what it will cover shows as a selection.
        m_selFocusPage = m_selAnchorPage;
        m_selFocus = clientViewPosTophysicalPagePos(m_selAnchorPage, clampToPage(m_selAnchorPage, e->pos()));
        viewport()->update();
    } else if (!m_rubber.isNull()) {
        // The rectangle stays on the page it started on.
        const QRect pr = pageRectInViewport(m_pressPage);
        QPoint p = e->pos();
        p.setX(qBound(pr.left(), p.x(), pr.right()));
        p.setY(qBound(pr.top(), p.y(), pr.bottom()));
        // The top left stays at the press point, so a drag up or left leaves the rectangle inside
        // out until the release normalizes it.
        m_rubber.setBottomRight(p);
        viewport()->update();
    }
}

void FVDocViewScene::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // drawRelease has to come before the m_pressed test, since a drawing press does not set
    // m_pressed.
    if (drawRelease(e) || !m_pressed)
        return;
    m_pressed = false;
    // The distance is the sum of both offsets: 1 across and 1 down is still a click, 2 across and
    // 1 down is a drag.
    const bool click = (e->pos() - m_pressPos).manhattanLength() < 3;
    if (m_tool == 0) {
        viewport()->setCursor(Qt::OpenHandCursor);
        // The page point saved at the press is used because the hand may have scrolled the page by
        // a pixel or two since.
        if (click && m_pressPage > 0)
            openAnnotAt(m_pressPage, m_pressUnit);
        return;
    }
    if (m_tool == 3) {
        if (click) {
            clearSelection();
            if (m_pressPage > 0)
                openAnnotAt(m_pressPage, m_pressUnit);
        }
        return;
    }
    if (isTextMarkTool(m_tool)) {
        // Copied before clearSelection, which ends the selection this anchor belongs to.
        const int page = m_selAnchorPage;
        clearSelection();
        if (!click && page > 0)
            finishTextMark(page, m_pressUnit, clientViewPosTophysicalPagePos(page, clampToPage(page, e->pos())));
        return;
    }
    if (!m_rubber.isNull()) {
        const QRect r = m_rubber.normalized();
        // Cleared before finishRectTool, which may open an editor or emit signals, so that nothing
        // run from there finds a rectangle still being dragged.
        m_rubber = QRect();
        viewport()->update();
        // QRect's bottom right is its last pixel inside, so a click gives two equal corners and a
        // rectangle of zero size in page units. The second normalizing keeps the sides positive
        // whichever way the mapping turns the corners.
        const QRectF u = QRectF(clientViewPosTophysicalPagePos(m_pressPage, r.topLeft()),
                                clientViewPosTophysicalPagePos(m_pressPage, r.bottomRight())).normalized();
        finishRectTool(m_pressPage, u);
        return;
    }
    const int page = getPageNoByPos(e->pos());
    // A release outside the pages places nothing and emits nothing, so the placing tool stays
    // armed for another try.
    if (page <= 0)
        return;
    const QPointF unit = clientViewPosTophysicalPagePos(page, e->pos());
    if (m_tool == 4 || m_tool == 6) {
        // The seal is centred under the pointer, as the placing tools' pictures are.
        if (m_doc && m_sign)
            if (FVDocSignatureManager* sm = m_doc->getSignatureManager())
                sm->addSignature(page,
                                 unit - QPointF(m_doc->mmConvertToPx(m_sign->widthMM),
                                                m_doc->mmConvertToPx(m_sign->heightMM)) / 2,
                                 m_sign, m_tool == 6);
        updateView(-1);
        emit SignFinished();
    } else if ((m_tool >= 20 && m_tool <= 23) || m_tool == 37) {
        placeAt(page, unit);
    }
}

void FVDocViewScene::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (drawDoubleClick(e))
        return;
    // Qt sends the double-click event in place of the second press. Passing it on as a press keeps
    // the second of two quick clicks from being lost.
    mousePressEvent(e);
}

QRectF FVDocViewScene::insertionPlace(int page, const QPointF& at) const
{
    // The line of text under the click, else a line of 12 pt text (16 page units) around it.
    for (const PageChar& c : pageChars(page))
        if (c.rect.contains(at))
            return QRectF(at.x(), c.rect.top(), 0, c.rect.height());
    // The width is zero by intent. A click at (50, 100) off the text gives (50, 92) with height
    // 16, and that height carries it past the size test in finishRectTool.
    return QRectF(at.x(), at.y() - 8, 0, 16);
}

// Turns a dragged rectangle, in page units, into what the tool makes. annotFinished is emitted
// here just for marks that are complete at once; where text is still to be typed, the editor emits
// it on closing, and a link goes out through addLinkAnnot alone.
void FVDocViewScene::finishRectTool(int page, const QRectF& dragged)
{
    if (!m_doc || page <= 0)
        return;
    QRectF u = dragged;
    FVDocAnnotManager* am = m_doc->getAnnotManager();
    int type = -1;
    if (m_tool == 5)
        type = am && am->getAnnotationArg() ? am->getAnnotationArg()->type : 0;
    else if (m_tool >= 24 && m_tool <= 32)
        type = revisionTypeOfTool(m_tool);
    if (type == ANNOT_LINK) {
        const QVector<QPointF> corners{u.topLeft(), u.topRight(), u.bottomRight(), u.bottomLeft()};
        QVector<QPoint> pts;
        for (const QPointF& c : corners)
            pts << c.toPoint();
        emit addLinkAnnot(pts, page);
        return;
    }
    if (type == ANNOT_FREETEXT) {
        // A click without a drag makes a box of a usual size; the text is typed into it.
        const QRectF box = u.width() < 8 || u.height() < 8 ? QRectF(u.topLeft(), QSizeF(160, 40)) : u;
        // The null handle makes closeTextEditor create the annotation from the typed text, so a
        // box left blank or dropped with Escape adds nothing to the page.
        openTextEditor(page, box, nullptr, QString(), true);
        return;
    }
    // An insertion marks a place, not a stretch of text: a click is enough.
    if (type == ANNOT_REVISE_INSERTION && u.width() < 1 && u.height() < 1)
        u = insertionPlace(page, u.center());
    // Both sides must be under one unit to count as a click, so a flat drag of 50 by 0 still makes
    // a mark. Returning without annotFinished keeps the tool armed.
    if (u.width() < 1 && u.height() < 1)
        return;
    if (am) {
        const QVector<QPointF> corners{u.topLeft(), u.topRight(), u.bottomRight(), u.bottomLeft()};
        void* mark = am->addAnnot(page, type, u, corners);
        if (mark && type == ANNOT_REVISE_COMMENT) {
            // The comment is asked for beside its mark.
            updateView(page);
            // Given the mark's handle, the editor stores the text as its note. The mark already
            // exists, so Escape drops the text and not the mark.
            openTextEditor(page, u, mark, QString(), true);
            return;
        }
    }
    updateView(page);
    emit annotFinished();
}

void FVDocViewScene::finishTextMark(int page, const QPointF& from, const QPointF& to)
{
    FVDocAnnotManager* am = m_doc ? m_doc->getAnnotManager() : nullptr;
    if (!am)
        return;
    const QList<PageChar>& chars = pageChars(page);
    // A negative index means no character was found. After the swap it is in first, so the single
    // test of first below covers both ends.
    int first = charIndexAt(page, from), last = charIndexAt(page, to);
    if (first > last)
        std::swap(first, last);
    // The nearest characters of a drag beside the text are not under it: the drag has to
    // touch one of them (a few units of slack for a drag just above or below a line).
    const QRectF dragged = QRectF(from, to).normalized().adjusted(-2, -2, 2, 2);
    // The slack also gives a level drag some height, without which intersects would find nothing:
    // (10, 50) to (60, 50) is tested as 8 to 62 by 48 to 52.
    bool touched = false;
    for (int i = qMax(0, first); i <= last && !touched; ++i)
        touched = dragged.intersects(chars[i].rect);
    if (first < 0 || !touched) {
        FVStatusBar::showMessage(QCoreApplication::translate("FVDocViewScene", "拖动经过的地方没有文字，未添加标记"),
                                 this);
        viewport()->update();
        return;
    }
    // One quadrilateral per line of the range, corners clockwise from the top left of the
    // text as read: a line running down the page starts at its box's top right.
    QVector<QPointF> quads;
    QRectF bound, line;
    int lineNo = chars[first].line, direction = chars[first].direction;
    // Closes the current line: adds its four corners to quads, widens bound by it and empties it
    // for the next. A line whose characters all have empty boxes adds nothing.
    const auto flush = [&] {
        if (line.isEmpty())
            return;
        const QPointF corners[] = {line.topLeft(), line.topRight(), line.bottomRight(), line.bottomLeft()};
        // Counts quarter turns, with 4 added because % keeps the sign in C++. A direction of 90
        // gives 1 and starts at the top right; -90 gives -1, then 3, and starts at the bottom
        // left.
        const int start = ((direction / 90) % 4 + 4) % 4;
        for (int k = 0; k < 4; ++k)
            quads << corners[(start + k) % 4];
        bound |= line;
        line = QRectF();
    };
    for (int i = first; i <= last; ++i) {
        const PageChar& c = chars[i];
        if (c.line != lineNo) {
            flush();
            lineNo = c.line;
            direction = c.direction;
        }
        // An empty box that still has a position would stretch the line out to it, so it is left
        // out.
        if (!c.rect.isEmpty())
            line |= c.rect;
    }
    // No change of line follows the last one, so it is closed here.
    flush();
    if (quads.isEmpty())
        return;
    // The four text mark types must be consecutive and in the order of tools 7 to 10: tool 9 gives
    // ANNOT_HIGHLIGHT + 2.
    am->addAnnot(page, ANNOT_HIGHLIGHT + (m_tool - 7), bound, quads);
    updateView(page);
    emit annotFinished();
}

// Puts the current tool's picture on the page, centred on the given point. The tool decides the
// image, its size and whether signing follows; a tool with no image set returns without
// annotFinished.
void FVDocViewScene::placeAt(int page, const QPointF& unit)
{
    if (!m_doc)
        return;
    if (m_tool == 37) {
        // Image objects belong to the OFD object manager of the derived view's document.
        // Called by name: only the OFD object manager places images, and only once it offers it.
        QObject* om = m_doc->getObjectManager();
        // indexOfMethod compares normalized signatures, so the string has no spaces, and the
        // arguments below have to match its types in number and order.
        if (om && om->metaObject()->indexOfMethod("addImageObject(int,QPointF,QString)") >= 0)
            QMetaObject::invokeMethod(om, "addImageObject", Q_ARG(int, page), Q_ARG(QPointF, unit),
                                      Q_ARG(QString, m_imagePath));
        updateView(page);
        emit objectFinished();
        return;
    }
    QPixmap* image = nullptr;
    QSizeF sizeUnits;
    QString sealId;
    bool applySign = false;
    if (m_tool == 20 && m_chapter) {
        image = m_chapter->image;
        applySign = m_chapter->applySign;
    } else if (m_tool == 21 && m_perSeal) {
        image = m_perSeal->image;
        sealId = m_perSeal->id;
        sizeUnits = QSizeF(m_doc->mmConvertToPx(m_perSeal->widthMM), m_doc->mmConvertToPx(m_perSeal->heightMM));
    } else if ((m_tool == 22 || m_tool == 23) && m_stamp) {
        image = m_stamp->image;
        applySign = m_stamp->applySign;
        if (m_stamp->keepRatio)
            sizeUnits = QSizeF(m_doc->mmConvertToPx(m_stamp->width), m_doc->mmConvertToPx(m_stamp->height));
        else
            sizeUnits = QSizeF(m_stamp->width, m_stamp->height);
    }
    if (!image || image->isNull())
        return;
    // sizeUnits starts out invalid and tool 20 leaves it so; the image's pixel size then serves as
    // page units.
    if (!sizeUnits.isValid() || sizeUnits.isEmpty())
        sizeUnits = image->size();
    // The height follows from the width and the image: 120 units wide with a 300 by 200 picture
    // gives 80. The tool is tested as well because m_stamp may be set while tool 20 or 21 is
    // active.
    if (m_stamp && m_tool >= 22 && m_stamp->keepRatio && !image->isNull())
        sizeUnits.setHeight(sizeUnits.width() * image->height() / qMax(1, image->width()));
    const QRectF rect(unit - QPointF(sizeUnits.width(), sizeUnits.height()) / 2, sizeUnits);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image->save(&buf, "PNG");
    void* handle = nullptr;
    if (FVDocAnnotManager* am = m_doc->getAnnotManager())
        handle = am->addStampAnnot(page, rect, png, sealId);
    updateView(page);
    // A null handle means no stamp was added, so there is nothing for the signing to refer to.
    if (applySign && handle) {
        stMakeSealData data;
        data.image = *image;
        data.fromImage = true;
        emit startUseSign(page, unit.toPoint(), handle, data);
    }
    emit annotFinished();
}

void FVDocViewScene::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y();
    if (e->modifiers() & Qt::ControlModifier) {
        if (!m_doc || dy == 0)
            return;
        // Zoom about the point under the pointer.
        const QPoint pos = e->position().toPoint();
        // The page point has to be read at the old scale. After setScale it is mapped back, and
        // the scroll bars take up the difference: a point now at 230 under a pointer at 200
        // scrolls by 30. This needs the layout to be rescaled by the time setScale returns.
        const int page = getPageNoByPos(pos);
        const QPointF unit = page > 0 ? clientViewPosTophysicalPagePos(page, pos) : QPointF();
        // A wheel step of 120 multiplies the scale by 1.1 and -120 divides it by 1.1, so a step up
        // and one down cancel out within the limits. Finer wheels get a matching fraction.
        const float s = qBound(kMinScale, float(viewScale() * std::pow(1.1, dy / 120.0)), kMaxScale);
        m_zoomMode = 4;
        m_doc->setScale(s);
        if (page > 0) {
            const QPointF now = physicalPagePosToclientViewPos(page, unit);
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(now.x() - pos.x()));
            verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(now.y() - pos.y()));
        }
        e->accept();
        return;
    }
    if (m_readMode % 2 && dy != 0 && !(e->modifiers() & Qt::ShiftModifier)) {
        // Page by page: past either end of the page the next or previous one comes.
        QScrollBar* v = verticalScrollBar();
        // Odd read modes show one row at a time, and a row may hold several pages. When the row
        // fits the view, the scroll bar's minimum and maximum coincide and a wheel event turns the
        // page at once.
        const int row = displayRow();
        if (dy < 0 && v->value() >= v->maximum() && row + 1 < m_layout.rowCount()) {
            gotoPage(m_layout.row(row + 1).pages.first(), QPoint(-1, -1));
            return;
        }
        if (dy > 0 && v->value() <= v->minimum() && row > 0) {
            gotoPage(m_layout.row(row - 1).pages.first(), QPoint(-1, -1));
            // Going back enters the earlier row at its bottom, so reading continues upwards. It
            // has to follow gotoPage, when the scroll range is that of the new row.
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            return;
        }
    }
    QAbstractScrollArea::wheelEvent(e);
}

void FVDocViewScene::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy)) {
        copyShortCut();
        return;
    }
    const int n = m_layout.pageCount();
    switch (e->key()) {
    // The first and the last page, as the ribbon's buttons, in every read mode.
    case Qt::Key_Home:
        if (n > 0)
            gotoPage(1, QPoint(-1, -1));
        return;
    case Qt::Key_End:
        if (n > 0)
            gotoPage(n, QPoint(-1, -1));
        return;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        // In the row-by-row modes the key is used up even at the first or last row; in the other
        // modes the base class scrolls.
        if (m_readMode % 2) {
            const int row = displayRow() + (e->key() == Qt::Key_PageDown ? 1 : -1);
            if (row >= 0 && row < m_layout.rowCount())
                gotoPage(m_layout.row(row).pages.first(), QPoint(-1, -1));
            return;
        }
        break;
    case Qt::Key_Delete:
        // With nothing deleted, the key goes on to the base class.
        if (deleteSelectedAnnot())
            return;
        break;
    case Qt::Key_F11:
        emit fullScreenRead();
        return;
    case Qt::Key_Escape:
        // Giving up a placing tool comes first, so in full screen this Escape ends the tool and
        // does not also leave full screen.
        if (m_tool == 4 || m_tool == 6 || (m_tool >= 20 && m_tool <= 23)) {
            emit SignFinished();
            return;
        }
        // Escape leaves full-screen reading, as F11 does.
        if (m_fullScreen) {
            emit fullScreenRead();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(e);
}
