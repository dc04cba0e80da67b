/*
 * Feeds the platform print controller from the widgets of an OFD print dialog. The constructor
 * installs the dialog, and the page-rendering overrides read its print-area box on each call, so a
 * change made between two pages takes effect. paintsAsVectors() decides whether a page can skip
 * the raster path that renderPage() and renderArea() serve.
 */
#include "FVPrintSet_Ofd.h"
#include "FVPrintDialog_Ofd.h"
#include "FVPrintLog.h"

#include "OfdChildFrame.h"

#include "FVDocument.h"

#include <QCheckBox>

FVPrintSet_Ofd::FVPrintSet_Ofd(FVMainWindow* mainWindow, OfdChildFrame* window) : FVPrintSet(window)
{
    setDialog(new FVPrintDialog_Ofd(window ? window->getDoc() : nullptr, window));
}

FVPrintSet_Ofd::~FVPrintSet_Ofd() = default;

// The cast is unchecked and holds because the constructor passes an FVPrintDialog_Ofd to
// setDialog().
FVPrintDialog_Ofd* FVPrintSet_Ofd::dialog() const { return static_cast<FVPrintDialog_Ofd*>(printDialog()); }

void FVPrintSet_Ofd::setContentFlg(int bits)
{
    FVPrintDialog_Ofd* d = dialog();
    // Each box follows its own bit: 0x11 ticks body and mask and unticks the other three. Bit 0x8
    // has no box and is ignored.
    const struct {
        QCheckBox* box;
        int bit;
    } rows[] = {{d->m_body, 0x1}, {d->m_annot, 0x2}, {d->m_seal, 0x4}, {d->m_mask, 0x10}, {d->m_template, 0x20}};
    for (const auto& row : rows) {
        if (row.box)
            row.box->setChecked((bits & row.bit) != 0);
    }
}

int FVPrintSet_Ofd::contentFlags() const { return dialog()->contentFlags(); }

// The print areas are used when the box is ticked at the time of each page.
QImage* FVPrintSet_Ofd::renderPage(int page, float scale, float rotation, int dpiX, int dpiY, int flags)
{
    FVPrintDialog_Ofd* d = dialog();
    const bool useArea = d->m_area && d->m_area->isChecked();
    return d->getPageImageByArea(page, scale, rotation, dpiX, dpiY, flags, useArea);
}

QImage* FVPrintSet_Ofd::renderArea(int page, const QRectF& area, float scale, float rotation, int dpiX, int dpiY,
                                   int flags)
{
    FVPrintDialog_Ofd* d = dialog();
    const bool useArea = d->m_area && d->m_area->isChecked();
    return d->getAreaImage(page, area, scale, rotation, dpiX, dpiY, flags, useArea);
}

// Pages cut to their print areas keep the raster road, which assembles the areas.
bool FVPrintSet_Ofd::paintsAsVectors(int page, int flags) const
{
    FVDocument* doc = document();
    if (!doc)
        return false;
    FVPrintDialog_Ofd* d = dialog();
    // A ticked box alone does not force raster: a page without print areas can still go out as
    // vectors.
    if (d->m_area && d->m_area->isChecked() && !d->printAreas(page).isEmpty())
        return false;
    return doc->canPaintPrintPage(page, flags);
}

int FVPrintSet_Ofd::directPrintFlags(bool grey) const { return grey ? 0x117 : 0x107; }

void FVPrintSet_Ofd::log(const char* function, int line, const QString& text) { fvPrintLog(function, line, text); }
