#pragma once
#include <QString>

#include <functional>

class FVAbstractPrintDialog;
class FVDocument;
class QImage;
class QLabel;

// The page preview that the print dialogs share: the chosen paper on a grey ground with the
// page, the poster tiling or the grid of pages on it, as the print method would print them.
namespace FVPrintPreview {

// A page's render for a worker: stops early (null) once `abort` answers true; a null image
// otherwise sets *error to why (as FVDocument::TileJob).
using Job = std::function<QImage(const std::function<bool()>& abort, QString* error)>;
// One page (from 1) as a job made on the GUI thread; scale in image pixels per page unit,
// rotation 0 or 90 degrees, resolutions in dots per inch.
using Render = std::function<Job(int page, float scale, float rotation, int dpiX, int dpiY)>;

// Where method 0 puts a page that is not centred: inset by the preview's margin from the
// label's corner (OFD, PDF), or on the paper's own top-left corner (images).
enum class Uncentred { AtMargin, AtPaperCorner };

// Draws the preview of `page` of `doc` into `label` with the settings of `dialog`: the empty
// sheet at once, the pages once rendered. Pages of methods 0 and 2 are `render`'s jobs (empty:
// the whole page at the content flags); the poster page of method 1 is always the whole page.
// Every page renders on the page view's workers within its budget. A new preview of the label
// stops the one before. Nothing without document or label.
void paint(const FVAbstractPrintDialog& dialog, FVDocument* doc, int page, QLabel* label, int flags,
           const Render& render, Uncentred uncentred = Uncentred::AtMargin);
// Stops the label's preview still rendering; the label keeps the empty sheet.
void cancel(QLabel* label);
// Whether the label's preview still waits for a page.
bool isPending(const QLabel* label);
// Why the label's last preview shows no page ("" when it does, or when no page was asked).
QString failure(const QLabel* label);

} // namespace FVPrintPreview
