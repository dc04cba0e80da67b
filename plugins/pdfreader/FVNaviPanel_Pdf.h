#pragma once
#include "FVPanel.h"

class FVDocViewScene;
class FVPanelToolBar;
class QStackedWidget;

// The navigation dock of the PDF window: a tab bar beside a stack of five views (outline,
// thumbnails, annotations, signatures, attachments), collapsible to its tab bar.
class FVNaviPanel_Pdf : public FVPanel
{
    Q_OBJECT
public:
    enum { ViewCount = 5 };

    FVNaviPanel_Pdf(FVDocViewScene* view, const QString& title, QWidget* parent,
                    Qt::WindowFlags flags = Qt::WindowFlags());

    void OnUpdateContent() override;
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

signals:
    void closePanel();
    void openPanel();

private:
    FVDocViewScene* m_view;
    FVPanelToolBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
};
