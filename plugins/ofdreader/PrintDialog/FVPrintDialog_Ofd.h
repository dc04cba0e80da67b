#pragma once
#include "FVAbstractPrintDialog.h"
#include "FVDocument.h"

#include <QList>
#include <QRectF>
#include <QSize>

#include <functional>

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
    // getPageImageByArea as a job for a worker, made here on the GUI thread; the job answers a
    // null image once its abort answers true or the document went.
    FVDocument::TileJob pageJob(int page, float scale, float rotation, int dpiX, int dpiY, int flags,
                                bool useArea) const;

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
    // How a page is printed: whole, as its print areas, or in tiles; `parts` in page units.
    struct PagePlan {
        enum Kind { Whole, Areas, Tiles } kind = Whole;
        QSize size;
        QList<QRectF> parts;
    };
    // Part `index` (its rectangle in page units) rendered; null: nothing there.
    using Part = std::function<QImage(int index, const QRectF& rect)>;
    PagePlan planPage(int page, bool useArea) const;
    // The page of `plan` from its parts, as a new image the caller deletes, or null.
    static QImage* composePage(const PagePlan& plan, float scale, float rotation, const Part& part);
    static QImage* composeAreas(const PagePlan& plan, float scale, float rotation, const Part& part);
    static QImage* composeTiles(const PagePlan& plan, float scale, float rotation, const Part& part);

    FVDocument* m_document = nullptr;
};
