#pragma once
#include <QColor>
#include <QTreeWidget>

// Read-only two-level list filled from XML:
// <root><layout><Node label=".." collapse="0|1"><Node label=".."/>...</Node>...</layout></root>
class FVListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit FVListView(QWidget* parent = nullptr);

    void setIconBgcVisible(bool visible);
    void setLineColor(const QColor& color);
    void setBackColor(const QColor& normal, const QColor& hover, const QColor& selected);
    void setTextColor(const QColor& normal, const QColor& hover, const QColor& selected);
    // Full labels as tooltips.
    void setInfoVisible(bool visible);
    void setLineVisible(bool visible);

    // Replaces the rows; false (and no rows) when the text is not such XML.
    bool readDataString(const QString& xml);

private:
    void updateSkin();
    void applyInfo(QTreeWidgetItem* item);

    QColor m_line = QColor(0xe5, 0xe5, 0xe5);
    QColor m_back[3];
    QColor m_text[3];
    bool m_info = false;
    bool m_lineVisible = false;
};
