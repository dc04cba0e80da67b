#pragma once
#include <QWidget>

class FVPushButton;

// Base of the navigation views: a close button in the top right corner and the refresh
// that the panel calls on the view it shows.
class FVPanelView : public QWidget
{
    Q_OBJECT
public:
    explicit FVPanelView(QWidget* parent = nullptr);

    // Reloads the view's content from the document.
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
