#pragma once
#include <QWidget>

class FVPushButton;

// Base of the result dock's view: a close button in the top right corner and the refresh that
// the dock calls on the view it shows.
class FVPanelView_Compare : public QWidget {
    Q_OBJECT
public:
    explicit FVPanelView_Compare(QWidget* parent = nullptr);

    // Rebuilds the view's content.
    virtual void onUpdateContent() = 0;
    FVPushButton* closeButton() const { return m_closeBtn; }

signals:
    void closeBtnClicked();

protected:
    // Keeps the close button at (width - 32, 12) scaled; views that resize call this too.
    void resizeEvent(QResizeEvent* event) override;

private:
    FVPushButton* m_closeBtn = nullptr;
};
