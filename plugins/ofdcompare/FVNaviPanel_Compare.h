#pragma once
#include "FVNaviDock.h"

class CentralWidget;
class FVPushButton;
class FVResultView_Compare;

// The comparison window's result dock: one view, the result tree of FVResultView_Compare, beside
// an icon tab bar that is built but kept hidden.
class FVNaviPanel_Compare : public FVNaviDock {
    Q_OBJECT
public:
    // `workspace` is not owned and must outlive the dock.
    FVNaviPanel_Compare(CentralWidget* workspace, const QString& title, QWidget* parent,
                        Qt::WindowFlags flags = Qt::WindowFlags());

    FVResultView_Compare* view() const { return resultView; }
    // The view's close button.
    FVPushButton* closeButton() const;

protected:
    QList<FVPanelView*> createViews() override;

private:
    CentralWidget* m_workspace;
    FVResultView_Compare* resultView = nullptr;
};
