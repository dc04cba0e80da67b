// Links and annotation changes in the PDF window, done as a user does them in the view, then
// saved and read back with poppler and checked with qpdf.
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVAnnotView.h"
#include "FVDocPropDialog_Pdf.h"
#include "FVLinkAnnotDialog.h"
#include "FVMessageBox.h"
#include "FVNaviPanel_Pdf.h"
#include "FVTreeWidget.h"
#include "FVTestSeams.h"
#include "Log.h"
#include "PdfTestFixture.h"
#include "filebytes.h"
#include "handmadepdf.h"
#include "pagedrag.h"
#include "pdfobjects.h"
#include "ribbonprobe.h"
#include "samples.h"

#include <fixdoc/fixdocument.h>
#include <poppler-qt5.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QtTest>

using namespace pdftest;

class TestPdfAnnotEdit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void drawnLink_data();
    void drawnLink();
    void followLinks_data();
    void followLinks();
    void followSampleLink();
    void editedNoteStaysOne();
    void removeFromMenu();
    void removeWithDeleteKey();
    void removedLeavesNothing_data();
    void removedLeavesNothing();
    void panelRowsKindAndLocalTime();
    void panelMenuRemoves();
    void propertiesShowFileValues();

private:
    QString freshPath(const QString& name) { return pdftest::freshPath(m_tmp, &m_n, name); }
    PdfChildFrame* openPath(const QString& path);
    // A one-page PDF at `path` with two range marks drawn with the ribbon tool, saved; its window.
    PdfChildFrame* twoRangesSaved(const QString& path);
    void click(FVDocViewScene* view, int page, const QPointF& at, Qt::MouseButton button = Qt::LeftButton);
    void drag(FVDocViewScene* view, int page, const QPointF& from, const QPointF& to);
    // The addresses the fake xdg-open was given, one a line.
    QStringList opened() const;

    QTemporaryDir m_tmp;
    int m_n = 0;
    QByteArray m_oldPath;
    QString m_record;
    FVMainWindow* m_mw = nullptr;
    FVPDFRead* m_plugin = nullptr;
    OnePluginHost* m_host = nullptr;
};

namespace {

// qpdf finds nothing wrong with the file (exit 0: no errors, no warnings).
bool qpdfClean(const QString& path)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    if (!p.waitForFinished(30000))
        return false;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("%s", p.readAll().constData());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Page `page` (from 1) of the file as poppler reads it, and its annotations (the caller deletes them).
QList<Poppler::Annotation*> popplerAnnots(const QString& path, int page)
{
    std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(path));
    if (!doc)
        return {};
    std::unique_ptr<Poppler::Page> p(doc->page(page - 1));
    return p ? p->annotations() : QList<Poppler::Annotation*>();
}

// The output of qpdf with `args`; empty when it fails.
QByteArray qpdfOutput(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"), args);
    return p.waitForFinished(30000) && p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// The integers of the array after `key` in `text`.
QList<int> arrayAfter(const QByteArray& text, const QByteArray& key)
{
    const int at = text.indexOf(key + " [");
    QList<int> r;
    if (at >= 0)
        for (const QByteArray& n :
             text.mid(at + key.size() + 2, text.indexOf(']', at) - at - key.size() - 2).simplified().split(' '))
            r << n.toInt();
    return r;
}

// The free entries of the file's last cross-reference section: number, then the number it
// links to and its generation. qpdf decodes a cross-reference stream.
QMap<int, QPair<int, int>> lastFreeEntries(const QString& path)
{
    const QByteArray pdf = fvReadBytes(path);
    QMap<int, QPair<int, int>> free;
    const int sx = pdf.lastIndexOf("startxref");
    const int at = sx < 0 ? -1 : pdf.mid(sx + 9, 32).simplified().split(' ').value(0).toInt();
    if (at <= 0)
        return free;
    if (pdf.mid(at, 4) == "xref") {
        const QList<QByteArray> t = pdf.mid(at + 4, pdf.indexOf("trailer", at) - at - 4).simplified().split(' ');
        for (int i = 0; i + 1 < t.size();) {
            const int first = t[i].toInt(), count = t[i + 1].toInt();
            i += 2;
            for (int k = 0; k < count && i + 2 < t.size(); ++k, i += 3)
                if (t[i + 2] == "f")
                    free.insert(first + k, qMakePair(t[i].toInt(), t[i + 1].toInt()));
        }
        return free;
    }
    const QString num = QString::fromLatin1(pdf.mid(at, 16).split(' ').value(0));
    const QStringList show{QStringLiteral("--show-object=") + num, path};
    const QByteArray dict = qpdfOutput(show);
    const QByteArray data = qpdfOutput(show + QStringList{QStringLiteral("--filtered-stream-data")});
    const QList<int> w = arrayAfter(dict, "/W"), index = arrayAfter(dict, "/Index");
    if (w.size() != 3)
        return free;
    auto field = [&data](int at, int width) {
        int v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | quint8(data.at(at + i));
        return v;
    };
    int pos = 0;
    for (int i = 0; i + 1 < index.size(); i += 2)
        for (int k = 0; k < index[i + 1] && pos + w[0] + w[1] + w[2] <= data.size(); ++k) {
            if (field(pos, w[0]) == 0)
                free.insert(index[i] + k, qMakePair(field(pos + w[0], w[1]), field(pos + w[0] + w[1], w[2])));
            pos += w[0] + w[1] + w[2];
        }
    return free;
}

// `path` rewritten by qpdf with its objects in object streams and a cross-reference stream.
bool toObjectStreams(const QString& path)
{
    const QString plain = path + QStringLiteral(".plain");
    if (!QFile::rename(path, plain))
        return false;
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"), plain, path});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A five-page PDF whose first page links in every way a writer may: a destination array, named
// destinations in the name tree or (`oldDests`) in the catalog's /Dests, a go-to action and a URI
// action. Each link is 200 x 40 pt; link i (from 0) spans y = 700 - 60 i .. 740 - 60 i.
QByteArray linkingPdf(bool oldDests)
{
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    auto link = [](int i, const QByteArray& target) {
        return "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [50 " + QByteArray::number(700 - 60 * i) + " 250 "
               + QByteArray::number(740 - 60 * i) + "] " + target + " >>";
    };
    return handMadePdf({
        oldDests ? "<< /Type /Catalog /Pages 2 0 R /Dests 10 0 R >>"
                 : "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 9 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 14 0 R] /Count 5 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [7 0 R 8 0 R 11 0 R 12 0 R 13 0 R 15 0 R] >>",
        page,
        page,
        page,
        link(0, "/Dest [5 0 R /XYZ 0 400 0]"),
        link(1, "/Dest (chap4)"),
        "<< /Names [(chap4) [6 0 R /Fit]] >>",
        "<< /second [4 0 R /Fit] >>",
        link(2, "/Dest /second"),
        link(3, "/A << /S /GoTo /D (chap4) >>"),
        link(4, "/A << /S /URI /URI (https://example.com/a?b=1) >>"),
        page,
        link(5, "/A << /S /URI /URI (https://example.com/annual report.pdf) >>"),
    });
}

} // namespace

void TestPdfAnnotEdit::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    Log::instance()->setEchoToStderr(false);
    // Links that leave the document reach the desktop through xdg-open: a fake one records them.
    const QString bin = m_tmp.path() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    m_record = bin + QStringLiteral("/args");
    QFile fake(bin + QStringLiteral("/xdg-open"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + m_record.toUtf8() + "\"; done\n");
    fake.close();
    fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner);
    m_oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + m_oldPath);
}

void TestPdfAnnotEdit::cleanupTestCase() { qputenv("PATH", m_oldPath); }

void TestPdfAnnotEdit::init() { startHost(&m_mw, &m_plugin, &m_host); }

void TestPdfAnnotEdit::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);
    stopHost(m_mw, m_plugin, m_host);
}

PdfChildFrame* TestPdfAnnotEdit::openPath(const QString& path)
{
    PdfChildFrame* w = openInHost(m_mw, m_plugin, path);
    if (w && w->getView())
        w->getView()->gotoPage(1, QPoint(-1, -1));
    return w;
}

void TestPdfAnnotEdit::click(FVDocViewScene* view, int page, const QPointF& at, Qt::MouseButton button)
{
    const QPoint p = view->physicalPagePosToclientViewPos(page, at).toPoint();
    QTest::mousePress(view->viewport(), button, Qt::NoModifier, p);
    QTest::mouseRelease(view->viewport(), button, Qt::NoModifier, p);
}

void TestPdfAnnotEdit::drag(FVDocViewScene* view, int page, const QPointF& from, const QPointF& to)
{
    fvDragOnPage(view, page, from, to);
}

QStringList TestPdfAnnotEdit::opened() const
{
    return QString::fromUtf8(fvReadBytes(m_record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------- links

void TestPdfAnnotEdit::drawnLink_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("opens"); // what the desktop is given; empty: the reader is told it cannot
    QTest::newRow("to page 3") << 0 << "3" << QString();
    QTest::newRow("to a web address") << 1 << "https://example.com/p?q=1"
                                      << "https://example.com/p?q=1";
    QTest::newRow("to a local program") << 1 << "file:///usr/bin/xterm" << QString();
}

// The 链接 tool: a dragged area asks for the target, the saved file holds a standard /Link that
// poppler follows, and a click on it in a reopened copy follows it.
void TestPdfAnnotEdit::drawnLink()
{
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(QString, opens);
    const QString path = freshPath(QStringLiteral("l.pdf"));
    QVERIFY(writePdf(path, 3));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();

    ribbonprobe::click(w, QStringLiteral("annot_button_link"));
    FVTestSeams::queueDialogResult(1);
    QString shownTitle;
    FVTestSeams::setDialogHook([&](FVDialog* d) {
        auto* dlg = qobject_cast<FVLinkAnnotDialog*>(d);
        QVERIFY(dlg && dlg->typeBox());
        dlg->typeBox()->setCurrentIndex(kind);
        dlg->linkEdit()->setText(target);
    });
    drag(view, 1, QPointF(100, 200), QPointF(300, 260));
    FVTestSeams::setDialogHook(nullptr);
    QCOMPARE(FVTestSeams::dialogs(), QStringList{QStringLiteral("链接")});
    QVERIFY(w->getDocChanged());
    QVERIFY(w->save());
    QVERIFY(qpdfClean(path));

    const QList<Poppler::Annotation*> annots = popplerAnnots(path, 1);
    QCOMPARE(annots.size(), 1);
    QCOMPARE(annots[0]->subType(), Poppler::Annotation::ALink);
    const Poppler::Link* link = static_cast<Poppler::LinkAnnotation*>(annots[0])->linkDestination();
    QVERIFY(link);
    if (kind == 0) {
        QCOMPARE(link->linkType(), Poppler::Link::Goto);
        QCOMPARE(static_cast<const Poppler::LinkGoto*>(link)->destination().pageNumber(), 3);
    } else {
        QCOMPARE(link->linkType(), Poppler::Link::Browse);
        QCOMPARE(static_cast<const Poppler::LinkBrowse*>(link)->url(), target);
    }
    // 96 page units are 72 pt: the drawn area in points, from the top.
    const QRectF b = annots[0]->boundary();
    QVERIFY2(qAbs(b.left() * 595.3 - 75) < 2 && qAbs(b.top() * 841.9 - 150) < 2 && qAbs(b.width() * 595.3 - 150) < 2,
             qPrintable(QStringLiteral("%1 %2 %3").arg(b.left()).arg(b.top()).arg(b.width())));
    qDeleteAll(annots);

    const QString copy = freshPath(QStringLiteral("copy.pdf"));
    QVERIFY(QFile::copy(path, copy));
    PdfChildFrame* again = openPath(copy);
    QVERIFY(again && again != w);
    again->onMoveaction();
    const int before = opened().size();
    const int boxes = FVTestSeams::messageBoxes().size();
    if (kind == 1)
        FVTestSeams::queueMessageBoxAnswer(opens.isEmpty() ? FVMessageBox::Ok : FVMessageBox::Yes);
    click(again->getView(), 1, QPointF(200, 230));
    if (kind == 0) {
        QTRY_COMPARE(again->getView()->curPageNo(), 3);
        QCOMPARE(FVTestSeams::messageBoxes().size(), boxes);
    } else if (!opens.isEmpty()) {
        QVERIFY(FVTestSeams::lastMessageBox().text.contains(target));
        QTRY_COMPARE(opened().size(), before + 1);
        QCOMPARE(opened().last(), opens);
    } else {
        QCOMPARE(FVTestSeams::messageBoxes().size(), boxes + 1);
        QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("无法打开链接：%1").arg(target));
        QCOMPARE(opened().size(), before);
    }
}

void TestPdfAnnotEdit::followLinks_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("page"); // 0: leaves the document
    QTest::newRow("destination array") << 0 << 3;
    QTest::newRow("name in the name tree") << 1 << 4;
    QTest::newRow("name in the catalog's /Dests") << 2 << 2;
    QTest::newRow("go-to action to a name") << 3 << 4;
    QTest::newRow("URI action") << 4 << 0;
    QTest::newRow("URI action, refused") << 4 << -1;
    QTest::newRow("URI with a space") << 5 << 0;
}

// A click with the move tool follows links other writers made.
void TestPdfAnnotEdit::followLinks()
{
    QFETCH(int, link);
    QFETCH(int, page);
    const QString path = freshPath(QStringLiteral("f.pdf"));
    QVERIFY(fvWriteBytes(path, linkingPdf(link == 2)));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    w->onMoveaction();
    FVDocViewScene* view = w->getView();
    QCOMPARE(view->curPageNo(), 1);
    const int before = opened().size();
    const int boxes = FVTestSeams::messageBoxes().size();
    // A web address is opened only after the reader saw it and agreed.
    if (page <= 0)
        FVTestSeams::queueMessageBoxAnswer(page == 0 ? FVMessageBox::Yes : FVMessageBox::No);
    // The link's middle, from the top of the 792 pt page, in page units.
    click(view, 1, QPointF(150, (792 - (720 - 60 * link)) * 96.0 / 72.0));
    if (page > 0) {
        QTRY_COMPARE(view->curPageNo(), page);
        QCOMPARE(FVTestSeams::messageBoxes().size(), boxes);
    } else {
        // An address with a space, as some writers store it, is opened percent-encoded.
        const QString address = link == 5 ? QStringLiteral("https://example.com/annual report.pdf")
                                          : QStringLiteral("https://example.com/a?b=1");
        QCOMPARE(FVTestSeams::messageBoxes().size(), boxes + 1);
        const FVTestSeams::MessageBoxRecord box = FVTestSeams::lastMessageBox();
        QVERIFY2(box.text.contains(address), qPrintable(box.text));
        QCOMPARE(box.buttons, int(FVMessageBox::Yes | FVMessageBox::No));
        if (page == 0) {
            QTRY_COMPARE(opened().size(), before + 1);
            QCOMPARE(opened().last(), QString(address).replace(QLatin1Char(' '), QStringLiteral("%20")));
        } else {
            // The opener, a process of its own, would have written by now: the time is what is
            // looked at.
            QTest::qWait(300);
            QCOMPARE(opened().size(), before);
        }
    }
    QVERIFY(!w->getDocChanged());
}

// The sample's first page links to page 3 (a destination array poppler's writer made).
void TestPdfAnnotEdit::followSampleLink()
{
    FV_REQUIRE_SAMPLES();
    const QString path = fvCopySample(QStringLiteral("pdf/annots__form.pdf"), freshPath(QStringLiteral("s.pdf")));
    QVERIFY(!path.isEmpty());
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    w->onMoveaction();
    // Its link: [60 511.9 300 531.9] on an A4 page (841.9 pt high).
    click(w->getView(), 1, QPointF(180 * 96.0 / 72.0, (841.89 - 521.9) * 96.0 / 72.0));
    QTRY_COMPARE(w->getView()->curPageNo(), 3);
}

// ---------------------------------------------------------------- notes and removal

// Typing into a note changes that note: one /Text with the new text, under its old object.
void TestPdfAnnotEdit::editedNoteStaysOne()
{
    const QString path = freshPath(QStringLiteral("n.pdf"));
    QVERIFY(writePdf(path, 1));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    QVERIFY(w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_NOTEBOX, QRectF(100, 100, 24, 24), {},
                                                     QStringLiteral("old text")));
    QVERIFY(w->save());
    QList<Poppler::Annotation*> annots = popplerAnnots(path, 1);
    QCOMPARE(annots.size(), 1);
    const QString name = annots[0]->uniqueName();
    qDeleteAll(annots);
    const QByteArray first = fvReadBytes(path);

    w->onMoveaction();
    FVDocViewScene* view = w->getView();
    click(view, 1, QPointF(110, 110));
    auto* editor = view->viewport()->findChild<QPlainTextEdit*>(QStringLiteral("annotTextEditor"));
    QVERIFY(editor);
    QCOMPARE(editor->toPlainText(), QStringLiteral("old text"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("new text"));
    view->commitTextEditor();
    QVERIFY(w->getDocChanged());
    QVERIFY(w->save());
    QVERIFY(qpdfClean(path));
    // An incremental update after the first save.
    QVERIFY(fvReadBytes(path).startsWith(first));

    annots = popplerAnnots(path, 1);
    QStringList texts;
    for (Poppler::Annotation* a : annots)
        if (a->subType() == Poppler::Annotation::AText)
            texts << a->contents();
    QCOMPARE(texts, QStringList{QStringLiteral("new text")});
    QCOMPARE(annots[0]->uniqueName(), name);
    qDeleteAll(annots);

    // Clicking it again shows the new text.
    click(view, 1, QPointF(110, 110));
    editor = view->viewport()->findChild<QPlainTextEdit*>(QStringLiteral("annotTextEditor"));
    QVERIFY(editor);
    QCOMPARE(editor->toPlainText(), QStringLiteral("new text"));
    view->commitTextEditor();
}

PdfChildFrame* TestPdfAnnotEdit::twoRangesSaved(const QString& path)
{
    PdfChildFrame* w = writePdf(path, 1) ? openPath(path) : nullptr;
    if (!w)
        return nullptr;
    FVDocViewScene* view = w->getView();
    ribbonprobe::click(w, QStringLiteral("annot_button_range"));
    drag(view, 1, QPointF(100, 200), QPointF(260, 300));
    ribbonprobe::click(w, QStringLiteral("annot_button_range"));
    drag(view, 1, QPointF(300, 400), QPointF(400, 480));
    return w->save() ? w : nullptr;
}

// A drawn annotation goes through "删除" of its right-click menu; the saved file no longer
// lists it, and what was saved before stays as it was.
void TestPdfAnnotEdit::removeFromMenu()
{
    const QString path = freshPath(QStringLiteral("r.pdf"));
    PdfChildFrame* w = twoRangesSaved(path);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    QList<Poppler::Annotation*> annots = popplerAnnots(path, 1);
    QCOMPARE(annots.size(), 2);
    qDeleteAll(annots);
    const QByteArray first = fvReadBytes(path);

    w->onMoveaction();
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除"));
    click(view, 1, QPointF(180, 250), Qt::RightButton);
    QCOMPARE(FVTestSeams::menus(), QStringList{QStringLiteral("删除")});
    QVERIFY(w->getDocChanged());
    QVERIFY(w->save());
    QVERIFY(qpdfClean(path));
    QVERIFY(fvReadBytes(path).startsWith(first));
    annots = popplerAnnots(path, 1);
    QCOMPARE(annots.size(), 1);
    const QRectF left = annots[0]->boundary();
    qDeleteAll(annots);
    // The one left is the second (from 300 page units = 225 pt across).
    QVERIFY2(left.left() * 595.3 > 200, qPrintable(QString::number(left.left())));
}

// A click with the move tool selects a drawn annotation and Delete removes it; the saved file no
// longer holds it.
void TestPdfAnnotEdit::removeWithDeleteKey()
{
    const QString path = freshPath(QStringLiteral("d.pdf"));
    PdfChildFrame* w = twoRangesSaved(path);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    w->onMoveaction();
    // Off every annotation Delete removes nothing.
    click(view, 1, QPointF(500, 700));
    QVERIFY(!view->selectedAnnotHandle());
    QTest::keyClick(view, Qt::Key_Delete);
    QVERIFY(!w->getDocChanged());

    click(view, 1, QPointF(180, 250));
    QVERIFY(view->selectedAnnotHandle());
    QTest::keyClick(view, Qt::Key_Delete);
    QVERIFY(!view->selectedAnnotHandle());
    QVERIFY(w->getDocChanged());
    QVERIFY(w->save());
    QVERIFY(qpdfClean(path));
    QList<Poppler::Annotation*> annots = popplerAnnots(path, 1);
    QCOMPARE(annots.size(), 1);
    QVERIFY2(annots[0]->boundary().left() * 595.3 > 200, qPrintable(QString::number(annots[0]->boundary().left())));
    qDeleteAll(annots);
}

void TestPdfAnnotEdit::removedLeavesNothing_data()
{
    QTest::addColumn<QString>("tool");       // the ribbon button that draws it
    QTest::addColumn<bool>("savedFirst");    // saved before it is removed: a part of the file
    QTest::addColumn<bool>("objectStreams"); // the file keeps its objects in object streams
    const QString note = QStringLiteral("annot_button_note_box");
    const QString range = QStringLiteral("annot_button_range");
    const QString pen = QStringLiteral("annot_button_pen");
    QTest::newRow("便签") << note << false << false;
    QTest::newRow("矩形") << range << false << false;
    QTest::newRow("画笔") << pen << false << false;
    QTest::newRow("便签, object streams") << note << false << true;
    QTest::newRow("便签 saved, then removed") << note << true << false;
    QTest::newRow("矩形 saved, then removed") << range << true << false;
    QTest::newRow("便签 saved, then removed, object streams") << note << true << true;
}

// An annotation drawn and removed through its menu before a save leaves nothing in the file:
// neither its object nor its text. One saved before is freed in the update's cross-reference
// data. Every object the saved file lists still hangs from its trailer.
void TestPdfAnnotEdit::removedLeavesNothing()
{
    QFETCH(QString, tool);
    QFETCH(bool, savedFirst);
    QFETCH(bool, objectStreams);
    const QString path = freshPath(QStringLiteral("g.pdf"));
    QVERIFY(writePdf(path, 1));
    if (objectStreams)
        QVERIFY(toObjectStreams(path));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    const QString words = QStringLiteral("作废的批注 gone-note-7");
    ribbonprobe::click(w, tool);
    if (tool.endsWith(QLatin1String("note_box"))) {
        click(view, 1, QPointF(200, 200));
        QPlainTextEdit* editor = nullptr;
        for (QPlainTextEdit* e : view->viewport()->findChildren<QPlainTextEdit*>(QStringLiteral("annotTextEditor")))
            if (e->isVisible())
                editor = e;
        QVERIFY(editor);
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, words); // as an input method gives it
        QCoreApplication::sendEvent(editor, &typed);
        QCOMPARE(editor->toPlainText(), words);
        view->commitTextEditor();
    } else {
        drag(view, 1, QPointF(100, 200), QPointF(260, 300));
    }
    const QList<fixdoc::Annotation> drawn = w->getDoc()->engine()->annotations(1);
    QCOMPARE(drawn.size(), 1);
    const qint64 num = drawn.first().id;
    if (savedFirst)
        QVERIFY(w->save());
    const QByteArray before = fvReadBytes(path);

    w->onMoveaction();
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除"));
    click(view, 1, drawn.first().boundary.center(), Qt::RightButton);
    QVERIFY(w->getDoc()->engine()->annotations(1).isEmpty());
    QVERIFY(w->getDocChanged());
    QVERIFY(w->save());

    QVERIFY(qpdfClean(path));
    QVERIFY(popplerAnnots(path, 1).isEmpty());
    const QByteArray saved = fvReadBytes(path);
    QVERIFY(saved.startsWith(before));
    QCOMPARE(fvUnreachedObjects(path), QStringList());
    QVERIFY(!fvQpdfObjects(path).contains(QStringLiteral("obj:%1 0 R").arg(num)));
    if (!savedFirst) {
        // Not in the file in any form a writer may give a text string.
        QByteArray utf16("\xfe\xff", 2);
        for (QChar c : words)
            utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        for (const QByteArray& form : {utf16, utf16.toHex(), utf16.toHex().toUpper(), QByteArray("gone-note-7")})
            QVERIFY2(!saved.contains(form), form.constData());
    } else {
        // Entry 0 starts the list of free entries, which holds the freed one one generation on.
        const QMap<int, QPair<int, int>> free = lastFreeEntries(path);
        QVERIFY2(free.contains(int(num)), qPrintable(QString::number(num)));
        QCOMPARE(free.value(int(num)).second, 1);
        QList<int> chain;
        for (int at = free.value(0).first; at != 0 && chain.size() <= free.size(); at = free.value(at).first)
            chain << at;
        QCOMPARE(chain.size(), free.size() - 1);
        QVERIFY(chain.contains(int(num)));
    }
}

namespace {
// A PDF text string as UTF-16BE hex with its mark.
QByteArray hexText(const QString& text)
{
    QByteArray u("\xfe\xff", 2);
    for (QChar c : text)
        u.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    return '<' + u.toHex() + '>';
}

// A version 1.4 one-page PDF with a square by "Zhang" last changed at `when` (a PDF date), and an
// information dictionary with the keywords "大纲,书签".
QByteArray annotatedPdf(const QByteArray& when)
{
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                        "<< /Type /Annot /Subtype /Square /Rect [100 600 200 700] /T (Zhang) /M (" + when
                            + ") /C [1 0 0] >>",
                        "<< /Title (t) /Keywords " + hexText(QStringLiteral("大纲,书签"))
                            + " /CreationDate (D:20240102030405Z) /ModDate (D:20240102030405Z) >>"},
                       "/Info 5 0 R");
}

FVAnnotView* annotPanel(PdfChildFrame* w)
{
    FVNaviPanel_Pdf* panel = w->naviPanel();
    if (!panel)
        return nullptr;
    panel->setDefaultNavi(2);
    auto* view = qobject_cast<FVAnnotView*>(panel->view(2));
    // The list is read on a worker.
    if (view && !QTest::qWaitFor([view] { return !view->isLoading(); }, 10000))
        return nullptr;
    return view;
}
} // namespace

// The panel's row names the kind and its creator; the time below is local, whatever zone the
// file wrote it in.
void TestPdfAnnotEdit::panelRowsKindAndLocalTime()
{
    const QString path = freshPath(QStringLiteral("p.pdf"));
    QVERIFY(fvWriteBytes(path, annotatedPdf("D:20261216070610Z")));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    FVAnnotView* view = annotPanel(w);
    QVERIFY(view);
    QTreeWidget* tree = view->tree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* row = tree->topLevelItem(0)->child(0);
    QVERIFY(row);
    QCOMPARE(row->text(0), QStringLiteral("矩形（Zhang）"));
    const QDateTime utc(QDate(2026, 12, 16), QTime(7, 6, 10), Qt::UTC);
    QCOMPARE(row->child(0)->text(0), utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

// "删除批注" on a panel row removes the annotation; the saved file no longer holds it.
void TestPdfAnnotEdit::panelMenuRemoves()
{
    const QString path = freshPath(QStringLiteral("m.pdf"));
    QVERIFY(fvWriteBytes(path, annotatedPdf("D:20261216070610+08'00'")));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    FVAnnotView* view = annotPanel(w);
    QVERIFY(view);
    QTreeWidget* tree = view->tree();
    QTreeWidgetItem* row = tree->topLevelItem(0)->child(0);
    const QDateTime zoned(QDate(2026, 12, 16), QTime(7, 6, 10), Qt::OffsetFromUTC, 8 * 3600);
    QCOMPARE(row->child(0)->text(0), zoned.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除批注"));
    view->onAnnotPopMenu(tree->visualItemRect(row).center());
    QTRY_COMPARE(tree->topLevelItemCount(), 0);
    QVERIFY(w->getDocChanged());
    QVERIFY(w->save());
    QVERIFY(qpdfClean(path));
    QList<Poppler::Annotation*> annots = popplerAnnots(path, 1);
    QCOMPARE(annots.size(), 0);
}

// The properties show the PDF's version, its keywords as stored, local times, and after a save
// the time of that save.
void TestPdfAnnotEdit::propertiesShowFileValues()
{
    const QString path = freshPath(QStringLiteral("i.pdf"));
    QVERIFY(fvWriteBytes(path, annotatedPdf("D:20261216070610Z")));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    const QString local = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    {
        FVDocPropDialog_Pdf dlg(w);
        QCOMPARE(dlg.keywordsEdit()->text(), QStringLiteral("大纲,书签"));
        QCOMPARE(dlg.versionLabel()->text(), QStringLiteral("1.4"));
        QCOMPARE(dlg.createdLabel()->text(), local);
        QCOMPARE(dlg.modifiedLabel()->text(), local);
    }
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    QVERIFY(w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(50, 50, 80, 40)));
    QVERIFY(w->save());
    QVERIFY(qpdfClean(path));
    FVDocPropDialog_Pdf dlg(w);
    const QDateTime saved = QDateTime::fromString(dlg.modifiedLabel()->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY2(saved.isValid() && saved >= before && saved <= QDateTime::currentDateTime().addSecs(2),
             qPrintable(dlg.modifiedLabel()->text()));
    QCOMPARE(dlg.createdLabel()->text(), local);
    std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(path));
    QVERIFY(doc);
    QCOMPARE(doc->modificationDate().toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
             dlg.modifiedLabel()->text());
}

QTEST_MAIN(TestPdfAnnotEdit)
#include "tst_pdfannotedit.moc"
