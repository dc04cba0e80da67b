// The hidden window and its frame; its geometry and painting only matter if something shows it.
#include "MainWindow.h"

#include "FVFrame.h"
#include "FVUtil.h"

#include <QApplication>
#include <QCloseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QtMath>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    m_network = new QNetworkAccessManager(this);
    setWindowIcon(QIcon(QStringLiteral(":/folvane/logo128*128")));
    setWindowFlags(Qt::WindowFlags(0x6801));
    setMinimumSize(FVUtil_scalePixel(500), FVUtil_scalePixel(300));
    setAttribute(Qt::WA_TranslucentBackground);
    m_frame = new FVFrame(this, false);
    m_frame->setParent(this, Qt::WindowFlags(0x12));
    m_frame->move(0, 0);
    setContentsMargins(0, 0, 0, 0);
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::focusChanged);
}

MainWindow::~MainWindow() = default;

// The shadow width starts at 0, so the frame fills the window until this is called with false.
void MainWindow::WindMaximized(bool bMaxinized)
{
    m_shadowWidth = bMaxinized ? 0 : FVUtil_scalePixel(6);
    if (m_frame)
        resizeFrame();
}

void MainWindow::resizeFrame()
{
    if (!m_frame)
        return;
    const int shadow = FVUtil_scalePixel(6);
    if (m_shadowWidth == shadow) {
        // If scaling left the numbers as they are, a shadow of 6 gives an inset of 3, and a window
        // width of 500 gives a frame of 500 + 6 - 12 = 494, so 3 pixels stay free on each side.
        const int inset = shadow - FVUtil_scalePixel(3);
        m_frame->move(inset, inset);
        m_frame->resize(width() + shadow - 2 * m_shadowWidth, height() + shadow - 2 * m_shadowWidth);
    } else {
        m_frame->move(0, 0);
        m_frame->resize(width(), height());
    }
}

void MainWindow::resizeEvent(QResizeEvent*) { resizeFrame(); }

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = m_shadowWidth;
    if (w > 0) {
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRect(w, w, width() - 2 * w, height() - 2 * w);
        p.fillPath(path, QBrush(Qt::white));
        for (int i = 0; i < w; ++i) {
            // The rings go outwards from the content and fade: with w = 6, alpha is 150 at inset 6
            // and int(150 - 50 * 2.236) = 38 at inset 1.
            QColor c(0, 0, 0, int(150 - 50 * qSqrt(i)));
            p.setPen(c);
            p.setBrush(Qt::NoBrush);
            const int inset = w - i;
            p.drawRect(inset, inset, width() - 1 - 2 * inset, height() - 1 - 2 * inset);
        }
    }
    const int top = FVUtil_scalePixel(6);
    p.fillRect(QRect(QPoint(w, top), QPoint(width() - 1 - w, height() - 1 - w)), Qt::white);
}

void MainWindow::switchLayoutDirection()
{
    // The direction is set for the whole application, so windows other than this one can turn
    // round too.
    QApplication::setLayoutDirection(layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void MainWindow::focusChanged(QWidget*, QWidget* now)
{
    // now is null when focus leaves the application, and then there is no window to adjust.
    if (now)
        now->window()->setVisible(isVisible());
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // The frame can refuse the close; the event is then ignored, the window stays, and size and
    // position are not saved.
    if (m_frame && !m_frame->closeWindow()) {
        e->ignore();
        return;
    }
    e->accept();
    QSettings settings(QStringLiteral("Brantel"), QStringLiteral("FVComponentClient"));
    settings.setValue(QStringLiteral("size"), size());
    settings.setValue(QStringLiteral("pos"), pos());
}
