/*
 * Keeps a slider and a list of tens in step and turns the percentage they hold into an opacity.
 * The slider and the list each call a slot that stores the value and updates the other control, so
 * each change can come back through the other slot. The exchange ends because Qt emits these
 * change signals only when a value really differs.
 */
#include "FVSetTransDialog.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
int s(int n) { return FVUtil_scalePixel(n); }
}

// Clamping keeps the later division by ten within the list's indexes 0 to 10.
FVSetTransDialog::FVSetTransDialog(QWidget* parent, int transparency)
    : FVDialog(parent, Qt::WindowFlags()), m_trans(qBound(0, transparency, 100))
{
    buildWindow();
    setFixedSize(s(376), s(200));
    setWindowTitle(tr("透明度"));
    if (FVThemeManager::instance() && FVThemeManager::instance()->theme())
        FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
}

FVSetTransDialog::~FVSetTransDialog() = default;

void FVSetTransDialog::buildWindow()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(s(50), 0, s(50), s(30));
    column->setSpacing(s(10));

    auto* row = new QHBoxLayout;
    m_label = new QLabel(tr("透明度"), central);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f = m_label->font();
    f.setPixelSize(s(13));
    m_label->setFont(f);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, QColor(134, 134, 134));
    m_label->setPalette(pal);
    m_slider = new QSlider(Qt::Horizontal, central);
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(10);
    m_slider->setStyleSheet(QStringLiteral("QSlider{min-width:%1;max-width:%1;}").arg(s(120)));
    m_combo = new QComboBox(central);
    m_combo->setView(new QListView(m_combo));
    m_combo->setFixedSize(s(58), s(20));
    m_combo->setStyleSheet(
        QStringLiteral("QDialog QComboBox{min-width:%1px;max-width:%1px;}QComboBox QAbstractItemView::item{height:35px;}")
            .arg(s(80)));
    // An entry's index times ten is its percentage; both slots rely on this, not on the text.
    for (int i = 0; i <= 10; ++i)
        m_combo->addItem(QString::number(i * 10) + QLatin1Char('%'));
    row->addWidget(m_label);
    row->addWidget(m_slider);
    row->addWidget(m_combo);
    row->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(s(5));
    buttons->addStretch();
    m_okButton = new QPushButton(tr("确定"), central);
    m_okButton->setObjectName(QStringLiteral("dlgOK"));
    buttons->addWidget(m_okButton);

    column->addLayout(row);
    column->addLayout(buttons);
    setCentralWidget(central);

    // The controls show the value handed in; OK without a change gives it back.
    m_slider->setValue(m_trans);
    // Set before the signals are connected, so isChanged() stays false. A value of 37 shows as 37
    // on the slider and 30% in the list, and is still returned as 0.63.
    m_combo->setCurrentIndex(m_trans / 10);
    connect(m_okButton, &QPushButton::clicked, this, &FVSetTransDialog::slotOkClicked);
    connect(m_slider, &QSlider::valueChanged, this, &FVSetTransDialog::setTransIndex);
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FVSetTransDialog::setTransValue);
}

float FVSetTransDialog::getTrasValue() const { return float(100 - m_trans) / 100; }

void FVSetTransDialog::slotOkClicked()
{
    // A direct call has no sender and leaves the dialog open.
    if (sender() == m_okButton)
        accept();
}

// Rounds down to a ten: 47 selects entry 4 and stores 40.
void FVSetTransDialog::setTransIndex(int nValue)
{
    if (nValue < 0 || !m_combo)
        return;
    m_changed = true;
    m_combo->setCurrentIndex(nValue / 10);
    // Needed when the list's entry stays the same and setTransValue() is not called, as when 37
    // moves to 35 and 30 must be stored.
    m_trans = (nValue / 10) * 10;
}

void FVSetTransDialog::setTransValue(int nIndex)
{
    // Qt reports -1 when the list has no current entry.
    if (nIndex < 0 || !m_slider)
        return;
    m_changed = true;
    m_trans = nIndex * 10;
    m_slider->setValue(nIndex * 10);
}
