#pragma once
#include "FVAbstractPrintDialog.h"

class FVDocument;
class QComboBox;

// The print dialog of a PDF window: the base dialog's settings plus the content choice (page
// body, annotations, form fields) and the preview of each print method.
class FVPrintDialog_Pdf : public FVAbstractPrintDialog {
    Q_OBJECT
public:
    // document: not owned, may be null; parent: the window.
    FVPrintDialog_Pdf(FVDocument* document, QWidget* parent);
    ~FVPrintDialog_Pdf() override;

    void initPrintContent(QLayout* layout) override;
    void updatePreviewImg(int page, QLabel* label) override;

    // The render flags of the content choice (1, 0x0b, 8, 0x0a; 0 with none), plus 0x10 for greys.
    int contentFlags() const;
    // The content choice: "正文", "正文和批注", "仅表单域", "表单域和批注".
    QComboBox* contentBox() const { return m_content; }
    FVDocument* document() const { return m_document; }

private:
    FVDocument* m_document = nullptr;
    QComboBox* m_content = nullptr;
};
