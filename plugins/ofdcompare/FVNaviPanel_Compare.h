#pragma once

#include "FVPanel.h"

class CentralWidget;
class FVPushButton;
class QStackedWidget;

// The comparison window's result dock: one view with a close button in a stack. The view's
// content (the result tree) is refreshed by OnUpdateContent.
class FVNaviPanel_Compare : public FVPanel {
    Q_OBJECT
public:
    // `workspace` (not owned) is what the result view sums up.
    FVNaviPanel_Compare(CentralWidget* workspace, const QString& title, QWidget* parent,
                        Qt::WindowFlags flags = Qt::WindowFlags());

    // Rebuilds the shown view from the workspace.
    void OnUpdateContent() override;
    FVPushButton* closeButton() const { return m_closeButton; }
    CentralWidget* workspace() const { return m_workspace; }

signals:
    // The view's close button was pressed.
    void closePanel();
    // A tab was chosen while the views were hidden.
    void openPanel();

public slots:
    void on_toolbar_clicked(int index);
    void on_closeConnect_clicked();

private:
    CentralWidget* m_workspace = nullptr;
    QStackedWidget* m_stack = nullptr;
    FVPushButton* m_closeButton = nullptr;
};
