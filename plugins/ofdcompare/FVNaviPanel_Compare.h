#pragma once
#include "FVPanel.h"

class CentralWidget;
class FVPanelToolBar;
class FVPushButton;
class FVResultView_Compare;
class QStackedWidget;

// The comparison window's result dock: one view, the result tree of FVResultView_Compare, beside
// an icon tab bar that is built but kept hidden.
class FVNaviPanel_Compare : public FVPanel {
    Q_OBJECT
public:
    // `workspace` is not owned and must outlive the dock.
    FVNaviPanel_Compare(CentralWidget* workspace, const QString& title, QWidget* parent,
                        Qt::WindowFlags flags = Qt::WindowFlags());

    // Rebuilds the shown view, visible or not; GUI thread only.
    void OnUpdateContent() override;
    // Widths for an open dock; shows or hides the view, not the dock.
    void setPanelVisible(bool visible);
    void setDefaultNavi(int index);
    FVResultView_Compare* view() const { return resultView; }
    // The view's close button.
    FVPushButton* closeButton() const;

signals:
    void closePanel();
    void openPanel();

public slots:
    void on_toolbar_clicked(int index);
    void on_closeConnect_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initTabBar(QWidget* content);
    // Runs the refresh of the view at `index`, if there is one.
    void updateView(int index);

    FVPanelToolBar* toolBar = nullptr;
    QStackedWidget* stackWidget = nullptr;
    FVResultView_Compare* resultView = nullptr;
};
