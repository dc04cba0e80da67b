#pragma once
#include "FVAbstractPrintDialog.h"
#include "FVDocument.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QSize>

#include <functional>

class QCheckBox;
class QImage;
class QLabel;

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
    // The part `area` (page units) of what getPageImageByArea gives, as a new image the caller
    // deletes, or null.
    QImage* getAreaImage(int page, const QRectF& area, float scale, float rotation, int dpiX, int dpiY, int flags,
                         bool useArea);
    // getPageImageByArea as a job for a worker, made here on the GUI thread; the job answers a
    // null image once its abort answers true or the document went.
    FVDocument::TileJob pageJob(int page, float scale, float rotation, int dpiX, int dpiY, int flags,
                                bool useArea) const;

    // The render flags of the ticked boxes and the grey option.
    int contentFlags() const;
    FVDocument* document() const { return m_document; }
    // The page's print areas (page units) as read for this dialog; none while they are read or
    // when their read was given up.
    QList<QRectF> printAreas(int page) const { return m_printAreas.value(page); }
    // Whether the document's print areas are being read on a worker.
    bool readingPrintAreas() const { return bool(m_areaRead); }

    // Content boxes; created by initPrintContent and owned by the content group.
    QCheckBox* m_body = nullptr;
    QCheckBox* m_annot = nullptr;
    QCheckBox* m_seal = nullptr;
    QCheckBox* m_template = nullptr;
    QCheckBox* m_mask = nullptr;
    QCheckBox* m_area = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // A closed dialog stops reading the print areas.
    void hideEvent(QHideEvent* event) override;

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

    // Reads the print areas on a worker unless they are read or being read; the area box
    // becomes checkable once they are in.
    void readPrintAreas();
    void printAreasRead(bool complete, const QMap<int, QList<QRectF>>& areas, const QString& reason);

    FVDocument* m_document = nullptr;
    QLabel* m_areaNote = nullptr; // why the area box stays locked; in the content layout, when there is one
    QMap<int, QList<QRectF>> m_printAreas;
    QPointer<QObject> m_areaRead;
    bool m_areasKnown = false; // the read ended, complete or given up
};
