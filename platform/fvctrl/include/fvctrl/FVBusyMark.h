#pragma once
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// Overlay shown over a window during long operations: an animated indicator, a text, a cancel button.
class FVBusyMark : public QWidget
{
    Q_OBJECT
public:
    // Created hidden; the caller sets the geometry and shows it.
    FVBusyMark(const QString& text, QWidget* parent);

    void setCancelBtnVisible(bool visible);
    bool isCancelBtnVisible() const;
    QString text() const;
    // Replaces the line under the spinner (what the work is doing now).
    void setText(const QString& text);
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void cancelBtnClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_spinner = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
    int m_step = 0;
    bool m_cancelVisible = true;

    friend class FVBusySpinner;
};
