// The package window over a generated package of 50 components (40 OFD, 10 PDF) and 2,000
// pages with separator pages, a catalogue, 100 attachments and 20 signatures. Prints the
// median of each measure with its target.
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOPGPanel.h"
#include "FVTestSeams.h"
#include "OPGChildFrame.h"
#include "OPGScene.h"
#include "OPGScenePrivate.h"
#include "ContentComponent.h"
#include "OPGDocument.h"
#include "OPGSignManager.h"
#include "OpgDocTestUtil.h"
#include "OESFunctionTable.h"
#include "OESSealStore.h"
#include "benchdocs.h"
#include "benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Draws the PDF into memory: A4 pages with 30 lines of text each, the page and line numbers in the
// text making every line different.
QByteArray pdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    QFont f;
    f.setPointSize(14);
    p.setFont(f);
    for (int i = 1; i <= pages; ++i) {
        // A QPdfWriter starts with its first page already open, so a new page is begun only from
        // the second one on; otherwise the document would gain a blank page.
        if (i > 1)
            writer.newPage();
        for (int line = 0; line < 30; ++line)
            p.drawText(200, 300 + line * 300, QStringLiteral("PDF page %1 line %2").arg(i).arg(line + 1));
    }
    return bytes;
}

// Writes the package; false when it cannot be made.
bool makePackage(const QString& path)
{
    // Each document is built once and its bytes are stored under many component names. Both have
    // 40 pages, so 50 components give the 2,000 pages.
    const QByteArray ofd = textLinesDocument(40, QStringLiteral("封装包基准"));
    const QByteArray pdfBytes = pdf(40);
    QString body;
    OpgTest::Entries files;
    for (int i = 0; i < 50; ++i) {
        // Picks components 4, 9, 14 and so on up to 49: ten PDFs among forty OFDs.
        const bool isPdf = i % 5 == 4;
        const QString id = QStringLiteral("c%1").arg(i);
        const QString suffix = isPdf ? QStringLiteral("pdf") : QStringLiteral("ofd");
        QString attachs;
        for (int a = 0; a < 2; ++a) {
            // The reference in the XML starts with a slash and the package entry does not:
            // component 7's second file is /Attachs/7-1.txt here and Attachs/7-1.txt in the entry
            // list.
            attachs += QStringLiteral("<Attach Name=\"附件%1-%2.txt\">/Attachs/%1-%2.txt</Attach>").arg(i).arg(a);
            files.append({QStringLiteral("Attachs/%1-%2.txt").arg(i).arg(a), QByteArray(1000, 'a')});
        }
        // Puts a separator page before components 5, 15, 25, 35 and 45.
        if (i % 10 == 5)
            body += OpgDocTest::section(QStringLiteral("Odd"), 1, QStringLiteral("decimal"));
        // The four values go into one arg() call, which replaces them in a single pass, so a
        // percent sign inside the attachment XML could not be taken for a placeholder.
        body += QStringLiteral("<Component ID=\"%1\" Title=\"%1\" Format=\"%2\"><Attachs>%3</Attachs>"
                               "<FileLoc>/Component/%1.%4</FileLoc></Component>")
                    .arg(id, suffix.toUpper(), attachs, suffix);
        files.append({QStringLiteral("Component/%1.%2").arg(id, suffix), isPdf ? pdfBytes : ofd});
    }
    body.prepend(OpgDocTest::catalogue(true, true, 2));
    if (!OpgTest::writeFile(path, OpgDocTest::makePackage(body, files)))
        return false;
    // Twenty signatures of the demo seal, on pages spread over the package.
    const QList<OES::SealEntry> seals = OES::SealStore::listSeals();
    if (seals.isEmpty())
        return false;
    OPGDocument doc;
    if (!doc.open(path))
        return false;
    for (int s = 0; s < 20; ++s) {
        // Steps of 97 pages run from page 1 to page 1844 (1 + 19 * 97), inside the 2,000 component
        // pages.
        const int page = 1 + s * 97;
        // An empty result from addSignature counts as success. The document is saved after each
        // signature, so the package goes through twenty saves, and one failure gives up the whole
        // package.
        if (!doc.signManager()->addSignature(page, QRectF(20, 30, 40, 40), FVOES_functionTable(),
                                             seals.first().id.toLatin1())
                 .isEmpty()
            || !doc.save(QString()))
            return false;
    }
    return true;
}

// Prints one row. A median equal to the target is already marked OVER, and the mark does not
// change the exit status.
void report(const char* what, std::vector<double> ms, double target)
{
    std::printf("%-46s median %8.1f ms  (target < %.0f ms)%s\n", what, median(ms), target,
                median(ms) < target ? "" : "  OVER");
}

void settle()
{
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    FVMessageBox::setServiceMode(true);
    // Text that is not a number reads as 0 and is raised to 1 run; without an argument there are
    // 5.
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.opg"));
    QElapsedTimer gen;
    gen.start();
    if (!makePackage(path)) {
        std::fprintf(stderr, "cannot make the package\n");
        return 1;
    }
    std::printf("package made in %.1f s\n", gen.elapsed() / 1000.0);

    FVMainWindow mw;
    mw.resize(1400, 1000);
    mw.show();
    std::vector<double> load, last, zoom, paging, layout, removal, adding;
    const QString extra = dir.filePath(QStringLiteral("extra.ofd"));
    OpgTest::writeFile(extra, textLinesDocument(40, QStringLiteral("添加")));
    for (int run = 0; run < runs; ++run) {
        // Every run edits its document, so each opens a fresh copy and the generated package stays
        // as it was.
        const QString copy = dir.filePath(QStringLiteral("run%1.opg").arg(run));
        QFile::copy(path, copy);
        QElapsedTimer t;
        t.start();
        auto* w = new OPGChildFrame(&mw);
        if (!w->loadFile(copy))
            return 1;
        mw.addChildFrame(w, true);
        // repaint() paints at once instead of queueing an update, which keeps the painting inside
        // the measured time.
        w->getScene()->viewport()->repaint();
        for (int v = 0; v < 4; ++v)
            w->getPanel()->view(v)->model()->rowCount();
        load.push_back(t.nsecsElapsed() / 1e6);
        OPGScene* s = w->getScene();

        t.restart();
        w->triggeredTailPage();
        s->viewport()->repaint();
        last.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        w->onScaleUp();
        s->viewport()->repaint();
        zoom.push_back(t.nsecsElapsed() / 1e6);

        // Back to the start, untimed, so that the 200 steps cover the same pages in every run.
        w->triggeredHeadPage();
        std::vector<double> steps;
        for (int p = 0; p < 200; ++p) {
            t.restart();
            w->triggeredNextPage();
            s->viewport()->repaint();
            steps.push_back(t.nsecsElapsed() / 1e6);
        }
        // One median per run is kept, so the printed figure is a median of medians.
        paging.push_back(median(steps));

        t.restart();
        // Calls the private layout step directly, which leaves painting out of this measure.
        s->d_func()->loadPageSize(1);
        layout.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        ContentComponent* root = w->getDoc()->getComponentRoot();
        root->deleteComponent(root->childrenComponent().at(1));
        s->reset();
        w->updatePageBtn();
        w->getPanel()->reset();
        removal.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        // The root is fetched again after the removal and the resets rather than reusing the
        // earlier pointer.
        root = w->getDoc()->getComponentRoot();
        root->addComponent(QStringLiteral("extra"), extra);
        s->reset();
        w->getPanel()->reset();
        w->updatePageBtn();
        adding.push_back(t.nsecsElapsed() / 1e6);
        // The removal and the addition are never saved; the changed state is cleared before the
        // window closes.
        w->getDoc()->changeDocStatus(false);
        mw.closeWindow();
        settle();
    }
    report("open to first page with four trees", load, 2000);
    report("\"最后一页\" painted", last, 300);
    report("one zoom step painted", zoom, 300);
    report("paging 200 pages (median step)", paging, 100);
    report("layout over 2,000 pages", layout, 5);
    report("component \"删除\" with trees rebuilt", removal, 500);
    report("adding a 40-page OFD", adding, 1000);
    std::printf("peak memory %ld MB (target < 400 MB)\n", peakMb());
    return 0;
}
