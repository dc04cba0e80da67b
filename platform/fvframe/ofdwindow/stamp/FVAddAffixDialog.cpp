/*
 * Builds a signature stamp from typed text, an imported picture or strokes drawn on a pad, one tab
 * for each. Each tab has its own controls and its own stAffixInfo record: a changed control leads
 * to that tab's update method, which copies the controls into the record, has affix::render() draw
 * it and shows the picture. The bold, italic, colour and alignment slots are shared and find their
 * record through the current tab index, so the tab order is part of the logic. After OK the caller
 * takes the current tab's record from getAffixInfo().
 */
#include "FVAddAffixDialog.h"

#include "FVDrawPicCtrl.h"
#include "FVFileDialog.h"
#include "FVFixedChildFrame.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVScrollCentralArea.h"
#include "FVStampWidgets.h"
#include "FVThemeManager.h"
#include "FVTinyTabWidget.h"
#include "FVUtil.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Turns a design size into pixels for the current screen scaling; the fixed sizes and margins in
// this dialog go through it.
int S(int n) { return FVUtil_scalePixel(n); }

QString themeResource(const QString& name) { return FVThemeManager::instance()->theme()->resource(name); }

QComboBox* comboBox(const QStringList& items, const QString& preferred, int width)
{
    auto* box = new QComboBox;
    // The styled delegate makes the popup's items follow style sheets.
    box->setItemDelegate(new QStyledItemDelegate(box));
    box->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->addItems(items);
    // Falls back to the first item when the preferred one is not there, for example when a font is
    // not installed. The choice is made before any signal is connected, so it triggers no redraw.
    const int at = items.indexOf(preferred);
    box->setCurrentIndex(at >= 0 ? at : 0);
    if (width > 0)
        box->setStyleSheet(QStringLiteral("QDialog QComboBox{min-width:%1px;max-width:%1px;}").arg(width));
    return box;
}

QLabel* previewLabel()
{
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QDialog QLabel{ border-radius:3px; max-height:%1; max-width:%2; "
                                        "color:#333333; background-color:#f5f5f5; }")
                             .arg(S(15000))
                             .arg(S(6000)));
    return label;
}

// A fixed window onto the label. The area does not resize its widget, so the label keeps the size
// showPreview() gives it and a larger stamp can be scrolled.
QScrollArea* previewArea(QLabel* label, int height)
{
    auto* area = new QScrollArea;
    area->setFixedSize(S(600), S(height));
    area->setAlignment(Qt::AlignCenter);
    area->setWidget(label);
    FVTool::setModelSkin(area, themeResource(QStringLiteral("qss/qscrollbar_common.qss")));
    return area;
}

// "" for the word that means no date or time.
QString sampleOf(const QComboBox* box)
{
    // The word is compared in its translated form, looked up in this class's context; any other
    // item is returned unchanged.
    const QString text = box->currentText();
    return text == QCoreApplication::translate("FVAddAffixDialog", "无") ? QString() : text;
}

QPixmap loadPicture(const QString& path)
{
    if (path.isEmpty())
        return QPixmap();
    QImageReader reader(path);
    // Goes by the file's content rather than its suffix, so a PNG named .jpg still loads. A file
    // that cannot be read gives a null pixmap.
    reader.setDecideFormatFromContent(true);
    return QPixmap::fromImage(reader.read());
}

} // namespace

FVAddAffixDialog::FVAddAffixDialog(FVMainWindow* mainWindow)
    : FVDialog(mainWindow, Qt::WindowFlags()), m_mainWindow(mainWindow)
{
    // When the preparation refuses, no control is built; later methods therefore test m_tabs
    // before using it.
    if (!stampwidgets::prepareDialog(this, mainWindow))
        return;
    createWindow();
    setFixedSize(S(730), S(630));
    setWindowTitle(tr("创建署名章"));
}

FVAddAffixDialog::~FVAddAffixDialog() = default;

QPixmap FVAddAffixDialog::getPixmapByAffix(stAffixInfo& info)
{
    return affix::render(info, QDateTime::currentDateTime());
}

// Kind 0 gives the date formats and kind 1 the time formats, as createDateTimeRow() uses them.
QStringList FVAddAffixDialog::getDateTimeFormatList(int kind)
{
    return affix::formatList(kind, QDateTime::currentDateTime());
}

void FVAddAffixDialog::createWindow()
{
    auto* central = new QWidget;
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(S(30), S(10), S(30), S(30));
    root->setSpacing(S(10));

    m_tabs = new FVTinyTabWidget(central, false);
    m_tabs->setTabPosition(0);
    m_tabs->setTabSpace(S(18));
    // The order fixes the indexes 0 typed, 1 imported and 2 drawn. currentRecord(),
    // currentColorButton(), redrawCurrent(), getAffixInfo() and slotTabClicked() rely on them and
    // must change along with it.
    m_tabs->addTab(createInputArea(), QPixmap(), tr("输入签名"));
    m_tabs->addTab(createImportArea(), QPixmap(), tr("导入签名"));
    m_tabs->addTab(createDrawArea(), QPixmap(), tr("绘制签名"));
    connect(m_tabs, &FVTinyTabWidget::currentChanged, this, &FVAddAffixDialog::slotTabClicked);
    root->addWidget(m_tabs, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(S(5));
    buttons->addStretch();
    m_okButton = new QPushButton(tr("添加"));
    m_okButton->setObjectName(QStringLiteral("dlgOK"));
    connect(m_okButton, &QPushButton::clicked, this, &FVAddAffixDialog::slotOkClicked);
    buttons->addWidget(m_okButton);
    root->addLayout(buttons);

    setCentralWidget(central);
    stampwidgets::settleDefaultButton(this);
    // Called by hand because the starting tab may not announce itself with a change signal.
    slotTabClicked(m_tabs->currentIndex());
    // Every tab's record carries its kind from the start, not only after a first change.
    updateImage();
    updateImportImage();
    updateDrawImage();
}

// Stacks the preview over the settings in a scrolling page. The settings grid arrives already
// filled, and its widgets get their parent only when the group box takes it over here.
QWidget* FVAddAffixDialog::wrapPage(QWidget* preview, QGridLayout* settings)
{
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    auto* previewBox = new QGroupBox(tr("预览"));
    previewBox->setFlat(false);
    auto* pv = new QVBoxLayout(previewBox);
    pv->addWidget(preview, 0, Qt::AlignCenter);
    v->addWidget(previewBox);
    auto* settingsBox = new QGroupBox(tr("设置"));
    settingsBox->setLayout(settings);
    v->addWidget(settingsBox);
    v->addStretch();
    auto* page = new FVScrollCentralArea;
    page->setWidget(content);
    return page;
}

void FVAddAffixDialog::createFontRow(QGridLayout* grid, int row, TabControls& c)
{
    // Only families that support simplified Chinese are offered.
    const QStringList families = QFontDatabase().families(QFontDatabase::SimplifiedChinese);
    QStringList sizes;
    for (int s : QFontDatabase::standardSizes())
        sizes << QString::number(s);
    c.family = comboBox(families, QStringLiteral("宋体"), 150);
    c.size = comboBox(sizes, QStringLiteral("12"), 80);
    grid->addWidget(new QLabel(tr("字体：")), row, 0);
    grid->addWidget(c.family, row, 1);
    grid->addWidget(new QLabel(tr("字号：")), row, 2);
    grid->addWidget(c.size, row, 3);
}

// The two lists are fetched once, with the time at which the dialog is built, while
// getPixmapByAffix() passes the current time to every drawing.
void FVAddAffixDialog::createDateTimeRow(QGridLayout* grid, int row, TabControls& c, bool narrowTime)
{
    c.date = comboBox(getDateTimeFormatList(0), QString(), 0);
    c.time = comboBox(getDateTimeFormatList(1), QString(), narrowTime ? 100 : 0);
    grid->addWidget(new QLabel(tr("日期格式：")), row, 0);
    grid->addWidget(c.date, row, 1);
    grid->addWidget(new QLabel(tr("时间格式：")), row, 2);
    grid->addWidget(c.time, row, 3);
}

QButtonGroup* FVAddAffixDialog::createLayoutPair(QGridLayout* grid, int row, int column)
{
    // Without an explicit group, these radio buttons and the alignment ones, which share a parent
    // on two of the tabs, would exclude each other. Id 0 means separate lines and id 1 the same
    // line; the update methods and slotSameLineChanged() rely on that.
    auto* group = new QButtonGroup(this);
    auto* separate = new QRadioButton(tr("签名与日期不同行"));
    auto* same = new QRadioButton(tr("签名与日期同行"));
    separate->setChecked(true);
    group->addButton(separate, 0);
    group->addButton(same, 1);
    auto* box = new QHBoxLayout;
    box->addWidget(separate);
    box->addWidget(same);
    box->addStretch();
    // A column span of -1 stretches the row to the grid's right edge.
    grid->addLayout(box, row, column, 1, -1);
    return group;
}

void FVAddAffixDialog::createStyleRow(QGridLayout* grid, int row, const QString& colorButtonName, bool withAlignment)
{
    auto* box = new QHBoxLayout;
    box->addWidget(new QLabel(tr("颜色：")));
    auto* bold = new QPushButton(QStringLiteral("B"));
    auto* italic = new QPushButton(QStringLiteral("I"));
    auto* color = new QPushButton;
    // For the import and draw tabs, currentColorButton() later finds the button by this name, so
    // the strings must agree.
    color->setObjectName(colorButtonName);
    for (QPushButton* b : {bold, italic, color})
        b->setFixedSize(S(30), S(25));
    bold->setCheckable(true);
    italic->setCheckable(true);
    color->setStyleSheet(QStringLiteral("background-color:#000000"));
    connect(bold, &QPushButton::clicked, this, &FVAddAffixDialog::on_selected_bold);
    connect(italic, &QPushButton::clicked, this, &FVAddAffixDialog::on_selected_italic);
    connect(color, &QPushButton::clicked, this, &FVAddAffixDialog::on_selected_textColor);
    box->addWidget(bold);
    box->addWidget(italic);
    box->addWidget(color);
    if (withAlignment) {
        auto* group = new QButtonGroup(this);
        const QStringList texts = {tr("居左"), tr("居中"), tr("居右")};
        for (int id = 0; id < texts.size(); ++id) {
            auto* radio = new QRadioButton(texts.at(id));
            // Left is the starting choice. It is set before the toggled signals are connected, so
            // building the row redraws nothing.
            radio->setChecked(id == 0);
            group->addButton(radio, id);
            box->addWidget(radio);
        }
        connect(group->button(0), &QAbstractButton::toggled, this, &FVAddAffixDialog::on_selected_left);
        connect(group->button(1), &QAbstractButton::toggled, this, &FVAddAffixDialog::on_selected_center);
        connect(group->button(2), &QAbstractButton::toggled, this, &FVAddAffixDialog::on_selected_right);
    }
    box->addStretch();
    grid->addLayout(box, row, 0, 1, -1);
}

// Every value control of a tab redraws that tab.
static void connectRedraw(QComboBox* box, FVAddAffixDialog* dlg, void (FVAddAffixDialog::*slot)())
{
    // currentIndexChanged also has a text overload in Qt 5, so the int one has to be picked
    // explicitly.
    QObject::connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), dlg, slot);
}

QWidget* FVAddAffixDialog::createInputArea()
{
    m_typedPreview = previewLabel();
    auto* grid = new QGridLayout;
    m_nameEdit = new QLineEdit;
    m_departmentEdit = new QLineEdit;
    m_nameEdit->setObjectName(QStringLiteral("affixName"));
    m_departmentEdit->setObjectName(QStringLiteral("affixDepartment"));
    grid->addWidget(new QLabel(tr("输入签名：")), 0, 0);
    grid->addWidget(m_nameEdit, 0, 1);
    grid->addWidget(new QLabel(tr("输入部门：")), 0, 2);
    grid->addWidget(m_departmentEdit, 0, 3);
    createFontRow(grid, 1, m_typedControls);
    createStyleRow(grid, 2, QStringLiteral("typedColorBtn"), false);
    m_typedColorButton = findChild<QPushButton*>(QStringLiteral("typedColorBtn"));

    auto makeSpace = [this]() {
        auto* e = new QLineEdit(QStringLiteral("5"));
        // Limits what can be typed to 1 to 72, but a box may be empty or hold "0" for a moment
        // during typing, and textChanged is sent for that as well.
        e->setValidator(new QIntValidator(1, 72, e));
        e->setMaxLength(2);
        e->setStyleSheet(
            QStringLiteral("QDialog QLineEdit{background-color:white;min-width:%1px;max-width:%1px;}").arg(S(80)));
        connect(e, &QLineEdit::textChanged, this, &FVAddAffixDialog::updateImage);
        return e;
    };
    m_lineSpaceEdit = makeSpace();
    m_fieldSpaceEdit = makeSpace();
    // Matches the starting layout of separate lines, where the gap between fields on one line has
    // no use; slotSameLineChanged() swaps the two boxes.
    m_fieldSpaceEdit->setEnabled(false);
    auto* spaces = new QHBoxLayout;
    spaces->addWidget(new QLabel(tr("行间距：")));
    spaces->addWidget(m_lineSpaceEdit);
    spaces->addWidget(new QLabel(tr("磅")));
    spaces->addWidget(new QLabel(tr("字段间距：")));
    spaces->addWidget(m_fieldSpaceEdit);
    spaces->addWidget(new QLabel(tr("磅")));
    spaces->addStretch();
    grid->addLayout(spaces, 3, 0, 1, -1);
    createDateTimeRow(grid, 4, m_typedControls, false);
    m_typedControls.layout = createLayoutPair(grid, 5, 0);

    connect(m_nameEdit, &QLineEdit::textChanged, this, &FVAddAffixDialog::slotNameChanged);
    connect(m_departmentEdit, &QLineEdit::textChanged, this, &FVAddAffixDialog::slotDepartmentChanged);
    connect(m_typedControls.layout, &QButtonGroup::idClicked, this,
            &FVAddAffixDialog::slotSameLineChanged);
    for (QComboBox* box : {m_typedControls.family, m_typedControls.size, m_typedControls.date, m_typedControls.time})
        connectRedraw(box, this, &FVAddAffixDialog::updateImage);
    return wrapPage(previewArea(m_typedPreview, 150), grid);
}

QWidget* FVAddAffixDialog::createImportArea()
{
    m_importPreview = previewLabel();
    auto* grid = new QGridLayout;
    m_pathEdit = new QLineEdit;
    // Read-only for the user: the path comes from the browse button, which also triggers the
    // redraw.
    m_pathEdit->setEnabled(false);
    m_pathEdit->setFixedWidth(S(530));
    auto* browse = new QPushButton(tr("浏览"));
    browse->setFixedSize(S(60), S(30));
    connect(browse, &QPushButton::clicked, this, &FVAddAffixDialog::slotImportClicked);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_pathEdit);
    pathRow->addWidget(browse);
    grid->addLayout(pathRow, 0, 0, 1, -1);
    createDateTimeRow(grid, 1, m_importControls, true);
    createFontRow(grid, 2, m_importControls);
    m_importControls.layout = createLayoutPair(grid, 3, 0);
    createStyleRow(grid, 4, QStringLiteral("importColorBtn"), true);
    for (QComboBox* box :
         {m_importControls.family, m_importControls.size, m_importControls.date, m_importControls.time})
        connectRedraw(box, this, &FVAddAffixDialog::updateImportImage);
    // The slot takes no id; updateImportImage() reads the layout from the buttons themselves.
    connect(m_importControls.layout, &QButtonGroup::idClicked, this,
            &FVAddAffixDialog::updateImportImage);
    return wrapPage(previewArea(m_importPreview, 200), grid);
}

QWidget* FVAddAffixDialog::createDrawArea()
{
    m_drawPad = new FVDrawPicCtrl;
    m_drawPad->setStyleSheet(QStringLiteral("QDialog QLabel{ border-radius:3px; min-height:%1; max-height:%1; "
                                            "min-width:%2; max-width:%2; color:#333333; background-color:#ffffff; }")
                                 .arg(S(230))
                                 .arg(S(600)));
    // The same width as the preview areas of the other tabs, so the pages line up.
    m_drawPad->setFixedSize(S(600), S(230));
    auto* grid = new QGridLayout;
    createDateTimeRow(grid, 0, m_drawControls, true);
    createFontRow(grid, 1, m_drawControls);
    m_drawControls.layout = createLayoutPair(grid, 2, 0);
    createStyleRow(grid, 3, QStringLiteral("drawColorBtn"), true);
    m_clearButton = new QPushButton(tr("重新绘制"));
    m_clearButton->setFixedSize(S(100), S(50));
    connect(m_clearButton, &QPushButton::clicked, this, &FVAddAffixDialog::slotClearClicked);
    grid->addWidget(m_clearButton, 4, 0, 1, -1, Qt::AlignLeft);
    for (QComboBox* box : {m_drawControls.family, m_drawControls.size, m_drawControls.date, m_drawControls.time})
        connectRedraw(box, this, &FVAddAffixDialog::updateDrawImage);
    connect(m_drawControls.layout, &QButtonGroup::idClicked, this,
            &FVAddAffixDialog::updateDrawImage);
    return wrapPage(m_drawPad, grid);
}

// Copies the settings that the three tabs have in common. Style, colour and alignment are missing
// here because their slots write them straight into the record.
void FVAddAffixDialog::readCommon(const TabControls& c, stAffixInfo& info) const
{
    info.fontfamily = c.family->currentText();
    info.fontsize = c.size->currentText().toInt();
    info.date = sampleOf(c.date);
    info.time = sampleOf(c.time);
}

void FVAddAffixDialog::showPreview(QLabel* label, const stAffixInfo& info)
{
    if (!label)
        return;
    // The cast is needed because getPixmapByAffix() takes a non-const reference. It is legal since
    // the records passed in are non-const members of this dialog.
    const QPixmap pix = getPixmapByAffix(const_cast<stAffixInfo&>(info));
    // The label must follow the stamp's size, since the scroll area around it does not resize it.
    label->resize(pix.size());
    label->setPixmap(pix);
}

void FVAddAffixDialog::updateImage()
{
    // Nothing to read until createFontRow() has made this tab's controls.
    if (!m_typedControls.family)
        return;
    readCommon(m_typedControls, m_typed);
    // toInt() gives 0 for an empty box, so the record can briefly hold a value below the
    // validator's minimum.
    m_typed.linespace = m_lineSpaceEdit->text().toInt();
    m_typed.fieldspace = m_fieldSpaceEdit->text().toInt();
    // The record's kind: 1 typed, 2 imported, 3 drawn.
    m_typed.affixtype = 1;
    showPreview(m_typedPreview, m_typed);
}

void FVAddAffixDialog::updateImportImage()
{
    if (!m_importControls.family)
        return;
    m_imported.affixtype = 2;
    readCommon(m_importControls, m_imported);
    // Button 0 is the separate-lines choice, so boneline is true when signature and date stand on
    // different lines.
    m_imported.boneline = m_importControls.layout->button(0)->isChecked();
    const QString path = m_pathEdit->text();
    m_imported.imagename = path.isEmpty() ? QString() : QFileInfo(path).fileName();
    // The picture is read from disk again on every redraw, so if the file has gone or changed in
    // the meantime, the next change of a control shows it. Only the bare file name goes into
    // imagename.
    m_imported.image = loadPicture(path);
    showPreview(m_importPreview, m_imported);
}

// Cuts the strokes out of the pad, renders them with date and time as a stamp, and puts the stamp
// back on the pad where the strokes were.
void FVAddAffixDialog::updateDrawImage()
{
    if (!m_drawControls.family)
        return;
    m_drawn.affixtype = 3;
    readCommon(m_drawControls, m_drawn);
    m_drawn.boneline = m_drawControls.layout->button(0)->isChecked();
    if (!m_drawPad)
        return;
    // Cropped to the pad's picture area. setLeft() and setTop() move one edge and keep the
    // opposite one: left -4 and right 95 become 0 and 95, so the width shrinks from 100 to 96.
    QRect rect = m_drawPad->pixmapRect();
    if (rect.left() < 0)
        rect.setLeft(0);
    if (rect.top() < 0)
        rect.setTop(0);
    const QPixmap strokes = m_drawPad->getHWComPixmap();
    // An empty rectangle would have copy() return the whole pixmap anyway; the test spells that
    // case out.
    m_drawn.image = rect.isEmpty() ? strokes : strokes.copy(rect);
    const QPixmap stamp = getPixmapByAffix(m_drawn);
    QPixmap display(strokes.size());
    // A new pixmap's content is undefined, so it is cleared to transparent before the stamp is
    // painted.
    display.fill(QColor(0, 0, 0, 0));
    QPainter p(&display);
    p.drawPixmap(rect.topLeft(), stamp);
    // Painting has to end before the pixmap is handed on.
    p.end();
    m_drawPad->setDisplayPixmap(display);
}

void FVAddAffixDialog::slotNameChanged(const QString& text)
{
    m_typed.name = text;
    updateImage();
}

void FVAddAffixDialog::slotDepartmentChanged(const QString& text)
{
    m_typed.department = text;
    updateImage();
}

// Line spacing matters only on separate lines and field spacing only on a shared one, so just the
// box in use can be edited.
void FVAddAffixDialog::slotSameLineChanged(int id)
{
    m_typed.boneline = id == 0;
    m_lineSpaceEdit->setEnabled(id == 0);
    m_fieldSpaceEdit->setEnabled(id != 0);
    updateImage();
}

// The shared style slots write through this pointer; it is null when there are no tabs or none is
// current, so callers must test it.
stAffixInfo* FVAddAffixDialog::currentRecord()
{
    switch (m_tabs ? m_tabs->currentIndex() : -1) {
    case 0: return &m_typed;
    case 1: return &m_imported;
    case 2: return &m_drawn;
    default: return nullptr;
    }
}

QPushButton* FVAddAffixDialog::currentColorButton() const
{
    switch (m_tabs ? m_tabs->currentIndex() : -1) {
    case 0: return m_typedColorButton;
    case 1: return findChild<QPushButton*>(QStringLiteral("importColorBtn"));
    case 2: return findChild<QPushButton*>(QStringLiteral("drawColorBtn"));
    default: return nullptr;
    }
}

void FVAddAffixDialog::redrawCurrent()
{
    switch (m_tabs ? m_tabs->currentIndex() : -1) {
    case 0: updateImage(); break;
    case 1: updateImportImage(); break;
    case 2: updateDrawImage(); break;
    default: break;
    }
}

// Serves the bold button of every tab. The clicked button is on the visible page, so the current
// tab tells which record is meant.
void FVAddAffixDialog::on_selected_bold(bool checked)
{
    if (stAffixInfo* r = currentRecord())
        r->fontbold = checked;
    redrawCurrent();
}

void FVAddAffixDialog::on_selected_italic(bool checked)
{
    if (stAffixInfo* r = currentRecord())
        r->fontitalic = checked;
    redrawCurrent();
}

// The flag can be ignored although toggled also fires for the button being switched off: an
// exclusive group unchecks the old button first, so the newly chosen one writes postype last.
// Going from left to centre stores 0, then 1, and redraws twice.
void FVAddAffixDialog::on_selected_left(bool)
{
    if (stAffixInfo* r = currentRecord())
        r->postype = 0;
    redrawCurrent();
}

void FVAddAffixDialog::on_selected_center(bool)
{
    if (stAffixInfo* r = currentRecord())
        r->postype = 1;
    redrawCurrent();
}

void FVAddAffixDialog::on_selected_right(bool)
{
    if (stAffixInfo* r = currentRecord())
        r->postype = 2;
    redrawCurrent();
}

void FVAddAffixDialog::on_selected_textColor(bool)
{
    const QColor color = FVGetColor(Qt::white, parentWidget());
    stAffixInfo* record = currentRecord();
    // An invalid colour leaves record, button and pad as they were.
    if (!color.isValid() || !record)
        return;
    const QString text = affix::colorText(color);
    if (QPushButton* b = currentColorButton())
        b->setStyleSheet(QStringLiteral("background-color:%1").arg(text));
    record->fontcolor = color;
    // The pad needs the colour as well, because it draws the strokes itself; the record's colour
    // alone does not reach it.
    if (record == &m_drawn && m_drawPad)
        m_drawPad->setColor(color);
    redrawCurrent();
}

void FVAddAffixDialog::slotImportClicked()
{
    const QString path = getOpenFileName(this, "选择图片", FVGlobalManager::instance()->lastOpenFilePath(),
                                         tr("图片(*.jpg *.png)"), nullptr);
    // An empty path means nothing was chosen, and the previous picture stays.
    if (path.isEmpty())
        return;
    m_pathEdit->setText(path);
    updateImportImage();
}

void FVAddAffixDialog::slotTabClicked(int index)
{
    if (m_clearButton)
        m_clearButton->setVisible(index == 2);
}

// Empties the pad only. m_drawn keeps its last image until updateDrawImage() runs again, which
// getAffixInfo() sees to.
void FVAddAffixDialog::slotClearClicked()
{
    if (m_drawPad)
        m_drawPad->clear();
}

void FVAddAffixDialog::slotOkClicked()
{
    // Accepts only when the signal comes from the add button itself; a direct call has no such
    // sender and does nothing.
    if (m_okButton && sender() == m_okButton)
        accept();
}

// Returns a copy, so the caller may keep it after the dialog is gone.
stAffixInfo FVAddAffixDialog::getAffixInfo()
{
    switch (m_tabs ? m_tabs->currentIndex() : -1) {
    case 1: return m_imported;
    // Drawing a stroke is not connected to a redraw here, so strokes made since the last change of
    // a control get into the record only through this update.
    case 2: updateDrawImage(); return m_drawn;
    default: return m_typed;
    }
}
