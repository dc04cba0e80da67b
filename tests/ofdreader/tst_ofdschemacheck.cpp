// The compliance check: the schemas of the part types, faults in built packages and in the
// sample files, the shaded fault line, corrections typed in place and saving.
#include "FVDocComplianceCheck_Ofd.h"
#include "FVDocAnnotManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocBookmarkManager.h"
#include "FVDocCustomTagManager.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "SchemaCheckDlg.h"
#include "XmlSyntaxHighlighter.h"
#include "fixdoc/fixdocument.h"
#include "handmadepdf.h"
#include "ofdbuilder.h"
#include "samples.h"

#include <QFile>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QXmlSchema>
#include <QtTest>

namespace {
const QString kPage0 = QStringLiteral("/Doc_0/Pages/Page_0/Content.xml");

QByteArray validPackage()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"20 20 120 12\" Font=\"1\" Size=\"8\">"
                             "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"8\">第1页</ofd:TextCode>"
                             "</ofd:TextObject>"));
    return b.build();
}

// A package whose first page content is `content`, written as it stands.
QByteArray withPage(const QByteArray& content)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addPage(QString());
    b.setEntry(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"), content);
    return b.build();
}

// A PDF drawn with Qt's writer: text in two scripts, filled, stroked, dashed and shaded shapes,
// a clipped picture with transparency.
QByteArray drawnPdf()
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    w.setResolution(96);
    QPainter p(&w);
    p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 12));
    p.drawText(QPointF(60, 80), QStringLiteral("合规检查 <&> Compliance"));
    p.fillRect(QRectF(60, 120, 200, 60), QColor(30, 160, 60, 128));
    QPen dashed(QColor(0, 0, 200), 2, Qt::DashLine, Qt::RoundCap, Qt::BevelJoin);
    p.setPen(dashed);
    p.drawRect(QRectF(300, 120, 120, 80));
    QLinearGradient g(60, 220, 260, 220);
    g.setColorAt(0, Qt::yellow);
    g.setColorAt(1, Qt::blue);
    p.fillRect(QRectF(60, 220, 200, 60), g);
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(QColor(200, 0, 0, 100));
    p.setClipRect(QRectF(300, 220, 30, 30));
    p.drawImage(QRectF(300, 220, 60, 60), img);
    p.end();
    return bytes;
}

// A PDF with an outline, document information and links (a web address, another page).
QByteArray linkedPdf()
{
    const QByteArray words = "BT /F1 24 Tf 20 300 Td (Hello) Tj ET";
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 8 0 R "
                            "/Resources << /Font << /F1 10 0 R >> >> /Annots [11 0 R 12 0 R] >>";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
                        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page, page,
                        "<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>",
                        "<< /Title (One) /Parent 5 0 R /Next 7 0 R /Dest [3 0 R /XYZ 0 400 0] >>",
                        "<< /Title (Two) /Parent 5 0 R /Prev 6 0 R /Dest [4 0 R /XYZ 0 300 0] >>",
                        "<< /Length " + QByteArray::number(words.size()) + " >>\nstream\n" + words + "\nendstream",
                        "<< /Title (Title) /Author (Someone) /Keywords (a b) /CreationDate (D:20240102030405Z) "
                        "/ModDate (D:20240203040506+08'00') >>",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                        "<< /Type /Annot /Subtype /Link /Rect [10 10 100 40] /A << /S /URI /URI (https://example.com/) >> >>",
                        "<< /Type /Annot /Subtype /Link /Rect [10 50 100 80] /Dest [4 0 R /XYZ 0 400 0] >>"},
                       "/Info 9 0 R");
}

QByteArray pageXml(const QString& objects)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">\n"
                          "<ofd:Content><ofd:Layer ID=\"2\">\n%1\n</ofd:Layer></ofd:Content>\n</ofd:Page>\n")
        .arg(objects)
        .toUtf8();
}
} // namespace

class TestOfdSchemaCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void schemasLoad();
    void builtPackages_data();
    void builtPackages();
    void samples_data();
    void samples();
    void suiteWrittenPasses();
    void unreadableFileNotPassed();
    void convertedPdfPasses_data();
    void convertedPdfPasses();
    void faultLineShadedCaretKept();
    void correctionClearsWarningAndSaves();
    void showingAPartKeepsItsBytes();
    void saveUsesTheCheckedPackage();
    void failedSaveKeepsDialogOpen();
    void highlighter_data();
    void highlighter();

private:
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("doc.ofd"));
    // Waits for the dialog's check to end.
    static bool settle(SchemaCheckDlg& dlg);

    QTemporaryDir m_tmp;
    int m_no = 0;
};

void TestOfdSchemaCheck::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestOfdSchemaCheck::init()
{
    FVTestSeams::reset();
}

QString TestOfdSchemaCheck::write(const QByteArray& bytes, const QString& name)
{
    const QString dir = m_tmp.filePath(QString::number(++m_no));
    QDir().mkpath(dir);
    QFile f(dir + '/' + name);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return f.fileName();
}

bool TestOfdSchemaCheck::settle(SchemaCheckDlg& dlg)
{
    return QTest::qWaitFor([&dlg] { return !dlg.isChecking() && !dlg.findChild<QWidget*>("FVBusyMark"); }, 60000)
           && !dlg.isChecking();
}

// Every schema loads from its own bytes, found under its name in any letter case.
void TestOfdSchemaCheck::schemasLoad()
{
    const QStringList names{"OFD",        "Document",   "Res",        "Annotations", "PageAnnot",  "Signatures",
                            "Signature",  "CustomTags", "Extensions", "Attachments", "DocVersion", "Page"};
    for (const QString& name : names) {
        for (const QString& asked : {name, name.toLower()}) {
            const QByteArray bytes = SchemaCheckDlg::getSchema(asked);
            QVERIFY2(!bytes.isEmpty(), qPrintable(asked));
            QXmlSchema schema;
            QVERIFY2(schema.load(bytes, QUrl()) && schema.isValid(), qPrintable(name));
        }
    }
    QVERIFY(SchemaCheckDlg::getSchema("Pages").isEmpty());
}

void TestOfdSchemaCheck::builtPackages_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("message");   // the warning shown for the first listed part
    QTest::newRow("valid") << validPackage() << QStringList() << QString();
    QTest::newRow("text object without Font")
        << withPage(pageXml("<ofd:TextObject ID=\"10\" Boundary=\"0 0 10 10\" Size=\"3\">"
                            "<ofd:TextCode X=\"0\" Y=\"3\">A</ofd:TextCode></ofd:TextObject>"))
        << QStringList{kPage0} << QStringLiteral("TextObject 缺少必需的属性 Font");
    QTest::newRow("ID abc")
        << withPage(pageXml("<ofd:PathObject ID=\"abc\" Boundary=\"0 0 10 10\">"
                            "<ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData></ofd:PathObject>"))
        << QStringList{kPage0} << QStringLiteral("属性 ID");
    QTest::newRow("unclosed tag") << withPage(pageXml("<ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\">"))
                                  << QStringList{kPage0} << QStringLiteral("不符合标准");
    OfdBuilder noRoot;
    noRoot.addPage(QString());
    noRoot.setEntry("OFD.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" "
                               "DocType=\"OFD\" Version=\"1.0\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>1</ofd:DocID>"
                               "</ofd:DocInfo></ofd:DocBody></ofd:OFD>");
    QTest::newRow("OFD.xml without DocRoot") << noRoot.build() << QStringList{"/OFD.xml"}
                                             << QStringLiteral("DocBody 缺少必需的子元素");
}

// Each built package lists exactly its faulty part, shown first with the validator's message
// in Chinese.
void TestOfdSchemaCheck::builtPackages()
{
    QFETCH(QByteArray, package);
    QFETCH(QStringList, listed);
    QFETCH(QString, message);
    SchemaCheckDlg dlg(write(package), nullptr);
    QVERIFY(settle(dlg));
    QCOMPARE(dlg.invalidParts(), listed);
    auto* warning = dlg.findChild<QLabel*>("warning");
    auto* edit = dlg.findChild<QTextEdit*>("xmlContent");
    if (listed.isEmpty()) {
        QVERIFY(!warning->isHidden());
        QCOMPARE(warning->text(), QStringLiteral("检查通过"));
        QVERIFY(edit->toPlainText().isEmpty());
        return;
    }
    QCOMPARE(dlg.findChild<QLabel*>("xmlPath")->text(), listed.first());
    QVERIFY(!warning->isHidden());
    QVERIFY2(warning->text().contains(message), qPrintable(warning->text()));
    QVERIFY2(!warning->text().contains(QLatin1Char('<')) && !warning->text().contains(QLatin1Char('{')),
             qPrintable(warning->text()));
    QCOMPARE(edit->extraSelections().size(), 1);
}

void TestOfdSchemaCheck::samples_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QStringList>("listed");
    // Writers that put elements in their own order break the standard's sequences (CT_CommonData
    // starts with MaxUnitID; DocInfo's ModDate comes before DocUsage and Creator; a path's
    // AbbreviatedData comes after its colours; Signature.xml's SignedInfo before SignedValue;
    // MaxSignId before the Signature list).
    QTest::newRow("archive") << "archive__test-ofda.ofd"
                             << QStringList{"/Doc_0/Document.xml"}; // PageArea before MaxUnitID
    QTest::newRow("ano") << "converter__ano.ofd"
                         << QStringList{"/Doc_0/Pages/Page_1/Annotation.xml", // Annot without Creator, LastModDate
                                        "/Doc_0/Pages/Page_2/Annotation.xml"};
    QTest::newRow("h") << "converter__h.ofd"
                       << QStringList{"/Doc_0/Document.xml",                  // PublicRes before MaxUnitID
                                      "/Doc_0/Pages/Page_0/Content.xml",      // FillColor after AbbreviatedData
                                      "/Doc_0/Pages/Page_1/Content.xml",
                                      "/Doc_0/Pages/Page_2/Content.xml",
                                      "/Doc_0/Pages/Page_3/Content.xml",
                                      "/Doc_0/Pages/Page_4/Content.xml",
                                      "/Doc_0/Signs/Signatures.xml",          // MaxSignId after a Signature
                                      "/Doc_0/Signs/Sign_0/Signature.xml",    // SignedValue before SignedInfo
                                      "/Doc_0/Signs/Sign_1/Signature.xml"};
    QTest::newRow("signout") << "converter__signout.ofd"
                             << QStringList{"/OFD.xml",                  // ModDate a dateTime, not a date
                                            "/Doc_0/Document.xml",       // Annotations after Attachments
                                            "/Doc_0/PublicRes.xml",      // Font attribute CharSet (Charset)
                                            "/Doc_0/DocumentRes.xml",    // ID on a unit's Content
                                            "/Doc_0/Pages/Page_0/Content.xml",  // TransFlag on Clips
                                            "/Doc_0/Annots/Page_0/Annotation.xml", // LastModDate with a time
                                            "/Doc_0/Tags/CustomTag.xml"}; // not a part type of the standard
    QTest::newRow("integrity") << "crypto__hello-integrity.ofd"
                               << QStringList{"/Doc_0/Document.xml", // PageArea before MaxUnitID
                                              "/OFDEntries.xml"};    // not a part type of the standard
    QTest::newRow("watermark") << "layout__AddWatermarkAnnot.ofd"
                               << QStringList{"/OFD.xml",             // ModDate after Creator
                                              "/Doc_0/Document.xml"}; // PageArea before MaxUnitID
    QTest::newRow("page5") << "layout__Page5.ofd"
                           << QStringList{"/Doc_0/Document.xml", // PublicRes before MaxUnitID
                                          "/Doc_0/Pages/Page_0/Content.xml", // FillColor after AbbreviatedData
                                          "/Doc_0/Pages/Page_1/Content.xml", "/Doc_0/Pages/Page_2/Content.xml",
                                          "/Doc_0/Pages/Page_3/Content.xml", "/Doc_0/Pages/Page_4/Content.xml"};
    QTest::newRow("attachment") << "reader__AddAttachment.ofd"
                                << QStringList{"/Doc_0/Document.xml",     // PageArea before MaxUnitID
                                               "/Doc_0/Attachments.xml"}; // ID "1" is no xs:ID
    QTest::newRow("chinese dir") << "reader__chineseDir.ofd"
                                 << QStringList{"/Doc_0/Document.xml"}; // PageArea before MaxUnitID
}

// Real files from other writers: each listed part breaks the rule named beside it; nothing else
// may be listed.
void TestOfdSchemaCheck::samples()
{
    FV_REQUIRE_SAMPLES();
    QFETCH(QString, sample);
    QFETCH(QStringList, listed);
    QFile f(fvSample("ofd/" + sample));
    QVERIFY(f.open(QIODevice::ReadOnly));
    SchemaCheckDlg dlg(write(f.readAll(), sample), nullptr);
    QVERIFY(settle(dlg));
    QStringList got = dlg.invalidParts();
    got.sort();
    listed.sort();
    QCOMPARE(got, listed);
}

// A document the suite wrote passes the suite's own check: one from a writer that put
// CommonData in its own order, saved after the window added an attachment (its ID a name),
// custom tags (listed before the attachments, with their type) and a bookmark.
void TestOfdSchemaCheck::suiteWrittenPasses()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addPage(QString());
    QList<QPair<QString, QByteArray>> entries = OfdBuilder::unzip(b.build());
    for (auto& e : entries)
        if (e.first == QLatin1String("Doc_0/Document.xml")) {   // MaxUnitID last, as some writers put it
            QString xml = QString::fromUtf8(e.second);
            const QRegularExpression max(QStringLiteral("<ofd:MaxUnitID>\\d+</ofd:MaxUnitID>"));
            const QString moved = max.match(xml).captured(0);
            QVERIFY(!moved.isEmpty());
            xml.remove(max).replace(QStringLiteral("</ofd:CommonData>"), moved + QStringLiteral("</ofd:CommonData>"));
            e.second = xml.toUtf8();
        }
    const QString path = write(OfdBuilder::zip(entries), QStringLiteral("suite.ofd"));
    const QString attachment = m_tmp.filePath(QStringLiteral("附件.txt"));
    const QString tags = m_tmp.filePath(QStringLiteral("tags.xml"));
    for (const auto& f : {qMakePair(attachment, QByteArray("attached")),
                          qMakePair(tags, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Contract xmlns=\"urn:test\"/>"))}) {
        QFile out(f.first);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(f.second) > 0);
    }
    {
        FVDocument doc;
        QString err;
        QVERIFY2(doc.loadFile(path, &err), qPrintable(err));
        QCOMPARE(doc.getAttachedManager()->addAttachment(attachment), 1);
        QVERIFY(doc.getCustomTagManager()->importCustomTag(tags));
        QVERIFY(doc.getBookMarkManager()->createBookmark(-1, 1, QStringLiteral("书签"), QPoint(10, 20)));
        // Annotations carry their time of change; the format stores a date.
        QVERIFY(doc.getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(50, 50, 80, 40)));
        QVERIFY(doc.getAnnotManager()->addAnnot(1, ANNOT_LINE, QRectF(20, 120, 100, 10),
                                                {QPointF(20, 125), QPointF(120, 125)}));
        QVERIFY(doc.save());
    }
    {
        auto engine = fixdoc::Document::open(path);
        QVERIFY(engine);
        QCOMPARE(engine->annotations(1).size(), 2);
        for (const fixdoc::Annotation& a : engine->annotations(1))
            QCOMPARE(a.lastModDate, QDate::currentDate().toString(Qt::ISODate));
    }
    SchemaCheckDlg dlg(path, nullptr);
    QVERIFY(settle(dlg));
    // Only the user's own tag data, which no part type of the format describes.
    QVERIFY2(dlg.invalidParts() == QStringList{"/Doc_0/Tags/CustomTag.xml"},
             qPrintable(dlg.invalidParts().join(QLatin1Char(' '))));
}

// A check that could not read the file claims no pass.
void TestOfdSchemaCheck::unreadableFileNotPassed()
{
    SchemaCheckDlg dlg(write(QByteArray("not a package")), nullptr);
    QVERIFY(settle(dlg));
    QVERIFY(dlg.invalidParts().isEmpty());
    auto* label = dlg.findChild<QLabel*>("warning");
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), QStringLiteral("无法读取该文档，未能检查"));
}

void TestOfdSchemaCheck::convertedPdfPasses_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::newRow("drawn") << drawnPdf();
    QTest::newRow("outline, information and links") << linkedPdf();
}

// A PDF converted into OFD (PDF转OFD) passes the check with no fault in any part.
void TestOfdSchemaCheck::convertedPdfPasses()
{
    QFETCH(QByteArray, pdf);
    const QString src = write(pdf, QStringLiteral("in.pdf"));
    const QString out = QFileInfo(src).absolutePath() + QStringLiteral("/out.ofd");
    QCOMPARE(FVDocManager::documentConvert(src, out, QStringLiteral("pdf"), QStringLiteral("ofd")), 0);
    SchemaCheckDlg dlg(out, nullptr);
    QVERIFY(settle(dlg));
    QVERIFY2(dlg.invalidParts().isEmpty(), qPrintable(dlg.invalidParts().join(QLatin1Char(' '))));
}

// A fault on line 3 at column 5 shades line 3; the caret stays where it was.
void TestOfdSchemaCheck::faultLineShadedCaretKept()
{
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content><ofd:Layer ID=\"2\">\n"
                               "    <ofd:PathObject ID=\"x1\" Boundary=\"0 0 1 1\"><ofd:AbbreviatedData>M 0 0</ofd:AbbreviatedData></ofd:PathObject>\n"
                               "</ofd:Layer></ofd:Content></ofd:Page>\n";
    SchemaCheckDlg dlg(write(withPage(content)), nullptr);
    QVERIFY(settle(dlg));
    auto* edit = dlg.findChild<QTextEdit*>("xmlContent");
    QCOMPARE(edit->extraSelections().size(), 1);
    const QTextCursor shaded = edit->extraSelections().first().cursor;
    QCOMPARE(shaded.blockNumber(), 2);
    QVERIFY(!shaded.hasSelection());
    QCOMPARE(edit->extraSelections().first().format.background().color(), QColor(255, 153, 153));
    QCOMPARE(edit->textCursor().position(), 0);
}

// Typing the fix clears the warning on that keystroke; "保存" writes a package that passes.
void TestOfdSchemaCheck::correctionClearsWarningAndSaves()
{
    const QString path = write(withPage(pageXml("<ofd:PathObject ID=\"abc\" Boundary=\"0 0 10 10\">"
                                                "<ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData></ofd:PathObject>")));
    {
        SchemaCheckDlg dlg(path, nullptr);
        QVERIFY(settle(dlg));
        auto* edit = dlg.findChild<QTextEdit*>("xmlContent");
        auto* warning = dlg.findChild<QLabel*>("warning");
        QVERIFY(!warning->isHidden());
        QTextCursor c = edit->document()->find(QStringLiteral("abc"));
        QVERIFY(!c.isNull());
        edit->setTextCursor(c);
        QTest::keyClicks(edit, "7");
        QVERIFY(warning->isHidden());
        QVERIFY(edit->extraSelections().isEmpty());
        QTest::keyClicks(edit, "x");
        QVERIFY(!warning->isHidden());
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(warning->isHidden());
        dlg.findChild<QPushButton*>("dlgOK")->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    SchemaCheckDlg again(path, nullptr);
    QVERIFY(settle(again));
    QVERIFY(again.invalidParts().isEmpty());
}

// Showing a part whose bytes the editor would not give back unchanged (CRLF line ends) and
// saving leaves that part as it was.
void TestOfdSchemaCheck::showingAPartKeepsItsBytes()
{
    QByteArray content = pageXml("<ofd:PathObject ID=\"abc\" Boundary=\"0 0 10 10\">"
                                 "<ofd:AbbreviatedData>M 0 0</ofd:AbbreviatedData></ofd:PathObject>");
    content.replace("\n", "\r\n");
    const QString path = write(withPage(content));
    SchemaCheckDlg dlg(path, nullptr);
    QVERIFY(settle(dlg));
    QCOMPARE(dlg.invalidParts(), QStringList{kPage0});
    dlg.findChild<QPushButton*>("dlgOK")->click();
    FVDocComplianceCheck_Ofd reread;
    QVERIFY(reread.openDoc(path));
    QCOMPARE(reread.getXmlFileStream(kPage0), content);
}

// The file box names a document open in the program, but the checker holds another one: that
// one is saved in place, with no save-as question.
void TestOfdSchemaCheck::saveUsesTheCheckedPackage()
{
    const QString checked = write(validPackage());
    const QString open = write(validPackage(), "open.ofd");
    int status = -1;
    QVERIFY(FVDocManager::instance()->open(open, status));
    SchemaCheckDlg dlg(checked, nullptr);
    QVERIFY(settle(dlg));
    FVTestSeams::queueFileAnswer(open);
    dlg.findChild<QPushButton*>("selectBtn")->click();
    // An hour back: a rewrite shows in the file's time, however soon it comes.
    {
        QFile f(checked);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const QDateTime before = QFileInfo(checked).lastModified();
    dlg.findChild<QPushButton*>("dlgOK")->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(FVTestSeams::filePickers().size(), 1); // only the "选择" picker
    QVERIFY(QFileInfo(checked).lastModified() >= before);
    FVDocManager::instance()->close(open);
}

void TestOfdSchemaCheck::failedSaveKeepsDialogOpen()
{
    const QString path = write(validPackage());
    SchemaCheckDlg dlg(path, nullptr);
    QVERIFY(settle(dlg));
    QVERIFY(QDir(QFileInfo(path).absolutePath()).removeRecursively());
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    dlg.findChild<QPushButton*>("dlgOK")->click();
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("保存失败！"));
    QVERIFY(dlg.result() != int(QDialog::Accepted));
}

void TestOfdSchemaCheck::highlighter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("position");
    QTest::addColumn<QColor>("colour");
    const QString xml = QStringLiteral("<ofd:Page ID=\"1\">");
    QTest::newRow("tag") << xml << 0 << 1 << QColor(Qt::darkBlue);
    QTest::newRow("attribute name") << xml << 0 << 10 << QColor(Qt::darkGreen);
    QTest::newRow("attribute value") << xml << 0 << 14 << QColor(Qt::red);
    QTest::newRow("comment runs over blocks") << "<a/><!-- one\n<b x=\"2\"/>\nend --> <c/>" << 1 << 1
                                              << QColor(Qt::lightGray);
    QTest::newRow("after the comment") << "<a/><!-- one\n<b/>\nend --> <c/>" << 2 << 9 << QColor(Qt::darkBlue);
    QTest::newRow("<!--> is a whole comment") << "<!--> <d/>" << 0 << 7 << QColor(Qt::darkBlue);
}

void TestOfdSchemaCheck::highlighter()
{
    QFETCH(QString, text);
    QFETCH(int, block);
    QFETCH(int, position);
    QFETCH(QColor, colour);
    QTextDocument doc;
    doc.setPlainText(text);
    auto* highlighter = new XmlSyntaxHighlighter(&doc);
    highlighter->rehighlight();
    const QTextBlock b = doc.findBlockByNumber(block);
    QColor seen;
    for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
        if (position >= r.start && position < r.start + r.length && r.format.hasProperty(QTextFormat::ForegroundBrush))
            seen = r.format.foreground().color();
    }
    QCOMPARE(seen, colour);
}

QTEST_MAIN(TestOfdSchemaCheck)
#include "tst_ofdschemacheck.moc"
