#pragma once
// The overlay's state and logic, shared by the scene, frame, image and text sources of the
// in-place editor. Sections are grouped by owner; keep additions inside their section.
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>

class FVDocObjectManager_Ofd;
class FVDocument;
class FVDocViewScene;
class FVFixedChildFrame;
class FVFixedDocEditScene;
class FVRibbonBar;
class GraphicsEditRectItem;
class QColor;
class QGraphicsProxyWidget;
class QGraphicsRectItem;
class QMouseEvent;
class QObject;
class QPoint;
class QTextEdit;
class QWidget;
class UILoad;

class FVFixedDocEditScenePrivate
{
public:
    FVFixedDocEditScenePrivate(FVFixedChildFrame* frame, FVFixedDocEditScene* q);
    virtual ~FVFixedDocEditScenePrivate();

    // ---- scene: frames and the course of an edit (FVFixedDocEditScene.cpp) ----

    // Builds the frames of every page calculateDisplayPages() gives, in its order.
    void init();
    // The pages on screen, ascending; the current page always, nothing without window, view or document.
    QList<int> calculateDisplayPages() const;
    // Replaces the frames of one page by new ones built from the object manager.
    void updateGroupRect(int page);
    // 0: ends the open edit, writing text back; other values only remove the editing tabs.
    void endEdit(int mode);
    // endEdit(0) with a result: false when the text could not be written; with
    // `keepOnFailure` the edit and its tab then stay open.
    bool closeEdit(bool keepOnFailure);
    // Takes the editing tabs off the ribbon and shows the tab the user opened the edit from.
    void removeEditTabs();
    // Empty hooks the overlay's move and release handlers call first.
    void mouseMoveEvent(QMouseEvent* e);
    void mouseReleaseEvent(QMouseEvent* e);

    // Lookups; each is null when the piece is missing.
    FVDocument* doc() const;
    FVDocViewScene* view() const;
    FVDocObjectManager_Ofd* manager() const;
    FVRibbonBar* ribbonBar() const;
    // The window's ribbon loader through its "getUILoad" verb.
    UILoad* uiLoad() const;
    // The frame of group `group` (the object manager's index) on `page`.
    GraphicsEditRectItem* frameOf(int page, int group) const;
    // The text editor the open edit carries; null for an image edit or none.
    QTextEdit* textEditor() const;
    // Adds the tab of a ribbon description (resource path such as "ribbon/ribbon_txtedit.xml")
    // to the window's ribbon and selects `tabId`; false without loader or bar.
    bool addEditTab(const QString& xmlResource, const QString& tabId);
    // Sets a ribbon control's checked state through the window's "updateControlProp".
    void setControlChecked(const QString& id, bool checked) const;
    // Rebuilds the frames, then repaints `page` of the page view.
    void refresh(int page);
    // Notes where the view's current page stands now; viewMoved() compares with it.
    void noteViewPlace();
    // Whether the view shows another page, or its page elsewhere, than at the last noteViewPlace().
    bool viewMoved() const;

    // ---- image editing, selection, object menu and ribbon dispatch (FVFixedDocEditSceneImage.cpp) ----

    void mousePressEvent(QMouseEvent* e);
    void mouseDoubleClickEvent(QMouseEvent* e);
    // Starts editing image group `group` of `page`: image tab and an empty marker proxy.
    void createImageEdit(int page, int group, const QRectF& groupRect);
    // Opens the text group under `frame` in an editor with the caret at `pos` (overlay pixels)
    // and hides the frame.
    void openTextAt(GraphicsEditRectItem* frame, int page, int group, const QPoint& pos);
    // The object menu of group `group` (the object manager's index) at the press.
    void rightMenu(QMouseEvent* e, int page, int group);
    // Asks for a picture and puts it in place of `object`'s; false when cancelled or refused.
    bool replacePicture(void* object, int page);
    // Runs the transparency dialog for `object` and writes the opacity; false when rejected.
    bool setTransparency(void* object);
    // The style sheet of the object menu.
    static QString menuStyle();
    // Every ribbon control event; ids of the text tab go on to onTextRibbonEvent.
    void onRibbonControlEvent(QObject* control, const QString& eventName, const QList<void*>& values);

    // ---- text side (FVFixedDocEditSceneText.cpp; owned by the text editor's developer) ----

    // Opens an editor over text group `group` of `page` (frame rectangle in overlay pixels).
    void createTextEdit(int page, int group, const QRectF& groupRect);
    // Opens an empty editor for a new text at `pos` (overlay pixels) on `page`.
    void createNewTextEdit(int page, const QPointF& pos);
    void handleEditTxtChanged();
    void handleCursorPosChanged();
    // endEdit(0) with a text editor open: writes the text into the document, then clears the
    // scene, empties m_groupRects, drops m_editProxy and rebuilds the frames (q->loadGroup()).
    // An edit that changed nothing shows the group again and leaves the document's status as it
    // was. False when the text could not be written; with `keepOnFailure` the editor then stays.
    bool writeBackText(bool keepOnFailure = false);
    // Whether the user changed the open text editor's content or formats.
    bool textChanged() const;
    // A control event of the text tab ("ribbon_txtedit_*") while an edit is open and the ribbon
    // is not being synchronised.
    void onTextRibbonEvent(const QString& id, const QString& eventName, const QList<void*>& values);
    void initRibbon();
    void updateAlignBtn(int alignment);
    QPixmap changeColor(const QColor& colour, const QPixmap& pixmap) const;

    // ---- fields ----
    FVFixedChildFrame* m_frame;                          // the OFD window; not owned
    FVFixedDocEditScene* q;                              // the overlay; not owned
    QMap<int, QList<QGraphicsRectItem*>> m_groupRects;   // frames per built page; owned by the scene
    QGraphicsProxyWidget* m_editProxy = nullptr;         // open editor; an unplaced empty one for an image
    bool m_isNewText = false;
    bool m_syncingRibbon = false;                        // ribbon events are ignored while true
    int m_editPage = 0;
    int m_editGroup = -1;                                // -1 for a new text
    int m_vScroll = 0;                                   // scroll values the open editor was placed with
    int m_hScroll = 0;
    QTextCharFormat m_lastCharFormat;
    int m_placePage = 0;                                 // the view's current page at the last build
    QRect m_placeRect;                                   // and its place in overlay pixels then
    // text side's own fields go below this line
    // The open text editor's top-left in overlay pixels, unrounded: the proxy snaps to whole
    // pixels when the editor resizes, which would move the written text by the fraction.
    QPointF m_editPos;
    // The document's modified status before the open text edit hid its group.
    bool m_docWasModified = false;
    // The ribbon tab shown when the edit was opened; shown again when it ends.
    QString m_returnTab;
};
