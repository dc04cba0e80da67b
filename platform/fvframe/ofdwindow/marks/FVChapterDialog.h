#pragma once
#include "FVDialog.h"

#include <QColor>
#include <QPixmap>

class FVMainWindow;
class FVTreeWidget;
class QCheckBox;
class QComboBox;
class QDate;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

// "戳记": composes an official-document stamp mark (frame, content, "第…号" serial, date) in
// one of three models and one colour, drawn on a transparent canvas, for the view to place.
class FVChapterDialog : public FVDialog
{
    Q_OBJECT
public:
    // Without a fixed-layout document window active the dialog stays empty.
    explicit FVChapterDialog(FVMainWindow* mainWindow);

    // A new copy of the last drawing at full size (null without a preview), owned by the caller;
    // `applySign` from the "应用签名" box.
    QPixmap* getPixmap(bool& applySign);
    // The preview square's side in pixels; a larger mark is shown shrunk into it.
    static int previewSide();

    // The canvas of one model for the given inputs (transparent outside the strokes).
    static QImage drawMark(int model, const QString& content, const QString& serial, const QString& date,
                           const QColor& color);

public slots:
    void slotOkClicked();
    void onItemClicked(QTreeWidgetItem* item, int column);
    void onUpdateImage(const QString& text);
    void slotDrawColorChanged(int index);
    void onDateChange(const QDate& date);

private:
    void createWindow();
    void initDlgData();

    FVTreeWidget* m_tree = nullptr;
    QPushButton* m_ok = nullptr;
    QLabel* m_preview = nullptr;
    QLineEdit* m_content = nullptr;
    QLineEdit* m_serial = nullptr;
    QDateEdit* m_date = nullptr;
    int m_model = 0;
    QCheckBox* m_applySign = nullptr;
    QComboBox* m_colorBox = nullptr;
    QColor m_color;
    QPixmap m_mark; // the last drawing, whatever size the preview shows it at
};
