#ifndef FVOPGPANEL_H
#define FVOPGPANEL_H

#include "FVPanel.h"

#include <QModelIndex>

class FVPanelToolBar;
class OPGChildFrame;
class QStackedWidget;
class QTreeView;

// The package window's left dock: four icon tabs over the outline, signature, attachment and
// component trees, and the user's actions on them.
class FVOPGPanel : public FVPanel
{
    Q_OBJECT
public:
    explicit FVOPGPanel(OPGChildFrame* frame);
    ~FVOPGPanel() override;

    // Rebuilds the four trees from the package after it changed.
    void reset();
    void OnUpdateContent() override;
    // Index 0 outline, 1 signatures, 2 attachments, 3 components.
    QTreeView* view(int index) const;
    int currentIndex() const;

public slots:
    void onToolbarClicked(int index);
    void onOutlineItemClicked(QModelIndex index);
    void onSignatureItemClicked(QModelIndex index);
    void onAttachedItemDoubleClicked(QModelIndex index);
    void onAttachedCustomContextMenuRequested(QPoint pos);
    void onComponentCustomContextMenuRequested(QPoint pos);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initTabBar();
    void initViews();
    void layoutContent();

    OPGChildFrame* m_frame;
    QWidget* m_central = nullptr;
    QStackedWidget* m_stack = nullptr;
    FVPanelToolBar* m_tabBar = nullptr;
    QTreeView* m_views[4] = {nullptr, nullptr, nullptr, nullptr};
};

#endif
