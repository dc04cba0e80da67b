// Files the suite writes pass its own compliance check: each road a user takes to write an OFD
// file (a note, a shape's fill, merge, page extraction, split, conversion, signing, watermark,
// and removing a page's last annotation, every annotation or every watermark), the written file
// checked part by part against the format's schemas. Merged documents keep
// the annotations of their files, and say which they could not keep.
#include "AnnotPropSettingDlg.h"
#include "AnnotPropSettingDlg_ui.h"
#include "FVDocAnnotManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMergeDlg.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OESSealStore.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "ribbonprobe.h"
#include "SchemaCheckDlg.h"
#include "handmadepdf.h"
#include "modaldriver.h"
#include "ofdbuilder.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdtest;

namespace {

enum Road {
    Note,
    ShapeFill,
    Merge,
    MergeMarks,
    Extract,
    Split,
    Convert,
    Sign,
    Watermark,
    LastDeleted,
    ClearAnnots,
    ClearWatermarks
};

// Three pages of text.
QByteArray textOfd()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    for (int i = 1; i <= 3; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 20 120 12\" Font=\"1\" Size=\"8\">"
                                 "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"8\">第%2页</ofd:TextCode>"
                                 "</ofd:TextObject>")
                      .arg(100 + i)
                      .arg(i));
    return b.build();
}

// A PDF with text and a filled, stroked shape.
QByteArray drawnPdf()
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    w.setResolution(96);
    QPainter p(&w);
    p.drawText(QPointF(60, 80), QStringLiteral("合并 Merge"));
    p.setPen(QPen(Qt::blue, 2));
    p.setBrush(QColor(30, 160, 60));
    p.drawRect(QRectF(60, 120, 200, 60));
    p.end();
    return bytes;
}

// Two pages; on page 1 a link to page 2, a link to a web address and a link that starts a
// program (no OFD action does that); an outline entry "Part two" for page 2.
QByteArray linkedPdf()
{
    const QByteArray c1 = "BT /F1 24 Tf 60 700 Td (Page one) Tj ET", c2 = "BT /F1 24 Tf 60 700 Td (Page two) Tj ET";
    auto stream = [](const QByteArray& c) {
        return "<< /Length " + QByteArray::number(c.size()) + " >>\nstream\n" + c + "\nendstream";
    };
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 6 0 R "
                            ">> >> /Contents ";
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        page + "5 0 R /Annots [10 0 R 11 0 R 12 0 R] >>",
        page + "7 0 R >>",
        stream(c1),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream(c2),
        "<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>",
        "<< /Title (Part two) /Parent 8 0 R /Dest [4 0 R /XYZ 0 842 null] >>",
        "<< /Type /Annot /Subtype /Link /Rect [60 600 260 630] /Border [0 0 0] /Dest [4 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Link /Rect [60 550 260 580] /Border [0 0 0] "
        "/A << /S /URI /URI (https://example.org/merge) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [60 500 260 530] /Border [0 0 0] /A << /S /Launch /F (calc.exe) >> >>",
    });
}

// What the suite stores of a page's annotations: type, subtype and box.
QStringList annotsOf(const fixdoc::Document& doc, int page)
{
    QStringList out;
    for (const fixdoc::Annotation& a : doc.annotations(page))
        out << QStringLiteral("%1/%2 %3,%4 %5x%6")
                   .arg(a.type, a.subtype)
                   .arg(qRound(a.boundary.x()))
                   .arg(qRound(a.boundary.y()))
                   .arg(qRound(a.boundary.width()))
                   .arg(qRound(a.boundary.height()));
    return out;
}

} // namespace

class TestWrittenCompliance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writtenFilePassesCheck_data();
    void writtenFilePassesCheck();
    void mergeKeepsAnnotations_data();
    void mergeKeepsAnnotations();
    void mergeKeepsBookmarksAndLinks();

private:
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("doc.ofd"));
    // A document as users mark it: a note and a filled rectangle on page 1, a line on page 2,
    // an attachment; saved by the suite.
    QString markedOfd();
    // Two pages with a bookmark "第二页" and a link to page 2, an outline entry "封面" for page 1.
    QString bookmarkedOfd();
    OfdChildFrame* open(const QString& path);
    // A watermark on every page, as the watermark dialog adds one.
    bool addWatermark(OfdChildFrame* w);
    // The road's output file, written as the user's command writes it; empty on failure.
    QString runRoad(Road road);

    QTemporaryDir m_tmp;
    int m_no = 0;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
};

void TestWrittenCompliance::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("FV_DATA_DIR", m_tmp.path().toUtf8());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    QVERIFY(!OES::SealStore::listSeals().isEmpty()); // the demo seal
}

void TestWrittenCompliance::init() { m_mw = startWindow(WindowSetup().serviceMode(false).size(1200, 900), m_plugin); }

void TestWrittenCompliance::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingColorAnswers(), 0);
    stopWindow(m_plugin, m_mw);
    OES::OESPluginManager::instance()->oesLogOut();
}

QString TestWrittenCompliance::write(const QByteArray& bytes, const QString& name)
{
    return writeNumberedFile(m_tmp.path(), &m_no, bytes, name);
}

QString TestWrittenCompliance::markedOfd()
{
    const QString path = write(textOfd());
    const QString attachment = m_tmp.filePath(QStringLiteral("附件.txt"));
    QFile out(attachment);
    if (!out.open(QIODevice::WriteOnly) || out.write("attached") <= 0)
        return QString();
    out.close();
    FVDocument doc;
    if (!doc.loadFile(path))
        return QString();
    FVDocAnnotManager* am = doc.getAnnotManager();
    void* note = am->addAnnot(1, ANNOT_NOTEBOX, QRectF(300, 100, 24, 24));
    void* rect = am->addAnnot(1, ANNOT_RANGE, QRectF(50, 200, 120, 60));
    void* line = am->addAnnot(2, ANNOT_LINE, QRectF(20, 120, 100, 10), {QPointF(20, 125), QPointF(120, 125)});
    if (!note || !rect || !line || !am->setAnnotProperty(note, ANNOT_PROP_NOTE, QStringLiteral("请核对"))
        || !am->setAnnotProperty(rect, ANNOT_PROP_FILL_COLOR, QColor(255, 240, 0))
        || doc.getAttachedManager()->addAttachment(attachment) != 1 || !doc.save())
        return QString();
    return path;
}

QString TestWrittenCompliance::bookmarkedOfd()
{
    const QString path = write(ofdBytes(2));
    auto doc = fixdoc::Document::open(path);
    if (!doc)
        return QString();
    fixdoc::Bookmark mark;
    mark.name = QStringLiteral("第二页");
    mark.page = 2;
    mark.type = QStringLiteral("XYZ");
    mark.pos = QPointF(0, 100);
    doc->setBookmarks({mark});
    fixdoc::OutlineItem cover;
    cover.title = QStringLiteral("封面");
    cover.page = 1;
    doc->setOutline({cover});
    fixdoc::Annotation link;
    link.page = 1;
    link.type = QStringLiteral("Link");
    link.boundary = QRectF(50, 50, 100, 20);
    fixdoc::DocAction go;
    go.type = QStringLiteral("Goto");
    go.page = 2;
    link.actions << go;
    return doc->addAnnotation(link) && doc->save() ? path : QString();
}

OfdChildFrame* TestWrittenCompliance::open(const QString& path)
{
    OfdChildFrame* w = openOfdWindow(m_plugin, m_mw, path, allPermitted());
    if (w) {
        w->delayInit();
        w->getView()->gotoPage(1);
        QCoreApplication::processEvents();
    }
    return w;
}

QString TestWrittenCompliance::runRoad(Road road)
{
    const QString dir = m_tmp.filePath(QStringLiteral("out%1").arg(++m_no));
    QDir().mkpath(dir);
    const QString out = dir + QStringLiteral("/输出.ofd");
    switch (road) {
    case Note: {
        // A click with the note tool, its text typed and confirmed, the window's save.
        const QString path = write(textOfd());
        OfdChildFrame* w = open(path);
        if (!w)
            return QString();
        FVDocViewScene* v = w->getView();
        w->triggeredAnnotPanel(ANNOT_NOTEBOX);
        const QPoint at = v->physicalPagePosToclientViewPos(1, QPointF(200, 200)).toPoint();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QPlainTextEdit* editor = nullptr;
        for (QPlainTextEdit* e : v->viewport()->findChildren<QPlainTextEdit*>(QStringLiteral("annotTextEditor")))
            if (e->isVisible())
                editor = e;
        if (!editor)
            return QString();
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("请核对"));
        QCoreApplication::sendEvent(editor, &typed);
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        return w->save() ? path : QString();
    }
    case ShapeFill: {
        // A rectangle given a fill colour in 属性设置, the window's save.
        const QString path = write(textOfd());
        OfdChildFrame* w = open(path);
        if (!w)
            return QString();
        stAnnotMark mark;
        mark.handle = w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(100, 100, 80, 50));
        mark.pageNo = 1;
        AnnotPropSettingDlg dlg(mark, w->getView());
        FVTestSeams::queueColorAnswer(QColor(0, 200, 0));
        QTest::mouseClick(dlg.form()->fillColor, Qt::LeftButton);
        QTest::mouseClick(dlg.form()->ok, Qt::LeftButton);
        return w->save() ? path : QString();
    }
    case Merge: {
        QString error;
        return FVMergeDlg::merge({markedOfd(), write(drawnPdf(), QStringLiteral("in.pdf")), markedOfd()}, out, &error)
                   ? out
                   : QString();
    }
    case MergeMarks: {
        QString error;
        return FVMergeDlg::merge({bookmarkedOfd(), write(linkedPdf(), QStringLiteral("in.pdf"))}, out, &error)
                   ? out
                   : QString();
    }
    case Extract: {
        // 提取页面 writes the selected pages through the export dialog's call.
        OfdChildFrame* w = open(markedOfd());
        return w && w->startExportFile(out, 0, 0, QStringLiteral("1-2"), 0).result() ? out : QString();
    }
    case Split:
        // One part of 文档拆分, as its worker writes each.
        return FVDocManager::documentSplit(markedOfd(), out, QStringLiteral("ofd"), QStringLiteral("1-2")) == 1
                   ? out
                   : QString();
    case Convert:
        return FVDocManager::documentConvert(write(drawnPdf(), QStringLiteral("in.pdf")), out, QStringLiteral("pdf"),
                                             QStringLiteral("ofd"))
                       == 0
                   ? out
                   : QString();
    case Sign: {
        // The signing verb places the demo seal on page 1 and saves.
        const QString path = markedOfd();
        OfdChildFrame* w = open(path);
        const QVariantList args{0, QString(), 1, 1, QStringLiteral("50*50"), QString()};
        return w && w->dynamicCall(QStringLiteral("CreateSignature"), args).toInt() == 0 ? path : QString();
    }
    case Watermark: {
        const QString path = markedOfd();
        OfdChildFrame* w = open(path);
        return w && addWatermark(w) && w->save() ? path : QString();
    }
    case LastDeleted: {
        // A page's one rectangle goes through "删除" of its right-click menu.
        const QString path = write(textOfd());
        FVDocument doc;
        if (!doc.loadFile(path) || !doc.getAnnotManager()->addAnnot(2, ANNOT_RANGE, QRectF(50, 200, 120, 60))
            || !doc.save())
            return QString();
        OfdChildFrame* w = open(path);
        if (!w)
            return QString();
        FVDocViewScene* v = w->getView();
        v->gotoPage(2);
        QCoreApplication::processEvents();
        FVTestSeams::queueMenuAnswer(QStringLiteral("删除"));
        QTest::mousePress(v->viewport(), Qt::RightButton, Qt::NoModifier,
                          v->physicalPagePosToclientViewPos(2, QPointF(110, 230)).toPoint());
        return w->getDoc()->engine()->annotations(2).isEmpty() && w->save() ? path : QString();
    }
    case ClearAnnots: {
        // 清空全部批注 of the page's right-click menu, confirmed.
        const QString path = markedOfd();
        OfdChildFrame* w = open(path);
        if (!w)
            return QString();
        FVDocViewScene* v = w->getView();
        FVTestSeams::queueMenuAnswer(QStringLiteral("清空全部批注"));
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
        QTest::mousePress(v->viewport(), Qt::RightButton, Qt::NoModifier,
                          v->physicalPagePosToclientViewPos(1, QPointF(500, 400)).toPoint());
        for (int page = 1; page <= 3; ++page)
            if (!w->getDoc()->engine()->annotations(page).isEmpty())
                return QString();
        return w->save() ? path : QString();
    }
    case ClearWatermarks: {
        // 清空水印 of the ribbon, confirmed, on a saved watermark: page 3 held it alone.
        const QString path = markedOfd();
        OfdChildFrame* w = open(path);
        if (!w || !addWatermark(w) || !w->save())
            return QString();
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
        ribbonprobe::click(w, QStringLiteral("page_button_watermark_mng"));
        return w->getDoc()->engine()->annotations(3).isEmpty() && w->save() ? path : QString();
    }
    }
    return QString();
}

bool TestWrittenCompliance::addWatermark(OfdChildFrame* w)
{
    stWatermarkParam p;
    p.kind = 0;
    p.text = QStringLiteral("内部资料");
    p.size = 40;
    p.colour = QColor(255, 0, 0);
    p.opacity = 0.5f;
    p.scale = 1.0f;
    p.angle = -45;
    p.pages = QStringLiteral("all");
    return w->getDoc()->getWatermarkManager()->addWatermark(p, 0);
}

void TestWrittenCompliance::writtenFilePassesCheck_data()
{
    QTest::addColumn<int>("road");
    QTest::newRow("便签") << int(Note);
    QTest::newRow("属性设置 填充色") << int(ShapeFill);
    QTest::newRow("文档合并") << int(Merge);
    QTest::newRow("文档合并 书签与链接") << int(MergeMarks);
    QTest::newRow("提取页面") << int(Extract);
    QTest::newRow("文档拆分") << int(Split);
    QTest::newRow("PDF转OFD") << int(Convert);
    QTest::newRow("签章") << int(Sign);
    QTest::newRow("水印") << int(Watermark);
    QTest::newRow("删除页面上最后一个批注") << int(LastDeleted);
    QTest::newRow("清空全部批注") << int(ClearAnnots);
    QTest::newRow("清空水印") << int(ClearWatermarks);
}

// The file each road writes lists no faulty part in the compliance check.
void TestWrittenCompliance::writtenFilePassesCheck()
{
    QFETCH(int, road);
    const QString out = runRoad(Road(road));
    QVERIFY2(!out.isEmpty() && QFile::exists(out), "the road wrote no file");
    SchemaCheckDlg dlg(out, nullptr);
    QVERIFY(QTest::qWaitFor(
        [&dlg] { return !dlg.isChecking() && !dlg.findChild<QWidget*>(QStringLiteral("FVBusyMark")); }, 60000));
    QVERIFY2(dlg.invalidParts().isEmpty(), qPrintable(dlg.invalidParts().join(QLatin1Char(' '))));
    QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("warning"))->text(), QStringLiteral("检查通过"));
}

void TestWrittenCompliance::mergeKeepsAnnotations_data()
{
    QTest::addColumn<QString>("broken"); // the second file's part that cannot be read
    QTest::addColumn<QString>("told");   // what the message adds to its success line
    // The marked files' attachment stays behind.
    const QString attachment = QStringLiteral("原文档的附件未合并");
    QTest::newRow("annotations kept") << QString() << attachment;
    QTest::newRow("a page's annotations unreadable")
        << QStringLiteral("Annots/Page_0/Annotation.xml")
        << QStringLiteral("以下页面的批注无法读取，未能保留：第 4 页\n") + attachment;
    QTest::newRow("annotation list unreadable")
        << QStringLiteral("Annots/Annotations.xml")
        << QStringLiteral("以下页面的批注无法读取，未能保留：第 4、5 页\n") + attachment;
}

// 合并: the annotations of each file land on its pages in the merged file; a file whose
// annotations cannot be read is merged and the message names the pages that lost theirs.
void TestWrittenCompliance::mergeKeepsAnnotations()
{
    QFETCH(QString, broken);
    QFETCH(QString, told);
    const bool brokenNotes = !broken.isEmpty();
    const QString marked = markedOfd();
    QVERIFY(!marked.isEmpty());
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    const int page = b.addPage(QString());
    b.addPage(QString());
    b.addPageAnnots({{page, QString()}});
    // Written without a prefix, as some producers write it.
    b.setEntry(QStringLiteral("Doc_0/Annots/Page_0/Annotation.xml"),
               "<PageAnnot xmlns=\"http://www.ofdspec.org/2016\"><Annot ID=\"50\" Type=\"Highlight\" Creator=\"甲\" "
               "LastModDate=\"2026-01-02\"><Appearance Boundary=\"10 20 30 5\"/></Annot></PageAnnot>");
    if (brokenNotes)
        b.setEntry(QStringLiteral("Doc_0/") + broken,
                   "<ofd:PageAnnot xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Annot");
    const QString other = write(b.build());
    if (!brokenNotes) {
        // A link to the file's own second page.
        auto doc = fixdoc::Document::open(other);
        QVERIFY(doc);
        fixdoc::Annotation link;
        link.page = 1;
        link.type = QStringLiteral("Link");
        link.boundary = QRectF(50, 50, 100, 20);
        fixdoc::DocAction go;
        go.type = QStringLiteral("Goto");
        go.destType = QStringLiteral("Fit");
        go.page = 2;
        link.actions << go;
        QVERIFY(doc->addAnnotation(link));
        QVERIFY(doc->save());
    }

    const QString target = m_tmp.filePath(QStringLiteral("merged%1.ofd").arg(++m_no));
    FVMergeDlg dlg(m_mw, 0, QString());
    dlg.setFiles({marked, other, marked});
    dlg.setTargetPath(target);
    FVTestSeams::queueMessageBoxAnswer(QMessageBox::Ok);
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
    const QString done = QStringLiteral("合并成功，已保存到：%1").arg(QDir::toNativeSeparators(target));
    QCOMPARE(FVTestSeams::lastMessageBox().text, told.isEmpty() ? done : done + QLatin1Char('\n') + told);

    auto in = fixdoc::Document::open(marked);
    auto merged = fixdoc::Document::open(target);
    QVERIFY(in && merged);
    QCOMPARE(merged->pageCount(), 8);
    QCOMPARE(annotsOf(*in, 1).size(), 2);
    QCOMPARE(annotsOf(*in, 2).size(), 1);
    for (int first : {1, 6}) {
        QCOMPARE(annotsOf(*merged, first), annotsOf(*in, 1));
        QCOMPARE(annotsOf(*merged, first + 1), annotsOf(*in, 2));
        QCOMPARE(annotsOf(*merged, first + 2), QStringList());
    }
    QCOMPARE(annotsOf(*merged, 4).size(), brokenNotes ? 0 : 2);
    // The link leads to the page its target became.
    if (!brokenNotes)
        QCOMPARE(merged->annotations(4).value(1).actions.value(0).page, 5);
    QCOMPARE(annotsOf(*merged, 5), QStringList());
    // Each keeps its words and settings.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(merged->annotations(6).value(i).remark, in->annotations(1).value(i).remark);
        QCOMPARE(merged->annotations(6).value(i).parameters, in->annotations(1).value(i).parameters);
    }
}

// 合并 through the dialog, the target typed without its suffix: the merged OFD keeps the OFD's
// bookmarks and outline and the PDF's outline and links, each leading to the page its target
// became; the message names the link no OFD action can carry.
void TestWrittenCompliance::mergeKeepsBookmarksAndLinks()
{
    const QString ofd = bookmarkedOfd();
    QVERIFY(!ofd.isEmpty());
    const QString pdf = write(linkedPdf(), QStringLiteral("links.pdf"));
    const QString typed = m_tmp.filePath(QStringLiteral("合并结果%1").arg(++m_no));
    const QString target = typed + QStringLiteral(".ofd");
    FVMergeDlg dlg(m_mw, 0, QString());
    dlg.setFiles({ofd, pdf});
    QLineEdit* field = dlg.findChild<QLineEdit*>(QStringLiteral("savePath"));
    QVERIFY(field);
    fvTypeInto(field, typed);
    QCOMPARE(field->text(), typed);
    FVTestSeams::queueMessageBoxAnswer(QMessageBox::Ok);
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
    QCOMPARE(FVTestSeams::lastMessageBox().text,
             QStringLiteral("合并成功，已保存到：%1\n原文档中 1 个链接的动作无法转换，未合并")
                 .arg(QDir::toNativeSeparators(target)));
    QVERIFY(!QFile::exists(typed));

    auto merged = fixdoc::Document::open(target);
    QVERIFY(merged);
    QCOMPARE(merged->pageCount(), 4);
    const QList<fixdoc::Bookmark> marks = merged->bookmarks();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first().name, QStringLiteral("第二页"));
    QCOMPARE(marks.first().page, 2);
    QStringList outline;
    for (const fixdoc::OutlineItem& it : merged->outline())
        outline << QStringLiteral("%1>%2").arg(it.title).arg(it.page);
    QCOMPARE(outline, (QStringList{QStringLiteral("封面>1"), QStringLiteral("Part two>4")}));
    // Where each link of a page leads: a page of the merged file or an address.
    auto targets = [&merged](int page) {
        QStringList out;
        for (const fixdoc::Annotation& a : merged->annotations(page))
            for (const fixdoc::DocAction& act : a.actions)
                out << (act.type == QLatin1String("Goto") ? QString::number(act.page) : act.uri);
        return out;
    };
    QCOMPARE(targets(1), QStringList{QStringLiteral("2")});
    QCOMPARE(targets(3), (QStringList{QStringLiteral("4"), QStringLiteral("https://example.org/merge")}));
}

QTEST_MAIN(TestWrittenCompliance)
#include "tst_writtencompliance.moc"
