#pragma once
#include "FVDialog.h"

#include <QRectF>
#include <QSizeF>

class FVDocument;
class FVFixedChildFrame;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// "页面裁剪": cuts margins off pages and gives them a new size (millimetres), for all pages or
// a range, with a preview of one page of the range and the area that remains.
class ClipPageDlg : public FVDialog
{
    Q_OBJECT
public:
    // The window is the parent and is not owned; its document is asked for anew on every use.
    explicit ClipPageDlg(FVFixedChildFrame* frame);
    ~ClipPageDlg() override;

    // A non-empty range is preset as the assigned pages.
    void setPageArea(const QString& range);
    // Margins (x left, y top, width right, height bottom) in page units; -1 each: none.
    QRectF calculateClipMargin(int page);
    // The page's new size in page units; (-1, -1) without a document.
    QSizeF calculatePageSize(int page);
    void updatePageNo();
    void updatePagePreview(int page);
    void updatePageClipRect();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Paper sizes of the size list in millimetres, in its order.
    static QSizeF paperSizeMM(int index);
    static QStringList paperNames();

    // The widgets by name, for the window's tests and its program test.
    QCheckBox* marginSetting = nullptr;
    QCheckBox* pageSizeSetting = nullptr;
    QWidget* topMarginGroupW = nullptr;
    QWidget* leftMarginGroupW = nullptr;
    QWidget* bottomMarginGroupW = nullptr;
    QWidget* rightMarginGroupW = nullptr;
    QDoubleSpinBox* topMargin = nullptr;
    QDoubleSpinBox* bottomMargin = nullptr;
    QDoubleSpinBox* leftMargin = nullptr;
    QDoubleSpinBox* rightMargin = nullptr;
    QWidget* sizeGroupW = nullptr;
    QRadioButton* fixedSize = nullptr;
    QComboBox* sizeComboBox = nullptr;
    QRadioButton* customSize = nullptr;
    QWidget* customWGroupW = nullptr;
    QWidget* customHGroupW = nullptr;
    QDoubleSpinBox* customW = nullptr;
    QDoubleSpinBox* customH = nullptr;
    QRadioButton* allpage = nullptr;
    QRadioButton* assign = nullptr;
    QLineEdit* assignPage = nullptr;
    QLabel* pageCount = nullptr;
    QLabel* previewImg = nullptr;
    QWidget* pageGroupW = nullptr;
    QToolButton* firstBtn = nullptr;
    QToolButton* preBtn = nullptr;
    QLabel* pageNoLabel = nullptr;
    QToolButton* nextBtn = nullptr;
    QToolButton* lastBtn = nullptr;
    QLabel* curPageSize = nullptr;
    QPushButton* dlgOK = nullptr;

public slots:
    void on_dlgOK_clicked();
    void on_firstBtn_clicked();
    void on_preBtn_clicked();
    void on_nextBtn_clicked();
    void on_lastBtn_clicked();
    void on_marginSetting_clicked();
    void on_pageSizeSetting_clicked();
    void on_fixedSize_clicked();
    void on_customSize_clicked();
    void on_topMargin_valueChanged(double);
    void on_bottomMargin_valueChanged(double);
    void on_leftMargin_valueChanged(double);
    void on_rightMargin_valueChanged(double);
    void on_customW_valueChanged(double);
    void on_customH_valueChanged(double);
    void on_sizeComboBox_currentIndexChanged(int);
    void on_assignPage_textChanged(const QString&);
    void on_allpage_clicked();
    void on_assign_clicked();

private:
    void setupForm();
    QVector<int> currentPages() const;
    int pageAtPosition(const QVector<int>& pages) const;
    FVDocument* doc() const;

    FVFixedChildFrame* m_frame;
    QImage* m_pageImage = nullptr;
    int m_previewPage = 0;
    int m_position = 1;
};
