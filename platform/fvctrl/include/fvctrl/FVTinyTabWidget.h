#pragma once
#include <QList>
#include <QWidget>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QPixmap;
class QStackedWidget;

// Compact tab widget whose tabs carry an icon and a text; tabs on any side.
class FVTinyTabWidget : public QWidget
{
    Q_OBJECT
public:
    // flag is reserved; callers pass false.
    FVTinyTabWidget(QWidget* parent = nullptr, bool flag = false);

    // Numbering as QTabWidget::TabPosition: 0 top, 1 bottom, 2 left, 3 right.
    void setTabPosition(int pos);
    int tabPosition() const { return m_position; }
    void setTabSpace(int px);

    // Appends a page; the widget takes it. Returns its index.
    int addTab(QWidget* page, const QPixmap& icon, const QString& text);
    int count() const;
    QWidget* widget(int index) const;
    QString tabText(int index) const;

    int currentIndex() const;
    void setCurrentIndex(int index);

signals:
    void currentChanged(int index);

private:
    void relayout();

    QBoxLayout* m_main = nullptr;
    QBoxLayout* m_tabs = nullptr;
    QWidget* m_tabArea = nullptr;
    QStackedWidget* m_stack = nullptr;
    QButtonGroup* m_group = nullptr;
    QList<QAbstractButton*> m_buttons;
    int m_position = 0;
    int m_space = 0;
};
