/*
 * Builds the common print form, answers its settings through getters and drives a preview that a
 * derived dialog draws. Changes to the range go through rangeChanged(), changes of method through
 * methodChanged(), and both end in updatePreview(), as do the other settings that affect the
 * picture. The shared state is the page count, the current page and m_previewIndex, a zero-based
 * position in the list from pageArea() and not a page number. setPageInfo() has to supply the page
 * count before a range can yield pages. accept() closes the dialog only with a printer chosen and
 * at least one page to print.
 */
#include "FVAbstractPrintDialog.h"

#include "FVDocManager.h"

#include "FVMessageBox.h"
#include "FVPrintPreview.h"
#include "FVUtil.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The 24 classic QPrinter::PageSize codes, in the order the list shows them.
const QPrinter::PageSize kPaperCodes[] = {
    QPrinter::A4,  QPrinter::A3,  QPrinter::A5,  QPrinter::B5,  QPrinter::B4,       QPrinter::Letter,
    QPrinter::Legal, QPrinter::Executive, QPrinter::A0, QPrinter::A1, QPrinter::A2, QPrinter::A6,
    QPrinter::A7,  QPrinter::A8,  QPrinter::A9,  QPrinter::B0,  QPrinter::B1,       QPrinter::B2,
    QPrinter::B3,  QPrinter::B6,  QPrinter::B7,  QPrinter::B8,  QPrinter::B9,       QPrinter::B10,
};

// The printer's page codes and the QPageSize ids use the same numbers, so a cast is enough. The
// size is that of the paper itself, without margins and without regard to the chosen orientation.
QSizeF paperMM(QPrinter::PageSize code)
{
    return QPageSize(QPageSize::PageSizeId(code)).size(QPageSize::Millimeter);
}

// Blank text counts as all pages, and so does "all" in any case with spaces around it, such as "
// ALL ".
bool isAllPagesText(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
}

} // namespace

FVAbstractPrintDialog::FVAbstractPrintDialog(QWidget* parent)
    : FVDialog(parent)
{
    setWindowTitle(QStringLiteral("打印"));
    setTitleFontSize(14);
    buildForm();
    // updatePreview() returns at once while m_building is set. Clearing it only after the form is
    // complete keeps signals raised during construction from asking for a preview before the
    // derived dialog exists.
    m_building = false;
}

FVAbstractPrintDialog::~FVAbstractPrintDialog() = default;

void FVAbstractPrintDialog::initPrintContent(QLayout*) {}

// Draws nothing by default. The number passed in is a page counted from 1, or 0 when the range
// holds no page, so an implementation has to accept 0.
void FVAbstractPrintDialog::updatePreviewImg(int, QLabel*) {}

// Called by methodChanged() after the parameter page has been switched and before the preview is
// redrawn, so a derived dialog can adjust its own boxes in time for the redraw.
void FVAbstractPrintDialog::printMethodChaged(int) {}

// Boxes added to this layout before the dialog is shown make the content group visible;
// showEvent() counts them.
QLayout* FVAbstractPrintDialog::contentGroupLayout()
{
    return m_contentLayout;
}

void FVAbstractPrintDialog::buildForm()
{
    auto* central = new QWidget;
    auto* root = new QHBoxLayout(central);
    root->setContentsMargins(FVUtil_scalePixel(16), FVUtil_scalePixel(10), FVUtil_scalePixel(16),
                             FVUtil_scalePixel(12));
    root->setSpacing(FVUtil_scalePixel(16));

    auto* settings = new QVBoxLayout;
    settings->setSpacing(FVUtil_scalePixel(8));
    root->addLayout(settings, 3);

    // Printer, copies and the per-sheet switches.
    auto* printerBox = new QGroupBox(QStringLiteral("打印机"));
    auto* printerForm = new QFormLayout(printerBox);
    m_printer = new QComboBox;
    m_printer->setObjectName(QStringLiteral("printerCombo"));
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    m_printer->addItems(printers);
    const QString def = QPrinterInfo::defaultPrinterName();
    // With no printers the index is -1, which printerName() reports as an empty name and accept()
    // refuses. A default printer that is missing from the list gives -1 from indexOf(), and qMax()
    // turns that into the first entry.
    m_printer->setCurrentIndex(printers.isEmpty() ? -1 : qMax(0, printers.indexOf(def)));
    printerForm->addRow(QStringLiteral("名称："), m_printer);
    m_copies = new QSpinBox;
    m_copies->setObjectName(QStringLiteral("copiesSpin"));
    m_copies->setRange(1, 999);
    printerForm->addRow(QStringLiteral("份数："), m_copies);
    auto* switches = new QHBoxLayout;
    m_duplex = new QCheckBox(QStringLiteral("双面打印"));
    m_duplex->setObjectName(QStringLiteral("duplexCheck"));
    m_grey = new QCheckBox(QStringLiteral("灰度打印"));
    m_grey->setObjectName(QStringLiteral("greyCheck"));
    m_reverse = new QCheckBox(QStringLiteral("逆序打印"));
    m_reverse->setObjectName(QStringLiteral("reverseCheck"));
    switches->addWidget(m_duplex);
    switches->addWidget(m_grey);
    switches->addWidget(m_reverse);
    switches->addStretch();
    printerForm->addRow(switches);
    settings->addWidget(printerBox);

    // Page range.
    auto* rangeBox = new QGroupBox(QStringLiteral("页面范围"));
    auto* rangeLayout = new QGridLayout(rangeBox);
    m_rangeGroup = new QButtonGroup(this);
    m_allPages = new QRadioButton(QStringLiteral("全部页面"));
    m_allPages->setObjectName(QStringLiteral("allPage"));
    m_curPage = new QRadioButton(QStringLiteral("当前页面"));
    m_curPage->setObjectName(QStringLiteral("curPage"));
    m_assign = new QRadioButton(QStringLiteral("指定页面："));
    m_assign->setObjectName(QStringLiteral("assign"));
    // The ids given here are what pageArea() switches on through checkedId(), so a new range kind
    // needs its own id and its own case there.
    m_rangeGroup->addButton(m_allPages, AllPages);
    m_rangeGroup->addButton(m_curPage, CurrentPage);
    m_rangeGroup->addButton(m_assign, AssignedPages);
    m_allPages->setChecked(true);
    m_rangeEdit = new QLineEdit;
    m_rangeEdit->setObjectName(QStringLiteral("assignPage"));
    m_rangeEdit->setPlaceholderText(QStringLiteral("请输入页面范围如：1,3,5-8"));
    m_rangeEdit->setEnabled(false);
    m_pageCountLabel = new QLabel;
    m_pageCountLabel->setObjectName(QStringLiteral("pageCount"));
    rangeLayout->addWidget(m_allPages, 0, 0);
    rangeLayout->addWidget(m_curPage, 0, 1);
    rangeLayout->addWidget(m_pageCountLabel, 0, 2);
    rangeLayout->addWidget(m_assign, 1, 0);
    rangeLayout->addWidget(m_rangeEdit, 1, 1, 1, 2);
    settings->addWidget(rangeBox);

    // Paper and orientation.
    auto* paperBox = new QGroupBox(QStringLiteral("纸张"));
    auto* paperForm = new QFormLayout(paperBox);
    m_paper = new QComboBox;
    m_paper->setObjectName(QStringLiteral("paperCombo"));
    // The page code travels as item data and paperSize() reads it back from there; the text is for
    // display only. A4, for example, is listed with 210x297.
    for (QPrinter::PageSize code : kPaperCodes) {
        const QSizeF mm = paperMM(code);
        m_paper->addItem(QStringLiteral("%1 (%2x%3毫米)")
                             .arg(QPageSize::name(QPageSize::PageSizeId(code)))
                             .arg(qRound(mm.width()))
                             .arg(qRound(mm.height())),
                         int(code));
    }
    paperForm->addRow(QStringLiteral("纸张大小："), m_paper);
    auto* orientation = new QHBoxLayout;
    m_portrait = new QRadioButton(QStringLiteral("纵向"));
    m_portrait->setObjectName(QStringLiteral("portrait"));
    m_landscape = new QRadioButton(QStringLiteral("横向"));
    m_landscape->setObjectName(QStringLiteral("landscape"));
    auto* orientationGroup = new QButtonGroup(this);
    orientationGroup->addButton(m_portrait);
    orientationGroup->addButton(m_landscape);
    m_portrait->setChecked(true);
    orientation->addWidget(m_portrait);
    orientation->addWidget(m_landscape);
    orientation->addStretch();
    paperForm->addRow(QStringLiteral("方向："), orientation);
    settings->addWidget(paperBox);

    // Print method and its parameters.
    auto* methodBox = new QGroupBox(QStringLiteral("打印方式"));
    auto* methodLayout = new QVBoxLayout(methodBox);
    m_method = new QComboBox;
    m_method->setObjectName(QStringLiteral("methodCombo"));
    // The position in this list is the method number: 0 for single pages, 1 for one page over
    // several sheets, 2 for several pages on one sheet. The parameter pages below must be stacked
    // in the same order, and previewStep() tests for 2, so inserting or moving an entry changes
    // all of these.
    m_method->addItem(QStringLiteral("单页打印"));
    m_method->addItem(QStringLiteral("拼接打印（一页打印在多张纸上）"));
    m_method->addItem(QStringLiteral("多页打印（多页打印在一张纸上）"));
    methodLayout->addWidget(m_method);
    m_methodPages = new QStackedWidget;

    auto* single = new QWidget;
    auto* singleLayout = new QGridLayout(single);
    singleLayout->setContentsMargins(0, 0, 0, 0);
    m_autoRotate = new QCheckBox(QStringLiteral("自动旋转"));
    m_autoRotate->setObjectName(QStringLiteral("autoRotate"));
    m_autoRotate->setChecked(true);
    m_centre = new QCheckBox(QStringLiteral("自动居中"));
    m_centre->setObjectName(QStringLiteral("autoCentre"));
    m_centre->setChecked(true);
    m_fit = new QRadioButton(QStringLiteral("适合纸张大小"));
    m_fit->setObjectName(QStringLiteral("fitPaper"));
    m_scale = new QRadioButton(QStringLiteral("缩放比例："));
    m_scale->setObjectName(QStringLiteral("scaleRadio"));
    auto* scaleGroup = new QButtonGroup(this);
    scaleGroup->addButton(m_fit);
    scaleGroup->addButton(m_scale);
    m_fit->setChecked(true);
    m_scalePercent = new QSpinBox;
    m_scalePercent->setObjectName(QStringLiteral("scalePercent"));
    m_scalePercent->setRange(10, 400);
    m_scalePercent->setValue(100);
    m_scalePercent->setSuffix(QStringLiteral("%"));
    m_scalePercent->setEnabled(false);
    singleLayout->addWidget(m_autoRotate, 0, 0);
    singleLayout->addWidget(m_centre, 0, 1);
    singleLayout->addWidget(m_fit, 1, 0);
    singleLayout->addWidget(m_scale, 2, 0);
    singleLayout->addWidget(m_scalePercent, 2, 1);
    m_methodPages->addWidget(single);

    auto* tiled = new QWidget;
    auto* tiledLayout = new QFormLayout(tiled);
    tiledLayout->setContentsMargins(0, 0, 0, 0);
    m_sheets = new QComboBox;
    m_sheets->setObjectName(QStringLiteral("sheetCombo"));
    // Yields 4 (2x2), 9 (3x3) and 16 (4x4). The data holds the total number of sheets, not the
    // side of the square.
    for (int g = 2; g <= 4; ++g)
        m_sheets->addItem(QStringLiteral("%1 (%2x%2)").arg(g * g).arg(g), g * g);
    tiledLayout->addRow(QStringLiteral("纸张数："), m_sheets);
    m_methodPages->addWidget(tiled);

    auto* grid = new QWidget;
    auto* gridLayout = new QFormLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    auto* gridRow = new QHBoxLayout;
    m_rows = new QSpinBox;
    m_rows->setObjectName(QStringLiteral("rowsSpin"));
    // Rows and columns both run from 1 to 8, so a sheet holds between 1 and 64 pages; the initial
    // 1 by 2 puts two pages on a sheet.
    m_rows->setRange(1, 8);
    m_rows->setValue(1);
    m_columns = new QSpinBox;
    m_columns->setObjectName(QStringLiteral("columnsSpin"));
    m_columns->setRange(1, 8);
    m_columns->setValue(2);
    gridRow->addWidget(m_rows);
    gridRow->addWidget(new QLabel(QStringLiteral("行 ×")));
    gridRow->addWidget(m_columns);
    gridRow->addWidget(new QLabel(QStringLiteral("列")));
    gridRow->addStretch();
    gridLayout->addRow(QStringLiteral("每张页数："), gridRow);
    m_margin = new QSpinBox;
    m_margin->setObjectName(QStringLiteral("marginSpin"));
    m_margin->setRange(0, 200);
    m_margin->setSuffix(QStringLiteral(" 像素"));
    gridLayout->addRow(QStringLiteral("页边距："), m_margin);
    m_methodPages->addWidget(grid);
    methodLayout->addWidget(m_methodPages);
    settings->addWidget(methodBox);

    // Content boxes of the derived dialog.
    m_contentGroup = new QGroupBox(QStringLiteral("打印内容"));
    m_contentGroup->setObjectName(QStringLiteral("contentGroup"));
    m_contentLayout = new QHBoxLayout(m_contentGroup);
    settings->addWidget(m_contentGroup);
    settings->addStretch();

    // Preview and the buttons.
    auto* right = new QVBoxLayout;
    root->addLayout(right, 2);
    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("previewLabel"));
    m_preview->setFixedSize(FVUtil_scalePixel(260), FVUtil_scalePixel(340));
    m_preview->setAlignment(Qt::AlignCenter);
    right->addWidget(m_preview, 0, Qt::AlignHCenter);
    auto* nav = new QHBoxLayout;
    m_prevButton = new QPushButton(QStringLiteral("上一页"));
    m_prevButton->setObjectName(QStringLiteral("prevPage"));
    m_nextButton = new QPushButton(QStringLiteral("下一页"));
    m_nextButton->setObjectName(QStringLiteral("nextPage"));
    m_previewPos = new QLabel;
    m_previewPos->setObjectName(QStringLiteral("previewPos"));
    m_previewPos->setAlignment(Qt::AlignCenter);
    nav->addWidget(m_prevButton);
    nav->addWidget(m_previewPos, 1);
    nav->addWidget(m_nextButton);
    right->addLayout(nav);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("打印"));
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"));
    m_cancel->setObjectName(QStringLiteral("dlgCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    right->addLayout(buttons);

    setCentralWidget(central);
    // Only now is the button inside the dialog, so that Enter prints; the page buttons must
    // not become the default on showing.
    for (QPushButton* b : {m_prevButton, m_nextButton, m_cancel})
        b->setAutoDefault(false);
    m_ok->setDefault(true);

    // Every setting redraws the preview.
    auto redraw = [this] { updatePreview(); };
    connect(m_printer, QOverload<int>::of(&QComboBox::currentIndexChanged), this, redraw);
    connect(m_paper, QOverload<int>::of(&QComboBox::currentIndexChanged), this, redraw);
    connect(m_sheets, QOverload<int>::of(&QComboBox::currentIndexChanged), this, redraw);
    // One button of each pair is enough here: landscape also toggles when portrait is chosen, and
    // the scale button when fitting is chosen. Connecting both would redraw twice for one click.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(m_grey), static_cast<QAbstractButton*>(m_reverse),
                               static_cast<QAbstractButton*>(m_duplex), static_cast<QAbstractButton*>(m_landscape),
                               static_cast<QAbstractButton*>(m_autoRotate), static_cast<QAbstractButton*>(m_centre),
                               static_cast<QAbstractButton*>(m_scale)})
        connect(b, &QAbstractButton::toggled, this, redraw);
    connect(m_scale, &QAbstractButton::toggled, m_scalePercent, &QWidget::setEnabled);
    for (QSpinBox* s : {m_scalePercent, m_rows, m_columns, m_margin})
        connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, redraw);
    // A change of choice raises this signal twice, once for the button that goes off and once for
    // the one that comes on. Acting only on the second avoids a needless refresh while the group
    // is halfway through the change.
    connect(m_rangeGroup, &QButtonGroup::idToggled, this,
            [this](int, bool checked) {
                if (checked)
                    rangeChanged();
            });
    connect(m_rangeEdit, &QLineEdit::textChanged, this, [this] { rangeChanged(); });
    connect(m_method, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { methodChanged(index); });
    connect(m_prevButton, &QPushButton::clicked, this, &FVAbstractPrintDialog::previousPreviewPage);
    connect(m_nextButton, &QPushButton::clicked, this, &FVAbstractPrintDialog::nextPreviewPage);
    connect(m_ok, &QPushButton::clicked, this, &FVAbstractPrintDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    updateRangeHint();
}

// ---- setters ----

void FVAbstractPrintDialog::setCopyCount(int copies, bool)
{
    // Values outside the spin box limits are pulled in: 0 becomes 1 and 1200 becomes 999. The
    // second argument has no effect.
    m_copies->setValue(qBound(m_copies->minimum(), copies, m_copies->maximum()));
}

void FVAbstractPrintDialog::setPrinerName(const QString& name, bool)
{
    // An empty name keeps the current choice; a printer that is not installed selects
    // none, so nothing is sent to another one.
    if (name.isEmpty())
        return;
    // The whole name must match, including case. Without a match findText() answers -1, which
    // printerName() reports as empty, so accept() asks for a printer.
    m_printer->setCurrentIndex(m_printer->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

void FVAbstractPrintDialog::setPageArea(const QString& range, bool)
{
    // Choosing all pages leaves the typed range in its field, where it has no effect until the
    // assigned range is selected again.
    if (isAllPagesText(range)) {
        m_allPages->setChecked(true);
        return;
    }
    // The text goes in before the button is checked, so that the check caused by the button
    // already sees the new range and not the previous one.
    m_rangeEdit->setText(range.trimmed());
    m_assign->setChecked(true);
    // Setting the same text or checking an already checked button raises no signal; the direct
    // call refreshes the hint and the preview in that case too.
    rangeChanged();
}

void FVAbstractPrintDialog::setDoublePrint(bool on, bool)
{
    m_duplex->setChecked(on);
}

void FVAbstractPrintDialog::setPageInfo(int currentPage, int pageCount)
{
    m_pageCount = qMax(0, pageCount);
    // A current page outside the document falls back to the first one: page 12 of 10 becomes 1. In
    // an empty document it is 0, which stands for no current page.
    m_currentPage = (currentPage >= 1 && currentPage <= m_pageCount) ? currentPage : (m_pageCount > 0 ? 1 : 0);
    m_curPage->setText(m_currentPage > 0 ? QStringLiteral("当前页面(%1)").arg(m_currentPage)
                                         : QStringLiteral("当前页面"));
    // Both numbers must be stored first, since this call rebuilds the page list from the count and
    // looks up the current page in it.
    rangeChanged();
}

// ---- getters ----

QString FVAbstractPrintDialog::printerName() const
{
    return m_printer->currentIndex() < 0 ? QString() : m_printer->currentText();
}

int FVAbstractPrintDialog::copyCount() const
{
    return m_copies->value();
}

bool FVAbstractPrintDialog::doublePrint() const
{
    return m_duplex->isChecked();
}

// Answers page numbers counted from 1, the same list that the preview walks through and accept()
// checks. The reverse switch is not applied to it; reversePrint() reports that separately.
QList<int> FVAbstractPrintDialog::pageArea() const
{
    QList<int> pages;
    // Without this exit the current-page case would hand out page 0 for an empty document.
    if (m_pageCount <= 0)
        return pages;
    switch (m_rangeGroup->checkedId()) {
    case CurrentPage:
        pages.append(m_currentPage);
        break;
    case AssignedPages:
        pages = parsePageRange(m_rangeEdit->text(), m_pageCount);
        break;
    default:
        for (int p = 1; p <= m_pageCount; ++p)
            pages.append(p);
        break;
    }
    return pages;
}

// The size is returned in millimetres and is not swapped for landscape; printDirection() has to be
// taken into account separately.
QPrinter::PageSize FVAbstractPrintDialog::paperSize(QSizeF& size) const
{
    const auto code = QPrinter::PageSize(m_paper->currentData().toInt());
    size = paperMM(code);
    return code;
}

QPrinter::Orientation FVAbstractPrintDialog::printDirection() const
{
    return m_landscape->isChecked() ? QPrinter::Landscape : QPrinter::Portrait;
}

bool FVAbstractPrintDialog::grayPrint() const
{
    return m_grey->isChecked();
}

bool FVAbstractPrintDialog::reversePrint() const
{
    return m_reverse->isChecked();
}

int FVAbstractPrintDialog::printMethod() const
{
    return m_method->currentIndex();
}

bool FVAbstractPrintDialog::autoRevolve() const
{
    return m_autoRotate->isChecked();
}

// True means fit to the paper, and then `factor` is left untouched, so it must not be read unless
// the caller set it beforehand. Otherwise the result is false and the percentage becomes a factor:
// 150% gives 1.5.
bool FVAbstractPrintDialog::pageScale(float& factor) const
{
    if (m_fit->isChecked())
        return true;
    factor = float(m_scalePercent->value()) / 100.0f;
    return false;
}

bool FVAbstractPrintDialog::autoVAlign() const
{
    return m_centre->isChecked();
}

// The total number of sheets for one page, so 9 stands for a grid of 3 by 3.
int FVAbstractPrintDialog::paperNumber() const
{
    return m_sheets->currentData().toInt();
}

void FVAbstractPrintDialog::pageNumber(int& rows, int& columns) const
{
    rows = m_rows->value();
    columns = m_columns->value();
}

int FVAbstractPrintDialog::pageMargin() const
{
    return m_margin->value();
}

// ---- page range ----

QList<int> FVAbstractPrintDialog::parsePageRange(const QString& text, int pageCount, bool* ok)
{
    // `ok` may be null. It is false exactly when the text yields no page at all, so it says
    // nothing about entries that were passed over in a list that still has pages.
    const QList<int> pages = FVDocManager::parseRange(text, pageCount);
    if (ok)
        *ok = !pages.isEmpty();
    return pages;
}

void FVAbstractPrintDialog::updateRangeHint()
{
    m_pageCountLabel->setText(QStringLiteral("（共%1页）").arg(m_pageCount));
    bool good = true;
    // The text is judged only while the assigned range is selected and the page count is known. In
    // the other cases the field gets its normal colour back, even if unusable text is still in it.
    if (m_assign->isChecked() && m_pageCount > 0)
        parsePageRange(m_rangeEdit->text(), m_pageCount, &good);
    m_rangeEdit->setStyleSheet(good ? QString() : QStringLiteral("QLineEdit{color:#e00000;}"));
}

void FVAbstractPrintDialog::rangeChanged()
{
    m_rangeEdit->setEnabled(m_assign->isChecked());
    updateRangeHint();
    // Start the preview at the window's current page when the range holds it.
    const QList<int> pages = pageArea();
    // For the pages 1,3,5,6,7,8 and current page 6 the position is 3. If the current page were 4,
    // indexOf() would give -1 and the preview would start at position 0.
    const int at = pages.indexOf(m_currentPage);
    m_previewIndex = at < 0 ? 0 : at;
    updatePreview();
}

// ---- print method and preview ----

void FVAbstractPrintDialog::methodChanged(int index)
{
    // A combo box can report -1 when nothing is selected, so the index is bounded before it picks
    // a parameter page. The hook below receives the unbounded value.
    m_methodPages->setCurrentIndex(qBound(0, index, m_methodPages->count() - 1));
    printMethodChaged(index);
    updatePreview();
}

// Tells how many entries of the page list one preview step covers: 1 for methods 0 and 1, and a
// full sheet for method 2, such as 6 for 2 rows by 3 columns. Callers divide by the result, so it
// must never drop below 1.
int FVAbstractPrintDialog::previewStep() const
{
    if (printMethod() != 2)
        return 1;
    int rows = 1, columns = 1;
    pageNumber(rows, columns);
    return qMax(1, rows * columns);
}

int FVAbstractPrintDialog::previewPage() const
{
    const QList<int> pages = pageArea();
    // Zero tells updatePreviewImg() that there is no page to draw.
    if (pages.isEmpty())
        return 0;
    const int step = previewStep();
    // Method 2 shows whole sheets: start at the first cell of the sheet.
    const int index = qBound(0, m_previewIndex, pages.size() - 1) / step * step;
    return pages.at(index);
}

// Rounds down to the start of the shown sheet before stepping back. With 4 pages a sheet, position
// 6 belongs to the sheet starting at 4, so the preview goes to 0; from there nothing happens.
void FVAbstractPrintDialog::previousPreviewPage()
{
    const int step = previewStep();
    const int index = m_previewIndex / step * step;
    if (index - step >= 0) {
        m_previewIndex = index - step;
        updatePreview();
    }
}

void FVAbstractPrintDialog::nextPreviewPage()
{
    const int step = previewStep();
    const int index = m_previewIndex / step * step;
    // With 10 pages and 4 a sheet, position 4 moves on to 8, the last and partly filled sheet.
    // From 8 the next start would be 12, which is past the end, so the position stays.
    if (index + step < pageArea().size()) {
        m_previewIndex = index + step;
        updatePreview();
    }
}

void FVAbstractPrintDialog::updatePreview()
{
    if (m_building)
        return;
    const QList<int> pages = pageArea();
    // The range may have become shorter since the position was set, so it is pulled back into the
    // list before anything is derived from it.
    m_previewIndex = pages.isEmpty() ? 0 : qBound(0, m_previewIndex, pages.size() - 1);
    const int step = previewStep();
    // Rounds up so that a partly filled sheet counts. 10 pages at 4 a sheet make (10 + 3) / 4 = 3
    // sheets, and position 6 lies on sheet 6 / 4 + 1 = 2, shown as "2/3". An empty list gives
    // "0/0", which disables both page buttons.
    const int sheets = (pages.size() + step - 1) / step;
    const int sheet = pages.isEmpty() ? 0 : m_previewIndex / step + 1;
    m_previewPos->setText(QStringLiteral("%1/%2").arg(sheet).arg(sheets));
    m_prevButton->setEnabled(sheet > 1);
    m_nextButton->setEnabled(sheet < sheets);
    updatePreviewImg(previewPage(), m_preview);
}

void FVAbstractPrintDialog::accept()
{
    // Only the first problem found is reported, and the dialog then stays open with its settings.
    // The typed range is tested before the general page list so that a bad entry gets its own
    // message.
    QString problem;
    if (printerName().isEmpty())
        problem = QStringLiteral("请选择打印机！");
    else if (m_assign->isChecked() && !parsePageRange(m_rangeEdit->text(), m_pageCount).size())
        problem = QStringLiteral("页面范围输入有误，请重新输入！");
    else if (pageArea().isEmpty())
        problem = QStringLiteral("没有可打印的页面！");
    if (!problem.isEmpty()) {
        FVMessageBox::information(this, QStringLiteral("提示"), problem, FVMessageBox::Ok);
        return;
    }
    FVDialog::accept();
}

void FVAbstractPrintDialog::showEvent(QShowEvent* event)
{
    // A derived dialog without content boxes shows no empty group.
    m_contentGroup->setVisible(m_contentLayout->count() > 0);
    FVDialog::showEvent(event);
    // hideEvent() cancels the preview, so a dialog that is shown again needs a fresh one; this
    // also draws the first preview.
    updatePreview();
}

void FVAbstractPrintDialog::hideEvent(QHideEvent* event)
{
    // Cancels preview work for the label, since the picture is of no use while the dialog is
    // hidden.
    FVPrintPreview::cancel(m_preview);
    FVDialog::hideEvent(event);
}
