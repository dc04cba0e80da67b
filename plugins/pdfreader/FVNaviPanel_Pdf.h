#pragma once
#include "FVPanel.h"

class FVDocViewScene;
class FVPanelToolBar;
class FVPanelView;
class FVThumbNailView_Pdf;
class FVSignatureView_Pdf;
class QStackedWidget;

// The navigation dock of the PDF window: a tab bar beside a stack of five views (outline,
// thumbnails, annotations, signatures, attachments), collapsible to its tab bar.
class FVNaviPanel_Pdf : public FVPanel {
    Q_OBJECT
public:
    enum { ViewCount = 5, LogoTab = 5 };

    FVNaviPanel_Pdf(FVDocViewScene* scene, const QString& title, QWidget* parent,
                    Qt::WindowFlags flags = Qt::WindowFlags());

    // Refreshes the current view, open or collapsed.
    void OnUpdateContent() override;
    // Moves the thumbnail selection to a page, whichever view is current.
    void setThumbnailPage(long page, QPointF pos) override;
    // Renders the thumbnails in view again, whichever view is current.
    void updateThumbnailView() override;
    // 0..4 selects a view and refreshes it; -1 hides the dock; other values are ignored.
    void setDefaultNavi(int index);
    // true: the views are shown (dock 230..600 scaled pixels wide); false: only the tab bar.
    void setPanelVisible(bool open);
    // The PDF panel has no custom tags to export or import: both change nothing.
    void setExportEnabled(bool enabled);
    void setImportEnabled(bool enabled);

    int currentNavi() const;
    bool isPanelOpen() const;
    // The view at a stack index (0..4); null outside. Owned by the panel.
    FVPanelView* view(int index) const;
    FVPanelToolBar* tabBar() const { return m_tabBar; }

signals:
    void closePanel();
    void openPanel();

public slots:
    void on_toolbar_clicked(int index);
    void on_closeConnect_clicked();
    // A save while the signature view shows: its list is built again.
    void documentSaveEvent();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initTabBar(QWidget* content);
    void initViews(QWidget* content, FVDocViewScene* scene);

    FVPanelToolBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    FVThumbNailView_Pdf* m_thumbView = nullptr;
    FVSignatureView_Pdf* m_signatureView = nullptr;
};
