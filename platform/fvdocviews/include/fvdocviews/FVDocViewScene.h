// Page view base: lays out, renders, scrolls and zooms the pages of one document,
// handles the tools a derived view leaves to it and emits the view signals.
//
// Coordinates: viewport pixels; content pixels (viewport + scroll values);
// view pixels relative to a page's top-left at the current zoom and rotation;
// page units (1/96 inch, origin at the unrotated page's top-left).
#ifndef FVDOCVIEWSCENE_H
#define FVDOCVIEWSCENE_H

#include "FVDocPageLayout.h"
#include "FVDocOutlineManager.h"
#include "FVDocRecords.h"
#include "OESRecords.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QVariantMap>
#include <QVector>
#include <atomic>
#include <memory>

class FVDocument;
class FVDocViewPageCached;
class FVDocRenderQueue;
class QAction;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QWindow;

class FVDocViewScene : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit FVDocViewScene(QWidget* parent = nullptr);
    ~FVDocViewScene() override;

    virtual void setTool(int tool);
    virtual void loadDoc(FVDocument* doc);
    virtual void copyShortCut();
    virtual void createContextMenu();
    // The page area's context menu both page views share, a child of `owner`: in full-screen
    // reading only "退出全屏"; else full screen, the document link where `offerLink`, favourites
    // for a local document, the view's own `extra` entries (the menu takes them) and the zoom,
    // layout, size and turn submenus. An entry whose ribbon control `toolEnabled` names with a
    // value other than 1 is disabled; a chosen shared entry leaves as rightContextMenu(n).
    QMenu* buildPageMenu(QWidget* owner, const QVariantMap& toolEnabled, bool offerLink,
                         const QList<QAction*>& extra);
    // The page menus' style sheet.
    static QString pageMenuStyle();

    int tool() const { return m_tool; }
    FVDocument* getDoc() const;
    int curPageNo() const { return m_curPage; }
    int firstPageNo() const;

    void gotoPage(int page, const QPoint& viewPos = QPoint(-1, -1));
    // Go-to actions move the view (and zoom when the action says); links open on the desktop.
    void doAction(FVDocActionManager::ActionInfo action);
    int getPageNoByPos(const QPoint& viewportPt) const;
    QRect getPageArea(int page) const;
    QRect displayArea(int page) const;
    QPointF clientViewPosTophysicalPagePos(int page, const QPointF& viewportPt) const;
    QPointF physicalPagePosToclientViewPos(int page, const QPointF& pagePt) const;
    QPointF viewPagePosTophysicalPagePos(int page, const QPointF& viewPagePt) const;
    QPointF physicalPagePosToviewPagePos(int page, const QPointF& pagePt) const;

    void updateView(int page);
    // Bumped by every updateView(); tests read the order of repaints from it.
    quint64 viewGeneration() const { return m_generation; }
    void reset();
    // What the view says on a page whose content the engine refused (e.g. a part over
    // its size limit); empty for a page that renders.
    QString refusalText(int page) const;
    bool isFullScreenRead() const { return m_fullScreen; }
    void setFullScreenRead(bool on) { m_fullScreen = on; }

    int readMode() const { return m_readMode; }
    void changeReadMode(int mode);
    int zoomMode() const { return m_zoomMode; }
    void changeZoomMode(int mode);
    bool dispCover() const { return m_dispCover; }
    void setdispCover(bool on);
    void initFinished();
    // Asks for the tiles the view shows, before its first paint, so that they render while the
    // window finishes its set-up and paints: now, and again as a window not yet on screen is
    // exposed with its final size.
    void startRendering();
    void initAction();
    void adaptPageRegion(int page, const QPointF& from, const QPointF& to);

    // Ends typing into a new text box or a note: what was typed is kept.
    void commitTextEditor();

    void setMaskAnnotVisible(enAnnotType type, bool visible);
    bool maskAnnotVisible(enAnnotType type) const;
    void setReviseVisible(bool visible);
    bool reviseVisible() const { return m_reviseVisible; }
    void preRevise();
    void nextRevise();
    void selectedAnnot(void* handle);
    void unSelectedAnnot();
    void* selectedAnnotHandle() const { return m_selectedAnnot; }
    // Removes the selected annotation where the document allows annotating; true when removed.
    bool deleteSelectedAnnot();
    void setHighLightText(FVTextInfo* chain, HighlightType type);
    FVTextInfo* getHighLightText() const { return m_highlight; }
    HighlightType highLightType() const { return m_highlightType; }

    void setSimpleSign(stSignature* record);
    void setChapterPixmap(stChapterInfo* info);
    void setPerSeal(stPerSealInfo* info);
    void setStamp(stStampInfo* info);
    void setImageObjectPath(const QString& path);
    void doKeywordSign();

    // Text selection of the select tool.
    QString selectedText() const;
    bool hasSelectedText() const { return m_selFocusPage > 0 && m_selAnchorPage > 0 && !selectedText().isEmpty(); }
    void selectText(int fromPage, const QPointF& fromPt, int toPage, const QPointF& toPt);
    void clearSelection();

    // The tile renders (tests and timing look at what they cancelled).
    FVDocRenderQueue* renderQueue() const { return m_queue; }
    // True while visible tiles, or those of the screen a page down shows, are still being rendered.
    bool isRendering() const;
    // True when what the screen shows of every page is rendered at the current zoom.
    bool screenRendered() const { return missingTiles().isEmpty(); }

signals:
    void contextMenu();
    void rightContextMenu(int entry);
    void annotFinished();
    void SignFinished();
    void startUseSign(int pageno, QPoint pos, void* annot, stMakeSealData sealData);
    void rightSignMenu(QPoint globalPos, QString providerName, bool isLast);
    void rightAnnotMenu(QPoint globalPos, enAnnotType type);
    void currentPageChanged(int page);
    void currentPageChanged(QString text);
    void fullScreenRead();
    void addLinkAnnot(QVector<QPoint> points, int page);
    void objectFinished();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // The colour around the pages (the viewport palette's window colour unless a window
    // answers its own setting).
    virtual QColor backgroundColor() const;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

    // Rotation in force, one of 0, 90, 180, 270.
    int viewRotation() const;
    // The size of the tiles pages are rendered in, in device pixels (unset: 512 view pixels
    // square): an engine that runs the whole page for every tile wants few, wide tiles.
    // Drops the tiles rendered so far.
    void setTileSize(const QSize& size);
    void setTileSize(int edge) { setTileSize(QSize(edge, edge)); }
    float viewScale() const;
    // Page's rectangle in viewport pixels; empty when the page is not laid out.
    QRect pageRectInViewport(int page) const;
    // The page rows drawn now.
    QList<int> visiblePages() const;

private slots:
    void onScaleChanged(float scale);
    void onRotateChanged(int degrees);
    void onPagesChanged();
    // The page looked at stays shown, at the number the change gave it.
    void onPageRemoved(int page);
    void onPageMoved(int from, int to);
    void onPageInserted(int at);
    void onTileRendered();
    void onDocumentDestroying();

private:
    // A link the desktop refused or could not open is told, not dropped.
    void tellLinkNotOpened(const QString& uri);
    // Where a click with the insertion tool puts its caret: a zero-width box over the line at `at`.
    QRectF insertionPlace(int page, const QPointF& at) const;
    struct PageChar {
        QString text;
        QRectF rect;   // page units
        int line = 0;
        int direction = 0; // reading direction, degrees clockwise
    };
    struct TileKey {
        int page;
        int block;
        QRect viewRect;   // view pixels relative to the page corner
    };

    void relayout(bool keepPosition);
    // reset() that goes to `page` of the new layout.
    void resetAt(int page);
    // True when the window, shown but not yet exposed, will have the size it has now.
    bool sizeKnownBeforeExposure() const;
    // True when the display server already holds another size for the window than the program knows.
    bool sizeChangeWaiting() const;
    // Tiles asked for before the window's exposure were for the size and zoom the view had then:
    // once either changes, asks for the new screen at once, so that the queue stops the renders
    // of the old one and starts the right ones instead of waiting for the exposure.
    void askAgainBeforeExposure();
    // The size of `page` in page units from the document, else the document's, else A4.
    QSizeF askPageSize(int page) const;
    // `engineSize`, or the document's size, else A4, where the engine gave none.
    QSizeF pageSizeOr(const QSizeF& engineSize) const;
    // Once the screen is drawn, has a worker read the sizes a long document's first layout
    // guessed, so that the window keeps answering; the pages move once, when they come, if a
    // guess was wrong.
    void fillPageSizes();
    // Takes the worker's sizes, if they are still for the layout there is.
    void onPageSizesRead();
    // Stops a worker's size read: its sizes are no longer wanted.
    void dropPageSizeRead();
    // Sets every size still guessed at once, the worker's if it runs (a jump to a page needs
    // its true place).
    void completePageSizes();
    // Asks the guessed sizes of pages first..last; true when one of them differs from its guess.
    bool askGuessedSizes(int first, int last);
    // Sets the sizes of pages first.. to `read` where they differ from their guesses; true
    // when one did.
    bool takeReadSizes(int first, const QVector<QSizeF>& read);
    void updateScrollBars();
    int rowOfPage(int page) const;
    bool rowShown(int row) const;
    int displayRow() const;
    QPointF unitToView(int page, const QPointF& unit) const;
    QPointF viewToUnit(int page, const QPointF& view) const;
    QRectF viewRectToUnit(int page, const QRectF& view) const;
    void setCurrentPage(int page);
    void updateCurrentPage();
    void setScaleFromZoomMode();
    // The tile size in view pixels.
    QSize tileSize() const;
    // The tile cache's bound in bytes for a viewport of `viewport` pixels at `pixelRatio`, tiles
    // of `tile` device pixels.
    static qint64 tileCacheBytes(const QSize& viewport, qreal pixelRatio, const QSize& tile);
    void paintPage(QPainter& p, int page, const QRect& pageVp, const QRect& clip);
    void requestTiles();
    void dropStale(int page);
    void stashStale();
    const QList<PageChar>& pageChars(int page) const;
    int charIndexAt(int page, const QPointF& unitPt) const;
    void selectionRange(int page, int* from, int* to) const;
    void finishRectTool(int page, const QRectF& unitRect);
    // Marks the characters from the one nearest `from` to the one nearest `to` (page units
    // on `page`) with the current markup tool; says so when the drag touched no text.
    void finishTextMark(int page, const QPointF& from, const QPointF& to);

    // Drawing with tool 5 (FVDocViewSceneDraw.cpp). The gesture the current type is drawn by:
    // a dragged rectangle, a freehand stroke, a dragged segment, vertices set by clicks and
    // closed by a double-click, or one click.
    enum class Gesture { Rect, Freehand, Segment, Vertices, Point };
    Gesture drawingGesture() const;
    // The annotation type tool 5 draws now; -1 under another tool.
    int drawingType() const;
    // Each answers true when it took the event.
    bool drawPress(QMouseEvent* e);
    bool drawMove(QMouseEvent* e);
    bool drawRelease(QMouseEvent* e);
    bool drawDoubleClick(QMouseEvent* e);
    // Drops the stroke or vertices being drawn; true when there were some.
    bool cancelDrawing();
    // Adds the annotation of the stroke or vertices drawn (viewport pixels on m_strokePage).
    void finishDrawing();
    void paintDrawing(QPainter& p) const;
    QPoint clampToPage(int page, const QPoint& viewportPt) const;
    // A click of the move or select tool follows a link or opens a note's text; false when
    // neither lies there.
    bool openAnnotAt(int page, const QPointF& unit);
    // The editor of a text box being made (`handle` null) or of a note's text, over `viewRect`.
    void openTextEditor(int page, const QRectF& unitRect, void* handle, const QString& text, bool emitFinished);
    void closeTextEditor(bool keep);
    bool eventFilter(QObject* watched, QEvent* e) override;
    void placeAt(int page, const QPointF& unitPt);
    void freeRecords();
    void freeHighlight();

    QPointer<FVDocument> m_doc;
    // The window whose exposure starts the first screen's renders (null once it has).
    QPointer<QWindow> m_exposeWatch;
    FVDocViewPageCached* m_cache;
    FVDocRenderQueue* m_queue;
    int m_tool = 0;
    int m_curPage = 0;
    int m_readMode = 0;
    int m_zoomMode = 4;
    bool m_dispCover = false;
    bool m_fullScreen = false;
    bool m_reviseVisible = true;
    bool m_printMaskVisible = false;
    bool m_displayMaskVisible = true;
    bool m_inited = false;

    // Layout (content pixels)
    FVDocPageLayout m_layout;
    bool m_relayoutPending = false;
    // A document just loaded asks only its first pages' sizes for the first layout; the
    // layout's sizes of pages after m_sizesAsked are guesses.
    bool m_guessSizes = false;
    int m_sizesAsked = 0;
    bool m_guessesWrong = false;
    QTimer* m_sizeFill = nullptr;
    // The worker reading the guessed sizes from m_sizeReadFirst on, and its stop flag.
    QFutureWatcher<QVector<QSizeF>>* m_sizeRead = nullptr;
    std::shared_ptr<std::atomic<bool>> m_sizeReadStop;
    int m_sizeReadFirst = 0;
    // The renders ahead are asked for once the frame that completed the screen is out.
    bool m_aheadAsked = false;
    // Lets the engine go of what renders keep once the view has had nothing to render for a while.
    QTimer* m_renderMemoryRelease = nullptr;
    // The user's moves (a page turned, a zoom step, a scroll): the screen and scale last seen,
    // when (ms on m_moveClock; -1 before the first) and the time since the move before (-1 none).
    QRect m_movedScreen;
    float m_movedScale = 0;
    QElapsedTimer m_moveClock;
    qint64 m_lastMoveMs = -1;
    qint64 m_movePaceMs = -1;
    // Tiles came since the engine last let go of what renders keep.
    bool m_rendersKept = false;

    // Rendering
    // Tiles on screen not rendered at the current zoom, the current page's first.
    QList<TileKey> missingTiles() const;
    // Tiles not yet rendered of the screen a page down would show (continuous reading only).
    QList<TileKey> tilesAhead() const;
    // What a tile needs to count as rendered, and what is asked for when it is not.
    enum class TileNeed {
        Shown,     // its part inside the area; the whole tile is asked for
        ShownPart, // its part inside the area, and only that part is asked for
        Whole,     // the whole tile
        Every      // nothing counts: every tile, asked for whole
    };
    // Tiles of `pages` inside `area` (viewport pixels) that lack what `need` says at the current zoom.
    QList<TileKey> missingTilesIn(const QRect& area, const QList<int>& pages, TileNeed need = TileNeed::Shown) const;
    // The pixmap of `page`'s `block` rendered at the current zoom, with the part of the page it
    // shows (view pixels from the page's corner) in *part; null when there is none.
    const QPixmap* renderedTile(int page, int block, QRect* part) const;
    // The screen in content pixels.
    QRect screenInContent() const;
    // True while the screen is the first one drawn at the current zoom, unmoved: its tiles are
    // asked for only where they show, so that the screen is drawn soonest; the rest of them
    // follows with the renders ahead.
    bool firstScreenAtZoom() const;
    // The scale changed and the screen whose first renders wait only for what it shows is not
    // yet known (the view may still scroll to keep the zoom's point in place).
    bool m_zoomFresh = false;
    QRect m_zoomScreen; // content pixels
    // Tells the queue to render `keys`, most wanted first, and nothing else.
    void wantTiles(const QList<TileKey>& keys);
    // Asks for the tiles ahead (or the screen's, should it have changed); with nothing left to
    // render, the engine lets go of what it keeps for the next renders.
    void requestTilesAhead();
    // Notes a move of the user when the screen or its scale changed since the last one.
    void noteMove();
    // How long what renders keep waits idle before it is let go, at the pace the user moves.
    int renderMemoryKeepMs() const;
    void releaseRenderMemory();
    // Drops the rendered tiles outside the screen shown and the one a page down shows.
    void dropTilesAway();
    // Bumped when the content changes under the same zoom: older renders are stale.
    quint64 m_generation = 0;
    QSize m_tileEdge; // device pixels; empty: the default
    struct StaleTile { QPixmap pixmap; QRectF unitRect; };
    QHash<int, QList<StaleTile>> m_stale;
    // Pages whose content the engine refused, with its reason; drawn on the page.
    QHash<int, QString> m_refused;
    // Of those, the pages drawn in part (their content damaged): their other tiles still render.
    QSet<int> m_drawnInPart;
    void notePageRefused(int page, const QString& reason);
    void paintRefusal(QPainter& p, int page, const QRect& pageRect);

    // Input
    QPoint m_pressPos;
    QPoint m_lastPos;
    bool m_pressed = false;
    int m_pressPage = 0;
    QPointF m_pressUnit;
    QRect m_rubber;               // viewport pixels, rect tools
    QVector<QPoint> m_stroke;     // viewport pixels of the path being drawn; a vertex path's last is the pointer
    int m_strokePage = 0;
    struct TextEdit {
        QPointer<QPlainTextEdit> editor;
        int page = 0;
        QRectF unitRect;
        void* handle = nullptr;   // the note whose text is edited; null: a new text box
        QString before;
        bool emitFinished = false;
    } m_text;
    int m_selAnchorPage = 0, m_selFocusPage = 0;
    QPointF m_selAnchor, m_selFocus;
    mutable QHash<int, QList<PageChar>> m_chars;
    mutable QList<int> m_charsOrder;

    // Records handed to the view (owned)
    stSignature* m_sign = nullptr;
    stChapterInfo* m_chapter = nullptr;
    stPerSealInfo* m_perSeal = nullptr;
    stStampInfo* m_stamp = nullptr;
    QString m_imagePath;
    void* m_selectedAnnot = nullptr;
    FVTextInfo* m_highlight = nullptr;
    HighlightType m_highlightType = HIGHLIGHT_NONE;
};

#endif
