/*
 * Lets the user set margins, a page size and a page range, previews the result and applies it to
 * all chosen pages in one call. The widgets themselves hold the settings; lengths are entered in
 * millimetres, calculated in document pixels and converted back for the document. updatePageNo()
 * is the central refresh: it reads the range, clamps the position, sets the navigation and calls
 * updatePagePreview(), which fetches a thumbnail and ends in updatePageClipRect(). A margin edit
 * enters at that last step and reuses the thumbnail in m_pageImage.
 */
#include "ClipPageDlg.h"

#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVStatusBar.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include <fixdoc/fixdocument.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One entry of the paper list: width and height in millimetres, in portrait orientation.
struct Paper
{
    const char* name;
    float w, h;
};

// The position in this table is also the index in the combo box, since paperNames() and
// paperSizeMM() both read it in order. The first entry is the one selected at the start.
const Paper kPapers[] = {
    {"A4", 210, 297},   {"B5", 176, 250},   {"Letter", 215.9f, 279.4f}, {"Legal", 215.9f, 355.6f},
    {"Executive", 190.5f, 254}, {"A0", 841, 1189}, {"A1", 594, 841}, {"A2", 420, 594},
    {"A3", 297, 420},   {"A5", 148, 210},   {"A6", 105, 148},   {"A7", 74, 105},
    {"A8", 52, 74},     {"A9", 37, 52},     {"B0", 1000, 1414}, {"B1", 707, 1000},
    {"B10", 31, 44},    {"B2", 500, 707},   {"B3", 353, 500},   {"B4", 250, 353},
    {"B6", 125, 176},   {"B7", 88, 125},    {"B8", 62, 88},     {"B9", 44, 62},
};

QDoubleSpinBox* lengthBox(QWidget* parent, const char* name)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // Negative lengths cannot be entered, which leaves -1 free as the mark for "no margins" in
    // calculateClipMargin().
    box->setRange(0, 10000);
    box->setDecimals(2);
    box->setSingleStep(1);
    return box;
}

// A row "label  spin box  毫米" with the stretches 1, 3, 1, 2.
QWidget* lengthRow(QWidget* parent, const char* rowName, const QString& label, QDoubleSpinBox** box,
                   const char* boxName, int inset)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QLatin1String(rowName));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(inset, 0, 0, 0);
    auto* text = new QLabel(label, row);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    *box = lengthBox(row, boxName);
    auto* unit = new QLabel(QObject::tr("毫米"), row);
    unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->addWidget(text, 1);
    l->addWidget(*box, 3);
    l->addWidget(unit, 1);
    l->addStretch(2);
    return row;
}

QToolButton* pageButton(QWidget* parent, const char* name, const char* icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QStringLiteral("..."));
    b->setIcon(QIcon(QString::fromLatin1(icon)));
    b->setStyleSheet(QStringLiteral("QToolButton{background:transparent;outline:none;border:none;}"
                                    "QToolButton:hover{background-color:#E6E6E6;}"));
    return b;
}

} // namespace

QSizeF ClipPageDlg::paperSizeMM(int index)
{
    // An index of -1, as from a combo box without a selection, gives an invalid size with both
    // sides -1.
    if (index < 0 || index >= int(sizeof(kPapers) / sizeof(kPapers[0])))
        return QSizeF();
    return QSizeF(kPapers[index].w, kPapers[index].h);
}

QStringList ClipPageDlg::paperNames()
{
    QStringList names;
    for (const Paper& p : kPapers)
        names << QLatin1String(p.name);
    return names;
}

ClipPageDlg::ClipPageDlg(FVFixedChildFrame* frame) : FVDialog(frame, Qt::WindowFlags()), m_frame(frame)
{
    setWindowTitle(tr("页面裁剪"));
    setupForm();
    setTitleFontSize(FVUtil_scalePixel(22));
    if (FVTheme* theme = FVThemeManager::instance()->theme())
        FVTool::setModelSkin(this, theme->resource(QStringLiteral("dialog/dialog.qss")));
    // The label gets its real size only when the dialog is laid out, so the preview has to be
    // drawn again on its resize events.
    previewImg->installEventFilter(this);
    resize(FVUtil_scalePixel(654), FVUtil_scalePixel(609));
    auto* ranges = new QButtonGroup(this);
    ranges->addButton(allpage);
    ranges->addButton(assign);
    // The group is needed because the two buttons have different parents, and Qt makes radio
    // buttons exclusive by themselves only among siblings.
    auto* sizes = new QButtonGroup(this);
    sizes->addButton(fixedSize);
    sizes->addButton(customSize);
    pageCount->setText(tr("（共%1页）").arg(m_frame ? m_frame->getPageCount() : 0));
    sizeComboBox->addItems(paperNames());
    sizeComboBox->setItemDelegate(new QStyledItemDelegate(sizeComboBox));
    allpage->setChecked(true);
    marginSetting->setChecked(true);
    sizeGroupW->setEnabled(false);
    sizeComboBox->setEnabled(true);
    customWGroupW->setEnabled(false);
    customHGroupW->setEnabled(false);
    // Pairs slots such as on_topMargin_valueChanged() with the object named "topMargin". It comes
    // after the combo box is filled, so that the filling does not start a preview.
    QMetaObject::connectSlotsByName(this);
    // Called by hand because setChecked() does not emit clicked(). The two calls draw the first
    // preview and bring the enabled states in line with the ticks.
    on_marginSetting_clicked();
    on_allpage_clicked();
}

ClipPageDlg::~ClipPageDlg()
{
    // The dialog owns the last thumbnail; updatePagePreview() frees the ones before it.
    delete m_pageImage;
}

// Builds the widget tree and connects nothing. The object names are part of the behaviour:
// connectSlotsByName() finds the slots by them, so a renamed object loses its slot without a build
// error.
void ClipPageDlg::setupForm()
{
    // Has no parent until setCentralWidget() takes it at the end; the widgets below hang from it
    // and go with it.
    auto* page = new QWidget;
    auto* content = new QVBoxLayout(page);
    content->setContentsMargins(FVUtil_scalePixel(50), FVUtil_scalePixel(20), FVUtil_scalePixel(50),
                                FVUtil_scalePixel(20));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);

    auto* settingGroup = new QWidget(page);
    settingGroup->setObjectName(QStringLiteral("settingGroup"));
    auto* settings = new QVBoxLayout(settingGroup);
    marginSetting = new QCheckBox(tr("边距设置"), settingGroup);
    marginSetting->setObjectName(QStringLiteral("marginSetting"));
    settings->addWidget(marginSetting);
    const int inset = FVUtil_scalePixel(10);
    topMarginGroupW = lengthRow(settingGroup, "topMarginGroupW", tr("上边距："), &topMargin, "topMargin", inset);
    bottomMarginGroupW =
        lengthRow(settingGroup, "bottomMarginGroupW", tr("下边距："), &bottomMargin, "bottomMargin", inset);
    leftMarginGroupW = lengthRow(settingGroup, "leftMarginGroupW", tr("左边距："), &leftMargin, "leftMargin", 10);
    rightMarginGroupW =
        lengthRow(settingGroup, "rightMarginGroupW", tr("右边距："), &rightMargin, "rightMargin", inset);
    for (QWidget* w : {topMarginGroupW, bottomMarginGroupW, leftMarginGroupW, rightMarginGroupW})
        settings->addWidget(w);

    pageSizeSetting = new QCheckBox(tr("页面尺寸设置"), settingGroup);
    pageSizeSetting->setObjectName(QStringLiteral("pageSizeSetting"));
    settings->addWidget(pageSizeSetting);
    // Holds the paper list and the custom size together, so one setEnabled() switches both. Qt
    // keeps a child that was disabled on its own disabled when the group comes back, so the choice
    // between fixed and custom survives.
    sizeGroupW = new QWidget(settingGroup);
    sizeGroupW->setObjectName(QStringLiteral("sizeGroupW"));
    auto* sizeLayout = new QVBoxLayout(sizeGroupW);
    sizeLayout->setContentsMargins(10, 0, 0, 0);
    auto* fixedRow = new QWidget(sizeGroupW);
    fixedRow->setObjectName(QStringLiteral("fixedSizeGroupW"));
    auto* fixedLayout = new QHBoxLayout(fixedRow);
    fixedLayout->setContentsMargins(0, 0, 0, 0);
    fixedSize = new QRadioButton(tr("固定"), fixedRow);
    fixedSize->setObjectName(QStringLiteral("fixedSize"));
    fixedSize->setChecked(true);
    sizeComboBox = new QComboBox(fixedRow);
    sizeComboBox->setObjectName(QStringLiteral("sizeComboBox"));
    fixedLayout->addWidget(fixedSize);
    fixedLayout->addWidget(sizeComboBox);
    sizeLayout->addWidget(fixedRow);
    customSize = new QRadioButton(tr("自定义"), sizeGroupW);
    customSize->setObjectName(QStringLiteral("customSize"));
    sizeLayout->addWidget(customSize);
    customWGroupW = lengthRow(sizeGroupW, "customWGroupW", tr("宽度："), &customW, "customW", inset);
    customHGroupW = lengthRow(sizeGroupW, "customHGroupW", tr("高度："), &customH, "customH", inset);
    sizeLayout->addWidget(customWGroupW);
    sizeLayout->addWidget(customHGroupW);
    settings->addWidget(sizeGroupW);

    settings->addWidget(new QLabel(tr("页面范围"), settingGroup));
    auto* areaGroup = new QWidget(settingGroup);
    areaGroup->setObjectName(QStringLiteral("pageAreaGroupW"));
    auto* areaLayout = new QVBoxLayout(areaGroup);
    areaLayout->setContentsMargins(inset, 0, 0, 0);
    allpage = new QRadioButton(tr("全部页面"), areaGroup);
    allpage->setObjectName(QStringLiteral("allpage"));
    assign = new QRadioButton(tr("指定页面："), areaGroup);
    assign->setObjectName(QStringLiteral("assign"));
    auto* descRow = new QWidget(areaGroup);
    descRow->setObjectName(QStringLiteral("pageDescGroupW"));
    auto* descLayout = new QHBoxLayout(descRow);
    descLayout->setContentsMargins(FVUtil_scalePixel(20), 0, 0, 0);
    descLayout->setSpacing(0);
    assignPage = new QLineEdit(descRow);
    assignPage->setObjectName(QStringLiteral("assignPage"));
    assignPage->setPlaceholderText(tr("请输入页面范围如：1,3,5-8"));
    assignPage->setStyleSheet(QStringLiteral("min-width:%1px;").arg(FVUtil_scalePixel(70)));
    assignPage->setEnabled(false);
    pageCount = new QLabel(descRow);
    pageCount->setObjectName(QStringLiteral("pageCount"));
    descLayout->addWidget(assignPage);
    descLayout->addWidget(pageCount);
    areaLayout->addWidget(allpage);
    areaLayout->addWidget(assign);
    areaLayout->addWidget(descRow);
    settings->addWidget(areaGroup);
    settings->addStretch();

    auto* previewColumn = new QWidget(page);
    previewColumn->setObjectName(QStringLiteral("verticalLayoutW"));
    auto* preview = new QVBoxLayout(previewColumn);
    preview->setContentsMargins(FVUtil_scalePixel(10), FVUtil_scalePixel(10), FVUtil_scalePixel(10), 0);
    preview->setSpacing(FVUtil_scalePixel(10));
    previewImg = new QLabel(previewColumn);
    previewImg->setObjectName(QStringLiteral("previewImg"));
    previewImg->setAlignment(Qt::AlignCenter);
    previewImg->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    previewImg->setStyleSheet(QStringLiteral("max-height:10000px;"));
    // The large stretch gives the free room to the label, and the page is scaled to whatever size
    // it gets.
    preview->addWidget(previewImg, 10);
    pageGroupW = new QWidget(previewColumn);
    pageGroupW->setObjectName(QStringLiteral("pageGroupW"));
    auto* pages = new QHBoxLayout(pageGroupW);
    pages->setSpacing(6);
    firstBtn = pageButton(pageGroupW, "firstBtn", ":/resources/theme/default/ribbon/diyiye.png");
    preBtn = pageButton(pageGroupW, "preBtn", ":/resources/theme/default/ribbon/shangyiye.png");
    pageNoLabel = new QLabel(pageGroupW);
    pageNoLabel->setObjectName(QStringLiteral("pageNoLabel"));
    pageNoLabel->setAlignment(Qt::AlignCenter);
    nextBtn = pageButton(pageGroupW, "nextBtn", ":/resources/theme/default/ribbon/xiayiye.png");
    lastBtn = pageButton(pageGroupW, "lastBtn", ":/resources/theme/default/ribbon/zuihouyiye.png");
    pages->addWidget(firstBtn, 1);
    pages->addWidget(preBtn, 1);
    pages->addWidget(pageNoLabel, 2);
    pages->addWidget(nextBtn, 1);
    pages->addWidget(lastBtn, 1);
    preview->addWidget(pageGroupW);
    curPageSize = new QLabel(tr("页面尺寸："), previewColumn);
    curPageSize->setObjectName(QStringLiteral("curPageSize"));
    curPageSize->setAlignment(Qt::AlignCenter);
    preview->addWidget(curPageSize);
    preview->addStretch(1);

    columns->addWidget(settingGroup);
    columns->addWidget(previewColumn, 1);
    content->addLayout(columns);
    content->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(9, 9, 0, 0);
    buttons->addStretch();
    dlgOK = new QPushButton(tr("确认"), page);
    dlgOK->setObjectName(QStringLiteral("dlgOK"));
    dlgOK->setFixedSize(FVUtil_scalePixel(94), FVUtil_scalePixel(34));
    buttons->addWidget(dlgOK);
    content->addLayout(buttons);
    setCentralWidget(page);
}

// Null without a frame; callers test for that before each use instead of keeping the pointer.
FVDocument* ClipPageDlg::doc() const
{
    return m_frame ? m_frame->getDoc() : nullptr;
}

// An empty range leaves the choice of pages as it is. Otherwise the button is checked before the
// text is set, because setText() already triggers updatePageNo(), which reads the text only while
// that button is checked.
void ClipPageDlg::setPageArea(const QString& range)
{
    if (!range.isEmpty()) {
        assign->setChecked(true);
        assignPage->setText(range);
        assignPage->setEnabled(true);
    }
    updatePageNo();
}

QVector<int> ClipPageDlg::currentPages() const
{
    FVDocument* d = doc();
    if (!d)
        return {};
    // Text left in the box is ignored while all pages are chosen.
    return d->parsePageDesc(assign->isChecked() ? assignPage->text() : QStringLiteral("all"));
}

// m_position counts from 1 within the chosen pages and is not a page number: for the pages 3, 7
// and 9, position 2 means page 7. A position outside the list gives 0.
int ClipPageDlg::pageAtPosition(const QVector<int>& pages) const
{
    return m_position >= 1 && m_position <= pages.size() ? pages[m_position - 1] : 0;
}

// The size the page will have, in document pixels: its own size, or the listed or custom size when
// the page size box is ticked. Without a document both sides are -1.
QSizeF ClipPageDlg::calculatePageSize(int page)
{
    FVDocument* d = doc();
    if (!d)
        return QSizeF(-1, -1);
    QSizeF mm = d->getPageSizeMM(page);
    if (pageSizeSetting->isChecked())
        mm = fixedSize->isChecked() ? paperSizeMM(sizeComboBox->currentIndex())
                                    : QSizeF(customW->value(), customH->value());
    return QSizeF(d->mmConvertToPx(float(mm.width())), d->mmConvertToPx(float(mm.height())));
}

// The result is four margins packed in a QRectF, not a rectangle: x is left, y is top, width is
// right and height is bottom, in document pixels. All four are -1 when margins are off. The page
// argument is unused, as the same margins apply to each page.
QRectF ClipPageDlg::calculateClipMargin(int)
{
    FVDocument* d = doc();
    if (!d || !marginSetting->isChecked())
        return QRectF(-1, -1, -1, -1);
    return QRectF(d->mmConvertToPx(float(leftMargin->value())), d->mmConvertToPx(float(topMargin->value())),
                  d->mmConvertToPx(float(rightMargin->value())), d->mmConvertToPx(float(bottomMargin->value())));
}

void ClipPageDlg::updatePageNo()
{
    FVDocument* d = doc();
    if (!d)
        return;
    const QVector<int> pages = currentPages();
    // A range that names no page, for example while it is being typed, turns the navigation off
    // and empties the preview.
    if (pages.isEmpty()) {
        pageGroupW->setEnabled(false);
        pageNoLabel->setText(QString());
        previewImg->clear();
        return;
    }
    pageGroupW->setEnabled(true);
    const int n = pages.size();
    // The navigation slots rely on this clamp and change the position unchecked. It also covers a
    // shorter range: position 8 becomes 3 when only three pages remain.
    m_position = qMax(1, qMin(m_position, n));
    pageNoLabel->setText(QStringLiteral("%1/%2").arg(m_position).arg(n));
    firstBtn->setEnabled(m_position != 1);
    preBtn->setEnabled(m_position != 1);
    nextBtn->setEnabled(m_position != n);
    lastBtn->setEnabled(m_position != n);
    const int page = pages[m_position - 1];
    // The label shows the page as it is now, not the size chosen in the dialog. int() cuts the
    // fraction, so 209.9 is shown as 209.
    const QRect box = d->getPageBox(page, enBoxType(2));
    curPageSize->setText(tr("页面尺寸：%1 * %2 毫米")
                             .arg(int(d->pxConvertToMM(float(box.width()))))
                             .arg(int(d->pxConvertToMM(float(box.height())))));
    updatePagePreview(page);
}

void ClipPageDlg::updatePagePreview(int page)
{
    FVDocument* d = doc();
    if (!d)
        return;
    // Remembered so that a later margin edit can redraw the same page without going through
    // updatePageNo().
    m_previewPage = page;
    const QSizeF size = calculatePageSize(page);
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // The smaller ratio makes the whole page fit: a 600 x 1200 page in a 300 x 400 label gives 0.5
    // and 0.333, so it is drawn at 200 x 400.
    const double scale = qMin(previewImg->width() / size.width(), previewImg->height() / size.height());
    QImage* image = d->getThumbnail(page, float(scale));
    // The old thumbnail is freed only once a new one exists, so a failed rendering keeps the last
    // picture.
    if (!image)
        return;
    delete m_pageImage;
    m_pageImage = image;
    updatePageClipRect();
}

// Composes the preview from the stored thumbnail: a white sheet of the new size, the page on it
// and a blue frame around the part that is kept. It renders nothing anew, which keeps margin edits
// cheap.
void ClipPageDlg::updatePageClipRect()
{
    FVDocument* d = doc();
    if (!m_pageImage || !d)
        return;
    const QSizeF size = calculatePageSize(m_previewPage);
    const double w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return;
    // Has to be the same scale as in updatePagePreview(), or the thumbnail would not match the
    // sheet.
    const float s = float(qMin(previewImg->width() / w, previewImg->height() / h));
    QImage canvas(int(std::floor(s * w + 0.5)), int(std::floor(s * h + 0.5)), QImage::Format_RGB32);
    // A side that rounds to 0 gives a null image, which QPainter cannot draw on.
    if (canvas.isNull())
        return;
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    const QSize own = d->getPageSize(m_previewPage);
    // Centres the page on the new sheet. A 600 wide page on an 800 wide sheet at scale 0.5 starts
    // at (800 - 600) * 0.5 * 0.5 = 50.
    p.drawImage(QPoint(int((w - own.width()) * 0.5 * s), int((h - own.height()) * 0.5 * s)), *m_pageImage);
    const QRectF m = calculateClipMargin(m_previewPage);
    QRectF kept(0, 0, s * w, s * h);
    // Skipped when margins are off (all -1) or all zero, which keeps the full sheet. With left 40
    // and right 60 on an 800 wide sheet at scale 0.5, the frame starts at 20 and is 400 - 50 = 350
    // wide.
    if (m.x() > 0 || m.y() > 0 || m.width() > 0 || m.height() > 0)
        kept = QRectF(m.x() * s, m.y() * s, s * w - (m.x() + m.width()) * s, s * h - (m.y() + m.height()) * s);
    p.setPen(QPen(Qt::blue));
    // Drawn slightly inside so that no edge falls off the picture: on a 400 wide sheet the lines
    // run at 1 and 398.
    p.drawRect(QRectF(kept.x() + 1, kept.y() + 1, kept.width() - 3, kept.height() - 3));
    p.end();
    previewImg->setPixmap(QPixmap::fromImage(canvas));
}

bool ClipPageDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A new label size means a new scale, so the thumbnail is fetched again too. The event is
    // still passed on, so the label handles its own resize.
    if (watched == previewImg && event->type() == QEvent::Resize)
        updatePageNo();
    return QDialog::eventFilter(watched, event);
}

// Every page of the range is checked before anything changes (not only the previewed one),
// and a page the engine refuses keeps the dialog open with a notice.
void ClipPageDlg::on_dlgOK_clicked()
{
    FVDocument* d = doc();
    if (!d)
        return;
    QVector<int> pages = currentPages();
    const QVector<int> checked = pages.isEmpty() ? QVector<int>{pageAtPosition(pages)} : pages;
    for (int page : checked) {
        const QSizeF size = calculatePageSize(page);
        const QRect box = d->getPageBox(page, enBoxType(2));
        // Two pixels of slack absorb the rounding between pixels and millimetres, so an unchanged
        // size is not refused. For a page 600 pixels wide, 598 passes and 597 does not.
        if (std::floor(size.width() + 0.5) < box.width() - 2 || std::floor(size.height() + 0.5) < box.height() - 2) {
            FVStatusBar::showMessage(tr("页面尺寸不能小于原有尺寸！"), this);
            return;
        }
    }
    // All pages of the range or none: a page refused midway leaves the earlier ones as they were.
    QList<fixdoc::PageClip> clips;
    // Calculated per page because, without a chosen page size, each page keeps its own.
    for (int page : pages) {
        // The -1 mark is handed over unconverted, so that it stays exactly -1; real margins are
        // converted back from pixels.
        const QRectF m = calculateClipMargin(page);
        const QSizeF size = calculatePageSize(page);
        // The document takes millimetres.
        const QRectF marginsMM = m.x() < 0 ? m
                                           : QRectF(d->pxConvertToMM(float(m.x())), d->pxConvertToMM(float(m.y())),
                                                    d->pxConvertToMM(float(m.width())),
                                                    d->pxConvertToMM(float(m.height())));
        const QSizeF sizeMM(d->pxConvertToMM(float(size.width())), d->pxConvertToMM(float(size.height())));
        clips.append(fixdoc::PageClip{page, marginsMM, sizeMM});
    }
    if (!d->clipPages(clips)) {
        FVStatusBar::showMessage(tr("页面裁剪失败，没有页面被裁剪"), this);
        return;
    }
    accept();
}

void ClipPageDlg::on_firstBtn_clicked()
{
    m_position = 1;
    updatePageNo();
}

void ClipPageDlg::on_preBtn_clicked()
{
    // May reach 0; updatePageNo() brings it back to 1.
    --m_position;
    updatePageNo();
}

void ClipPageDlg::on_nextBtn_clicked()
{
    ++m_position;
    updatePageNo();
}

void ClipPageDlg::on_lastBtn_clicked()
{
    // Gives 0 for an empty range, which the clamp raises to 1 as soon as the range names a page
    // again.
    m_position = currentPages().size();
    updatePageNo();
}

// The margin values stay in their boxes while the setting is off. The preview depends on the tick,
// not on the enabled state, so it can be redrawn before the rows are switched.
void ClipPageDlg::on_marginSetting_clicked()
{
    updatePageNo();
    for (QWidget* w : {topMarginGroupW, leftMarginGroupW, bottomMarginGroupW, rightMarginGroupW})
        w->setEnabled(marginSetting->isChecked());
}

void ClipPageDlg::on_pageSizeSetting_clicked()
{
    updatePageNo();
    sizeGroupW->setEnabled(pageSizeSetting->isChecked());
}

void ClipPageDlg::on_fixedSize_clicked()
{
    // clicked() arrives after the radio buttons have changed, so the redraw already sees the new
    // choice.
    updatePageNo();
    sizeComboBox->setEnabled(true);
    customWGroupW->setEnabled(false);
    customHGroupW->setEnabled(false);
}

void ClipPageDlg::on_customSize_clicked()
{
    // Width and height start at 0, and updatePagePreview() stops at such a size, so the last
    // picture stays until both are above zero.
    updatePageNo();
    sizeComboBox->setEnabled(false);
    customWGroupW->setEnabled(true);
    customHGroupW->setEnabled(true);
}

// Margins change neither the page size nor the scale, so only the frame is redrawn.
void ClipPageDlg::on_topMargin_valueChanged(double) { updatePageClipRect(); }
void ClipPageDlg::on_bottomMargin_valueChanged(double) { updatePageClipRect(); }
void ClipPageDlg::on_leftMargin_valueChanged(double) { updatePageClipRect(); }
void ClipPageDlg::on_rightMargin_valueChanged(double) { updatePageClipRect(); }
// A new page size changes the preview scale, so the size slots take the full path and fetch a
// fresh thumbnail.
void ClipPageDlg::on_customW_valueChanged(double) { updatePageNo(); }
void ClipPageDlg::on_customH_valueChanged(double) { updatePageNo(); }
void ClipPageDlg::on_sizeComboBox_currentIndexChanged(int) { updatePageNo(); }
// Runs on each keystroke, so the range is parsed again and the position clamped while the user
// types.
void ClipPageDlg::on_assignPage_textChanged(const QString&) { updatePageNo(); }

void ClipPageDlg::on_allpage_clicked()
{
    updatePageNo();
    // Only disables the box; its text is kept and counts again once specific pages are chosen.
    assignPage->setEnabled(false);
}

void ClipPageDlg::on_assign_clicked()
{
    updatePageNo();
    assignPage->setEnabled(true);
}
