#pragma once
#include "FVDocRecords.h"

#include <QWidget>

class FVMainWindow;
class QListWidget;
class QWidget;

// The annotation pen panel: line widths and colours of the pen settings that the document's
// annotation manager draws with. It owns one pen record for its whole life.
class FVAnnotPanel : public QWidget
{
    Q_OBJECT
public:
    explicit FVAnnotPanel(FVMainWindow* mainWindow);
    ~FVAnnotPanel() override;

    // The pen record with the user name refreshed from the main window; the same pointer always.
    stAnnotation* getAnnotSetting();
    // Types of 34 and above change nothing.
    void setAnnotType(enAnnotType type);
    // 0 shows the line widths (the record's width selected), 1 the colours; others nothing.
    void UpdateAnnotPanel(int set);

    QWidget* lineControls() const { return m_lines; }
    QWidget* colorControls() const { return m_colors; }

    // The colours the panel offers, in order.
    static QList<QColor> colors();

signals:
    void colorChanged(const QColor& color);

private:
    void pickColor(const QColor& color);

    FVMainWindow* m_mainWindow;
    stAnnotation* m_record;
    QListWidget* m_widths = nullptr;
    QWidget* m_lines = nullptr;
    QWidget* m_colors = nullptr;
};
