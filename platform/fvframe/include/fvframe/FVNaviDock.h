#pragma once
#include "FVPanel.h"

#include <QList>

class FVPanelToolBar;
class FVPanelView;
class QStackedWidget;

// Base of the windows' navigation docks: a narrow bar of view tabs and, while open, the stack
// of views beside it, collapsible to the bar. Each dock names its tabs and makes its views.
class FVNaviDock : public FVPanel {
    Q_OBJECT
public:
    // A tab's icon, hover icon and tool tip (untranslated).
    struct Tab {
        const char* image;
        const char* hover;
        const char* tip;
    };
    // The tabs of the views the docks share.
    static const Tab OutlineTab, ThumbnailTab, AnnotTab, SignatureTab, AttachedTab;

    // 0..(tabs - 1) selects a view (shown and refreshed at once while open, or live); -1 hides
    // the dock; other values are ignored.
    void setDefaultNavi(int index);
    // true opens the dock (views made on first use); false collapses it to its tab bar.
    void setPanelVisible(bool open);
    // Refreshes the current view while the dock is open, or live.
    void OnUpdateContent() override;

    int currentNavi() const { return m_current; }
    // The views are on screen (not only the tab bar).
    bool isPanelOpen() const;
    bool viewsBuilt() const { return m_stack != nullptr; }
    FVPanelToolBar* tabBar() const { return m_tabBar; }
    // The view at a stack index; null outside or before that view is made. Owned by the dock.
    FVPanelView* view(int index) const;

signals:
    void closePanel();
    void openPanel();

public slots:
    // A view tab opens the dock on its view; the logo does nothing.
    void on_toolbar_clicked(int index);
    void on_closeConnect_clicked();

protected:
    // `tabs` in stack order on a bar `barWidth` unscaled pixels wide, the logo at its foot where
    // `logo`. The dock starts collapsed.
    FVNaviDock(const QList<Tab>& tabs, int barWidth, bool logo, const QString& title, QWidget* parent,
               Qt::WindowFlags flags);
    // The views in tab order; called once, when they are first needed. A dock that makes each
    // view when it is first shown returns none and makes them in createView().
    virtual QList<FVPanelView*> createViews() { return {}; }
    // The view at stack `index`, made the first time it is shown; for docks whose createViews()
    // returns none. Null leaves the place empty.
    virtual FVPanelView* createView(int index);
    // Makes the views now and keeps them live: refreshed also while the dock is collapsed.
    void makeViewsLive();
    QStackedWidget* stack() const { return m_stack; }
    void resizeEvent(QResizeEvent* event) override;

private:
    void ensureViews();
    void showView(int index);
    void placeStack();
    bool refreshes() const { return m_live || isPanelOpen(); }

    QWidget* m_content = nullptr;
    FVPanelToolBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    int m_viewCount = 0;
    int m_current = 0;
    bool m_live = false;
};
