/*
 * Draws a translucent layer with a turning ring of dots, a text and a cancel button. A timer
 * advances a step counter, which the ring reads when it paints; showing and hiding the layer start
 * and stop that timer. Pressing cancel triggers cancelBtnClicked and does not hide the layer here.
 */
#include "FVBusyMark.h"

#include "FVUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

// A ring of dots whose bright spot turns with the timer.
class FVBusySpinner : public QWidget
{
public:
    explicit FVBusySpinner(FVBusyMark* mark)
        : QWidget(mark)
        , m_mark(mark)
    {
        const int side = FVUtil_scalePixel(40);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int dots = 12;
        // The margin of 4 exceeds the dot's radius of 3, so the dots are not clipped: unscaled, 20
        // - 4 + 3 = 19 of 20.
        const qreal r = width() / 2.0 - FVUtil_scalePixel(4);
        const qreal dot = FVUtil_scalePixel(3);
        p.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < dots; ++i) {
            // Counts how many steps ago the bright spot passed this dot; adding dots keeps it from
            // going negative. At step 2, dot 0 has age 2 and alpha 0.83, while dot 3 has age 11
            // and alpha 0.08.
            const int age = (m_mark->m_step - i + dots) % dots;
            QColor c(60, 127, 224);
            c.setAlphaF(1.0 - age / qreal(dots));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            // The y axis points down, so rising angles run clockwise.
            const qreal a = 2 * M_PI * i / dots;
            p.drawEllipse(QPointF(r * qCos(a), r * qSin(a)), dot, dot);
        }
    }

private:
    FVBusyMark* m_mark;
};

FVBusyMark::FVBusyMark(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FVBusyMark"));
    // Clicks must not reach the window underneath while it works.
    setAttribute(Qt::WA_NoMousePropagation);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(FVUtil_scalePixel(10));
    layout->addStretch(1);
    m_spinner = new FVBusySpinner(this);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("FVBusyMarkText"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setStyleSheet(QStringLiteral("color: #ffffff; font-size: %1px;").arg(FVUtil_scalePixel(14)));
    layout->addWidget(m_label);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("FVBusyMarkCancel"));
    m_cancel->setFixedSize(FVUtil_scalePixel(80), FVUtil_scalePixel(28));
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(m_cancel, &QPushButton::clicked, this, &FVBusyMark::cancelBtnClicked);

    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this]() {
        // The 12 must equal the number of dots in the spinner. At 100 ms a step, one turn takes
        // 1.2 seconds.
        m_step = (m_step + 1) % 12;
        m_spinner->update();
    });
    // Hidden explicitly, so that showing the parent does not bring the layer up with it.
    hide();
}

void FVBusyMark::setCancelBtnVisible(bool visible)
{
    // Kept separately because the button's isVisible() is also false while the layer itself is
    // hidden.
    m_cancelVisible = visible;
    m_cancel->setVisible(visible);
}

bool FVBusyMark::isCancelBtnVisible() const { return m_cancelVisible; }

QString FVBusyMark::text() const { return m_label->text(); }

void FVBusyMark::setText(const QString& text) { m_label->setText(text); }

void FVBusyMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void FVBusyMark::showEvent(QShowEvent* event)
{
    // Brings the layer above sibling widgets that were created or raised since it was last shown.
    raise();
    m_timer->start();
    QWidget::showEvent(event);
}

void FVBusyMark::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}
