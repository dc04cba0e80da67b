// Editing overlay timings: rebuilding the object frames of a page of many groups, and one scroll
// step under the object tool (the overlay clears and rebuilds on every step). Median of several
// runs; a page of 10 groups is the peer.
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "ofdbuilder.h"

#include "../support/benchutil.h"
#include "../support/benchwindow.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

// Two A4 pages; the first holds `groups` small text and picture objects in a grid.
static QByteArray generated(int groups)
{
    // The ids tie the package together: the text objects name font 1 and the pictures name
    // resource 9, so both are registered before the objects that refer to them are added as a
    // page.
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    b.addImage(9, png);
    QString objects;
    for (int i = 0; i < groups; ++i) {
        // Objects fill rows of 40, and the integer division i / 40 picks the row. For i = 85 the
        // column is 5 and the row 2, giving x = 30 and y = 16. The last column starts at x = 200,
        // so a 4.5 wide text still fits a 210 wide page.
        const double x = 5 + (i % 40) * 5, y = 5 + (i / 40) * 5.5;
        // Every fourth object is a picture (i = 3, 7, 11), so 2000 groups make 500 pictures and
        // 1500 texts.
        if (i % 4 == 3)
            objects += QStringLiteral("<ofd:ImageObject ID=\"%1\" Boundary=\"%2 %3 4 4\" CTM=\"4 0 0 4 0 0\" ResourceID=\"9\"/>")
                           .arg(1000 + i).arg(x).arg(y);
        else
            objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"%2 %3 4.5 4\" Font=\"1\" Size=\"3\">"
                                      "<ofd:TextCode X=\"0\" Y=\"3\">字</ofd:TextCode></ofd:TextObject>")
                           .arg(1000 + i).arg(x).arg(y);
    }
    b.addPage(objects);
    b.addPage(QString());
    return b.build();
}

static void run(FVOFDRead* plugin, FVMainWindow* mw, const QString& path, int groups, int runs)
{
    OfdChildFrame* w = openBenchWindow(plugin, mw, path, QSize(1400, 900));
    if (!w)
        return;
    // Events left over from opening the window are handled now, so they do not fall into the first
    // sample.
    QApplication::processEvents();
    auto* view = static_cast<FVFixedDocViewScene*>(w->getView());
    view->setTool(35);
    FVFixedDocEditScene* overlay = view->editScene();
    QVector<double> rebuild, scroll;
    QScrollBar* bar = view->verticalScrollBar();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        overlay->loadGroup();
        rebuild << t.nsecsElapsed() / 1e6;
        // Going back to the top before the clock restarts keeps that move out of the sample. It
        // also makes the next setValue a real change, since a scroll bar that already has the
        // value signals nothing.
        bar->setValue(0);
        t.restart();
        bar->setValue(bar->singleStep() * 3); // one wheel notch
        scroll << t.nsecsElapsed() / 1e6;
        // Whatever the scroll step queued for later runs here, after the clock was read.
        QApplication::processEvents();
    }
    std::printf("%5d groups: frame rebuild %6.1f ms (< 30)   scroll step in tool 35 %6.1f ms (< 50)   frames %d\n",
                groups, median(rebuild), median(scroll), int(overlay->scene()->items().size()));
    view->setTool(0);
    w->close();
}

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this call has to come
    // first.
    offscreenByDefault();
    QApplication app(argc, argv);
    const int groups = argc > 1 ? atoi(argv[1]) : 2000;
    const int runs = argc > 2 ? atoi(argv[2]) : 7;
    quietWindowSettings();
    FVMainWindow mw;
    mw.resize(1500, 1000);
    mw.show();
    FVOFDRead plugin(&mw);
    QTemporaryDir tmp;
    const bool written = forSmallAndLarge(tmp, QStringLiteral("frames"), groups, generated,
                                          [&](const QString& path, int n) { run(&plugin, &mw, path, n, runs); });
    return written ? 0 : 1;
}
