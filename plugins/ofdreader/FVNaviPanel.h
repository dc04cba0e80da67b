#pragma once
#include "FVPanel.h"

#include <QPointF>

class FVDocViewScene;
class FVPanelToolBar;
class QStackedWidget;

// The navigation dock of the OFD window: a narrow bar of view tabs and, while open, the
// stack of views beside it. The views are built when the panel first opens.
class FVBookMarkView;
class FVCustomTagView;
class FVOutLineView;
class FVPanelView;
class FVAnnotView;
class FVAttachedView;
class FVMapLayerView;
class FVModifyView;
class FVMultiDocView;
class FVSignatureView;
class FVThumbNailView;
class FVNaviPanel : public FVPanel
{
    Q_OBJECT
public:
    enum { ViewCount = 10 };

    FVNaviPanel(FVDocViewScene* view, const QString& title, QWidget* parent,
                Qt::WindowFlags flags = Qt::WindowFlags());
    ~FVNaviPanel() override;

    // 0..9 selects a view (shown and refreshed at once while open); -1 hides the dock;
    // other values are ignored.
    void setDefaultNavi(int index);
    // true opens the panel (views built on first use); false collapses it to its tab bar.
    void setPanelVisible(bool open);
    void setExportEnabled(bool on);
    void setImportEnabled(bool on);
    // The bookmark view; null until the panel builds it.
    FVBookMarkView* getBookMarkView() const { return m_bookMarkView; }

    void OnUpdateContent() override;
    void setThumbnailPage(long page, QPointF pos) override;
    void updateThumbnailView() override;

    int currentNavi() const { return m_current; }
    // The views are on screen (not only the tab bar).
    bool isPanelOpen() const;
    bool viewsBuilt() const { return m_stack != nullptr; }
    bool exportEnabled() const { return m_exportEnabled; }
    bool importEnabled() const { return m_importEnabled; }
    FVPanelToolBar* tabBar() const { return m_tabBar; }
    // The view at a stack index; null before the views are built.
    FVPanelView* view(int index) const;
    FVThumbNailView* thumbNailView() const { return m_thumbView; }
    FVOutLineView* outLineView() const { return m_outlineView; }
    FVCustomTagView* customTagView() const { return m_customTagView; }
    FVSignatureView* signatureView() const { return m_signatureView; }
    FVAnnotView* annotView() const { return m_annotView; }
    FVMapLayerView* layerView() const { return m_layerView; }
    FVMultiDocView* multiDocView() const { return m_multiDocView; }
    FVModifyView* modifyView() const { return m_modifyView; }
    FVAttachedView* attachedView() const { return m_attachedView; }

signals:
    void closePanel();
    void openPanel();

public slots:
    void on_toolbar_clicked(int index);
    void on_closeConnect_clicked();
    // A save while the signature view shows renews its results.
    void documentSaveEvent();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void initTabBar();
    void initPanel();
    void placeStack();

    FVDocViewScene* m_view;
    QWidget* m_content = nullptr;
    FVPanelToolBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    bool m_exportEnabled = true;
    bool m_importEnabled = true;
    int m_current = 0;
    FVCustomTagView* m_customTagView = nullptr;
    FVOutLineView* m_outlineView = nullptr;
    FVThumbNailView* m_thumbView = nullptr;
    FVBookMarkView* m_bookMarkView = nullptr;
    FVSignatureView* m_signatureView = nullptr;
    FVAnnotView* m_annotView = nullptr;
    FVMapLayerView* m_layerView = nullptr;
    FVMultiDocView* m_multiDocView = nullptr;
    FVModifyView* m_modifyView = nullptr;
    FVAttachedView* m_attachedView = nullptr;
};
