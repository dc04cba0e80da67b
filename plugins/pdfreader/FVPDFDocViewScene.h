#pragma once
#include "FVDocViewScene.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRectF>
#include <QVariant>

class FVMainWindow;
class QMenu;

// The page view of the PDF window: the framework view with display masks (solid rectangles
// that hide parts of pages while reading, kept in the view only and never in the document),
// the pointer readout, the page background and the context menu, whose entries follow the
// host's "ToolEnabled" map as the window last handed it.
class FVPDFDocViewScene : public FVDocViewScene {
    Q_OBJECT
public:
    // One display mask: page from 1, the area in page units (never negative in size), its colour.
    struct DispMarkInfo {
        int page = 0;
        QRectF rect;
        QColor color;
    };

    FVPDFDocViewScene(FVMainWindow* mainWindow, QWidget* parent);
    ~FVPDFDocViewScene() override;

    // Kept for the window's sake; the pages' surround follows the "PageBG" setting at each paint.
    void setBgColor(const QColor& color);
    QColor bgColor() const { return m_bgColor; }
    // Control id → value; a context-menu entry governed by an id is enabled only for 1.
    void updateToolEnabled(const QMap<QString, QVariant>& toolEnabled);
    QMap<QString, QVariant> toolEnabled() const { return m_toolEnabled; }

    // The masks in the order they were drawn.
    QList<DispMarkInfo> dispMasks() const { return m_dispMasks; }
    // The index of the oldest mask on `page` containing `pos` (page units, edges inside); a mask
    // without width or height contains nothing. -1 when there is none.
    int indexOfDispMask(int page, const QPointF& pos) const;
    // Writes a copy of the document whose pages are images of the pages with the masks burnt in:
    // no text is left in it. False, and nothing written, without a document, when a page cannot
    // be rendered or when the copy cannot be written.
    bool saveWithDispMask(const QString& path);

    // Shows, replaces or hides the pointer readout for a viewport position.
    void showCoordinate(QPoint pos);

    // The context menu of the page area, owned by `owner`; its entries report their numbers
    // through rightContextMenu(int).
    QMenu* buildContextMenu(QWidget* owner);
    // The style sheet of the PDF window's context menus.
    static QString menuStyle();

public slots:
    void createContextMenu() override;
    // Ctrl+C: in the move tool a showing readout goes to the clipboard; other tools copy as the
    // base view does.
    void copyShortCut() override;

protected:
    bool viewportEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    QColor backgroundColor() const override;

private:
    // The mask tool: tool 5 with the annotation type display mask.
    bool maskToolOn() const;
    QColor maskColor() const;
    // The mask under a viewport position: -1 when there is none.
    int maskAt(const QPoint& viewportPos) const;
    // Offers "删除" for the mask under a right click of the selection tool; false over no mask.
    bool offerMaskDelete(const QPoint& viewportPos);
    void paintMasks();
    QVariant setting(const QString& key) const;

    FVMainWindow* m_mainWindow;
    bool m_maskDrawing = false;
    int m_maskPage = 0;
    QPoint m_maskStart;
    QPoint m_maskEnd;
    QColor m_bgColor;
    QList<DispMarkInfo> m_dispMasks;
    QMap<QString, QVariant> m_toolEnabled;
};
