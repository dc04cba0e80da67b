// Annotation and revision views of the navigation panel on a long, heavily annotated document:
// the annotation view's build (cold, then rebuilt), a page change with the revision view shown
// (a page change with another view shown as the peer), and peak memory. Median of several runs.
// Usage: bench_naviviews [pages] [annotations per page] [runs]
#include "FVAnnotView.h"
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVModifyView.h"
#include "FVNaviPanel.h"
#include "FVOFDRead.h"
#include "FVTreeWidget.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "ofdbuilder.h"

#include "../support/benchutil.h"
#include "../support/benchwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

// `perPage` annotations on every page, every tenth a revision mark (types 18..27 in turn).
static QByteArray generated(int pages, int perPage)
{
    OfdBuilder b;
    // The page ids that the builder hands out are kept because the annotation index must name each
    // page by its id, not by its position.
    QList<int> ids;
    for (int i = 0; i < pages; ++i)
        ids << b.addPage(QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"20 20 100 40\"><ofd:AbbreviatedData>"
                                        "M 0 0 L 100 40</ofd:AbbreviatedData></ofd:PathObject>").arg(900000 + i));
    QString index = QStringLiteral("<ofd:Annotations xmlns:ofd=\"http://www.ofdspec.org/2016\">");
    // Annotation ids are counted across all pages, starting at 1000001, while the path objects use
    // 900000 + i. The two ranges stay apart for up to 100,000 pages.
    int id = 1000000;
    for (int i = 0; i < pages; ++i) {
        // The file name is relative to the index, which sits in Doc_0/Annots, so it must match the
        // entry name given to setEntry below.
        index += QStringLiteral("<ofd:Page PageID=\"%1\"><ofd:FileLoc>Page_%2.xml</ofd:FileLoc></ofd:Page>").arg(ids[i]).arg(i);
        QString page = QStringLiteral("<ofd:PageAnnot xmlns:ofd=\"http://www.ofdspec.org/2016\">");
        for (int k = 0; k < perPage; ++k) {
            // With k = 9 the type is 18 and with k = 19 it is 19; the others get 7. The default 20
            // annotations therefore leave two revision marks on each page, and all ten types
            // appear only from 100 annotations per page.
            const int type = k % 10 == 9 ? 18 + (k / 10) % 10 : 7;
            page += QStringLiteral("<ofd:Annot ID=\"%1\" Type=\"Path\" Creator=\"审阅人%2\" LastModDate=\"2026-12-14T10:00:00\">"
                                   "<ofd:Remark>第%3页批注%2</ofd:Remark><ofd:Parameters><ofd:Parameter Name=\"FV.AnnotType\">%4"
                                   "</ofd:Parameter></ofd:Parameters><ofd:Appearance Boundary=\"%5 %6 20 10\"/></ofd:Annot>")
                        .arg(++id).arg(k).arg(i + 1).arg(type).arg(10 + k * 8).arg(30 + k * 12);
        }
        b.setEntry(QStringLiteral("Doc_0/Annots/Page_%1.xml").arg(i), page.toUtf8() + "</ofd:PageAnnot>");
    }
    // Document.xml has to point to the index, as a reader finds the annotations through this
    // element.
    b.addDocumentXml(QStringLiteral("<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"));
    b.setEntry(QStringLiteral("Doc_0/Annots/Annotations.xml"), index.toUtf8() + "</ofd:Annotations>");
    return b.build();
}

static void waitFor(const std::function<bool()>& done)
{
    // The condition is tested first, so one that already holds handles no events. There is no time
    // limit: callers must pass a condition that event handling will bring about.
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 2);
}

static void run(FVOFDRead* plugin, FVMainWindow* mw, const QString& path, int pages, int runs)
{
    OfdChildFrame* w = openBenchWindow(plugin, mw, path, QSize(1280, 900));
    if (!w)
        return;
    FVDocument* doc = w->getDoc();
    FVNaviPanel* panel = w->naviPanel();
    // The panel must be open before its views are measured, so the trigger is used only when it is
    // closed.
    if (!panel->isPanelOpen())
        w->triggeredNaviPanel();
    FVDocViewScene* scene = w->getView();

    // The annotation view's first build reads every page's annotations; rebuilds, and the
    // manager's own listing as their peer, read them from its cache.
    QElapsedTimer t;
    // This is a single sample, not a median: once this build has run, the annotations are cached
    // and a second one in the same window would not be cold. Nothing that lists annotations may be
    // moved ahead of it.
    t.start();
    panel->on_toolbar_clicked(4);
    const double cold = t.nsecsElapsed() / 1e6;
    FVAnnotView* annots = panel->annotView();
    const int pageRows = annots->tree()->topLevelItemCount();
    QVector<double> build, listings;
    for (int i = 0; i < runs; ++i) {
        t.restart();
        annots->updateAnnot();
        build << t.nsecsElapsed() / 1e6;
        t.restart();
        doc->getAnnotManager()->refreshAnnotList();
        listings << t.nsecsElapsed() / 1e6;
    }
    const double listing = median(listings);

    // Page changes: with the revision view shown, and with the outline shown as the peer.
    auto pageChanges = [&](int view) {
        // Switching the view and handling its events come before the first sample, so the samples
        // hold page changes alone.
        panel->on_toolbar_clicked(view);
        QApplication::processEvents();
        QVector<double> each;
        for (int i = 0; i < runs * 5; ++i) {
            // Steps of 397 spread the jumps over the document: with 1000 pages they go to 1, 398,
            // 795, 192, 589. Both calls walk the same sequence, so their medians compare the same
            // pages.
            const int page = 1 + (i * 397) % pages;
            t.restart();
            scene->gotoPage(page, QPoint(0, 0));
            waitFor([&] { return scene->curPageNo() == page; });
            // The clock is read after this pass, so work that the page change queued, such as
            // refilling the shown view, counts too.
            QApplication::processEvents();
            each << t.nsecsElapsed() / 1e6;
        }
        return median(each);
    };
    const double peer = pageChanges(0);
    const double revise = pageChanges(8);
    FVModifyView* mods = panel->modifyView();
    // The tree shows the page reached last by pageChanges(8), so this must follow that call. It
    // relies on the tree having at least one top-level item.
    const int marks = mods->tree()->topLevelItem(0)->childCount();
    std::printf("%5d pages, %6d annotations: annotation view first build %7.1f ms (target < 1000), rebuild %7.1f ms, "
                "the manager's listing alone %7.1f ms; %d page rows\n",
                pages, doc->getAnnotManager()->annotCount(), cold, median(build), listing, pageRows);
    std::printf("      page change with the revision view %6.1f ms (target < 50; %d marks on the page), with the outline %6.1f ms\n",
                revise, marks, peer);
    std::printf("      peak %ld MB (target < 300), median of %d\n", peakMb(), runs);
    w->close();
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    const int perPage = argc > 2 ? atoi(argv[2]) : 20;
    const int runs = argc > 3 ? atoi(argv[3]) : 3;
    quietWindowSettings({{QStringLiteral("ZoomMode"), 1}, {QStringLiteral("DefaultNaviIndex"), 0}});
    FVMainWindow mw;
    mw.resize(1400, 1000);
    mw.show();
    FVOFDRead plugin(&mw);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("annots.ofd"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(generated(pages, perPage));
    // Closing flushes the buffered bytes, so run opens a complete file.
    f.close();
    run(&plugin, &mw, path, pages, runs);
    return 0;
}
