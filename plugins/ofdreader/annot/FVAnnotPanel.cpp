/*
 * Builds a list of line widths and a grid of colours, and writes each choice straight into the one
 * pen record that getAnnotSetting() hands out. Both groups live in the same layout, and
 * UpdateAnnotPanel() shows one while it hides the other. When the panel's parent is a QMenu,
 * making a choice also closes that menu.
 */
#include "FVAnnotPanel.h"

#include "FVFileDialog.h"
#include "FVMainWindow.h"
#include "FVUtil.h"

#include <QGridLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const int kWidthCount = 10;
}

QList<QColor> FVAnnotPanel::colors()
{
    return {QColor(255, 0, 0), QColor(255, 128, 0), QColor(255, 255, 0), QColor(0, 176, 80),
            QColor(0, 176, 240), QColor(0, 0, 255), QColor(112, 48, 160), QColor(0, 0, 0),
            QColor(128, 128, 128), QColor(255, 255, 255)};
}

FVAnnotPanel::FVAnnotPanel(FVMainWindow* mainWindow) : m_mainWindow(mainWindow), m_record(new stAnnotation)
{
    if (m_mainWindow)
        m_record->author = m_mainWindow->dynamicCall(QStringLiteral("getUserName"), {}).toString();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    m_lines = new QWidget(this);
    m_lines->setObjectName(QStringLiteral("annotLineControls"));
    auto* lineLayout = new QVBoxLayout(m_lines);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    m_widths = new QListWidget(m_lines);
    m_widths->setObjectName(QStringLiteral("annotWidthList"));
    for (int w = 1; w <= kWidthCount; ++w)
        m_widths->addItem(tr("%1 磅").arg(w));
    lineLayout->addWidget(m_widths);
    // Selecting a row from code also fires this signal. Row 0 stands for width 1 and row 9 for
    // width 10; -1 means no current row and must not become width 0.
    connect(m_widths, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            m_record->lineWidth = row + 1;
    });
    // The menu closes on the click and not on the row change, so that preselecting a row leaves it
    // open and clicking the width already in use still closes it.
    connect(m_widths, &QListWidget::itemClicked, this, [this]() {
        if (auto* menu = qobject_cast<QMenu*>(parentWidget()))
            menu->close();
    });
    layout->addWidget(m_lines);

    m_colors = new QWidget(this);
    m_colors->setObjectName(QStringLiteral("annotColorControls"));
    auto* grid = new QGridLayout(m_colors);
    grid->setContentsMargins(0, 0, 0, 0);
    const QList<QColor> all = colors();
    for (int i = 0; i < all.size(); ++i) {
        auto* b = new QPushButton(m_colors);
        b->setObjectName(QStringLiteral("annotColor%1").arg(i));
        b->setFixedSize(FVUtil_scalePixel(24), FVUtil_scalePixel(24));
        b->setStyleSheet(QStringLiteral("background-color:%1;border:1px solid #999999;").arg(all[i].name()));
        const QColor c = all[i];
        connect(b, &QPushButton::clicked, this, [this, c]() { pickColor(c); });
        // Five buttons to a row: index 7 lands in row 1, column 2. Ten colours fill rows 0 and 1,
        // which leaves row 2 to the button for more colours.
        grid->addWidget(b, i / 5, i % 5);
    }
    auto* more = new QPushButton(tr("更多颜色..."), m_colors);
    more->setObjectName(QStringLiteral("annotMoreColors"));
    connect(more, &QPushButton::clicked, this, [this]() {
        const QColor c = FVGetColor(m_record->penColor, this);
        if (c.isValid())
            pickColor(c);
    });
    grid->addWidget(more, 2, 0, 1, 5);
    layout->addWidget(m_colors);
    m_colors->hide();
}

// The manager may still hold the record while the window goes; the record goes with the panel
// only after the window has closed its document.
FVAnnotPanel::~FVAnnotPanel()
{
    delete m_record;
}

stAnnotation* FVAnnotPanel::getAnnotSetting()
{
    if (m_mainWindow)
        m_record->author = m_mainWindow->dynamicCall(QStringLiteral("getUserName"), {}).toString();
    return m_record;
}

void FVAnnotPanel::setAnnotType(enAnnotType type)
{
    if (int(type) < 34)
        m_record->type = int(type);
}

void FVAnnotPanel::UpdateAnnotPanel(int set)
{
    if (set == 0) {
        m_lines->show();
        m_colors->hide();
        // Rows count from 0, widths from 1. A width outside 1 to 10 matches no row, and the record
        // then keeps it, because the handler ignores row -1.
        m_widths->setCurrentRow(m_record->lineWidth - 1);
    } else if (set == 1) {
        m_colors->show();
        m_lines->hide();
    }
}

void FVAnnotPanel::pickColor(const QColor& color)
{
    // The record is written before the signal goes out, so a slot that reads the pen settings
    // already finds the new colour in both fields.
    m_record->penColor = color;
    m_record->color1 = color;
    emit colorChanged(color);
    if (auto* menu = qobject_cast<QMenu*>(parentWidget()))
        menu->close();
}
