#pragma once
#include "FVDocRenderQueue.h"
#include "FVPanelView.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QSize>
#include <QTimer>

class FVDocViewScene;
class FVDocument;
class FVListWidget;
class FVMainWindow;
class QLabel;
class QListWidgetItem;

// The page thumbnails of the navigation panel: one entry per page, rendered on the page
// view's render workers only while in view, the visible area framed on the current page,
// and a page menu to insert, move and delete pages.
class FVThumbNailView : public FVPanelView
{
    Q_OBJECT
public:
    static const int FrameRole = Qt::UserRole + 1;

    FVThumbNailView(FVDocViewScene* scene, QWidget* parent);
    ~FVThumbNailView() override;

    void onUpdateContent() override;
    // Drops and renders again the thumbnails of the entries in view only.
    void updateView();
    // Selects a page's entry; a burst selects the first at once and the last 20 ms later.
    void onPageJump(long page, QPointF pos);
    bool isItemInView(long page) const;

    FVListWidget* listWidget() const { return m_list; }
    float thumbnailScale() const { return m_scale; }
    int framePage() const { return m_framePage; }
    bool jumpPending() const { return m_jumpTimer.isActive(); }
    // Thumbnails rendered per page since the list was built (tests and timing).
    int renderCount(int page) const { return m_rendered.value(page); }
    // Bytes of the thumbnails held now, and the bound they are kept within.
    qint64 cacheBytes() const { return m_cacheBytes; }
    qint64 cacheLimit() const { return m_cacheLimit; }
    void setCacheLimit(qint64 bytes) { m_cacheLimit = bytes; }
    // Renders wanted or running now.
    bool rendering() const { return m_queue->isBusy(); }

public slots:
    void onPageClicked(const QModelIndex& index);
    void itemIconUpdate();
    void updateDisplayArea();
    void updateLayout();
    void onDelayJumplTimeOut();
    void moveDisplayArea(QPoint deltaPos);
    // The page menu: insert, move and delete pages (with the edit permission).
    virtual void onCustomContextMenuRequested(QPoint pos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initCtrl();
    void updateDocPtr();
    void fitScale(FVDocument* doc);
    void fillEntries(int count);
    void dropRenders();
    void onTileReady(const FVDocRenderQueue::Tile& tile, const QImage& image);
    void keepCacheBound();
    void forgetIcon(int page);
    void refreshAfterPageChange(bool moved);
    FVMainWindow* mainWindow() const;
    void insertBlankPage(int page);
    void insertFilePages(int page);
    void startRowMove(QListWidgetItem* item, int row);
    void cancelRowMove();

    FVListWidget* m_list = nullptr;
    QLabel* m_title = nullptr;
    QPointer<FVDocViewScene> m_scene; // released before the panel when the window closes its file
    QSize m_iconSize{119, 169};
    int m_framePage = 0;
    int m_jumpPage = 0;
    float m_scale = 0.15f;
    QTimer m_jumpTimer;

    // Rendering off the GUI thread; a new generation drops every older result.
    FVDocRenderQueue* m_queue;
    QPointer<FVDocument> m_doc;
    quint64 m_generation = 1;
    QHash<int, int> m_rendered;
    QList<int> m_iconOrder;   // pages holding an icon, oldest first
    qint64 m_cacheBytes = 0;
    qint64 m_cacheLimit = 48ll * 1024 * 1024;
};
