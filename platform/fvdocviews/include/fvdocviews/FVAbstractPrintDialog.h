#pragma once
#include "FVDialog.h"

#include <QList>
#include <QPrinter>
#include <QSizeF>
#include <QString>

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

// The print dialog that the reader plug-ins derive: printer, copies, page range, duplex,
// paper, orientation, greys, order, the three print methods and a page preview that the
// derived class draws. Shown without blocking; accepted() starts the print.
class FVAbstractPrintDialog : public FVDialog
{
    Q_OBJECT
public:
    explicit FVAbstractPrintDialog(QWidget* parent);
    ~FVAbstractPrintDialog() override;

    // Own virtuals, in this order. The derived constructor calls initPrintContent
    // with contentGroupLayout(); the base versions do nothing.
    virtual void initPrintContent(QLayout* layout);
    virtual void updatePreviewImg(int page, QLabel* label);
    virtual void printMethodChaged(int method);

    QLayout* contentGroupLayout();

    // The second argument of the four setters has no effect.
    void setCopyCount(int copies, bool);
    void setPrinerName(const QString& name, bool); // empty keeps the current printer
    // "1,3,5-8"; an empty text or "all" selects all pages.
    void setPageArea(const QString& range, bool);
    void setDoublePrint(bool on, bool);
    void setPageInfo(int currentPage, int pageCount);

    // Empty when no installed printer is chosen.
    QString printerName() const;
    int copyCount() const;
    bool doublePrint() const;
    // Pages from 1 in print order; empty when the range is invalid or there are no pages.
    QList<int> pageArea() const;
    QPrinter::PageSize paperSize(QSizeF& size) const; // size in millimetres
    QPrinter::Orientation printDirection() const;
    bool grayPrint() const;
    bool reversePrint() const;
    int printMethod() const;
    bool autoRevolve() const;
    bool pageScale(float& factor) const;
    bool autoVAlign() const;
    int paperNumber() const;
    void pageNumber(int& rows, int& columns) const;
    int pageMargin() const;

    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    // The page the preview shows now (0 when there is none).
    int previewPage() const;
    QLabel* previewLabel() const { return m_preview; }

    // Parses a page-range text against a page count: comma-separated numbers and
    // ascending "a-b" ranges, every page within 1..pageCount. *ok is false for bad text.
    static QList<int> parsePageRange(const QString& text, int pageCount, bool* ok = nullptr);

public slots:
    void updatePreview();
    void previousPreviewPage();
    void nextPreviewPage();
    // Checks the settings before closing; refuses with a message.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    // A closed dialog's preview stops rendering.
    void hideEvent(QHideEvent* event) override;

private:
    enum RangeKind { AllPages = 0, CurrentPage = 1, AssignedPages = 2 };
    void buildForm();
    void rangeChanged();
    void methodChanged(int index);
    int previewStep() const;
    void updateRangeHint();

    QComboBox* m_printer = nullptr;
    QSpinBox* m_copies = nullptr;
    QCheckBox* m_duplex = nullptr;
    QCheckBox* m_grey = nullptr;
    QCheckBox* m_reverse = nullptr;

    QButtonGroup* m_rangeGroup = nullptr;
    QRadioButton* m_allPages = nullptr;
    QRadioButton* m_curPage = nullptr;
    QRadioButton* m_assign = nullptr;
    QLineEdit* m_rangeEdit = nullptr;
    QLabel* m_pageCountLabel = nullptr;

    QComboBox* m_paper = nullptr;
    QRadioButton* m_portrait = nullptr;
    QRadioButton* m_landscape = nullptr;

    QComboBox* m_method = nullptr;
    QStackedWidget* m_methodPages = nullptr;
    QCheckBox* m_autoRotate = nullptr;
    QRadioButton* m_fit = nullptr;
    QRadioButton* m_scale = nullptr;
    QSpinBox* m_scalePercent = nullptr;
    QCheckBox* m_centre = nullptr;
    QComboBox* m_sheets = nullptr;
    QSpinBox* m_rows = nullptr;
    QSpinBox* m_columns = nullptr;
    QSpinBox* m_margin = nullptr;

    QGroupBox* m_contentGroup = nullptr;
    QBoxLayout* m_contentLayout = nullptr;

    QLabel* m_preview = nullptr;
    QLabel* m_previewPos = nullptr;
    QPushButton* m_prevButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;

    int m_currentPage = 0;
    int m_pageCount = 0;
    int m_previewIndex = 0; // position in pageArea()
    bool m_building = true;
};
