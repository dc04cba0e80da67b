/*
 * Collects the settings of a text or picture watermark, shows them on a thumbnail of page 1 and,
 * on confirmation, hands them to the document's watermark manager. A redraw copies the page image,
 * reads the controls into one record through recordFromControls() and paints at the placements the
 * manager computes for it. The final add uses the same record function, so preview and result
 * start from the same settings. The page image, its scale, the colour and the loaded picture are
 * kept between redraws. The lists are filled before the redraw signals are connected, so filling
 * them does not repaint the preview again and again.
 */
#include "FVWaterMarkDialog.h"

#include "FVDocViewScene.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVPageView.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QSysInfo>
#include <QTextOption>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {

QComboBox* newBox(QWidget* parent, const char* name, int width)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    // This delegate lets style sheet rules for list items take effect in the popup. The box is its
    // parent and frees it.
    box->setItemDelegate(new QStyledItemDelegate(box));
    box->setStyleSheet(QStringLiteral("QComboBox{min-width:%1px;max-width:%1px;}").arg(FVUtil_scalePixel(width)));
    return box;
}

QSpinBox* newSpin(QWidget* parent, const char* name, int range)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(-range, range);
    spin->setValue(0);
    return spin;
}

// The item data is a base angle in degrees, to which recordFromControls() adds the spin box: the
// first entry with 10 in the spin box gives -45 + 10 = -35. The custom entry has base 0, so there
// the spin box is the whole angle.
void fillLayouts(QComboBox* box)
{
    box->addItem(QObject::tr("倾斜"), -45);
    box->addItem(QObject::tr("水平"), 0);
    box->addItem(QObject::tr("反向"), 45);
    box->addItem(QObject::tr("自定义"), 0);
}

// The data 0, 1 and 2 are the codes positionOf() receives, so they must not be renumbered here
// alone. Both boxes start centred.
void fillAlignment(QComboBox* h, QComboBox* v)
{
    h->addItem(QObject::tr("左对齐"), 0);
    h->addItem(QObject::tr("居中"), 1);
    h->addItem(QObject::tr("右对齐"), 2);
    h->setCurrentIndex(1);
    v->addItem(QObject::tr("上对齐"), 0);
    v->addItem(QObject::tr("居中"), 1);
    v->addItem(QObject::tr("下对齐"), 2);
    v->setCurrentIndex(1);
}

// Reads the number stored with the current entry, not its text. With no current entry the data is
// invalid and the result is 0.
int value(const QComboBox* box)
{
    return box->currentData(Qt::UserRole).toInt();
}

} // namespace

FVWaterMarkDialog::FVWaterMarkDialog(FVDocViewScene* scene) : FVDialog(scene, Qt::WindowFlags()), m_scene(scene)
{
    FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
    // A null scene is accepted: the dialog is still built, but without a document it has no page
    // to preview and adds nothing on confirmation.
    m_doc = scene ? scene->getDoc() : nullptr;
    createWindow();
    createConnects();
    setFixedSize(FVUtil_scalePixel(646), FVUtil_scalePixel(670));
    setWindowTitle(tr("水印"));
    setTitleFontSize(FVUtil_scalePixel(22));
}

FVWaterMarkDialog::~FVWaterMarkDialog() = default;

// Appends a captioned row as the last item of the layout and returns its label, not the row.
// Callers reach the row through rowOf(), which depends on it still being last.
QWidget* FVWaterMarkDialog::newRow(QWidget* group, QVBoxLayout* into, const QString& caption)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption, group);
    label->setFixedWidth(FVUtil_scalePixel(80));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label);
    into->addLayout(row);
    return label;
}

void FVWaterMarkDialog::createWindow()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(FVUtil_scalePixel(50), FVUtil_scalePixel(10), FVUtil_scalePixel(50),
                              FVUtil_scalePixel(30));
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    row->addLayout(left);
    row->addStretch();
    row->addLayout(right);
    outer->addLayout(row);
    initSetCtrl(*left);
    initPreviewCtrl(*right);
    setCentralWidget(central);
    initDlgData();
}

void FVWaterMarkDialog::initSetCtrl(QVBoxLayout& column)
{
    QWidget* owner = this;
    column.setSpacing(FVUtil_scalePixel(20));
    m_textKind = new QRadioButton(tr("文字水印"), owner);
    m_pictureKind = new QRadioButton(tr("图片水印"), owner);
    m_textKind->setObjectName(QStringLiteral("textKind"));
    m_pictureKind->setObjectName(QStringLiteral("pictureKind"));
    for (QRadioButton* b : {m_textKind, m_pictureKind})
        b->setStyleSheet(QStringLiteral("QRadioButton{font-weight: 400;}"));
    m_kindGroup = new QButtonGroup(this);
    // The ids are the kind values, 0 for text and 1 for picture, and are used as such in
    // m_curKind, recordFromControls() and drawPixData().
    m_kindGroup->addButton(m_textKind, 0);
    m_kindGroup->addButton(m_pictureKind, 1);
    m_textKind->setChecked(true);
    m_textTile = new QCheckBox(tr("平铺"), owner);
    m_textTile->setObjectName(QStringLiteral("textTile"));
    m_pictureTile = new QCheckBox(tr("平铺"), owner);
    m_pictureTile->setObjectName(QStringLiteral("pictureTile"));
    // setChecked() does not emit idClicked, so slotWatermarkTypeChanged() does not run for the
    // start state. The picture controls are therefore disabled by hand, here and at the end of
    // this method.
    m_pictureTile->setEnabled(false);

    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(m_textKind);
    kindRow->addWidget(m_textTile);
    kindRow->addStretch();
    column.addLayout(kindRow);

    // Text rows.
    m_textGroup = new QWidget(owner);
    m_textGroup->setObjectName(QStringLiteral("textGroup"));
    auto* tg = new QVBoxLayout(m_textGroup);
    tg->setContentsMargins(0, 0, 0, 0);
    // Returns the row that newRow() just added. The cast holds only while the layout's last item
    // is such a row, so nothing else may be added to the group's layout in between.
    const auto rowOf = [](QVBoxLayout* l) { return static_cast<QHBoxLayout*>(l->itemAt(l->count() - 1)->layout()); };
    const auto unit = [this](QWidget* parent) { return new QLabel(tr("像素"), parent); };

    newRow(m_textGroup, tg, tr("内容"));
    m_content = newBox(m_textGroup, "content", 190);
    m_content->setEditable(true);
    rowOf(tg)->addWidget(m_content);
    rowOf(tg)->addStretch();
    newRow(m_textGroup, tg, tr("字体"));
    m_font = newBox(m_textGroup, "font", 120);
    rowOf(tg)->addWidget(m_font);
    rowOf(tg)->addStretch();
    newRow(m_textGroup, tg, tr("字号"));
    m_size = newBox(m_textGroup, "size", 120);
    rowOf(tg)->addWidget(m_size);
    rowOf(tg)->addStretch();
    newRow(m_textGroup, tg, tr("颜色"));
    m_colour = newBox(m_textGroup, "colour", 120);
    rowOf(tg)->addWidget(m_colour);
    rowOf(tg)->addStretch();
    newRow(m_textGroup, tg, tr("版式"));
    m_textLayout = newBox(m_textGroup, "textLayout", 120);
    m_textAngle = newSpin(m_textGroup, "textAngle", 360);
    rowOf(tg)->addWidget(m_textLayout);
    rowOf(tg)->addWidget(m_textAngle);
    rowOf(tg)->addStretch();
    newRow(m_textGroup, tg, tr("水平对齐"));
    m_textH = newBox(m_textGroup, "textH", 120);
    m_textX = newSpin(m_textGroup, "textX", 1000);
    rowOf(tg)->addWidget(m_textH);
    rowOf(tg)->addWidget(m_textX);
    rowOf(tg)->addWidget(unit(m_textGroup));
    rowOf(tg)->addStretch();
    newRow(m_textGroup, tg, tr("垂直对齐"));
    m_textV = newBox(m_textGroup, "textV", 120);
    m_textY = newSpin(m_textGroup, "textY", 1000);
    rowOf(tg)->addWidget(m_textV);
    rowOf(tg)->addWidget(m_textY);
    rowOf(tg)->addWidget(unit(m_textGroup));
    rowOf(tg)->addStretch();
    newRow(m_textGroup, tg, tr("透明度"));
    m_slider = new QSlider(Qt::Horizontal, m_textGroup);
    m_slider->setObjectName(QStringLiteral("transparency"));
    m_percent = newBox(m_textGroup, "percent", 60);
    m_percent->setFixedSize(FVUtil_scalePixel(60), FVUtil_scalePixel(22));
    rowOf(tg)->addWidget(m_slider);
    rowOf(tg)->addWidget(m_percent);
    column.addWidget(m_textGroup);

    auto* picRow = new QHBoxLayout;
    picRow->addWidget(m_pictureKind);
    picRow->addWidget(m_pictureTile);
    picRow->addStretch();
    column.addLayout(picRow);

    // Picture rows.
    m_pictureGroup = new QWidget(owner);
    m_pictureGroup->setObjectName(QStringLiteral("pictureGroup"));
    auto* pg = new QVBoxLayout(m_pictureGroup);
    pg->setContentsMargins(0, 0, 0, 0);
    auto* loadRow = new QHBoxLayout;
    loadRow->setSpacing(FVUtil_scalePixel(10));
    m_load = new QPushButton(tr("选择图片"), m_pictureGroup);
    m_load->setObjectName(QStringLiteral("loadPicture"));
    m_load->setStyleSheet(QStringLiteral("margin-left:%1px;width:%2px;").arg(FVUtil_scalePixel(65)).arg(FVUtil_scalePixel(100)));
    m_status = new QLabel(m_pictureGroup);
    m_status->setObjectName(QStringLiteral("pictureStatus"));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    loadRow->addWidget(m_load);
    loadRow->addWidget(m_status);
    loadRow->addStretch();
    pg->addLayout(loadRow);
    newRow(m_pictureGroup, pg, tr("缩放"));
    m_scale = newBox(m_pictureGroup, "scale", 120);
    rowOf(pg)->addWidget(m_scale);
    rowOf(pg)->addStretch();
    newRow(m_pictureGroup, pg, tr("版式"));
    m_picLayout = newBox(m_pictureGroup, "pictureLayout", 120);
    m_picAngle = newSpin(m_pictureGroup, "pictureAngle", 360);
    rowOf(pg)->addWidget(m_picLayout);
    rowOf(pg)->addWidget(m_picAngle);
    rowOf(pg)->addStretch();
    newRow(m_pictureGroup, pg, tr("水平对齐"));
    m_picH = newBox(m_pictureGroup, "pictureH", 120);
    m_picX = newSpin(m_pictureGroup, "pictureX", 1000);
    rowOf(pg)->addWidget(m_picH);
    rowOf(pg)->addWidget(m_picX);
    rowOf(pg)->addWidget(unit(m_pictureGroup));
    rowOf(pg)->addStretch();
    newRow(m_pictureGroup, pg, tr("垂直对齐"));
    m_picV = newBox(m_pictureGroup, "pictureV", 120);
    m_picY = newSpin(m_pictureGroup, "pictureY", 1000);
    rowOf(pg)->addWidget(m_picV);
    rowOf(pg)->addWidget(m_picY);
    rowOf(pg)->addWidget(unit(m_pictureGroup));
    rowOf(pg)->addStretch();
    pg->addStretch();
    m_pictureGroup->setEnabled(false);
    column.addWidget(m_pictureGroup);
}

void FVWaterMarkDialog::initPreviewCtrl(QVBoxLayout& column)
{
    auto* caption = new QLabel(tr("预览"), this);
    caption->setFixedWidth(FVUtil_scalePixel(80));
    caption->setAlignment(Qt::AlignCenter);
    column.addWidget(caption);
    m_preview = new FVPageView(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    auto* previewRow = new QHBoxLayout;
    previewRow->addStretch();
    previewRow->addWidget(m_preview);
    previewRow->addStretch();
    column.addLayout(previewRow);
    column.addStretch();
    column.addStretch(7);

    auto* block = new QVBoxLayout;
    block->addStretch();
    block->addWidget(new QLabel(tr("水印层次"), this));
    m_layer = newBox(this, "layer", 180);
    block->addWidget(m_layer);
    block->addWidget(new QLabel(tr("水印类型"), this));
    m_type = newBox(this, "type", 180);
    block->addWidget(m_type);
    block->addWidget(new QLabel(tr("应用于"), this));
    m_pages = newBox(this, "pages", 180);
    block->addWidget(m_pages);
    m_pageList = new QLineEdit(this);
    m_pageList->setObjectName(QStringLiteral("pageList"));
    m_pageList->setStyleSheet(QStringLiteral("QLineEdit{background-color:white;min-width:%1px;max-width:%1px;}")
                                  .arg(FVUtil_scalePixel(180)));
    block->addWidget(m_pageList);
    block->addStretch();
    column.addLayout(block);
    column.addStretch(1);
    auto* addRow = new QHBoxLayout;
    addRow->addStretch();
    m_add = new QPushButton(tr("添加水印"), this);
    m_add->setObjectName(QStringLiteral("dlgOK"));
    addRow->addWidget(m_add);
    column.addLayout(addRow);
    column.addStretch(1);
    // Connected before the lists are filled: filling the page box already sets the list's visibility.
    connect(m_pages, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FVWaterMarkDialog::slotPageRangeChanged);
    connect(m_preview, &FVPageView::pixResize, this, &FVWaterMarkDialog::slotPixResize);
}

void FVWaterMarkDialog::initDlgData()
{
    m_curKind = 0;
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    // Scale of the first thumbnail: 0.2 at 96 dpi and more on denser screens, so 144 dpi gives 1.5
    // * 0.2 = 0.3. slotPixResize() later replaces it with the scale that fits the pane.
    m_previewScale = float(dpi / 96.0 * 0.2);
    m_curColour = QColor(155, 155, 155, 255);

    m_content->addItems({tr("严禁复制"), tr("违者必究")});
    m_content->setCurrentIndex(0);
    const QStringList families = QFontDatabase().families(QFontDatabase::SimplifiedChinese);
    m_font->addItems(families);
    const int song = m_font->findText(QStringLiteral("宋体"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_font->setCurrentIndex(song >= 0 ? song : 0);
    // Automatic is an ordinary entry with a fixed size of 70, so code reading the size needs no
    // special case. The scale box does the same with 100.
    m_size->addItem(tr("自动"), 70);
    for (int n = 12; n <= 99; ++n)
        m_size->addItem(QString::number(n), n);
    // The second string goes to rgbaToColor(), except in the last entry, where it is a marker word
    // that slotDrawColorChanged() looks for to open the colour picker. Both places must use the
    // same word.
    const QList<QPair<QString, QString>> colours = {
        {tr("自动"), "FFCCCCCC"}, {tr("白色"), "FFFFFFFF"}, {tr("黑色"), "FF000000"}, {tr("红色"), "FFFF0000"},
        {tr("绿色"), "FF00FF00"}, {tr("蓝色"), "FF0000FF"}, {tr("自定义"), "自定义"}};
    for (const auto& c : colours)
        m_colour->addItem(c.first, c.second);
    fillLayouts(m_textLayout);
    fillLayouts(m_picLayout);
    m_textLayout->setCurrentIndex(0);
    m_picLayout->setCurrentIndex(1);
    fillAlignment(m_textH, m_textV);
    fillAlignment(m_picH, m_picV);
    for (int n = 0; n <= 100; n += 10)
        m_percent->addItem(QStringLiteral("%1%").arg(n), n);
    m_percent->setCurrentIndex(5);
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(10);
    m_slider->setPageStep(10);
    m_slider->setValue(50);
    m_scale->addItem(tr("自动"), 100);
    for (int n = 10; n <= 100; n += 10)
        m_scale->addItem(QStringLiteral("%1%").arg(n), n);
    m_layer->addItem(tr("浮于文字上方"), 0);
    m_layer->addItem(tr("浮于文字下方"), 1);
    m_type->addItem(tr("文档水印"), 0);
    m_type->addItem(tr("运行时水印"), 1);
    m_type->addItem(tr("打印时水印"), 2);
    m_pages->addItem(tr("整篇文档"), 0);
    m_pages->addItem(tr("奇数页"), 1);
    m_pages->addItem(tr("偶数页"), 2);
    // Has to stay the last entry: slotPageRangeChanged() recognises it by position,
    // recordFromControls() by its data 3.
    m_pages->addItem(tr("指定页面"), 3);
    m_pages->setCurrentIndex(0);
    m_pageList->setText(QStringLiteral("1,3,5-12"));
    m_pageList->setPlaceholderText(tr("如:1,3,5-12"));
    // Needed although the signal is already connected. That signal fired when the first entry was
    // added, with index 0 equal to count - 1 = 0, and so showed the list. Now 0 is compared with 3
    // and the list is hidden.
    slotPageRangeChanged(m_pages->currentIndex());

    if (!m_doc)
        return;
    setThumbnail(m_previewScale);
    if (!m_pagePixmap.isNull()) {
        QPixmap shown = drawPixData(0);
        m_preview->setSinglePixmap(shown);
    }
}

void FVWaterMarkDialog::setThumbnail(float scale)
{
    // The returned image is owned here and freed on return, so it is converted to a pixmap first.
    // Without a document, or with a null result, the earlier page image stays.
    std::unique_ptr<QImage> thumb(m_doc ? m_doc->getThumbnail(1, scale) : nullptr);
    if (thumb && !thumb->isNull())
        m_pagePixmap = QPixmap::fromImage(*thumb);
}

void FVWaterMarkDialog::createConnects()
{
    connect(m_kindGroup, &QButtonGroup::idClicked, this,
            &FVWaterMarkDialog::slotWatermarkTypeChanged);
    // editTextChanged covers both typing and picking a preset; currentIndexChanged would miss
    // typed text.
    connect(m_content, &QComboBox::editTextChanged, this, &FVWaterMarkDialog::slotRedrawPeviewS);
    for (QComboBox* box : {m_font, m_size, m_textLayout, m_textH, m_textV, m_scale, m_picLayout, m_picH, m_picV})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FVWaterMarkDialog::slotRedrawPeview);
    for (QSpinBox* spin : {m_textAngle, m_picAngle, m_textX, m_textY, m_picX, m_picY})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &FVWaterMarkDialog::slotRedrawPeview);
    // Uses activated, not currentIndexChanged: choosing the custom entry again while it is current
    // must still open the colour picker.
    connect(m_colour, QOverload<int>::of(&QComboBox::activated), this, &FVWaterMarkDialog::slotDrawColorChanged);
    connect(m_slider, &QSlider::valueChanged, this, &FVWaterMarkDialog::slotSliderMoved);
    connect(m_percent, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FVWaterMarkDialog::slotTransChanged);
    connect(m_load, &QPushButton::clicked, this, &FVWaterMarkDialog::slotLoadBtnClicked);
    connect(m_add, &QPushButton::clicked, this, &FVWaterMarkDialog::slotOkClicked);
    for (QCheckBox* box : {m_textTile, m_pictureTile})
        connect(box, &QCheckBox::stateChanged, this, &FVWaterMarkDialog::slotTileChanged);
    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FVWaterMarkDialog::slotTypeChanged);
}

// Redraws from the current controls. The named pixmap is needed because setSinglePixmap() takes a
// non-const reference, which a temporary cannot bind to.
void FVWaterMarkDialog::refreshPreview()
{
    QPixmap shown = drawPixData(m_curKind);
    m_preview->setSinglePixmap(shown);
}

void FVWaterMarkDialog::slotWatermarkTypeChanged(int id)
{
    // Stored first because the redraw below reads it. Tiling is then offered only for the chosen
    // kind, and only with the document type, entry 0.
    m_curKind = id;
    const bool document = m_type->currentIndex() == 0;
    m_textGroup->setEnabled(id == 0);
    m_textTile->setEnabled(id == 0 && document);
    m_pictureGroup->setEnabled(id == 1);
    m_pictureTile->setEnabled(id == 1 && document);
    refreshPreview();
}

// Touches only the tile box of the current kind; the other stays disabled until
// slotWatermarkTypeChanged() sets it. The type reaches the drawing only through tiling, so an
// unticked box needs no redraw.
void FVWaterMarkDialog::slotTypeChanged(int index)
{
    QCheckBox* tile = m_curKind == 1 ? m_pictureTile : m_textTile;
    tile->setEnabled(index == 0);
    if (tile->isChecked())
        refreshPreview();
}

void FVWaterMarkDialog::slotSliderMoved(int)
{
    // Rounds down to the percent box's steps of 10, so 67 selects 60%. When that changes the
    // entry, slotTransChanged() sets the slider to 60; this slot then runs again, finds the same
    // entry, and the exchange ends.
    const int r = m_slider->value() / 10 * 10;
    m_percent->setCurrentIndex(m_percent->findData(r, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void FVWaterMarkDialog::slotTransChanged(int)
{
    // The slider goes first: the drawing and recordFromControls() read the transparency from it,
    // not from the percent box.
    m_slider->setValue(value(m_percent));
    refreshPreview();
}

void FVWaterMarkDialog::slotDrawColorChanged(int)
{
    const QString v = m_colour->currentData(Qt::UserRole).toString();
    if (v == QStringLiteral("自定义")) {
        const QColor c = FVGetColor(m_curColour, nullptr);
        if (c.isValid())
            m_curColour = c;
    } else {
        m_curColour = FVTool::rgbaToColor(v);
    }
    refreshPreview();
}

void FVWaterMarkDialog::slotLoadBtnClicked()
{
    FVGlobalManager* gm = FVGlobalManager::instance();
    const QString file = getOpenFileName(this, "加载图片", gm->lastWatermarkPicturePath(), tr("图片(*.png *.gif)"));
    if (file.isEmpty())
        return;
    // The path is remembered before loading, so it is kept for the next file dialog even when the
    // picture cannot be read.
    gm->setLastWatermarkPicturePath(file);
    QPixmap loaded;
    // Only a picture that loaded counts as loaded.
    if (!loaded.load(file))
        return;
    // load() empties its pixmap on failure, so the file goes through a local one. An earlier
    // picture and its status text survive a file that cannot be read.
    m_picture = loaded;
    m_status->setText(tr("图片已加载"));
    refreshPreview();
}

void FVWaterMarkDialog::slotPageRangeChanged(int)
{
    m_pageList->setVisible(m_pages->currentIndex() == m_pages->count() - 1);
}

void FVWaterMarkDialog::slotRedrawPeviewS(QString)
{
    refreshPreview();
}

void FVWaterMarkDialog::slotRedrawPeview(int)
{
    refreshPreview();
}

void FVWaterMarkDialog::slotTileChanged()
{
    refreshPreview();
}

// Fits the page image to the pane. The image and m_previewScale belong together, so each early
// return comes before either is changed.
void FVWaterMarkDialog::slotPixResize()
{
    if (!m_doc)
        return;
    const QSize page = m_doc->getPageSize(1);
    if (page.width() <= 0 || page.height() <= 0)
        return;
    const float sx = float(m_preview->width() - FVUtil_scalePixel(16)) / float(page.width());
    const float sy = float(m_preview->height() - FVUtil_scalePixel(16)) / float(page.height());
    // The smaller ratio fits both ways: 200 by 300 free pixels for a page of 800 by 1000 give 0.25
    // and 0.3, and 0.25 makes the image 200 by 250.
    const float scale = sx < sy ? sx : sy;
    std::unique_ptr<QImage> thumb(m_doc->getThumbnail(1, scale));
    if (!thumb || thumb->isNull())
        return;
    m_pagePixmap = QPixmap::fromImage(*thumb);
    // Computed from the image actually received, not the requested scale, so that the font and
    // picture sizes in the preview match its real pixels.
    m_previewScale = float(thumb->width()) / float(page.width());
    QPixmap shown = drawPixData(0);
    m_preview->setSinglePixmap(shown);
}

void FVWaterMarkDialog::getTiledPageRectAfterRotate(const QSize& pageSize, float stepX, float stepY, int angle,
                                                    float& x, float& y, float& w, float& h)
{
    FVDocWatermarkManager::tiledRect(QSizeF(pageSize), stepX, stepY, angle, x, y, w, h);
}

// The one translation from controls to record, for the preview and for the final add. Kind 1 is a
// picture and any other value is read as text; fields belonging to the other kind are left unset.
stWatermarkParam FVWaterMarkDialog::recordFromControls(int kind) const
{
    stWatermarkParam p;
    p.kind = kind;
    const bool document = m_type->currentIndex() == 0;
    if (kind == 1) {
        // A tick left in a disabled tile box does not count, since tiling also needs the document
        // type.
        p.tile = document && m_pictureTile->isChecked();
        p.opacity = 1.0f;
        p.position = FVDocWatermarkManager::positionOf(value(m_picH), value(m_picV));
        p.offsetX = m_picX->value();
        p.offsetY = m_picY->value();
        p.angle = float(m_picAngle->value() + value(m_picLayout));
        p.scale = float(value(m_scale) / 100.0);
        p.image = m_picture;
    } else {
        p.tile = document && m_textTile->isChecked();
        // The slider holds transparency and the record opacity, so 30 on the slider becomes 0.7.
        p.opacity = float(100 - m_slider->value()) / 100.0f;
        p.colour = m_curColour;
        p.font = m_font->currentText();
        p.size = value(m_size);
        p.offsetX = m_textX->value();
        p.offsetY = m_textY->value();
        p.text = m_content->currentText();
        p.position = FVDocWatermarkManager::positionOf(value(m_textH), value(m_textV));
        p.scale = 1.0f;
        p.angle = float(m_textAngle->value() + value(m_textLayout));
    }
    const int range = value(m_pages);
    // Choice 3 passes on the list as typed, and the others become a keyword. A value outside 1 to
    // 3 means the whole document.
    p.pages = range == 3 ? m_pageList->text() : range == 1 ? QStringLiteral("odd") : range == 2 ? QStringLiteral("even")
                                                                                                : QStringLiteral("all");
    p.above = m_layer->currentIndex() == 0;
    return p;
}

QPixmap FVWaterMarkDialog::drawPixData(int kind)
{
    // Works on a copy: painting on m_pagePixmap itself would leave the old marks under the new
    // ones at the next redraw.
    QPixmap page = m_pagePixmap.copy();
    if (page.isNull())
        return page;
    if (kind == 0)
        return drawText(page);
    if (kind == 1)
        return drawPicture(page);
    return page;
}

QPixmap FVWaterMarkDialog::drawText(QPixmap page)
{
    const stWatermarkParam p = recordFromControls(0);
    if (p.text.isEmpty())
        return page;
    // Alpha follows the slider: 50 gives 127.5, cut to 127. It is written into the member, so a
    // newly chosen colour receives it at its first redraw as text.
    m_curColour.setAlpha(int((100 - m_slider->value()) * 255 * 0.01));
    QPainter painter(&page);
    QFont font;
    font.setFamily(p.font);
    // The type size shrinks with the page, 70 at scale 0.2 becoming 14 points. setPointSize()
    // needs a value above 0, which truncation at small scales would not give.
    font.setPointSize(qMax(1, int(float(p.size) * m_previewScale)));
    painter.setFont(font);
    const QFontMetrics fm = painter.fontMetrics();
    const QSizeF item(fm.horizontalAdvance(p.text), fm.height());
    painter.setPen(QPen(m_curColour));
    for (const auto& pl : FVDocWatermarkManager::placements(p, QSizeF(page.size()), item, m_previewScale)) {
        // setTransform() replaces the previous matrix, so each placement starts from page
        // coordinates and rotations do not add up.
        painter.setTransform(pl.transform);
        painter.drawText(pl.box, p.text, QTextOption());
    }
    return page;
}

QPixmap FVWaterMarkDialog::drawPicture(QPixmap page)
{
    const stWatermarkParam p = recordFromControls(1);
    if (m_picture.isNull())
        return page;
    const float k = float(value(m_scale)) / 100.0f;
    // Rounding up keeps a tiny picture from vanishing at 0 pixels: 101 pixels at page scale 0.2
    // and 50% give 10.1, hence 11.
    const QSize target(int(std::ceil(float(m_picture.width()) * m_previewScale * k)),
                       int(std::ceil(float(m_picture.height()) * m_previewScale * k)));
    const QPixmap scaled = m_picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&page);
    for (const auto& pl : FVDocWatermarkManager::placements(p, QSizeF(page.size()), QSizeF(scaled.size()), m_previewScale)) {
        painter.setTransform(pl.transform);
        painter.drawPixmap(pl.box, scaled, QRectF(scaled.rect()));
    }
    return page;
}

void FVWaterMarkDialog::slotOkClicked()
{
    // Acts only for a click on the add button; a direct call has no sender and does nothing.
    if (qobject_cast<QPushButton*>(sender()) != m_add)
        return;
    // A picture watermark needs its picture: nothing to add yet, the dialog stays.
    if (m_curKind == 1 && m_picture.isNull())
        return;
    accept();
    stWatermarkParam p = recordFromControls(m_curKind);
    p.host = QSysInfo::machineHostName();
    if (!m_doc)
        return;
    const int type = m_type->currentIndex();
    m_doc->getWatermarkManager()->addWatermark(p, type);
    // Type 2 applies when printing, so the view on screen has nothing new to show.
    if (type != 2 && m_scene)
        m_scene->updateView(-1);
}
