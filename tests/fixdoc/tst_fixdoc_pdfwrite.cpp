// PDF edits are appended as incremental updates: the old file stays a byte prefix, an
// encrypted file stays encrypted with its password written nowhere, and other readers
// (poppler, qpdf) read the result.
#include "OESFunctionTable.h"
#include "OESSealStore.h"
#include "filebytes.h"
#include "handmadepdf.h"
#include "samples.h"

#include <fixdoc/fixdocument.h>

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using fixdoc::Document;

namespace {

// Four pages in a two-level tree; the second branch gives its pages their size and font.
QByteArray nestedTreePdf()
{
    // The /Length value is taken from the body alone; the newline put before endstream is not
    // counted. For "PageOne" the body is 38 bytes: 24 up to the opening parenthesis, 7 for the
    // word, 7 for the closing part. The text goes between the parentheses unescaped, so it must
    // hold no parenthesis or backslash.
    auto content = [](const char* text) {
        const QByteArray body = QByteArray("BT /F1 24 Tf 50 100 Td (") + text + ") Tj ET";
        return "<< /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body + "\nendstream";
    };
    // References are written by hand and follow the place in this list, counted from 1: the
    // catalog is 1, the two branches 3 and 4, the pages 5 to 8, their contents 9 to 12, the font
    // 13. Adding an object anywhere but at the end shifts the later numbers and breaks the
    // references. Pages 1 and 2 take 300 x 200 from the root, pages 3 and 4 take 400 x 250 from
    // their own branch, so a page that loses its inherited size shows it.
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 /MediaBox [0 0 300 200] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /Resources << /Font << /F1 13 0 R >> >> >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 /MediaBox [0 0 400 250] "
        "/Resources << /Font << /F1 13 0 R >> >> >>",
        "<< /Type /Page /Parent 3 0 R /Contents 9 0 R >>",
        "<< /Type /Page /Parent 3 0 R /Contents 10 0 R >>",
        "<< /Type /Page /Parent 4 0 R /Contents 11 0 R >>",
        "<< /Type /Page /Parent 4 0 R /Contents 12 0 R >>",
        content("PageOne"),
        content("PageTwo"),
        content("PageThree"),
        content("PageFour"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// Gives an empty string when the program is not on the PATH. Tests use that to leave out a check
// by another reader, or to skip a row whose input that program has to make.
QString tool(const QString& name) { return QStandardPaths::findExecutable(name); }

// qpdf's verdict on `path`; empty when it found nothing wrong.
QString qpdfProblems(const QString& path, const QString& password = QString())
{
    QProcess p;
    QStringList args{QStringLiteral("--check")};
    // The option is left out when there is no password, so plain files are checked with no
    // password argument at all.
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    p.start(tool(QStringLiteral("qpdf")), args << path);
    p.waitForFinished(60000);
    // qpdf exits with 0 only when it has neither errors nor warnings to report, so a warning about
    // a readable file also comes back as text. Callers compare the result with an empty string,
    // which makes a failing test print what qpdf said.
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// What is wrong with the free list of `pdf`'s last cross-reference section (a table, or a
// stream stored as is): entry 0 has to head a chain through objects that section lists as
// free, ending at 0. Empty when sound.
QString freeListFault(const QByteArray& pdf)
{
    // Incremental updates add a startxref of their own at the end, so the last one in the file
    // names the section in force.
    const int mark = pdf.lastIndexOf("startxref");
    // Skips the 9 letters of the keyword and reads the first line that follows. From "startxref,
    // newline, 1234, newline, %%EOF" the trimmed rest begins with 1234, which becomes the byte
    // offset of the section.
    const qint64 at = pdf.mid(mark + 9, 24).trimmed().split('\n').first().trimmed().toLongLong();
    QMap<qint64, qint64> freed; // number -> next free number
    QSet<qint64> used;
    if (pdf.mid(at, 4) == "xref") {
        QList<QByteArray> lines = pdf.mid(at, mark - at).split('\n');
        // Stays negative until a subsection header has been read, so an entry line that comes
        // before any header ends the reading instead of being given a number.
        qint64 num = -1;
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            // Two fields are a subsection header, first number and count, and three are an entry.
            // After "14 3" the next three entries describe objects 14, 15 and 16. In a free entry
            // the first field is the number of the next free object; in a used one it is a byte
            // offset, which is not needed here.
            if (f.size() == 2) {
                num = f[0].toLongLong();
            } else if (f.size() == 3 && num >= 0) {
                if (f[2] == "f")
                    freed[num] = f[0].toLongLong();
                else
                    used.insert(num);
                ++num;
            } else {
                // A line of another shape, such as the bare word trailer, ends the table.
                break;
            }
        }
    } else {
        // A cross-reference stream: /W [1 n 2] entries over the runs /Index names.
        const int open = pdf.indexOf("stream", at);
        const QByteArray bytes = pdf.mid(at, open - at);
        // Whole: the file identifier's bytes may hold a zero, where Qt 5's QByteArray overload stops.
        const QString dict = QString::fromLatin1(bytes.constData(), bytes.size());
        // The entries are read below as raw bytes, which works only for a stream stored without a
        // filter. A filtered one is reported, so that it cannot pass as sound unread.
        if (dict.contains(QLatin1String("/Filter")))
            return QStringLiteral("compressed cross-reference stream");
        // The widths say that an entry is one byte of type, n bytes of field and two bytes of
        // generation. The pattern takes n as a single digit, and other layouts are reported as
        // unexpected.
        const QRegularExpressionMatch w =
            QRegularExpression(QStringLiteral("/W\\s*\\[\\s*1\\s+(\\d)\\s+2\\s*\\]")).match(dict);
        const QRegularExpressionMatch index =
            QRegularExpression(QStringLiteral("/Index\\s*\\[([\\d\\s]*)\\]")).match(dict);
        if (!w.hasMatch() || !index.hasMatch())
            return QStringLiteral("unexpected stream dictionary: ") + dict;
        const int width = w.captured(1).toInt();
        // Steps over the 6 letters of "stream" and then over its line end, two bytes for CR LF or
        // one for LF alone. One byte off here would misread the entries that follow.
        int pos = open + 6;
        pos += pdf.at(pos) == '\r' ? 2 : 1;
        const QStringList runs = index.captured(1).simplified().split(' ');
        // /Index holds pairs of first number and count: "0 1 14 3" covers object 0 and then 14, 15
        // and 16. The entries lie one after another in the data, so pos runs on across the pairs
        // while n jumps.
        for (int r = 0; r + 1 < runs.size(); r += 2) {
            for (qint64 n = runs[r].toLongLong(), k = 0; k < runs[r + 1].toLongLong(); ++n, ++k) {
                // Checked before the entry is touched, because the counts come from the file and
                // may promise more entries than there are bytes.
                if (pos + 1 + width + 2 > pdf.size())
                    return QStringLiteral("cross-reference stream ends early");
                // The field is big-endian, high byte first: with a width of 3 the bytes 00 01 2C
                // give 300. The cast to quint8 keeps bytes from 80 up from being taken as negative
                // numbers.
                qint64 field = 0;
                for (int b = 0; b < width; ++b)
                    field = field << 8 | quint8(pdf.at(pos + 1 + b));
                // Type 0 is a free object, whose field is the number of the next free one. The
                // other types, in the file or inside an object stream, count as used.
                if (pdf.at(pos) == 0)
                    freed[n] = field;
                else
                    used.insert(n);
                // One type byte, the field and two generation bytes: 6 bytes an entry when the
                // width is 3.
                pos += 1 + width + 2;
            }
        }
    }
    // Has to be tested by itself: value(0) gives 0 for a missing key, so without this a section
    // lacking entry 0 would look like an empty, sound list.
    if (!freed.contains(0))
        return QStringLiteral("no entry 0");
    QSet<qint64> seen;
    // Follows the links from entry 0 until one leads back to 0. With 0 to 5, 5 to 9 and 9 to 0 it
    // visits 5 and 9 and finds nothing wrong; when entry 0 links to itself there is no step at
    // all.
    for (qint64 n = freed.value(0); n != 0; n = freed.value(n)) {
        // A number the section does not list fails as well as one in use. Otherwise value(n) would
        // give 0 for it and the chain would seem to end properly.
        if (used.contains(n) || !freed.contains(n))
            return QStringLiteral("free list links object %1, which is not free there").arg(n);
        // Without the set of numbers seen, a chain such as 0 to 5 and 5 to 5 would never end.
        if (seen.contains(n))
            return QStringLiteral("free list loops at %1").arg(n);
        seen.insert(n);
    }
    return QString();
}

// A fresh annotation for the given 1-based page, with a visible appearance and texts that are not
// Latin, so that both drawing and text encoding have something to write. Tests change single
// fields of it before adding it to a document.
fixdoc::Annotation note(int page, const QString& text)
{
    fixdoc::Annotation a;
    a.page = page;
    a.type = QStringLiteral("Path");
    a.creator = QStringLiteral("李四");
    a.remark = text;
    a.boundary = QRectF(40, 40, 60, 30);
    a.parameters << qMakePair(QStringLiteral("FV.AnnotType"), QStringLiteral("1"));
    QPainterPath frame;
    frame.addRect(QRectF(2, 2, 56, 26));
    a.appearance.paths = {frame};
    a.appearance.strokeColor = QColor(200, 0, 0);
    a.appearance.lineWidth = 2;
    return a;
}

// The text of the pages in document order, trimmed so that white space around the text does not
// matter. As the pages of the made file each hold one different word, the list shows the page
// order directly.
QStringList pageTexts(const Document& doc)
{
    QStringList r;
    for (int p = 1; p <= doc.pageCount(); ++p)
        r << doc.pageString(p).trimmed();
    return r;
}

} // namespace

// QtTest runs the private slots as tests, and one with a matching _data slot once for each row.
// The object lives through the whole run, so its folder and counter are shared by the tests, and
// the folder is deleted with it. A failed QVERIFY or QCOMPARE returns from the slot at once, which
// matters wherever a test has something to restore.
class TestPdfWrite : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_n = 0;

    // A new path on every call, even for the same name: "1-plain.pdf", then "2-plain.pdf". Rows of
    // one test therefore do not meet each other's files, and a caller has to keep the path it got.
    // Nothing is created on disk.
    QString file(const QString& name) { return m_dir.filePath(QString::number(++m_n) + QLatin1Char('-') + name); }

private slots:
    void unchangedIsNotWritten()
    {
        const QString path = file(QStringLiteral("plain.pdf"));
        QVERIFY(fvWriteBytes(path, nestedTreePdf()));
        const QDateTime mtime = QFileInfo(path).lastModified();
        // Lets the clock move on, so that a rewrite by save() would give the file another
        // modification time. The bytes are compared too, but a rewrite with the same bytes would
        // show only in the time.
        QThread::msleep(20);
        auto doc = Document::open(path);
        QVERIFY(doc);
        QVERIFY(!doc->isModified());
        QVERIFY(doc->save());
        QCOMPARE(QFileInfo(path).lastModified(), mtime);
        QCOMPARE(fvReadBytes(path), nestedTreePdf());
    }

    // An edited PDF whose file another program wrote into since it was opened, where no private
    // copy of the file could be made (the temporary folder is no folder): the save never appends
    // its update to bytes it did not read; it refuses and says why, and the file keeps the other
    // program's bytes. A file replaced by another (mv) leaves the bytes read where they were read.
    void neverAppendsToBytesNotRead_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("saves");
        QTest::newRow("overwritten in place") << QStringLiteral("overwritten") << false;
        QTest::newRow("appended to") << QStringLiteral("appended") << false;
        QTest::newRow("replaced by mv") << QStringLiteral("replaced") << true;
    }
    void neverAppendsToBytesNotRead()
    {
        QFETCH(QString, how);
        QFETCH(bool, saves);
        const QString path = file(QStringLiteral("edited.pdf"));
        const QString theirs = file(QStringLiteral("theirs.pdf"));
        QVERIFY(fvWriteBytes(path, nestedTreePdf()));
        QVERIFY(fvWriteBytes(theirs, helloPdf()));
        // An ordinary file stands where the temporary folder should be, so no file can be created
        // under it. TMPDIR has to be changed before the document is opened.
        const QString notAFolder = file(QStringLiteral("not-a-folder"));
        QVERIFY(fvWriteBytes(notAFolder, "x"));
        // Kept as a QByteArray because qgetenv gives a null one for an unset variable and an empty
        // one for a variable set to nothing. The two are put back differently below.
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(notAFolder));
        auto doc = Document::open(path);
        QVERIFY(doc);
        QVERIFY(doc->addAnnotation(note(1, QStringLiteral("批注"))));
        // Other processes do the three changes. cp and the shell's append write into the existing
        // file, the one the document has read. mv puts another file under the name, and the old
        // one lives on for whoever has it open. In the shell call the second "sh" only fills $0,
        // so that the two paths become $1 and $2.
        QProcess other;
        if (how == QLatin1String("overwritten"))
            other.start(QStringLiteral("cp"), {theirs, path});
        else if (how == QLatin1String("appended"))
            other.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$1\" >> \"$2\""),
                                               QStringLiteral("sh"), theirs, path});
        else
            other.start(QStringLiteral("mv"), {theirs, path});
        QVERIFY(other.waitForFinished(30000) && other.exitCode() == 0);
        // What the other program left at the path. After a refused save the file must still equal
        // this.
        const QByteArray changed = fvReadBytes(path);
        QString error, elsewhereError;
        // Both saves are attempted and their outcomes only stored. A check that failed here would
        // leave the function with TMPDIR still pointing at a plain file, and the later tests would
        // run with it; the checks therefore wait until the variable is restored.
        const bool saved = doc->saveAs(path, &error);
        const bool savedElsewhere = doc->saveAs(file(QStringLiteral("elsewhere.pdf")), &elsewhereError);
        doc.reset();
        if (tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir);
        QCOMPARE(saved, saves);
        QCOMPARE(savedElsewhere, saves);
        // The refusal covers saving to another path as well: there too the update would follow
        // bytes that are no longer those the document read.
        if (!saves) {
            QVERIFY2(error.contains(QStringLiteral("已被其他程序修改")), qPrintable(error));
            QVERIFY2(elsewhereError.contains(QStringLiteral("已被其他程序修改")), qPrintable(elsewhereError));
            QCOMPARE(fvReadBytes(path), changed);
            return;
        }
        // The replaced row: the result starts with the four-page file that was opened and not with
        // the file mv put there, and it carries the note.
        QVERIFY(fvReadBytes(path).startsWith(nestedTreePdf()));
        auto reread = Document::open(path);
        QVERIFY(reread);
        QCOMPARE(reread->pageCount(), 4);
        QVERIFY(!reread->annotations(1).isEmpty());
    }

    // Moving a page out of its branch keeps what it inherited there (size, font).
    void movePageAcrossBranches_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        // The target counts places in the finished order. Taking PageOne out leaves Two, Three,
        // Four, and putting it in as third gives Two, Three, One, Four.
        QTest::newRow("first to third") << 1 << 3 << QStringList{"PageTwo", "PageThree", "PageOne", "PageFour"};
        QTest::newRow("first to last") << 1 << 4 << QStringList{"PageTwo", "PageThree", "PageFour", "PageOne"};
        QTest::newRow("last to first") << 4 << 1 << QStringList{"PageFour", "PageOne", "PageTwo", "PageThree"};
        QTest::newRow("within a branch") << 2 << 1 << QStringList{"PageTwo", "PageOne", "PageThree", "PageFour"};
    }
    void movePageAcrossBranches()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        const QString path = file(QStringLiteral("tree.pdf"));
        QVERIFY(fvWriteBytes(path, nestedTreePdf()));
        // Declared outside the block because the document that supplies it is closed at the
        // block's end, so that the file is read anew afterwards.
        QSizeF sizeOfMoved;
        {
            auto doc = Document::open(path);
            QVERIFY(doc);
            // Taken before the move, when the page still inherits its size. PageOne is 300 x 200
            // and lands among pages of 400 x 250; if the size were not carried along, it could
            // take on that of its new branch.
            sizeOfMoved = doc->pageSize(from);
            QVERIFY(doc->movePage(from, to));
            QVERIFY(doc->isModified());
            QCOMPARE(pageTexts(*doc), order);
            // Pages run from 1 to 4, so 0 as source and 5 as target are refused. The order read
            // back from the saved file shows that the refused calls changed nothing.
            QVERIFY(!doc->movePage(0, 2));
            QVERIFY(!doc->movePage(1, 5));
            QVERIFY(doc->save());
        }
        QVERIFY(fvReadBytes(path).startsWith(nestedTreePdf()));
        auto doc = Document::open(path);
        QCOMPARE(pageTexts(*doc), order);
        QCOMPARE(doc->pageSize(to), sizeOfMoved);
        if (!tool(QStringLiteral("qpdf")).isEmpty())
            QCOMPARE(qpdfProblems(path), QString());
    }

    // Edits made after the pages were only shown give the file that edits made straight after
    // opening give: the engine reads what editing needs when the first edit asks for it.
    void editsAfterPagesShown_data()
    {
        QTest::addColumn<int>("edit"); // 0 none, 1 a note added, 2 a page moved, 3 a note added and removed
        QTest::addColumn<bool>("modified");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("note added") << 1 << true;
        QTest::newRow("page moved") << 2 << true;
        QTest::newRow("note added and removed") << 3 << true;
    }
    void editsAfterPagesShown()
    {
        QFETCH(int, edit);
        QFETCH(bool, modified);
        const QByteArray pdf = nestedTreePdf();
        fixdoc::Annotation a = note(2, QStringLiteral("批注"));
        // A fixed date gives both runs the same input, which the comparison of the two results
        // byte for byte relies on.
        a.lastModDate = QStringLiteral("2024-05-06T07:08:09");
        QList<QByteArray> results;
        // The first run asks for annotations before editing, the second only renders the pages.
        // Their contents land in results[0] and results[1] in this order, which the checks after
        // the loop depend on.
        for (bool shownFirst : {false, true}) {
            auto doc = Document::openData(pdf, "x.pdf");
            QVERIFY(doc);
            if (shownFirst) {
                for (int page = 1; page <= doc->pageCount(); ++page)
                    QVERIFY(!doc->render(page, 0.5).isNull());
                QVERIFY(!doc->isModified());
            } else {
                QCOMPARE(doc->annotations(1).size(), 0);
            }
            if (edit == 1 || edit == 3) {
                const qint64 id = doc->addAnnotation(a);
                QVERIFY(id);
                QCOMPARE(doc->annotations(2).size(), 1);
                if (edit == 3)
                    QVERIFY(doc->removeAnnotation(2, id));
            } else if (edit == 2) {
                QVERIFY(doc->movePage(4, 1));
                QCOMPARE(pageTexts(*doc).first(), QStringLiteral("PageFour"));
            }
            // Adding a note and removing it again still counts as a modification, although no note
            // is left; a render or a look at the annotations does not.
            QCOMPARE(doc->isModified(), modified);
            results << doc->content();
        }
        QVERIFY(results[1].startsWith(pdf));
        // Works in both directions: without an edit the content must be the very bytes opened, and
        // with one it must differ from them. Together with the prefix check this means that an
        // edit adds bytes at the end.
        QCOMPARE(results[1] == pdf, !modified);
        QCOMPARE(results[1], results[0]);
    }

    // A second save appends a second update after the first.
    void updatesChain()
    {
        const QString path = file(QStringLiteral("chain.pdf"));
        QVERIFY(fvWriteBytes(path, nestedTreePdf()));
        auto doc = Document::open(path);
        // The id is kept across the save, since the note is removed by it afterwards: an id given
        // before a save goes on naming the same note.
        const qint64 first = doc->addAnnotation(note(1, QStringLiteral("一")));
        QVERIFY(first);
        QVERIFY(doc->save());
        const QByteArray once = fvReadBytes(path);
        QVERIFY(!doc->isModified());
        QVERIFY(doc->addAnnotation(note(2, QStringLiteral("二"))));
        // The second update holds both an addition and a removal. Since the first saved state must
        // remain a prefix, the removed note's bytes stay in the file, and it is the new update
        // that takes the note off page 1.
        QVERIFY(doc->removeAnnotation(1, first));
        QVERIFY(doc->save());
        QVERIFY(fvReadBytes(path).startsWith(once));
        auto again = Document::open(path);
        QCOMPARE(again->annotations(1).size(), 0);
        QCOMPARE(again->annotations(2).size(), 1);
        QCOMPARE(again->annotations(2).first().remark, QStringLiteral("二"));
        QCOMPARE(again->annotations(2).first().creator, QStringLiteral("李四"));
        if (!tool(QStringLiteral("qpdf")).isEmpty())
            QCOMPARE(qpdfProblems(path), QString());
    }

    // poppler reads the open file while a save replaces it: the saved file is whole, the open
    // document still shows its pages, and the next edit follows what was saved.
    void saveOverTheFileRead_data()
    {
        QTest::addColumn<QString>("how"); // note, note save-as, seal, elsewhere first
        QTest::newRow("note saved") << "note";
        QTest::newRow("note saved as the same file") << "note save-as";
        QTest::newRow("seal saved") << "seal";
        QTest::newRow("saved elsewhere, then here") << "elsewhere first";
    }
    void saveOverTheFileRead()
    {
        QFETCH(QString, how);
        qputenv("FV_DATA_DIR", m_dir.path().toUtf8());
        const QString path = file(QStringLiteral("self.pdf"));
        QVERIFY(fvWriteBytes(path, nestedTreePdf()));
        const QStringList texts{"PageOne", "PageTwo", "PageThree", "PageFour"};
        auto doc = Document::open(path);
        QVERIFY(doc);
        // Reads the pages before anything is saved, so that the same reading after the save can be
        // compared with it.
        QCOMPARE(pageTexts(*doc), texts);
        if (how == QLatin1String("seal")) {
            const QList<OES::SealEntry> seals = OES::SealStore::listSeals(); // makes the demo seal
            QVERIFY(!seals.isEmpty());
            fixdoc::SignatureStamp st;
            st.page = 3;
            st.boundary = QRectF(100, 100, 120, 120);
            QString why;
            // The return value is the index of the new signature, 0 for the first, and the same
            // index goes to checkSignature(). The reason string stays empty on success.
            QCOMPARE(doc->addSignature(FVOES_functionTable(), seals.first().id.toLatin1(), {st}, &why), 0);
            QVERIFY2(why.isEmpty(), qPrintable(why));
        } else {
            QVERIFY(doc->addAnnotation(note(3, QStringLiteral("一"))));
        }
        // Saving elsewhere does not move the document to the new path: the save() below still
        // writes to the path it was opened from, and that file must hold the notes of both pages 3
        // and 2.
        if (how == QLatin1String("elsewhere first")) {
            QVERIFY(doc->saveAs(file(QStringLiteral("elsewhere.pdf"))));
            QVERIFY(doc->addAnnotation(note(2, QStringLiteral("二"))));
        }
        QVERIFY(how == QLatin1String("note save-as") ? doc->saveAs(path) : doc->save());
        const QByteArray saved = fvReadBytes(path);
        QVERIFY(saved.startsWith(nestedTreePdf()));
        QCOMPARE(pageTexts(*doc), texts);
        // Rendering after the save shows that the pages can still be drawn now that the file under
        // the path has been replaced.
        for (int page = 1; page <= 4; ++page)
            QVERIFY(!doc->render(page, 0.5).isNull());
        // A second edit saved over the file the document now reads.
        QVERIFY(doc->addAnnotation(note(4, QStringLiteral("四"))));
        QVERIFY(doc->save());
        // The second update follows the first: what the first save wrote, original file included,
        // is the prefix of the new file.
        QVERIFY(fvReadBytes(path).startsWith(saved));
        doc.reset();
        auto again = Document::open(path);
        QVERIFY(again);
        QCOMPARE(pageTexts(*again), texts);
        QCOMPARE(again->annotations(4).size(), 1);
        QCOMPARE(again->annotations(2).size(), how == QLatin1String("elsewhere first") ? 1 : 0);
        // The note on page 4 was added after the seal, in an update behind the bytes it covers, so
        // the seal must still check as valid.
        if (how == QLatin1String("seal")) {
            QCOMPARE(again->signatures().size(), 1);
            QCOMPARE(again->checkSignature(0, FVOES_functionTable()).status, fixdoc::SignatureCheck::Valid);
        } else {
            QCOMPARE(again->annotations(3).size(), 1);
        }
        if (!tool(QStringLiteral("qpdf")).isEmpty())
            QCOMPARE(qpdfProblems(path), QString());
    }

    // Files whose cross-reference data is a stream, or broken, take updates too.
    void unusualFilesTakeUpdates_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("object streams") << "objstm";
        QTest::newRow("broken xref offset") << "broken";
    }
    void unusualFilesTakeUpdates()
    {
        QFETCH(QString, kind);
        const QString plain = file(QStringLiteral("plain.pdf"));
        QVERIFY(fvWriteBytes(plain, nestedTreePdf()));
        const QString path = file(kind + QStringLiteral(".pdf"));
        if (kind == QLatin1String("objstm")) {
            if (tool(QStringLiteral("qpdf")).isEmpty())
                QSKIP("qpdf is not installed");
            QProcess p;
            p.start(tool(QStringLiteral("qpdf")), {QStringLiteral("--object-streams=generate"), plain, path});
            QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
            // Makes sure qpdf really packed objects into object streams; otherwise the row would
            // test an ordinary file without anyone noticing.
            QVERIFY(fvReadBytes(path).contains("/ObjStm"));
        } else {
            QByteArray bytes = nestedTreePdf();
            // 10 is the length of "startxref" with its newline, so this is where the offset's
            // digits begin. They are replaced up to the line end by 17, a place near the start of
            // the file where no cross-reference table lies.
            const int at = bytes.lastIndexOf("startxref\n") + 10;
            bytes.replace(at, bytes.indexOf('\n', at) - at, "17");
            QVERIFY(fvWriteBytes(path, bytes));
        }
        {
            auto doc = Document::open(path);
            QVERIFY(doc);
            QVERIFY(doc->addAnnotation(note(3, QStringLiteral("三"))));
            // The note goes on page 3 before that page becomes page 1, so after reopening the note
            // and the text PageThree must both be found on page 1.
            QVERIFY(doc->movePage(3, 1));
            QVERIFY(doc->save());
        }
        auto doc = Document::open(path);
        QCOMPARE(doc->annotations(1).size(), 1);
        QCOMPARE(doc->pageString(1).trimmed(), QStringLiteral("PageThree"));
        // qpdf needs no test for being installed here, because this row is skipped earlier without
        // it.
        if (kind == QLatin1String("objstm"))
            QCOMPARE(qpdfProblems(path), QString());
    }

    // A file whose cross-reference offset is broken and whose objects are introduced with tabs
    // ("1<tab>0<tab>obj") opens only through poppler's repair scan: it takes a note and a page
    // move like any other file, and the result reads without repair.
    void repairedFileTakesUpdates()
    {
        QByteArray bytes = nestedTreePdf();
        // Both strings are 7 bytes long, so no object moves and the offsets in the table still
        // hold. Only the objects' spelling and, below, the startxref offset differ from the
        // ordinary file.
        bytes.replace(" 0 obj\n", "\t0\tobj\n");
        const int at = bytes.lastIndexOf("startxref\n") + 10;
        bytes.replace(at, bytes.indexOf('\n', at) - at, "17");
        const QString path = file(QStringLiteral("broken.pdf"));
        QVERIFY(fvWriteBytes(path, bytes));
        {
            auto doc = Document::open(path);
            QVERIFY(doc);
            QCOMPARE(doc->pageCount(), 4);
            QVERIFY(doc->addAnnotation(note(3, QStringLiteral("修复后"))));
            QVERIFY(doc->movePage(3, 1));
            QVERIFY(doc->save());
        }
        // The damage is not mended in place: the file keeps its broken bytes as a prefix. What
        // makes it readable without repair is the update behind them.
        QVERIFY(fvReadBytes(path).startsWith(bytes));
        if (!tool(QStringLiteral("qpdf")).isEmpty())
            QCOMPARE(qpdfProblems(path), QString());
        auto doc = Document::open(path);
        QCOMPARE(pageTexts(*doc), (QStringList{"PageThree", "PageOne", "PageTwo", "PageFour"}));
        QCOMPARE(doc->annotations(1).size(), 1);
        QCOMPARE(doc->annotations(1).first().remark, QStringLiteral("修复后"));
    }

    // Hostile files are read as poppler reads them, in bounded time: a trailer whose /Prev
    // points at itself, an annotation of 200,000 keys, 30,000 streams without an end (a
    // quarter of them listed on the page). Each takes a note, and the result opens with it.
    void hostileFilesStayEditable_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<int>("annotations");
        const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
        const QByteArray pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>";
        const QByteArray square = "<< /Type /Annot /Subtype /Square /Rect [10 10 90 90] >>";
        QByteArray loop = handMadePdf({catalog, pages, page, square});
        const QByteArray xrefAt = loop.mid(loop.lastIndexOf("startxref\n") + 10).split('\n').first();
        // /Prev is set to the offset of the very section it stands in, so a reader that follows it
        // without remembering where it has been never stops. The text is put into the trailer,
        // behind the objects and the table, so their offsets stay right although the file grows.
        loop.replace("/Root 1 0 R", "/Root 1 0 R /Prev " + xrefAt);
        QTest::newRow("/Prev loop") << loop << 1;
        QByteArray keys;
        for (int i = 0; i < 200000; ++i)
            keys += "/K" + QByteArray::number(i) + ' ' + QByteArray::number(i) + ' ';
        // The closing ">>" is cut off, the keys /K0 0, /K1 1 and so on are put in, and the
        // dictionary is closed again. It remains one annotation.
        QTest::newRow("200,000 keys") << handMadePdf(
            {catalog, pages, page, square.left(square.size() - 2) + keys + ">>"})
                                      << 1;
        // The third object, the page, is only a placeholder: its /Annots list is known after the
        // loop. Its place has to be taken now, so that the annotations start at number 4.
        QList<QByteArray> objects{catalog, pages, QByteArray()};
        QByteArray listed;
        for (int i = 0; i < 30000; ++i) {
            // /Length promises 100000 bytes, while two follow and no endstream comes. A reader
            // that searches for the end of every such stream anew goes over much of the file
            // 30,000 times.
            objects << "<< /Type /Annot /Subtype /Square /Rect [10 10 90 90] /Length 100000 >>\nstream\nxx";
            // Lists every fourth object: i = 0, 4, 8 up to 29996 gives references to 4, 8, 12 up
            // to 30000. That makes 30000 / 4 = 7500 annotations on the page, the count expected in
            // this row.
            if (i % 4 == 0)
                listed += QByteArray::number(4 + i) + " 0 R ";
        }
        objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + listed + "] >>";
        QTest::newRow("30,000 unterminated streams") << handMadePdf(objects) << 7500;
    }
    void hostileFilesStayEditable()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(int, annotations);
        const QString path = file(QStringLiteral("hostile.pdf"));
        QVERIFY(fvWriteBytes(path, pdf));
        {
            auto doc = Document::open(path);
            QVERIFY(doc);
            QCOMPARE(doc->annotations(1).size(), annotations);
            QCOMPARE(doc->signatures().size(), 0);
            QVERIFY(doc->addAnnotation(note(1, QStringLiteral("仍可批注"))));
            QVERIFY(doc->save());
        }
        QVERIFY(fvReadBytes(path).startsWith(pdf));
        auto doc = Document::open(path);
        QVERIFY(doc);
        // The file's own annotations are all still there, and the new note comes after them.
        QCOMPARE(doc->annotations(1).size(), annotations + 1);
        QCOMPARE(doc->annotations(1).last().remark, QStringLiteral("仍可批注"));
    }

    // Whatever road writes an update, its cross-reference section heads the free list with
    // entry 0 and links it only through free objects, so that other readers find nothing amiss.
    void updateFreeListIsSound_data()
    {
        QTest::addColumn<QString>("road");
        // Decides how the input is made: through qpdf, which packs the objects into streams, or as
        // the plain hand-made file with a table.
        QTest::addColumn<bool>("objectStreams"); // the file read keeps its objects in object streams
        QTest::newRow("note") << "note" << false;
        QTest::newRow("watermark") << "watermark" << false;
        QTest::newRow("seal") << "seal" << false;
        QTest::newRow("note, object streams") << "note" << true;
    }
    void updateFreeListIsSound()
    {
        QFETCH(QString, road);
        QFETCH(bool, objectStreams);
        const QString path = file(QStringLiteral("freelist.pdf"));
        if (objectStreams) {
            if (tool(QStringLiteral("qpdf")).isEmpty())
                QSKIP("qpdf is not installed");
            const QString plain = file(QStringLiteral("plain.pdf"));
            QVERIFY(fvWriteBytes(plain, nestedTreePdf()));
            QProcess p;
            p.start(tool(QStringLiteral("qpdf")), {QStringLiteral("--object-streams=generate"), plain, path});
            QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
        } else {
            QVERIFY(fvWriteBytes(path, nestedTreePdf()));
        }
        const QByteArray before = fvReadBytes(path);
        {
            auto doc = Document::open(path);
            QVERIFY(doc);
            if (road == QLatin1String("seal")) {
                qputenv("FV_DATA_DIR", m_dir.path().toUtf8());
                const QList<OES::SealEntry> seals = OES::SealStore::listSeals();
                QVERIFY(!seals.isEmpty());
                fixdoc::SignatureStamp st;
                st.page = 2;
                st.boundary = QRectF(100, 100, 120, 120);
                QString why;
                QCOMPARE(doc->addSignature(FVOES_functionTable(), seals.first().id.toLatin1(), {st}, &why), 0);
            } else {
                fixdoc::Annotation a = note(3, QStringLiteral("批注"));
                // The same note turned into a watermark by its type and parameter. The assignment
                // replaces the parameter list that note() filled instead of adding to it.
                if (road == QLatin1String("watermark")) {
                    a.type = QStringLiteral("Watermark");
                    a.parameters = {qMakePair(QStringLiteral("FV.Watermark"), QStringLiteral("below"))};
                }
                QVERIFY(doc->addAnnotation(a));
            }
            QVERIFY(doc->save());
        }
        const QByteArray after = fvReadBytes(path);
        QVERIFY(after.startsWith(before));
        // Reads the section the save has just written, since the last startxref counts. On failure
        // the comparison prints the fault found.
        QCOMPARE(freeListFault(after), QString());
        if (road == QLatin1String("seal")) {
            auto doc = Document::open(path);
            QCOMPARE(doc->checkSignature(0, FVOES_functionTable()).status, fixdoc::SignatureCheck::Valid);
        }
        // qpdf is run directly here instead of through qpdfProblems(), because its output is
        // searched for warnings as well, whatever the exit code.
        if (!tool(QStringLiteral("qpdf")).isEmpty()) {
            QProcess p;
            p.start(tool(QStringLiteral("qpdf")), {QStringLiteral("--check"), path});
            QVERIFY(p.waitForFinished(60000));
            const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            QVERIFY2(p.exitCode() == 0 && !said.contains(QStringLiteral("WARNING")), qPrintable(said));
        }
    }

    // A seal on a file: the value is stored in the clear (its digest covers the bytes as
    // written), on an encrypted file everything else encrypted; the signature checks (with the
    // password), the seal's picture reads back and qpdf finds every stream sound.
    void sign_data()
    {
        QTest::addColumn<QString>("sample");  // empty: a file made here
        QTest::addColumn<QString>("encrypt"); // qpdf's --encrypt arguments for the file made here
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QString() << QString() << QString();
        QTest::newRow("encrypted") << "pdf/locked__user.pdf" << QString() << "fv-user-1";
        QTest::newRow("RC4 128") << QString() << "128 --use-aes=n"
                                 << "u-secret";
        QTest::newRow("AES-128") << QString() << "128 --use-aes=y"
                                 << "u-secret";
    }
    void sign()
    {
        QFETCH(QString, sample);
        QFETCH(QString, encrypt);
        QFETCH(QString, password);
        qputenv("FV_DATA_DIR", m_dir.path().toUtf8());
        const QList<OES::SealEntry> seals = OES::SealStore::listSeals(); // makes the demo seal
        QVERIFY(!seals.isEmpty());
        const QString path = file(QStringLiteral("signed.pdf"));
        // Three sources for the input: encryption arguments mean a file made and encrypted here,
        // an empty sample a plain file made here, and otherwise the named sample is copied.
        // Whichever it is, the bytes read below are the prefix that both updates have to keep.
        if (!encrypt.isEmpty()) {
            if (tool(QStringLiteral("qpdf")).isEmpty())
                QSKIP("qpdf is not installed");
            const QString plain = file(QStringLiteral("plain.pdf"));
            QVERIFY(fvWriteBytes(plain, nestedTreePdf()));
            QProcess p;
            // Newer qpdf releases write RC4 only when weak encryption is allowed explicitly. The
            // password is given twice, as user and as owner password; the key length and the
            // cipher choice follow, and "--" ends the encryption options.
            p.start(tool(QStringLiteral("qpdf")),
                    QStringList{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), password, password}
                        << encrypt.split(' ') << QStringLiteral("--") << plain << path);
            QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
        } else if (sample.isEmpty()) {
            QVERIFY(fvWriteBytes(path, nestedTreePdf()));
        } else {
            FV_REQUIRE_SAMPLES();
            QVERIFY(!fvCopySample(sample, path).isEmpty());
        }
        const QByteArray before = fvReadBytes(path);
        fixdoc::OpenOptions o;
        o.password = password;
        {
            auto doc = Document::open(path, o);
            QVERIFY(doc);
            fixdoc::SignatureStamp st;
            st.page = 2;
            st.boundary = QRectF(100, 100, 120, 120);
            QString why;
            QCOMPARE(doc->addSignature(FVOES_functionTable(), seals.first().id.toLatin1(), {st}, &why), 0);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            QVERIFY(doc->isModified());
            QVERIFY(doc->save());
        }
        const QByteArray after = fvReadBytes(path);
        QVERIFY(after.startsWith(before));
        // Looks through the whole file, update included, for the password in the clear. Rows
        // without a password are left out, since an empty string is contained in any file.
        if (!password.isEmpty())
            QVERIFY(!after.contains(password.toUtf8()));
        auto doc = Document::open(path, o);
        QVERIFY(doc);
        QCOMPARE(doc->signatures().size(), 1);
        QCOMPARE(doc->checkSignature(0, FVOES_functionTable()).status, fixdoc::SignatureCheck::Valid);
        // The seal is the last thing written, so nothing may count as coming after it. The same
        // check turns true below, once a second seal has been saved.
        QVERIFY(!doc->checkSignature(0, FVOES_functionTable()).laterUpdates);
        const QImage seal = doc->sealImage(0);
        // Three bytes a pixel is the size of the uncompressed colours. For a picture of 100 x 100
        // the whole update, signature included, has to stay below 30,000 bytes.
        QVERIFY(!seal.isNull());
        // The picture is stored compressed, encrypted or not: the update is smaller than its pixels.
        QVERIFY2(after.size() - before.size() < qint64(seal.width()) * seal.height() * 3,
                 qPrintable(QStringLiteral("update %1 bytes for a %2 x %3 seal")
                                .arg(after.size() - before.size())
                                .arg(seal.width())
                                .arg(seal.height())));
        if (!tool(QStringLiteral("qpdf")).isEmpty())
            QCOMPARE(qpdfProblems(path, o.password), QString());

        // A second seal follows in an update of its own; both check, the first with a later update.
        fixdoc::SignatureStamp st;
        st.page = 1;
        st.boundary = QRectF(60, 60, 90, 90);
        QString why;
        // Sealed through the document reopened from the signed file, so the new signature gets
        // index 1. The first one must remain valid although its document has grown.
        QCOMPARE(doc->addSignature(FVOES_functionTable(), seals.first().id.toLatin1(), {st}, &why), 1);
        QVERIFY(doc->save());
        QVERIFY(fvReadBytes(path).startsWith(after));
        auto twice = Document::open(path, o);
        QVERIFY(twice);
        QCOMPARE(twice->signatures().size(), 2);
        QCOMPARE(twice->checkSignature(0, FVOES_functionTable()).status, fixdoc::SignatureCheck::Valid);
        QVERIFY(twice->checkSignature(0, FVOES_functionTable()).laterUpdates);
        QCOMPARE(twice->checkSignature(1, FVOES_functionTable()).status, fixdoc::SignatureCheck::Valid);
        // Both stamps use the same seal, so the two pictures must be equal to each other and to
        // the one read before the second update.
        QCOMPARE(twice->sealImage(0), seal);
        QCOMPARE(twice->sealImage(1), seal);
        if (!tool(QStringLiteral("qpdf")).isEmpty())
            QCOMPARE(qpdfProblems(path, o.password), QString());
    }

    // A note's texts come back whole after a save, whatever bytes their encoding holds (不 is
    // 4E 0D, a carriage return), in the clear and encrypted.
    void textsSurviveSave_data()
    {
        QTest::addColumn<QString>("encrypt"); // qpdf's --encrypt arguments; empty: none
        QTest::newRow("plain") << QString();
        QTest::newRow("RC4 128") << "128 --use-aes=n";
        QTest::newRow("AES-256") << "256";
    }
    void textsSurviveSave()
    {
        QFETCH(QString, encrypt);
        const QString path = file(QStringLiteral("texts.pdf"));
        QVERIFY(fvWriteBytes(path, nestedTreePdf()));
        fixdoc::OpenOptions o;
        if (!encrypt.isEmpty()) {
            if (tool(QStringLiteral("qpdf")).isEmpty())
                QSKIP("qpdf is not installed");
            const QString plain = file(QStringLiteral("plain.pdf"));
            // qpdf reads one file and writes another, so the plain file is moved aside and the
            // encrypted one takes over the path that the rest of the test uses.
            QVERIFY(QFile::rename(path, plain));
            QProcess p;
            p.start(tool(QStringLiteral("qpdf")),
                    QStringList{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), QStringLiteral("u"),
                                QStringLiteral("o")}
                        << encrypt.split(' ') << QStringLiteral("--") << plain << path);
            QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
            o.password = QStringLiteral("u");
        }
        // Besides the byte pair in 不 this holds characters with a meaning of their own in a PDF
        // string: a backslash, parentheses and a line break of CR LF. A carriage return left
        // unescaped in a literal string is read back as a line feed, so the exact comparison below
        // would catch it.
        const QString remark = QStringLiteral("不同意（见附件）\\ (a) \r\n第二行");
        const QString creator = QStringLiteral("王不二");
        {
            auto doc = Document::open(path, o);
            QVERIFY(doc);
            fixdoc::Annotation a = note(1, remark);
            a.creator = creator;
            QVERIFY(doc->addAnnotation(a));
            QVERIFY(doc->save());
        }
        auto doc = Document::open(path, o);
        QVERIFY(doc);
        QCOMPARE(doc->annotations(1).size(), 1);
        QCOMPARE(doc->annotations(1).first().remark, remark);
        QCOMPARE(doc->annotations(1).first().creator, creator);
        if (!tool(QStringLiteral("qpdf")).isEmpty())
            QCOMPARE(qpdfProblems(path, o.password), QString());
    }

    // An encrypted file keeps its encryption; the new note is encrypted, the password written nowhere.
    void encryptedStaysEncrypted_data()
    {
        QTest::addColumn<QString>("sample"); // a sample, or qpdf's --encrypt arguments
        QTest::addColumn<QString>("password");
        QTest::newRow("AES-256 sample") << "pdf/locked__user.pdf"
                                        << "fv-user-1";
        QTest::newRow("RC4 128") << "128 --use-aes=n"
                                 << "u-secret";
        QTest::newRow("AES-128") << "128 --use-aes=y"
                                 << "u-secret";
        QTest::newRow("RC4 40") << "40"
                                << "u-secret";
        QTest::newRow("AES-256") << "256"
                                 << "u-secret";
    }
    void encryptedStaysEncrypted()
    {
        QFETCH(QString, sample);
        QFETCH(QString, password);
        const QString path = file(QStringLiteral("locked.pdf"));
        // The column has two uses, told apart by the prefix: a path below pdf/ is a sample to
        // copy, anything else is split at spaces into arguments for qpdf.
        if (sample.startsWith(QLatin1String("pdf/"))) {
            FV_REQUIRE_SAMPLES();
            QVERIFY(!fvCopySample(sample, path).isEmpty());
        } else {
            if (tool(QStringLiteral("qpdf")).isEmpty())
                QSKIP("qpdf is not installed");
            const QString plain = file(QStringLiteral("plain.pdf"));
            QVERIFY(fvWriteBytes(plain, nestedTreePdf()));
            QProcess p;
            QStringList args{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"),
                             QStringLiteral("u-secret"), QStringLiteral("o-secret")};
            args << sample.split(' ') << QStringLiteral("--") << plain << path;
            p.start(tool(QStringLiteral("qpdf")), args);
            QVERIFY2(p.waitForFinished(30000) && p.exitCode() == 0, p.readAllStandardError().constData());
        }
        const QByteArray before = fvReadBytes(path);
        // Confirms that the input really is locked. The same question is asked again after the
        // save, where an update that dropped the encryption would show.
        QVERIFY(Document::needsPassword(path));
        {
            fixdoc::OpenOptions o;
            o.password = password;
            QString why;
            auto doc = Document::open(path, o, &why);
            QVERIFY2(doc, qPrintable(why));
            QVERIFY(doc->addAnnotation(note(2, QStringLiteral("机密备注"))));
            QVERIFY(doc->save());
        }
        const QByteArray after = fvReadBytes(path);
        QVERIFY(after.startsWith(before));
        QVERIFY(Document::needsPassword(path));
        QVERIFY(!Document::open(path));
        // Searches the saved file for the remark in UTF-8, for its first two characters as UTF-16
        // big-endian, the form PDF text strings use, and for the password. The explicit length of
        // 4 makes the byte array independent of a terminator.
        for (const QByteArray& secret : {QStringLiteral("机密备注").toUtf8(), QByteArray("\x67\x3a\x5b\xc6", 4),
                                         password.toUtf8(), QByteArray("u-secret")})
            QVERIFY2(!after.contains(secret), secret.constData());
        fixdoc::OpenOptions o;
        o.password = password;
        auto doc = Document::open(path, o);
        QVERIFY(doc);
        bool found = false;
        // Searches the annotations of page 2 instead of expecting a single one, so annotations the
        // input may already hold there do not matter.
        for (const fixdoc::Annotation& a : doc->annotations(2))
            found = found || a.remark == QStringLiteral("机密备注");
        QVERIFY(found);
        if (!tool(QStringLiteral("qpdf")).isEmpty())
            QCOMPARE(qpdfProblems(path, password), QString());
        // A second reader's view, asked only where pdfinfo is installed: opened with the user
        // password, the file must still be reported as encrypted.
        if (!tool(QStringLiteral("pdfinfo")).isEmpty()) {
            QProcess p;
            p.start(tool(QStringLiteral("pdfinfo")), {QStringLiteral("-upw"), password, path});
            QVERIFY(p.waitForFinished(30000));
            QVERIFY(QString::fromUtf8(p.readAllStandardOutput())
                        .contains(QRegularExpression(QStringLiteral("Encrypted:\\s+yes"))));
        }
    }
};

// Supplies main(), which creates the application object and runs the slots. The .moc include after
// it is needed because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestPdfWrite)
#include "tst_fixdoc_pdfwrite.moc"
