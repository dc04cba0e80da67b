/*
 * Builds a dialog that collects the settings of an anti-counterfeiting text mark, previews them on
 * page 1 and adds the mark to the document. Construction creates the controls, fills them and only
 * then connects the redraw signals. From then on, changes to text, font or placement end in
 * drawPixData(), which paints on a copy of the cached page image m_pageImage. m_scale, the size of
 * that image relative to the page, has to change together with it. On confirmation the same
 * controls are read again into a stWatermarkParam for the watermark manager.
 */
#include "FVAntiFakeDialog.h"

#include "FVDocViewScene.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "FVPageView.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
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
#include <QVBoxLayout>

namespace {

// Level n uses entry n - 1. initDlgData() loops over exactly 18 entries, so its limit has to
// change along with this table.
const char* const kLevels[] = {"FDFEFF", "FDFEFE", "FDFEFD", "FDFEFC", "FDFEFB", "FDFEFA",
                               "FDFEF9", "FDFEF8", "FDFEF7", "FDFEF6", "FDFEF5", "FDFEF4",
                               "FDFEF3", "FDFEF2", "FDFEF1", "FDFEF0", "FDFEE0", "FDFED2"};

QComboBox* comboBox(QWidget* parent, const char* style)
{
    auto* box = new QComboBox(parent);
    // A combo box's default delegate ignores many style sheet rules for items, which
    // QStyledItemDelegate honours. setItemDelegate() takes no ownership, hence the box as parent.
    box->setItemDelegate(new QStyledItemDelegate(box));
    if (style)
        box->setStyleSheet(QString::fromLatin1(style));
    return box;
}

} // namespace

FVAntiFakeDialog::FVAntiFakeDialog(FVDocViewScene* scene)
    : FVDialog(scene, Qt::WindowFlags()), m_doc(scene ? scene->getDoc() : nullptr), m_scene(scene)
{
    if (FVTheme* theme = FVThemeManager::instance()->theme())
        FVTool::setModelSkin(this, theme->resource(QStringLiteral("dialog/dialog.qss")));
    // Order matters: createConnects() uses the controls made here, and connecting after the boxes
    // are filled keeps each addItem() and setCurrentIndex() from starting a redraw.
    createWindow();
    createConnects();
    setFixedSize(FVUtil_scalePixel(646), FVUtil_scalePixel(540));
    setWindowTitle(tr("防伪溯源"));
    setTitleFontSize(FVUtil_scalePixel(22));
}

FVAntiFakeDialog::~FVAntiFakeDialog() = default;

void FVAntiFakeDialog::createWindow()
{
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(FVUtil_scalePixel(50), FVUtil_scalePixel(10), FVUtil_scalePixel(50),
                              FVUtil_scalePixel(30));
    auto* row = new QHBoxLayout;
    auto* settings = new QVBoxLayout;
    auto* preview = new QVBoxLayout;
    initSetCtrl(*settings);
    initPreviewCtrl(*preview);
    row->addLayout(settings);
    row->addStretch();
    row->addLayout(preview);
    outer->addLayout(row);
    setCentralWidget(central);
    // Needs the controls of both halves, because it fills the settings and also draws into
    // m_preview.
    initDlgData();
}

void FVAntiFakeDialog::initSetCtrl(QVBoxLayout& layout)
{
    layout.setSpacing(FVUtil_scalePixel(20));
    m_textKind = new QRadioButton(tr("文字防伪"), this);
    m_textKind->setStyleSheet(QStringLiteral("QRadioButton{font-weight: 400;}"));
    m_textKind->setChecked(true);
    m_kindGroup = new QButtonGroup(this);
    // The id 0 reaches slotWatermarkTypeChanged() through buttonClicked and becomes m_kind. It is
    // the one kind whose text drawPixData() paints and whose settings slotOkClicked() fills in.
    m_kindGroup->addButton(m_textKind, 0);
    layout.addWidget(m_textKind);

    m_settings = new QWidget(this);
    auto* panel = new QVBoxLayout(m_settings);
    panel->setContentsMargins(0, 0, 0, 0);
    auto addRow = [&](const QString& label, std::initializer_list<QWidget*> widgets) {
        auto* r = new QHBoxLayout;
        auto* l = new QLabel(label, m_settings);
        l->setFixedWidth(FVUtil_scalePixel(80));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r->addWidget(l);
        for (QWidget* w : widgets)
            r->addWidget(w);
        r->addStretch();
        panel->addLayout(r);
    };
    const char* narrow = "QComboBox {min-width:120;max-width:120}";
    m_content = comboBox(m_settings, "min-width:190;max-width:190");
    m_content->setEditable(true);
    m_font = comboBox(m_settings, narrow);
    m_size = comboBox(m_settings, narrow);
    m_layout = comboBox(m_settings, narrow);
    m_angle = new QSpinBox(m_settings);
    m_angle->setRange(-360, 360);
    m_hAlign = comboBox(m_settings, narrow);
    m_hOffset = new QSpinBox(m_settings);
    m_hOffset->setRange(-1000, 1000);
    m_vAlign = comboBox(m_settings, narrow);
    m_vOffset = new QSpinBox(m_settings);
    m_vOffset->setRange(-1000, 1000);
    m_level = comboBox(m_settings, narrow);
    m_slider = new QSlider(Qt::Horizontal, m_settings);
    m_slider->setStyleSheet(QStringLiteral("QSlider{min-width:120;max-width:120;}"));
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(10);
    m_slider->setPageStep(10);
    // Has to agree with the entry initDlgData() selects in m_trans, index 5 or 50 %, because the
    // signals that keep the two in step are not connected yet.
    m_slider->setValue(50);
    m_trans = comboBox(m_settings, "QComboBox {min-width:60;max-width:60;min-height:22;max-height:22}");
    m_type = comboBox(m_settings, narrow);
    m_pages = comboBox(m_settings, "min-width:180;width:180;max-width:180");
    addRow(tr("内容"), {m_content});
    addRow(tr("字体"), {m_font});
    addRow(tr("字号"), {m_size});
    addRow(tr("版式"), {m_layout, m_angle});
    addRow(tr("水平对齐"), {m_hAlign, m_hOffset, new QLabel(tr("像素"), m_settings)});
    addRow(tr("垂直对齐"), {m_vAlign, m_vOffset, new QLabel(tr("像素"), m_settings)});
    addRow(tr("等级"), {m_level});
    addRow(tr("透明度"), {m_slider, m_trans});
    addRow(tr("防伪类型"), {m_type});
    addRow(tr("应用于"), {m_pages});

    auto* listRow = new QHBoxLayout;
    // The left margin is the label width used by addRow() plus 4 scaled pixels, which puts the
    // page list under the fields of the rows above.
    listRow->setContentsMargins(FVUtil_scalePixel(80) + FVUtil_scalePixel(4), 0, 0, 0);
    m_pageList = new QLineEdit(QStringLiteral("1,3,5-12"), m_settings);
    m_pageList->setPlaceholderText(tr("如:1,3,5-12"));
    m_pageList->setStyleSheet(
        QStringLiteral("QDialog QLineEdit{background-color:white;min-width:180px;max-width:180px;}"));
    m_pageList->hide();
    listRow->addWidget(m_pageList);
    listRow->addStretch();
    panel->addLayout(listRow);
    layout.addWidget(m_settings);
    connect(m_pages, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVAntiFakeDialog::slotPageRangeChanged);
}

void FVAntiFakeDialog::initPreviewCtrl(QVBoxLayout& layout)
{
    auto* title = new QLabel(tr("预览"), this);
    title->setFixedWidth(FVUtil_scalePixel(80));
    title->setAlignment(Qt::AlignCenter);
    layout.addWidget(title);
    layout.addStretch();
    m_preview = new FVPageView(this);
    layout.addWidget(m_preview);
    layout.addStretch();
    layout.addStretch(7);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(FVUtil_scalePixel(10));
    buttons->addStretch();
    m_testFile = new QPushButton(tr("测试文档"), this);
    m_testFile->setObjectName(QStringLiteral("dlgOK"));
    m_ok = new QPushButton(tr("添加防伪"), this);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    buttons->addWidget(m_testFile);
    buttons->addWidget(m_ok);
    layout.addLayout(buttons);
    layout.addStretch(1);
    connect(m_preview, &FVPageView::pixResize, this, &FVAntiFakeDialog::slotPixResize);
    // The dialog is dismissed before the signal goes out, so the receiver does not open the test
    // document from within a dialog still waiting for an answer.
    connect(m_testFile, &QPushButton::clicked, this, [this]() {
        reject();
        emit openTestFileClicked();
    });
}

void FVAntiFakeDialog::initDlgData()
{
    m_content->addItems({tr("严禁复制"), tr("违者必究")});
    m_content->setCurrentIndex(0);
    m_font->addItems(QFontDatabase().families(QFontDatabase::SimplifiedChinese));
    // findText() gives -1 when this font is not installed; the first family is used then.
    const int song = m_font->findText(QStringLiteral("宋体"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_font->setCurrentIndex(song >= 0 ? song : 0);
    // The item data holds the point size. The automatic entry is a fixed 70, so code reading the
    // box needs no special case.
    m_size->addItem(tr("自动"), 70);
    for (int s = 12; s <= 99; ++s)
        m_size->addItem(QString::number(s), s);
    for (int i = 0; i < 18; ++i)
        m_level->addItem(QString::number(i + 1), QString::fromLatin1(kLevels[i]));
    // The data is a base angle to which m_angle is added: this entry with 10 in the field gives
    // -35. The custom entry carries 0 and leaves the angle to the field.
    m_layout->addItem(tr("倾斜"), -45);
    m_layout->addItem(tr("水平"), 0);
    m_layout->addItem(tr("反向"), 45);
    m_layout->addItem(tr("自定义"), 0);
    m_hAlign->addItem(tr("左对齐"), 0);
    m_hAlign->addItem(tr("居中"), 1);
    m_hAlign->addItem(tr("右对齐"), 2);
    m_hAlign->setCurrentIndex(1);
    m_vAlign->addItem(tr("上对齐"), 0);
    m_vAlign->addItem(tr("居中"), 1);
    m_vAlign->addItem(tr("下对齐"), 2);
    m_vAlign->setCurrentIndex(1);
    // The step has to match slotSliderMoved(), which looks up multiples of 10 by item data.
    for (int t = 0; t <= 100; t += 10)
        m_trans->addItem(QStringLiteral("%1%").arg(t), t);
    m_trans->setCurrentIndex(5);
    m_type->addItem(tr("文档防伪"), 0);
    m_type->addItem(tr("运行时防伪"), 1);
    m_type->addItem(tr("打印时防伪"), 2);
    m_pages->addItem(tr("整篇文档"), 0);
    m_pages->addItem(tr("奇数页"), 1);
    m_pages->addItem(tr("偶数页"), 2);
    // Must stay the last entry, because slotPageRangeChanged() shows the page list for the last
    // index.
    m_pages->addItem(tr("指定页面"), 3);
    // Needed although the signal is already connected: the first addItem() selected index 0 while
    // the count was 1, which made it the last index and set the page list visible. With four
    // entries this call hides it again.
    slotPageRangeChanged(m_pages->currentIndex());

    // The screen's logical resolution (a widget's own screen once it has one).
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    // A starting scale until slotPixResize() fits the page to the preview: 0.2 at 96 dpi and 120 /
    // 96 * 0.2 = 0.25 at 120 dpi.
    m_scale = float(dpi / 96.0 * 0.2);
    if (m_doc)
        takePageImage(m_doc->getThumbnail(1, m_scale));
}

// Takes ownership of the image and deletes it after the copy. A null image keeps the previous page
// picture.
void FVAntiFakeDialog::takePageImage(QImage* image)
{
    if (!image)
        return;
    m_pageImage = QPixmap::fromImage(*image);
    delete image;
    redraw();
}

void FVAntiFakeDialog::createConnects()
{
    connect(m_kindGroup, qOverload<int>(&QButtonGroup::buttonClicked), this,
            &FVAntiFakeDialog::slotWatermarkTypeChanged);
    // In an editable box this signal comes for typed text and for a chosen entry alike.
    connect(m_content, &QComboBox::editTextChanged, this, &FVAntiFakeDialog::slotRedrawPeviewS);
    for (QComboBox* box : {m_font, m_size, m_layout, m_hAlign, m_vAlign})
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVAntiFakeDialog::slotRedrawPeview);
    for (QSpinBox* field : {m_angle, m_hOffset, m_vOffset})
        connect(field, qOverload<int>(&QSpinBox::valueChanged), this, &FVAntiFakeDialog::slotRedrawPeview);
    connect(m_level, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVAntiFakeDialog::slotDrawColorChanged);
    connect(m_slider, &QSlider::valueChanged, this, &FVAntiFakeDialog::slotSliderMoved);
    connect(m_trans, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVAntiFakeDialog::slotTransChanged);
    connect(m_ok, &QPushButton::clicked, this, &FVAntiFakeDialog::slotOkClicked);
}

void FVAntiFakeDialog::redraw()
{
    QPixmap pix = drawPixData(m_kind);
    m_preview->setSinglePixmap(pix);
}

void FVAntiFakeDialog::slotRedrawPeviewS(const QString&)
{
    redraw();
}

void FVAntiFakeDialog::slotRedrawPeview(int)
{
    redraw();
}

void FVAntiFakeDialog::slotWatermarkTypeChanged(int id)
{
    m_kind = id;
    m_settings->setEnabled(id == 0);
    redraw();
}

void FVAntiFakeDialog::slotTransChanged(int)
{
    // The slider goes first because drawPixData() reads the transparency from it. Its own slot
    // does not redraw, so that is done here.
    m_slider->setValue(m_trans->currentData().toInt());
    redraw();
}

void FVAntiFakeDialog::slotSliderMoved(int value)
{
    // Rounds down to the step of the box, 57 to 50. If that selects another entry,
    // slotTransChanged() sets the slider to 50 and this slot runs again; the index then stays the
    // same, Qt emits nothing and the loop ends.
    const int index = m_trans->findData(value / 10 * 10);
    if (index >= 0)
        m_trans->setCurrentIndex(index);
}

void FVAntiFakeDialog::slotDrawColorChanged(int)
{
    // Only the colour part lasts, as drawPixData() sets the alpha from the slider before it draws
    // the text.
    m_color = FVTool::rgbaToColor(m_level->currentData().toString());
    redraw();
}

void FVAntiFakeDialog::slotPageRangeChanged(int)
{
    m_pageList->setVisible(m_pages->currentIndex() == m_pages->count() - 1);
}

void FVAntiFakeDialog::slotPixResize()
{
    if (!m_doc)
        return;
    const QSize page = m_doc->getPageSize(1);
    if (page.width() <= 0 || page.height() <= 0)
        return;
    // The smaller ratio fits the whole page into the preview less 16 scaled pixels per axis. A 600
    // by 800 page with 300 by 320 pixels left gives 0.5 and 0.4, so 0.4 is used. A preview smaller
    // than the margin gives no positive scale and keeps the old image.
    const float sx = float(m_preview->width() - FVUtil_scalePixel(16)) / page.width();
    const float sy = float(m_preview->height() - FVUtil_scalePixel(16)) / page.height();
    const float scale = qMin(sx, sy);
    if (scale <= 0)
        return;
    m_scale = scale;
    QImage* image = m_doc->getThumbnail(1, m_scale);
    if (!image)
        return;
    m_pageImage = QPixmap::fromImage(*image);
    delete image;
    // The image has whole pixels, so the scale is taken back from its real width, and font size
    // and offsets follow it. An image 239 wide for a page 600 wide gives about 0.398.
    m_scale = float(m_pageImage.width()) / page.width();
    QPixmap pix = drawPixData(0);
    m_preview->setSinglePixmap(pix);
}

QPixmap FVAntiFakeDialog::drawPixData(int kind)
{
    // QPixmap data is shared until written to. The painter detaches this copy, so m_pageImage
    // stays free of text for the next drawing.
    QPixmap pix = m_pageImage;
    const QString text = m_content->currentText();
    if (kind != 0 || text.isEmpty() || pix.isNull())
        return pix;
    QPainter painter(&pix);
    QFont font(m_font->currentText());
    // A small size at a small scale must not give a zero point size.
    font.setPointSize(qMax(1, int(m_size->currentData().toInt() * m_scale)));
    painter.setFont(font);
    // Transparency 0 to 100 becomes alpha 255 to 0, and 50 gives 127. The alpha is stored in
    // m_color itself, which slotOkClicked() passes on.
    m_color.setAlpha(int((100 - m_slider->value()) * 255 * 0.01));
    painter.setPen(QPen(m_color));
    const QFontMetrics fm(painter.font());
    const int tw = fm.horizontalAdvance(text);
    const int th = fm.height();
    const double w = pix.width(), h = pix.height();
    static const double kHalf = 0.5;
    const int ha = m_hAlign->currentData().toInt();
    const int va = m_vAlign->currentData().toInt();
    // x and y are the centre of the text. With w = 200 and tw = 38 the three alignments put it at
    // 20, 100 and 180, so the outer ones touch the page edge.
    double x = ha == 0 ? (tw + 2) * kHalf : ha == 1 ? w / 2 : w - (tw + 2) * kHalf;
    double y = va == 0 ? (th - 2) * kHalf : va == 1 ? h / 2 : h - (th - 2) * kHalf;
    // Offsets refer to the page at full size: 50 moves the preview text by 10 at a scale of 0.2.
    x += m_hOffset->value() * m_scale;
    y += m_vOffset->value() * m_scale;
    // Moving the origin before rotating turns the text about its own centre; the rectangle passed
    // to drawText() lies around that origin.
    painter.translate(x, y);
    painter.rotate(m_angle->value() + m_layout->currentData().toInt());
    painter.drawText(QRect(int((-2 - tw) / 2.0), int((2 - th) / 2.0), tw + 2, th - 2), 0, text);
    return pix;
}

void FVAntiFakeDialog::slotOkClicked()
{
    // Works only as the slot of m_ok's signal; a direct call has another sender or none and does
    // nothing.
    if (sender() != m_ok)
        return;
    // The dialog is accepted before the mark is added, yet the controls are read afterwards, so
    // the object has to outlive this call.
    accept();
    stWatermarkParam p;
    p.above = true;
    p.tile = false;
    p.host = QSysInfo::machineHostName();
    p.kind = m_kind;
    const int range = m_pages->currentData().toInt();
    p.pages = range == 0 ? QStringLiteral("all")
              : range == 1 ? QStringLiteral("odd")
              : range == 2 ? QStringLiteral("even")
                           : m_pageList->text();
    // Offsets and size go in unscaled, unlike in the preview, which multiplies them by m_scale.
    // Opacity is what the slider leaves over: 30 gives 0.7.
    if (m_kind == 0) {
        p.position = FVDocWatermarkManager::positionOf(m_hAlign->currentData().toInt(), m_vAlign->currentData().toInt());
        p.offsetX = m_hOffset->value();
        p.offsetY = m_vOffset->value();
        p.opacity = (100 - m_slider->value()) / 100.0f;
        p.scale = 1.0f;
        p.angle = float(m_angle->value() + m_layout->currentData().toInt());
        p.colour = m_color;
        p.text = m_content->currentText();
        p.font = m_font->currentText();
        p.size = m_size->currentData().toInt();
    }
    if (!m_doc)
        return;
    // The index equals the item data, as initDlgData() adds the types in the order 0, 1, 2.
    const int type = m_type->currentIndex();
    if (FVDocWatermarkManager* wm = m_doc->getWatermarkManager())
        wm->addWatermark(p, type);
    // Type 2 is the print-time mark, so the view is not refreshed for it.
    if (type != 2 && m_scene)
        m_scene->updateView(-1);
}
