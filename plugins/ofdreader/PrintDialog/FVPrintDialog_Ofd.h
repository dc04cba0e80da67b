#pragma once
#include "FVAbstractPrintDialog.h"

class FVDocument;
class QCheckBox;
class QImage;

// The print dialog of an OFD window: the base dialog's settings plus the content boxes, the
// preview of each print method and the page renderer that the preview and the print job share.
class FVPrintDialog_Ofd : public FVAbstractPrintDialog
{
    Q_OBJECT
public:
    // document: not owned, may be null; parent: the window.
    FVPrintDialog_Ofd(FVDocument* document, QWidget* parent);
    ~FVPrintDialog_Ofd() override;

    void initPrintContent(QLayout* layout) override;
    void updatePreviewImg(int page, QLabel* label) override;
    void printMethodChaged(int method) override;

    // One page (from 1) as a new image the caller deletes, or null. scale: image pixels per page
    // unit; rotation 90 turns the page a quarter turn counter-clockwise; useArea: only the page's
    // print areas when it has any.
    QImage* getPageImageByArea(long page, float scale, float rotation, int dpiX, int dpiY, int flags, bool useArea);

    // The render flags of the ticked boxes and the grey option.
    int contentFlags() const;
    FVDocument* document() const { return m_document; }

    // Content boxes; created by initPrintContent and owned by the content group.
    QCheckBox* m_body = nullptr;
    QCheckBox* m_annot = nullptr;
    QCheckBox* m_seal = nullptr;
    QCheckBox* m_template = nullptr;
    QCheckBox* m_mask = nullptr;
    QCheckBox* m_area = nullptr;

private:
    QImage* renderAreas(int page, const QList<QRectF>& areas, const QSize& size, float scale, float rotation,
                        float dpiX, float dpiY, int flags);
    QImage* renderTiles(int page, const QSize& size, float scale, float rotation, float dpiX, float dpiY, int flags);

    FVDocument* m_document = nullptr;
};
