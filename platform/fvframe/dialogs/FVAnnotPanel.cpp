/*
 * Panel for choosing the line width, transparency and colour of annotations, kept in one
 * stAnnotation record that the panel owns. Each slider is paired with a combo box: a change in the
 * box moves the slider, and the slider's handler updates the box and writes the record. The colour
 * buttons all reach on_selected_textcolor through one signal mapper. UpdateAnnotPanel switches
 * between the line controls and the colour controls, and resizeEvent places both groups by hand,
 * as there is no layout.
 */
#include "FVAnnotPanel.h"

#include "FVFileDialog.h"
#include "FVMainWindow.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalMapper>
#include <QSlider>

namespace {

int s(int n)
{
    return FVUtil_scalePixel(n);
}

QString themeResource(const QString& name)
{
    // An empty path is returned while no theme is loaded; callers then end up without the image or
    // style.
    FVTheme* theme = FVThemeManager::instance()->theme();
    return theme ? theme->resource(name) : QString();
}

void moveTo(QWidget* w, int x, int y)
{
    if (w)
        w->move(x, y);
}

QComboBox* makeBox(QWidget* parent, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setView(new QListView(box));
    box->addItems(items);
    box->setFixedSize(s(58), s(20));
    return box;
}

QSlider* makeSlider(QWidget* parent, int min, int max, int step)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setFixedSize(s(103), s(20));
    slider->setRange(min, max);
    slider->setSingleStep(step);
    return slider;
}

} // namespace

FVAnnotPanel::FVAnnotPanel(FVMainWindow* mainWindow)
    : QWidget(mainWindow)
    , m_mainWindow(mainWindow)
    , m_sizeHint(s(220), s(100))
    , m_setting(new stAnnotation)
{
    // The record is filled before initCtrl, because choosing the default width there already runs
    // the slots that write into it.
    m_setting->type = 0;
    m_setting->lineWidth = 2;
    // No transparency shown means a fully opaque pen.
    m_setting->opacity = 100;
    m_setting->penColor = QColor(255, 0, 0, 255);
    if (m_mainWindow)
        m_setting->author = m_mainWindow->dynamicCall(QStringLiteral("getUserName"), {}).toString();
    initCtrl();
    setContentsMargins(0, 0, 0, s(10));
}

// The window detaches the record from the annotation manager before the panel goes.
FVAnnotPanel::~FVAnnotPanel()
{
    delete m_setting;
}

QLabel* FVAnnotPanel::makeLabel(const QString& text, const QSize& size)
{
    auto* label = new QLabel(text, this);
    label->setFixedSize(size);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f = label->font();
    f.setPixelSize(s(13));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(134, 134, 134));
    label->setPalette(pal);
    return label;
}

// Creates the controls, fills them and only then connects them, so that filling the lists does not
// run the handlers. The one selection made after connecting is the default width.
void FVAnnotPanel::initCtrl()
{
    FVTool::setModelSkin(this, themeResource(QStringLiteral("annotplugin/style.qss")));

    m_widthLabel = makeLabel(tr("线条宽度"), QSize(s(100), s(20)));
    // The slider's 1 to 11 matches the eleven box entries, so a width w always sits at box index w
    // - 1.
    m_widthSlider = makeSlider(this, 1, 11, 1);
    m_widthSlider->setPageStep(1);
    QStringList widths;
    for (int w = 1; w <= 11; ++w)
        widths << QString::number(w);
    m_widthBox = makeBox(this, widths);

    m_transLabel = makeLabel(tr("透明度"), QSize(s(100), s(20)));
    m_transSlider = makeSlider(this, 0, 100, 10);
    m_transSlider->setValue(0);
    // Entries run from 0% to 100% in steps of 10, so the index is the transparency divided by 10.
    QStringList trans;
    for (int t = 0; t <= 100; t += 10)
        trans << QStringLiteral("%1%").arg(t);
    m_transBox = makeBox(this, trans);
    m_transBox->setCurrentIndex(0);

    m_colorLabel = makeLabel(tr("线条颜色"), QSize(s(100), s(20)));
    m_colorMapper = new QSignalMapper(this);
    // Each row gives the member to fill, its style and the number that the mapper passes to
    // on_selected_textcolor, which must have a case for it.
    const struct {
        QPushButton** button;
        const char* style;
        int number;
    } colours[] = {{&m_redButton, "background: red", 1},
                   {&m_blackButton, "background: black", 2},
                   {&m_blueButton, "background: blue", 3},
                   {&m_greenButton, "background: rgb(0, 255, 0)", 4}};
    for (const auto& c : colours) {
        *c.button = new QPushButton(this);
        (*c.button)->setFixedSize(s(20), s(20));
        (*c.button)->setStyleSheet(QString::fromLatin1(c.style));
        connect(*c.button, &QPushButton::pressed, m_colorMapper, qOverload<>(&QSignalMapper::map));
        m_colorMapper->setMapping(*c.button, c.number);
    }
    // An empty label of zero size that serves as a position mark: resizeEvent puts s(8) on each
    // side of it, which gives the palette button the same gap as the other buttons.
    m_colorSpacer = makeLabel(QString(), QSize(0, 0));
    m_colorSpacer->setAlignment(Qt::AlignCenter);
    m_paletteButton = new QPushButton(this);
    m_paletteButton->setFixedSize(s(22), s(22));
    m_paletteButton->setIconSize(QSize(s(22), s(22)));
    loadSkin();
    connect(m_paletteButton, &QPushButton::pressed, m_colorMapper, qOverload<>(&QSignalMapper::map));
    // Number 6 selects the case that asks FVGetColor instead of taking a fixed colour.
    m_colorMapper->setMapping(m_paletteButton, 6);
    connect(m_colorMapper, &QSignalMapper::mappedInt, this, &FVAnnotPanel::on_selected_textcolor);

    connect(m_widthSlider, &QSlider::valueChanged, this, &FVAnnotPanel::setSizeIndex);
    connect(m_widthBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVAnnotPanel::setSizeValue);
    connect(m_transSlider, &QSlider::valueChanged, this, &FVAnnotPanel::setTransIndex);
    connect(m_transBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVAnnotPanel::setTransValue);
    // Index 1 is width 2. As the slots are connected by now, this also moves the slider from 1 to
    // 2 and stores 2 in the record.
    m_widthBox->setCurrentIndex(1);
    setColorSetVisible(false);
}

// Reads the palette image for the current theme and scales it to the icon size, which therefore
// has to be set beforehand. An unreadable image leaves the button with an empty icon, and the
// result is true in that case as well.
bool FVAnnotPanel::loadSkin()
{
    const QSize size = m_paletteButton->iconSize();
    const QPixmap image = QPixmap::fromImage(FVUtil_readImage(themeResource(QStringLiteral("panel/colorpalette.png"))));
    m_paletteButton->setIcon(
        image.isNull() ? QIcon() : QIcon(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return true;
}

// Hands out the live record, not a copy, after refreshing the author from the main window. The
// panel keeps ownership and deletes it in its destructor, so callers must neither delete it nor
// use it after the panel is gone.
stAnnotation* FVAnnotPanel::getAnnotSetting()
{
    if (m_mainWindow)
        m_setting->author = m_mainWindow->dynamicCall(QStringLiteral("getUserName"), {}).toString();
    return m_setting;
}

void FVAnnotPanel::setAnnotType(enAnnotType type)
{
    // Only 0 to 33 are accepted; any other value leaves the previous type in place.
    if (int(type) >= 0 && int(type) < 34)
        m_setting->type = int(type);
}

void FVAnnotPanel::setLineSetVisible(bool on)
{
    // The casts give the list a single element type; labels, sliders and boxes side by side could
    // not be deduced as one.
    for (QWidget* w : {static_cast<QWidget*>(m_widthLabel), static_cast<QWidget*>(m_widthSlider),
                       static_cast<QWidget*>(m_widthBox), static_cast<QWidget*>(m_transLabel),
                       static_cast<QWidget*>(m_transSlider), static_cast<QWidget*>(m_transBox)})
        w->setVisible(on);
}

void FVAnnotPanel::setColorSetVisible(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(m_colorLabel), static_cast<QWidget*>(m_redButton),
                       static_cast<QWidget*>(m_blackButton), static_cast<QWidget*>(m_blueButton),
                       static_cast<QWidget*>(m_greenButton), static_cast<QWidget*>(m_colorSpacer),
                       static_cast<QWidget*>(m_paletteButton)})
        w->setVisible(on);
}

// Mode 0 shows the line controls, mode 1 the colour controls; any other value leaves the panel as
// it is.
void FVAnnotPanel::UpdateAnnotPanel(int mode)
{
    if (mode == 0) {
        setColorSetVisible(false);
        setLineSetVisible(true);
        // Brings the box, and through it the slider, back to the record's width, which may have
        // been changed through the pointer from getAnnotSetting.
        m_widthBox->setCurrentIndex(m_setting->lineWidth - 1);
    } else if (mode == 1) {
        setLineSetVisible(false);
        setColorSetVisible(true);
    }
}

void FVAnnotPanel::setSizeIndex(int nValue)
{
    if (nValue <= 0)
        return;
    // The two width handlers call each other but stop by themselves: slider 5 selects index 4,
    // whose handler sets the slider to 5 again, and an unchanged value emits no signal.
    m_widthBox->setCurrentIndex(nValue - 1);
    m_setting->lineWidth = m_widthSlider->value();
}

void FVAnnotPanel::setSizeValue(int nIndex)
{
    // A combo box reports -1 when it has no current item; the slider then keeps its value.
    if (nIndex < 0)
        return;
    m_widthSlider->setValue(nIndex + 1);
}

// Takes the transparency in percent and stores it twice, as opacity and as the pen's alpha. For 35
// the box shows entry 3 (30%), the opacity becomes 65 and the alpha 255 * 65 / 100 = 165, rounded
// down.
void FVAnnotPanel::setTransIndex(int nValue)
{
    if (nValue < 0)
        return;
    {
        // The item follows the slider; it must not pull the slider back to a multiple of 10.
        const QSignalBlocker quiet(m_transBox);
        m_transBox->setCurrentIndex(nValue / 10);
    }
    m_setting->opacity = 100 - nValue;
    m_setting->penColor.setAlpha(255 * (100 - nValue) / 100);
}

void FVAnnotPanel::setTransValue(int nIndex)
{
    if (nIndex < 0)
        return;
    m_transSlider->setValue(nIndex * 10);
}

// Replaces the pen colour but carries over its alpha, so the transparency set with the slider
// survives a change of colour. colorChanged is emitted only when a valid colour was obtained, even
// if it equals the old one.
void FVAnnotPanel::on_selected_textcolor(int nIndex)
{
    const int a = m_setting->penColor.alpha();
    QColor colour;
    switch (nIndex) {
    case 1:
        colour = QColor(255, 0, 0, a);
        break;
    case 2:
        colour = QColor(0, 0, 0, a);
        break;
    case 3:
        colour = QColor(0, 0, 255, a);
        break;
    case 4:
        colour = QColor(0, 255, 0, a);
        break;
    case 6:
        // An invalid result leaves the record untouched and sends no signal, though the menu still
        // closes. A valid one gets the old alpha back, whatever alpha it came with.
        colour = FVGetColor(m_setting->penColor, parentWidget());
        if (colour.isValid())
            colour.setAlpha(a);
        break;
    // An unknown number leaves the colour invalid, so nothing changes.
    default:
        break;
    }
    if (colour.isValid()) {
        m_setting->penColor = colour;
        emit colorChanged(colour);
    }
    // Closes the menu holding the panel; before a menu took the panel over, its parent is the
    // main window, which must stay.
    if (auto* menu = qobject_cast<QMenu*>(parentWidget()))
        menu->hide();
}

void FVAnnotPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(250, 250, 250));
}

// Positions form a chain, each read from the geometry of the widget placed before it, so the order
// of the moves matters. At scale 1 the width label sits at y 10 and is 20 high, its slider is at y
// 30, and the box starts at x 12 + 103 + 5 = 120.
void FVAnnotPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Each slider sits under its label: a slider drawn into the label's lower half hides its text.
    moveTo(m_widthLabel, s(12), s(10));
    const QRect wl = m_widthLabel->geometry();
    moveTo(m_widthSlider, s(12), wl.y() + wl.height());
    const QRect ws = m_widthSlider->geometry();
    moveTo(m_widthBox, ws.x() + ws.width() + s(5), ws.y());
    moveTo(m_transLabel, s(12), ws.y() + ws.height() + s(10));
    const QRect tl = m_transLabel->geometry();
    moveTo(m_transSlider, s(12), tl.y() + tl.height());
    const QRect ts = m_transSlider->geometry();
    moveTo(m_transBox, ts.x() + ts.width() + s(5), ts.y());
    // The colour group starts again near the top and overlaps the line group's area, which works
    // because UpdateAnnotPanel shows one group at a time.
    moveTo(m_colorLabel, s(12), 25);
    const QRect cl = m_colorLabel->geometry();
    moveTo(m_redButton, s(12), cl.y() + cl.height());
    QPushButton* prev = m_redButton;
    for (QPushButton* b : {m_blackButton, m_blueButton, m_greenButton}) {
        // At scale 1 the buttons are 20 wide with gaps of 16, which puts red, black, blue and
        // green at x 12, 48, 84 and 120.
        moveTo(b, prev->x() + prev->width() + 2 * s(8), prev->y());
        prev = b;
    }
    moveTo(m_colorSpacer, m_greenButton->x() + m_greenButton->width() + s(8), m_greenButton->y());
    moveTo(m_paletteButton, m_colorSpacer->x() + m_colorSpacer->width() + s(8), m_greenButton->y());
}
