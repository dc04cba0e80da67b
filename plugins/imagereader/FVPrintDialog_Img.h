#ifndef FVPRINTDIALOG_IMG_H
#define FVPRINTDIALOG_IMG_H

#include "FVAbstractPrintDialog.h"

class FVDocument;

// The print dialog of an image window: the base dialog's settings and a preview of how the
// page sits on the paper by the chosen print method. No content options.
class FVPrintDialog_Img : public FVAbstractPrintDialog {
    Q_OBJECT
public:
    // document: not owned, may be null; parent: the window.
    FVPrintDialog_Img(FVDocument* document, QWidget* parent);
    ~FVPrintDialog_Img() override;

    void initPrintContent(QLayout* layout) override;
    // Draws the paper, and page `page` (from 1) on it, into `label`.
    void updatePreviewImg(int page, QLabel* label) override;

    FVDocument* document() const { return m_document; }
    // The request flags of the image road: 1 for greys, 0 for colour.
    int contentFlags() const { return grayPrint() ? 1 : 0; }

private:
    FVDocument* m_document = nullptr;
};

#endif
