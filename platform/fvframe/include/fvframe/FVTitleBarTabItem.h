#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

// One tab of the main window's title bar: icon, text, modified mark, the two protection
// marks and a close button.
class FVTitleBarTabItem : public QWidget
{
    Q_OBJECT
public:
    enum Mark { PermissionMark = 1, EncryptedMark = 2 };

    explicit FVTitleBarTabItem(QWidget* window, QWidget* parent = nullptr);

    QWidget* window() const { return m_window; }

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setTips(const QString& tips);
    QString tips() const { return toolTip(); }
    void setImage(const QString& iconPath);
    QString image() const { return m_image; }
    void setChanged(bool changed);
    bool isChanged() const { return m_changed; }
    // mark 1: permission password; 2: encrypted. Other values change nothing.
    void setEncrypt(int mark);
    void decrypt(int mark);
    bool hasEncrypt(int mark) const;
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }

signals:
    void clicked(FVTitleBarTabItem* item);
    void closeRequested(FVTitleBarTabItem* item);

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    void refresh();

    QWidget* m_window;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_permMark = nullptr;
    QLabel* m_encMark = nullptr;
    QToolButton* m_close = nullptr;
    QString m_text;
    QString m_image;
    bool m_changed = false;
    bool m_current = false;
    int m_marks = 0;
};
